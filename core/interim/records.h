// Interim: the installation-records classes that the component holder creates,
// with only what the start-up and the property store call of them. The records
// library replaces this file with the full classes (the shared printer list and
// the driver-set information are in already).
#pragma once

#include <map>
#include <string>

#include "host/base/types.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"

class CModelTable {
public:
    CModelTable() = default;
    virtual ~CModelTable() = default;
    // Prepares a table that the holder has just created for `id`.
    virtual void Init(UINT id) { id_ = id; }
    // Empties the table before the holder deletes it.
    virtual void Clear() {}
    UINT GetId() const { return id_; }

private:
    UINT id_ = 0;
};
class CModelTableEx : public CModelTable {};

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
};
class CAddinManagerEx : public CAddinManager {};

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
};
class CPrinterRestoreEx : public CPrinterRestore {};

class CInstallInfoIni {
public:
    CInstallInfoIni() = default;
    virtual ~CInstallInfoIni() = default;
};
class CInstallInfoIniEx : public CInstallInfoIni {};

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
};
class CDriverConfigEx : public CDriverConfig {};
