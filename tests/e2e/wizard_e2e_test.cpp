// The wizard of the real Setup.exe from the assembled medium, walked by a UI
// script on a fresh machine: the pages a person sees in order, the install step
// with its progress window, the completion and interruption pages, and the
// named actions in the trace log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/machine/machine.h"
#include "host/ui/dialog_font.h"
#include "tests/support/temp_machine.h"
#include "tests/support/xvfb.h"

namespace wizard_e2e_test {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr const char* kTraceFile = "C:\\wizard-trace.log";
// The line before the closing line of a run whose display went away.
constexpr const char* kDisplayLostLine =
    "The display of Setup's windows was lost: the windows still open ended without a person's answer.";

// Next through every page to the completion page. The sample driver set has no
// USB or IEEE 1394 printers and installs one driver at a time, so the licence
// page leads to the printer page, where the first model is added, and then to
// the printer settings page.
constexpr const char* kWalkToCompletion = R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3038
click 3020
click "&Next >"
dialog 3040
click "&Next >"
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
dialog 3050
click "&Finish"
)";

class WizardTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(fs::exists(BuildDir() / "medium" / "Setup.exe")) << "the medium is not assembled";
        const fs::path root = testsupport::PlaceMedium(M());
        setup_ = root / "Setup.exe";
    }

    RunResult RunSetup(std::vector<std::string> args, const std::string& script,
                       std::map<std::string, std::string> env = {}, const fs::path& cwd = {}) {
        std::vector<std::string> argv{setup_.string(), "/LOG", kTraceFile};
        argv.insert(argv.end(), args.begin(), args.end());
        const fs::path scriptPath = M().Folder() / "ui-script.txt";
        // The install steps run while the progress dialog waits; a loaded machine
        // (sanitizers, parallel tests) may need more than the default of ten
        // virtual minutes, which the tests' fast clock makes 0.6 real seconds.
        WriteFile(scriptPath, "timeout 60000000\n" + script);
        env["HOST_UI_SCRIPT"] = scriptPath.string();
        return testsupport::Run(argv, env, "", cwd);
    }

    // The templates of the dialogs shown, in order.
    std::vector<int> Dialogs() {
        std::vector<int> out;
        for (const auto& e : host::ReadJournal()) {
            if (e.kind != "dialog") continue;
            const auto at = e.text.find("template=");
            if (at != std::string::npos) out.push_back(std::stoi(e.text.substr(at + 9)));
        }
        return out;
    }

    // The trace log (UTF-16LE) as its ASCII letters.
    std::string Trace() {
        const fs::path path = M().Linux(kTraceFile);
        if (!fs::exists(path)) return "";
        const std::string bytes = ReadFile(path);
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i + 1] == 0 && bytes[i] != 0 && static_cast<unsigned char>(bytes[i]) != 0xFF) text.push_back(bytes[i]);
        return text;
    }

    // The run's result line: the log's line before its footer, without its time stamp.
    std::string ClosingLine() { return LineBeforeFooter(0); }
    // The line before the closing line.
    std::string LineBeforeClosingLine() { return LineBeforeFooter(1); }
    std::string LineBeforeFooter(int back) {
        const std::string trace = Trace();
        size_t end = trace.rfind("=== Trace log closed");
        if (end == std::string::npos) return "";
        size_t start = end;
        for (int i = 0; i <= back; ++i) {
            end = start;
            if (end < 2) return "";
            start = trace.rfind('\n', end - 2);
            if (start == std::string::npos) return "";
        }
        const std::string line = trace.substr(start + 1, end - start - 1);
        const size_t text = line.find(' ', line.find(' ') + 1);  // after the date and the time
        return text == std::string::npos ? "" : line.substr(text + 1, line.find_last_not_of("\r\n") - text);
    }

    // The names of the actions started, in order, from the trace log.
    std::vector<std::string> ActionsStarted() {
        std::vector<std::string> out;
        const std::string trace = Trace();
        const std::string key = "Action start ";
        for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
            const size_t begin = at + key.size();
            out.push_back(trace.substr(begin, trace.find('.', begin) - begin));
        }
        return out;
    }

    // The sample driver set with these changes of its InsDrv.ini.
    void DriverSet(const std::vector<std::pair<std::string, std::string>>& changes) {
        ASSERT_TRUE(EditMediumFile(M().Folder() / "medium" / "MISC" / "InsDrv.ini", changes));
    }

    std::vector<std::string> JournalOf(const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& e : host::ReadJournal())
            if (e.kind == kind) out.push_back(e.text);
        return out;
    }

    // The journal's line of the first dialog shown from `templateId`.
    std::string Shown(int templateId) {
        const std::string key = "template=" + std::to_string(templateId) + " ";
        for (const auto& e : host::ReadJournal())
            if (e.kind == "dialog" && e.text.rfind(key, 0) == 0) return e.text;
        return "";
    }

    bool Journalled(const std::string& kind) {
        for (const auto& e : host::ReadJournal())
            if (e.kind == kind) return true;
        return false;
    }

    int Count(const std::string& action) {
        int n = 0;
        for (const auto& a : ActionsStarted()) n += a == action;
        return n;
    }

    bool Started(const std::string& action) {
        for (const auto& a : ActionsStarted())
            if (a == action) return true;
        return false;
    }

    fs::path setup_;
};

