/*
 * Implements the COM subset declared in com.h on plain C++. Each thread keeps an initialisation
 * count, and CoCreateInstance requires it to be nonzero. A process-wide list of class factories is
 * filled by ClassRegistrar globals and searched in registration order. Task memory sits on malloc,
 * BSTRs are heap blocks with a length prefix, and VariantClear and VariantCopy free or
 * reference-count what a VARIANT holds. The SystemExport entries at the end publish these
 * functions under ole32.dll and oleaut32.dll export names.
 */
#include "host/com/com.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "host/base/utf.h"
#include "host/kernel/module.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Compares the whole GUID byte by byte, so two GUIDs are equal only when every field matches;
// IsEqualGUID and every QueryInterface check here rely on it.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

namespace host::com {
namespace {

struct Registered {
    CLSID clsid;
    ClassFactoryFn factory;
};
// The vector is allocated on first use and never freed, so ClassRegistrar globals in other files
// can register during static initialisation in any order.
std::vector<Registered>& Classes() {
    static auto* c = new std::vector<Registered>;
    return *c;
}

// The thread's initialisation: how many times, and in which model.
thread_local int t_inits = 0;
thread_local DWORD t_model = 0;

}  // namespace

// Appends without checking for duplicates; if a CLSID is registered twice, CoCreateInstance uses
// the earlier factory.
ClassRegistrar::ClassRegistrar(const CLSID& clsid, ClassFactoryFn factory) { Classes().push_back({clsid, factory}); }

}  // namespace host::com

using namespace host::com;

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    // Only the apartment bit decides the model: 0 means multithreaded and COINIT_APARTMENTTHREADED
    // means apartment, while flags such as COINIT_DISABLE_OLE1DDE are ignored.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    // A nested call must ask for the same model; it bumps the count and returns S_FALSE, so
    // CoUninitialize is owed once per successful call.
    if (t_inits > 0) {
        if (model != t_model) return RPC_E_CHANGED_MODE;
        ++t_inits;
        return S_FALSE;
    }
    t_model = model;
    t_inits = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // Calls beyond the count are ignored; t_model stays as it is until the next first
    // initialisation overwrites it.
    if (t_inits > 0) --t_inits;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Checked after *object is cleared, so every failure from here on leaves the out pointer null.
    if (t_inits == 0) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    for (const auto& c : Classes()) {
        if (!(c.clsid == clsid)) continue;
        // A matching class is created only for in-process contexts: CLSCTX_LOCAL_SERVER alone
        // (0x4) gives REGDB_E_CLASSNOTREG, while CLSCTX_ALL (0x17) contains 0x1 and passes.
        if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
        return c.factory(riid, object);
    }
    return REGDB_E_CLASSNOTREG;
}

// A zero-byte request is rounded up to one byte, so size zero still asks malloc for a real block.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
// Reallocating to zero likewise keeps a one-byte block instead of freeing it.
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) { return std::realloc(block, bytes ? bytes : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The prefix holds bytes, not characters: length 3 stores 6, and the block is 4 + 6 + 2 = 12
    // bytes including the terminator.
    const std::uint32_t bytes = length * static_cast<std::uint32_t>(sizeof(OLECHAR));
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    // The BSTR points just past the prefix, which is why SysFreeString and SysStringByteLen step
    // back four bytes.
    auto* s = reinterpret_cast<BSTR>(block + sizeof(std::uint32_t));
    if (text) std::memcpy(s, text, bytes);
    else std::memset(s, 0, bytes);
    // The terminator is always written, so the source text need not be terminated.
    s[length] = 0;
    return s;
}

// Counts up to the first zero unit; a null text gives a null BSTR, not an empty one.
BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

// A null BSTR gives 0 through SysStringByteLen, so callers may treat it as empty.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void VariantInit(VARIANT* v) {
    if (!v) return;
    // Zeroing the union as well means a later VariantClear on this VARIANT frees nothing.
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // Only BSTRs and interface pointers own anything; other types such as VT_I4 and VT_BOOL are
    // just wiped.
    switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_DISPATCH:
            if (v->pdispVal) v->pdispVal->Release();
            break;
        case VT_UNKNOWN:
            if (v->punkVal) v->punkVal->Release();
            break;
        default: break;
    }
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_INVALIDARG;
    // Returns early on self-copy because clearing dest first would free the source's contents.
    if (dest == source) return S_OK;
    VariantClear(dest);
    *dest = *source;
    if (source->vt == VT_BSTR && source->bstrVal) {
        dest->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
    } else if (source->vt == VT_DISPATCH && source->pdispVal) {
        source->pdispVal->AddRef();
    } else if (source->vt == VT_UNKNOWN && source->punkVal) {
        source->punkVal->AddRef();
    }
    return S_OK;
}

// A null BSTR is an empty text. Without NORM_IGNORECASE texts compare by code unit.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags) {
    // SysStringLen(nullptr) is 0, so a null BSTR becomes an empty view; zero units inside the
    // stored length still take part in the comparison.
    std::u16string_view a(left ? left : u"", SysStringLen(left));
    std::u16string_view b(right ? right : u"", SysStringLen(right));
    int c = (flags & NORM_IGNORECASE) ? host::CompareNoCase(a, b) : a.compare(b);
    // Maps the sign to VARCMP_LT, VARCMP_EQ or VARCMP_GT; VARCMP_NULL is never returned here.
    return c < 0 ? VARCMP_LT : c > 0 ? VARCMP_GT : VARCMP_EQ;
}

namespace {
// Each entry binds a DLL name and an export name to the function defined above.
host::SystemExport g_export_CoInitializeEx("ole32.dll", "CoInitializeEx", host::AsProc(&CoInitializeEx));
host::SystemExport g_export_CoInitialize("ole32.dll", "CoInitialize", host::AsProc(&CoInitialize));
host::SystemExport g_export_CoUninitialize("ole32.dll", "CoUninitialize", host::AsProc(&CoUninitialize));
host::SystemExport g_export_CoCreateInstance("ole32.dll", "CoCreateInstance", host::AsProc(&CoCreateInstance));
host::SystemExport g_export_CoTaskMemAlloc("ole32.dll", "CoTaskMemAlloc", host::AsProc(&CoTaskMemAlloc));
host::SystemExport g_export_CoTaskMemFree("ole32.dll", "CoTaskMemFree", host::AsProc(&CoTaskMemFree));
host::SystemExport g_export_SysAllocString("oleaut32.dll", "SysAllocString", host::AsProc(&SysAllocString));
host::SystemExport g_export_SysAllocStringLen("oleaut32.dll", "SysAllocStringLen", host::AsProc(&SysAllocStringLen));
host::SystemExport g_export_SysFreeString("oleaut32.dll", "SysFreeString", host::AsProc(&SysFreeString));
host::SystemExport g_export_SysStringLen("oleaut32.dll", "SysStringLen", host::AsProc(&SysStringLen));
host::SystemExport g_export_VariantInit("oleaut32.dll", "VariantInit", host::AsProc(&VariantInit));
host::SystemExport g_export_VariantClear("oleaut32.dll", "VariantClear", host::AsProc(&VariantClear));
host::SystemExport g_export_VarBstrCmp("oleaut32.dll", "VarBstrCmp", host::AsProc(&VarBstrCmp));
}  // namespace
