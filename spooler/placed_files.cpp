// The installation's record of the files it placed, and the one rule of which
// file wins when the driver set's file meets one already there (placed_files.h).
#include "spooler/placed_files.h"

#include <algorithm>
#include <cstdio>

#include "core/whole_file.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/newer_file.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "records/driver_set_info.h"
#include "spooler/inscmn_lib.h"
#include "spooler/inscmn_table.h"
#include "spooler/spooler_access.h"

namespace placedfiles {
namespace {

using u16 = std::u16string;

// Keeps a per-product registry record of the installed driver files this driver set placed: each
// file's path, the set's version or DriverVer date, and a content digest. The record also decides
// whether one driver's files may be placed. PlacedFiles loads the record once and adds entries
// through Record. DriverFiles pairs each model file's source beside the INF with its installed
// copy in the version folder, and lists every other driver of that folder with its file names.
// Refuses, PlaceOwnCopies and Record then use one PlacedFiles. A file counts as the set's only
// while its bytes still match the recorded digest.
constexpr char16_t kRecordKey[] = u"SOFTWARE\\Ordal\\%s\\PlacedFiles";
constexpr DWORD kValueChars = 128;

bool Exists(const u16& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A file unreadable on either side counts as different, since both reads must succeed before the
// bytes are compared.
bool SameBytes(const u16& a, const u16& b) {
    std::vector<BYTE> first, second;
    return ReadWholeFile(a.c_str(), first) == 0 && ReadWholeFile(b.c_str(), second) == 0 && first == second;
}

u16 NameOf(const u16& path) { return path.substr(path.find_last_of(u"\\/") + 1); }

// "mm/dd/yyyy" → yyyymmdd; 0 for anything else.
DWORD PackedDate(const u16& text) {
    // The year is not checked and days are not matched to months. Packing year, month and day in
    // decimal order lets a plain integer comparison order dates.
    unsigned month = 0, day = 0, year = 0;
    if (std::sscanf(host::U8(text).c_str(), "%u/%u/%u", &month, &day, &year) != 3 || month == 0 || month > 12 ||
        day == 0 || day > 31)
        return 0;
    return year * 10000 + month * 100 + day;
}

}  // namespace

SetVersion SetVersionOf(LPCWSTR infPath, const InsCmnDriverRecord& model) {
    WCHAR text[kValueChars] = {};
    GetPrivateProfileStringW(u"Version", u"DriverVer", u"", text, kValueChars, infPath);
    const u16 value = text;
    // The date is the DriverVer text before the first comma (all of it without a comma); an
    // unreadable date gives 0.
    return SetVersion{model.dwlDriverVersion, PackedDate(value.substr(0, value.find(u',')))};
}

int CompareSetVersions(const SetVersion& a, const SetVersion& b) {
    // Versions decide only when both are nonzero; otherwise dates decide, so two sets with no
    // version or date compare equal.
    if (a.version != 0 && b.version != 0) return a.version == b.version ? 0 : a.version > b.version ? 1 : -1;
    return a.date == b.date ? 0 : a.date > b.date ? 1 : -1;
}

std::u16string SetVersionText(const SetVersion& set) {
    if (set.version != 0)
        return host::FormatW(u"%u.%u.%u.%u", static_cast<unsigned>(set.version >> 48 & 0xFFFF),
                             static_cast<unsigned>(set.version >> 32 & 0xFFFF),
                             static_cast<unsigned>(set.version >> 16 & 0xFFFF),
                             static_cast<unsigned>(set.version & 0xFFFF));
    // Without a version the date is printed year-month-day, so a 0 date prints as 0000-00-00.
    return host::FormatW(u"%04u-%02u-%02u", set.date / 10000, set.date / 100 % 100, set.date % 100);
}

std::u16string StoredText(const SetVersion& set) {
    // The format is 16 hex digits, a comma and the decimal date; FromStoredText reads it back, and
    // unreadable text gives zeros.
    return host::FormatW(u"%016llX,%u", static_cast<unsigned long long>(set.version), static_cast<unsigned>(set.date));
}

SetVersion FromStoredText(const std::u16string& text) {
    SetVersion set;
    unsigned long long version = 0;
    unsigned date = 0;
    if (std::sscanf(host::U8(text).c_str(), "%llx,%u", &version, &date) == 2) {
        set.version = version;
        set.date = date;
    }
    return set;
}

std::u16string DigestOf(const std::u16string& path) {
    std::vector<BYTE> bytes;
    if (ReadWholeFile(path.c_str(), bytes) != 0) return u"";
    // A 64-bit FNV-1a hash of the bytes with the length appended. An unreadable file gives "",
    // which Owns and Record treat as no digest. An empty file still gets a digest.
    unsigned long long hash = 0xCBF29CE484222325ULL;
    for (BYTE b : bytes) hash = (hash ^ b) * 0x100000001B3ULL;
    return host::FormatW(u"%016llX:%llu", hash, static_cast<unsigned long long>(bytes.size()));
}

// ---- the record ------------------------------------------------------------------------

PlacedFiles::PlacedFiles() {
    // Without PRODUCT key_ stays empty and Record never writes. kept_ turns true as soon as the
    // key opens, even when it is empty, which ends OwnerOf's fallback.
    const u16 product = SpoolerProperty(u"PRODUCT");
    if (product.empty()) return;
    key_ = host::FormatW(kRecordKey, product.c_str());
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    kept_ = true;
    for (DWORD index = 0;; ++index) {
        WCHAR name[MAX_PATH + 1] = {}, data[kValueChars] = {};
        // One character of the zeroed buffer stays free for the terminator. Values with a name or
        // data too long for the buffers return ERROR_MORE_DATA and are skipped.
        DWORD nameChars = MAX_PATH + 1, dataBytes = sizeof data - sizeof(WCHAR), type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type,
                                             reinterpret_cast<LPBYTE>(data), &dataBytes);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        const u16 value = data;
        const size_t bar = value.find(u'|');
        if (bar == u16::npos) continue;
        // Values read stored-version|digest; names are upper-cased here and in lookups so paths
        // match regardless of case.
        entries_[host::ToUpper(name)] = Entry{FromStoredText(value.substr(0, bar)), value.substr(bar + 1)};
    }
    RegCloseKey(key);
}

// A recorded file whose digest now differs or cannot be read was changed after placement and is no
// longer the set's. A match fills placedBy and is OwnOfNewerSet only when this set is known and
// the recorded placer compares higher.
Ownership PlacedFiles::Owns(const std::u16string& path, const SetVersion& set, SetVersion* placedBy) const {
    const auto found = entries_.find(host::ToUpper(path));
    if (found == entries_.end()) return Ownership::NotOwn;
    const u16 digest = DigestOf(path);
    if (digest.empty() || digest != found->second.digest) return Ownership::NotOwn;
    if (placedBy != nullptr) *placedBy = found->second.placedBy;
    const bool known = set.version != 0 || set.date != 0;
    return known && CompareSetVersions(found->second.placedBy, set) > 0 ? Ownership::OwnOfNewerSet : Ownership::Own;
}

// Memory and kept_ change only after the registry write succeeds, so the in-memory record stays a
// subset of the registry's.
void PlacedFiles::Record(const std::u16string& path, const SetVersion& set) {
    const u16 digest = DigestOf(path);
    if (key_.empty() || digest.empty()) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const u16 value = StoredText(set) + u"|" + digest;
    const u16 name = host::ToUpper(path);
    if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS) {
        entries_[name] = Entry{set, digest};
        kept_ = true;
    }
    RegCloseKey(key);
}

