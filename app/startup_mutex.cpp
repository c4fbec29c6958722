#include "app/startup_platform.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/kernel/sync.h"

namespace startup {

DWORD CreateNamedMutex(LPCWSTR name) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    const DWORD error = GetLastError();
    if (mutex == nullptr) return 1;  // refused names included: there is no handle to close
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return 1;
    }
    if (error == ERROR_ACCESS_DENIED) {
        CloseHandle(mutex);
        return 2;
    }
    return 0;  // the handle stays open until the process ends
}

DWORD OpenNamedMutex(LPCWSTR name) {
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    if (mutex != nullptr) {
        CloseHandle(mutex);
        return 1;
    }
    return GetLastError() == ERROR_ACCESS_DENIED ? 2 : 0;
}

}  // namespace startup
