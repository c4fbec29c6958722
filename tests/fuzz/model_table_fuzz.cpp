// Driver INF files read by the INF model table's parser: the driver set's own
// and every copy in Windows' INF folder, so any content may arrive.
#include <cstdint>

#include "core/app_access.h"
#include "core/property_store.h"
#include "records/model_table.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPropertyStoreEx store;
    static ScopedAppServices scope([] {
        AppServices app;
        app.propertyStore = &store;
        return app;
    }());
    // The first byte chooses the page-description filter, the rest is the file.
    const uint8_t choice = size > 0 ? data[0] : 0;
    store.SetProperty(u"PDL_TYPE", (choice & 1) ? u"PCL" : u"PS");
    store.SetProperty(u"INSTALLATION_SELECT", (choice & 2) ? u"2" : u"0");
    store.SetProperty(u"USBPCL", (choice & 4) ? u"2" : u"1");
    if (size > 0) {
        ++data;
        --size;
    }
    fuzzsupport::PutFile("C:\\Fuzz\\input.inf", data, size);

    CModelTableEx table;
    table.Init(1);
    if (table.LoadFolder(u"C:\\Fuzz", (choice & 8) ? u"Ordal" : nullptr, 0) != 1) return 0;
    const ModelLists& lists = table.GetCurrentLists();
    const INT_PTR count = lists.names.GetSize();
    if (lists.headers.GetSize() != count || lists.hardwareIds.GetSize() != count ||
        lists.firstData.GetSize() != count || lists.secondData.GetSize() != count)
        __builtin_trap();
    WCHAR path[MAX_PATH];
    WCHAR id[MAX_PATH];
    for (INT_PTR i = 0; i < count && i < 8; ++i) {
        int more = 1;
        for (int n = 0; n < 4 && more; ++n) {
            const CString name = lists.names[i];  // the look-up replaces the current lists
            if (table.FindModelWithCount(name.GetString(), path, &more) < 0) __builtin_trap();
            table.GetSelectedHardwareId(id);
        }
    }
    CStringArray models;
    table.GetRecordModels(models, 0, nullptr);
    return 0;
}
