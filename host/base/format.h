// The printf-style formatter with the Windows conventions, and the C-style
// wrappers over it (swprintf_s, _snwprintf_s, wsprintfW, StringCchPrintfW,
// sprintf_s ...).
//
// Arguments are typed: a variadic template records each argument with its kind,
// so a placeholder without an argument, or whose argument is of the wrong kind
// (a number for %s, a text for %d), prints nothing and never reads memory it
// should not. Surplus arguments are ignored. The texts of the system come from the
// resource module, so a bad format must never crash.
//
// Conversions: %d %i %u %x %X %o %c %C %s %S %p %e %E %f %F %g %G %a %A %n %%,
// flags - + 0 space #, width and precision (digits or *), size prefixes
// hh h l ll L w I I32 I64 z t j.
// - In a wide format %s and %c are wide and %S and %C narrow; in a narrow format
//   the other way round; h makes a text or character narrow, l and w wide.
//   A text argument prints under every text conversion, so %S with a wide text
//   prints it too. Narrow texts, and a narrow format and its result, are in
//   the ANSI code page of the machine this process has open, and in UTF-8
//   while none is open (host::NarrowCodePage); what the code page lacks is
//   written as "?".
// - Integers are cut to the size of the conversion as Windows reads them:
//   int (32 bits) without a prefix, and with l (long is 32 bits on Windows),
//   16 bits with h, 8 with hh, 64 with ll, I64, I, z, t and j.
// - A null text prints "(null)". %p prints 16 upper-case hexadecimal digits.
// - The 0 flag pads texts and characters with zeros too, as Windows does.
// - A precision on a text counts UTF-16 units. %n writes nothing and prints nothing.
//   An unknown conversion prints its character.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/base/types.h"
#include "host/base/wstr.h"

namespace host {

// One formatter argument.
struct FormatArg {
    enum class Kind : std::uint8_t { Signed, Unsigned, Float, WideText, NarrowText, Pointer };
    static constexpr std::size_t kToTerminator = static_cast<std::size_t>(-1);

    Kind kind = Kind::Signed;
    std::uint64_t bits = 0;  // integer (two's complement) or address
    double real = 0;
    const char16_t* wide = nullptr;
    const char* narrow = nullptr;
    std::size_t length = kToTerminator;  // of a text; kToTerminator: up to its terminator
};

template <class T>
concept WideStringObject = requires(const T& t) {
    { t.GetString() } -> std::convertible_to<const char16_t*>;
    { t.GetLength() } -> std::convertible_to<std::size_t>;
};
template <class T>
concept NarrowStringObject = requires(const T& t) {
    { t.GetString() } -> std::convertible_to<const char*>;
    { t.GetLength() } -> std::convertible_to<std::size_t>;
};

template <class T>
FormatArg MakeFormatArg(const T& value) {
    using D = std::remove_cv_t<std::decay_t<T>>;
    FormatArg a;
    if constexpr (std::is_enum_v<D>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_integral_v<D>) {
        if constexpr (std::is_signed_v<D>) {
            a.kind = FormatArg::Kind::Signed;
            a.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        } else {
            a.kind = FormatArg::Kind::Unsigned;
            a.bits = static_cast<std::uint64_t>(value);
        }
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = FormatArg::Kind::Float;
        a.real = static_cast<double>(value);
    } else if constexpr (std::is_pointer_v<D> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char16_t>) {
        a.kind = FormatArg::Kind::WideText;
        a.wide = value;
    } else if constexpr (std::is_pointer_v<D> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char>) {
        a.kind = FormatArg::Kind::NarrowText;
        a.narrow = value;
    } else if constexpr (std::is_null_pointer_v<D>) {
        a.kind = FormatArg::Kind::Pointer;
    } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
        std::u16string_view v = value;
        a.kind = FormatArg::Kind::WideText;
        a.wide = v.data() ? v.data() : u"";
        a.length = v.size();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        std::string_view v = value;
        a.kind = FormatArg::Kind::NarrowText;
        a.narrow = v.data() ? v.data() : "";
        a.length = v.size();
    } else if constexpr (WideStringObject<T>) {
        a.kind = FormatArg::Kind::WideText;
        a.wide = value.GetString();
        a.length = static_cast<std::size_t>(value.GetLength());
    } else if constexpr (NarrowStringObject<T>) {
        a.kind = FormatArg::Kind::NarrowText;
        a.narrow = value.GetString();
        a.length = static_cast<std::size_t>(value.GetLength());
    } else if constexpr (std::is_pointer_v<D> && !std::is_function_v<std::remove_pointer_t<D>>) {
        a.kind = FormatArg::Kind::Pointer;
        a.bits = reinterpret_cast<std::uintptr_t>(value);
    } else {
        static_assert(sizeof(T) == 0, "this type cannot be formatted");
    }
    return a;
}

