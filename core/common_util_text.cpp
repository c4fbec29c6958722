// The common utility's text and name operations.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "host/base/codepage.h"
#include "host/base/format.h"
#include "host/base/handles.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/net/winsock.h"

namespace {

// Profile reads get this many characters, inside buffers two characters longer.
constexpr DWORD kSectionBufferSize = 32767;
// ReadSectionKeys skips any key line longer than this.
constexpr size_t kLongestKeyLine = 2048;
// The longest file or folder name Windows makes.
constexpr size_t kLongestName = 255;

// The opening and closing texts that replace a pair of square brackets.
constexpr const WCHAR* kBracketOpen = u"(";
constexpr const WCHAR* kBracketClose = u")";

// Returns the text after the last backslash; a forward slash is not treated as a separator. A path
// without a backslash comes back whole, and null gives empty text.
std::u16string FileNameOf(LPCWSTR path) {
    std::u16string text = path ? path : u"";
    size_t slash = text.rfind(u'\\');
    return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

void ReplaceAll(std::u16string& text, WCHAR ch, const std::u16string& replacement) {
    // The search resumes after the inserted replacement, so a replacement that contains ch is not
    // replaced again. Replacing 'a' with "aa" in "a" gives "aa" and stops.
    for (size_t at = text.find(ch); at != std::u16string::npos; at = text.find(ch, at + replacement.size()))
        text.replace(at, 1, replacement);
}

}  // namespace

// Every backslash, '!' and ',' is removed. out is always set, and TRUE means at least one
// character was removed.
BOOL CCommonUtil::StripPrinterNameChars(LPCWSTR name, CString& out) {
    std::u16string text = name ? name : u"";
    bool found = text.find_first_of(u"\\!,") != std::u16string::npos;
    if (found) {
        for (WCHAR ch : {u'\\', u'!', u','}) std::erase(text, ch);
    }
    out = CString(text);
    return found ? TRUE : FALSE;
}

// Each character of chars is replaced in turn over the whole text, so later passes also act on
// earlier replacements. With chars "ab" and replacement "bb", "a" becomes "bb" and then "bbbb". A
// null text leaves out untouched.
BOOL CCommonUtil::ReplaceChars(LPCWSTR chars, LPCWSTR replacement, LPCWSTR text, CString& out) {
    if (text == nullptr) return FALSE;
    if (chars == nullptr || replacement == nullptr) {
        out = CString(text);
        return FALSE;
    }
    std::u16string result = text;
    bool found = result.find_first_of(chars) != std::u16string::npos;
    if (found) {
        for (const WCHAR* c = chars; *c != 0; ++c) ReplaceAll(result, *c, replacement);
    }
    out = CString(result);
    return found ? TRUE : FALSE;
}

// The path is cut at its last dot anywhere, even one in a folder name, so "C:\a.b\file" gives
// "C:\a" plus extension. The dot is dropped, so extension must supply its own, and a path without
// a dot fails.
DWORD CCommonUtil::ReplaceExtension(CString& out, LPCWSTR path, LPCWSTR extension) {
    if (path == nullptr) return Fail(ErrInvalidParameter);
    std::u16string text = path;
    size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos) return Fail(ErrInvalidParameter);
    out = CString(text.substr(0, dot) + (extension ? extension : u""));
    return 0;
}

// Each pass trims whitespace and one kWideBlank pair from each end. Passes repeat until one
// removes nothing, so mixed runs of blanks and pairs all go.
CString CCommonUtil::TrimText(const CString& text) {
    std::u16string s = text.Str();
    static const std::u16string kWideBlank = u"\u0081\u0040";
    for (;;) {
        size_t before = s.size();
        size_t start = 0;
        while (start < s.size() && host::IsSpace(s[start])) ++start;
        size_t end = s.size();
        while (end > start && host::IsSpace(s[end - 1])) --end;
        s = s.substr(start, end - start);
        if (s.compare(0, kWideBlank.size(), kWideBlank) == 0) s.erase(0, kWideBlank.size());
        if (s.size() >= kWideBlank.size() && s.compare(s.size() - kWideBlank.size(), kWideBlank.size(), kWideBlank) == 0)
            s.erase(s.size() - kWideBlank.size());
        if (s.size() == before) break;
    }
    return CString(s);
}

