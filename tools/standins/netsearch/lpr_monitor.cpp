// Stand-in for the maker's LPR port monitor library (OrdLprMon.dll), the
// component the port-monitor helper installs: the spooler only looks for its
// initialisation entry.
#include "host/base/types.h"

extern "C" __attribute__((visibility("default"))) void* InitializePrintMonitor2(void*, HANDLE*) { return nullptr; }
