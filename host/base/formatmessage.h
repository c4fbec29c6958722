// FormatMessageW: the system's texts for the error codes the host returns, and
// message texts with inserts ("%1".."%99", "%1!d!").
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/format.h"
#include "host/base/types.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
#ifndef MAKELANGID
#define MAKELANGID(primary, sub) static_cast<WORD>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))
#endif

// Message texts:
// - FROM_SYSTEM: the system's text of an error code (Win32 codes, and HRESULTs of
//   the Win32 facility and the COM codes the host returns), ending in "\r\n".
//   The host's system texts are English: the neutral and default languages and
//   English are accepted, any other gives ERROR_RESOURCE_LANG_NOT_FOUND. An unknown
//   code gives 0 and ERROR_MR_MID_NOT_FOUND. Modules carry no message tables here:
//   FROM_HMODULE finds nothing in a module (ERROR_RESOURCE_TYPE_NOT_FOUND unless
//   FROM_SYSTEM is given too).
// - FROM_STRING: `source` is the text.
// Escapes: %n line break ("\r\n"), %r, %t, %%, %., %!, "% " and %0 (ends the text
// without its last line break). Inserts %1..%99 take their argument as a text
// (!s!) or by the printf conversion between exclamation marks (%1!d!, %2!08x!).
// With ARGUMENT_ARRAY `arguments` is really a DWORD_PTR array (texts as pointers),
// else a va_list of pointer-sized values. With IGNORE_INSERTS the inserts are
// copied as they stand (the escapes still apply). A maximum width of FORMAT_MESSAGE_MAX_WIDTH_MASK turns the text's
// own line breaks into blanks; other widths keep the text's line breaks.
// Output: into `buffer` of `size` units (ERROR_INSUFFICIENT_BUFFER when the text
// and its terminator do not fit), or with ALLOCATE_BUFFER into a LocalAlloc block
// of at least `size` units stored at *(LPWSTR*)buffer. Returns the length
// without the terminator, 0 on failure.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments);
// The same with narrow texts, in the ANSI code page of the machine this process
// has open and in UTF-8 while none is open (host::NarrowCodePage; what the code
// page lacks becomes "?"); sizes in bytes, %1 is a narrow text by default.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments);

namespace host {

// The system's text of an error code ("...\r\n"), or null when there is none.
const char16_t* SystemMessageText(DWORD code);
// The same for people to read, in UTF-8, with the code and without the line
// break: "Access is denied. (error 5)"; "error 5" when there is no text.
std::string ErrorText(DWORD code);

// Fills a message text's inserts from typed arguments (%1 is the first); an
// insert without an argument or with one of the wrong kind gives nothing.
std::u16string FormatMessageArgs(std::u16string_view text, const FormatArg* args, size_t count);

template <class... Args>
std::u16string FormatMessageString(std::u16string_view text, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatMessageArgs(text, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return FormatMessageArgs(text, list, sizeof...(Args));
    }
}

// The same with the inserts as a list of texts.
std::u16string FormatMessageString(std::u16string_view text, const std::vector<std::u16string>& inserts);

}  // namespace host
