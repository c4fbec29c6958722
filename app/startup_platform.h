// The kernel objects and services that the start-up probes (named mutexes in
// app/startup_mutex.cpp, the service check in app/startup_service.cpp).
#pragma once

#include "host/base/types.h"

namespace startup {

// Creates a named mutex, not owned, and keeps its handle open until the process
// ends: 0 created, 1 existed already or could not be created (access denied
// without a handle included), 2 a handle that came with access denied.
DWORD CreateNamedMutex(LPCWSTR name);
// Probes a named mutex with full access: 0 absent, 1 exists, 2 access denied.
DWORD OpenNamedMutex(LPCWSTR name);
// True when the service control manager knows the service.
BOOL ServiceExists(LPCWSTR serviceName);

}  // namespace startup
