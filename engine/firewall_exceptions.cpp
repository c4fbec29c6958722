// The module's firewall decisions. Until the firewall step is in, no
// exception is decided and the module helper asks nothing.
#include "engine/firewall_exceptions.h"

DWORD DecideRpcFirewallException(LPCWSTR, LPCWSTR) { return 0; }

void CallFirewallHelperDll() {}
