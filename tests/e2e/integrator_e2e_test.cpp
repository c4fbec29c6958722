// What an integrating installer of the maker meets, with the real Setup from
// the assembled medium on a fresh machine: the shared printer list it names
// (/V MEMFILENAME=) is made whatever the name's length or script; a list
// that cannot be made or used stops the run before it changes anything, with
// its reason in the trace log and one report (message 0x401, wParam 0,
// lParam 82), silently and in the wizard; a /W that names no integrating
// installer's window (the broadcast handle, no window at all, a window closed
// since) gets nothing, and the run decides about a restart as without /W.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/kernel/sync.h"
#include "host/machine/machine.h"
#include "records/printer_object_list.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace integrator_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kTrace = "C:\\setup.log";
constexpr const char* kSettings = "D:\\Silent.ini";
constexpr const char* kFailed = "Setup ended with a failure.";
constexpr const char* kSucceeded = "Setup completed successfully.";

class IntegratorTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Prepare();
    }
    // The medium, and the integrating installer's window.
    void Prepare() {
        PlaceMedium(M());
        window_ = AddWindow("IntegratorClass", "Integrator");
    }
    // A window of another program; its handle as /W takes it.
    std::string AddWindow(const std::string& className, const std::string& title) {
        const RunResult added = MachineVerb({"window", "add", className, title});
        EXPECT_EQ(added.exitCode, 0) << added.err;
        return added.out.substr(0, added.out.find_first_of("\r\n"));
    }
    RunResult Silent(const std::vector<std::string>& more, const std::string& settings = kSettings) {
        std::vector<std::string> argv{(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", settings,
                                      "/LOG", kTrace};
        argv.insert(argv.end(), more.begin(), more.end());
        return testsupport::Run(argv);
    }
    RunResult Wizard(const std::string& script, const std::vector<std::string>& more) {
        const fs::path scriptPath = M().Folder() / "ui-script.txt";
        WriteFile(scriptPath, "timeout 60000000\n" + script);
        std::vector<std::string> argv{(M().Folder() / "medium" / "Setup.exe").string(), "/LOG", kTrace};
        argv.insert(argv.end(), more.begin(), more.end());
        return testsupport::Run(argv, {{"HOST_UI_SCRIPT", scriptPath.string()}});
    }
    std::string Trace() { return ReadUtf16File(M().Linux(kTrace)); }
    // The journal's entries of a kind from the `from`-th entry of the journal on.
    static std::vector<std::string> Journal(const std::string& kind, size_t from = 0) {
        std::vector<std::string> out;
        const auto entries = host::ReadJournal();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].kind == kind) out.push_back(entries[i].text);
        return out;
    }
    // The messages 0x401 posted from the `from`-th journal entry on, to any window.
    static std::vector<std::string> Reports(size_t from = 0) {
        std::vector<std::string> out;
        for (const auto& text : Journal("message", from))
            if (text.find("msg=0x0401") != std::string::npos) out.push_back(text);
        return out;
    }
    // What a run changes that a person or the next installer sees.
    std::string Installed() {
        std::string out;
        for (const char* verb : {"printers", "drivers", "ports"}) out += MachineVerb({verb}).out;
        for (const char* key : {"HKLM\\SOFTWARE\\Ordal", "HKLM\\System\\CurrentControlSet\\Control\\Print"})
            out += MachineVerb({"reg", "export", key}).out;
        std::vector<std::string> files;
        std::error_code ec;
        const fs::path maker = M().Linux("C:\\Program Files\\Ordal");
        for (auto it = fs::recursive_directory_iterator(maker, ec); it != fs::recursive_directory_iterator(); ++it)
            files.push_back(fs::relative(it->path(), maker).string());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) out += file + "\n";
        return out;
    }

    std::string window_;
};

// Names of 250 and 300 letters and of 30 CJK characters: Windows takes them,
// and the run makes its list under that name and installs the printers.
struct LongName {
    const char* what;
    std::string name;
};

void PrintTo(const LongName& c, std::ostream* out) { *out << c.what; }

class LongListNameTest : public IntegratorTest, public ::testing::WithParamInterface<LongName> {};

TEST_P(LongListNameTest, TheListIsMade) {
    const RunResult run = Silent({"/W", window_, "/V", "MEMFILENAME=" + GetParam().name});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(Trace().find(kSucceeded), std::string::npos) << Trace();
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("wParam=2 lParam=0"), std::string::npos) << reports[0];
    const std::string printers = MachineVerb({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "driver=Ordal LP 1200 PCL6").size(), 2u) << printers;
}

