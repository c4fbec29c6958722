// The restore data of printers: what the install engine calls so far, with
// least bodies.
#pragma once

#include "host/base/types.h"

class CPrinterRestore {
public:
    CPrinterRestore() = default;
    virtual ~CPrinterRestore() = default;
    virtual void ClearRecords() {}

    // ---- Used by the install engine (least bodies until the records library is in).
    virtual DWORD SetInstallStatus(INT status) { (void)status; return 0; }
    virtual DWORD ReadPrinterDataFile() { return 0; }
    virtual DWORD LoadInstallInfo() { return 0; }
    virtual DWORD DeleteRestoreData(INT force) { (void)force; return 0; }
    // ---- End of the install engine's block.
};
class CPrinterRestoreEx : public CPrinterRestore {};
