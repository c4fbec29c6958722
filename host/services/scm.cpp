// The service manager's functions (advapi32.dll) over the model of services.cpp.
#include <memory>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/services/pack.h"
#include "host/services/services.h"

namespace {

using namespace host;

// One handle type serves both the manager and its services. manager is true for handles from
// OpenSCManagerW, whose name stays empty; for handles from OpenServiceW, name is the service's
// name as Describe reported it. access keeps the rights asked for at open.
struct ScObject : KernelObject {
    ScObject(bool isManager, std::u16string serviceName, DWORD rights)
        : KernelObject(ObjectKind::Other), manager(isManager), name(std::move(serviceName)), access(rights) {}
    bool manager;
    std::u16string name;
    DWORD access;
};

// Returns the object only when it is an ScObject of the requested role. A service handle passed as
// a manager, a manager passed as a service, or any other kernel object gives null, which callers
// turn into ERROR_INVALID_HANDLE.
std::shared_ptr<ScObject> Lookup(SC_HANDLE h, bool manager) {
    auto o = std::dynamic_pointer_cast<ScObject>(LookupHandle(h));
    if (!o || o->manager != manager) return nullptr;
    return o;
}

// Read from the machine's ini on every call. A missing setting counts as administrator; otherwise
// only yes, 1 or true, compared exactly, grant it.
bool IsAdministrator() {
    std::string admin = Machine::Current().Ini().Get("User", "Administrator", "yes");
    return admin == "yes" || admin == "1" || admin == "true";
}

// Rights that change the machine need an administrator.
constexpr DWORD kManagerWriteRights = SC_MANAGER_CREATE_SERVICE | SC_MANAGER_LOCK | SC_MANAGER_MODIFY_BOOT_CONFIG |
                                      GENERIC_WRITE | GENERIC_ALL;
// Asking for any of these bits at open needs an administrator. Rights outside both write sets,
// such as query rights, are granted to anyone.
constexpr DWORD kServiceWriteRights =
    SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | GENERIC_WRITE | GENERIC_ALL | DELETE;

// The type keeps only the Win32 and driver bits, and only a running service accepts stop and
// shutdown. A pending state reports checkpoint 1 and uses the service's delay as the wait hint, so
// a delay of 3000 ms gives a dwWaitHint of 3000.
SERVICE_STATUS StatusOf(const services::ServiceInfo& s) {
    SERVICE_STATUS st{};
    st.dwServiceType = s.type & (SERVICE_WIN32 | SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER);
    st.dwCurrentState = s.state;
    st.dwControlsAccepted = s.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    if (s.state == SERVICE_START_PENDING || s.state == SERVICE_STOP_PENDING) {
        st.dwCheckPoint = 1;
        st.dwWaitHint = static_cast<DWORD>(s.delayMs);
    }
    return st;
}

// Looks the service up again by the name stored in the handle, so each call sees the current model
// rather than the state at open.
bool Describe(const ScObject& o, services::ServiceInfo& info) {
    if (!services::Describe(o.name, info)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);  // deleted since it was opened
        return false;
    }
    return true;
}

