// The printer settings page of the real Setup.exe, walked by UI scripts on
// fresh machines: each name or share name that Windows would not take gets its
// message and the page stays, and the valid value typed next goes on to the end
// of the installation; a printer shared by another computer, chosen through the
// port list and the printer browser, passes the page and is connected.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace printer_setting_e2e_test {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr const char* kSettingTrace = "C:\\setting-trace.log";

// Up to the printer settings page with the first model, or with the first two.
constexpr const char* kToOnePrinter = R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3038
click 3020
click "&Next >"
dialog 3040
)";
constexpr const char* kToTwoPrinters = R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3038
select 3018 "Ordal LP 1200 PCL6" "Ordal LP 1600 PCL6"
click 3020
click "&Next >"
dialog 3040
)";
// From the ready page to the end.
constexpr const char* kInstall = R"(
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
dialog 3050
click "&Finish"
)";

class PrinterSettingTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(fs::exists(BuildDir() / "medium" / "Setup.exe")) << "the medium is not assembled";
        setup_ = PlaceMedium(M()) / "Setup.exe";
    }

    RunResult RunSetup(const std::string& script) {
        const fs::path scriptPath = M().Folder() / "ui-script.txt";
        // The install steps run while the progress dialog waits: a loaded machine may need long.
        WriteFile(scriptPath, "timeout 60000000\n" + script);
        return testsupport::Run({setup_.string(), "/LOG", kSettingTrace}, {{"HOST_UI_SCRIPT", scriptPath.string()}});
    }

    std::string Trace() {
        const fs::path path = M().Linux(kSettingTrace);
        return fs::exists(path) ? ReadUtf16File(path) : "";
    }

    // The templates of the dialogs shown, in order.
    std::vector<int> Dialogs() {
        std::vector<int> out;
        for (const auto& e : host::ReadJournal()) {
            const auto at = e.text.find("template=");
            if (e.kind == "dialog" && at != std::string::npos) out.push_back(std::stoi(e.text.substr(at + 9)));
        }
        return out;
    }
    // The message boxes shown (the script's box steps name the message each must be).
    size_t Boxes() {
        size_t n = 0;
        for (const auto& e : host::ReadJournal()) n += e.kind == "messagebox";
        return n;
    }

    // The machine's printers, one line each as `machine printers` lists them
    // (without the default printer's mark), in its order.
    std::vector<std::string> Printers() {
        std::vector<std::string> out;
        for (std::string line : LinesWith(MachineTool({"printers"}).out, "\tdriver=")) {
            if (line.size() > 8 && line.compare(line.size() - 8, 8, "\tdefault") == 0) line.resize(line.size() - 8);
            out.push_back(line);
        }
        return out;
    }

    fs::path setup_;
};

// A row: what the machine holds, the steps on the page up to the refused Next
// (whose message the script answers: its box step names the message it must
// be), then the valid value and Next; the printers the machine has afterwards.
struct RefusedName {
    const char* name;
    std::vector<std::vector<std::string>> machine;
    const char* walk;
    std::string onThePage;
    int message;
    std::string corrected;
    int settingPages;  // how often page 3040 opens
    std::vector<std::string> printers;
};

