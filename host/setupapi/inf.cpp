// INF files as the Setup API reads them.
//
// A file is UTF-16LE when it starts with FF FE, UTF-8 after a UTF-8 BOM, else
// ANSI: the machine's ANSI code page, as every other ANSI file is read. Ctrl-Z ends the text and a NUL reads as a blank. A line
// starting with "[" names a section: everything up to the first "]", blanks,
// semicolons and all; the rest of that line is ignored; sections of the same
// name are merged. In other lines a ";" outside quotes starts a comment, and a
// "\" ending a line (after the comment is cut, outside an open quote) joins the
// next line, without that line's leading blanks. Lines are "key = field,
// field, ..." or "field, field, ...": only an "=" before the first comma ends a
// key. Quoted text keeps its commas, semicolons, equals signs and blanks, ""
// inside quotes is one quote, and unquoted blanks around a field are dropped. A
// keyless line with one field uses that field as its key. Lines before the
// first section are an error, unless the file has a [Strings] section, when
// they are ignored. After the whole file is read, %name% is replaced in keys and
// fields from [Strings], else, for a number, by the folder of that directory id
// (01 the INF's own folder, 10 Windows, 11 system, 12 drivers, 17 INF, 24 the
// root of the system drive, whose backslash a "\" after the id does not
// double, 16384 and up the shell's folders...); an unknown
// name stays as written, %% becomes %, and a text that was substituted is cut
// to 4,096 characters.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/codepage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/kept_file.h"
#include "host/fs/path.h"
#include "host/fs/shell.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/setupapi/setupapi.h"

namespace host::setupapi {
namespace {

struct InfLine {
    std::optional<std::u16string> key;
    std::vector<std::u16string> fields;
    UINT number = 0;  // physical line where it starts, from 1
};

struct InfSection {
    std::u16string name;
    std::vector<InfLine> lines;
};

struct InfFile {
    std::vector<InfSection> sections;
    std::map<std::u16string, size_t> index;  // upper-cased name -> section

    const InfSection* Find(std::u16string_view name, UINT* at = nullptr) const {
        auto it = index.find(ToUpper(name));
        if (it == index.end()) return nullptr;
        if (at) *at = static_cast<UINT>(it->second);
        return &sections[it->second];
    }
    // The first field of a [Version] entry, or nothing.
    std::optional<std::u16string> Version(std::u16string_view key) const {
        const InfSection* s = Find(u"Version");
        if (!s) return std::nullopt;
        for (const auto& line : s->lines)
            if (line.key && EqualNoCase(*line.key, key)) return line.fields.empty() ? u"" : line.fields[0];
        return std::nullopt;
    }
};

// An open INF: a handle to a parsed file, which opens of the unchanged file share.
struct OpenInf {
    std::shared_ptr<const InfFile> file;
    std::u16string folder;                           // the INF's own folder (%01%)
    mutable std::map<DWORD, std::u16string> userIds;  // directory ids the caller set
};

std::mutex g_infLock;
std::set<const OpenInf*>& OpenInfs() {
    static auto* s = new std::set<const OpenInf*>;
    return *s;
}

// Parsed files by Linux path, with what each keeps of the file it was read
// from and the folder it was opened from (%01%): an open of a file that still
// holds those bytes, from the same folder, shares the parse. The directory ids
// and the ANSI code page come from machine.ini, which changes only with the
// machine (the cache is emptied then).
struct ParsedInf {
    fs::KeptFile kept;
    std::u16string folder;
    std::shared_ptr<const InfFile> file;
};
std::mutex g_parsedLock;
std::unordered_map<std::string, ParsedInf> g_parsed;

ResetRegistrar g_reset([] {
    std::lock_guard<std::mutex> guard(g_parsedLock);
    g_parsed.clear();
});

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

constexpr size_t kMaxSubstitutedLength = 4096;

std::u16string DecodeInf(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string out;
        out.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return out;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToUtf16(bytes.substr(3));
    return AnsiToUtf16(GetACP(), bytes);
}

// The text as the parser reads it: up to a Ctrl-Z, NULs as blanks.
std::u16string Readable(std::u16string text) {
    size_t end = text.find(char16_t{0x1A});
    if (end != std::u16string::npos) text.resize(end);
    for (auto& c : text)
        if (c == 0) c = u' ';
    return text;
}

// A physical line without its comment; `openQuote` says whether it ends inside quotes.
std::u16string StripComment(std::u16string_view line, bool& openQuote) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') quoted = !quoted;
        else if (line[i] == u';' && !quoted) {
            openQuote = false;
            return std::u16string(line.substr(0, i));
        }
    }
    openQuote = quoted;
    return std::u16string(line);
}

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits the text of an entry into fields (at unquoted commas when `split`),
// removing quotes and the unquoted blanks around each field.
std::vector<std::u16string> SplitFields(std::u16string_view text, bool split) {
    std::vector<std::u16string> out;
    std::u16string cur;
    std::vector<bool> literal;  // per character: came from inside quotes
    bool quoted = false;
    auto finish = [&]() {
        size_t b = 0, e = cur.size();
        while (b < e && !literal[b] && IsBlank(cur[b])) ++b;
        while (e > b && !literal[e - 1] && IsBlank(cur[e - 1])) --e;
        out.push_back(cur.substr(b, e - b));
        cur.clear();
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                cur.push_back(u'"');
                literal.push_back(true);
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == u',' && !quoted && split) {
            finish();
        } else {
            cur.push_back(c);
            literal.push_back(quoted);
        }
    }
    finish();
    return out;
}

