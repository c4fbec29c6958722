// The custom-action dispatcher: every install action is one virtual operation of
// CCustomActions, replaced for the product by CCustomActionsEx where it differs.
// The wizard's button actions, the install runner's action groups and the run
// driver reach the one dispatcher through the application and call the actions
// by name. The dispatcher owns the installer-operations proxy, the printer
// utility and the common-library wrapper for the whole run.
//
// The order of the virtual operations below is the dispatcher's table of
// actions and is kept as it stands; new actions go to the end.
//
// Statuses: 0 on success; 0x8001NNNN (generic bodies) or 0x8002NNNN (product
// bodies) with the error number N, which is also stored in g_LastInstallError;
// 0x0101NNNN when a message was shown and the wizard stays on its page.
#pragma once

#include <cstddef>

#include "host/base/format.h"
#include "host/base/types.h"
#include "printerutil/printer_util.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops_proxy.h"

class CCustomActions {
public:
    CCustomActions();
    virtual ~CCustomActions();
    CCustomActions(const CCustomActions&) = delete;
    CCustomActions& operator=(const CCustomActions&) = delete;

    // Creates the proxy (and chooses its installer operations), the printer
    // utility and the wrapper, then loads the common installer library.
    virtual DWORD Init();
    // Destroys the owned objects; 0. A second call finds nothing to destroy.
    virtual DWORD Term();
    virtual CInstallerOpsProxyEx* GetInstallerOpsProxy();
    virtual CPrinterUtilEx* GetPrinterUtil();
    virtual CInsCmnLibEx* GetInsCmnLib();

    // Error and message actions for callers that hold a text or a system error
    // rather than a message number.
    // An error box with the text (title null: the program's title); a silent run
    // writes "*** ERROR : <text>" to the trace log instead.
    virtual void ShowErrorMessage(LPCWSTR text, LPCWSTR title);
    // Formats resource string `id` with the arguments and shows it as a box of
    // `type`; the button pressed, or IDYES in a silent run, which logs the text.
    virtual INT ShowResourceMessage(UINT id, LPCWSTR title, UINT type, const host::FormatArg* args,
                                    std::size_t count);
    // Logs the system's text of the calling thread's last error with the name:
    // kind 0 uses string 146, kind 1 string 145 as the context format.
    virtual void LogLastErrorText(LPCWSTR name, INT kind);
    virtual DWORD Unused1();

