// Printer drivers per environment: which environments still need the driver
// set's driver, the version checks of installed driver files, the copies into
// the spooler's driver folders, the driver copy kept on XP and Server 2003,
// the file lists and sizes of installed drivers, and the environments' names.
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/text_helpers.h"
#include "host/base/cstring.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "records/driver_set_info.h"
#include "spooler/installer_ops.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/newer_than_set.h"
#include "spooler/spooler_access.h"

namespace {

using u16 = std::u16string;

// The size, in characters, of the text buffers that LookupVersion and GetCheckVersion fill, and
// the limit swprintf_s is given in BuildDriverFilePath, so an out buffer there must hold at least
// this many characters.
constexpr DWORD kPathTextChars = 260;
constexpr DWORD kEnvironmentTextChars = 520;  // the caller's buffer of FormatEnvironmentNames
constexpr UINT kDiskFullMessage = 164;
constexpr UINT kFirstEnvironmentString = 250;  // 250 to 254: the names of bits 1, 4, 8, 16, 32

constexpr LPCWSTR kWin40 = u"Windows 4.0";
constexpr LPCWSTR kNtX86 = u"Windows NT x86";
constexpr LPCWSTR kIA64 = u"Windows IA64";
constexpr LPCWSTR kX64 = u"Windows x64";

// The spooler environment of an environment index; null for none.
LPCWSTR EnvironmentOfIndex(INT index) {
    // Indexes 0 and 1024 both mean Windows 4.0, and 1, 2 and 3 all share the NT x86 environment.
    // Any other index, negative ones included, gives null, and the callers treat null as nothing
    // to do.
    switch (index) {
    case 0:
    case 1024: return kWin40;
    case 1:
    case 2:
    case 3: return kNtX86;
    case 4: return kIA64;
    case 5: return kX64;
    default: return nullptr;
    }
}

// The driver-set folder of an environment index; null for none.
LPCWSTR DriverSetFolderOfIndex(INT index) {
    // Valid indexes must stay the same as in EnvironmentOfIndex. Indexes 1 and 2 share a folder,
    // and index 3 has its own folder although its environment is the same as theirs.
    switch (index) {
    case 0:
    case 1024: return u"Win98Me";
    case 1:
    case 2: return u"WinNT40";
    case 3: return u"Win2KVISTA";
    case 4: return u"Win2003VISTA_IA64";
    case 5: return u"Win2003VISTA_X64";
    default: return nullptr;
    }
}

bool IsWin40Index(INT index) { return index == 0 || index == 1024; }

// The text after the last backslash, or the whole text when there is none. For example,
// "C:\d\b.dll" gives "b.dll", and a path that ends in a backslash gives an empty name.
u16 FileNameOf(LPCWSTR path) {
    if (path == nullptr) return {};
    const u16 text = path;
    const size_t slash = text.find_last_of(u'\\');
    return slash == u16::npos ? text : text.substr(slash + 1);
}

// The printer utility's operations; null without one.
CSpoolerPrinterUtil* PrinterUtil() { return SpoolerPrinterUtil(); }

// The environment index of a single bit, as the printer utility numbers them.
INT IndexOfBit(DWORD bit) {
    // The loop counts shifts, so a single bit gives its position: bit 1 gives 0 and bit 8 gives 3.
    // For a mask with several bits it gives the position of the highest bit. This is only the
    // fallback: when a printer utility exists, it is passed the same index to replace.
    INT index = 0;
    for (DWORD b = bit; b > 1; b >>= 1) ++index;
    if (CSpoolerPrinterUtil* util = PrinterUtil()) util->GetEnvironmentIndexForBit(bit, &index);
    return index;
}

u16 DriverDirectory(LPCWSTR environment) {
    // The buffer starts zeroed, so if SpoolerDriverDirectory writes nothing the result is an empty
    // string. CopyDriverFilesForEnvironment stops on that empty string.
    WCHAR path[MAX_PATH] = {};
    SpoolerDriverDirectory(environment, path);
    return path;
}

// INSTALLDIR's driver-set folder of an environment index, with a backslash.
u16 InstalledDriverSetFolder(INT index) {
    LPCWSTR folder = DriverSetFolderOfIndex(index);
    if (folder == nullptr) return {};
    // The INSTALLDIR property goes through WithBackslash, then the folder name and a final
    // backslash are appended. An index with no folder gives an empty string instead.
    return WithBackslash(SpoolerProperty(u"INSTALLDIR")) + folder + u"\\";
}

// The driver set's version entry of a driver for a driver version (-1: the
// running environment): -1 none, 0 an entry beginning with "P", 1 another.
INT LookupVersion(LPCWSTR driver, LPWSTR text, INT driverVersion) {
    // The text is cleared first, so a caller without a driver set gets both -1 and an empty
    // version text.
    text[0] = 0;
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    return driverSet ? driverSet->GetModelDriverName(driver, text, driverVersion) : -1;
}

int CompareFileVersionText(LPCWSTR file, LPCWSTR version) {
    CCommonUtil* util = CurrentAppServices().commonUtil;
    // With no common utility every comparison reads as -1, so DecideDriverVersion treats the file
    // as older than the version it is given.
    return util ? util->CompareFileVersion(file, version, 0) : -1;
}

// One listing of an environment's drivers: the spooler's two calls.
struct DriverListing {
    std::vector<BYTE> buffer;
    DWORD count = 0;
    // The spooler's error is set again before return, so the caller can still read it with
    // GetLastError.
    bool sizingFailed = false;  // the first call failed with another error than 122 (error kept)
    bool failed = false;        // sizingFailed, or the second call failed
};

DriverListing ListDrivers(LPCWSTR environment, DWORD level, DWORD extra = 0) {
    DriverListing list;
    DWORD needed = 0, returned = 0;
    LPWSTR env = const_cast<LPWSTR>(environment);
    // A successful call with no buffer means there are no drivers. The listing then has count 0
    // and no failure flags.
    if (EnumPrinterDriversW(nullptr, env, level, nullptr, 0, &needed, &returned)) return list;  // none
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        SetLastError(error);
        list.sizingFailed = list.failed = true;
        return list;
    }
    // The buffer is zero-filled and is `extra` bytes larger than the spooler asked for.
    // CollectInstalledDriverFiles asks for 256 extra bytes.
    list.buffer.assign(needed + extra, 0);
    if (!EnumPrinterDriversW(nullptr, env, level, list.buffer.data(), static_cast<DWORD>(list.buffer.size()), &needed,
                             &returned)) {
        // After a failed second call the buffer is empty and count is 0, so loops over the entries
        // run zero times. sizingFailed stays false, which lets CollectInstalledDriverFiles tell
        // the two failures apart.
        list.failed = true;
        list.buffer.clear();
        return list;
    }
    // The records sit at the front of the buffer, and the strings they point to lie in the same
    // buffer. A pointer read from an entry is valid only while the listing lives.
    list.count = returned;
    return list;
}

