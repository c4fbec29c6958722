// Version resources read from PE images made by the fixture generator.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/newer_file.h"
#include "host/fs/version.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace fs_version_test {

using namespace testsupport;
using host::U8;

// Fixture with two helpers: Block reads a file's whole version resource through the Win32 calls,
// and Text looks up one string value in that block and returns it as UTF-8.
class FsVersionTest : public MachineTest {
protected:
    // Asks for the size first, then reads into a buffer 100 bytes larger than that size and passes
    // the larger length. When the size is 0 it reads nothing and returns 100 zero bytes, so later
    // Text lookups fail and give "(none)".
    std::vector<BYTE> Block(const char16_t* file) {
        // Starts at 7, not 0, so the EXPECT below can tell whether the size call really writes 0
        // into the handle.
        DWORD handle = 7;
        DWORD size = GetFileVersionInfoSizeW(file, &handle);
        EXPECT_EQ(handle, 0u);
        std::vector<BYTE> block(size + 100);
        if (size) {
            EXPECT_TRUE(GetFileVersionInfoW(file, 0, size + 100, block.data()));
        }
        return block;
    }
    // A failed lookup gives "(none)". On success, n counts the terminating null, so n - 1 UTF-16
    // units are converted, and n = 0 gives an empty string.
    static std::string Text(const std::vector<BYTE>& block, const char16_t* path) {
        LPVOID p = nullptr;
        UINT n = 0;
        if (!VerQueryValueW(block.data(), path, &p, &n)) return "(none)";
        return U8(std::u16string(static_cast<const char16_t*>(p), n ? n - 1 : 0));
    }
};

