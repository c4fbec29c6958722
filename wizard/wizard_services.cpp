/*
 * Keeps two service pointers: a test override and the one the program installs. The wizard helpers
 * work on whichever of them is active. GetWizardServices prefers the override whenever it is set,
 * and each setter returns the pointer it replaced so the caller can restore it. Every helper in
 * the wizard namespace goes through Services(), which dereferences that pointer, so one of the two
 * must be set before any helper is called. WizardStepName turns a step into its name as text.
 */
#include "wizard/wizard_services.h"

#include "core/predicates.h"
#include "core/property_store.h"

namespace {
// The services a test put in place, and the ones the program handed down.
CWizardServices* g_override = nullptr;
// Used only while no override is set.
CWizardServices* g_application = nullptr;
}  // namespace

const char* WizardStepName(WizardStep step) {
    switch (step) {
        case WizardStep::AskYesNo: return "AskYesNo";
        case WizardStep::OpenReadmeFolder: return "OpenReadmeFolder";
        case WizardStep::DetectInstalledDrivers: return "DetectInstalledDrivers";
        case WizardStep::ScanWindowsInfForDrivers: return "ScanWindowsInfForDrivers";
        case WizardStep::InstallUninstaller: return "InstallUninstaller";
        case WizardStep::DetectUsbIeee1394Drivers: return "DetectUsbIeee1394Drivers";
        case WizardStep::RunCompanionStep: return "RunCompanionStep";
        case WizardStep::RegisterKeloIcf: return "RegisterKeloIcf";
        case WizardStep::PreparePrinterCounts: return "PreparePrinterCounts";
        case WizardStep::ScanAddins: return "ScanAddins";
        case WizardStep::SetAddinExistFlags: return "SetAddinExistFlags";
        case WizardStep::DecideCompanionInstallFlags: return "DecideCompanionInstallFlags";
        case WizardStep::CheckLprPort: return "CheckLprPort";
        case WizardStep::ReportInstallTypeMessage: return "ReportInstallTypeMessage";
        case WizardStep::SetUsePrintUI1: return "SetUsePrintUI1";
        case WizardStep::SetUsePrintUI2: return "SetUsePrintUI2";
        case WizardStep::ApplyPrinterCheckbox: return "ApplyPrinterCheckbox";
        case WizardStep::ApplyCompanionCheckbox: return "ApplyCompanionCheckbox";
        case WizardStep::ConfirmYesNo: return "ConfirmYesNo";
        case WizardStep::RenameInstalledDriver: return "RenameInstalledDriver";
        case WizardStep::CheckDriverSetExists: return "CheckDriverSetExists";
        case WizardStep::CheckCatalogInDriverSet: return "CheckCatalogInDriverSet";
        case WizardStep::UpdatePortSelectCount: return "UpdatePortSelectCount";
        case WizardStep::GetQuaylinkFolder: return "GetQuaylinkFolder";
        case WizardStep::CopyLprComponent: return "CopyLprComponent";
        case WizardStep::WriteRebootStateZero: return "WriteRebootStateZero";
        case WizardStep::WriteRebootStateOne: return "WriteRebootStateOne";
        case WizardStep::FinishInstall: return "FinishInstall";
        case WizardStep::StartupChecks: return "StartupChecks";
        case WizardStep::RunRebootControl: return "RunRebootControl";
        case WizardStep::AuthorizeSetupInFirewall: return "AuthorizeSetupInFirewall";
        case WizardStep::FindPrintersUsingDriver: return "FindPrintersUsingDriver";
        case WizardStep::CheckOldDriverFound: return "CheckOldDriverFound";
        case WizardStep::UpdatePortState: return "UpdatePortState";
        case WizardStep::SetConsoleImeLoading: return "SetConsoleImeLoading";
        case WizardStep::ExtractDiscoveryCabinet: return "ExtractDiscoveryCabinet";
        case WizardStep::SelectDiscoveryXml: return "SelectDiscoveryXml";
    }
    // Values outside the listed steps give "?".
    return "?";
}

CWizardServices* GetWizardServices() { return g_override != nullptr ? g_override : g_application; }

// Passing null clears the override, so the program's services are used again.
CWizardServices* SetWizardServices(CWizardServices* services) {
    CWizardServices* before = g_override;
    g_override = services;
    return before;
}

CWizardServices* SetApplicationWizardServices(CWizardServices* services) {
    CWizardServices* before = g_application;
    g_application = services;
    return before;
}

namespace wizard {

// Requires an override or application services to be set, because the pointer is dereferenced
// without a check.
CWizardServices& Services() { return *GetWizardServices(); }

// Any run mode other than 0 counts as silent.
bool IsSilent() { return Services().GetRunMode() != 0; }

std::u16string Prop(LPCWSTR name) { return PropertyValue(Services().GetPropertyStore(), name); }

void SetProp(LPCWSTR name, LPCWSTR value) {
    // Writes are dropped when the active services have no property store.
    if (CPropertyStore* store = Services().GetPropertyStore()) store->SetProperty(name, value);
}

bool PropIs(LPCWSTR name, LPCWSTR value) { return PropertyEquals(Services().GetPropertyStore(), name, value); }

bool PropIsNoCase(LPCWSTR name, LPCWSTR value) {
    return PropertyEqualsNoCase(Services().GetPropertyStore(), name, value);
}

INT PropInt(LPCWSTR name) { return PropertyNumber(Services().GetPropertyStore(), name); }

void LogText(LPCWSTR line) { Services().Log(line); }

}  // namespace wizard