// The level-2 record of a printer's driver into *record (from the global
// heap; an earlier block there is freed): 1, or 0 with the spooler's error.
INT FetchDriverInfo2(HANDLE printer, LPBYTE* record, LPCWSTR environment) {
    // A null record returns 0 without calling the spooler or touching the last error.
    if (record == nullptr) return 0;
    LPWSTR env = const_cast<LPWSTR>(environment);
    DWORD needed = 0;
    // The first call offers a size of 0 with whatever block is already in *record. A success here
    // returns 1 and leaves that block as it is.
    if (GetPrinterDriverW(printer, env, 2, *record, 0, &needed)) return 1;
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        SetLastError(error);
        return 0;
    }
    // The earlier block is freed before the new allocation. If GPTR allocation fails, *record is
    // null, 0 is returned and the old record is gone.
    if (*record != nullptr) GlobalFree(*record);
    *record = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
    if (*record == nullptr) return 0;
    // If this second call fails, the new block stays in *record, and the caller still has to free
    // it.
    return GetPrinterDriverW(printer, env, 2, *record, needed, &needed) ? 1 : 0;
}

// CheckDriverFileVersion and GetDriverInstallState: one decision over two
// comparisons, of the driver file's version resource (the generic body) or
// by the rule of newer_than_set.h (the product's).
template <class Compare>
INT DecideDriverVersion(LPCWSTR driver, LPCWSTR file, INT mode, Compare compare) {
    WCHAR text[kPathTextChars] = {};
    // The set's version text is read for the running environment (-1). The first comparison always
    // happens, even when there is no entry and the text is empty.
    const INT lookup = LookupVersion(driver, text, -1);
    INT answer = compare(file, text);
    // The results are: the file is newer than the set, -1; equal, or no entry, 0; a non-"P" entry,
    // 1 in mode 2 and 2 otherwise; a "P" entry, compared again against the set's check version,
    // where a lower file gives -2 in mode 2 and 0 otherwise, and anything else gives 1 or 2.
    if (answer > 0) return -1;
    if (answer == 0 || lookup == -1) return 0;
    if (lookup == 1) return mode == 2 ? 1 : 2;
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    text[0] = 0;
    if (driverSet != nullptr) driverSet->GetCheckVersion(text);
    answer = compare(file, text);
    if (answer < 0) return mode == 2 ? -2 : 0;
    return mode == 2 ? 1 : 2;
}

}  // namespace