TEST_F(WizardTest, WalkThroughThePagesInstallsAndCompletes) {
    RunResult r = RunSetup({}, kWalkToCompletion);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3038, 3040, 3048, 3049, 3050}));
    // The pages' title names the driver set's PDL and version.
    for (const auto& e : host::ReadJournal()) {
        if (e.kind == "dialog") {
            EXPECT_NE(e.text.find("title=\"Ordal PCL Printer Driver Setup 4.10\""), std::string::npos) << e.text;
        }
    }
    for (const char* action : {"BtnInstallWelcomeNext", "BtnLicenseAgreementNext", "BtnPrinterSettingNext",
                               "BtnRedyToInstallStart", "BtnInstallCompleteExit"})
        EXPECT_TRUE(Started(action)) << action << "\n" << Trace();
    EXPECT_FALSE(Started("BtnSetupInterruptedExit"));
    EXPECT_NE(Trace().find("Action ended BtnRedyToInstallStart. Return value 00000000."), std::string::npos);
    EXPECT_EQ(ClosingLine(), "Setup completed successfully.") << Trace();
    // The chosen model's printer on the default port, and its driver.
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=LPT1:"), std::string::npos) << printers;
}

TEST_F(WizardTest, BackKeepsTheHistoryAndCancelEndsAtTheInterruptionPage) {
    RunResult r = RunSetup({}, R"(
dialog 3044
click "&Next >"
dialog 3045
click "< &Back"
dialog 3044
click "&Next >"
dialog 3045
click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3044, 3045, 3047}));
    EXPECT_TRUE(Started("BtnCancel"));
    EXPECT_TRUE(Started("BtnSetupInterruptedExit"));
    EXPECT_FALSE(Started("BtnLicenseAgreementNext"));  // the licence page never went on
    EXPECT_EQ(ClosingLine(), "Setup was cancelled.") << Trace();
}

TEST_F(WizardTest, CancelAnsweredNoStaysOnThePage) {
    RunResult r = RunSetup({}, R"(
dialog 3044
click "Cancel"
box "cancel the installation" NO
click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)");
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3047}));
}

TEST_F(WizardTest, HiddenWelcomeAndLicencePagesStillRunTheirActions) {
    RunResult r = RunSetup({"/V", "DWEL=OFF", "/V", "DAGR=OFF"}, R"(
dialog 3038
click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)");
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3038, 3047}));
    const auto actions = ActionsStarted();
    const std::vector<std::string> expected{"BtnInstallWelcomeNext", "BtnLicenseAgreementNext", "BtnCancel",
                                            "BtnSetupInterruptedExit"};
    std::vector<std::string> wizardActions;
    for (const auto& a : actions)
        if (a.rfind("Btn", 0) == 0) wizardActions.push_back(a);
    EXPECT_EQ(wizardActions, expected) << Trace();
    EXPECT_EQ(ClosingLine(), "Setup was cancelled.") << Trace();
}

// What each page shows on the sample medium: the welcome texts with the PDL
// and the readme, the licence from the medium's EULA.RTF, the ready page's
// summary list, the progress heading, and the completion page where the
// restart the driver set proposes is declined twice (the box, then message 1500).
TEST_F(WizardTest, WhatThePagesShowAndARestartDeclined) {
    RunResult r = RunSetup({"/V", "PortSelectCount=2", "/V", "PSPCLREBOOT=ON"}, R"(
dialog 3044
click "&Readme"
click "&Next >"
dialog 3045
click "&Next >"
dialog 3038
click 3020
click "&Next >"
dialog 3040
click "&Next >"
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
dialog 3050
uncheck 3016
click 3009
box 1500 NO
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3038, 3040, 3048, 3049, 3050}));

    const std::string welcome = Shown(3044);
    EXPECT_NE(welcome.find("3014 Static \"Welcome to the setup of the PCL printer driver\""), std::string::npos) << welcome;
    EXPECT_NE(welcome.find("Ordal PCL printer driver on this computer"), std::string::npos) << welcome;
    EXPECT_NE(welcome.find("click Readme"), std::string::npos) << welcome;
    EXPECT_NE(welcome.find("3017 Button \"Readme\""), std::string::npos) << welcome;
    EXPECT_EQ(welcome.find("\"Readme\" hidden"), std::string::npos) << welcome;
    EXPECT_NE(welcome.find("\"Messages\" hidden"), std::string::npos) << welcome;  // no debugging
    EXPECT_TRUE(Started("BtnInstallWelcomeReadme"));

    const std::string licence = Shown(3045);
    EXPECT_NE(licence.find("3013 RichEdit20W \"Ordal Printer Driver - Licence Agreement\\r\\n\\r\\nThis sample licence"),
              std::string::npos)
        << licence;

    const std::string ready = Shown(3048);
    EXPECT_NE(ready.find("3073 ListBox"), std::string::npos) << ready;
    EXPECT_NE(Shown(3049).find("3012 Static \"Installing the PCL printer driver...\""), std::string::npos) << Shown(3049);

    const std::string completion = Shown(3050);
    EXPECT_NE(completion.find("3014 Static \"The PCL printer driver has been installed.\""), std::string::npos) << completion;
    EXPECT_NE(completion.find("3016 Button \"Restart the computer now\" checked"), std::string::npos) << completion;
    EXPECT_NE(completion.find("3009 Button \"Restart\""), std::string::npos) << completion;
    EXPECT_NE(completion.find("3075 Static"), std::string::npos) << completion;
    EXPECT_NE(completion.find("were carried over to the new driver.\" hidden"), std::string::npos) << completion;
    EXPECT_TRUE(Started("BtnInstallCompleteExit"));
    // Declined: no restart is requested.
    EXPECT_FALSE(Journalled("reboot-request"));
}

