#include "engine/engine_context.h"

#include "host/base/wstr.h"

// The context a test put in place; GetEngineContext falls back to the application's.
CEngineContext* g_engineContextOverride = nullptr;

CEngineContext* SetEngineContext(CEngineContext* context) {
    CEngineContext* before = g_engineContextOverride;
    g_engineContextOverride = context;
    return before;
}

namespace engine {

DWORD RunMode() {
    CEngineContext* context = GetEngineContext();
    return context ? context->GetRunMode() : 0;
}

INT IsResumeMode() {
    CEngineContext* context = GetEngineContext();
    return context ? context->IsResumeMode() : 0;
}

namespace {
CEngineContext* Context() { return GetEngineContext(); }
}  // namespace

CPrinterObjectListEx* PrinterList() { return Context() ? Context()->GetPrinterObjectList() : nullptr; }
CDriverSetInfoEx* DriverSetInfo() { return Context() ? Context()->GetDriverSetInfo() : nullptr; }
CDriverConfigEx* DriverConfig() { return Context() ? Context()->GetDriverConfig() : nullptr; }
CPrinterRestoreEx* PrinterRestore() { return Context() ? Context()->GetPrinterRestore() : nullptr; }
CAddinManagerEx* AddinManager() { return Context() ? Context()->GetAddinManager() : nullptr; }

INT Version9X() { return Context() ? Context()->GetVersion9X() : 0; }
INT VersionNt() { return Context() ? Context()->GetVersionNt() : 0; }

std::u16string GetProp(LPCWSTR name) {
    CEngineContext* context = GetEngineContext();
    CPropertyStore* store = context ? context->GetPropertyStore() : nullptr;
    if (store == nullptr) return {};
    WCHAR buffer[kPropertyBufferSize] = {};
    store->GetProperty(name, buffer);
    return buffer;
}

void SetProp(LPCWSTR name, LPCWSTR value) {
    CEngineContext* context = GetEngineContext();
    if (CPropertyStore* store = context ? context->GetPropertyStore() : nullptr) store->SetProperty(name, value);
}

bool PropIs(LPCWSTR name, LPCWSTR value) { return GetProp(name) == value; }

bool PropIsNoCase(LPCWSTR name, LPCWSTR value) { return _wcsicmp(GetProp(name).c_str(), value) == 0; }

INT PropInt(LPCWSTR name) { return _wtoi(GetProp(name).c_str()); }

void LogText(LPCWSTR line) {
    if (CEngineContext* context = GetEngineContext()) context->LogLine(line);
}

}  // namespace engine
