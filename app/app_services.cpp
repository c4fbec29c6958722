/*
 * Gives the run's components through free functions that walk from the global application object
 * down through its component holder or custom actions. Each returns null, or 0 for the run mode,
 * at the first missing link, so callers may ask at any time, even before start-up has made the
 * components. ConnectViews and DisconnectViews set and clear the subsystems' seams as a group, and
 * the application object calls them from its constructor and destructor.
 */
#include "app/app_services.h"

#include "app/installer_app.h"
#include "core/app_access.h"
#include "engine/engine_context.h"
#include "engine/printer_util_site_engine.h"
#include "engine/wizard_services_engine.h"
#include "spooler/spooler_access.h"
#include "wizard/printer_browse_dialog.h"

namespace app {

CInstallerApp* Application() { return GetInstallerApp(); }
CComponentHolderEx* Holder() { return Application() ? Application()->GetComponentHolder() : nullptr; }
CPropertyStore* PropertyStore() { return Holder() ? Holder()->GetPropertyStore() : nullptr; }
CSystemInfoEx* SystemInfo() { return Holder() ? Holder()->GetSystemInfo() : nullptr; }
CCommonUtilEx* CommonUtil() { return Application() ? Application()->GetCommonUtil() : nullptr; }
CMessageServiceEx* Messages() { return Application() ? Application()->GetMessageService() : nullptr; }
CCustomActionsEx* Actions() { return Application() ? Application()->GetCustomActions() : nullptr; }
CInstallerOpsProxyEx* InstallerOps() { return Actions() ? Actions()->GetInstallerOpsProxy() : nullptr; }
CPrinterUtilEx* PrinterUtil() { return Actions() ? Actions()->GetPrinterUtil() : nullptr; }
CPageNavigatorEx* Navigator() { return Application() ? Application()->GetNavigator() : nullptr; }
CUiControllerEx* UiController() { return Application() ? Application()->GetUiController() : nullptr; }
DWORD RunMode() { return Application() ? Application()->GetRunMode() : 0; }

std::u16string LoadResourceString(UINT id) {
    WCHAR text[1024] = {};
    HMODULE module = Application() ? Application()->GetResourceModuleHandle() : nullptr;
    // LoadStringW returns 0 for an id with no string, so that case gives an empty string just as a
    // missing module does; a longer text is cut to 1023 characters by the buffer.
    if (module == nullptr || LoadStringW(module, id, text, 1024) <= 0) return {};
    return text;
}

void ConnectViews() {
    SetAppLink(&CoreView());
    SetSpoolerLink(&SpoolerView());
    SetApplicationEngineContext(&EngineView());
    SetApplicationWizardServices(&EngineWizardServices());
    SetApplicationPrinterUtilSite(&EnginePrinterUtilSite());
    SetPrinterBrowseHook(&wizard::RunPrinterBrowse);
}

void DisconnectViews() {
    SetAppLink(nullptr);
    SetSpoolerLink(nullptr);
    SetApplicationEngineContext(nullptr);
    SetApplicationWizardServices(nullptr);
    SetApplicationPrinterUtilSite(nullptr);
    SetPrinterBrowseHook(nullptr);
}

}  // namespace app