// The medium's driver folder goes away after the ready page (a stick pulled,
// a share dropped: it leaves as its INF is copied to be read): the staging
// stops there, the trace log names the file, the driver, the folder it was
// looked for in and the system's reason, and the person sees that in a box
// before the interruption page.
TEST_F(WizardTest, AMediumThatLeavesAfterTheReadyPageIsNamed) {
    ASSERT_EQ(MachineTool({"disk", "leaves-at", "OrdalP6.inf"}).exitCode, 0);
    RunResult r = RunSetup({}, R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3038
click 3020
click "&Next >"
dialog 3040
click "&Next >"
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
box "OrdalP6.inf" OK
dialog 3047
click "&Finish"
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Trace();
    const std::string trace = Trace();
    const size_t line = trace.find("*** ERROR : The file OrdalP6.inf ");
    ASSERT_NE(line, std::string::npos) << trace;
    const std::string error = trace.substr(line, trace.find('\n', line) - line);
    EXPECT_NE(error.find(" of the driver \"Ordal LP 1200 PCL6\" is not found in D:\\MISC\\Win2003VISTA_x64\\PCL6: "
                         "The system cannot find the path specified."),
              std::string::npos)
        << error;
    EXPECT_NE(trace.find("Action ended CheckAndCopyDriverFiles. Return value 8"), std::string::npos) << trace;
    EXPECT_FALSE(Started("InstallDriversAndPrinters")) << trace;
    EXPECT_EQ(ClosingLine(), "Setup ended with a failure.") << trace;
    // The box said what the log says.
    bool boxNamedIt = false;
    for (const std::string& box : JournalOf("messagebox")) boxNamedIt |= box.find("The file OrdalP6.inf of the driver") != std::string::npos && box.find("is not found in D:") != std::string::npos;
    EXPECT_TRUE(boxNamedIt) << ::testing::PrintToString(JournalOf("messagebox"));
}

// The interruption page takes neither Esc nor Alt+F4; the window's close
// request runs its Exit once.
TEST_F(WizardTest, InterruptionPageClosesOnlyThroughExit) {
    RunResult r = RunSetup({}, R"(
dialog 3044
click "Cancel"
box "cancel the installation" YES
dialog 3047
key ESC
key ALT+F4
close
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3047}));
    EXPECT_EQ(Count("BtnSetupInterruptedExit"), 1);
    // Its window offers no Close, and the page shows its header and texts.
    const std::string shown = Shown(3047);
    EXPECT_NE(shown.find("3015 Static \"The setup ended before the printer driver was installed.\""), std::string::npos)
        << shown;
}

// The display of a wizard in real windows goes away while the welcome page
// shows (the X server drops the connection, as when it ends or a remote
// session drops): the run ends as a cancel does there, through the
// interruption page's Exit, and its closing line says why; no abort.
TEST_F(WizardTest, ALostDisplayEndsTheRunAsACancelDoes) {
    std::string why;
    const std::string display = testsupport::StartXvfb(why);
    if (display.empty()) GTEST_SKIP() << why;
    const fs::path shots = M().Folder() / "shots";
    RunResult r;
    std::thread setup([&] {
        r = testsupport::Run({setup_.string(), "/LOG", kTraceFile},
                             {{"HOST_UI", "window"}, {"DISPLAY", display}, {"HOST_UI_SHOTS", shots.string()}});
    });
    // The welcome page's picture is written once it is on the screen.
    bool welcome = false;
    for (int waited = 0; !welcome && waited < 30000; waited += 20) {
        std::error_code error;
        for (const auto& e : fs::directory_iterator(shots, error))
            welcome |= e.path().filename().string().find("-dialog-3044.png") != std::string::npos;
        if (!welcome) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (unsigned long window : WindowsOnScreen()) KillClientOnScreen(window);
    setup.join();
    ASSERT_TRUE(welcome) << "the welcome page was not shown";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_EQ(LineBeforeClosingLine(), kDisplayLostLine) << Trace();
    EXPECT_EQ(ClosingLine(), "Setup was cancelled.") << Trace();
    EXPECT_TRUE(Started("BtnSetupInterruptedExit")) << Trace();
    EXPECT_FALSE(Started("BtnInstallWelcomeNext")) << Trace();
}

// A person at Setup's windows (HOST_UI=window, no UI script) on a private X
// server, whose display goes (the X server drops every client) at a chosen
// moment: each dialog and box is taken up once the journal says it is on the
// screen, keys go to the window on top, and a key the window dropped ends the
// test there.
class LostDisplayTest : public WizardTest {
protected:
    void SetUp() override {
        std::string why;
        display_ = StartXvfb(why);
        if (display_.empty()) GTEST_SKIP() << why;
        WizardTest::SetUp();
    }
    // Runs Setup in windows while `person` acts, then takes the display away.
    RunResult RunAndLoseTheDisplay(const std::vector<std::string>& args, const std::function<void()>& person) {
        std::vector<std::string> argv{setup_.string(), "/LOG", kTraceFile};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r;
        std::thread setup([&] { r = testsupport::Run(argv, {{"HOST_UI", "window"}, {"DISPLAY", display_}}); });
        person();
        for (unsigned long window : WindowsOnScreen()) KillClientOnScreen(window);
        setup.join();
        return r;
    }
    // Waits for the `count`-th showing of dialog `id` (0: of a message box)
    // on the screen (its line in the journal), with the keyboard on control
    // `keyboard` when one is given.
    static bool Sees(int id, size_t count = 1, int keyboard = 0) {
        const std::string line = OnScreen(id == 0 ? "box" : "template=" + std::to_string(id), count);
        return !line.empty() && (keyboard == 0 || line.find(" keyboard=" + std::to_string(keyboard)) != std::string::npos);
    }
    // Waits (real time) until a control of the top window (dialog units) shows
    // text: an enabled button's label.
    static bool Shows(int x, int y, int w, int h) {
        for (int waited = 0; waited < 60000; waited += 10) {
            const std::vector<unsigned long> windows = WindowsOnScreen();
            int wx = 0, wy = 0, ww = 0, wh = 0;
            const auto px = [](int du) { return host::ui::DialogUnitsToPixelsX(du); };
            const auto py = [](int du) { return host::ui::DialogUnitsToPixelsY(du); };
            if (!windows.empty() && PlaceOnScreen(windows.back(), wx, wy, ww, wh) &&
                DarkOnScreen(wx + px(x) + 2, wy + py(y) + 2, px(x + w) - px(x) - 4, py(y + h) - py(y) - 4) > 3)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool Key(const std::string& keysym, bool alt = false) {
        const std::vector<unsigned long> windows = WindowsOnScreen();
        return !windows.empty() && KeyOnScreen(windows.back(), keysym, alt);
    }
    // By the pages' letters to the ready page's Install, whose question (186) then shows.
    void ToTheInstallQuestion() {
        ASSERT_TRUE(Sees(3044));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3045));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3038));
        // The first model is chosen: Add takes it, which enables Next, and Next goes on.
        ASSERT_TRUE(Key("a", true));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3040));
        ASSERT_TRUE(Key("n", true));
        ASSERT_TRUE(Sees(3048, 1, 3032));  // the page starts on Install
        ASSERT_TRUE(Key("Return"));
        ASSERT_TRUE(Sees(0));
    }
    // The box whose text holds `text`, as it was answered ("" when it was not shown).
    std::string Box(const std::string& text) {
        for (const std::string& box : JournalOf("messagebox"))
            if (box.find(text) != std::string::npos) return box;
        return "";
    }

    std::string display_;
};

