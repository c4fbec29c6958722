// Environments: the translations between bits, indexes and driver folders in
// every direction, names, suffixes, file-list properties, the additional drivers
// and the model tests per environment.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "printerutil/environments.h"
#include "records/driver_set_info.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace environments_test {

using namespace putest;

// The environment tests run against the fixture's default site, which the suffix table describes
// as Windows 7 x64.
class EnvironmentTest : public PrinterUtilTest {
protected:
    CPrinterUtilEx util_;
};

// One environment as seen through its bit. The index is the bit's position, and driverVersion is
// the value GetEnvironmentNameForBit reports.
struct EnvironmentRow {
    DWORD bit;
    INT index;
    const char16_t* name;
    INT driverVersion;
    const char16_t* suffix;  // as AppendOsSuffix gives it on Windows 7 x64
};
// Bits 2, 4 and 8 share the name "Windows NT x86" and differ only in driver version (1, 2 and 3).
// Only bit 32 is the running environment.
const EnvironmentRow kEnvironments[] = {
    {1, 0, u"Windows 4.0", 0, u"_98Me"},
    {2, 1, u"Windows NT x86", 1, u"_X64_2003VISTA"},  // no suffix of its own: the running one
    {4, 2, u"Windows NT x86", 2, u"_NT40"},
    {8, 3, u"Windows NT x86", 3, u"_2KVISTA"},
    {16, 4, u"Windows IA64", 3, u"_IA64_2003VISTA"},
    {32, 5, u"Windows x64", 3, u"_x64_2003VISTA"},
};

// Each row must translate the same way in every direction. BitOfIndex and IndexOfMask are each
// other's inverse over indexes 0 to 5.
TEST_F(EnvironmentTest, EveryEnvironmentTranslatesBetweenBitIndexNameAndSuffix) {
    for (const auto& row : kEnvironments) {
        SCOPED_TRACE(row.bit);
        // A sentinel of -7 shows that the call wrote the index.
        INT index = -7;
        const DWORD running = util_.GetEnvironmentIndexForBit(row.bit, &index);
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(running != 0, row.bit == 32);  // Windows 7 x64 runs in the x64 environment
        EXPECT_EQ(envs::BitOfIndex(row.index), row.bit);
        EXPECT_EQ(envs::IndexOfMask(row.bit), row.index);

        WCHAR name[MAX_PATH] = {};
        INT nameIndex = -7, driverVersion = -7;
        // nameRunning starts at 7, so the check proves it is overwritten with the same flag
        // GetEnvironmentIndexForBit returned.
        DWORD nameRunning = 7;
        EXPECT_EQ(util_.GetEnvironmentNameForBit(row.bit, name, &nameIndex, &driverVersion, &nameRunning), 0u);
        EXPECT_EQ(Text(name), row.name);
        EXPECT_EQ(nameIndex, row.index);
        EXPECT_EQ(driverVersion, row.driverVersion);
        EXPECT_EQ(nameRunning, running);

        WCHAR text[64] = {};
        // The suffix is appended after the base text within a 64-character buffer, and the call
        // returns 0.
        EXPECT_EQ(util_.AppendOsSuffix(text, u"Driver", row.index, 64), 0u);
        EXPECT_EQ(Text(text), std::u16string(u"Driver") + row.suffix);
    }
}

// The index is that of the highest set bit, for example 0x28 to bit 32 to 5. The flag is set only
// when the running bit is the only counted bit; bit 2 is ignored, so 0x22 counts as running.
TEST_F(EnvironmentTest, MasksGiveTheHighestBitAndCountOnlyTheRunningEnvironment) {
    struct Case {
        DWORD mask;
        INT index;  // -7: left alone
        bool running;
    };
    const Case cases[] = {
        {0x28, 5, false},  // x64 and x86: not the running environment alone
        {0x22, 5, true},   // bit 2 never counts
        {0x20, 5, true},
        {0x02, 1, false},
        {0x3F, 5, false},
        {0x00, -7, false},
        {0x40, -7, false},  // not an environment bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        INT index = -7;
        EXPECT_EQ(util_.GetEnvironmentIndexForBit(c.mask, &index) != 0, c.running);
        EXPECT_EQ(index, c.index);
    }
    // A null index pointer is allowed, and the running flag is still returned.
    EXPECT_EQ(util_.GetEnvironmentIndexForBit(0x20, nullptr), 1u);
}

// Bit 0 still writes "Windows NT x86" but reports -1 for index and version. All-null outputs
// return 0.
TEST_F(EnvironmentTest, NameOfNoEnvironmentAndNullOutputs) {
    WCHAR name[MAX_PATH] = {};
    INT index = 0, version = 0;
    util_.GetEnvironmentNameForBit(0, name, &index, &version, nullptr);
    EXPECT_EQ(Text(name), u"Windows NT x86");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(version, -1);
    EXPECT_EQ(util_.GetEnvironmentNameForBit(16, nullptr, nullptr, nullptr, nullptr), 0u);
}

