// Interim: the installation-records classes that the component holder creates,
// with only what the start-up and the property store call of them. The records
// library replaces this file with the full classes (the shared printer list and
// the driver-set information are in already).
#pragma once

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
};
class CAddinManagerEx : public CAddinManager {};

class CPrinterRestore {
public:
    CPrinterRestore() = default;
    virtual ~CPrinterRestore() = default;
    virtual void ClearRecords() {}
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
};
class CDriverConfigEx : public CDriverConfig {};
