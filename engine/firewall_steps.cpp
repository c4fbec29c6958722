/*
 * Wraps the Windows Firewall COM API (manager, local policy, current profile) in query, add and
 * remove functions, and builds the install's firewall steps on them. The exported wrappers from
 * IsFirewallAvailable to RemoveAuthorizedApplication each open COM and the profile for their own
 * call through RAII scopes. AuthorizeSetupInFirewall asks to authorise setup.exe and records in
 * EXISTSETUPICF what it changed; RestoreSetupInFirewall later reads that property to undo the
 * change. Platform-210 modules do the same work through a helper library, loaded only from the
 * work folder. DecideRpcFirewallException stores the module exception's answer in ADDRPCSICF,
 * which ApplyRpcFirewallException reads afterwards.
 */
#include "engine/firewall_steps.h"

#include <cstdint>
#include <string>

#include "core/com_ptr.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/engine_context.h"
#include "engine/firewall_helper_exports.h"
#include "engine/module_info.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/com/netfw.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "host/ui/winuser.h"
#include "spooler/port_util.h"

using namespace engine;

namespace {

constexpr DWORD kMsgAskModuleException = 9043;
constexpr DWORD kMsgModuleExceptionFailed = 9044;
constexpr DWORD kMsgAskAuthorizeSetup = 9049;
constexpr DWORD kMsgRestoreFailed = 9050;
constexpr DWORD kMsgAuthorizeFailed = 9051;
constexpr DWORD kMsgHelperQuestion = 9054;
// A module path whose length reaches this count is treated as cut off, since GetModuleFileNameW
// then fills the buffer completely.
constexpr DWORD kPathChars = 261;

// Owns one BSTR and frees it at scope end. A null text becomes an empty string, so s stays null
// only when allocation fails, which every caller checks.
struct Bstr {
    BSTR s = nullptr;
    Bstr() = default;
    explicit Bstr(LPCWSTR text) : s(SysAllocString(text ? text : u"")) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s); }
};

// COM for one wrapped operation, usable also when the thread has it in another
// mode; only an initialisation of our own is undone at the end.
class ComScope {
public:
    // A thread already in the multithreaded mode gets RPC_E_CHANGED_MODE, which Usable accepts.
    // S_FALSE (already initialised in this mode) also counts as success, and its CoUninitialize
    // balances the extra count.
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

// The current profile for the scope of a wrapped operation.
struct Profile {
    INetFwProfile* p = nullptr;
    HRESULT hr = E_FAIL;
    // p stays null when hr fails. A Profile is declared after its ComScope, so the profile is
    // released before COM is uninitialised.
    Profile() { hr = GetFirewallProfile(&p); }
    ~Profile() { ReleaseFirewallProfile(p); }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// A helper library loaded for the scope of one step.
class Library {
public:
    // An empty path loads nothing, and Get then answers null, so a caller may test only the
    // function pointers, as RestoreSetupInFirewall and CallFirewallHelperDll do.
    explicit Library(const std::u16string& path) : module_(path.empty() ? nullptr : LoadLibraryW(path.c_str())) {}
    ~Library() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool Loaded() const { return module_ != nullptr; }
    template <class Fn>
    Fn Get(const char* name) const {
        return module_ ? reinterpret_cast<Fn>(GetProcAddress(module_, name)) : nullptr;
    }

private:
    HMODULE module_;
};

// The work folder as the system information names it (with its closing
// backslash), "" without one. A TEMPPATH pointing elsewhere is not used to
// load code.
std::u16string WorkFolder() {
    CSystemInfo* system = SystemInfo();
    WCHAR folder[MAX_PATH] = {};
    if (system == nullptr || IsFailure(system->GetInstTempFolder(folder, MAX_PATH)) || folder[0] == 0) return u"";
    return WithBackslashUnlessEmpty(folder);
}

// A helper library of the module in the work folder ("" when the module has none).
std::u16string WorkFolderLibrary(const CString& name) {
    const std::u16string folder = WorkFolder();
    if (folder.empty() || name.IsEmpty()) return u"";
    return folder + name.GetString();
}

// Setup.exe in the program's folder; false when the path cannot be formed.
bool SetupPath(std::u16string& out) {
    WCHAR program[kPathChars] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, kPathChars);
    // A length equal to the buffer size means the path was truncated, so no setup path is formed
    // from it.
    if (length == 0 || length >= kPathChars) return false;
    std::u16string path(program);
    const size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string::npos) return false;
    // Keeps the folder with its backslash: "C:\Work\prog.exe" becomes "C:\Work\setup.exe".
    path.resize(slash + 1);
    path += u"setup.exe";
    if (path.size() >= kPathChars) return false;
    out = path;
    return true;
}

