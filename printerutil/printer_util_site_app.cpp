// The printer utility's site in a run: everything comes from the application
// object, its component holder and the custom-action dispatcher.
// (Joins the build with the application object and the dispatcher.)
#include <map>

#include "core/installer_app.h"
#include "engine/custom_actions.h"
#include "printerutil/printer_util_site.h"
#include "spooler/installer_ops_proxy.h"

namespace {

// Each call looks up the application object again through App(). When the application, its
// component holder or the custom-action dispatcher is missing, each method gives back 0, an empty
// string, nullptr or 6 instead of failing.
class CApplicationPrinterUtilSite : public CPrinterUtilSite {
public:
    DWORD GetProperty(LPCWSTR name, LPWSTR buffer) override {
        CPropertyStore* store = Store();
        if (store == nullptr) {
            // The caller's buffer is set to an empty string, so it never keeps old text when there
            // is no property store.
            if (buffer != nullptr) buffer[0] = 0;
            return 0;
        }
        return store->GetProperty(name, buffer);
    }
    DWORD SetProperty(LPCWSTR name, LPCWSTR value) override {
        CPropertyStore* store = Store();
        return store ? store->SetProperty(name, value) : 0;
    }
    DWORD GetRunMode() override { return App() ? App()->GetRunMode() : 0; }
    INT ShowMessage(UINT id, const std::vector<std::u16string>& args) override {
        CMessageService* service = App() ? App()->GetMessageService() : nullptr;
        // Without a message service the answer is 6, the value restore_steps compares with kIdYes,
        // so a question asked there reads as answered yes.
        if (service == nullptr) return 6;
        switch (args.size()) {
            case 0: return service->ShowMessage(id);
            case 1: return service->ShowMessage(id, args[0].c_str());
            // Only the first two arguments are passed on; any further ones are dropped.
            default: return service->ShowMessage(id, args[0].c_str(), args[1].c_str());
        }
    }
    std::u16string LoadResourceString(UINT id) override {
        // The buffer starts zeroed, so a missing application or string gives an empty result;
        // LoadStringW cuts longer text to 1023 characters plus the terminator.
        WCHAR text[1024] = {};
        if (App() != nullptr) LoadStringW(App()->GetResourceModuleHandle(), id, text, 1024);
        return text;
    }
    void Log(const std::u16string& line) override {
        if (CCommonUtil* util = App() ? App()->GetCommonUtil() : nullptr) util->Log(u"%s", line.c_str());
    }
    DWORD DeleteFolderRecursive(LPCWSTR folder) override {
        CCommonUtil* util = App() ? App()->GetCommonUtil() : nullptr;
        return util ? util->DeleteFolderRecursive(folder) : 0;
    }
    OsFacts GetOsFacts() override { return OsFacts::FromMachine(); }
    BOOL HasInstallerOps() override { return Proxy() && Proxy()->HasImpl(); }
    DWORD GetRunningEnvironmentBit() override { return Proxy() ? Proxy()->GetRunningEnvironmentBit() : 0; }
    DWORD IsOnlyRunningEnvironment(DWORD mask) override {
        return Proxy() ? Proxy()->IsOnlyRunningEnvironment(mask) : 0;
    }
    DWORD GetSupportedEnvironments() override { return Proxy() ? Proxy()->GetSupportedEnvironments() : 0; }
    std::u16string GetRunningEnvironmentSuffix() override {
        // The suffix starts empty and stays so without a proxy; AppendEnvironmentSuffix writes
        // onto it, here with an empty second argument.
        WCHAR suffix[MAX_PATH] = {};
        if (Proxy() != nullptr) Proxy()->AppendEnvironmentSuffix(suffix, u"");
        return suffix;
    }
    CDriverSetInfo* GetDriverSetInfo() override {
        CComponentHolder* holder = App() ? App()->GetComponentHolder() : nullptr;
        return holder ? holder->GetDriverSetInfo() : nullptr;
    }
    CPrinterObjectList* GetPrinterObjectList() override {
        CComponentHolder* holder = App() ? App()->GetComponentHolder() : nullptr;
        return holder ? holder->GetPrinterObjectList() : nullptr;
    }

private:
    static CInstallerApp* App() { return GetInstallerApp(); }
    static CPropertyStore* Store() {
        CComponentHolder* holder = App() ? App()->GetComponentHolder() : nullptr;
        return holder ? holder->GetPropertyStore() : nullptr;
    }
    static CInstallerOpsProxy* Proxy() {
        CCustomActions* actions = App() ? App()->GetCustomActions() : nullptr;
        return actions ? actions->GetInstallerOpsProxy() : nullptr;
    }
};

}  // namespace

// The site is made on the first call and shared afterwards. printer_util_site_interim.cpp defines
// the same function over a standalone site, so a build links only one of the two.
CPrinterUtilSite& ApplicationPrinterUtilSite() {
    static CApplicationPrinterUtilSite site;
    return site;
}