// ---- environments that need the driver ---------------------------------------------------

DWORD CInstallerOps::GetOutdatedDriverEnvironments(LPCWSTR printer, void** driverInfo, DWORD* mask) {
    // ADDDRIVERLEVEL is read as a decimal number by _wtoi. A missing or non-numeric value gives 0,
    // which masks both results to nothing.
    const DWORD allowed = static_cast<DWORD>(_wtoi(SpoolerProperty(u"ADDDRIVERLEVEL").c_str()));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (printer == nullptr || !OpenPrinterW(const_cast<LPWSTR>(printer), &handle, &defaults)) return 0;
    LPBYTE own = nullptr;
    // When the caller passes driverInfo, the record is fetched into it and left there for the
    // caller, replacing any earlier block. Otherwise `own` holds it until it is freed below.
    LPBYTE* record = driverInfo ? reinterpret_cast<LPBYTE*>(driverInfo) : &own;
    const INT fetched = FetchDriverInfo2(handle, record, nullptr);
    // The printer handle is only needed for the fetch. The driver name is copied into driverName
    // before `own` is freed, so nothing later points into the freed block.
    ClosePrinter(handle);
    u16 driverName;
    if (fetched && *record != nullptr) {
        LPCWSTR name = reinterpret_cast<DRIVER_INFO_2W*>(*record)->pName;
        driverName = name ? name : u"";
    }
    if (own != nullptr) GlobalFree(own);
    if (!fetched || driverName.empty()) return 0;

    DWORD installed = 0, outdated = 0;
    INT answer = 0;
    // If the NT x86 listing fails, the whole call fails and *mask is cleared. If the IA64 or x64
    // listing fails, only the loop stops, and the bits already found are kept.
    for (LPCWSTR environment : {kNtX86, kIA64, kX64}) {
        DriverListing list = ListDrivers(environment, 2);
        if (list.failed) {
            if (environment != kNtX86) break;
            if (mask != nullptr) *mask = 0;
            return 0;
        }
        auto* entries = reinterpret_cast<DRIVER_INFO_2W*>(list.buffer.data());
        for (DWORD i = 0; i < list.count; ++i) {
            const DRIVER_INFO_2W& entry = entries[i];
            if (entry.pName == nullptr || lstrcmpiW(entry.pName, driverName.c_str()) != 0) continue;
            WCHAR text[kPathTextChars] = {};
            // `answer` is not reset for each entry. When the lookup finds no version, the previous
            // matching entry's result is used, or 0 if there was none.
            if (LookupVersion(driverName.c_str(), text, static_cast<INT>(entry.cVersion)) >= 0) {
                answer = newerthanset::Compare(entry.pName, entry.pEnvironment, entry.pDriverPath, text);
            }
            DWORD bit = 0;
            if (environment == kNtX86) {
                // On NT x86, versions 3 to 31 give the bit 1 << cVersion, so version 3 gives bit
                // 8. Versions 2 and below set no bit.
                if (entry.cVersion > 2 && entry.cVersion != 1024 && entry.cVersion < 32) bit = 1u << entry.cVersion;
            } else if (entry.cVersion == 3) {
                // IA64 and x64 count only version-3 drivers.
                bit = environment == kIA64 ? envbits::kIA64 : envbits::kX64;
            }
            installed |= bit;
            // A driver counts as outdated when the comparison is 0 or below, that is, when the
            // installed driver is not newer than the set's.
            if (answer <= 0) outdated |= bit;
        }
    }
    if (mask != nullptr) *mask = installed & allowed;
    return outdated & allowed;
}