// The file is written under a mixed-case path and read under an upper-case one, so the lookup must
// ignore case in the path.
TEST_F(FsVersionTest, ReadsTheResource) {
    pegen::VersionInfo info;
    // The fixed info packs each pair of parts into one DWORD: 3 << 16 | 10 gives 0x0003000A, and
    // the trailing 0, 0 gives an LS of 0.
    info.fileVersion = {3, 10, 0, 0};
    // The last two parts give the product LS as 2 << 16 | 7 = 0x00020007.
    info.productVersion = {3, 10, 2, 7};
    info.strings = {{"CompanyName", "Ordal Corporation"}, {"FileVersion", "3.10.0.0"},
                    {"ProductVersion", "3.10.2.7"},       {"ProductName", "Ordal Printer Driver"},
                    {"FileDescription", "Ordal PCL6 driver \u00E9"}, {"OriginalFilename", "ORDPCL6.DLL"}};
    // Language and codepage together name the string table: 0x0411 and 0x04B0 give the key
    // 041104b0 used in the cases below.
    info.language = 0x0411;
    info.codepage = 0x04B0;
    ASSERT_TRUE(pegen::WriteBytes(M().Linux("C:\\Drivers\\Win2003VISTA_x64\\ordpcl6.dll"), pegen::MakePe(info)));
    auto block = Block(u"C:\\DRIVERS\\WIN2003VISTA_X64\\ORDPCL6.DLL");

    LPVOID p = nullptr;
    UINT n = 0;
    // The root path "\\" gives the VS_FIXEDFILEINFO itself, and its length must be exactly that
    // struct's size.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &p, &n));
    ASSERT_EQ(n, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x0003000Au);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x0003000Au);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020007u);

    // The Translation value is one language and codepage pair, two WORDs, so 4 bytes.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &n));
    ASSERT_EQ(n, 4u);
    const auto* pair = static_cast<const WORD*>(p);
    EXPECT_EQ(pair[0], 0x0411);
    EXPECT_EQ(pair[1], 0x04B0);

    struct Case {
        const char16_t* path;
        const char* text;
    };
    // Table keys and value names match in either case (041104B0, productversion), the é survives
    // the trip from UTF-16 to UTF-8, and an unknown value, the wrong language's table or an
    // unknown VarFileInfo entry each give "(none)".
    const Case cases[] = {
        {u"\\StringFileInfo\\041104b0\\FileVersion", "3.10.0.0"},
        {u"\\StringFileInfo\\041104B0\\productversion", "3.10.2.7"},
        {u"\\StringFileInfo\\041104b0\\CompanyName", "Ordal Corporation"},
        {u"\\StringFileInfo\\041104b0\\FileDescription", "Ordal PCL6 driver \u00E9"},
        {u"\\StringFileInfo\\041104b0\\OriginalFilename", "ORDPCL6.DLL"},
        {u"\\StringFileInfo\\041104b0\\Comments", "(none)"},
        {u"\\StringFileInfo\\040904b0\\FileVersion", "(none)"},
        {u"\\VarFileInfo\\Nothing", "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(block, c.path), c.text) << U8(c.path);
    // The length of a text counts its null.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\041104b0\\FileVersion", &p, &n));
    EXPECT_EQ(n, 9u);
}

// A resource whose lengths claim more than it holds: a root longer than the
// resource is no version information; a node longer than its parent is not
// read, and nothing is read outside the block (the buffer is exactly its size).
TEST_F(FsVersionTest, LengthsThatLeaveTheirBlock) {
    pegen::VersionInfo info;
    info.strings = {{"FileVersion", "3.10.0.0"}};
    const std::string image = pegen::MakePe(info);
    // UTF-16LE keys of the root node and the string table node, built with explicit lengths
    // because they contain NUL bytes.
    const std::string rootKey("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0", 20);
    const std::string tableKey("S\0t\0r\0i\0n\0g\0F\0i\0l\0e\0I\0n\0f\0o\0", 28);
    // Each node begins with three WORDs (wLength, wValueLength, wType) before its key, so the
    // key's offset minus 6 is the node's length field.
    const size_t root = image.find(rootKey) - 6, table = image.find(tableKey) - 6;
    ASSERT_LT(root, table);
    // Returns a copy of the image with a node's 16-bit length stored little-endian; for example,
    // 0xFFF0 is written as the bytes 0xF0, 0xFF.
    auto withLength = [&](size_t node, unsigned length) {
        std::string bytes = image;
        bytes[node] = static_cast<char>(length & 0xFF);
        bytes[node + 1] = static_cast<char>(length >> 8);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool block;           // the file still gives version information
        const char* version;  // FileVersion read through the string table
    } cases[] = {
        {"as written", image, true, "3.10.0.0"},
        {"root longer than the resource", withLength(root, 0xFFF0), false, ""},
        {"root of 2 bytes", withLength(root, 2), false, ""},
        {"string table longer than the root", withLength(table, 0xFFF0), true, "(none)"},
        {"string table of 4 bytes", withLength(table, 4), true, "(none)"},
    };
    // Every case overwrites the same file, so each read sees only that case's bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pegen::WriteBytes(M().Linux("C:\\v\\lengths.dll"), c.bytes));
        // A null handle pointer is accepted here.
        const DWORD size = GetFileVersionInfoSizeW(u"C:\\v\\lengths.dll", nullptr);
        EXPECT_EQ(size != 0, c.block);
        if (size == 0) continue;
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(u"C:\\v\\lengths.dll", 0, size, block.data()));
        EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904B0\\FileVersion"), c.version);
        LPVOID p = nullptr;
        UINT n = 0;
        // Even when the string table is refused, the root's fixed info is still returned.
        EXPECT_TRUE(VerQueryValueW(block.data(), u"\\", &p, &n));
    }
}

