// The model INF search over a small medium and installed copy, the model tests
// and their caches, the model's file list and the copies of a model's files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/fs/files.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace model_inf_test {

using namespace putest;

class ModelInfTest : public DriverSetTest {
protected:
    void SetUp() override {
        DriverSetTest::SetUp();
        const std::u16string x64 = kX64, x86 = kX86, installed = kInstallDir;
        // PCL sets without declared folders: the fixed variant folders.
        WriteInf(x64 + u"\\PCL6\\P6.inf", {"Ordal A PCL6"}, "P6");
        WriteInf(x64 + u"\\PCL5e_5c\\P5.inf", {"Ordal A PCL5e"}, "P5");
        WriteInf(x64 + u"\\PCL5e_5c\\P5b.inf", {"Ordal C PCL5e"}, "P5b");
        WriteInf(x86 + u"\\PCL6\\P6.inf", {"Ordal A PCL6"}, "P6");
        // A PS set, and declared variant folders.
        WriteInf(x64 + u"\\PS\\PS.inf", {"Ordal PS"}, "PS");
        WriteInf(x64 + u"\\VarA\\VA.inf", {"Ordal V"}, "VA");
        WriteInf(x64 + u"\\VarB\\VB.inf", {"Ordal W"}, "VB");
        WriteInf(x64 + u"\\VarP6\\VP6.inf", {"Ordal V PCL6"}, "VP6");
        // The installed copies: under "P6" as the variant's prefix asks, outside it,
        // and right in the environment's folder as the copies put it.
        WriteInf(installed + u"\\Win2003VISTA_X64\\P6\\P6.inf", {"Ordal A PCL6"}, "P6");
        WriteInf(installed + u"\\Win2003VISTA_X64\\Other\\P6.inf", {"Ordal A PCL6"}, "P6");
        WriteInf(installed + u"\\Win2KVISTA\\P6.inf", {"Ordal A PCL6"}, "P6");
    }

    void Configure(const char16_t* pdl, std::initializer_list<const char16_t*> folders) {
        Set(u"PDL_TYPE", pdl);
        driverSet_.SetFolders(folders);
    }
};

