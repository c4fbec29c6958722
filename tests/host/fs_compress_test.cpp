// Compressed files and cabinets: SZDD, MSZIP and stored cabinets, plain files.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/fs/compress.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace fs_compress_test {

using namespace testsupport;
using host::U8;

// Builds 3000 characters by cycling the 26-character text, each raised by i/997. The raise is 0
// for the first 997, then 1 and 2, and 3 for the last nine (i 2991 to 2999). For i = 1000 the
// character is text[12] + 1.
const std::string kPayload = [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += static_cast<char>("Ordal printer driver data "[i % 26] + (i / 997));
    return s;
}();

// gcab from PATH (scripts/deps installs it); empty when missing.
std::string Gcab() { return ProgramOnPath("gcab"); }
// Tests that need gcab skip when it is not found.
bool HaveGcab() { return !Gcab().empty(); }

class FsCompressTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Every test starts with the payload stored both plain and SZDD-compressed. The 'l' is the
        // character that replaces the final underscore on expansion.
        WriteFile(M().Linux("C:\\src\\plain.dll"), kPayload);
        WriteFile(M().Linux("C:\\src\\ordpcl6.dl_"), pegen::SzddCompress(kPayload, 'l'));
    }
    // A cabinet made by gcab from files of the machine (zip: MSZIP, else stored).
    void MakeCab(const std::string& cab, const std::vector<std::string>& files, bool zip) {
        // Runs gcab on the host paths of the cabinet and its files; -z selects MSZIP, otherwise
        // files are stored. A non-zero exit fails the test and prints gcab's error output.
        std::vector<std::string> argv{Gcab(), "-c", "-n"};
        if (zip) argv.push_back("-z");
        argv.push_back(M().Linux(cab).string());
        for (const auto& f : files) argv.push_back(M().Linux(f).string());
        auto r = testsupport::Run(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

TEST_F(FsCompressTest, CompressionInfo) {
    if (!HaveGcab()) GTEST_SKIP() << "gcab is not installed (scripts/deps)";
    WriteFile(M().Linux("C:\\src\\a.icc"), "colour profile");
    MakeCab("C:\\src\\zip.cab", {"C:\\src\\plain.dll"}, true);
    MakeCab("C:\\src\\stored.cab", {"C:\\src\\a.icc"}, false);
    struct Case {
        const char16_t* file;
        UINT type;
        DWORD target;
    };
    // The names differ in case from the files written. Each kind reports the uncompressed size as
    // its target: 3000 bytes of payload, or 14 for "colour profile".
    const Case cases[] = {
        {u"C:\\src\\PLAIN.DLL", FILE_COMPRESSION_NONE, static_cast<DWORD>(kPayload.size())},
        {u"C:\\src\\ordpcl6.DL_", FILE_COMPRESSION_WINLZA, static_cast<DWORD>(kPayload.size())},
        {u"C:\\src\\zip.cab", FILE_COMPRESSION_MSZIP, static_cast<DWORD>(kPayload.size())},
        {u"C:\\src\\stored.cab", FILE_COMPRESSION_NTCAB, 14},
    };
    for (const auto& c : cases) {
        WCHAR actual[MAX_PATH];
        DWORD required = 0, source = 0, target = 0;
        UINT type = 99;
        ASSERT_TRUE(SetupGetFileCompressionInfoExW(c.file, actual, MAX_PATH, &required, &source, &target, &type))
            << U8(c.file);
        EXPECT_EQ(type, c.type) << U8(c.file);
        EXPECT_EQ(target, c.target) << U8(c.file);
        // The name written back is the one passed in, and required counts it plus its terminator.
        EXPECT_EQ(U8(actual), U8(c.file));
        EXPECT_EQ(required, std::char_traits<char16_t>::length(c.file) + 1);
        LPWSTR name = nullptr;
        // The non-Ex form allocates the name, which the caller frees with LocalFree.
        ASSERT_EQ(SetupGetFileCompressionInfoW(c.file, &name, &source, &target, &type), NO_ERROR);
        EXPECT_EQ(U8(name), U8(c.file));
        EXPECT_EQ(type, c.type);
        LocalFree(name);
    }
    DWORD s, t;
    UINT type;
    LPWSTR name = nullptr;
    // SetUp does not write none.dl_, so the lookup fails with a return code and name stays null.
    EXPECT_EQ(SetupGetFileCompressionInfoW(u"C:\\src\\none.dl_", &name, &s, &t, &type), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(name, nullptr);
    // The Ex form reports failure through the last error instead.
    EXPECT_FALSE(SetupGetFileCompressionInfoExW(u"C:\\none\\x.dl_", nullptr, 0, nullptr, &s, &t, &type));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WCHAR small[4];
    DWORD required = 0;
    EXPECT_FALSE(SetupGetFileCompressionInfoExW(u"C:\\src\\plain.dll", small, 4, &required, &s, &t, &type));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // "C:\src\plain.dll" is 16 characters, so a 4-character buffer fails and required is 17.
    EXPECT_EQ(required, 17u);
}

// The expanded name: the SZDD header's character in place of the final "_",
// in the case of the name's letters; other files keep their names.
TEST_F(FsCompressTest, ExpandedNames) {
    WriteFile(M().Linux("C:\\src\\ORDRES.DL_"), pegen::SzddCompress(kPayload, 'l'));
    // A header character of 0 leaves the name unexpanded.
    WriteFile(M().Linux("C:\\src\\none.dl_"), pegen::SzddCompress(kPayload, 0));
    struct Case {
        const char16_t* source;
        INT result;
        const char16_t* expanded;
    } cases[] = {
        {u"C:\\src\\ordpcl6.dl_", 1, u"C:\\src\\ordpcl6.dll"},
        {u"C:\\src\\ORDRES.DL_", 1, u"C:\\src\\ORDRES.DLL"},
        {u"C:\\src\\none.dl_", 1, u"C:\\src\\none.dl_"},
        {u"C:\\src\\plain.dll", 1, u"C:\\src\\plain.dll"},
        {u"C:\\src\\missing.dl_", -1, u""},
    };
    for (const auto& c : cases) {
        WCHAR source[MAX_PATH] = {}, expanded[MAX_PATH] = {};
        // Copies at most MAX_PATH - 1 characters into a zeroed buffer, so the terminator survives.
        std::u16string(c.source).copy(source, MAX_PATH - 1);
        // ORDRES.DL_ expands to .DLL because the name's letters are upper case. A missing file
        // answers -1 and leaves expanded empty.
        EXPECT_EQ(GetExpandedNameW(source, expanded), c.result) << U8(c.source);
        EXPECT_EQ(std::u16string(expanded), c.expanded) << U8(c.source);
    }
}

TEST_F(FsCompressTest, DecompressOrCopy) {
    struct Case {
        const char16_t* src;
        const char16_t* dst;
        DWORD result;
    };
    const Case cases[] = {
        {u"C:\\src\\ordpcl6.dl_", u"C:\\out1.dll", NO_ERROR},
        {u"C:\\src\\plain.dll", u"C:\\out2.dll", NO_ERROR},
        {u"C:\\src\\none.dl_", u"C:\\out3.dll", ERROR_FILE_NOT_FOUND},
        {u"C:\\src\\ordpcl6.dl_", u"C:\\none\\out.dll", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // The SZDD file is expanded and the plain file copied, both giving the 3000-byte payload.
        // SetUp does not write none.dl_, and a missing folder answers path not found.
        EXPECT_EQ(SetupDecompressOrCopyFileW(c.src, c.dst, nullptr), c.result) << U8(c.src);
        if (c.result == NO_ERROR) {
            EXPECT_EQ(ReadFile(M().Linux("C:\\" + U8(c.dst).substr(3))), kPayload);
        }
    }
    // FILE_COMPRESSION_NONE copies the compressed file as it is.
    UINT none = FILE_COMPRESSION_NONE;
    EXPECT_EQ(SetupDecompressOrCopyFileW(u"C:\\src\\ordpcl6.dl_", u"C:\\raw.dl_", &none), NO_ERROR);
    EXPECT_EQ(ReadFile(M().Linux("C:\\raw.dl_")), pegen::SzddCompress(kPayload, 'l'));
    // Reporting 100 free bytes makes writing the 3000-byte output fail with disk full.
    M().SetIni("Disk", "FreeBytes", "100");
    EXPECT_EQ(SetupDecompressOrCopyFileW(u"C:\\src\\ordpcl6.dl_", u"C:\\full.dll", nullptr), ERROR_DISK_FULL);
}

TEST_F(FsCompressTest, CabinetsExpand) {
    if (!HaveGcab()) GTEST_SKIP() << "gcab is not installed (scripts/deps)";
    WriteFile(M().Linux("C:\\src\\HOVA_SDK.dll"), "hova");
    WriteFile(M().Linux("C:\\src\\DeviceDiscovery.dll"), std::string(5000, 'd'));
    MakeCab("C:\\src\\Cab1.cab", {"C:\\src\\HOVA_SDK.dll", "C:\\src\\DeviceDiscovery.dll"}, true);
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The temp path is expected to map to the Administrator profile's Temp folder, where the
    // extracted files are read below.
    std::u16string dest = std::u16string(temp) + u"DDI\\";
    // The cabinet name differs in case from the one written.
    ASSERT_TRUE(host::ExtractCabinet(u"C:\\SRC\\cab1.CAB", dest));
    auto folder = M().Linux("C:\\Users\\Administrator\\AppData\\Local\\Temp\\DDI");
    EXPECT_EQ(ReadFile(folder / "HOVA_SDK.dll"), "hova");
    EXPECT_EQ(ReadFile(folder / "DeviceDiscovery.dll"), std::string(5000, 'd'));
    // The first file of a cabinet through SetupDecompressOrCopyFileW.
    EXPECT_EQ(SetupDecompressOrCopyFileW(u"C:\\src\\Cab1.cab", u"C:\\first.dll", nullptr), NO_ERROR);
    EXPECT_EQ(ReadFile(M().Linux("C:\\first.dll")), "hova");

    // A missing cabinet answers not found, and a file that is not a cabinet answers invalid data.
    EXPECT_FALSE(host::ExtractCabinet(u"C:\\src\\none.cab", dest));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(host::ExtractCabinet(u"C:\\src\\plain.dll", dest));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// A cabinet whose names leave the folder it is extracted into extracts nothing.
TEST_F(FsCompressTest, CabinetNamesStayInTheirFolder) {
    if (!HaveGcab()) GTEST_SKIP() << "gcab is not installed (scripts/deps)";
    WriteFile(M().Linux("C:\\src\\first.txt"), "first");
    const struct {
        const char* stored;  // a name of the same length as "zz_evil.txt"
        bool refused;
    } cases[] = {{"..\\evil.txt", true}, {"a\\..\\..\\e.x", true}, {"\\zz\\evil.xx", true},
                 {"C:\\zzevil.x", true},  {"sub\\evil.tx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The cabinet is rebuilt for each case, because the previous case overwrote it.
        WriteFile(M().Linux("C:\\src\\zz_evil.txt"), "evil");
        MakeCab("C:\\src\\names.cab", {"C:\\src\\first.txt", "C:\\src\\zz_evil.txt"}, false);
        std::string bytes = ReadFile(M().Linux("C:\\src\\names.cab"));
        const size_t at = bytes.find("zz_evil.txt");
        ASSERT_NE(at, std::string::npos);
        // The stored name has the same 11-byte length as the one it replaces, so no size or offset
        // inside the cabinet changes.
        bytes.replace(at, 11, c.stored);
        WriteFile(M().Linux("C:\\src\\names.cab"), bytes);
        // Clears the previous case's output so the existence checks see only this case.
        std::filesystem::remove_all(M().Linux("C:\\out"));
        // Cleared so that a refusal must set ERROR_INVALID_DATA itself.
        SetLastError(0);
        EXPECT_EQ(host::ExtractCabinet(u"C:\\src\\names.cab", u"C:\\out\\cab"), !c.refused);
        if (c.refused) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
            // Not even the destination folder exists, so names are checked before anything is
            // written, first.txt included.
            EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\out")));
            EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\out\\evil.txt")));
            EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\evil.txt")));
        } else {
            // A name that goes into a subfolder and stays inside is extracted into that subfolder.
            EXPECT_EQ(ReadFile(M().Linux("C:\\out\\cab\\sub\\evil.tx")), "evil");
        }
    }
}

TEST_F(FsCompressTest, ExportsOfSetupApi) {
    WCHAR sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    // The library is loaded once by bare name and once by full path in the system directory, and
    // both must export all three functions.
    for (std::u16string name : {std::u16string(u"SETUPAPI"), std::u16string(sys) + u"\\setupapi.dll"}) {
        HMODULE m = LoadLibraryW(name.c_str());
        ASSERT_NE(m, nullptr) << U8(name);
        auto decompress = reinterpret_cast<DWORD (*)(LPCWSTR, LPCWSTR, UINT*)>(GetProcAddress(m, "SetupDecompressOrCopyFileW"));
        ASSERT_NE(decompress, nullptr);
        // Calling through the export expands the SZDD file just as the direct call does.
        EXPECT_EQ(decompress(u"C:\\src\\ordpcl6.dl_", u"C:\\via.dll", nullptr), NO_ERROR);
        EXPECT_NE(GetProcAddress(m, "SetupGetFileCompressionInfoW"), nullptr);
        EXPECT_NE(GetProcAddress(m, "SetupGetFileCompressionInfoExW"), nullptr);
        FreeLibrary(m);
    }
}

}  // namespace fs_compress_test