// A name into a caller's buffer of *size characters: the length without the
// terminator in *size; 122 with the length needed when it does not fit.
BOOL CopyServiceName(const std::u16string& text, LPWSTR buffer, LPDWORD size) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    DWORD have = *size;
    *size = static_cast<DWORD>(text.size());
    // The name fits only when the room is larger than its length, leaving space for the
    // terminator. For a 7-character name, a room of 7 fails with *size 7, and a room of 8 copies 8
    // characters and returns TRUE with *size 7.
    if (!buffer || have <= text.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

}  // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    auto& ini = Machine::Current().Ini();
    // Setting Services/Manager to false in the ini makes every manager open fail.
    if (!ini.GetBool("Services", "Manager", true)) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (machineName && *machineName) {
        std::u16string m(machineName);
        while (!m.empty() && m[0] == u'\\') m.erase(0, 1);
        if (!EqualNoCase(m, U16(ini.Get("User", "ComputerName"))) && m != u".") {
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return nullptr;
        }
    }
    // Only the ServicesActive database is accepted, or no database name at all.
    if (databaseName && *databaseName && !EqualNoCase(databaseName, u"ServicesActive")) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if ((desiredAccess & kManagerWriteRights) && !IsAdministrator()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A successful open also clears the last error.
    SetLastError(ERROR_SUCCESS);
    return AddHandle(std::make_shared<ScObject>(true, u"", desiredAccess));
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    if (!Lookup(manager, true)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!serviceName) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    services::ServiceInfo info;
    // An empty name is treated like an unknown one. The checks run in order: handle, null name,
    // unknown name, then rights.
    if (!*serviceName || !services::Describe(serviceName, info)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    if ((desiredAccess & kServiceWriteRights) && !IsAdministrator()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The handle keeps the name Describe reports rather than the caller's text, and every later
    // call looks the service up by that name.
    return AddHandle(std::make_shared<ScObject>(false, info.name, desiredAccess));
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    // Accepts either kind of SC handle, manager or service.
    if (!std::dynamic_pointer_cast<ScObject>(LookupHandle(handle))) return Fail(ERROR_INVALID_HANDLE);
    RemoveHandle(handle);
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    if (!status) return Fail(ERROR_INVALID_ADDRESS);
    services::ServiceInfo info;
    if (!Describe(*o, info)) return FALSE;
    *status = StatusOf(info);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE level, LPBYTE buffer, DWORD bufSize, LPDWORD bytesNeeded) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    if (level != SC_STATUS_PROCESS_INFO) return Fail(ERROR_INVALID_LEVEL);
    // The size is reported before the buffer check, so a first call with no buffer learns how much
    // it needs.
    if (bytesNeeded) *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (!buffer || bufSize < sizeof(SERVICE_STATUS_PROCESS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    services::ServiceInfo info;
    if (!Describe(*o, info)) return FALSE;
    SERVICE_STATUS st = StatusOf(info);
    SERVICE_STATUS_PROCESS sp{};
    // SERVICE_STATUS_PROCESS begins with the same seven fields as SERVICE_STATUS, so the copy
    // fills those fields. Only the process id is added, and dwServiceFlags stays zero.
    std::memcpy(&sp, &st, sizeof st);
    sp.dwProcessId = info.pid;
    std::memcpy(buffer, &sp, sizeof sp);
    return TRUE;
}

BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufSize, LPDWORD bytesNeeded) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    if (!bytesNeeded) return Fail(ERROR_INVALID_ADDRESS);
    services::ServiceInfo info;
    if (!Describe(*o, info)) return FALSE;
    // Lays out one record through pack::Records. A null config or a short bufSize only measures,
    // and *bytesNeeded is set in either case. Error control, the empty load order group and the
    // LocalSystem account are fixed values, not taken from the service.
    auto r = pack::Records<QUERY_SERVICE_CONFIGW>(1, config, bufSize, [&](size_t, QUERY_SERVICE_CONFIGW& c, pack::Packer& p) {
        c.dwServiceType = info.type;
        c.dwStartType = info.start;
        c.dwErrorControl = SERVICE_ERROR_NORMAL;
        c.lpBinaryPathName = p.Str(info.imagePath);
        c.lpLoadOrderGroup = p.Str(u"");
        c.lpDependencies = p.Multi(info.dependOn);
        c.lpServiceStartName = p.Str(u"LocalSystem");
        c.lpDisplayName = p.Str(info.display);
    });
    *bytesNeeded = r.needed;
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

// The start arguments are ignored, and any failure code from services::Start becomes the last
// error unchanged.
BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    DWORD rc = services::Start(o->name);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    services::ServiceInfo info;
    if (!Describe(*o, info)) return FALSE;
    DWORD rc = ERROR_SUCCESS;
    if (control == SERVICE_CONTROL_STOP) {
        // Passes false for the last argument of Stop, just as net stop does when /Y is not given.
        rc = services::Stop(o->name, false);
    } else if (control == SERVICE_CONTROL_INTERROGATE) {
        // Interrogate changes nothing and fails only on a stopped service. Pause and continue are
        // never carried out: a stopped service reports not active, and any other state reports an
        // invalid control.
        if (info.state == SERVICE_STOPPED) rc = ERROR_SERVICE_NOT_ACTIVE;
    } else if (control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE) {
        rc = info.state == SERVICE_STOPPED ? ERROR_SERVICE_NOT_ACTIVE : ERROR_INVALID_SERVICE_CONTROL;
    } else {
        rc = ERROR_INVALID_PARAMETER;
    }
    // The status comes from a fresh lookup after the control, even when the control failed, as
    // long as the service still exists.
    if (status && services::Describe(o->name, info)) *status = StatusOf(info);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    return TRUE;
}

BOOL EnumDependentServicesW(SC_HANDLE service, DWORD serviceState, LPENUM_SERVICE_STATUSW buffer, DWORD bufSize,
                            LPDWORD bytesNeeded, LPDWORD servicesReturned) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    if (!bytesNeeded || !servicesReturned) return Fail(ERROR_INVALID_ADDRESS);
    // serviceState must be SERVICE_ACTIVE (1), SERVICE_INACTIVE (2) or SERVICE_STATE_ALL (3). A
    // service counts as active in every state except stopped.
    if (serviceState < SERVICE_ACTIVE || serviceState > SERVICE_STATE_ALL) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<services::ServiceInfo> list;
    for (const auto& name : services::Dependants(o->name)) {
        services::ServiceInfo info;
        // A dependant that can no longer be described is left out of the list.
        if (!services::Describe(name, info)) continue;
        bool active = info.state != SERVICE_STOPPED;
        if ((active && (serviceState & SERVICE_ACTIVE)) || (!active && (serviceState & SERVICE_INACTIVE)))
            list.push_back(info);
    }
    auto r = pack::Records<ENUM_SERVICE_STATUSW>(list.size(), buffer, bufSize,
                                                  [&](size_t i, ENUM_SERVICE_STATUSW& e, pack::Packer& p) {
                                                      e.lpServiceName = p.Str(list[i].name);
                                                      e.lpDisplayName = p.Str(list[i].display);
                                                      e.ServiceStatus = StatusOf(list[i]);
                                                  });
    *bytesNeeded = r.needed;
    *servicesReturned = 0;
    // On a short block the count stays 0 and *bytesNeeded holds the size required. On success
    // *bytesNeeded is reset to 0 and the count is set.
    if (!r.fits) return Fail(ERROR_MORE_DATA);
    *servicesReturned = static_cast<DWORD>(list.size());
    *bytesNeeded = 0;
    return TRUE;
}

