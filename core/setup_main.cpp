// Setup: the installer program. Until the application object lands, it only
// reaches the simulated machine and says how far the installer goes.
#include <cstdio>

#include "host/machine/machine.h"

int main() {
    host::Machine& machine = host::Machine::Current();
    std::printf("Setup: machine %s (%s)\n", machine.Folder().string().c_str(),
                machine.Ini().Get("Machine", "Preset").c_str());
    std::printf("Setup: the installer itself is not built yet; nothing was installed.\n");
    return 1;
}