// The Translation entry and the string table are independent: dropping one leaves the other
// readable.
TEST_F(FsVersionTest, NoTranslationOrNoStrings) {
    pegen::VersionInfo info;
    info.translation = false;
    info.strings = {{"FileVersion", "1.0.0.1"}};
    ASSERT_TRUE(pegen::WriteBytes(M().Linux("C:\\v\\notrans.dll"), pegen::MakePe(info)));
    auto block = Block(u"C:\\v\\notrans.dll");
    EXPECT_EQ(Text(block, u"\\VarFileInfo\\Translation"), "(none)");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904b0\\FileVersion"), "1.0.0.1");
    // Reuses the same info but turns Translation back on, so only the string table is missing from
    // the second file.
    info.stringTable = false;
    info.translation = true;
    ASSERT_TRUE(pegen::WriteBytes(M().Linux("C:\\v\\nostrings.dll"), pegen::MakePe(info)));
    block = Block(u"C:\\v\\nostrings.dll");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904b0\\FileVersion"), "(none)");
}

// Four ways to lack version information, each with its own last error: an image without the
// resource, a file that is not an image, a missing file and a missing folder.
TEST_F(FsVersionTest, FilesWithoutOne) {
    ASSERT_TRUE(pegen::WriteBytes(M().Linux("C:\\v\\plain.dll"), pegen::MakePe(std::nullopt)));
    WriteFile(M().Linux("C:\\v\\text.txt"), "just text, not an image");
    struct Case {
        const char16_t* file;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\v\\plain.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"C:\\v\\text.txt", ERROR_BAD_EXE_FORMAT},
        {u"C:\\v\\none.dll", ERROR_FILE_NOT_FOUND},
        {u"C:\\none\\none.dll", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // The read below must fail as well, even into a small buffer.
        DWORD handle = 0;
        EXPECT_EQ(GetFileVersionInfoSizeW(c.file, &handle), 0u) << U8(c.file);
        EXPECT_EQ(GetLastError(), c.error) << U8(c.file);
        BYTE buf[64];
        EXPECT_FALSE(GetFileVersionInfoW(c.file, 0, sizeof buf, buf));
    }
}