TEST_F(ModelInfTest, FindsTheModelsInfPerFolderNumber) {
    const std::u16string x64 = kX64, x86 = kX86, installed = std::u16string(kInstallDir) + u"\\";
    struct Case {
        const char* label;
        const char16_t* pdl;
        std::initializer_list<const char16_t*> folders;
        const char16_t* model;
        INT index;
        INT folderNumber;
        INT clear;
        std::u16string installedInf, mediumInf;
        DWORD status;
    };
    const Case cases[] = {
        {"PCL6 in its fixed folders", u"PCL", {}, u"Ordal A PCL6", 4, -1, 1,
         installed + u"Win2003VISTA_X64\\P6\\P6.inf", x64 + u"\\PCL6\\P6.inf", 0},
        {"PCL5e in its fixed folders", u"PCL", {}, u"Ordal A PCL5e", 4, -1, 1, u"", x64 + u"\\PCL5e_5c\\P5.inf", 0},
        {"the flat installed INF", u"PCL", {}, u"Ordal A PCL6", 2, -1, 1, installed + u"Win2KVISTA\\P6.inf",
         x86 + u"\\PCL6\\P6.inf", 0},
        {"no INF lists it", u"PCL", {}, u"Ordal Z PCL6", 4, -1, 1, u"", u"", 0x80010041u},
        {"without the clear flag the last INF examined", u"PCL", {}, u"Ordal Z PCL6", 4, -1, 0, u"",
         x64 + u"\\PCL6\\P6.inf", 0},
        {"PS searches the whole folder", u"PS", {}, u"Ordal PS", 4, -1, 1, u"", x64 + u"\\PS\\PS.inf", 0},
        {"declared A1", u"PS", {u"VarA", u"VarB"}, u"Ordal V", 4, 0, 1, u"", x64 + u"\\VarA\\VA.inf", 0},
        {"declared A2 without the model", u"PS", {u"VarA", u"VarB"}, u"Ordal V", 4, 1, 1, u"", u"", 0x80010041u},
        {"an empty declared name", u"PS", {u"VarA", u""}, u"Ordal W", 4, 1, 1, u"", u"", 0x80010041u},
        {"a PCL6 model takes B1", u"PCL", {u"VarA", u"VarB", u"VarP6", u""}, u"Ordal V PCL6", 4, 0, 1, u"",
         x64 + u"\\VarP6\\VP6.inf", 0},
        {"and B2 is empty", u"PCL", {u"VarA", u"VarB", u"VarP6", u""}, u"Ordal V PCL6", 4, 1, 1, u"", u"",
         0x80010041u},
        {"other PCL models take A1", u"PCL", {u"VarA", u"VarB", u"VarP6", u""}, u"Ordal V", 4, 0, 1, u"",
         x64 + u"\\VarA\\VA.inf", 0},
        {"an environment without folders", u"PCL", {}, u"Ordal A PCL6", 7, -1, 1, u"", u"", 0x80010041u},
    };
    // The installed copies answer once the staging folders are this run's
    // (it emptied them to stage); before, what lies there is an earlier
    // run's, and the medium alone answers.
    for (const auto& c : cases) {
        for (const bool staged : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (staged ? ", staged by this run" : ", left by an earlier run"));
            Configure(c.pdl, c.folders);
            CPrinterUtilEx util;
            if (staged) util.OwnStagingFolders();
            WCHAR installedInf[MAX_PATH] = u"x", mediumInf[MAX_PATH] = u"x";
            g_LastInstallError = 0;
            EXPECT_EQ(util.FindModelInf(c.model, c.index, installedInf, mediumInf, c.folderNumber, c.clear), c.status);
            EXPECT_EQ(Text(installedInf), staged ? c.installedInf : u"");
            EXPECT_EQ(Text(mediumInf), c.mediumInf);
            EXPECT_EQ(g_LastInstallError, c.status ? 65u : 0u);
        }
    }
    // A run that resumes an earlier one reads the staging folders only once
    // it has staged there too: another product's run may have staged there
    // since the run it resumes.
    Configure(u"PCL", {});
    Site().resumeMode = 1;
    CPrinterUtilEx resumed;
    WCHAR installedInf[MAX_PATH] = {}, mediumInf[MAX_PATH] = {};
    EXPECT_EQ(resumed.FindModelInf(u"Ordal A PCL6", 4, installedInf, mediumInf, -1, 1), 0u);
    EXPECT_EQ(Text(installedInf), u"");
    EXPECT_EQ(Text(mediumInf), x64 + u"\\PCL6\\P6.inf");
    resumed.OwnStagingFolders();
    EXPECT_EQ(resumed.FindModelInf(u"Ordal A PCL6", 4, installedInf, mediumInf, -1, 1), 0u);
    EXPECT_EQ(Text(installedInf), installed + u"Win2003VISTA_X64\\P6\\P6.inf");
    Site().resumeMode = 0;
    CPrinterUtilEx util;
    WCHAR buffer[MAX_PATH] = {};
    EXPECT_EQ(util.FindModelInf(nullptr, 4, buffer, buffer, -1, 1), 0x80010001u);
    EXPECT_EQ(util.FindModelInf(u"Ordal A PCL6", 4, nullptr, buffer, -1, 1), 0x80010001u);
}

