// INI and INF files read and changed through the profile functions
// (InsDrv.ini, Silent.ini, setup.ini and the driver set's INF files).
#include <cstdint>
#include <vector>

#include "host/fs/profile.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

namespace {

// The texts of a double-zero-terminated list.
std::vector<std::u16string> List(const std::vector<WCHAR>& buffer, DWORD length) {
    std::vector<std::u16string> items;
    for (DWORD at = 0; at < length && buffer[at] != 0;) {
        std::u16string item(&buffer[at]);
        at += static_cast<DWORD>(item.size()) + 1;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const WCHAR* kFile = u"C:\\Fuzz\\input.ini";
    fuzzsupport::PutFile("C:\\Fuzz\\input.ini", data, size);

    std::vector<WCHAR> names(8192), section(16384), value(512);
    const DWORD namesLength = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), kFile);
    size_t sections = 0;
    for (const std::u16string& name : List(names, namesLength)) {
        if (++sections > 16) break;
        const DWORD length =
            GetPrivateProfileSectionW(name.c_str(), section.data(), static_cast<DWORD>(section.size()), kFile);
        size_t keys = 0;
        for (const std::u16string& line : List(section, length)) {
            if (++keys > 32) break;
            const std::u16string key = line.substr(0, line.find(u'='));
            GetPrivateProfileStringW(name.c_str(), key.c_str(), u"", value.data(), static_cast<DWORD>(value.size()),
                                     kFile);
            GetPrivateProfileStringW(name.c_str(), key.c_str(), u"", value.data(), 3, kFile);
            GetPrivateProfileIntW(name.c_str(), key.c_str(), -1, kFile);
        }
        // The keys of a section in one buffer, and one too short for them.
        GetPrivateProfileStringW(name.c_str(), nullptr, u"", section.data(), static_cast<DWORD>(section.size()), kFile);
        GetPrivateProfileStringW(name.c_str(), nullptr, u"", value.data(), 5, kFile);
    }
    // A write keeps the rest of the file; the value written reads back.
    if (WritePrivateProfileStringW(u"Fuzz", u"Written", u"yes", kFile)) {
        GetPrivateProfileStringW(u"Fuzz", u"Written", u"", value.data(), static_cast<DWORD>(value.size()), kFile);
        if (std::u16string(value.data()) != u"yes") __builtin_trap();
    }
    WritePrivateProfileStringW(u"Fuzz", nullptr, nullptr, kFile);
    return 0;
}
