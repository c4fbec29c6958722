/*
 * Wraps a helper library loaded from a folder under the program files directory, whose functions
 * sit in a numbered slot table returned by a factory export. Each wrapper fetches its slot, adds
 * environment codes taken from the running system or from an index, and returns the slot's status,
 * or kNotAvailable when the library or slot is missing. The module handle and table are
 * process-wide globals, while the caches live in the object: driver records, model strings and
 * manufacturer tests keyed by INF path, each checked with Holds, plus file lists from this run and
 * lists read back from a file. Load must succeed before any slot call; teardown frees
 * library-owned buffers before Uninitialize and Unload. Model strings and file lists persist
 * between runs as fixed-width binary files in the spooler's temp path.
 */
#include "spooler/inscmn_lib.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/file_stamp.h"
#include "core/predicates.h"
#include "core/status.h"
#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/crt.h"
#include "host/kernel/module.h"
#include "spooler/spooler_access.h"

namespace {

// The library, one per process.
HMODULE g_module = nullptr;
// Found by its exported name and called once per load with the table version to obtain g_table.
InsCmnFactory g_factory = nullptr;
// The table belongs to the loaded module, so Slot reads it only while g_module is set.
InsCmnFunctionTable* g_table = nullptr;

// Returned in place of a call whenever the library is not loaded or the requested slot is empty or
// out of range.
constexpr DWORD kNotAvailable = 0x80010004u;

// Null maps to empty text, so cache keys can be built from null arguments; for example,
// Text(nullptr) + Text(u"M") gives u"M".
std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// A text of at most `units` - 1 characters in a zeroed field of `units` units;
// false when it does not fit.
bool PutField(std::vector<WCHAR>& field, size_t units, const std::u16string& text) {
    // The field is zeroed first, so every unit after the text is NUL, which is what the
    // fixed-width cache records expect.
    field.assign(units, 0);
    // At least one NUL must remain: with 4 units, "abc" fits and "abcd" does not. On failure the
    // field stays all zeros.
    if (text.size() >= units) return false;
    std::copy(text.begin(), text.end(), field.begin());
    return true;
}

// The text of a field up to its NUL; a field without one is taken whole.
std::u16string TakeField(const WCHAR* field, size_t units) {
    // Counts up to the first NUL or to units. With 4 units holding "ab", NUL, "x", the result is
    // "ab".
    size_t n = 0;
    while (n < units && field[n] != 0) ++n;
    return std::u16string(field, n);
}

// A short write or read counts as failure, so a truncated file is caught at the first incomplete
// field.
bool WriteBytes(FILE* file, const void* data, size_t size) { return std::fwrite(data, 1, size, file) == size; }
bool ReadBytes(FILE* file, void* data, size_t size) { return std::fread(data, 1, size, file) == size; }

// Measures the bytes from the current position to the end of the file, or gives -1 when ftell or
// the seek fails. It is used to bound counts read from a cache file.
long RemainingBytes(FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    // Puts the position back so the caller continues reading where it stopped.
    std::fseek(file, here, SEEK_SET);
    return end - here;
}

// For lists built by LoadFileListCache, where both the header and items come from GlobalAlloc.
// Items in fileLists_ belong to the library and go back through FreeBuffer instead.
void FreeLoadedList(InsCmnFileList* list) {
    if (list == nullptr) return;
    if (list->items != nullptr) GlobalFree(list->items);
    GlobalFree(list);
}

}  // namespace

// Accepts a name with no backslash, slash or colon that is not "." or "..". "a.dll" passes;
// "sub\a.dll", "C:a.dll" and the empty name do not.
bool IsBareFileName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

template <class F>
F CInsCmnLib::Slot(int index) {
    // An index outside 0 to kInsCmnSlotCount - 1 gives null, and so does a null entry inside the
    // table. INSCMN_CALL turns either case into kNotAvailable.
    if (g_module == nullptr || g_table == nullptr || index < 0 || index >= kInsCmnSlotCount) return nullptr;
    return reinterpret_cast<F>(g_table->slot[index]);
}

bool CInsCmnLib::IsLoaded() { return g_module != nullptr; }

// A slot the library leaves empty answers "not available" instead of crashing.
#define INSCMN_CALL(type, index, ...)                  \
    do {                                               \
        auto fn = Slot<inscmn::type>(index);           \
        if (fn == nullptr) return kNotAvailable;       \
        return static_cast<DWORD>(fn(__VA_ARGS__));    \
    } while (0)

// The caches are emptied while the library is still loaded, so its buffers can go back through
// FreeBuffer. The library's uninitialize slot runs next, and FreeLibrary runs last.
CInsCmnLib::~CInsCmnLib() {
    ReleaseAll();
    Uninitialize();
    Unload();
}

// Runs the same teardown as the destructor but leaves the object usable; a later Load brings the
// library back. It always returns 0.
DWORD CInsCmnLib::ReleaseCaches() {
    ReleaseAll();
    Uninitialize();
    Unload();
    return 0;
}