std::string Cjk(int characters) {
    std::string text;
    for (int i = 0; i < characters; ++i) text += "\xE8\xA1\xA8";  // U+8868
    return text;
}

INSTANTIATE_TEST_SUITE_P(Names, LongListNameTest,
                         ::testing::Values(LongName{"250Letters", std::string(250, 'L')},
                                           LongName{"300Letters", std::string(300, 'L')},
                                           LongName{"30Cjk", Cjk(30)}),
                         [](const ::testing::TestParamInfo<LongName>& info) { return std::string(info.param.what); });

// A list that cannot be made (a name Windows refuses) or used (one another
// program made of another size, or with an empty header) stops the run
// before it changes anything: the line that says why, the failure, and one
// report of error 82.
struct Unusable {
    const char* what;
    std::vector<std::string> mapping;  // `machine mapping create` arguments, or none
    std::vector<std::string> args;
    const char* line;
};

const Unusable kUnusable[] = {
    {"a name with a backslash", {}, {"/V", "MEMFILENAME=a\\b"},
     "*** ERROR : The shared printer list a\\b cannot be made: error 3 (The system cannot find the path specified.)."},
    {"the global namespace without a name", {}, {"/V", "MEMFILENAME=Global\\"},
     "*** ERROR : The shared printer list Global\\ cannot be made: error 123"},
    {"the default list of another size", {"ORDAL_INSTALLER_OBJECT", "1048576"}, {},
     "*** ERROR : The shared printer list ORDAL_INSTALLER_OBJECT cannot be used: the mapping is smaller than an empty "
     "list."},
    {"the default list with an empty header", {"ORDAL_INSTALLER_OBJECT", "11180796"}, {},
     "*** ERROR : The shared printer list ORDAL_INSTALLER_OBJECT cannot be used: the capacity of the list of existing "
     "printers is out of range."},
};

TEST_F(IntegratorTest, AListThatCannotBeMadeOrUsedStopsTheRunBeforeAnyChange) {
    const std::string before = Installed();
    for (const Unusable& c : kUnusable) {
        SCOPED_TRACE(c.what);
        if (!c.mapping.empty()) {
            std::vector<std::string> create{"mapping", "create"};
            create.insert(create.end(), c.mapping.begin(), c.mapping.end());
            ASSERT_EQ(MachineTool(create).exitCode, 0);
        }
        const size_t journal = host::ReadJournal().size();
        std::vector<std::string> args{"/W", window_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Silent(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::string trace = Trace();
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        EXPECT_NE(trace.find(kFailed), std::string::npos) << trace;
        EXPECT_EQ(trace.find("Action start ReadSettingsAndPrepare."), std::string::npos) << trace;
        const std::vector<std::string> reports = Reports(journal);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("wParam=0 lParam=82"), std::string::npos) << reports[0];
        EXPECT_EQ(Installed(), before);
        if (!c.mapping.empty()) {
            ASSERT_EQ(MachineTool({"mapping", "delete", c.mapping[0]}).exitCode, 0);
        }
    }
}

// The same in the wizard: the reason in a box, then the interruption page,
// and nothing installed.
TEST_F(IntegratorTest, TheWizardShowsWhyAndEndsAtTheInterruptionPage) {
    const std::string before = Installed();
    ASSERT_EQ(MachineTool({"mapping", "create", "ORDAL_INSTALLER_OBJECT", "1048576"}).exitCode, 0);
    const RunResult run = Wizard(R"(
box "The shared printer list ORDAL_INSTALLER_OBJECT cannot be used: the mapping is smaller than an empty list." OK
dialog 3047
click "&Finish"
)",
                                 {"/W", window_});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find("UI script error"), std::string::npos) << run.err;
    std::vector<std::string> dialogs = Journal("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("template=3047"), std::string::npos) << dialogs[0];
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("wParam=0 lParam=82"), std::string::npos) << reports[0];
    const std::string trace = Trace();
    EXPECT_NE(trace.find("cannot be used: the mapping is smaller than an empty list."), std::string::npos) << trace;
    EXPECT_NE(trace.find(kFailed), std::string::npos) << trace;
    EXPECT_EQ(Installed(), before);
}

