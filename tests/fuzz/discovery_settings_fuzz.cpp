// The discovery libraries' search description (ZURIZuzidorir.xml) as the
// stand-in libraries read it: whatever the text, the settings stay in range.
#include <cstdint>
#include <string_view>

#include "discovery/discovery_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const discovery::SearchSettings s = discovery::ParseSearchSettings(text, "OrdalPrnRd");
    if (s.community.empty() || s.community.size() > 64) __builtin_trap();
    if (s.timeoutMs < 100 || s.timeoutMs > 60000 || s.retries > 5) __builtin_trap();
    if (s.oids.size() > 8) __builtin_trap();
    for (const auto& [name, oid] : s.oids)
        if (name.empty() || oid.empty() || oid.size() > 128) __builtin_trap();
    return 0;
}
