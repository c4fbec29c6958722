/*
 * Formats a printf-style UTF-16 format against an array of typed arguments, then copies finished
 * texts into callers' buffers. FormatArgs walks the format and copies plain units as they are. At
 * each '%', ParseSpec fills a Spec with flags, width, precision, size prefix and conversion. '*'
 * values come from the same ArgList cursor that the conversions read, so arguments are used in the
 * order they appear. Each conversion goes to PutInteger, PutFloat or PutPadded, or prints nothing
 * when its argument is missing or of the wrong kind. The detail Store functions apply each C
 * wrapper's overflow rule to the result.
 */
#include "host/base/format.h"

#include <algorithm>
#include <cstdio>

#include "host/base/codepage.h"

namespace host {

namespace {

// Widths and precisions beyond this are taken as this (keeps a bad format from
// asking for gigabytes of padding).
constexpr int kMaxField = 1 << 20;

// Holds one parsed conversion, built fresh for each '%' by ParseSpec and read by the Put
// functions.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    // -1 means no precision; ParseSpec also gives -1 for a negative or missing '*' precision.
    int precision = -1;
    // Integers are cut to this many low bits before sign or zero extension: 32 without a prefix,
    // and 8, 16 or 64 from a size prefix.
    int intBits = 32;
    char textSize = 0;  // 'h' narrow, 'l' wide, 0 by the format's width
    char16_t conv = 0;
};

// Reads arguments forward only. Past the end, Next returns nullptr without advancing, so every
// later placeholder also gets nullptr.
class ArgList {
public:
    ArgList(const FormatArg* args, size_t count) : args_(args), count_(count) {}
    const FormatArg* Next() { return next_ < count_ ? &args_[next_++] : nullptr; }

private:
    const FormatArg* args_;
    size_t count_;
    size_t next_ = 0;
};

// Only signed, unsigned and pointer arguments count as integers, so a text or float under %d
// prints nothing. nullptr (the list ran out) also gives false.
bool IntegerOf(const FormatArg* a, std::uint64_t& bits) {
    if (!a) return false;
    switch (a->kind) {
        case FormatArg::Kind::Signed:
        case FormatArg::Kind::Unsigned:
        case FormatArg::Kind::Pointer:
            bits = a->bits;
            return true;
        default:
            return false;
    }
}

// A '*' field: an integer argument, or nothing.
bool StarValue(ArgList& args, int& value) {
    std::uint64_t bits = 0;
    if (!IntegerOf(args.Next(), bits)) return false;
    // Keeps the low 32 bits as a signed int: 0xFFFFFFFF gives -1, and 0x100000005 gives 5. On
    // failure `value` keeps the caller's default.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return true;
}

void Pad(std::u16string& out, size_t count, char16_t c) { out.append(count, c); }

// A text or character body with width: spaces, or zeros with the 0 flag.
void PutPadded(std::u16string& out, std::u16string_view body, const Spec& s) {
    size_t width = static_cast<size_t>(s.width);
    // E.g. width 5 with body "ab" gives 3 fill units; a body as wide as the field or wider gets
    // none.
    size_t fill = width > body.size() ? width - body.size() : 0;
    if (s.left) {
        out += body;
        Pad(out, fill, u' ');
    } else {
        // The '-' flag overrides '0', so left-aligned text is always padded with spaces.
        Pad(out, fill, s.zero ? u'0' : u' ');
        out += body;
    }
}

// Precision cuts the UTF-16 result, so for a narrow text it counts converted units, not bytes.
// "(null)" is cut too: precision 3 gives "(nu".
std::u16string TextOf(const FormatArg& a, int precision) {
    std::u16string text;
    if (a.kind == FormatArg::Kind::WideText) {
        if (!a.wide) {
            text = u"(null)";
        } else {
            // With an explicit length, exactly that many units are taken, even if a zero lies
            // among them.
            std::u16string_view v = a.length == FormatArg::kToTerminator ? std::u16string_view(a.wide)
                                                                          : std::u16string_view(a.wide, a.length);
            if (precision >= 0 && v.size() > static_cast<size_t>(precision)) v = v.substr(0, precision);
            return std::u16string(v);
        }
    } else {
        if (!a.narrow) {
            text = u"(null)";
        } else {
            std::string_view v = a.length == FormatArg::kToTerminator ? std::string_view(a.narrow)
                                                                       : std::string_view(a.narrow, a.length);
            text = NarrowToUtf16(v);
        }
    }
    if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(precision);
    return text;
}

void PutInteger(std::u16string& out, std::uint64_t bits, const Spec& s) {
    const bool isSigned = s.conv == u'd' || s.conv == u'i';
    // E.g. 32 bits gives shift 32, and 64 bits gives shift 0, which leaves the value whole.
    const int shift = 64 - s.intBits;
    bool negative = false;
    std::uint64_t magnitude;
    if (isSigned) {
        // Shifting left, then arithmetically right, sign-extends from bit intBits-1. With %hhd,
        // bits 0xFF: shift 56, then back 56, gives -1.
        auto v = static_cast<std::int64_t>(bits << shift) >> shift;
        negative = v < 0;
        // Subtracting from 0 in unsigned arithmetic gives the magnitude even for INT64_MIN (2^63),
        // where negating v would overflow.
        magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    } else {
        // Zero-extends instead: %hu of -1 gives 65535.
        magnitude = (bits << shift) >> shift;
    }
    unsigned base = 10;
    const char* digitChars = "0123456789abcdef";
    if (s.conv == u'x') base = 16;
    if (s.conv == u'X') {
        base = 16;
        digitChars = "0123456789ABCDEF";
    }
    if (s.conv == u'o') base = 8;

    std::u16string digits;
    // Digits come out least significant first, hence the reverse. A magnitude of 0 gives no
    // digits, so %.0d of 0 prints an empty body.
    for (std::uint64_t m = magnitude; m; m /= base) digits.push_back(static_cast<char16_t>(digitChars[m % base]));
    std::reverse(digits.begin(), digits.end());
    // The default precision of 1 is what makes a zero print as "0".
    int precision = s.precision < 0 ? 1 : std::min(s.precision, kMaxField);
    if (digits.size() < static_cast<size_t>(precision)) digits.insert(0, precision - digits.size(), u'0');
    // The '#' flag with %o adds a leading zero only when none is there: 8 gives "10", which
    // becomes "010".
    if (s.alt && base == 8 && (digits.empty() || digits[0] != u'0')) digits.insert(0, 1, u'0');

    std::u16string prefix;
    if (negative) {
        prefix = u"-";
    } else if (isSigned && s.plus) {
        prefix = u"+";
    } else if (isSigned && s.space) {
        prefix = u" ";
    }
    // The 0x prefix appears only for a nonzero value, so %#x of 0 prints "0".
    if (s.alt && base == 16 && magnitude != 0) prefix += s.conv == u'X' ? u"0X" : u"0x";

    size_t body = prefix.size() + digits.size();
    size_t fill = static_cast<size_t>(s.width) > body ? static_cast<size_t>(s.width) - body : 0;
    if (s.left) {
        out += prefix;
        out += digits;
        Pad(out, fill, u' ');
    } else if (s.zero && s.precision < 0) {
        out += prefix;
        Pad(out, fill, u'0');
        out += digits;
    } else {
        Pad(out, fill, u' ');
        out += prefix;
        out += digits;
    }
}

// Rebuilds a narrow printf format from the Spec and passes width and precision as '*' arguments. A
// precision of -1 counts as none there. Size prefixes are dropped, since the value is always a
// double.
void PutFloat(std::u16string& out, double value, const Spec& s) {
    std::string f = "%";
    if (s.left) f += '-';
    if (s.plus) f += '+';
    if (s.space) f += ' ';
    if (s.alt) f += '#';
    if (s.zero) f += '0';
    f += "*.*";
    f += static_cast<char>(s.conv);
    int precision = s.precision < 0 ? -1 : std::min(s.precision, kMaxField);
    // The first call only measures. A failure or empty result (n <= 0) appends nothing.
    int n = std::snprintf(nullptr, 0, f.c_str(), s.width, precision, value);
    if (n <= 0) return;
    // One extra unit for the terminator snprintf writes; the resize drops it again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), f.c_str(), s.width, precision, value);
    text.resize(static_cast<size_t>(n));
    // Each byte is widened on its own to one UTF-16 unit.
    out.append(text.begin(), text.end());
}

// One character of a %c: wide, or a byte of a narrow text (in UTF-8 a byte
// above 0x7F alone is no character).
char16_t CharOf(std::uint64_t bits, bool narrow) {
    if (!narrow) return static_cast<char16_t>(bits & 0xFFFF);
    // The low byte goes through the code page, and its first UTF-16 unit is used. An empty
    // conversion yields the string's terminator, 0.
    return NarrowToUtf16(std::string(1, static_cast<char>(bits & 0xFF)))[0];
}

// Parses a conversion at format[i] (just after '%'); false at the end of the format.
bool ParseSpec(std::u16string_view f, size_t& i, ArgList& args, Spec& s) {
    // Flags may come in any order and may repeat.
    for (; i < f.size(); ++i) {
        char16_t c = f[i];
        if (c == u'-') s.left = true;
        else if (c == u'+') s.plus = true;
        else if (c == u' ') s.space = true;
        else if (c == u'#') s.alt = true;
        else if (c == u'0') s.zero = true;
        else break;
    }
    if (i < f.size() && f[i] == u'*') {
        ++i;
        int w = 0;
        // A negative '*' width means left alignment with the absolute value. INT32_MIN has no
        // positive counterpart, so it becomes INT32_MAX and is clamped below. A missing argument
        // leaves width 0.
        if (StarValue(args, w) && w < 0) {
            s.left = true;
            w = w == INT32_MIN ? INT32_MAX : -w;
        }
        s.width = w;
    } else {
        // Clamping at each digit keeps a long digit run from overflowing int.
        for (; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i) s.width = std::min(s.width * 10 + (f[i] - u'0'), kMaxField);
    }
    // Applies the same limit to a '*' width.
    s.width = std::min(s.width, kMaxField);
    if (i < f.size() && f[i] == u'.') {
        ++i;
        // A '.' with no digits means precision 0.
        s.precision = 0;
        if (i < f.size() && f[i] == u'*') {
            ++i;
            int p = 0;
            if (!StarValue(args, p) || p < 0) p = -1;
            s.precision = p;
        } else {
            for (; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i)
                s.precision = std::min(s.precision * 10 + (f[i] - u'0'), kMaxField);
        }
    }
    // Size prefixes.
    while (i < f.size()) {
        char16_t c = f[i];
        if (c == u'h') {
            bool twice = i + 1 < f.size() && f[i + 1] == u'h';
            s.intBits = twice ? 8 : 16;
            s.textSize = 'h';
            i += twice ? 2 : 1;
        } else if (c == u'l') {
            bool twice = i + 1 < f.size() && f[i + 1] == u'l';
            s.intBits = twice ? 64 : 32;
            s.textSize = 'l';
            i += twice ? 2 : 1;
        } else if (c == u'w') {
            s.textSize = 'l';
            ++i;
        } else if (c == u'L') {
            ++i;
        } else if (c == u'I') {
            std::u16string_view rest = f.substr(i + 1);
            if (rest.starts_with(u"64")) {
                s.intBits = 64;
                i += 3;
            } else if (rest.starts_with(u"32")) {
                s.intBits = 32;
                i += 3;
            } else {
                s.intBits = 64;
                ++i;
            }
        } else if (c == u'z' || c == u't' || c == u'j') {
            s.intBits = 64;
            ++i;
        } else {
            break;
        }
    }
    // A format that ends inside a conversion gives false, and FormatArgs then stops without
    // printing the partial spec.
    if (i >= f.size()) return false;
    s.conv = f[i++];
    return true;
}

}  // namespace

