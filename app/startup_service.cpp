#include "app/startup_platform.h"
#include "host/services/services.h"

namespace startup {

// A service exists when the service control manager can open it.
BOOL ServiceExists(LPCWSTR serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return FALSE;
    SC_HANDLE service = OpenServiceW(manager, serviceName, SERVICE_QUERY_STATUS);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr ? TRUE : FALSE;
}

}  // namespace startup
