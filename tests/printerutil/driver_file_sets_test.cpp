// Driver file sets: the INI files in the work folder, the file-list properties,
// the media type, the model against the driver set, the job states of the
// shared printer list, the one-driver printer, the disk-space estimate and the
// staging of a driver folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fs/files.h"
#include "records/printer_object_list.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace driver_file_sets_test {

using namespace putest;
using testsupport::WriteFile;

// setup.ini's [SupportOS] of the sample medium: XP, 2003, Vista and 2008, x86 and x64.
constexpr DWORD kSampleSupportedSystems = 0x20001E00;

// The fixture adds one shared printer object list and one util to DriverSetTest. OpenList must run
// before AddInstall or AddFound, because both write into list_ and the util only sees list_
// through Site().printerList.
class DriverFileSetsTest : public DriverSetTest {
protected:
    // Overwrites the work folder's InsDrv.ini, the copy at kTempPath that the section and path
    // readers consult, so each call replaces what an earlier step wrote.
    void WriteWorkInsDrv(const std::string& text) { WriteFile(Linux(std::u16string(kTempPath) + u"InsDrv.ini"), text); }
    // Hands the opened list to the site, so the util's job and estimate methods work on the
    // records that the test adds here.
    void OpenList() {
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        ASSERT_NE(list_.GetView(), nullptr);
        Site().printerList = &list_;
    }
    // Adds one kind 0 record and then sets its Proc. The estimate test uses this to give Ordal B a
    // Proc of 0 while the other records keep 1.
    void AddInstall(const char16_t* driver, INT additionals = 0, INT proc = 1) {
        ASSERT_EQ(list_.AddPrinterObject(0, driver, u"P", u"LPT1:", 3, u"", nullptr, additionals, 0, nullptr, 0, 0, 0), 1);
        list_.SetCurrentProc(proc);
    }
    // Found printers land in the existing list, which the job-state test reads back with
    // GetExistingCount and GetExistingRecord.
    void AddFound(INT kind, const char16_t* driver) {
        ASSERT_EQ(list_.AddPrinterObject(kind, driver, u"F", u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0), 1);
    }
    // Returns the Proc of every record of one list, in insertion order, so one vector comparison
    // checks all job states of a case at once.
    std::vector<INT> Procs(bool installList) {
        std::vector<INT> procs;
        const INT count = installList ? list_.GetInstallCount() : list_.GetExistingCount();
        for (INT i = 0; i < count; ++i) {
            procs.push_back((installList ? list_.GetInstallRecord(i) : list_.GetExistingRecord(i))->Proc);
        }
        return procs;
    }

    CPrinterObjectListEx list_;
    CPrinterUtilEx util_;
};

TEST_F(DriverFileSetsTest, TheDriverSetsIniFilesGoToTheWorkFolder) {
    // At first only InsDrv.ini exists in the medium's MISC folder.
    WriteFile(Linux(std::u16string(kMisc) + u"\\InsDrv.ini"), "[Installer Info]\r\n");
    WCHAR path[MAX_PATH] = {};
    // Without Envini.INI: InsDrv.ini is copied, then message 25 names the missing file.
    EXPECT_EQ(util_.CopyEnviniToTemp(path), 0x80010026u);
    // Besides the status, the failure leaves g_LastInstallError at 38 and shows exactly one
    // message.
    EXPECT_EQ(g_LastInstallError, 38u);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 25u);
    EXPECT_EQ(Site().messages[0].args, std::vector<std::u16string>{u"Envini.INI"});

    WriteFile(Linux(std::u16string(kMisc) + u"\\Envini.INI"), "[CommonIniData]\r\n");
    // The source is made read-only so the attribute check below can show that the copies lose that
    // bit.
    SetFileAttributesW((std::u16string(kMisc) + u"\\Envini.INI").c_str(), FILE_ATTRIBUTE_READONLY);
    // With both sources present the call succeeds, and path receives the work copy of InsDrv.ini,
    // not the copy of Envini.INI.
    EXPECT_EQ(util_.CopyEnviniToTemp(path), 0u);
    EXPECT_EQ(Text(path), std::u16string(kTempPath) + u"InsDrv.ini");
    for (const char16_t* name : {u"InsDrv.ini", u"Envini.INI"}) {
        // Each copy keeps only FILE_ATTRIBUTE_ARCHIVE, so the read-only bit of the medium's
        // Envini.INI is not carried into the work folder.
        EXPECT_EQ(GetFileAttributesW((std::u16string(kTempPath) + name).c_str()), DWORD{FILE_ATTRIBUTE_ARCHIVE});
    }

    // Removing the medium's InsDrv.ini and the earlier work copy of Envini.INI shows the order:
    // InsDrv.ini is checked first, and its failure ends the call.
    std::filesystem::remove(Linux(std::u16string(kMisc) + u"\\InsDrv.ini"));
    std::filesystem::remove(Linux(std::u16string(kTempPath) + u"Envini.INI"));
    Site().messages.clear();
    EXPECT_EQ(util_.CopyEnviniToTemp(path), 0x80010026u);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].args, std::vector<std::u16string>{u"InsDrv.ini"});
    EXPECT_FALSE(Exists(std::u16string(kTempPath) + u"Envini.INI"));  // stopped before it
}

