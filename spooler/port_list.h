// The spooler's ports at level 2 (name, monitor, description), read with the
// two-call pattern into a zero-filled block.
#pragma once

#include <vector>

#include "host/base/types.h"
#include "host/spooler/winspool.h"

class CPortList {
public:
    // True when the ports were read (also when there are none); false with the
    // spooler's error left as the thread's last error.
    bool Read();
    DWORD Count() const { return count_; }
    const PORT_INFO_2W& At(DWORD index) const { return reinterpret_cast<const PORT_INFO_2W*>(block_.data())[index]; }
    // The first port of that name, compared without regard to case; null when none.
    const PORT_INFO_2W* Find(LPCWSTR name) const;

private:
    std::vector<BYTE> block_;
    DWORD count_ = 0;
};
