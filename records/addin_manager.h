// The add-ins of installed drivers: what the install engine calls so far,
// with least bodies.
#pragma once

#include "host/base/types.h"

class CAddinManager {
public:
    CAddinManager() = default;
    virtual ~CAddinManager() = default;
    virtual void ClearList() {}

    // ---- Used by the install engine (least bodies until the records library is in).
    virtual DWORD Init() { return 0; }
    virtual DWORD ScanAddins() { return 0; }
    virtual DWORD SetAddinExistProperties() { return 0; }
    // ---- End of the install engine's block.
    // Deletes the add-in data files of the restore folder (least body).
    virtual DWORD DeleteDataFiles() { return 0; }

    // ---- Used by the printer utility's restore-data save (least body).
    // Reads the printer's "ADDIN_" printer-data values for the restore data: 0
    // or a failure status.
    virtual DWORD ReadPrinterAddinValues(LPCWSTR printerName) {
        (void)printerName;
        return 0;
    }

    // ---- Used by the printer registration (least bodies).
    // Copies a driver's saved add-in files back into its version folder.
    virtual DWORD RestoreAddinFiles(INT version, LPCWSTR driverName) {
        (void)version;
        (void)driverName;
        return 0;
    }
    // Adds a driver's add-in files to its "Dependent Files".
    virtual DWORD CollectAddinFiles(INT version, LPCWSTR driverName) {
        (void)version;
        (void)driverName;
        return 0;
    }
    // Writes a printer's saved add-in values back.
    virtual DWORD WritePrinterAddinValues(LPCWSTR printerName) {
        (void)printerName;
        return 0;
    }
};
class CAddinManagerEx : public CAddinManager {};
