// machine.ini, the simulated machine's identity, as every program reads it.
#include <cstdint>
#include <string>

#include "host/machine/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::MachineIni ini = host::MachineIni::Parse(text);
    for (const std::string& section : ini.SectionNames()) {
        size_t keys = 0;
        for (const auto& [key, value] : ini.Section(section)) {
            if (++keys > 32) break;  // each lookup walks the section: keep an input's time linear
            ini.GetInt(section, key);
            ini.GetDouble(section, key);
            ini.GetBool(section, key);
        }
    }
    host::MachineIni::Parse(ini.ToText());
    return 0;
}
