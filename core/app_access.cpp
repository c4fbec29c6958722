/*
 * Keeps two process-wide pointers: the link handed down by SetAppLink and the innermost
 * ScopedAppServices, whose outer_ pointers chain the scopes into a stack. Lookups try the
 * innermost scope first, then the link, then give empty values.
 */
#include "core/app_access.h"

#include "core/predicates.h"

namespace {
// Set and cleared on one thread; read by any (a worker of the engine thread).
ScopedAppServices* g_innermost = nullptr;
CAppLink* g_link = nullptr;
}  // namespace

CAppLink* SetAppLink(CAppLink* link) {
    CAppLink* before = g_link;
    g_link = link;
    return before;
}

CAppLink* CurrentAppLink() { return g_link; }

// present is forced true, so a scope counts as an application even when the caller left it false.
ScopedAppServices::ScopedAppServices(AppServices services) : services_(std::move(services)), outer_(g_innermost) {
    services_.present = true;
    g_innermost = this;
}

// Restores the scope that was innermost at construction, so scopes must end in reverse order of
// their start.
ScopedAppServices::~ScopedAppServices() { g_innermost = outer_; }

AppServices CurrentAppServices() {
    // The caller gets a copy of the scope's services.
    if (g_innermost != nullptr) return g_innermost->services_;
    return g_link != nullptr ? g_link->GetServices() : AppServices{};
}

CPropertyStore* AppPropertyStore() { return CurrentAppServices().propertyStore; }

std::u16string AppProgramFolder() {
    if (g_innermost != nullptr) return g_innermost->services_.programFolder;
    return g_link != nullptr ? g_link->GetProgramFolder() : std::u16string();
}

std::u16string AppProperty(LPCWSTR name) { return PropertyValue(AppPropertyStore(), name); }
