#include "app/records_services.h"

#include "app/app_services.h"
#include "app/component_holder.h"
#include "app/installer_app.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/predicates.h"
#include "core/status.h"
#include "core/win.h"
#include "printerutil/printer_util.h"

namespace {

CSystemInfo* SystemInfoOf(CComponentHolder* holder) { return holder ? holder->GetSystemInfo() : nullptr; }

}  // namespace

std::u16string CRecordsServices::GetProperty(const char16_t* name) {
    return PropertyValue(holder_ ? holder_->GetPropertyStore() : nullptr, name);
}

void CRecordsServices::SetProperty(const char16_t* name, const std::u16string& value) {
    CPropertyStore* store = holder_ ? holder_->GetPropertyStore() : nullptr;
    if (store != nullptr && name != nullptr) store->SetProperty(name, value.c_str());
}

// The installer operations chosen for the running system are the custom-action
// dispatcher's; until they answer here, the number is the one every system
// from Windows 2000 on has: 3, and 0 on older systems.
INT CRecordsServices::GetDriverVersionNumber() {
    CSystemInfo* info = SystemInfoOf(holder_);
    if (info == nullptr || !info->IsWinNT() || info->IsNT4()) return 0;
    return 3;
}

void CRecordsServices::ReportError(DWORD errorNumber, const std::u16string& text) {
    g_LastInstallError = errorNumber;
    if (CCommonUtil* util = app::CommonUtil()) util->LogLine(text.c_str());
}

std::u16string CRecordsServices::GetInstTempFolder() {
    CSystemInfo* info = SystemInfoOf(holder_);
    if (info == nullptr) return {};
    WCHAR folder[MAX_PATH] = {};
    if (IsFailure(info->GetInstTempFolder(folder, MAX_PATH))) return {};
    std::u16string path = folder;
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
    return util ? util->IsModelOutsideDriverSet(model.c_str()) : 1;
}

// The installed-driver configuration is not built yet: no customization code is in place.
INT CRecordsServices::GetDriverConfigState() { return 0; }
INT CRecordsServices::MatchConfigValue(const std::u16string&) { return 0; }

void CRecordsServices::ShowMessage(UINT number, const std::u16string& argument) {
    if (app::Application() == nullptr) return;
    WCHAR format[1024] = {};
    LoadStringW(AfxGetResourceHandle(), number, format, 1024);
    const std::u16string text = host::FormatW(format, argument.c_str());
    if (app::RunMode() == 1) {
        if (CMessageService* messages = app::Messages()) messages->LogError(text.c_str());
        return;
    }
    WCHAR title[256] = {};
    LoadStringW(AfxGetResourceHandle(), 1, title, 256);
    MessageBoxW(nullptr, text.c_str(), title, MB_OK | MB_ICONWARNING);
}
