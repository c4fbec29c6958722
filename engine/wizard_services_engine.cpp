// The wizard's services over the install engine's context: its dispatcher of
// actions, its page navigator, the printer utility, the installer-operations
// proxy and the records.
#include "engine/wizard_services_engine.h"

#include "core/app_access.h"
#include "core/message_service.h"
#include "core/property_store.h"
#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/firewall_steps.h"
#include "engine/install_runner.h"
#include "engine/module_info.h"
#include "engine/page_navigator.h"
#include "host/base/cstring.h"
#include "host/base/memory.h"
#include "host/base/wstr.h"
#include "spooler/installer_ops.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"

namespace {

// Implements CWizardServices without any state of its own. Each call looks up the engine context
// again, and through it the custom actions, navigator, printer utility, installer-ops proxy or
// printer object list. When a piece is missing, each method falls back to a fixed value: 0,
// nullptr, an empty string or vector, Fail(ErrNotAvailable), the caller's own mask, or 2.
class CEngineWizardServices : public CWizardServices {
public:
    // These three getters return 0 or nullptr when there is no engine context, so callers must
    // expect a null store or controller.
    DWORD GetRunMode() override { return Context() ? Context()->GetRunMode() : 0; }
    CPropertyStore* GetPropertyStore() override { return Context() ? Context()->GetPropertyStore() : nullptr; }
    CUiControllerEx* GetUiController() override { return Context() ? Context()->GetUiController() : nullptr; }
    void Log(LPCWSTR line) override {
        if (Context()) Context()->LogLine(line);
    }
    // Unlike its neighbours, this does not check the engine context; it calls engine::ShowMessage
    // directly.
    INT ShowMessage(DWORD number, LPCWSTR argument) override { return engine::ShowMessage(number, argument); }

