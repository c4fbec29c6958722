// The printer utility's control of the spooler and the services around it:
// net start and net stop through the command processor with a wait for the
// state (none for a start the service manager refuses, which the run then
// does not ask for again), the spooler's running dependants recorded and started again, the
// spooler-stop bookkeeping, the restore data saved before the first change to
// the spooler, and the texts of restore-data failures.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "host/services/services.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/addin_manager.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "records/stopped_services.h"

using printerutil::CopyText;
using printerutil::Property;

namespace {

constexpr LPCWSTR kSpooler = u"SPOOLER";
constexpr DWORD kStatePolls = 150;      // 100 ms apart
constexpr DWORD kMissingAnswers = 10;   // the tenth "does not exist" ends a wait
constexpr DWORD kQueryAttempts = 1500;  // 100 ms apart
constexpr DWORD kProcessPolls = 600;    // 100 ms apart
constexpr DWORD kDependantStartTries = 3;

// Resource strings of a start the service manager refused: the service's
// display name, and for 2622 the error and the manager's text.
constexpr UINT kStrServiceDisabled = 2621;
constexpr UINT kStrServiceStartRefused = 2622;

// Resource strings of restore-data failures.
constexpr UINT kStrRestoreDataDamaged = 2608;
constexpr UINT kStrRestoreListUnreadable = 2609;
constexpr UINT kStrRestoreListUnwritable = 2610;
constexpr UINT kStrRestorePrinterData = 2611;

// A service name that the command processor would read as more than a name:
// a quote ends the argument, & | < > ^ and % are cmd's own, and a control
// character has no place in a name.
bool IsPlainServiceName(LPCWSTR name) {
    if (name == nullptr || name[0] == 0) return false;
    for (LPCWSTR c = name; *c; ++c) {
        if (*c < 0x20 || *c == 0x7F || wcschr(u"\"&|<>^%", *c) != nullptr) return false;
    }
    return true;
}

std::u16string DependantProperty(INT n) { return host::FormatW(u"SPOOLERDEP%d", n); }

}  // namespace

// ---- net start / net stop ------------------------------------------------------------------

namespace {

// Runs `cmd.exe /C net <verb> "NAME" /Y` hidden; false when no process was
// made. With `exitCode` the command is waited for, and its exit code kept.
bool RunNetCommand(LPCWSTR verb, LPCWSTR service, DWORD* exitCode = nullptr) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (!IsPlainServiceName(service)) {
        site.Log(host::FormatW(u"net %s: the service name \"%s\" is refused", verb, service ? service : u""));
        return false;
    }
    WCHAR system[512] = {};
    GetSystemDirectoryW(system, 512);
    system[511] = 0;
    const size_t length = std::u16string_view(system).size();
    const std::u16string program =
        host::FormatW(u"%s%s", system, length > 0 && system[length - 1] == u'\\' ? u"cmd.exe" : u"\\cmd.exe");
    WCHAR arguments[1024] = {};
    swprintf_s(arguments, 1024, u"/C net %s \"%s\" /Y", verb, service);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    if (exitCode != nullptr) {
        WaitForSingleObject(process.hProcess, INFINITE);
        if (!GetExitCodeProcess(process.hProcess, exitCode)) *exitCode = STILL_ACTIVE;
    }
    CloseHandle(process.hProcess);
    return true;
}

// The services that depend on `serviceName` and run, in the order they are
// started (those they depend on first).
std::vector<std::u16string> RunningDependants(LPCWSTR serviceName) {
    std::vector<std::u16string> names;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName, SERVICE_ENUMERATE_DEPENDENTS) : nullptr;
    DWORD needed = 0, count = 0;
    if (service != nullptr && !EnumDependentServicesW(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count) &&
        GetLastError() == ERROR_MORE_DATA) {
        std::vector<BYTE> block(needed, 0);
        auto* found = reinterpret_cast<LPENUM_SERVICE_STATUSW>(block.data());
        if (EnumDependentServicesW(service, SERVICE_ACTIVE, found, needed, &needed, &count)) {
            // The manager lists them in the order they stop.
            for (DWORD i = count; i-- > 0;) {
                const DWORD state = found[i].ServiceStatus.dwCurrentState;
                if ((state == SERVICE_RUNNING || state == SERVICE_PAUSED) && found[i].lpServiceName != nullptr)
                    names.emplace_back(found[i].lpServiceName);
            }
        }
    }
    if (service != nullptr) CloseServiceHandle(service);
    if (manager != nullptr) CloseServiceHandle(manager);
    return names;
}

