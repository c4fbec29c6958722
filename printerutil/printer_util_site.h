// What the printer utility reaches outside itself: the properties, the run mode,
// the message service and the trace log, the resource strings, the system
// information, the common utility's file helpers, the installer-operations
// object of the running Windows, the common installer library wrapper, the
// driver-set information, the shared printer list, the installed-driver
// configuration and the module information.
//
// In a run these come from the application object and the custom-action
// dispatcher: the program's composition root hands its site down with
// SetApplicationPrinterUtilSite. A test or a tool that works without an
// application object supplies its own site for a scope with
// ScopedPrinterUtilSite; the innermost scope wins. With neither, a
// CStandalonePrinterUtilSite of the process answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/base/cstring.h"
#include "host/base/format.h"
#include "host/base/types.h"
#include "records/printer_list_layout.h"

class CAddinManager;
class CCommonUtil;
class CDriverSetInfo;
class CEnvIniData;
class CInsCmnLib;
class CInstallerOpsProxy;
class CModelTableEx;
class CPrinterObjectList;
class CPrinterRestore;

// The Windows version and processor as the system information reports them.
struct OsFacts {
    bool win95 = false, win98 = false, winMe = false, nt4 = false;
    bool win2000 = false, winXP = false, win2003 = false, vistaOrLater = false;
    bool ia64 = false, x64 = false;  // neither: x86
    INT version9x = 0;    // 410 Windows 98, 490 Me; 0 on NT
    INT versionNt = 0;    // 500 Windows 2000, 501 XP, 600 Vista ...; 0 on 9x
    INT versionNt64 = 0;  // as versionNt on 64-bit Windows, else 0
    INT servicePack = 0;  // the service pack's major number
    bool workstation = true;  // product type 1 (not a server)

    bool IsWin9x() const { return win95 || win98 || winMe; }
    // The facts of the machine the process runs on.
    static OsFacts FromMachine();
};

class CPrinterUtilSite {
public:
    virtual ~CPrinterUtilSite() = default;

    // Properties: the value into a buffer of 1024 characters ("" when unknown).
    virtual DWORD GetProperty(LPCWSTR name, LPWSTR buffer) = 0;
    virtual DWORD SetProperty(LPCWSTR name, LPCWSTR value) = 0;
    // 0 interactive, 1 silent.
    virtual DWORD GetRunMode() = 0;
    // Shows message `id` (interactive) or writes it to the trace log (silent);
    // the answer (2 Cancel, 6 Yes, 7 No).
    virtual INT ShowMessage(UINT id, const std::vector<std::u16string>& args) = 0;
    // As ShowMessage, for a message whose one argument is a number.
    virtual INT ShowMessageNumber(UINT id, INT number) = 0;
    // A string of the resource module's string table ("" when it has none).
    virtual std::u16string LoadResourceString(UINT id) = 0;
    // One trace-log line when the log is open.
    virtual void Log(const std::u16string& line) = 0;
    // The common utility's folder deletion: 1 done, 0 for an empty path.
    virtual DWORD DeleteFolderRecursive(LPCWSTR folder) = 0;

    virtual OsFacts GetOsFacts() = 0;

    // The installer-operations object of the running Windows (through the proxy).
    virtual BOOL HasInstallerOps() = 0;
    // 8 on x86, 16 on IA64, 32 on x64.
    virtual DWORD GetRunningEnvironmentBit() = 0;
    // Non-zero when the mask, reduced to 0x3D, is exactly the running bit.
    virtual DWORD IsOnlyRunningEnvironment(DWORD mask) = 0;
    // The environment level mask of the running Windows's installer operations.
    virtual DWORD GetSupportedEnvironments() = 0;
    // The running Windows's own environment suffix ("_X64_2003VISTA" on x64).
    virtual std::u16string GetRunningEnvironmentSuffix() = 0;

    virtual CDriverSetInfo* GetDriverSetInfo() = 0;
    virtual CPrinterObjectList* GetPrinterObjectList() = 0;

