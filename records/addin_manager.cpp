// The add-in manager: its paths, the scan of the existing printers' drivers,
// the existence flags and the per-printer question.
#include "records/addin_manager.h"

#include <vector>

#include "core/app_access.h"
#include "core/predicates.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "records/addin_support.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/records_text.h"

using restoredata::System;
using restoredata::Util;

namespace {

void SetAppProperty(LPCWSTR name, LPCWSTR value) {
    if (CPropertyStore* store = AppPropertyStore()) store->SetProperty(name, value);
}

// A "qxadz*.ini" dependent file names the driver's extra add-in file
// ("authinfo" files are not one).
bool IsExtraAddinFile(const std::u16string& name) {
    std::u16string lower = name;
    CharLowerW(lower.data());
    return lower.rfind(u"qxadz", 0) == 0 && lower.find(u"authinfo") == std::u16string::npos &&
           lower.find(u".ini") != std::u16string::npos;
}

}  // namespace

bool IsBareAddinFileName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos && name.find(u"..") == std::u16string::npos;
}

// BuildPaths' status is discarded and g_LastInstallError is put back afterwards, so whatever the
// restore-folder lookup leaves there does not outlast construction. The same status can be had
// later from Init.
CAddinManager::CAddinManager() {
    const DWORD error = g_LastInstallError;  // construction ignores the restore folder's answer
    BuildPaths();
    g_LastInstallError = error;
}

CAddinManager::~CAddinManager() { ClearList(); }

DWORD CAddinManager::BuildPaths() {
    // All three paths are emptied first. When the lookup gives no folder, they stay empty rather
    // than keeping values from an earlier build.
    infoPath_[0] = transPath_[0] = prnPath_[0] = 0;
    WCHAR folder[MAX_PATH] = {};
    const DWORD status = System().GetRestoreFolder(1, MAX_PATH, folder);
    // With no folder the lookup's status is returned and no path is built. A non-zero status can
    // also be returned with paths built, because the status is passed on as it came.
    if (folder[0] == 0) return status;
    const std::u16string base = addindata::WithBackslash(folder);
    const auto build = [&base](WCHAR* path, LPCWSTR name) {
        const std::u16string full = base + name;
        // A path is filled only when folder plus name fits under MAX_PATH; otherwise it stays
        // empty. For example, folder "C:\R" gives base "C:\R\" and info path
        // "C:\R\AddinInfofile.dat".
        if (full.size() < MAX_PATH) lstrcpynW(path, full.c_str(), MAX_PATH);
    };
    build(infoPath_, addinfile::kInfoFileName);
    build(transPath_, addinfile::kTransFileName);
    build(prnPath_, addinfile::kPrnFileName);
    return status;
}

DWORD CAddinManager::Init() {
    const DWORD status = BuildPaths();
    // Emptying recorded_ lets the next scan append every add-in file again, because
    // MatchAddinNames skips only names already in this list.
    recorded_.clear();
    return status;
}

DWORD CAddinManager::ClearList() {
    recorded_.clear();
    return 0;
}

// ---- The scan ---------------------------------------------------------------------------

DWORD CAddinManager::ScanAddins() {
    // found is set by the existing-add-in check or by any scanned printer whose add-ins raise
    // MatchAddinNames' flag. The data files are rebuilt only when GetAddinExist returns 0.
    INT found = 0;
    DWORD result = 0;
    if (GetAddinExist() != 0) {
        found = 1;
    } else {
        // The three data files are emptied before any record is appended, so records of an earlier
        // scan do not mix with this one.
        ResetDataFiles(1);
        CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
        PrinterListRecord* record = list ? list->FindFirstPrinterObject(0) : nullptr;
        // A missing service, list or first record gives a count of 0, and the loop does not run.
        const INT count = record ? list->GetMatchCount() : 0;
        for (INT i = 0; i < count && record != nullptr; ++i) {
            // Records whose NetShare field is 1 are passed over, but the next record is still
            // fetched below.
            if (record->NetShare != 1) {
                const std::u16string driver(FieldText(record->DriverName, printerlist::kTextChars));
                const INT version = record->cVersion;
                TextList names;
                // Only a driver whose enumeration succeeded and yielded at least one ".CPI" name
                // gets an AddinInfofile.dat record and a trans-info pass.
                if (FindDriverAddins(driver.c_str(), names) != 0 && !names.empty()) {
                    WriteAddinInfoFile(driver.c_str(), version, names);
                    INT flag = 0;
                    MatchAddinNames(version, names, &flag);
                    if (flag != 0) found = 1;
                }
            }
            record = list->FindNextPrinterObject();
        }
    }
    // The warning list is shown only when runMode is 0, an add-in was found and services exist; in
    // every other case the result is 0.
    if (CurrentAppServices().runMode == 0 && found != 0 && services_ != nullptr)
        result = services_->ShowAddinWarningList();
    return result;
}

