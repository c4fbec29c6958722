/*
 * Reads the customization code from the INF files of the driver set's folders and records, as
 * application properties, the code and the options of the driver UI. It then checks the installed
 * printers for a "CustomCode" printer-data value. From this it decides, printer by printer,
 * whether saved devmode and printer data are restored, dropped or trimmed, or whether the
 * printer's configuration file is backed up. ReadCustomizationCode must run first: it fills
 * customizationCode_ and customizedModels_, and on success it calls SetBackupPaths, whose three
 * paths the backup methods need. A backed-up file sits in a version subfolder of the restore
 * folder and is listed in BackupUpdFileInfo.ini under the quoted printer name; backupMap_ ties
 * printers to those files during the run and is rebuilt from the list in resume mode.
 */
#include "records/driver_config.h"

#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "core/win.h"
#include "host/base/codepage.h"
#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "records/printer_save_info.h"
#include "records/records_text.h"
#include "records/restore_support.h"

using restoredata::Util;

namespace {

constexpr DWORD kErrNoDriverVersion = 25;
constexpr DWORD kErrPrinterData = 62;
constexpr DWORD kErrPathDoesNotFit = ErrInfNotFound;  // 65
constexpr DWORD kMsgCustomizationMismatch = 60;
constexpr DWORD kMsgDiskFull = 164;
constexpr size_t kCodeChars = 8;
// The largest multi-string value EditMultiSzValue reads or writes, in bytes.
constexpr DWORD kMultiSzBytes = 65536;
// The size in characters of the buffer for the backup list's section.
constexpr DWORD kBackupSectionChars = 32767;

constexpr const char* kCodeMarker = "Customization Code=";
constexpr const WCHAR* kBackupSection = u"BackupUpdFileInfo";
constexpr const WCHAR* kBackupListName = u"BackupUpdFileInfo.ini";
constexpr const WCHAR* kPrintersKeyPrefix = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const WCHAR* kMakerSoftwareKey = u"SOFTWARE\\ORDAL\\";

std::u16string Prop(LPCWSTR name) { return AppProperty(name); }

void SetProp(LPCWSTR name, LPCWSTR value) {
    if (CPropertyStore* store = AppPropertyStore()) store->SetProperty(name, value);
}

// A file name that names a file of the folder it is joined to and nothing else.
bool IsBareFileName(std::u16string_view name) {
    // The name is rejected when empty, when of MAX_PATH characters or more, or when it holds a
    // separator, a drive colon or "..". "a.cfg" passes; "..\a.cfg" and "C:a" do not.
    return !name.empty() && name.size() < MAX_PATH && name.find_first_of(u"\\/:") == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos;
}

std::u16string FileNameOf(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    // The text after the last backslash or slash, or the whole text when there is none.
    // "C:\d\f.ini" gives "f.ini".
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The customization code of one INF file: the text after the marker on the
// first line that holds it, in the ANSI code page, at most 8 characters.
bool ReadCodeLine(LPCWSTR infPath, CString& code) {
    std::vector<BYTE> bytes;
    // An unreadable file counts as having no code.
    if (restoredata::ReadWholeFile(infPath, bytes) != 0) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Lines are split at '\n'; the trailing '\r' of a CRLF line is dropped below. A last line
        // without '\n' is still read.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const size_t at = line.find(kCodeMarker);
        if (at != std::string_view::npos) {
            // The value is all that follows the marker, leading spaces included. Only the first
            // line holding the marker counts.
            std::string_view value = line.substr(at + std::char_traits<char>::length(kCodeMarker));
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
            std::u16string wide = host::AnsiToUtf16(GetACP(), value);
            // "Customization Code=ABCDEFGHIJ\r\n" gives "ABCDEFGH", after conversion from the ANSI
            // code page.
            if (wide.size() > kCodeChars) wide.resize(kCodeChars);
            code = CString(wide);
            return true;
        }
        start = end + 1;
    }
    return false;
}

CMessageService* Messages() { return CurrentAppServices().messageService; }

}  // namespace

CDriverConfig::CDriverConfig() = default;
CDriverConfig::~CDriverConfig() = default;
CDriverConfigEx::~CDriverConfigEx() = default;

// ---- customization code and models -----------------------------------------------------