// The position of the '=' that ends a key (unquoted, before the first unquoted comma) or npos.
size_t FindEquals(std::u16string_view text) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') quoted = !quoted;
        else if (quoted) continue;
        else if (text[i] == u'=') return i;
        else if (text[i] == u',') break;
    }
    return std::u16string_view::npos;
}

bool IsStringsSection(std::u16string_view name) {
    return EqualNoCase(name, u"Strings") || (name.size() > 8 && EqualNoCase(name.substr(0, 8), u"Strings."));
}

// The folder of a standard directory id, as the machine's folders say; empty when unknown.
std::u16string DirectoryOfId(std::u16string_view digits, std::u16string_view infFolder) {
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(u"0123456789") != std::u16string_view::npos)
        return {};
    unsigned id = 0;
    for (char16_t c : digits) id = id * 10 + static_cast<unsigned>(c - u'0');
    const std::u16string windows = fs::MachineFolder("Windows");
    const std::u16string system = fs::MachineFolder("System");
    const std::u16string root = windows.size() >= 2 && windows[1] == u':' ? windows.substr(0, 2) + u"\\" : u"C:\\";
    switch (id) {
        case 1: return std::u16string(infFolder);
        case 10:
        case 25: return windows;
        case 11: return system;
        case 12: return system + u"\\drivers";
        case 17: return windows + u"\\INF";
        case 18: return windows + u"\\Help";
        case 20: return windows + u"\\Fonts";
        case 21: return system + u"\\viewers";
        case 23: return system + u"\\spool\\drivers\\color";
        case 24:
        case 30:
        case 54: return root;
        case 50: return windows + u"\\system";
        case 51: return system + u"\\spool";
        case 52: return system + u"\\spool\\drivers";
        case 53: return fs::MachineFolder("Profile");
        case 55: return system + u"\\spool\\prtprocs";
        default: break;
    }
    constexpr unsigned kShellFolders = 0x4000;  // 16384 + the shell's folder number
    if (id >= kShellFolders && id < kShellFolders + 0x100) {
        WCHAR path[MAX_PATH];
        if (SHGetFolderPathW(nullptr, static_cast<int>(id - kShellFolders), nullptr, SHGFP_TYPE_CURRENT, path) == S_OK)
            return path;
    }
    return {};
}