// When libraryAlive is false, the module that allocated the records is gone. Library-owned
// pointers are then only dropped, while GlobalAlloc headers and loaded lists are still freed.
void CInsCmnLib::EmptyListCaches(bool libraryAlive) {
    for (auto& [key, record] : driverRecords_) {
        if (libraryAlive) FreeBuffer(record.value);
    }
    driverRecords_.clear();
    // Retired records are kept until here because copies handed out by GetModelDriverInfo may
    // still point into them.
    for (InsCmnDriverRecord* record : retiredRecords_) {
        if (libraryAlive) FreeBuffer(record);
    }
    retiredRecords_.clear();
    for (auto& [key, list] : fileLists_) {
        if (libraryAlive && list->items != nullptr) FreeBuffer(list->items);
        // The header was made by GlobalAlloc in GetModelFileList, so it is freed whether or not
        // the library is alive.
        GlobalFree(list);
    }
    fileLists_.clear();
    for (auto& [key, list] : loadedFileLists_) FreeLoadedList(list);
    loadedFileLists_.clear();
}

void CInsCmnLib::ReleaseAll() {
    EmptyListCaches(IsLoaded());
    // The string cache is written only when the map grew since it was loaded. With 5 entries
    // loaded and 7 now, the file is rewritten; with 5 and 5, it is not.
    if (loadedStringCount_ < strings_.size()) SaveModelStringCache();
    // The manufacturer test results are kept in memory only and are never saved.
    strings_.clear();
    codes_.clear();
}

DWORD CInsCmnLib::Load() {
    if (g_module == nullptr) {
        WCHAR folder[MAX_PATH] = {};
        // Fails when the program files folder cannot be read or comes back empty.
        if (!SpoolerSystemInfo().GetProgramFilesDir(folder, MAX_PATH) || folder[0] == 0) return Fail(ErrWorkFolder);
        std::u16string path = folder;
        // folder[0] was checked to be nonzero, so path has a last character to test.
        if (path.back() != u'\\') path += u'\\';
        path += u"Ordal\\InstTemp\\InsCmn.dll";
        HMODULE module = LoadLibraryW(path.c_str());
        if (module == nullptr) return Fail(ErrLoadLibrary);
        g_module = module;
        g_factory = reinterpret_cast<InsCmnFactory>(GetProcAddress(module, kInsCmnFactoryName));
        // A missing factory export and a factory that returns no table both end in the failure
        // path below.
        g_table = g_factory ? g_factory(kInsCmnTableVersion) : nullptr;
        if (g_table == nullptr) {
            // Frees the module and clears g_module. The factory pointer is cleared as well,
            // because it pointed into the freed module.
            Unload();
            g_factory = nullptr;
            return Fail(ErrLoadLibrary);
        }
        // Slot 0, the same slot Initialize calls, runs once after each fresh load.
        if (auto start = Slot<inscmn::Void>(0)) start();
        // Records of an earlier library are not ours to free.
        EmptyListCaches(false);
    }
    // This runs on every Load, even when the library was already loaded. The emptied strings_
    // makes the next GetModelString read the string cache file again.
    strings_.clear();
    codes_.clear();
    loadedStringCount_ = 0;
    return 0;
}

// Returns 1 when nothing is loaded or the module was freed. Returns 0 when FreeLibrary fails, and
// g_module then stays set.
DWORD CInsCmnLib::Unload() {
    if (g_module == nullptr) return 1;
    if (!FreeLibrary(g_module)) return 0;
    g_module = nullptr;
    return 1;
}

// ---- environment codes --------------------------------------------------------------

DWORD CInsCmnLib::GetEnvironmentCodes(INT index, DWORD* architecture, DWORD* version, DWORD* flag) {
    // Maps an index to an architecture, version and flag triple. Index 4 gives 4,5,2 before Vista
    // and 4,6,0 on Vista or later. An unknown index gives 0,0,0. Null outputs are skipped, and the
    // result is always 0.
    const bool vista = SpoolerSystemInfo().IsVistaOrLater() != 0;
    DWORD a = 0, v = 0, f = 0;
    switch (index) {
        case 0:
        case 1024: a = 1; break;
        case 2: a = 3, v = 4; break;
        case 3: a = 3, v = vista ? 6 : 5; break;
        case 4: a = 4, v = vista ? 6 : 5, f = vista ? 0 : 2; break;
        case 5: a = 5, v = vista ? 6 : 5, f = vista ? 0 : 2; break;
        case 6: a = 3, v = 6; break;
        case 7: a = 4, v = 6; break;
        case 8: a = 5, v = 6; break;
        default: break;
    }
    if (architecture) *architecture = a;
    if (version) *version = v;
    if (flag) *flag = f;
    return 0;
}