// Each relative value in [DriverSetPath] is resolved against the medium's MISC folder. For
// example, "..\Drivers\X64" gives C:\Medium\Drivers\X64, and "X86" gives C:\Medium\MISC\X86.
TEST_F(DriverFileSetsTest, FileSetsAreFoldersRelativeToTheMedium) {
    WriteWorkInsDrv(
        "[DriverSetPath]\r\nPDriverx64=..\\Drivers\\X64\r\nPDriver2KVISTA=X86\r\nPDriver98ME=W98\r\n"
        "USBDriver98=USB98\r\nIEEE1394Driver2KXP=..\\..\\1394\r\n");
    // A stale value shows that a key absent from the file still overwrites its property, here with
    // an empty text.
    Set(u"DRIVERFILE_IA64", u"stale");
    struct Case {
        const char* system;
        std::u16string folder;
    };
    // x64 systems read PDriverx64, XP and Vista x86 read PDriver2KVISTA, and 98 reads PDriver98ME.
    // vista-ia64 has no key, so its folder comes back empty while the call still returns 0.
    const Case cases[] = {
        {"7-x64", u"C:\\Medium\\Drivers\\X64"},      {"2003-x64", u"C:\\Medium\\Drivers\\X64"},
        {"vista-x86", u"C:\\Medium\\MISC\\X86"},     {"xp-x86", u"C:\\Medium\\MISC\\X86"},
        {"98", u"C:\\Medium\\MISC\\W98"},            {"vista-ia64", u""},
        {"none", u"C:\\Medium\\MISC\\CAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        Site().facts = Facts(c.system);
        // The buffer is pre-filled so that an empty expected folder proves the call wrote it.
        WCHAR folder[MAX_PATH] = u"x";
        EXPECT_EQ(util_.ReadDriverFileSets(folder), 0u);
        EXPECT_EQ(Text(folder), c.folder);
    }
    EXPECT_EQ(Get(u"DRIVERFILE_IA64"), u"");
    // "..\..\1394" climbs from C:\Medium\MISC up to C:\, which gives C:\1394.
    EXPECT_EQ(Get(u"USBFILE_WIN98"), u"C:\\Medium\\MISC\\USB98");
    EXPECT_EQ(Get(u"IEEE1394FILE_WIN2KXP"), u"C:\\1394");
}

// A model passes only when it is a key of [Driver_X64_2003VISTA], with or without a value, and
// also a model of the driver set. Keys compare case-sensitively.
TEST_F(DriverFileSetsTest, TheDriverSectionDecidesTogetherWithTheSetAndTheConfiguration) {
    WriteWorkInsDrv("[Driver_X64_2003VISTA]\r\nOrdal A PCL6=PCL6\r\nOrdal Only Listed=P\r\nOrdal B\r\n");
    driverSet_.SetModels({u"Ordal A PCL6", u"Ordal B", u"Ordal Other"});
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal A PCL6"), 1);
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal B"), 1);
    EXPECT_EQ(util_.ReadDriverSection(u"ordal a pcl6"), 0);       // the section compares exactly
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal Only Listed"), 0);  // not a model of the set
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal Other"), 0);        // not in the section
    // With configuration state 1, only models in configModels pass. "ordal b" admits "Ordal B", so
    // that list ignores case, unlike the section.
    Site().driverConfigState = 1;
    Site().configModels = {u"ordal b"};
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal A PCL6"), 0);
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal B"), 1);
    // None of the cases so far shows a message, whether the model passes or not.
    EXPECT_TRUE(Site().messages.empty());

    // Without the expected section, the call returns 0 and raises the same message 25 naming
    // InsDrv.ini that a missing file gives.
    WriteWorkInsDrv("[Driver_2KVISTA]\r\nOrdal B=P\r\n");
    EXPECT_EQ(util_.ReadDriverSection(u"Ordal B"), 0);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 25u);
    EXPECT_EQ(Site().messages[0].args, std::vector<std::u16string>{u"InsDrv.ini"});
}

