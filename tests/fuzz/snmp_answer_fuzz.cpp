// A datagram that comes back to the installer's SNMP request: decoded, checked
// as the answer to the request, and each value turned into text.
#include <cstdint>

#include "printerutil/snmp_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    snmp::AnswerText(data, size, 0, snmp::MakerDeviceTextOid());
    if (auto message = snmp::Decode(data, size)) {
        for (const auto& binding : message->bindings) {
            snmp::ValueText(binding);
            snmp::FormatOid(binding.oid);
        }
    }
    return 0;
}
