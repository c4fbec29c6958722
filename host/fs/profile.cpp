#include "host/fs/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/codepage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/kept_file.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"

namespace fsys = std::filesystem;

namespace host::fs {
namespace {

enum class Encoding { Ansi, Utf8Bom, Utf16 };

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r')) s.remove_suffix(1);
    return s;
}

std::u16string_view Unquote(std::u16string_view v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

struct Section {
    std::u16string name;  // as written, trimmed
    size_t header = 0;    // line index of "[name]"
    size_t end = 0;       // one past its last line
    std::vector<size_t> keyLines;                     // the "key=value" lines, in file order
    std::unordered_map<std::u16string, size_t> find;  // upper-cased key -> line index (first one)
};

// A line as read and, unless it has been written since, its bytes in the file
// with their line end, written back as they were.
struct Line {
    std::u16string text;
    std::string bytes;  // empty for a line written since it was read
    Line(std::u16string t = {}, std::string b = {}) : text(std::move(t)), bytes(std::move(b)) {}
};

// What a line is to the index: the header of a section (its name), an entry
// (its key, and whether it has "=": a line without one is found as a key but
// not listed), or nothing (a blank line, a comment).
struct LineKind {
    enum { Nothing, Header, Entry } kind = Nothing;
    std::u16string name;
    bool listed = false;
};

LineKind Classify(std::u16string_view text) {
    std::u16string_view t = Trim(text);
    LineKind k;
    if (t.empty() || t.front() == u';') return k;
    if (t.front() == u'[') {
        size_t close = t.find(u']');
        k.kind = LineKind::Header;
        k.name = std::u16string(Trim(t.substr(1, close == std::u16string_view::npos ? t.npos : close - 1)));
        return k;
    }
    size_t eq = t.find(u'=');
    k.kind = LineKind::Entry;
    k.name = std::u16string(Trim(t.substr(0, eq)));
    k.listed = eq != std::u16string_view::npos;
    return k;
}

struct Profile {
    Encoding encoding = Encoding::Ansi;
    UINT codePage = kCodePageWestern;  // of an ANSI file
    std::vector<Line> lines;
    std::vector<Section> sections;
    std::unordered_map<std::u16string, size_t> findSection;  // upper-cased name -> first section

    void Index() {
        sections.clear();
        findSection.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            LineKind k = Classify(lines[i].text);
            if (k.kind == LineKind::Header) {
                if (!sections.empty()) sections.back().end = i;
                Section s;
                s.name = std::move(k.name);
                s.header = i;
                findSection.emplace(ToUpper(s.name), sections.size());
                sections.push_back(std::move(s));
                continue;
            }
            if (sections.empty() || k.kind != LineKind::Entry) continue;
            Section& s = sections.back();
            s.find.emplace(ToUpper(k.name), i);  // the first of equal keys wins
            if (k.listed) s.keyLines.push_back(i);
        }
        if (!sections.empty()) sections.back().end = lines.size();
    }

    const Section* FindSection(std::u16string_view name) const {
        auto it = findSection.find(ToUpper(Trim(name)));
        return it == findSection.end() ? nullptr : &sections[it->second];
    }

    // The keys of a section's "key=value" lines, in file order.
    std::vector<std::u16string> Keys(const Section& s) const {
        std::vector<std::u16string> keys;
        for (size_t line : s.keyLines) keys.push_back(Classify(lines[line].text).name);
        return keys;
    }

    // The value of a key, or null when the key is missing.
    std::optional<std::u16string> Value(std::u16string_view section, std::u16string_view key) const {
        const Section* s = FindSection(section);
        if (!s) return std::nullopt;
        auto it = s->find.find(ToUpper(Trim(key)));
        if (it == s->find.end()) return std::nullopt;
        std::u16string_view line = Trim(lines[it->second].text);
        size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos) return std::u16string();
        return std::u16string(Unquote(Trim(line.substr(eq + 1))));
    }

    // The changes of a write, each keeping the index as Index() would make it
    // (or making it again where a change is not one of these).