    // The common utility's file and folder helpers.
    virtual CCommonUtil& GetCommonUtil() = 0;
    // The common installer library wrapper (null when there is none).
    virtual CInsCmnLib* GetInsCmnLib() = 0;
    // The machine's network share names, as the installer operations list them.
    virtual void EnumNetworkShares(CStringArray& out) = 0;
    // The supported-system mask of setup.ini's [SupportOS].
    virtual DWORD GetSupportedSystemFlags() = 0;
    // The installed-driver configuration: non-zero when a customization code is
    // active, and whether the configuration accepts a model.
    virtual INT GetDriverConfigState() = 0;
    virtual INT MatchDriverConfigValue(LPCWSTR model) = 0;
    // The module information's name property, or `fallback` when it is empty.
    virtual std::u16string GetModulePropertyOr(const std::u16string& fallback) = 0;

    // In a silent run "*** ERROR : " and the text as one trace-log line; nothing
    // in the wizard.
    virtual void LogError(const std::u16string& text) = 0;
    // The Envini.INI printer defaults of the running environment (null: none).
    virtual CEnvIniData* GetEnvIniData() = 0;

    // The installer operations' limits and defaults for the running Windows.
    virtual INT GetMaxPrinterNameLength() = 0;  // 200
    // 80; `validated` (when given) says whether share names are checked at all.
    virtual INT GetMaxShareNameLength(INT* validated) = 0;
    // The default local port ("LPT1:") into `out` of `capacity` characters: 1, or 0.
    virtual INT GetDefaultLocalPort(LPWSTR out, DWORD capacity) = 0;
    // The driver version of the running Windows's environment (3).
    virtual DWORD GetDriverVersionNumber() = 0;
    // The spooler environment of the running Windows ("Windows x64" ...).
    virtual std::u16string GetSpoolerEnvironment() = 0;
    // The installer operations' port-monitor file update before drivers are
    // installed, from the folder of the model's INF: non-zero on success.
    virtual DWORD StopSpoolerAndServices(LPWSTR folder) = 0;

    // The installer operations' companion network-suite service control (1
    // starts it, 0 only opens it): 1 done, 0 not.
    virtual INT ControlLindqoService(INT start) = 0;
    // The driver-information and output-manager services, as the installer
    // operations control them (1 starts, 0 stops where the Windows class does):
    // non-zero when the service was handled.
    virtual INT ControlKeloService(INT start) = 0;
    virtual INT ControlPyleService(INT start) = 0;
    // 1 when the printer is the default printer of the [windows] "device" entry.
    virtual INT IsDefaultPrinter(LPCWSTR printer) = 0;
    // 1 while an interrupted earlier installation is being resumed.
    virtual INT IsResumeMode() = 0;
    // Shows a text as an error (the custom actions' error message).
    virtual void ShowErrorText(LPCWSTR text) = 0;
    // The printer restore data and the add-in manager (null when there are none).
    virtual CPrinterRestore* GetPrinterRestore() = 0;
    virtual CAddinManager* GetAddinManager() = 0;
    // Sets the resume flag; whether Silent.ini's restore-mode settings ask to
    // resume an interrupted run (1).
    virtual void SetResumeMode(INT resume) = 0;
    virtual DWORD GetRestoreMode() = 0;

    // The progress window (1010) of the UI controller: the bar's range, a step
    // added to its position, the status line; nothing without a window.
    virtual void SetProgressRange(INT type, INT range) = 0;
    virtual void SetProgressPos(INT type, INT step) = 0;
    virtual void SetStatusText(INT type, LPCWSTR text) = 0;

    // The installer-operations proxy (null when there is none).
    virtual CInstallerOpsProxy* GetInstallerOpsProxy() = 0;
    // The component holder's INF model table of an id, made on first use (null
    // when it cannot be made), and its release: 1 when a table of that id existed.
    virtual CModelTableEx* GetModelTable(UINT id) = 0;
    virtual DWORD ReleaseModelTable(UINT id) = 0;
    // The UI controller's cable dialogs: 4 USB, 5 IEEE 1394. Begin gives the
    // dialog, or null (always in a silent run).
    virtual void* BeginModelessDialog(INT type) = 0;
    virtual void EndModelessDialog(INT type, void* dialog) = 0;
    // Hides a dialog of BeginModelessDialog, or shows it again in the foreground.
    virtual void ShowModelessDialog(INT type, void* dialog, BOOL show) = 0;
    // The UI controller's cancelled flag.
    virtual void SetUiCancelled(INT cancelled) = 0;
    // The install engine's firewall questions of the module before the USB
    // question (nothing without the engine).
    virtual void AskModuleFirewallQuestions() {}
};

