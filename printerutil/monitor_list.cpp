/*
 * Wraps the spooler's level-1 port monitor enumeration in a list that CPrinterUtil walks with
 * GetFirst and GetNext, and reads a monitor's driver file name from the registry. Enumerate calls
 * the spooler twice: a sizing call, then a fill into a buffer of the reported size. Each name is
 * copied into a record before the buffer is freed. GetFirst and GetNext share the cursor, so
 * GetNext only moves on after a GetFirst.
 */
#include "printerutil/monitor_list.h"

#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"

INT CMonitorList::Enumerate(LPCWSTR server) {
    DWORD needed = 0, returned = 0;
    LPWSTR name = const_cast<LPWSTR>(server);
    // The sizing call without a buffer should fail with ERROR_INSUFFICIENT_BUFFER. Success there,
    // or any other error, returns 0 and adds no records.
    if (EnumMonitorsW(name, 1, nullptr, 0, &needed, &returned) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    std::vector<BYTE> block(needed, 0);
    if (EnumMonitorsW(name, 1, block.data(), needed, &needed, &returned)) {
        const auto* monitors = reinterpret_cast<const MONITOR_INFO_1W*>(block.data());
        for (DWORD i = 0; i < returned; ++i) records_.push_back({monitors[i].pName, 0, CString()});
    }
    return 1;
}

bool CMonitorList::GetFirst(MonitorRecord& out) {
    if (records_.empty()) return false;
    cursor_ = 0;
    out = records_[cursor_];
    return true;
}

bool CMonitorList::GetNext(MonitorRecord& out) {
    // With three records, GetFirst puts the cursor on 0 and GetNext gives 1, then 2. The next call
    // sees 2 + 1 >= 3, parks the cursor at kNoCursor and returns false, and it stays false until
    // GetFirst.
    if (cursor_ == kNoCursor || cursor_ + 1 >= records_.size()) {
        cursor_ = kNoCursor;
        return false;
    }
    out = records_[++cursor_];
    return true;
}

// ---- the printer utility's operations over the monitors ------------------------------

INT CPrinterUtil::IsPortMonitorInstalled(LPCWSTR monitorName) {
    if (monitorName == nullptr) return 0;
    CMonitorList list;
    list.Enumerate(nullptr);
    MonitorRecord record;
    for (bool more = list.GetFirst(record); more; more = list.GetNext(record)) {
        if (lstrcmpW(record.name, monitorName) == 0) return 1;
    }
    return 0;
}

INT CPrinterUtil::GetPortMonitorDriver(LPWSTR outDriver, LPCWSTR monitorName) {
    if (outDriver == nullptr) return 0;
    outDriver[0] = 0;
    if (monitorName == nullptr) return 0;
    const CString path = CString(u"System\\CurrentControlSet\\Control\\Print\\Monitors\\") + monitorName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    WCHAR driver[MAX_PATH + 1] = {};
    // The size is in bytes, one WCHAR short of the buffer, so the last element of driver stays a
    // terminator even when the stored text fills the rest.
    DWORD type = 0, size = MAX_PATH * sizeof(WCHAR);
    const LSTATUS status = RegQueryValueExW(key, u"Driver", nullptr, &type, reinterpret_cast<LPBYTE>(driver), &size);
    RegCloseKey(key);
    // The text with its NUL must fit the caller's 260 characters.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || lstrlenW(driver) >= static_cast<int>(MAX_PATH)) return 0;
    lstrcpynW(outDriver, driver, MAX_PATH);
    return 1;
}
