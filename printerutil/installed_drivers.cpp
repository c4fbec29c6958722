// What the spooler already has: installed drivers per environment, the state of
// a printer, stale update files and listed files in the driver directories, the
// installed drivers that the selection replaces. And the move of one install
// list entry to and from the properties of the printer settings page.
#include <memory>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/module_names.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/printer_util_types.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/newer_than_set.h"

using namespace printerutil;

namespace {

// The level-2 drivers of an environment; empty when the spooler cannot list them.
struct DriverList {
    // Holds the spooler's level-2 buffer: the DRIVER_INFO_2W array followed by the strings its
    // pointers refer to, so every record returned by At stays valid only while this block lives.
    std::unique_ptr<BYTE[]> block;
    DWORD count = 0;
    // No bounds check is made here; each caller keeps i below count.
    const DRIVER_INFO_2W* At(DWORD i) const { return reinterpret_cast<const DRIVER_INFO_2W*>(block.get()) + i; }
};

// Uses the two-call pattern: a first call with no buffer only learns the byte size, then a second
// call fills a buffer of that size; false means the list could not be read.
bool ListDrivers(LPCWSTR environment, DriverList& out) {
    DWORD needed = 0, count = 0;
    LPWSTR env = const_cast<LPWSTR>(environment);
    if (!EnumPrinterDriversW(nullptr, env, 2, nullptr, 0, &needed, &count)) {
        // Failing with ERROR_INSUFFICIENT_BUFFER is the expected outcome of the sizing call; any
        // other error ends the listing.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    }
    // A size of zero means the environment has no drivers: the list stays empty with count 0, and
    // this still counts as success.
    if (needed == 0) return true;
    out.block.reset(new (std::nothrow) BYTE[needed]());
    if (!out.block) return false;
    // count is stored only after the filling call succeeds, so a failure here leaves count at 0
    // even though block was allocated.
    if (!EnumPrinterDriversW(nullptr, env, 2, out.block.get(), needed, &needed, &count)) return false;
    out.count = count;
    return true;
}

// The first driver of that name (without regard to case), or null.
const DRIVER_INFO_2W* FindDriver(const DriverList& list, LPCWSTR name) {
    for (DWORD i = 0; i < list.count; ++i) {
        const DRIVER_INFO_2W* driver = list.At(i);
        // Records with a null name are skipped rather than compared.
        if (driver->pName != nullptr && lstrcmpiW(driver->pName, name) == 0) return driver;
    }
    return nullptr;
}

// A null text counts as not containing the character.
bool Contains(LPCWSTR text, char16_t c) { return text != nullptr && std::u16string_view(text).find(c) != std::u16string_view::npos; }

}  // namespace

INT CPrinterUtil::IsDriverInstalled(LPCWSTR driverName, INT* driverVersion) {
    // The version is reset first, so each early return below leaves the caller a 0.
    if (driverVersion != nullptr) *driverVersion = 0;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string environment = site.GetSpoolerEnvironment();
    DriverList list;
    // -2 covers three cases: a null name, a listing that failed, or a name not installed in the
    // site's spooler environment.
    if (driverName == nullptr || !ListDrivers(environment.c_str(), list)) return -2;
    const DRIVER_INFO_2W* driver = FindDriver(list, driverName);
    if (driver == nullptr) return -2;
    // A reported cVersion of 1024 is passed on as 0; any other value is passed through unchanged.
    const INT version = driver->cVersion == 1024 ? 0 : static_cast<INT>(driver->cVersion);
    if (driverVersion != nullptr) *driverVersion = version;

    WCHAR model[520] = {};
    INT state = 0;
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    if (driverSet != nullptr) {
        // With a driver set, GetOldModel fills model, and only its result 5 makes the state 5;
        // without a set, the driver name itself is used as the model.
        state = driverSet->GetOldModel(model, driverName) == 5 ? 5 : 0;
    } else {
        CopyText(model, 520, driverName);
    }
    // When the state is 5, both this return and the next one give 5. When the state is 0, a model
    // outside the driver set stops here with 0, before any set lookup.
    if (IsModelOutsideDriverSet(model) == 1) return state;
    if (state == 5) return 5;
    // A nonzero driver folder mask selects the variant-folder test instead of the plain driver-set
    // test.
    const bool variants = driverSet != nullptr && driverSet->GetDriverFolderMask() != 0;
    const INT inSet = variants ? IsModelInVariantDriverSet(model, version, 1) : IsModelInDriverSet(model, version, 1);
    if (inSet == 0) return 0;
    // dynamic_cast yields null for a proxy that is not the extended type, and the result is then 0
    // rather than a spooler state.
    auto* ops = dynamic_cast<CInstallerOpsProxyEx*>(site.GetInstallerOpsProxy());
    if (ops == nullptr) return 0;
    return ops->GetDriverInstallState(model, driver->pDriverPath, static_cast<DWORD>(version), environment.c_str());
}

// Each of six environment bits is tested. A bit is set in the result when a driver of that name
// with the bit's expected version is installed, and in the update mask when it also compares not
// newer than the set's driver. A null name skips every bit, giving 0.
DWORD CPrinterUtil::CheckInstalledDriversPerEnvironment(LPCWSTR driverName, LPCWSTR versionText,
                                                        DWORD* outUpdateMask) {
    DWORD result = 0, update = 0;
    for (DWORD bit : {1u, 2u, 4u, 8u, 16u, 32u}) {
        WCHAR environment[MAX_PATH] = {};
        INT index = 0, version = 0;
        DWORD running = 0;
        GetEnvironmentNameForBit(bit, environment, &index, &version, &running);
        DriverList list;
        if (driverName == nullptr || !ListDrivers(environment, list)) continue;
        for (DWORD i = 0; i < list.count; ++i) {
            const DRIVER_INFO_2W* driver = list.At(i);
            if (driver->pName == nullptr || lstrcmpiW(driver->pName, driverName) != 0) continue;
            // A driver of the same name but another version does not match, and the scan goes on
            // to later records.
            if (static_cast<INT>(driver->cVersion) != version) continue;
            result |= bit;
            // The environment's driver is brought up to date where it is not
            // newer than the set's (newer_than_set.h).
            if (versionText != nullptr) {
                WCHAR setText[MAX_PATH] = {};
                // setText stays empty when the site has no driver set.
                if (CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo())
                    driverSet->GetModelDriverName(driver->pName, setText, version);
                if (newerthanset::Compare(driver->pName, environment, driver->pDriverPath, setText) <= 0) update |= bit;
            }
            // Only the first matching record of an environment is considered.
            break;
        }
    }
    // ~5u clears bits 1 and 4 from both masks. For example, a raw result of 0x0D (1|4|8) becomes
    // 0x08.
    if (outUpdateMask != nullptr) *outUpdateMask = update & ~5u;
    return result & ~5u;
}

INT CPrinterUtil::QueryPrinterState(LPCWSTR printerName, INT kind, LPWSTR outText) {
    // Reset first, so any failed open or read leaves 0 here as well as in the return value.
    lastQueryResult_ = 0;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE | READ_CONTROL};
    if (printerName == nullptr || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return 0;
    DWORD needed = 0;
    // This call only learns the size, and its failure is ignored: a size of 0 leaves block null,
    // and the check below then returns 0.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::unique_ptr<BYTE[]> block(needed ? new (std::nothrow) BYTE[needed]() : nullptr);
    if (!block || !GetPrinterW(printer, 2, block.get(), needed, &needed)) {
        ClosePrinter(printer);
        return 0;
    }
    // The handle is closed before info is read; info points into block, not into the handle.
    ClosePrinter(printer);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.get());
    auto out = [outText](std::u16string_view text) { CopyText(outText, MAX_PATH, text); };
    INT result = 0;
    switch (kind) {
        case 1:
            // Kind 1 means a printer with no server name, a port without a backslash, and at least
            // one queued job.
            result = (info->pServerName == nullptr || info->pServerName[0] == 0) && !Contains(info->pPortName, u'\\') &&
                     info->cJobs > 0;
            break;
        case 2: result = Contains(info->pPortName, u'\\'); break;
        case 3:
            // Kind 3 needs a non-empty share name, the shared attribute and a printer name without
            // a backslash; only then is the share name written out.
            if (info->pShareName != nullptr && info->pShareName[0] != 0 && (info->Attributes & PRINTER_ATTRIBUTE_SHARED) &&
                !Contains(info->pPrinterName, u'\\')) {
                result = 1;
                out(info->pShareName);
            }
            break;
        case 4:
            if (Contains(info->pPrinterName, u'\\')) {
                result = 1;
                std::u16string server = info->pServerName ? info->pServerName : u"";
                if (server.empty()) {
                    const std::u16string name = info->pPrinterName;
                    const size_t cut = name.find(u'\\', 2);
                    server = name.substr(0, cut);
                }
                out(server.size() >= 2 && server.compare(0, 2, u"\\\\") == 0 ? server.substr(2) : server);
            }
            break;
        // An unknown kind returns 0 and writes nothing.
        default: break;
    }
    lastQueryResult_ = static_cast<DWORD>(result);
    return result;
}

