/*
 * Implements the Windows and C-runtime wide-string functions over char16_t on top of a few local
 * helpers. Comparisons go through CompareOrdinal or CompareNoCaseN, which stop at the first
 * differing unit or at a shared terminator; the case-insensitive one upper-cases both units with
 * host::ToUpper first. Each integer parser goes through ParseNumber, which reports sign, saturated
 * magnitude and end pointer. ToSigned and ToUnsigned then clamp the result to the target type and
 * set errno. The bounded copy, concatenation and path functions check sizes before writing, and on
 * most failures they leave the destination as an empty string.
 */
#include "host/base/wstr.h"

#include <climits>
#include <cstdint>
#include <string_view>

#include "host/base/codepage.h"
#include "host/base/utf.h"

namespace host {

// Covers the ASCII blanks TAB through CR and space, plus the Unicode separators. ParseNumber skips
// these before the sign.
bool IsSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace host

namespace {

// Lets lstrcmpiA return exactly -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The terminator is tested only after the two units are found equal, so reaching 0 means both
// texts ended together. n bounds the scan for wcsncmp, and SIZE_MAX leaves it effectively
// unbounded.
int CompareOrdinal(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

// ToUpper keeps 0 as 0, so the terminator test works on the mapped units.
int CompareNoCaseN(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t x = host::ToUpper(a[i]), y = host::ToUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// The scan stops at the set's terminator, so a 0 unit is never reported as a member.
bool InSet(char16_t c, const char16_t* set) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

// Digit value in bases up to 36, or 99.
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// The common strtol parser: blanks, sign, base prefix, digits. The magnitude
// saturates at `limit` (overflow is reported).
struct Parsed {
    // any records whether at least one digit was consumed. Without one, end stays at s.
    bool negative = false;
    bool any = false;
    bool overflow = false;
    std::uint64_t magnitude = 0;
    const char16_t* end = nullptr;
};

Parsed ParseNumber(const char16_t* s, int base, std::uint64_t limit) {
    Parsed p;
    p.end = s;
    // A null text or an unusable base returns no digits, with end at s.
    if (!s || base < 0 || base == 1 || base > 36) return p;
    const char16_t* q = s;
    while (host::IsSpace(*q)) ++q;
    if (*q == u'-' || *q == u'+') {
        p.negative = *q == u'-';
        ++q;
    }
    // The 0x prefix is taken only when a hex digit follows it. In base 0, "0xz" therefore parses
    // as 0 with end at the x. A leading 0 in base 0 selects octal, and that 0 is then parsed as a
    // digit.
    if ((base == 0 || base == 16) && q[0] == u'0' && (q[1] == u'x' || q[1] == u'X') && DigitValue(q[2]) < 16) {
        q += 2;
        base = 16;
    } else if (base == 0) {
        base = q[0] == u'0' ? 8 : 10;
    }
    // DigitValue's 99 exceeds every base up to 36, so the loop stops at any non-digit, including
    // the terminator.
    for (; DigitValue(*q) < base; ++q) {
        p.any = true;
        std::uint64_t d = static_cast<std::uint64_t>(DigitValue(*q));
        // Digits after an overflow still advance q, so end lands after the whole run of digits.
        if (p.overflow) continue;
        // Tests magnitude * base + d > limit without multiplying. With limit 2147483648 in base
        // 10, a magnitude of 214748364 accepts digit 8, landing exactly on the limit, but rejects
        // 9.
        if (p.magnitude > (limit - d) / static_cast<std::uint64_t>(base)) {
            p.overflow = true;
            p.magnitude = limit;
        } else {
            p.magnitude = p.magnitude * static_cast<std::uint64_t>(base) + d;
        }
    }
    // With no digits, end stays at s even when blanks or a sign were skipped.
    if (p.any) p.end = q;
    return p;
}

// A signed value in [min, max] with saturation.
std::int64_t ToSigned(const char16_t* s, char16_t** end, int base, std::int64_t min, std::int64_t max) {
    // For the INT32 and INT64 ranges passed here, max + 1 equals |min|, so the most negative value
    // fits the magnitude exactly.
    std::uint64_t limit = static_cast<std::uint64_t>(max) + 1;  // |min|
    Parsed p = ParseNumber(s, base, limit);
    if (end) *end = const_cast<char16_t*>(p.end);
    // Positive overflow also ends here, because the magnitude saturates at max + 1. The next
    // branch therefore only sees negative overflow. "-2147483648" reaches the limit without
    // overflow and returns min below.
    if (!p.negative && p.magnitude > static_cast<std::uint64_t>(max)) {
        errno = ERANGE;
        return max;
    }
    if (p.overflow) {
        errno = ERANGE;
        return p.negative ? min : max;
    }
    // Below the limit the magnitude is at most max, so negating it cannot overflow.
    if (p.negative) return p.magnitude == limit ? min : -static_cast<std::int64_t>(p.magnitude);
    return static_cast<std::int64_t>(p.magnitude);
}

std::uint64_t ToUnsigned(const char16_t* s, char16_t** end, int base, std::uint64_t max) {
    // The limit is max itself, so an out-of-range value gives ERANGE and max for either sign.
    Parsed p = ParseNumber(s, base, max);
    if (end) *end = const_cast<char16_t*>(p.end);
    if (p.overflow) {
        errno = ERANGE;
        return max;
    }
    // Negates within max's width. With max 0xFFFFFFFF, "-1" gives 0xFFFFFFFF. "-0" gives max + 1,
    // which the mask reduces to 0; for UINT64_MAX, max + 1 already wraps to 0.
    return p.negative ? (max - p.magnitude + 1) & max : p.magnitude;
}

// Copies a part of _wsplitpath_s's result; false when it does not fit.
bool PutPart(char16_t* out, size_t size, std::u16string_view part) {
    // A null output counts as success. A part needs room for its terminator too, so "C:" needs a
    // size of 3.
    if (!out) return true;
    if (part.size() + 1 > size) return false;
    part.copy(out, part.size());
    out[part.size()] = 0;
    return true;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

int lstrlenW(LPCWSTR s) { return s ? static_cast<int>(wcslen(s)) : 0; }

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    size_t i = 0;
    // The do-while copies the terminator as well.
    do {
        dst[i] = src[i];
    } while (src[i++]);
    return dst;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    if (!dst || !src) return nullptr;
    // A max of 0 or less leaves dst untouched, and a max of 1 writes just "".
    if (max <= 0) return dst;
    int i = 0;
    for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    lstrcpyW(dst + wcslen(dst), src);
    return dst;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    // A null text sorts before a non-null one, and two nulls are equal: null against "x" gives 0 -
    // 1 = -1.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return wcscmp(a, b);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return _wcsicmp(a, b);
}

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::string_view(s).size()) : 0; }

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    // Converts both texts with host::NarrowToUtf16 before comparing.
    return Sign(host::CompareNoCase(host::NarrowToUtf16(a), host::NarrowToUtf16(b)));
}

LPWSTR CharUpperW(LPWSTR s) {
    auto bits = reinterpret_cast<ULONG_PTR>(s);
    // For example, the value 0x0061 comes back as 0x0041, and no memory is read.
    if ((bits >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(host::ToUpper(static_cast<char16_t>(bits))));
    for (LPWSTR p = s; *p; ++p) *p = host::ToUpper(*p);
    return s;
}

LPWSTR CharLowerW(LPWSTR s) {
    auto bits = reinterpret_cast<ULONG_PTR>(s);
    if ((bits >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(host::ToLower(static_cast<char16_t>(bits))));
    for (LPWSTR p = s; *p; ++p) *p = host::ToLower(*p);
    return s;
}

DWORD CharUpperBuffW(LPWSTR s, DWORD length) {
    if (!s) return 0;
    // Exactly length units are mapped, zeros included, and length is returned as it was given.
    for (DWORD i = 0; i < length; ++i) s[i] = host::ToUpper(s[i]);
    return length;
}

DWORD CharLowerBuffW(LPWSTR s, DWORD length) {
    if (!s) return 0;
    for (DWORD i = 0; i < length; ++i) s[i] = host::ToLower(s[i]);
    return length;
}

LPWSTR CharNextW(LPCWSTR s) {
    if (!s) return nullptr;
    // Stays on the terminator instead of stepping past it.
    return const_cast<LPWSTR>(*s ? s + 1 : s);
}

LPWSTR CharPrevW(LPCWSTR start, LPCWSTR s) {
    if (!start || !s) return nullptr;
    // Stays at start instead of stepping before it.
    return const_cast<LPWSTR>(s > start ? s - 1 : start);
}

size_t wcslen(const char16_t* s) { return std::u16string_view(s).size(); }

size_t wcsnlen(const char16_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

int wcscmp(const char16_t* a, const char16_t* b) { return CompareOrdinal(a, b, SIZE_MAX); }
int wcsncmp(const char16_t* a, const char16_t* b, size_t n) { return CompareOrdinal(a, b, n); }
int _wcsicmp(const char16_t* a, const char16_t* b) { return CompareNoCaseN(a, b, SIZE_MAX); }
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) { return CompareNoCaseN(a, b, n); }

const char16_t* wcschr(const char16_t* s, char16_t c) {
    for (;; ++s) {
        // Testing for equality before testing for the end makes a search for 0 return the
        // terminator.
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
    const char16_t* found = nullptr;
    for (;; ++s) {
        // Records the last match. When c is 0, the terminator itself is that match.
        if (*s == c) found = s;
        if (!*s) return found;
    }
}
char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsstr(const char16_t* s, const char16_t* sub) {
    std::u16string_view text(s);
    // An empty sub is found at offset 0, which returns s.
    size_t at = text.find(std::u16string_view(sub));
    return at == std::u16string_view::npos ? nullptr : s + at;
}
char16_t* wcsstr(char16_t* s, const char16_t* sub) { return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), sub)); }

const char16_t* wcspbrk(const char16_t* s, const char16_t* set) {
    for (; *s; ++s)
        if (InSet(*s, set)) return s;
    return nullptr;
}
char16_t* wcspbrk(char16_t* s, const char16_t* set) { return const_cast<char16_t*>(wcspbrk(static_cast<const char16_t*>(s), set)); }

size_t wcsspn(const char16_t* s, const char16_t* set) {
    size_t n = 0;
    while (s[n] && InSet(s[n], set)) ++n;
    return n;
}

size_t wcscspn(const char16_t* s, const char16_t* set) {
    size_t n = 0;
    while (s[n] && !InSet(s[n], set)) ++n;
    return n;
}

errno_t wcscpy_s(char16_t* dst, size_t size, const char16_t* src) {
    if (!dst || size == 0) return EINVAL;
    if (!src) {
        dst[0] = 0;
        return EINVAL;
    }
    // Reads at most size units of src. A length equal to size leaves no room for the terminator,
    // so size 4 takes "abc" but not "abcd".
    size_t n = wcsnlen(src, size);
    if (n >= size) {
        dst[0] = 0;
        return ERANGE;
    }
    std::u16string_view(src, n).copy(dst, n);
    dst[n] = 0;
    return 0;
}

errno_t wcsncpy_s(char16_t* dst, size_t size, const char16_t* src, size_t count) {
    if (!dst || size == 0) return EINVAL;
    if (!src) {
        dst[0] = 0;
        // A null source with count 0 is a successful copy of "".
        return count == 0 ? 0 : EINVAL;
    }
    // Keeps size - 1 units: size 4 with "abcdef" gives "abc" and STRUNCATE.
    if (count == _TRUNCATE) {
        size_t n = wcsnlen(src, size);
        bool cut = n >= size;
        if (cut) n = size - 1;
        std::u16string_view(src, n).copy(dst, n);
        dst[n] = 0;
        return cut ? STRUNCATE : 0;
    }
    // Takes at most count units, and only those have to fit: size 4, count 3 and "abcdef" give
    // "abc" and 0.
    size_t n = wcsnlen(src, count);
    if (n >= size) {
        dst[0] = 0;
        return ERANGE;
    }
    std::u16string_view(src, n).copy(dst, n);
    dst[n] = 0;
    return 0;
}

errno_t wcscat_s(char16_t* dst, size_t size, const char16_t* src) {
    if (!dst || size == 0) return EINVAL;
    size_t used = wcsnlen(dst, size);
    if (!src || used == size) {  // no source, or a destination without terminator
        dst[0] = 0;
        return EINVAL;
    }
    size_t n = wcslen(src);
    // The joined text must leave one unit for the terminator. With size 8 and "abc", "defg" (7
    // units) fits but "defgh" does not, and dst loses its old text.
    if (used + n >= size) {
        dst[0] = 0;
        return ERANGE;
    }
    std::u16string_view(src, n).copy(dst + used, n);
    dst[used + n] = 0;
    return 0;
}

errno_t _wcsupr_s(char16_t* s, size_t size) {
    if (!s) return EINVAL;
    size_t n = wcsnlen(s, size);
    // No terminator within size: dst is cleared when it has room, and a size of 0 writes nothing.
    if (n == size) {
        if (size) s[0] = 0;
        return EINVAL;
    }
    for (size_t i = 0; i < n; ++i) s[i] = host::ToUpper(s[i]);
    return 0;
}

errno_t _wcslwr_s(char16_t* s, size_t size) {
    if (!s) return EINVAL;
    size_t n = wcsnlen(s, size);
    if (n == size) {
        if (size) s[0] = 0;
        return EINVAL;
    }
    for (size_t i = 0; i < n; ++i) s[i] = host::ToLower(s[i]);
    return 0;
}

// All three parse in base 10; int and LONG use the 32-bit range.
int _wtoi(const char16_t* s) { return static_cast<int>(ToSigned(s, nullptr, 10, INT32_MIN, INT32_MAX)); }
LONG _wtol(const char16_t* s) { return static_cast<LONG>(ToSigned(s, nullptr, 10, INT32_MIN, INT32_MAX)); }
LONGLONG _wtoi64(const char16_t* s) { return ToSigned(s, nullptr, 10, INT64_MIN, INT64_MAX); }

LONG wcstol(const char16_t* s, char16_t** end, int base) {
    return static_cast<LONG>(ToSigned(s, end, base, INT32_MIN, INT32_MAX));
}
ULONG wcstoul(const char16_t* s, char16_t** end, int base) {
    return static_cast<ULONG>(ToUnsigned(s, end, base, UINT32_MAX));
}
LONGLONG _wcstoi64(const char16_t* s, char16_t** end, int base) { return ToSigned(s, end, base, INT64_MIN, INT64_MAX); }
ULONGLONG _wcstoui64(const char16_t* s, char16_t** end, int base) { return ToUnsigned(s, end, base, UINT64_MAX); }

errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveSize, char16_t* dir, size_t dirSize,
                      char16_t* name, size_t nameSize, char16_t* ext, size_t extSize) {
    auto clear = [&] {
        if (drive && driveSize) drive[0] = 0;
        if (dir && dirSize) dir[0] = 0;
        if (name && nameSize) name[0] = 0;
        if (ext && extSize) ext[0] = 0;
    };
    // Each output pointer and its size must be both given or both absent. Any mismatch, or a null
    // path, clears every output that can be cleared.
    if (!path || (drive && !driveSize) || (!drive && driveSize) || (dir && !dirSize) || (!dir && dirSize) ||
        (name && !nameSize) || (!name && nameSize) || (ext && !extSize) || (!ext && extSize)) {
        clear();
        return EINVAL;
    }
    std::u16string_view p(path);
    std::u16string_view d;
    // A drive is recognized only when the second unit is ':'.
    if (p.size() >= 2 && p[1] == u':') {
        d = p.substr(0, 2);
        p.remove_prefix(2);
    }
    // The folder runs up to and including the last separator. The dot is searched only after it,
    // so "a.b\c" gives folder "a.b\", name "c" and no extension, while ".cfg" is all extension.
    size_t slash = p.find_last_of(u"\\/");
    std::u16string_view folder = slash == std::u16string_view::npos ? std::u16string_view() : p.substr(0, slash + 1);
    std::u16string_view rest = p.substr(folder.size());
    size_t dot = rest.rfind(u'.');
    std::u16string_view base = dot == std::u16string_view::npos ? rest : rest.substr(0, dot);
    std::u16string_view extension = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot);
    // Stops at the first part that does not fit. clear() then empties all parts, including those
    // already written.
    if (!PutPart(drive, driveSize, d) || !PutPart(dir, dirSize, folder) || !PutPart(name, nameSize, base) ||
        !PutPart(ext, extSize, extension)) {
        clear();
        return ERANGE;
    }
    return 0;
}