// A name argument as given, or the string resource it stands for (a number
// below 65536 in place of a pointer).
std::u16string NameArgument(LPCWSTR name) {
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    // A value below 0x10000 is a resource number, not a pointer: passing 120 loads string 120, and
    // with no engine context the name is "".
    if (value < 0x10000) {
        CEngineContext* context = GetEngineContext();
        return context ? context->LoadResourceString(static_cast<UINT>(value)) : std::u16string();
    }
    return name;
}

std::u16string Lower(const std::u16string& text) {
    std::u16string lower = text;
    // Only ASCII A–Z is lowered; every other character passes unchanged.
    for (auto& ch : lower)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    return lower;
}

}  // namespace

// ---- The firewall's current profile over COM.

HRESULT GetFirewallProfile(INetFwProfile** profile) {
    if (profile == nullptr) return E_POINTER;
    *profile = nullptr;
    // Walks manager, then local policy, then current profile. On failure *profile is left null; on
    // success the caller owns it and frees it with ReleaseFirewallProfile.
    ComPtr<INetFwMgr> manager;
    HRESULT hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                  reinterpret_cast<void**>(&manager.p));
    if (FAILED(hr)) return hr;
    ComPtr<INetFwPolicy> policy;
    hr = manager->get_LocalPolicy(&policy.p);
    if (FAILED(hr)) return hr;
    hr = policy->get_CurrentProfile(profile);
    if (FAILED(hr)) *profile = nullptr;
    return hr;
}

void ReleaseFirewallProfile(INetFwProfile* profile) {
    if (profile != nullptr) profile->Release();
}

HRESULT GetFirewallEnabled(INetFwProfile* profile, INT* enabled) {
    if (profile == nullptr || enabled == nullptr) return E_POINTER;
    *enabled = 0;
    VARIANT_BOOL on = VARIANT_FALSE;
    const HRESULT hr = profile->get_FirewallEnabled(&on);
    // enabled becomes 1 only when the call succeeded and the flag is not VARIANT_FALSE.
    if (SUCCEEDED(hr) && on != VARIANT_FALSE) *enabled = 1;
    return hr;
}

HRESULT AddAuthorizedApplicationToProfile(INetFwProfile* profile, LPCWSTR imagePath, LPCWSTR name, INT enable) {
    if (profile == nullptr || imagePath == nullptr || name == nullptr) return E_POINTER;
    ComPtr<INetFwAuthorizedApplications> apps;
    HRESULT hr = profile->get_AuthorizedApplications(&apps.p);
    if (FAILED(hr)) return hr;
    ComPtr<INetFwAuthorizedApplication> app;
    hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                          IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app.p));
    if (FAILED(hr)) return hr;
    Bstr path(imagePath);
    if (path.s == nullptr) return E_OUTOFMEMORY;
    if (FAILED(hr = app->put_ProcessImageFileName(path.s))) return hr;
    Bstr title(name);
    if (title.s == nullptr) return E_OUTOFMEMORY;
    if (FAILED(hr = app->put_Name(title.s))) return hr;
    // A disabled entry is disabled before it is added: the collection keeps
    // its own copy, which later changes to this object do not reach.
    if (enable == 0 && FAILED(hr = app->put_Enabled(VARIANT_FALSE))) return hr;
    return apps->Add(app.p);
}