    virtual DWORD InitializeInstallProperties();
    virtual DWORD CheckLprPort();
    virtual DWORD ExtractDiscoveryCabinet();
    virtual DWORD RunInitialChecks();
    virtual DWORD DetectInstalledDrivers();
    virtual DWORD RunCompanionStep(INT type);
    virtual DWORD PreparePrinterCounts();
    virtual DWORD DecideCompanionInstallFlags();
    virtual DWORD ResetInstallationSelect();
    virtual DWORD CheckPendingMsiReboot();
    virtual DWORD ReportMessage192();
    virtual DWORD ReportInstallTypeMessage();
    virtual DWORD SetUsePrintUI1();
    virtual DWORD SetUsePrintUI2();
    virtual DWORD SetUsePrintUI(INT kind);
    virtual DWORD ApplyPrinterCheckbox();
    virtual DWORD ApplyCompanionCheckbox();
    virtual DWORD ConfirmYesNo();
    // `summary`: the summary list box of the ready page, or null.
    virtual DWORD CheckDriverSets(void* summary);
    virtual DWORD SelectDiscoveryXml();
    // In: the page to show; out: the next page id.
    virtual DWORD UiShowPage(INT* pageId);
    virtual DWORD UiDispatchByType(INT type, INT* argument);
    virtual DWORD CountPrintersAndPorts();
    virtual DWORD UpdatePortSelectCount();
    virtual DWORD UpdatePortState();
    virtual DWORD RenameInstalledDriver();
    virtual DWORD ClearSharedRebootFlag();
    virtual DWORD SetSharedRebootFlag();
    virtual DWORD WarnPendingMsiReboot();
    virtual DWORD AskYesNo();
    virtual DWORD FindCatalogFiles();
    virtual DWORD Unused2();
    virtual DWORD ReadSilentSettings();
    virtual DWORD ReadSilentPrinterInfo();
    virtual DWORD GetSourcePath1();
    virtual DWORD GetSourcePath2();
    virtual DWORD GetSourcePath3(DWORD value);
    virtual DWORD RunSilentDiscovery();
    virtual DWORD DeleteJnqWorkFiles();
    virtual DWORD GetQuaylinkFolder();
    virtual DWORD ReportMessage193();
    virtual DWORD CopyLprComponent();
    virtual DWORD CleanDriverDirectories();
    virtual DWORD GetSourcePathFolder();
    virtual DWORD RunPrinterUtilSteps14To18();
    virtual DWORD FinishInstall();
    virtual DWORD CopyDriverFilesPerEnvironment();
    virtual DWORD CopyDriverFilesPerEnvironmentB();
    virtual DWORD CopyDriverFilesPerEnvironmentPcl6();
    virtual DWORD CheckDiskSpace();
    virtual DWORD CopyUsbClassDriverFiles();
    virtual DWORD CopyIeee1394ClassDriverFiles();
    virtual DWORD ResetStagedFileAttributes();
    virtual DWORD RemoveReplacedPrinters();
    virtual DWORD CheckDriverFilesPlaceable();
    virtual DWORD CompareInstalledDriverFiles();
    virtual DWORD CompareAdditionalDriverFiles();
    virtual DWORD PrepareSpoolerForCopy();
    virtual DWORD RunUsbPreparationStep();
    virtual DWORD RunOpsStepType1();
    virtual DWORD RunOpsStepType2();
    virtual DWORD RunOpsSteps(INT type);
    virtual DWORD InstallDriversAndCreatePrinters();
    virtual DWORD InstallUsbDevices();
    virtual DWORD InstallIeee1394Devices();
    virtual DWORD InstallPnpDevices(INT type);
    virtual DWORD CheckUninstallerVersion();
    virtual DWORD RemovePreviousUninstaller();
    virtual DWORD RemoveOldUninstallerLayout();
    virtual DWORD InstallUninstaller(INT resumedStep);
    virtual DWORD ShowReadme();
    virtual DWORD SetRebootFlag();
    virtual DWORD SetRebootControl();
    virtual DWORD ScanAddins();
    virtual DWORD SetAddinExistFlags();
    virtual DWORD DetectUsbIeee1394Drivers();
    virtual DWORD RegisterKeloIcf();
    virtual DWORD OpenReadme();
    virtual DWORD ReadMediaTypeStep();
    virtual DWORD AskResumeQuestion();
    virtual DWORD LoadRestoreData();
    virtual DWORD CheckUsbAddedDriver();
    virtual DWORD CheckDriverSetExists();
    virtual DWORD RemoveUsbClassDriver();
    // The empty step of the driver installation (IEEE 1394 selection).
    virtual DWORD EmptyInstallAction();
    virtual DWORD EnsureSpoolerRunning();
    virtual DWORD DetectOldSoftware();
    virtual DWORD CheckCatalogInDriverSet();
    virtual DWORD ScanWindowsInfForDrivers();
    virtual DWORD SetColorFolder();
    virtual DWORD SaveColorFolderStep();
    virtual DWORD ReadKeloVersion();
    // 1 to 5 and 7: stop or check one companion product before the spooler work.
    virtual DWORD RunPrinterUtilStep(INT type);
    virtual DWORD IsUsbOrIeee1394Present(INT type);
    // 1 to 6: restore what RunPrinterUtilStep stopped.
    virtual DWORD RunPrinterObjectStep(INT type);
    virtual DWORD CopyClassDriverFiles(INT type);

    // ShowResourceMessage with its arguments written out.
    template <class... Args>
    INT ShowResourceMessage(UINT id, LPCWSTR title, UINT type, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return ShowResourceMessage(id, title, type, static_cast<const host::FormatArg*>(nullptr), std::size_t{0});
        } else {
            const host::FormatArg list[] = {host::MakeFormatArg(args)...};
            return ShowResourceMessage(id, title, type, &list[0], std::size_t{sizeof...(Args)});
        }
    }

    // True while a restart is pending: the run asks for one (RebootYesNo) or the
    // shared printer list records that one is needed ("1", or "3" for an
    // integrating installer). The run after the restart needs the restore data.
    bool IsRestartPending();

    // The resource module that the medium's Uninst.ini names, which the
    // uninstaller's registration copies beside UNINSTAL.exe ("" for none). A
    // name that is no plain file name is refused: its trace line is written
    // and `refused` set.
    std::u16string MediumUninstallerModule(bool& refused);

protected:
    CInstallerOpsProxyEx* proxy_ = nullptr;
    CPrinterUtilEx* printerUtil_ = nullptr;
    CInsCmnLibEx* insCmnLib_ = nullptr;
};

// At the finish of a resumed silent run: each printer its own settings'
// [Printer Info] asks for that is not on the computer is named, and the run
// is not a success (the resume made the earlier run's printers instead).
void ReportSilentPrintersNotMade(CPrinterUtilEx& util);

class CCustomActionsEx : public CCustomActions {
public:
    CCustomActionsEx();
    ~CCustomActionsEx() override;

    DWORD InitializeInstallProperties() override;
    DWORD DetectInstalledDrivers() override;
    DWORD ConfirmYesNo() override;
    DWORD ReadSilentSettings() override;
    DWORD ReadSilentPrinterInfo() override;
    DWORD FinishInstall() override;
    DWORD RemoveReplacedPrinters() override;
    DWORD InstallPnpDevices(INT type) override;
    DWORD SetRebootFlag() override;
    DWORD OpenReadme() override;
    DWORD DetectOldSoftware() override;
};
