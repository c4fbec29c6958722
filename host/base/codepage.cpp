/*
 * Implements the Windows code page conversions and the host's own ANSI and narrow text helpers
 * over two encodings only, UTF-8 and code page 1252. MultiByteToWideChar and WideCharToMultiByte
 * check their arguments, map the pseudo code pages to the machine's ANSI page through Resolve, and
 * convert with the host helpers further down. They first measure the result, then copy it out. The
 * narrow helpers read a process-wide atomic code page that the machine layer sets, with UTF-8
 * standing in while it is zero.
 */
#include "host/base/codepage.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"

using host::Fail;

namespace {

// The four pseudo code pages that all stand for the machine's ANSI page.
bool IsAnsi(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP;
}

// The code page a conversion reads and writes: the ANSI ones are the machine's.
// Zero for a code page the host does not serve.
UINT Resolve(UINT codePage) {
    if (IsAnsi(codePage)) return GetACP();
    return codePage == CP_UTF8 || codePage == host::kCodePageWestern ? codePage : 0;
}

}  // namespace

// One ANSI code page serves every reader: the conversions, the profile
// functions and the Setup API's INF files (the OEM code page is the same one).
UINT GetACP() { return host::Machine::Current().AnsiCodePage(); }
UINT GetOEMCP() { return GetACP(); }
BOOL IsValidCodePage(UINT codePage) { return codePage == CP_UTF8 || codePage == host::kCodePageWestern ? TRUE : FALSE; }

