// The catalogue checks, the class-driver INF presence, the driver-folder copy
// without INF and catalogue files, and the InsDrv.ini section reader.
#include <filesystem>

#include "core/status.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace putest {
namespace catalog_checks_test {

class CatalogTest : public DriverSetTest {
protected:
    // One utility serves every case of a test, so each case resets the properties and files it
    // checks.
    CPrinterUtilEx util_;
};

TEST_F(CatalogTest, CatalogueSupportOfTheDriverFolders) {
    struct Case {
        const char* what;
        std::vector<const char16_t*> folders;  // FOLDER_A1 ... (none: no variants)
        std::vector<std::string> files;        // under C:\Drv
        const char16_t* expected;
    };
    const Case cases[] = {
        {"no variants, a catalogue below", {}, {"Sub\\ORDP.CAT", "ORDP.INF"}, u"Yes"},
        {"no variants, none", {}, {"ORDP.INF"}, u"No"},
        {"only the first variant has one", {u"A1", u"A2"}, {"A1\\ordp.cat", "A2\\ORDP.INF"}, u"No"},
        {"every variant has one", {u"A1", u"A2"}, {"A1\\ordp.cat", "A2\\x.Cat"}, u"Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // C:\Drv is emptied before each case so no file carries over.
        std::filesystem::remove_all(Linux(u"C:\\Drv"));
        for (const auto& file : c.files) testsupport::WriteFile(M().Linux("C:\\Drv\\" + file), "x");
        std::vector<const char16_t*> folders = c.folders;
        // The folder list is padded to four slots with empty names, which mean no variant.
        folders.resize(4, u"");
        driverSet_.SetFolders({folders[0], folders[1], folders[2], folders[3]});
        EXPECT_EQ(util_.CheckCatalogSupport(u"C:\\Drv"), 0u);
        // A catalogue counts in a subfolder and with any case of ".cat", as "Sub\ORDP.CAT" and
        // "x.Cat" show.
        EXPECT_EQ(Get(u"CATSUPPORT"), c.expected);
    }

    struct ExCase {
        const char16_t* supported;  // CATSUPPORTEX
        DWORD bits;
        const char16_t* expected;   // NotFoundCATFileExistInDriverSet
    };
    const ExCase exCases[] = {
        {u"40", 8, u""},      // x64 (32) and x86 (8) both present
        {u"32", 8, u"YES"},   // x86 missing
        {u"32", 7, u""},      // bits 1, 2, 4 never count; the running x64 is present
        {u"8", 0, u"YES"},    // the running environment is always required
    };
    for (const ExCase& c : exCases) {
        // The result property is cleared before each row, so a "YES" cannot carry over into the
        // next one.
        Set(u"NotFoundCATFileExistInDriverSet", u"");
        Set(u"CATSUPPORTEX", c.supported);
        EXPECT_EQ(util_.CheckCatalogSupportEx(c.bits), 0u);
        EXPECT_EQ(Get(u"NotFoundCATFileExistInDriverSet"), c.expected) << host::U8(c.supported) << " " << c.bits;
    }
}

// Each environment bit is tested against the driver set's own folder of that
// environment (x86 8, IA64 16, x64 32), before anything is installed.
TEST_F(CatalogTest, InfCatalogueSupportPerEnvironment) {
    const std::u16string ia64 = u"C:\\Medium\\MISC\\IA64";
    struct Case {
        const char* what;
        std::vector<const char16_t*> folders;  // FOLDER_A1 ... (none: no variants)
        std::vector<std::u16string> infs;      // INFs written with their catalogue
        std::vector<std::u16string> bare;      // INFs written without one
        const char16_t* expected;              // CATSUPPORTEX
    };
    const Case cases[] = {
        {"x86 and x64 with catalogues", {}, {std::u16string(kX86) + u"\\A.inf", std::u16string(kX64) + u"\\B.inf"}, {},
         u"40"},
        {"x64 only", {}, {std::u16string(kX64) + u"\\Sub\\B.inf"}, {std::u16string(kX86) + u"\\A.inf"}, u"32"},
        {"x86 only", {}, {std::u16string(kX86) + u"\\A.inf"}, {}, u"8"},
        {"IA64", {}, {ia64 + u"\\C.inf"}, {}, u"16"},
        {"installed copies do not count", {}, {std::u16string(kInstallDir) + u"\\Win2003VISTA_X64\\B.inf"}, {}, u"0"},
        {"every variant folder has one", {u"A1", u"A2"},
         {std::u16string(kX64) + u"\\A1\\B.inf", std::u16string(kX64) + u"\\A2\\B.inf"}, {}, u"32"},
        {"a variant folder without", {u"A1", u"A2"}, {std::u16string(kX64) + u"\\A1\\B.inf"},
         {std::u16string(kX64) + u"\\A2\\B.inf"}, u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the medium tree and the install folder are removed before each case, so only that
        // case's INFs exist.
        std::filesystem::remove_all(Linux(kMisc));
        std::filesystem::remove_all(Linux(kInstallDir));
        // The IA64 folder is found through this property, not through a fixed constant.
        Set(u"DRIVERFILE_IA64", ia64);
        for (const auto& inf : c.infs) WriteInf(inf, {"Ordal LP 100"}, "ORD");
        for (const auto& inf : c.bare) {
            WriteInf(inf, {"Ordal LP 100"}, "ORD");
            // WriteInf also writes ORD.cat beside the INF; removing it leaves the INF without a
            // catalogue.
            std::filesystem::remove(Linux(inf).parent_path() / "ORD.cat");
        }
        std::vector<const char16_t*> folders = c.folders;
        folders.resize(4, u"");
        driverSet_.SetFolders({folders[0], folders[1], folders[2], folders[3]});
        EXPECT_EQ(util_.CheckInfCatalogSupport(), 0u);
        // The result is the sum of the bits that qualify; x86 8 plus x64 32 gives 40.
        EXPECT_EQ(Get(u"CATSUPPORTEX"), c.expected);
    }
}

TEST_F(CatalogTest, ClassDriverInfsOfUsbAndIeee1394) {
    // The USB folder exists but is empty; the IEEE 1394 folder is created by writing its INF.
    std::filesystem::create_directories(Linux(u"C:\\Usb"));
    Set(u"USBFILE_WINME", u"C:\\Usb");
    Set(u"IEEE1394FILE_WIN2KXP", u"C:\\Ieee");
    testsupport::WriteFile(Linux(u"C:\\Ieee\\1394.INF"), "x");
    Site().facts = Facts("me");
    EXPECT_EQ(util_.DetectClassDriverInfs(u"usb"), 0u);
    EXPECT_EQ(Get(u"USB_USE"), u"0");
    EXPECT_EQ(Get(u"USBEXIST"), u"1");
    Site().facts = Facts("xp-x86");
    EXPECT_EQ(util_.DetectClassDriverInfs(u"IEEE1394"), 0u);  // the class driver's INF is there
    EXPECT_EQ(Get(u"IEEE1394_USE"), u"");
    // A bus name other than those two is refused with ErrInvalidParameter.
    EXPECT_EQ(util_.DetectClassDriverInfs(u"SCSI"), StatusFailure(ErrInvalidParameter));
}

TEST_F(CatalogTest, DriverFilesWithoutInfAndCatalogueAndAFullDisk) {
    for (const char* name : {"ORD.DLL", "ORD.GPD", "ORDP.INF", "ordp.cat"}) {
        // Each file is 2000 bytes, which the free space of 100 set later cannot hold.
        testsupport::WriteFile(M().Linux(std::string("C:\\Src\\") + name), std::string(2000, 'x'));
    }
    std::filesystem::create_directories(Linux(u"C:\\Dst"));
    // A return of 1 means success; the INF and the catalogue are left behind whatever the case of
    // their names.
    EXPECT_EQ(util_.CopyFilesExceptInfAndCat(u"C:\\Src", u"C:\\Dst"), 1);
    EXPECT_TRUE(Exists(u"C:\\Dst\\ORD.DLL"));
    EXPECT_TRUE(Exists(u"C:\\Dst\\ORD.GPD"));
    EXPECT_FALSE(Exists(u"C:\\Dst\\ORDP.INF"));
    EXPECT_FALSE(Exists(u"C:\\Dst\\ordp.cat"));
    EXPECT_TRUE(Site().messages.empty());

    std::filesystem::remove_all(Linux(u"C:\\Dst"));
    std::filesystem::create_directories(Linux(u"C:\\Dst"));
    // With too little free space the copy returns 0 and adds exactly one message, id 164.
    M().SetIni("Disk", "FreeBytes", "100");
    EXPECT_EQ(util_.CopyFilesExceptInfAndCat(u"C:\\Src", u"C:\\Dst"), 0);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 164u);
}

TEST_F(CatalogTest, InsDrvSectionLines) {
    testsupport::WriteFile(Linux(std::u16string(kTempPath) + u"INSDRV.INI"),
                           "[MERA Board Driver]\r\nOrdal A=1;Ordal B=2\r\nOrdal C\r\n[Other]\r\nx=1\r\n");
    CString out;
    // Entries on one line are split at ';', and every entry ends with '\n'; the result is both
    // returned and stored in out.
    EXPECT_EQ(util_.ReadInsDrvSections(out, u"MERA Board Driver"), CString(u"Ordal A=1\nOrdal B=2\nOrdal C\n"));
    EXPECT_EQ(out, CString(u"Ordal A=1\nOrdal B=2\nOrdal C\n"));
    // A section that does not exist yields a single "\n".
    EXPECT_EQ(util_.ReadInsDrvSections(out, u"Missing"), CString(u"\n"));
}

}  // namespace catalog_checks_test
}  // namespace putest