DWORD CDriverConfig::ReadCustomizationCode() {
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    WCHAR folder[MAX_PATH] = {};
    // Without the printer utility there is no folder to scan (and nothing to report).
    DWORD status = services_ ? services_->ReadDriverFileSets(folder) : ErrNotAvailable;
    // The low four bits pick driver subfolders by index. Mask 0b0101 scans subfolders 0 and 2;
    // mask 0 scans the base folder once.
    const DWORD mask = driverSet ? driverSet->GetDriverFolderMask() & 0xF : 0;
    DWORD customized = 0;
    // An empty folder would make every path relative: nothing is scanned.
    if (status == 0 && folder[0] != 0) {
        const std::u16string base = folder;
        for (UINT index = 0; index < 4; ++index) {
            const DWORD bit = 1u << index;
            if (mask == 0 && index > 0) break;
            if (mask != 0 && (mask & bit) == 0) continue;
            std::u16string scanned = base;
            if (mask != 0) {
                scanned = WithBackslashUnlessEmpty(base) + driverSet->GetDriverFolderName(index);
                // With a mask the code is cleared for each subfolder, so each subfolder is judged
                // only by its own INF files.
                customizationCode_.Empty();
            }
            CStringArray infs;
            // A failure to list INF files stops the whole scan, and later subfolders are not
            // looked at.
            status = Util().FindFilesByExtension(scanned.c_str(), u"inf", infs, 0);
            if (status != 0) break;
            for (const CString& inf : infs) {
                CString code;
                if (!ReadCodeLine(inf.GetString(), code)) continue;
                // Each INF with a code overwrites the previous one, so the last such file in the
                // listing order sets both the member and the property.
                customizationCode_ = code;
                SetProp(u"CUSTOMIZATION_CODE", code.GetString());
            }
            // A folder without a code adds no models and sets no bit in customized.
            if (customizationCode_.IsEmpty()) continue;
            for (const CString& inf : infs) {
                if (mask != 0) customized |= bit;
                CStringArray models;
                status = services_->GetInfModelNames(inf.GetString(), models);
                if (status != 0) break;
                // Models of every INF of a coded folder are collected, not only of the file that
                // held the code. A failure here also ends the scan.
                customizedModels_.Append(models);
            }
            if (status != 0) break;
        }
    }
    // Some but not all masked subfolders were customized. Mask 0b0011 with only bit 0 set shows
    // the message and fails, and the backup paths are not set.
    if (mask != 0 && customized != 0 && customized != mask) {
        if (CMessageService* messages = Messages()) messages->ShowMessage(kMsgCustomizationMismatch);
        return Fail(ErrCustomizationCode);
    }
    // Failures of the scan are not returned; they only keep the backup paths unset, and the result
    // is 0.
    if (status == 0) SetBackupPaths();
    return 0;
}

DWORD CDriverConfig::ReadDriverUiOptions() {
    SetPnpUseFlags();
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    if (restoredata::System().IsWinNT())
        SetProp(u"USEPRINTUI", driverSet && driverSet->IsNoRegistDriverStore() ? u"0" : u"1");
    SetProp(u"FETCHORLEVEL", u"0");
    SetProp(u"CATSUPPORT", u"No");
    if (driverSet) driverSet->SetCompareDriverFile(0);
    return 0;
}

// 1 once ReadCustomizationCode found a code in the folders it scanned.
INT CDriverConfig::GetState() { return customizationCode_.IsEmpty() ? 0 : 1; }

INT CDriverConfig::MatchConfigValue(LPCWSTR modelName) {
    if (modelName == nullptr) return 0;
    // Compared without regard to case against the models collected from the coded INF files.
    for (const CString& model : customizedModels_)
        if (model.CompareNoCase(modelName) == 0) return 1;
    return 0;
}

DWORD CDriverConfig::SetPnpUseFlags() {
    SetProp(u"USB_USE", u"0");
    SetProp(u"IEEE1394_USE", u"0");
    SetProp(u"USBEXIST", u"1");
    SetProp(u"IEEE1394EXIST", u"1");
    return 0;
}

DWORD CDriverConfig::FindPrintersUsingDriver() { return 0; }

// ---- installed printers ------------------------------------------------------------------