DWORD CInstallerOps::FilterInstallEnvironments(LPCWSTR driver, DWORD mask) {
    if (driver == nullptr) return mask;
    INT answer = 0;
    // The loop walks the unchanged copy, so clearing bits in `mask` does not change which bits are
    // visited.
    const DWORD examined = mask;
    for (DWORD bit = 1; bit <= envbits::kX64; bit <<= 1) {
        if ((examined & bit) == 0) continue;
        const INT index = IndexOfBit(bit);
        // A bit whose index is 1 is left in the mask without being examined.
        if (index == 1) continue;
        LPCWSTR environment = EnvironmentOfIndex(index);
        if (environment == nullptr) continue;
        DriverListing list = ListDrivers(environment, 2);
        // A failed listing stops the walk. Bits cleared before that stay cleared, and later bits
        // stay set.
        if (list.failed) break;
        auto* entries = reinterpret_cast<DRIVER_INFO_2W*>(list.buffer.data());
        for (DWORD i = 0; i < list.count; ++i) {
            const DRIVER_INFO_2W& entry = entries[i];
            if (entry.pName == nullptr || lstrcmpiW(entry.pName, driver) != 0) continue;
            WCHAR text[kPathTextChars] = {};
            if (LookupVersion(driver, text, static_cast<INT>(entry.cVersion)) >= 0)
                answer = newerthanset::Compare(entry.pName, entry.pEnvironment, entry.pDriverPath, text);
            // Only entries newer than the set remove a bit. As above, `answer` carries over from
            // an earlier entry when the lookup finds no version.
            if (answer <= 0) continue;
            // Each version clears its own bit. Version 3 is mapped by the index of the bit being
            // examined, so the x86, IA64 and x64 listings each clear only their own bit.
            if (entry.cVersion == 0 || entry.cVersion == 1024) mask &= ~envbits::kWin40;
            else if (entry.cVersion == 2) mask &= ~envbits::kNtX86V2;
            else if (entry.cVersion == 3 && index == 3) mask &= ~envbits::kNtX86V3;
            else if (entry.cVersion == 3 && index == 4) mask &= ~envbits::kIA64;
            else if (entry.cVersion == 3 && index == 5) mask &= ~envbits::kX64;
        }
    }
    return mask;
}

// ---- version checks ------------------------------------------------------------------------

INT CInstallerOps::CheckDriverFileVersion(LPCWSTR driver, LPCWSTR file, INT mode) {
    // This applies the same decision as GetDriverInstallState, but compares the file's version
    // resource instead of using the newer_than_set rule.
    return DecideDriverVersion(driver, file, mode, [](LPCWSTR f, LPCWSTR v) { return CompareFileVersionText(f, v); });
}

INT CInstallerOpsEx::GetDriverInstallState(LPCWSTR driver, LPCWSTR file, DWORD mode, LPCWSTR environment) {
    return DecideDriverVersion(driver, file, static_cast<INT>(mode), [driver, environment](LPCWSTR f, LPCWSTR v) {
        return newerthanset::Compare(driver, environment, f, v);
    });
}

