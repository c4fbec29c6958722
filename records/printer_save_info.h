// The printer description that the common installer library hands out for a
// printer (its function 16) and takes back to create a printer again (its
// function 17). One block: the level-2 printer information with its DEVMODE,
// every printer-data value, the Windows 9x and NT blocks and a list of names.
// Every pointer points into the same block (or is null); the block is released
// through the library. The restore data copy it field by field, and build one
// of their own (pointing into a saved record) to re-create a printer.
#pragma once

#include "host/base/types.h"
#include "host/spooler/winspool.h"

// One printer-data value: key (null or "" for a value of the printer's own
// data key, else a key under it), value name, data.
struct PrinterSaveDataEntry {
    LPWSTR keyName;
    LPWSTR valueName;
    LPBYTE data;
    DWORD type;
    DWORD size;
};

// The Windows 9x block: 232 bytes of the library's own and two numbers (240 bytes).
struct PrinterSaveWin9xBlock {
    BYTE bytes[232];
    DWORD first;
    DWORD second;
};
static_assert(sizeof(PrinterSaveWin9xBlock) == 240);

// The NT block: data of the library's own, a value and the printer's per-user
// DEVMODE; `applyValue` is set only when a printer is created again.
struct PrinterSaveNtBlock {
    LPBYTE data;
    DWORD dataSize;
    DWORD value;
    LPDEVMODEW devMode;
    DWORD applyValue;
    DWORD reserved;
};

struct PrinterSaveInfo {
    PRINTER_INFO_2W info;
    DWORD dataCount;
    PrinterSaveDataEntry* data;
    PrinterSaveWin9xBlock* win9x;
    PrinterSaveNtBlock* nt;
    DWORD nameCount;
    LPWSTR* names;
};