// Formats with `count` recorded arguments. `narrowFormat` selects the meaning of
// %s/%c against %S/%C.
std::u16string FormatArgs(std::u16string_view format, const FormatArg* args, std::size_t count, bool narrowFormat);

template <class... Args>
std::u16string FormatW(const char16_t* format, const Args&... args) {
    if (!format) return {};
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0, false);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return FormatArgs(format, list, sizeof...(Args), false);
    }
}

// A narrow format giving narrow text (see above for their code page).
std::string FormatNarrow(const char* format, const FormatArg* args, std::size_t count);

template <class... Args>
std::string FormatA(const char* format, const Args&... args) {
    if (!format) return {};
    if constexpr (sizeof...(Args) == 0) {
        return FormatNarrow(format, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return FormatNarrow(format, list, sizeof...(Args));
    }
}

namespace detail {
// Store a formatted text in a caller's buffer with each wrapper's overflow rule.
int StoreSprintfS(char16_t* buffer, std::size_t count, std::u16string_view text);
int StoreSprintfS(char* buffer, std::size_t count, std::string_view text);
int StoreSnprintfS(char16_t* buffer, std::size_t size, std::size_t count, std::u16string_view text);
int StoreSnprintfS(char* buffer, std::size_t size, std::size_t count, std::string_view text);
int StoreWsprintf(char16_t* buffer, std::u16string_view text);
int StoreWsprintf(char* buffer, std::string_view text);
HRESULT StoreStringCch(char16_t* buffer, std::size_t count, std::u16string_view text);
}  // namespace detail

}  // namespace host

// swprintf_s: the whole text and its terminator must fit in `count` units;
// otherwise the buffer becomes "" and the result is -1 (a null buffer or a count
// of 0 also gives -1). Otherwise the number of units written, without the terminator.
template <class... Args>
int swprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, const Args&... args) {
    return host::detail::StoreSprintfS(buffer, count, host::FormatW(format, args...));
}
template <size_t N, class... Args>
int swprintf_s(WCHAR (&buffer)[N], const WCHAR* format, const Args&... args) {
    return host::detail::StoreSprintfS(buffer, N, host::FormatW(format, args...));
}

// _snwprintf_s: with count == _TRUNCATE, as much as fits is written and
// terminated, and the result is -1 when something was cut. With count < size,
// at most `count` units are written and terminated (-1 when cut). Otherwise the
// text must fit whole: when it does not the buffer becomes "" and the result is -1.
template <class... Args>
int _snwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, const Args&... args) {
    return host::detail::StoreSnprintfS(buffer, size, count, host::FormatW(format, args...));
}
template <size_t N, class... Args>
int _snwprintf_s(WCHAR (&buffer)[N], size_t count, const WCHAR* format, const Args&... args) {
    return host::detail::StoreSnprintfS(buffer, N, count, host::FormatW(format, args...));
}

// wsprintfW: the caller's buffer is taken to hold 1024 units, so at most 1023 are
// written, always terminated; the result is the number written.
template <class... Args>
int wsprintfW(WCHAR* buffer, const WCHAR* format, const Args&... args) {
    return host::detail::StoreWsprintf(buffer, host::FormatW(format, args...));
}
template <class... Args>
int wsprintfA(CHAR* buffer, const CHAR* format, const Args&... args) {
    return host::detail::StoreWsprintf(buffer, host::FormatA(format, args...));
}

// StringCchPrintfW: S_OK when the text fits; otherwise the text is cut to
// count - 1 units, terminated, and the result is STRSAFE_E_INSUFFICIENT_BUFFER.
// A count of 0 or above STRSAFE_MAX_CCH gives STRSAFE_E_INVALID_PARAMETER.
template <class... Args>
HRESULT StringCchPrintfW(WCHAR* buffer, size_t count, const WCHAR* format, const Args&... args) {
    return host::detail::StoreStringCch(buffer, count, host::FormatW(format, args...));
}
// StringCbPrintfW: the same with the size in bytes.
template <class... Args>
HRESULT StringCbPrintfW(WCHAR* buffer, size_t bytes, const WCHAR* format, const Args&... args) {
    return host::detail::StoreStringCch(buffer, bytes / sizeof(WCHAR), host::FormatW(format, args...));
}

// sprintf_s and _snprintf_s: as swprintf_s and _snwprintf_s, in bytes of narrow text.
template <class... Args>
int sprintf_s(CHAR* buffer, size_t count, const CHAR* format, const Args&... args) {
    return host::detail::StoreSprintfS(buffer, count, host::FormatA(format, args...));
}
template <size_t N, class... Args>
int sprintf_s(CHAR (&buffer)[N], const CHAR* format, const Args&... args) {
    return host::detail::StoreSprintfS(buffer, N, host::FormatA(format, args...));
}
template <class... Args>
int _snprintf_s(CHAR* buffer, size_t size, size_t count, const CHAR* format, const Args&... args) {
    return host::detail::StoreSnprintfS(buffer, size, count, host::FormatA(format, args...));
}