DWORD CPrinterUtil::GetSelectedDriverEntry(INT entry) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    // entry is 1-based here, while the list's install records are 0-based. A missing record still
    // returns 0, like success.
    PrinterListRecord* record = list != nullptr ? list->GetInstallRecord(entry - 1) : nullptr;
    if (record == nullptr) return 0;
    site.SetProperty(u"SelDriverList", record->DriverName);
    site.SetProperty(u"PrinterName", record->PrinterName);
    site.SetProperty(u"PortList", record->PortName);
    if (CInstallerOpsProxy* ops = site.GetInstallerOpsProxy()) ops->ApplyPrinterSharing(record->PortName);
    const std::u16string defaultIndex = Property(u"DEFAULTINDEX");
    // DEFAULTINDEX is 0-based, so "2" checks entry 3. An empty value gives -1, which checks no
    // positive entry.
    const INT index = defaultIndex.empty() ? -1 : _wtoi(defaultIndex.c_str());
    site.SetProperty(u"Check1", entry == index + 1 ? u"1" : u"");

    // The module's version file of the running system's drivers.
    const std::u16string module = Property(u"MODULENAME");
    std::u16string file;
    if (!module.empty()) {
        const OsFacts os = site.GetOsFacts();
        // A driver version number other than 3 uses kVersionFile2. For version 3, the 64-bit file
        // is used on IA64 or x64, and the x86 file otherwise; the module name is formatted into
        // the chosen pattern.
        LPCWSTR pattern = site.GetDriverVersionNumber() != 3 ? modulenames::kVersionFile2
                          : (os.ia64 || os.x64)             ? modulenames::kVersionFile64
                                                            : modulenames::kVersionFileX86;
        file = host::FormatW(pattern, module.c_str());
    }
    // The version stays "0.00" when the driver set is not the extended type. An empty module name
    // passes an empty path.
    WCHAR version[MAX_PATH] = u"0.00";
    if (auto* driverSet = dynamic_cast<CDriverSetInfoEx*>(site.GetDriverSetInfo())) {
        driverSet->GetDriverVersion(file.c_str(), version);
    }
    site.SetProperty(u"SelDriverVer", version);
    // An empty share name in the record means the printer is not shared.
    const bool shared = record->ShareName[0] != 0;
    site.SetProperty(u"SHARING", shared ? u"1" : u"0");
    site.SetProperty(u"SHARENAME", shared ? record->ShareName : u"");
    return 0;
}

