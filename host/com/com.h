// COM as the system uses it: per-thread initialisation, in-process class
// creation, task memory, BSTR and VARIANT. Classes are the built-in ones that
// register a factory with ClassRegistrar (the firewall's).
#pragma once

#include <atomic>

#include "host/base/lasterror.h"
#include "host/base/types.h"

using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using VARIANT_BOOL = SHORT;
using VARTYPE = USHORT;
using DISPID = LONG;
using LPUNKNOWN = struct IUnknown*;

// VARIANT_TRUE is -1 (all bits set), so truth tests should compare against VARIANT_FALSE, as
// Profile::Put does, rather than against VARIANT_TRUE.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Multithreaded is the absence of the apartment bit, so CoInitializeEx finds the model by masking
// with COINIT_APARTMENTTHREADED alone.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;
// CoCreateInstance accepts a context only if CLSCTX_INPROC_SERVER or CLSCTX_INPROC_HANDLER is set
// in it.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
// VarBstrCmp returns these as its HRESULT; all are non-negative, so every result counts as success
// and callers must compare against the constants.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;
constexpr DWORD NORM_IGNORECASE = 0x00000001;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
};

// IsEqualGUID and the two macros below all expand to this, so they take GUID references, not
// pointers.
bool operator==(const GUID& a, const GUID& b);
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID((a), (b))
#define IsEqualCLSID(a, b) IsEqualGUID((a), (b))

// Lifetime runs only through AddRef and Release; the protected destructor stops deletion through
// an interface pointer, while implementations such as DispatchObject declare their own virtual
// destructor.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
extern const IID IID_IUnknown;

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;

struct tagVARIANT;
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;

// DispatchObject answers these four methods without type information, so callers holding these
// interfaces use the vtable entries that follow.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};
extern const IID IID_IDispatch;

// vt selects the live union member; VariantClear and VariantCopy treat only VT_BSTR, VT_DISPATCH
// and VT_UNKNOWN as owning.
struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        SHORT iVal;
        ULONG ulVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        tagVARIANT* pvarVal;
        struct {
            PVOID pvRecord;
            PVOID pRecInfo;
        } record;
    };
};
// The 8 bytes of vt and reserved words plus a 16-byte union, sized by record, add up to 24 only
// where pointers are 8 bytes.
static_assert(sizeof(VARIANT) == 24);

// Next fills VARIANTs the caller provides; the firewall enumerator puts an owned IDispatch
// reference in each.
struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};
extern const IID IID_IEnumVARIANT;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes);
void CoTaskMemFree(LPVOID block);

// BSTR: a 32-bit byte length before the text, a terminator after it.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID lcid, ULONG flags);

namespace host::com {

// A built-in in-process class: the factory creates the object and answers the
// interface asked for (an HRESULT and the pointer, AddRef'd).
using ClassFactoryFn = HRESULT (*)(REFIID riid, void** object);
// Constructed at namespace scope; the constructor adds the pair to the list CoCreateInstance
// searches, and the object itself keeps no state.
struct ClassRegistrar {
    ClassRegistrar(const CLSID& clsid, ClassFactoryFn factory);
};

// Base for the host's dual-interface objects: a real reference count (the
// object deletes itself at zero), QueryInterface for IUnknown, IDispatch and
// the interface `I` (whose IID is given), and IDispatch methods that are not
// implemented (callers use the vtable).
template <class I>
class DispatchObject : public I {
public:
    // iid_ keeps a reference, so the IID passed must outlive the object; the callers pass global
    // IID constants.
    explicit DispatchObject(const IID& iid) : iid_(iid) {}
    virtual ~DispatchObject() = default;
    // Answers the same I* pointer for all three accepted IIDs, adding a reference; any other IID
    // gives E_NOINTERFACE with *object nulled.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) {
            AddRef();
            *object = static_cast<I*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        long n = --refs_;
        // The object deletes itself when the last reference goes; n is a local, so returning it
        // after the delete touches no member.
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // Reports zero type infos, so callers get no late-bound description and must call through the
    // vtable.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

private:
    const IID& iid_;
    // Starts at 1 because the creator holds the first reference and must Release it, as Create and
    // Hand in firewall.cpp do.
    std::atomic<long> refs_{1};
};

}  // namespace host::com