DWORD CInsCmnLib::GetSystemEnvironmentCodes(DWORD* platform, DWORD* architecture, DWORD* version, DWORD* flag) {
    CSystemInfo& info = SpoolerSystemInfo();
    DWORD p = 0, a = 0, v = 0, f = 0;
    const bool x86 = info.IsX86() != 0;
    const bool xpOr2003 = info.IsWinXP() || info.IsWin2003();
    // This Win9x row stands only if none of the later rows match.
    if (info.IsWin9x()) p = 0, a = 1, v = 0, f = 0;
    // The NT block: the first matching row wins.
    if (info.IsNT4()) p = 2, a = 3, v = 4, f = 0;
    else if (info.IsWin2000()) p = 3, a = 3, v = 5, f = 0;
    else if (xpOr2003 && x86) p = 3, a = 3, v = 5, f = 2;
    else if (info.IsVistaOrLater() && x86) p = 3, a = 3, v = 6, f = 0;
    // The 64-bit rows replace the block's answer.
    if (xpOr2003 && info.IsIA64()) p = 3, a = 4, v = 5, f = 1;
    // An x64 XP or 2003 system matches none of the NT block's x86 rows, so this row gives 3,5,5,1.
    // A system matching no row keeps all zeros.
    if (xpOr2003 && info.IsX64()) p = 3, a = 5, v = 5, f = 1;
    if (info.IsVistaOrLater() && info.IsIA64()) p = 3, a = 4, v = 6, f = 0;
    if (info.IsVistaOrLater() && info.IsX64()) p = 3, a = 5, v = 6, f = 0;
    if (platform) *platform = p;
    if (architecture) *architecture = a;
    if (version) *version = v;
    if (flag) *flag = f;
    return 0;
}

// ---- table functions ----------------------------------------------------------------

DWORD CInsCmnLib::Initialize() { INSCMN_CALL(Void, 0); }
DWORD CInsCmnLib::Uninitialize() { INSCMN_CALL(Void, 1); }
// Gives the library back blocks it allocated, so it only works while the library is loaded; this
// is why EmptyListCaches checks IsLoaded.
DWORD CInsCmnLib::FreeBuffer(void* block) { INSCMN_CALL(FreeBuffer, 2, block); }

DWORD CInsCmnLib::InstallPrinterDriver(LPCWSTR infPath, void* driverRecord, DWORD flag) {
    if (infPath == nullptr || driverRecord == nullptr) return Fail(ErrInvalidParameter);
    auto* record = static_cast<InsCmnDriverRecord*>(driverRecord);
    DWORD envFlag = 0;
    if (record->pEnvironment != nullptr) {
        // The comparison ignores case. "Windows IA64" gives 1, "Windows x64" gives 2, and any
        // other environment, or none, gives 0.
        if (_wcsicmp(record->pEnvironment, u"Windows IA64") == 0) envFlag = 1;
        else if (_wcsicmp(record->pEnvironment, u"Windows x64") == 0) envFlag = 2;
    }
    INSCMN_CALL(InstallDriver, 3, infPath, record->pName, record->cVersion, envFlag, record, flag);
}

DWORD CInsCmnLib::CallFunction4(INT index, LPCWSTR name, DWORD printUi) {
    if (name == nullptr) return Fail(ErrInvalidParameter);
    DWORD envFlag = 0;
    // Indexes 4 and 5 collapse to 3 and carry the architecture in envFlag; any other index passes
    // unchanged with envFlag 0.
    if (index == 4) index = 3, envFlag = 1;
    else if (index == 5) index = 3, envFlag = 2;
    INSCMN_CALL(DeleteDriver, 4, index, name, envFlag, 0, nullptr, 1, printUi);
}

DWORD CInsCmnLib::CallFunction5(LPCWSTR name) { INSCMN_CALL(QueryDriver, 5, name); }
DWORD CInsCmnLib::CallFunction6(LPCWSTR a, LPCWSTR b, DWORD c) { INSCMN_CALL(Fn6, 6, a, b, c); }
DWORD CInsCmnLib::CallFunction7(LPCWSTR a, LPCWSTR b, LPCWSTR c, DWORD d) { INSCMN_CALL(Fn7, 7, a, b, c, d); }

// Index -1 takes the codes of the running system. With infPath "a.inf", model "M" and codes 5,6,0,
// the key is "a.infM|5.6.0".
DWORD CInsCmnLib::GetModelDriverInfo(LPCWSTR infPath, LPCWSTR model, void* out, INT index) {
    if (out == nullptr) return Fail(ErrInvalidParameter);
    DWORD a = 0, v = 0, f = 0;
    if (index == -1) GetSystemEnvironmentCodes(nullptr, &a, &v, &f);
    else GetEnvironmentCodes(index, &a, &v, &f);
    // The record depends on the environment, so the key names it too.
    const std::u16string key = Text(infPath) + Text(model) + host::FormatW(u"|%u.%u.%u", a, v, f);
    if (auto hit = driverRecords_.find(key); hit != driverRecords_.end()) {
        if (Holds(hit->second, infPath)) {
            // out receives a byte copy, so pointers inside it still refer to the cached record,
            // which must outlive the caller's use.
            std::memcpy(out, hit->second.value, sizeof(InsCmnDriverRecord));
            return 0;
        }
        // The INF changed since: the library reads it again. The old record
        // is given back with the others, as a caller's copy may point into it.
        retiredRecords_.push_back(hit->second.value);
        driverRecords_.erase(hit);
    }
    auto fn = Slot<inscmn::ModelDriverInfo>(8);
    if (fn == nullptr) return kNotAvailable;
    // The stamp is taken before the library reads the INF and is stored with the new record for
    // later Holds checks.
    const FileStamp stamp = StampOfFile(infPath);
    InsCmnDriverRecord* record = nullptr;
    DWORD status = static_cast<DWORD>(fn(infPath, model, a, v, f, &record));
    // On failure, or when no record comes back, nothing is cached and out is left untouched, but
    // the status is still returned.
    if (!IsFailure(status) && record != nullptr) {
        driverRecords_[key] = {record, stamp, true};
        std::memcpy(out, record, sizeof(InsCmnDriverRecord));
    }
    return status;
}