    // Line `at`, an entry, becomes `text`.
    void Replace(size_t at, std::u16string text) {
        const LineKind before = Classify(lines[at].text), after = Classify(text);
        lines[at] = Line(std::move(text));
        if (after.kind != LineKind::Entry || before.listed != after.listed || ToUpper(before.name) != ToUpper(after.name))
            Index();
    }

    // A new entry `text` at line `at` of section `s`, after its last entry.
    void Insert(size_t s, size_t at, std::u16string text) {
        const LineKind k = Classify(text);
        lines.insert(lines.begin() + static_cast<long>(at), Line(std::move(text)));
        if (k.kind != LineKind::Entry || !k.listed || sections[s].find.count(ToUpper(k.name))) {
            Index();
            return;
        }
        for (size_t i = s + 1; i < sections.size(); ++i) {
            Section& later = sections[i];
            ++later.header;
            ++later.end;
            for (auto& line : later.keyLines) ++line;
            for (auto& [key, line] : later.find) ++line;
        }
        Section& own = sections[s];
        ++own.end;
        own.keyLines.push_back(at);
        own.find.emplace(ToUpper(k.name), at);
    }

    // A new section `header` with one entry `text`, at the end.
    void Append(std::u16string header, std::u16string text) {
        const LineKind h = Classify(header), k = Classify(text);
        const size_t at = lines.size();
        lines.emplace_back(std::move(header));
        lines.emplace_back(std::move(text));
        if (h.kind != LineKind::Header || k.kind != LineKind::Entry || !k.listed) {
            Index();
            return;
        }
        if (!sections.empty()) sections.back().end = at;
        Section s;
        s.name = h.name;
        s.header = at;
        s.end = lines.size();
        s.keyLines.push_back(at + 1);
        s.find.emplace(ToUpper(k.name), at + 1);
        findSection.emplace(ToUpper(s.name), sections.size());
        sections.push_back(std::move(s));
    }
};

// The machine's ANSI code page, the one every reader of ANSI text uses.
UINT MachineCodePage() { return Machine::Current().AnsiCodePage(); }

std::u16string Decode(const Profile& p, std::string_view bytes) {
    switch (p.encoding) {
        case Encoding::Utf16: {
            std::u16string text(bytes.size() / 2, u'\0');
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
            return text;
        }
        case Encoding::Utf8Bom: return U16(bytes);
        case Encoding::Ansi: break;
    }
    return AnsiToUtf16(p.codePage, bytes);
}

std::string Encode(const Profile& p, std::u16string_view text) {
    switch (p.encoding) {
        case Encoding::Utf16: {
            std::string out;
            out.reserve(text.size() * 2);
            for (char16_t c : text) {
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
            }
            return out;
        }
        case Encoding::Utf8Bom: return U8(text);
        case Encoding::Ansi: break;
    }
    return Utf16ToAnsi(p.codePage, text);
}

// A file that does not exist yet is written in the machine's ANSI code page.
Profile NewProfile() {
    Profile p;
    p.codePage = MachineCodePage();
    return p;
}

std::shared_ptr<Profile> Parse(const std::string& bytes) {
    auto p = std::make_shared<Profile>();
    size_t start = 0, unit = 1;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        p->encoding = Encoding::Utf16;
        start = 2;
        unit = 2;
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        p->encoding = Encoding::Utf8Bom;
        start = 3;
    } else {
        p->codePage = MachineCodePage();
    }
    // Lines are cut in the file's own units, so each keeps its bytes and its line end.
    size_t end = start + (bytes.size() - start) / unit * unit;
    auto isUnit = [&](size_t at, char c) { return bytes[at] == c && (unit == 1 || bytes[at + 1] == 0); };
    // NULs at the end of the file are padding, not a line.
    while (end > start && isUnit(end - unit, '\0')) end -= unit;
    // Lines end in CR LF, LF or a lone CR.
    while (start < end) {
        size_t stop = start;
        while (stop < end && !isUnit(stop, '\n') && !isUnit(stop, '\r')) stop += unit;
        size_t next = stop;
        if (next < end) next += isUnit(stop, '\r') && stop + unit < end && isUnit(stop + unit, '\n') ? 2 * unit : unit;
        p->lines.emplace_back(Decode(*p, std::string_view(bytes).substr(start, stop - start)),
                              bytes.substr(start, next - start));
        start = next;
    }
    p->Index();
    return p;
}

