// RST_PROP.dat, the saved property table, as the restore path reads it back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/property_file_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Saved product texts starting with "Ordal" are this product's.
    const propfile::ProductCheck check = [](const WCHAR* saved) -> DWORD {
        static const char16_t ours[] = u"Ordal";
        for (size_t i = 0; i + 1 < sizeof ours / sizeof ours[0]; ++i)
            if (saved[i] != ours[i]) return 0x80010053u;
        return 0;
    };
    const PropertyTable overrides = {{u"PRODUCT", u"ORDAL_PCL6"}, {u"SOURCEDIR", u"C:\\Medium\\"}};

    PropertyTable loaded;
    DWORD count = 0;
    propfile::Decode(data, size, check, overrides, loaded, count);

    // The same bytes with a checksum that fits them, so that the records are
    // read to the end; a table read whole is written and read again unchanged.
    if (size < 4) return 0;
    std::vector<BYTE> fixed(data, data + size);
    const DWORD sum = propfile::ByteSum(fixed.data(), size - 4);
    for (int i = 0; i < 4; ++i) fixed[size - 4 + i] = static_cast<BYTE>(sum >> (8 * i));
    if (propfile::Decode(fixed.data(), fixed.size(), check, {}, loaded, count) != 0) return 0;
    const std::vector<BYTE> again = propfile::Encode(loaded, u"Ordal");
    PropertyTable reread;
    DWORD rereadCount = 0;
    if (propfile::Decode(again.data(), again.size(), check, {}, reread, rereadCount) != 0 || reread != loaded ||
        rereadCount != loaded.size())
        std::abort();
    return 0;
}
