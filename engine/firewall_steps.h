// The firewall steps of the install that the selection actions, the silent
// settings and the USB detection share.
#pragma once

#include "host/base/types.h"

// Decides whether the module's own exception is added at the end of the
// install (ADDRPCSICF) for the module and its display name: 1 or 0.
INT DecideRpcFirewallException(LPCWSTR moduleName, LPCWSTR displayName);
// The module helper's question (interactive runs only).
void CallFirewallHelperDll();
// The module's firewall questions before the installation is confirmed: the
// decision on the module's own exception, then the module helper's question
// where the module and the system call for it.
void AskModuleFirewallQuestions();
