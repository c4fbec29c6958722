/*
 * Reads the spooler's level-2 port records into one byte block with the two-call pattern and finds
 * a port by name in it. Each Read drops the block of the one before, so At and Find see only the
 * latest read.
 */
#include "spooler/port_list.h"

#include "host/base/lasterror.h"
#include "host/base/wstr.h"

bool CPortList::Read() {
    block_.clear();
    count_ = 0;
    DWORD needed = 0, returned = 0;
    // A first call that succeeds without a buffer means there are no ports: the list stays empty
    // and Read answers true.
    if (EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned)) return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    block_.assign(needed, 0);
    if (!EnumPortsW(nullptr, 2, block_.data(), needed, &needed, &returned)) {
        const DWORD error = GetLastError();
        block_.clear();
        SetLastError(error);
        return false;
    }
    // The count is set only after a full read, so a failed read leaves zero ports for At and Find.
    count_ = returned;
    return true;
}

const PORT_INFO_2W* CPortList::Find(LPCWSTR name) const {
    if (name == nullptr) return nullptr;
    for (DWORD i = 0; i < count_; ++i) {
        const PORT_INFO_2W& port = At(i);
        if (port.pPortName != nullptr && lstrcmpiW(port.pPortName, name) == 0) return &port;
    }
    return nullptr;
}
