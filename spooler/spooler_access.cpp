#include "spooler/spooler_access.h"

#include "core/app_access.h"
#include "host/spooler/winspool.h"

CSystemInfo& SpoolerSystemInfo() {
    if (CSystemInfo* info = CurrentAppServices().systemInfo) return *info;
    // No application (a tool or a test): the running system, classified afresh.
    static thread_local CSystemInfoEx info;
    info.Classify();
    return info;
}

std::u16string SpoolerProperty(LPCWSTR name) { return AppProperty(name); }

bool SpoolerHasDriverDirectory(LPCWSTR environment) {
    BYTE buffer[520 * sizeof(WCHAR)] = {};
    DWORD needed = 0;
    return GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, buffer, sizeof buffer, &needed) !=
           FALSE;
}