DWORD CDriverConfig::GetInstalledCustomCode(LPCWSTR printerName, INT* code) {
    if (printerName == nullptr || code == nullptr) return Fail(ErrInvalidParameter);
    *code = 0;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return Fail(ErrOpenPrinter);
    DWORD status = 0;
    HMODULE winspool = Util().LoadModule(u"winspool.drv");
    using GetDataEx = DWORD (*)(HANDLE, LPCWSTR, LPCWSTR, LPDWORD, LPBYTE, DWORD, LPDWORD);
    // GetPrinterDataExW is resolved from winspool.drv at run time. A missing module and a missing
    // export give different failures.
    auto getData = winspool ? reinterpret_cast<GetDataEx>(GetProcAddress(winspool, "GetPrinterDataExW")) : nullptr;
    if (winspool == nullptr) {
        status = Fail(ErrLoadLibrary);
    } else if (getData == nullptr) {
        status = Fail(kErrPrinterData);
    } else {
        DWORD type = 0, size = 0;
        // The first call asks only for the size of "CustomCode" under "PrinterDriverData".
        const DWORD asked = getData(printer, u"PrinterDriverData", u"CustomCode", &type, nullptr, 0, &size);
        // A missing value, or one of zero size, is not an error: the code stays 0 and the status
        // is 0.
        if (asked == ERROR_FILE_NOT_FOUND || (asked == 0 && size == 0)) {
            status = 0;
        } else if (asked != 0 && asked != ERROR_MORE_DATA) {
            status = Fail(kErrPrinterData);
        } else {
            // Only the value's first byte becomes the code. Data {5, 0, 0, 0} gives 5.
            std::vector<BYTE> data(size, 0);
            DWORD read = 0;
            if (getData(printer, u"PrinterDriverData", u"CustomCode", &type, data.data(), size, &read) != 0 ||
                read > size) {
                status = Fail(kErrPrinterData);
            } else {
                *code = data[0];
            }
        }
    }
    // The printer handle is closed on every path after a successful open.
    ClosePrinter(printer);
    return status;
}

DWORD CDriverConfig::GetConfigFlag(LPCWSTR printerName, INT* flag) {
    if (flag != nullptr) *flag = 0;
    INT code = 0;
    const DWORD status = GetInstalledCustomCode(printerName, &code);
    // The flag is 1 only when the read succeeded and the code is non-zero. On failure the flag is
    // 0 while the failure status is still returned.
    if (flag != nullptr) *flag = status == 0 && code != 0 ? 1 : 0;
    return status;
}

DWORD CDriverConfig::DeletePrinterDataValue(LPCWSTR printerName, LPCWSTR valueName) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    // The printer's data key is reached straight through the registry under HKEY_LOCAL_MACHINE.
    const std::u16string key = std::u16string(kPrintersKeyPrefix) + printerName + u"\\PrinterDriverData";
    HKEY opened = nullptr;
    // A printer without this key is not an error. The deletion's own result is not checked, and
    // the function returns 0.
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return 0;
    Util().RegDeleteValue(opened, valueName);
    Util().RegCloseKey(opened);
    return 0;
}

DWORD CDriverConfig::DeletePrinterCustomCode(LPCWSTR printerName) {
    return DeletePrinterDataValue(printerName, u"CustomCode");
}

DWORD CDriverConfig::DeletePrinterCustomComment(LPCWSTR printerName) {
    return DeletePrinterDataValue(printerName, u"CustomComment");
}

INT CDriverConfig::CheckOldDriverFound() {
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    // The scan is skipped when the driver set is marked IsUpdateCustomDriver or a service is
    // missing. The result is then decided by the run mode and customizedPrinterFound_.
    if (driverSet && list && !driverSet->IsUpdateCustomDriver()) {
        // The printers found on the system that the run leaves in place.
        for (PrinterListRecord* r = list->FindFirstPrinterObject(0); r != nullptr; r = list->FindNextPrinterObject()) {
            const std::u16string printer(FieldText(r->PrinterName, printerlist::kTextChars));
            const std::u16string driver(FieldText(r->DriverName, printerlist::kTextChars));
            const std::u16string oldVersion(FieldText(r->OldDrverVer, printerlist::kVersionTextChars));
            INT flag = 0;
            GetConfigFlag(printer.c_str(), &flag);
            // A printer without the flag is skipped only while no customization code was found.
            // With a code, every listed printer counts as customized.
            if (!flag && customizationCode_.IsEmpty()) continue;
            customizedPrinterFound_ = 1;
            // Only the first customized printer is remembered, together with its installed code
            // when it has one.
            if (customizedPrinter_.empty()) {
                customizedPrinter_ = printer;
                if (flag) GetInstalledCustomCode(printer.c_str(), &customizedPrinterCode_);
            }
            WCHAR version[64] = {};
            driverSet->GetModelDriverVersion(driver.c_str(), version, -1);
            // The driver is listed when CompareVersionText returns 1 for the set's version against
            // the record's old version; CompareDriverNames later matches against this list.
            if (Util().CompareVersionText(version, oldVersion.c_str()) == 1) oldCustomDrivers_.Add(CString(driver));
        }
    }
    // Run mode 1 returns 1 whatever was found.
    if (CurrentAppServices().runMode == 1) return 1;
    if (customizedPrinterFound_ == 0) return 0;
    CPropertyStore* store = AppPropertyStore();
    // The property is set to "No", and the store's result is returned as the value.
    return store ? static_cast<INT>(store->SetProperty(u"OLDDRIVERFOUND", u"No")) : 0;
}