// Nobody answers the questions of a wizard whose display went: each gets the
// answer that changes nothing. The install's question (186) shows when the
// display goes: no printer is installed.
TEST_F(LostDisplayTest, TheInstallQuestionIsAnsweredNo) {
    const RunResult r = RunAndLoseTheDisplay({}, [&] { ASSERT_NO_FATAL_FAILURE(ToTheInstallQuestion()); });
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(Box("Do you want to continue?").find("answer=7 (NO)"), std::string::npos) << ::testing::PrintToString(JournalOf("messagebox"));
    EXPECT_FALSE(Started("InstallDriversAndPrinters")) << Trace();
    EXPECT_EQ(MachineTool({"printers"}).out.find("Ordal LP 1200 PCL6"), std::string::npos) << MachineTool({"printers"}).out;
    EXPECT_EQ(LineBeforeClosingLine(), kDisplayLostLine) << Trace();
}

// The completion page proposes a restart (PSPCLREBOOT=ON); the person clears
// the box and takes Finish, and the display goes while the page asks once
// more (1500): the restart is left to the person, and the trace log does not
// say the person chose it.
TEST_F(LostDisplayTest, TheRestartQuestionIsAnsweredNo) {
    const RunResult r = RunAndLoseTheDisplay({"/V", "PSPCLREBOOT=ON"}, [&] {
        ASSERT_NO_FATAL_FAILURE(ToTheInstallQuestion());
        ASSERT_TRUE(Key("Return"));  // Yes
        ASSERT_TRUE(Sees(3050));
        ASSERT_TRUE(Key("n", true));       // the restart box cleared
        ASSERT_TRUE(Shows(10, 60, 310, 30)) << "the page does not show it will not restart";
        ASSERT_TRUE(Key("Return"));        // Finish
        ASSERT_TRUE(Sees(0, 2));
    });
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(Box("Do you want to restart the computer now?").find("answer=7 (NO)"), std::string::npos) << ::testing::PrintToString(JournalOf("messagebox"));
    EXPECT_FALSE(Journalled("reboot-request"));
    EXPECT_EQ(Trace().find("The person chose"), std::string::npos) << Trace();
    EXPECT_EQ(LineBeforeClosingLine(), kDisplayLostLine) << Trace();
    EXPECT_EQ(ClosingLine(), "Setup completed successfully.") << Trace();
}

// The display goes while the completion page of a complete install shows,
// its restart box checked (the installation needs a restart: a companion
// asked for it): the page ends by its Finish with the restart left to the
// person, as the trace log says, and the run's closing line is its success
// line, after the line that says the display was lost.
TEST_F(LostDisplayTest, TheCompletionPageEndsWithTheRunsOwnClosingLine) {
    const RunResult r = RunAndLoseTheDisplay({"/V", "FETCHORREBOOT=Yes"}, [&] {
        ASSERT_NO_FATAL_FAILURE(ToTheInstallQuestion());
        ASSERT_TRUE(Key("Return"));  // Yes
        ASSERT_TRUE(Sees(3050));
    });
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Started("BtnInstallCompleteExit")) << Trace();
    EXPECT_FALSE(Journalled("reboot-request"));
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("The person chose"), std::string::npos) << trace;
    EXPECT_NE(trace.find("The installation needs a restart of the computer: Setup does not restart it; the installation "
                         "is complete once the computer has been restarted. The display of the completion page was "
                         "lost: the restart is left to the person."),
              std::string::npos)
        << trace;
    EXPECT_EQ(LineBeforeClosingLine(), kDisplayLostLine) << trace;
    EXPECT_EQ(ClosingLine(), "Setup completed successfully.") << trace;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6"), std::string::npos) << printers;
}

