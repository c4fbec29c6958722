/*
 * Converts registry keys to and from the text of Windows' .reg files, and formats value types and
 * data for display. Export writes the header, then for each key a "[ROOT\path]" section with one
 * line per value, and recurses into the subkeys. Import decodes the byte order mark, joins
 * backslash-continued lines, then reads the header, key sections and value lines in order, inside
 * one state transaction. That transaction is committed only when every line succeeds. Import
 * returns "" on success, or a message naming the first line that failed.
 */
#include "host/registry/regfile.h"

#include <cstdio>
#include <cstring>

#include "host/base/formatmessage.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"

namespace host::reg {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

struct TypeEntry {
    DWORD type;
    const char* name;
};
// Shared by TypeName and ParseTypeName. Types missing from this table travel as numbers.
const TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE"},           {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},       {REG_DWORD, "REG_DWORD"}, {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},           {REG_MULTI_SZ, "REG_MULTI_SZ"}, {REG_QWORD, "REG_QWORD"},
};

// Converts the text to UTF-8 and escapes backslash and double quote, the two characters ReadQuoted
// unescapes.
std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A REG_SZ that a quoted string gives back byte for byte.
bool PlainString(const Blob& data) {
    // The data must be at least one UTF-16 unit, a whole number of units, and end in a terminator.
    // The terminator is dropped before the remaining units are checked.
    if (data.size() < 2 || data.size() % 2) return false;
    std::u16string s = Units(data);
    if (s.back() != 0) return false;
    s.pop_back();
    // An embedded NUL, CR or LF disqualifies it, since the import splits lines on LF and trims CR.
    // Such a REG_SZ is exported as hex(1) instead.
    return s.find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string::npos;
}

// `column` starts at the width already used on the first line. Each byte adds 2 and each comma 1.
// After a comma that passes column 76, the line is continued with a backslash and a two-space
// indent. For a prefix `"x"=hex:` (8 characters), the first break comes after the 23rd byte, at
// column 77.
std::string HexBytes(const Blob& data, size_t firstLineUsed) {
    std::string out;
    size_t column = firstLineUsed;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        out += buf;
        column += 2;
        if (i + 1 < data.size()) {
            out += ",";
            ++column;
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

std::string ValueLine(const Value& v) {
    std::string line = v.name.empty() ? "@" : Quote(v.name);
    line += "=";
    // A REG_SZ goes out as a quoted string only when PlainString shows it would read back
    // unchanged.
    if (v.type == REG_SZ && PlainString(v.data)) return line + Quote(TextOf(v.data));
    // The dword: form is used only for exactly 4 bytes; any other size falls through to hex(4).
    if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        return line + buf;
    }
    if (v.type == REG_BINARY) {
        line += "hex:";
    } else {
        char buf[24];
        // The type is written in hex, so type 11 becomes "hex(b):". ParseData reads that number
        // back as hex.
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        line += buf;
    }
    // The line's length so far sets the first line's starting column for wrapping.
    return line + HexBytes(v.data, line.size());
}

void ExportKey(HKEY root, const std::u16string& path, const std::u16string& shown, std::string& out) {
    out += "\n[" + Utf16ToUtf8(shown) + "]\n";
    for (const auto& v : Values(root, path)) out += ValueLine(v) + "\n";
    for (const auto& sub : SubKeys(root, path)) {
        // An empty path means the root itself is being exported, so a subkey's path is just its
        // name. The shown name always keeps the root's name in front.
        ExportKey(root, path.empty() ? sub : path + u"\\" + sub, shown + u"\\" + sub, out);
    }
}

// ---- import ------------------------------------------------------------------

std::string Decode(const std::string& bytes) {
    // A UTF-16LE byte order mark: the rest is read as UTF-16 and converted to UTF-8, and an odd
    // last byte is dropped. A UTF-8 byte order mark is just stripped. Anything else is taken as
    // UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide((bytes.size() - 2) / 2, u'\0');
        if (!wide.empty()) std::memcpy(wide.data(), bytes.data() + 2, wide.size() * 2);
        return Utf16ToUtf8(wide);
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return bytes;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Reads a quoted string at `pos` (on the opening quote); false when unterminated.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out) {
    out.clear();
    // A backslash takes the next character literally. On return `pos` is just past the closing
    // quote.
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '\\' && pos + 1 < line.size()) {
            out.push_back(line[++pos]);
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out.push_back(c);
        }
    }
    return false;
}

