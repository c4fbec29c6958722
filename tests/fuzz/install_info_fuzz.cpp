// RST_LIST.ini, the install information an interrupted run left, as the resume
// reads it back: the seal and the header checked, each printer section restored
// into the shared printer list against this machine, and the driver lists read.
#include <cstdint>
#include <string>
#include <vector>

#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/install_info_ini.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "tests/fuzz/fuzz_app.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/support/mapping_list_services.h"

namespace {

// The layers above: no printer descriptions, two names in use.
class Services : public PrinterRestoreServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return &list; }
    CInstallInfoIni* GetInstallInfoIni() override { return &ini; }
    CDriverSetInfo* GetDriverSetInfo() override { return &driverSet; }
    CDriverConfig* GetDriverConfig() override { return &config; }
    CAddinManager* GetAddinManager() override { return &addins; }
    DWORD GetPrinterSaveInfo(LPCWSTR, PrinterSaveInfo**) override { return 0x80010063u; }
    void FreePrinterSaveInfo(PrinterSaveInfo*) override {}
    DWORD SetApplySavedSettings(DWORD) override { return 0; }
    DWORD AddPrinterFromSaveInfo(LPCWSTR, PrinterSaveInfo*) override { return 0; }
    void CollectNamesInUse(INT, std::vector<std::u16string>& names) override { names = {u"Office", u"OFFA"}; }
    DWORD GetDriverEnvironments(LPCWSTR, DWORD* installed, DWORD* running) override {
        *installed = *running = 32;
        return 0;
    }

    testsupport::MappingListServices listServices{u"Local\\FuzzInstallInfoList"};
    CPrinterObjectListEx list;
    CInstallInfoIniEx ini;
    CDriverSetInfoEx driverSet;
    CDriverConfigEx config;
    CAddinManagerEx addins;
};

Services* g_services = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    fuzzsupport::UseAppComponents();
    g_services = new Services();  // kept for the whole run, with its list open
    g_services->list.SetServices(&g_services->listServices);
    if (g_services->list.OpenPrinterObjectList() != 0) __builtin_trap();
    g_services->driverSet.SetRestoreInstall(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::PutFile("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini", data, size);
    CPrinterObjectList& list = g_services->list;
    list.ClearList(0);
    list.ClearList(1);
    CPrinterRestoreEx restore;
    restore.SetServices(g_services);
    restore.InitRestoreFilePaths();
    // The file as it came (its seal seldom holds), then sealed, so that the
    // reading behind the seal sees every input too.
    restore.IsResumable();
    restore.LoadInstallInfo();
    list.ClearList(0);
    list.ClearList(1);
    g_services->ini.Seal();
    restore.IsResumable();
    restore.IsSameRunMode();
    INT status = 0;
    restore.GetInstallStatus(&status);
    CPrinterRestore::DriverMap drivers;
    restore.GetDeletedDriverMap(drivers);
    restore.GetAddedDriverMap(drivers);
    restore.LoadInstallInfo();
    for (INT i = 0; i < list.GetInstallCount(); ++i) list.GetInstallRecord(i);
    for (INT i = 0; i < list.GetExistingCount(); ++i) list.GetExistingRecord(i);
    return 0;
}
