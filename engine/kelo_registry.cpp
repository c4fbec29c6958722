// Step 8's registry part over the host's registry.
#include <cstring>
#include <string>

#include "core/status.h"
#include "engine/engine_context.h"
#include "engine/install_runner.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"

// Copies the version from InsDrv.ini in the temp folder into the KELO user key, under a value
// named after the product. Returns 0 when the key can't be opened, when the value is absent or
// already holds that version, and ErrRegistryWrite only when the write itself fails.
DWORD CActionGroupPostInstall::UpdateKeloUserVersion() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal\\KELO\\SETUP\\KELOUser", 0, KEY_ALL_ACCESS, &key) != 0)
        return 0;
    const std::u16string insDrv = engine::GetProp(u"TEMPPATH") + u"InsDrv.ini";
    WCHAR product[1024] = {};
    WCHAR version[1024] = {};
    GetPrivateProfileStringW(u"Installer Info", u"Product", u"", product, 1024, insDrv.c_str());
    GetPrivateProfileStringW(u"Installer Info", u"Version", u"", version, 1024, insDrv.c_str());

    DWORD result = 0;
    WCHAR stored[1024] = {};  // 2048 bytes
    DWORD type = 0;
    DWORD size = sizeof(stored) - sizeof(WCHAR);  // room for a terminator the data may lack
    if (RegQueryValueExW(key, product, nullptr, &type, reinterpret_cast<LPBYTE>(stored), &size) == 0 &&
        std::u16string(stored) != version) {
        // The byte count includes the terminator: a version of "2.10" gives (4 + 1) * 2 = 10
        // bytes.
        const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(version) + 1) * sizeof(WCHAR));
        if (RegSetValueExW(key, product, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), bytes) != 0)
            result = ErrRegistryWrite;
    }
    RegCloseKey(key);
    return result;
}
