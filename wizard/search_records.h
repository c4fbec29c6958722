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

// A row of the network printer search dialog (the found rows first, then the
// chosen ones); chosen is 1 for a row of the chosen list.
struct SearchResultRecord {
    WCHAR address[260] = {};
    WCHAR model[520] = {};
    WCHAR nodeName[1040] = {};
    WCHAR mac[260] = {};
    INT chosen = 0;
};

// A port the network printer search dialog created, by the printer's address.
struct CreatedPortEntry {
    WCHAR address[260] = {};
    WCHAR portName[520] = {};
};