std::u16string FormatArgs(std::u16string_view f, const FormatArg* list, size_t count, bool narrowFormat) {
    std::u16string out;
    out.reserve(f.size() + 16);
    ArgList args(list, count);
    size_t i = 0;
    while (i < f.size()) {
        char16_t c = f[i++];
        if (c != u'%') {
            out += c;
            continue;
        }
        Spec s;
        if (!ParseSpec(f, i, args, s)) break;
        switch (s.conv) {
            case u'%':
                out += u'%';
                break;
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                std::uint64_t bits = 0;
                // A missing or wrong-kind argument prints nothing but is still consumed, so later
                // placeholders stay aligned.
                if (IntegerOf(args.Next(), bits)) PutInteger(out, bits, s);
                break;
            }
            case u'c':
            case u'C': {
                std::uint64_t bits = 0;
                if (!IntegerOf(args.Next(), bits)) break;
                // h forces narrow, and l or w forces wide. Otherwise %c is narrow in a narrow
                // format and %C in a wide one. Wide format with %C: (false == false), so narrow.
                bool narrow = s.textSize == 'h' || (s.textSize != 'l' && ((s.conv == u'c') == narrowFormat));
                char16_t ch = CharOf(bits, narrow);
                PutPadded(out, std::u16string_view(&ch, 1), s);
                break;
            }
            case u's':
            case u'S': {
                const FormatArg* a = args.Next();
                // Either text kind prints under %s and %S; size only matters for %c.
                if (!a || (a->kind != FormatArg::Kind::WideText && a->kind != FormatArg::Kind::NarrowText)) break;
                PutPadded(out, TextOf(*a, s.precision), s);
                break;
            }
            case u'p': {
                const FormatArg* a = args.Next();
                if (!a || a->kind == FormatArg::Kind::Float) break;
                std::uint64_t bits = a->bits;
                // A text argument prints its address.
                if (a->kind == FormatArg::Kind::WideText) bits = reinterpret_cast<std::uintptr_t>(a->wide);
                if (a->kind == FormatArg::Kind::NarrowText) bits = reinterpret_cast<std::uintptr_t>(a->narrow);
                // %p uses 16 upper-case digits: precision 16 zero-fills, and 64 bits prevents
                // cutting. Because a precision is set, the 0 flag pads with spaces here.
                Spec hex = s;
                hex.conv = u'X';
                hex.intBits = 64;
                hex.precision = 16;
                hex.alt = hex.plus = hex.space = false;
                PutInteger(out, bits, hex);
                break;
            }
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A': {
                const FormatArg* a = args.Next();
                if (a && a->kind == FormatArg::Kind::Float) PutFloat(out, a->real, s);
                break;
            }
            case u'n':
                // Consumed only so that later placeholders line up.
                args.Next();  // never written to
                break;
            default:
                // An unknown conversion consumes no argument.
                out += s.conv;
                break;
        }
    }
    return out;
}

