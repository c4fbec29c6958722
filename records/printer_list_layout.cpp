// Checks of the shared printer list's header and its mapping names; the
// companion state texts of its header area.
#include "records/printer_list_layout.h"

#include <cstring>
#include <limits>

#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"

namespace printerlist {

// Tests run in this order and the first failure wins: mapping at least an empty list, capacity in
// range, size matching capacity, size within the mapping, then both counts; fail records the text
// and returns kErrDataSize.
DWORD CheckHeader(const BYTE* view, SIZE_T mappedSize, std::u16string* fault) {
    auto fail = [&](const char* text) {
        if (fault) *fault = host::U16(text);
        return kErrDataSize;
    };
    if (!view || mappedSize < kInitialSize) return fail("the mapping is smaller than an empty list");
    PrinterListHeader h;
    // The size test above ensures the 20 header bytes are mapped before they are copied out.
    std::memcpy(&h, view, sizeof h);
    // This is the largest capacity whose size still fits an INT: (2,147,483,647 - 5,724,996) /
    // 15,588 = 137,397 records.
    const INT maxCapacity = static_cast<INT>((std::numeric_limits<INT>::max() - kExistingListOffset) / kRecordSize);
    if (h.ExistingCapacity < kExistingGrowth || h.ExistingCapacity > maxCapacity)
        return fail("the capacity of the list of existing printers is out of range");
    // For example, capacity 350 gives 5,724,996 + 350 × 15,588 = 11,180,796, which is exactly
    // kInitialSize.
    const SIZE_T expected = kExistingListOffset + static_cast<SIZE_T>(h.ExistingCapacity) * kRecordSize;
    if (h.TotalSize < 0 || static_cast<SIZE_T>(h.TotalSize) != expected)
        return fail("the size in the header disagrees with the capacity");
    if (static_cast<SIZE_T>(h.TotalSize) > mappedSize) return fail("the size in the header exceeds the mapping");
    if (h.InstallCount < 0 || h.InstallCount > kInstallCapacity) return fail("the install count is out of range");
    if (h.ExistingCount < 0 || h.ExistingCount > h.ExistingCapacity)
        return fail("the count of existing printers exceeds the capacity");
    return 0;
}

INT MappingNumberOf(const std::u16string& name) {
    // The first 17 characters are skipped without being compared, so "WI_PRINTER_OBJECT12" gives
    // 12, "WI_PRINTER_OBJECT -7" gives -7, and a name of 17 characters or fewer gives 0.
    if (name.size() <= kNumberedNamePrefixLength) return 0;
    std::u16string_view rest(name);
    rest.remove_prefix(kNumberedNamePrefixLength);
    size_t i = 0;
    while (i < rest.size() && (rest[i] == u' ' || rest[i] == u'\t')) ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == u'-' || rest[i] == u'+')) negative = rest[i++] == u'-';
    long long value = 0;
    for (; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9'; ++i) {
        value = value * 10 + (rest[i] - u'0');
        // Clamping on each digit keeps the long long from overflowing, so a long digit run yields
        // 2147483647, or -2147483647 with a minus sign.
        if (value > std::numeric_limits<INT>::max()) value = std::numeric_limits<INT>::max();
    }
    return static_cast<INT>(negative ? -value : value);
}

}  // namespace printerlist

namespace listheader {
namespace {
// Each text has room for 2,048 characters; a number needs far fewer.
constexpr SIZE_T kNumberChars = 32;

bool HoldsField(const BYTE* view, SIZE_T viewSize, SIZE_T offset) {
    // The field must have 32 WCHARs (64 bytes) from offset; testing offset <= viewSize first keeps
    // the subtraction from wrapping.
    return view != nullptr && offset <= viewSize && viewSize - offset >= kNumberChars * sizeof(WCHAR);
}
}  // namespace

INT ReadNumber(const BYTE* view, SIZE_T viewSize, SIZE_T offset) {
    if (!HoldsField(view, viewSize, offset)) return 0;
    WCHAR copy[kNumberChars] = {};
    std::memcpy(copy, view + offset, sizeof copy);
    // Forcing the last character to zero makes _wtol stop inside the copy even when the field has
    // no terminator.
    copy[kNumberChars - 1] = 0;
    return _wtol(copy);
}

void WriteNumber(BYTE* view, SIZE_T viewSize, SIZE_T offset, INT value) {
    if (!HoldsField(view, viewSize, offset)) return;
    WCHAR text[kNumberChars] = {};
    // Even the longest INT text, "-2147483648" at 11 characters, fits in 32. Only the digits and
    // their terminator are written, so the field's remaining bytes are left untouched.
    swprintf_s(text, kNumberChars, u"%d", value);
    std::memcpy(view + offset, text, (wcslen(text) + 1) * sizeof(WCHAR));
}

}  // namespace listheader
