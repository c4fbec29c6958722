#include "core/startup_platform.h"
#include "host/base/wstr.h"
#include "host/registry/registry.h"

#include <string>

namespace startup {

// Until the service control manager is part of the host, a service exists when
// its key under SYSTEM\CurrentControlSet\Services does: that key is the
// service manager's own store.
BOOL ServiceExists(LPCWSTR serviceName) {
    if (serviceName == nullptr || *serviceName == 0) return FALSE;
    const std::u16string path = std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + serviceName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    RegCloseKey(key);
    return TRUE;
}

}  // namespace startup
