// Interim: until the host's registry is in, the KELO user key is never found,
// which step 8 takes as nothing to update.
#include "engine/install_runner.h"

DWORD CActionGroupPostInstall::UpdateKeloUserVersion() { return 0; }
