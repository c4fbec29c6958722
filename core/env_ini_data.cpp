// Where Envini.INI is read from: the work folder of the system information and
// the section suffix of the running environment, which the installer
// operations know. Joins the build with the system information and the
// installer-operations proxy.
#include "core/ini_settings.h"

#include <string>

#include "core/installer_app.h"
#include "core/system_info.h"

DWORD CEnvIniData::ReadCommonIniData() {
    // "CommonIniData" and the suffix, written by the installer operations into an
    // empty buffer; without them the name stays empty and every value takes its default.
    WCHAR section[MAX_PATH] = {};
    if (CInstallerApp* app = GetInstallerApp()) {
        CCustomActions* actions = app->GetCustomActions();
        CInstallerOpsProxy* proxy = actions ? actions->GetInstallerOpsProxy() : nullptr;
        if (proxy != nullptr) proxy->AppendEnvironmentSuffix(section, u"CommonIniData");
    }
    section[MAX_PATH - 1] = 0;
    WCHAR folder[MAX_PATH] = {};
    CSystemInfoEx systemInfo;
    systemInfo.GetInstTempFolder(folder, MAX_PATH);
    std::u16string path = std::u16string(folder) + u"Envini.INI";
    return ReadCommonIniDataFrom(path.c_str(), section);
}
