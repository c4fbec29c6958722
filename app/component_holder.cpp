/*
 * Creates, owns and frees the run's shared components, plus model tables kept in a map by numeric
 * id. CreateComponents makes them in a fixed order and hands the records objects the holder's
 * records services. On a failure it stops and keeps what it made, leaving the rest to
 * ReleaseComponents, which the destructor also runs. Pointers are nulled after every delete, so a
 * release does no harm after a partial create or a second time.
 */
#include "app/component_holder.h"

#include <new>

#include "app/installer_app.h"
#include "core/status.h"

namespace {

// Makes one component; false (with error number 2) when it cannot be made.
template <class T>
bool Make(T*& member) {
    // Nothrow new still lets a throwing constructor escape, hence the catch; either way a failure
    // leaves the member null and sets the error number.
    try {
        member = new (std::nothrow) T();
    } catch (...) {
        member = nullptr;
    }
    if (member == nullptr) {
        g_LastInstallError = ErrOutOfMemory;
        return false;
    }
    return true;
}

template <class T>
void Drop(T*& member) {
    delete member;
    member = nullptr;
}

}  // namespace

CComponentHolder::CComponentHolder() : recordsServices_(std::make_unique<CRecordsServices>(this)) {}

CComponentHolder::~CComponentHolder() { ReleaseComponents(); }

DWORD CComponentHolder::CreateComponents() {
    // Each of the first three components is tried even after one fails, with ok gathering the
    // outcome, before the first failure return.
    bool ok = Make(printerList_);
    if (ok) printerList_->SetServices(recordsServices_.get());
    if (Make(propertyStore_)) {
        propertyStore_->ResetToDefaults();
    } else {
        ok = false;
    }
    if (Make(driverSetInfo_)) {
        driverSetInfo_->SetServices(recordsServices_.get());
    } else {
        ok = false;
    }
    modelTables_.clear();
    if (!ok) return Fail(ErrOutOfMemory);

    if (!Make(firewall_)) return Fail(ErrOutOfMemory);
    if (!Make(systemInfo_)) return Fail(ErrOutOfMemory);
    // A throw from initialisation is reported as out of memory too.
    try {
        systemInfo_->InitStandardProperties();
    } catch (...) {
        return Fail(ErrOutOfMemory);
    }
    if (!Make(addinManager_)) return Fail(ErrOutOfMemory);
    addinManager_->SetServices(recordsServices_.get());
    if (!Make(setupIni_)) return Fail(ErrOutOfMemory);
    if (CInstallerApp* app = GetInstallerApp()) setupIni_->SetIniPath(app->GetAppText());
    if (!Make(restoreModeIni_)) return Fail(ErrOutOfMemory);
    if (!Make(printerRestore_)) return Fail(ErrOutOfMemory);
    printerRestore_->SetServices(recordsServices_.get());
    if (!Make(installInfoIni_)) return Fail(ErrOutOfMemory);
    if (!Make(driverConfig_)) return Fail(ErrOutOfMemory);
    driverConfig_->SetServices(recordsServices_.get());
    if (!Make(envIniData_)) return Fail(ErrOutOfMemory);
    return 0;
}

DWORD CComponentHolder::ReleaseComponents() {
    Drop(printerList_);
    Drop(propertyStore_);
    Drop(driverSetInfo_);
    for (auto& [id, table] : modelTables_) delete table;
    modelTables_.clear();
    Drop(firewall_);
    // The list and the records are cleared before their objects go; the null checks cover a
    // release that follows a partial create.
    if (addinManager_) addinManager_->ClearList();
    Drop(addinManager_);
    if (systemInfo_) systemInfo_->Reserved();
    Drop(systemInfo_);
    Drop(setupIni_);
    Drop(restoreModeIni_);
    if (printerRestore_) printerRestore_->ClearRecords();
    Drop(printerRestore_);
    Drop(installInfoIni_);
    Drop(driverConfig_);
    Drop(envIniData_);
    return 0;
}

CPrinterObjectListEx* CComponentHolder::GetPrinterObjectList() { return printerList_; }
CDriverSetInfoEx* CComponentHolder::GetDriverSetInfo() { return driverSetInfo_; }
CFirewallExceptionEx* CComponentHolder::GetFirewall() { return firewall_; }
CAddinManagerEx* CComponentHolder::GetAddinManager() { return addinManager_; }
CPropertyStoreEx* CComponentHolder::GetPropertyStore() { return propertyStore_; }
CSystemInfoEx* CComponentHolder::GetSystemInfo() { return systemInfo_; }
CSetupIniEx* CComponentHolder::GetSetupIni() { return setupIni_; }
CRestoreModeIniEx* CComponentHolder::GetRestoreModeIni() { return restoreModeIni_; }
CPrinterRestoreEx* CComponentHolder::GetPrinterRestore() { return printerRestore_; }
CInstallInfoIniEx* CComponentHolder::GetInstallInfoIni() { return installInfoIni_; }
CDriverConfigEx* CComponentHolder::GetDriverConfig() { return driverConfig_; }
CEnvIniDataEx* CComponentHolder::GetEnvIniData() { return envIniData_; }

CModelTableEx* CComponentHolder::GetModelTable(UINT id) {
    auto it = modelTables_.find(id);
    if (it != modelTables_.end()) return it->second;
    // A missing id gets a new table registered before Init runs, so calling with id 5 twice
    // returns the same table; a failed new leaves the map unchanged.
    auto* table = new CModelTableEx();  // out of memory is raised to the caller
    modelTables_[id] = table;
    table->Init(id);
    return table;
}

// Returns 1 only on the call that frees the table; a repeated call for the same id returns 0.
DWORD CComponentHolder::ReleaseModelTable(UINT id) {
    auto it = modelTables_.find(id);
    if (it == modelTables_.end()) return 0;
    it->second->Clear();
    delete it->second;
    modelTables_.erase(it);
    return 1;
}

DWORD CComponentHolder::RecreatePropertyStore() {
    // The old store goes first, so a failed allocation leaves null behind rather than a stale
    // store.
    Drop(propertyStore_);
    if (!Make(propertyStore_)) return Fail(ErrOutOfMemory);
    propertyStore_->ResetToDefaults();
    return 0;
}
