// Registry files (.reg) imported into the machine, as `machine reg import`
// takes them. Each input's changes are taken back, so every input starts from
// the same registry.
#include <cstdint>
#include <string>

#include "host/machine/machine.h"
#include "host/registry/regfile.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    host::Db::Transaction undo(host::Machine::Current().State());  // never committed
    host::reg::ImportText(bytes);
    return 0;
}