DWORD CInstallerOpsEx::CreateVolatileMachineKey(LPCWSTR subkey) {
    if (subkey == nullptr) return 0;
    HKEY key = nullptr;
    // A volatile key does not survive a restart. An existing key is opened rather than failing, so
    // either case returns 1. The 64-bit registry view is asked for explicitly.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE | KEY_WOW64_64KEY,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    RegCloseKey(key);
    return 1;
}

// ---- driver files in the spooler's folders -------------------------------------------------

void CInstallerOps::BuildDriverFilePath(LPWSTR out, LPCWSTR file) {
    if (out == nullptr) return;
    // A null file name gives the driver directory followed by a backslash.
    swprintf_s(out, kPathTextChars, u"%s\\%s", DriverDirectory(nullptr).c_str(), file ? file : u"");
}

INT CInstallerOps::CopyDriverFilesForEnvironment(INT index) {
    LPCWSTR environment = EnvironmentOfIndex(index);
    if (environment == nullptr) return 0;
    const u16 folder = InstalledDriverSetFolder(index);
    const u16 target = DriverDirectory(environment);
    if (target.empty()) return 0;
    CSpoolerPrinterUtil* util = PrinterUtil();
    // Without a printer utility nothing is copied and the copy counts as success (1). The result
    // is 0 only when the environment, the driver directory or the main copy is missing or fails.
    INT result = util ? util->CopyFilesExceptInfAndCat(folder.c_str(), target.c_str()) : 1;
    if (result == 0) return 0;
    // Windows 4.0 also copies the set's Color subfolder, and that copy's result is returned. The
    // other environments get the ICC profiles instead, and that result is ignored.
    if (IsWin40Index(index)) {
        if (util) result = util->CopyFilesExceptInfAndCat((folder + u"Color\\").c_str(), target.c_str());
    } else {
        InstallSpoolerColorFiles(index, environment);
    }
    return result;
}

DWORD CInstallerOps::CopyVariantFilesForEnvironment(INT index, LPCWSTR model, DWORD flag) {
    LPCWSTR environment = EnvironmentOfIndex(index);
    if (environment == nullptr) return 0;
    const u16 folder = InstalledDriverSetFolder(index);
    // Only flag 1 passes the environment's driver directory. Any other flag passes a null
    // destination.
    const u16 target = flag == 1 ? DriverDirectory(environment) : u16();
    LPCWSTR destination = flag == 1 ? target.c_str() : nullptr;
    CSpoolerPrinterUtil* util = PrinterUtil();
    if (util == nullptr) return 1;
    // Windows 4.0 is passed as version 0. Every other index is passed as its own number.
    const INT version = IsWin40Index(index) ? 0 : index;
    INT result = util->CopyModelDestinationFiles(folder.c_str(), version, model, destination);
    if (IsWin40Index(index) && result != 0)
        result = util->CopyModelDestinationFiles((folder + u"Color\\").c_str(), version, model, destination);
    return static_cast<DWORD>(result);
}

DWORD CInstallerOps::InstallSpoolerColorFiles(INT index, LPCWSTR environment) {
    // Only indexes 3 to 5 take part, and any other index returns 0.
    if (index < 3 || index > 5) return 0;
    CCommonUtil* util = CurrentAppServices().commonUtil;
    if (util == nullptr) return 0;
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const u16 colour = WithBackslash(system) + u"SPOOL\\DRIVERS\\COLOR\\";
    // Files matching *.icc are handled between the environment's driver directory and the system's
    // SPOOL\DRIVERS\COLOR folder.
    return util->CopyMatchingFiles(DriverDirectory(environment).c_str(), colour.c_str(), u"*.icc");
}

// ---- installed drivers' files ----------------------------------------------------------------

