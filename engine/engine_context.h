// What the install engine reaches of the running application: the application
// object's members and run state, the trace log, the message service and the
// few settings of the core that the steps read. The program's composition root
// hands down a context over its own object (SetApplicationEngineContext); a
// test may put its own in front of it with SetEngineContext.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/ini_settings.h"
#include "core/property_store.h"
#include "host/base/format.h"
#include "host/base/types.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/model_table.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

class CCommonUtil;
class CCustomActionsEx;
class CSystemInfo;
class CPageNavigatorEx;
class CInstallerOpsProxyEx;
class CPrinterUtilEx;
class CUiControllerEx;

class CEngineContext {
public:
    virtual ~CEngineContext() = default;

    // The application object's run state and members (null when absent).
    virtual DWORD GetRunMode() = 0;  // 0 interactive, 1 silent
    virtual INT IsResumeMode() = 0;
    virtual void SetResumeMode(INT resume) = 0;
    // The component holder's components.
    virtual CPrinterObjectListEx* GetPrinterObjectList() = 0;
    virtual CDriverSetInfoEx* GetDriverSetInfo() = 0;
    virtual CDriverConfigEx* GetDriverConfig() = 0;
    virtual CPrinterRestoreEx* GetPrinterRestore() = 0;
    virtual CAddinManagerEx* GetAddinManager() = 0;
    // The component holder's INF model table of an id (made on first use) and
    // its release (1 when a table of that id existed).
    virtual CModelTableEx* GetModelTable(UINT id) = 0;
    virtual DWORD ReleaseModelTable(UINT id) = 0;
    virtual CPropertyStore* GetPropertyStore() = 0;
    virtual CCustomActionsEx* GetCustomActions() = 0;
    virtual CPageNavigatorEx* GetNavigator() = 0;
    virtual CUiControllerEx* GetUiController() = 0;

    // The trace log of the common utility.
    virtual DWORD OpenTraceLog(LPCWSTR path) = 0;
    virtual DWORD CloseTraceLog() = 0;
    virtual void LogLine(LPCWSTR line) = 0;

    // The message service: a message by number with its arguments (the answer;
    // IDYES in a silent run), an error line of a silent run, the message dump.
    virtual INT ShowMessageArgs(DWORD number, const host::FormatArg* args, std::size_t count) = 0;
    virtual void LogError(LPCWSTR text) = 0;
    virtual void DumpMessages() = 0;

    // A string of the resource module ("" when it has none) and a message box
    // owned by the foreground window.
    virtual std::u16string LoadResourceString(UINT id) = 0;
    virtual INT ShowMessageBox(LPCWSTR text, LPCWSTR title, UINT type) = 0;

    // The system information: the Windows 9x and NT version numbers (major * 100
    // + minor, 0 on the other family), the family, and the restore folder
    // (created when `create` is 1; 0 or a failure status).
    virtual INT GetVersion9X() = 0;
    virtual INT GetVersionNt() = 0;
    virtual DWORD IsWin9x() = 0;
    virtual DWORD GetRestoreFolder(DWORD create, DWORD size, LPWSTR out) = 0;
    // The holder's system information, the common utility (registry and
    // version helpers) and the Envini.INI data; null when absent.
    virtual CSystemInfo* GetSystemInfo() = 0;
    virtual CCommonUtil* GetCommonUtil() = 0;
    virtual CEnvIniDataEx* GetEnvIniData() = 0;

    // Settings and folders of the core that the steps use.
    virtual DWORD RemoveRestoreFolders(DWORD withContents) = 0;
    virtual DWORD ReadSupportOsList() = 0;
    // The supported-system mask that setup.ini's [SupportOS] gives.
    virtual DWORD GetSupportOsFlag() = 0;
    virtual DWORD ReadRestoreModeInfo() = 0;
    // Silent.ini's [Restore Info] RestoreMode as ReadRestoreModeInfo read it: 1 resume.
    virtual DWORD GetRestoreMode() = 0;
    virtual INT GetReplaceCustomDriver() = 0;
    // Silent.ini's answer that a driver set without its catalogue files may be
    // installed, as ReadRestoreModeInfo read it: 1 yes.
    virtual DWORD GetNoRegistDriverStoreSelect() { return 0; }
    // The resource-module name of the setup.ini settings.
    virtual std::u16string GetResourceModuleName() = 0;
};