// ---- one driver's files ----------------------------------------------------------------

DriverFiles::DriverFiles(LPCWSTR infPath, const InsCmnDriverRecord& model) {
    // Files come from the model's four single files and its dependent list, deduplicated by bare
    // name. The installed copy is directory\cVersion\name. Without an environment or driver
    // directory the object keeps no files and no other drivers.
    set_ = SetVersionOf(infPath, model);
    driver_ = model.pName != nullptr ? model.pName : u"";
    const u16 inf = infPath;
    const u16 from = inf.substr(0, inf.find_last_of(u'\\') + 1);
    WCHAR directory[MAX_PATH] = {};
    if (model.pEnvironment == nullptr || SpoolerDriverDirectory(model.pEnvironment, directory) == 0 ||
        directory[0] == 0)
        return;
    const u16 folder = host::FormatW(u"%s\\%u\\", directory, static_cast<unsigned>(model.cVersion));
    auto add = [&](LPCWSTR name) {
        if (name == nullptr || *name == 0) return;
        const u16 bare = NameOf(name);
        for (const File& file : files_)
            if (host::EqualNoCase(file.name, bare)) return;
        files_.push_back({from + bare, folder + bare, bare});
    };
    for (LPCWSTR name : {model.pDriverPath, model.pDataFile, model.pConfigFile, model.pHelpFile}) add(name);
    for (LPCWSTR name = model.pDependentFiles; name != nullptr && *name != 0; name += lstrlenW(name) + 1) add(name);

    // The other drivers of the same version folder, with their files.
    LPWSTR environment = const_cast<LPWSTR>(model.pEnvironment);
    DWORD needed = 0, returned = 0;
    const DWORD error = GetLastError();
    EnumPrinterDriversW(nullptr, environment, 6, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    // Each other driver of the same version folder keeps its bare file names and whether the set
    // maps it to a model; the enumeration's change to the last error is undone afterwards.
    if (needed != 0 && EnumPrinterDriversW(nullptr, environment, 6, buffer.data(), needed, &needed, &returned)) {
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            const DRIVER_INFO_6W& other = drivers[i];
            if (other.pName == nullptr || other.cVersion != model.cVersion || host::EqualNoCase(other.pName, driver_))
                continue;
            Other entry{other.pName, {}, false, other.dwlDriverVersion};
            WCHAR text[MAX_PATH] = {};
            entry.setsModel = driverSet != nullptr && driverSet->GetModelDriverName(other.pName, text, -1) >= 0;
            for (LPCWSTR path : {other.pDriverPath, other.pDataFile, other.pConfigFile, other.pHelpFile})
                if (path != nullptr && *path != 0) entry.files.push_back(NameOf(path));
            for (LPCWSTR path = other.pDependentFiles; path != nullptr && *path != 0; path += lstrlenW(path) + 1)
                entry.files.push_back(NameOf(path));
            others_.push_back(std::move(entry));
        }
    }
    SetLastError(error);
}

