// Records the printer utility's operations pass between them.
#pragma once

#include "host/base/types.h"

// One entry of the names in use: a printer or share name and where it comes from.
struct NameInUseRecord {
    INT Kind;
    WCHAR Name[520];
};
static_assert(sizeof(NameInUseRecord) == 1044);
