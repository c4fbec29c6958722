// The OEM INF copy over a driver folder and an INF folder of small fixtures.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "tests/printerutil/printer_util_fixture.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"

namespace putest {
namespace oem_inf_test {

class CatalogOps : public CInstallerOpsProxyEx {
public:
    // Every driver-folder INF the copy looks for is under C:\Drv, which is where the tests write
    // ORDP.INF.
    void GetEnvironmentDriverFolder(LPWSTR out) override { lstrcpynW(out, u"C:\\Drv", MAX_PATH); }
    // Without catalogue support this returns 0 and leaves outName untouched. With it, it reports
    // oem42.inf under the system INF folder but writes no file there, so the catalogue case
    // expects that name and no new file.
    DWORD InstallCatalogInf(LPCWSTR, LPWSTR outName) override {
        if (!catalog) return 0;
        lstrcpynW(outName, u"C:\\Windows\\INF\\oem42.inf", MAX_PATH);
        return 1;
    }
    // Set from each case just before CopyOemInf runs.
    bool catalog = false;
};

// An installed INF: its name, its models, its provider and its age against
// the driver folder's INF (hours; negative is older).
struct Installed {
    std::string name;
    std::vector<std::string> models;
    // Added as hours to the captured time when the file is written. With the default -1 the
    // installed copy is one hour older than ORDP.INF; +1 makes it newer.
    int hours = -1;
    // InfText leaves the fixture's text unchanged for "Ordal" and rewrites the provider line for
    // any other name.
    std::string provider = "Ordal";
};

struct OemCase {
    const char* what;
    std::vector<Installed> installed;
    std::vector<std::u16string> drivers;  // to install
    std::vector<std::u16string> filter;   // none when empty
    bool catalog = false;
    bool lockFirst = false;               // the first installed copy is held open
    std::vector<std::u16string> copies;   // what the call reports
    // Compared with directory entries by exact string, so case matters: new copies appear as
    // "oemN.INF", while an overwritten copy keeps its installed name, such as "oem3.inf".
    std::vector<std::string> fromSource;  // installed names whose text is the driver folder's INF afterwards
};

class OemInfTest : public DriverSetTest {
protected:
    void SetUp() override {
        DriverSetTest::SetUp();
        // The services are attached before the list is opened; the opened list and the installer
        // operations are then placed on the site.
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().installerOps = &ops_;
        std::filesystem::create_directories(Linux(u"C:\\Windows\\INF"));
    }
    void TearDown() override {
        // The list is closed before the base fixture tears down.
        list_.ClosePrinterObjectList();
        DriverSetTest::TearDown();
    }
    std::string InfText(const std::vector<std::string>& models, const std::string& provider) {
        std::string text = PrinterInf(models, "ORDP");
        // 14 is the length of "Provider=Ordal". For provider "Other", the line becomes
        // "Provider=Other" and everything else is the same text PrinterInf gives for these models.
        if (provider != "Ordal") text.replace(text.find("Provider=Ordal"), 14, "Provider=" + provider);
        return text;
    }
    void Install(const std::u16string& driver) {
        ASSERT_EQ(list_.AddPrinterObject(0, driver.c_str(), driver.c_str(), u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0,
                                         0, 0),
                  1);
        // The new record is the last one, at GetInstallCount() - 1.
        list_.GetInstallRecord(list_.GetInstallCount() - 1)->Proc = 1;
    }

