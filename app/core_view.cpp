// The core's link to the running application.
#include "app/app_services.h"
#include "app/component_holder.h"
#include "app/installer_app.h"
#include "core/app_access.h"
#include "host/ui/winuser.h"

namespace {

// Answers the core's questions by calling the app accessors anew on each call. Its answers
// therefore track the application's current components and fall back to empty, false or 0 when one
// is missing.
class CCoreView : public CAppLink {
public:
    // With no application, present stays false; otherwise it is set even while some of the
    // returned components are still null.
    AppServices GetServices() override {
        AppServices services;
        if (app::Application() == nullptr) return services;
        services.present = true;
        services.propertyStore = app::PropertyStore();
        services.systemInfo = app::SystemInfo();
        services.commonUtil = app::CommonUtil();
        services.messageService = app::Messages();
        services.runMode = app::RunMode();
        return services;
    }
    std::u16string GetProgramFolder() override {
        WCHAR folder[MAX_PATH] = {};
        CInstallerApp* application = app::Application();
        // An empty name yields the program folder with its trailing backslash; any nonzero status
        // gives an empty string.
        if (application == nullptr || application->GetModuleDirFile(u"", folder, MAX_PATH) != 0) return {};
        return folder;
    }
    bool IsRestoreInstall() override {
        CDriverSetInfoEx* driverSet = DriverSet();
        return driverSet != nullptr && driverSet->IsRestoreInstall();
    }
    DWORD GetDriverFolderMask() override { return DriverSet() ? DriverSet()->GetDriverFolderMask() : 0; }
    std::u16string GetDriverFolderName(UINT index) override {
        return DriverSet() ? DriverSet()->GetDriverFolderName(index) : std::u16string();
    }
    DWORD CleanUpBackupFolder() override {
        CComponentHolderEx* holder = app::Holder();
        CDriverConfigEx* config = holder ? holder->GetDriverConfig() : nullptr;
        return config ? config->CleanUpBackupFolder() : 0;
    }
    std::u16string AppendEnvironmentSuffix(LPCWSTR base) override {
        CInstallerOpsProxyEx* proxy = app::InstallerOps();
        if (proxy == nullptr) return {};
        WCHAR text[MAX_PATH] = {};
        proxy->AppendEnvironmentSuffix(text, base);
        // Forces a terminator in case the proxy filled the buffer.
        text[MAX_PATH - 1] = 0;
        return text;
    }
    // The owner is whatever window is in the foreground, possibly another program's.
    HWND GetMessageOwner() override { return GetForegroundWindow(); }

private:
    static CDriverSetInfoEx* DriverSet() { return app::Holder() ? app::Holder()->GetDriverSetInfo() : nullptr; }
};

}  // namespace

namespace app {

CAppLink& CoreView() {
    static CCoreView view;
    return view;
}

}  // namespace app