const RefusedName kRefusedNames[] = {
    {"ShareNameWithACharacterWindowsRefuses",
     {},
     kToOnePrinter,
     "check 3056\nset 3052 \"OrdalLP1OFF;ICE\"\n",
     114,
     "set 3052 \"ORDLP1\"\n",
     1,
     {"Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tshare=ORDLP1"}},
    {"PrinterNameWithABackslash",
     {},
     kToOnePrinter,
     "set 3074 \"Bad\\\\Name\"\n",
     26,
     "set 3074 \"Good Name\"\n",
     1,
     {"Good Name\tdriver=Ordal LP 1200 PCL6\tport=LPT1:"}},
    {"NameOfAnInstalledPrinter",
     {{"driver", "add", "Other Driver", "--env", "x64"},
      {"printer", "add", "Office", "--driver", "Other Driver", "--port", "LPT2:"}},
     kToOnePrinter,
     "set 3074 \"office\"\n",
     27,
     "set 3074 \"Office 2\"\n",
     1,
     {"Office\tdriver=Other Driver\tport=LPT2:", "Office 2\tdriver=Ordal LP 1200 PCL6\tport=LPT1:"}},
    {"EmptyName",
     {},
     kToOnePrinter,
     "set 3074 \"\"\n",
     31,
     "set 3074 \"Front desk\"\n",
     1,
     {"Front desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:"}},
    {"SharingWithAnEmptyShareName",
     {},
     kToOnePrinter,
     "check 3056\nset 3052 \"\"\n",
     111,
     "set 3052 \"LP1\"\n",
     1,
     {"Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tshare=LP1"}},
    {"SameNameForTwoPrintersOfTheRun",
     {},
     kToTwoPrinters,
     "set 3074 \"Office\"\nclick \"&Next >\"\ndialog 3040\nset 3074 \"office\"\n",
     28,
     "set 3074 \"Office 2\"\n",
     2,
     {"Office\tdriver=Ordal LP 1200 PCL6\tport=LPT1:", "Office 2\tdriver=Ordal LP 1600 PCL6\tport=LPT1:"}},
    {"OneShareNameForTwoPrinters",
     {},
     kToTwoPrinters,
     "check 3056\nset 3052 \"S1\"\nclick \"&Next >\"\ndialog 3040\ncheck 3056\nset 3052 \"S1\"\n",
     113,
     "set 3052 \"S2\"\n",
     2,
     {"Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tshare=S1",
      "Ordal LP 1600 PCL6\tdriver=Ordal LP 1600 PCL6\tport=LPT1:\tshare=S2"}},
};

void PrintTo(const RefusedName& c, std::ostream* out) { *out << c.name; }

class RefusedNameTest : public PrinterSettingTest, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(RefusedNameTest, GetsItsMessageThePageStaysAndTheValidOneInstalls) {
    const RefusedName& c = GetParam();
    for (const auto& args : c.machine) ASSERT_EQ(MachineTool(args).exitCode, 0) << args[0];
    const RunResult r = RunSetup(std::string(c.walk) + c.onThePage + "click \"&Next >\"\nbox " +
                                 std::to_string(c.message) + " OK\n" + c.corrected + "click \"&Next >\"\n" + kInstall);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    // The message, once, and the ready page's question; the page stayed (no
    // page between the refusal and the ready page).
    EXPECT_EQ(Boxes(), 2u);
    std::vector<int> dialogs{3044, 3045, 3038};
    dialogs.insert(dialogs.end(), static_cast<size_t>(c.settingPages), 3040);
    dialogs.insert(dialogs.end(), {3048, 3049, 3050});
    EXPECT_EQ(Dialogs(), dialogs);
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(Printers(), c.printers);
}

INSTANTIATE_TEST_SUITE_P(PrinterSetting, RefusedNameTest, ::testing::ValuesIn(kRefusedNames),
                         [](const ::testing::TestParamInfo<RefusedName>& info) { return std::string(info.param.name); });

// A printer that another computer shares: Add Port..., the network printer
// entry, the printer browser down to the server's printer. The name box shows
// the printer's name, fixed; Next takes it, and the installation connects it.
TEST_F(PrinterSettingTest, APrinterSharedByAnotherComputerIsConnected) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"net", "server", "add", "SRV1"},
                                                                  {"net", "share", "add", "SRV1", "LASER", "--printer"}})
        ASSERT_EQ(MachineTool(args).exitCode, 0);
    const RunResult r = RunSetup(std::string(kToOnePrinter) + R"(
click 3064
dialog 1003
select 211 "Network printer"
click "OK"
dialog 1001
expand 212 "Microsoft Windows Network"
expand 212 "WORKGROUP"
expand 212 "SRV1"
select 212 "LASER"
click IDOK
wait 3074 "\\\\SRV1\\LASER"
click "&Next >"
)" + kInstall);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3038, 3040, 1003, 1001, 3048, 3049, 3050}));
    EXPECT_EQ(Boxes(), 1u);
    // The ready page names the printer (the journal doubles each backslash).
    std::string ready;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "dialog" && e.text.rfind("template=3048 ", 0) == 0) ready = e.text;
    EXPECT_NE(ready.find(R"("    Printer: \\\\SRV1\\LASER")"), std::string::npos) << ready;
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("\\\\SRV1\\LASER\tconnection"), std::string::npos) << printers;
}

}  // namespace printer_setting_e2e_test
