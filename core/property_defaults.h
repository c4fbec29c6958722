// The two built-in tables of property defaults that every run starts from.
#pragma once

#include "host/base/types.h"

struct PropertyDefault {
    const WCHAR* name;
    const WCHAR* value;
};

// The end entry of each table: its name and its default are both this text.
inline constexpr const WCHAR* kPropertyDefaultsEnd = u"_END_DATA_";

// Table A (158 properties and the end entry) and table B (10 and the end entry).
const PropertyDefault* GetPropertyDefaultsA();
const PropertyDefault* GetPropertyDefaultsB();