// target must hold maximum + 1 characters. A longer source is cut to maximum characters and still
// returns 0. Only maximum 0 with a non-empty source is an error, while an empty source with
// maximum 0 copies just the terminator.
DWORD CCommonUtil::TruncateText(LPCWSTR source, LPWSTR target, DWORD maximum) {
    if (source == nullptr || target == nullptr) return Fail(ErrInvalidParameter);
    size_t length = wcslen(source);
    if (length <= maximum) {
        std::memcpy(target, source, (length + 1) * sizeof(WCHAR));
        return 0;
    }
    if (maximum == 0) {
        // Nothing fits: the target holds room for the terminator only.
        target[0] = 0;
        return Fail(ErrTextTooLong);
    }
    std::memcpy(target, source, maximum * sizeof(WCHAR));
    target[maximum] = 0;
    return 0;
}

// Each matched pair of square brackets becomes kBracketOpen and kBracketClose, innermost first, so
// "a[b[c]]" gives "a(b(c))". Unmatched brackets stay as they are.
DWORD CCommonUtil::WrapBracketedText(LPCWSTR source, LPWSTR target, DWORD size) {
    if (source == nullptr || target == nullptr || size == 0) return Fail(ErrInvalidParameter);
    const std::u16string open = kBracketOpen, close = kBracketClose;
    std::u16string text = source;
    if (text.empty() || open.empty() || close.empty()) {
        CopyBounded(target, size, text);
        return Fail(ErrTextTooLong);
    }
    size_t opens = 0, closes = 0;
    // Only the first size characters are counted.
    for (size_t i = 0; i < text.size() && i < size; ++i) {
        if (text[i] == u'[') ++opens;
        if (text[i] == u']') ++closes;
    }
    size_t pairs = opens > closes ? opens : closes;
    // With one-character open and close texts the growth term is zero, so this checks only that
    // the text and its terminator fit. With size 5, "[ab]" passes, while "[abc]" is copied cut
    // short and fails.
    if (pairs * (open.size() + close.size() - 2) + text.size() >= size) {
        CopyBounded(target, size, text);
        return Fail(ErrInvalidParameter);
    }
    std::vector<size_t> stack;
    for (size_t i = 0; i < text.size() && i < size; ++i) {
        if (text[i] == u'[') {
            stack.push_back(i);
        } else if (text[i] == u']' && !stack.empty()) {
            size_t f = stack.back();
            stack.pop_back();
            std::u16string inner = text.substr(f + 1, i - f - 1);
            text = text.substr(0, f) + open + inner + close + text.substr(i + 1);
            // i moves to the last character of the inserted close text so scanning continues after
            // it. An enclosing '[' keeps its stacked index because the rewrite starts after it.
            i = f + open.size() + inner.size() + close.size() - 1;
        }
    }
    if (text.empty()) {
        CopyBounded(target, size, source);
        return Fail(ErrTextTooLong);
    }
    CopyBounded(target, size, text);
    return 0;
}

// Fields are appended without clearing list. n separators give n+1 fields and empty ones are kept,
// so "a**b" gives "a", "", "b". Empty text gives one empty field, and null adds nothing.
DWORD CCommonUtil::SplitText(LPCWSTR text, TextList& list, WCHAR separator) {
    if (text == nullptr) return 0;
    std::u16string s = text;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(separator, start);
        if (at == std::u16string::npos) {
            list.push_back(s.substr(start));
            return 0;
        }
        list.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

DWORD CCommonUtil::CountCharOutsideQuotes(LPCWSTR text, WCHAR ch) {
    if (text == nullptr) return 0;
    DWORD count = 0;
    bool quoted = false;
    for (const WCHAR* p = text; *p != 0; ++p) {
        if (*p == ch && !quoted) ++count;
        // The quote toggles after the test, so when ch is '"' only opening quotes are counted:
        // "\"x\"" counts 1.
        if (*p == u'"') quoted = !quoted;
    }
    return count;
}

// '*' matches any run, including an empty one, and '?' matches any one character. Other characters
// must match exactly, case included.
BOOL CCommonUtil::MatchWildcard(LPCWSTR pattern, LPCWSTR text) {
    if (pattern == nullptr || text == nullptr) return FALSE;
    const WCHAR* p = pattern;
    const WCHAR* t = text;
    const WCHAR* star = nullptr;  // position after the latest '*'
    const WCHAR* retry = nullptr;  // text position that star's run reaches
    while (*t != 0) {
        if (*p == u'*') {
            star = ++p;
            retry = t;
        } else if (*p != 0 && (*p == u'?' || *p == *t)) {
            ++p;
            ++t;
        } else if (star != nullptr) {
            p = star;
            // Only the latest star is retried: its run takes one more character of text and
            // matching restarts just after it.
            t = ++retry;
        } else {
            return FALSE;
        }
    }
    while (*p == u'*') ++p;
    return *p == 0 ? TRUE : FALSE;
}

// Only the file name is kept, compared case-sensitively against the list; the result is always 0.
DWORD CCommonUtil::AddUniqueFileName(LPCWSTR path, CStringArray& list) {
    std::u16string name = FileNameOf(path);
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].Str() == name) return 0;
    list.Add(CString(name));
    return 0;
}

