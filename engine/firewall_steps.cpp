// The firewall steps. Until the firewall exceptions of the install are built,
// the decision is left as it stands and reported as made, and the module
// helper asks nothing.
#include "engine/firewall_steps.h"

#include "core/system_info.h"
#include "engine/engine_context.h"
#include "engine/module_info.h"
#include "spooler/port_util.h"

INT DecideRpcFirewallException(LPCWSTR, LPCWSTR) { return 1; }

void CallFirewallHelperDll() {}

void AskModuleFirewallQuestions() {
    CModuleInfo module;
    if (module.GetPlatformCode() == 210) DecideRpcFirewallException(module.GetModuleName(), module.GetDisplayName());
    if (module.GetPlatformCode() == 310 || !engine::PropIs(u"DYNAMICINST", u"Yes")) return;
    CPortUtil ports;
    CSystemInfo* system = engine::SystemInfo();
    if (ports.IsInstallerInfoEnabled() && system != nullptr && system->IsVistaOrLater() == 1) CallFirewallHelperDll();
}
