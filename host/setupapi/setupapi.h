// The Setup API's INF functions: INF files read as Windows reads them, the
// line contexts that walk them, and the copy of an INF into <windows>\INF as
// oem<N>.inf. The functions are also exports of the built-in "setupapi.dll".
#pragma once

#include "host/base/types.h"

using HINF = PVOID;

struct INFCONTEXT {
    PVOID Inf;
    PVOID CurrentInf;
    UINT Section;
    UINT Line;
};
using PINFCONTEXT = INFCONTEXT*;

constexpr DWORD INF_STYLE_NONE = 0x00000000;
constexpr DWORD INF_STYLE_OLDNT = 0x00000001;
constexpr DWORD INF_STYLE_WIN4 = 0x00000002;

// SetupCopyOEMInfW media types and copy styles.
constexpr DWORD SPOST_NONE = 0;
constexpr DWORD SPOST_PATH = 1;
constexpr DWORD SPOST_URL = 2;
constexpr DWORD SP_COPY_DELETESOURCE = 0x0000001;
constexpr DWORD SP_COPY_REPLACEONLY = 0x0000002;
constexpr DWORD SP_COPY_NOOVERWRITE = 0x0000008;
constexpr DWORD SP_COPY_FORCE_NEWER = 0x0002000;
constexpr DWORD SP_COPY_OEMINF_CATALOG_ONLY = 0x0040000;

// Setup API error codes (customer bit and error severity set).
constexpr DWORD ERROR_EXPECTED_SECTION_NAME = 0xE0000000;
constexpr DWORD ERROR_BAD_SECTION_NAME_LINE = 0xE0000001;
constexpr DWORD ERROR_SECTION_NAME_TOO_LONG = 0xE0000002;
constexpr DWORD ERROR_GENERAL_SYNTAX = 0xE0000003;
constexpr DWORD ERROR_WRONG_INF_STYLE = 0xE0000100;
constexpr DWORD ERROR_SECTION_NOT_FOUND = 0xE0000101;
constexpr DWORD ERROR_LINE_NOT_FOUND = 0xE0000102;
constexpr DWORD ERROR_NO_ASSOCIATED_CLASS = 0xE0000200;
constexpr DWORD ERROR_CLASS_MISMATCH = 0xE0000201;

HINF SetupOpenInfFileW(PCWSTR fileName, PCWSTR infClass, DWORD infStyle, UINT* errorLine);
void SetupCloseInfFile(HINF inf);

BOOL SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context);
BOOL SetupFindNextLine(const INFCONTEXT* contextIn, PINFCONTEXT contextOut);
BOOL SetupFindNextMatchLineW(const INFCONTEXT* contextIn, PCWSTR key, PINFCONTEXT contextOut);
BOOL SetupGetLineByIndexW(HINF inf, PCWSTR section, DWORD index, PINFCONTEXT context);
LONG SetupGetLineCountW(HINF inf, PCWSTR section);

DWORD SetupGetFieldCount(const INFCONTEXT* context);
BOOL SetupGetStringFieldW(const INFCONTEXT* context, DWORD fieldIndex, PWSTR buffer, DWORD bufferSize,
                          PDWORD requiredSize);
BOOL SetupGetIntField(const INFCONTEXT* context, DWORD fieldIndex, INT* value);
BOOL SetupGetMultiSzFieldW(const INFCONTEXT* context, DWORD fieldIndex, PWSTR buffer, DWORD bufferSize,
                           LPDWORD requiredSize);
BOOL SetupGetLineTextW(const INFCONTEXT* context, HINF inf, PCWSTR section, PCWSTR key, PWSTR buffer,
                       DWORD bufferSize, PDWORD requiredSize);

// Directory ids of an open INF: DIRID_USER (0x8000) and above are the
// caller's to set to a folder (no folder: taken away; id 0: all of them).
constexpr DWORD DIRID_USER = 0x8000;
BOOL SetupSetDirectoryIdW(HINF inf, DWORD id, PCWSTR directory);
// The folder [DestinationDirs] sends a file-list section to: the entry of the
// context's line, else of `section`, else DefaultDestDir, else (no entry) the
// system folder; its directory id as the caller set it or as Windows knows
// it, then its subfolder. ERROR_INVALID_DATA for an id that names no folder.
BOOL SetupGetTargetPathW(HINF inf, PINFCONTEXT context, PCWSTR section, PWSTR buffer, DWORD bufferSize,
                         PDWORD requiredSize);

BOOL SetupCopyOEMInfW(PCWSTR sourceInfFileName, PCWSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, PWSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      PDWORD requiredSize, PWSTR* destinationInfFileNameComponent);