// Ids that several operations hand to the site: the UI controller's progress
// window and the messages they have in common.
namespace printerutil {
constexpr INT kProgressWindow = 1010;
constexpr UINT kMsgSourceMissing = 25;
constexpr UINT kMsgDiskFull = 164;
}  // namespace printerutil

// The companion state texts in the shared printer list's header (the
// offsets of `listheader`). Without a list a read gives 0 and a write does
// nothing.
INT ReadListHeaderNumber(CPrinterUtilSite& site, SIZE_T offset);
void WriteListHeaderNumber(CPrinterUtilSite& site, SIZE_T offset, INT value);

// The site of the innermost ScopedPrinterUtilSite, else the application's.
CPrinterUtilSite& CurrentPrinterUtilSite();
// Hands the application's site down (null: none); returns the one before.
CPrinterUtilSite* SetApplicationPrinterUtilSite(CPrinterUtilSite* site);

class ScopedPrinterUtilSite {
    friend CPrinterUtilSite& CurrentPrinterUtilSite();
public:
    explicit ScopedPrinterUtilSite(CPrinterUtilSite& site);
    ~ScopedPrinterUtilSite();
    ScopedPrinterUtilSite(const ScopedPrinterUtilSite&) = delete;
    ScopedPrinterUtilSite& operator=(const ScopedPrinterUtilSite&) = delete;

private:
    CPrinterUtilSite& site_;
    ScopedPrinterUtilSite* outer_;
};

// A site without an application: properties in a table of its own, messages
// and error lines recorded, messages answered with Yes, the facts of the
// machine, and the installer operations' answers derived from the processor
// (the port-monitor file update answers `stopSpoolerAnswer`). Tools and tests
// use it.
class CStandalonePrinterUtilSite : public CPrinterUtilSite {
public:
    CStandalonePrinterUtilSite();
    ~CStandalonePrinterUtilSite() override;