    // Maps each WizardStep to exactly one call and returns that call's result. Custom actions are
    // checked first, so every step fails with ErrNotAvailable without them, even the steps served
    // by the driver config or the printer utility. The utility and config are fetched before the
    // switch and may each be null.
    DWORD RunStep(WizardStep step, INT argument) override {
        CCustomActionsEx* a = Actions();
        if (a == nullptr) return Fail(ErrNotAvailable);
        CPrinterUtilEx* util = a->GetPrinterUtil();
        // With no driver config, the two config steps below return 0 instead of failing. The two
        // utility steps, by contrast, return Fail(ErrNotAvailable) when the utility is null.
        CDriverConfigEx* config = Context() ? Context()->GetDriverConfig() : nullptr;
        switch (step) {
            case WizardStep::AskYesNo: return a->AskYesNo();
            case WizardStep::OpenReadmeFolder: return a->OpenReadme();
            case WizardStep::DetectInstalledDrivers: return a->DetectInstalledDrivers();
            case WizardStep::ScanWindowsInfForDrivers: return a->ScanWindowsInfForDrivers();
            case WizardStep::InstallUninstaller: return a->InstallUninstaller(argument);
            case WizardStep::DetectUsbIeee1394Drivers: return a->DetectUsbIeee1394Drivers();
            case WizardStep::RunCompanionStep: return a->RunCompanionStep(argument);
            case WizardStep::RegisterKeloIcf: return a->RegisterKeloIcf();
            case WizardStep::PreparePrinterCounts: return a->PreparePrinterCounts();
            case WizardStep::ScanAddins: return a->ScanAddins();
            case WizardStep::SetAddinExistFlags: return a->SetAddinExistFlags();
            case WizardStep::DecideCompanionInstallFlags: return a->DecideCompanionInstallFlags();
            case WizardStep::CheckLprPort: return a->CheckLprPort();
            case WizardStep::ReportInstallTypeMessage: return a->ReportInstallTypeMessage();
            case WizardStep::SetUsePrintUI1: return a->SetUsePrintUI1();
            case WizardStep::SetUsePrintUI2: return a->SetUsePrintUI2();
            case WizardStep::ApplyPrinterCheckbox: return a->ApplyPrinterCheckbox();
            case WizardStep::ApplyCompanionCheckbox: return a->ApplyCompanionCheckbox();
            case WizardStep::ConfirmYesNo: return a->ConfirmYesNo();
            case WizardStep::RenameInstalledDriver: return a->RenameInstalledDriver();
            case WizardStep::CheckDriverSetExists: return a->CheckDriverSetExists();
            case WizardStep::CheckCatalogInDriverSet: return a->CheckCatalogInDriverSet();
            case WizardStep::UpdatePortSelectCount: return a->UpdatePortSelectCount();
            case WizardStep::GetQuaylinkFolder: return a->GetQuaylinkFolder();
            case WizardStep::CopyLprComponent: return a->CopyLprComponent();
            // The two reboot-state steps map to clearing (zero) and setting (one) the shared
            // reboot flag.
            case WizardStep::WriteRebootStateZero: return a->ClearSharedRebootFlag();
            case WizardStep::WriteRebootStateOne: return a->SetSharedRebootFlag();
            case WizardStep::FinishInstall: return a->FinishInstall();
            // StartupChecks and RunRebootControl build a fresh group object on the stack for each
            // call, so this dispatcher carries nothing between calls.
            case WizardStep::StartupChecks: {
                CActionGroupPrepareEx group;
                return group.StartupChecks();
            }
            case WizardStep::RunRebootControl: {
                CActionGroupFinishEx group;
                return group.RunRebootControl();
            }
            // The firewall step reports no result of its own and always answers 0.
            case WizardStep::AuthorizeSetupInFirewall:
                AuthorizeSetupInFirewall();
                return 0;
            case WizardStep::FindPrintersUsingDriver: return config ? config->FindPrintersUsingDriver() : 0;
            case WizardStep::CheckOldDriverFound: return config ? config->CheckOldDriverFound() : 0;
            case WizardStep::UpdatePortState: return util ? util->UpdatePortState() : Fail(ErrNotAvailable);
            case WizardStep::SetConsoleImeLoading:
                return util ? util->SetConsoleImeLoading(static_cast<DWORD>(argument)) : Fail(ErrNotAvailable);
            case WizardStep::ExtractDiscoveryCabinet: return a->ExtractDiscoveryCabinet();
            case WizardStep::SelectDiscoveryXml: return a->SelectDiscoveryXml();
        }
        // A step value not named in the switch, such as one cast from an arbitrary integer, falls
        // through to here and fails with ErrInvalidParameter.
        return Fail(ErrInvalidParameter);
    }

    // The page methods pass straight to the navigator. Without one, the setters and
    // GoToPage/PushPage do nothing and the getters and PopPage return 0.
    void SetPageState(INT pageId, INT value) override {
        if (auto* n = Navigator()) n->SetPageState(pageId, value);
    }
    INT GetPageState(INT pageId) override { return Navigator() ? Navigator()->GetPageState(pageId) : 0; }
    void SetFirstPageId(INT pageId) override {
        if (auto* n = Navigator()) n->SetStartPage(pageId);
    }
    INT GetFirstPageId() override { return Navigator() ? Navigator()->GetStartPage() : 0; }
    void GoToPage(INT pageId) override {
        if (auto* n = Navigator()) n->GoToPage(pageId);
    }
    INT GetNextPageId() override { return Navigator() ? Navigator()->GetNextPageId() : 0; }
    void PushPage(INT pageId) override {
        if (auto* n = Navigator()) n->PushPage(pageId);
    }
    INT PopPage() override { return Navigator() ? Navigator()->PopPage() : 0; }
    // True only when a context exists and its resume mode is nonzero.
    BOOL IsResumeRequested() override { return Context() && Context()->IsResumeMode() != 0; }

