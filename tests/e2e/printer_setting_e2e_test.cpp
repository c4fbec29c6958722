// The printer settings page of the real Setup.exe, walked by UI scripts on
// fresh machines: each name or share name that Windows would not take gets its
// message and the page stays, and the valid value typed next goes on to the end
// of the installation; a printer shared by another computer, chosen through the
// port list and the printer browser, passes the page and is connected, also in
// real windows by a person's keys alone and by the mouse.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/machine/machine.h"
#include "host/ui/dialog_font.h"
#include "host/ui/window_backend.h"
#include "tests/support/temp_machine.h"
#include "tests/support/xvfb.h"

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

    RunResult RunSetup(const std::string& script, const std::vector<std::string>& more = {}) {
        const fs::path scriptPath = M().Folder() / "ui-script.txt";
        // The install steps run while the progress dialog waits: a loaded machine may need long.
        WriteFile(scriptPath, "timeout 60000000\n" + script);
        std::vector<std::string> argv{setup_.string(), "/LOG", kSettingTrace};
        argv.insert(argv.end(), more.begin(), more.end());
        return testsupport::Run(argv, {{"HOST_UI_SCRIPT", scriptPath.string()}});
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

// A port of the Internet port monitor chosen on the page: the printer is the
// spooler's local printer of that Internet printer, named after its server and
// the driver, on that port.
TEST_F(PrinterSettingTest, AnInternetPortTakesThePrinter) {
    const std::string monitor = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Internet Port";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"reg", "set", monitor, "Driver", "REG_SZ", "inetpp.dll"},
             {"reg", "set", monitor + "\\Ports\\http://srv/printers/p1/.printer", "Description", "REG_SZ",
              "Internet Port"},
             {"spooler", "inject", "http", "http://srv/printers/p1/.printer", "open:Ordal LP 1200 PCL6"}})
        ASSERT_EQ(MachineTool(args).exitCode, 0) << args[0];
    const RunResult r = RunSetup(std::string(kToOnePrinter) + R"(
select 3026 "http://srv/printers/p1/.printer"
wait 3074 "\\\\http://srv\\Ordal LP 1200 PCL6"
click "&Next >"
)" + kInstall);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Boxes(), 1u);  // the ready page's question alone
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(Printers(), (std::vector<std::string>{
                              "\\\\http://srv\\Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=http://srv/printers/p1/.printer"}));
    // A printer of this computer (LOCAL) that stands for a printer of another (NETWORK).
    const std::string attributes = MachineTool({"reg", "query",
                                                "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\,,http://"
                                                "srv,Ordal LP 1200 PCL6",
                                                "Attributes"})
                                       .out;
    const auto lines = LinesWith(attributes, "REG_DWORD");
    ASSERT_EQ(lines.size(), 1u) << attributes;
    EXPECT_EQ(std::stoul(lines[0].substr(lines[0].rfind(' ') + 1), nullptr, 0) & 0x50u, 0x50u) << attributes;
}

// A printer that cannot be made: the person is asked whether to stop. Either
// way the trace log says why, and the run is no success; going on, it names
// the printer as not made.
struct UnmadePrinter {
    const char* answer;
    int lastPage;
    bool leftOutLine;
};

void PrintTo(const UnmadePrinter& c, std::ostream* out) { *out << c.answer; }

class UnmadePrinterTest : public PrinterSettingTest, public ::testing::WithParamInterface<UnmadePrinter> {};

