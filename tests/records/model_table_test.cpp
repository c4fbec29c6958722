// The INF model tables read from small INF fixtures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "core/win.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/setupapi/setupapi.h"
#include "records/model_table.h"
#include "tests/support/temp_machine.h"

namespace model_table_test {

using namespace testsupport;

class VersionedSystemInfo : public CSystemInfoEx {
public:
    INT GetVersionNt() override { return versionNt; }
    INT versionNt = 601;
};

// Converts to UTF-8 and keeps the order, so gtest can compare whole lists with EXPECT_EQ and print
// both sides when they differ.
std::vector<std::string> Names(const CStringArray& list) {
    std::vector<std::string> out;
    for (const CString& s : list) out.push_back(host::U8(s.Str()));
    return out;
}

class ModelTableTest : public MachineTest {
protected:
    // Order matters here: the machine comes up first, then the property store is reset and
    // registered with the other services through ScopedAppServices, and only then are the
    // properties set and the table initialised. ParseInf reads PDL_TYPE and INSTALLATION_SELECT at
    // parse time. INSTALLATION_SELECT "0" means no page-description filter unless a test changes
    // it.
    void SetUp() override {
        MachineTest::SetUp();
        store.ResetToDefaults();
        AppServices app;
        app.propertyStore = &store;
        app.commonUtil = &util;
        app.systemInfo = &system;
        scope = std::make_unique<ScopedAppServices>(app);
        store.SetProperty(u"PDL_TYPE", u"PCL");
        store.SetProperty(u"INSTALLATION_SELECT", u"0");
        table.Init(1);
    }
    // Undoes SetUp in reverse: the services are unregistered before the simulated machine goes
    // away.
    void TearDown() override {
        scope.reset();
        MachineTest::TearDown();
    }
    // Writes an INF (lines joined with CR LF) to C:\infs\<name>.
    std::u16string Inf(const std::string& name, const std::vector<std::string>& lines, const std::string& folder = "infs") {
        // Every line, the last included, ends in CR LF.
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        // The file goes to the host path that M() maps the Windows path to. The returned UTF-16
        // Windows path is the one the table and the Setup API calls open.
        WriteFile(M().Linux("C:\\" + folder + "\\" + name), text);
        return host::U16("C:\\" + folder + "\\" + name);
    }
    // Always writes one.inf, so each call replaces the previous fixture. It returns ParseInf's
    // result, which the tests treat as 1 when the file is taken and 0 when it is not. A null
    // provider skips the provider check.
    int Parse(const std::vector<std::string>& lines, LPCWSTR provider = nullptr) {
        return table.ParseInf(Inf("one.inf", lines).c_str(), provider);
    }