    MappingListServices listServices_{u"ORDAL_OEM_INF_TEST"};
    CPrinterObjectListEx list_;
    CatalogOps ops_;
    CPrinterUtilEx util_;
};

TEST_F(OemInfTest, CopiesKeepsOrOverwritesInstalledInfs) {
    const std::vector<std::string> models = {"Ordal P1", "Ordal P2"};
    // Reported names are built as C:\Windows\inf\oemN.INF with the lowest free N. For example,
    // with oem0.inf taken by a different model list, the copy becomes oem1.INF.
    const OemCase cases[] = {
        {"none installed", {}, {u"Ordal P1"}, {}, false, false, {u"C:\\Windows\\inf\\oem0.INF"}, {"oem0.INF"}},
        {"same list, older: overwritten in place", {{"oem3.inf", models, -1}}, {u"Ordal P1"}, {}, false, false,
         {u"C:\\Windows\\inf\\oem3.INF"}, {"oem3.inf"}},
        {"same list, newer: kept", {{"oem3.inf", models, +1}}, {u"Ordal P1"}, {}, false, false, {}, {}},
        {"larger list: kept", {{"oem3.inf", {"Ordal P1", "Ordal P2", "Ordal P3"}, -1}}, {u"Ordal P1"}, {}, false,
         false, {}, {}},
        {"proper subset: overwritten", {{"oem3.inf", {"Ordal P2"}, +1}}, {u"Ordal P1"}, {}, false, false,
         {u"C:\\Windows\\inf\\oem3.INF"}, {"oem3.inf"}},
        {"different list: a new name", {{"oem0.inf", {"Ordal Q"}, -1}}, {u"Ordal P1"}, {}, false, false,
         {u"C:\\Windows\\inf\\oem1.INF"}, {"oem1.INF"}},
        {"oem0 of another maker: oem1", {{"oem0.inf", models, -1, "Other"}}, {u"Ordal P1"}, {}, false, false,
         {u"C:\\Windows\\inf\\oem1.INF"}, {"oem1.INF"}},
        {"two drivers of one INF: one copy", {}, {u"Ordal P1", u"Ordal P2"}, {}, false, false,
         {u"C:\\Windows\\inf\\oem0.INF"}, {"oem0.INF"}},
        {"filter in another case", {}, {u"Ordal P1", u"Ordal P2"}, {u"ORDAL P2"}, false, false,
         {u"C:\\Windows\\inf\\oem0.INF"}, {"oem0.INF"}},
        {"filter naming no driver", {}, {u"Ordal P1"}, {u"Ordal P9"}, false, false, {}, {}},
        {"catalogue support: the system's copy", {}, {u"Ordal P1"}, {}, true, false,
         {u"C:\\Windows\\INF\\oem42.inf"}, {}},
        {"reused copy held open: a new name", {{"oem3.inf", models, -1}, {"oem0.inf", {"Ordal Q"}, -1}},
         {u"Ordal P1"}, {}, false, true, {u"C:\\Windows\\inf\\oem1.INF"}, {"oem1.INF"}},
    };
    // Captured once, so every timestamp in a case is relative to the same instant.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const OemCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty INF folder and an empty printer list, so copies left by
        // an earlier case do not shift the oemN numbering.
        std::filesystem::remove_all(Linux(u"C:\\Windows\\INF"));
        std::filesystem::create_directories(Linux(u"C:\\Windows\\INF"));
        list_.ClearList(0);
        const std::string source = InfText(models, "Ordal");
        testsupport::WriteFile(Linux(u"C:\\Drv\\ORDP.INF"), source);
        std::filesystem::last_write_time(Linux(u"C:\\Drv\\ORDP.INF"), now);
        std::map<std::string, std::string> before;
        for (const Installed& i : c.installed) {
            const auto path = Linux(u"C:\\Windows\\INF\\" + host::U16(i.name));
            before[i.name] = InfText(i.models, i.provider);
            testsupport::WriteFile(path, before[i.name]);
            std::filesystem::last_write_time(path, now + std::chrono::hours(i.hours));
        }
        for (const auto& driver : c.drivers) Install(driver);
        ops_.catalog = c.catalog;
        HANDLE held = INVALID_HANDLE_VALUE;
        // Share mode 0 keeps any other open of oem3.inf from succeeding while the call runs. The
        // expected result is a fresh oem1.INF; oem0.inf holds a different list, so oem1 is the
        // first free name.
        if (c.lockFirst) {
            const std::u16string first = u"C:\\Windows\\inf\\" + host::U16(c.installed[0].name);
            held = CreateFileW(first.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        CStringArray filter;
        for (const auto& name : c.filter) filter.Add(CString(name));
        CStringArray copies;
        // A null filter is passed when the case has none. The call returns 1 even when the filter
        // matches no driver and nothing is copied.
        EXPECT_EQ(util_.CopyOemInf(c.filter.empty() ? nullptr : &filter, &copies), 1);
        // Closed only after the call, so the lock covers the whole copy.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        std::vector<std::u16string> reported;
        for (const CString& copy : copies) reported.push_back(copy.Str());
        EXPECT_EQ(reported, c.copies);
        // Every other installed INF is unchanged; no further file appeared.
        size_t files = 0;
        // Each file in the folder is either a listed copy, which must now hold ORDP.INF's text, or
        // an installed fixture, which must keep its original text. An unknown name fails the test
        // at the ASSERT.
        for (const auto& entry : std::filesystem::directory_iterator(Linux(u"C:\\Windows\\INF"))) {
            ++files;
            const std::string name = entry.path().filename().string();
            const bool copied = std::find(c.fromSource.begin(), c.fromSource.end(), name) != c.fromSource.end();
            const std::string text = testsupport::ReadFile(entry.path());
            if (copied) {
                EXPECT_EQ(text, source) << name;
            } else {
                ASSERT_TRUE(before.count(name)) << name;
                EXPECT_EQ(text, before[name]) << name;
            }
        }
        size_t expected = c.installed.size();
        // Overwritten names are already counted among the installed files. For "different list", 1
        // installed plus the new oem1.INF gives 2; for the catalogue case the count stays 0.
        for (const auto& name : c.fromSource) expected += before.count(name) ? 0 : 1;
        EXPECT_EQ(files, expected);
    }
}

TEST_F(OemInfTest, MessagesForAMissingInfAndAMissingModel) {
    Install(u"Ordal P1");
    CStringArray copies;
    // Messages accumulate on the site across both calls, hence the indexes 0 and then 1.
    EXPECT_EQ(util_.CopyOemInf(nullptr, &copies), 0);  // the driver folder holds no INF
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 2602u);

    // The INF now exists but lists only Ordal P2, so the installed Ordal P1 finds no model and
    // produces message 24 with its name.
    testsupport::WriteFile(Linux(u"C:\\Drv\\ORDP.INF"), InfText({"Ordal P2"}, "Ordal"));
    EXPECT_EQ(util_.CopyOemInf(nullptr, &copies), 1);  // the driver is skipped
    ASSERT_EQ(Site().messages.size(), 2u);
    EXPECT_EQ(Site().messages[1].id, 24u);
    EXPECT_EQ(Site().messages[1].args[0], u"Ordal P1");
    EXPECT_EQ(copies.GetSize(), 0);
}

TEST_F(OemInfTest, AChangeDeletesTheDriverInformationCaches) {
    // Both cache files sit in the INF folder before the copy and must be gone after a copy that
    // returns 1.
    for (const char16_t* cache : {u"C:\\Windows\\INF\\DrvData.BIN", u"C:\\Windows\\INF\\DrvIDX.BIN"}) {
        testsupport::WriteFile(Linux(cache), "cache");
    }
    testsupport::WriteFile(Linux(u"C:\\Drv\\ORDP.INF"), InfText({"Ordal P1"}, "Ordal"));
    Install(u"Ordal P1");
    CStringArray copies;
    EXPECT_EQ(util_.CopyOemInf(nullptr, &copies), 1);
    EXPECT_FALSE(Exists(u"C:\\Windows\\INF\\DrvData.BIN"));
    EXPECT_FALSE(Exists(u"C:\\Windows\\INF\\DrvIDX.BIN"));
}

}  // namespace oem_inf_test
}  // namespace putest
