// The maker's companion programs and services around the installation: the
// start-up checks refuse to go on while the job monitor's list program or the
// network suite's device list runs, stop the printer-buddy manager, its agent
// service and the output-manager service, and record in the shared printer
// list's header what they stopped; the finish starts exactly that again. Also
// the work folders of the network-printer components.
#include <string>

#include "core/common_util.h"
#include "core/message_service.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/ui/winuser.h"
#include "printerutil/companion_common.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"

using printerutil::Property;
using printerutil::WithBackslash;
using namespace printerutil::companion;

namespace {

constexpr UINT kMsgSpoolwatchRunning = 18;
constexpr UINT kMsgPyleRefused = 41;
constexpr UINT kMsgLindqoRunning = 154;
constexpr UINT kMsgPyleQuestion = 161;

constexpr LPCWSTR kFennixWindow = u"Fennix Manager";
constexpr LPCWSTR kFennixAgent = u"VODivaZA";
constexpr LPCWSTR kFennixKey = u"Software\\Ordal\\Fennix\\Install";
constexpr LPCWSTR kFennixProgram = u"ZOvorav.exe";
constexpr LPCWSTR kSpoolwatchMutex = u"Spoolwatch Mutex Qvlist";
constexpr LPCWSTR kSpoolwatchKey = u"SOFTWARE\\Ordal\\Spoolwatch";
constexpr LPCWSTR kSpoolwatchProgram = u"QvList.EXE";
constexpr LPCWSTR kLindqoWindowClass = u"LQDEVLIST";
constexpr LPCWSTR kLindqoService = u"Ordal Lindqo Suite Service";
constexpr LPCWSTR kKeloService = u"Ordal Kelo Service";
constexpr LPCWSTR kPyleKey = u"SOFTWARE\\Ordal\\PYLE";
constexpr LPCWSTR kPyleService = u"Ordal Pyle Service";
// How many of the state waits (15 seconds each) the finish gives a stop that
// outlasted the wait after it: with that wait, a stop of up to 45 seconds
// ends in time for the start.
constexpr INT kFinishStopWaits = 2;

// Asks the service manager to start a service: non-zero when it starts or
// already runs, else 0 with the manager's error in GetLastError.
INT AskForStart(LPCWSTR serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName, SERVICE_START) : nullptr;
    const bool started =
        service != nullptr && (StartServiceW(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
    const DWORD error = GetLastError();
    if (service != nullptr) CloseServiceHandle(service);
    if (manager != nullptr) CloseServiceHandle(manager);
    SetLastError(error);
    return started ? 1 : 0;
}

}  // namespace

// ---- what the run stopped ----------------------------------------------------------------

bool CPrinterUtil::WaitForStopToEnd(LPCWSTR serviceName) {
    for (INT wait = 0; wait < kFinishStopWaits && QueryServiceState(serviceName) == SERVICE_STOP_PENDING; ++wait)
        WaitServiceState(serviceName, 0);
    return QueryServiceState(serviceName) != SERVICE_STOP_PENDING;
}

void CPrinterUtil::StartServiceItStopped(LPCWSTR serviceName, LPCWSTR what, const std::function<INT()>& start) {
    // A service still stopping can only refuse a start (the manager's answer
    // is the error below), and the start of a companion product would then
    // show a message that claims a restart: none is asked for.
    DWORD error = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (WaitForStopToEnd(serviceName)) {
        if (start() != 0) return;
        error = GetLastError();
        // A start still under way after the wait for it has been given back.
        const DWORD state = QueryServiceState(serviceName);
        if (state == SERVICE_START_PENDING || state == SERVICE_RUNNING) return;
    }
    CurrentPrinterUtilSite().Log(host::FormatW(u"*** ERROR : The %s %s, which this installation stopped, could not be "
                                               u"started again: %s (error %u)",
                                               what, serviceName, SystemErrorText(error).c_str(), error));
    ReportServiceNotRestarted();
}

// ---- printer-buddy manager ----------------------------------------------------------------

DWORD CPrinterUtil::StopFennixForInstall() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const INT closed = CloseFennixManager();
    DWORD state = 0;
    ControlFennixAgentService(0, &state);
    WriteListHeaderNumber(site, listheader::kFennixManager, closed);
    WriteListHeaderNumber(site, listheader::kFennixAgent, static_cast<INT>(state));
    return 0;
}

INT CPrinterUtil::CloseFennixManager() {
    HWND window = FindWindowW(nullptr, kFennixWindow);
    if (window == nullptr) return 0;
    SendMessageW(window, WM_CLOSE, 0, 0);
    return 1;
}