// Runs the generator as a separate executable. The --language 0407 option, together with the
// default codepage, gives the table 040704b0, and a malformed version such as "x.y" makes it exit
// with 2.
TEST_F(FsVersionTest, GeneratorTool) {
    auto out = M().Folder() / "tool.dll";
    auto r = testsupport::Run({(BuildDir() / "tools/pegen/pegen").string(), out.string(), "--file-version", "2.0.1.5", "--string",
                  "FileVersion=2.0.1.5", "--language", "0407"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The host path of the output is reached from the machine through the Z: drive prefix.
    std::u16string win = u"Z:" + host::U16(out.string());
    auto block = Block(win.c_str());
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040704b0\\FileVersion"), "2.0.1.5");
    EXPECT_EQ(testsupport::Run({(BuildDir() / "tools/pegen/pegen").string(), out.string(), "--file-version", "x.y"}).exitCode, 2);
}

// A file padded to a size (the benchmark's media) keeps its version resource
// readable; a colour profile declares its own length.
TEST_F(FsVersionTest, GeneratorToolSizesAndColourProfiles) {
    const std::string tool = (BuildDir() / "tools/pegen/pegen").string();
    auto out = M().Folder() / "big.dll";
    auto r = testsupport::Run({tool, out.string(), "--file-version", "4.10.0.0", "--string", "FileVersion=4.10.0.0",
                               "--size", "300000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The --size option pads the image to exactly 300000 bytes.
    EXPECT_EQ(std::filesystem::file_size(out), 300000u);
    std::u16string win = u"Z:" + host::U16(out.string());
    EXPECT_EQ(Text(Block(win.c_str()), u"\\StringFileInfo\\040904b0\\FileVersion"), "4.10.0.0");

    const std::string profile = pegen::MakeIccProfile("Ordal LP colour laser RGB");
    // 132 bytes is the 128-byte ICC header plus the 4-byte tag count that follows it.
    ASSERT_GE(profile.size(), 132u);
    const auto byte = [&profile](size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(profile[at])); };
    // The profile's first four bytes hold its total size as a big-endian value, and this must
    // equal the string's length.
    EXPECT_EQ(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3), profile.size());
    // Offset 36 holds the ICC file signature.
    EXPECT_EQ(profile.substr(36, 4), "acsp");
    // Offsets 12, 16 and 20 hold the device class, colour space and connection space, each 4
    // bytes.
    EXPECT_EQ(profile.substr(12, 12), "mntrRGB XYZ ");
    EXPECT_NE(profile.find("Ordal LP colour laser RGB"), std::string::npos);
}

// Which of two files is the newer: the file versions of their version
// resources when both have one and they differ, else their write times. A
// newer version with an older time is the newer file; a file that is not
// there is older than any.
TEST_F(FsVersionTest, TheNewerFileByVersionThenTime) {
    // One fixed instant, so every file's write time is an exact offset in hours from the same
    // point.
    const auto now = std::filesystem::file_time_type::clock::now();
    struct File {
        const char* version;  // "" a file without a version resource, nullptr no file
        int hours;            // its write time, from now
    };
    struct Case {
        const char* name;
        File a, b;
        int answer;  // the sign CompareFileAge gives for (a, b)
    };
    const Case cases[] = {
        {"a higher version written earlier", {"4.20.0.0", -24}, {"4.10.0.0", 24}, 1},
        {"a lower version written later", {"4.0.0.0", 24}, {"9.0.0.0", -24}, -1},
        {"the last part of the version", {"4.10.0.1", -1}, {"4.10.0.0", 0}, 1},
        {"one version, then the times", {"4.10.0.0", 1}, {"4.10.0.0", 0}, 1},
        {"the same version and time", {"4.10.0.0", 0}, {"4.10.0.0", 0}, 0},
        {"no version resource: the times", {"", -1}, {"", 0}, -1},
        {"one without a version: the times", {"9.0.0.0", -1}, {"", 0}, -1},
        {"no second file", {"", -24}, {nullptr, 0}, 1},
        {"no first file", {nullptr, 0}, {"1.0.0.0", -24}, -1},
        {"neither file", {nullptr, 0}, {nullptr, 0}, 0},
    };
    // Removes the file first, so a null version leaves no file. An empty version writes the four
    // bytes "data", which is not an image; any other version writes an image whose file and
    // product versions match.
    auto place = [&](const char* name, const File& file) {
        const std::filesystem::path path = M().Linux(std::string("C:\\Age\\") + name);
        std::filesystem::remove(path);
        if (file.version == nullptr) return;
        std::optional<pegen::VersionInfo> info;
        if (file.version[0] != 0) {
            info.emplace();
            ASSERT_TRUE(pegen::ParseVersion(file.version, info->fileVersion));
            info->productVersion = info->fileVersion;
        }
        ASSERT_TRUE(pegen::WriteBytes(path, file.version[0] != 0 ? pegen::MakePe(info) : std::string("data")));
        std::filesystem::last_write_time(path, now + std::chrono::hours(file.hours));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place("a.dll", c.a);
        place("b.dll", c.b);
        SetLastError(1234);
        const int answer = host::fs::CompareFileAge(u"C:\\Age\\a.dll", u"C:\\Age\\b.dll");
        // Only the sign of the answer is compared, so any positive or negative magnitude passes.
        EXPECT_EQ((answer > 0) - (answer < 0), c.answer);
        // With the arguments swapped, the negated result must be positive exactly when a is the
        // newer file.
        EXPECT_EQ(-host::fs::CompareFileAge(u"C:\\Age\\b.dll", u"C:\\Age\\a.dll") > 0, c.answer > 0);
        EXPECT_EQ(GetLastError(), 1234u);
    }
    // A folder is no file.
    place("a.dll", File{"", 0});
    // A folder counts as a missing file, so it is older even than a file without a version
    // resource.
    std::filesystem::create_directories(M().Linux("C:\\Age\\folder.dll"));
    EXPECT_LT(host::fs::CompareFileAge(u"C:\\Age\\folder.dll", u"C:\\Age\\a.dll"), 0);
}

}  // namespace fs_version_test