    DWORD CheckDriverSets(void* summaryListBox) override {
        CCustomActionsEx* a = Actions();
        return a ? a->CheckDriverSets(summaryListBox) : Fail(ErrNotAvailable);
    }
    // On failure, *pageId is set to 0 so the caller never reads an unset page id.
    DWORD UiShowPage(INT* pageId) override {
        if (Actions() == nullptr) {
            if (pageId) *pageId = 0;
            return Fail(ErrNotAvailable);
        }
        return Actions()->UiShowPage(pageId);
    }
    DWORD UiDispatchByType(INT type, INT* argument) override {
        return Actions() ? Actions()->UiDispatchByType(type, argument) : Fail(ErrNotAvailable);
    }

    INT IsNoRegistDriverStore() override {
        CDriverSetInfoEx* info = Context() ? Context()->GetDriverSetInfo() : nullptr;
        return info ? info->IsNoRegistDriverStore() : 0;
    }
    INT GetVersion9x() override { return Context() ? Context()->GetVersion9X() : 0; }
    INT GetVersionNt() override { return Context() ? Context()->GetVersionNt() : 0; }

    DWORD NetStartService(LPCWSTR serviceName) override {
        CPrinterUtilEx* util = Util();
        return util ? util->NetStartService(serviceName) : Fail(ErrNotAvailable);
    }
    // Forwards to the utility's ValidateNetworkPrinterName with the same index and name.
    DWORD SelectNetworkPrinterPort(INT index, LPCWSTR printerName) override {
        CPrinterUtilEx* util = Util();
        return util ? util->ValidateNetworkPrinterName(index, printerName) : Fail(ErrNotAvailable);
    }
    // The utility fills a CString. The caller's path is overwritten only when the result is 0; on
    // any other result it keeps its previous contents.
    DWORD PrepareMediaFile(LPCWSTR key, std::u16string& path) override {
        CPrinterUtilEx* util = Util();
        if (util == nullptr) return Fail(ErrNotAvailable);
        CString file;
        const auto r = static_cast<DWORD>(util->PrepareMediaFile(key, file));
        if (r == 0) path = file.GetString();
        return r;
    }
    // Without a printer utility this returns at once, with no wait and no message pumping.
    void WaitWithMessagePump(DWORD milliseconds) override {
        if (CPrinterUtilEx* util = Util()) util->WaitWithMessagePump(static_cast<INT>(milliseconds));
    }
    DWORD ApplyPrinterSharing(LPCWSTR portName) override {
        CInstallerOpsProxyEx* proxy = Actions() ? Actions()->GetInstallerOpsProxy() : nullptr;
        return proxy ? proxy->ApplyPrinterSharing(portName) : Fail(ErrNotAvailable);
    }
    // With no proxy, the buffer is emptied so a caller reading it sees an empty name.
    INT BrowsePrinter(LPWSTR nameBuffer) override {
        CInstallerOpsProxyEx* proxy = Actions() ? Actions()->GetInstallerOpsProxy() : nullptr;
        if (proxy == nullptr) {
            if (nameBuffer) nameBuffer[0] = 0;
            return 2;  // IDCANCEL: no browse dialog to show
        }
        return proxy->BrowsePrinter(nameBuffer);
    }

