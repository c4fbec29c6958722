// BackupUpdFileInfo.ini as an earlier run (or another hand) left it: a resumed
// run reloads its entries and copies the files they name back.
#include <cstdint>
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "core/win.h"
#include "records/driver_config.h"
#include "records/printer_object_list.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/support/mapping_list_services.h"

namespace {

// The config sees a resumed run, the shared printer list, an empty driver file set folder and
// version 3.
class Services : public DriverConfigServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return list; }
    CDriverSetInfo* GetDriverSetInfo() override { return nullptr; }
    CPrinterRestore* GetPrinterRestore() override { return nullptr; }
    DWORD ReadDriverFileSets(LPWSTR folder) override {
        // An empty string: no driver file set folder is given.
        folder[0] = 0;
        return 0;
    }
    std::u16string GetPrinterDriverDirectory() override { return u"C:\\Fuzz\\drivers"; }
    INT IsResumeMode() override { return 1; }
    INT IsModelOutsideDriverSet(const std::u16string&) override { return 1; }
    INT MatchDriverNames(LPCWSTR) override { return 1; }
    DWORD GetInfModelNames(LPCWSTR, CStringArray&) override { return 0; }
    INT GetDriverVersionNumber() override { return 3; }
    std::u16string GetDriversRegistryKey() override { return u""; }
    CPrinterObjectList* list = nullptr;
};

// '=' is the ini separator between key and value, so these names test entries whose key itself
// holds it.
const char16_t* const kPrinters[] = {u"P1", u"A=B", u"A!B", u"Other"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the store, services and printer list are built once and shared by every input.
    static CPropertyStoreEx store;
    static CCommonUtilEx util;
    static CSystemInfoEx system;
    static ScopedAppServices scope([] {
        AppServices app;
        app.propertyStore = &store;
        app.commonUtil = &util;
        app.systemInfo = &system;
        app.runMode = 1;
        return app;
    }());
    static testsupport::MappingListServices listServices{u"FUZZ_BACKUP_LIST"};
    static CPrinterObjectListEx list;
    static Services services;
    // Runs once: standard properties, PRODUCT "ORDAL" (the folder name under InstRestore), and
    // four existing printer records, each with current proc 3.
    static bool ready = [] {
        system.InitStandardProperties();
        store.SetProperty(u"PRODUCT", u"ORDAL");
        list.SetServices(&listServices);
        list.OpenPrinterObjectList();
        for (const char16_t* printer : kPrinters) {
            list.AddPrinterObject(1, u"Ordal Driver", printer, u"LPT1:", 3, u"", nullptr, 0, 0, u"1.0", 0, 0, 0);
            list.GetExistingRecord(list.GetExistingCount() - 1);
            list.SetCurrentProc(3);
        }
        services.list = &list;
        return true;
    }();
    (void)ready;

    // A fresh config for each input, so no backup map carries over.
    CDriverConfigEx config;
    config.SetServices(&services);
    config.ReadCustomizationCode();
    const std::u16string folder = config.GetBackupFolder();
    // The harness expects a backup folder; an empty one stops the run.
    if (folder.empty()) __builtin_trap();
    // The input becomes the list, and a one-byte ORDCFG.DAT sits next to it. PutFile's new
    // timestamp makes cached readers read it again.
    fuzzsupport::PutFile("C:\\Program Files\\Ordal\\InstRestore\\ORDAL\\3\\BackupUpdFileInfo.ini", data, size);
    fuzzsupport::PutFile("C:\\Program Files\\Ordal\\InstRestore\\ORDAL\\3\\ORDCFG.DAT",
                         reinterpret_cast<const uint8_t*>("x"), 1);
    config.PrepareUpdateFileBackup();
    // Every entry taken names a file of the backup folder.
    for (const auto& [printer, path] : config.GetBackupMap())
        if (!config.IsBackupPath(path)) __builtin_trap();
    // Restores each printer's file from whatever entries survived, then clears the backup folder.
    for (const char16_t* printer : kPrinters) config.RestorePrinterUpdateFile(u"Ordal Driver", printer);
    config.CleanUpBackupFolder();
    return 0;
}
