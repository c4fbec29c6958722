// The C runtime's wide file functions over files of the machine. _wfopen gives
// a standard FILE*, so fseek, ftell, fread, fwrite, fflush and fclose work as
// usual. Modes: "r", "w", "a" with "+" and "b"/"t", and ",ccs=UNICODE" (UTF-16LE
// with FF FE), ",ccs=UTF-16LE" or ",ccs=UTF-8". The wide text functions fputws
// and fgetws take WCHAR text and honour the stream's encoding; in text mode
// "\n" is written as "\r\n" and "\r\n" read as "\n".
#pragma once

#include <cstdio>

#include "host/base/types.h"

// What a stream shares with other opens of its file (share.h): _wfopen and
// _wfopen_s share reading and writing, as _SH_DENYNO.
constexpr int _SH_DENYRW = 0x10;
constexpr int _SH_DENYWR = 0x20;
constexpr int _SH_DENYRD = 0x30;
constexpr int _SH_DENYNO = 0x40;

FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode);
// Null with the last error ERROR_SHARING_VIOLATION (errno EACCES) when an
// open of the file refuses what the stream asks, or asks what it refuses.
FILE* _wfsopen(const WCHAR* fileName, const WCHAR* mode, int shareFlag);
int _wfopen_s(FILE** stream, const WCHAR* fileName, const WCHAR* mode);  // 0 or an errno value
int fputws(const WCHAR* text, FILE* stream);                             // >= 0, or -1 (WEOF)
WCHAR* fgetws(WCHAR* buffer, int count, FILE* stream);                   // null at the end
int _wremove(const WCHAR* fileName);
int _wrename(const WCHAR* oldName, const WCHAR* newName);
int _waccess(const WCHAR* fileName, int mode);  // mode 0 exists, 2 write, 4 read, 6 both
