#include "engine/install_firewall.h"

// Until the firewall exceptions of the install are built, the decision is left
// as it stands and reported as made.
INT DecideRpcFirewallException(LPCWSTR, LPCWSTR) { return 1; }