// 1024 falls to the 98/Me suffix, while 6, 7 and -1 take the running suffix in upper case. A
// 5-character buffer holds "Driv" and its terminator, and a null buffer returns 0.
TEST_F(EnvironmentTest, SuffixOfOtherIndexesAndShortBuffers) {
    const std::pair<INT, const char16_t*> cases[] = {
        {1024, u"M_98Me"}, {6, u"M_X64_2003VISTA"}, {7, u"M_X64_2003VISTA"}, {-1, u"M_X64_2003VISTA"}};
    for (const auto& [index, expected] : cases) {
        WCHAR text[64] = {};
        util_.AppendOsSuffix(text, u"M", index, 64);
        EXPECT_EQ(Text(text), expected) << index;
    }
    WCHAR small[5] = {u'x'};
    util_.AppendOsSuffix(small, u"Driver", 5, 5);
    EXPECT_EQ(Text(small), u"Driv");
    EXPECT_EQ(util_.AppendOsSuffix(nullptr, u"Driver", 5, 5), 0u);
}

// On vista-ia64, index 1 takes that system's IA64 suffix instead of the x64 one.
TEST_F(EnvironmentTest, RunningSuffixFollowsTheInstallerOperations) {
    Site().facts = Facts("vista-ia64");
    WCHAR text[64] = {};
    util_.AppendOsSuffix(text, u"M", 1, 64);
    EXPECT_EQ(Text(text), u"M_IA64_2003VISTA");
}

// One driver folder index with its folder name, its work folder name and the property that holds
// its file list.
struct FolderRow {
    INT index;
    const char16_t* folder;
    const char16_t* work;
    const char16_t* fileList;
};
// This is another index space than kEnvironments: here 2 is x86 and 4 is x64. The work names spell
// "Vista" where the folders spell "VISTA" for IA64 and x64.
const FolderRow kFolders[] = {
    {0, u"Win98Me", u"Temp_Win98Me", u"DRIVERFILE_98ME"},
    {1, u"WinNT40", u"Temp_WinNT40", u"DRIVERFILE_NT40"},
    {2, u"Win2KVISTA", u"Temp_Win2KVISTA", u"DRIVERFILE_2KXP"},
    {3, u"Win2003VISTA_IA64", u"Temp_Win2003Vista_IA64", u"DRIVERFILE_IA64"},
    {4, u"Win2003VISTA_X64", u"Temp_Win2003Vista_X64", u"DRIVERFILE_X64"},
};

// INSTALLDIR with or without a trailing backslash gives one separator. Flag 3 fills the folder and
// the list, while flag 2 fills only the list.
TEST_F(EnvironmentTest, DriverFoldersTheirWorkFoldersAndFileLists) {
    for (const char16_t* installDir : {u"C:\\Inst", u"C:\\Inst\\"}) {
        Set(u"INSTALLDIR", installDir);
        for (const auto& row : kFolders) {
            SCOPED_TRACE(row.index);
            Set(row.fileList, std::u16string(row.fileList) + u".list");
            WCHAR folder[MAX_PATH] = {}, list[1024] = {};
            EXPECT_TRUE(util_.GetDriverFolderForOs(row.index, folder, list, 3));
            EXPECT_EQ(Text(folder), std::u16string(u"C:\\Inst\\") + row.folder);
            EXPECT_EQ(Text(list), std::u16string(row.fileList) + u".list");

            WCHAR onlyList[1024] = {}, untouched[MAX_PATH] = {u'x'};
            EXPECT_TRUE(util_.GetDriverFolderForOs(row.index, untouched, onlyList, 2));
            EXPECT_EQ(Text(untouched), u"x");

            WCHAR work[MAX_PATH] = {};
            EXPECT_EQ(util_.GetTempOsFolder(row.index, work), 1);
            EXPECT_EQ(Text(work), std::u16string(u"C:\\Inst\\") + row.work);
            EXPECT_EQ(Text(envs::FileListProperty(row.index)), row.fileList);
        }
    }
}

// Outside indexes 0 to 4, the buffers are cleared to empty and the calls report failure, including
// when the work buffer is null.
TEST_F(EnvironmentTest, FolderIndexesOutsideTheTable) {
    for (INT index : {-1, 5, 1024}) {
        WCHAR folder[MAX_PATH] = {u'x'}, list[1024] = {u'x'}, work[MAX_PATH] = {u'x'};
        EXPECT_FALSE(util_.GetDriverFolderForOs(index, folder, list, 3));
        EXPECT_EQ(Text(folder), u"");
        EXPECT_EQ(Text(list), u"");
        EXPECT_EQ(util_.GetTempOsFolder(index, work), 0);
        EXPECT_EQ(Text(work), u"");
    }
    EXPECT_EQ(util_.GetTempOsFolder(0, nullptr), 0);
}

