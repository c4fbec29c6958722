// The add-in data files as an earlier run left them in the restore folder:
// AddinInfofile.dat (ADDIN_FILE 0), AddinTransInfo.dat (1) or
// AddinPrnTransInfo.dat (2), read by every operation that reads it.
#include <cstdint>
#include <memory>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "records/addin_manager.h"
#include "tests/fuzz/fuzz_machine.h"

#ifndef ADDIN_FILE
#define ADDIN_FILE 0
#endif

namespace {

// A driver folder that does not exist: nothing is copied or counted.
class Services : public AddinServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return nullptr; }
    CDriverSetInfo* GetDriverSetInfo() override { return nullptr; }
    std::u16string GetPrinterDriverDirectory() override { return u"C:\\FuzzDrivers"; }
    std::u16string GetDriversRegistryKey() override { return u"System\\FuzzDrivers"; }
    DWORD ShowAddinWarningList() override { return 0; }
};

std::unique_ptr<CPropertyStoreEx> g_store;
std::unique_ptr<CCommonUtilEx> g_util;
std::unique_ptr<CSystemInfoEx> g_system;
std::unique_ptr<ScopedAppServices> g_scope;
Services g_services;

constexpr const char* kFolder = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    g_store = std::make_unique<CPropertyStoreEx>();
    g_util = std::make_unique<CCommonUtilEx>();
    g_system = std::make_unique<CSystemInfoEx>();
    g_store->ResetToDefaults();
    AppServices app;
    app.propertyStore = g_store.get();
    app.commonUtil = g_util.get();
    app.systemInfo = g_system.get();
    app.runMode = 1;
    g_scope = std::make_unique<ScopedAppServices>(app);
    g_system->InitStandardProperties();
    g_store->SetProperty(u"PRODUCT", u"ORDAL_PCL6");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[] = {"AddinInfofile.dat", "AddinTransInfo.dat", "AddinPrnTransInfo.dat"};
    fuzzsupport::PutFile(std::string(kFolder) + names[ADDIN_FILE], data, size);
    CAddinManagerEx addins;
    addins.SetServices(&g_services);
    if (addins.Init() != 0) __builtin_trap();
#if ADDIN_FILE == 0
    AddinInfoMap map;
    addins.ReadAddinInfoFile(map);
    addins.SetAddinExistProperties();
    addins.PrinterHasAddins(u"Fuzz");
    addins.CollectAddinFiles(3, u"Drv A");
    addins.CleanupAddinFiles();
#elif ADDIN_FILE == 1
    AddinTransMap map;
    addins.ReadTransInfo(map);
    addins.GetAddinFilesSize(3);
#else
    AddinRegValueList values;
    for (const char16_t* printer : {u"A", u"\\\\srv\\A", u""}) addins.ReadPrnTransInfo(printer, values);
    addins.WritePrinterAddinValues(u"A");
#endif
    return 0;
}
