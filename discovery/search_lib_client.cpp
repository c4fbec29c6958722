#include "discovery/search_lib_client.h"

#include "host/base/wstr.h"
#include "host/fs/profile.h"
#include "spooler/port_util.h"

INT CSearchLibClient::Load() { return 0; }
INT CSearchLibClient::Check() { return 0; }
INT CSearchLibClient::Run(LPCWSTR, LPCWSTR) { return 0; }

INT CSearchLibClient::IsIniFlagOn(LPCWSTR iniPath) {
    if (iniPath == nullptr || iniPath[0] == 0) return 0;
    return GetPrivateProfileIntW(portutil::kPortAddressSection, searchlib::kFlagKey, 0, iniPath) == 1 ? 1 : 0;
}

void CSearchLibClient::FormatPortName(LPCWSTR port, LPWSTR out) {
    if (out == nullptr) return;
    out[0] = 0;
    if (port != nullptr && port[0] != 0) lstrcpynW(out, port, 260);
}

void CSearchLibClient::Free() {}