std::string Serialize(const Profile& p) {
    std::string out = p.encoding == Encoding::Utf16 ? "\xFF\xFE" : p.encoding == Encoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
    const std::string lineEnd = Encode(p, u"\r\n");
    const size_t unit = p.encoding == Encoding::Utf16 ? 2 : 1;
    size_t size = out.size();
    for (const auto& line : p.lines) size += (line.bytes.empty() ? line.text.size() * 3 : line.bytes.size()) + lineEnd.size();
    out.reserve(size);
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const std::string& bytes = p.lines[i].bytes;
        if (bytes.empty()) {
            out += Encode(p, p.lines[i].text) + lineEnd;
            continue;
        }
        out += bytes;
        // The file's last line may have had no line end; one follows it now.
        const char last = bytes[bytes.size() - unit];
        const bool ended = (last == '\n' || last == '\r') && (unit == 1 || bytes.back() == 0);
        if (!ended && i + 1 < p.lines.size()) out += lineEnd;
    }
    return out;
}

std::u16string WinIni() { return MachineFolder("Windows") + u"\\win.ini"; }

// The Windows path of a profile file: a bare name is in the Windows folder, no name is win.ini.
std::u16string ProfileName(LPCWSTR fileName) {
    std::u16string name = fileName ? fileName : WinIni();
    if (name.find_first_of(u"\\/:") == std::u16string::npos) name = MachineFolder("Windows") + u"\\" + name;
    return name;
}
// Its Linux path.
fsys::path ProfilePath(LPCWSTR fileName) {
    if (fileName && !*fileName) return {};
    return ToLinux(ProfileName(fileName));
}

// Parsed files by Linux path, each with what it keeps of the file it was read
// from (or written as): an entry serves while the file still holds that.
struct CacheEntry {
    KeptFile file;
    std::shared_ptr<Profile> profile;
};
std::mutex g_cacheLock;
std::unordered_map<std::string, CacheEntry> g_cache;

ResetRegistrar g_resetCache([] {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    g_cache.clear();
});

// How the profile functions open a file: reads share reading and writing with
// other opens, writes read and write the file with the same sharing.
constexpr DWORD kProfileShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kReadAccess = GENERIC_READ;
constexpr DWORD kWriteAccess = GENERIC_READ | GENERIC_WRITE;

// The parsed file as it is on disk now; null when it cannot be read (last
// error 2 or 3 when it is missing, 32 when an open refuses the sharing). A
// write has checked the sharing already, and keeps the file's stat in `seen`.
std::shared_ptr<Profile> Load(const fsys::path& p, bool sharingChecked = false, struct stat* seen = nullptr) {
    struct stat local;
    struct stat& st = seen ? *seen : local;
    const std::int64_t clock = FileClockNs();
    if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(p.empty() ? ERROR_PATH_NOT_FOUND : MissingError(p));
        return nullptr;
    }
    if (!sharingChecked && SharingRefuses(p, kReadAccess, kProfileShare)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    std::string bytes;
    bool read = false;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto it = g_cache.find(p.string());
        if (it != g_cache.end()) {
            const KeptFile::Look look = it->second.file.Check(p, st, clock, bytes);
            if (look == KeptFile::Look::Same) return it->second.profile;
            read = look == KeptFile::Look::Read;
        }
    }
    if (!read && !ReadWholeFile(p, bytes, static_cast<size_t>(st.st_size))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto profile = Parse(bytes);
    std::lock_guard<std::mutex> guard(g_cacheLock);
    CacheEntry& entry = g_cache[p.string()];
    entry.file.Read(p, st, clock, std::move(bytes));
    entry.profile = profile;
    return profile;
}