void CDriverConfig::CompareDriverNames(LPCWSTR driverName) {
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    if (driverName == nullptr || (driverSet && driverSet->IsUpdateCustomDriver())) return;
    // The flag is only ever raised here, for a case-insensitive match; SetOldCustomDriverInUse is
    // the only way to lower it.
    for (const CString& name : oldCustomDrivers_)
        if (name.CompareNoCase(driverName) == 0) oldCustomDriverInUse_ = 1;
}

INT CDriverConfig::IsCustomizedPrinterFound() { return customizedPrinterFound_; }
INT CDriverConfig::IsOldCustomDriverInUse() { return oldCustomDriverInUse_; }
void CDriverConfig::SetOldCustomDriverInUse(INT value) { oldCustomDriverInUse_ = value; }

INT CDriverConfig::FindCustomizedRestoredPrinter(INT mode) {
    CPrinterRestore* restore = services_ ? services_->GetPrinterRestore() : nullptr;
    if (restore == nullptr) return 0;
    CPrinterRestore::PrinterDriverMap printers;
    if (!restore->EnumInstalledPrinters(printers)) return 0;
    for (const auto& [printer, driver] : printers) {
        // Mode 0 tests with IsModelOutsideDriverSet and any other mode with MatchDriverNames.
        // Printers for which the test gives non-zero are passed over.
        const INT test = mode == 0 ? services_->IsModelOutsideDriverSet(driver) : services_->MatchDriverNames(driver.c_str());
        if (test != 0) continue;
        INT flag = 0;
        GetConfigFlag(printer.c_str(), &flag);
        // The first remaining printer with a non-zero CustomCode gives 1.
        if (flag) return 1;
    }
    return 0;
}

