// The component holder: creates, owns and hands out the twelve shared
// components of a run, and the driver INF model tables by numeric id.
#pragma once

#include <map>
#include <memory>

#include "app/records_services.h"
#include "core/firewall_exception.h"
#include "core/ini_settings.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "host/base/types.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/install_info_ini.h"
#include "records/model_table.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

class CComponentHolder {
public:
    CComponentHolder();
    virtual ~CComponentHolder();
    CComponentHolder(const CComponentHolder&) = delete;
    CComponentHolder& operator=(const CComponentHolder&) = delete;

    // 0, or 0x80010002 when a component cannot be made (the ones made stay).
    virtual DWORD CreateComponents();
    virtual DWORD ReleaseComponents();
    virtual CPrinterObjectListEx* GetPrinterObjectList();
    virtual CDriverSetInfoEx* GetDriverSetInfo();
    // The model table of an id, created and initialised on first use; never null.
    virtual CModelTableEx* GetModelTable(UINT id);
    // 1 when a table of that id existed and was released, else 0.
    virtual DWORD ReleaseModelTable(UINT id);
    virtual CFirewallExceptionEx* GetFirewall();
    virtual CAddinManagerEx* GetAddinManager();
    virtual CPropertyStoreEx* GetPropertyStore();
    virtual CSystemInfoEx* GetSystemInfo();
    virtual CSetupIniEx* GetSetupIni();
    virtual CRestoreModeIniEx* GetRestoreModeIni();
    virtual CPrinterRestoreEx* GetPrinterRestore();
    virtual CInstallInfoIniEx* GetInstallInfoIni();
    virtual CDriverConfigEx* GetDriverConfig();
    virtual CEnvIniDataEx* GetEnvIniData();
    // A new store reset to the defaults, for a holder made to report a start-up failure.
    virtual DWORD RecreatePropertyStore();
    // The services the holder gives the records objects it creates.
    CRecordsServices* GetRecordsServices() { return recordsServices_.get(); }

protected:
    CPrinterObjectListEx* printerList_ = nullptr;
    CDriverSetInfoEx* driverSetInfo_ = nullptr;
    std::map<UINT, CModelTableEx*> modelTables_;
    CFirewallExceptionEx* firewall_ = nullptr;
    CAddinManagerEx* addinManager_ = nullptr;
    CPropertyStoreEx* propertyStore_ = nullptr;
    CSystemInfoEx* systemInfo_ = nullptr;
    CSetupIniEx* setupIni_ = nullptr;
    CRestoreModeIniEx* restoreModeIni_ = nullptr;
    CPrinterRestoreEx* printerRestore_ = nullptr;
    CInstallInfoIniEx* installInfoIni_ = nullptr;
    CDriverConfigEx* driverConfig_ = nullptr;
    CEnvIniDataEx* envIniData_ = nullptr;
    // What the printer list and the driver-set information ask of the program.
    std::unique_ptr<CRecordsServices> recordsServices_;
};

class CComponentHolderEx : public CComponentHolder {};
