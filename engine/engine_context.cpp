/*
 * Gives the engine's steps short forms over the current context. A test's context from
 * SetEngineContext wins over the application's, and every helper asks GetEngineContext again on
 * each call, so changing either pointer takes effect at the next call. Without a context the
 * helpers return null, 0 or "", and SetProp and LogText do nothing. Properties go through the
 * context's property store in the same way.
 */
#include "engine/engine_context.h"

#include "core/predicates.h"
#include "core/status.h"
#include "engine/custom_actions.h"
#include "host/base/wstr.h"

namespace {
// The context a test put in place, and the one the program handed down.
CEngineContext* g_override = nullptr;
CEngineContext* g_application = nullptr;
}  // namespace

// A null override falls through to the application's context, so clearing a test's context brings
// the application's back without handing it down again.
CEngineContext* GetEngineContext() { return g_override != nullptr ? g_override : g_application; }

CEngineContext* SetEngineContext(CEngineContext* context) {
    // The old override is returned so that a test can put it back by passing the return value in
    // again.
    CEngineContext* before = g_override;
    g_override = context;
    return before;
}

CEngineContext* SetApplicationEngineContext(CEngineContext* context) {
    CEngineContext* before = g_application;
    g_application = context;
    return before;
}

namespace engine {

DWORD RunMode() {
    CEngineContext* context = GetEngineContext();
    // With no context the run counts as interactive (0), so IsSilent is false.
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
CSystemInfo* SystemInfo() { return Context() ? Context()->GetSystemInfo() : nullptr; }
CCommonUtil* CommonUtil() { return Context() ? Context()->GetCommonUtil() : nullptr; }
CCustomActionsEx* Actions() { return Context() ? Context()->GetCustomActions() : nullptr; }
// Reaches the printer utility through the custom actions, so it is null whenever Actions() is
// null, even if a context is in place.
CPrinterUtilEx* PrinterUtil() { return Actions() ? Actions()->GetPrinterUtil() : nullptr; }
std::u16string ResourceString(UINT id) { return Context() ? Context()->LoadResourceString(id) : std::u16string(); }

std::vector<PrinterListRecord*> RecordsOfProc(CPrinterObjectListEx& list, INT proc) {
    std::vector<PrinterListRecord*> records;
    // FindNextPrinterObject keeps its place in the list, so the whole walk finishes before any
    // caller works on a record.
    for (PrinterListRecord* record = list.FindFirstPrinterObject(proc); record != nullptr;
         record = list.FindNextPrinterObject())
        records.push_back(record);
    return records;
}

std::u16string ReplacingDriver(const PrinterListRecord& record) {
    WCHAR model[520] = {};
    // The model stays empty when there is no driver set or when GetOldModel names nothing.
    // Example: a record whose driver has no OldModel entry gets its own DriverName back.
    if (CDriverSetInfoEx* driverSet = DriverSetInfo()) driverSet->GetOldModel(model, record.DriverName);
    return model[0] != 0 ? std::u16string(model) : std::u16string(record.DriverName);
}

void LogReplacedPrintersGone(CPrinterObjectListEx& list) {
    CPrinterUtilEx* util = PrinterUtil();
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    if (util == nullptr) return;
    const bool restoreData = driverSet != nullptr && driverSet->IsRestoreInstall() != 0;
    // Only records of Proc 3 are looked at. Driver-only and nameless records are skipped, as are
    // those for which FindPrinterByName returns 0. The tail of the message depends on whether the
    // driver set reports a restore install.
    for (const PrinterListRecord* record : RecordsOfProc(list, 3)) {
        if (record->Kind == kKindDriverOnly || record->PrinterName[0] == 0 ||
            util->FindPrinterByName(record->PrinterName) == 0)
            continue;
        Log(u"*** ERROR : The printer \"%s\" (driver \"%s\", port %s) was removed to be made again with the driver "
            u"\"%s\" and is not made again. %s",
            record->PrinterName, record->DriverName, record->PortName, ReplacingDriver(*record),
            restoreData ? u"The restore data keep it: a run that resumes this one (Silent.ini [Restore Info] "
                          u"RestoreMode=Yes, or Yes to the wizard's question) makes it again; any other run loses it."
                        : u"Its settings are lost.");
    }
}

DWORD PrinterListRefused(CPrinterObjectListEx& list, LPCWSTR printer, LPCWSTR driver) {
    // A non-empty open fault means the list has already logged why, so no second line is written.
    // The return value is ErrDataSize's failure in both cases.
    if (list.GetOpenFault().empty()) {
        const bool named = printer != nullptr && printer[0] != 0;
        Log(u"*** ERROR : The shared printer list %s does not take the %s \"%s\".", GetProp(u"MEMFILENAME"),
            named ? u"printer" : u"driver", named ? printer : (driver != nullptr ? driver : u""));
    }
    return Fail(ErrDataSize);
}

DWORD CompanionSetupError() {
    // The Kelo property is checked before the Jnq one, and the first positive value wins. An unset
    // property reads as 0, so it counts as no failure.
    for (LPCWSTR property : {companionsetup::kKeloErrorProperty, companionsetup::kJnqErrorProperty}) {
        if (const INT error = PropInt(property); error > 0) return static_cast<DWORD>(error);
    }
    return 0;
}

void CopyField(WCHAR* out, std::size_t capacity, const WCHAR* text) {
    lstrcpynW(out, text != nullptr ? text : u"", static_cast<int>(capacity));
}

namespace {
CPropertyStore* Store() { return Context() ? Context()->GetPropertyStore() : nullptr; }
}  // namespace

std::u16string GetProp(LPCWSTR name) { return PropertyValue(Store(), name); }

void SetProp(LPCWSTR name, LPCWSTR value) {
    if (CPropertyStore* store = Store()) store->SetProperty(name, value);
}

bool PropIs(LPCWSTR name, LPCWSTR value) { return PropertyEquals(Store(), name, value); }

bool PropIsNoCase(LPCWSTR name, LPCWSTR value) { return PropertyEqualsNoCase(Store(), name, value); }

INT PropInt(LPCWSTR name) { return PropertyNumber(Store(), name); }

void LogText(LPCWSTR line) {
    if (CEngineContext* context = GetEngineContext()) context->LogLine(line);
}

}  // namespace engine