DWORD CInsCmnLib::GetModelString(LPCWSTR infPath, LPCWSTR model, DWORD number, LPWSTR buffer, DWORD* size) {
    if (buffer == nullptr) return Fail(ErrInvalidParameter);
    if (strings_.empty()) {
        // A fresh run has no cache file yet: that is no error of the run.
        const DWORD savedError = g_LastInstallError;
        // Runs whenever strings_ is empty, including after Load clears it. A missing file leaves
        // the map empty, so the next call tries again.
        LoadModelStringCache();
        g_LastInstallError = savedError;
    }
    if (infPath == nullptr || model == nullptr) {
        // The cache load above still runs before this early answer of an empty string.
        buffer[0] = 0;
        return 0;
    }
    // A null size means zero capacity: a cache hit then copies nothing, and a library result is
    // cached as empty.
    const DWORD capacity = size ? *size : 0;
    const std::u16string key = Text(infPath) + Text(model);
    if (auto hit = strings_.find(key); hit != strings_.end() && Holds(hit->second, infPath)) {
        // lstrcpynW keeps at most capacity - 1 units plus a NUL; with capacity 4, "Model" becomes
        // "Mod".
        if (capacity > 0) lstrcpynW(buffer, hit->second.value.c_str(), static_cast<int>(capacity));
        return 0;
    }
    DWORD a = 0, v = 0, f = 0;
    GetSystemEnvironmentCodes(nullptr, &a, &v, &f);
    auto fn = Slot<inscmn::ModelString>(9);
    if (fn == nullptr) return kNotAvailable;
    const FileStamp stamp = StampOfFile(infPath);
    DWORD status = static_cast<DWORD>(fn(infPath, model, a, v, f, number, buffer, size));
    // The buffer's text up to its first NUL is cached whatever status the library returned.
    strings_[key] = {capacity > 0 ? TakeField(buffer, capacity) : std::u16string(), stamp, true};
    return status;
}

// Always fails without calling into the library.
DWORD CInsCmnLib::CallFunction10() { return Fail(ErrNotAvailable); }

DWORD CInsCmnLib::GetModelFileList(LPCWSTR source, LPCWSTR model, LPCWSTR folder, DWORD* count, LPCWSTR key,
                                   INT mode) {
    DWORD platform = 0, a = 0, v = 0, f = 0;
    GetSystemEnvironmentCodes(&platform, &a, &v, &f);
    // Mode -1 is resolved from the platform code: platform 2 gives 2 or 1 depending on
    // IsRenameDriver, and any other platform gives 3.
    if (mode == -1) mode = platform == 2 ? (IsRenameDriver() ? 2 : 1) : 3;
    auto fn = Slot<inscmn::ModelFileList>(25);
    if (fn == nullptr) return kNotAvailable;
    DWORD itemCount = 0;
    InsCmnFileItem* items = nullptr;
    DWORD status = static_cast<DWORD>(fn(source, model, folder, count, mode, &itemCount, &items, a, v, f));
    if (IsFailure(status)) return status;
    // When key is given it replaces source in the cache key. ListedInThisRun, which builds keys
    // from an INF path and model, then matches only when the INF path equals that key.
    const std::u16string cacheKey = (key ? Text(key) : Text(source)) + Text(model);
    if (fileLists_.find(cacheKey) == fileLists_.end()) {
        // GPTR gives zeroed memory, so the header's fields start at zero before they are set.
        auto* list = static_cast<InsCmnFileList*>(GlobalAlloc(GPTR, sizeof(InsCmnFileList)));
        if (list == nullptr) {
            if (items) FreeBuffer(items);
            return Fail(ErrOutOfMemory);
        }
        list->count = itemCount;
        list->items = items;
        fileLists_[cacheKey] = list;
    } else if (items != nullptr) {
        // Only the first list for a key is kept; later lists are handed straight back to the
        // library.
        FreeBuffer(items);  // the first list of the key is the one recorded
    }
    return status;
}

DWORD CInsCmnLib::GetInfStringList(LPCWSTR infPath, LPWSTR** block, DWORD* count) {
    DWORD a = 0, v = 0, f = 0;
    GetSystemEnvironmentCodes(nullptr, &a, &v, &f);
    INSCMN_CALL(InfStringList, 11, infPath, a, v, f, block, count);
}

