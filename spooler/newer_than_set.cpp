// Whether an installed driver of the set's models is newer than this driver
// set (newer_than_set.h).
#include "spooler/newer_than_set.h"

#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/profile.h"
#include "host/spooler/winspool.h"
#include "records/driver_set_info.h"
#include "spooler/inscmn_lib.h"
#include "spooler/inscmn_table.h"
#include "spooler/spooler_access.h"

namespace newerthanset {
namespace {

using u16 = std::u16string;

// Answers, for one installed printer driver, whether it is newer than this driver set, and records
// the reasoning as a trace sentence. Judge lists the environment's drivers through
// EnumPrinterDriversW and picks the entry by name and an optional driver path. JudgeEntry then
// compares the registered packed version with the version this set's medium INF gives the driver
// (SetsInf). Only when those match or one is missing does it compare the version file beside the
// driver with InsDrv.ini's text, and only if no other party's driver lists that file. The caller's
// last error and g_LastInstallError are restored around the whole question.
u16 NameOf(const u16& path) { return path.substr(path.find_last_of(u"\\/") + 1); }

// "4.20.0.0": every part of a packed version.
u16 FullText(ULONGLONG version) {
    return host::FormatW(u"%u.%u.%u.%u", static_cast<unsigned>((version >> 48) & 0xFFFF),
                         static_cast<unsigned>((version >> 32) & 0xFFFF), static_cast<unsigned>((version >> 16) & 0xFFFF),
                         static_cast<unsigned>(version & 0xFFFF));
}

// A version as an INF writes it ("4.00.0.0"), short: its later parts as far
// as one is not 0 ("4.00").
u16 ShortWritten(const u16& text) {
    u16 shortText = text;
    size_t dots = 0;
    for (char16_t c : shortText) dots += c == u'.';
    while (dots > 1) {
        const size_t dot = shortText.find_last_of(u'.');
        const u16 last = shortText.substr(dot + 1);
        if (last.find_first_not_of(u'0') != u16::npos) break;
        shortText.resize(dot);
        --dots;
    }
    return shortText;
}

// The spooler's environment index of a driver (its environment and version).
INT EnvironmentIndex(LPCWSTR environment, DWORD version) {
    // Unknown environments give -1, which makes SetsInf report no INF; only Windows NT x86 depends
    // on the driver's version.
    if (host::EqualNoCase(environment, u"Windows x64")) return 5;
    if (host::EqualNoCase(environment, u"Windows IA64")) return 4;
    if (host::EqualNoCase(environment, u"Windows NT x86")) return version == 2 ? 2 : 3;
    if (host::EqualNoCase(environment, u"Windows 4.0")) return 0;
    return -1;
}

// What this set's own INF on the medium registers for a driver.
struct SetInf {
    ULONGLONG version = 0;  // 0: no INF of the set gives the driver, or it gives no version
    u16 path;
    u16 written;  // its DriverVer's version as written
};

// An unknown environment, a missing helper, no medium INF or an unreadable model record all give
// an empty SetInf (version 0). The folder index is one below the environment index, with 0 kept as
// 0.
SetInf SetsInf(LPCWSTR driver, LPCWSTR environment, DWORD driverVersion) {
    SetInf found;
    const INT index = EnvironmentIndex(environment, driverVersion);
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    CInsCmnLib* library = SpoolerInsCmnLib();
    if (index < 0 || util == nullptr || library == nullptr) return found;
    const INT folderIndex = index == 0 ? 0 : index - 1;
    WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
    // Only the medium's INF: a staged one may be an earlier run's.
    if (SpoolerDriverFolderMask() == 0) {
        util->FindModelInf(driver, folderIndex, installed, medium, -1, 1);
    } else {
        util->FindModelInf(driver, folderIndex, installed, medium, 0, 1);
        if (medium[0] == 0) util->FindModelInf(driver, folderIndex, installed, medium, 1, 1);
    }
    if (medium[0] == 0) return found;
    InsCmnDriverRecord record{};
    if (library->GetModelDriverInfo(medium, driver, &record, index) != 0) return found;
    found.version = record.dwlDriverVersion;
    found.path = medium;
    WCHAR line[MAX_PATH] = {};
    GetPrivateProfileStringW(u"Version", u"DriverVer", u"", line, MAX_PATH, medium);
    const u16 text = line;
    const size_t comma = text.find(u',');
    if (comma != u16::npos) {
        const size_t from = text.find_first_not_of(u' ', comma + 1);
        const size_t to = from == u16::npos ? u16::npos : text.find_first_not_of(u"0123456789.", from);
        if (from != u16::npos) found.written = text.substr(from, to == u16::npos ? u16::npos : to - from);
    }
    // A DriverVer without a version falls back to the record's short text, so written is empty
    // only while version is 0.
    if (found.written.empty()) found.written = ShortText(found.version);
    return found;
}

// The installed drivers of an environment's version folder, at level 6.
struct Listing {
    std::vector<BYTE> buffer;
    DWORD count = 0;
    // The DRIVER_INFO_6W strings point into the same buffer, so references taken from At live only
    // as long as the Listing.
    const DRIVER_INFO_6W& At(DWORD i) const { return reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data())[i]; }
};

Listing ListDrivers(LPCWSTR environment) {
    Listing list;
    LPWSTR env = const_cast<LPWSTR>(environment);
    DWORD needed = 0, returned = 0;
    // The first call only asks for the byte count. The second fills a buffer of that size. A count
    // of 0 or a failure leaves count at 0.
    EnumPrinterDriversW(nullptr, env, 6, nullptr, 0, &needed, &returned);
    list.buffer.assign(needed, 0);
    if (needed != 0 && EnumPrinterDriversW(nullptr, env, 6, list.buffer.data(), needed, &needed, &returned))
        list.count = returned;
    return list;
}

bool ListsFile(const DRIVER_INFO_6W& entry, const u16& name) {
    for (LPCWSTR path : {entry.pDriverPath, entry.pDataFile, entry.pConfigFile, entry.pHelpFile})
        if (path != nullptr && host::EqualNoCase(NameOf(path), name)) return true;
    for (LPCWSTR path = entry.pDependentFiles; path != nullptr && *path != 0; path += lstrlenW(path) + 1)
        if (host::EqualNoCase(NameOf(path), name)) return true;
    return false;
}

Verdict JudgeEntry(const Listing& list, const DRIVER_INFO_6W& entry, LPCWSTR environment, LPCWSTR setText) {
    Verdict verdict;
    const LPCWSTR name = entry.pName;
    const ULONGLONG registered = entry.dwlDriverVersion;
    const SetInf inf = SetsInf(name, environment, entry.cVersion);

    // 1. The registration against what this set's INF registers.
    if (registered != 0 && inf.version != 0 && registered != inf.version) {
        const bool higher = registered > inf.version;
        verdict.answer = higher ? 1 : -1;
        verdict.installed = ShortText(registered);
        verdict.set = ShortWritten(inf.written);
        verdict.compared = host::FormatW(u"It is registered at version %s, %s the version %s that this driver set's "
                                         u"INF %s registers.",
                                         FullText(registered), higher ? u"above" : u"below", FullText(inf.version),
                                         inf.path);
        return verdict;
    }
    // The registration cannot decide from here: equal versions make the fallback answer 0, a
    // missing one -1, and equal versions fill both short texts until step 2 replaces them.
    const bool same = registered != 0 && inf.version != 0;
    const u16 registration =
        same ? host::FormatW(u"it is registered at version %s, the version this driver set's INF %s registers",
                             FullText(registered), inf.path)
        : registered == 0 ? u16(u"it is registered at no version")
                          : host::FormatW(u"it is registered at version %s, and no INF of this driver set gives it "
                                          u"a version",
                                          FullText(registered));
    const INT nothingTells = same ? 0 : -1;
    if (same) verdict.installed = verdict.set = ShortText(registered);

    // 2. The version file beside it against InsDrv.ini, where it speaks for the driver.
    const SpoolerVersionFile file = SpoolerVersionFileBeside(entry.pDriverPath, environment);
    if (file.path.empty()) {
        verdict.answer = nothingTells;
        verdict.compared = host::FormatW(u"It has no module version file to read; %s.", registration);
        return verdict;
    }
    std::vector<u16> others;
    const u16 fileName = NameOf(file.path);
    for (DWORD i = 0; i < list.count; ++i) {
        const DRIVER_INFO_6W& other = list.At(i);
        // The entry itself is skipped by address, which works only because entry refers into this
        // same list.
        if (other.pName == nullptr || other.cVersion != entry.cVersion || &other == &entry) continue;
        if (ListsFile(other, fileName) && IsOtherParty(other.pName)) others.emplace_back(other.pName);
    }
    if (!others.empty()) {
        verdict.answer = nothingTells;
        verdict.compared = host::FormatW(u"The module version file %s beside it, which %s of another party lists "
                                         u"too, tells nothing of it; %s.",
                                         file.path, NamedDrivers(others), registration);
        return verdict;
    }
    verdict.moduleVersion = file.version;
    verdict.installed = file.version;
    verdict.set = setText != nullptr ? setText : u"";
    // A file that states no version answers -1 even when the registrations matched.
    if (file.version.empty()) {
        verdict.answer = -1;
        verdict.compared = host::FormatW(u"The module version file %s beside it states no version; %s.", file.path,
                                         registration);
        return verdict;
    }
    CCommonUtil* util = CurrentAppServices().commonUtil;
    // The answer is CompareVersionText's result for the file's version against setText, or -1
    // without a common utility; the wording looks only at its sign.
    verdict.answer = util != nullptr ? util->CompareVersionText(file.version.c_str(), setText) : -1;
    verdict.compared = host::FormatW(u"The module version file %s beside it states version %s, %s the version %s "
                                     u"that InsDrv.ini gives the model; %s.",
                                     file.path, file.version,
                                     verdict.answer > 0 ? u"above" : verdict.answer < 0 ? u"below" : u"the same as",
                                     verdict.set, registration);
    return verdict;
}

}  // namespace