// After a write: makes the profile what reading `bytes` back would give, so
// that it can stay in the cache. Written lines get their bytes and the text
// those bytes read as (a character the code page lacks reads as "?"), and a
// line that was last without a line end has the one the write gave it. A
// written line with a line break in it reads as two lines, and a new ANSI
// file whose first bytes look like a byte-order mark reads in another
// encoding: then only reading the bytes again will do.
std::shared_ptr<Profile> AsWritten(std::shared_ptr<Profile> p, const std::string& bytes) {
    if (p->encoding == Encoding::Ansi &&
        ((bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
         bytes.compare(0, 3, "\xEF\xBB\xBF") == 0))
        return Parse(bytes);
    const std::string lineEnd = Encode(*p, u"\r\n");
    const size_t unit = p->encoding == Encoding::Utf16 ? 2 : 1;
    bool lost = false;  // a written line reads back as another text
    for (size_t i = 0; i < p->lines.size(); ++i) {
        Line& line = p->lines[i];
        if (line.bytes.empty()) {
            line.bytes = Encode(*p, line.text);
            std::u16string text = Decode(*p, line.bytes);
            if (text.find_first_of(u"\r\n") != std::u16string::npos) return Parse(bytes);
            lost |= text != line.text;
            line.text = std::move(text);
            line.bytes += lineEnd;
            continue;
        }
        const char last = line.bytes[line.bytes.size() - unit];
        const bool ended = (last == '\n' || last == '\r') && (unit == 1 || line.bytes.back() == 0);
        if (!ended && i + 1 < p->lines.size()) line.bytes += lineEnd;
    }
    // A key or section name that lost characters is found as the file has it
    // ("?????"), not as it was asked for.
    if (lost) p->Index();
    return p;
}

// Writes a profile to its file and keeps it in the cache as written. `seen`
// is the file's stat when the write has just read it.
bool Save(const fsys::path& p, std::shared_ptr<Profile> profile, const struct stat* seen = nullptr) {
    std::error_code ec;
    struct stat st;
    if (seen) st = *seen;
    const bool exists = seen || (!p.empty() && stat(p.c_str(), &st) == 0);
    if (p.empty() || (!exists && !fsys::is_directory(p.parent_path(), ec))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (exists && (S_ISDIR(st.st_mode) || (AttributesOf(p, st) & FILE_ATTRIBUTE_READONLY))) {
        SetLastError(ERROR_ACCESS_DENIED);  // a folder, or a read-only file
        return false;
    }
    if (exists && IsModuleFileLoaded(p, st)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    std::string bytes = Serialize(*profile);
    // Written over from the start and then cut to its new length, not emptied
    // first: a file emptied and written again is flushed to the disk when it
    // is closed (ext4 guards that pattern), which made every key written cost
    // a disk write.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!exists) ChangeMade();
    size_t done = 0;
    size_t part = static_cast<size_t>(FirstPart(bytes.size()));
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, part - done, static_cast<off_t>(done));
        if (n <= 0) {
            close(fd);
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += static_cast<size_t>(n);
        if (done == part) {
            ChangeMade();
            part = bytes.size();
        }
    }
    if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        close(fd);
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    ChangeMade();
    if (fstat(fd, &st) == 0) {
        auto written = AsWritten(std::move(profile), bytes);
        std::lock_guard<std::mutex> guard(g_cacheLock);
        CacheEntry& entry = g_cache[p.string()];
        entry.file.Wrote(p, st, std::move(bytes));
        entry.profile = std::move(written);
    }
    close(fd);
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Copies a list of names "a\0b\0\0" into a caller's buffer: the characters
// copied without the final null, or size - 2 when it was cut.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    std::u16string all;
    for (const auto& s : items) {
        all += s;
        all += u'\0';
    }
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::copy(all.begin(), all.end(), buf);
        buf[all.size()] = 0;
        if (all.empty()) buf[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    std::copy_n(all.begin(), size - 2, buf);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

// Copies section names "a\0b\0\0" as Windows writes them: a list that
// fills the buffer exactly counts as cut (size - 2 returned, two nulls at the
// end), and an empty list is one null.
DWORD CopyNames(const std::vector<std::u16string>& names, LPWSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    std::u16string all;
    for (const auto& s : names) {
        all += s;
        all += u'\0';
    }
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    if (all.size() + 1 < size) {
        std::copy(all.begin(), all.end(), buf);
        buf[all.size()] = 0;
        return static_cast<DWORD>(all.size());
    }
    std::copy_n(all.begin(), size - 2, buf);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

DWORD CopyValue(std::u16string_view v, LPWSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    size_t n = std::min<size_t>(v.size(), size - 1);
    std::copy_n(v.begin(), n, buf);
    buf[n] = 0;
    return static_cast<DWORD>(n);
}

std::vector<std::u16string> SectionNames(const Profile& p) {
    std::vector<std::u16string> names;
    for (const auto& s : p.sections) names.push_back(s.name);
    return names;
}

// The parsed file for a write, to be changed: taken out of the cache (a copy
// while a reader still holds it), or a new profile when the file is missing;
// `exists` says which, and `seen` holds the stat of a file that exists. Null
// (with the last error) when the file exists but cannot be read or shared.
std::shared_ptr<Profile> LoadForWrite(const fsys::path& p, bool& exists, struct stat& seen) {
    exists = false;
    if (!p.empty() && SharingRefuses(p, kWriteAccess, kProfileShare)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    auto loaded = Load(p, true, &seen);
    if (!loaded) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) return nullptr;
        return std::make_shared<Profile>(NewProfile());
    }
    exists = true;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto it = g_cache.find(p.string());
        if (it != g_cache.end() && it->second.profile == loaded) g_cache.erase(it);
    }
    // Out of the cache, no one else can come to hold it.
    if (loaded.use_count() == 1) return loaded;
    return std::make_shared<Profile>(*loaded);
}

// Sections of win.ini that Windows NT keeps in the registry (its
// IniFileMapping): their reads and writes go to the values of a key, so they
// hold any text, and the file is not touched.
struct MappedSection {
    HKEY root;
    std::u16string key;
};

std::optional<MappedSection> MappedSectionOf(LPCWSTR file, LPCWSTR section) {
    static const struct {
        const char16_t* section;
        bool user;
        const char16_t* key;
    } kMapped[] = {
        {u"windows", true, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"},
        {u"Devices", true, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices"},
        {u"PrinterPorts", true, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"},
        {u"Ports", false, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports"},
    };
    for (const auto& m : kMapped) {
        if (!section || !EqualNoCase(Trim(section), m.section)) continue;
        std::u16string name = file ? file : WinIni();
        if (name.find_first_of(u"\\/:") == std::u16string::npos) name = MachineFolder("Windows") + u"\\" + name;
        if (!EqualNoCase(name, WinIni())) return std::nullopt;
        return MappedSection{m.user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, m.key};
    }
    return std::nullopt;
}

// The string values of a mapped section, as "key", "value" pairs.
std::vector<std::pair<std::u16string, std::u16string>> MappedEntries(const MappedSection& m) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& v : reg::Values(m.root, m.key))
        if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) out.emplace_back(v.name, reg::TextOf(v.data));
    return out;
}

BOOL Written(LSTATUS rc) {
    SetLastError(rc);
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

// Sets (or, without a value, deletes) one value of a mapped section; without
// a key every value of the section goes.
BOOL WriteMapped(const MappedSection& m, LPCWSTR key, LPCWSTR value) {
    if (key && value) return Written(reg::Put(m.root, m.key, Trim(key), REG_SZ, reg::Sz(value)));
    for (const auto& [name, text] : MappedEntries(m)) {
        if (key && !EqualNoCase(name, Trim(key))) continue;
        if (LSTATUS rc = reg::DeleteValue(m.root, m.key, name)) return Written(rc);
    }
    return Written(ERROR_SUCCESS);
}

}  // namespace
}  // namespace host::fs

using namespace host;
using namespace host::fs;

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size, LPCWSTR file) {
    const auto mapped = MappedSectionOf(file, section);
    if (mapped && !key) {
        std::vector<std::u16string> keys;
        for (const auto& entry : MappedEntries(*mapped)) keys.push_back(entry.first);
        SetLastError(ERROR_SUCCESS);
        return CopyList(keys, buf, size);
    }
    if (mapped) {
        for (const auto& [name, value] : MappedEntries(*mapped)) {
            if (!EqualNoCase(name, Trim(key))) continue;
            SetLastError(ERROR_SUCCESS);
            return CopyValue(value, buf, size);
        }
    }
    auto profile = mapped ? nullptr : Load(ProfilePath(file));
    // A file that an open refuses to share reads as empty and says so.
    const bool refused = !profile && !mapped && GetLastError() == ERROR_SHARING_VIOLATION;
    auto missing = [&] { SetLastError(refused ? ERROR_SHARING_VIOLATION : ERROR_FILE_NOT_FOUND); };
    if (!section) {
        DWORD n = CopyNames(profile ? SectionNames(*profile) : std::vector<std::u16string>{}, buf, size);
        if (profile) SetLastError(ERROR_SUCCESS);
        return n;
    }
    if (!key) {
        const Section* s = profile ? profile->FindSection(section) : nullptr;
        DWORD n = CopyList(s ? profile->Keys(*s) : std::vector<std::u16string>{}, buf, size);
        if (s) SetLastError(ERROR_SUCCESS);
        else missing();
        return n;
    }
    auto value = profile ? profile->Value(section, key) : std::nullopt;
    if (value) {
        SetLastError(ERROR_SUCCESS);
        return CopyValue(*value, buf, size);
    }
    std::u16string_view d = def ? def : u"";
    while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
    missing();
    return CopyValue(d, buf, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
    std::optional<std::u16string> value;
    const bool mapped = MappedSectionOf(file, section).has_value();
    if (section && key && !mapped) {
        auto profile = Load(ProfilePath(file));
        if (profile) value = profile->Value(section, key);
    } else {
        // Without a section or key the number is read from the list of names,
        // as the string function returns it; an empty list gives the default.
        // A section kept in the registry is read through the string function too.
        WCHAR list[64];
        DWORD n = GetPrivateProfileStringW(section, key, u"", list, 64, file);
        if (n || (mapped && key && GetLastError() == ERROR_SUCCESS)) value = std::u16string(list);
    }
    if (!value) return static_cast<UINT>(def);
    std::u16string_view v = Trim(*value);
    bool negative = false;
    if (!v.empty() && (v[0] == u'-' || v[0] == u'+')) {
        negative = v[0] == u'-';
        v.remove_prefix(1);
    }
    UINT n = 0;
    for (char16_t c : v) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + static_cast<UINT>(c - u'0');
    }
    return negative ? 0u - n : n;
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD size, LPCWSTR file) {
    if (!section || !buf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (auto mapped = MappedSectionOf(file, section)) {
        std::vector<std::u16string> lines;
        for (const auto& [name, value] : MappedEntries(*mapped)) lines.push_back(name + u"=" + value);
        SetLastError(ERROR_SUCCESS);
        return CopyList(lines, buf, size);
    }
    auto profile = Load(ProfilePath(file));
    const bool refused = !profile && GetLastError() == ERROR_SHARING_VIOLATION;
    const Section* s = profile ? profile->FindSection(section) : nullptr;
    std::vector<std::u16string> lines;
    if (s) {
        for (size_t i = s->header + 1; i < s->end; ++i)
            if (!Trim(profile->lines[i].text).empty()) lines.push_back(profile->lines[i].text);
    }
    SetLastError(s ? ERROR_SUCCESS : refused ? ERROR_SHARING_VIOLATION : ERROR_FILE_NOT_FOUND);
    return CopyList(lines, buf, size);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD size, LPCWSTR file) {
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, size, file);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
    if (!section) {
        SetLastError(key || value ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        return key || value ? FALSE : TRUE;  // all null: flush, nothing to do
    }
    if (auto mapped = MappedSectionOf(file, section)) return WriteMapped(*mapped, key, key ? value : nullptr);
    if (file && *file && ReadOnlyThroughShare(ProfileName(file))) return Fail(ERROR_ACCESS_DENIED);
    auto path = ProfilePath(file);
    bool exists = false;
    struct stat seen;
    auto p = LoadForWrite(path, exists, seen);
    if (!p) return FALSE;
    const Section* s = p->FindSection(section);
    if (!key || !value) {
        if (!s) {
            // Nothing to delete; a missing file is created empty.
            SetLastError(ERROR_SUCCESS);
            return exists || Save(path, p) ? TRUE : FALSE;
        }
        if (!key) {
            p->lines.erase(p->lines.begin() + static_cast<long>(s->header), p->lines.begin() + static_cast<long>(s->end));
        } else {
            auto it = s->find.find(ToUpper(Trim(key)));
            if (it == s->find.end()) {
                SetLastError(ERROR_SUCCESS);
                return TRUE;
            }
            p->lines.erase(p->lines.begin() + static_cast<long>(it->second));
        }
        p->Index();
    } else {
        std::u16string line = std::u16string(Trim(key)) + u"=" + value;
        if (!s) {
            p->Append(u"[" + std::u16string(section) + u"]", std::move(line));
        } else if (auto it = s->find.find(ToUpper(Trim(key))); it != s->find.end()) {
            p->Replace(it->second, std::move(line));
        } else {
            size_t at = s->end;
            while (at > s->header + 1 && Trim(p->lines[at - 1].text).empty()) --at;
            p->Insert(static_cast<size_t>(s - p->sections.data()), at, std::move(line));
        }
    }
    return Save(path, p, exists ? &seen : nullptr) ? TRUE : FALSE;
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR data, LPCWSTR file) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!data) return WritePrivateProfileStringW(section, nullptr, nullptr, file);
    if (auto mapped = MappedSectionOf(file, section)) {
        if (!WriteMapped(*mapped, nullptr, nullptr)) return FALSE;
        for (const WCHAR* q = data; *q; q += std::char_traits<char16_t>::length(q) + 1) {
            std::u16string_view line(q);
            const size_t equals = line.find(u'=');
            if (equals == std::u16string_view::npos || Trim(line.substr(0, equals)).empty()) continue;
            const std::u16string name(Trim(line.substr(0, equals))), value(Trim(line.substr(equals + 1)));
            if (!WriteMapped(*mapped, name.c_str(), value.c_str())) return FALSE;
        }
        return TRUE;
    }
    if (file && *file && ReadOnlyThroughShare(ProfileName(file))) return Fail(ERROR_ACCESS_DENIED);
    auto path = ProfilePath(file);
    bool exists = false;
    struct stat seen;
    auto p = LoadForWrite(path, exists, seen);
    if (!p) return FALSE;
    std::vector<std::u16string> lines;
    for (const WCHAR* q = data; *q; q += std::char_traits<char16_t>::length(q) + 1) lines.emplace_back(q);
    const Section* s = p->FindSection(section);
    if (s) {
        size_t at = s->header + 1;
        p->lines.erase(p->lines.begin() + static_cast<long>(at), p->lines.begin() + static_cast<long>(s->end));
        p->lines.insert(p->lines.begin() + static_cast<long>(at), lines.begin(), lines.end());
    } else {
        p->lines.push_back(u"[" + std::u16string(section) + u"]");
        p->lines.insert(p->lines.end(), lines.begin(), lines.end());
    }
    p->Index();
    return Save(path, p, exists ? &seen : nullptr) ? TRUE : FALSE;
}

DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size) {
    return GetPrivateProfileStringW(section, key, def, buf, size, WinIni().c_str());
}

UINT GetProfileIntW(LPCWSTR section, LPCWSTR key, INT def) {
    return GetPrivateProfileIntW(section, key, def, WinIni().c_str());
}

BOOL WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    return WritePrivateProfileStringW(section, key, value, WinIni().c_str());
}
