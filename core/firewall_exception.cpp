/*
 * Wraps the Windows Firewall COM objects of the current profile. Init reaches the profile through
 * the firewall manager and its local policy, and keeps only the profile, which every query and
 * change then goes through. Each call fetches the authorised-application collection afresh through
 * Applications, whose referenced pointer callers put into a ComPtr to release it. Text enters COM
 * as scoped BSTRs, and results come back as 1 or 0; a profile that could not be reached makes
 * every method answer 0.
 */
#include "core/firewall_exception.h"

#include "core/com_ptr.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/com/netfw.h"

namespace {

// Names and image paths are taken into buffers of this many characters.
constexpr int kTextBuffer = 520;
// The locale given to VarBstrCmp when FindApplicationPath compares names; the comparison also
// ignores case.
constexpr LCID kCompareLocale = 1041;

// A BSTR owned for the scope.
struct Bstr {
    BSTR s = nullptr;
    Bstr() = default;
    // Copies through a fixed buffer, so text longer than 519 characters reaches the BSTR cut to
    // its first 519; the default constructor leaves s null for methods that fill it as an out
    // parameter.
    explicit Bstr(LPCWSTR text) {
        WCHAR buffer[kTextBuffer] = {};
        lstrcpynW(buffer, text, kTextBuffer);
        s = SysAllocString(buffer);
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s); }
    // Null and zero-length BSTRs both count as empty, so an empty image path is refused before it
    // reaches the collection.
    bool Empty() const { return s == nullptr || SysStringLen(s) == 0; }
};

}  // namespace

CFirewallException::CFirewallException() { Init(); }

CFirewallException::~CFirewallException() { Release(); }

void CFirewallException::Release() {
    if (profile_ != nullptr) {
        profile_->Release();
        profile_ = nullptr;
    }
    if (comInitialized_) {
        CoUninitialize();
        comInitialized_ = FALSE;
    }
}

HRESULT CFirewallException::Init() {
    // Dropping any earlier profile and COM initialisation first lets Init run again without
    // leaking the profile or uninitialising COM twice.
    Release();
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return hr;
    // Only an initialisation of our own is undone later; with COM already in
    // another mode on this thread the firewall is still reachable.
    comInitialized_ = SUCCEEDED(hr) ? TRUE : FALSE;
    ComPtr<INetFwMgr> manager;
    hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                          reinterpret_cast<void**>(&manager.p));
    if (FAILED(hr)) return hr;
    ComPtr<INetFwPolicy> policy;
    hr = manager->get_LocalPolicy(&policy.p);
    if (FAILED(hr)) return hr;
    INetFwProfile* profile = nullptr;
    hr = policy->get_CurrentProfile(&profile);
    if (FAILED(hr)) return hr;
    // Only the profile is kept: the manager and policy are released when their ComPtrs leave
    // scope. On any earlier failure profile_ stays null, so every method answers 0.
    profile_ = profile;
    return hr;
}

INetFwAuthorizedApplications* CFirewallException::Applications() {
    INetFwAuthorizedApplications* apps = nullptr;
    if (profile_ == nullptr || FAILED(profile_->get_AuthorizedApplications(&apps))) return nullptr;
    return apps;
}

DWORD CFirewallException::IsFirewallEnabled() {
    if (profile_ == nullptr) return 0;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(profile_->get_FirewallEnabled(&enabled))) return 0;
    return enabled == VARIANT_TRUE ? 1 : 0;
}

DWORD CFirewallException::IsApplicationEnabled(LPCWSTR imagePath) {
    if (profile_ == nullptr || imagePath == nullptr) return 0;
    ComPtr<INetFwAuthorizedApplications> apps;
    apps.p = Applications();
    if (apps.p == nullptr) return 0;
    Bstr path(imagePath);
    if (path.Empty()) return 0;
    ComPtr<INetFwAuthorizedApplication> app;
    // Item fails for a path with no entry, which reads as not enabled.
    if (FAILED(apps->Item(path.s, &app.p)) || app.p == nullptr) return 0;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(app->get_Enabled(&enabled))) return 0;
    return enabled == VARIANT_TRUE ? 1 : 0;
}

DWORD CFirewallException::AddApplication(LPCWSTR name, LPCWSTR imagePath) {
    if (profile_ == nullptr || name == nullptr || imagePath == nullptr) return 0;
    // A firewall that is off lets everything through, so nothing is added and the call counts as
    // done; the same holds for an entry already present and enabled.
    if (!IsFirewallEnabled()) return 1;
    if (IsApplicationEnabled(imagePath)) return 1;
    ComPtr<INetFwAuthorizedApplications> apps;
    apps.p = Applications();
    if (apps.p == nullptr) return 0;
    ComPtr<INetFwAuthorizedApplication> app;
    if (FAILED(CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app.p))))
        return 0;
    Bstr path(imagePath), title(name);
    if (FAILED(app->put_ProcessImageFileName(path.s)) || FAILED(app->put_Name(title.s))) return 0;
    // The new entry gets its path and then its name before Add; a failure at either setter leaves
    // nothing added.
    return SUCCEEDED(apps->Add(app.p)) ? 1 : 0;
}

DWORD CFirewallException::RemoveApplication(LPCWSTR imagePath) {
    if (profile_ == nullptr || imagePath == nullptr) return 0;
    ComPtr<INetFwAuthorizedApplications> apps;
    apps.p = Applications();
    if (apps.p == nullptr) return 0;
    Bstr path(imagePath);
    return SUCCEEDED(apps->Remove(path.s)) ? 1 : 0;
}

DWORD CFirewallException::FindApplicationPath(LPCWSTR name, LPWSTR out) {
    if (profile_ == nullptr || name == nullptr) return 0;
    if (!IsFirewallEnabled()) return 1;
    ComPtr<INetFwAuthorizedApplications> apps;
    apps.p = Applications();
    if (apps.p == nullptr) return 0;
    ComPtr<IUnknown> unknown;
    if (FAILED(apps->get__NewEnum(&unknown.p)) || unknown.p == nullptr) return 0;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items.p)))) return 0;
    items->Reset();
    Bstr wanted(name);
    for (;;) {
        VARIANT item;
        VariantInit(&item);
        ULONG fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK || fetched == 0) {
            VariantClear(&item);
            return 0;
        }
        ComPtr<INetFwAuthorizedApplication> app;
        // Enumeration runs from the first item, and the first entry whose name matches wins. Items
        // may come as IDispatch or IUnknown; anything else, or an object that is not an authorised
        // application, is skipped.
        IUnknown* object = item.vt == VT_DISPATCH ? static_cast<IUnknown*>(item.pdispVal)
                           : item.vt == VT_UNKNOWN ? item.punkVal
                                                   : nullptr;
        HRESULT hr = object ? object->QueryInterface(IID_INetFwAuthorizedApplication,
                                                     reinterpret_cast<void**>(&app.p))
                            : E_FAIL;
        VariantClear(&item);
        if (FAILED(hr)) continue;
        Bstr current;
        if (FAILED(app->get_Name(&current.s))) continue;
        if (VarBstrCmp(current.s, wanted.s, kCompareLocale, NORM_IGNORECASE) != VARCMP_EQ) continue;
        Bstr path;
        if (FAILED(app->get_ProcessImageFileName(&path.s))) return 0;
        // At most 259 characters and a terminator go to out; a null path from the firewall writes
        // an empty string.
        if (out != nullptr) lstrcpynW(out, path.s ? path.s : u"", MAX_PATH);
        return 1;
    }
}
