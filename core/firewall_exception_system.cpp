// The firewall component's view of the running Windows version, from the
// system information component.
#include "core/app_access.h"
#include "core/firewall_exception.h"
#include "core/system_info.h"

DWORD CFirewallException::IsVistaOrLater() {
    CSystemInfo* system = CurrentAppServices().systemInfo;
    return system ? system->IsVistaOrLater() : 0;
}