// Answers of the service manager to a start that no wait can change: the
// service is disabled, or a service it depends on cannot run (disabled or
// failing, missing, or in a circle of dependencies).
bool IsRefusal(DWORD error) {
    return error == ERROR_SERVICE_DISABLED || error == ERROR_SERVICE_DEPENDENCY_FAIL ||
           error == ERROR_SERVICE_DEPENDENCY_DELETED || error == ERROR_CIRCULAR_DEPENDENCY;
}

// Asks the service manager itself for the start that "net start" asks for,
// whose answer the command processor keeps to itself: a service that can start
// is then starting, whichever of the two requests came first, and one that
// cannot is refused at once. The refusal, or 0.
DWORD AskManagerToStart(LPCWSTR serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName, SERVICE_START) : nullptr;
    DWORD refusal = 0;
    if (service != nullptr && !StartServiceW(service, 0, nullptr)) {
        const DWORD error = GetLastError();
        if (IsRefusal(error)) refusal = error;
    }
    if (service != nullptr) CloseServiceHandle(service);
    if (manager != nullptr) CloseServiceHandle(manager);
    return refusal;
}

}  // namespace

DWORD CPrinterUtil::NetStartService(LPCWSTR serviceName) {
    // A start refused once in this run is not asked for again: nothing the
    // run does makes the service startable.
    if (GetRefusedStart(serviceName) != 0) return 0;
    if (!RunNetCommand(u"start", serviceName)) return 0;
    // A refused start will not finish later: no wait for it.
    if (const DWORD refusal = AskManagerToStart(serviceName)) {
        refusedStarts_.emplace_back(serviceName, refusal);
        return 0;
    }
    return WaitServiceState(serviceName, 1) ? 1 : 0;
}

DWORD CPrinterUtil::GetRefusedStart(LPCWSTR serviceName) const {
    for (const auto& [name, error] : refusedStarts_)
        if (lstrcmpiW(name.c_str(), serviceName ? serviceName : u"") == 0) return error;
    return 0;
}

std::u16string CPrinterUtil::RefusedStartText(LPCWSTR serviceName) {
    const DWORD error = GetRefusedStart(serviceName);
    if (error == 0) return {};
    // The name the services console shows, else the one asked for.
    std::u16string display = serviceName;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager != nullptr) {
        WCHAR name[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (GetServiceDisplayNameW(manager, serviceName, name, &size) && name[0] != 0) display = name;
        CloseServiceHandle(manager);
    }
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (error == ERROR_SERVICE_DISABLED)
        return host::FormatW(site.LoadResourceString(kStrServiceDisabled).c_str(), display.c_str());
    WCHAR text[1024] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0x400, text, 1024, nullptr);
    std::u16string reason(text);
    while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) reason.pop_back();
    return host::FormatW(site.LoadResourceString(kStrServiceStartRefused).c_str(), display.c_str(),
                         static_cast<unsigned>(error), reason.c_str());
}

DWORD CPrinterUtil::NetStopService(LPCWSTR serviceName) {
    if (!RunNetCommand(u"stop", serviceName)) return 0;
    WaitServiceState(serviceName, 0);
    return 1;
}