DWORD CInsCmnLib::CallFunction12(LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d, DWORD e) {
    DWORD ar = 0, v = 0, f = 0;
    GetSystemEnvironmentCodes(nullptr, &ar, &v, &f);
    INSCMN_CALL(Fn12, 12, a, ar, v, f, b, c, d, e);
}

DWORD CInsCmnLib::CallFunction13(LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d, LPCWSTR e, DWORD f) {
    DWORD ar = 0, v = 0, fl = 0;
    GetSystemEnvironmentCodes(nullptr, &ar, &v, &fl);
    INSCMN_CALL(Fn13, 13, a, ar, v, fl, b, c, d, e, f);
}

DWORD CInsCmnLib::CallFunction14(LPCWSTR a, LPCWSTR b, LPCWSTR c) { INSCMN_CALL(Fn14, 14, a, b, c); }

DWORD CInsCmnLib::CallFunction15(LPCWSTR a, LPCWSTR b, DWORD c, LPCWSTR d, DWORD e, LPCWSTR f, DWORD g) {
    // A constant 1 is passed between e and f.
    INSCMN_CALL(Fn15, 15, a, b, c, d, e, 1, f, g);
}

DWORD CInsCmnLib::CallFunction16(LPCWSTR name, void** block) { INSCMN_CALL(SaveInfo, 16, name, block); }

// Only a status of 0, a system that is not Server Core, and attribute bit 0x4 lead to slot 34.
// Attributes of 0x244 have the bit set and go on; 0x240 returns the status unchanged.
DWORD CInsCmnLib::ApplyDefaultRule(DWORD status, LPCWSTR printerName, DWORD attributes) {
    constexpr DWORD kAttributeDefault = 0x4;
    if (status != 0 || SpoolerSystemInfo().IsServerCore() || (attributes & kAttributeDefault) == 0) return status;
    INSCMN_CALL(SetDefault, 34, printerName);
}

// Both printer records begin with the spooler's PRINTER_INFO_2 layout, whose
// Attributes field lies at byte offset 104.
static DWORD RecordAttributes(const void* record) {
    // memcpy reads the field without assuming alignment, and a null record gives 0.
    DWORD attributes = 0;
    if (record != nullptr) std::memcpy(&attributes, static_cast<const BYTE*>(record) + 104, sizeof attributes);
    return attributes;
}

// The pointer-sized field at byte offset 8 is copied out, and a null record gives a null name.
static LPCWSTR RecordPrinterName(const void* record) {
    LPCWSTR name = nullptr;
    if (record != nullptr) std::memcpy(&name, static_cast<const BYTE*>(record) + 8, sizeof name);
    return name;
}

DWORD CInsCmnLib::AddPrinterFromRecord(LPCWSTR printerName, void* record) {
    auto fn = Slot<inscmn::AddFromRecord>(17);
    if (fn == nullptr) return kNotAvailable;
    DWORD status = static_cast<DWORD>(fn(printerName, record));
    // The default rule uses the attributes stored in the record the printer was added from.
    return ApplyDefaultRule(status, printerName, RecordAttributes(record));
}

DWORD CInsCmnLib::AddPrinterFromInfo(void* printerInfo2, void* extra) {
    auto fn = Slot<inscmn::AddFromInfo>(18);
    if (fn == nullptr) return kNotAvailable;
    DWORD status = static_cast<DWORD>(fn(printerInfo2, extra));
    return ApplyDefaultRule(status, RecordPrinterName(printerInfo2), RecordAttributes(printerInfo2));
}

DWORD CInsCmnLib::CallFunction19(LPCWSTR name, DWORD printUi) {
    if (name == nullptr) return Fail(ErrInvalidParameter);
    INSCMN_CALL(DeletePrinter, 19, name, 0, 0, printUi);
}

DWORD CInsCmnLib::CallFunction20() { INSCMN_CALL(Void, 20); }
INT CInsCmnLib::CallFunction21(LPCWSTR a, LPCWSTR b, LPCWSTR c, LPCWSTR d) {
    auto fn = Slot<inscmn::Shortcut>(21);
    // The INT wrappers return kNotAvailable cast to INT when the slot is missing.
    return fn ? fn(a, b, c, d) : static_cast<INT>(kNotAvailable);
}

INT CInsCmnLib::ExtractCabinet(LPCWSTR cabinet, LPCWSTR destination) {
    auto fn = Slot<inscmn::Cabinet>(22);
    return fn ? fn(cabinet, destination) : static_cast<INT>(kNotAvailable);
}

// Results are cached by INF path alone, so a later call for the same INF returns the first answer,
// whatever manufacturer and className it passes, while Holds accepts the entry.
DWORD CInsCmnLib::IsInfOfManufacturer(LPCWSTR infPath, LPCWSTR manufacturer, LPCWSTR className) {
    if (infPath == nullptr) return 0;
    if (auto hit = codes_.find(infPath); hit != codes_.end() && Holds(hit->second, infPath)) return hit->second.value;
    auto fn = Slot<inscmn::InfTest>(23);
    // A missing slot gives 0, the same as a negative answer, and nothing is cached.
    if (fn == nullptr) return 0;
    const FileStamp stamp = StampOfFile(infPath);
    DWORD value = static_cast<DWORD>(fn(infPath, manufacturer, className));
    codes_[infPath] = {value, stamp, true};
    return value;
}