// Kinds 0, 1 and 2 name the driver, USB and IEEE1394 file lists. Systems without such a list fall
// back to SOURCEDIR, and kind 3 gives an empty name.
TEST_F(EnvironmentTest, FileListPropertyOfEachSystemAndKind) {
    struct Case {
        const char* system;
        const char16_t* kinds[3];
    };
    const Case cases[] = {
        {"95", {u"DRIVERFILE_98ME", u"SOURCEDIR", u"SOURCEDIR"}},
        {"98", {u"DRIVERFILE_98ME", u"USBFILE_WIN98", u"SOURCEDIR"}},
        {"me", {u"DRIVERFILE_98ME", u"USBFILE_WINME", u"IEEE1394FILE_WINME"}},
        {"nt4", {u"DRIVERFILE_NT40", u"SOURCEDIR", u"SOURCEDIR"}},
        {"2000", {u"DRIVERFILE_2KXP", u"SOURCEDIR", u"IEEE1394FILE_WIN2KXP"}},
        {"xp-x86", {u"DRIVERFILE_2KXP", u"SOURCEDIR", u"IEEE1394FILE_WIN2KXP"}},
        {"xp-ia64", {u"DRIVERFILE_IA64", u"SOURCEDIR", u"SOURCEDIR"}},
        {"2003-x64", {u"DRIVERFILE_X64", u"SOURCEDIR", u"SOURCEDIR"}},
        {"vista-x86", {u"DRIVERFILE_2KXP", u"SOURCEDIR", u"SOURCEDIR"}},
        {"vista-ia64", {u"DRIVERFILE_IA64", u"SOURCEDIR", u"SOURCEDIR"}},
        {"7-x64", {u"DRIVERFILE_X64", u"SOURCEDIR", u"SOURCEDIR"}},
        {"none", {u"SOURCEDIR", u"SOURCEDIR", u"SOURCEDIR"}},
    };
    for (const auto& c : cases) {
        Site().facts = Facts(c.system);
        for (INT kind = 0; kind < 3; ++kind) {
            WCHAR name[1024] = {};
            util_.SelectDriverFileProperty(kind, name);
            EXPECT_EQ(Text(name), c.kinds[kind]) << c.system << " kind " << kind;
        }
        WCHAR other[1024] = {u'x'};
        util_.SelectDriverFileProperty(3, other);
        EXPECT_EQ(Text(other), u"");
    }
}

// With no request, ADDITIONALS holds only the running bit in decimal, even 1 for 98, which mask
// 0x2C lacks. ADDDRIVERLEVEL holds the mask, 44.
TEST_F(EnvironmentTest, AdditionalDriversDefaultToTheRunningEnvironment) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"98", u"1"},        {"nt4", u"4"},         {"2000", u"8"},         {"xp-x86", u"8"},
        {"xp-ia64", u"16"},  {"2003-x64", u"32"},   {"vista-x86", u"8"},    {"vista-ia64", u"16"},
        {"7-x64", u"32"},
    };
    Site().supportedEnvironments = 0x2C;
    for (const auto& [system, expected] : cases) {
        Site().facts = Facts(system);
        EXPECT_EQ(util_.BuildAdditionalDrivers(0), 0u);
        EXPECT_EQ(Get(u"ADDITIONALS"), expected) << system;
        EXPECT_EQ(Get(u"ADDDRIVERLEVEL"), u"44");
    }
    // A request of 0x29 is written out as 41.
    EXPECT_EQ(util_.BuildAdditionalDrivers(0x29), 0u);
    EXPECT_EQ(Get(u"ADDITIONALS"), u"41");
}

// Model tests answered from a table: the environment indexes whose INF lists the model.
class ModelTableUtil : public CPrinterUtilEx {
public:
    // The environment indexes whose INF lists the model. calls keeps the order of the tests made.
    std::vector<INT> listed;
    std::vector<std::pair<char, INT>> calls;  // 'd' driver set, 'v' variant folders
    // Both overrides log their call and answer from listed, so each test can check which lookup
    // ran.
    INT IsModelInDriverSet(LPCWSTR, INT index, INT) override {
        calls.push_back({'d', index});
        return Listed(index);
    }
    INT IsModelInVariantDriverSet(LPCWSTR, INT index, INT) override {
        calls.push_back({'v', index});
        return Listed(index);
    }

private:
    INT Listed(INT index) const {
        for (INT i : listed) {
            if (i == index) return 1;
        }
        return 0;
    }
};

