// The installer library's two cache files in the work folder, as a later start
// reads them back: the first byte chooses the file (even: the file lists, odd:
// the model strings), the rest is its content. What was read is used as the
// clean-up uses it, written back and read again.
#include <cstdint>

#include "spooler/inscmn_lib.h"
#include "spooler/spooler_access.h"
#include "tests/fuzz/fuzz_app.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    fuzzsupport::UseAppComponents();
    SetSpoolerProperty(u"TEMPPATH", u"C:\\Work\\");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool lists = (data[0] & 1) == 0;
    fuzzsupport::PutFile(lists ? "C:\\Work\\InsCmnFileList.dat" : "C:\\Work\\InsCmnModelStr.dat", data + 1, size - 1);
    CInsCmnLib lib;
    if (lists) {
        if (lib.LoadFileListCache() != 0) return 0;
        CStringArray names;
        lib.ListCachedEntries(&names);
        for (INT_PTR i = 0; i < names.GetSize(); ++i) (void)names.GetAt(i).GetLength();
        DWORD count = 0;
        InsCmnFileItem* items = nullptr;
        lib.LookupCache(u"", u"", &count, &items);
    } else {
        if (lib.LoadModelStringCache() != 0) return 0;
        if (lib.SaveModelStringCache() == 0 && lib.LoadModelStringCache() != 0) __builtin_trap();  // its own file reads back
    }
    return 0;
}
