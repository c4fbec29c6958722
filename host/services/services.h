// The service control manager (advapi32.dll). Services are the keys of
// HKLM\SYSTEM\CurrentControlSet\Services (DisplayName, Start, Type, ImagePath,
// DependOnService); their run state is kept in state.db, so every process of
// the machine sees one state. Starting and stopping pass through the pending
// states for a virtual time (per service, default 2 s); the moment a
// transition ends is kept in real wall time, so every process sees it at once;
// a test may hold a transition until it lets it end (SetHold).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/base/types.h"

// ---- access rights, types and states -------------------------------------------

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

constexpr DWORD SERVICE_KERNEL_DRIVER = 0x01;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x02;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_WIN32 = 0x30;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

constexpr DWORD SERVICE_ACTIVE = 1;
constexpr DWORD SERVICE_INACTIVE = 2;
constexpr DWORD SERVICE_STATE_ALL = 3;

constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;

// ---- structures ----------------------------------------------------------------

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};
using LPSERVICE_STATUS_PROCESS = SERVICE_STATUS_PROCESS*;

struct ENUM_SERVICE_STATUSW {
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSW = ENUM_SERVICE_STATUSW*;

struct QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPWSTR lpBinaryPathName;
    LPWSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPWSTR lpDependencies;
    LPWSTR lpServiceStartName;
    LPWSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGW = QUERY_SERVICE_CONFIGW*;

enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };

static_assert(sizeof(SERVICE_STATUS) == 28 && sizeof(SERVICE_STATUS_PROCESS) == 36);
static_assert(sizeof(ENUM_SERVICE_STATUSW) == 48 && sizeof(QUERY_SERVICE_CONFIGW) == 64);

// ---- functions -----------------------------------------------------------------

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE level, LPBYTE buffer, DWORD bufSize, LPDWORD bytesNeeded);
BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufSize, LPDWORD bytesNeeded);
BOOL StartServiceW(SC_HANDLE service, DWORD numArgs, LPCWSTR* args);
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL EnumDependentServicesW(SC_HANDLE service, DWORD serviceState, LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                            LPDWORD bytesNeeded, LPDWORD servicesReturned);
BOOL GetServiceKeyNameW(SC_HANDLE manager, LPCWSTR displayName, LPWSTR serviceName, LPDWORD size);
BOOL GetServiceDisplayNameW(SC_HANDLE manager, LPCWSTR serviceName, LPWSTR displayName, LPDWORD size);
BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                          LPCWSTR serviceStartName, LPCWSTR password, LPCWSTR displayName);

// ---- the service manager for other host areas and the machine tool -----------

namespace host::services {

struct ServiceInfo {
    std::u16string name;  // the key name
    std::u16string display;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD start = SERVICE_DEMAND_START;
    std::u16string imagePath;
    std::vector<std::u16string> dependOn;
    DWORD state = SERVICE_STOPPED;  // the state now (pending states included)
    DWORD pid = 0;                  // while not stopped
    std::uint64_t delayMs = 0;      // virtual time of a transition
    bool refuseStop = false;
    std::u16string program;  // the program listed while it runs ("spoolsv.exe"), or ""
};

// The key name of a service named by key or display name, without regard to
// case; empty when there is none.
std::u16string Resolve(std::u16string_view nameOrDisplay);
bool Describe(std::u16string_view name, ServiceInfo& out);
std::vector<ServiceInfo> All();
// The state now (SERVICE_STOPPED when the service does not exist).
DWORD StateOf(std::u16string_view name);
bool IsRunning(std::u16string_view name);

// Starts a service and the services it depends on (those first): 0, or a
// Windows error, answered at once as the service manager does (1056 already
// running, 1058 disabled, 1059 a circle of dependencies, 1060 missing, 1068 a
// dependency could not start, 1075 a dependency does not exist).
DWORD Start(std::u16string_view name);
// Stops a service: 0, or 1051 while active dependants run (unless
// `withDependants`, which stops them first), 1062 when not active, 1061 when
// the service refuses.
DWORD Stop(std::u16string_view name, bool withDependants);
// The services that depend on `name`, directly or not, nearest last (so they
// can be stopped in order).
std::vector<std::u16string> Dependants(std::u16string_view name);

struct NewService {
    std::u16string name;
    std::u16string display;  // defaults to the name
    std::vector<std::u16string> dependOn;
    DWORD start = SERVICE_DEMAND_START;
    bool running = false;
    std::u16string imagePath;  // defaults to <system>\svchost.exe -k netsvcs
    std::u16string program;    // listed while running
};
// Adds (or replaces) a service in the registry and sets its run state.
bool Add(const NewService& service);
void SetDelay(std::u16string_view name, std::uint64_t virtualMs);
void SetRefuseStop(std::u16string_view name, bool refuse);
// Holds a service's transitions (for tests): one under way, or the next,
// stays pending until the hold is lifted, which ends it at once; each look at a held transition is journalled
// (kind "service-held", "stop-pending NAME").
void SetHold(std::u16string_view name, bool hold);
// Returns every service to its start type: automatic ones run, others are stopped.
void Reboot();

}  // namespace host::services
