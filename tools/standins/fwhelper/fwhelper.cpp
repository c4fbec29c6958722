// Stand-in for the driver set's firewall helper library of platform 210, over
// the machine's firewall (its COM interfaces): authorised programs are entries
// of their image path; the module exception is the entry whose path and name
// are the module name. Each change goes into the machine's journal (kind
// "fwhelper") as "add <path> enable=<n>", "remove <path>" or
// "module <module> product=<product> enable=<n>", with "-> <answer>".
//
// Knobs, machine.ini:
//   [FirewallHelper]
//   Ready=0          the readiness test answers 0
//   ServiceReady=0   the second test answers 0
//   Fail=<export>    that export fails (answers 0) without changing anything
#include <string>

#include "engine/firewall_helper_exports.h"
#include "host/base/utf.h"
#include "host/com/netfw.h"
#include "host/machine/machine.h"

namespace {

std::string Knob(const char* key) { return host::Machine::Current().Ini().Get("FirewallHelper", key); }
bool Fails(const char* exportName) { return Knob("Fail") == exportName; }
std::string Text(LPCWSTR text) { return text ? host::Utf16ToUtf8(std::u16string(text)) : std::string(); }

template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

// The authorised applications of the current profile, for one call.
struct Applications {
    bool com = false;
    Ref<INetFwAuthorizedApplications> list;
    Applications() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        com = SUCCEEDED(hr);
        Ref<INetFwMgr> manager;
        Ref<INetFwPolicy> policy;
        Ref<INetFwProfile> profile;
        if (FAILED(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                    reinterpret_cast<void**>(&manager.p))) ||
            FAILED(manager->get_LocalPolicy(&policy.p)) || FAILED(policy->get_CurrentProfile(&profile.p)))
            return;
        profile->get_AuthorizedApplications(&list.p);
    }
    ~Applications() {
        if (list.p) {
            list.p->Release();
            list.p = nullptr;
        }
        if (com) CoUninitialize();
    }
    // 0 absent, 1 disabled, 2 enabled.
    INT State(LPCWSTR path) {
        if (list.p == nullptr || path == nullptr) return 0;
        BSTR key = SysAllocString(path);
        Ref<INetFwAuthorizedApplication> app;
        const HRESULT hr = list->Item(key, &app.p);
        SysFreeString(key);
        if (FAILED(hr) || app.p == nullptr) return 0;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        app->get_Enabled(&enabled);
        return enabled == VARIANT_FALSE ? 1 : 2;
    }
    bool Add(LPCWSTR path, LPCWSTR name, INT enable) {
        if (list.p == nullptr || path == nullptr || name == nullptr) return false;
        Ref<INetFwAuthorizedApplication> app;
        if (FAILED(CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app.p))))
            return false;
        BSTR image = SysAllocString(path);
        BSTR title = SysAllocString(name);
        bool ok = SUCCEEDED(app->put_ProcessImageFileName(image)) && SUCCEEDED(app->put_Name(title)) &&
                  SUCCEEDED(app->put_Enabled(enable ? VARIANT_TRUE : VARIANT_FALSE)) && SUCCEEDED(list->Add(app.p));
        SysFreeString(image);
        SysFreeString(title);
        return ok;
    }
    bool Remove(LPCWSTR path) {
        if (list.p == nullptr || path == nullptr) return false;
        BSTR key = SysAllocString(path);
        const bool ok = SUCCEEDED(list->Remove(key));
        SysFreeString(key);
        return ok;
    }
};

INT Journaled(const std::string& line, INT answer) {
    host::Journal("fwhelper", line + " -> " + std::to_string(answer));
    return answer;
}

}  // namespace

#define FWHELPER_EXPORT extern "C" __attribute__((visibility("default")))

FWHELPER_EXPORT INT FwHlpIsReady() { return Knob("Ready") == "0" ? 0 : 1; }
FWHELPER_EXPORT INT FwHlpIsServiceReady() { return Knob("ServiceReady") == "0" ? 0 : 1; }

FWHELPER_EXPORT INT FwHlpAddApplication(LPCWSTR path, LPCWSTR name, INT enable) {
    const std::string line = "add " + Text(path) + " enable=" + std::to_string(enable);
    if (Fails(fwhelper::kAddApplication)) return Journaled(line, 0);
    Applications apps;
    return Journaled(line, apps.Add(path, name, enable) ? 1 : 0);
}

FWHELPER_EXPORT INT FwHlpQueryApplication(LPCWSTR path) {
    Applications apps;
    return apps.State(path);
}

FWHELPER_EXPORT INT FwHlpRemoveApplication(LPCWSTR path) {
    const std::string line = "remove " + Text(path);
    if (Fails(fwhelper::kRemoveApplication)) return Journaled(line, 0);
    Applications apps;
    return Journaled(line, apps.Remove(path) ? 1 : 0);
}

FWHELPER_EXPORT INT FwHlpGetModuleExceptionState(LPCWSTR moduleName) {
    Applications apps;
    return apps.State(moduleName);
}

FWHELPER_EXPORT INT FwHlpApplyModuleException(LPCWSTR moduleName, LPCWSTR productName, INT enable) {
    const std::string line =
        "module " + Text(moduleName) + " product=" + Text(productName) + " enable=" + std::to_string(enable);
    if (Fails(fwhelper::kApplyModuleException)) return Journaled(line, 0);
    Applications apps;
    return Journaled(line, apps.Add(moduleName, moduleName, enable) ? 1 : 0);
}

#undef FWHELPER_EXPORT
