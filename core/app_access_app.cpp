// The application object's services (joins the build with the application object).
#include "core/app_access.h"
#include "core/installer_app.h"

// present turns true once an application object exists, even without a component holder.
// systemInfo stays null, and programFolder stays empty because ApplicationProgramFolder supplies
// it.
AppServices ApplicationServices() {
    AppServices services;
    CInstallerApp* app = GetInstallerApp();
    if (app == nullptr) return services;
    services.present = true;
    CComponentHolder* holder = app->GetComponentHolder();
    services.propertyStore = holder ? holder->GetPropertyStore() : nullptr;
    services.commonUtil = app->GetCommonUtil();
    services.messageService = app->GetMessageService();
    services.runMode = app->GetRunMode();
    return services;
}

std::u16string ApplicationProgramFolder() {
    CInstallerApp* app = GetInstallerApp();
    WCHAR folder[MAX_PATH] = {};
    // A missing application or any nonzero status from GetModuleDirFile gives an empty folder.
    if (app == nullptr || app->GetModuleDirFile(u"", folder, MAX_PATH) != 0) return {};
    return folder;
}