TEST_P(UnmadePrinterTest, IsNamedInTheTraceLog) {
    const UnmadePrinter& c = GetParam();
    ASSERT_EQ(MachineTool({"spooler", "inject", "add", "Ordal LP 1200 PCL6"}).exitCode, 0);
    const RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
    const RunResult r = RunSetup(std::string(kToOnePrinter) + "click \"&Next >\"\ndialog 3048\nclick \"&Install\"\n" +
                                     "box 186 YES\nbox 34 " + c.answer + "\nignore dialog 3049\ndialog " +
                                     std::to_string(c.lastPage) + "\nclick \"&Finish\"\n",
                                 {"/W", window.out.substr(0, window.out.find_first_of("\r\n"))});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Access is denied. (printer Ordal LP 1200 PCL6)"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("*** ERROR : The printer Ordal LP 1200 PCL6 was not made; the installation went on without "
                         "it, as the person chose.") != std::string::npos,
              c.leftOutLine)
        << trace;
    EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos) << trace;
    // The integrating installer hears the failure the trace log ends with.
    std::string report;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) report += e.text + "\n";
    EXPECT_NE(report.find("wParam=0 lParam=60\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("msg=0x0401"), report.rfind("msg=0x0401")) << report;
    EXPECT_TRUE(Printers().empty());
}

const UnmadePrinter kUnmadePrinters[] = {
    {"NO", 3050, true},
    {"YES", 3047, false},
};

INSTANTIATE_TEST_SUITE_P(PrinterSetting, UnmadePrinterTest, ::testing::ValuesIn(kUnmadePrinters),
                         [](const ::testing::TestParamInfo<UnmadePrinter>& info) {
                             return std::string(info.param.answer);
                         });

// ---- the same in real windows, as a person does it with the X server's keyboard and mouse ----

// Waits (real time) until `ready` holds.
bool Eventually(const std::function<bool()>& ready, int ms = 30000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// Dialog units in pixels.
int X(int du) { return host::ui::DialogUnitsToPixelsX(du); }
int Y(int du) { return host::ui::DialogUnitsToPixelsY(du); }

// A person at Setup's windows (HOST_UI=window) on a private X server: each
// dialog is taken up once the journal says it is on the screen (it takes keys
// and clicks then); keys go to the window on top, clicks to places of its
// inside given in the template's dialog units; a key or click the window
// dropped ends the test there.
class WindowedRunTest : public PrinterSettingTest {
protected:
    void SetUp() override {
        std::string why;
        display_ = StartXvfb(why);
        if (display_.empty()) GTEST_SKIP() << why;
        PrinterSettingTest::SetUp();
        for (const auto& args : std::vector<std::vector<std::string>>{{"net", "server", "add", "SRV1"},
                                                                      {"net", "share", "add", "SRV1", "LASER", "--printer"}})
            ASSERT_EQ(MachineTool(args).exitCode, 0);
    }

    // Runs Setup in windows while `person` acts; a person who gives up ends it.
    RunResult RunWithPerson(const std::function<void()>& person) {
        RunResult r;
        std::thread setup([&] {
            r = testsupport::Run({setup_.string(), "/LOG", kSettingTrace}, {{"HOST_UI", "window"}, {"DISPLAY", display_}});
        });
        person();
        if (HasFatalFailure())
            for (unsigned long window : WindowsOnScreen()) KillClientOnScreen(window);
        setup.join();
        return r;
    }

    // Waits for the `count`-th showing of dialog `id` (0: of a message box) on the screen (its line in the journal).
    static bool Sees(int id, size_t count = 1) {
        return !OnScreen(id == 0 ? "box" : "template=" + std::to_string(id), count).empty();
    }
    static unsigned long Top() {
        const std::vector<unsigned long> windows = WindowsOnScreen();
        return windows.empty() ? 0 : windows.back();
    }
    static bool Key(const std::string& keysym, bool alt = false) { return KeyOnScreen(Top(), keysym, alt); }
    // A rectangle of the top window, in dialog units, on the screen (pixels).
    static bool Place(int x, int y, int w, int h, int& sx, int& sy, int& sw, int& sh) {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        if (!PlaceOnScreen(Top(), wx, wy, ww, wh)) return false;
        sx = wx + X(x);
        sy = wy + Y(y);
        sw = X(x + w) - X(x);
        sh = Y(y + h) - Y(y);
        return true;
    }
    // A click in the middle of a control of the top window (dialog units).
    static bool ClickControl(int x, int y, int w, int h) {
        int sx, sy, sw, sh;
        return Place(x, y, w, h, sx, sy, sw, sh) && ClickOnScreen(sx + sw / 2, sy + sh / 2);
    }
    // Whether a control of the top window shows text (an enabled button's label, a list's rows).
    static bool ShowsText(int x, int y, int w, int h) {
        int sx, sy, sw, sh;
        return Place(x, y, w, h, sx, sy, sw, sh) && DarkOnScreen(sx + 2, sy + 2, sw - 4, sh - 4) > 3;
    }

    // Welcome, licence and printer pages by their letters, to the printer settings page.
    void ToTheSettingsPage() {
        ASSERT_TRUE(Sees(3044));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3045));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3038));
        // The first model is chosen: Add takes it, which enables Next, and Next goes on.
        ASSERT_TRUE(Key("a", true));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3040));
    }
    // Back on the printer settings page: Next; the ready page's Install; Yes; Finish.
    void ToTheEnd(bool byMouse) {
        ASSERT_TRUE(Eventually([] { return WindowsOnScreen().size() == 1; })) << "the browser and the ports window stay";
        if (byMouse) ASSERT_TRUE(ClickControl(204, 206, 50, 14));
        else ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3048));
        ASSERT_TRUE(Key("Return"));  // the page starts on Install
        ASSERT_TRUE(Sees(0));
        ASSERT_TRUE(Key("Return"));  // Yes
        ASSERT_TRUE(Sees(3050));
        ASSERT_TRUE(Key("f", true));
    }
    void ExpectTheConnection(const RunResult& r) {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3038, 3040, 1003, 1001, 3048, 3049, 3050}));
        std::string ready;
        for (const auto& e : host::ReadJournal())
            if (e.kind == "dialog" && e.text.rfind("template=3048 ", 0) == 0) ready = e.text;
        EXPECT_NE(ready.find(R"("    Printer: \\\\SRV1\\LASER")"), std::string::npos) << ready;
        EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
        EXPECT_NE(MachineTool({"printers"}).out.find("\\\\SRV1\\LASER\tconnection"), std::string::npos);
    }

    std::string display_;
};

