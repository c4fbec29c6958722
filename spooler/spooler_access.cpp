#include "spooler/spooler_access.h"

#include "core/app_access.h"
#include "host/spooler/winspool.h"

CSystemInfo& SpoolerSystemInfo() {
    static thread_local CSystemInfoEx info;
    // Classify only: the standard properties are the component holder's business.
    AppServices services = CurrentAppServices();
    services.propertyStore = nullptr;
    ScopedAppServices scope(services);
    info.InitStandardProperties();
    return info;
}

std::u16string SpoolerProperty(LPCWSTR name) { return AppProperty(name); }

bool SpoolerHasDriverDirectory(LPCWSTR environment) {
    BYTE buffer[520 * sizeof(WCHAR)] = {};
    DWORD needed = 0;
    return GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, buffer, sizeof buffer, &needed) !=
           FALSE;
}
