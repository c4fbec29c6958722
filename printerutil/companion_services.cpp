// The maker's companion programs and services around the installation: the
// start-up checks refuse to go on while the job monitor's list program or the
// network suite's device list runs, stop the printer-buddy manager, its agent
// service and the output-manager service, and record in the shared printer
// list's header what they stopped; the finish starts exactly that again. Also
// the work folders of the network-printer components.
#include <string>
#include <utility>
#include <vector>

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
#include "records/driver_set_info.h"
#include "records/printer_restore.h"
#include "records/stopped_services.h"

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

namespace {

using stoppedservices::KindOf;

// "which this installation stopped", or which stop took it down with it.
std::u16string WhoStopped(const stoppedservices::Stop& stop, bool earlierRun) {
    const std::u16string who = earlierRun ? u"an earlier run of Setup" : u"this installation";
    if (stop.with.empty()) return u"which " + who + u" stopped";
    return u"which " + who + u" stopped with " + stop.with + u", on which it depends";
}

// Why the finish starts a network suite's or driver-information service
// whose header field is `recorded`: this installation stopped it (by name,
// or before its setup confirmed it), or its setup left it to be started.
std::u16string WhoStartsIt(LPCWSTR service, INT recorded) {
    if (recorded == listheader::kStoppedByName || stoppedservices::Holds(service))
        return u"which this installation stopped";
    return u"which its setup left to be started";
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
    for (const auto& n : names)
        if (host::EqualNoCase(n, name)) return true;
    return false;
}

}  // namespace

bool CPrinterUtil::WaitForStopToEnd(LPCWSTR serviceName) {
    for (INT wait = 0; wait < kFinishStopWaits && QueryServiceState(serviceName) == SERVICE_STOP_PENDING; ++wait)
        WaitServiceState(serviceName, 0);
    return QueryServiceState(serviceName) != SERVICE_STOP_PENDING;
}

DWORD CPrinterUtil::GiveBackOnce(LPCWSTR serviceName, const std::function<INT()>& start, bool waitForStop) {
    // A service still stopping can only refuse a start (the manager's answer
    // is the error below), and the start of a companion product would then
    // show a message that claims a restart: none is asked for.
    const bool stopping = waitForStop ? !WaitForStopToEnd(serviceName)
                                      : QueryServiceState(serviceName) == SERVICE_STOP_PENDING;
    if (stopping) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (start() != 0) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    // A start still under way after the wait for it has been given back.
    const DWORD state = QueryServiceState(serviceName);
    if (state == SERVICE_START_PENDING || state == SERVICE_RUNNING) return ERROR_SUCCESS;
    return error != ERROR_SUCCESS ? error : ERROR_SERVICE_REQUEST_TIMEOUT;
}

void CPrinterUtil::StartServiceItStopped(LPCWSTR serviceName, LPCWSTR what, const std::function<INT()>& start,
                                         const std::u16string& which) {
    const DWORD error = GiveBackOnce(serviceName, start, true);
    if (error != ERROR_SUCCESS) {
        CurrentPrinterUtilSite().Log(
            host::FormatW(u"*** ERROR : The %s %s, %s, could not be started again: %s (error %u)", what, serviceName,
                          which.empty() ? std::u16string(u"which this installation stopped") : which,
                          SystemErrorText(error).c_str(), error));
        ReportServiceNotRestarted();
    }
    // Given back, or named as not given back: the record forgets it, and
    // the services its stop took down with it come back after it.
    stoppedservices::Forget(serviceName);
    const stoppedservices::Record kept = stoppedservices::Read();
    for (const stoppedservices::Stop& stop : kept.stops) {
        if (!host::EqualNoCase(stop.with, serviceName)) continue;
        StartServiceItStopped(stop.service.c_str(), KindOf(stop.service).c_str(),
                              [&stop] { return AskForStart(stop.service.c_str()); },
                              WhoStopped(stop, Contains(keptByEarlierRun_, stop.service)));
    }
}

bool CPrinterUtil::StopsItself(const std::u16string& serviceName) {
    if (host::EqualNoCase(serviceName, kFennixAgent) || host::EqualNoCase(serviceName, kPyleService)) return true;
    if (!host::EqualNoCase(serviceName, kKeloService) && !host::EqualNoCase(serviceName, kLindqoService)) return false;
    CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
    return Property(u"USEPRINTUI") != u"1" || (driverSet != nullptr && driverSet->IsNoRegistDriverStore() == 1);
}