std::string FormatNarrow(const char* format, const FormatArg* args, size_t count) {
    // The format goes to UTF-16 and is formatted with narrowFormat true, then the result goes back
    // through the code page.
    return Utf16ToNarrow(FormatArgs(NarrowToUtf16(format), args, count, true));
}

namespace detail {

namespace {

template <class Char>
void Put(Char* buffer, std::basic_string_view<Char> text, size_t n) {
    // Writes n units and a terminator at buffer[n], so the buffer needs n + 1 units. Callers pass
    // n no larger than text.size().
    text.substr(0, n).copy(buffer, n);
    buffer[n] = 0;
}

template <class Char>
int SprintfS(Char* buffer, size_t count, std::basic_string_view<Char> text) {
    if (!buffer || count == 0) {
        errno = EINVAL;
        return -1;
    }
    // The terminator needs room: a 5-unit text with count 5 fails and leaves the buffer "".
    if (text.size() + 1 > count) {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    Put(buffer, text, text.size());
    return static_cast<int>(text.size());
}

template <class Char>
int SnprintfS(Char* buffer, size_t size, size_t count, std::basic_string_view<Char> text) {
    if (!buffer || size == 0) {
        errno = EINVAL;
        return -1;
    }
    // With _TRUNCATE, the room is size - 1. Otherwise it is count: with size 10, count 4 and text
    // "abcdef", it writes "abcd" and returns -1.
    if (count == _TRUNCATE || count < size) {
        size_t room = count == _TRUNCATE ? size - 1 : count;
        if (text.size() <= room) {
            Put(buffer, text, text.size());
            return static_cast<int>(text.size());
        }
        Put(buffer, text, room);
        return -1;
    }
    // A count of size or more, other than _TRUNCATE, falls back to the whole-fit rule.
    return SprintfS(buffer, size, text);
}

template <class Char>
int Wsprintf(Char* buffer, std::basic_string_view<Char> text) {
    if (!buffer) return 0;
    constexpr size_t kLimit = 1024;  // units, with the terminator
    // The limit of 1024 includes the terminator, so at most 1023 units are written; the return
    // value is the number written.
    size_t n = std::min(text.size(), kLimit - 1);
    Put(buffer, text, n);
    return static_cast<int>(n);
}

}  // namespace

int StoreSprintfS(char16_t* buffer, size_t count, std::u16string_view text) { return SprintfS(buffer, count, text); }
int StoreSprintfS(char* buffer, size_t count, std::string_view text) { return SprintfS(buffer, count, text); }
int StoreSnprintfS(char16_t* buffer, size_t size, size_t count, std::u16string_view text) {
    return SnprintfS(buffer, size, count, text);
}
int StoreSnprintfS(char* buffer, size_t size, size_t count, std::string_view text) {
    return SnprintfS(buffer, size, count, text);
}
int StoreWsprintf(char16_t* buffer, std::u16string_view text) { return Wsprintf(buffer, text); }
int StoreWsprintf(char* buffer, std::string_view text) { return Wsprintf(buffer, text); }

// A zero or oversized count, or a null buffer, is rejected. A text that is too long is cut to
// count - 1 units and still terminated.
HRESULT StoreStringCch(char16_t* buffer, size_t count, std::u16string_view text) {
    if (count == 0 || count > STRSAFE_MAX_CCH || !buffer) return STRSAFE_E_INVALID_PARAMETER;
    if (text.size() + 1 > count) {
        Put(buffer, text, count - 1);
        return STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    Put(buffer, text, text.size());
    return S_OK;
}

}  // namespace detail

}  // namespace host
