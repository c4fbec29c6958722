// Interim bodies of the common operations that reach the application's
// components (core/common_util_app.cpp), used while the start-up sources wait
// for the host areas they call: no product text, no driver-file comparison,
// no disk-full message.
#include "core/common_util.h"
#include "core/firewall_exception.h"

void CCommonUtil::GetProductText(DWORD size, LPWSTR out) {
    if (out != nullptr && size > 0) out[0] = 0;
}

void CCommonUtil::ReportDiskFull() {}

DWORD CCommonUtil::UpdateDriverFiles(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) { return 0; }

DWORD CFirewallException::IsVistaOrLater() { return 0; }