BOOL GetServiceKeyNameW(SC_HANDLE manager, LPCWSTR displayName, LPWSTR serviceName, LPDWORD size) {
    if (!Lookup(manager, true)) return Fail(ERROR_INVALID_HANDLE);
    std::u16string name = displayName ? services::Resolve(displayName) : u"";
    services::ServiceInfo info;
    // Whatever Resolve returns, the service's display name must still equal the given text,
    // compared without case; otherwise the call fails with ERROR_SERVICE_DOES_NOT_EXIST before the
    // buffer is touched.
    if (name.empty() || !services::Describe(name, info) || !EqualNoCase(info.display, displayName))
        return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    return CopyServiceName(info.name, serviceName, size);
}

BOOL GetServiceDisplayNameW(SC_HANDLE manager, LPCWSTR serviceName, LPWSTR displayName, LPDWORD size) {
    if (!Lookup(manager, true)) return Fail(ERROR_INVALID_HANDLE);
    services::ServiceInfo info;
    // A null or unknown name fails before the buffer is looked at.
    if (!serviceName || !services::Describe(serviceName, info)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    return CopyServiceName(info.display, displayName, size);
}

BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD, LPCWSTR binaryPathName,
                          LPCWSTR, LPDWORD, LPCWSTR dependencies, LPCWSTR, LPCWSTR, LPCWSTR displayName) {
    auto o = Lookup(service, false);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    std::u16string key = u"SYSTEM\\CurrentControlSet\\Services\\" + o->name;
    auto put = [&](const char16_t* name, DWORD type, const Blob& data) {
        return reg::Put(HKEY_LOCAL_MACHINE, key, name, type, data) == ERROR_SUCCESS;
    };
    // Each setting that is given is written as a value under the service's key, all inside one
    // state transaction. Commit is reached only after every write has succeeded. Error control,
    // load order group, tag, start name and password are ignored.
    Db::Transaction tx(Machine::Current().State());
    bool ok = true;
    // Once a write fails, && skips all later writes. The call then reports ERROR_ACCESS_DENIED,
    // whatever status Put returned.
    if (serviceType != SERVICE_NO_CHANGE) ok = ok && put(u"Type", REG_DWORD, reg::Dword(serviceType));
    if (startType != SERVICE_NO_CHANGE) {
        // Start types above SERVICE_DISABLED (4) are refused. This returns without Commit even
        // when Type has already been written.
        if (startType > SERVICE_DISABLED) return Fail(ERROR_INVALID_PARAMETER);
        ok = ok && put(u"Start", REG_DWORD, reg::Dword(startType));
    }
    if (binaryPathName) ok = ok && put(u"ImagePath", REG_EXPAND_SZ, reg::Sz(binaryPathName));
    if (displayName) ok = ok && put(u"DisplayName", REG_SZ, reg::Sz(displayName));
    if (dependencies) {
        std::vector<std::u16string> items;
        // Walks the double-null-terminated list: "A\0B\0\0" gives items A and B, and a lone
        // terminator gives an empty REG_MULTI_SZ.
        for (const WCHAR* p = dependencies; *p; p += std::char_traits<char16_t>::length(p) + 1) items.emplace_back(p);
        ok = ok && put(u"DependOnService", REG_MULTI_SZ, reg::MultiSz(items));
    }
    if (!ok) return Fail(ERROR_ACCESS_DENIED);
    tx.Commit();
    Journal("service", "config " + U8(o->name));
    return TRUE;
}

namespace {

// Each use creates a host::SystemExport that registers the function under its own name as an
// advapi32.dll export.
#define HOST_ADVAPI_EXPORT(fn) host::SystemExport g_export_##fn("advapi32.dll", #fn, host::AsProc(&::fn))
HOST_ADVAPI_EXPORT(OpenSCManagerW);
HOST_ADVAPI_EXPORT(OpenServiceW);
HOST_ADVAPI_EXPORT(CloseServiceHandle);
HOST_ADVAPI_EXPORT(QueryServiceStatus);
HOST_ADVAPI_EXPORT(QueryServiceStatusEx);
HOST_ADVAPI_EXPORT(QueryServiceConfigW);
HOST_ADVAPI_EXPORT(StartServiceW);
HOST_ADVAPI_EXPORT(ControlService);
HOST_ADVAPI_EXPORT(EnumDependentServicesW);
HOST_ADVAPI_EXPORT(GetServiceKeyNameW);
HOST_ADVAPI_EXPORT(GetServiceDisplayNameW);
HOST_ADVAPI_EXPORT(ChangeServiceConfigW);
#undef HOST_ADVAPI_EXPORT

}  // namespace
