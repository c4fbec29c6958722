// The restore data of printers: what the install engine calls so far, with
// least bodies.
#pragma once

#include <map>
#include <string>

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
    virtual DWORD InitRestoreFilePaths() { return 0; }
    // The output is left alone while the driver set does not ask for restore data.
    virtual DWORD GetInstallStatus(INT* value) { (void)value; return 0; }
    // Every local and connected printer's name to its driver name; 1 on success.
    virtual INT EnumInstalledPrinters(std::map<std::u16string, std::u16string>& map) {
        map.clear();
        return 1;
    }
    // ---- End of the install engine's block.

    // ---- Used by the printer utility's restore-data save (least bodies).
    // Writes RST_LIST.ini: 0 or a failure status.
    virtual DWORD SaveInstallInfo() { return 0; }
    // Appends one printer to RST_PRN.dat: 0 or a failure status.
    virtual DWORD WritePrinterDataFile(LPCWSTR printerName, INT isDefault) {
        (void)printerName;
        (void)isDefault;
        return 0;
    }
};
class CPrinterRestoreEx : public CPrinterRestore {};
