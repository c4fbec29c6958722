// The restore data of printers: what the install engine calls so far, with
// least bodies.
#pragma once

#include <map>

#include "host/base/cstring.h"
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
    // The local and connected printers (name to driver); 1 on success.
    virtual INT EnumInstalledPrinters(std::map<CString, CString>& printers) {
        printers.clear();
        return 1;
    }
    // ---- End of the install engine's block.
};
class CPrinterRestoreEx : public CPrinterRestore {};