// SupportPDL "0" only compares the model with the set, ignoring case. "2" treats the PCL5e model
// as outside, and "1" treats the PCL6 model as outside, although both are models of the set.
TEST_F(DriverFileSetsTest, SupportPdlKeepsTheOtherPdlOutsideTheSet) {
    driverSet_.SetModels({u"Ordal A PCL6", u"Ordal A PCL5e"});
    struct Case {
        const char16_t* supportPdl;
        const char16_t* model;
        INT outside;
    };
    const Case cases[] = {
        {u"0", u"ordal a pcl6", 0}, {u"0", u"Ordal Z", 1},         {u"2", u"Ordal A PCL5e", 1},
        {u"2", u"Ordal A PCL6", 0}, {u"1", u"Ordal A PCL6", 1},    {u"1", u"Ordal A PCL5e", 0},
        {u"1", u"Ordal A pcl6", 0},  // "PCL6" in these letters only: compared, and found
    };
    for (const auto& c : cases) {
        Set(u"SupportPDL", c.supportPdl);
        // The streamed texts name the failing case, since the loop has no SCOPED_TRACE.
        EXPECT_EQ(util_.IsModelOutsideDriverSet(c.model), c.outside) << host::U8(c.supportPdl) << host::U8(c.model);
    }
    // A null model counts as outside.
    EXPECT_EQ(util_.IsModelOutsideDriverSet(nullptr), 1);

    // MatchDriverNames returns 0 only for names in the USB or IEEE1394 lists, compared ignoring
    // case. A main-set model and null both give 1.
    driverSet_.GetUsbModelList().Add(CString(u"Ordal U"));
    driverSet_.GetIeee1394ModelList().Add(CString(u"Ordal I"));
    EXPECT_EQ(util_.MatchDriverNames(u"ordal u"), 0);
    EXPECT_EQ(util_.MatchDriverNames(u"Ordal I"), 0);
    EXPECT_EQ(util_.MatchDriverNames(u"Ordal A PCL6"), 1);
    EXPECT_EQ(util_.MatchDriverNames(nullptr), 1);
}

