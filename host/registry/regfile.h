// The Windows .reg text format ("Windows Registry Editor Version 5.00"):
// [KEY] sections with "name"="text", dword:, hex:, hex(N): values, [-KEY] and
// "name"=- deletions. Test fixtures are .reg files; export then import gives
// back the same keys, values, types and bytes.
#pragma once

#include <string>
#include <string_view>

#include "host/registry/registry.h"

namespace host::reg {

// The .reg text (UTF-8) of a key and everything below it; "" when it is missing.
std::string ExportText(HKEY root, std::u16string_view path);
// Applies a .reg file (UTF-8, or UTF-16LE with its byte order mark, as regedit
// writes it) in one transaction. Returns "" or what is wrong, with the line.
std::string ImportText(const std::string& bytes);

// The name of a value type ("REG_SZ", or the number for unknown types) and back.
std::string TypeName(DWORD type);
bool ParseTypeName(const std::string& name, DWORD& type);
// Data as people read them: text for strings, 0x... for numbers, hex bytes.
std::string DisplayData(DWORD type, const Blob& data);
// What a registry call's error means for people ("Access is denied. (error 5)"),
// with the registry's limits where a name or the depth was refused.
std::string Problem(LSTATUS rc);

}  // namespace host::reg