void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext) {
    // The status is dropped. A null output passes size 0, which satisfies the pairing check.
    _wsplitpath_s(path, drive, drive ? _MAX_DRIVE : 0, dir, dir ? _MAX_DIR : 0, name, name ? _MAX_FNAME : 0, ext,
                  ext ? _MAX_EXT : 0);
}

errno_t _wmakepath_s(char16_t* path, size_t size, const char16_t* drive, const char16_t* dir, const char16_t* name,
                     const char16_t* ext) {
    if (!path || size == 0) return EINVAL;
    std::u16string out;
    // Only the first unit of drive is used, so "C" and "C:" both give "C:".
    if (drive && *drive) {
        out += drive[0];
        out += u':';
    }
    if (dir && *dir) {
        out += dir;
        if (!IsSeparator(out.back())) out += u'\\';
    }
    if (name) out += name;
    if (ext && *ext) {
        // Adds a dot unless ext already starts with one.
        if (ext[0] != u'.') out += u'.';
        out += ext;
    }
    // The result is built in a local string, so its full length is known before path is written.
    if (out.size() + 1 > size) {
        path[0] = 0;
        return ERANGE;
    }
    out.copy(path, out.size());
    path[out.size()] = 0;
    return 0;
}

HRESULT StringCchCopyW(LPWSTR dst, size_t count, LPCWSTR src) { return StringCchCopyNW(dst, count, src, STRSAFE_MAX_CCH); }

