// Lines of INF and INI files split into their tokens and list items, as the
// driver set's model INF search reads them.
#include <cstdint>

#include "core/inf_line_reader.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = fuzzsupport::Units(data, size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string line = text.substr(start, end - start);
        CInfLineReaderEx reader(line.c_str());
        CString token;
        if (reader.NextToken(token) >= 0) {
            CString item;
            // Every call reads at least one character, so a line ends within its length.
            size_t items = 0;
            while (reader.NextListItem(item) >= 0)
                if (++items > line.size() + 1) __builtin_trap();
        }
        reader.IsSection(nullptr);
        reader.IsSection(u"Version");
        start = end + 1;
    }
    return 0;
}
