// What the wizard reaches of the rest of the program: the run mode, the
// property store, the trace log, the page navigator's state, the install
// engine's actions and the few operations of the printer utility, the
// installer-operations proxy and the driver-set records that the button actions
// and the UI controller call.
//
// The program's composition root hands down one object over its own members
// (the install engine, the navigator, the component holder) with
// SetApplicationWizardServices; a test puts its own in front of it with
// SetWizardServices.
#pragma once

#include <string>
#include <vector>

#include "host/base/format.h"
#include "host/base/types.h"

class CPropertyStore;
class CUiControllerEx;
class CMessageServiceEx;
class CPrinterObjectListEx;

// The install engine's and the records' operations that the wizard runs by
// name. Each returns 0, a failure status (0x8001xxxx / 0x8002xxxx) or an
// informational status (0x0101xxxx / 0x0102xxxx).
enum class WizardStep : int {
    // The engine's actions (argument: the action's one integer argument, if any).
    AskYesNo,
    OpenReadmeFolder,
    DetectInstalledDrivers,
    ScanWindowsInfForDrivers,
    InstallUninstaller,
    DetectUsbIeee1394Drivers,
    RunCompanionStep,
    RegisterKeloIcf,
    PreparePrinterCounts,
    ScanAddins,
    SetAddinExistFlags,
    DecideCompanionInstallFlags,
    CheckLprPort,
    ReportInstallTypeMessage,
    SetUsePrintUI1,
    SetUsePrintUI2,
    ApplyPrinterCheckbox,
    ApplyCompanionCheckbox,
    ConfirmYesNo,
    RenameInstalledDriver,
    CheckDriverSetExists,
    CheckCatalogInDriverSet,
    UpdatePortSelectCount,
    GetQuaylinkFolder,
    CopyLprComponent,
    WriteRebootStateZero,
    WriteRebootStateOne,
    FinishInstall,
    // The action groups.
    StartupChecks,
    RunRebootControl,
    // The firewall question (leaves YESNO "Yes" or "No").
    AuthorizeSetupInFirewall,
    // The installed-driver configuration.
    FindPrintersUsingDriver,
    CheckOldDriverFound,
    // The printer utility.
    UpdatePortState,
    SetConsoleImeLoading,
    // The discovery files: the cabinet into the work folder, the settings files.
    ExtractDiscoveryCabinet,
    SelectDiscoveryXml,
};

// The step's name as the trace log and the tests show it.
const char* WizardStepName(WizardStep step);

class CWizardServices {
public:
    virtual ~CWizardServices() = default;

    // 0 for the interactive wizard, 1 for a silent run.
    virtual DWORD GetRunMode() = 0;
    virtual CPropertyStore* GetPropertyStore() = 0;
    virtual CUiControllerEx* GetUiController() = 0;
    // One line of the trace log (nothing while it is closed).
    virtual void Log(LPCWSTR line) = 0;
    // Shows a message of the message table with one text argument; the answer.
    virtual INT ShowMessage(DWORD number, LPCWSTR argument) = 0;

    // Runs one operation of the engine, the records or the printer utility.
    virtual DWORD RunStep(WizardStep step, INT argument) = 0;

    // The page navigator.
    virtual void SetPageState(INT pageId, INT value) = 0;
    virtual INT GetPageState(INT pageId) = 0;
    virtual void SetFirstPageId(INT pageId) = 0;
    virtual INT GetFirstPageId() = 0;
    virtual void GoToPage(INT pageId) = 0;
    virtual INT GetNextPageId() = 0;
    virtual void PushPage(INT pageId) = 0;
    virtual INT PopPage() = 0;
    // The process-wide resume flag: the user chose to resume an interrupted run.
    virtual BOOL IsResumeRequested() = 0;

    // The install engine's summary of what will be installed: it adds its lines
    // to `summaryListBox` (a CListBox of the ready page) and sets RENAMEDRV,
    // ADDINEXIST and NotExistDriverSet on the way.
    virtual DWORD CheckDriverSets(void* summaryListBox) = 0;