TEST_F(ModelInfTest, AnInfFoundEarlierDoesNotHideAnotherInfOfTheFolder) {
    Configure(u"PCL", {});
    const std::u16string installed = std::u16string(kInstallDir) + u"\\Win2003VISTA_X64\\P5\\";
    WriteInf(installed + u"P5.inf", {"Ordal A PCL5e"}, "P5");
    WriteInf(installed + u"P5b.inf", {"Ordal C PCL5e"}, "P5b");
    CPrinterUtilEx util;
    util.OwnStagingFolders();
    WCHAR installedInf[MAX_PATH] = {}, mediumInf[MAX_PATH] = {};
    ASSERT_EQ(util.FindModelInf(u"Ordal A PCL5e", 4, installedInf, mediumInf, -1, 1), 0u);
    EXPECT_EQ(Text(installedInf), installed + u"P5.inf");
    EXPECT_EQ(Text(mediumInf), std::u16string(kX64) + u"\\PCL5e_5c\\P5.inf");
    // Both caches now hold the first INF for the key; the second model is found all the same.
    ASSERT_EQ(util.FindModelInf(u"Ordal C PCL5e", 4, installedInf, mediumInf, -1, 1), 0u);
    EXPECT_EQ(Text(installedInf), installed + u"P5b.inf");
    EXPECT_EQ(Text(mediumInf), std::u16string(kX64) + u"\\PCL5e_5c\\P5b.inf");
    // A cached INF answers while it lists the model, also when the folder's other files are gone.
    std::filesystem::remove_all(Linux(kX64));
    ASSERT_EQ(util.FindModelInf(u"Ordal A PCL5e", 4, installedInf, mediumInf, -1, 1), 0u);
    EXPECT_EQ(Text(mediumInf), std::u16string(kX64) + u"\\PCL5e_5c\\P5.inf");
}

TEST_F(ModelInfTest, ModelTestsSetTheReadmeFolderOnlyFromAFirstCallWithTheFlag) {
    Configure(u"PCL", {});
    Set(u"DRIVERFILE_98ME", u"C:\\Medium\\MISC\\X98");
    WriteInf(u"C:\\Medium\\MISC\\X98\\PCL6\\P6.inf", {"Ordal B PCL6"}, "P6");
    CPrinterUtilEx util;
    // x64 (version 5, or 3 for the running system), PCL6: not yet cached, flag clear.
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal A PCL6", 5, 0), 1);
    EXPECT_EQ(Get(u"READMEFOLDER"), u"");
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal A PCL6", 3, 1), 1);  // the same key: from the cache
    EXPECT_EQ(Get(u"READMEFOLDER"), u"");
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal A PCL5e", 3, 1), 1);
    EXPECT_EQ(Get(u"READMEFOLDER"), std::u16string(kX64) + u"\\PCL5e_5c\\");
    // Version 3 without the flag is the x86 environment; 1024 is Windows 4.0.
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal A PCL6", 3, 0), 1);
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal B PCL6", 1024, 0), 1);
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal B PCL6", 2, 0), 0);  // NT 4.0 has no folder here
    // The cached lists answer without the medium; a name not in them is no model of the set.
    std::filesystem::remove_all(Linux(kMisc));
    EXPECT_EQ(util.IsModelInDriverSet(u"ordal a pcl5e", 5, 0), 1);
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal Z PCL5e", 5, 0), 0);
    EXPECT_EQ(util.IsModelInDriverSet(nullptr, 5, 0), 0);
}

// A staging folder that a cut-off run of a release without model B left
// holds an INF that lists A: the model tests, which keep the first INF's
// names for every model of the environment and PDL, read the medium's until
// the staging folders are the run's, so B stays in the set. A list whose INF
// holds other bytes later is read again.
TEST_F(ModelInfTest, TheModelTestsReadNoInfAnEarlierRunLeftAndFollowTheirInf) {
    Configure(u"PCL", {});
    const std::u16string medium = std::u16string(kX64) + u"\\PCL6\\P6.inf";
    WriteInf(medium, {"Ordal A PCL6", "Ordal B PCL6"}, "P6");
    CPrinterUtilEx util;
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal A PCL6", 5, 0), 1);
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal B PCL6", 5, 0), 1);
    WriteInf(medium, {"Ordal A PCL6"}, "P6");
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal B PCL6", 5, 0), 0);
    EXPECT_EQ(util.IsModelInDriverSet(u"Ordal A PCL6", 5, 0), 1);
}