// The media type on the systems of the presets, over a medium with both
// environments' folders; the own environment's INF decides.
TEST(MediaType, EnvironmentsTheMediumServesPerSystem) {
    // levelMask goes into supportedEnvironments and must come back unchanged in ADDDRIVERLEVEL.
    // result and mediaType are the expected return value and MEDIATYPE property.
    struct Case {
        const char* preset;
        DWORD levelMask;  // the environments the installer operations support
        bool x64Folder, x86Folder;
        const char16_t* misc;
        INT result;
        const char16_t* mediaType;
    };
    // A 200-character folder name makes the medium paths long enough to give the -3 result.
    const std::u16string longMisc = u"C:\\" + std::u16string(200, u'm') + u"\\MISC";
    const Case cases[] = {
        {"win7-x64", 0x38, true, true, u"C:\\Medium\\MISC", 0, u"28"},
        {"win7-x64", 0x38, true, false, u"C:\\Medium\\MISC", 0, u"20"},
        {"vista-x86", 0x38, true, true, u"C:\\Medium\\MISC", 0, u"28"},
        {"xp-x64", 0x3D, true, true, u"C:\\Medium\\MISC", 0, u"28"},
        {"xp-x86", 0x0D, true, true, u"C:\\Medium\\MISC", -1, u"0"},
        {"win2000", 0x0D, true, true, u"C:\\Medium\\MISC", -1, u"0"},  // Windows 2000 not supported
        {"vista-ia64", 0x38, true, true, u"C:\\Medium\\MISC", -1, u"0"},
        {"win7-x64", 0x38, false, true, u"C:\\Medium\\MISC", -2, u"0"},
        {"win7-x64", 0x38, true, true, longMisc.c_str(), -3, u"0"},
    };
    for (const auto& c : cases) {
        // The trace names the preset and which environment folders exist.
        SCOPED_TRACE(std::string(c.preset) + (c.x64Folder ? " x64" : "") + (c.x86Folder ? " x86" : ""));
        // Each case builds its own temporary machine, site and driver set, so no files or
        // properties carry over between cases.
        testsupport::TempMachine machine(c.preset);
        CStandalonePrinterUtilSite site;
        ScopedPrinterUtilSite scope(site);
        site.supportedSystems = kSampleSupportedSystems;
        site.supportedEnvironments = c.levelMask;
        // SOURCEDIR is the MISC folder with a trailing backslash, and the driver-set folders below
        // are created under it.
        site.SetProperty(u"SOURCEDIR", (std::u16string(c.misc) + u"\\").c_str());
        FixedDriverSet driverSet;
        driverSet.SetX64Path(u"Win2003VISTA_x64");
        driverSet.SetX86Path(u"Win2KVISTA");
        site.driverSetInfo = &driverSet;
        // The keys of the other environments are read from the work folder's InsDrv.ini.
        site.SetProperty(u"TEMPPATH", u"C:\\Temp\\");
        WriteFile(machine.Linux("C:\\Temp\\InsDrv.ini"),
                  "[DriverSetPath]\r\nPDriverx64=Win2003VISTA_x64\r\nPDriver2KVISTA=Win2KVISTA\r\n");
        const std::string misc = host::U8(c.misc);
        // Each environment's PCL6 INF is written only when the case asks. On win7-x64, a missing
        // x64 INF gives -2, while a missing x86 INF still gives 0 with MEDIATYPE "20".
        if (c.x64Folder) WriteFile(machine.Linux(misc + "\\Win2003VISTA_x64\\PCL6\\P6.inf"), PrinterInf({"M"}, "P6"));
        if (c.x86Folder) WriteFile(machine.Linux(misc + "\\Win2KVISTA\\PCL6\\P6.inf"), PrinterInf({"M"}, "P6"));

        CPrinterUtilEx util;
        EXPECT_EQ(util.ReadMediaType(), c.result);
        // One buffer is reused for both properties. Each GetProperty call overwrites it.
        WCHAR value[1024] = {};
        site.GetProperty(u"MEDIATYPE", value);
        EXPECT_EQ(Text(value), c.mediaType);
        site.GetProperty(u"ADDDRIVERLEVEL", value);
        // ADDDRIVERLEVEL is the mask in decimal even when ReadMediaType fails, for example "13"
        // for 0x0D.
        EXPECT_EQ(Text(value), host::FormatW(u"%d", static_cast<INT>(c.levelMask)));
    }
}

// On 7-x64 every declared variant folder must hold an INF under the running x64 folder, while x86
// needs just one. ADDITIONALS then gives 40, which is 32 (x64) plus 8 (x86); IA64's 16 is dropped
// although the mask 0x38 holds it.
TEST_F(DriverFileSetsTest, DeclaredVariantFoldersMustAllHoldTheOwnEnvironmentsInf) {
    Site().facts = Facts("7-x64");
    Site().supportedSystems = kSampleSupportedSystems;
    Site().supportedEnvironments = 0x38;
    driverSet_.SetFolders({u"FolderA", u"FolderB"});
    driverSet_.SetX64Path(u"X64");
    driverSet_.SetX86Path(u"X86");
    WriteWorkInsDrv("[DriverSetPath]\r\nPDriverx64=X64\r\nPDriver2KVISTA=X86\r\n");
    WriteInf(std::u16string(kX64) + u"\\FolderA\\A.inf", {"M"}, "A");
    WriteInf(std::u16string(kX86) + u"\\FolderB\\B.inf", {"M"}, "B");
    EXPECT_EQ(util_.ReadMediaType(), -2);  // X64\FolderB has none
    WriteInf(std::u16string(kX64) + u"\\FolderB\\B.inf", {"M"}, "B");
    EXPECT_EQ(util_.ReadMediaType(), 0);
    EXPECT_EQ(Get(u"MEDIATYPE"), u"28");  // one of x86's folders is enough
    EXPECT_EQ(Get(u"ADDITIONALS"), u"40");
}

