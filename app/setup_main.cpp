// Setup: the installer program. The one application object is built before
// the program entry runs; the framework's entry then calls its InitInstance
// (the whole run) and ExitInstance, whose result is the exit code.
#include "app/installer_app.h"
#include "host/ui/ui.h"

CInstallerAppEx theApp;

int main(int argc, char** argv) { return host::ui::RunApplication(argc, argv); }