INT CPrinterUtil::StartFennixAdmin() {
    // Without the manager's installed path nothing is started (a bare program
    // name would be looked for at the drive's root).
    const std::u16string folder = ReadMachineText(kFennixKey, u"InstalledPath", 2048);
    if (folder.empty()) return 0;
    return StartProgram(folder + u"\\" + kFennixProgram, nullptr, SW_SHOW) ? 1 : 0;
}

INT CPrinterUtil::ControlFennixAgentService(INT start, DWORD* state) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE);
    if (manager == nullptr) {
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return 0;
        if (state != nullptr) *state = 0;
        return 1;
    }
    SC_HANDLE service = OpenServiceW(manager, kFennixAgent, SERVICE_ALL_ACCESS);
    INT result = 1;
    DWORD error = ERROR_SUCCESS;  // of a start that failed, for the caller
    bool stopSent = false;
    if (service != nullptr) {
        if (start == 0) {
            SERVICE_STATUS status = {};
            if (!QueryServiceStatus(service, &status)) {
                result = 0;
            } else if (status.dwCurrentState != SERVICE_STOPPED) {
                if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
                    stopSent = true;
                    if (state != nullptr) *state = 1;
                } else {
                    result = 0;
                }
            }
        } else if (!StartServiceW(service, 0, nullptr)) {
            error = GetLastError();
            result = 0;
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    // The stop is waited for (bounded), so that the finish finds the service
    // stopped and can start it again, however soon the run ends.
    if (stopSent) WaitServiceState(kFennixAgent, 0);
    if (error != ERROR_SUCCESS) SetLastError(error);
    return result;
}

DWORD CPrinterUtil::RestartFennix() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (ReadListHeaderNumber(site, listheader::kFennixManager) != 0) StartFennixAdmin();
    if (ReadListHeaderNumber(site, listheader::kFennixAgent) != 0) {
        StartServiceItStopped(kFennixAgent, u"printer-buddy agent service", [this] {
            DWORD state = 0;
            return ControlFennixAgentService(1, &state);
        });
    }
    return 0;
}

// ---- job monitor ---------------------------------------------------------------------------

DWORD CPrinterUtil::CheckSpoolwatch() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (!host::EqualNoCase(ReadInsDrv(u"Installer Info", u"CheckSpoolwatch", u"OFF", 32), u"ON")) return 0;
    if (CheckOrStartSpoolwatchList(0) == 1) {
        site.ShowMessage(kMsgSpoolwatchRunning, {});
        return Fail(ErrCompanionRunning);
    }
    WriteListHeaderNumber(site, listheader::kSpoolwatchList, 0);
    return 0;
}

INT CPrinterUtil::CheckOrStartSpoolwatchList(INT mode) {
    if (mode == 0) {
        HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kSpoolwatchMutex);
        if (mutex == nullptr) return 0;
        CloseHandle(mutex);
        return 1;
    }
    if (mode != 1) return 0;
    CCommonUtil& util = CurrentPrinterUtilSite().GetCommonUtil();
    HKEY key = nullptr;
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kSpoolwatchKey, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    const std::u16string folder = QueryText(util, key, u"Path", 2048);
    util.RegCloseKey(key);
    if (folder.empty()) return 0;
    return StartProgram(WithBackslash(folder) + kSpoolwatchProgram, nullptr, SW_SHOW) ? 1 : 0;
}

DWORD CPrinterUtil::RestartSpoolwatchList() {
    if (ReadListHeaderNumber(CurrentPrinterUtilSite(), listheader::kSpoolwatchList) != 0) {
        CheckOrStartSpoolwatchList(1);
    }
    return 0;
}

// ---- network suite ---------------------------------------------------------------------------

DWORD CPrinterUtil::CheckLindqo() {
    if (!host::EqualNoCase(ReadInsDrv(u"Installer Info", u"CheckLindqo", u"OFF", 32), u"ON")) return 0;
    if (FindWindowW(kLindqoWindowClass, nullptr) == nullptr) return 0;
    CurrentPrinterUtilSite().ShowMessage(kMsgLindqoRunning, {});
    return Fail(ErrCompanionRunning);
}

DWORD CPrinterUtil::RestartLindqoService(INT* state) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const INT recorded = ReadListHeaderNumber(site, listheader::kLindqoService);
    INT result = 0;
    if (recorded == listheader::kStoppedByName) {
        StartServiceItStopped(kLindqoService, u"network suite's service", [&result] {
            result = AskForStart(kLindqoService);
            return result;
        });
    } else if (recorded != 0) {
        // Left to be started by a companion setup, after a stop by name too.
        WaitForStopToEnd(kLindqoService);
        result = site.ControlLindqoService(1);
    }
    if (recorded != 0 && state != nullptr) *state = result;
    return 0;
}