// A person installs under an integrating installer (/W) an installation that
// needs a restart; the integrating installer's window goes away while the
// completion page shows, and the person takes Finish. The page proposed no
// restart (the integrating installer was to decide) and asked nothing: the
// trace log says so, and that the restart is left to the person, never that
// the person chose to restart later.
TEST_F(LostDisplayTest, AnIntegratorsWindowGoneLeavesTheRestartToThePerson) {
    const RunResult window = MachineVerb({"window", "add", "IntegratorClass", "Integrator"});
    const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
    const RunResult r = RunAndLoseTheDisplay({"/W", handle, "/V", "FETCHORREBOOT=Yes"}, [&] {
        ASSERT_NO_FATAL_FAILURE(ToTheInstallQuestion());
        ASSERT_TRUE(Key("Return"));  // Yes
        ASSERT_TRUE(Sees(3050));
        ASSERT_EQ(MachineVerb({"window", "remove", handle}).exitCode, 0);
        ASSERT_TRUE(Key("Return"));  // Finish
        // Setup's windows go as it ends: nothing is left for the display to take.
        for (int waited = 0; waited < 60000 && !WindowsOnScreen().empty(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find("no longer exists: it was not told wParam=3 lParam=0 (message 0x401)"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("The installation needs a restart of the computer: Setup does not restart it; the installation "
                         "is complete once the computer has been restarted. The completion page did not propose a "
                         "restart, as the integrating installer was to decide: the restart is left to the person."),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("chose"), std::string::npos) << trace;
    EXPECT_EQ(Box("Do you want to restart the computer now?"), "");
    EXPECT_FALSE(Journalled("reboot-request"));
    EXPECT_EQ(ClosingLine(), "Setup completed successfully.") << trace;
}

// The same walks in real windows under a private X server: the window backend
// journals what the script backend journals, and writes a picture of every
// dialog and box shown.
TEST_F(WizardTest, WalksInWindowsJournalAsTheScriptBackendDoes) {
    std::string why;
    const std::string display = testsupport::StartXvfb(why);
    if (display.empty()) GTEST_SKIP() << why;
    const char* cancelWalk = R"(
dialog 3044
click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)";
    auto shown = [this] {
        std::vector<std::string> out;
        const std::string folder = M().Folder().string();
        for (const auto& e : host::ReadJournal()) {
            if (e.kind != "dialog" && e.kind != "ui") continue;
            std::string text = e.text;
            for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<machine>");
            out.push_back(e.kind + ": " + text);
        }
        return out;
    };
    for (const auto& [args, script] : std::vector<std::pair<std::vector<std::string>, const char*>>{
             {{}, kWalkToCompletion}, {{}, cancelWalk}}) {
        RunResult plain = RunSetup(args, script);
        EXPECT_EQ(plain.err.find("UI script error"), std::string::npos) << plain.err;
        const auto expected = shown();
        TearDown();
        SetUp();
        const fs::path shots = M().Folder() / "shots";
        RunResult windowed = RunSetup(args, script, {{"HOST_UI", "window"}, {"DISPLAY", display}, {"HOST_UI_SHOTS", shots.string()}});
        EXPECT_EQ(windowed.exitCode, plain.exitCode) << windowed.err;
        EXPECT_EQ(windowed.err.find("UI script error"), std::string::npos) << windowed.err;
        EXPECT_EQ(shown(), expected);
        size_t pictures = 0;
        for (const auto& e : fs::directory_iterator(shots)) {
            EXPECT_GT(fs::file_size(e.path()), 1000u) << e.path();
            ++pictures;
        }
        EXPECT_EQ(pictures, Dialogs().size() + 1);  // each walk shows one box: the confirmation, the cancel question
        TearDown();
        SetUp();
    }
}

// A driver set with the dynamic installation and several drivers, on a machine
// with an older driver of the set and a printer of it: the walk goes through the
// installation type, the driver page and the printer page, where two models are
// chosen; the printer settings page then works on each of them: the first
// gets a port from a port monitor's window and a typed name, the second is
// shared and the default printer, with the x86 additional driver.
TEST_F(WizardTest, InstallationTypeDriverAndPrinterPages) {
    DriverSet({{"Dynamic=0", "Dynamic=1"}});
    // The port monitor's own add-port window, as the person fills it in.
    ASSERT_EQ(MachineTool({"spooler", "inject", "addport", "Local Port", "port:ORDFRONT"}).exitCode, 0);
    // An older copy of the PCL6 driver with a printer: the start-up detection finds it.
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal LP 1200 PCL6", "--env", "Windows x64", "--file", "old.dll"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "Old Office", "--driver", "Ordal LP 1200 PCL6", "--port", "LPT1:"}).exitCode,
              0);
    // Printer 1 gets a port from the monitor and a typed name; printer 2 is
    // shared, the default printer, with the x86 additional driver. The
    // completion page offers a restart, which the person declines.
    RunResult r = RunSetup({}, R"walk(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3046
check 3063
click "&Next >"
dialog 3037
check 3058
click "&Next >"
dialog 3038
select 3018 "Ordal LP 1200 PCL5e" "Ordal LP 1200 PCL6"
click 3020
click "&Next >"
dialog 3040
click 3064
dialog 1003
select 211 "Local Port"
click "OK"
set 3074 "Front desk"
click "&Next >"
dialog 3040
check 3057
check 3056
click 3054
dialog 1006
select 214 "Windows 2000, XP, Vista and later (x86)"
click "OK"
click "&Next >"
dialog 3048
click "&Install"
box 9054 YES
box 186 YES
ignore dialog 3049
dialog 3050
uncheck 3016
click 3009
box 1500 NO
)walk");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3046, 3037, 3038, 3040, 1003, 3040, 1006, 3048, 3049, 3050}));
    // The monitor's window made the port; the port list offered the monitors and
    // the network printer entry, the additional drivers the x86 environment.
    EXPECT_NE(MachineTool({"ports"}).out.find("ORDFRONT\tLocal Port"), std::string::npos);
    const std::string portList = Shown(1003);
    EXPECT_NE(portList.find("\"Local Port\""), std::string::npos) << portList;
    EXPECT_NE(portList.find("\"Network printer\""), std::string::npos) << portList;
    const std::string additional = Shown(1006);
    EXPECT_NE(additional.find("\"Windows 2000, XP, Vista and later (x86)\""), std::string::npos) << additional;
    for (const char* action : {"BtnPrinterSettingAddPort", "BtnPrinterSettingAdditional"})
        EXPECT_EQ(Count(action), 1) << action;
    EXPECT_EQ(Count("BtnPrinterSettingNext"), 2);
    // The printer page offers the driver set's three models of this 64-bit system in its order.
    const std::string printerPage = Shown(3038);
    EXPECT_NE(printerPage.find("\"Ordal LP 1200 PCL6\", \"Ordal LP 1600 PCL6\", \"Ordal LP 1200 PCL5e\""),
              std::string::npos)
        << printerPage;
    for (const char* action : {"BtnInstallationSelectNext", "BtnDriverSelectNext", "BtnPrinterSelectNext"})
        EXPECT_TRUE(Started(action)) << action << "\n" << Trace();
    // The ready page lists both printers; the machine has them afterwards, the
    // older driver's printer kept beside them.
    const std::string ready = Shown(3048);
    for (const char* model : {"Ordal LP 1200 PCL5e", "Ordal LP 1200 PCL6"})
        EXPECT_NE(ready.find(model), std::string::npos) << model << "\n" << ready;
    const std::string printers = MachineTool({"printers"}).out;
    for (const char* printer : {"Front desk", "Old Office"})
        EXPECT_NE(printers.find(printer), std::string::npos) << printer << "\n" << printers;
    EXPECT_NE(printers.find("driver=Ordal LP 1200 PCL5e"), std::string::npos) << printers;
}

// A printing module of platform 210: the installer authorises itself in the
// firewall through the module's firewall helper when the person chooses the
// network installation (question 9049), and the interruption page's Exit
// takes the authorisation back.
TEST_F(WizardTest, APlatform210ModuleAuthorisesTheSetupThroughItsHelperAndRestoresIt) {
    DriverSet({{"Dynamic=0", "Dynamic=1"}, {"ModulePlatform=0", "ModulePlatform=210"}});
    RunResult r = RunSetup({}, R"(
ignore dialog 9025
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3046
check 3065
click "&Next >"
box 9049 YES
dialog 3051
check 3070
click "&Next >"
dialog 9026
click "Cancel"
box "cancel the installation" YES
dialog 3047
click "&Finish"
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    const std::vector<std::string> helper = JournalOf("fwhelper");
    std::string all;
    for (const auto& e : host::ReadJournal()) all += e.kind + ": " + e.text + "\n";
    ASSERT_EQ(helper.size(), 2u) << Trace() << all;
    const std::string setup = helper[0].substr(4, helper[0].find(" enable=") - 4);
    EXPECT_NE(setup.find("setup.exe"), std::string::npos) << helper[0];
    EXPECT_EQ(helper[0], "add " + setup + " enable=1 -> 1");
    EXPECT_EQ(helper[1], "remove " + setup + " -> 1");
    EXPECT_EQ(MachineTool({"firewall", "list"}).out.find("setup.exe"), std::string::npos);
}

// The driver set with USB and IEEE 1394 printers (two models each, so that one
// connected printer does not count as all of them installed), a printer of it
// connected on `bus`, and an INF of an older driver of the maker installed
// in the Windows INF folder.
class PnpWizardTest : public WizardTest {
protected:
    // The wait for the printer counts down a minute or two of the machine's
    // clock: a clock of a twentieth of real time gives even a loaded machine
    // seconds to look for the printer in that while.
    void SetUp() override {
        WizardTest::SetUp();
        NewMachine();
    }
    void NewMachine(double scale = 0.05) {
        machine_ = std::make_unique<TempMachine>("win7-x64", scale);
        setup_ = testsupport::PlaceMedium(M()) / "Setup.exe";
    }
    void Prepare(const std::string& bus, const std::string& model, const std::string& hardwareId,
                 const std::string& compatible) {
        const RunResult device = MachineTool(
            {"device", "add", bus, hardwareId, "--compatible", compatible, "--desc", model, "--mfg", "Ordal"});
        ASSERT_EQ(device.exitCode, 0) << device.err;
        PrepareDriverSet();
    }
    // The driver set and the older INF without a printer connected.
    void PrepareDriverSet() {
        DriverSet({{"USB=0", "USB=1"},
                   {"IEEE1394=0", "IEEE1394=1"},
                   {"[DiskSpaceCheck]", "[USBPrinters]\r\nOrdal LP 1200 PCL6\r\nOrdal LP 1600 PCL6\r\n\r\n"
                                        "[1394Printers]\r\nOrdal LP 1200 PCL5e\r\nOrdal LP 1600 PCL6\r\n\r\n"
                                        "[DiskSpaceCheck]"}});
        // An older copy of the driver set's INF (the same models), from long ago.
        std::string older = ReadFile(M().Folder() / "medium" / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalP6.inf");
        older.replace(older.find("DriverVer="), 20, "DriverVer=01/01/2005");
        WriteFile(M().Linux(kOlderInf), older);
        fs::last_write_time(M().Linux(kOlderInf),
                            fs::last_write_time(M().Linux(kOlderInf)) - std::chrono::hours(24 * 3650));
    }
    static constexpr const char* kOlderInf = "C:\\Windows\\INF\\oem7.inf";
};

// The wizard to the USB route's wait: a USB printer and the PCL 6 driver chosen.
constexpr const char* kUsbRoute = R"(
ignore dialog 1108
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3046
check 3066
click "&Next >"
dialog 3051
check 3070
click "&Next >"
)";

// The USB route: the person chooses a USB printer and the PCL 6 driver and
// agrees to the printer found; the printers to install are the driver set's
// USB models of PCL 6 and their files go to the driver folder; while the
// installer waits for Plug and Play, the maker's INF files that Windows could
// take instead are set aside, and put back afterwards; the printer that Plug
// and Play made stays, on its USB port, and the device is bound to the driver.
TEST_F(PnpWizardTest, AUsbPrinterGetsItsDriverThroughPlugAndPlay) {
    constexpr const char* kDriverFolder = "C:\\Program Files\\Ordal\\PrinterDriver\\Win2003VISTA_X64";
    const std::string walk = std::string(kUsbRoute) + R"(box 135 YES
ignore dialog 3049
dialog 3050
click "&Finish"
)";
    // Cut off while Plug and Play installs the printer: the older INF waits in
    // the driver folder's holding folder, and only the PCL 6 files were staged.
    Prepare("usb", "Ordal LP 1200 PCL6", "USBPRINT\\ORDALLP_1200P6", "ORDALLP_1200P6");
    const std::string older = ReadFile(M().Linux(kOlderInf));
    RunSetup({}, walk, {{"HOST_KILL_AT", "install \"Ordal LP 1200 PCL6\""}});
    EXPECT_FALSE(fs::exists(M().Linux(kOlderInf)));
    EXPECT_EQ(ReadFile(M().Linux(std::string(kDriverFolder) + "\\INF\\oem7.inf")), older);
    EXPECT_TRUE(fs::exists(M().Linux(std::string(kDriverFolder) + "\\OrdalP6.inf")));
    EXPECT_FALSE(fs::exists(M().Linux(std::string(kDriverFolder) + "\\OrdalP5.inf")));

    NewMachine();
    Prepare("usb", "Ordal LP 1200 PCL6", "USBPRINT\\ORDALLP_1200P6", "ORDALLP_1200P6");
    const RunResult r = RunSetup({}, walk);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Trace();
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3046, 3051, 3049, 3050}));
    EXPECT_EQ(ReadFile(M().Linux(kOlderInf)), older);
    // The copies placed for the wait are gone; after it, the INF of the driver
    // that Plug and Play added is placed once more, for the printer's next plugging in.
    std::vector<std::string> placed;
    for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows\\INF")))
        placed.push_back(entry.path().filename().string());
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::string>{"oem0.PNF", "oem0.inf", "oem7.inf"}));
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\INF\\oem0.inf")),
              ReadFile(M().Folder() / "medium" / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalP6.inf"));
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=USB001").size(), 1u) << printers;
    const std::string devices = MachineTool({"device", "list"}).out;
    EXPECT_NE(devices.find("\tdriver=Ordal LP 1200 PCL6"), std::string::npos) << devices;
    for (const char* step : {"ResolveSourcePaths", "SaveColorFolderAndCleanup"})
        EXPECT_NE(Trace().find(std::string("Action ended ") + step + ". Return value 00000000."), std::string::npos)
            << step << "\n" << Trace();
}

