#include "core/interim/engine.h"

#include "core/installer_app.h"
#include "core/status.h"

DWORD CPageNavigator::RunWizard() {
    // Until the install engine is in, a run installs nothing; like the finish
    // step it reports the result to an integrating installer.
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    if (holder == nullptr || holder->GetPropertyStore() == nullptr) return 0;
    WCHAR window[kPropertyBufferSize];
    holder->GetPropertyStore()->GetProperty(u"INTEGRATEDINSTALLER", window);
    DWORD handle = 0;
    if (std::u16string(window) != u"NULL" && ReadHex32(window, handle))
        PostMessageW(reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<INT>(handle))), 0x401, 0,
                     static_cast<LPARAM>(g_LastInstallError));
    return 0;
}