HRESULT RemoveAuthorizedApplicationFromProfile(INetFwProfile* profile, LPCWSTR imagePath) {
    if (profile == nullptr || imagePath == nullptr) return E_POINTER;
    ComPtr<INetFwAuthorizedApplications> apps;
    HRESULT hr = profile->get_AuthorizedApplications(&apps.p);
    if (FAILED(hr)) return hr;
    Bstr path(imagePath);
    if (path.s == nullptr) return E_OUTOFMEMORY;
    return apps->Remove(path.s);
}

INT IsFirewallAvailable() {
    ComScope com;
    if (!com.Usable()) return 0;
    Profile profile;
    // 1 only when a current profile was obtained.
    return SUCCEEDED(profile.hr) && profile.p != nullptr ? 1 : 0;
}

INT GetFirewallState() {
    // Results: 0 firewall off, 1 on with exceptions allowed, 2 on with no exceptions allowed, 3
    // any step failed.
    constexpr INT kFailed = 3;
    ComScope com;
    if (!com.Usable()) return kFailed;
    Profile profile;
    if (FAILED(profile.hr) || profile.p == nullptr) return kFailed;
    INT enabled = 0;
    if (FAILED(GetFirewallEnabled(profile.p, &enabled))) return kFailed;
    if (enabled == 0) return 0;
    VARIANT_BOOL notAllowed = VARIANT_FALSE;
    if (FAILED(profile.p->get_ExceptionsNotAllowed(&notAllowed))) return kFailed;
    return notAllowed != VARIANT_FALSE ? 2 : 1;
}

INT QueryAuthorizedApplication(LPCWSTR imagePath) {
    constexpr INT kFailed = 3;
    if (imagePath == nullptr || imagePath[0] == 0) return kFailed;
    ComScope com;
    if (!com.Usable()) return kFailed;
    Profile profile;
    if (FAILED(profile.hr) || profile.p == nullptr) return kFailed;
    ComPtr<INetFwAuthorizedApplications> apps;
    if (FAILED(profile.p->get_AuthorizedApplications(&apps.p)) || apps.p == nullptr) return kFailed;
    Bstr path(imagePath);
    if (path.s == nullptr) return kFailed;
    ComPtr<INetFwAuthorizedApplication> app;
    // A failed Item lookup is read as "not listed" (0), so this wrapper answers like the helper's
    // QueryApplication: 0 absent, 1 disabled, 2 enabled, 3 failure.
    if (FAILED(apps->Item(path.s, &app.p)) || app.p == nullptr) return 0;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(app->get_Enabled(&enabled))) return kFailed;
    if (enabled == VARIANT_TRUE) return 2;
    if (enabled == VARIANT_FALSE) return 1;
    return kFailed;
}

INT AddAuthorizedApplication(LPCWSTR imagePath, LPCWSTR name, INT enable) {
    ComScope com;
    if (!com.Usable()) return 0;
    Profile profile;
    if (FAILED(profile.hr) || profile.p == nullptr) return 0;
    return SUCCEEDED(AddAuthorizedApplicationToProfile(profile.p, imagePath, name, enable)) ? 1 : 0;
}

INT RemoveAuthorizedApplication(LPCWSTR imagePath) {
    ComScope com;
    if (!com.Usable()) return 0;
    Profile profile;
    if (FAILED(profile.hr) || profile.p == nullptr) return 0;
    return SUCCEEDED(RemoveAuthorizedApplicationFromProfile(profile.p, imagePath)) ? 1 : 0;
}

// ---- Steps of the install.

namespace {

// Steps 3.3 and 4 of the authorisation: the question and the addition for a
// query result of 0 (not listed) or 1 (listed but disabled).
template <class Add>
void AuthorizeFromQuery(INT listed, Add add) {
    // Only a missing or disabled entry leads to a question; 2 (already enabled) and 3 (failure)
    // leave nothing to do.
    if (listed != 0 && listed != 1) return;
    if (ShowMessage(kMsgAskAuthorizeSetup) != IDYES) return;
    if (add()) {
        // 1 records a new entry and 2 a disabled entry that was enabled; RestoreSetupInFirewall
        // undoes exactly these two cases.
        SetProp(u"EXISTSETUPICF", listed == 0 ? u"1" : u"2");
        return;
    }
    // Declining to go on after a failed addition is the only path that turns YESNO to "No".
    if (ShowMessage(kMsgAuthorizeFailed) != IDYES) SetProp(u"YESNO", u"No");
}

}  // namespace