// The USB route with no printer to find, Setup started from a folder outside
// the machine that holds files of the names the INF copies take: the person
// cancels at the question after the wait ("Choose Retry to wait again"). The
// run says it was cancelled; the copies placed for the wait are gone from the
// Windows INF folder, with their .PNF files, and the files of the folder Setup
// was started from are all still there.
TEST_F(PnpWizardTest, ACancelledUsbWaitLeavesNothingInTheInfFolderAndNoFileOfTheCurrentFolderIsTouched) {
    NewMachine(0.001);  // no printer comes: only the countdown's length counts
    PrepareDriverSet();
    const fs::path started = M().Folder() / "started-from";
    for (const char* name : {"oem0.inf", "oem0.PNF", "oem1.inf", "oem1.PNF", "OrdalP6.inf"})
        WriteFile(started / name, std::string("the person's own ") + name);
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows\\INF")))
        before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());
    const RunResult r = RunSetup({}, std::string(kUsbRoute) + R"(box 134 YES
ignore dialog 3049
box 125 CANCEL
box 41 OK
dialog 3047
click "&Finish"
)",
                                 {}, started);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Trace();
    EXPECT_EQ(ClosingLine(), "Setup was cancelled.") << Trace();
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows\\INF")))
        after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    for (const char* name : {"oem0.inf", "oem0.PNF", "oem1.inf", "oem1.PNF", "OrdalP6.inf"})
        EXPECT_EQ(ReadFile(started / name), std::string("the person's own ") + name) << name;
}

