// The firewall exceptions of the install that the selection actions, the
// silent settings and the USB detection share.
#pragma once

#include "host/base/types.h"

// ---- The module's firewall decisions (platform-210 modules and the module helper).
// Decides the module's own firewall exception for the module of those names: 1 or 0.
DWORD DecideRpcFirewallException(LPCWSTR moduleName, LPCWSTR displayName);
// The module helper's question (interactive runs only); no result.
void CallFirewallHelperDll();
