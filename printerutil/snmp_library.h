// The maker's SNMP library ZURIZuzidorir.dll as its callers see it: the export
// "GetSNMPValues"(address, items, count) fills the value of each item and
// answers 0 on success. An item is 1,024 bytes: the object identifier as text
// (".1.3.6.1.2.1.1.1.0") in 255 characters, then the value as text.
#pragma once

#include "host/base/types.h"

struct SnmpValueItem {
    WCHAR oid[255];
    WCHAR value[257];
};
static_assert(sizeof(SnmpValueItem) == 1024);

using GetSnmpValuesFn = INT (*)(LPCWSTR address, SnmpValueItem* items, INT count);

inline constexpr char16_t kSnmpLibraryName[] = u"ZURIZuzidorir.dll";
inline constexpr char kGetSnmpValuesExport[] = "GetSNMPValues";
// The system description's object.
inline constexpr char16_t kSysDescrOidText[] = u".1.3.6.1.2.1.1.1.0";