void CPrinterUtil::GiveBackEarlierStop(const stoppedservices::Stop& stop) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const LPCWSTR name = stop.service.c_str();
    const auto said = [&](const std::u16string& what) {
        return host::FormatW(u"The %s %s, %s, %s", KindOf(stop.service), stop.service, WhoStopped(stop, true), what);
    };
    const DWORD state = QueryServiceState(name);
    // One still stopping is waited for at this run's end, and so is one
    // whose stop came with it.
    if (state == SERVICE_STOP_PENDING || (!stop.with.empty() && Contains(keptByEarlierRun_, stop.with))) {
        site.Log(said(u"is still stopping: this run starts it again as it ends."));
        keptByEarlierRun_.push_back(stop.service);
        return;
    }
    if (state == ERROR_SERVICE_DOES_NOT_EXIST) {
        site.Log(said(u"no longer exists."));
    } else if (state == SERVICE_RUNNING || state == SERVICE_START_PENDING || state == SERVICE_CONTINUE_PENDING) {
        site.Log(said(u"runs again already: it is not started."));
    } else if (const DWORD error = GiveBackOnce(name, [name] { return AskForStart(name); }, false);
               error == ERROR_SUCCESS) {
        site.Log(said(u"is started again: that run did not give it back."));
    } else {
        site.Log(u"*** ERROR : " +
                 said(host::FormatW(u"could not be started again: %s (error %u)", SystemErrorText(error), error)));
        ReportServiceNotRestarted();
    }
    stoppedservices::Forget(stop.service);
}

DWORD CPrinterUtil::GiveBackEarlierStops() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const stoppedservices::Record record = stoppedservices::Read();
    // A record written before the computer's last start is spent: each of
    // its services is named, and none is started, handed over or reported.
    if (stoppedservices::ForgetSpent(record)) return 0;
    // What the record holds is its to give back, not the restore data's.
    if (CPrinterRestore* restore = site.GetPrinterRestore()) {
        std::vector<std::u16string> held;
        for (const stoppedservices::Stop& stop : record.stops) held.push_back(stop.service);
        restore->SetHeldByRecord(std::move(held));
    }
    if (!record.unreadable.empty()) {
        // Said, never lost in silence; what can be read is given back, the
        // rest goes (a file another program holds stays as it is).
        site.Log(host::FormatW(u"*** ERROR : The record of the services an earlier run of Setup stopped, %s, cannot "
                               u"be read whole: %s. A service it does not name is not started again.",
                               stoppedservices::RecordPath(), record.unreadable));
        if (record.readable) stoppedservices::Replace(record.stops);
    }
    for (const stoppedservices::Stop& stop : record.stops) {
        const DWORD state = QueryServiceState(stop.service.c_str());
        const bool stopped = state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING;
        // One this run stops as well is handed over, never started and
        // stopped again: the spooler is not changed while it runs. So are
        // the services its stop took down with it.
        if (stopped && stop.with.empty() && StopsItself(stop.service)) {
            site.Log(host::FormatW(u"The %s %s, %s, is left stopped: this run stops it as well, and starts it again "
                                   u"as it ends.",
                                   KindOf(stop.service), stop.service, WhoStopped(stop, true)));
            handedOver_.push_back(stop.service);
            keptByEarlierRun_.push_back(stop.service);
            continue;
        }
        if (stopped && Contains(handedOver_, stop.with)) {
            site.Log(host::FormatW(u"The %s %s, %s, is left stopped with it: this run starts it again after %s.",
                                   KindOf(stop.service), stop.service, WhoStopped(stop, true), stop.with));
            keptByEarlierRun_.push_back(stop.service);
            continue;
        }
        GiveBackEarlierStop(stop);
    }
    return 0;
}

bool CPrinterUtil::TakeOverEarlierStop(LPCWSTR serviceName) {
    if (!Contains(handedOver_, serviceName)) return false;
    const auto same = [serviceName](const std::u16string& name) { return host::EqualNoCase(name, serviceName); };
    std::erase_if(handedOver_, same);
    std::erase_if(keptByEarlierRun_, same);
    const DWORD state = QueryServiceState(serviceName);
    if (state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING) return false;
    // A stop still under way is waited for as after the run's own stop.
    if (state == SERVICE_STOP_PENDING) WaitServiceState(serviceName, 0);
    return true;
}

void CPrinterUtil::GiveBackHandedOver(LPCWSTR serviceName) {
    if (!Contains(handedOver_, serviceName)) return;
    const auto same = [serviceName](const std::u16string& name) { return host::EqualNoCase(name, serviceName); };
    std::erase_if(handedOver_, same);
    std::erase_if(keptByEarlierRun_, same);
    const stoppedservices::Record kept = stoppedservices::Read();
    for (const stoppedservices::Stop& stop : kept.stops) {
        if (same(stop.service)) GiveBackEarlierStop(stop);
    }
    // Then those its stop took down with it, unless it is still stopping.
    for (const stoppedservices::Stop& stop : kept.stops) {
        if (!same(stop.with)) continue;
        std::erase_if(keptByEarlierRun_, [&](const std::u16string& name) { return host::EqualNoCase(name, stop.service); });
        GiveBackEarlierStop(stop);
    }
}