// The IEEE 1394 route (offered only when the driver set holds the class
// driver's INF for Windows 2000 and XP): the driver set's IEEE 1394 model of
// PCL 5e, as no PCL driver page chooses PCL 6 here; the printer on the bus
// gets its driver through Plug and Play, on the port Windows gives it.
TEST_F(PnpWizardTest, AnIeee1394PrinterGetsItsDriverThroughPlugAndPlay) {
    Prepare("1394", "Ordal LP 1200 PCL5e", "ORDALLP_1200P5", "ORDALLP_1200P5");
    DriverSet({{"[DriverSetPath]\r\n", "[DriverSetPath]\r\nIEEE1394Driver2KXP=IEEE1394\r\n"}});
    WriteFile(M().Folder() / "medium" / "MISC" / "IEEE1394" / "Ord1394.inf",
              "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=1394\r\nProvider=Ordal\r\nDriverVer=04/01/2010,4.10.0.0\r\n");
    const RunResult r = RunSetup({}, R"(
ignore dialog 1109
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3046
check 3068
click "&Next >"
box 177 YES
ignore dialog 3049
dialog 3050
click "&Finish"
)");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err << Trace();
    EXPECT_EQ(Dialogs(), (std::vector<int>{3044, 3045, 3046, 3049, 3050}));
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "Ordal LP 1200 PCL5e\tdriver=Ordal LP 1200 PCL5e\tport=1394_001").size(), 1u)
        << printers;
    const std::string devices = MachineTool({"device", "list"}).out;
    EXPECT_NE(devices.find("QXW1394"), std::string::npos) << devices;
    EXPECT_NE(devices.find("\tdriver=Ordal LP 1200 PCL5e"), std::string::npos) << devices;
}

