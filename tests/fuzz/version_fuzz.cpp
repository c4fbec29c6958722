// Version resources of the files a run compares (driver files, the
// uninstaller, the companion products' programs), read through the version
// API, and the versions the same bytes state as a GPD and as the module's
// version file (another party's text files a run compares with the set's).
#include <cstdint>
#include <vector>

#include "core/stated_version.h"
#include "host/fs/version.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const WCHAR* kFile = u"C:\\Fuzz\\input.dll";
    fuzzsupport::PutFile("C:\\Fuzz\\input.dll", data, size);
    fuzzsupport::PutFile("C:\\Fuzz\\input.gpd", data, size);
    fuzzsupport::PutFile("C:\\Fuzz\\input.ini", data, size);
    const StatedVersion gpd = StatedVersionOf(u"C:\\Fuzz\\input.gpd"), module = StatedVersionOf(u"C:\\Fuzz\\input.ini");
    CompareStatedVersions(gpd, module);
    CompareStatedVersions(StatedVersionOf(kFile), gpd);
    (void)gpd.Text();
    (void)module.Text();
    DWORD handle = 0;
    const DWORD length = GetFileVersionInfoSizeW(kFile, &handle);
    if (length == 0 || length > (1u << 24)) return 0;
    std::vector<BYTE> block(length);
    if (!GetFileVersionInfoW(kFile, 0, length, block.data())) return 0;
    for (const WCHAR* query : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904B0\\FileVersion",
                               u"\\StringFileInfo\\040904E4\\ProductName", u"\\StringFileInfo\\041104B0\\FileVersion",
                               u"\\StringFileInfo", u"\\StringFileInfo\\\\", u""}) {
        void* value = nullptr;
        UINT valueLength = 0;
        VerQueryValueW(block.data(), query, &value, &valueLength);
    }
    // The translation the file names, as the version checks read its strings.
    void* translation = nullptr;
    UINT translationLength = 0;
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &translationLength) &&
        translationLength >= 4) {
        const auto* ids = static_cast<const BYTE*>(translation);
        char16_t query[64];
        const char16_t* digits = u"0123456789ABCDEF";
        const unsigned language = ids[0] | ids[1] << 8, codePage = ids[2] | ids[3] << 8;
        std::u16string text = u"\\StringFileInfo\\";
        for (int shift = 12; shift >= 0; shift -= 4) text += digits[(language >> shift) & 15];
        for (int shift = 12; shift >= 0; shift -= 4) text += digits[(codePage >> shift) & 15];
        text += u"\\FileVersion";
        std::copy(text.begin(), text.end(), query);
        query[text.size()] = 0;
        void* value = nullptr;
        UINT valueLength = 0;
        VerQueryValueW(block.data(), query, &value, &valueLength);
    }
    return 0;
}