bool DriverFiles::Lists(const Other& other, const std::u16string& name) {
    for (const u16& listed : other.files)
        if (host::EqualNoCase(listed, name)) return true;
    return false;
}

std::u16string DriverFiles::OthersListing(const std::u16string& name) const {
    u16 listing;
    for (const Other& other : others_)
        if (Lists(other, name))
            listing += (listing.empty() ? u"the driver \"" : u", the driver \"") + other.name + u"\"";
    return listing;
}

Ownership DriverFiles::OwnerOf(const File& file, const PlacedFiles& record, SetVersion* placedBy) const {
    const Ownership owner = record.Owns(file.installed, set_, placedBy);
    // Once any record exists its answer is final; only a product with no record yet falls back to
    // inspecting the other drivers.
    if (owner != Ownership::NotOwn || record.Kept()) return owner;
    // Before any record: a file that only drivers of the set's own models list
    // is the set's, at the highest version the spooler registered them at.
    bool listed = false;
    ULONGLONG highest = 0;
    for (const Other& other : others_) {
        if (!Lists(other, file.name)) continue;
        if (!other.setsModel) return Ownership::NotOwn;
        listed = true;
        highest = std::max(highest, other.driverVersion);
    }
    if (!listed) return Ownership::NotOwn;
    if (placedBy != nullptr) *placedBy = SetVersion{highest, 0};
    return set_.version != 0 && highest > set_.version ? Ownership::OwnOfNewerSet : Ownership::Own;
}

