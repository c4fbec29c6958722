// The shared printer list as another process (an integrating installer, or a
// run before this one) left it in its named mapping: the header first, then
// the records of both lists, read and searched as the steps do.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/kernel/mapping.h"
#include "records/printer_object_list.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

constexpr const char16_t* kName = u"Local\\FuzzPrinterList";

class Services : public PrinterListServices {
public:
    std::u16string GetProperty(const char16_t*) override { return kName; }
    void SetProperty(const char16_t*, const std::u16string&) override {}
    INT GetDriverVersionNumber() override { return 3; }
    void ReportError(DWORD, const std::u16string&) override {}
};

BYTE* g_view = nullptr;
size_t g_written = 0;  // bytes of each list's area the last input filled

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(printerlist::kInitialSize), kName);
    if (mapping == nullptr) __builtin_trap();
    g_view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, printerlist::kInitialSize));
    if (g_view == nullptr) __builtin_trap();
    return 0;  // the mapping stays open for the whole run
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace printerlist;
    // The header from the input's first bytes; the rest fills the start of both lists.
    std::memset(g_view, 0, kHeaderSize);
    std::memset(g_view + kInstallListOffset, 0, g_written);
    std::memset(g_view + kExistingListOffset, 0, g_written);
    std::memcpy(g_view, data, std::min(size, kHeaderSize));
    const size_t rest = size > kHeaderSize ? std::min(size - kHeaderSize, 3 * kRecordSize) : 0;
    if (rest != 0) {
        std::memcpy(g_view + kInstallListOffset, data + kHeaderSize, rest);
        std::memcpy(g_view + kExistingListOffset, data + kHeaderSize, rest);
    }
    g_written = rest;

    Services services;
    CPrinterObjectList list;
    list.SetServices(&services);
    if (list.OpenPrinterObjectList() != 0) return 0;
    list.GetInstallCount();
    list.GetExistingCount();
    for (INT i = -1; i < 4; ++i) {
        list.GetInstallRecord(i);
        list.GetExistingRecord(i);
    }
    // The searches, each walked to its end.
    int steps = 0;
    for (PrinterListRecord* r = list.FindFirstByDriver(u"Ordal LP 1200 PCL6"); r && steps < 1000;
         r = list.FindNextByDriver())
        ++steps;
    for (INT proc : {1, 2, 3}) {
        steps = 0;
        for (PrinterListRecord* r = list.FindFirstPrinterObject(proc); r && steps < 1000;
             r = list.FindNextPrinterObject())
            ++steps;
    }
    list.FindFirstByKindAndDriver(1, u"Ordal LP 1200 PCL6");
    list.FindFirstExistingByDriver(u"");
    list.GetMatchCount();
    list.FindExistingByKind(0, 1);
    list.FindInstallByDriver(0, u"Ordal LP 1200 PCL6");
    list.FindExistingByKindAndDriver(0, u"Ordal LP 1200 PCL6", 2);
    list.FindExistingByDriver(0, u"A");
    list.IsDriverInInstallList(u"Ordal LP 1200 PCL6");
    list.HasPendingPrinterObjects();
    list.SetCurrentIndex(0);
    list.SetCurrentProc(2);
    // A printer added to the install list (its record cleared again for the next input).
    const INT added = list.GetInstallCount();
    list.AddPrinterObject(0, u"Ordal LP 1200 PCL6", u"Ordal", u"LPT1:", -1, u"", nullptr, 0, 0, u"1.0", 0, 0, 0);
    list.ClosePrinterObjectList();
    if (added >= 0 && added < kInstallCapacity)
        std::memset(g_view + kInstallListOffset + static_cast<size_t>(added) * kRecordSize, 0, kRecordSize);
    return 0;
}
