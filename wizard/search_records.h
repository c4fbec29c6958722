// The rows that the network search pages leave in the UI controller between
// showings of their pages. The search pages fill in their own fields.
#pragma once

#include <string>

#include "host/base/types.h"

// A printer found by the printer-search page (its address texts, whether the
// user chose it, and the port made for it).
struct DiscoveredPrinterRecord {
    WCHAR texts[14][260] = {};
    INT chosen = 0;
    WCHAR reserved[520] = {};
    WCHAR portName[520] = {};
};

// A row of the network printer search dialog.
struct SearchResultRecord {
    std::u16string address;
    std::u16string model;
    INT chosen = 0;
};

// A port the network printer search dialog created.
struct CreatedPortEntry {
    std::u16string address;
    std::u16string portName;
};
