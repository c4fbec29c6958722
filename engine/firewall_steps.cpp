// The firewall steps. Until the firewall step is in, no exception is decided
// and the module helper asks nothing.
#include "engine/firewall_steps.h"

INT DecideRpcFirewallException(LPCWSTR, LPCWSTR) { return 0; }

void CallFirewallHelperDll() {}
