// Wide C-string functions as Windows and its C runtime define them, over
// char16_t. They overload the C library's wchar_t functions of the same names
// without clashing. Case-insensitive comparisons use the one case mapping of the
// host (Unicode simple upper case, host::ToUpper); ordinal comparisons compare
// UTF-16 code units.
#pragma once

// The C library's declarations come first, so that its std:: names (taken in by
// using-declarations) stay the plain wchar_t functions.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "host/base/lasterror.h"
#include "host/base/types.h"

using errno_t = int;

#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
#ifndef _countof
#define _countof(array) (sizeof(array) / sizeof((array)[0]))
#endif

constexpr size_t _MAX_PATH = 260;
constexpr size_t _MAX_DRIVE = 3;
constexpr size_t _MAX_DIR = 256;
constexpr size_t _MAX_FNAME = 256;
constexpr size_t _MAX_EXT = 256;

constexpr size_t STRSAFE_MAX_CCH = 2147483647;
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);
constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057);
constexpr HRESULT STRSAFE_E_END_OF_FILE = static_cast<HRESULT>(0x80070026);

namespace host {
// The blanks that the number parsers skip and Trim removes (Unicode white space).
bool IsSpace(char16_t c);
bool IsDigit(char16_t c);
}  // namespace host

// kernel32 / user32 (null pointers are tolerated as Windows does).
int lstrlenW(LPCWSTR s);                             // null → 0
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);            // null → null
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);  // at most max - 1 units, terminated
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);   // -1, 0, 1 by code unit; null sorts first
int lstrcmpiW(LPCWSTR a, LPCWSTR b);  // -1, 0, 1 without case
int lstrlenA(LPCSTR s);
int lstrcmpiA(LPCSTR a, LPCSTR b);  // narrow texts (host::NarrowCodePage), without case
// A pointer is changed in place and returned; a pointer whose high bits are zero
// carries one character in its low word, and the mapped character is returned so.
LPWSTR CharUpperW(LPWSTR s);
LPWSTR CharLowerW(LPWSTR s);
DWORD CharUpperBuffW(LPWSTR s, DWORD length);
DWORD CharLowerBuffW(LPWSTR s, DWORD length);
LPWSTR CharNextW(LPCWSTR s);
LPWSTR CharPrevW(LPCWSTR start, LPCWSTR s);

// C runtime.
size_t wcslen(const char16_t* s);
size_t wcsnlen(const char16_t* s, size_t max);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub);
char16_t* wcsstr(char16_t* s, const char16_t* sub);
const char16_t* wcspbrk(const char16_t* s, const char16_t* set);
char16_t* wcspbrk(char16_t* s, const char16_t* set);
size_t wcsspn(const char16_t* s, const char16_t* set);
size_t wcscspn(const char16_t* s, const char16_t* set);

// The _s functions return 0, EINVAL (null pointers, no room at all) or ERANGE
// (the text does not fit: the destination becomes ""), and wcsncpy_s with
// _TRUNCATE cuts the text to the buffer and returns STRUNCATE.
errno_t wcscpy_s(char16_t* dst, size_t size, const char16_t* src);
errno_t wcsncpy_s(char16_t* dst, size_t size, const char16_t* src, size_t count);
errno_t wcscat_s(char16_t* dst, size_t size, const char16_t* src);
errno_t _wcsupr_s(char16_t* s, size_t size);
errno_t _wcslwr_s(char16_t* s, size_t size);
template <size_t N>
errno_t wcscpy_s(char16_t (&dst)[N], const char16_t* src) {
    return wcscpy_s(dst, N, src);
}
template <size_t N>
errno_t wcsncpy_s(char16_t (&dst)[N], const char16_t* src, size_t count) {
    return wcsncpy_s(dst, N, src, count);
}
template <size_t N>
errno_t wcscat_s(char16_t (&dst)[N], const char16_t* src) {
    return wcscat_s(dst, N, src);
}
template <size_t N>
errno_t _wcsupr_s(char16_t (&s)[N]) {
    return _wcsupr_s(s, N);
}
template <size_t N>
errno_t _wcslwr_s(char16_t (&s)[N]) {
    return _wcslwr_s(s, N);
}

// Number parsing, atol-style: leading blanks, an optional sign, digits; no
// digits gives 0; values out of range give the type's limit.
int _wtoi(const char16_t* s);
LONG _wtol(const char16_t* s);
LONGLONG _wtoi64(const char16_t* s);
// strtol-style with the base (0: by prefix, 0x hexadecimal, 0 octal) and the end
// of the number; long is 32 bits as on Windows. wcstoul negates a leading minus
// in unsigned arithmetic; out of range gives ULONG_MAX (ERANGE).
LONG wcstol(const char16_t* s, char16_t** end, int base);
ULONG wcstoul(const char16_t* s, char16_t** end, int base);
LONGLONG _wcstoi64(const char16_t* s, char16_t** end, int base);
ULONGLONG _wcstoui64(const char16_t* s, char16_t** end, int base);

// Paths: "C:\dir\sub\name.ext" → "C:", "\dir\sub\", "name", ".ext". Each output is
// optional (null with a size of 0); one that is too small makes all of them ""
// and gives ERANGE.
errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveSize, char16_t* dir, size_t dirSize,
                      char16_t* name, size_t nameSize, char16_t* ext, size_t extSize);
template <size_t A, size_t B, size_t C, size_t D>
errno_t _wsplitpath_s(const char16_t* path, char16_t (&drive)[A], char16_t (&dir)[B], char16_t (&name)[C],
                      char16_t (&ext)[D]) {
    return _wsplitpath_s(path, drive, A, dir, B, name, C, ext, D);
}
// The unchecked form: outputs of _MAX_DRIVE, _MAX_DIR, _MAX_FNAME, _MAX_EXT units (or null).
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext);
// Joins the parts: "C" or "C:" gives "C:", a folder gets a trailing "\" and an
// extension its ".". ERANGE (and "") when the result does not fit.
errno_t _wmakepath_s(char16_t* path, size_t size, const char16_t* drive, const char16_t* dir, const char16_t* name,
                     const char16_t* ext);
template <size_t N>
errno_t _wmakepath_s(char16_t (&path)[N], const char16_t* drive, const char16_t* dir, const char16_t* name,
                     const char16_t* ext) {
    return _wmakepath_s(path, N, drive, dir, name, ext);
}

// strsafe: counts in units including the terminator. The text is cut to the
// buffer and terminated with STRSAFE_E_INSUFFICIENT_BUFFER; a count of 0 or above
// STRSAFE_MAX_CCH gives STRSAFE_E_INVALID_PARAMETER.
HRESULT StringCchCopyW(LPWSTR dst, size_t count, LPCWSTR src);
HRESULT StringCchCopyNW(LPWSTR dst, size_t count, LPCWSTR src, size_t max);
HRESULT StringCchCatW(LPWSTR dst, size_t count, LPCWSTR src);
// STRSAFE_E_INVALID_PARAMETER (and *length 0) when no terminator within max.
HRESULT StringCchLengthW(LPCWSTR s, size_t max, size_t* length);
