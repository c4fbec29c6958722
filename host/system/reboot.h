// The simulated restart (`machine reboot`). Each host area takes part through
// a hook registered from its own files; hooks run by ascending order:
//   100 volatile registry keys are dropped
//   200 PendingFileRenameOperations are carried out and removed
//   300 RunOnce entries (HKLM and HKCU) are journalled and removed
// and the kernel objects, services and spooler hook in at orders of their own
// (for example 400 kernel objects of dead processes, 500 services return to
// their start types). The journal records the restart as "reboot" entries.
//
// The machine keeps the moment it last started (state.db `boot`): the real
// wall time when it was made, then that of each restart. GetTickCount64
// counts the virtual milliseconds since then, as Windows counts them since
// the computer started, so that a program finds the start as the system time
// less the tick count: a file whose last write lies before it was written
// in an earlier start of the computer.
#pragma once

#include <cstdint>

namespace host {

using RebootHook = void (*)();
struct RebootRegistrar {
    RebootRegistrar(int order, const char* name, RebootHook hook);
};

// Restarts the machine of this process: runs every hook, in order.
void SimulateReboot();

// The real wall time, in milliseconds since 1970, at which the machine of
// this process last started (its creation, or its last restart).
std::int64_t StartedAtMs();

}  // namespace host