DWORD CPrinterUtil::StopServiceByName(LPCWSTR serviceName) {
    // An earlier run's stop of it, handed over, is this run's own.
    if (TakeOverEarlierStop(serviceName)) return 1;
    // A start under way refuses the stop: it is waited for first (bounded).
    // One still under way then takes no stop: it is named, no stop is asked
    // for, and none is waited for.
    DWORD state = QueryServiceState(serviceName);
    if (stoppedservices::IsStarting(state)) {
        WaitServiceState(serviceName, 1);
        state = QueryServiceState(serviceName);
        if (stoppedservices::IsStarting(state)) {
            stoppedservices::SayStillStarting(serviceName);
            return 0;
        }
    }
    // Kept before the command, so that a run cut off at any moment leaves
    // the stop to the next run; a stop another party sent (the service
    // already stopping) is never the run's.
    const bool running = state == SERVICE_RUNNING || state == SERVICE_PAUSED;
    std::vector<stoppedservices::Stop> stops;
    if (running) {
        stops.push_back({serviceName, u""});
        for (const std::u16string& dependant : RunningDependants(serviceName)) stops.push_back({dependant, serviceName});
        stoppedservices::Keep(stops);
    }
    DWORD exitCode = STILL_ACTIVE;
    const bool ran = RunNetCommand(u"stop", serviceName, &exitCode);
    // The service manager took the stop when the service that ran is
    // stopping or stopped after the command, whatever its exit code: net
    // gives up waiting on a slow stop and ends non-zero while it goes on.
    const DWORD after = ran ? QueryServiceState(serviceName) : state;
    const bool taken = running && ran && (exitCode == 0 || after == SERVICE_STOP_PENDING || after == SERVICE_STOPPED);
    if (running && !taken)
        for (const stoppedservices::Stop& stop : stops) stoppedservices::Forget(stop.service);
    // A stop under way (the run's, or another's) is waited for; a stop the
    // service never took is not.
    if (ran && (after == SERVICE_STOP_PENDING || after == SERVICE_STOPPED)) WaitServiceState(serviceName, 0);
    return taken ? 1 : 0;
}

// ---- states ---------------------------------------------------------------------------------

DWORD CPrinterUtil::QueryServiceState(LPCWSTR serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName, SERVICE_QUERY_STATUS) : nullptr;
    if (service == nullptr) {
        const DWORD error = GetLastError();
        if (manager != nullptr) CloseServiceHandle(manager);
        return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SERVICE_DOES_NOT_EXIST : 0;
    }
    DWORD state = 0;
    for (DWORD attempt = 0; attempt < kQueryAttempts; ++attempt) {
        SERVICE_STATUS status = {};
        if (QueryServiceStatus(service, &status)) {
            state = status.dwCurrentState;
            break;
        }
        Sleep(100);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return state;
}

BOOL CPrinterUtil::WaitServiceState(LPCWSTR serviceName, INT mode) {
    if (mode != 0 && mode != 1) return TRUE;
    DWORD missing = 0;
    bool reached = false;
    for (DWORD poll = 0; poll < kStatePolls && !reached; ++poll) {
        Sleep(100);
        const DWORD state = QueryServiceState(serviceName);
        if (state == ERROR_SERVICE_DOES_NOT_EXIST) {
            if (++missing == kMissingAnswers) return FALSE;
            continue;
        }
        reached = mode == 1 ? state == SERVICE_RUNNING : state == SERVICE_STOPPED || state == SERVICE_PAUSED;
    }
    if (!reached || mode == 1 || lstrcmpiW(serviceName, kSpooler) != 0) return reached ? TRUE : FALSE;

    // The spooler's program may still be ending after the service says stopped.
    WCHAR program[MAX_PATH] = {};
    GetServiceBinaryPath(serviceName, program);
    for (DWORD poll = 0; poll < kProcessPolls; ++poll) {
        if (!IsProcessRunning(program)) return TRUE;
        Sleep(100);
    }
    return FALSE;
}

