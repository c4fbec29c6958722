// A found device's description as the discovery library hands it over (the
// fixed fields, filled without any promise of terminating zeros or sensible
// counts), made into records and matched against address list entries that
// follow it in the input (one per line, as the silent settings give them).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "discovery/device_discovery.h"
#include "printerutil/printer_util.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

class Filters : public CDeviceDiscoveryEx {
public:
    using CDeviceDiscoveryEx::CDeviceDiscoveryEx;
    void SetAddresses(std::vector<std::u16string> entries) { addressFilter_ = std::move(entries); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HovaDeviceInfo device;
    std::memset(&device, 0, sizeof device);
    std::memcpy(&device, data, std::min(size, sizeof device));
    std::vector<std::u16string> entries;
    if (size > sizeof device) {
        const std::u16string text = fuzzsupport::Units(data + sizeof device, size - sizeof device);
        size_t start = 0;
        while (start <= text.size() && entries.size() < 16) {
            size_t end = std::min(text.find(u'\n', start), text.size());
            entries.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    static CPrinterUtilEx util;
    Filters discovery(util);
    discovery.SetAddresses(entries);
    const int count = std::clamp(device.addressCount, 0, kHovaMaxAddresses);
    for (int i = 0; i < count; ++i) {
        const DiscoveredDeviceRecord record = MakeDeviceRecord(device, i);
        for (const auto& field : record.fields)
            if (std::find(std::begin(field), std::end(field), u'\0') == std::end(field)) __builtin_trap();
        discovery.MatchAddress(record.Get(DiscoveredDeviceRecord::Address));
        std::u16string normalized;
        discovery.NormalizeAddress(record.Get(DiscoveredDeviceRecord::Address), normalized);
        if (normalized.size() > 127) __builtin_trap();
    }
    return 0;
}