DWORD CPrinterUtil::RestartLindqoUnlessKelo() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (Property(u"KELO_USE") == u"1") return 0;
    INT result = 0;
    RestartLindqoService(&result);
    WriteListHeaderNumber(site, listheader::kLindqoService, 0);
    return 0;
}

// ---- driver-information service -------------------------------------------------------------

DWORD CPrinterUtil::StopKeloServiceForInstall() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    WriteListHeaderNumber(site, listheader::kKeloService, site.ControlKeloService(0));
    return 0;
}

DWORD CPrinterUtil::StartKeloServiceForFetchor() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (Property(u"KELO_USE") != u"1" || _wtoi(Property(u"FETCHORLEVEL").c_str()) != 2) return 0;
    if (site.ControlKeloService(1) != 0) WriteListHeaderNumber(site, listheader::kKeloService, 0);
    return 0;
}

DWORD CPrinterUtil::RestartKeloService() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const INT recorded = ReadListHeaderNumber(site, listheader::kKeloService);
    if (recorded == listheader::kStoppedByName)
        StartServiceItStopped(kKeloService, u"driver-information service", [] { return AskForStart(kKeloService); });
    else if (recorded != 0) {
        // Left to be started by its setup, after a stop by name too.
        WaitForStopToEnd(kKeloService);
        site.ControlKeloService(1);
    }
    return 0;
}

// ---- output manager --------------------------------------------------------------------------

DWORD CPrinterUtil::CheckPyleServiceState() {
    if (CheckPyleService() == 1) return 0;
    CurrentPrinterUtilSite().ShowMessage(kMsgPyleRefused, {});
    return Fail(ErrOutputServiceState);
}

INT CPrinterUtil::CheckPyleService() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CCommonUtil& util = site.GetCommonUtil();
    HKEY key = nullptr;
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kPyleKey, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    util.RegCloseKey(key);

    const std::u16string name = ReadInsDrv(u"Installer Info", u"PyleServiceNAME", u"", 1024);
    site.SetProperty(u"PYLENAME", name.c_str());
    if (site.GetRunMode() == 1) {
        // The silent settings answer the question, and the trace log shows their answer.
        std::u16string silent = Property(u"SILENTPATH");
        if (silent.empty()) silent = Property(u"WindowsFolder") + u"silent.ini";
        const bool refused =
            host::EqualNoCase(ReadProfileText(silent, u"PYLE", u"PyleServiceCheck", u"", 260), u"NO");
        ScopedSilentAnswer answer(refused ? IDNO : IDYES);
        site.ShowMessage(kMsgPyleQuestion, {name, name});
        if (refused) return 0;
    } else if (site.ShowMessage(kMsgPyleQuestion, {name, name}) == IDNO) {
        return 0;
    }
    if (!host::EqualNoCase(ReadInsDrv(u"Installer Info", u"PyleServiceSTOP", u"", 260), u"OFF")) {
        // A stop sent is recorded, also one that outlasts the 30 seconds
        // waited for it: the finish starts the service again.
        const INT stopped = site.ControlPyleService(0);
        WriteListHeaderNumber(site, listheader::kPyleService,
                              stopped != 0 || QueryServiceState(kPyleService) == SERVICE_STOP_PENDING ? 1 : 0);
    }
    return 1;
}

DWORD CPrinterUtil::RestartPyleService() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (ReadListHeaderNumber(site, listheader::kPyleService) != 0)
        StartServiceItStopped(kPyleService, u"output manager's service", [&site] { return site.ControlPyleService(1); });
    return 0;
}

// ---- work folders of the network-printer components ----------------------------------------

DWORD CPrinterUtil::DeleteDiscoveryWorkFolders() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string work = WithBackslash(Property(u"TEMPPATH"));
    site.GetCommonUtil().DeleteFolderRecursive((work + u"DDI").c_str());
    site.GetCommonUtil().DeleteFolderRecursive((work + u"OLPR").c_str());
    return 0;
}

DWORD CPrinterUtil::CopyLprFilesToSystem() {
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    system[MAX_PATH - 1] = 0;
    const std::u16string source = WithBackslash(Property(u"TEMPPATH")) + u"OLPR";
    return CurrentPrinterUtilSite().GetCommonUtil().CopyMatchingFiles(source.c_str(), system, u"*.*");
}