DWORD CCommonUtil::AddUniqueFileNameNoCase(LPCWSTR path, TextList& list) {
    std::u16string name = FileNameOf(path);
    for (const auto& item : list)
        if (_wcsicmp(item.c_str(), name.c_str()) == 0) return 0;
    list.push_back(name);
    return 0;
}

// A null path or prefix clears list. Otherwise names that begin with prefix, compared
// case-insensitively, are appended, and an empty prefix matches every section.
void CCommonUtil::ListSectionNames(LPCWSTR path, LPCWSTR prefix, TextList& list) {
    if (path == nullptr || prefix == nullptr) {
        list.clear();
        return;
    }
    // The two extra zeros stay past the read area, so the loop always meets the double terminator.
    std::vector<WCHAR> buffer(kSectionBufferSize + 2, 0);
    GetPrivateProfileSectionNamesW(buffer.data(), kSectionBufferSize, path);
    size_t prefixLength = wcslen(prefix);
    for (const WCHAR* name = buffer.data(); *name != 0; name += wcslen(name) + 1)
        if (_wcsnicmp(name, prefix, prefixLength) == 0) list.push_back(name);
}

// Adds a (section, key) entry for each line, where key is the text before the first '=' or the
// whole line if it has none. Lines starting with a tab, a space or ';' are skipped.
void CCommonUtil::ReadSectionKeys(LPCWSTR path, TextList sections, SectionMap& map) {
    if (path == nullptr || sections.empty()) {
        map.clear();
        return;
    }
    std::vector<WCHAR> buffer(kSectionBufferSize + 2, 0);
    for (const auto& section : sections) {
        // Clearing the buffer keeps a short or failed read from showing lines of the previous
        // section.
        std::fill(buffer.begin(), buffer.end(), 0);
        GetPrivateProfileSectionW(section.c_str(), buffer.data(), kSectionBufferSize, path);
        for (const WCHAR* line = buffer.data(); *line != 0; line += wcslen(line) + 1) {
            size_t length = wcslen(line);
            if (length > kLongestKeyLine) continue;
            if (line[0] == u'\t' || line[0] == u' ' || line[0] == u';') continue;
            std::u16string text(line, length);
            map.emplace(section, text.substr(0, text.find(u'=')));
        }
    }
}

// low gets the lowest of bits 1 to 16 set in mask, and high the first of 29, 14, 7, 3, 1 wholly
// contained in mask. Either is left unchanged if nothing fits: mask 15 gives low 1 and high 14,
// while mask 6 gives low 2 and leaves high alone.
void CCommonUtil::GetKindBounds(DWORD mask, DWORD* high, DWORD* low) {
    if (low != nullptr) {
        for (DWORD bit : {1u, 2u, 4u, 8u, 16u}) {
            if (mask & bit) {
                *low = bit;
                break;
            }
        }
    }
    if (high != nullptr) {
        for (DWORD bits : {29u, 14u, 7u, 3u, 1u}) {
            if ((mask & bits) == bits) {
                *high = bits;
                break;
            }
        }
    }
}