DWORD CInsCmnLib::CallFunction24(LPCWSTR a, LPCWSTR b) { INSCMN_CALL(Fn24, 24, a, b); }

DWORD CInsCmnLib::CallFunction26(LPCWSTR a) {
    if (a == nullptr) return Fail(ErrInvalidParameter);
    INSCMN_CALL(Fn26, 26, a);
}

// With defaultMode 1, the new printer is made the default after install. Otherwise the current
// default is read first from slot 40 and restored through slot 34 afterwards. On Server Core, no
// default is set.
DWORD CInsCmnLib::InstallPrinterFromInf(LPCWSTR a, LPCWSTR printerName, LPCWSTR b, LPCWSTR c, LPCWSTR q,
                                        INT defaultMode, INT value) {
    if (a == nullptr || printerName == nullptr || b == nullptr || c == nullptr) return Fail(ErrInvalidParameter);
    WCHAR name[520] = {};
    if (defaultMode == 1) {
        lstrcpynW(name, printerName, 520);
    } else {
        auto getDefault = Slot<inscmn::GetDefault>(40);
        if (getDefault == nullptr) return kNotAvailable;
        DWORD status = static_cast<DWORD>(getDefault(name, 520));
        if (status != 0) return status;
    }
    auto install = Slot<inscmn::PrinterFromInf>(29);
    if (install == nullptr) return kNotAvailable;
    DWORD status = static_cast<DWORD>(install(a, printerName, b, c, q, defaultMode, value));
    if (status != 0) return status;
    if (SpoolerSystemInfo().IsServerCore()) return status;
    auto setDefault = Slot<inscmn::SetDefault>(34);
    if (setDefault == nullptr) return kNotAvailable;
    status = static_cast<DWORD>(setDefault(name));
    // The printer is made: an earlier default that cannot be given back does
    // not undo that.
    if (status != 0 && defaultMode != 1) {
        SpoolerLog(host::FormatW(u"The printer %s is made; the earlier default printer %s could not be made the "
                                 u"default again (status %08x).",
                                 printerName, name, status));
        return 0;
    }
    return status;
}

// Win9x and NT4 are rejected. Windows 2000 takes text from the library by message number; later
// systems format a fixed environment name and version.
DWORD CInsCmnLib::GetEnvironmentText(INT index, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return Fail(ErrInvalidParameter);
    CSystemInfo& info = SpoolerSystemInfo();
    if (info.IsWin9x() || info.IsNT4()) return Fail(ErrInvalidParameter);
    std::u16string text;
    if (info.IsWin2000()) {
        // Index 0 or 1024 and index 2 pick their own message numbers. Index 3 and any other index
        // use this one, but another index also records an invalid-parameter error and carries on.
        DWORD message = 16056;
        if (index == 0 || index == 1024) message = 16050;
        else if (index == 2) message = 16055;
        else if (index != 3) g_LastInstallError = ErrInvalidParameter;
        WCHAR libraryText[MAX_PATH] = {};
        auto fn = Slot<inscmn::MessageText>(28);
        // With the slot missing, libraryText stays empty and the buffer receives an empty string.
        if (fn != nullptr) fn(message, libraryText, MAX_PATH);
        text = host::FormatW(u"%s", TakeField(libraryText, MAX_PATH).c_str());
    } else {
        LPCWSTR environment = nullptr;
        INT version = 3;
        switch (index) {
            case 0:
            // Index 2 gives "Windows NT x86 (Version 2)", and index 5 gives "Windows x64 (Version
            // 3)".
            case 1024: environment = u"Windows 4.0", version = 0; break;
            case 2: environment = u"Windows NT x86", version = 2; break;
            case 3: environment = u"Windows NT x86"; break;
            case 4: environment = u"Windows IA64"; break;
            case 5: environment = u"Windows x64"; break;
            default: return Fail(ErrInvalidParameter);
        }
        text = host::FormatW(u"%s (Version %d)", environment, version);
    }
    if (swprintf_s(buffer, size, u"%s", text.c_str()) < 0) return Fail(ErrOutOfMemory);
    return 0;
}

DWORD CInsCmnLib::CallFunction33(LPCWSTR a, LPCWSTR b) {
    if (a == nullptr || b == nullptr) return Fail(ErrInvalidParameter);
    DWORD ar = 0, v = 0, f = 0;
    GetSystemEnvironmentCodes(nullptr, &ar, &v, &f);
    INSCMN_CALL(Fn33, 33, a, b, ar, v, f);
}

DWORD CInsCmnLib::CallFunction37(LPCWSTR a, LPCWSTR b, INT index, ULONGLONG* c, ULONGLONG* d, INT mode) {
    // Unlike GetModelFileList, mode -1 is resolved from the index: index 2 gives 2 or 1 depending
    // on IsRenameDriver, and any other index gives 3.
    if (mode == -1) mode = index == 2 ? (IsRenameDriver() ? 2 : 1) : 3;
    DWORD ar = 0, v = 0, f = 0;
    GetEnvironmentCodes(index, &ar, &v, &f);
    INSCMN_CALL(ModelSizes, 37, a, b, c, d, mode, ar, v, f);
}

