// What the installation records need from the rest of the program, answered
// from the application's components: the property store, the system
// information, the message service, the trace log and the process-wide error
// number. The component holder owns one and hands it to the shared printer list,
// the driver-set information, the printer restore data, the add-in manager and
// the installed-driver configuration when it creates them.
#pragma once

#include <string>

#include "host/base/types.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

class CComponentHolder;

class CRecordsServices : public PrinterListServices,
                         public DriverSetServices,
                         public PrinterRestoreServices,
                         public AddinServices,
                         public DriverConfigServices {
public:
    explicit CRecordsServices(CComponentHolder* holder) : holder_(holder) {}

    // Both lists of services.
    std::u16string GetProperty(const char16_t* name) override;
    INT GetDriverVersionNumber() override;

    // The shared printer list.
    void SetProperty(const char16_t* name, const std::u16string& value) override;
    void ReportError(DWORD errorNumber, const std::u16string& text) override;

    // The driver-set information.
    std::u16string GetInstTempFolder() override;
    INT GetVersion9x() override;
    INT GetVersionNt() override;
    INT IsX86() override;
    std::u16string AppendEnvironmentSuffix(const std::u16string& base) override;
    INT IsModelInDriverSet(const std::u16string& model, INT driverVersion, INT forRunningSystem) override;
    INT IsModelInVariantDriverSet(const std::u16string& model, INT driverVersion, INT forRunningSystem) override;
    INT IsModelOutsideDriverSet(const std::u16string& model) override;
    INT GetDriverConfigState() override;
    INT MatchConfigValue(const std::u16string& model) override;
    void ShowMessage(UINT number, const std::u16string& argument) override;

    // The restore data.
    CPrinterObjectList* GetPrinterObjectList() override;
    CInstallInfoIni* GetInstallInfoIni() override;
    CDriverSetInfo* GetDriverSetInfo() override;
    CDriverConfig* GetDriverConfig() override;
    CAddinManager* GetAddinManager() override;
    DWORD GetPrinterSaveInfo(LPCWSTR printerName, PrinterSaveInfo** info) override;
    void FreePrinterSaveInfo(PrinterSaveInfo* info) override;
    DWORD SetApplySavedSettings(DWORD apply) override;
    DWORD AddPrinterFromSaveInfo(LPCWSTR printerName, PrinterSaveInfo* info) override;
    void CollectNamesInUse(INT leaveOut, std::vector<std::u16string>& names) override;
    DWORD GetDriverEnvironments(LPCWSTR driverName, DWORD* installed, DWORD* running) override;

    // The add-ins.
    std::u16string GetPrinterDriverDirectory() override;
    std::u16string GetDriversRegistryKey() override;
    DWORD ShowAddinWarningList() override;

    // The installed-driver configuration (with the two answers above).
    CPrinterRestore* GetPrinterRestore() override;
    DWORD ReadDriverFileSets(LPWSTR folder) override;
    INT IsResumeMode() override;
    INT MatchDriverNames(LPCWSTR driverName) override;
    DWORD GetInfModelNames(LPCWSTR infPath, CStringArray& names) override;

private:
    CComponentHolder* holder_;
};