HRESULT StringCchCopyNW(LPWSTR dst, size_t count, LPCWSTR src, size_t max) {
    // A bad count or a null dst returns without writing. An oversized max writes "" first.
    if (count == 0 || count > STRSAFE_MAX_CCH || !dst) return STRSAFE_E_INVALID_PARAMETER;
    if (max > STRSAFE_MAX_CCH) {
        dst[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    // A null src counts as empty, and the if (n) guard keeps it from being read.
    size_t n = src ? wcsnlen(src, max) : 0;
    HRESULT hr = S_OK;
    // Truncates to count - 1 units: count 4 with "hello" gives "hel".
    if (n >= count) {
        n = count - 1;
        hr = STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    if (n) std::u16string_view(src, n).copy(dst, n);
    dst[n] = 0;
    return hr;
}

HRESULT StringCchCatW(LPWSTR dst, size_t count, LPCWSTR src) {
    if (count == 0 || count > STRSAFE_MAX_CCH || !dst) return STRSAFE_E_INVALID_PARAMETER;
    size_t used = wcsnlen(dst, count);
    // With no terminator within count, dst is left unchanged. Otherwise at least one unit remains
    // for the copy. For example, count 8 holding "abc" plus "defgh" leaves "abcdefg" and
    // STRSAFE_E_INSUFFICIENT_BUFFER.
    if (used == count) return STRSAFE_E_INVALID_PARAMETER;
    return StringCchCopyW(dst + used, count - used, src ? src : u"");
}

HRESULT StringCchLengthW(LPCWSTR s, size_t max, size_t* length) {
    HRESULT hr = S_OK;
    size_t n = 0;
    if (!s || max > STRSAFE_MAX_CCH) {
        hr = STRSAFE_E_INVALID_PARAMETER;
    } else {
        n = wcsnlen(s, max);
        // n equal to max means no terminator within max units, so a max of 0 always fails here.
        if (n == max) {
            hr = STRSAFE_E_INVALID_PARAMETER;
            n = 0;
        }
    }
    // The length is optional and is 0 after any error.
    if (length) *length = n;
    return hr;
}