// One install record, D1 with Proc 9, and six found records. Each case sets four properties, runs
// SelectJobA or SelectJobB, and checks the install Proc and every found Proc.
TEST_F(DriverFileSetsTest, JobStatesOfTheTwoLists) {
    OpenList();
    AddInstall(u"D1", 0, 9);
    // Found: kind 1 and 2 of the driver, kind 3, kind 6 of the driver, kind 1
    // of another driver, kind 1 of the driver in other letters.
    const std::pair<INT, const char16_t*> found[] = {{1, u"D1"}, {2, u"D1"}, {3, u"X"},
                                                     {6, u"D1"}, {1, u"Other"}, {1, u"d1"}};
    for (const auto& [kind, driver] : found) AddFound(kind, driver);
    struct Case {
        char method;
        const char16_t* selectJob;
        const char16_t* deleteDriver;
        const char16_t* border;
        const char16_t* select;
        INT install;
        std::vector<INT> found;
    };
    // In A, INSTALLATION_SELECT "2" or "3" leaves every found record at 7. SELECTJOB "3" sets the
    // install Proc to 0. DELETEDRV "1" gives 2, and the kind 6 record stays 7 in every A case.
    // With border "0", kind 1 records of D1 (any case) get 3, while kind 2 stays 7.
    const Case cases[] = {
        {'A', u"1", u"0", u"1", u"0", 1, {3, 3, 3, 7, 3, 3}},
        {'A', u"1", u"0", u"1", u"2", 1, {7, 7, 7, 7, 7, 7}},
        {'A', u"3", u"0", u"1", u"2", 0, {3, 3, 3, 7, 3, 3}},
        {'A', u"2", u"1", u"1", u"0", 1, {2, 2, 2, 7, 2, 2}},
        {'A', u"2", u"0", u"1", u"0", 1, {7, 3, 3, 7, 7, 7}},
        {'A', u"2", u"0", u"0", u"0", 1, {3, 7, 3, 7, 7, 3}},
        {'A', u"2", u"0", u"0", u"3", 1, {7, 7, 7, 7, 7, 7}},
        {'A', u"", u"", u"", u"", 1, {3, 7, 3, 7, 7, 3}},  // empty texts take the last branches
        {'B', u"2", u"0", u"1", u"0", 1, {3, 3, 0, 3, 0, 0}},
        {'B', u"2", u"0", u"1", u"2", 1, {0, 0, 0, 0, 0, 0}},
        {'B', u"3", u"0", u"1", u"0", 0, {3, 3, 3, 7, 3, 3}},
        {'B', u"2", u"1", u"1", u"0", 1, {2, 2, 2, 7, 2, 2}},
    };
    // The trace joins the method letter with the four property values of the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.method) + " " + host::U8(c.selectJob) + host::U8(c.deleteDriver) +
                     host::U8(c.border) + host::U8(c.select));
        Set(u"SELECTJOB", c.selectJob);
        Set(u"DELETEDRV", c.deleteDriver);
        Set(u"RZK3_BORDER", c.border);
        Set(u"INSTALLATION_SELECT", c.select);
        // Resetting to 7 before each call makes any 7 afterwards mean the method left that record
        // alone, since all cases share one list.
        for (INT i = 0; i < list_.GetExistingCount(); ++i) list_.GetExistingRecord(i)->Proc = 7;
        // In B with SELECTJOB "2", records named exactly D1 get 3, including kind 6, and all
        // others get 0.
        EXPECT_EQ(c.method == 'A' ? util_.SelectJobA() : util_.SelectJobB(), 0u);
        EXPECT_EQ(Procs(true), std::vector<INT>{c.install});
        EXPECT_EQ(Procs(false), c.found);
    }
}