std::u16string Substitute(std::u16string_view text, const std::map<std::u16string, std::u16string>& strings,
                          std::u16string_view infFolder) {
    std::u16string out;
    bool substituted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out.push_back(text[i]);
            continue;
        }
        size_t end = text.find(u'%', i + 1);
        if (end == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        if (end == i + 1) {
            out.push_back(u'%');
        } else {
            std::u16string_view name = text.substr(i + 1, end - i - 1);
            auto it = strings.find(ToUpper(name));
            std::u16string folder = it == strings.end() ? DirectoryOfId(name, infFolder) : std::u16string();
            if (it != strings.end()) {
                out += it->second;
            } else if (!folder.empty()) {
                out += folder;
                // A folder that ends in a backslash ("C:\") takes no second one.
                if (folder.back() == u'\\' && end + 1 < text.size() && text[end + 1] == u'\\') ++end;
            } else {
                out.append(text.substr(i, end - i + 1));
            }
            substituted = substituted || it != strings.end() || !folder.empty();
        }
        i = end;
    }
    if (substituted && out.size() > kMaxSubstitutedLength) out.resize(kMaxSubstitutedLength);
    return out;
}

// A line as the parser sees it once comments are cut and continuations joined.
struct LogicalLine {
    std::u16string text;  // the entry, or the name of a section
    UINT number = 0;      // physical line where it starts
    bool header = false;  // a "[name]" line
};

// Splits the text into logical lines. False with the error and its line.
bool SplitLines(const std::u16string& text, std::vector<LogicalLine>& out, DWORD& error, UINT& errorLine) {
    LogicalLine pending;
    bool continuing = false;
    UINT number = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find(u'\n', pos);
        if (nl == std::u16string::npos) nl = text.size();
        std::u16string_view raw(text.data() + pos, nl - pos);
        pos = nl + 1;
        ++number;
        if (!continuing) {
            std::u16string_view t = TrimBlanks(raw);
            if (!t.empty() && t.front() == u'[') {
                size_t close = t.find(u']');
                if (close == std::u16string_view::npos) {
                    error = ERROR_BAD_SECTION_NAME_LINE;
                    errorLine = number;
                    return false;
                }
                if (close - 1 > 255) {
                    error = ERROR_SECTION_NAME_TOO_LONG;
                    errorLine = number;
                    return false;
                }
                out.push_back(LogicalLine{std::u16string(t.substr(1, close - 1)), number, true});
                continue;
            }
            pending = LogicalLine{{}, number, false};
        }
        bool openQuote = false;
        std::u16string line = StripComment(raw, openQuote);
        std::u16string_view part = line;
        if (continuing)
            while (!part.empty() && IsBlank(part.front())) part.remove_prefix(1);
        while (!part.empty() && IsBlank(part.back())) part.remove_suffix(1);
        continuing = !openQuote && !part.empty() && part.back() == u'\\';
        if (continuing) part.remove_suffix(1);
        pending.text += part;
        if (!continuing) out.push_back(std::move(pending));
    }
    if (continuing) out.push_back(std::move(pending));
    return true;
}

// Parses a whole file. False with a Setup API error and the line number.
bool Parse(const std::u16string& text, std::u16string_view infFolder, InfFile& inf, DWORD& error, UINT& errorLine) {
    std::vector<LogicalLine> lines;
    if (!SplitLines(Readable(text), lines, error, errorLine)) return false;

    InfSection* current = nullptr;
    UINT strayLine = 0;  // the first entry before any section
    for (auto& logical : lines) {
        if (logical.header) {
            auto key = ToUpper(logical.text);
            auto it = inf.index.find(key);
            if (it == inf.index.end()) {
                it = inf.index.emplace(key, inf.sections.size()).first;
                inf.sections.push_back(InfSection{logical.text, {}});
            }
            current = &inf.sections[it->second];
            continue;
        }
        std::u16string_view t = TrimBlanks(logical.text);
        if (t.empty()) continue;
        if (!current) {
            if (!strayLine) strayLine = logical.number;
            continue;
        }
        InfLine entry;
        entry.number = logical.number;
        const bool strings = IsStringsSection(current->name);
        size_t eq = FindEquals(t);
        if (eq != std::u16string_view::npos) {
            entry.key = SplitFields(t.substr(0, eq), false).front();
            entry.fields = SplitFields(t.substr(eq + 1), !strings);
        } else {
            entry.fields = SplitFields(t, !strings);
            if (entry.fields.size() == 1) entry.key = entry.fields[0];
        }
        current->lines.push_back(std::move(entry));
    }
    if (strayLine && !inf.Find(u"Strings")) {
        error = ERROR_EXPECTED_SECTION_NAME;
        errorLine = strayLine;
        return false;
    }

    std::map<std::u16string, std::u16string> strings;
    for (const auto& section : inf.sections) {
        if (!EqualNoCase(section.name, u"Strings")) continue;
        for (const auto& l : section.lines)
            if (l.key && !l.fields.empty()) strings.emplace(ToUpper(*l.key), l.fields[0]);
    }
    for (auto& section : inf.sections) {
        if (IsStringsSection(section.name)) continue;
        for (auto& l : section.lines) {
            if (l.key) l.key = Substitute(*l.key, strings, infFolder);
            for (auto& f : l.fields) f = Substitute(f, strings, infFolder);
        }
    }
    return true;
}

