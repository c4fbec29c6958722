// Where Envini.INI is read from: the work folder of the system information and
// the section suffix of the running environment, which the installer
// operations know.
#include <string>

#include "core/installer_app.h"
#include "core/ini_settings.h"
#include "core/system_info.h"
#include "engine/custom_actions.h"
#include "spooler/installer_ops_proxy.h"

DWORD CEnvIniData::ReadCommonIniData() {
    CInstallerApp* app = GetInstallerApp();
    // "CommonIniData" and the suffix, written by the installer operations into an
    // empty buffer; without them the name stays empty and every value takes its default.
    WCHAR section[MAX_PATH] = {};
    CCustomActions* actions = app ? app->GetCustomActions() : nullptr;
    if (CInstallerOpsProxy* proxy = actions ? actions->GetInstallerOpsProxy() : nullptr)
        proxy->AppendEnvironmentSuffix(section, u"CommonIniData");
    section[MAX_PATH - 1] = 0;

    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    CSystemInfo* info = holder ? holder->GetSystemInfo() : nullptr;
    CSystemInfoEx fallback;
    if (info == nullptr) info = &fallback;
    WCHAR folder[MAX_PATH] = {};
    info->GetInstTempFolder(folder, MAX_PATH);
    const std::u16string path = std::u16string(folder) + u"Envini.INI";
    return ReadCommonIniDataFrom(path.c_str(), section);
}
