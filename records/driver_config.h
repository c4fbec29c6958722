// The installed-driver configuration: what the install engine calls so far,
// with least bodies.
#pragma once

#include "host/base/types.h"

struct PrinterSaveInfo;

class CDriverConfig {
public:
    CDriverConfig() = default;
    virtual ~CDriverConfig() = default;

    // ---- Used by the install engine (least bodies until the records library is in).
    virtual DWORD ReadCustomizationCode() { return 0; }
    virtual INT GetState() { return 0; }
    virtual DWORD ReadDriverUiOptions() { return 0; }
    virtual DWORD FindCustomizedRestoredPrinter(INT mode) { (void)mode; return 0; }
    virtual DWORD SetPnpUseFlags() { return 0; }
    virtual void PrepareUpdateFileBackup() {}
    virtual DWORD CheckOldDriverFound() { return 0; }
    virtual DWORD FindPrintersUsingDriver() { return 0; }
    virtual INT IsOldCustomDriverInUse() { return 0; }
    // ---- End of the install engine's block.

    // ---- Used by the restore data (least bodies until the driver configuration is in).
    // Adjusts a printer's saved description before it is written.
    virtual DWORD RenameConfigFile(PrinterSaveInfo* info) { (void)info; return 0; }
    // Deletes the printer's CustomCode / CustomComment printer-data value.
    virtual DWORD DeletePrinterCustomCode(LPCWSTR printerName) { (void)printerName; return 0; }
    virtual DWORD DeletePrinterCustomComment(LPCWSTR printerName) { (void)printerName; return 0; }
    // ---- End of the restore data's block.

    // ---- Used by the printer registration (least body).
    // Puts back the update files saved for a printer registered again: 0 or a failure status.
    virtual DWORD RestorePrinterUpdateFile(LPCWSTR driverName, LPCWSTR printerName) {
        (void)driverName;
        (void)printerName;
        return 0;
    }
};
class CDriverConfigEx : public CDriverConfig {};