BOOL CPrinterUtil::GetServiceBinaryPath(LPCWSTR serviceName, LPWSTR out) {
    if (out == nullptr) return FALSE;
    out[0] = 0;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName, SERVICE_QUERY_CONFIG) : nullptr;
    std::u16string path;
    if (service != nullptr) {
        DWORD needed = 0;
        QueryServiceConfigW(service, nullptr, 0, &needed);
        std::vector<BYTE> block(needed, 0);
        auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(block.data());
        if (needed >= sizeof(QUERY_SERVICE_CONFIGW) && QueryServiceConfigW(service, config, needed, &needed) &&
            config->lpBinaryPathName != nullptr)
            path = config->lpBinaryPathName;
        CloseServiceHandle(service);
    }
    if (manager != nullptr) CloseServiceHandle(manager);
    if (path.empty()) return FALSE;

    // The program's path: quoted, or up to the arguments after ".exe".
    if (path[0] == u'"') {
        const size_t close = path.find(u'"', 1);
        path = path.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    } else {
        std::u16string lower = path;
        for (auto& c : lower) c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        const size_t exe = lower.find(u".exe ");
        if (exe != std::u16string::npos) path.resize(exe + 4);
    }
    const size_t slash = path.find_last_of(u"\\/");
    CopyText(out, MAX_PATH, slash == std::u16string::npos ? path : path.substr(slash + 1));
    return out[0] != 0;
}

// ---- the spooler's dependants -------------------------------------------------------------

DWORD CPrinterUtil::CheckSpoolerDependencies() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ | SC_MANAGER_ALL_ACCESS);
    SC_HANDLE spooler = manager ? OpenServiceW(manager, kSpooler, SERVICE_ALL_ACCESS) : nullptr;
    if (spooler == nullptr) {
        if (manager != nullptr) CloseServiceHandle(manager);
        return 0;
    }
    auto close = [&](DWORD result) {
        CloseServiceHandle(spooler);
        CloseServiceHandle(manager);
        return result;
    };
    DWORD needed = 0, count = 0;
    if (EnumDependentServicesW(spooler, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return close(0);
    if (GetLastError() != ERROR_MORE_DATA) return close(Fail(ErrCompanionSetup));
    HGLOBAL memory = GlobalAlloc(GPTR, needed);
    if (memory == nullptr) return close(Fail(ErrOutOfMemory));
    auto* services = static_cast<LPENUM_SERVICE_STATUSW>(memory);
    DWORD result = 0;
    if (!EnumDependentServicesW(spooler, SERVICE_ACTIVE, services, needed, &needed, &count)) {
        result = Fail(ErrCompanionSetup);
    } else {
        INT recorded = 0;
        for (DWORD i = 0; i < count; ++i) {
            const DWORD state = services[i].ServiceStatus.dwCurrentState;
            if (state != SERVICE_START_PENDING && state != SERVICE_RUNNING && state != SERVICE_CONTINUE_PENDING)
                continue;
            CurrentPrinterUtilSite().SetProperty(DependantProperty(recorded++).c_str(),
                                                 services[i].lpServiceName ? services[i].lpServiceName : u"");
        }
    }
    GlobalFree(memory);
    return close(result);
}

DWORD CPrinterUtil::RestartSpoolerDependents() {
    for (INT n = 0;; ++n) {
        const std::u16string name = Property(DependantProperty(n).c_str());
        if (name.empty()) break;
        for (DWORD attempt = 0; attempt < kDependantStartTries; ++attempt) {
            if (NetStartService(name.c_str())) break;
        }
    }
    return 0;
}

DWORD CPrinterUtil::SetFirstSpoolerStop() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    site.SetProperty(u"FIRST_SPOOLER_STOP", u"0");
    WriteListHeaderNumber(site, listheader::kLindqoService, site.ControlLindqoService(0));
    return 0;
}

// ---- the spooler through the service control manager (no caller) --------------------------

namespace {

// Asks the spooler for a change and waits: up to 5 polls of a second for the
// state, then 5 seconds more.
BOOL ChangeSpooler(bool start) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE spooler = manager ? OpenServiceW(manager, kSpooler, SERVICE_ALL_ACCESS) : nullptr;
    BOOL reached = FALSE;
    if (spooler != nullptr) {
        SERVICE_STATUS status = {};
        bool asked = false;
        if (start) {
            asked = StartServiceW(spooler, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
            Sleep(5000);
        } else {
            // A spooler that is not running counts as stopped.
            asked =
                ControlService(spooler, SERVICE_CONTROL_STOP, &status) || GetLastError() == ERROR_SERVICE_NOT_ACTIVE;
        }
        const DWORD wanted = start ? SERVICE_RUNNING : SERVICE_STOPPED;
        for (int poll = 0; asked && poll < 5 && !reached; ++poll) {
            if (QueryServiceStatus(spooler, &status) && status.dwCurrentState == wanted)
                reached = TRUE;
            else
                Sleep(1000);
        }
        Sleep(5000);
        CloseServiceHandle(spooler);
    }
    if (manager != nullptr) CloseServiceHandle(manager);
    return reached;
}

}  // namespace

