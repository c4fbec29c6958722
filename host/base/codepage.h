// Code pages. The ANSI code page (CP_ACP, also the OEM and thread code pages)
// is the machine's, machine.ini [Windows] AnsiCodePage: 1252 as on a Western
// Windows, or 65001 (UTF-8). GetACP answers it, the CP_ACP conversions use it,
// and so do the profile functions and the Setup API for files without a
// byte-order mark, and the narrow text functions (NarrowCodePage below).
// 1252 and 65001 may also be named directly.
#pragma once

#include <string>
#include <string_view>

#include "host/base/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT codePage);

// Sizes are in bytes (narrow) and UTF-16 units (wide); a length of -1 takes the
// text up to and including its terminator. An output size of 0 asks for the size
// needed. Errors: ERROR_INVALID_PARAMETER (bad pointers, sizes or code page),
// ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION
// (invalid input with MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS; without them
// invalid input becomes U+FFFD).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outUnits);
// With CP_UTF8 the default character arguments must be null (ERROR_INVALID_PARAMETER);
// with the ANSI code pages they are accepted: *usedDefaultChar tells whether an
// unpaired surrogate was replaced, by defaultChar when given.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int outBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace host {

constexpr UINT kCodePageWestern = 1252;

// Text of a file in an ANSI code page: 1252 (Western European; the five bytes
// it leaves undefined stand for U+0081, U+008D, U+008F, U+0090 and U+009D, as
// Windows reads them, so every byte comes back unchanged) or CP_UTF8. Any other
// code page is read as 1252. Characters the code page lacks are written as "?"
// (`replaced` tells whether any was).
std::u16string AnsiToUtf16(UINT codePage, std::string_view bytes);
std::string Utf16ToAnsi(UINT codePage, std::u16string_view text, bool* replaced = nullptr);

// The code page of the narrow text functions (CStringA and CString of narrow
// text, the narrow formatter and the narrow texts of the wide one,
// FormatMessageA, lstrcmpiA): the ANSI code page of the machine this process
// has open, and UTF-8 while it has none open (the host's own texts, a program
// before its first call on its machine). Asking never opens a machine.
UINT NarrowCodePage();
// Told by the machine layer whenever this process opens or switches its machine.
void SetNarrowCodePage(UINT codePage);
// Narrow text of those functions to UTF-16 and back: AnsiToUtf16 and
// Utf16ToAnsi with NarrowCodePage (what the code page lacks becomes "?").
std::u16string NarrowToUtf16(std::string_view bytes);
std::string Utf16ToNarrow(std::u16string_view text);

}  // namespace host