// By the keyboard alone: Add Port... by its letter; the ports window starts on
// its list, where End chooses the network printer entry and Enter takes it;
// the browser starts on its tree: Down chooses the network, each Right opens
// the item chosen (the program lists what is under it) or goes on to its first
// child, down to the printer, and Enter takes it.
TEST_F(WindowedRunTest, ThePrinterAnotherComputerSharesIsReachedByTheKeyboard) {
    const RunResult r = RunWithPerson([&] {
        ASSERT_NO_FATAL_FAILURE(ToTheSettingsPage());
        ASSERT_TRUE(Key("a", true));
        ASSERT_TRUE(Sees(1003));
        ASSERT_TRUE(Key("End"));
        ASSERT_TRUE(Key("Return"));
        ASSERT_TRUE(Sees(1001));
        ASSERT_TRUE(Key("Down"));
        // Each Right is taken as the tree stands after the one before; the
        // printer reached enables OK, which Enter then presses.
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(Key("Right"));
        ASSERT_TRUE(Key("Return"));
        ASSERT_NO_FATAL_FAILURE(ToTheEnd(false));
    });
    ExpectTheConnection(r);
}

// By the mouse: Add Port...; the network printer entry and OK; in the browser,
// the network's button, a double click on the workgroup, the server's button,
// the printer and OK; Next. The person clicks an item once the tree shows it
// as it now is: the button of an item the program has opened shows "-" (the
// listing under it is over), that of a closed one "+".
TEST_F(WindowedRunTest, ThePrinterAnotherComputerSharesIsReachedByTheMouse) {
    // The browser's tree (dialog units) and its rows (pixels in it): a row of
    // depth d has its button in the column after d columns, its text after d + 1.
    constexpr int kTreeX = 7, kTreeY = 20;
    const auto row = [](int depth, int at, bool button) {
        int sx, sy, sw, sh;
        if (!Place(kTreeX, kTreeY, 1, 1, sx, sy, sw, sh)) return std::pair{-1, -1};
        const int x = 4 + (depth + (button ? 0 : 1)) * host::ui::window::kTreeIndent + (button ? 8 : 12);
        return std::pair{sx + x, sy + 2 + at * host::ui::window::kTreeRow + host::ui::window::kTreeRow / 2};
    };
    const auto click = [&](int depth, int at, bool button, bool twice = false) {
        const auto [x, y] = row(depth, at, button);
        return x >= 0 && ClickOnScreen(x, y, twice ? 2 : 1);
    };
    const auto rowShown = [&](int depth, int at) {
        return Eventually([&] {
            const auto [x, y] = row(depth, at, false);
            return x >= 0 && DarkOnScreen(x - 8, y - 5, 30, 10) > 3;
        });
    };
    // A row's button as "+" or "-": its bar across, and the stroke up and
    // down through it only on "+" (the click lands just right of the stroke).
    const auto buttonShows = [&](int depth, int at, char sign) {
        return Eventually([&] {
            const auto [x, y] = row(depth, at, true);
            if (x < 0 || DarkOnScreen(x - 3, y, 3, 1) < 2) return false;
            const int stroke = DarkOnScreen(x - 2, y - 2, 3, 2) + DarkOnScreen(x - 2, y + 1, 3, 2);
            return sign == '+' ? stroke >= 4 : stroke == 0;
        });
    };
    const RunResult r = RunWithPerson([&] {
        ASSERT_NO_FATAL_FAILURE(ToTheSettingsPage());
        ASSERT_TRUE(ClickControl(258, 85, 62, 14));  // Add Port...
        ASSERT_TRUE(Sees(1003));
        int sx, sy, sw, sh;
        ASSERT_TRUE(Place(7, 20, 206, 100, sx, sy, sw, sh));
        ASSERT_TRUE(ClickOnScreen(sx + 20, sy + 2 + 3 * host::ui::kFontHeight + host::ui::kFontHeight / 2));
        ASSERT_TRUE(ClickControl(108, 128, 50, 14));  // OK
        ASSERT_TRUE(Sees(1001));
        ASSERT_TRUE(buttonShows(1, 1, '+')) << "the network";
        ASSERT_TRUE(click(1, 1, true));  // the network's button
        ASSERT_TRUE(buttonShows(1, 1, '-')) << "the network stays closed";
        ASSERT_TRUE(rowShown(2, 2)) << "the workgroup";
        ASSERT_TRUE(buttonShows(2, 2, '+')) << "the workgroup";
        ASSERT_TRUE(click(2, 2, false, true));
        ASSERT_TRUE(buttonShows(2, 2, '-')) << "the workgroup stays closed";
        ASSERT_TRUE(rowShown(3, 3)) << "the server";
        ASSERT_TRUE(buttonShows(3, 3, '+')) << "the server";
        ASSERT_TRUE(click(3, 3, true));
        ASSERT_TRUE(buttonShows(3, 3, '-')) << "the server stays closed";
        ASSERT_TRUE(rowShown(4, 4)) << "the printer";
        ASSERT_TRUE(click(4, 4, false));
        ASSERT_TRUE(Eventually([] { return ShowsText(128, 179, 50, 14); })) << "OK stays disabled";
        ASSERT_TRUE(ClickControl(128, 179, 50, 14));
        ASSERT_NO_FATAL_FAILURE(ToTheEnd(true));
    });
    ExpectTheConnection(r);
}

}  // namespace printer_setting_e2e_test
