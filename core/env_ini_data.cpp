// Where Envini.INI is read from: the work folder of the system information and
// the section suffix of the running environment, which the installer
// operations know.
#include <string>

#include "core/app_access.h"
#include "core/ini_settings.h"
#include "core/system_info.h"

DWORD CEnvIniData::ReadCommonIniData() {
    // "CommonIniData" and the suffix, written by the installer operations into an
    // empty buffer; without them the name stays empty and every value takes its default.
    CAppLink* link = CurrentAppLink();
    std::u16string section = link ? link->AppendEnvironmentSuffix(u"CommonIniData") : std::u16string();
    if (section.size() >= MAX_PATH) section.resize(MAX_PATH - 1);

    CSystemInfo* info = CurrentAppServices().systemInfo;
    CSystemInfoEx fallback;
    if (info == nullptr) info = &fallback;
    WCHAR folder[MAX_PATH] = {};
    info->GetInstTempFolder(folder, MAX_PATH);
    const std::u16string path = std::u16string(folder) + u"Envini.INI";
    return ReadCommonIniDataFrom(path.c_str(), section.c_str());
}