// A /W (or INTEGRATEDINSTALLER) that names no integrating installer's window:
// the broadcast handle, which every program's top-level windows would get; a
// value that names no window; the handle of a window closed since, whose
// handle no window opened after it takes. Nothing is posted to any window,
// the trace log says why, and the run restarts the machine itself when the
// installation needs it, as without /W.
struct NoIntegrator {
    const char* name;
    std::vector<std::string> args;  // "<closed>": the handle of a window closed before the run
    const char* line;
};

void PrintTo(const NoIntegrator& c, std::ostream* out) { *out << c.name; }

class NoIntegratorTest : public IntegratorTest, public ::testing::WithParamInterface<NoIntegrator> {};

TEST_P(NoIntegratorTest, NothingIsPostedAndTheRunDecidesItsRestart) {
    constexpr const char* kRebootSettings = "C:\\Reboot.ini";
    const NoIntegrator& c = GetParam();
    WriteFile(M().Linux(kRebootSettings), "[SelectMenu]\r\nPrinter=1\r\n[InstallComplete]\r\n"
                                          "[Printer Info]\r\nP1=Office,Ordal LP 1200 PCL6,LPT1:\r\n");
    std::vector<std::string> args = c.args;
    if (args.back() == "<closed>") {
        // The integrating installer's window closes, another program opens one.
        ASSERT_EQ(MachineVerb({"window", "remove", window_}).exitCode, 0);
        AddWindow("OtherClass", "Other program");
        args.back() = window_;
    }
    args.insert(args.end(), {"/V", "FETCHORREBOOT=Yes"});
    const RunResult run = Silent(args, kRebootSettings);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
    EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_EQ(Journal("reboot-request").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, NoIntegratorTest,
    ::testing::Values(
        NoIntegrator{"Broadcast", {"/W", "FFFF"},
                     "The window FFFF given for an integrating installer is the broadcast handle"},
        NoIntegrator{"BroadcastAsProperty", {"/V", "INTEGRATEDINSTALLER=FFFF"},
                     "The window FFFF given for an integrating installer is the broadcast handle"},
        NoIntegrator{"NoWindow", {"/W", "1234"}, "The window 1234 given for an integrating installer names no window"},
        NoIntegrator{"ClosedSince", {"/W", "<closed>"}, "given for an integrating installer names no window"}),
    [](const ::testing::TestParamInfo<NoIntegrator>& info) { return std::string(info.param.name); });

// The list of printers found on the system grows into a larger mapping when it
// is full: here the integrating installer's list holds 350 records of its own
// (kind 6, which no job of the run takes up), so the first installed printer the update
// records makes it grow. The next name ("WI_PRINTER_OBJECT" and the list's
// number plus one) may be held by another program: as a mapping of any size,
// the growth leaves it alone and takes the number after it; as another kind
// of object, the run is left without a list and stops there with error 82
// and a line naming it, before it changes anything. After the last number no
// name follows: refused the same way.
enum class Other { None, Mutex, SmallerMapping, LargerMapping };

struct GrowthRow {
    const char* label;
    const char* list;  // MEMFILENAME
    Other other;       // what another program holds under the next name
    const char* line;  // the error line of a run that stops ("": the run gets through)
};

void PrintTo(const GrowthRow& row, std::ostream* out) { *out << row.label; }

class ListGrowthTest : public IntegratorTest, public ::testing::WithParamInterface<GrowthRow> {
protected:
    void TearDown() override {
        if (list_) list_->ClosePrinterObjectList();
        if (mutex_) CloseHandle(mutex_);
        IntegratorTest::TearDown();
    }
    std::unique_ptr<MappingListServices> listServices_;
    std::unique_ptr<CPrinterObjectListEx> list_;
    HANDLE mutex_ = nullptr;
};

TEST_P(ListGrowthTest, AGrowthMakesAMappingOfItsOwn) {
    const GrowthRow& row = GetParam();
    constexpr const char* kNextName = "WI_PRINTER_OBJECT8";
    constexpr const char* kUpdate = "C:\\Update.ini";
    // The sample installed: two printers of the set for the update to find.
    ASSERT_EQ(Silent({}).exitCode, 1);
    ASSERT_NE(Trace().find(kSucceeded), std::string::npos) << Trace();
    WriteFile(M().Linux(kUpdate),
              ReadFile(M().Folder() / "medium" / "Silent.ini") + "[SelectJob]\r\nSelectJob=3\r\n");

    listServices_ = std::make_unique<MappingListServices>(host::U16(row.list).c_str());
    list_ = std::make_unique<CPrinterObjectListEx>();
    list_->SetServices(listServices_.get());
    ASSERT_EQ(list_->OpenPrinterObjectList(), 0u);
    for (int i = 0; i < 350; ++i) {
        const std::u16string name = u"Other printer " + host::U16(std::to_string(i));
        ASSERT_EQ(list_->AddPrinterObject(6, u"Other driver", name.c_str(), u"LPT1:", 3, u"", nullptr, 0, 0, nullptr,
                                          0, 0, 0),
                  1);
    }
    const std::string bytes(4096, '\x5A');
    switch (row.other) {
    case Other::None: break;
    case Other::Mutex:
        mutex_ = CreateMutexW(nullptr, FALSE, host::U16(kNextName).c_str());
        ASSERT_NE(mutex_, nullptr);
        break;
    case Other::SmallerMapping:
    case Other::LargerMapping: {
        const char* size = row.other == Other::SmallerMapping ? "4096" : "20000000";
        ASSERT_EQ(MachineTool({"mapping", "create", kNextName, size}).exitCode, 0);
        const fs::path file = M().Folder() / "other-bytes";
        WriteFile(file, bytes);
        ASSERT_EQ(MachineTool({"mapping", "write", kNextName, "0", file.string()}).exitCode, 0);
        break;
    }
    }

    const std::string before = MachineVerb({"printers"}).out + MachineVerb({"drivers"}).out;
    const size_t journal = host::ReadJournal().size();
    const RunResult run = Silent({"/W", window_, "/V", std::string("MEMFILENAME=") + row.list}, kUpdate);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    const std::vector<std::string> reports = Reports(journal);
    ASSERT_EQ(reports.size(), 1u) << trace;
    if (*row.line) {
        EXPECT_NE(trace.find(row.line), std::string::npos) << trace;
        EXPECT_NE(trace.find(kFailed), std::string::npos) << trace;
        EXPECT_NE(reports[0].find("wParam=0 lParam=82"), std::string::npos) << reports[0];
        EXPECT_EQ(MachineVerb({"printers"}).out + MachineVerb({"drivers"}).out, before);
    } else {
        EXPECT_NE(trace.find(kSucceeded), std::string::npos) << trace;
        EXPECT_NE(reports[0].find("lParam=0"), std::string::npos) << reports[0];
        EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, "driver=Ordal LP 1200 PCL6").size(), 2u);
        // The update made both printers again.
        size_t made = 0;
        const auto entries = host::ReadJournal();
        for (size_t i = journal; i < entries.size(); ++i)
            if (entries[i].text.find("add printer \"Ordal LP 1200 PCL6") != std::string::npos) ++made;
        EXPECT_EQ(made, 2u) << trace;
    }
    if (row.other == Other::SmallerMapping || row.other == Other::LargerMapping) {
        const RunResult dump = MachineTool({"mapping", "dump", kNextName, "0", std::to_string(bytes.size())});
        EXPECT_EQ(dump.out == bytes, true) << "the other program's mapping was written over";
    }
}

INSTANTIATE_TEST_SUITE_P(
    NextNames, ListGrowthTest,
    ::testing::Values(
        GrowthRow{"NextNameFree", "WI_PRINTER_OBJECT7", Other::None, ""},
        GrowthRow{"NextNameAMutex", "WI_PRINTER_OBJECT7", Other::Mutex,
                  "*** ERROR : The shared printer list WI_PRINTER_OBJECT8 cannot be made: error 6"},
        GrowthRow{"NextNameASmallerMapping", "WI_PRINTER_OBJECT7", Other::SmallerMapping, ""},
        GrowthRow{"NextNameALargerMapping", "WI_PRINTER_OBJECT7", Other::LargerMapping, ""},
        GrowthRow{"NoNumberAfterTheLast", "WI_PRINTER_OBJECT2147483647", Other::None,
                  "*** ERROR : The shared printer list WI_PRINTER_OBJECT2147483647 cannot grow: no mapping name "
                  "follows it."}),
    [](const ::testing::TestParamInfo<GrowthRow>& info) { return std::string(info.param.label); });

}  // namespace integrator_e2e_test
