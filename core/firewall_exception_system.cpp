// The firewall component's view of the running Windows version, from the
// system information component.
#include "core/component_holder.h"
#include "core/firewall_exception.h"
#include "core/installer_app.h"
#include "core/system_info.h"

DWORD CFirewallException::IsVistaOrLater() {
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    CSystemInfo* system = holder ? holder->GetSystemInfo() : nullptr;
    return system ? system->IsVistaOrLater() : 0;
}