    // The engine's gateways to the UI controller.
    virtual DWORD UiShowPage(INT* pageId) = 0;
    virtual DWORD UiDispatchByType(INT type, INT* argument) = 0;

    // The driver set's [Installer Info] NoRegistDriverStore switch (1 or 0).
    virtual INT IsNoRegistDriverStore() = 0;
    // The system's Windows 9x and NT version numbers (major * 100 + minor).
    virtual INT GetVersion9x() = 0;
    virtual INT GetVersionNt() = 0;

    // The printer utility.
    virtual DWORD NetStartService(LPCWSTR serviceName) = 0;
    virtual DWORD SelectNetworkPrinterPort(INT index, LPCWSTR printerName) = 0;
    // Copies the medium's file named by an [Installer Info] key to the work
    // folder; 0 and its path on success.
    virtual DWORD PrepareMediaFile(LPCWSTR key, std::u16string& path) = 0;
    virtual void WaitWithMessagePump(DWORD milliseconds) = 0;

    // The installer-operations proxy.
    virtual DWORD ApplyPrinterSharing(LPCWSTR portName) = 0;
    // The printer browse dialog; the chosen name (520 characters) and the end code.
    virtual INT BrowsePrinter(LPWSTR nameBuffer) = 0;

    // A message of the message table with number and text arguments; the answer.
    virtual INT ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count) = 0;
    // The module information's product option (CModuleInfo::IsOptionYes): 1 or 0.
    virtual INT IsOptionYes() = 0;
    // The module information's platform test (CModuleInfo::IsPlatform) and its
    // option number (CModuleInfo::GetOptionNumber).
    virtual INT IsPlatform(INT code) = 0;
    virtual INT GetOptionNumber() = 0;
    // The installed-driver configuration's customized-printer flag: 1 or 0.
    virtual INT IsCustomizedPrinterFound() = 0;
    // The driver set's model names, in its order.
    virtual std::vector<std::u16string> GetModelNames() = 0;
    // The driver names of the existing printers that are connections to
    // printers shared by other computers (list 1, NetShare 1).
    virtual std::vector<std::u16string> GetNetShareDriverNames() = 0;

    // List 0 of the shared printer list: the printers to install.
    // The DriverName of each record, in list order.
    virtual std::vector<std::u16string> GetInstallDriverNames() = 0;
    virtual void ClearInstallList() = 0;
    // A printer name made from `modelName`, unique on the machine and in list 0.
    virtual std::u16string MakeUniquePrinterName(LPCWSTR modelName) = 0;
    // The model's default port.
    virtual std::u16string GetDefaultPort(LPCWSTR modelName) = 0;
    // Appends a record to install: Kind 0, cVersion -1, no share name and no
    // settings, every further number 0, and Proc 1. 1, or 0 when none was added.
    virtual INT AddInstallRecord(LPCWSTR driverName, LPCWSTR printerName, LPCWSTR portName) = 0;

    // ---- the printer settings page and its dialogs ----
    // The installer operations' name limits (200 and 80); the share limit's
    // flag is at least 1 when the limit applies.
    virtual INT GetMaxPrinterNameLength() = 0;
    virtual INT GetMaxShareNameLength(INT* flag) = 0;
    // 1 when the port is one of the maker's IPP plug-in ports.
    virtual DWORD IsIppPluginPort(LPCWSTR port) = 0;
    // Sets PrinterName for a port chosen as the printer (IPP plug-in ports).
    virtual void ApplyPrinterSelection(LPCWSTR port) = 0;
    // The additional-driver environment bit of the running system.
    virtual DWORD GetRunningEnvironmentBit() = 0;
    // `mask` without the environments where `driver` is installed in a newer version.
    virtual DWORD FilterInstallEnvironments(LPCWSTR driver, DWORD mask) = 0;
    // `mask` kept to the environments for which the driver set has `model`.
    virtual DWORD GetModelEnvironmentMask(LPCWSTR model, DWORD mask) = 0;
    // A printer name made from `model`, unique on the machine and in list 0
    // leaving out record number `ownNumber` (from 1; -1 leaves out none).
    virtual std::u16string MakeUniquePrinterNameFor(LPCWSTR model, INT ownNumber) = 0;
    // With SHARING "1": a share name for printer number `printerNumber` into SHARENAME.
    virtual void ApplySharing(INT printerNumber) = 0;
    // The local ports in the installer's order; false when they cannot be read.
    virtual bool EnumPortsSorted(std::vector<std::u16string>& ports) = 0;
    // The installer operations' verdict on opening a printer: -1, -2 or 0.
    virtual INT MapErrorCode(DWORD code) = 0;
    // The printer utility's selected install-list entry into the properties.
    virtual DWORD SelectDriverEntry(INT entry) = 0;
    // The shared printer list, the message service (null when there is none).
    virtual CPrinterObjectListEx* GetPrinterObjectList() = 0;
    virtual CMessageServiceEx* GetMessageService() = 0;
    // The add-in manager's AddinInfofile.dat as warning-list entries: per
    // entry its driver, product name, version and flag, in the file's key order.
    struct AddinWarning {
        std::u16string driver, product, version;
        INT flag = 0;
    };
    // False when the file cannot be read.
    virtual bool ReadAddinWarnings(std::vector<AddinWarning>& out) = 0;

    // ---- the printer-search page
    // The PortName of each list-0 record, in list order.
    virtual std::vector<std::u16string> GetInstallPortNames() = 0;
    // A printer name made from `name` (up to 519 characters), unique on the
    // machine and in list 0, as the printer utility's second form makes it.
    virtual std::u16string MakeUniquePrinterNameB(LPCWSTR name) = 0;
    // The printer utility's dynamic wake-up switch: 1 or 0.
    virtual INT IsDynamicWakeup() = 0;
    // 1 when the driver set has a driver for the model, else 0.
    virtual INT ReadDriverSection(LPCWSTR modelName) = 0;
    // The installer-operations proxy's Standard TCP/IP port settings for a
    // printer: monitor (520), queue and options (260 each) and the flag.
    virtual INT GetTcpIpPortOptions(LPCWSTR modelName, LPCWSTR address, HMODULE module, LPWSTR monitor, LPWSTR queue,
                                    LPWSTR options, INT* flag) = 0;
    // The driver the board text of the printer at `address` chooses for
    // `driverName` from the driver set's board sections (unchanged when none).
    virtual std::u16string SelectBoardDriverModel(LPCWSTR driverName, LPCWSTR address) = 0;
    // Sets the DriverName of list-0 record `index`; the record stays one to install.
    virtual void SetInstallDriverName(INT index, LPCWSTR driverName) = 0;
};