INT CAddinManager::FindDriverAddins(LPCWSTR driverName, TextList& names) {
    // The list is emptied first, so every failing return leaves it empty.
    names.clear();
    DWORD needed = 0, returned = 0;
    // The first call passes no buffer to learn the size. A failure other than
    // ERROR_INSUFFICIENT_BUFFER ends the search, and that error is left as the last error for the
    // caller.
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &returned)) {
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            SetLastError(error);
            return 0;
        }
    }
    // The buffer holds 256 bytes beyond the reported size. If the second call still fails, 0 is
    // returned.
    std::vector<BYTE> block(static_cast<size_t>(needed) + 256, 0);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, block.data(), static_cast<DWORD>(block.size()), &needed,
                             &returned)) {
        names.clear();
        return 0;
    }
    const auto* begin = reinterpret_cast<const WCHAR*>(block.data());
    const auto* end = reinterpret_cast<const WCHAR*>(block.data() + block.size());
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
    // The structures and the strings they point at share the block. begin, end and fit bound every
    // pointer and index to it, so a pointer outside the block is skipped rather than read.
    const size_t fit = block.size() / sizeof(DRIVER_INFO_3W);
    for (DWORD i = 0; i < returned && i < fit; ++i) {
        const DRIVER_INFO_3W& d = drivers[i];
        // Names compare without regard to case. Every driver entry with that name contributes its
        // files, so the same driver in several entries adds to one list.
        if (d.pName == nullptr || driverName == nullptr || _wcsicmp(d.pName, driverName) != 0) continue;
        const WCHAR* p = d.pDependentFiles;
        if (p == nullptr || p < begin || p >= end) continue;
        // pDependentFiles is a list of zero-terminated strings ended by an empty one. The walk
        // stops at that empty string or at the block's end.
        while (p < end && *p != 0) {
            const WCHAR* stop = p;
            while (stop < end && *stop != 0) ++stop;
            if (stop == end) break;  // a string that would reach past the block
            const std::u16string file(p, stop);
            const size_t dot = file.rfind(u'.');
            // Only names whose last extension is ".CPI", in any case, are kept. "A.cpi" is kept;
            // "A.cpi.bak" is not. The function returns 1 even when nothing matched.
            if (dot != std::u16string::npos && _wcsicmp(file.c_str() + dot, u".CPI") == 0)
                Util().AddUniqueFileNameNoCase(file.c_str(), names);
            p = stop + 1;
        }
    }
    return 1;
}

INT CAddinManager::FindAddinInDependentFiles(LPCWSTR driverName, LPWSTR out, DWORD capacity) {
    if (driverName == nullptr || out == nullptr) return 0;
    // Without a drivers key there is no registry path to read, and the result is 0 with out
    // untouched.
    const std::u16string drivers = services_ ? services_->GetDriversRegistryKey() : std::u16string();
    if (drivers.empty()) return 0;
    const std::u16string path = addindata::WithBackslash(drivers) + driverName;
    HKEY key = nullptr;
    // The driver's key is opened with KEY_ALL_ACCESS. If it cannot be opened, nothing is read and
    // 0 is returned.
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    std::vector<BYTE> buffer(65536, 0);
    DWORD type = 0, size = static_cast<DWORD>(buffer.size());
    INT result = 0;
    if (Util().RegQueryValue(key, u"Dependent Files", &type, buffer.data(), &size) == ERROR_SUCCESS && size != 0) {
        const auto* p = reinterpret_cast<const WCHAR*>(buffer.data());
        // size is in bytes and is clipped to the buffer. Twenty bytes give ten characters to walk.
        const auto* end = p + std::min<size_t>(size, buffer.size()) / sizeof(WCHAR);
        while (p < end && *p != 0) {
            const WCHAR* stop = p;
            while (stop < end && *stop != 0) ++stop;
            const std::u16string name(p, stop);
            // The first extra add-in file ends the search whether or not it is copied. A later
            // "qxadz" file is never looked at, and an unusable or too-long first one gives 0.
            if (IsExtraAddinFile(name)) {
                // size() < capacity leaves room for the terminator. With capacity 16, a
                // 15-character name fits and a 16-character one does not.
                if (name.size() < capacity && addindata::UsableName(name)) {
                    lstrcpynW(out, name.c_str(), static_cast<int>(capacity));
                    result = 1;
                }
                break;
            }
            p = stop + 1;
        }
    }
    // The key is closed on every path after a successful open.
    Util().RegCloseKey(key);
    return result;
}