// The context a test put in place, else the application's; null when neither is.
CEngineContext* GetEngineContext();
// Puts a context in place (null: back to the application's); returns the one before.
CEngineContext* SetEngineContext(CEngineContext* context);
// Hands the application's context down (null: none); returns the one before.
CEngineContext* SetApplicationEngineContext(CEngineContext* context);

// Short forms over the context, used by the engine's steps.
namespace engine {

DWORD RunMode();
inline bool IsSilent() { return RunMode() != 0; }
INT IsResumeMode();
// The holder's components, or null when absent.
CPrinterObjectListEx* PrinterList();
CDriverSetInfoEx* DriverSetInfo();
CDriverConfigEx* DriverConfig();
CPrinterRestoreEx* PrinterRestore();
CAddinManagerEx* AddinManager();
// The Windows 9x and NT version numbers (0 on the other family).
INT Version9X();
INT VersionNt();
// The system information and the common utility, or null.
CSystemInfo* SystemInfo();
CCommonUtil* CommonUtil();
// The custom actions and their printer utility, or null.
CCustomActionsEx* Actions();
CPrinterUtilEx* PrinterUtil();
// A string of the resource module ("" without a context).
std::u16string ResourceString(UINT id);

// The UI controller's progress dialog.
constexpr INT kProgressPage = 1010;
// The highest bit of a driver-folder mask.
constexpr DWORD kHighestBit = 32;
// The kind of a list-1 record whose printer is not made again in the running
// environment (its driver only).
constexpr INT kKindDriverOnly = 6;
// The records of one Proc, in list order, taken before any work starts so that
// a search made by the work itself cannot move the walk.
std::vector<PrinterListRecord*> RecordsOfProc(CPrinterObjectListEx& list, INT proc);
// The driver a record of Proc 3 gets when its printer is made again: the model
// that InsDrv.ini's OldModel section names for its driver, else that driver.
std::u16string ReplacingDriver(const PrinterListRecord& record);
// The drivers the installation of drivers and printers places, each with the
// environment indexes it places it in, as it walks the records: those of
// Proc 3 (with the driver they get), then the printers to create.
std::vector<std::pair<std::u16string, INT>> DriversToPlace(CPrinterObjectListEx& list, CInstallerOpsProxyEx& proxy,
                                                           CPrinterUtilEx& util);
// After a failure: a trace line for each printer of Proc 3 that is gone (this
// run removed it) and was not made again, with what becomes of it.
void LogReplacedPrintersGone(CPrinterObjectListEx& list);
// A record the shared printer list refused to take: the run cannot keep its
// printers there, so it stops with error 82. The list has said why when it
// could not grow; otherwise the line names the printer (or the driver).
DWORD PrinterListRefused(CPrinterObjectListEx& list, LPCWSTR printer, LPCWSTR driver);
// Copies a text (null: "") into a field of `capacity` characters, cut and terminated.
void CopyField(WCHAR* out, std::size_t capacity, const WCHAR* text);

// Properties: "" for an unknown name or without a store.
std::u16string GetProp(LPCWSTR name);
void SetProp(LPCWSTR name, LPCWSTR value);
// Case-sensitive and case-insensitive comparisons of a property's value.
bool PropIs(LPCWSTR name, LPCWSTR value);
bool PropIsNoCase(LPCWSTR name, LPCWSTR value);
// The value read as a decimal number (as _wtoi reads it).
INT PropInt(LPCWSTR name);

// The error number of a companion setup that the run asked for and that
// could not set its product up (the driver-information service's first), 0
// when none failed; a setup that asks for a restart has not failed.
DWORD CompanionSetupError();

// The reboot-flag text of the shared printer list ("" when the list is not
// open) and its writer ("%d"; nothing without an open list).
std::u16string SharedRebootFlag();
DWORD WriteSharedRebootFlag(INT value);

void LogText(LPCWSTR line);
template <class... Args>
void Log(const WCHAR* format, const Args&... args) {
    LogText(host::FormatW(format, args...).c_str());
}

template <class... Args>
INT ShowMessage(DWORD number, const Args&... args) {
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return 2;  // IDCANCEL: nobody to ask
    if constexpr (sizeof...(Args) == 0) {
        return context->ShowMessageArgs(number, nullptr, 0);
    } else {
        const host::FormatArg list[] = {host::MakeFormatArg(args)...};
        return context->ShowMessageArgs(number, list, sizeof...(Args));
    }
}

}  // namespace engine