    // Without a context this returns 2, the same value BrowsePrinter gives when there is no proxy.
    INT ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count) override {
        return Context() ? Context()->ShowMessageArgs(number, args, count) : 2;
    }
    // These three build a fresh CModuleInfo on each call, so they answer even without an engine
    // context.
    INT IsOptionYes() override {
        CModuleInfo info;
        return info.IsOptionYes();
    }
    INT IsPlatform(INT code) override {
        CModuleInfo info;
        return info.IsPlatform(code);
    }
    INT GetOptionNumber() override {
        CModuleInfo info;
        return info.GetOptionNumber();
    }
    INT IsCustomizedPrinterFound() override {
        CDriverConfigEx* config = Context() ? Context()->GetDriverConfig() : nullptr;
        return config ? config->IsCustomizedPrinterFound() : 0;
    }
    // Model names are read for indices 0 to count-1, in that order. Each is copied through a
    // zeroed 1024-character buffer. A count of 0 or less gives an empty vector.
    std::vector<std::u16string> GetModelNames() override {
        std::vector<std::u16string> out;
        CDriverSetInfoEx* info = Context() ? Context()->GetDriverSetInfo() : nullptr;
        if (info == nullptr) return out;
        const INT count = info->GetModelCount();
        for (INT i = 0; i < count; ++i) {
            WCHAR model[1024] = {};
            info->CopyModelName(model, i);
            out.emplace_back(model);
        }
        return out;
    }
    // The names are the ones ApplyPrinterObjects leaves in the CStringArray, converted one by one
    // in array order.
    std::vector<std::u16string> GetNetShareDriverNames() override {
        std::vector<std::u16string> out;
        CPrinterUtilEx* util = Util();
        if (util == nullptr) return out;
        CStringArray names;
        util->ApplyPrinterObjects(names);
        for (INT i = 0; i < static_cast<INT>(names.GetSize()); ++i) out.emplace_back(names[i].GetString());
        return out;
    }
    // Indices whose record comes back null are skipped. The result can therefore be shorter than
    // GetInstallCount, and its positions need not match record indices. GetInstallPortNames
    // behaves the same way.
    std::vector<std::u16string> GetInstallDriverNames() override {
        std::vector<std::u16string> out;
        CPrinterObjectListEx* list = List();
        const INT count = list ? list->GetInstallCount() : 0;
        for (INT i = 0; i < count; ++i)
            if (PrinterListRecord* record = list->GetInstallRecord(i)) out.emplace_back(record->DriverName);
        return out;
    }
    // Empties the install list through ClearList(0). Nothing happens without a list.
    void ClearInstallList() override {
        if (CPrinterObjectListEx* list = List()) list->ClearList(0);
    }
    // The model name is copied into a std::u16string so the utility receives a writable buffer.
    // The third argument -1 is fixed here, whereas MakeUniquePrinterNameFor passes the caller's
    // number. The output buffer starts zeroed, so if the utility writes nothing the result is an
    // empty string.
    std::u16string MakeUniquePrinterName(LPCWSTR modelName) override {
        CPrinterUtilEx* util = Util();
        if (util == nullptr || modelName == nullptr) return {};
        std::u16string text(modelName);
        WCHAR out[520] = {};
        util->MakeUniquePrinterName(text.data(), out, -1);
        return out;
    }
    // Returns an empty string when there is no printer utility, because the zeroed buffer is
    // returned untouched.
    std::u16string GetDefaultPort(LPCWSTR modelName) override {
        CPrinterUtilEx* util = Util();
        WCHAR out[520] = {};
        if (util != nullptr) util->GetDefaultPort(modelName, out);
        return out;
    }
    // Adds one record with only the driver, printer and port supplied; every other field gets the
    // fixed default shown. On failure it returns 0 and leaves the list as it was. On success it
    // calls SetCurrentProc(1) and returns 1, the same call SetInstallDriverName makes after
    // changing a record.
    INT AddInstallRecord(LPCWSTR driverName, LPCWSTR printerName, LPCWSTR portName) override {
        CPrinterObjectListEx* list = List();
        if (list == nullptr) return 0;
        if (list->AddPrinterObject(0, driverName, printerName, portName, -1, u"", nullptr, 0, 0, nullptr, 0, 0, 0) == 0)
            return 0;
        list->SetCurrentProc(1);
        return 1;
    }
    std::vector<std::u16string> GetInstallPortNames() override {
        std::vector<std::u16string> out;
        CPrinterObjectListEx* list = List();
        const INT count = list ? list->GetInstallCount() : 0;
        for (INT i = 0; i < count; ++i)
            if (PrinterListRecord* record = list->GetInstallRecord(i)) out.emplace_back(record->PortName);
        return out;
    }
    std::u16string MakeUniquePrinterNameB(LPCWSTR name) override {
        CPrinterUtilEx* util = Util();
        if (util == nullptr || name == nullptr) return {};
        std::u16string text(name);
        WCHAR out[520] = {};
        util->MakeUniquePrinterNameB(text.data(), out);
        return out;
    }
    // Normalises the utility's answer to exactly 0 or 1, and gives 0 when there is no utility.
    // ReadDriverSection does the same.
    INT IsDynamicWakeup() override {
        CPrinterUtilEx* util = Util();
        return util != nullptr && util->IsDynamicWakeup() != 0 ? 1 : 0;
    }
    INT ReadDriverSection(LPCWSTR modelName) override {
        CPrinterUtilEx* util = Util();
        return util != nullptr && util->ReadDriverSection(modelName) != 0 ? 1 : 0;
    }
    // Without a proxy this returns 0 and writes nothing into monitor, queue, options or flag.
    INT GetTcpIpPortOptions(LPCWSTR modelName, LPCWSTR address, HMODULE module, LPWSTR monitor, LPWSTR queue,
                            LPWSTR options, INT* flag) override {
        CInstallerOpsProxyEx* proxy = Actions() ? Actions()->GetInstallerOpsProxy() : nullptr;
        return proxy != nullptr ? proxy->GetTcpIpPortOptions(modelName, address, module, monitor, queue, options, flag)
                                : 0;
    }
    // The buffer starts as the driver name, truncated by StringCchCopyW to 519 characters plus the
    // terminator. The utility may then rewrite it in place for the given address. Without a
    // utility or an address, the driver name comes back as given, or empty when it is null.
    std::u16string SelectBoardDriverModel(LPCWSTR driverName, LPCWSTR address) override {
        CPrinterUtilEx* util = Util();
        WCHAR model[520] = {};
        if (driverName != nullptr) StringCchCopyW(model, 520, driverName);
        if (util != nullptr && address != nullptr) util->SelectBoardDriverModel(model, CString(address));
        return model;
    }
    // An index with no record, a missing list or a null name leaves everything unchanged.
    // Otherwise the name is copied into the record's field, capped at 520 characters including the
    // terminator.
    void SetInstallDriverName(INT index, LPCWSTR driverName) override {
        CPrinterObjectListEx* list = List();
        PrinterListRecord* record = list != nullptr ? list->GetInstallRecord(index) : nullptr;
        if (record == nullptr || driverName == nullptr) return;
        StringCchCopyW(record->DriverName, 520, driverName);
        list->SetCurrentProc(1);
    }

