// The property table itself; the save file's operations are in property_file.cpp.
#include "core/property_store.h"

#include <algorithm>
#include <cstring>

#include "core/property_defaults.h"
#include "core/status.h"
#include "host/base/utf.h"

namespace {

// Stops at 1023 units or the first zero unit, whichever comes first, so a 1500-unit text keeps its
// first 1023 units and nothing past them is read.
std::u16string Cut(const WCHAR* text) {
    size_t n = 0;
    while (n < kPropertyTextMax && text[n] != 0) ++n;
    return std::u16string(text, n);
}

void LoadDefaults(PropertyTable& table, const PropertyDefault* entries) {
    // The walk ends at a null name or at the end entry, whichever comes first; the end entry is
    // matched without regard to case.
    for (const PropertyDefault* e = entries; e->name != nullptr; ++e) {
        if (host::EqualNoCase(e->name, kPropertyDefaultsEnd)) break;
        table.emplace(Cut(e->name), Cut(e->value));  // the first value of a name wins
    }
}

}  // namespace

CPropertyStore::CPropertyStore() { filePath_[0] = 0; }

CPropertyStore::~CPropertyStore() = default;

DWORD CPropertyStore::ResetToDefaults() {
    table_.clear();
    // Table A is loaded first; since emplace keeps the first value, a name that is in both tables
    // keeps A's value.
    LoadDefaults(table_, GetPropertyDefaultsA());
    LoadDefaults(table_, GetPropertyDefaultsB());
    filePath_[0] = 0;  // the next file operation works it out from the current PRODUCT
    return 0;
}

DWORD CPropertyStore::Clear() {
    table_.clear();
    return 0;
}

// The buffer must hold 1024 units; the copy does not check its size and relies on the 1023-unit
// cut made on every insert.
DWORD CPropertyStore::GetProperty(LPCWSTR name, LPWSTR buffer) {
    if (name == nullptr || buffer == nullptr) return Fail(ErrInvalidParameter);
    auto it = table_.find(name);
    if (it == table_.end()) {
        buffer[0] = 0;
        return 0;
    }
    // Every stored value fits: values are cut to 1023 characters when set.
    std::copy(it->second.begin(), it->second.end(), buffer);
    buffer[it->second.size()] = 0;
    return 0;
}

DWORD CPropertyStore::SetProperty(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || value == nullptr) return Fail(ErrInvalidParameter);
    table_.insert_or_assign(Cut(name), Cut(value));
    return 0;
}

DWORD CPropertyStore::MergeProperties(PropertyTable properties) {
    // Each pair goes through SetProperty, so it replaces any existing value and is cut again.
    for (const auto& [name, value] : properties) SetProperty(name.c_str(), value.c_str());
    properties.clear();
    return 0;
}

DWORD CPropertyStore::SetLoadOverrides(PropertyTable overrides) {
    overrides_ = std::move(overrides);
    return 0;
}

// A snapshot: later changes to these properties in table_ are not seen by loads. An empty prefix
// is stored but takes no effect, because LoadFromFile skips the step when keptPrefix_ is empty.
void CPropertyStore::KeepThroughLoads(const std::u16string& prefix) {
    keptPrefix_ = prefix;
    kept_.clear();
    for (const auto& [name, value] : table_)
        if (name.rfind(prefix, 0) == 0) kept_.emplace(name, value);
}
