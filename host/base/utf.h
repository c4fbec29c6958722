// UTF-8 <-> UTF-16 conversions used at the edges (Linux paths, the terminal,
// SQLite, narrow APIs). Invalid input is replaced with U+FFFD: one for each
// maximal ill-formed part of a UTF-8 sequence, one for each unpaired surrogate.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The same, telling whether anything had to be replaced.
std::u16string Utf8ToUtf16(std::string_view text, bool* replaced);
std::string Utf16ToUtf8(std::u16string_view text, bool* replaced);
inline std::string U8(std::u16string_view text) { return Utf16ToUtf8(text); }
inline std::u16string U16(std::string_view text) { return Utf8ToUtf16(text); }

// Unicode simple upper/lower case mapping of one UTF-16 unit, the one mapping
// used for every case-insensitive comparison (Latin, Greek, Cyrillic, Armenian
// and the full-width forms).
char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);
// Case-insensitive compare by upper-cased code unit: <0, 0, >0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }
int CompareNoCase8(std::string_view a, std::string_view b);  // UTF-8 texts, compared as UTF-16

}  // namespace host