const InfFile* Checked(HINF inf) {
    std::lock_guard<std::mutex> guard(g_infLock);
    auto* open = static_cast<const OpenInf*>(inf);
    if (!open || !OpenInfs().count(open)) return nullptr;
    return open->file.get();
}

const InfLine* LineOf(const INFCONTEXT* context, const InfFile** fileOut = nullptr) {
    if (!context) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const InfFile* file = Checked(context->CurrentInf);
    if (!file || context->Section >= file->sections.size() ||
        context->Line >= file->sections[context->Section].lines.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (fileOut) *fileOut = file;
    return &file->sections[context->Section].lines[context->Line];
}

// Finds, from line `from` of a section, the first line with `key` (any line when null).
BOOL Seek(HINF inf, const InfFile* file, UINT section, size_t from, PCWSTR key, PINFCONTEXT context) {
    const auto& lines = file->sections[section].lines;
    for (size_t i = from; i < lines.size(); ++i) {
        if (key && !(lines[i].key && EqualNoCase(*lines[i].key, key))) continue;
        *context = INFCONTEXT{inf, inf, section, static_cast<UINT>(i)};
        SetLastError(NO_ERROR);
        return TRUE;
    }
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
}

// Copies `text` (with its terminator) to a caller's buffer, Windows-style:
// `required` always set, a null buffer with size 0 is a size query.
BOOL ReturnText(std::u16string_view text, PWSTR buffer, DWORD size, PDWORD required) {
    const DWORD need = static_cast<DWORD>(text.size() + 1);
    if (required) *required = need;
    if (!buffer) {
        if (size != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        SetLastError(NO_ERROR);
        return TRUE;
    }
    if (size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    SetLastError(NO_ERROR);
    return TRUE;
}

// The Linux path of an INF, and its Windows folder; a bare name is in <windows>\INF.
std::filesystem::path ResolveInfPath(std::u16string_view name, std::u16string& folder, DWORD& error) {
    std::u16string windows;
    if (name.find(u'\\') == std::u16string_view::npos && name.find(u'/') == std::u16string_view::npos &&
        name.find(u':') == std::u16string_view::npos) {
        windows = U16(Machine::Current().Ini().Get("Folders", "Windows", "C:\\Windows")) + u"\\INF\\" +
                  std::u16string(name);
    } else if (!fs::FullPath(name, windows, &error)) {
        return {};
    }
    size_t slash = windows.find_last_of(u"\\/");
    folder = slash == std::u16string::npos ? std::u16string() : windows.substr(0, slash);
    if (folder.size() == 2 && folder[1] == u':') folder += u'\\';
    return fs::ToLinux(windows, &error);
}

}  // namespace
}  // namespace host::setupapi

using namespace host;
using namespace host::setupapi;

HINF SetupOpenInfFileW(PCWSTR fileName, PCWSTR infClass, DWORD infStyle, UINT* errorLine) {
    if (errorLine) *errorLine = 0;
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_FILE_NOT_FOUND;
    std::u16string folder;
    auto path = ResolveInfPath(fileName, folder, error);
    struct stat st;
    const std::int64_t clock = fs::FileClockNs();
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(path.empty() ? error : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<const InfFile> inf;
    std::string bytes;
    bool read = false;
    {
        std::lock_guard<std::mutex> guard(g_parsedLock);
        auto it = g_parsed.find(path.string());
        if (it != g_parsed.end() && it->second.folder == folder) {
            const fs::KeptFile::Look look = it->second.kept.Check(path, st, clock, bytes);
            if (look == fs::KeptFile::Look::Same) inf = it->second.file;
            read = look == fs::KeptFile::Look::Read;
        }
    }
    if (!inf) {
        if (!read && !fs::ReadWholeFile(path, bytes, static_cast<size_t>(st.st_size))) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        auto parsed = std::make_shared<InfFile>();
        UINT line = 0;
        if (!Parse(DecodeInf(bytes), folder, *parsed, error, line)) {
            if (errorLine) *errorLine = line;
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        inf = parsed;
        std::lock_guard<std::mutex> guard(g_parsedLock);
        ParsedInf& entry = g_parsed[path.string()];
        entry.kept.Read(path, st, clock, std::move(bytes));
        entry.folder = folder;
        entry.file = inf;
    }
    if ((infStyle & (INF_STYLE_WIN4 | INF_STYLE_OLDNT)) == INF_STYLE_WIN4) {
        auto signature = inf->Version(u"Signature");
        if (!signature || !(EqualNoCase(*signature, u"$Windows NT$") || EqualNoCase(*signature, u"$Chicago$") ||
                            EqualNoCase(*signature, u"$Windows 95$"))) {
            SetLastError(ERROR_WRONG_INF_STYLE);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (infClass && *infClass) {
        auto cls = inf->Version(u"Class");
        if (!cls || !EqualNoCase(*cls, infClass)) {
            SetLastError(ERROR_CLASS_MISMATCH);
            return INVALID_HANDLE_VALUE;
        }
    }
    std::lock_guard<std::mutex> guard(g_infLock);
    auto* handle = new OpenInf{std::move(inf), folder, {}};
    OpenInfs().insert(handle);
    SetLastError(NO_ERROR);
    return handle;
}

void SetupCloseInfFile(HINF inf) {
    std::lock_guard<std::mutex> guard(g_infLock);
    auto* open = static_cast<const OpenInf*>(inf);
    if (OpenInfs().erase(open)) delete open;
}

BOOL SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context) {
    const InfFile* file = Checked(inf);
    if (!file || !section || !context) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    UINT at = 0;
    if (!file->Find(section, &at)) {
        SetLastError(ERROR_LINE_NOT_FOUND);
        return FALSE;
    }
    return Seek(inf, file, at, 0, key, context);
}

BOOL SetupFindNextLine(const INFCONTEXT* contextIn, PINFCONTEXT contextOut) {
    const InfFile* file = nullptr;
    if (!LineOf(contextIn, &file) || !contextOut) return FALSE;
    return Seek(contextIn->CurrentInf, file, contextIn->Section, contextIn->Line + 1, nullptr, contextOut);
}

BOOL SetupFindNextMatchLineW(const INFCONTEXT* contextIn, PCWSTR key, PINFCONTEXT contextOut) {
    const InfFile* file = nullptr;
    if (!LineOf(contextIn, &file) || !contextOut) return FALSE;
    return Seek(contextIn->CurrentInf, file, contextIn->Section, contextIn->Line + 1, key, contextOut);
}

BOOL SetupGetLineByIndexW(HINF inf, PCWSTR section, DWORD index, PINFCONTEXT context) {
    const InfFile* file = Checked(inf);
    if (!file || !section || !context) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    UINT at = 0;
    const InfSection* s = file->Find(section, &at);
    if (!s || index >= s->lines.size()) {
        SetLastError(ERROR_LINE_NOT_FOUND);
        return FALSE;
    }
    return Seek(inf, file, at, index, nullptr, context);
}

LONG SetupGetLineCountW(HINF inf, PCWSTR section) {
    const InfFile* file = Checked(inf);
    if (!file || !section) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return -1;
    }
    const InfSection* s = file->Find(section);
    if (!s) {
        SetLastError(ERROR_SECTION_NOT_FOUND);
        return -1;
    }
    SetLastError(NO_ERROR);
    return static_cast<LONG>(s->lines.size());
}

DWORD SetupGetFieldCount(const INFCONTEXT* context) {
    const InfLine* line = LineOf(context);
    if (!line) return 0;
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(line->fields.size());
}

BOOL SetupGetStringFieldW(const INFCONTEXT* context, DWORD fieldIndex, PWSTR buffer, DWORD bufferSize,
                          PDWORD requiredSize) {
    const InfLine* line = LineOf(context);
    if (!line) return FALSE;
    if (fieldIndex == 0) {
        if (!line->key) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return ReturnText(*line->key, buffer, bufferSize, requiredSize);
    }
    if (fieldIndex > line->fields.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ReturnText(line->fields[fieldIndex - 1], buffer, bufferSize, requiredSize);
}

BOOL SetupGetIntField(const INFCONTEXT* context, DWORD fieldIndex, INT* value) {
    const InfLine* line = LineOf(context);
    if (!line) return FALSE;
    const std::u16string* text = nullptr;
    if (fieldIndex == 0) text = line->key ? &*line->key : nullptr;
    else if (fieldIndex <= line->fields.size()) text = &line->fields[fieldIndex - 1];
    if (!text || !value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Decimal, or hexadecimal with 0x; an optional sign; nothing else.
    std::u16string_view s = TrimBlanks(*text);
    if (s.empty()) {  // an empty field is 0
        *value = 0;
        SetLastError(NO_ERROR);
        return TRUE;
    }
    bool negative = false;
    if (s[0] == u'-' || s[0] == u'+') {
        negative = s[0] == u'-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::uint64_t n = 0;
    for (char16_t c : s) {
        unsigned d = c >= u'0' && c <= u'9'   ? c - u'0'
                     : c >= u'a' && c <= u'f' ? c - u'a' + 10
                     : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                              : 99;
        if (d >= base || n > 0xFFFFFFFFull) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        n = n * base + d;
    }
    if (n > 0xFFFFFFFFull) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    auto u = static_cast<std::uint32_t>(n);
    *value = static_cast<INT>(negative ? 0u - u : u);
    SetLastError(NO_ERROR);
    return TRUE;
}

BOOL SetupGetMultiSzFieldW(const INFCONTEXT* context, DWORD fieldIndex, PWSTR buffer, DWORD bufferSize,
                           LPDWORD requiredSize) {
    const InfLine* line = LineOf(context);
    if (!line) return FALSE;
    if (fieldIndex == 0 || fieldIndex > line->fields.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string multi;
    for (size_t i = fieldIndex - 1; i < line->fields.size(); ++i) {
        if (line->fields[i].empty()) break;  // an empty string would end the list
        multi += line->fields[i];
        multi.push_back(0);
    }
    // ReturnText adds the list's final terminator.
    return ReturnText(multi, buffer, bufferSize, requiredSize);
}

BOOL SetupGetLineTextW(const INFCONTEXT* context, HINF inf, PCWSTR section, PCWSTR key, PWSTR buffer,
                       DWORD bufferSize, PDWORD requiredSize) {
    INFCONTEXT found{};
    if (!context) {
        if (!SetupFindFirstLineW(inf, section, key, &found)) return FALSE;
        context = &found;
    }
    const InfLine* line = LineOf(context);
    if (!line) return FALSE;
    std::u16string text;
    for (size_t i = 0; i < line->fields.size(); ++i) {
        if (i) text.push_back(u',');
        text += line->fields[i];
    }
    return ReturnText(text, buffer, bufferSize, requiredSize);
}

BOOL SetupSetDirectoryIdW(HINF inf, DWORD id, PCWSTR directory) {
    std::lock_guard<std::mutex> guard(g_infLock);
    auto* open = static_cast<const OpenInf*>(inf);
    if (!open || !OpenInfs().count(open)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (id == 0) {
        open->userIds.clear();
    } else if (id < DIRID_USER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    } else if (!directory) {
        open->userIds.erase(id);
    } else {
        open->userIds[id] = directory;
    }
    SetLastError(NO_ERROR);
    return TRUE;
}

BOOL SetupGetTargetPathW(HINF inf, PINFCONTEXT context, PCWSTR section, PWSTR buffer, DWORD bufferSize,
                         PDWORD requiredSize) {
    const InfFile* file = nullptr;
    const InfLine* line = nullptr;
    if (context) {
        if (!(line = LineOf(context, &file))) return FALSE;
        inf = context->CurrentInf;
    } else if (!(file = Checked(inf))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    } else if (const InfSection* dirs = file->Find(u"DestinationDirs")) {
        for (const char16_t* key : {section, u"DefaultDestDir"}) {
            for (size_t i = 0; key && !line && i < dirs->lines.size(); ++i)
                if (dirs->lines[i].key && EqualNoCase(*dirs->lines[i].key, key)) line = &dirs->lines[i];
        }
    }
    // Without an entry the files go to the default folder, the system folder.
    std::u16string folder = line ? u"" : fs::MachineFolder("System");
    if (line && !line->fields.empty()) {
        const std::u16string_view digits = TrimBlanks(line->fields[0]);
        unsigned id = 0;
        for (char16_t c : digits) id = c >= u'0' && c <= u'9' && id < 100000000 ? id * 10 + (c - u'0') : ~0u;
        std::lock_guard<std::mutex> guard(g_infLock);
        const auto* open = static_cast<const OpenInf*>(inf);
        const auto user = open->userIds.find(id);
        folder = user != open->userIds.end() ? user->second : DirectoryOfId(digits, open->folder);
    }
    if (folder.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (line && line->fields.size() > 1 && !TrimBlanks(line->fields[1]).empty()) {
        if (folder.back() != u'\\') folder += u'\\';
        folder += TrimBlanks(line->fields[1]);
    }
    return ReturnText(folder, buffer, bufferSize, requiredSize);
}

namespace {
SystemExport g_export_SetupOpenInfFileW("setupapi.dll", "SetupOpenInfFileW", AsProc(&SetupOpenInfFileW));
SystemExport g_export_SetupCloseInfFile("setupapi.dll", "SetupCloseInfFile", AsProc(&SetupCloseInfFile));
SystemExport g_export_SetupFindFirstLineW("setupapi.dll", "SetupFindFirstLineW", AsProc(&SetupFindFirstLineW));
SystemExport g_export_SetupFindNextLine("setupapi.dll", "SetupFindNextLine", AsProc(&SetupFindNextLine));
SystemExport g_export_SetupFindNextMatchLineW("setupapi.dll", "SetupFindNextMatchLineW",
                                              AsProc(&SetupFindNextMatchLineW));
SystemExport g_export_SetupGetLineByIndexW("setupapi.dll", "SetupGetLineByIndexW", AsProc(&SetupGetLineByIndexW));
SystemExport g_export_SetupGetLineCountW("setupapi.dll", "SetupGetLineCountW", AsProc(&SetupGetLineCountW));
SystemExport g_export_SetupGetFieldCount("setupapi.dll", "SetupGetFieldCount", AsProc(&SetupGetFieldCount));
SystemExport g_export_SetupGetStringFieldW("setupapi.dll", "SetupGetStringFieldW", AsProc(&SetupGetStringFieldW));
SystemExport g_export_SetupGetIntField("setupapi.dll", "SetupGetIntField", AsProc(&SetupGetIntField));
SystemExport g_export_SetupGetMultiSzFieldW("setupapi.dll", "SetupGetMultiSzFieldW", AsProc(&SetupGetMultiSzFieldW));
SystemExport g_export_SetupGetLineTextW("setupapi.dll", "SetupGetLineTextW", AsProc(&SetupGetLineTextW));
SystemExport g_export_SetupSetDirectoryIdW("setupapi.dll", "SetupSetDirectoryIdW", AsProc(&SetupSetDirectoryIdW));
SystemExport g_export_SetupGetTargetPathW("setupapi.dll", "SetupGetTargetPathW", AsProc(&SetupGetTargetPathW));
}  // namespace
