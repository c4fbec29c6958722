// The port monitor's device table tcpmon.ini and a printer's system
// description (the input's first line): the [Ports] patterns matched against
// the quoted description and the device section they name read.
#include <cstdint>
#include <string>

#include "printerutil/printer_util.h"
#include "spooler/printer_records.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t line = 0;
    while (line < size && data[line] != '\n') ++line;
    std::u16string description;
    for (size_t i = 0; i < line; ++i) description += static_cast<char16_t>(data[i]);
    const size_t rest = line < size ? line + 1 : size;
    fuzzsupport::PutFile("C:\\Windows\\system32\\tcpmon.ini", data + rest, size - rest);
    static CPrinterUtilEx util;
    TcpmonDeviceInfo entry = {};
    util.ReadTcpmonPorts(description.c_str(), &entry);
    return 0;
}