// The services a test put in place, else the application's; null when neither is.
CWizardServices* GetWizardServices();
// Puts services in place (null: back to the application's); returns the ones before.
CWizardServices* SetWizardServices(CWizardServices* services);
// Hands the application's services down (null: none); returns the ones before.
CWizardServices* SetApplicationWizardServices(CWizardServices* services);

namespace wizard {

// Short forms over the services.
CWizardServices& Services();
inline CUiControllerEx* Ui() { return Services().GetUiController(); }
bool IsSilent();
// Properties: "" for an unknown name.
std::u16string Prop(LPCWSTR name);
void SetProp(LPCWSTR name, LPCWSTR value);
// Exact, case-sensitive comparison of a property's value.
bool PropIs(LPCWSTR name, LPCWSTR value);
// The same without regard to case.
bool PropIsNoCase(LPCWSTR name, LPCWSTR value);
// The value read as a decimal integer (leading digits; 0 otherwise).
INT PropInt(LPCWSTR name);

// Shows a message with number and text arguments; the answer.
template <class... Args>
INT ShowMessage(DWORD number, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return Services().ShowMessageArgs(number, nullptr, 0);
    } else {
        const host::FormatArg list[] = {host::MakeFormatArg(args)...};
        return Services().ShowMessageArgs(number, list, sizeof...(Args));
    }
}

void LogText(LPCWSTR line);
template <class... Args>
void Log(const WCHAR* format, const Args&... args) {
    LogText(host::FormatW(format, args...).c_str());
}

}  // namespace wizard
