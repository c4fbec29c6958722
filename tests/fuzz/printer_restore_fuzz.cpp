// RST_PRN.dat, the printers an interrupted run saved, as the resume reads it
// back: the whole file checked, then the printers looked up.
#include <cstdint>
#include <memory>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "records/printer_restore.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

std::unique_ptr<CPropertyStoreEx> g_store;
std::unique_ptr<CCommonUtilEx> g_util;
std::unique_ptr<CSystemInfoEx> g_system;
std::unique_ptr<ScopedAppServices> g_scope;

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
    g_store->SetProperty(u"INSTALLERVERSION", u"2.10");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::PutFile("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_PRN.dat", data, size);
    CPrinterRestoreEx restore;
    restore.InitRestoreFilePaths();
    if (restore.ReadPrinterDataFile() != 0) return 0;
    for (const char16_t* name : {u"A", u"Office A", u"B", u""}) {
        if (const PrinterRestoreRecord* record = restore.LookupSavedPrinter(name)) {
            if (const DEVMODEW* devMode = record->DevMode()) (void)devMode->dmDriverVersion;
        }
    }
    restore.ClearRecords();
    return 0;
}