TEST_F(ModelInfTest, TheVariantTestCachesTheNamesOfBothDeclaredFolders) {
    Configure(u"PS", {u"VarA", u"VarB"});
    CPrinterUtilEx util;
    EXPECT_EQ(util.IsModelInVariantDriverSet(u"Ordal W", 5, 0), 1);  // found in the second folder
    std::filesystem::remove_all(Linux(kMisc));
    EXPECT_EQ(util.IsModelInVariantDriverSet(u"Ordal V", 5, 0), 1);  // the first folder's names, cached
    EXPECT_EQ(util.IsModelInVariantDriverSet(u"Ordal Q", 5, 0), 0);
    EXPECT_EQ(Get(u"READMEFOLDER"), u"");

    CPrinterUtilEx fresh;  // nothing found on the medium: nothing cached
    EXPECT_EQ(fresh.IsModelInVariantDriverSet(u"Ordal V", 5, 0), 0);
}

TEST_F(ModelInfTest, TheFileListComesFromTheModelsDriverRecord) {
    Configure(u"PCL", {});
    CPrinterUtilEx util;
    CStringArray files;
    files.Add(CString(u"stale"));
    EXPECT_EQ(util.GetModelFileList(u"Ordal A PCL6", files, 3), 0u);
    ASSERT_EQ(files.GetSize(), 2);
    EXPECT_EQ(Text(files.GetAt(0).GetString()), u"P6.DLL");
    EXPECT_EQ(Text(files.GetAt(1).GetString()), u"P6.GPD");
    EXPECT_EQ(util.GetModelFileList(u"Ordal Z PCL6", files, 3), 0x80010041u);
    EXPECT_EQ(files.GetSize(), 0);
    EXPECT_EQ(util.GetModelFileList(nullptr, files, 3), 0u);
}

TEST_F(ModelInfTest, ModelFilesAreStagedAndPlacedPerMediumInf) {
    Configure(u"PCL", {});
    std::filesystem::remove_all(Linux(std::u16string(kInstallDir) + u"\\Win2003VISTA_X64"));
    const std::u16string work = std::u16string(kInstallDir) + u"\\Temp_Win2003Vista_X64\\";
    const std::u16string placed = std::u16string(kInstallDir) + u"\\Win2003VISTA_X64\\";
    CPrinterUtilEx util;
    util.OwnStagingFolders();  // as the staging does before its copies
    INT count = -1;
    ASSERT_EQ(util.CopyModelDriverFiles(4, u"Ordal A PCL5e", &count), 0u);
    EXPECT_EQ(count, 2);
    // The INF's folder staged with plain attributes; the model's files, its INF
    // and catalogue placed in the environment's folder.
    for (const char16_t* name : {u"P5.inf", u"P5b.inf", u"P5.DLL", u"P5b.GPD"}) {
        EXPECT_EQ(GetFileAttributesW((work + name).c_str()), DWORD{FILE_ATTRIBUTE_ARCHIVE}) << host::U8(name);
    }
    for (const char16_t* name : {u"P5.DLL", u"P5.GPD", u"P5.inf", u"P5.cat"}) EXPECT_TRUE(Exists(placed + name));
    EXPECT_FALSE(Exists(placed + u"P5b.DLL"));
    // The model of the folder's other INF gets its own INF prepared.
    ASSERT_EQ(util.CopyModelDriverFiles(4, u"Ordal C PCL5e", &count), 0u);
    EXPECT_TRUE(Exists(placed + u"P5b.DLL"));
    // The placed INF is the installed copy that the search finds.
    WCHAR installedInf[MAX_PATH] = {}, mediumInf[MAX_PATH] = {};
    ASSERT_EQ(util.FindModelInf(u"Ordal C PCL5e", 4, installedInf, mediumInf, -1, 1), 0u);
    EXPECT_EQ(Text(installedInf), placed + u"P5b.inf");

    EXPECT_EQ(util.CopyModelDriverFiles(4, u"Ordal Z PCL5e", &count), 0x8001001Bu);
    EXPECT_EQ(util.CopyModelDriverFiles(4, nullptr, &count), 0x80010001u);
    EXPECT_EQ(util.CopyModelDriverFiles(4, u"Ordal A PCL5e", nullptr), 0x80010001u);
}

