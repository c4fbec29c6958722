/*
 * Keeps the install information in an INI file through the profile functions, with typed getters
 * and setters for [InstallInfo], each printer's section and the deleted- and added-driver lists. A
 * change starts with BeginChange, which copies the file to a working copy and points the profile
 * calls at it. Written then seals the copy with an FNV-1a hash of its bytes, seal line left out,
 * stored as Checksum in [InstallInfo], and EndChange copies it back over the file. published_ lets
 * UseFile notice another writer. While batch_ is above 0, sealing waits.
 */
#include "records/install_info_ini.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/whole_file.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "records/printer_list_layout.h"
#include "records/records_text.h"
#include "records/restore_support.h"

namespace installinfo {

// 1000 or a multiple of ten from 0 to 100: 40 passes, while 45, 110 and -10 fail.
bool IsValidStatus(INT status) {
    return status == 1000 || (status >= 0 && status <= 100 && status % 10 == 0);
}

}  // namespace installinfo

using namespace installinfo;

namespace {

// Compared without regard to case, as the profile functions compare section names.
bool IsSectionName(const std::u16string& name, LPCWSTR section) { return _wcsicmp(name.c_str(), section) == 0; }

constexpr const char16_t* kSealKey = u"Checksum";
// A 32-bit hash printed with %08X, so eight upper-case hex digits.
constexpr size_t kSealDigits = 8;

// A file's bytes without its seal line, and the seal's text.
struct SealParts {
    bool found = false;  // the file is UTF-16LE with FF FE, and [InstallInfo] has the seal line
    std::u16string seal;
    // The byte-order mark and every byte but the seal line's, line feeds included, in file order;
    // this is what the hash covers.
    std::vector<BYTE> rest;
};

// The seal line exactly as the profile functions write it, in [InstallInfo]
// exactly as they write its header: a line written any other way is part of
// the sealed bytes, and a file without its seal line is damaged.
bool IsSealLine(const std::u16string& line) {
    // The line comes with its carriage return but without its line feed: "Checksum=0A1B2C3D\r" is
    // 9 + 8 + 1 = 18 units and passes. Lower-case digits, "checksum=" or a missing '\r' fail.
    const std::u16string prefix = std::u16string(kSealKey) + u"=";
    if (line.size() != prefix.size() + kSealDigits + 1 || line.compare(0, prefix.size(), prefix) != 0 ||
        line.back() != u'\r')
        return false;
    return std::all_of(line.begin() + static_cast<long>(prefix.size()), line.end() - 1,
                       [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

SealParts SplitSeal(const std::vector<BYTE>& file) {
    SealParts parts;
    // Anything but whole UTF-16LE units after an FF FE mark gives found false and an empty rest.
    if (file.size() < 2 || file.size() % 2 != 0 || file[0] != 0xFF || file[1] != 0xFE) return parts;
    parts.rest.reserve(file.size());
    parts.rest.assign(file.begin(), file.begin() + 2);
    // The header is matched whole and with case, carriage return included, so " [InstallInfo]" or
    // "[installinfo]" does not open the section.
    const std::u16string infoHeader = u"[" + std::u16string(kInfoSection) + u"]\r";
    // Little-endian: the low byte comes first.
    auto unitAt = [&file](size_t at) { return static_cast<char16_t>(file[at] | file[at + 1] << 8); };
    // The line from `from` to `to` (its line feed left out).
    auto text = [&](size_t from, size_t to) {
        std::u16string line;
        line.reserve((to - from) / 2);
        for (size_t at = from; at < to; at += 2) line += unitAt(at);
        return line;
    };
    bool inInfo = false;
    size_t start = 2;
    while (start < file.size()) {
        size_t end = start;  // one past the line's last byte, its line feed included
        size_t first = std::string::npos;  // where its first unit other than a blank is
        bool ended = false;
        // Walks two bytes at a time up to the line feed; a last line without one ends at the
        // file's end.
        while (end < file.size() && !ended) {
            const char16_t unit = unitAt(end);
            if (unit == u'\n') ended = true;
            else if (first == std::string::npos && unit != u' ' && unit != u'\t') first = end;
            end += 2;
        }
        // lineEnd leaves the line feed out, so the texts compared end in "\r".
        const size_t lineEnd = ended ? end - 2 : end;
        bool sealLine = false;
        // Any line whose first non-blank unit is '[' is a header, and only the exact [InstallInfo]
        // header turns inInfo on; a Checksum line under another section stays in rest.
        if (first != std::string::npos && unitAt(first) == u'[') {
            inInfo = text(start, lineEnd) == infoHeader;
        } else if (inInfo && !parts.found && ended) {
            const std::u16string line = text(start, lineEnd);
            if (IsSealLine(line)) {
                sealLine = parts.found = true;
                parts.seal = line.substr(line.find(u'=') + 1, kSealDigits);
            }
        }
        // The seal line's bytes, its line feed too, are the only ones left out, so rest is the
        // same whatever eight digits the line holds.
        if (!sealLine) parts.rest.insert(parts.rest.end(), file.begin() + static_cast<long>(start),
                                         file.begin() + static_cast<long>(end));
        start = end;
    }
    return parts;
}

constexpr DWORD kFnvBasis = 2166136261u;
constexpr DWORD kFnvPrime = 16777619u;

// FNV-1a over 32 bits; DWORD arithmetic wraps modulo 2^32, which is the hash's own step. An empty
// input gives 2166136261.
DWORD Fnv1a(const std::vector<BYTE>& bytes) {
    DWORD hash = kFnvBasis;
    for (BYTE b : bytes) hash = (hash ^ b) * kFnvPrime;
    return hash;
}

// Fnv1a(bytes), taking up from `states` (the hash after every kSealStride
// bytes of `last`, the bytes hashed before) at the last such point before
// the first part that differs. Both are left for the bytes hashed now.
constexpr size_t kSealStride = 4096;
// states[k] holds the hash of the first k*4096 bytes. Example: last and bytes both 10000 bytes
// long, first differing at byte 5000: same = 4096, from = 1, and hashing restarts at byte 4096
// from states[1]. The result always equals Fnv1a(bytes).
DWORD Fnv1aFrom(const std::vector<BYTE>& bytes, std::vector<BYTE>& last, std::vector<DWORD>& states) {
    size_t same = 0;
    const size_t common = std::min(bytes.size(), last.size());
    while (same < common) {
        const size_t n = std::min(kSealStride, common - same);
        if (std::memcmp(bytes.data() + same, last.data() + same, n) != 0) break;
        same += n;
    }
    // With no earlier run, state 0 is the basis, so from is 0 and everything is hashed.
    if (states.empty()) states.push_back(kFnvBasis);
    // Capped at the last state held: identical 10000-byte inputs give same = 10000 and states of
    // size 3, so from = 2 and only bytes from 8192 on are hashed again.
    const size_t from = std::min(same / kSealStride, states.size() - 1);
    // States past the restart point are dropped, and the loop records fresh ones.
    states.resize(from + 1);
    DWORD hash = states[from];
    for (size_t at = from * kSealStride; at < bytes.size(); ++at) {
        hash = (hash ^ bytes[at]) * kFnvPrime;
        if ((at + 1) % kSealStride == 0) states.push_back(hash);
    }
    // Kept whole for the next call's comparison.
    last = bytes;
    return hash;
}

// A multi-string read through a profile call that reports a cut buffer with size - 2.
template <class Read>
std::vector<std::u16string> ReadList(Read read) {
    // Profile calls signal a cut buffer by returning size - 2, so got + 2 < size means the whole
    // list fit. The buffer grows fourfold: 32767, 131068, 524272, 2097088, 8388352, 33553408. The
    // read at 33553408 (at least 1 << 24) is kept whatever it returns.
    std::vector<WCHAR> buffer(32767);
    DWORD got = 0;
    for (;;) {
        got = read(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got + 2 < buffer.size() || buffer.size() >= (1u << 24)) break;
        buffer.assign(buffer.size() * 4, 0);
    }
    std::vector<std::u16string> list;
    const WCHAR* p = buffer.data();
    // Items are null-terminated one after another, and the list ends at an empty item or at the
    // count the call returned.
    const WCHAR* end = buffer.data() + std::min<size_t>(got, buffer.size());
    while (p < end && *p != 0) {
        std::u16string item(p);
        p += item.size() + 1;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

// ---- Text and number keys ---------------------------------------------------------

DWORD CInstallInfoIni::SetText(LPCWSTR section, LPCWSTR key, LPCWSTR text) {
    // A null text is refused here, while a null key is passed on to WriteString.
    if (section == nullptr || text == nullptr) return Fail(ErrInvalidParameter);
    // Written turns the write's BOOL into a status, sealing and publishing the file on success.
    return Written(WriteString(section, key, text));
}

DWORD CInstallInfoIni::GetText(LPCWSTR section, LPCWSTR key, LPWSTR buffer, DWORD chars) {
    // Emptied first, so the caller sees an empty text on any failure.
    if (buffer != nullptr) buffer[0] = 0;
    if (section == nullptr || buffer == nullptr) return Fail(ErrInvalidParameter);
    const CString value = GetString(section, key, u"");
    // A value that leaves no room for its terminator fails rather than being cut: with chars 32, a
    // 31-character value fits and a 32-character one fails.
    if (static_cast<DWORD>(value.GetLength()) >= chars) return Fail(ErrInvalidParameter);
    lstrcpynW(buffer, value.GetString(), static_cast<int>(chars));
    return 0;
}

DWORD CInstallInfoIni::SetNumber(LPCWSTR section, LPCWSTR key, INT value) {
    if (section == nullptr) return Fail(ErrInvalidParameter);
    return Written(WriteInt(section, key, value));
}

DWORD CInstallInfoIni::GetNumber(LPCWSTR section, LPCWSTR key, INT* value) {
    if (value == nullptr) return Fail(ErrInvalidParameter);
    *value = 0;
    // *value is already 0 here, so a null section reports 0; a missing key also reads 0.
    if (section == nullptr) return Fail(ErrInvalidParameter);
    *value = static_cast<INT>(GetInt(section, key, 0));
    return 0;
}

DWORD CInstallInfoIni::Encoded(LPCWSTR section, std::u16string& out) {
    out.clear();
    if (section == nullptr) return Fail(ErrInvalidParameter);
    WCHAR buffer[kSectionChars] = {};
    // A name of kSectionChars characters or more is refused, so lstrcpynW never cuts it; an
    // escaped form too long for the buffer fails inside EscapeIniSectionName.
    if (wcslen(section) >= kSectionChars) return Fail(ErrInvalidParameter);
    lstrcpynW(buffer, section, kSectionChars);
    if (DWORD status = EscapeIniSectionName(buffer, kSectionChars, 1)) return status;
    out = buffer;
    return 0;
}

CInstallInfoIni::TextList CInstallInfoIni::SectionLines(LPCWSTR section) {
    // UseFile first, so a stale working copy is dropped and the file itself is read.
    UseFile();
    const CString path = GetIniPath();
    return ReadList([&](LPWSTR buffer, DWORD size) {
        return GetPrivateProfileSectionW(section, buffer, size, path.GetString());
    });
}

// ---- [InstallInfo] ---------------------------------------------------------------

DWORD CInstallInfoIni::SetInstallInfoFileVersion(INT value) { return SetNumber(kInfoSection, u"FileVersion", value); }

DWORD CInstallInfoIni::GetInstallInfoFileVersion(INT* value) {
    if (value == nullptr) return Fail(ErrInvalidParameter);
    *value = static_cast<INT>(GetInt(kInfoSection, u"FileVersion", kFileVersion));
    return 0;
}

DWORD CInstallInfoIni::SetPdlProductVersion(LPCWSTR text) { return SetText(kInfoSection, u"PDLProductVersion", text); }

DWORD CInstallInfoIni::GetPdlProductVersion(DWORD size, LPWSTR buffer) {
    if (buffer == nullptr || size == 0) return Fail(ErrInvalidParameter);
    std::fill(buffer, buffer + size, u'\0');
    const CString value = GetString(kInfoSection, u"PDLProductVersion", u"");
    // The value plus its terminator must fit in size; the buffer stays all zeros when it does not.
    if (static_cast<DWORD>(value.GetLength()) + 1 > size) return Fail(ErrInvalidParameter);
    lstrcpynW(buffer, value.GetString(), static_cast<int>(size));
    return 0;
}

DWORD CInstallInfoIni::SetPrinterNum(INT value) { return SetNumber(kInfoSection, u"PrinterNum", value); }
DWORD CInstallInfoIni::GetPrinterNum(INT* value) { return GetNumber(kInfoSection, u"PrinterNum", value); }
DWORD CInstallInfoIni::SetInstallStatus(INT value) { return SetNumber(kInfoSection, u"Status", value); }

DWORD CInstallInfoIni::GetStatus(INT* value) {
    if (value == nullptr) return Fail(ErrInvalidParameter);
    *value = static_cast<INT>(GetInt(kInfoSection, u"Status", 0));
    // A missing key reads 0, which is valid; any value outside the set becomes kInvalidStatus.
    if (!IsValidStatus(*value)) {
        *value = kInvalidStatus;
        return Fail(ErrInvalidParameter);
    }
    return 0;
}

DWORD CInstallInfoIni::SetSilentMode(INT flag) { return SetText(kInfoSection, u"SilentMode", flag ? u"Yes" : u"No"); }

DWORD CInstallInfoIni::GetSilentMode(INT* flag) {
    if (flag == nullptr) return Fail(ErrInvalidParameter);
    const CString value = GetString(kInfoSection, u"SilentMode", u"No");
    *flag = _wcsicmp(value.GetString(), u"Yes") == 0 ? 1 : 0;
    return 0;
}

DWORD CInstallInfoIni::SetCompanionState(LPCWSTR key, INT value) {
    if (key == nullptr) return Fail(ErrInvalidParameter);
    return SetNumber(kInfoSection, key, value);
}

DWORD CInstallInfoIni::GetCompanionState(LPCWSTR key, INT* value) {
    // Zeroed before the key is checked, so a null key still reports 0.
    if (value != nullptr) *value = 0;
    if (key == nullptr) return Fail(ErrInvalidParameter);
    return GetNumber(kInfoSection, key, value);
}

DWORD CInstallInfoIni::GetPrinterSections(TextList& list) {
    list.clear();
    UseFile();
    const CString path = GetIniPath();
    // Every section name of the file, from which the three fixed sections are skipped, leaving the
    // printers' sections.
    const TextList names = ReadList([&](LPWSTR buffer, DWORD size) {
        return GetPrivateProfileSectionNamesW(buffer, size, path.GetString());
    });
    DWORD status = 0;
    for (const auto& name : names) {
        if (IsSectionName(name, kInfoSection) || IsSectionName(name, kDeletedSection) ||
            IsSectionName(name, kAddedSection))
            continue;
        // Sized to the name plus terminator; decoding never lengthens a name, so the buffer always
        // holds the result.
        std::vector<WCHAR> buffer(name.size() + 1);
        std::copy(name.c_str(), name.c_str() + name.size() + 1, buffer.begin());
        status = EscapeIniSectionName(buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        list.emplace_back(buffer.data());
    }
    return status;
}

// ---- Printer sections ---------------------------------------------------------------

#define PRINTER_TEXT_KEY(SetName, GetName, Key, Chars)                                  \
    DWORD CInstallInfoIni::SetName(LPCWSTR section, LPCWSTR text) {                     \
        std::u16string name;                                                            \
        if (DWORD status = Encoded(section, name)) return status;                       \
        return SetText(name.c_str(), Key, text);                                        \
    }                                                                                   \
    DWORD CInstallInfoIni::GetName(LPCWSTR section, LPWSTR buffer) {                    \
        if (buffer != nullptr) buffer[0] = 0;                                           \
        std::u16string name;                                                            \
        if (DWORD status = Encoded(section, name)) return status;                       \
        return GetText(name.c_str(), Key, buffer, Chars);                               \
    }

// Each setter and getter first turns the printer name into its section name with Encoded; when
// Encoded refuses it, the getter's *value stays 0.
#define PRINTER_NUMBER_KEY(SetName, GetName, Key)                                       \
    DWORD CInstallInfoIni::SetName(LPCWSTR section, INT value) {                        \
        std::u16string name;                                                            \
        if (DWORD status = Encoded(section, name)) return status;                       \
        return SetNumber(name.c_str(), Key, value);                                     \
    }                                                                                   \
    DWORD CInstallInfoIni::GetName(LPCWSTR section, INT* value) {                       \
        if (value != nullptr) *value = 0;                                               \
        std::u16string name;                                                            \
        if (DWORD status = Encoded(section, name)) return status;                       \
        return GetNumber(name.c_str(), Key, value);                                     \
    }

// The text getters read at most kSectionChars characters, except the old driver version, which is
// limited to 32 (31 characters and a terminator).
PRINTER_TEXT_KEY(SetPrinterDriverName, GetPrinterDriver, u"Driver", kSectionChars)
PRINTER_TEXT_KEY(SetPrinterPortName, GetPrinterPort, u"Port", kSectionChars)
PRINTER_TEXT_KEY(SetPrinterShareName, GetPrinterShare, u"Share", kSectionChars)
PRINTER_TEXT_KEY(SetPrinterOldDriverVer, GetPrinterOldDriverVer, u"OldDrverVer", 32)
PRINTER_NUMBER_KEY(SetPrinterCVersion, GetPrinterCVersion, u"cVersion")
PRINTER_NUMBER_KEY(SetPrinterAdditionals, GetPrinterAdditionals, u"Additionals")
PRINTER_NUMBER_KEY(SetPrinterKind, GetPrinterKind, u"Kind")
PRINTER_NUMBER_KEY(SetPrinterProc, GetPrinterProc, u"Proc")
PRINTER_NUMBER_KEY(SetPrinterNetShare, GetPrinterNetShare, u"NetShare")
PRINTER_NUMBER_KEY(SetPrinterCompleteDel, GetPrinterCompleteDel, u"CompleteDel")
PRINTER_NUMBER_KEY(SetPrinterCompleteAdd, GetPrinterCompleteAdd, u"CompleteAdd")
PRINTER_NUMBER_KEY(SetPrinterAuxValue, GetPrinterAuxValue, u"AuxValue")

#undef PRINTER_TEXT_KEY
#undef PRINTER_NUMBER_KEY

DWORD CInstallInfoIni::SetPrinterSection(LPCWSTR section,
                                         const std::vector<std::pair<std::u16string, std::u16string>>& keys) {
    std::u16string name;
    if (DWORD status = Encoded(section, name)) return status;
    std::u16string data;
    // WritePrivateProfileSectionW takes "key=value" items, each ended by a null, and one more null
    // at the end; it replaces all of the section's lines.
    for (const auto& [key, value] : keys) data += key + u"=" + value + u'\0';
    data += u'\0';
    // Written(FALSE) reports the last error that BeginChange left.
    if (!BeginChange()) return Written(FALSE);
    // path_ is the working copy once BeginChange has succeeded.
    return Written(WritePrivateProfileSectionW(name.c_str(), data.c_str(), path_.GetString()));
}

// ---- Driver lists -------------------------------------------------------------------

DWORD CInstallInfoIni::SetDeletedDriver(LPCWSTR driverName, INT value) {
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    // Each deleted driver is a key of kDeletedSection holding a number.
    return SetNumber(kDeletedSection, driverName, value);
}
DWORD CInstallInfoIni::GetDeletedDriverLines(TextList& list) {
    // Raw "key=value" lines of the section, read through the profile functions.
    list = SectionLines(kDeletedSection);
    return 0;
}
DWORD CInstallInfoIni::GetDeletedDriver(LPCWSTR driverName, INT* value) {
    if (driverName == nullptr) {
        if (value != nullptr) *value = 0;
        return Fail(ErrInvalidParameter);
    }
    return GetNumber(kDeletedSection, driverName, value);
}
DWORD CInstallInfoIni::DeleteDeletedDriver(LPCWSTR driverName) {
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    // DeleteKey goes through BeginChange, so the removal lands in the working copy and is sealed
    // like any write.
    return Written(DeleteKey(kDeletedSection, driverName));
}
DWORD CInstallInfoIni::SetAddedDriver(LPCWSTR driverName, INT value) {
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    return SetNumber(kAddedSection, driverName, value);
}
DWORD CInstallInfoIni::GetAddedDriverLines(TextList& list) {
    list = SectionLines(kAddedSection);
    return 0;
}
DWORD CInstallInfoIni::GetAddedDriver(LPCWSTR driverName, INT* value) {
    if (driverName == nullptr) {
        if (value != nullptr) *value = 0;
        return Fail(ErrInvalidParameter);
    }
    return GetNumber(kAddedSection, driverName, value);
}
DWORD CInstallInfoIni::DeleteAddedDriver(LPCWSTR driverName) {
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    return Written(DeleteKey(kAddedSection, driverName));
}

// ---- The seal -------------------------------------------------------------------------

// The working copy's path; a replacement of the file is written under
// ReplacementPath and moved over it.
std::u16string CInstallInfoIni::WorkingPath(const std::u16string& file) { return file + u".work"; }

bool CInstallInfoIni::WorkingCopyCurrent() {
    WIN32_FILE_ATTRIBUTE_DATA now{};
    // A missing file, or any difference in attributes, size or write time from what was published,
    // means the file is no longer ours.
    if (!GetFileAttributesExW(filePath_.c_str(), GetFileExInfoStandard, &now)) return false;
    return now.dwFileAttributes == published_.dwFileAttributes && now.nFileSizeHigh == published_.nFileSizeHigh &&
           now.nFileSizeLow == published_.nFileSizeLow &&
           CompareFileTime(&now.ftLastWriteTime, &published_.ftLastWriteTime) == 0;
}

void CInstallInfoIni::UseFile() {
    // Only a working copy between changes can be stale; during a change it is the text being
    // written.
    if (!working_ || changing_ || WorkingCopyCurrent()) return;
    // Changed or removed by another: the file is read again, and copied again
    // at the next change.
    working_ = false;
    // Reads go back to the file, so the other writer's content is what is seen.
    path_ = filePath_.c_str();
}

bool CInstallInfoIni::BeginChange() {
    UseFile();
    // A change already open keeps its copy, so nested calls copy nothing.
    if (changing_) return true;
    if (!working_) {
        const std::u16string path = path_.GetString();
        if (path.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A read-only file is not written, as the profile functions would not write it.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        const std::u16string copy = WorkingPath(path);
        // An existing file is copied over any earlier working copy (FALSE allows overwriting).
        if (restoredata::FileExists(path.c_str())) {
            if (!CopyFileW(path.c_str(), copy.c_str(), FALSE)) {
                // The copy is what failed when the file itself can be read.
                const DWORD error = GetLastError();
                // The working copy's path is named in the report only when the file itself opens
                // for reading; otherwise the file's path is named.
                if (restoredata::OpenForReadingError(path.c_str()) == 0) failedPath_ = copy;
                SetLastError(error);
                return false;
            }
            // The copy keeps only the archive attribute, so no attribute copied from the file
            // blocks writing it.
            SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        } else {
            // Made empty as a Unicode file, so that the profile functions write it as one.
            if (!restoredata::CreateUnicodeProfile(copy.c_str())) {
                failedPath_ = copy;
                return false;
            }
        }
        // filePath_ remembers the real file while path_ sends the profile calls to the copy.
        filePath_ = path;
        path_ = copy.c_str();
        working_ = true;
        // The cached hash states belong to the earlier copy's bytes, so they are cleared.
        sealedBytes_.clear();
        sealStates_.clear();
    }
    changing_ = true;
    return true;
}

DWORD CInstallInfoIni::EndChange(bool keep) {
    // Returns 0 when no change is open.
    if (!changing_) return 0;
    changing_ = false;
    DWORD error = 0;
    if (keep) {
        // A copy puts the working copy's bytes in the file's place in one step.
        if (!CopyFileW(WorkingPath(filePath_).c_str(), filePath_.c_str(), FALSE))
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        else if (GetFileAttributesExW(filePath_.c_str(), GetFileExInfoStandard, &published_))
            return 0;
    }
    // The change does not reach the file: the copy is made again from it at the next one.
    working_ = false;
    // Profile calls go back to the file itself.
    path_ = filePath_.c_str();
    return error;
}

BOOL CInstallInfoIni::SetIniPath(LPCWSTR path) {
    // A new path starts with no working copy and no cached hash states.
    working_ = changing_ = false;
    sealedBytes_.clear();
    sealStates_.clear();
    return CIniFileEx::SetIniPath(path);
}

CString CInstallInfoIni::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue) {
    UseFile();
    return CIniFileEx::GetString(section, key, defaultValue);
}

UINT CInstallInfoIni::GetInt(LPCWSTR section, LPCWSTR key, UINT defaultValue) {
    UseFile();
    return CIniFileEx::GetInt(section, key, defaultValue);
}

DWORD CInstallInfoIni::Remove(std::vector<FileLeft>* left) {
    // The real file is filePath_ while a working copy is in use, and path_ otherwise.
    const std::u16string file = working_ ? filePath_ : std::u16string(path_.GetString());
    working_ = changing_ = false;
    path_ = file.c_str();
    if (file.empty()) return 0;
    // The file and its working copy are both deleted, and what cannot be deleted is reported
    // through `left`; the result is always 0.
    restoredata::DeleteArchived(file.c_str(), left);
    restoredata::DeleteArchived(WorkingPath(file).c_str(), left);
    return 0;
}

BOOL CInstallInfoIni::WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    // The first write of a change makes the copy; when BeginChange fails, nothing is written and
    // its last error stands.
    return BeginChange() && CIniFileEx::WriteString(section, key, value);
}

BOOL CInstallInfoIni::DeleteSection(LPCWSTR section) {
    return BeginChange() && CIniFileEx::DeleteSection(section);
}

BOOL CInstallInfoIni::DeleteKey(LPCWSTR section, LPCWSTR key) {
    return BeginChange() && CIniFileEx::DeleteKey(section, key);
}

DWORD CInstallInfoIni::Written(BOOL ok) {
    if (!ok) {
        const DWORD error = GetLastError();
        // A single write that failed leaves the file as it was.
        if (batch_ == 0) EndChange(false);
        return NotSaved(error);
    }
    if (batch_ > 0) {
        // Inside a batch, the seal waits and unsealed_ notes that one is owed.
        unsealed_ = true;
        return 0;
    }
    // Outside a batch, every write is sealed and published at once.
    return Seal();
}

DWORD CInstallInfoIni::NotSaved(DWORD error) {
    std::u16string path = working_ ? filePath_ : std::u16string(path_.GetString());
    // failedPath_ is used for one report only, then cleared.
    if (!failedPath_.empty()) path = std::move(failedPath_);
    failedPath_.clear();
    // When no path is known, the report names RST_LIST.ini.
    ReportRestoreDataNotSaved(host::FormatW(u"%s: %s", path.empty() ? u"RST_LIST.ini" : path.c_str(),
                                            SystemErrorText(error).c_str()));
    return Fail(ErrIniWrite);
}

DWORD CInstallInfoIni::Seal() {
    unsealed_ = false;
    std::vector<BYTE> file;
    UseFile();
    const CString real = working_ ? CString(filePath_.c_str()) : CString(GetIniPath());
    DWORD error = real.IsEmpty() ? ERROR_PATH_NOT_FOUND : 0;
    // The seal of a file nobody changes here is written as a change of its own.
    if (error == 0 && !changing_ && !restoredata::FileExists(real.GetString())) error = ERROR_FILE_NOT_FOUND;
    // Opens a change when none is open, so path below is the working copy.
    if (error == 0 && !BeginChange()) error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    const CString path = GetIniPath();
    if (error == 0) error = restoredata::ReadWholeFile(path.GetString(), file);
    SealParts parts = SplitSeal(file);
    // The line is made first, so that writing its value changes no other byte.
    if (error == 0 && !parts.found) {
        // Writing eight zeros first adds the line and any [InstallInfo] header the file lacks.
        // Reading again puts those header bytes into rest, and since the seal line itself is left
        // out, writing the real digits later hashes the same bytes.
        if (!WriteString(kInfoSection, kSealKey, std::u16string(kSealDigits, u'0').c_str())) error = GetLastError();
        else if ((error = restoredata::ReadWholeFile(path.GetString(), file)) == 0) parts = SplitSeal(file);
    }
    if (error == 0 &&
        !WriteString(kInfoSection, kSealKey,
                     host::FormatW(u"%08X", Fnv1aFrom(parts.rest, sealedBytes_, sealStates_)).c_str()))
        error = GetLastError();
    if (error == 0) {
        // Publishes the sealed copy over the file.
        error = EndChange(true);
    } else {
        EndChange(false);
        sealedBytes_.clear();  // the file keeps its earlier seal
        sealStates_.clear();
    }
    return error == 0 ? 0 : NotSaved(error);
}

DWORD CInstallInfoIni::CheckSeal() {
    UseFile();
    const CString path = GetIniPath();
    // No path or no file counts as passing.
    if (path.IsEmpty() || !restoredata::FileExists(path.GetString())) return 0;
    std::vector<BYTE> file;
    if (restoredata::ReadWholeFile(path.GetString(), file) != 0) return Fail(ErrFileFormat);
    const SealParts parts = SplitSeal(file);
    // Compared as text, so a seal with lower-case digits fails.
    if (parts.found) return parts.seal == host::FormatW(u"%08X", Fnv1a(parts.rest)) ? 0 : Fail(ErrFileFormat);
    // A file without a seal line is judged by its shape alone.
    return IsWholeUnsealedFile(file) ? 0 : Fail(ErrFileFormat);
}

// A file without a seal line (written by an earlier build, or by another
// program that writes the format) is judged by the loading's own checks when
// it is what the profile functions leave of a saved install information: a
// Unicode file that ends with a line end, whose [InstallInfo] holds each key
// of the saving once, and no other but the companion state's keys, each at
// most once (written once a field is not 0). A file cut short
// (mid-line, or before a key), or whose seal line was damaged (a key
// "Checksum" that is no seal, or a key of no name the file has), is not.
bool CInstallInfoIni::IsWholeUnsealedFile(const std::vector<BYTE>& file) {
    const size_t n = file.size();
    // At least the mark and one "\r\n" in UTF-16LE: 6 bytes.
    if (n < 6 || n % 2 != 0 || file[0] != 0xFF || file[1] != 0xFE) return false;
    // The file must end with CR LF, each followed by a zero high byte.
    if (file[n - 4] != u'\r' || file[n - 3] != 0 || file[n - 2] != u'\n' || file[n - 1] != 0) return false;
    // The first five keys must appear; the companion keys may.
    constexpr size_t kRequired = 5;
    std::vector<const char16_t*> keys = {u"FileVersion", u"PDLProductVersion", u"PrinterNum", u"Status",
                                         u"SilentMode"};
    for (const auto& field : listheader::kCompanionFields) keys.push_back(field.key);
    std::vector<bool> seen(keys.size(), false);
    // The key is the text before the first '=', the whole line when there is none. Five required
    // keys pass; a second "Status" or an unknown key fails.
    for (const std::u16string& line : SectionLines(kInfoSection)) {
        const std::u16string key = line.substr(0, line.find(u'='));
        size_t i = 0;
        while (i < keys.size() && _wcsicmp(key.c_str(), keys[i]) != 0) ++i;
        if (i == keys.size() || seen[i]) return false;
        seen[i] = true;
    }
    return std::all_of(seen.begin(), seen.begin() + kRequired, [](bool s) { return s; });
}

std::u16string CInstallInfoIni::GetStatusText() {
    // The raw text, unchecked; GetStatus does the checking.
    return GetString(kInfoSection, u"Status", u"").GetString();
}

// ---- Section names -------------------------------------------------------------------

// A name without "!" keeps the plain form ("]" as "!"); a name with "!" is
// written ",!" + the name with "!" as "!!" and "]" as "!.", which no printer
// name (they hold no ",") and no driver section (",<") begins with.
DWORD CInstallInfoIni::EscapeIniSectionName(LPWSTR text, DWORD size, INT encode) {
    if (text == nullptr || size == 0) return Fail(ErrInvalidParameter);
    // The input ends at its first null within size.
    const std::u16string in(text, std::find(text, text + size, u'\0'));
    std::u16string out;
    if (encode) {
        out = EncodeReservedChar(in, u']');
    } else if (in.rfind(u",!", 0) == 0) {
        for (size_t i = 2; i < in.size(); ++i) {
            if (in[i] == u'!' && i + 1 < in.size() && (in[i + 1] == u'!' || in[i + 1] == u'.')) {
                out += in[i + 1] == u'!' ? u'!' : u']';
                ++i;
            } else {
                out += in[i];
            }
        }
    } else {
        out = in;
        // Every '!' becomes ']': "a!b" reads back as "a]b".
        std::replace(out.begin(), out.end(), u'!', u']');
    }
    // A name cut short would name another section.
    if (out.size() >= size) return Fail(ErrInvalidParameter);
    // The terminator is copied too.
    std::copy(out.c_str(), out.c_str() + out.size() + 1, text);
    return 0;
}