INT CInstallerOps::CollectInstalledDriverFiles(const CStringArray* drivers, CStringArray* files, CStringArray* ids) {
    if (drivers == nullptr || files == nullptr || ids == nullptr) return 0;
    files->RemoveAll();
    ids->RemoveAll();
    // This lists level-6 records for the spooler's current environment, with 256 spare bytes.
    DriverListing list = ListDrivers(nullptr, 6, 256);
    if (list.sizingFailed) return 0;
    if (list.failed) {
        files->RemoveAll();
        ids->RemoveAll();
        return 0;
    }
    CCommonUtil* util = CurrentAppServices().commonUtil;
    // File names are added without duplicates. With a common utility, AddUniqueFileName decides
    // what counts as a duplicate. Without one, names are compared exactly by their last path part.
    auto add = [&](LPCWSTR path) {
        if (path == nullptr) return;
        if (util != nullptr) {
            util->AddUniqueFileName(path, *files);
            return;
        }
        const u16 name = FileNameOf(path);
        for (INT_PTR i = 0; i < files->GetSize(); ++i)
            if (files->GetAt(i).Str() == name) return;
        files->Add(CString(name));
    };
    const BYTE* end = list.buffer.data() + list.buffer.size();
    auto* entries = reinterpret_cast<DRIVER_INFO_6W*>(list.buffer.data());
    for (DWORD i = 0; i < list.count; ++i) {
        const DRIVER_INFO_6W& entry = entries[i];
        // Drivers of version 2 and below are skipped, and so is any record without a name.
        if (entry.cVersion <= 2 || entry.pName == nullptr) continue;
        bool wanted = false;
        for (INT_PTR n = 0; n < drivers->GetSize() && !wanted; ++n)
            wanted = lstrcmpiW(entry.pName, drivers->GetAt(n).Str().c_str()) == 0;
        if (!wanted) continue;
        // The dependent files: names each ended by a zero, an empty name last;
        // the walk never leaves the returned buffer.
        for (LPCWSTR name = entry.pDependentFiles; name != nullptr;) {
            const auto* bytes = reinterpret_cast<const BYTE*>(name);
            // For example, "a.dll\0b.dll\0\0" adds a.dll and then b.dll. The walk stops early at
            // any name that starts outside the buffer or runs to its end unterminated.
            if (bytes < list.buffer.data() || bytes + sizeof(WCHAR) > end || *name == 0) break;
            size_t length = 0;
            while (reinterpret_cast<const BYTE*>(name + length + 1) <= end && name[length] != 0) ++length;
            if (reinterpret_cast<const BYTE*>(name + length + 1) > end) break;
            add(name);
            name += length + 1;
        }
        add(entry.pConfigFile);
        add(entry.pDataFile);
        add(entry.pDriverPath);
        add(entry.pHelpFile);
        // One ID is added for each matched driver record, and it is empty when the record has
        // none. IDs can repeat, while file names are deduplicated.
        ids->Add(CString(entry.pszHardwareID ? entry.pszHardwareID : u""));
    }
    return 1;
}

ULONGLONG CInstallerOps::GetDriverFilesSize(const CStringArray* files, const CStringArray* hardwareIds) {
    const u16 directory = WithBackslash(DriverDirectory(nullptr));
    CSpoolerPrinterUtil* util = PrinterUtil();
    if (util == nullptr) return 0;
    const CStringArray none;
    // The total is the size of the listed files in the "3" subfolder plus the folder size for the
    // hardware IDs. A null array counts as empty.
    ULONGLONG total = util->SumFileSizes((directory + u"3\\").c_str(), files ? *files : none);
    total += util->GetFolderSize(directory.c_str(), hardwareIds ? *hardwareIds : none);
    return total;
}

DWORD CInstallerOps::FormatEnvironmentNames(DWORD mask, LPWSTR out) {
    if (out == nullptr) return 0;
    out[0] = 0;
    // When no single bit is set, the result is 0 with an empty string.
    if ((mask & envbits::kSingleMask) == 0) return 0;
    u16 text;
    const DWORD bits[] = {envbits::kWin40, envbits::kNtX86V2, envbits::kNtX86V3, envbits::kIA64, envbits::kX64};
    // Names are joined in fixed bit order. For example, the kWin40 and kX64 bits give string 250,
    // then ", ", then string 254.
    for (UINT i = 0; i < 5; ++i) {
        if ((mask & bits[i]) == 0) continue;
        if (!text.empty()) text += u", ";
        text += SpoolerString(kFirstEnvironmentString + i);
    }
    // The text is cut to 520 characters, the terminator included.
    lstrcpynW(out, text.c_str(), kEnvironmentTextChars);
    return 1;
}