    // The store, util and system members are declared before scope. They are destroyed after it,
    // so the services it registered point at live objects until TearDown drops it.
    CPropertyStoreEx store;
    CCommonUtilEx util;
    VersionedSystemInfo system;
    std::unique_ptr<ScopedAppServices> scope;
    CModelTableEx table;
};

// A printer INF with five models of every kind.
const std::vector<std::string> kFilterInf = {
    "[Version]", "Class=Printer", "Provider=Ordal",
    "[Manufacturer]", "Ordal=Models,NTamd64",
    "[Models.NTamd64]",
    "\"Ordal Z\"=Z,USBPRINT\\Z", "\"ordal lower\"=L,USBPRINT\\L", "\"Ordal B PCL6\"=B,USBPRINT\\B",
    "\"Ordal A PS\"=A,USBPRINT\\A", "\"Ordal a PCL5e\"=C,USBPRINT\\C",
};

// One row of the filter table: the three properties set before parsing, and the model names
// expected back in sorted order.
struct FilterCase {
    const char16_t* installationSelect;
    const char16_t* usbPcl;
    const char16_t* pdl;
    std::vector<std::string> models;
};

TEST_F(ModelTableTest, ModelsAreSortedByCodeUnitsAndFilteredByPageDescription) {
    // Sorted by UTF-16 code units, not alphabetically. 'Z' (0x5A) comes before 'a' (0x61), so
    // "Ordal Z" precedes "Ordal a PCL5e", and "ordal lower" is last because 'o' sorts after 'O'.
    const std::vector<std::string> all = {"Ordal A PS", "Ordal B PCL6", "Ordal Z", "Ordal a PCL5e", "ordal lower"};
    // The filter applies only when INSTALLATION_SELECT is exactly "2" and PDL_TYPE is non-empty.
    // With PCL, USBPCL "2" keeps names containing PCL6, and "1" keeps those with neither PCL6 nor
    // PS. PS keeps the PS model.
    const FilterCase cases[] = {
        {u"0", u"2", u"PCL", all},                            // not a USB installation: every model
        {u"2", u"2", u"PCL", {"Ordal B PCL6"}},               // USB, PCL6 chosen
        {u"2", u"1", u"PCL", {"Ordal Z", "Ordal a PCL5e", "ordal lower"}},  // USB, PCL5: neither PCL6 nor PS
        {u"2", u"1", u"PS", {"Ordal A PS"}},                  // USB, PostScript
        {u"2", u"1", u"", all},                               // no page-description type: no filter
        {u"02", u"2", u"PCL", all},                           // compared exactly
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(host::U8(std::u16string(c.installationSelect) + u"/" + c.usbPcl + u"/" + c.pdl));
        store.SetProperty(u"INSTALLATION_SELECT", c.installationSelect);
        store.SetProperty(u"USBPCL", c.usbPcl);
        store.SetProperty(u"PDL_TYPE", c.pdl);
        // The same fixture is parsed again for each row because the properties only take effect
        // during ParseInf.
        ASSERT_EQ(Parse(kFilterInf), 1);
        EXPECT_EQ(Names(table.GetCurrentLists().names), c.models);
        // The three sorted lists move together.
        for (INT_PTR i = 0; i < table.GetCurrentLists().names.GetSize(); ++i) {
            const std::string name = host::U8(table.GetCurrentLists().names[i].Str());
            const std::string id = host::U8(table.GetCurrentLists().hardwareIds[i].Str());
            EXPECT_EQ(id.back(), name == "ordal lower" ? 'L' : name == "Ordal a PCL5e" ? 'C' : name[6]) << name;
        }
        EXPECT_EQ(table.GetCurrentLists().firstData.GetSize(), table.GetCurrentLists().names.GetSize());
    }
}

TEST_F(ModelTableTest, DataValuesFollowInstallSectionsReferencesAndStrings) {
    // Each model names its data file a different way. S1 names it directly. COMMON is reached
    // through Needs, and its quoted "B.GPD,shared" splits into a first and a second item. A
    // missing Needs target, or one without a DataFile, gives empty values. %DATAREF% resolves
    // through the DataRef string, so the key match ignores case. The [Later] line after [Strings]
    // does not change the provider.
    ASSERT_EQ(Parse({
                  "; a printer INF with every way to name a data file",
                  "[Version]", "Signature=\"$Windows NT$\"", "Provider=%ORDAL%", "DriverVer=04/01/2010,4.10.0.0",
                  "CatalogFile=OrdalP6.cat",
                  "[Manufacturer]", "%ORDAL%=Ordal,NTamd64",
                  "[Ordal.NTamd64]",
                  "\"M1 Direct\"=S1,HW1", "\"M2 Needs\"=S2,HW2", "\"M3 Needs missing\"=S3,HW3",
                  "\"M4 Needs no data\"=S4,HW4", "\"M5 String\"=S5,HW5", "\"M6 Shares S1\"=S1,HW6",
                  "\"M7 Two items\"=S7,HW7", "\"M8 Needs too\"=S8,HW8",
                  "[S1]", "DataFile=A.GPD", "DriverFile=X.DLL",
                  "[S2]", "Needs=COMMON", "[S8]", "Needs=COMMON",
                  "[S3]", "Needs=ELSEWHERE",
                  "[S4]", "Needs=NODATA",
                  "[S5]", "DataFile=%DATAREF%",
                  "[S7]", "DataFile=\"D.GPD\",second",
                  "[COMMON]", "DataFile=\"B.GPD,shared\"",
                  "[NODATA]", "DriverFile=Y.DLL",
                  "[DestinationDirs]", "DefaultDestDir=66000",
                  "[SourceDisksFiles]", "A.GPD=1", "B.GPD=1",  // a data file's name as a key is no header
                  "[Strings]", "ordal=\"Ordal Corp\"", "DataRef=\"E.GPD,fromstrings\"",
                  "[Later]", "Ordal=ignored after the strings",
              }),
              1);
    const ModelLists& lists = table.GetCurrentLists();
    const std::vector<std::string> names = {"M1 Direct",      "M2 Needs",     "M3 Needs missing", "M4 Needs no data",
                                            "M5 String",      "M6 Shares S1", "M7 Two items",     "M8 Needs too"};
    ASSERT_EQ(Names(lists.names), names);
    // M6 shares S1's A.GPD. M7's first item is the quoted D.GPD and its second is the unquoted
    // "second".
    const std::vector<std::string> first = {"A.GPD", "B.GPD", "", "", "E.GPD", "A.GPD", "D.GPD", "B.GPD"};
    const std::vector<std::string> second = {"", "shared", "", "", "fromstrings", "", "second", "shared"};
    EXPECT_EQ(Names(lists.firstData), first);
    EXPECT_EQ(Names(lists.secondData), second);
    // The header records the model's own install section, [S2], not the COMMON section it needs.
    EXPECT_EQ(Names(lists.headers)[1], "[S2]");
    // Provider=%ORDAL% resolves through the lowercase key "ordal". The second version is the date
    // part of DriverVer, before its comma. The third is CatalogFile and the extra value is
    // DefaultDestDir.
    EXPECT_EQ(table.GetProvider(), u"Ordal Corp");
    EXPECT_EQ(table.GetSecondVersion(), u"04/01/2010");
    EXPECT_EQ(table.GetThirdVersion(), u"OrdalP6.cat");
    EXPECT_EQ(table.GetExtraValue(), u"66000");
}

TEST_F(ModelTableTest, ClassAndProviderDecideWhetherAFileIsTaken) {
    const std::vector<std::string> models = {"[Manufacturer]", "Ordal=M", "[M]", "\"Model\"=S,HW"};
    // Builds a file from the given [Version] lines followed by the same manufacturer and models
    // lines.
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), models.begin(), models.end());
        return head;
    };
    struct Case {
        std::vector<std::string> lines;
        const char16_t* expectedProvider;
        int result;
    } cases[] = {
        {with({"[Version]", "Provider=Ordal"}), nullptr, 1},                    // no class key: taken
        {with({"[Version]", "Class=printer", "Provider=Ordal"}), u"ORDAL", 1},  // any case
        {with({"[Version]", "Class=Net", "Provider=Ordal"}), nullptr, 0},
        {with({"[Version]", "Class=Printer", "Provider=Other"}), u"Ordal", 0},
        {with({"[Version]", "Class=Printer"}), u"Ordal", 0},                    // no provider
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        EXPECT_EQ(Parse(c.lines, c.expectedProvider), c.result);
    }
    // A file that does not exist is simply not taken.
    EXPECT_EQ(table.ParseInf(u"C:\\infs\\missing.inf", nullptr), 0);
}

