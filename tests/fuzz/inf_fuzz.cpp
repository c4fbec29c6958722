// INF files read through the Setup API (the driver set's printer INF files
// and the system's INF folder).
#include <cstdint>
#include <vector>

#include "host/fs/profile.h"
#include "host/setupapi/setupapi.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const WCHAR* kFile = u"C:\\Fuzz\\input.inf";
    fuzzsupport::PutFile("C:\\Fuzz\\input.inf", data, size);

    UINT errorLine = 0;
    // Both null and INVALID_HANDLE_VALUE count as failure; only an opened file is read further.
    HINF inf = SetupOpenInfFileW(kFile, nullptr, INF_STYLE_WIN4, &errorLine);
    if (inf == nullptr || inf == reinterpret_cast<HINF>(-1)) return 0;

    // The sections the file names, read line by line and field by field.
    std::vector<WCHAR> names(8192);
    // The profile API returns the names as zero-separated strings in one buffer.
    const DWORD namesLength = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), kFile);
    std::vector<std::u16string> sections = {u"Version", u"Manufacturer", u"Strings", u"SourceDisksFiles"};
    // Stops at the returned length, at an empty name or at 24 sections, which is the four fixed
    // names plus up to 20 from the file. Each step moves past a name and its zero.
    for (DWORD at = 0; at < namesLength && names[at] != 0 && sections.size() < 24;) {
        sections.emplace_back(&names[at]);
        at += static_cast<DWORD>(sections.back().size()) + 1;
    }
    std::vector<WCHAR> buffer(4096);
    for (const std::u16string& section : sections) {
        SetupGetLineCountW(inf, section.c_str());
        INFCONTEXT context{};
        if (!SetupFindFirstLineW(inf, section.c_str(), nullptr, &context)) continue;
        int lines = 0;
        do {
            const DWORD fields = SetupGetFieldCount(&context);
            // Field 0 is the key, and fields + 1 reads one past the last field. The loop never
            // goes beyond 16.
            for (DWORD field = 0; field <= fields + 1 && field < 16; ++field) {
                DWORD required = 0;
                SetupGetStringFieldW(&context, field, buffer.data(), static_cast<DWORD>(buffer.size()), &required);
                // Sizes 2, 3 and 4 give buffers too small for most values. Null with 0 asks only
                // for the required size.
                SetupGetStringFieldW(&context, field, buffer.data(), 2, &required);
                SetupGetStringFieldW(&context, field, nullptr, 0, &required);
                INT number = 0;
                SetupGetIntField(&context, field, &number);
                SetupGetMultiSzFieldW(&context, field, buffer.data(), static_cast<DWORD>(buffer.size()), &required);
                SetupGetMultiSzFieldW(&context, field, buffer.data(), 3, &required);
            }
            DWORD required = 0;
            SetupGetLineTextW(&context, nullptr, nullptr, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()),
                              &required);
            SetupGetLineTextW(&context, nullptr, nullptr, nullptr, buffer.data(), 4, &required);
            INFCONTEXT match{};
            // Searches from the current line for the key "Include".
            SetupFindNextMatchLineW(&context, u"Include", &match);
        } while (++lines < 64 && SetupFindNextLine(&context, &context));
        INFCONTEXT indexed{};
        // Index 1 asks for the second line, and the next call asks for the first line keyed
        // DriverVer.
        SetupGetLineByIndexW(inf, section.c_str(), 1, &indexed);
        SetupFindFirstLineW(inf, section.c_str(), u"DriverVer", &indexed);
    }
    SetupCloseInfFile(inf);
    return 0;
}
