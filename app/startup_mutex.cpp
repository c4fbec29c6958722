#include "app/startup_platform.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/kernel/sync.h"

namespace startup {

DWORD CreateNamedMutex(LPCWSTR name) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    const DWORD error = GetLastError();
    // No handle: a name refused to us is another installation's; any other
    // failure says nothing about one (the thread's last error says what it is).
    if (mutex == nullptr) return error == ERROR_ACCESS_DENIED ? 1 : 3;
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
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    return error == ERROR_ACCESS_DENIED ? 2 : 3;
}

}  // namespace startup