BOOL CPrinterUtil::StartSpoolerService() { return ChangeSpooler(true); }
BOOL CPrinterUtil::StopSpoolerService() { return ChangeSpooler(false); }

INT CPrinterUtil::RestartSpoolerService() {
    for (int i = 0; i < 5; ++i) StopSpoolerService();
    BOOL started = FALSE;
    for (int i = 0; i < 5; ++i) started = StartSpoolerService();
    return started ? 1 : 0;
}

INT CPrinterUtil::WaitForSpoolerIdle() {
    WCHAR path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    path[MAX_PATH - 1] = 0;
    const std::u16string program = printerutil::WithBackslash(path) + u"spoolsv.exe";
    for (int poll = 0; poll < 101; ++poll) {
        if (!IsFileLocked(program.c_str())) return 1;
        Sleep(100);
    }
    return 0;
}

void CPrinterUtil::ShowErrorById(UINT stringId) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    site.ShowErrorText(site.LoadResourceString(stringId).c_str());
}

// ---- restore data -------------------------------------------------------------------------------

DWORD CPrinterUtil::SaveRestoreData() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (site.IsResumeMode()) return 0;
    CPrinterRestore* restore = site.GetPrinterRestore();
    if (restore == nullptr) return 0;
    // The install information is written last: its file is what makes the
    // restore data a run to resume, so a run ended before it leaves none.
    DWORD result = 0;
    CPrinterObjectList* list = site.GetPrinterObjectList();
    if (list == nullptr) return restore->SaveInstallInfo();
    const bool addins = Property(u"ADDINSUPPORT") == u"Yes";
    CAddinManager* addinManager = site.GetAddinManager();
    // The printers that are removed and created again (Proc 3), named first:
    // saving one walks the list again, which moves the list's cursor.
    std::vector<std::u16string> names;
    for (PrinterListRecord* record = list->FindFirstPrinterObject(3); record != nullptr;
         record = list->FindNextPrinterObject()) {
        WCHAR name[printerlist::kTextChars] = {};
        CopyText(name, printerlist::kTextChars, record->PrinterName);
        if (name[0] != 0) names.emplace_back(name);
    }
    for (const std::u16string& printer : names) {
        if (result != 0) break;
        LPCWSTR name = printer.c_str();
        if (addins && addinManager != nullptr && !CheckNetworkPrinters(name)) {
            result = addinManager->ReadPrinterAddinValues(name);
            if (result != 0) break;
        }
        result = restore->WritePrinterDataFile(name, site.IsDefaultPrinter(name));
    }
    return result != 0 ? result : restore->SaveInstallInfo();
}

void CPrinterUtil::LogRestoreDataError(DWORD status) {
    if (!IsFailure(status)) return;
    UINT text = 0;
    switch (status & 0xFFFF) {
        case 5:
        case 6:
        case 82:
            text = kStrRestoreDataDamaged;
            break;
        case 83:
            text = kStrRestorePrinterData;
            break;
        case 85:
            text = kStrRestoreListUnreadable;
            break;
        case 86:
            text = kStrRestoreListUnwritable;
            break;
        default:
            return;
    }
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // A file that cannot be read is named, with the system's reason.
    if (CPrinterRestore* restore = site.GetPrinterRestore(); restore != nullptr && text == kStrRestoreDataDamaged)
        for (const FileLeft& file : restore->UnreadableFiles())
            site.Log(host::FormatW(u"The restore data file %s cannot be read: %s", file.path,
                                   SystemErrorText(file.error)));
    site.LogError(site.LoadResourceString(text).c_str());
}