// ---- the proxy's driver operations ---------------------------------------------------------

INT CInstallerOpsProxy::GetPrinterDriverInfo2(HANDLE printer, LPBYTE* driverRecord, LPCWSTR environment) {
    return FetchDriverInfo2(printer, driverRecord, environment);
}

INT CInstallerOpsProxy::SupportsIA64Environment() {
    WCHAR directory[MAX_PATH] = {};
    // Support means only that the spooler gives a driver directory for the environment.
    return SpoolerDriverDirectory(kIA64, directory) ? 1 : 0;
}

INT CInstallerOpsProxy::SupportsX64Environment() {
    WCHAR directory[MAX_PATH] = {};
    return SpoolerDriverDirectory(kX64, directory) ? 1 : 0;
}

INT CInstallerOpsProxy::CopyDriverFilesToSpooler(DRIVER_INFO_6W* driver) {
    CSystemInfo& system = SpoolerSystemInfo();
    // On other systems nothing is copied, and the call reports success.
    if (!system.IsWinXP() && !system.IsWin2003()) return 1;
    if (driver == nullptr) return 1;
    const u16 directory = WithBackslash(DriverDirectory(nullptr));
    const u16 source = directory + u"3";

    // The folder is named after the last part of the hardware ID. A name that
    // would not be a folder of its own beside "3" keeps no copy.
    u16 name = FileNameOf(driver->pszHardwareID);
    for (auto& ch : name)
        if (ch == u'-' || ch == u' ' || ch == u'/' || ch == u'(' || ch == u')') ch = u'_';
    if (name.empty() || name == u"." || name == u".." || name.find(u':') != u16::npos) return 1;
    const u16 target = directory + name;

    std::vector<u16> names;
    auto list = [&](LPCWSTR path) {
        u16 file = FileNameOf(path);
        if (!file.empty()) names.push_back(file);
    };
    for (LPCWSTR dependent = driver->pDependentFiles; dependent != nullptr && *dependent != 0;
         dependent += lstrlenW(dependent) + 1)
        list(dependent);
    list(driver->pDriverPath);
    list(driver->pConfigFile);
    list(driver->pHelpFile);
    list(driver->pDataFile);

    // An existing folder is reused. Any creation error other than a full disk skips the copy and
    // still returns 1.
    if (!CreateDirectoryW(target.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_DISK_FULL) {
            SpoolerLog(host::FormatW(u"*** ERROR : The folder %s could not be made: %s", target, SystemErrorText(error)));
            SpoolerShowMessage(kDiskFullMessage, nullptr);
            return 0;
        }
        if (error != ERROR_ALREADY_EXISTS) return 1;
    }
    for (const u16& file : names) {
        const u16 from = host::FormatW(u"%s\\%s", source.c_str(), file.c_str());
        const u16 to = host::FormatW(u"%s\\%s", target.c_str(), file.c_str());
        // Each copy overwrites its target. Only a full disk stops the loop; other failures skip
        // that file.
        if (CopyFileW(from.c_str(), to.c_str(), FALSE) || GetLastError() != ERROR_DISK_FULL) continue;
        SpoolerLog(FailedCopyLine(file, target, ERROR_DISK_FULL));
        SpoolerShowMessage(kDiskFullMessage, nullptr);
        // The rollback tries to delete every listed name, including the ones not yet copied, and
        // then removes the folder.
        for (const u16& listed : names) DeleteFileW(host::FormatW(u"%s\\%s", target.c_str(), listed.c_str()).c_str());
        RemoveDirectoryW(target.c_str());
        return 0;
    }
    return 1;
}