// Null gives 1, no bit gives 0, and the running bit gives 1, all without a lookup. Bits 16 and 8
// look up indexes 4 and 3.
TEST_F(EnvironmentTest, ModelAvailabilityPerEnvironment) {
    ModelTableUtil util;
    util.listed = {0, 4};
    EXPECT_EQ(util.IsModelAvailableForEnvironment(nullptr, 4), 1);
    EXPECT_EQ(util.IsModelAvailableForEnvironment(u"M", 0), 0);
    EXPECT_EQ(util.IsModelAvailableForEnvironment(u"M", 32), 1);  // the running environment
    EXPECT_TRUE(util.calls.empty());
    EXPECT_EQ(util.IsModelAvailableForEnvironment(u"M", 16), 1);
    EXPECT_EQ(util.IsModelAvailableForEnvironment(u"M", 8), 0);
    EXPECT_EQ(util.calls, (std::vector<std::pair<char, INT>>{{'d', 4}, {'d', 3}}));

    // With a driver set whose folder mask is 1, bit 1 goes to the variant lookup at index 0.
    CDriverSetInfoEx driverSet;
    driverSet.SetDriverFolderMask(1);
    Site().driverSetInfo = &driverSet;
    util.calls.clear();
    EXPECT_EQ(util.IsModelAvailableForEnvironment(u"M", 1), 1);
    EXPECT_EQ(util.calls, (std::vector<std::pair<char, INT>>{{'v', 0}}));
}

// Indexes 0, 3 and 4 give 0x19. The listed running index 5 is left out, and a null model gives 0
// with g_LastInstallError set to 1.
TEST_F(EnvironmentTest, ModelEnvironmentMaskLeavesOutTheRunningEnvironment) {
    ModelTableUtil util;
    util.listed = {0, 3, 4, 5};
    EXPECT_EQ(util.GetModelEnvironmentMask(u"M", 0x3F), 0x19u);
    EXPECT_EQ(util.GetModelEnvironmentMask(u"M", 0x06), 0u);
    EXPECT_EQ(g_LastInstallError, 0u);
    EXPECT_EQ(util.GetModelEnvironmentMask(nullptr, 0x3F), 0u);
    EXPECT_EQ(g_LastInstallError, 1u);
}

// A requested bit is missing when ADDITIONALS lacks it or its INF does not list the model. The
// running bit 32 is never missing.
TEST_F(EnvironmentTest, AdditionalsMissingFromTheDriverSetFail) {
    ModelTableUtil util;
    util.listed = {3, 4};
    struct Case {
        const char16_t* additionals;
        DWORD requested;
        DWORD missing;
    };
    const Case cases[] = {
        {u"24", 0x18, 0},     // x86 and IA64 present in ADDITIONALS and the INF
        {u"56", 0x38, 0},     // the running x64 is never missing
        {u"8", 0x18, 0x10},   // IA64 not in ADDITIONALS
        {u"25", 0x19, 0x01},  // Windows 4.0 in ADDITIONALS but not in the INF
        {u"", 0x00, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        Set(u"ADDITIONALS", c.additionals);
        // Reset before each call, since only a failing call sets the error.
        g_LastInstallError = 0;
        DWORD missing = 0;
        const DWORD status = util.GetAdditionals(u"M", c.requested, &missing);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(status, c.missing ? 0x80010061u : 0u);
        EXPECT_EQ(g_LastInstallError, c.missing ? 97u : 0u);
    }
    // A null model with a null output returns 0.
    EXPECT_EQ(util.GetAdditionals(nullptr, 0x3F, nullptr), 0u);
}

// The facts of each preset machine, as the system information reads them.
struct PresetRow {
    // A preset machine with the OS class and running bit its facts must give.
    const char* preset;
    INT osClass;
    DWORD runningBit;
};
const PresetRow kPresets[] = {
    {"win2000", 5, 8},     {"xp-x86", 6, 8},      {"xp-x64", 9, 32},      {"2003r2-x64", 9, 32},
    {"vista-x86", 10, 8},  {"vista-ia64", 11, 16}, {"win7-x64", 12, 32},  {"2008r2-core", 12, 32},
};

// The site's GetRunningEnvironmentBit must match the bit derived from the facts, so both paths
// agree on each preset.
TEST(EnvironmentPresets, OsClassAndRunningBitOfEachPreset) {
    for (const auto& row : kPresets) {
        SCOPED_TRACE(row.preset);
        testsupport::TempMachine machine(row.preset);
        const OsFacts facts = OsFacts::FromMachine();
        EXPECT_EQ(envs::OsClassOf(facts), row.osClass);
        EXPECT_EQ(envs::RunningBitOfVersions(facts), row.runningBit);
        CStandalonePrinterUtilSite site;
        EXPECT_EQ(site.GetRunningEnvironmentBit(), row.runningBit);
    }
}

}  // namespace environments_test