// A second run on a machine that has the driver set's printers (the medium's
// sample silent installation: "Ordal LP 1200 PCL6" on OFFICE_PORT and
// "Ordal LP 1200 PCL6 (Lab)" shared as LAB): each job of the driver page does
// what its label says, as the ready page lists it and the machine shows it.
struct DriverPageJob {
    const char* name;
    int choice;           // the job's radio button
    const char* label;    // its words
    const char* model;    // the model added on the printer page ("": the job adds none, no printer page)
    bool replaced;        // the installed driver replaced and its printers made again
};

const DriverPageJob kDriverPageJobs[] = {
    {"ReplaceTheInstalledDriverAndAddPrinters", 3058, "Replace the installed driver and add printers",
     "Ordal LP 1600 PCL6", true},
    {"AddPrintersOfAnotherDriver", 3059, "Add printers; replace the installed driver only if they use it",
     "Ordal LP 1600 PCL6", false},
    {"AddPrintersOfTheInstalledDriver", 3059, "Add printers; replace the installed driver only if they use it",
     "Ordal LP 1200 PCL6", true},
    {"UpdateTheInstalledDriverOnly", 3060, "Update the installed driver only", "", true},
};

void PrintTo(const DriverPageJob& c, std::ostream* out) { *out << c.name; }

class DriverPageJobTest : public WizardTest, public ::testing::WithParamInterface<DriverPageJob> {};

TEST_P(DriverPageJobTest, DoesWhatItsLabelSays) {
    const DriverPageJob& c = GetParam();
    constexpr const char* kOffice = "Ordal LP 1200 PCL6\tdriver=Ordal LP 1200 PCL6\tport=OFFICE_PORT\tdefault";
    constexpr const char* kLab = "Ordal LP 1200 PCL6 (Lab)\tdriver=Ordal LP 1200 PCL6\tport=LAB_PORT\tshare=LAB";
    LinkOrCopy(M().Folder() / "medium" / "Silent.ini", M().Linux("C:\\Silent.ini"));
    const RunResult first = testsupport::Run({setup_.string(), "/S", "/CONFIG", "C:\\Silent.ini", "/LOG", "C:\\first.log"});
    ASSERT_EQ(first.exitCode, 1) << first.err;
    ASSERT_EQ(MachineTool({"printers"}).out, std::string(kOffice) + "\n" + kLab + "\n");
    const size_t before = host::ReadJournal().size();

    const std::string added = *c.model == 0 ? "" : std::string(R"(
dialog 3038
select 3018 ")") + c.model + R"("
click 3020
click "&Next >"
dialog 3040
set 3074 "Added"
click "&Next >")";
    const RunResult r = RunSetup({}, R"(
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
dialog 3037
click )" + std::to_string(c.choice) + R"(
click "&Next >")" + added + R"(
dialog 3048
click "&Install"
box 186 YES
ignore dialog 3049
dialog 3050
uncheck 3016
click 3009
)" + (c.replaced ? "box 1500 NO\n" : ""));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    EXPECT_EQ(ClosingLine(), "Setup completed successfully.") << Trace();
    // The label's words.
    const std::string page = Shown(3037);
    EXPECT_NE(page.find(std::to_string(c.choice) + " Button \"" + c.label + "\""), std::string::npos) << page;
    // The ready page: the printers to add, and the installed ones whose driver is replaced.
    const std::string ready = Shown(3048);
    EXPECT_EQ(ready.find("\"Printers to install:\", \"    Printer: Added\"") != std::string::npos, *c.model != 0) << ready;
    EXPECT_EQ(ready.find("\"Printers whose driver is updated:\", \"    Printer: Ordal LP 1200 PCL6\"") != std::string::npos,
              c.replaced)
        << ready;
    // The machine: the installed printers as they were (made again when their
    // driver was replaced) and the printer added.
    std::vector<std::string> spooler;
    const auto journal = host::ReadJournal();
    for (size_t i = before; i < journal.size(); ++i)
        if (journal[i].kind == "spooler") spooler.push_back(journal[i].text);
    const auto did = [&](const std::string& what) { return std::find(spooler.begin(), spooler.end(), what) != spooler.end(); };
    EXPECT_EQ(did("add driver \"Ordal LP 1200 PCL6\" env=\"Windows x64\" version=3"), c.replaced)
        << ::testing::PrintToString(spooler);
    for (const char* printer : {"Ordal LP 1200 PCL6", "Ordal LP 1200 PCL6 (Lab)"}) {
        EXPECT_EQ(did("delete printer \"" + std::string(printer) + "\""), c.replaced) << printer;
        EXPECT_EQ(did("add printer \"" + std::string(printer) + "\" driver=\"Ordal LP 1200 PCL6\" port=\"" +
                      (printer == std::string("Ordal LP 1200 PCL6") ? "OFFICE_PORT" : "LAB_PORT") + "\""),
                  c.replaced)
            << printer;
    }
    std::string printers = std::string(kOffice) + "\n" + kLab + "\n";
    if (*c.model != 0) printers = "Added\tdriver=" + std::string(c.model) + "\tport=LPT1:\n" + printers;
    EXPECT_EQ(MachineTool({"printers"}).out, printers);
}

INSTANTIATE_TEST_SUITE_P(Wizard, DriverPageJobTest, ::testing::ValuesIn(kDriverPageJobs),
                         [](const ::testing::TestParamInfo<DriverPageJob>& info) { return std::string(info.param.name); });


}  // namespace wizard_e2e_test
