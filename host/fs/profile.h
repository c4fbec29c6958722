// The INI profile functions over files of the machine. A file name without a
// folder names a file in the Windows folder (win.ini for the Get/WriteProfile
// functions). Section and key names compare without regard to case and with
// the blanks around them ignored; the first of two equal keys wins; values are
// trimmed and lose one pair of enclosing quotes (" or '). Files in ANSI (the
// machine's code page, machine.ini [Windows] AnsiCodePage: 1252 unless it says
// 65001), UTF-8 with a byte-order mark and UTF-16LE with a byte-order mark are
// read; lines end in CR LF, LF or a lone CR, and NULs at the end of a file are
// no line. A write keeps the file's encoding and every line it does not change
// byte for byte; new files are ANSI, written lines end in CR LF. Listing a
// section's keys gives only "key=value" lines. Reads open the file for reading
// and writes for reading and writing, both sharing reading and writing, so an
// open of this process or another that does not share that refuses them with
// ERROR_SHARING_VIOLATION. No file name is win.ini. As on Windows NT, the
// sections [windows], [Devices] and [PrinterPorts] of win.ini are the values
// of the user's keys Software\Microsoft\Windows NT\CurrentVersion\<section>
// and [Ports] those of the machine's ...\CurrentVersion\Ports: reads and
// writes of them go to the registry, keep any text, and leave the file alone.
// Parsed files are cached by
// path and kept while the file still holds what they were parsed from
// (host/fs/kept_file.h), so every call sees the file as it is on disk.
#pragma once

#include "host/base/types.h"

DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPWSTR returnedString,
                               DWORD size, LPCWSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName);
DWORD GetPrivateProfileSectionW(LPCWSTR appName, LPWSTR returnedString, DWORD size, LPCWSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR returnBuffer, DWORD size, LPCWSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string, LPCWSTR fileName);
BOOL WritePrivateProfileSectionW(LPCWSTR appName, LPCWSTR string, LPCWSTR fileName);
DWORD GetProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPWSTR returnedString, DWORD size);
UINT GetProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue);
BOOL WriteProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string);