// Files are checked in the model's order, and the first refusal is returned; its flag is true only
// for a copy a newer set placed. Missing, unreadable and identical files never refuse, and passing
// every file gives an empty refusal.
Refusal DriverFiles::Refuses(const PlacedFiles& record) const {
    for (const File& file : files_) {
        if (!Exists(file.installed) || !Exists(file.source)) continue;
        // A file a program holds open cannot be read: the spooler moves it
        // into its Old folder for the program and its newer-file rule decides.
        if (DigestOf(file.installed).empty()) continue;
        if (SameBytes(file.installed, file.source)) continue;  // placing it changes nothing
        SetVersion placedBy;
        const Ownership owner = OwnerOf(file, record, &placedBy);
        if (owner == Ownership::Own) continue;
        const u16 others = OthersListing(file.name);
        if (owner == Ownership::OwnOfNewerSet)
            return {host::FormatW(u"*** ERROR : The file %s, which %s lists, is the copy that version %s of this "
                                 u"driver set placed, newer than this driver set's (version %s): the driver \"%s\" "
                                 u"would be mixed or made older, so nothing is changed.",
                                 file.installed, others.empty() ? u16(u"the driver \"" + driver_ + u"\"") : others,
                                 SetVersionText(placedBy), SetVersionText(set_), driver_),
                    true};
        // A file no other driver lists is the driver's own: the spooler's
        // rules for a driver's files decide it.
        if (others.empty()) continue;
        // A version resource on both sides tells: the newer one stays, an older one goes.
        if (host::fs::CompareFileVersion(file.installed.c_str(), file.source.c_str()) != host::fs::kNoVersionToCompare)
            continue;
        return {host::FormatW(u"*** ERROR : The file %s, which %s lists, is not this driver set's own copy and holds "
                             u"no version to compare with the driver set's %s: kept, it would leave the driver \"%s\" "
                             u"mixed, replaced, it might go older, so nothing is changed.",
                             file.installed, others, file.source, driver_),
                false};
    }
    return {};
}

void DriverFiles::PlaceOwnCopies(const PlacedFiles& record) const {
    for (const File& file : files_) {
        if (!Exists(file.installed) || !Exists(file.source)) continue;
        // Only the set's own files are overwritten, only when the source is not reported newer and
        // the bytes differ, and the copy's result and error are discarded.
        if (OwnerOf(file, record) != Ownership::Own) continue;
        // A newer file the spooler takes itself.
        if (host::fs::CompareFileAge(file.source.c_str(), file.installed.c_str()) > 0) continue;
        if (SameBytes(file.installed, file.source)) continue;
        const DWORD error = GetLastError();
        CopyFileW(file.source.c_str(), file.installed.c_str(), FALSE);  // a file in use stays the spooler's to move
        SetLastError(error);
    }
}

void DriverFiles::Record(PlacedFiles& record) const {
    // Every installed file whose bytes now equal the source is recorded under this set's version,
    // whoever copied it.
    for (const File& file : files_)
        if (Exists(file.installed) && SameBytes(file.installed, file.source)) record.Record(file.installed, set_);
}

Refusal RefusalFor(LPCWSTR driver, INT environmentIndex) {
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    CInsCmnLib* library = SpoolerInsCmnLib();
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    if (driver == nullptr || util == nullptr || library == nullptr) return {};
    const DWORD error = GetLastError();
    // The model's INF as the registration finds it.
    const INT index = environmentIndex == 1024 ? 0 : environmentIndex;
    const INT folderIndex = index == 0 ? 0 : index - 1;
    WCHAR inf[MAX_PATH] = {}, medium[MAX_PATH] = {};
    // Without driver set info the search runs as with a zero mask; with a mask the second search
    // runs only when the first finds no INF.
    if (driverSet == nullptr || driverSet->GetDriverFolderMask() == 0) {
        util->FindModelInf(driver, folderIndex, inf, medium, -1, 1);
    } else {
        util->FindModelInf(driver, folderIndex, inf, medium, 0, 1);
        if (inf[0] == 0) util->FindModelInf(driver, folderIndex, inf, medium, 1, 1);
    }
    InsCmnDriverRecord model{};
    Refusal refusal;
    // A missing INF or unreadable model gives an empty refusal. The record is reloaded on each
    // call, and the caller's last error is restored.
    if (inf[0] != 0 && library->GetModelDriverInfo(inf, driver, &model, environmentIndex) == 0)
        refusal = DriverFiles(inf, model).Refuses(PlacedFiles());
    SetLastError(error);
    return refusal;
}

}  // namespace placedfiles
