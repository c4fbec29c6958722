// The dialog font's metrics (see dialog_font.h).
#include "host/ui/dialog_font.h"

#include <algorithm>
#include <cstdint>

namespace host::ui {
namespace {

// The advances of DejaVu Sans at 12 pixels as Xft places them (hinted, whole
// pixels), taken from the window backend's own font; a test under Xvfb
// compares each with what FLTK measures.
// U+0020..U+007E
constexpr unsigned char kBasicLatin[] = {
    4, 5, 6, 10, 8, 11, 9, 3, 5, 5, 6, 10, 4, 4, 4, 4,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 10, 10, 10, 6,
    12, 8, 8, 8, 9, 8, 7, 9, 9, 4, 4, 8, 7, 10, 9, 9,
    7, 9, 8, 8, 7, 9, 8, 12, 8, 7, 8, 5, 4, 5, 10, 6,
    6, 7, 8, 7, 8, 7, 4, 8, 8, 3, 3, 7, 3, 12, 8, 7,
    8, 8, 5, 6, 5, 8, 7, 10, 7, 7, 6, 8, 4, 8, 10,
};
// U+00A0..U+017F
constexpr unsigned char kLatin1[] = {
    4, 5, 8, 8, 8, 8, 4, 6, 6, 12, 6, 7, 10, 4, 12, 6,
    6, 10, 5, 5, 6, 8, 8, 4, 6, 5, 6, 7, 12, 12, 12, 6,
    8, 8, 8, 8, 8, 8, 12, 8, 8, 8, 8, 8, 4, 4, 4, 4,
    9, 9, 9, 9, 9, 9, 9, 10, 9, 9, 9, 9, 9, 7, 7, 8,
    7, 7, 7, 7, 7, 7, 12, 7, 7, 7, 7, 7, 3, 3, 3, 3,
    7, 8, 7, 7, 7, 7, 7, 10, 7, 8, 8, 8, 8, 7, 8, 7,
    8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 9, 8,
    9, 8, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 9, 8, 9, 8,
    9, 8, 9, 8, 9, 8, 11, 8, 4, 3, 4, 3, 4, 3, 4, 3,
    4, 3, 7, 7, 4, 3, 8, 7, 7, 7, 3, 7, 3, 7, 5, 7,
    4, 7, 3, 9, 8, 9, 8, 9, 8, 10, 9, 8, 9, 7, 9, 7,
    9, 7, 13, 12, 8, 5, 8, 5, 8, 5, 8, 6, 8, 6, 8, 6,
    8, 6, 7, 5, 7, 5, 7, 5, 9, 8, 9, 8, 9, 8, 9, 8,
    9, 8, 9, 8, 12, 10, 7, 7, 7, 8, 6, 8, 6, 8, 6, 4,
};
// U+2010..U+2027
constexpr unsigned char kPunctuation[] = {
    4, 4, 8, 6, 12, 12, 6, 6, 4, 4, 4, 4, 6, 6, 6, 6,
    6, 6, 7, 7, 4, 8, 12, 4,
};

// Sums the advances of the 26 capitals and the 26 small letters, divides by 26 to get the width of
// one letter pair, then halves it, rounding .5 up: a sum of 390 gives 390 / 26 = 15, then (15 + 1)
// / 2 = 8. Every letter is in kBasicLatin, so CharWidth never falls through to AverageCharWidth
// here and the one-time initialization cannot recurse.
int Average() {
    int sum = 0;
    for (char16_t c = u'A'; c <= u'Z'; ++c) sum += CharWidth(c) + CharWidth(static_cast<char16_t>(c - u'A' + u'a'));
    return (sum / 26 + 1) / 2;
}

// MulDiv's rounding (half away from zero).
int Scale(int value, int numerator, int denominator) {
    // The product is taken in 64 bits so value × numerator cannot overflow int before the
    // division.
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t half = denominator / 2;
    // Half the denominator is added to the magnitude, so ties round away from zero: Scale(7, 6, 4)
    // = (42 + 2) / 4 = 11, and Scale(-7, 6, 4) = -11. The callers here pass only the positive
    // denominators 4 and 8.
    return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

}  // namespace

int CharWidth(char16_t c) {
    // Each table is indexed by the offset from its range's first code unit; the three ranges do
    // not overlap.
    if (c >= 0x20 && c <= 0x7E) return kBasicLatin[c - 0x20];
    if (c >= 0xA0 && c <= 0x17F) return kLatin1[c - 0xA0];
    if (c >= 0x2010 && c <= 0x2027) return kPunctuation[c - 0x2010];
    // Controls add nothing, and so do low surrogates. A high surrogate takes the average width, so
    // a surrogate pair counts as one average-width character.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xDC00 && c <= 0xDFFF)) return 0;  // controls; a pair counts once
    return AverageCharWidth();
}

// Sums per UTF-16 code unit; an empty text is 0 wide.
int TextWidth(std::u16string_view text) {
    int width = 0;
    for (char16_t c : text) width += CharWidth(c);
    return width;
}

int AverageCharWidth() {
    // Computed once, on first use; C++ runs a function-local static's initializer only once, even
    // with concurrent callers.
    static const int average = Average();
    return average;
}

int DialogUnitsToPixelsX(int du) { return Scale(du, AverageCharWidth(), 4); }
// 8 dialog units are 15 pixels; 3 units are (45 + 4) / 8 = 6.
int DialogUnitsToPixelsY(int du) { return Scale(du, kFontHeight, 8); }

std::vector<std::u16string> WrapText(std::u16string_view text, int width) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        // find gives npos when no line feed follows, which min turns into text.size(), so the last
        // paragraph runs to the end.
        const size_t end = std::min(text.find(u'\n', start), text.size());
        std::u16string_view paragraph = text.substr(start, end - start);
        // Drops the carriage return of a CR LF pair.
        if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.remove_suffix(1);
        std::u16string line;
        size_t at = 0;
        // The `<=` lets an empty paragraph run once and yield one empty line. A run of spaces
        // gives empty words, so the extra spaces stay inside the line.
        while (at <= paragraph.size()) {
            size_t next = std::min(paragraph.find(u' ', at), paragraph.size());
            std::u16string_view word = paragraph.substr(at, next - at);
            std::u16string joined = line.empty() ? std::u16string(word) : line + u' ' + std::u16string(word);
            // Width is tested on the joined text, separating space included; a line that is still
            // empty takes its word however wide it is.
            if (!line.empty() && TextWidth(joined) > width) {
                lines.push_back(line);
                line = std::u16string(word);
            } else {
                line = std::move(joined);
            }
            // Steps over the space. After the last word, next is paragraph.size(), so at passes
            // the end and the loop stops.
            at = next + 1;
        }
        // Each paragraph adds at least one line, so an empty text gives one empty line and a
        // trailing line feed adds an empty last line.
        lines.push_back(line);
        if (end >= text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace host::ui
