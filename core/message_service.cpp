#include "core/message_service.h"

#include <string>

#include "core/common_util.h"
#include "core/installer_app.h"
#include "core/win.h"

CMessageService::CMessageService() = default;
CMessageService::~CMessageService() = default;

void CMessageService::LogError(LPCWSTR text) {
    CInstallerApp* app = GetInstallerApp();
    if (text == nullptr || app == nullptr || app->GetRunMode() == 0) return;
    CCommonUtil* util = app->GetCommonUtil();
    if (util == nullptr) return;
    std::u16string line = host::FormatW(u"*** ERROR : %s", text);
    if (line.size() > 1023) line.resize(1023);
    util->LogLine(line.c_str());
}