bool ParseHex(const std::string& text, Blob& out) {
    out.clear();
    std::string digits;
    // The appended comma flushes the last group. Empty groups are skipped, so a trailing comma or
    // ",," is accepted. Spaces and tabs are ignored, and a group of more than two digits fails.
    for (char c : text + ",") {
        if (c == ',') {
            if (digits.empty()) continue;
            if (digits.size() > 2) return false;
            out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        } else if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

// Parses the data after "=": false when it is not a form this format knows.
bool ParseData(const std::string& text, DWORD& type, Blob& data) {
    if (!text.empty() && text[0] == '"') {
        size_t pos = 0;
        std::string s;
        // Only whitespace may follow the closing quote.
        if (!ReadQuoted(text, pos, s) || !Trim(text.substr(pos)).empty()) return false;
        type = REG_SZ;
        data = Sz(Utf8ToUtf16(s));
        return true;
    }
    if (text.compare(0, 6, "dword:") == 0) {
        std::string digits = Trim(text.substr(6));
        // 1 to 8 hex digits, so the value always fits a DWORD.
        if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        type = REG_DWORD;
        data = Dword(static_cast<DWORD>(std::stoul(digits, nullptr, 16)));
        return true;
    }
    if (text.compare(0, 4, "hex:") == 0) {
        type = REG_BINARY;
        return ParseHex(text.substr(4), data);
    }
    if (text.compare(0, 4, "hex(") == 0) {
        size_t close = text.find("):");
        // The type number needs 1 to 8 hex digits between "hex(" and "):": "hex(b):01" gives type
        // 11 with data 01.
        if (close == std::string::npos || close == 4) return false;
        std::string n = text.substr(4, close - 4);
        if (n.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos || n.size() > 8) return false;
        type = static_cast<DWORD>(std::stoul(n, nullptr, 16));
        return ParseHex(text.substr(close + 2), data);
    }
    return false;
}

std::string Why(LSTATUS rc) { return ": " + Problem(rc); }

}  // namespace

std::string Problem(LSTATUS rc) {
    std::string text = ErrorText(static_cast<DWORD>(rc));
    // Appends the registry's name-length and depth limits, the usual causes of this status here.
    if (rc == ERROR_INVALID_PARAMETER)
        text += "; key names hold at most 255 characters, value names 16,383, and keys lie at most 512 levels deep";
    return text;
}

std::string TypeName(DWORD type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.name;
    // An unknown type is shown as its decimal number, which ParseTypeName accepts back.
    return std::to_string(type);
}

bool ParseTypeName(const std::string& name, DWORD& type) {
    for (const auto& t : kTypes) {
        if (CompareNoCase8(name, t.name) == 0) {
            type = t.type;
            return true;
        }
    }
    // Besides the names, accepts a decimal number of up to 10 digits that fits a DWORD:
    // "4294967296" is refused.
    if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long n = std::stoull(name);
    if (n > 0xFFFFFFFFull) return false;
    type = static_cast<DWORD>(n);
    return true;
}

std::string DisplayData(DWORD type, const Blob& data) {
    char buf[32];
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) return Utf16ToUtf8(TextOf(data));
    if (type == REG_MULTI_SZ && data.size() % 2 == 0) {
        // Every item up to the list's end, empty ones included, as Windows'
        // own tool shows them: the last item's terminator and the list's
        // are not items.
        std::u16string units = Units(data);
        // One trailing double terminator, or failing that a single one, is stripped. Data "a",
        // NUL, NUL, "b", NUL, NUL becomes items "a", "", "b", shown as a\0\0b.
        if (units.ends_with(std::u16string_view(u"\0\0", 2))) units.resize(units.size() - 2);
        else if (!units.empty() && units.back() == 0) units.pop_back();
        std::string out;
        // An empty list yields "" because of the empty() guard.
        for (size_t start = 0, end = 0; !units.empty() && end != std::u16string::npos; start = end + 1) {
            end = units.find(u'\0', start);
            out += (start == 0 ? "" : "\\0") + Utf16ToUtf8(units.substr(start, end - start));
        }
        return out;
    }
    if (type == REG_DWORD && data.size() == 4) {
        DWORD d;
        std::memcpy(&d, data.data(), 4);
        std::snprintf(buf, sizeof buf, "0x%x", d);
        return buf;
    }
    if (type == REG_QWORD && data.size() == 8) {
        ULONGLONG q;
        std::memcpy(&q, data.data(), 8);
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(q));
        return buf;
    }
    // Anything not matched above, an odd-sized string or a DWORD that is not 4 bytes among them,
    // is shown as uppercase hex with no separators.
    std::string out;
    for (auto b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

std::string ExportText(HKEY root, std::u16string_view path) {
    std::u16string p(path);
    // A missing key gives "", not a file that holds only a header.
    if (!KeyExists(root, p)) return "";
    std::string out = std::string(kHeader) + "\n";
    ExportKey(root, p, p.empty() ? RootName(root) : RootName(root) + u"\\" + p, out);
    return out;
}

std::string ImportText(const std::string& bytes) {
    std::string text = Decode(bytes);
    // Lines, with "\"-continued hex data joined.
    std::vector<std::pair<int, std::string>> lines;
    {
        size_t start = 0;
        int number = 0;
        bool continued = false;
        // Using <= also reads a last line that has no newline. The empty line produced after a
        // final newline is skipped later.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = Trim(text.substr(start, end - start));
            ++number;
            // A continued line is trimmed and appended to the one before, which keeps the first
            // line's number for error messages.
            if (continued) lines.back().second += line;
            else lines.emplace_back(number, line);
            // A line ending in a backslash continues onto the next, unless it is a key line in
            // brackets.
            continued = !lines.back().second.empty() && lines.back().second.back() == '\\' &&
                        lines.back().second.front() != '[';
            if (continued) lines.back().second.pop_back();
            start = end + 1;
        }
    }
    // Every return before Commit leaves the transaction uncommitted, so a file that fails partway
    // records none of its changes.
    Db::Transaction tx(Machine::Current().State());
    bool headerSeen = false;
    HKEY root = nullptr;
    std::u16string path;
    bool inKey = false;
    for (const auto& [number, line] : lines) {
        auto fail = [n = number](const std::string& what) { return "line " + std::to_string(n) + ": " + what; };
        if (line.empty() || line[0] == ';') continue;
        if (!headerSeen) {
            // The header must be the first line that is neither blank nor a ";" comment.
            // "REGEDIT4" is accepted too.
            if (line != kHeader && line != "REGEDIT4") return fail("not a registry file (no \"" + std::string(kHeader) + "\")");
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') return fail("unterminated key name");
            // "[-ROOT\path]" deletes the whole subtree. A key that does not exist is not an error.
            bool remove = line.size() > 1 && line[1] == '-';
            std::string name = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
            if (!SplitRootPath(Utf8ToUtf16(name), root, path)) return fail("unknown root key in " + name);
            if (remove) {
                // As regedit, never a whole root key.
                if (path.empty()) return fail("a root key cannot be deleted: " + name);
                LSTATUS rc = DeleteTree(root, path);
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return fail("cannot delete " + name + Why(rc));
                // Values after a deleted key have no key to go into, and are refused as lying
                // outside a key.
                inKey = false;
            } else {
                LSTATUS rc = CreateKey(root, path);
                if (rc != ERROR_SUCCESS) return fail("cannot create " + name + Why(rc));
                inKey = true;
            }
            continue;
        }
        if (!inKey) return fail("a value outside a key");
        std::string name;
        size_t pos = 0;
        // "@" names the default value, whose name is empty.
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            if (!ReadQuoted(line, pos, name)) return fail("unterminated value name");
        } else {
            return fail("cannot read: " + line);
        }
        size_t eq = line.find_first_not_of(" \t", pos);
        if (eq == std::string::npos || line[eq] != '=') return fail("'=' expected");
        std::string data = Trim(line.substr(eq + 1));
        std::u16string wname = Utf8ToUtf16(name);
        // A data of "-" deletes the value, and a value that is already missing is not an error.
        if (data == "-") {
            LSTATUS rc = DeleteValue(root, path, wname);
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return fail("cannot delete the value " + name + Why(rc));
            continue;
        }
        DWORD type = REG_NONE;
        Blob bytes;
        if (!ParseData(data, type, bytes)) return fail("cannot read the data: " + data);
        LSTATUS rc = Put(root, path, wname, type, bytes);
        if (rc != ERROR_SUCCESS) return fail("cannot set " + name + Why(rc));
    }
    // A file with nothing but blank lines and comments is refused.
    if (!headerSeen) return "not a registry file (empty)";
    tx.Commit();
    return "";
}

}  // namespace host::reg
