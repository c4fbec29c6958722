// Windows paths on the machine folder. Drive letters map to Linux folders
// (C: is drives/c/, others from machine.ini [Drives], Z: is the Linux root;
// a letter mapped to \\server\share is a network drive), UNC names
// \\server\share to folders from machine.ini [Shares]. Every
// component is looked up without regard to case; components that do not exist
// yet keep the case given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/base/types.h"

namespace host::fs {

// The full Windows form of a path, as GetFullPathNameW makes it: relative and
// drive-relative forms joined to the current directory, "/" turned into "\",
// doubled separators folded, "." and ".." resolved. A trailing "\" is kept.
// False (with `error` set to a Windows error code) for an empty or invalid path.
bool FullPath(std::u16string_view path, std::u16string& full, DWORD* error = nullptr);

// The Linux path behind a Windows path; empty with `error` (3, path not found)
// when the drive or share is not mapped.
std::filesystem::path ToLinux(std::u16string_view windowsPath, DWORD* error = nullptr);

// The Windows form of a Linux path: through the drive mapping whose folder holds
// it (C: before others, the longest match first), else through Z:.
std::u16string ToWindows(const std::filesystem::path& linuxPath);

// The process's current directory, in Windows form, with no trailing "\" (except a root).
std::u16string CurrentDirectory();
// Sets the current directory; false with `error` when the folder does not exist.
bool SetCurrentDirectory(std::u16string_view path, DWORD* error = nullptr);

// The share through which `windowsPath` reaches its file ("server\share"):
// that of a path \\server\share\..., or the one a network drive maps
// (machine.ini [Drives] N=\\server\share); "" for a path on a drive of this
// computer.
std::string ShareReached(std::u16string_view windowsPath);

// Whether `windowsPath` reaches its file through a share on which this
// computer may only read (machine.ini [ShareAccess], "server\share=read"):
// nothing may be made, written, replaced, moved or deleted through it.
bool ReadOnlyThroughShare(std::u16string_view windowsPath);

// Splits a full path into its root ("C:\" or "\\server\share\") and the rest.
std::u16string_view PathRoot(std::u16string_view fullPath);

// Both "\\" and "/" separate the parts of a path.
inline bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// The last part of a path: what follows its last "\\" or "/".
inline std::u16string BaseName(std::u16string_view path) {
    size_t cut = path.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace host::fs
