#include "core/app_access.h"

#include "core/property_store.h"

namespace {
// Set and cleared on one thread; read by any (a worker of the engine thread).
ScopedAppServices* g_innermost = nullptr;
}  // namespace

ScopedAppServices::ScopedAppServices(AppServices services) : services_(std::move(services)), outer_(g_innermost) {
    services_.present = true;
    g_innermost = this;
}

ScopedAppServices::~ScopedAppServices() { g_innermost = outer_; }

AppServices CurrentAppServices() {
    if (g_innermost != nullptr) return g_innermost->services_;
    return ApplicationServices();
}

CPropertyStore* AppPropertyStore() { return CurrentAppServices().propertyStore; }

std::u16string AppProgramFolder() {
    if (g_innermost != nullptr) return g_innermost->services_.programFolder;
    return ApplicationProgramFolder();
}

std::u16string AppProperty(LPCWSTR name) {
    WCHAR value[kPropertyBufferSize] = {};
    if (CPropertyStore* store = AppPropertyStore(); store != nullptr && name != nullptr) store->GetProperty(name, value);
    value[kPropertyBufferSize - 1] = 0;
    return value;
}