DWORD CInsCmnLib::CallFunction38(DWORD a) { INSCMN_CALL(Fn38, 38, a); }
DWORD CInsCmnLib::CallFunction43(LPCWSTR a, ULONGLONG* b, ULONGLONG* c) { INSCMN_CALL(FolderSizes, 43, a, b, c); }

DWORD CInsCmnLib::GetInfCatalogState(LPCWSTR infPath, DWORD* state, LPWSTR text) {
    INSCMN_CALL(CatalogState, 42, infPath, state, text);
}

#undef INSCMN_CALL

// ---- caches and cache files ---------------------------------------------------------

std::u16string CInsCmnLib::WorkFile(LPCWSTR name) {
    // An empty TEMPPATH makes the path a backslash followed by the name.
    std::u16string path = SpoolerProperty(u"TEMPPATH");
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path + name;
}

// Searches only lists read from the cache file, not lists gathered in this run. The returned items
// pointer stays owned by the cache until EmptyListCaches.
DWORD CInsCmnLib::LookupCache(LPCWSTR infPath, LPCWSTR model, DWORD* count, InsCmnFileItem** items) {
    if (infPath == nullptr || model == nullptr || count == nullptr) return Fail(ErrInvalidParameter);
    auto hit = loadedFileLists_.find(Text(infPath) + Text(model));
    if (hit == loadedFileLists_.end()) return Fail(ErrNotAvailable);
    *count = hit->second->count;
    if (items != nullptr) *items = hit->second->items;
    return 0;
}

bool CInsCmnLib::ListedInThisRun(LPCWSTR infPath, LPCWSTR model) {
    return fileLists_.count(Text(infPath) + Text(model)) != 0;
}

// Appends each bare file name from every loaded list once. Duplicates are compared without case
// against everything already in the list, including entries the caller added.
DWORD CInsCmnLib::ListCachedEntries(CStringArray* list) {
    if (list == nullptr) return Fail(ErrInvalidParameter);
    for (const auto& [key, fileList] : loadedFileLists_) {
        for (DWORD i = 0; i < fileList->count; ++i) {
            const std::u16string name = TakeField(fileList->items[i].file, 260);
            if (!IsBareFileName(name)) continue;
            bool listed = false;
            for (INT_PTR j = 0; j < list->GetSize() && !listed; ++j) {
                listed = _wcsicmp(list->GetAt(j).GetString(), name.c_str()) == 0;
            }
            if (!listed) list->Add(CString(name.c_str()));
        }
    }
    return 0;
}

DWORD CInsCmnLib::SaveFileListCache() {
    // Layout: kBegin; then per list kEntryStart, a key field of kListKeyUnits two-byte units, the
    // count, the raw items and kEntryEnd; then kEnd.
    const std::u16string path = WorkFile(kFileListCacheName);
    FILE* file = _wfopen(path.c_str(), u"wb");
    if (file == nullptr) return Fail(ErrFileOpen);
    bool ok = WriteBytes(file, &inscmncache::kBegin, 4);
    std::vector<WCHAR> field;
    for (const auto& [key, list] : fileLists_) {
        if (!ok) break;
        if (!PutField(field, inscmncache::kListKeyUnits, key)) continue;  // a key too long for the file
        // A list without items is written with a count of 0.
        const DWORD count = list->items ? list->count : 0;
        ok = WriteBytes(file, &inscmncache::kEntryStart, 4) && WriteBytes(file, field.data(), field.size() * 2) &&
             WriteBytes(file, &count, 4) && (count == 0 || WriteBytes(file, list->items, count * sizeof(InsCmnFileItem))) &&
             WriteBytes(file, &inscmncache::kEntryEnd, 4);
    }
    // kEnd is written only when every entry was written in full.
    ok = ok && WriteBytes(file, &inscmncache::kEnd, 4);
    // fclose runs even after a failed write, and a failure to close counts as failure too.
    ok = std::fclose(file) == 0 && ok;
    return ok ? 0 : Fail(ErrFileOpen);
}