LONG CDriverConfig::CleanMakerSoftwareKeys(HKEY root, LPCWSTR printerName) {
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    if (printerName == nullptr || driverSet == nullptr) return ERROR_INVALID_PARAMETER;
    CStringArray keys;
    driverSet->GetPdlRegistryKeys(keys);
    // A driver set with no PDL keys gives ERROR_INVALID_PARAMETER. Otherwise the result is 0
    // whether or not a key was removed.
    if (keys.IsEmpty()) return ERROR_INVALID_PARAMETER;
    for (const CString& text : keys) {
        const std::u16string path = std::u16string(kMakerSoftwareKey) + text.Str();
        if (path.size() >= MAX_PATH) continue;
        HKEY key = nullptr;
        if (Util().RegOpenKey(root, path.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
        WCHAR name[MAX_PATH];
        // Subkeys are walked until the first enumeration error or the first case-insensitive match
        // of the printer name.
        for (DWORD index = 0;; ++index) {
            DWORD chars = MAX_PATH;
            if (Util().RegEnumKey(key, index, name, &chars, nullptr) != ERROR_SUCCESS) break;
            if (_wcsicmp(name, printerName) != 0) continue;
            // The printer's key itself is deleted only when DeleteRegistrySubkeys returns 1.
            if (Util().DeleteRegistrySubkeys(key, name) == 1) RegDeleteKeyW(key, name);
            break;
        }
        Util().RegCloseKey(key);
    }
    return 0;
}

// ---- saved printer data -------------------------------------------------------------------

DWORD CDriverConfig::ApplySelectJob(LPCWSTR printerName, INT* treatment, INT hasRenameEntry) {
    if (printerName == nullptr || treatment == nullptr) return Fail(ErrInvalidParameter);
    *treatment = 0;
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    if (list == nullptr || driverSet == nullptr) return 0;
    const PrinterListRecord* record = nullptr;
    // Filter 3 of the printer list is searched for the first case-insensitive match of the name. A
    // printer that is not listed gets treatment 0 with status 0.
    for (PrinterListRecord* r = list->FindFirstPrinterObject(3); r != nullptr; r = list->FindNextPrinterObject()) {
        if (TextEqualNoCase(r->PrinterName, printerlist::kTextChars, printerName)) {
            record = r;
            break;
        }
    }
    if (record == nullptr) return 0;
    const std::u16string driver(FieldText(record->DriverName, printerlist::kTextChars));
    const std::u16string oldVersion(FieldText(record->OldDrverVer, printerlist::kVersionTextChars));

    WCHAR version[64] = {};
    // A negative result from GetModelDriverVersion means no version for the model, which fails the
    // call.
    if (driverSet->GetModelDriverVersion(driver.c_str(), version, -1) < 0) return Fail(kErrNoDriverVersion);
    const bool differs = Util().CompareVersionText(version, oldVersion.c_str()) != 0;
    const INT inList = MatchConfigValue(driver.c_str());
    INT hasCode = 0;
    const DWORD status = GetConfigFlag(printerName, &hasCode);
    if (status != 0) return status;

    const std::u16string selectJob = Prop(u"SELECTJOB");
    if (selectJob == u"3") {
        *treatment = 1;
    } else {
        INT keep = 1;
        // keep stays 1 unless the model is customized, the printer has a code and SELECTJOB is
        // "1". Then IsDriverInInstallList decides it.
        if (inList == 1 && hasCode == 1 && selectJob == u"1") keep = list->IsDriverInInstallList(driver.c_str());
        if (differs) {
            *treatment = 1;
        } else if (hasRenameEntry == 1 && keep == 1) {
            *treatment = 2;
            // Treatment 2 returns here, so the override below never turns a backup into another
            // treatment.
            return status;
        } else {
            *treatment = 1;
        }
    }
    INT installed = 0;
    GetConfigFlag(printerName, &installed);
    // Without a code and without an installed CustomCode, treatment 3 is chosen when the versions
    // differ and a rename entry exists; otherwise it is 0. An earlier 1 is overridden in this case
    // too.
    if (customizationCode_.IsEmpty() && installed == 0) *treatment = differs && hasRenameEntry == 1 ? 3 : 0;
    return status;
}

DWORD CDriverConfig::RenameConfigFile(PrinterSaveInfo* info) {
    if (info == nullptr || info->info.pPrinterName == nullptr || info->info.pPrinterName[0] == 0)
        return Fail(ErrInvalidParameter);
    const LPCWSTR printer = info->info.pPrinterName;
    std::u16string fileName;
    INT hasRenameEntry = 0;
    for (DWORD i = 0; i < info->dataCount && info->data != nullptr; ++i) {
        const PrinterSaveDataEntry& entry = info->data[i];
        // Only the first entry named "RenameConfigFile", in any case, is read.
        if (entry.valueName == nullptr || _wcsicmp(entry.valueName, u"RenameConfigFile") != 0) continue;
        // The data as text, up to its first zero.
        const DWORD units = entry.data ? entry.size / 2 : 0;
        for (DWORD u = 0; u < units; ++u) {
            // The data is read as little-endian UTF-16 up to its first zero, and an odd last byte
            // is ignored. Bytes 'a', 0, 'b', 0, 0, 0 give "ab".
            const WCHAR c = static_cast<WCHAR>(entry.data[2 * u] | (entry.data[2 * u + 1] << 8));
            if (c == 0) break;
            fileName += c;
        }
        hasRenameEntry = 1;
        break;
    }
    INT treatment = 0;
    const DWORD status = ApplySelectJob(printer, &treatment, hasRenameEntry);
    if (treatment == 1) {
        // Clearing the devmode pointer and the count leaves nothing of the saved settings to
        // restore. The maker keys under HKEY_CURRENT_USER for this printer are removed as well.
        info->info.pDevMode = nullptr;
        info->dataCount = 0;
        CleanMakerSoftwareKeys(HKEY_CURRENT_USER, printer);
        return status;
    }
    if (treatment == 2) return BackupUpdateFiles(printer, fileName.c_str());
    // One static empty name is shared by every blanked entry.
    static WCHAR empty[1] = {0};
    for (DWORD i = 0; i < info->dataCount && info->data != nullptr; ++i) {
        PrinterSaveDataEntry& entry = info->data[i];
        if (entry.valueName == nullptr) continue;
        const bool version = _wcsicmp(entry.valueName, u"Version") == 0;
        const bool rename = treatment == 3 && _wcsicmp(entry.valueName, u"RenameConfigFile") == 0;
        if (!version && !rename) continue;
        // The entry is emptied in place rather than removed, so dataCount and the other entries
        // keep their positions.
        entry.valueName = empty;
        entry.data = nullptr;
        entry.size = 0;
    }
    return status;
}

// ---- dependent files ----------------------------------------------------------------------

DWORD CDriverConfig::EditMultiSzValue(LPCWSTR driverName, LPCWSTR fileName, LPCWSTR valueName) {
    if (driverName == nullptr || fileName == nullptr || valueName == nullptr) return Fail(ErrInvalidParameter);
    const std::u16string driversKey = services_ ? services_->GetDriversRegistryKey() : std::u16string();
    // Without a drivers key, or below if the key cannot be opened or the value cannot be read,
    // nothing changes and the result is 0.
    if (driversKey.empty()) return 0;
    const std::u16string path = driversKey + u"\\" + driverName;
    HKEY key = nullptr;
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    std::vector<BYTE> buffer(kMultiSzBytes, 0);
    DWORD type = REG_MULTI_SZ, size = kMultiSzBytes;
    const LONG queried = Util().RegQueryValue(key, valueName, &type, buffer.data(), &size);
    // A missing value is created as a new REG_MULTI_SZ. Otherwise the type that was read is
    // written back.
    if (queried == ERROR_FILE_NOT_FOUND) {
        type = REG_MULTI_SZ;
        size = 0;
    } else if (queried != ERROR_SUCCESS) {
        Util().RegCloseKey(key);
        return 0;
    }
    // The strings of the value, without the list's final terminator.
    std::u16string units;
    // The bytes are read as little-endian UTF-16, and an odd last byte is dropped. The final pop
    // removes one terminator, so "a\0b\0\0" becomes "a\0b\0".
    for (DWORD i = 0; i + 1 < size; i += 2) units += static_cast<WCHAR>(buffer[i] | (buffer[i + 1] << 8));
    if (!units.empty() && units.back() == 0) units.pop_back();
    bool present = false;
    for (size_t start = 0; start < units.size();) {
        size_t end = units.find(u'\0', start);
        if (end == std::u16string::npos) end = units.size();
        // Empty strings are skipped, and the match ignores case.
        if (end > start && _wcsicmp(units.substr(start, end - start).c_str(), fileName) == 0) present = true;
        start = end + 1;
    }
    if (!units.empty() && units.back() != 0) units += u'\0';  // a last string without its terminator
    const std::u16string name = fileName;
    // The name is added only when absent and when the new value, with its double terminator, stays
    // under 64 KiB. "a\0b\0" plus "c" becomes "a\0b\0c\0\0", 14 bytes. The result of RegSetValue
    // is not checked.
    if (!present && (units.size() + name.size()) * 2 + 4 < kMultiSzBytes) {
        units += name;
        units += u'\0';
        units += u'\0';
        std::vector<BYTE> data;
        for (WCHAR c : units) {
            data.push_back(static_cast<BYTE>(c & 0xFF));
            data.push_back(static_cast<BYTE>(c >> 8));
        }
        Util().RegSetValue(key, valueName, type, data.data(), static_cast<DWORD>(data.size()));
    }
    Util().RegCloseKey(key);
    return 0;
}

DWORD CDriverConfig::AddDependentFile(LPCWSTR driverName, LPCWSTR filePath) {
    if (driverName == nullptr || filePath == nullptr) return Fail(ErrInvalidParameter);
    // Only the final name of the path is added, to "Dependent Files" and then to "Dependent
    // ConfigFiles".
    const std::u16string name = FileNameOf(filePath);
    if (DWORD status = EditMultiSzValue(driverName, name.c_str(), u"Dependent Files")) return status;
    return EditMultiSzValue(driverName, name.c_str(), u"Dependent ConfigFiles");
}

// ---- update-file backup -------------------------------------------------------------------

DWORD CDriverConfig::GetVersionSubfolder(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    // Without services, version 3 is assumed. 0 and 1024 give "0\", 2 gives "2\", and every other
    // version "3\".
    const INT version = services_ ? services_->GetDriverVersionNumber() : 3;
    lstrcpynW(out, version == 0 || version == 1024 ? u"0\\" : version == 2 ? u"2\\" : u"3\\", static_cast<int>(size));
    return 0;
}

DWORD CDriverConfig::GetVersion3Path(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    out[0] = 0;
    const std::u16string directory = services_ ? services_->GetPrinterDriverDirectory() : std::u16string();
    // Both an unknown driver directory and a path that does not fit give kErrPathDoesNotFit.
    if (directory.empty()) return Fail(kErrPathDoesNotFit);
    WCHAR sub[8] = {};
    GetVersionSubfolder(8, sub);
    const std::u16string path = WithBackslashUnlessEmpty(directory) + sub;
    if (path.size() >= size || path.size() >= MAX_PATH) return Fail(kErrPathDoesNotFit);
    lstrcpynW(out, path.c_str(), static_cast<int>(size));
    return 0;
}

DWORD CDriverConfig::CreateVersionFolder(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    out[0] = 0;
    WCHAR restore[MAX_PATH] = {};
    // The restore folder's own failure is returned unchanged.
    if (DWORD status = restoredata::System().GetRestoreFolder(1, MAX_PATH, restore)) return status;
    WCHAR sub[8] = {};
    GetVersionSubfolder(8, sub);
    const std::u16string path = WithBackslashUnlessEmpty(restore) + sub;
    if (path.size() >= size || path.size() >= MAX_PATH) return Fail(kErrPathDoesNotFit);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The subfolder is created only when it is missing or is not a directory. CreateDirectoryW
    // makes that last level only.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (!CreateDirectoryW(path.c_str(), nullptr)) return Fail(ErrCreateFolder);
    }
    lstrcpynW(out, path.c_str(), static_cast<int>(size));
    return 0;
}

void CDriverConfig::SetBackupPaths() {
    driverFolder_.clear();
    backupFolder_.clear();
    backupListPath_.clear();
    WCHAR path[MAX_PATH] = {};
    // Every path starts empty. The driver folder can be set without the backup folder, but the
    // list path needs both.
    if (GetVersion3Path(MAX_PATH, path) != 0) return;
    driverFolder_ = path;
    if (CreateVersionFolder(MAX_PATH, path) != 0) return;
    backupFolder_ = path;
    backupListPath_ = backupFolder_ + kBackupListName;
}

std::u16string CDriverConfig::BackupKey(LPCWSTR printerName) {
    // The printer name, with '=' passed through EncodeReservedChar and wrapped in quotes, becomes
    // the profile key.
    return u"\"" + EncodeReservedChar(printerName ? printerName : u"", u'=') + u"\"";
}

bool CDriverConfig::IsBackupPath(const std::u16string& path) const {
    if (backupFolder_.empty() || path.size() <= backupFolder_.size()) return false;
    if (!host::EqualNoCase(std::u16string_view(path).substr(0, backupFolder_.size()), backupFolder_)) return false;
    // The path must begin with the backup folder, in any case, and continue with a bare file name.
    // With folder "X\3\", "X\3\a.cfg" passes and "X\3\s\a.cfg" does not.
    return IsBareFileName(std::u16string_view(path).substr(backupFolder_.size()));
}

bool CDriverConfig::BackupListExists() const {
    return !backupListPath_.empty() && restoredata::FileExists(backupListPath_.c_str());
}

DWORD CDriverConfig::ReadBackupUpdFileLine(LPCWSTR printerName, LPWSTR out, DWORD size) {
    if (printerName == nullptr || out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    out[0] = 0;
    if (!BackupListExists()) return 0;
    // out stays empty when the list file or the key is missing.
    GetPrivateProfileStringW(kBackupSection, BackupKey(printerName).c_str(), u"", out, size, backupListPath_.c_str());
    return 0;
}

DWORD CDriverConfig::WriteBackupUpdFileLine(LPCWSTR printerName, LPCWSTR value) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    if (backupListPath_.empty()) return Fail(ErrIniWrite);
    // Keyed by printer name: made a Unicode file, which holds names of any
    // script (in the ANSI code page two names could read as one "?????").
    if (value != nullptr && !BackupListExists() && !restoredata::CreateUnicodeProfile(backupListPath_.c_str()))
        return Fail(ErrIniWrite);
    // A null value deletes the printer's key from the section. The list file is created only when
    // a value is written.
    if (!WritePrivateProfileStringW(kBackupSection, BackupKey(printerName).c_str(), value, backupListPath_.c_str()))
        return Fail(ErrIniWrite);
    return 0;
}

DWORD CDriverConfig::BackupUpdateFiles(LPCWSTR printerName, LPCWSTR fileName) {
    if (printerName == nullptr || fileName == nullptr) return Fail(ErrInvalidParameter);
    // Only a file of the driver folder is carried over; another name is a failed copy.
    if (!IsBareFileName(fileName)) {
        Util().Log(u"The configuration file \"%s\" of printer %s is not a file name; it is not backed up.", fileName,
                   printerName);
        return 0;
    }
    if (driverFolder_.empty() || backupFolder_.empty()) {
        Util().Log(u"There is no backup folder; the configuration file of printer %s is not backed up.", printerName);
        return 0;
    }
    const std::u16string source = driverFolder_ + fileName;
    const std::u16string target = backupFolder_ + fileName;
    if (source.size() >= MAX_PATH || target.size() >= MAX_PATH) return Fail(kErrPathDoesNotFit);
    // A copy failure returns 0 and records nothing, so no restore is tried for this printer.
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) return 0;
    // emplace keeps an earlier entry for the same printer; the list line is still rewritten with
    // the new target.
    backupMap_.emplace(printerName, target);
    return WriteBackupUpdFileLine(printerName, target.c_str());
}