// Each name is quoted and the names are joined with commas and a final "and": A, B, C give the
// drivers "A", "B" and "C".
u16 NamedDrivers(const std::vector<u16>& names) {
    u16 text = names.size() == 1 ? u"the driver " : u"the drivers ";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? u"" : i + 1 == names.size() ? u" and " : u", ") + (u"\"" + names[i] + u"\"");
    return text;
}

u16 ShortText(ULONGLONG version) {
    if (version == 0) return {};
    unsigned parts[4] = {static_cast<unsigned>((version >> 48) & 0xFFFF), static_cast<unsigned>((version >> 32) & 0xFFFF),
                         static_cast<unsigned>((version >> 16) & 0xFFFF), static_cast<unsigned>(version & 0xFFFF)};
    size_t count = 4;
    while (count > 2 && parts[count - 1] == 0) --count;
    u16 text;
    for (size_t i = 0; i < count; ++i) text += (i == 0 ? u"" : u".") + host::FormatW(u"%u", parts[i]);
    return text;
}

// A null name is never another party's, while without driver set info every named driver is.
// Otherwise only a name GetModelDriverName cannot place (below 0) and for which GetOldModel does
// not return 5 counts.
bool IsOtherParty(LPCWSTR driver) {
    if (driver == nullptr) return false;
    CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
    if (driverSet == nullptr) return true;
    WCHAR text[MAX_PATH] = {}, model[520] = {};
    return driverSet->GetModelDriverName(driver, text, -1) < 0 && driverSet->GetOldModel(model, driver) != 5;
}

// Null arguments return the default verdict (answer -1, empty texts) before errors are saved, and
// a driver not found in the listing gets the same default.
Verdict Judge(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath, LPCWSTR setText) {
    if (driver == nullptr || environment == nullptr) return {};
    // A question only: a look-up that finds no INF of the set for the driver
    // (an old model the set maps) sets neither error.
    const DWORD error = GetLastError(), installError = g_LastInstallError;
    const Listing list = ListDrivers(environment);
    Verdict verdict;
    for (DWORD i = 0; i < list.count; ++i) {
        const DRIVER_INFO_6W& entry = list.At(i);
        // Only the first entry matching the name, and the driver path when one is given, is
        // judged; both tests ignore case.
        if (entry.pName == nullptr || !host::EqualNoCase(entry.pName, driver)) continue;
        if (driverPath != nullptr && *driverPath != 0 &&
            (entry.pDriverPath == nullptr || !host::EqualNoCase(entry.pDriverPath, driverPath)))
            continue;
        verdict = JudgeEntry(list, entry, environment, setText);
        break;
    }
    g_LastInstallError = installError;
    SetLastError(error);
    return verdict;
}

}  // namespace newerthanset
