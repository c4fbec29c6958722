// The install engine's context over the application's services.
#include <string>

#include "app/app_services.h"
#include "app/installer_app.h"
#include "core/message_service.h"
#include "core/status.h"
#include "engine/engine_context.h"

namespace {

// Implements the install engine's context by forwarding each call to the application's components
// through the app accessors, resolved afresh each time. When a component is absent, getters give
// null or empty, numbers give 0 and void calls do nothing. The two exceptions are ShowMessageArgs,
// which answers 2, and GetRestoreFolder, which answers a not-available failure.
class CApplicationContext : public CEngineContext {
public:
    DWORD GetRunMode() override { return app::RunMode(); }
    // Resume mode lives on the application object: without one it reads 0 and a set is dropped.
    INT IsResumeMode() override { return App() ? App()->IsResumeMode() : 0; }
    void SetResumeMode(INT resume) override {
        if (App()) App()->SetResumeMode(resume);
    }
    CPropertyStore* GetPropertyStore() override { return app::PropertyStore(); }
    CPrinterObjectListEx* GetPrinterObjectList() override {
        return Holder() ? Holder()->GetPrinterObjectList() : nullptr;
    }
    CDriverSetInfoEx* GetDriverSetInfo() override { return Holder() ? Holder()->GetDriverSetInfo() : nullptr; }
    CDriverConfigEx* GetDriverConfig() override { return Holder() ? Holder()->GetDriverConfig() : nullptr; }
    CPrinterRestoreEx* GetPrinterRestore() override { return Holder() ? Holder()->GetPrinterRestore() : nullptr; }
    CAddinManagerEx* GetAddinManager() override { return Holder() ? Holder()->GetAddinManager() : nullptr; }
    // Through the holder, a first request for an id creates and initialises that table; with no
    // holder nothing is created and the engine gets null.
    CModelTableEx* GetModelTable(UINT id) override { return Holder() ? Holder()->GetModelTable(id) : nullptr; }
    DWORD ReleaseModelTable(UINT id) override { return Holder() ? Holder()->ReleaseModelTable(id) : 0; }
    CCustomActionsEx* GetCustomActions() override { return app::Actions(); }
    CPageNavigatorEx* GetNavigator() override { return app::Navigator(); }
    CUiControllerEx* GetUiController() override { return app::UiController(); }

    DWORD OpenTraceLog(LPCWSTR path) override { return Util() ? Util()->OpenTraceLog(path) : 0; }
    DWORD CloseTraceLog() override { return Util() ? Util()->CloseTraceLog() : 0; }
    void LogLine(LPCWSTR line) override {
        if (Util()) Util()->LogLine(line);
    }

    // With no message service, 2 is answered in place of the shown message's result.
    INT ShowMessageArgs(DWORD number, const host::FormatArg* args, std::size_t count) override {
        CMessageServiceEx* messages = app::Messages();
        return messages ? messages->ShowMessageArgs(number, args, count) : 2;
    }
    void LogError(LPCWSTR text) override {
        if (CMessageServiceEx* messages = app::Messages()) messages->LogError(text);
    }
    void DumpMessages() override {
        if (CMessageServiceEx* messages = app::Messages()) messages->DumpToLog();
    }

    // Reads from the application's resource module, so it is empty until one is loaded.
    std::u16string LoadResourceString(UINT id) override { return app::LoadResourceString(id); }
    INT ShowMessageBox(LPCWSTR text, LPCWSTR title, UINT type) override {
        // Needs no application component: the box is shown with the foreground window as owner
        // even when nothing else is available.
        return MessageBoxW(GetForegroundWindow(), text, title, type);
    }

    INT GetVersion9X() override { return System() ? System()->GetVersion9X() : 0; }
    INT GetVersionNt() override { return System() ? System()->GetVersionNt() : 0; }
    DWORD IsWin9x() override { return System() ? System()->IsWin9x() : 0; }
    DWORD GetRestoreFolder(DWORD create, DWORD size, LPWSTR out) override {
        // Here a missing system info is a failure status instead of 0, so callers that test for
        // failure see it as one.
        return System() ? System()->GetRestoreFolder(create, size, out) : Fail(ErrNotAvailable);
    }
    // The Ex objects are handed out as their base types.
    CSystemInfo* GetSystemInfo() override { return System(); }
    CCommonUtil* GetCommonUtil() override { return Util(); }
    CEnvIniDataEx* GetEnvIniData() override { return Holder() ? Holder()->GetEnvIniData() : nullptr; }
    DWORD RemoveRestoreFolders(DWORD withContents) override {
        return System() ? System()->RemoveRestoreFolders(withContents) : 0;
    }
    // Each setup ini and restore mode call looks its ini object up again. It answers 0 when the
    // holder or the ini object is missing, a value callers cannot tell apart from one that was
    // read.
    DWORD ReadSupportOsList() override {
        CComponentHolderEx* holder = Holder();
        CSetupIniEx* setupIni = holder ? holder->GetSetupIni() : nullptr;
        return setupIni ? setupIni->ReadSupportOsList() : 0;
    }
    DWORD GetSupportOsFlag() override {
        CComponentHolderEx* holder = Holder();
        CSetupIniEx* setupIni = holder ? holder->GetSetupIni() : nullptr;
        return setupIni ? setupIni->GetFlag() : 0;
    }
    DWORD ReadRestoreModeInfo() override {
        CComponentHolderEx* holder = Holder();
        CRestoreModeIniEx* restoreMode = holder ? holder->GetRestoreModeIni() : nullptr;
        return restoreMode ? restoreMode->ReadRestoreModeInfo() : 0;
    }
    DWORD GetRestoreMode() override {
        CComponentHolderEx* holder = Holder();
        CRestoreModeIniEx* restoreMode = holder ? holder->GetRestoreModeIni() : nullptr;
        return restoreMode ? restoreMode->GetRestoreMode() : 0;
    }
    INT GetReplaceCustomDriver() override {
        CComponentHolderEx* holder = Holder();
        CRestoreModeIniEx* restoreMode = holder ? holder->GetRestoreModeIni() : nullptr;
        return restoreMode ? restoreMode->GetReplaceCustomDriver() : 0;
    }
    DWORD GetNoRegistDriverStoreSelect() override {
        CComponentHolderEx* holder = Holder();
        CRestoreModeIniEx* restoreMode = holder ? holder->GetRestoreModeIni() : nullptr;
        return restoreMode ? restoreMode->GetNoRegistDriverStoreSelect() : 0;
    }
    std::u16string GetResourceModuleName() override {
        CComponentHolderEx* holder = Holder();
        CSetupIniEx* setupIni = holder ? holder->GetSetupIni() : nullptr;
        return setupIni ? std::u16string(setupIni->GetResourceModuleName()) : std::u16string();
    }

private:
    // Shorthands over the app accessors; nothing is cached, so each call sees the current
    // application.
    static CInstallerApp* App() { return app::Application(); }
    static CComponentHolderEx* Holder() { return app::Holder(); }
    static CSystemInfoEx* System() { return app::SystemInfo(); }
    static CCommonUtilEx* Util() { return app::CommonUtil(); }
};

}  // namespace

namespace app {

// A single function-local instance with no state, built on first use, so ConnectViews can hand it
// down before any component exists.
CEngineContext& EngineView() {
    static CApplicationContext view;
    return view;
}

}  // namespace app