// UpdateOneDriverFlag does nothing while ONEDRV is "0". At "1" it adds the set's first model with
// Proc 1 and Kind 0, then moves ONEDRV to "2", so the third call adds nothing.
TEST_F(DriverFileSetsTest, TheOneDriverPrinterIsAddedOnce) {
    OpenList();
    driverSet_.SetModels({u"Ordal A PCL6", u"Ordal B"});
    Set(u"ONEDRV", u"0");
    EXPECT_EQ(util_.UpdateOneDriverFlag(), 0u);
    EXPECT_EQ(list_.GetInstallCount(), 0);
    Set(u"ONEDRV", u"1");
    EXPECT_EQ(util_.UpdateOneDriverFlag(), 0u);
    ASSERT_EQ(list_.GetInstallCount(), 1);
    const PrinterListRecord* record = list_.GetInstallRecord(0);
    EXPECT_EQ(Text(record->DriverName), u"Ordal A PCL6");
    EXPECT_EQ(record->Proc, 1);
    EXPECT_EQ(record->Kind, 0);
    EXPECT_EQ(Get(u"ONEDRV"), u"2");
    EXPECT_EQ(util_.UpdateOneDriverFlag(), 0u);
    EXPECT_EQ(list_.GetInstallCount(), 1);
}

TEST_F(DriverFileSetsTest, SelectJobFollowsTheWindowsFamily) {
    // 98 and Me give SELECTJOB "1", and Windows 7 x64 gives "2".
    for (const auto& [system, job] : {std::pair{"98", u"1"}, std::pair{"me", u"1"}, std::pair{"7-x64", u"2"}}) {
        Site().facts = Facts(system);
        EXPECT_EQ(util_.SetSelectJob(), 0u);
        EXPECT_EQ(Get(u"SELECTJOB"), job) << system;
    }
}

// A library that answers sizes of gigabytes and records what it was asked.
class GigabyteLibrary : public CInsCmnLibEx {
public:
    // One gigabyte, 2^30 bytes, so the answers below push the totals past 32 bits.
    static constexpr ULONGLONG kGB = 1ULL << 30;
    // The arguments of one size request, with the model list split into separate names.
    struct Request {
        std::u16string inf;
        std::vector<std::u16string> models;
        INT index, mode;
    };
    std::vector<Request> requests;
    std::vector<std::u16string> folders;
    // Records each size request and always answers 3 GB and 1 GB with status 0.
    DWORD CallFunction37(LPCWSTR inf, LPCWSTR models, INT index, ULONGLONG* first, ULONGLONG* second,
                         INT mode) override {
        Request request{inf, {}, index, mode};
        // Walks a list in which each name ends with one null and an empty name ends the list. Each
        // step skips the name just stored plus its terminator.
        for (LPCWSTR name = models; *name != 0; name += request.models.back().size() + 1) request.models.emplace_back(name);
        requests.push_back(request);
        *first = 3 * kGB;
        *second = kGB;
        return 0;
    }
    // A non-empty folder answers 2 GB and 5 GB, and an empty folder answers 0 for both.
    DWORD CallFunction43(LPCWSTR folder, ULONGLONG* first, ULONGLONG* second) override {
        folders.emplace_back(folder);
        *first = folder[0] ? 2 * kGB : 0;
        *second = folder[0] ? 5 * kGB : 0;
        return 0;
    }
};

// Every model's INF is found on the medium.
class FoundEverywhereUtil : public CPrinterUtilEx {
public:
    // Reports no installed INF and always the same medium INF, so every model in the estimate
    // reaches the size request.
    DWORD FindModelInf(LPCWSTR, INT, LPWSTR installed, LPWSTR medium, INT, INT) override {
        installed[0] = 0;
        lstrcpynW(medium, u"C:\\Medium\\M.inf", MAX_PATH);
        return 0;
    }
};

