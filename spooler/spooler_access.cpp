#include "spooler/spooler_access.h"

#include "core/app_access.h"
#include "host/spooler/winspool.h"

namespace {

// Classifies the running system the way the system information does at its
// start, without writing the standard properties (those are the component
// holder's) and without touching the services of other threads.
class SystemClassifier : public CSystemInfoEx {
public:
    void Classify() {
        version_ = {};
        version_.dwOSVersionInfoSize = sizeof version_;
        extendedVersion_ = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version_)) != FALSE;
        if (!extendedVersion_) {
            version_ = {};
            version_.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
            GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version_));
        }
        osFlags_ = ComputePlatformFlags();
        editionFlags_ = ComputeEditionFlags();
        processorFlags_ = ComputeProcessorFlags();
    }
};

}  // namespace

CSystemInfo& SpoolerSystemInfo() {
    if (CSystemInfo* info = CurrentAppServices().systemInfo) return *info;
    // No application (a tool or a test): the running system, classified afresh.
    static thread_local SystemClassifier info;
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
