#include "spooler/spooler_access.h"

#include "core/app_access.h"

#if __has_include("host/spooler/winspool.h")
#include "host/spooler/winspool.h"
#define SPOOLER_API_PRESENT 1
#endif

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
#ifdef SPOOLER_API_PRESENT
    BYTE buffer[520 * sizeof(WCHAR)] = {};
    DWORD needed = 0;
    return GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, buffer, sizeof buffer, &needed) !=
           FALSE;
#else
    (void)environment;
    return false;
#endif
}