INT CPrinterUtil::ApplySelectedDriver(INT entry) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string printer = Property(u"PrinterName");
    const std::u16string port = Property(u"PortList");
    const std::u16string check = Property(u"Check1");
    // This reverses GetSelectedDriverEntry: it turns the 1-based entry into a record index, and 0
    // or less maps to the first record.
    const INT i = entry > 0 ? entry - 1 : 0;
    // Unchecking clears DEFAULTINDEX to -1 only when it pointed at this entry; checking sets it,
    // so entry 3 gives "2". This happens before the record lookup, even when no record is found.
    if (check != u"1") {
        const std::u16string defaultIndex = Property(u"DEFAULTINDEX");
        if (!defaultIndex.empty() && _wtoi(defaultIndex.c_str()) == i) {
            site.SetProperty(u"DEFAULTINDEX", u"-1");
        }
    } else {
        site.SetProperty(u"DEFAULTINDEX", host::FormatW(u"%d", i).c_str());
    }
    CPrinterObjectList* list = site.GetPrinterObjectList();
    PrinterListRecord* record = list != nullptr ? list->GetInstallRecord(i) : nullptr;
    if (record == nullptr) return 1;
    if (Property(u"SHARING") == u"1") {
        CopyText(record->ShareName, printerlist::kTextChars, Property(u"SHARENAME"));
    } else {
        record->ShareName[0] = 0;
        record->NetShare = 0;
    }
    CopyText(record->PrinterName, printerlist::kTextChars, printer);
    CopyText(record->PortName, printerlist::kTextChars, port);
    return 1;
}

ULONGLONG CPrinterUtil::CollectDriverEntries() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    CInstallerOpsProxy* ops = site.GetInstallerOpsProxy();
    if (list == nullptr || ops == nullptr) return 0;
    CStringArray drivers;
    // Distinct driver names are gathered from the records of kinds 2 and 3, and the proxy then
    // reports the total size of their installed files. The result is 0 with no list, no proxy, no
    // names, or a failed collection.
    for (INT proc : {2, 3}) {
        for (PrinterListRecord* record = list->FindFirstPrinterObject(proc); record != nullptr;
             record = list->FindNextPrinterObject()) {
            bool known = false;
            for (INT_PTR i = 0; i < drivers.GetSize() && !known; ++i) {
                // Names are compared case-insensitively, so "ABC" and "abc" count as one driver.
                known = lstrcmpiW(drivers[i].GetString(), record->DriverName) == 0;
            }
            if (!known) drivers.Add(CString(record->DriverName));
        }
    }
    if (drivers.GetSize() == 0) return 0;
    CStringArray files, ids;
    if (!ops->CollectInstalledDriverFiles(&drivers, &files, &ids)) return 0;
    return ops->GetDriverFilesSize(&files, &ids);
}

