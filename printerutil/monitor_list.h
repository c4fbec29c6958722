// The spooler's port monitors as a small list walked with a first/next cursor.
// Built on the caller's stack, filled by Enumerate, used once and destroyed.
#pragma once

#include <vector>

#include "host/base/cstring.h"
#include "host/base/types.h"

// One port monitor as the spooler reports it at level 1.
struct MonitorRecord {
    CString name;
    INT value = 0;  // always 0
    CString text;   // always empty
};

class CMonitorList {
public:
    CMonitorList() = default;
    virtual ~CMonitorList() = default;
    CMonitorList(const CMonitorList&) = delete;
    CMonitorList& operator=(const CMonitorList&) = delete;

    // Appends one record per monitor of the server (none: this computer), after
    // the records already held. 1 when the spooler's sizing call asked for a
    // buffer, else 0 with the records left as they were.
    virtual INT Enumerate(LPCWSTR server);

    // False when the list is empty; otherwise the first record, and the cursor on it.
    bool GetFirst(MonitorRecord& out);
    // Moves the cursor on; false when it passes the last record (or no GetFirst
    // came before); otherwise the record under the cursor.
    bool GetNext(MonitorRecord& out);

private:
    std::vector<MonitorRecord> records_;
    size_t cursor_ = kNoCursor;
    static constexpr size_t kNoCursor = static_cast<size_t>(-1);
};
