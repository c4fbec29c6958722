// The program entry of a framework application: the global CWinApp object of
// the program is started as the framework's entry starts it.
#include "host/ui/ui.h"

int main(int argc, char** argv) { return host::ui::RunApplication(argc, argv); }
