// The add-in data files as an earlier run left them in the restore folder:
// AddinInfofile.dat (ADDIN_FILE 0), AddinTransInfo.dat (1) or
// AddinPrnTransInfo.dat (2), read by every operation that reads it.
#include <cstdint>

#include "records/addin_manager.h"
#include "tests/fuzz/fuzz_app.h"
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

Services g_services;

constexpr const char* kFolder = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    fuzzsupport::UseAppComponents();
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
