#include "spooler/inscmn_lib.h"

// Least bodies: the library's table is bound by the spooler subsystem.
DWORD CInsCmnLib::Load() { return 0; }
DWORD CInsCmnLib::LoadFileListCache() { return 0; }
DWORD CInsCmnLib::SaveFileListCache() { return 0; }
DWORD CInsCmnLib::CallFunction5(LPCWSTR) { return 0; }
INT CInsCmnLib::CallFunction21(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) { return 0; }
INT CInsCmnLib::ExtractCabinet(LPCWSTR, LPCWSTR) { return 0; }
DWORD CInsCmnLib::GetModelDriverInfo(LPCWSTR, LPCWSTR, void*, INT) { return 0; }