TEST_F(ModelTableTest, ModelsSectionHeaderCarriesTheFirstDecorationFromWindowsXpOn) {
    const std::vector<std::string> inf = {
        "[Version]", "Class=Printer", "[Manufacturer]", "%M%=Ordal,NTamd64,NTx86",
        "[Ordal]", "\"Plain\"=P,HWP", "[Ordal.NTx86]", "\"X86\"=X,HWX", "[ORDAL.NTAMD64]", "\"Amd64\"=A,HWA",
    };
    // With version 500 the undecorated [Ordal] is read. From 501 up, the header takes the first
    // decoration listed, NTamd64, so the [Ordal.NTx86] section is never chosen. [ORDAL.NTAMD64]
    // still matches, so section names compare without case.
    const std::pair<INT, std::vector<std::string>> cases[] = {{500, {"Plain"}}, {501, {"Amd64"}}, {601, {"Amd64"}}};
    for (const auto& [version, models] : cases) {
        system.versionNt = version;
        ASSERT_EQ(Parse(inf), 1);
        EXPECT_EQ(Names(table.GetCurrentLists().names), models) << version;
    }
    // The reader is placed past the key "M" and on the list item "Ordal". With no further item on
    // the line, BuildSectionHeader adds no decoration, even though versionNt is still 601 from the
    // loop.
    CInfLineReaderEx reader(u"M=Ordal");
    CString token, header;
    reader.NextToken(token);
    reader.NextListItem(token);
    table.BuildSectionHeader(reader, header, u"Ordal");
    EXPECT_EQ(header, u"[Ordal]");  // no decoration
}