// Every expected total exceeds 4 GB, so a sum kept in 32 bits would wrap. Print UI "1" on 7-x64
// drops 4 GB from the "0" total.
TEST_F(DriverFileSetsTest, TheEstimateCountsBeyondFourGigabytes) {
    constexpr ULONGLONG kGB = GigabyteLibrary::kGB;
    OpenList();
    // The second record repeats the first driver in other letters, and the third has Proc 0.
    AddInstall(u"Ordal A", 8);        // also for x86
    AddInstall(u"ordal a", 0);        // the same driver again
    AddInstall(u"Ordal B", 0, 0);     // not to install
    GigabyteLibrary library;
    Site().insCmnLib = &library;
    FoundEverywhereUtil util;
    struct Case {
        const char* system;
        const char16_t* usePrintUi;
        ULONGLONG expected;
    };
    // x64 (running) and x86: the driver total 2 x 3 GB, the running total 1 GB,
    // both folders 2 GB and 5 GB.
    const Case cases[] = {
        {"7-x64", u"0", (10 + 4 + 12) * kGB},
        {"7-x64", u"1", (10 + 12) * kGB},
        {"2003-x64", u"0", (4 + 1 + 12) * kGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + host::U8(c.usePrintUi));
        Site().facts = Facts(c.system);
        Set(u"USEPRINTUI", c.usePrintUi);
        library.requests.clear();
        library.folders.clear();
        EXPECT_EQ(util.EstimateDriverDiskSpace(), c.expected);
    }
    // One request per environment, with the driver folder's index and the names once.
    ASSERT_EQ(library.requests.size(), 2u);
    EXPECT_EQ(library.requests[0].index, 2);
    EXPECT_EQ(library.requests[0].mode, 2);
    EXPECT_EQ(library.requests[0].models, std::vector<std::u16string>{u"Ordal A"});
    EXPECT_EQ(library.requests[1].index, 4);
    // Six folder queries in all, four of them with an empty folder.
    EXPECT_EQ(library.folders, (std::vector<std::u16string>{u"", u"", u"", kX86, u"", kX64}));
    // The site must not keep a pointer to the library, which is destroyed at the end of this test.
    Site().insCmnLib = nullptr;
}

// A null INF fails, and index 9 returns 0 without touching the folder because it is outside the
// folder table.
TEST_F(DriverFileSetsTest, ADriverFolderIsStagedInTheWorkFolder) {
    const std::u16string inf = std::u16string(kX64) + u"\\PCL6\\P6.inf";
    WriteInf(inf, {"M"}, "P6");
    // The install folder must exist, as the last call shows by pointing INSTALLDIR at a missing
    // path.
    std::filesystem::create_directories(Linux(kInstallDir));
    WCHAR folder[MAX_PATH] = u"untouched";
    EXPECT_EQ(util_.PrepareDriverFile(4, nullptr, folder), 0x80010001u);
    EXPECT_EQ(util_.PrepareDriverFile(9, inf.c_str(), folder), 0u);
    EXPECT_EQ(Text(folder), u"untouched");

    const std::u16string work = std::u16string(kInstallDir) + u"\\Temp_Win2003Vista_X64";
    // Index 4 stages into INSTALLDIR\Temp_Win2003Vista_X64, the work name GetTempOsFolder gives,
    // and P6.DLL is found there afterwards.
    EXPECT_EQ(util_.PrepareDriverFile(4, inf.c_str(), folder), 0u);
    EXPECT_EQ(Text(folder), work);
    EXPECT_TRUE(Exists(work + u"\\P6.DLL"));
    driverSet_.SetFolders({u"PCL6"});  // declared folders keep their sub-folder
    EXPECT_EQ(util_.PrepareDriverFile(4, inf.c_str(), folder), 0u);
    EXPECT_EQ(Text(folder), work + u"\\PCL6");
    EXPECT_TRUE(Exists(work + u"\\PCL6\\P6.inf"));

    // An INF outside the medium's driver folders and a missing install folder give two different
    // statuses.
    EXPECT_EQ(util_.PrepareDriverFile(4, u"C:\\Medium\\Nothing\\X.inf", folder), 0x8001000Cu);
    Set(u"INSTALLDIR", u"C:\\Missing\\Deeper\\");
    EXPECT_EQ(util_.PrepareDriverFile(4, inf.c_str(), folder), 0x80010009u);
}

// Both cache files are deleted, even the read-only one, while other .BIN files stay. A second call
// with nothing to delete still returns 0.
TEST_F(DriverFileSetsTest, TheWindowsInfCacheFilesAreDeleted) {
    for (const char* name : {"DrvData.BIN", "DrvIDX.BIN", "Other.BIN"}) {
        WriteFile(M().Linux(std::string("C:\\Windows\\INF\\") + name), "x");
    }
    SetFileAttributesW(u"C:\\Windows\\INF\\DrvIDX.BIN", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(util_.DeleteInfCacheFiles(), 0u);
    EXPECT_FALSE(Exists(u"C:\\Windows\\INF\\DrvData.BIN"));
    EXPECT_FALSE(Exists(u"C:\\Windows\\INF\\DrvIDX.BIN"));
    EXPECT_TRUE(Exists(u"C:\\Windows\\INF\\Other.BIN"));
    EXPECT_EQ(util_.DeleteInfCacheFiles(), 0u);  // nothing left to delete
}

}  // namespace driver_file_sets_test