// The host is looked up by address when it parses as dotted IPv4 and by name otherwise, and the
// canonical name up to its first dot is returned. size counts characters including the terminator.
// A failed Winsock start or lookup returns 0 and leaves out untouched.
DWORD CCommonUtil::GetHostShortName(LPCWSTR host, LPWSTR out, DWORD size) {
    if (host == nullptr || out == nullptr) return Fail(ErrInvalidParameter);
    char name[MAX_PATH] = {};
    // gethostbyname needs ANSI text, cut here to MAX_PATH - 1 bytes.
    WideCharToMultiByte(CP_ACP, 0, host, -1, name, MAX_PATH - 1, nullptr, nullptr);
    name[MAX_PATH - 1] = 0;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return 0;
    hostent* entry = nullptr;
    ULONG address = 0;
    if (ParseDecimalIpv4(host, address))
        entry = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    else
        entry = gethostbyname(name);
    DWORD status = 0;
    if (entry != nullptr && entry->h_name != nullptr) {
        std::string shortName = entry->h_name;
        shortName = shortName.substr(0, shortName.find('.'));
        int units = MultiByteToWideChar(CP_ACP, 0, shortName.c_str(), -1, nullptr, 0);  // with the terminator
        if (units > 0 && static_cast<DWORD>(units) <= size)
            MultiByteToWideChar(CP_ACP, 0, shortName.c_str(), -1, out, static_cast<int>(size));
        else
            status = Fail(ErrInvalidParameter);
    }
    WSACleanup();
    return status;
}

// Returns the first rule the name breaks, in this order, or empty text for a plain name; "a:b"
// gives the drive reason.
std::u16string WhyNotPlainName(const std::u16string& name) {
    if (name.empty()) return u"it is empty";
    if (name.size() > kLongestName)
        return host::FormatW(u"it is longer than %u characters", static_cast<unsigned>(kLongestName));
    if (name == u"." || name == u"..") return u"it names a folder, not one of its own (\".\" or \"..\")";
    if (name.find_first_of(u"\\/") != std::u16string::npos) return u"it holds a folder separator (\"\\\" or \"/\")";
    if (name.find(u':') != std::u16string::npos) return u"it holds a drive (\":\")";
    for (char16_t c : name)
        if (c < 0x20) return u"it holds a control character";
    if (name.find_first_of(u"<>\"|?*") != std::u16string::npos)
        return u"it holds a character Windows refuses in names (< > \" | ? *)";
    return u"";
}

// Returns empty text only when the file opens, its first 64 bytes show neither big-endian nor
// BOM-less UTF-16, and it holds at least one section.
std::u16string WhyNothingIsRead(const std::u16string& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::u16string text = SystemErrorText(GetLastError());
        // The trailing period is dropped because RefusedValueText adds its own.
        if (!text.empty() && text.back() == u'.') text.pop_back();
        return u"it could not be opened: " + text;
    }
    BYTE head[64] = {};
    DWORD read = 0;
    if (!ReadFile(file, head, sizeof head, &read, nullptr)) read = 0;
    CloseHandle(file);
    constexpr const char16_t* kForm =
        u"; a settings file is ANSI text, or UTF-16 little-endian text that begins with its byte-order mark";
    if (read >= 2 && head[0] == 0xFE && head[1] == 0xFF)
        return std::u16string(u"its text is UTF-16 big-endian") + kForm;
    const bool unicode = read >= 2 && head[0] == 0xFF && head[1] == 0xFE;
    // Any zero byte in the bytes read, without a little-endian byte-order mark, is taken as
    // BOM-less UTF-16.
    if (!unicode && std::find(head, head + read, BYTE{0}) != head + read)
        return std::u16string(u"its text is UTF-16 without a byte-order mark") + kForm;
    WCHAR names[4] = {};
    // A four-character buffer is enough because only a zero or non-zero count is used.
    if (GetPrivateProfileSectionNamesW(names, 4, path.c_str()) == 0) return u"it holds no section";
    return u"";
}

std::u16string RefusedValueText(const std::u16string& file, const std::u16string& section, const std::u16string& key,
                                const std::u16string& why) {
    // File "a.ini", section "S", key "K" and reason "it is empty" give "a.ini [S] K is refused: it
    // is empty."
    return host::FormatW(u"%s [%s] %s is refused: %s.", file, section, key, why);
}

std::u16string FailedCopyLine(const std::u16string& name, const std::u16string& folder, DWORD error) {
    // The error code is turned into its system message text after the folder.
    return host::FormatW(u"*** ERROR : %s could not be copied to %s: %s", name, folder, SystemErrorText(error));
}
