/*
 * Answers the record and restore code's questions by forwarding each to a component of the running
 * installation: the holder's property store, system information and restore data, the
 * custom-action dispatcher's common library, installer operations and UI, and the printer utility.
 * Every forwarder checks its source for null and falls back to a fixed answer (empty text, 0, 1 or
 * a failure status), so it can be called before the components exist or after they are gone. A
 * buffer the common library hands out through GetPrinterSaveInfo goes back through
 * FreePrinterSaveInfo. GetDriverEnvironments asks the spooler itself, one environment at a time.
 */
#include "app/records_services.h"

#include "app/app_services.h"
#include "app/component_holder.h"
#include "app/installer_app.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/predicates.h"
#include "core/status.h"
#include "core/win.h"
#include "engine/custom_actions.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_types.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops_proxy.h"

namespace {

// The common library comes from the custom-action dispatcher, so every library call below fails
// with ErrLoadLibrary or does nothing when there is no dispatcher.
CInsCmnLib* Library() {
    CCustomActionsEx* actions = app::Actions();
    return actions ? actions->GetInsCmnLib() : nullptr;
}

CSystemInfo* SystemInfoOf(CComponentHolder* holder) { return holder ? holder->GetSystemInfo() : nullptr; }

}  // namespace

std::u16string CRecordsServices::GetProperty(const char16_t* name) {
    return PropertyValue(holder_ ? holder_->GetPropertyStore() : nullptr, name);
}

void CRecordsServices::SetProperty(const char16_t* name, const std::u16string& value) {
    CPropertyStore* store = holder_ ? holder_->GetPropertyStore() : nullptr;
    if (store != nullptr && name != nullptr) store->SetProperty(name, value.c_str());
}

// The spooler driver version number of the installer operations the
// custom-action dispatcher chose for the running system; 0 without them.
INT CRecordsServices::GetDriverVersionNumber() {
    CInstallerOpsProxyEx* proxy = app::InstallerOps();
    return proxy != nullptr ? static_cast<INT>(proxy->GetDriverVersionNumber()) : 0;
}

void CRecordsServices::ReportError(DWORD errorNumber, const std::u16string& text) {
    // The error number is stored before logging, so it is kept even when there is no common
    // utility to write the line.
    g_LastInstallError = errorNumber;
    if (CCommonUtil* util = app::CommonUtil()) util->LogLine((u"*** ERROR : " + text).c_str());
}

std::u16string CRecordsServices::GetInstTempFolder() {
    CSystemInfo* info = SystemInfoOf(holder_);
    if (info == nullptr) return {};
    WCHAR folder[MAX_PATH] = {};
    if (IsFailure(info->GetInstTempFolder(folder, MAX_PATH))) return {};
    std::u16string path = folder;
    // A trailing backslash is added so callers can append a file name: "C:\Tmp" becomes "C:\Tmp\".
    // A failed query or missing system information gives "".
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    return path;
}

INT CRecordsServices::GetVersion9x() {
    CSystemInfo* info = SystemInfoOf(holder_);
    return info ? info->GetVersion9X() : 0;
}

INT CRecordsServices::GetVersionNt() {
    CSystemInfo* info = SystemInfoOf(holder_);
    return info ? info->GetVersionNt() : 0;
}

INT CRecordsServices::IsX86() {
    CSystemInfo* info = SystemInfoOf(holder_);
    return info && info->IsX86() ? 1 : 0;
}

// The suffix of the installer operations of the running system: x64 and IA64
// have their own, every other system of the NT family the x86 one.
std::u16string CRecordsServices::AppendEnvironmentSuffix(const std::u16string& base) {
    CSystemInfo* info = SystemInfoOf(holder_);
    // Without system information the base comes back with no suffix at all, not the x86 one.
    if (info == nullptr) return base;
    if (info->IsX64()) return base + u"_X64_2003VISTA";
    if (info->IsIA64()) return base + u"_IA64_2003VISTA";
    return base + u"_2KVISTA";
}

// The model tests are the printer utility's, which the custom-action
// dispatcher owns from its start to its end. Without it no model can be
// confirmed: none is listed and every name is outside the driver set.
INT CRecordsServices::IsModelInDriverSet(const std::u16string& model, INT driverVersion, INT forRunningSystem) {
    CPrinterUtilEx* util = app::PrinterUtil();
    return util ? util->IsModelInDriverSet(model.c_str(), driverVersion, forRunningSystem) : 0;
}