DWORD CPrinterUtil::GiveBackKeptServices() {
    // An earlier run's stop handed over that this run did not take is given
    // back as at the start, with its line (one still stopping stays kept).
    const std::vector<std::u16string> handedOver = handedOver_;
    for (const std::u16string& name : handedOver) GiveBackHandedOver(name.c_str());
    // What the finish's restarts did not give back: services the stop of
    // another took down with it, and stops an earlier run left under way.
    const stoppedservices::Record kept = stoppedservices::Read();
    for (const stoppedservices::Stop& stop : kept.stops) {
        if (!stoppedservices::Holds(stop.service)) continue;  // given back with the one before it
        StartServiceItStopped(stop.service.c_str(), KindOf(stop.service).c_str(),
                              [&stop] { return AskForStart(stop.service.c_str()); },
                              WhoStopped(stop, Contains(keptByEarlierRun_, stop.service)));
    }
    return 0;
}

// ---- printer-buddy manager ----------------------------------------------------------------

DWORD CPrinterUtil::StopFennixForInstall() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const INT closed = CloseFennixManager();
    DWORD state = 0;
    ControlFennixAgentService(0, &state);
    // An earlier run's stop the agent's control did not take is given back.
    GiveBackHandedOver(kFennixAgent);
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
            if (TakeOverEarlierStop(kFennixAgent)) {
                // An earlier run's stop, handed over: this run's own now.
                if (state != nullptr) *state = 1;
            } else if (!QueryServiceStatus(service, &status)) {
                result = 0;
            } else if (status.dwCurrentState != SERVICE_STOPPED) {
                // The run's own stop, kept the moment it is taken.
                if (stoppedservices::TakeStop(service, kFennixAgent, &status)) {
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
    const INT recorded = ReadListHeaderNumber(CurrentPrinterUtilSite(), listheader::kLindqoService);
    INT result = 0;
    // Stopped by name, or left to be started by a companion setup: one rule,
    // and no message that claims a restart.
    if (recorded != 0) {
        StartServiceItStopped(kLindqoService, u"network suite's service",
                              [&result] {
                                  result = AskForStart(kLindqoService);
                                  return result;
                              },
                              WhoStartsIt(kLindqoService, recorded));
    }
    if (recorded != 0 && state != nullptr) *state = result;
    return 0;
}

DWORD CPrinterUtil::RestartLindqoUnlessKelo() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (Property(u"KELO_USE") == u"1") return 0;
    // The service comes back now: so does an earlier run's stop of it that
    // this run did not take.
    GiveBackHandedOver(kLindqoService);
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
    // The service is to run now: so is an earlier run's stop of it that this
    // run did not take given back.
    GiveBackHandedOver(kKeloService);
    // No start is asked of a service still stopping: the finish gives it back.
    // The start is asked of the service manager, as every start of a service
    // the installation gives back: a start that fails leaves the service to
    // the finish, which names it, and no message claims a restart.
    if (!WaitForStopToEnd(kKeloService)) return 0;
    if (AskForStart(kKeloService) != 0) {
        WriteListHeaderNumber(site, listheader::kKeloService, 0);
        stoppedservices::Forget(kKeloService);
    }
    return 0;
}

DWORD CPrinterUtil::RestartKeloService() {
    const INT recorded = ReadListHeaderNumber(CurrentPrinterUtilSite(), listheader::kKeloService);
    // Stopped by name, or left to be started by its setup: one rule, and no
    // message that claims a restart.
    if (recorded != 0)
        StartServiceItStopped(kKeloService, u"driver-information service", [] { return AskForStart(kKeloService); },
                              WhoStartsIt(kKeloService, recorded));
    return 0;
}

// ---- output manager --------------------------------------------------------------------------

DWORD CPrinterUtil::CheckPyleServiceState() {
    const INT goOn = CheckPyleService();
    // An earlier run's stop this run did not take is given back: the run
    // does not stop the service (the settings or the person refused, or the
    // product is gone), or ends here.
    GiveBackHandedOver(kPyleService);
    if (goOn == 1) return 0;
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
        // The run's own stop (non-zero: taken, also one that outlasts the 30
        // seconds waited for it, or an earlier run's handed over): the
        // finish starts the service again. A stop another party sent is not
        // the run's.
        const INT stopped = TakeOverEarlierStop(kPyleService) ? 1 : site.ControlPyleService(0);
        WriteListHeaderNumber(site, listheader::kPyleService, stopped != 0 ? 1 : 0);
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
