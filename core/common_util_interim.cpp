// Interim bodies of the common operations that reach the message service and
// the property predicates (core/common_util_services.cpp), used while those
// wait for the core's message service and predicates: no disk-full message,
// no comparison with the spooler's driver files.
#include "core/common_util.h"

void CCommonUtil::ReportDiskFull() {}

DWORD CCommonUtil::UpdateDriverFiles(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) { return 0; }