INT CRecordsServices::IsModelInVariantDriverSet(const std::u16string& model, INT driverVersion,
                                                INT forRunningSystem) {
    CPrinterUtilEx* util = app::PrinterUtil();
    return util ? util->IsModelInVariantDriverSet(model.c_str(), driverVersion, forRunningSystem) : 0;
}

INT CRecordsServices::IsModelOutsideDriverSet(const std::u16string& model) {
    CPrinterUtilEx* util = app::PrinterUtil();
    // The fallback is 1 here, not 0: without the utility every model counts as outside the driver
    // set.
    return util ? util->IsModelOutsideDriverSet(model.c_str()) : 1;
}

// The installed-driver configuration's filter of the driver section.
INT CRecordsServices::GetDriverConfigState() {
    CDriverConfig* config = GetDriverConfig();
    return config ? config->GetState() : 0;
}

INT CRecordsServices::MatchConfigValue(const std::u16string& model) {
    CDriverConfig* config = GetDriverConfig();
    return config ? config->MatchConfigValue(model.c_str()) : 0;
}

void CRecordsServices::ShowMessage(UINT number, const std::u16string& argument) {
    if (app::Application() == nullptr) return;
    WCHAR format[1024] = {};
    // The format is cut to 1023 characters, and the argument goes in through host::FormatW.
    LoadStringW(AfxGetResourceHandle(), number, format, 1024);
    const std::u16string text = host::FormatW(format, argument.c_str());
    // Run mode 1 is the silent run: the text goes to the message service's error log and no box is
    // shown.
    if (app::RunMode() == 1) {
        if (CMessageService* messages = app::Messages()) messages->LogError(text.c_str());
        return;
    }
    WCHAR title[256] = {};
    // The title is string resource 1 of the same resource module as the format.
    LoadStringW(AfxGetResourceHandle(), 1, title, 256);
    MessageBoxW(nullptr, text.c_str(), title, MB_OK | MB_ICONWARNING);
}

// ---- The restore data ---------------------------------------------------------------

CPrinterObjectList* CRecordsServices::GetPrinterObjectList() { return holder_ ? holder_->GetPrinterObjectList() : nullptr; }
CInstallInfoIni* CRecordsServices::GetInstallInfoIni() { return holder_ ? holder_->GetInstallInfoIni() : nullptr; }
CDriverSetInfo* CRecordsServices::GetDriverSetInfo() { return holder_ ? holder_->GetDriverSetInfo() : nullptr; }
CDriverConfig* CRecordsServices::GetDriverConfig() { return holder_ ? holder_->GetDriverConfig() : nullptr; }
CAddinManager* CRecordsServices::GetAddinManager() { return holder_ ? holder_->GetAddinManager() : nullptr; }

DWORD CRecordsServices::GetPrinterSaveInfo(LPCWSTR printerName, PrinterSaveInfo** info) {
    // The out pointer is cleared first, so on every later failure the caller holds null.
    if (info == nullptr) return Fail(ErrInvalidParameter);
    *info = nullptr;
    CInsCmnLib* library = Library();
    if (library == nullptr) return Fail(ErrLoadLibrary);
    void* block = nullptr;
    const DWORD status = library->CallFunction16(printerName, &block);
    if (status != 0) {
        // A block handed back with a failure is freed here, so the caller never owns a buffer
        // unless the status is 0. On success the caller must release it with FreePrinterSaveInfo.
        if (block != nullptr) library->FreeBuffer(block);
        return status;
    }
    *info = static_cast<PrinterSaveInfo*>(block);
    return 0;
}

void CRecordsServices::FreePrinterSaveInfo(PrinterSaveInfo* info) {
    if (info == nullptr) return;
    if (CInsCmnLib* library = Library()) library->FreeBuffer(info);
}

DWORD CRecordsServices::SetApplySavedSettings(DWORD apply) {
    CInsCmnLib* library = Library();
    return library ? library->CallFunction38(apply) : Fail(ErrLoadLibrary);
}

DWORD CRecordsServices::AddPrinterFromSaveInfo(LPCWSTR printerName, PrinterSaveInfo* info) {
    CInsCmnLib* library = Library();
    return library ? library->AddPrinterFromRecord(printerName, info) : Fail(ErrLoadLibrary);
}

void CRecordsServices::CollectNamesInUse(INT leaveOut, std::vector<std::u16string>& names) {
    // The list is cleared first, so without the utility the caller gets an empty list, not stale
    // names.
    names.clear();
    CPrinterUtilEx* util = app::PrinterUtil();
    if (util == nullptr) return;
    std::vector<NameInUseRecord> records;
    util->CollectNamesInUse(leaveOut, records);
    for (const auto& record : records) names.emplace_back(record.Name);
}

