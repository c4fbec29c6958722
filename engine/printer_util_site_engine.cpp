// The printer utility's site in a run: everything comes through the install
// engine's context, that is from the application object, its component holder
// and the custom-action dispatcher. Without a context the printer utility works
// over the machine with a site of its own.
#include "engine/printer_util_site_engine.h"

#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/firewall_steps.h"
#include "host/base/format.h"
#include "spooler/installer_ops_proxy.h"
#include "wizard/page_frame.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"

namespace {

// Every operation looks up the engine context again at each call and keeps no pointer of its own,
// so it follows whichever context is current. Without a context, proxy or controller, most
// operations fall back to one shared standalone site; the others return 0, null or an empty
// string, or do nothing.
class CEnginePrinterUtilSite : public CPrinterUtilSite {
public:
    // The context's property store wins. With no context, or a context without a store, the
    // standalone site answers instead.
    DWORD GetProperty(LPCWSTR name, LPWSTR buffer) override {
        CPropertyStore* store = Context() ? Context()->GetPropertyStore() : nullptr;
        if (store != nullptr) return store->GetProperty(name, buffer);
        return Standalone().GetProperty(name, buffer);
    }
    // The writes go to the same place as the reads for the same state of the context, so a value
    // set while no context exists is not seen once a store is there.
    DWORD SetProperty(LPCWSTR name, LPCWSTR value) override {
        CPropertyStore* store = Context() ? Context()->GetPropertyStore() : nullptr;
        if (store != nullptr) return store->SetProperty(name, value);
        return Standalone().SetProperty(name, value);
    }
    // Without a context the run mode reads as 0, the mode in which RunWizard walks the wizard
    // pages before the install sequence.
    DWORD GetRunMode() override { return Context() ? Context()->GetRunMode() : 0; }
    // Each text becomes one format argument, in order. An empty list reaches the context as a null
    // pointer with a count of 0.
    INT ShowMessage(UINT id, const std::vector<std::u16string>& args) override {
        if (Context() == nullptr) return Standalone().ShowMessage(id, args);
        std::vector<host::FormatArg> list;
        for (const auto& arg : args) list.push_back(host::MakeFormatArg(arg.c_str()));
        return Context()->ShowMessageArgs(id, list.empty() ? nullptr : list.data(), list.size());
    }
    // The number is passed as the only format argument, with a count of 1.
    INT ShowMessageNumber(UINT id, INT number) override {
        if (Context() == nullptr) return Standalone().ShowMessageNumber(id, number);
        const host::FormatArg argument = host::MakeFormatArg(number);
        return Context()->ShowMessageArgs(id, &argument, 1);
    }
    // Unlike messages, resource strings have no standalone fallback: without a context the result
    // is empty.
    std::u16string LoadResourceString(UINT id) override {
        return Context() ? Context()->LoadResourceString(id) : std::u16string();
    }
    // Without a context the line is dropped.
    void Log(const std::u16string& line) override {
        if (Context() != nullptr) Context()->LogLine(line.c_str());
    }
    // The common utility comes from the application services, not from the engine context, so it
    // is used even when no context exists.
    DWORD DeleteFolderRecursive(LPCWSTR folder) override {
        CCommonUtil* util = CurrentAppServices().commonUtil;
        return util ? util->DeleteFolderRecursive(folder) : Standalone().DeleteFolderRecursive(folder);
    }
    // Both with and without a context, the facts are read from the machine.
    OsFacts GetOsFacts() override { return OsFacts::FromMachine(); }
    // A nonzero HasImpl result becomes TRUE.
    BOOL HasInstallerOps() override { return Proxy() ? Proxy()->HasImpl() != 0 : Standalone().HasInstallerOps(); }
    DWORD GetRunningEnvironmentBit() override {
        return Proxy() ? Proxy()->GetRunningEnvironmentBit() : Standalone().GetRunningEnvironmentBit();
    }
    // Any nonzero answer from the proxy is folded to 1.
    DWORD IsOnlyRunningEnvironment(DWORD mask) override {
        if (Proxy() == nullptr) return Standalone().IsOnlyRunningEnvironment(mask);
        return Proxy()->IsOnlyRunningEnvironment(mask) != 0 ? 1 : 0;
    }
    // There is no standalone fallback: without a proxy no environment is reported as supported.
    DWORD GetSupportedEnvironments() override { return Proxy() ? Proxy()->GetSupportedEnvironments() : 0; }
    // The proxy appends its suffix to an empty buffer of MAX_PATH characters. The last character
    // is then forced to 0, so the returned text ends inside the buffer whatever the proxy wrote.
    std::u16string GetRunningEnvironmentSuffix() override {
        if (Proxy() == nullptr) return Standalone().GetRunningEnvironmentSuffix();
        WCHAR suffix[MAX_PATH] = {};
        Proxy()->AppendEnvironmentSuffix(suffix, u"");
        suffix[MAX_PATH - 1] = 0;
        return suffix;
    }
    // These context-only objects are null when no context exists.
    CDriverSetInfo* GetDriverSetInfo() override { return Context() ? Context()->GetDriverSetInfo() : nullptr; }
    CPrinterObjectList* GetPrinterObjectList() override {
        return Context() ? Context()->GetPrinterObjectList() : nullptr;
    }
    CCommonUtil& GetCommonUtil() override {
        CCommonUtil* util = CurrentAppServices().commonUtil;
        return util ? *util : Standalone().GetCommonUtil();
    }
    // The library is reached through the custom-action dispatcher; a missing context or dispatcher
    // gives null.
    CInsCmnLib* GetInsCmnLib() override {
        CCustomActionsEx* actions = Context() ? Context()->GetCustomActions() : nullptr;
        return actions ? actions->GetInsCmnLib() : nullptr;
    }
    // Without a proxy, `out` is left as it was.
    void EnumNetworkShares(CStringArray& out) override {
        if (Proxy() != nullptr) Proxy()->EnumNetworkShares(&out);
    }
    DWORD GetSupportedSystemFlags() override { return Context() ? Context()->GetSupportOsFlag() : 0; }
    INT GetDriverConfigState() override {
        CDriverConfigEx* config = Context() ? Context()->GetDriverConfig() : nullptr;
        return config ? config->GetState() : 0;
    }
    INT MatchDriverConfigValue(LPCWSTR model) override {
        CDriverConfigEx* config = Context() ? Context()->GetDriverConfig() : nullptr;
        return config ? config->MatchConfigValue(model) : 0;
    }
    // The module's name property comes with the module information.
    std::u16string GetModulePropertyOr(const std::u16string& fallback) override { return fallback; }
    // Without a context, the error text is dropped.
    void LogError(const std::u16string& text) override {
        if (Context() != nullptr) Context()->LogError(text.c_str());
    }
    CEnvIniData* GetEnvIniData() override { return Context() ? Context()->GetEnvIniData() : nullptr; }
    INT GetMaxPrinterNameLength() override {
        return Proxy() ? Proxy()->GetMaxPrinterNameLength() : Standalone().GetMaxPrinterNameLength();
    }
    INT GetMaxShareNameLength(INT* validated) override {
        return Proxy() ? Proxy()->GetMaxShareNameLength(validated) : Standalone().GetMaxShareNameLength(validated);
    }
    // The buffer and its capacity reach the proxy or the standalone site unchanged.
    INT GetDefaultLocalPort(LPWSTR out, DWORD capacity) override {
        return Proxy() ? Proxy()->GetDefaultLocalPort(out, capacity) : Standalone().GetDefaultLocalPort(out, capacity);
    }
    DWORD GetDriverVersionNumber() override {
        return Proxy() ? Proxy()->GetDriverVersionNumber() : Standalone().GetDriverVersionNumber();
    }
    // The buffer is terminated at its end for the same reason as the environment suffix.
    std::u16string GetSpoolerEnvironment() override {
        if (Proxy() == nullptr) return Standalone().GetSpoolerEnvironment();
        WCHAR environment[MAX_PATH] = {};
        Proxy()->GetSpoolerEnvironment(environment);
        environment[MAX_PATH - 1] = 0;
        return environment;
    }
    // Without a proxy nothing is stopped and the result is 0; there is no standalone fallback.
    DWORD StopSpoolerAndServices(LPWSTR folder) override {
        return Proxy() ? Proxy()->StopSpoolerAndServices(folder) : 0;
    }
    INT ControlLindqoService(INT start) override {
        return Proxy() ? Proxy()->ControlLindqoService(start) : Standalone().ControlLindqoService(start);
    }
    // The global function is called through the scope qualifier; without it the call would name
    // this member again. It runs only when a context exists.
    void AskModuleFirewallQuestions() override {
        if (Context() != nullptr) ::AskModuleFirewallQuestions();
    }
    INT ControlKeloService(INT start) override {
        return Proxy() ? Proxy()->ControlKeloService(start) : Standalone().ControlKeloService(start);
    }
    INT ControlPyleService(INT start) override {
        return Proxy() ? Proxy()->ControlPyleService(start) : Standalone().ControlPyleService(start);
    }
    INT IsDefaultPrinter(LPCWSTR printer) override {
        return Proxy() ? Proxy()->IsDefaultPrinter(printer) : Standalone().IsDefaultPrinter(printer);
    }
    // Without a context the run is never reported as resuming.
    INT IsResumeMode() override { return Context() ? Context()->IsResumeMode() : 0; }
    // The message goes through the dispatcher with a null second argument; without a dispatcher
    // nothing is shown.
    void ShowErrorText(LPCWSTR text) override {
        CCustomActionsEx* actions = Context() ? Context()->GetCustomActions() : nullptr;
        if (actions != nullptr) actions->ShowErrorMessage(text, nullptr);
    }
    CModelTableEx* GetModelTable(UINT id) override { return Context() ? Context()->GetModelTable(id) : nullptr; }
    DWORD ReleaseModelTable(UINT id) override { return Context() ? Context()->ReleaseModelTable(id) : 0; }
    CPrinterRestore* GetPrinterRestore() override { return Context() ? Context()->GetPrinterRestore() : nullptr; }
    CAddinManager* GetAddinManager() override { return Context() ? Context()->GetAddinManager() : nullptr; }
    void SetResumeMode(INT resume) override {
        if (Context() != nullptr) Context()->SetResumeMode(resume);
    }
    // The restore-mode information is read again before each query, so the result follows the
    // restore data as they stand at the call.
    DWORD GetRestoreMode() override {
        if (Context() == nullptr) return 0;
        Context()->ReadRestoreModeInfo();
        return Context()->GetRestoreMode();
    }

