// The compiled form of a resource script: what tools/rc generates into the
// resource module (SetupUI.dll, exported as HostResources) or into a program
// (its own table, exported as HostProgramResources). Plain data only, so a
// module that holds a table needs nothing from the host.
#pragma once

extern "C" {

struct HostResourceString {
    unsigned id;
    const char16_t* text;  // terminated; `length` units before the terminator
    unsigned length;
};

struct HostResourceControl {
    const char16_t* className;  // "Button", "Edit", "SysListView32" ...
    const char16_t* text;
    int id;
    unsigned style;  // WS_* and class styles, WS_CHILD included
    unsigned exStyle;
    short x, y, cx, cy;  // dialog units
};

struct HostResourceDialog {
    unsigned id;
    const char16_t* caption;
    unsigned style;
    unsigned exStyle;
    short x, y, cx, cy;
    const char16_t* font;  // "" when the script names none
    unsigned fontSize;
    unsigned controlCount;
    const HostResourceControl* controls;
};

// A block of bytes: a bitmap or icon file, or a string block (RT_STRING: 16
// strings, each a WORD length and its UTF-16 units, as Windows stores them).
struct HostResourceData {
    unsigned type;  // RT_BITMAP 2, RT_ICON 3, RT_STRING 6, RT_RCDATA 10, RT_GROUP_ICON 14
    unsigned id;
    const unsigned char* bytes;
    unsigned size;
};

struct HostResourceTable {
    unsigned version;  // kHostResourceTableVersion
    unsigned stringCount;
    const HostResourceString* strings;  // sorted by id
    unsigned dialogCount;
    const HostResourceDialog* dialogs;  // sorted by id
    unsigned dataCount;
    const HostResourceData* data;  // sorted by type, then id
};

typedef const HostResourceTable* (*HostResourcesFn)();
}

constexpr unsigned kHostResourceTableVersion = 1;