// The spooler environments by their bits: Windows 4.0 (1), NT x86 (4 and 8), IA64 (16), x64 (32).
DWORD CRecordsServices::GetDriverEnvironments(LPCWSTR driverName, DWORD* installed, DWORD* running) {
    struct Environment {
        DWORD bits;
        const char16_t* name;
    } const environments[] = {{1, u"Windows 4.0"}, {4 | 8, u"Windows NT x86"}, {16, u"Windows IA64"}, {32, u"Windows x64"}};
    DWORD found = 0;
    for (const auto& e : environments) {
        DWORD needed = 0, returned = 0;
        // The first call, with no buffer, only learns the size. A needed size of 0 means the
        // environment has no drivers or is unknown, and it is skipped.
        EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(e.name), 2, nullptr, 0, &needed, &returned);
        if (needed == 0) continue;
        std::vector<BYTE> block(needed);
        if (!EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(e.name), 2, block.data(), needed, &needed, &returned))
            continue;
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_2W*>(block.data());
        for (DWORD i = 0; i < returned; ++i)
            if (driverName != nullptr && drivers[i].pName != nullptr && _wcsicmp(drivers[i].pName, driverName) == 0)
                found |= e.bits;
    }
    if (installed != nullptr) *installed = found;
    CSystemInfo* info = SystemInfoOf(holder_);
    // The running environment is one bit: 32 on x64, 16 on IA64, otherwise 8 (never 4); 0 without
    // system information. The method returns 0 in every case.
    if (running != nullptr) *running = info == nullptr ? 0 : info->IsX64() ? 32 : info->IsIA64() ? 16 : 8;
    return 0;
}

// ---- The add-ins ----------------------------------------------------------------------

// The printer utility's answer for the running environment; without it the
// spooler is asked directly.
std::u16string CRecordsServices::GetPrinterDriverDirectory() {
    WCHAR folder[MAX_PATH] = {};
    if (CPrinterUtilEx* util = app::PrinterUtil()) {
        // When the utility is present its answer is final: a result of 0 gives "" and the spooler
        // is not asked.
        if (util->GetPrinterDriverDirectory(folder, nullptr) == 0) return {};
        return folder;
    }
    DWORD needed = 0;
    // The size is passed in bytes (sizeof of the WCHAR array), as the spooler call expects.
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
        return {};
    return folder;
}

std::u16string CRecordsServices::GetDriversRegistryKey() {
    CCustomActionsEx* actions = app::Actions();
    CInstallerOpsProxyEx* proxy = actions ? actions->GetInstallerOpsProxy() : nullptr;
    if (proxy == nullptr) return {};
    WCHAR key[1024] = {};
    // The key buffer starts zeroed, so if nothing is written into it the result is "".
    proxy->GetRegistryKeyByIndex(1, key);
    return key;
}

DWORD CRecordsServices::ShowAddinWarningList() {
    CCustomActionsEx* actions = app::Actions();
    // The dispatcher's UI dispatch of type 6 shows the list; 0 when there is no dispatcher.
    return actions ? actions->UiDispatchByType(6, nullptr) : 0;
}

// ---- The installed-driver configuration ------------------------------------------------

CPrinterRestore* CRecordsServices::GetPrinterRestore() { return holder_ ? holder_->GetPrinterRestore() : nullptr; }

DWORD CRecordsServices::ReadDriverFileSets(LPWSTR folder) {
    CPrinterUtilEx* util = app::PrinterUtil();
    return util ? util->ReadDriverFileSets(folder) : Fail(ErrNotAvailable);
}

INT CRecordsServices::IsResumeMode() {
    CInstallerApp* application = app::Application();
    return application ? application->IsResumeMode() : 0;
}

INT CRecordsServices::MatchDriverNames(LPCWSTR driverName) {
    CPrinterUtilEx* util = app::PrinterUtil();
    // As with IsModelOutsideDriverSet, the fallback without the utility is 1.
    return util ? util->MatchDriverNames(driverName) : 1;
}

DWORD CRecordsServices::GetInfModelNames(LPCWSTR infPath, CStringArray& names) {
    CInsCmnLib* library = Library();
    if (library == nullptr) return Fail(ErrLoadLibrary);
    LPWSTR* block = nullptr;
    DWORD count = 0;
    const DWORD status = library->GetInfStringList(infPath, &block, &count);
    if (status == 0 && block != nullptr)
        for (DWORD i = 0; i < count; ++i) names.Add(block[i] ? block[i] : u"");
    // The library's block is freed whatever the status, since a failed call may still have handed
    // one back.
    if (block != nullptr) library->FreeBuffer(block);
    return status;
}