// The only overlap rejected is output and input starting at the same address.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outUnits) {
    if (!text || bytes == 0 || bytes < -1 || outUnits < 0 || (!out && outUnits != 0) ||
        (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
        return Fail(ERROR_INVALID_PARAMETER);
    const UINT page = Resolve(codePage);
    if (page == 0) return Fail(ERROR_INVALID_PARAMETER);
    // The test is on the code page as named, not as resolved, so CP_ACP on a UTF-8 machine still
    // accepts the composition flags.
    DWORD allowed = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                        : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);

    // With -1 the terminator is counted: "abc" gives length 4, and the result holds 4 units
    // including the null.
    size_t length = bytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
    bool replaced = false;
    // Every byte is a character of code page 1252 (its five undefined ones too).
    std::u16string wide = page == CP_UTF8 ? host::Utf8ToUtf16(std::string_view(text, length), &replaced)
                                          : host::AnsiToUtf16(page, std::string_view(text, length));
    // For 1252 nothing is ever replaced, so MB_ERR_INVALID_CHARS cannot fail there.
    if (replaced && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    // A size that does not fit in the int return value.
    if (wide.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
    // Measuring runs the whole conversion, so the size returned is exactly what a second call will
    // copy.
    if (outUnits == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<size_t>(outUnits)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    wide.copy(out, wide.size());
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int outBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!text || units == 0 || units < -1 || outBytes < 0 || (!out && outBytes != 0) ||
        (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
        return Fail(ERROR_INVALID_PARAMETER);
    const UINT page = Resolve(codePage);
    if (page == 0) return Fail(ERROR_INVALID_PARAMETER);
    // Only a literal CP_UTF8 is held to these stricter rules; an ANSI code page that resolves to
    // UTF-8 takes the wider set below.
    if (codePage == CP_UTF8) {
        if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
        if (flags & ~WC_ERR_INVALID_CHARS) return Fail(ERROR_INVALID_FLAGS);
    } else if (flags & ~(WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_COMPOSITECHECK |
                         WC_NO_BEST_FIT_CHARS)) {
        return Fail(ERROR_INVALID_FLAGS);
    }

    std::u16string_view source = units == -1 ? std::u16string_view(text, std::u16string_view(text).size() + 1)
                                             : std::u16string_view(text, static_cast<size_t>(units));
    bool replaced = false;
    std::string narrow;
    if (page == CP_UTF8) {
        narrow = host::Utf16ToUtf8(source, &replaced);
        if (replaced && (flags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else {
        // For the ANSI pages WC_ERR_INVALID_CHARS never fails; replacements are reported only
        // through usedDefaultChar.
        narrow = host::Utf16ToAnsi(page, source, &replaced);
    }
    if (replaced && defaultChar) {
        // The caller's default character where the code page has none.
        std::string rebuilt;
        // Converts one code point at a time, a surrogate pair or a single unit, so that each
        // unconvertible one can be swapped for defaultChar. On 1252, u"a\xD800b" with "#" gives
        // "a", then "?" flagged as replaced so "#", then "b": "a#b".
        for (size_t i = 0; i < source.size();) {
            const char16_t c = source[i];
            const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
            const bool pair = high && i + 1 < source.size() && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF;
            const std::u16string_view one = source.substr(i, pair ? 2 : 1);
            // Reached when the ANSI page resolves to UTF-8. A lone surrogate is treated as lacking
            // without converting it.
            bool none = page == CP_UTF8 && (high || low) && !pair;
            std::string bytes = none ? std::string() : host::Utf16ToAnsi(page, one, &none);
            rebuilt += none ? std::string(defaultChar) : bytes;
            i += one.size();
        }
        narrow = std::move(rebuilt);
    }
    // Set even when no defaultChar was given, in which case the text keeps its "?" replacements.
    if (usedDefaultChar) *usedDefaultChar = replaced ? TRUE : FALSE;
    if (narrow.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
    if (outBytes == 0) return static_cast<int>(narrow.size());
    if (narrow.size() > static_cast<size_t>(outBytes)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    narrow.copy(out, narrow.size());
    return static_cast<int>(narrow.size());
}

namespace host {
namespace {

// The open machine's ANSI code page; 0 while no machine is open.
std::atomic<UINT> g_narrowCodePage{0};

// Bytes 0x80 to 0x9F of code page 1252; the others are the same as in Unicode.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Any code page other than UTF-8 is read as 1252, one unit per byte. For example byte 0x41 gives
// U+0041 and byte 0x85 gives kWestern80[5]. Bytes below 0x80 and from 0xA0 upward keep their
// value.
std::u16string AnsiToUtf16(UINT codePage, std::string_view bytes) {
    if (codePage == CP_UTF8) return Utf8ToUtf16(bytes);
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b >= 0x80 && b < 0xA0 ? kWestern80[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

std::string Utf16ToAnsi(UINT codePage, std::u16string_view text, bool* replaced) {
    if (replaced) *replaced = false;
    if (codePage == CP_UTF8) return Utf16ToUtf8(text, replaced);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        char byte = '?';
        // Units that map to the same byte value, ASCII and 0xA0 to 0xFF.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<char>(c);
        } else {
            // A reverse search of the 32 table entries; a unit found at position k becomes byte
            // 0x80 + k.
            for (int k = 0; k < 32; ++k)
                if (kWestern80[k] == c) byte = static_cast<char>(0x80 + k);
            // A character outside the basic plane is one "?", not two.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
            // A literal "?" in the input is below 0x80, so it never counts as a replacement.
            if (byte == '?' && replaced) *replaced = true;
        }
        out += byte;
    }
    return out;
}

// The load is relaxed; only the value is shared, and no other data is published with it.
UINT NarrowCodePage() {
    const UINT open = g_narrowCodePage.load(std::memory_order_relaxed);
    return open ? open : CP_UTF8;
}

void SetNarrowCodePage(UINT codePage) { g_narrowCodePage.store(codePage, std::memory_order_relaxed); }

std::u16string NarrowToUtf16(std::string_view bytes) { return AnsiToUtf16(NarrowCodePage(), bytes); }
std::string Utf16ToNarrow(std::u16string_view text) { return Utf16ToAnsi(NarrowCodePage(), text); }

}  // namespace host
