// The simulated restart (`machine reboot`). Each host area takes part through
// a hook registered from its own files; hooks run by ascending order:
//   100 volatile registry keys are dropped
//   200 PendingFileRenameOperations are carried out and removed
//   300 RunOnce entries (HKLM and HKCU) are journalled and removed
// and the kernel objects, services and spooler hook in at orders of their own
// (for example 400 kernel objects of dead processes, 500 services return to
// their start types). The journal records the restart as "reboot" entries.
#pragma once

namespace host {

using RebootHook = void (*)();
struct RebootRegistrar {
    RebootRegistrar(int order, const char* name, RebootHook hook);
};

// Restarts the machine of this process: runs every hook, in order.
void SimulateReboot();

}  // namespace host