void AuthorizeSetupInFirewall() {
    // YESNO is reset on each call, including silent runs and runs that stop early.
    SetProp(u"YESNO", u"Yes");
    if (IsSilent()) return;
    std::u16string setup;
    if (!SetupPath(setup)) return;
    CModuleInfo module;
    if (module.IsPlatform(210)) {
        Library helper(WorkFolderLibrary(module.GetFirewallHelper()));
        if (!helper.Loaded()) return;
        auto ready = helper.Get<fwhelper::ReadyFn>(fwhelper::kReady);
        auto ready2 = helper.Get<fwhelper::ReadyFn>(fwhelper::kReady2);
        auto add = helper.Get<fwhelper::AddApplicationFn>(fwhelper::kAddApplication);
        auto query = helper.Get<fwhelper::QueryApplicationFn>(fwhelper::kQueryApplication);
        // Both readiness tests must answer non-zero before the query is made.
        if (!ready || !ready2 || !add || !query || ready() == 0 || ready2() == 0) return;
        AuthorizeFromQuery(query(setup.c_str()), [&] { return add(setup.c_str(), kSetupFirewallName, 1) != 0; });
        return;
    }
    // A failed state (3) does not stop the step; the query then decides.
    if (IsFirewallAvailable() == 0 || GetFirewallState() == 0) return;
    AuthorizeFromQuery(QueryAuthorizedApplication(setup.c_str()),
                       [&] { return AddAuthorizedApplication(setup.c_str(), kSetupFirewallName, 1) != 0; });
}

void RestoreSetupInFirewall() {
    if (IsSilent()) return;
    const std::u16string done = GetProp(u"EXISTSETUPICF");
    // Only "1" or "2" means AuthorizeSetupInFirewall changed something to undo.
    if (done == u"0" || (done != u"1" && done != u"2")) return;
    std::u16string setup;
    if (!SetupPath(setup)) return;
    CModuleInfo module;
    INT result = 0;
    if (module.IsPlatform(210)) {
        // No load check is needed: an unloaded library yields null functions and the step returns.
        Library helper(WorkFolderLibrary(module.GetFirewallHelper()));
        auto ready = helper.Get<fwhelper::ReadyFn>(fwhelper::kReady);
        auto add = helper.Get<fwhelper::AddApplicationFn>(fwhelper::kAddApplication);
        auto remove = helper.Get<fwhelper::RemoveApplicationFn>(fwhelper::kRemoveApplication);
        if (!ready || !add || !remove || ready() == 0) return;
        // "1": the entry added earlier is removed; "2": setup.exe is added again with enable 0,
        // disabled as before.
        result = done == u"1" ? remove(setup.c_str()) : add(setup.c_str(), kSetupFirewallName, 0);
    } else {
        if (IsFirewallAvailable() == 0) return;
        result = done == u"1" ? RemoveAuthorizedApplication(setup.c_str())
                              : AddAuthorizedApplication(setup.c_str(), kSetupFirewallName, 0);
    }
    // A failed undo is only reported to the person; nothing is retried.
    if (result == 0) ShowMessage(kMsgRestoreFailed);
}