DWORD CDriverConfig::RestoreBackupFiles(LPCWSTR backupPath) {
    if (backupPath == nullptr) return Fail(ErrInvalidParameter);
    // Only a file of this run's backup folder is copied back or deleted.
    if (!IsBackupPath(backupPath)) {
        Util().Log(u"The backed-up file %s is not in the backup folder; it is left alone.", backupPath);
        return Fail(ErrInvalidParameter);
    }
    if (driverFolder_.empty()) return Fail(kErrPathDoesNotFit);
    const std::u16string target = driverFolder_ + FileNameOf(backupPath);
    if (target.size() >= MAX_PATH) return Fail(kErrPathDoesNotFit);
    if (!CopyFileW(backupPath, target.c_str(), FALSE)) {
        const DWORD error = GetLastError();
        Util().Log(u"%s", FailedCopyLine(FileNameOf(backupPath), driverFolder_, error).c_str());
        // A full disk shows its message and gives ErrDiskSpace. Any other copy failure gives
        // ErrFileNotFound, and the backup is kept.
        if (error != ERROR_DISK_FULL) return Fail(ErrFileNotFound);
        if (CMessageService* messages = Messages()) messages->ShowMessage(kMsgDiskFull);
        return Fail(ErrDiskSpace);
    }
    for (const auto& [printer, path] : backupMap_)
        if (host::EqualNoCase(path, std::u16string_view(backupPath))) return 0;
    // The attributes are set to archive only before deleting, which clears a read-only mark.
    SetFileAttributesW(backupPath, FILE_ATTRIBUTE_ARCHIVE);
    if (!DeleteFileW(backupPath)) return Fail(ErrDeleteFile);
    return 0;
}

