// The INF search near InsDrv.ini: driver-set folders relative to the medium's
// MISC folder, the length limit and the declared variant folders.
#include <gtest/gtest.h>

#include <string>

#include "tests/printerutil/printer_util_fixture.h"

namespace inf_checks_test {

using namespace putest;

class InfNearInsDrvTest : public DriverSetTest {
protected:
    CPrinterUtilEx util_;
};

TEST_F(InfNearInsDrvTest, FindsAnInfInTheDriverSetFolderOrOneOfItsSubfolders) {
    struct Case {
        const char* label;
        std::u16string x64Value;
        std::u16string inf;  // "" none
        INT found;
    };
    const Case cases[] = {
        {"in a sub-folder", u"X64", u"C:\\Medium\\MISC\\X64\\PCL6\\A.inf", 1},
        {"in the folder itself", u"X64", u"C:\\Medium\\MISC\\X64\\A.inf", 1},
        {"two levels down", u"X64", u"C:\\Medium\\MISC\\X64\\PCL6\\Deeper\\A.inf", 0},
        {"beside the medium", u"..\\..\\Drivers\\X64", u"C:\\Drivers\\X64\\PCL6\\A.inf", 1},
        {"none", u"X64", u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(M().Linux("C:\\Medium"));
        std::filesystem::remove_all(M().Linux("C:\\Drivers"));
        std::filesystem::create_directories(Linux(std::u16string(kX64) + u"\\Empty"));
        if (!c.inf.empty()) WriteInf(c.inf, {"M"}, "A");
        driverSet_.SetX64Path(c.x64Value);
        INT tooLong = 7;
        EXPECT_EQ(util_.FindInfNearInsDrv(5, 0, &tooLong), c.found);
        EXPECT_EQ(tooLong, 7);  // no limit, no test
    }
    EXPECT_EQ(util_.FindInfNearInsDrv(1, 220, nullptr), 0);  // no folder of its own
}

TEST_F(InfNearInsDrvTest, TheLimitFlagsLongPaths) {
    // InsDrv.ini at C:\M\InsDrv.ini: "..\ABCDEF" is C:\ABCDEF\, ten characters.
    Set(u"SOURCEDIR", u"C:\\M\\");
    driverSet_.SetX64Path(u"..\\ABCDEF");
    WriteInf(u"C:\\ABCDEF\\PCL6\\A.inf", {"M"}, "A");
    INT tooLong = 7;
    EXPECT_EQ(util_.FindInfNearInsDrv(5, 10, &tooLong), 1);
    EXPECT_EQ(tooLong, 0);
    EXPECT_EQ(util_.FindInfNearInsDrv(5, 9, &tooLong), 1);  // the search runs anyway
    EXPECT_EQ(tooLong, 1);

    // The declared folders: "C:\ABCDEF\PCL6" has 14 characters; at the limit the walk stops.
    driverSet_.SetFolders({u"PCL6", u"PCL5e_5c"});
    tooLong = 0;
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 14, &tooLong, 0), 0);
    EXPECT_EQ(tooLong, 1);
    tooLong = 1;
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 20, &tooLong, 0), 1);
    EXPECT_EQ(tooLong, 1);  // kept once set
    tooLong = 7;
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 20, &tooLong, 0), 1);
    EXPECT_EQ(tooLong, 0);
}

TEST_F(InfNearInsDrvTest, DeclaredFoldersAllOrAnyHoldAnInf) {
    driverSet_.SetX64Path(u"X64");
    WriteInf(std::u16string(kX64) + u"\\FolderA\\A.inf", {"M"}, "A");
    std::filesystem::create_directories(Linux(std::u16string(kX64) + u"\\FolderB"));
    INT tooLong = 0;
    driverSet_.SetFolders({u"FolderA", u"FolderB"});
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 220, &tooLong, 1), 0);
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 220, &tooLong, 0), 1);
    driverSet_.SetFolders({u"FolderA", u""});
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 220, &tooLong, 1), 1);
    driverSet_.SetFolders({});
    EXPECT_EQ(util_.FindInfNearInsDrvEx(5, 220, &tooLong, 0), 0);  // no declared folder
    EXPECT_EQ(util_.FindInfFiles(u"C:\\Medium\\MISC\\X64\\FolderA"), 1);
    EXPECT_EQ(util_.FindInfFiles(u"C:\\Medium\\MISC\\X64\\FolderB\\"), 0);
}

}  // namespace inf_checks_test