TEST_F(ModelInfTest, ADeclaredVariantKeepsItsSubfolder) {
    Configure(u"PS", {u"VarA", u"VarB"});
    CPrinterUtilEx util;
    INT count = 0;
    ASSERT_EQ(util.CopyModelDriverFiles(4, u"Ordal V", &count), 0u);
    EXPECT_TRUE(Exists(std::u16string(kInstallDir) + u"\\Temp_Win2003Vista_X64\\VarA\\VA.inf"));
    EXPECT_TRUE(Exists(std::u16string(kInstallDir) + u"\\Win2003VISTA_X64\\VarA\\VA.DLL"));
}

TEST_F(ModelInfTest, DeclaredVariantFoldersAreCopiedOncePerRunOthersEveryTime) {
    struct Case {
        const char* label;
        const char16_t* pdl;
        std::initializer_list<const char16_t*> folders;
        const char16_t* model;
        INT index;
        std::u16string copied;
        bool copiedAgain;
    };
    const std::u16string installed = std::u16string(kInstallDir) + u"\\";
    const Case cases[] = {
        {"declared", u"PS", {u"VarA", u"VarB"}, u"Ordal V", 4, installed + u"Win2003VISTA_X64\\VarA\\VA.DLL", false},
        {"fixed PCL folders", u"PCL", {}, u"Ordal A PCL6", 2, installed + u"Win2KVISTA\\P6.DLL", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Configure(c.pdl, c.folders);
        CPrinterUtilEx util;
        ASSERT_EQ(util.CopyVariantFolder(c.index, c.model), 0u);
        ASSERT_TRUE(Exists(c.copied));
        std::filesystem::remove(Linux(c.copied));
        ASSERT_EQ(util.CopyVariantFolder(c.index, c.model), 0u);
        EXPECT_EQ(Exists(c.copied), c.copiedAgain);
    }
    CPrinterUtilEx util;
    EXPECT_EQ(util.CopyVariantFolder(4, u"Ordal Z"), 0x8001001Bu);
    EXPECT_EQ(util.CopyVariantFolder(4, nullptr), 0x80010001u);
}

// A staging copy that runs out of disk space shows message 164 and gives error
// 30, whether the variant folder or the library copies the files.
TEST_F(ModelInfTest, AStagingCopyOnAFullDiskSaysSo) {
    struct Case {
        const char* label;
        const char16_t* pdl;
        std::initializer_list<const char16_t*> folders;
        std::function<DWORD(CPrinterUtilEx&)> copy;
    };
    const Case cases[] = {
        {"variant folder", u"PCL", {}, [](CPrinterUtilEx& u) { return u.CopyVariantFolder(4, u"Ordal A PCL6"); }},
        {"library copy", u"PS", {u"VarA", u"VarB"}, [this](CPrinterUtilEx& u) {
             // The work-folder copy is made while there is room; the drive
             // fills before the files are copied again.
             INT count = 0;
             M().SetIni("Disk", "FillsAfterBytes", "1000000");
             EXPECT_EQ(u.CopyModelDriverFiles(4, u"Ordal V", &count), 0u);
             std::filesystem::remove_all(Linux(std::u16string(kInstallDir) + u"\\Win2003VISTA_X64\\VarA"));
             M().SetIni("Disk", "FillsAfterBytes", "0");
             return u.CopyModelDriverFiles(4, u"Ordal V", &count);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Configure(c.pdl, c.folders);
        M().SetIni("Disk", "FillsAfterBytes", "0");
        Site().messages.clear();
        CPrinterUtilEx util;
        g_LastInstallError = 0;
        EXPECT_EQ(c.copy(util), 0x8001001Eu);
        EXPECT_EQ(g_LastInstallError, 30u);
        ASSERT_EQ(Site().messages.size(), 1u);
        EXPECT_EQ(Site().messages[0].id, 164u);
    }
}

}  // namespace model_inf_test
