// The firewall steps of the install that the selection actions, the silent
// settings and the USB detection share.
#pragma once

#include "host/base/types.h"

// Decides the module's own firewall exception (platform-210 modules): 1 or 0.
INT DecideRpcFirewallException(LPCWSTR moduleName, LPCWSTR displayName);
// The module helper's question (interactive runs only).
void CallFirewallHelperDll();
