// The sample driver set's PCL6 files (x64 and NT x86) laid where the driver-file staging
// puts them (right in INSTALLDIR\Win2003VISTA_x64\, where the model INF search,
// the printer registration and the OEM INF copy find them), for runs of Setup
// whose test is about what happens after the staging.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_machine.h"

namespace testsupport {

inline void LayStagedDriverSet(TempMachine& machine) {
    namespace fs = std::filesystem;
    for (const char* environment : {"Win2003VISTA_x64", "Win2KVISTA"}) {
        const fs::path source = BuildDir() / "medium" / "MISC" / environment / "PCL6";
        const fs::path target =
            machine.Linux(std::string("C:\\Program Files\\Ordal\\PrinterDriver\\") + environment);
        fs::create_directories(target);
        for (const auto& entry : fs::directory_iterator(source))
            fs::copy_file(entry.path(), target / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
}

}  // namespace testsupport
