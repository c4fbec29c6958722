// The sample driver set's x64 PCL6 files laid where the driver-file staging
// puts them (right in INSTALLDIR\Win2003VISTA_x64\, where the model INF search,
// the printer registration and the OEM INF copy find them), for runs of Setup
// whose test is about what happens after the staging.
#pragma once

#include <filesystem>

#include "tests/support/temp_machine.h"

namespace testsupport {

inline void LayStagedDriverSet(TempMachine& machine) {
    namespace fs = std::filesystem;
    const fs::path source = BuildDir() / "medium" / "MISC" / "Win2003VISTA_x64" / "PCL6";
    const fs::path target = machine.Linux("C:\\Program Files\\Ordal\\PrinterDriver\\Win2003VISTA_x64");
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(source))
        fs::copy_file(entry.path(), target / entry.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace testsupport