// Broken files end without a fault and keep the lists parallel.
TEST_F(ModelTableTest, BrokenFilesKeepTheListsParallel) {
    // The rows cover a models section before [Manufacturer], keys without values or hardware IDs,
    // a section that needs itself, an unterminated header and quote, a repeated [Strings], a
    // string key without '=', and lone brackets, percent signs and empty keys.
    const std::vector<std::vector<std::string>> cases = {
        {"[Ordal.NTamd64]", "\"Early\"=S,HW", "[Manufacturer]", "Ordal=Ordal,NTamd64"},  // models before manufacturer
        {"[Manufacturer]", "Ordal=Ordal", "[Ordal]", "\"A\"=S", "\"B\"", "=", "[S]", "DataFile", "Needs"},
        {"[Manufacturer]", "Ordal=Ordal", "[Ordal]", "\"A\"=S,HW", "[S]", "Needs=S", "[S", "DataFile=\"unterminated"},
        {"[Manufacturer]", "Ordal=Ordal", "[Ordal]", "\"A\"=%REF%,HW", "[Strings]", "REF=\"a,b\"", "[Strings]"},
        {"[Manufacturer]", "Ordal=Ordal", "[Ordal]", "\"A\"=S,HW", "[S]", "DataFile=%R%", "[Strings]", "R", "R="},
        {"[", "]", "[]", "[Version", "Class", "Provider", "Provider=%", "[Strings]", "%=x"},
        {"[Manufacturer]", "=", "[]", "\"\"=,", "[DestinationDirs]", "[DestinationDirs]", "=,", "[]", "DataFile=x"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The result is ignored. Only the invariant is checked: every list holds one entry per
        // model, so an index into names stays valid in headers, hardwareIds, firstData and
        // secondData.
        Parse(cases[i]);
        const ModelLists& lists = table.GetCurrentLists();
        EXPECT_EQ(lists.headers.GetSize(), lists.names.GetSize());
        EXPECT_EQ(lists.hardwareIds.GetSize(), lists.names.GetSize());
        EXPECT_EQ(lists.firstData.GetSize(), lists.names.GetSize());
        EXPECT_EQ(lists.secondData.GetSize(), lists.names.GetSize());
    }
}

TEST_F(ModelTableTest, UnicodeFilesAreReadLikeAnsiOnes) {
    // Starts with the byte-order mark, which marks the file as UTF-16.
    const std::u16string text = u"\uFEFF[Version]\r\nClass=Printer\r\n[Manufacturer]\r\nM=M\r\n[M]\r\n\"Gr\u00FC\u00DFe\"=S,HW\r\n";
    std::string bytes;
    // Writes each code unit little-endian, low byte first. For example, U+00FC becomes the bytes
    // FC 00.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    WriteFile(M().Linux("C:\\infs\\wide.inf"), bytes);
    ASSERT_EQ(table.ParseInf(u"C:\\infs\\wide.inf", nullptr), 1);
    EXPECT_EQ(Names(table.GetCurrentLists().names), std::vector<std::string>{"Gr\u00FC\u00DFe"});
}

// An INF without a byte-order mark is text in the machine's ANSI code page,
// for the model table as for the Setup API and the profile functions: a
// Western driver set names its models with letters beyond ASCII.
TEST_F(ModelTableTest, AnAnsiFileReadsAlikeInEveryReader) {
    const struct {
        const char* codePage;
        std::string model;  // as the file holds it
    } cases[] = {{"1252", "Ordal LP 1200 PCL6 B\xFCro"}, {"65001", "Ordal LP 1200 PCL6 B\xC3\xBCro"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Sets the ANSI code page of the simulated machine before the table, the Setup API and the
        // profile functions read the file.
        M().SetIni("Windows", "AnsiCodePage", c.codePage);
        table.Init(1);
        const std::u16string inf = Inf("ansi.inf", {"[Version]", "Signature=\"$Windows NT$\"", "Class=Printer",
                                                    "[Manufacturer]", "M=M", "[M]",
                                                    "\"" + c.model + "\"=S,HW", "[S]", "Name=\"" + c.model + "\""});
        const std::string expected = "Ordal LP 1200 PCL6 B\u00FCro";
        ASSERT_EQ(table.ParseInf(inf.c_str(), nullptr), 1);
        EXPECT_EQ(Names(table.GetCurrentLists().names), std::vector<std::string>{expected});

        // Cross-checks with the Setup API. Field 0 of the first line in [M] is that line's key,
        // the model name.
        HINF h = SetupOpenInfFileW(inf.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        INFCONTEXT line{};
        WCHAR field[128] = {};
        ASSERT_TRUE(SetupFindFirstLineW(h, u"M", nullptr, &line));
        ASSERT_TRUE(SetupGetStringFieldW(&line, 0, field, 128, nullptr));
        EXPECT_EQ(host::U8(field), expected);
        SetupCloseInfFile(h);

        WCHAR value[128] = {};
        // The profile function strips the surrounding quotes of Name, so its value must equal the
        // bare model name.
        GetPrivateProfileStringW(u"S", u"Name", u"", value, 128, inf.c_str());
        EXPECT_EQ(host::U8(value), expected);
    }
}

std::vector<std::string> PrinterInf(const std::string& provider, const std::vector<std::string>& models) {
    std::vector<std::string> lines = {"[Version]", "Class=Printer", "Provider=" + provider, "DriverVer=01/02/2003,1.0",
                                      "[Manufacturer]", "M=M", "[M]"};
    for (const auto& m : models) lines.push_back("\"" + m + "\"=S," + "USBPRINT\\" + m);
    return lines;
}

TEST_F(ModelTableTest, LoadFolderKeepsTheAcceptedFilesOfItsPattern) {
    Inf("a.inf", PrinterInf("Ordal", {"Shared", "OnlyA"}));
    Inf("b.inf", PrinterInf("Other", {"OnlyB"}));
    Inf("c.inf", {"[Version]", "Class=Net"});
    Inf("oem7.inf", PrinterInf("Ordal", {"Shared", "OEM"}));
    Inf("notes.txt", PrinterInf("Ordal", {"Text"}));
    // While b.inf is held, reading it fails, so LoadFolder skips it.
    host::fs::HoldFile(M().Linux("C:\\infs\\b.inf"), true);  // another program holds it

    // notes.txt does not match the .inf pattern, and c.inf is not a printer INF. Records follow
    // scan order, so oem7.inf is index 1.
    EXPECT_EQ(table.LoadFolder(u"C:\\infs", nullptr, 0), 2);  // a and oem7; b cannot be read, c is no printer INF
    EXPECT_STREQ(host::U8(table.GetFolder()).c_str(), "C:\\infs\\");
    WCHAR name[MAX_PATH];
    ASSERT_EQ(table.GetInfName(1, name), 1);
    EXPECT_EQ(std::u16string(name), u"oem7.inf");
    // Past the last record, GetInfName returns 0 and leaves an empty string.
    EXPECT_EQ(table.GetInfName(2, name), 0);
    EXPECT_EQ(name[0], 0);

    host::fs::HoldFile(M().Linux("C:\\infs\\b.inf"), false);
    // Pattern 1 narrows the scan to oem*.inf, and the provider compares without case. A trailing
    // backslash on the folder is not doubled.
    EXPECT_EQ(table.LoadFolder(u"C:\\infs\\", u"ordal", 1), 1);  // oem*.inf of that provider
    EXPECT_STREQ(host::U8(table.GetFolder()).c_str(), "C:\\infs\\");
    CString provider;
    EXPECT_EQ(table.GetRecordText(0, provider), 1);
    EXPECT_EQ(provider, u"Ordal");
    // Past the last record, GetRecordText returns 0 and empties the text.
    EXPECT_EQ(table.GetRecordText(1, provider), 0);
    EXPECT_TRUE(provider.IsEmpty());

    // The current directory is back where it was.
    WCHAR before[MAX_PATH], after[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    CreateDirectoryW(u"C:\\empty", nullptr);
    // An empty folder gives 0 records and leaves the process's current directory as it was.
    EXPECT_EQ(table.LoadFolder(u"C:\\empty", nullptr, 0), 0);
    EXPECT_EQ(table.GetRecordCount(), 0);
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_EQ(std::u16string(before), std::u16string(after));

    // A folder that cannot be entered leaves the files as they were.
    EXPECT_EQ(table.LoadFolder(u"C:\\infs", nullptr, 0), 3);
    // Both a folder that cannot be entered and a null folder return -1 and keep the previous
    // records. So does a 300-character path, longer than MAX_PATH.
    EXPECT_EQ(table.LoadFolder(u"C:\\missing", nullptr, 0), -1);
    EXPECT_EQ(table.GetRecordCount(), 3);
    EXPECT_EQ(table.LoadFolder(nullptr, nullptr, 0), -1);
    EXPECT_EQ(table.LoadFolder(std::u16string(300, u'x').c_str(), nullptr, 0), -1);
}

TEST_F(ModelTableTest, LookUpsMakeTheFirstKnowingRecordCurrent) {
    Inf("a.inf", PrinterInf("Ordal", {"Twice", "Twice", "Twice", "Solo"}));
    Inf("b.inf", PrinterInf("Second", {"Twice", "OnlyB"}));
    ASSERT_EQ(table.LoadFolder(u"C:\\infs", nullptr, 0), 2);

    // The buffer is filled in advance to show that a failed lookup leaves it untouched.
    WCHAR path[MAX_PATH] = u"unchanged";
    WCHAR id[MAX_PATH];
    table.GetSelectedHardwareId(id);
    EXPECT_EQ(id[0], 0);  // nothing selected yet
    EXPECT_EQ(table.FindModel(u"Missing", path), -1);
    EXPECT_EQ(std::u16string(path), u"unchanged");
    // A lookup returns the record's index and full path and makes that record current, so
    // GetProvider now answers for b.inf.
    EXPECT_EQ(table.FindModel(u"OnlyB", path), 1);
    EXPECT_EQ(std::u16string(path), u"C:\\infs\\b.inf");
    EXPECT_EQ(table.GetProvider(), u"Second");
    table.GetSelectedHardwareId(id);
    // The selected hardware ID comes back in lowercase: USBPRINT\OnlyB reads usbprint\onlyb.
    EXPECT_EQ(std::u16string(id), u"usbprint\\onlyb");
    EXPECT_EQ(table.FindModel(u"Twice", path), 0);  // the first record in scan order
    EXPECT_EQ(std::u16string(path), u"C:\\infs\\a.inf");
    EXPECT_EQ(table.GetProvider(), u"Ordal");
    // The current lists are now a.inf's, sorted, so "Twice" sits at positions 1, 2 and 3.
    EXPECT_EQ(Names(table.GetCurrentLists().names), (std::vector<std::string>{"Solo", "Twice", "Twice", "Twice"}));

    // The counting look-up visits every occurrence, the first one last.
    std::vector<std::pair<int, int>> seen;  // (selected index, more)
    // Each call selects the next occurrence, and more turns 0 on the last one. The sequence seen
    // is 2, 3, then 1. The bound of four calls stops the loop if more never becomes 0.
    for (int i = 0; i < 4; ++i) {
        int more = -1;
        ASSERT_EQ(table.FindModelWithCount(u"Twice", path, &more), 0);
        seen.emplace_back(table.GetSelectedIndex(), more);
        if (!more) break;
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {1, 0}}));
}

TEST_F(ModelTableTest, RecordModelsAndModifiedTimes) {
    Inf("a.inf", PrinterInf("Ordal", {"B", "A"}));
    ASSERT_EQ(table.LoadFolder(u"C:\\infs", nullptr, 0), 1);
    CModelTableEx other;
    // A second table initialised with 2 reads another folder, so the two can compare file times.
    other.Init(2);
    Inf("z.inf", PrinterInf("Ordal", {"C"}), "later");
    // Makes z.inf exactly one hour newer than a.inf.
    std::filesystem::last_write_time(M().Linux("C:\\later\\z.inf"),
                                     std::filesystem::last_write_time(M().Linux("C:\\infs\\a.inf")) + std::chrono::hours(1));
    ASSERT_EQ(other.LoadFolder(u"C:\\later", nullptr, 0), 1);

    CStringArray models;
    CString version;
    EXPECT_EQ(table.GetRecordModels(models, 0, &version), 1);
    // Models come back sorted, and the version is the DriverVer date.
    EXPECT_EQ(Names(models), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(version, u"01/02/2003");
    EXPECT_EQ(other.GetRecordModels(models, 0, nullptr), 1);
    // The sign follows the file times: negative when this table's file is older, and 0 against
    // itself.
    EXPECT_LT(table.CompareModifiedTime(&other), 0);
    EXPECT_GT(other.CompareModifiedTime(&table), 0);
    EXPECT_EQ(table.CompareModifiedTime(&table), 0);

    bool thrown = false;
    // Record index 1 is past the only record. It throws an MFC exception pointer, which must be
    // freed with Delete.
    try {
        table.GetRecordModels(models, 1, nullptr);
    } catch (CException* e) {
        thrown = dynamic_cast<CInvalidArgException*>(e) != nullptr;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    // Clear returns 0 and empties both the records and the INF names.
    EXPECT_EQ(table.Clear(), 0u);
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_EQ(table.GetInfNames().GetSize(), 0);
}

// A file read again answers from its bytes as they are now, even when they
// changed with the size and the time of the file kept, and gives the
// models-section names again.
TEST_F(ModelTableTest, AFileReadAgainAnswersFromItsBytesNow) {
    const std::u16string path = Inf("one.inf", PrinterInf("Ordal", {"Model A"}));
    const auto linux = M().Linux("C:\\infs\\one.inf");
    // Saves the write time so it can be put back after the file is rewritten.
    const auto time = std::filesystem::last_write_time(linux);
    ASSERT_EQ(table.ParseInf(path.c_str(), nullptr), 1);
    // Parsing the same file twice does not duplicate its models.
    ASSERT_EQ(table.ParseInf(path.c_str(), nullptr), 1);
    EXPECT_EQ(Names(table.GetCurrentLists().names), (std::vector<std::string>{"Model A"}));
    EXPECT_EQ(table.GetModelsSectionNames().GetSize(), 2);

    CModelTableEx other;
    other.Init(2);
    // "Model B" is as long as "Model A", and the old time is restored. Size and time match, yet
    // the new table reads the new bytes.
    Inf("one.inf", PrinterInf("Ordal", {"Model B"}));
    std::filesystem::last_write_time(linux, time);
    ASSERT_EQ(other.ParseInf(path.c_str(), nullptr), 1);
    EXPECT_EQ(Names(other.GetCurrentLists().names), (std::vector<std::string>{"Model B"}));
    // A provider that does not match rejects the same file it took a moment ago.
    EXPECT_EQ(other.ParseInf(path.c_str(), u"Other"), 0);
    EXPECT_EQ(other.GetModelsSectionNames().GetSize(), 2);
}

TEST_F(ModelTableTest, TheSampleMediumsDriverInf) {
    // Copies the sample driver INF from the source tree into the simulated machine.
    WriteFile(M().Linux("C:\\medium\\OrdalP6.inf"),
              ReadFile(SourceDir() / "samples/medium/MISC/Win2003VISTA_x64/PCL6/OrdalP6.inf"));
    ASSERT_EQ(table.LoadFolder(u"C:\\medium", u"Ordal", 0), 1);
    WCHAR path[MAX_PATH], id[MAX_PATH];
    ASSERT_EQ(table.FindModel(u"Ordal LP 1200 PCL6", path), 0);
    table.GetSelectedHardwareId(id);
    // The data file and the install-section header are those of the sample's first model.
    EXPECT_EQ(std::u16string(id), u"usbprint\\ordallp_1200p6");
    EXPECT_EQ(host::U8(table.GetCurrentLists().firstData[0].Str()), "ORDP6.GPD");
    EXPECT_EQ(table.GetCurrentLists().headers[0], u"[ORDP6]");
}

}  // namespace model_table_test
