// Path names, system folders and the process environment. The environment of
// a process is made from machine.ini when it is first read (SystemRoot, windir,
// ProgramFiles, TEMP, USERPROFILE, COMPUTERNAME ...); SetEnvironmentVariableW
// changes it for this process only. Names compare without regard to case.
#pragma once

#include <string>

#include "host/base/types.h"

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufferLength);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR pathName);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

namespace host::fs {

// A folder of machine.ini [Folders] ("Windows", "System", "ProgramFiles" ...),
// as written there; empty when the machine has none.
std::u16string MachineFolder(const char* name);
// Copies `text` into a caller's buffer of `size` characters the way the
// Get...W functions answer: the length without the null when it fits, else
// the size needed including the null (and the buffer left untouched).
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size);

}  // namespace host::fs