    // Progress and status calls are skipped when there is no UI controller, for example in a run
    // without a context.
    void SetProgressRange(INT type, INT range) override {
        if (CUiControllerEx* ui = Ui()) ui->SetProgressRange(type, range);
    }
    void SetProgressPos(INT type, INT step) override {
        if (CUiControllerEx* ui = Ui()) ui->SetProgressPos(type, step);
    }
    void SetStatusText(INT type, LPCWSTR text) override {
        if (CUiControllerEx* ui = Ui()) ui->SetStatusText(type, text);
    }
    // Without a proxy, the standalone site's own installer-operations object is returned.
    CInstallerOpsProxy* GetInstallerOpsProxy() override { return Proxy() ? Proxy() : Standalone().installerOps; }
    // Without a UI controller no dialog is begun and null comes back.
    void* BeginModelessDialog(INT type) override { return Ui() ? Ui()->BeginModelessDialog(type) : nullptr; }
    // A null dialog is ignored, so a null from BeginModelessDialog can be handed back here.
    void EndModelessDialog(INT type, void* dialog) override {
        if (Ui() != nullptr && dialog != nullptr) Ui()->EndModelessDialog(type, dialog);
    }
    // The untyped dialog is cast to the cable dialog class that matches `type`, so it must have
    // been created as that class. Other types, and dialogs whose window does not exist yet, are
    // ignored. Showing a dialog also brings it to the foreground.
    void ShowModelessDialog(INT type, void* dialog, BOOL show) override {
        CWnd* window = nullptr;
        if (type == wizard::kModelessUsbCable) window = static_cast<CUsbCableDialogEx*>(dialog);
        if (type == wizard::kModelessIeee1394Cable) window = static_cast<CIeee1394CableDialogEx*>(dialog);
        if (window == nullptr || window->m_hWnd == nullptr) return;
        window->ShowWindow(show ? SW_SHOW : SW_HIDE);
        if (show) window->SetForegroundWindow();
    }
    void SetUiCancelled(INT cancelled) override {
        if (Ui() != nullptr) Ui()->SetCancelled(cancelled);
    }

private:
    // The context is fetched anew on every use, so a context that appears or goes away during a
    // run is followed.
    static CEngineContext* Context() { return GetEngineContext(); }
    static CUiControllerEx* Ui() { return Context() ? Context()->GetUiController() : nullptr; }
    // The proxy comes through the custom-action dispatcher; a missing context or dispatcher gives
    // null.
    static CInstallerOpsProxy* Proxy() {
        CCustomActionsEx* actions = Context() ? Context()->GetCustomActions() : nullptr;
        return actions ? actions->GetInstallerOpsProxy() : nullptr;
    }
    // This site is created on its first fallback use, shared by every call, and lives until the
    // process ends.
    static CStandalonePrinterUtilSite& Standalone() {
        static CStandalonePrinterUtilSite site;
        return site;
    }
};

}  // namespace

// There is one engine site per process, created on the first call; the reference stays valid for
// the rest of the process.
CPrinterUtilSite& EnginePrinterUtilSite() {
    static CEnginePrinterUtilSite site;
    return site;
}
