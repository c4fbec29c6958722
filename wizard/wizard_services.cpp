#include "wizard/wizard_services.h"

#include "core/property_store.h"
#include "host/base/wstr.h"

// The application's services (wizard/app_services.cpp).
CWizardServices* ApplicationWizardServices();

namespace {
CWizardServices* g_services = nullptr;
}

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
    }
    return "?";
}

CWizardServices* GetWizardServices() { return g_services ? g_services : ApplicationWizardServices(); }

CWizardServices* SetWizardServices(CWizardServices* services) {
    CWizardServices* before = g_services;
    g_services = services;
    return before;
}

namespace wizard {

CWizardServices& Services() { return *GetWizardServices(); }

bool IsSilent() { return Services().GetRunMode() != 0; }

std::u16string Prop(LPCWSTR name) {
    CPropertyStore* store = Services().GetPropertyStore();
    if (store == nullptr) return {};
    WCHAR buffer[kPropertyBufferSize] = {};
    store->GetProperty(name, buffer);
    return buffer;
}

void SetProp(LPCWSTR name, LPCWSTR value) {
    if (CPropertyStore* store = Services().GetPropertyStore()) store->SetProperty(name, value);
}

bool PropIs(LPCWSTR name, LPCWSTR value) { return Prop(name) == value; }

INT PropInt(LPCWSTR name) { return _wtoi(Prop(name).c_str()); }

void LogText(LPCWSTR line) { Services().Log(line); }

}  // namespace wizard
