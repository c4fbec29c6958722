// Windows paths on the machine folder.
#include <gtest/gtest.h>

#include "host/base/utf.h"
#include "host/fs/path.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;
using host::U16;
using host::U8;

class PathTest : public MachineTest {};

TEST_F(PathTest, FullPathForms) {
    ASSERT_TRUE(host::fs::SetCurrentDirectory(u"C:\\Windows"));
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\Windows\\System32", "C:\\Windows\\System32"},
        {"c:/windows//system32/", "C:\\windows\\system32\\"},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\..\\..", "C:\\"},
        {"inf\\oem0.inf", "C:\\Windows\\inf\\oem0.inf"},
        {"..\\Program Files", "C:\\Program Files"},
        {"\\Temp", "C:\\Temp"},
        {"C:dir", "C:\\Windows\\dir"},
        {"D:dir", "D:\\dir"},
        {"\\\\server\\share\\MISC\\x.ini", "\\\\server\\share\\MISC\\x.ini"},
        {"C:\\name. ", "C:\\name"},
    };
    for (const auto& c : cases) {
        std::u16string full;
        ASSERT_TRUE(host::fs::FullPath(U16(c.in), full)) << c.in;
        EXPECT_EQ(U8(full), c.out) << c.in;
    }
    std::u16string full;
    DWORD err = 0;
    EXPECT_FALSE(host::fs::FullPath(u"", full, &err));
    EXPECT_EQ(err, 123u);
}

TEST_F(PathTest, ComponentsResolveWithoutCase) {
    WriteFile(M().Folder() / "drives/c/Drivers/Win2003VISTA_x64/a.dll", "x");
    auto p = host::fs::ToLinux(u"C:\\DRIVERS\\win2003vista_X64\\A.DLL");
    EXPECT_EQ(p, M().Folder() / "drives/c/Drivers/Win2003VISTA_x64/a.dll");
    // A component that does not exist keeps the case given, after the last one that does.
    p = host::fs::ToLinux(u"C:\\drivers\\New\\File.TXT");
    EXPECT_EQ(p, M().Folder() / "drives/c/Drivers/New/File.TXT");
    DWORD err = 0;
    EXPECT_TRUE(host::fs::ToLinux(u"Q:\\x", &err).empty());
    EXPECT_EQ(err, 3u);
}

TEST_F(PathTest, DriveMappingsAndZ) {
    auto medium = M().Folder() / "medium";
    std::filesystem::create_directories(medium / "MISC");
    M().SetIni("Drives", "D", medium.string());
    M().SetIni("Shares", "server\\share", medium.string());
    EXPECT_EQ(host::fs::ToLinux(u"D:\\misc"), medium / "MISC");
    EXPECT_EQ(host::fs::ToLinux(u"\\\\SERVER\\Share\\misc"), medium / "MISC");
    EXPECT_EQ(U8(host::fs::ToWindows(medium / "MISC")), "D:\\MISC");
    EXPECT_EQ(U8(host::fs::ToWindows(M().Folder() / "drives/c/Windows")), "C:\\Windows");
    EXPECT_EQ(U8(host::fs::ToWindows("/usr/bin")), "Z:\\usr\\bin");
    EXPECT_EQ(host::fs::ToLinux(u"Z:\\usr\\bin"), std::filesystem::path("/usr/bin"));
}

TEST_F(PathTest, CurrentDirectory) {
    EXPECT_TRUE(host::fs::SetCurrentDirectory(u"c:\\program files\\"));
    EXPECT_EQ(U8(host::fs::CurrentDirectory()), "C:\\program files");
    DWORD err = 0;
    EXPECT_FALSE(host::fs::SetCurrentDirectory(u"C:\\no\\such", &err));
    EXPECT_EQ(err, 3u);
    EXPECT_FALSE(host::fs::SetCurrentDirectory(u"C:\\nosuch", &err));
    EXPECT_EQ(err, 2u);
}
