/*
 * Converts text between UTF-8 and UTF-16 and maps single UTF-16 units to upper or lower case. The
 * UTF-8 decoder gets each sequence's length and the allowed range of its second byte from LeadOf.
 * Overlong forms, encoded surrogates and values above U+10FFFF therefore fail at that byte, and
 * the bytes matched up to the failure become one U+FFFD. Case mapping uses two kinds of table:
 * one-way singles are tried first, then the paired ranges. ToLower reads the ranges forward and
 * ToUpper reads them backward by subtracting delta. The string and comparison functions apply
 * these one-unit mappings unit by unit.
 */
#include "host/base/utf.h"

#include <cstdint>

namespace host {

namespace {

// Length of the UTF-8 sequence a lead byte starts and the allowed range of its
// second byte (the later bytes are always 80..BF); 0 for a byte that cannot lead.
struct Lead {
    int length;
    unsigned char lo, hi;
};

// The tests run in order, so 0xE0 and 0xED are matched before the general E1..EF test.
// Continuation bytes 80..BF, and C0, C1 and F5..FF, fall through to length 0.
Lead LeadOf(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

// Each pass of the loop decodes one sequence, or one bad byte. The output never has more units
// than the input has bytes, because only four-byte sequences yield two units, so reserving
// s.size() is enough.
std::u16string Utf8ToUtf16(std::string_view s, bool* replaced) {
    std::u16string out;
    out.reserve(s.size());
    bool bad = false;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        Lead lead = LeadOf(c);
        if (lead.length == 1) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (lead.length == 0) {
            out.push_back(u'\uFFFD');
            bad = true;
            ++i;
            continue;
        }
        // Keeps the lead's payload bits: 0x7F >> 2 is 0x1F for a two-byte lead, 0x0F for three and
        // 0x07 for four. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        char32_t cp = c & (0x7F >> lead.length);
        int k = 1;
        // The second byte is checked against the lead's own range and later bytes against 80..BF.
        // Reaching the end of the input also stops the loop, which leaves k short.
        for (; k < lead.length && i + k < s.size(); ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            unsigned char lo = k == 1 ? lead.lo : 0x80, hi = k == 1 ? lead.hi : 0xBF;
            if (cc < lo || cc > hi) break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the bytes that matched are consumed, so a byte that broke a sequence is read again
        // as a new lead. For example, E2 82 41 gives U+FFFD followed by 'A'.
        i += k;
        if (k < lead.length) {  // cut short: the valid prefix is one replacement
            out.push_back(u'\uFFFD');
            bad = true;
        } else if (cp >= 0x10000) {
            // Code points above the BMP become a surrogate pair. F0 9F 98 80 decodes to 0x1F600;
            // minus 0x10000 that is 0xF600, which gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    if (replaced) *replaced = bad;
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s, bool* replaced) {
    std::string out;
    out.reserve(s.size());
    bool bad = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate combines only with a directly following low surrogate. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // The replacement is then encoded like any other character, as three bytes.
            cp = 0xFFFD;  // unpaired surrogate
            bad = true;
        }
        // Picks the shortest encoding by value. U+20AC is below 0x10000, so it is written as E2 82
        // AC.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    if (replaced) *replaced = bad;
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s) { return Utf8ToUtf16(s, nullptr); }
std::string Utf16ToUtf8(std::u16string_view s) { return Utf16ToUtf8(s, nullptr); }

namespace {

// Case pairs of the Unicode simple case mapping: for every `step`-th upper-case
// unit u in [first, last], lower(u) == u + delta and upper(u + delta) == u.
struct CaseRange {
    char16_t first, last;
    int16_t delta;
    // A step of 2 covers runs where upper and lower case alternate. 0x0100 is upper case, 0x0101
    // is its lower case and 0x0102 is the next upper case.
    uint8_t step;
};

// Both directions take the first range that matches, in table order.
constexpr CaseRange kCaseRanges[] = {
    {0x0041, 0x005A, 32, 1},    // Basic Latin
    {0x00C0, 0x00D6, 32, 1},    // Latin-1
    {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},     // Latin Extended-A
    {0x0132, 0x0136, 1, 2},
    {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},
    {0x0178, 0x0178, -121, 1},  // Ÿ ÿ
    {0x0179, 0x017D, 1, 2},
    {0x01C4, 0x01C4, 2, 1},     // Latin Extended-B: digraphs and the regular runs
    {0x01C7, 0x01C7, 2, 1},
    {0x01CA, 0x01CA, 2, 1},
    {0x01CD, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},
    {0x01F1, 0x01F1, 2, 1},
    {0x01F4, 0x01F4, 1, 1},
    {0x01F8, 0x021E, 1, 2},
    {0x0222, 0x0232, 1, 2},
    {0x0246, 0x024E, 1, 2},
    {0x0386, 0x0386, 38, 1},    // Greek
    {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1},
    {0x03A3, 0x03AB, 32, 1},
    {0x03D8, 0x03EE, 1, 2},
    {0x0400, 0x040F, 80, 1},    // Cyrillic
    {0x0410, 0x042F, 32, 1},
    {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},
    {0x04C0, 0x04C0, 15, 1},
    {0x04C1, 0x04CD, 1, 2},
    {0x04D0, 0x052E, 1, 2},
    {0x0531, 0x0556, 48, 1},    // Armenian
    {0x1E00, 0x1E94, 1, 2},     // Latin Extended Additional
    {0x1EA0, 0x1EFE, 1, 2},
    {0x2160, 0x216F, 16, 1},    // Roman numerals
    {0x24B6, 0x24CF, 26, 1},    // circled letters
    {0xFF21, 0xFF3A, 32, 1},    // full-width letters
};

// Units whose mapping is one-way (no pair in the other direction).
struct CaseSingle {
    char16_t from, to;
};
// Only ToUpper consults this table, and it does so before the ranges.
constexpr CaseSingle kUpperSingles[] = {
    {0x00B5, 0x039C}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C8, 0x01C7},
    {0x01CB, 0x01CA}, {0x01F2, 0x01F1}, {0x03C2, 0x03A3}, {0x03D0, 0x0392}, {0x03D1, 0x0398},
    {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F5, 0x0395},
    {0x1E9B, 0x1E60},
};
// Only ToLower consults this table, and it does so before the ranges.
constexpr CaseSingle kLowerSingles[] = {
    {0x0130, 0x0069}, {0x01C5, 0x01C6}, {0x01C8, 0x01C9}, {0x01CB, 0x01CC}, {0x01F2, 0x01F3},
    {0x03F4, 0x03B8}, {0x1E9E, 0x00DF}, {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5},
};

}  // namespace

char16_t ToUpper(char16_t c) {
    // Everything below 0x80 is decided here, so the tables are never searched for ASCII.
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    for (const auto& s : kUpperSingles)
        if (s.from == c) return s.to;
    for (const auto& r : kCaseRanges) {
        // Runs the range backward: u is the candidate upper-case unit, kept only if it lies inside
        // the range and on the step grid. ToUpper(0x0103) yields 0x0102. ToUpper(0x0102) tries
        // 0x0101, which sits at an odd offset, so it stays unchanged. Using int lets a negative
        // delta work: 0x00FF + 121 gives 0x0178.
        int u = c - r.delta;
        if (u >= r.first && u <= r.last && (u - r.first) % r.step == 0) return static_cast<char16_t>(u);
    }
    return c;
}

char16_t ToLower(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    for (const auto& s : kLowerSingles)
        if (s.from == c) return s.to;
    for (const auto& r : kCaseRanges) {
        if (c >= r.first && c <= r.last && (c - r.first) % r.step == 0) return static_cast<char16_t>(c + r.delta);
    }
    return c;
}

std::u16string ToUpper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToUpper(c);
    return out;
}

std::u16string ToLower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToLower(c);
    return out;
}

// Orders by upper-cased code units, not by code points. When one text is a prefix of the other,
// the shorter one sorts first: "ab" against "ABC" gives -1.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ToUpper(a[i]), y = ToUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareNoCase8(std::string_view a, std::string_view b) {
    // ASCII compares byte by byte just as it does as UTF-16; only texts with
    // other characters before their first difference are converted.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Conversion restarts the comparison from the start of both texts, so the ASCII prefix
        // that already matched is compared again. If the common prefix is all ASCII, the lengths
        // decide and no conversion is done.
        if (x >= 0x80 || y >= 0x80) return CompareNoCase(Utf8ToUtf16(a), Utf8ToUtf16(b));
        const char16_t ux = ToUpper(char16_t{x}), uy = ToUpper(char16_t{y});
        if (ux != uy) return ux < uy ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace host