INT CPrinterUtil::DeleteInstalledUpdFile(INT environmentIndex, PrinterListRecord* record) {
    if (record == nullptr) return 1;
    LPCWSTR environment = u"Windows NT x86";
    LPCWSTR key = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3";
    // Only indexes 0, 4 and 5 pick their own environment; every other index uses Windows NT x86,
    // Version-3.
    if (environmentIndex == 0) {
        environment = u"Windows 4.0";
        key = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers\\Version-0";
    } else if (environmentIndex == 4) {
        environment = u"Windows IA64";
        key = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows IA64\\Drivers\\Version-3";
    } else if (environmentIndex == 5) {
        environment = u"Windows x64";
        key = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
    }
    // Only a driver folder the spooler gave: never a path built from nothing.
    WCHAR folder[MAX_PATH] = {};
    if (!GetPrinterDriverDirectory(folder, environment) || folder[0] == 0) return 1;
    // Index 0 maps to "0\", 1 and 2 map to "2\", and all others map to "3\". For example, index 5
    // gives <driver folder>\3\.
    const std::u16string versionFolder = WithBackslash(folder) +
                                         (environmentIndex == 0 ? u"0\\" : environmentIndex <= 2 ? u"2\\" : u"3\\");

    HKEY driverKey = nullptr;
    const std::u16string path = std::u16string(key) + u"\\" + record->DriverName;
    // A key that cannot be opened returns 1: nothing was removed, and that is not a failure.
    if (CurrentPrinterUtilSite().GetCommonUtil().RegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(),
                                                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, &driverKey) != 0) {
        return 1;
    }
    auto readList = [driverKey](LPCWSTR value) {
        std::vector<std::u16string> entries;
        std::vector<WCHAR> data(32768, 0);
        // The size passed is two characters short of the buffer, so the zero-filled tail always
        // terminates the multi-string, even when the value fills it. Parsing stops at the first
        // empty string.
        DWORD size = static_cast<DWORD>((data.size() - 2) * sizeof(WCHAR));
        DWORD type = 0;
        // A missing or unreadable value yields an empty list.
        if (RegQueryValueExW(driverKey, value, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) != 0) {
            return entries;
        }
        for (const WCHAR* p = data.data(); *p != 0; p += std::u16string_view(p).size() + 1) entries.emplace_back(p);
        return entries;
    };
    // 0 only when the file to remove is there and cannot be deleted.
    INT result = 1;
    std::vector<std::u16string> updates;
    for (const auto& file : readList(u"Dependent Files")) {
        // ".upd" may occur anywhere in the name, not only at its end.
        if (file.find(u".upd") != std::u16string::npos) updates.push_back(file);
    }
    if (!updates.empty()) {
        const std::vector<std::u16string> configFiles = readList(u"Dependent ConfigFiles");
        for (const auto& file : updates) {
            bool isConfig = false;
            for (const auto& config : configFiles) isConfig = isConfig || lstrcmpiW(config.c_str(), file.c_str()) == 0;
            // Files also listed as dependent config files, and names containing an underscore, are
            // never removed.
            if (isConfig || file.find(u'_') != std::u16string::npos) continue;
            const std::u16string target = versionFolder + file;
            if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(target.c_str())) result = 0;
            // Only the first file that survives the filters is handled. When it is absent, the
            // result stays 1.
            break;
        }
    }
    RegCloseKey(driverKey);
    return result;
}

DWORD CPrinterUtil::CleanDriverDirectories() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // Spooler file attributes are reset first, even on systems where the cleanup below is skipped.
    if (CInstallerOpsProxy* ops = site.GetInstallerOpsProxy()) ops->ResetSpoolerFileAttributes();
    const OsFacts os = site.GetOsFacts();
    // Deletion runs only on an NT system that is not a 9x system.
    if (os.version9x != 0 || os.versionNt == 0) return 0;
    CInsCmnLib* library = site.GetInsCmnLib();
    if (library == nullptr) return 0;
    CStringArray names;
    // The returned value is the library's listing result, not the number of files deleted.
    const DWORD listed = library->ListCachedEntries(&names);
    std::vector<std::u16string> folders;
    for (LPCWSTR environment : {u"Windows 4.0", u"Windows NT x86", u"Windows IA64", u"Windows x64"}) {
        WCHAR folder[MAX_PATH] = {};
        // A folder the spooler does not give is skipped, so no deletion ever runs in an empty
        // path.
        if (GetPrinterDriverDirectory(folder, environment) && folder[0] != 0) folders.emplace_back(folder);
    }
    for (const CString& name : names) {
        if (name.IsEmpty()) continue;
        for (const auto& folder : folders) site.GetCommonUtil().DeleteMatchingFiles(folder.c_str(), name.GetString());
    }
    return listed;
}