// Entries are merged into loadedFileLists_. A file not starting with kBegin, or one ending before
// kEnd, returns 0 with whatever was read so far.
DWORD CInsCmnLib::LoadFileListCache() {
    const std::u16string path = WorkFile(kFileListCacheName);
    FILE* file = _wfopen(path.c_str(), u"rb");
    if (file == nullptr) return Fail(ErrFileOpen);
    DWORD status = 0;
    DWORD marker = 0;
    if (ReadBytes(file, &marker, 4) && marker == inscmncache::kBegin) {
        std::vector<WCHAR> key(inscmncache::kListKeyUnits);
        while (ReadBytes(file, &marker, 4)) {
            if (marker == inscmncache::kEnd) break;
            if (marker != inscmncache::kEntryStart) {
                status = Fail(ErrFileFormat);
                break;
            }
            DWORD count = 0;
            if (!ReadBytes(file, key.data(), key.size() * 2) || !ReadBytes(file, &count, 4)) {
                status = Fail(ErrFileFormat);
                break;
            }
            // A count the rest of the file cannot hold is a damaged file, not an allocation.
            const long remaining = RemainingBytes(file);
            // The product is taken in 64 bits so a large count cannot wrap. If count times the
            // item size exceeds the bytes left, the file is rejected before any allocation.
            if (remaining < 0 || static_cast<unsigned long long>(count) * sizeof(InsCmnFileItem) >
                                     static_cast<unsigned long long>(remaining)) {
                status = Fail(ErrFileFormat);
                break;
            }
            auto* list = static_cast<InsCmnFileList*>(GlobalAlloc(GPTR, sizeof(InsCmnFileList)));
            // The extra byte keeps the block nonzero when count is 0.
            auto* items = static_cast<InsCmnFileItem*>(GlobalAlloc(GPTR, count * sizeof(InsCmnFileItem) + 1));
            if (list == nullptr || items == nullptr) {
                if (list) GlobalFree(list);
                if (items) GlobalFree(items);
                status = Fail(ErrOutOfMemory);
                break;
            }
            list->items = items;
            if (count > 0 && !ReadBytes(file, items, count * sizeof(InsCmnFileItem))) {
                FreeLoadedList(list);
                status = Fail(ErrFileFormat);
                break;
            }
            // Only bare file names are kept: each names a file in the driver
            // folder it was copied to, never a path elsewhere.
            DWORD kept = 0;
            // Compacts the array in place. [a.dll, x\b.dll, c.dll] becomes [a.dll, c.dll] with
            // kept 2; the stale tail stays allocated but lies beyond count.
            for (DWORD i = 0; i < count; ++i) {
                // Forcing a NUL into the last unit of each 260-unit field keeps TakeField and
                // later string use inside the field.
                items[i].folder[259] = 0;
                items[i].file[259] = 0;
                if (!IsBareFileName(TakeField(items[i].file, 260))) continue;
                if (kept != i) items[kept] = items[i];
                ++kept;
            }
            list->count = kept;
            const std::u16string name = TakeField(key.data(), key.size());
            // A repeated key frees the earlier loaded list before the new one replaces it.
            if (auto old = loadedFileLists_.find(name); old != loadedFileLists_.end()) FreeLoadedList(old->second);
            loadedFileLists_[name] = list;
            // The list is already stored, so an entry with a missing end marker is still kept when
            // loading stops.
            if (!ReadBytes(file, &marker, 4) || marker != inscmncache::kEntryEnd) {
                status = Fail(ErrFileFormat);
                break;
            }
        }
    }
    std::fclose(file);
    return status;
}

DWORD CInsCmnLib::SaveModelStringCache() {
    const std::u16string path = WorkFile(kModelStringCacheName);
    FILE* file = _wfopen(path.c_str(), u"wb");
    if (file == nullptr) return Fail(ErrFileOpen);
    std::vector<std::pair<std::vector<WCHAR>, std::vector<WCHAR>>> entries;
    for (const auto& [key, value] : strings_) {
        std::vector<WCHAR> k, v;
        if (!PutField(k, inscmncache::kStringKeyUnits, key) ||
            !PutField(v, inscmncache::kStringValueUnits, value.value)) {
            continue;  // too long for the file: kept in memory only
        }
        entries.emplace_back(std::move(k), std::move(v));
    }
    // The count covers only the entries that fit, because it is taken after the filtering above.
    const DWORD count = static_cast<DWORD>(entries.size());
    bool ok = WriteBytes(file, &count, 4);
    for (const auto& [k, v] : entries) {
        if (!ok) break;
        ok = WriteBytes(file, k.data(), k.size() * 2) && WriteBytes(file, v.data(), v.size() * 2);
    }
    ok = std::fclose(file) == 0 && ok;
    return ok ? 0 : Fail(ErrFileOpen);
}

// Entries read here get a default stamp and a false flag, unlike the true flag given to entries
// built from library calls.
DWORD CInsCmnLib::LoadModelStringCache() {
    strings_.clear();
    const std::u16string path = WorkFile(kModelStringCacheName);
    FILE* file = _wfopen(path.c_str(), u"rb");
    if (file == nullptr) {
        loadedStringCount_ = 0;
        return Fail(ErrFileOpen);
    }
    DWORD count = 0;
    if (ReadBytes(file, &count, 4)) {
        std::vector<WCHAR> key(inscmncache::kStringKeyUnits), value(inscmncache::kStringValueUnits);
        for (DWORD i = 0; i < count; ++i) {
            // A short read stops loading; the entries read so far are kept, and the method still
            // returns 0.
            if (!ReadBytes(file, key.data(), key.size() * 2) || !ReadBytes(file, value.data(), value.size() * 2)) break;
            strings_[TakeField(key.data(), key.size())] = {TakeField(value.data(), value.size()), {}, false};
        }
    }
    std::fclose(file);
    // ReleaseAll compares this count with the map's size to decide whether the file must be
    // rewritten.
    loadedStringCount_ = static_cast<DWORD>(strings_.size());
    return 0;
}
