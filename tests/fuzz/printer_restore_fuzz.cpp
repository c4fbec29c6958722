// RST_PRN.dat, the printers an interrupted run saved, as the resume reads it
// back: the whole file checked, then the printers looked up.
#include <cstdint>

#include "records/printer_restore.h"
#include "tests/fuzz/fuzz_app.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    fuzzsupport::UseAppComponents();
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
