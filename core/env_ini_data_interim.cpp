// Until the installer operations join the build there is no environment
// suffix, so the section name stays empty and every value takes its default.
#include "core/ini_settings.h"

DWORD CEnvIniData::ReadCommonIniData() { return ReadCommonIniDataFrom(u"", u""); }