DWORD CDriverConfig::RestorePrinterUpdateFile(LPCWSTR driverName, LPCWSTR printerName) {
    if (driverName == nullptr || printerName == nullptr) return Fail(ErrInvalidParameter);
    auto it = backupMap_.find(printerName);
    if (it == backupMap_.end()) return 0;
    const std::u16string path = it->second;
    // The entry is erased before the restore. A failed restore or dependent-file edit returns
    // early and leaves the printer's line in the list.
    backupMap_.erase(it);
    if (DWORD status = RestoreBackupFiles(path.c_str())) return status;
    if (DWORD status = AddDependentFile(driverName, path.c_str())) return status;
    return WriteBackupUpdFileLine(printerName, nullptr);
}

void CDriverConfig::PrepareUpdateFileBackup() {
    if (services_ == nullptr || backupFolder_.empty()) return;
    if (!services_->IsResumeMode()) {
        // Outside resume mode every file of the backup folder is deleted, so backups from an
        // earlier run are not reused.
        Util().DeleteMatchingFiles(backupFolder_.c_str(), u"*.*");
        return;
    }
    CPrinterObjectList* list = services_->GetPrinterObjectList();
    if (list == nullptr || !BackupListExists()) return;
    for (PrinterListRecord* r = list->FindFirstPrinterObject(3); r != nullptr; r = list->FindNextPrinterObject()) {
        const std::u16string printer(FieldText(r->PrinterName, printerlist::kTextChars));
        WCHAR value[MAX_PATH] = {};
        ReadBackupUpdFileLine(printer.c_str(), value, MAX_PATH);
        if (value[0] == 0) continue;
        if (!IsBackupPath(value)) {
            Util().Log(u"BackupUpdFileInfo.ini names %s for printer %s, outside the backup folder; it is left out.",
                       value, printer.c_str());
            continue;
        }
        // In resume mode the map is rebuilt from the list, for filter-3 printers only and only for
        // paths inside the backup folder.
        backupMap_.emplace(printer, value);
    }
}

DWORD CDriverConfig::CleanUpBackupFolder() {
    DWORD status = 0;
    if (BackupListExists()) {
        std::vector<WCHAR> section(kBackupSectionChars, 0);
        if (GetPrivateProfileSectionW(kBackupSection, section.data(), kBackupSectionChars, backupListPath_.c_str()) > 0)
            return 0;
        SetFileAttributesW(backupListPath_.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        if (!DeleteFileW(backupListPath_.c_str())) status = Fail(ErrDeleteFile);
    }
    // The folder is removed even when deleting the list failed; that failure is what is returned.
    if (!backupFolder_.empty()) Util().DeleteFolderRecursive(backupFolder_.c_str());
    return status;
}