    DWORD GetProperty(LPCWSTR name, LPWSTR buffer) override;
    DWORD SetProperty(LPCWSTR name, LPCWSTR value) override;
    DWORD GetRunMode() override { return runMode; }
    INT ShowMessage(UINT id, const std::vector<std::u16string>& args) override;
    INT ShowMessageNumber(UINT id, INT number) override;
    std::u16string LoadResourceString(UINT id) override;
    void Log(const std::u16string& line) override { log.push_back(line); }
    DWORD DeleteFolderRecursive(LPCWSTR folder) override;
    OsFacts GetOsFacts() override { return facts; }
    BOOL HasInstallerOps() override { return hasInstallerOps; }
    DWORD GetRunningEnvironmentBit() override;
    DWORD IsOnlyRunningEnvironment(DWORD mask) override;
    DWORD GetSupportedEnvironments() override { return supportedEnvironments; }
    std::u16string GetRunningEnvironmentSuffix() override;
    CDriverSetInfo* GetDriverSetInfo() override { return driverSetInfo; }
    CPrinterObjectList* GetPrinterObjectList() override { return printerList; }
    CCommonUtil& GetCommonUtil() override { return *commonUtil_; }
    CInsCmnLib* GetInsCmnLib() override { return insCmnLib; }
    void EnumNetworkShares(CStringArray& out) override;
    DWORD GetSupportedSystemFlags() override { return supportedSystems; }
    INT GetDriverConfigState() override { return driverConfigState; }
    INT MatchDriverConfigValue(LPCWSTR model) override;
    std::u16string GetModulePropertyOr(const std::u16string& fallback) override {
        return moduleName.empty() ? fallback : moduleName;
    }
    void LogError(const std::u16string& text) override;
    CEnvIniData* GetEnvIniData() override { return envIniData; }
    INT GetMaxPrinterNameLength() override { return 200; }
    INT GetMaxShareNameLength(INT* validated) override;
    INT GetDefaultLocalPort(LPWSTR out, DWORD capacity) override;
    DWORD GetDriverVersionNumber() override { return 3; }
    std::u16string GetSpoolerEnvironment() override;
    DWORD StopSpoolerAndServices(LPWSTR folder) override;
    INT ControlLindqoService(INT start) override;
    INT ControlKeloService(INT start) override;
    INT ControlPyleService(INT start) override;
    INT IsDefaultPrinter(LPCWSTR printer) override;
    INT IsResumeMode() override { return resumeMode; }
    void ShowErrorText(LPCWSTR text) override { shownErrors.push_back(text ? text : u""); }
    CPrinterRestore* GetPrinterRestore() override { return printerRestore; }
    CAddinManager* GetAddinManager() override { return addinManager; }
    void SetResumeMode(INT resume) override { resumeMode = resume; }
    DWORD GetRestoreMode() override { return restoreMode; }
    void SetProgressRange(INT type, INT range) override {
        progress.push_back(host::FormatW(u"range %d %d", type, range));
    }
    void SetProgressPos(INT type, INT step) override { progress.push_back(host::FormatW(u"pos %d %d", type, step)); }
    void SetStatusText(INT type, LPCWSTR text) override {
        progress.push_back(host::FormatW(u"text %d %s", type, text ? text : u""));
    }
    CInstallerOpsProxy* GetInstallerOpsProxy() override { return installerOps; }
    void* BeginModelessDialog(INT type) override {
        progress.push_back(host::FormatW(u"begin %d", type));
        return modelessDialogs ? this : nullptr;
    }
    void EndModelessDialog(INT type, void*) override { progress.push_back(host::FormatW(u"end %d", type)); }
    void ShowModelessDialog(INT type, void*, BOOL show) override {
        progress.push_back(host::FormatW(show ? u"show %d" : u"hide %d", type));
    }
    void SetUiCancelled(INT cancelled) override { uiCancelled = cancelled; }
    CModelTableEx* GetModelTable(UINT id) override;
    DWORD ReleaseModelTable(UINT id) override;

    // Open to the owner.
    struct Message {
        UINT id;
        std::vector<std::u16string> args;
    };
    DWORD runMode = 0;
    OsFacts facts;
    BOOL hasInstallerOps = TRUE;
    DWORD supportedEnvironments = 0;
    INT answer = 6;  // the answer to every message
    std::vector<Message> messages;
    std::function<void(UINT)> onMessage;  // called with each message's id as it is shown (a person's doing)
    std::vector<std::u16string> log;
    std::vector<std::pair<UINT, std::u16string>> strings;  // resource strings by id
    CDriverSetInfo* driverSetInfo = nullptr;
    CPrinterObjectList* printerList = nullptr;
    CInsCmnLib* insCmnLib = nullptr;
    std::vector<std::u16string> networkShares;
    DWORD supportedSystems = 0;
    INT driverConfigState = 0;
    std::vector<std::u16string> configModels;  // the models the configuration accepts
    std::u16string moduleName;                 // the module's name property
    std::vector<std::u16string> errors;        // the texts given to LogError (in every run mode)
    CEnvIniData* envIniData = nullptr;
    std::u16string defaultLocalPort = u"LPT1:";
    DWORD stopSpoolerAnswer = 0;               // what StopSpoolerAndServices answers
    std::vector<std::u16string> stopSpoolerFolders;  // the folders it was given
    // The installer operations the site forwards to (none: 0 for both).
    CInstallerOpsProxy* installerOps = nullptr;
    INT resumeMode = 0;
    std::vector<std::u16string> shownErrors;  // the error texts shown
    CPrinterRestore* printerRestore = nullptr;
    CAddinManager* addinManager = nullptr;
    DWORD restoreMode = 0;                     // Silent.ini asks to resume
    std::vector<std::u16string> progress;      // "range T N", "pos T N", "text T TEXT", "begin T",
                                               // "end T", "hide T", "show T"
    bool modelessDialogs = false;              // whether Begin gives a dialog (a token of the site's)
    INT uiCancelled = 0;

private:
    class Table;
    class ModelTables;
    Table* table_;
    ModelTables* modelTables_;
    CCommonUtil* commonUtil_;
};