DWORD CAddinManager::MatchAddinNames(INT version, const TextList& names, INT* flag) {
    if (flag != nullptr) *flag = 0;
    for (const auto& name : names) {
        // recorded_ is compared exactly, case included. Each file name is appended once per run
        // even when several printers share it.
        if (std::find(recorded_.begin(), recorded_.end(), name) != recorded_.end()) continue;
        // A failed append leaves the name unrecorded, so a later printer naming the same file
        // tries again.
        if (AppendTransInfo(version, name.c_str()) != 0) continue;
        recorded_.push_back(name);
        // An add-in whose files cannot be carried over is worth the warning.
        WCHAR folder[MAX_PATH] = {};
        GetArchFolder(version, MAX_PATH, folder);
        const std::u16string base = addindata::WithBackslash(folder);
        // The description is read from the version folder. An entry with Flag 0, meaning no files
        // to carry over, raises the flag; the function returns 0 in every case.
        if (flag != nullptr && addindata::ReadDescription(base.c_str(), name.c_str()).Flag == 0) *flag = 1;
    }
    return 0;
}

// ---- The existence flags ---------------------------------------------------------------

DWORD CAddinManager::SetAddinExistProperties() {
    AddinInfoMap map;
    // A damaged AddinInfofile.dat is treated like an empty one, so both properties become "0".
    if (ReadAddinInfoFile(map) == 0) map.clear();
    TextList drivers;
    for (const auto& [driver, entry] : map)
        if (entry.Flag == 0 && (drivers.empty() || drivers.back() != driver)) drivers.push_back(driver);
    SetAppProperty(u"USBADDINEXIST", IsAddinForConnection(1, drivers) == 1 ? u"1" : u"0");
    SetAppProperty(u"IEEE1394ADDINEXIST", IsAddinForConnection(2, drivers) == 1 ? u"1" : u"0");
    return 0;
}

INT CAddinManager::IsAddinForConnection(INT connection, const TextList& names) {
    // Only 1 (USB) and 2 (IEEE 1394) pick a model list; any other connection gives 0.
    if (connection != 1 && connection != 2) return 0;
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    if (driverSet == nullptr) return 0;
    const CStringArray& models = connection == 1 ? driverSet->GetUsbModelList() : driverSet->GetIeee1394ModelList();
    // Every model is compared with every name, without regard to case. The first match returns 1.
    for (INT_PTR i = 0; i < models.GetSize(); ++i)
        for (const auto& name : names)
            if (_wcsicmp(static_cast<LPCWSTR>(models.GetAt(i)), name.c_str()) == 0) return 1;
    return 0;
}

// ---- One printer -----------------------------------------------------------------------

INT CAddinManager::PrinterHasAddins(LPCWSTR printerName) {
    if (printerName == nullptr) {
        Fail(ErrInvalidParameter);
        return 0;
    }
    std::u16string driver;
    HANDLE printer = nullptr;
    // If the printer cannot be opened with PRINTER_ALL_ACCESS, driver stays empty and the lookup
    // below uses the empty key.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) {
        DWORD needed = 0;
        // The sizing call is accepted when it succeeds, reports ERROR_INSUFFICIENT_BUFFER or
        // leaves last error 0. The buffer is at least one PRINTER_INFO_2W in size.
        if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER ||
            GetLastError() == 0) {
            std::vector<BYTE> block(std::max<DWORD>(needed, sizeof(PRINTER_INFO_2W)), 0);
            if (GetPrinterW(printer, 2, block.data(), static_cast<DWORD>(block.size()), &needed)) {
                const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
                if (info->pDriverName != nullptr) driver = info->pDriverName;
            }
        }
        ClosePrinter(printer);
    }
    AddinInfoMap map;
    // A missing data file reads as 1 with an empty map and so gives 0, as does a damaged file.
    if (ReadAddinInfoFile(map) == 0) return 0;
    INT result = 0;
    const auto [first, last] = map.equal_range(driver);
    // Keys are compared exactly, and only the driver's last entry decides. Entries with Flag 1
    // then Flag 0 give 0.
    for (auto it = first; it != last; ++it) result = it->second.Flag == 1 ? 1 : 0;
    return result;
}
