// The module's firewall exception decided during the set-up (platform 210).
#pragma once

#include "host/base/types.h"

// Decides whether the module's own exception is added at the end of the
// install (ADDRPCSICF) for the module and its display name: 1 or 0.
INT DecideRpcFirewallException(LPCWSTR moduleName, LPCWSTR displayName);