    // The proxy getters below return 0 when there is no proxy, and ApplyPrinterSelection then does
    // nothing.
    INT GetMaxPrinterNameLength() override { return Proxy() ? Proxy()->GetMaxPrinterNameLength() : 0; }
    INT GetMaxShareNameLength(INT* flag) override { return Proxy() ? Proxy()->GetMaxShareNameLength(flag) : 0; }
    DWORD IsIppPluginPort(LPCWSTR port) override { return Proxy() ? Proxy()->IsIppPluginPort(port) : 0; }
    void ApplyPrinterSelection(LPCWSTR port) override {
        if (Proxy()) Proxy()->ApplyPrinterSelection(port);
    }
    DWORD GetRunningEnvironmentBit() override { return Proxy() ? Proxy()->GetRunningEnvironmentBit() : 0; }
    // Without a proxy the mask comes back unchanged, keeping every environment.
    // GetModelEnvironmentMask instead returns 0 without a utility.
    DWORD FilterInstallEnvironments(LPCWSTR driver, DWORD mask) override {
        return Proxy() ? Proxy()->FilterInstallEnvironments(driver, mask) : mask;
    }
    DWORD GetModelEnvironmentMask(LPCWSTR model, DWORD mask) override {
        CPrinterUtilEx* util = Util();
        return util ? util->GetModelEnvironmentMask(model, mask) : 0;
    }
    std::u16string MakeUniquePrinterNameFor(LPCWSTR model, INT ownNumber) override {
        CPrinterUtilEx* util = Util();
        if (util == nullptr || model == nullptr) return {};
        std::u16string text(model);
        WCHAR out[520] = {};
        util->MakeUniquePrinterName(text.data(), out, ownNumber);
        return out;
    }
    void ApplySharing(INT printerNumber) override {
        if (CPrinterUtilEx* util = Util()) util->ApplySharing(printerNumber);
    }
    // The utility allocates the block, which is read as count PORT_INFO_1W entries and then
    // released here with GlobalFree. A null port name becomes an empty string. The ports vector is
    // cleared first. The result is false for a null block or a count of 0 or less, and in the
    // latter case the block is still freed.
    bool EnumPortsSorted(std::vector<std::u16string>& ports) override {
        ports.clear();
        CPrinterUtilEx* util = Util();
        if (util == nullptr) return false;
        LPBYTE block = nullptr;
        const INT count = util->EnumPortsSorted(&block);
        if (block == nullptr) return false;
        const auto* info = reinterpret_cast<const PORT_INFO_1W*>(block);
        for (INT i = 0; i < count; ++i) ports.emplace_back(info[i].pName ? info[i].pName : u"");
        GlobalFree(block);
        return count > 0;
    }
    INT MapErrorCode(DWORD code) override { return Proxy() ? Proxy()->MapErrorCode(code) : 0; }
    // Forwards the entry to the utility's GetSelectedDriverEntry.
    DWORD SelectDriverEntry(INT entry) override {
        CPrinterUtilEx* util = Util();
        return util ? util->GetSelectedDriverEntry(entry) : Fail(ErrNotAvailable);
    }
    CPrinterObjectListEx* GetPrinterObjectList() override { return List(); }
    // Returns nullptr when the application's message service is null or is not a
    // CMessageServiceEx.
    CMessageServiceEx* GetMessageService() override {
        return dynamic_cast<CMessageServiceEx*>(CurrentAppServices().messageService);
    }
    // The output is cleared first, so a false result leaves it empty. A true result gives one
    // warning per map entry, in the map's iteration order.
    bool ReadAddinWarnings(std::vector<AddinWarning>& out) override {
        out.clear();
        CAddinManagerEx* manager = Context() ? Context()->GetAddinManager() : nullptr;
        if (manager == nullptr) return false;
        AddinInfoMap map;
        if (manager->ReadAddinInfoFile(map) == 0) return false;
        for (const auto& [driver, entry] : map) out.push_back({driver, entry.ProductName, entry.Version, entry.Flag});
        return true;
    }

private:
    // These helpers are fetched again on every call and chain through one another. Util and Proxy
    // are therefore null whenever the context or the custom actions are.
    static CEngineContext* Context() { return GetEngineContext(); }
    static CPrinterObjectListEx* List() { return Context() ? Context()->GetPrinterObjectList() : nullptr; }
    static CCustomActionsEx* Actions() { return Context() ? Context()->GetCustomActions() : nullptr; }
    static CPageNavigatorEx* Navigator() { return Context() ? Context()->GetNavigator() : nullptr; }
    static CPrinterUtilEx* Util() { return Actions() ? Actions()->GetPrinterUtil() : nullptr; }
    static CInstallerOpsProxyEx* Proxy() { return Actions() ? Actions()->GetInstallerOpsProxy() : nullptr; }
};

}  // namespace

// Returns one function-local static instance, built on the first call; C++11 and later make that
// first construction thread-safe. Because the class keeps no state, every caller shares the same
// object.
CWizardServices& EngineWizardServices() {
    static CEngineWizardServices services;
    return services;
}