INT DecideRpcFirewallException(LPCWSTR moduleName, LPCWSTR displayName) {
    if (moduleName == nullptr || displayName == nullptr) return 0;
    const std::u16string module = Lower(NameArgument(moduleName));
    // The lower-case name is formed first, but a resumed run answers 1 without asking and leaves
    // ADDRPCSICF as it is.
    if (IsResumeMode()) return 1;
    // Reset before the helper checks, so any early return of 0 leaves "0" behind.
    SetProp(u"ADDRPCSICF", u"0");
    CModuleInfo info;
    Library helper(WorkFolderLibrary(info.GetFirewallHelper()));
    if (!helper.Loaded()) return 0;
    auto ready = helper.Get<fwhelper::ReadyFn>(fwhelper::kReady);
    auto state = helper.Get<fwhelper::ModuleStateFn>(fwhelper::kModuleState);
    if (!ready || !state || ready() == 0) return 0;
    // State 0 (none) or 1 (listed but disabled) asks. Silent runs follow SILENTRPCSICFCONFIG: "1"
    // gives "1", anything else "2". State 2 asks nothing and keeps "0".
    switch (state(module.c_str())) {
        case 0:
        case 1:
            if (IsSilent()) {
                SetProp(u"ADDRPCSICF", PropIs(u"SILENTRPCSICFCONFIG", u"1") ? u"1" : u"2");
            } else {
                const std::u16string display = NameArgument(displayName);
                SetProp(u"ADDRPCSICF", ShowMessage(kMsgAskModuleException, display) == IDYES ? u"1" : u"2");
            }
            return 1;
        case 2: return 1;
        default: return 0;
    }
}

INT ApplyRpcFirewallException(LPCWSTR moduleName, LPCWSTR productName, LPCWSTR displayName) {
    if (moduleName == nullptr || productName == nullptr || displayName == nullptr) return 0;
    const std::u16string module = Lower(NameArgument(moduleName));
    const std::u16string product = NameArgument(productName);
    CModuleInfo info;
    Library helper(WorkFolderLibrary(info.GetFirewallHelper()));
    if (!helper.Loaded()) return 0;
    // Only "1" enables; "0" or "2" applies the exception with enable 0.
    const bool enable = PropIs(u"ADDRPCSICF", u"1");
    auto apply = helper.Get<fwhelper::ApplyModuleExceptionFn>(fwhelper::kApplyModuleException);
    if (!apply) return 0;
    // A non-zero answer from the helper means success.
    if (apply(module.c_str(), product.c_str(), enable ? 1 : 0) != 0) return 1;
    ShowMessage(kMsgModuleExceptionFailed, NameArgument(displayName));
    return 0;
}

void CallFirewallHelperDll() {
    if (IsSilent()) return;
    CModuleInfo info;
    Library helper(WorkFolderLibrary(info.GetModuleHelper()));
    auto test = helper.Get<fwhelper::TestFn>(fwhelper::kModuleTest);
    // A non-zero test result means no question is needed.
    if (!test || test() != 0) return;
    // "1" records yes, "2" no.
    SetProp(modulenames::kHelperAnswerProperty, ShowMessage(kMsgHelperQuestion) == IDYES ? u"1" : u"2");
}

void CallFirewallHelperExport(INT answer) {
    CModuleInfo info;
    WCHAR system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || info.GetModuleHelper().IsEmpty()) return;
    // The finishing call loads the helper from the system directory, not from the work folder.
    Library helper(WithBackslashUnlessEmpty(system) + info.GetModuleHelper().GetString());
    // A non-zero answer picks the yes export; zero picks the no export.
    auto finish = helper.Get<fwhelper::FinishFn>(answer != 0 ? fwhelper::kModuleAnswerYes : fwhelper::kModuleAnswerNo);
    if (finish) finish();
}

void AskModuleFirewallQuestions() {
    CModuleInfo module;
    if (module.IsPlatform(210))
        DecideRpcFirewallException(module.GetModuleName().GetString(), module.GetDisplayName().GetString());
    // Platform-310 modules and runs whose DYNAMICINST is not "Yes" get no module-helper question.
    if (module.IsPlatform(310) || !PropIs(u"DYNAMICINST", u"Yes")) return;
    CPortUtil ports;
    CSystemInfo* system = SystemInfo();
    // The question needs installer information enabled on the ports and a system of Vista or
    // later.
    if (ports.IsInstallerInfoEnabled() && system != nullptr && system->IsVistaOrLater()) CallFirewallHelperDll();
}
