// The start-up and shut-down of the real Setup.exe from the assembled medium,
// against a fresh machine per case: what a person sees (message boxes answered
// by a UI script, or the trace log of a silent run), what an integrating
// installer receives (message 0x401 to its window) and what stays on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/machine/machine.h"
#include "host/services/services.h"
#include "tests/host/kernel_support.h"
#include "tests/support/temp_machine.h"

namespace startup_e2e_test {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr const char* kInstallerMutex = "h_PrinterDriver_Installer";
constexpr const char* kDeviceManagementMutex = "h_oTELVA_DRM_PrinterDriver_Installer";
constexpr const char* kCommonDriverMutex = "Global\\gh_Ordal_UZV_PrinterDriverCommonMutex";
constexpr const char* kWorkFolder = "C:\\Program Files\\Ordal\\InstTemp";
constexpr const char* kMakerFolder = "C:\\Program Files\\Ordal";
constexpr const char* kTraceFile = "C:\\setup-trace.log";
// The sample settings of a silent run, on the medium.
constexpr const char* kSampleSettings = "D:\\Silent.ini";

// Message texts of the start-up (resources/SetupUI.rc and the program's own table).
constexpr const char* kTitle = "Ordal Printer Driver Setup";
constexpr const char* kErrorTitle = "Ordal Printer Driver Setup - Error";
constexpr const char* kTextAlreadyRunning = "Another printer driver installation is running.";
constexpr const char* kTextNotAdmin = "You must be logged on as an administrator";
constexpr const char* kTextWow64 = "cannot run as a 32-bit program on 64-bit Windows";
constexpr const char* kTextPathTooLong = "whose path is too long";
constexpr const char* kTextSilentOnly = "can only be installed silently";
constexpr const char* kTextNoSpooler = "The print spooler service is not installed.";
constexpr const char* kTextConflict = "The options /DDI and /CP cannot be used together.";
constexpr const char* kTextResourceMissing = "The resource module of the setup could not be found";
constexpr const char* kTextResourceBroken = "The resource module of the setup could not be loaded.";
constexpr const char* kTextNoSettings = "The settings file of the silent installation (Silent.ini) was not found.";
constexpr const char* kTextSettingsNotPrepared = "The installation settings could not be prepared.";

// The wizard's first page cancelled, and the interruption page closed.
constexpr const char* kCancelWizard =
    "dialog 3044\nclick IDCANCEL\nbox \"cancel the installation\" YES\ndialog 3047\nclick 3009\n";

constexpr unsigned kIconWarning = 0x30;
constexpr unsigned kIconError = 0x10;

std::string FileText(const fs::path& path) {
    std::string bytes = ReadFile(path);
    // A trace log in UTF-16LE reads as its ASCII letters.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }
    return bytes;
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

class SetupTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(fs::exists(BuildDir() / "medium" / "Setup.exe")) << "the medium is not assembled";
    }
    void TearDown() override {
        holders_.clear();
        MachineTest::TearDown();
        if (!fileServer_.empty()) {
            std::error_code ec;
            fs::remove_all(fileServer_, ec);
        }
    }

    // A file server's folder with a folder "logs", beside the machine
    // folders (which come and go within a test); removed as the test ends.
    fs::path FileServer() {
        fileServer_ = M().Folder().parent_path() / (M().Folder().filename().string() + "-filesrv");
        fs::create_directories(fileServer_ / "logs");
        return fileServer_;
    }

    // Copies the assembled medium to the machine's drive D:, in `subfolder`
    // (Windows form, no leading backslash); returns the Linux folder.
    fs::path PlaceMedium(const std::string& subfolder = "") {
        const fs::path folder = testsupport::PlaceMedium(M(), subfolder);
        setup_ = folder / "Setup.exe";
        medium_ = folder;
        return folder;
    }

    // Holds a named mutex in another process (`machine mutex hold`) until the test ends.
    // "NAME --denied": creating or opening it answers access denied.
    void HoldMutex(const std::string& name) {
        std::vector<std::string> args{"mutex", "hold", name.substr(0, name.find(' ')), "--seconds", "100000"};
        if (name.find(" --denied") != std::string::npos) args.push_back("--denied");
        auto holder = std::make_unique<kerneltest::BackgroundTool>(args);
        const std::string ready = holder->Ready();
        ASSERT_FALSE(ready.empty()) << name;
        holders_.push_back(std::move(holder));
    }

    // A window of an integrating installer; its handle as Setup's /W takes it.
    std::string IntegratorWindow() {
        RunResult r = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string handle = r.out.substr(0, r.out.find_first_of("\r\n"));
        return handle;
    }

    RunResult RunSetup(const std::vector<std::string>& args, const std::string& script = "") {
        std::vector<std::string> argv{setup_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::map<std::string, std::string> env;
        const fs::path scriptPath = M().Folder() / "ui-script.txt";
        WriteFile(scriptPath, script);
        env["HOST_UI_SCRIPT"] = scriptPath.string();
        return testsupport::Run(argv, env);
    }

    std::vector<host::JournalEntry> Journal(const std::string& kind) {
        std::vector<host::JournalEntry> out;
        for (auto& e : host::ReadJournal())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    // The 0x401 messages posted to other programs' windows.
    std::vector<std::string> ReportsToIntegrator() {
        std::vector<std::string> out;
        for (auto& e : Journal("message"))
            if (e.text.find("msg=0x0401") != std::string::npos) out.push_back(e.text);
        return out;
    }
    std::string Trace() { return fs::exists(M().Linux(kTraceFile)) ? FileText(M().Linux(kTraceFile)) : ""; }

    // Leaves a file in the work folder, as an earlier run would.
    void LeaveWorkFile() { WriteFile(M().Linux(std::string(kWorkFolder) + "\\left.txt"), "x"); }
    bool WorkFolderExists() { return fs::exists(M().Linux(kWorkFolder)); }

    fs::path setup_;
    fs::path medium_;
    std::vector<std::unique_ptr<kerneltest::BackgroundTool>> holders_;
    fs::path fileServer_;
};

// ---- the start-up gates ----------------------------------------------------------------

struct Gate {
    const char* name;
    const char* preset;
    std::vector<std::pair<std::string, std::string>> machineIni;  // "Section.Key", value
    std::vector<std::string> mutexes;
    const char* checkDrm;  // setup.ini [ModuleInfo] CheckoTELVA_DRM, or null
    bool silent;
    std::vector<std::string> extraArgs;
    // What the person sees: the box's text and title (interactive) or the trace
    // log's error line (silent); null: nothing.
    const char* text;
    const char* title;
    unsigned icon;
    unsigned errorNumber;  // lParam of 0x401
    bool keepsWorkFolder;
};

void PrintTo(const Gate& g, std::ostream* os) { *os << g.name; }

class StartupGateTest : public SetupTest, public ::testing::WithParamInterface<Gate> {};

TEST_P(StartupGateTest, ShowsItsMessageAndTellsTheIntegrator) {
    const Gate& g = GetParam();
    if (std::string(g.preset) != "win7-x64") machine_ = std::make_unique<TempMachine>(g.preset);
    for (const auto& [where, value] : g.machineIni) {
        const size_t dot = where.find('.');
        M().SetIni(where.substr(0, dot), where.substr(dot + 1), value);
    }
    PlaceMedium();
    if (g.checkDrm) {
        std::string ini = ReadFile(medium_ / "setup.ini");
        const std::string key = "CheckoTELVA_DRM=OFF";
        ini.replace(ini.find(key), key.size(), std::string("CheckoTELVA_DRM=") + g.checkDrm);
        fs::remove(medium_ / "setup.ini");  // a hard link to the build's copy
        WriteFile(medium_ / "setup.ini", ini);
    }
    for (const auto& m : g.mutexes) HoldMutex(m);
    LeaveWorkFile();
    const std::string window = IntegratorWindow();

    // A silent run takes its settings from the medium's sample Silent.ini unless the gate names its own.
    std::vector<std::string> args;
    const bool ownSettings = std::find(g.extraArgs.begin(), g.extraArgs.end(), "/CONFIG") != g.extraArgs.end();
    if (g.silent) args = {"/S", "/LOG", kTraceFile};
    if (g.silent && !ownSettings) args.insert(args.end(), {"/CONFIG", kSampleSettings});
    args.insert(args.end(), g.extraArgs.begin(), g.extraArgs.end());
    args.insert(args.end(), {"/W", window});
    std::string script;
    if (!g.silent && g.text) script = std::string("box \"") + g.text + "\" OK\n";
    RunResult r = RunSetup(args, script);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // A run that another installation refused leaves the asked log to that
    // one and writes its own beside it.
    const bool refused = g.errorNumber == 100;
    if (g.silent && refused) {
        EXPECT_FALSE(fs::exists(M().Linux(kTraceFile)));
    }
    auto RunLog = [&] {
        const fs::path log = M().Linux(refused ? "C:\\setup-trace-ORDAL-PC.log" : kTraceFile);
        return fs::exists(log) ? FileText(log) : "";
    };

    auto boxes = Journal("messagebox");
    if (g.silent || !g.text) {
        if (g.icon == kIconError && g.text) {  // a box even in a silent run
            ASSERT_EQ(boxes.size(), 1u);
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        }
        if (g.silent && g.text && g.icon != kIconError) {
            EXPECT_NE(RunLog().find(std::string("*** ERROR : ") + g.text), std::string::npos) << RunLog();
        }
        if (!g.text) {
            EXPECT_EQ(RunLog().find("*** ERROR"), std::string::npos) << RunLog();
        }
    }
    // A silent run's log ends with its result line, after a start-up that
    // failed as after the run.
    if (g.silent) {
        const std::string trace = RunLog();
        const std::string closing = g.errorNumber == 0 ? "Setup completed successfully." : "Setup ended with a failure.";
        const size_t at = trace.find(closing);
        EXPECT_NE(at, std::string::npos) << trace;
        if (const size_t error = trace.find("*** ERROR"); error != std::string::npos) {
            EXPECT_LT(error, at) << trace;
        }
        EXPECT_EQ(trace.find("=== Trace log closed", at), trace.find("=== Trace log closed")) << trace;
    }
    if (!boxes.empty() && g.text) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(std::string("title=\"") + g.title + "\""), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(g.text), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("style=" + Hex(g.icon)), std::string::npos) << boxes[0].text;
    }

    auto reports = ReportsToIntegrator();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("hwnd=" + window), std::string::npos) << reports[0];
    // A silent run that got through leaves the restart to the integrating installer.
    const std::string report = g.errorNumber == 0 && g.silent ? std::string("wParam=2 lParam=0")
                                                              : "wParam=0 lParam=" + std::to_string(g.errorNumber);
    EXPECT_NE(reports[0].find(report), std::string::npos) << reports[0];
    EXPECT_EQ(WorkFolderExists(), g.keepsWorkFolder);
}

const Gate kGates[] = {
    {"Passes", "win7-x64", {}, {}, nullptr, true, {}, nullptr, nullptr, 0, 0, false},
    {"ServerCoreInteractive", "2008r2-core", {}, {}, nullptr, false, {}, kTextSilentOnly, kErrorTitle, kIconError, 105,
     false},
    {"ServerCoreSilentWithSpooler", "2008r2-core", {}, {}, nullptr, true, {}, nullptr, nullptr, 0, 0, false},
    {"SecondInstaller", "win7-x64", {}, {kInstallerMutex}, nullptr, false, {}, kTextAlreadyRunning, kTitle,
     kIconWarning, 100, true},
    {"SecondInstallerSilent", "win7-x64", {}, {kInstallerMutex}, nullptr, true, {}, kTextAlreadyRunning, kTitle,
     kIconWarning, 100, true},
    {"SecondInstallerDenied", "win7-x64", {}, {std::string(kInstallerMutex) + " --denied"}, nullptr, false, {},
     kTextAlreadyRunning, kTitle, kIconWarning, 100, true},
    {"CommonDriverMutex", "win7-x64", {}, {kCommonDriverMutex}, nullptr, false, {}, kTextAlreadyRunning, kTitle,
     kIconWarning, 100, true},
    {"DeviceManagementInstallerLetsUsGoOn", "win7-x64", {}, {kInstallerMutex, kDeviceManagementMutex}, nullptr, true, {},
     nullptr, nullptr, 0, 0, false},
    {"DeviceManagementCheckOn", "win7-x64", {}, {kInstallerMutex, kDeviceManagementMutex}, "on", false, {},
     kTextAlreadyRunning, kTitle, kIconWarning, 100, true},
    {"DeviceManagementCheckOnWithoutItsMutex", "win7-x64", {}, {kInstallerMutex}, "ON", false, {}, kTextAlreadyRunning,
     kTitle, kIconWarning, 100, true},
    {"Wow64", "win7-x64", {{"Processor.Wow64", "1"}}, {}, nullptr, false, {}, kTextWow64, kErrorTitle, kIconError, 8,
     true},
    {"NotAdministrator", "win7-x64", {{"User.Administrator", "no"}}, {}, nullptr, false, {}, kTextNotAdmin, kTitle,
     kIconWarning, 53, false},
    {"FilteredAdministrator", "win7-x64", {{"User.Administrator", "filtered"}}, {}, nullptr, false, {}, kTextNotAdmin,
     kTitle, kIconWarning, 53, false},
    {"NotAdministratorSilent", "win7-x64", {{"User.Administrator", "no"}}, {}, nullptr, true, {}, kTextNotAdmin, kTitle,
     kIconWarning, 53, false},
    {"ConflictingSwitchesSilent", "win7-x64", {}, {}, nullptr, true, {"/DDI", "/CP"}, kTextConflict, nullptr, 0, 109,
     false},
    {"ConflictingSwitchesInteractiveShowNothing", "win7-x64", {}, {}, nullptr, false, {"/DDI", "/CP"}, nullptr, nullptr,
     0, 109, false},
    // A settings file that is missing leads to the Windows folder's, missing too.
    {"NoSettingsFile", "win7-x64", {}, {}, nullptr, true, {"/CONFIG", "D:\\Missing.ini"}, kTextNoSettings, nullptr, 0, 5,
     false},
};

INSTANTIATE_TEST_SUITE_P(Gates, StartupGateTest, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupTest, ServerCoreSilentWithoutSpoolerWritesTheTraceLogOnly) {
    machine_ = std::make_unique<TempMachine>("2008r2-core");
    PlaceMedium();
    ASSERT_EQ(MachineTool({"reg", "delete", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Spooler"}).exitCode, 0);
    RunResult r = RunSetup({"/S", "/LOG", kTraceFile});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Journal("messagebox").empty());
    EXPECT_NE(Trace().find(std::string("*** ERROR : ") + kTextNoSpooler), std::string::npos) << Trace();
}

// ---- a spooler that is stopped ---------------------------------------------------------------

class SpoolerStoppedTest : public SetupTest {
protected:
    // The spooler stopped at once, its next start taking `startMs` virtual ms.
    void StopTheSpooler(unsigned startMs) {
        ASSERT_EQ(MachineVerb({"service", "set", "Spooler", "--delay", "0"}).exitCode, 0);
        ASSERT_EQ(MachineVerb({"service", "stop", "Spooler"}).exitCode, 0);
        ASSERT_EQ(MachineVerb({"service", "set", "Spooler", "--delay", std::to_string(startMs)}).exitCode, 0);
    }
    // The starts of the spooler the run asked for ("net start").
    size_t SpoolerStartRequests() {
        size_t count = 0;
        for (const auto& e : Journal("service")) {
            std::string text = e.text;
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
            if (text.rfind("net start \"spooler\"", 0) == 0) ++count;
        }
        return count;
    }
    // What a run could change: the registry, the services and the files of drive C: (the trace log aside).
    std::string Snapshot() {
        std::string out;
        for (const char* root : {"HKLM", "HKCU"}) out += MachineVerb({"reg", "export", root}).out;
        out += MachineVerb({"service", "list"}).out;
        const fs::path drive = M().Linux("C:\\"), trace = M().Linux(kTraceFile);
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(drive))
            if (entry.path() != trace)
                files.push_back(fs::relative(entry.path(), drive).string() +
                                (entry.is_regular_file() ? " " + ReadFile(entry.path()) : ""));
        std::sort(files.begin(), files.end());
        for (const auto& file : files) out += file + "\n";
        return out;
    }
};

// A start the service manager refuses at once (the spooler disabled, or a
// service it depends on disabled) is asked for once: the run ends before it
// changes anything, with the manager's reason in an error line (the wizard
// shows it in its box too) and error 106 for the integrating installer, and
// its finish does not start the spooler again.
struct Refusal {
    const char* name;
    bool disabled;  // else a service it depends on is disabled
    bool silent;
    const char* reason;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class SpoolerRefusedTest : public SpoolerStoppedTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SpoolerRefusedTest, EndsTheRunWithItsReason) {
    constexpr const char* kSpoolerKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Spooler";
    const Refusal& c = GetParam();
    PlaceMedium();
    StopTheSpooler(2000);
    if (c.disabled) {
        ASSERT_EQ(MachineVerb({"reg", "set", kSpoolerKey, "Start", "REG_DWORD", "4"}).exitCode, 0);
    } else {
        ASSERT_EQ(MachineVerb({"service", "add", "Ordal Print Helper", "--start", "disabled"}).exitCode, 0);
        ASSERT_EQ(MachineVerb({"reg", "set", kSpoolerKey, "DependOnService", "REG_MULTI_SZ",
                               "RPCSS\\0http\\0Ordal Print Helper"})
                      .exitCode,
                  0);
    }
    const std::string window = IntegratorWindow();
    const std::string before = Snapshot();

    std::vector<std::string> args{"/W", window, "/LOG", kTraceFile};
    if (c.silent) args.insert(args.end(), {"/S", "/CONFIG", kSampleSettings});
    const std::string script = std::string("box \"") + c.reason + "\" OK\ndialog 3047\nclick 3009\n";
    RunResult r = RunSetup(args, c.silent ? "" : script);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;

    const std::string trace = Trace();
    const size_t error = trace.find(std::string("*** ERROR : ") + c.reason);
    const size_t closing = trace.find("Setup ended with a failure.");
    EXPECT_NE(error, std::string::npos) << trace;
    EXPECT_NE(closing, std::string::npos) << trace;
    EXPECT_LT(error, closing) << trace;
    const auto boxes = Journal("messagebox");
    ASSERT_EQ(boxes.size(), c.silent ? 0u : 1u);
    if (!c.silent) {
        EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
    }
    const auto reports = ReportsToIntegrator();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("wParam=0 lParam=106"), std::string::npos) << reports[0];
    EXPECT_EQ(SpoolerStartRequests(), 1u);
    EXPECT_EQ(host::services::StateOf(u"Spooler"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(Snapshot(), before);
}

constexpr const char* kSpoolerDisabled = "The Print Spooler service is disabled. The printer driver cannot be installed.";
constexpr const char* kSpoolerDependency =
    "The service manager refused to start the Print Spooler service (error 1068): The dependency service or group "
    "failed to start. The printer driver cannot be installed.";

const Refusal kRefusals[] = {
    {"DisabledSilent", true, true, kSpoolerDisabled},
    {"DisabledInTheWizard", true, false, kSpoolerDisabled},
    {"DependencyDisabledSilent", false, true, kSpoolerDependency},
    {"DependencyDisabledInTheWizard", false, false, kSpoolerDependency},
};

INSTANTIATE_TEST_SUITE_P(Refusals, SpoolerRefusedTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A spooler that starts slowly is waited for: started once, at a clock where
// its start outlasts the rest of the run, and the install goes through.
TEST_F(SpoolerStoppedTest, ASlowStartIsWaitedFor) {
    machine_ = std::make_unique<TempMachine>("win7-x64", 0.05);
    PlaceMedium();
    StopTheSpooler(12000);  // 600 ms; the poll of a start waits 15 seconds
    RunResult r = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kTraceFile});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(SpoolerStartRequests(), 1u);
    EXPECT_EQ(LinesWith(MachineVerb({"printers"}).out, "driver=Ordal LP 1200 PCL6").size(), 2u);
}

// ---- the program's path ------------------------------------------------------------------

TEST_F(SetupTest, ProgramPathOf220CharactersIsRefused) {
    struct Case {
        size_t length;
        bool refused;
    } cases[] = {{219, false}, {220, true}};
    for (const auto& c : cases) {
        machine_ = std::make_unique<TempMachine>();
        // "D:\" + folder + "\Setup.exe"
        const size_t folderLength = c.length - 3 - 1 - 9;
        std::string folder = std::string(100, 'a') + "\\" + std::string(folderLength - 101, 'b');
        const fs::path placed = PlaceMedium(folder);
        // The driver folders at the drive's root keep their own paths short.
        const fs::path insDrv = placed / "MISC" / "InsDrv.ini";
        std::string ini = ReadFile(insDrv);
        for (const std::string driverFolder : {"Win2003VISTA_x64", "Win2KVISTA"}) {
            ini.replace(ini.find("=" + driverFolder), driverFolder.size() + 1, "=..\\..\\..\\" + driverFolder);
            fs::copy(placed / "MISC" / driverFolder, M().Folder() / "medium" / driverFolder,
                     fs::copy_options::recursive);
        }
        fs::remove(insDrv);  // a hard link to the build's copy
        WriteFile(insDrv, ini);
        RunResult r = RunSetup({}, c.refused ? std::string("box \"") + kTextPathTooLong + "\" OK\n" : kCancelWizard);
        EXPECT_EQ(r.exitCode, 1) << c.length << r.err;
        // A path that is accepted leads to the wizard, whose Cancel asks its question.
        auto boxes = Journal("messagebox");
        ASSERT_EQ(boxes.size(), 1u) << c.length;
        EXPECT_EQ(boxes[0].text.find(kTextPathTooLong) != std::string::npos, c.refused) << boxes[0].text;
    }
}

// ---- staging -------------------------------------------------------------------------------

enum class Change { Remove, NotAModule, Empty, Cut, None };

struct Staging {
    const char* name;
    const char* file;  // medium file to change
    Change change;
    std::vector<std::pair<std::string, std::string>> machineIni;  // "Section.Key", value
    const char* readOnlyWorkCopy;  // a read-only copy of this file left in the work folder, or null
    const char* text;              // what the box says
    unsigned errorNumber;
};

void PrintTo(const Staging& s, std::ostream* os) { *os << s.name; }

class StagingTest : public SetupTest, public ::testing::WithParamInterface<Staging> {};

TEST_P(StagingTest, MissingOrBrokenFileIsNamed) {
    const Staging& s = GetParam();
    PlaceMedium();
    const std::string whole = ReadFile(medium_ / s.file);
    if (s.change != Change::None) fs::remove(medium_ / s.file);  // a hard link to the build's copy
    if (s.change == Change::NotAModule) WriteFile(medium_ / s.file, "not a module");
    if (s.change == Change::Empty) WriteFile(medium_ / s.file, "");
    if (s.change == Change::Cut) WriteFile(medium_ / s.file, whole.substr(0, 30000));
    for (const auto& [where, value] : s.machineIni) {
        const size_t dot = where.find('.');
        M().SetIni(where.substr(0, dot), where.substr(dot + 1), value);
    }
    const fs::path readOnly = s.readOnlyWorkCopy ? M().Linux(std::string(kWorkFolder) + "\\" + s.readOnlyWorkCopy) : "";
    if (s.readOnlyWorkCopy) {
        WriteFile(readOnly, "an older copy");
        ASSERT_TRUE(SetFileAttributesW(host::U16(std::string(kWorkFolder) + "\\" + s.readOnlyWorkCopy).c_str(),
                                       FILE_ATTRIBUTE_READONLY));
    }
    const std::string window = IntegratorWindow();
    std::string expected = s.text;  // as the UI script and the journal write it
    for (size_t at = 0; (at = expected.find('\\', at)) != std::string::npos; at += 2) expected.insert(at, 1, '\\');
    RunResult r = RunSetup({"/W", window}, "box \"" + expected + "\" OK\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto boxes = Journal("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(std::string("title=\"") + kTitle + "\""), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(expected), std::string::npos) << boxes[0].text;
    auto reports = ReportsToIntegrator();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("lParam=" + std::to_string(s.errorNumber)), std::string::npos) << reports[0];
    // A silent run says the same in its trace log, between the log's first and last lines.
    RunResult silent = RunSetup({"/S", "/LOG", kTraceFile});
    EXPECT_EQ(silent.exitCode, 1) << silent.err;
    const std::string trace = Trace();
    const size_t said = trace.find(s.text);
    EXPECT_NE(said, std::string::npos) << trace;
    EXPECT_LT(trace.find('\n'), said) << trace;
    // ... and closes it with the failure line.
    const size_t closing = trace.find("Setup ended with a failure.");
    EXPECT_NE(closing, std::string::npos) << trace;
    EXPECT_LT(said, closing) << trace;
    if (s.readOnlyWorkCopy) {
        // The older copy is left as it was: the clean-up does not change attributes.
        EXPECT_EQ(ReadFile(readOnly), "an older copy");
    } else {
        EXPECT_FALSE(WorkFolderExists());
        // At most the empty folders that the components made are left.
        if (fs::exists(M().Linux(kMakerFolder))) {
            for (const auto& entry : fs::recursive_directory_iterator(M().Linux(kMakerFolder)))
                EXPECT_TRUE(entry.is_directory()) << entry.path();
        }
    }
}

const Staging kStaging[] = {
    {"NoSetupIni", "setup.ini", Change::Remove, {}, nullptr, "The file setup.ini could not be found.", 12},
    {"NoResourceModule", "MISC/SetupUI.dll", Change::Remove, {}, nullptr, kTextResourceMissing, 96},
    {"BrokenResourceModule", "MISC/SetupUI.dll", Change::NotAModule, {}, nullptr, kTextResourceBroken, 71},
    {"CutResourceModule", "MISC/SetupUI.dll", Change::Cut, {}, nullptr, kTextResourceBroken, 71},
    {"NoInsCmn", "MISC/InsCmn.dll", Change::Remove, {}, nullptr, "The file InsCmn.dll could not be found.", 12},
    // A damaged medium: a library that is no whole module is named, not run.
    {"EmptyInsCmn", "MISC/InsCmn.dll", Change::Empty, {}, nullptr,
     "The file InsCmn.dll of the installation medium could not be loaded: InsCmn.dll is not a valid Win32 "
     "application. Check the installation medium",
     34},
    {"CutInsCmn", "MISC/InsCmn.dll", Change::Cut, {}, nullptr,
     "The file InsCmn.dll of the installation medium could not be loaded", 34},
    // A drive that cannot take the work folder is no missing file.
    {"FullDrive", "setup.ini", Change::None, {{"Disk.FreeBytes", "100"}}, nullptr,
     "The work folder C:\\Program Files\\Ordal\\InstTemp\\ could not be made: There is not enough space on the disk.",
     12},
    // Room for the work folder and setup.ini, not for the resource module.
    {"FullDriveAtTheResourceModule", "setup.ini", Change::None, {{"Disk.FreeBytes", "20000"}}, nullptr,
     "The file SetupUI.dll could not be copied to the work folder C:\\Program Files\\Ordal\\InstTemp\\: There is not "
     "enough space on the disk.",
     96},
    {"ReadOnlyWorkCopy", "setup.ini", Change::None, {}, "setup.ini",
     "The file setup.ini could not be copied to the work folder C:\\Program Files\\Ordal\\InstTemp\\: Access is "
     "denied.",
     12},
    {"NoProgramFilesFolder", "setup.ini", Change::None, {{"Folders.ProgramFiles", ""}}, nullptr,
     "The work folder of the setup could not be made: this Windows names no Program Files folder.", 9},
};

INSTANTIATE_TEST_SUITE_P(Files, StagingTest, ::testing::ValuesIn(kStaging),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a machine that cannot be used, a lock that cannot be checked ---------------------------

struct MachineDamage {
    const char* name;
    const char* file;      // of the machine folder
    std::string bytes;     // its new contents; empty with `remove`
    bool remove;
    const char* reason;    // after "<file>: "
};

void PrintTo(const MachineDamage& d, std::ostream* os) { *os << d.name; }

class MachineDamageTest : public SetupTest, public ::testing::WithParamInterface<MachineDamage> {};

// The program says on stderr which file of the machine failed and why, and
// ends as it always does: nothing crashes, nothing is written.
TEST_P(MachineDamageTest, SaysWhichFileOfTheMachineFailed) {
    const MachineDamage& d = GetParam();
    PlaceMedium();
    const std::string window = IntegratorWindow();
    const fs::path file = M().Folder() / d.file;
    // This process lets go of the machine before it is damaged; Setup still runs on it.
    TempMachine elsewhere;
    setenv("HOST_MACHINE", M().Folder().c_str(), 1);
    const std::string& bytes = d.bytes;
    if (d.remove) fs::remove(file);
    if (!d.remove) WriteFile(file, bytes);
    RunResult r = RunSetup({"/S", "/W", window, "/LOG", kTraceFile});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, setup_.string() + ": " + file.string() + ": " + d.reason + "\n");
    EXPECT_EQ(fs::exists(file), !d.remove);
    if (!d.remove) {
        EXPECT_EQ(ReadFile(file), bytes);
    }
    EXPECT_FALSE(fs::exists(M().Linux(kTraceFile)));
    EXPECT_FALSE(fs::exists(M().Linux(kMakerFolder)));
}

#define INIT_AGAIN "; run \"machine init\" to create the machine again"
const MachineDamage kMachineDamage[] = {
    {"StateGarbage", "state.db", std::string(4096, 'x'), false,
     "the machine's state cannot be used: file is not a database"},
    {"StateMissing", "state.db", "", true, "the machine's state is missing" INIT_AGAIN},
    {"StateEmpty", "state.db", "", false, "the machine's state is empty" INIT_AGAIN},
    {"IdentityEmpty", "machine.ini", "", false, "no folder for drive C: ([Drives] C)" INIT_AGAIN},
    {"IdentityBinary", "machine.ini", std::string("\0\1\2\3", 4), false, "not a text file" INIT_AGAIN},
    {"IdentityWithoutDrives", "machine.ini", "[Windows]\nMajorVersion=6\n", false,
     "no folder for drive C: ([Drives] C)" INIT_AGAIN},
    {"IdentityCodePage", "machine.ini", "[Windows]\nAnsiCodePage=936\n[Drives]\nC=drives/c\n", false,
     "[Windows] AnsiCodePage=936 is a code page this machine cannot serve: it serves 1252 (Western European) and "
     "65001 (UTF-8)"},
};
#undef INIT_AGAIN

INSTANTIATE_TEST_SUITE_P(Machine, MachineDamageTest, ::testing::ValuesIn(kMachineDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder named for the machine (HOST_MACHINE) that holds none, missing or
// empty, is refused as the `machine` tool refuses it: nothing is made there,
// nothing installed, and the program says why. Only the default folder is
// made on first use.
TEST_F(SetupTest, AFolderNamedForTheMachineThatHoldsNoneIsRefused) {
    PlaceMedium();
    const fs::path folder = M().Folder().string() + "-mistyped";
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "an empty folder" : "no folder");
        fs::remove_all(folder);
        if (exists) fs::create_directories(folder);
        RunResult r = testsupport::Run({setup_.string(), "/S", "/LOG", kTraceFile}, {{"HOST_MACHINE", folder.string()}});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, setup_.string() + ": " + folder.string() + " is no machine folder (it has no machine.ini); "
                                                                     "\"machine init " + folder.string() + "\" makes one\n");
        EXPECT_EQ(fs::exists(folder), exists);
        if (exists) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
    fs::remove_all(folder);
}

// A mutex name that another kind of object holds is no other installation: the
// start-up says that it could not check, and tells the integrating installer.
TEST_F(SetupTest, ALockThatCannotBeCheckedIsNoSecondInstaller) {
    PlaceMedium();
    ASSERT_EQ(MachineTool({"mapping", "create", kCommonDriverMutex, "64"}).exitCode, 0);
    const std::string window = IntegratorWindow();
    RunResult r = RunSetup({"/S", "/W", window, "/LOG", kTraceFile});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string trace = Trace();
    const std::string line = std::string("*** ERROR : The setup could not check whether another printer driver "
                                         "installation is running (") +
                             kCommonDriverMutex + "): The handle is invalid.";
    EXPECT_NE(trace.find(line), std::string::npos) << trace;
    EXPECT_EQ(trace.find(kTextAlreadyRunning), std::string::npos) << trace;
    auto reports = ReportsToIntegrator();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("wParam=0 lParam=108"), std::string::npos) << reports[0];
}

TEST_F(SetupTest, MissingSetupIniOutweighsAnEarlierFailure) {
    M().SetIni("User", "Administrator", "no");
    PlaceMedium();
    fs::remove(medium_ / "setup.ini");
    RunResult r = RunSetup({}, "box \"The file setup.ini could not be found.\" OK\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Journal("messagebox").size(), 1u);
}

// ---- the driver set on the medium ---------------------------------------------------------

// The media-type step: the medium must carry an INF for the running Windows's
// own environment, in a folder whose path fits.
TEST_F(SetupTest, TheMediumMustServeTheRunningWindows) {
    struct Case {
        const char* preset;
        const char* removed;  // a driver folder taken off the medium
        size_t folderLength;  // the medium's folder on D:, 0 for the root
        const char* text;     // the message in the trace log, null for none
        unsigned errorNumber;
    };
    const Case cases[] = {
        {"win7-x64", nullptr, 0, nullptr, 0},
        {"vista-x86", nullptr, 0, nullptr, 0},
        {"xp-x86", nullptr, 0, "This version of Windows is not supported by this driver set.", 72},
        {"win7-x64", "MISC/Win2003VISTA_x64", 0, "This installation medium is not for this Windows.", 73},
        {"win7-x64", nullptr, 200, kTextPathTooLong, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + (c.removed ? c.removed : "") + " " + std::to_string(c.folderLength));
        machine_ = std::make_unique<TempMachine>(c.preset);
        const std::string folder = c.folderLength ? std::string(c.folderLength, 'm') : "";
        PlaceMedium(folder);
        if (c.removed) fs::remove_all(medium_ / c.removed);
        const std::string window = IntegratorWindow();
        const std::string settings = folder.empty() ? kSampleSettings : "D:\\" + folder + "\\Silent.ini";
        RunResult r = RunSetup({"/S", "/CONFIG", settings, "/W", window, "/LOG", kTraceFile});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string trace = Trace();
        if (c.text) {
            const size_t line = trace.find("Message: ");
            EXPECT_NE(line, std::string::npos) << trace;
            EXPECT_NE(trace.find(c.text, line), std::string::npos) << trace;
        } else {
            EXPECT_EQ(trace.find("Message: "), std::string::npos) << trace;
        }
        auto reports = ReportsToIntegrator();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("lParam=" + std::to_string(c.errorNumber)), std::string::npos) << reports[0];
    }
}

// ---- a run that gets through ---------------------------------------------------------------

TEST_F(SetupTest, SilentRunCleansUpAndReportsSuccess) {
    PlaceMedium();
    const std::string window = IntegratorWindow();
    RunResult r = RunSetup({"/S", "/CONFIG", kSampleSettings, "/W", window, "/LOG", kTraceFile});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Journal("messagebox").empty());
    auto reports = ReportsToIntegrator();
    ASSERT_EQ(reports.size(), 1u);
    // Success, and the restart is the integrating installer's decision.
    EXPECT_NE(reports[0].find("wParam=2 lParam=0"), std::string::npos) << reports[0];
    EXPECT_FALSE(WorkFolderExists());
    EXPECT_TRUE(Journal("reboot-request").empty());
}

// A silent run restarts the machine only when the installation needs it (a
// companion asked for it), SILENTREBOOT (the settings file's [InstallComplete]
// Reboot, "1" when it is empty) is "1" and no integrating installer takes the
// decision; a cancelled wizard never restarts, whatever the command line asked;
// a completed one as the person chose on its completion page. The trace log
// says before its closing line that the installation needs a restart and
// whether Setup makes it, and who chose; it says nothing where no restart is
// needed or the integrating installer was told.
struct Restart {
    const char* name;
    std::vector<std::string> args;
    const char* reboot;  // the settings file's Reboot line
    bool integrated;
    bool reboots;
    const char* report;  // "" none
    std::string script;  // the wizard's ("": cancelled at once)
    std::string line;    // the trace log's restart line ("": none)
};

void PrintTo(const Restart& r, std::ostream* os) { *os << r.name; }

class RestartTest : public SetupTest, public ::testing::WithParamInterface<Restart> {};

constexpr const char* kRebootSettings = "C:\\Reboot.ini";
constexpr const char* kRestartNeeded = "The installation needs a restart of the computer: ";

TEST_P(RestartTest, AtTheEndOfTheRun) {
    const Restart& c = GetParam();
    PlaceMedium();
    WriteFile(M().Linux(kRebootSettings), std::string("[SelectMenu]\r\nPrinter=1\r\n[InstallComplete]\r\n") + c.reboot +
                                              "[Printer Info]\r\nP1=Office,Ordal LP 1200 PCL6,LPT1:\r\n");
    const bool silent = !c.args.empty() && c.args.front() == "/S";
    std::vector<std::string> args = c.args;
    if (c.integrated) args.insert(args.begin() + 1, {"/W", IntegratorWindow()});
    args.insert(args.end(), {"/LOG", kTraceFile});
    RunResult r = RunSetup(args, silent ? "" : c.script.empty() ? kCancelWizard : c.script);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("UI script error"), std::string::npos) << r.err;
    auto requests = Journal("reboot-request");
    ASSERT_EQ(requests.size(), c.reboots ? 1u : 0u);
    if (c.reboots) {
        EXPECT_NE(requests[0].text.find("flags=0x2"), std::string::npos) << requests[0].text;
    }
    if (*c.report) {
        auto reports = ReportsToIntegrator();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
    }
    const std::string trace = Trace();
    if (c.line.empty()) {
        EXPECT_EQ(trace.find("Setup restarts"), std::string::npos) << trace;
        EXPECT_EQ(trace.find(kRestartNeeded), std::string::npos) << trace;
    } else {
        const size_t line = trace.find(c.line);
        ASSERT_NE(line, std::string::npos) << trace;
        EXPECT_EQ(trace.find_first_of("\r\n", line), line + c.line.size()) << trace;  // the whole line
        EXPECT_NE(trace.find("Setup completed successfully.", line), std::string::npos) << trace;
    }
}

// The wizard to its completion page, installing the first model on LPT1:.
const std::string kWalkToCompletionPage =
    "dialog 3044\nclick \"&Next >\"\ndialog 3045\nclick \"&Next >\"\ndialog 3038\nclick 3020\nclick \"&Next >\"\n"
    "dialog 3040\nclick \"&Next >\"\ndialog 3048\nclick \"&Install\"\nbox 186 YES\nignore dialog 3049\ndialog 3050\n";
const std::string kRestartsNow = std::string(kRestartNeeded) + "Setup restarts it now.";
const std::string kRestartLeft =
    std::string(kRestartNeeded) +
    "Setup does not restart it; the installation is complete once the computer has been restarted.";

const Restart kRestarts[] = {
    {"SilentNeeded", {"/S", "/CONFIG", kRebootSettings, "/V", "FETCHORREBOOT=Yes"}, "", false, true, "", "", kRestartsNow},
    {"SilentNotNeeded", {"/S", "/CONFIG", kRebootSettings}, "", false, false, "", "", ""},
    {"SilentRebootYes", {"/S", "/CONFIG", kRebootSettings, "/V", "FETCHORREBOOT=Yes"}, "Reboot=yes\r\n", false, false, "",
     "", kRestartLeft + " The silent settings do not ask for a restart ([InstallComplete] Reboot=yes)."},
    {"SilentRebootZero", {"/S", "/CONFIG", kRebootSettings, "/V", "FETCHORREBOOT=Yes"}, "Reboot=0\r\n", false, false, "",
     "", kRestartLeft + " The silent settings do not ask for a restart ([InstallComplete] Reboot=0)."},
    {"SilentIntegrated", {"/S", "/CONFIG", kRebootSettings, "/V", "FETCHORREBOOT=Yes"}, "", true, false,
     "wParam=3 lParam=0", "", ""},
    {"WizardIgnoresSilentReboot", {"/V", "SILENTREBOOT=1"}, "", false, false, "", "", ""},
    {"WizardCancelled", {"/V", "RebootYesNo=yes"}, "", false, false, "", "", ""},  // asked for, but cancelled
    // The completion page proposes the restart the installation needs:
    // kept, or declined twice (the page's box, then question 1500).
    {"CompletionPageRestartKept", {"/V", "FETCHORREBOOT=Yes"}, "", false, true, "",
     kWalkToCompletionPage + "click \"&Restart\"\n",
     kRestartsNow + " The completion page proposed it, and the person chose to restart now."},
    {"CompletionPageRestartDeclined", {"/V", "FETCHORREBOOT=Yes"}, "", false, false, "",
     kWalkToCompletionPage + "click 3016\nclick \"&Finish\"\nbox 1500 NO\n",
     kRestartLeft + " The completion page proposed it and asked once more; the person chose to restart later."},
    // A restart nothing needs, asked for on the completion page.
    {"CompletionPageRestartTicked", {}, "", false, true, "", kWalkToCompletionPage + "click 3016\nclick \"&Restart\"\n",
     "Setup restarts the computer now. The person chose it on the completion page."},
};

INSTANTIATE_TEST_SUITE_P(Restarts, RestartTest, ::testing::ValuesIn(kRestarts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the driver set's settings ----------------------------------------------------------------

// An uninstaller that the driver set wants in a folder of its own is refused.
TEST_F(SetupTest, UninstallerOutsideItsDefaultFolderIsRefused) {
    PlaceMedium();
    std::string ini = ReadFile(medium_ / "MISC" / "InsDrv.ini");
    const std::string key = "UninstallPath=DEFAULT";
    ini.replace(ini.find(key), key.size(), "UninstallPath=C:\\Uninstall");
    fs::remove(medium_ / "MISC" / "InsDrv.ini");  // a hard link to the build's copy
    WriteFile(medium_ / "MISC" / "InsDrv.ini", ini);
    const std::string window = IntegratorWindow();
    RunResult r = RunSetup({"/S", "/CONFIG", kSampleSettings, "/W", window, "/LOG", kTraceFile});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(Trace().find(std::string("Message: ") + kTextSettingsNotPrepared), std::string::npos) << Trace();
    auto reports = ReportsToIntegrator();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("wParam=0 lParam=25"), std::string::npos) << reports[0];
}

// ---- the uninstaller and the work folder ---------------------------------------------------

// The sample run registers the driver set's uninstaller: its files, the
// program-menu shortcut and the registry key (on Server Core neither the
// shortcut nor its path). A second run with the same uninstaller keeps it.
TEST_F(SetupTest, SilentRunRegistersTheUninstaller) {
    constexpr const char* kUninstallFolder = "C:\\Program Files\\Ordal\\PrnUninstall\\ORDAL_PCL6";
    constexpr const char* kKey = "HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6";
    struct Case {
        const char* preset;
        const char* programs;  // the all users' program menu, "" on Server Core
    } cases[] = {
        {"win7-x64", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {"2008r2-core", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        machine_ = std::make_unique<TempMachine>(c.preset);
        PlaceMedium();
        for (int run = 1; run <= 2; ++run) {
            // The second run makes the sample's printers again, the first run's gone.
            if (run == 2) {
                for (const char* printer : {"Ordal LP 1200 PCL6", "Ordal LP 1200 PCL6 (Lab)"})
                    ASSERT_EQ(MachineTool({"printer", "delete", printer}).exitCode, 0) << printer;
            }
            RunResult r = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kTraceFile});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(Trace().find("Action ended InstallUninstallerStep. Return value 00000000."), std::string::npos)
                << Trace();
            for (const char* file : {"UNINSTAL.exe", "Uninst.ini", "UninstRes.dll", "InsCmn.dll"})
                EXPECT_TRUE(fs::exists(M().Linux(std::string(kUninstallFolder) + "\\" + file))) << file;
            const std::string key = MachineTool({"reg", "query", kKey}).out;
            EXPECT_NE(key.find(std::string("exePath    REG_SZ    ") + kUninstallFolder), std::string::npos) << key;
            const std::string link =
                std::string(c.programs) + "\\Ordal Printer Uninstaller\\Uninstall Ordal PCL Printer Driver.lnk";
            if (*c.programs) {
                EXPECT_NE(key.find("IcnPath    REG_SZ    " + link), std::string::npos) << key;
                EXPECT_TRUE(fs::exists(M().Linux(link)));
            } else {
                EXPECT_EQ(key.find("IcnPath"), std::string::npos) << key;
            }
        }
    }
}

// The uninstaller's registration refused by the machine: its shortcut held
// open by another program (error 35), its registry key not made (36), its
// folder not written into the key (37). The silent run stops there with that
// error, reported to the integrating installer, and the key holds nothing; a
// refusal of the registry is named with the key and the registry's error.
TEST_F(SetupTest, ARefusedUninstallerRegistrationStopsTheSilentRun) {
    constexpr const char* kKey = "HKLM\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6";
    constexpr const char* kLink =
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ordal Printer Uninstaller\\"
        "Uninstall Ordal PCL Printer Driver.lnk";
    struct Case {
        const char* name;
        std::vector<std::string> refusal;
        const char* error;
        const char* status;
        bool keyMade;
        const char* line;  // what the trace log says ("" nothing asked)
    } cases[] = {
        {"shortcut held", {"lock", kLink}, "35", "80010023", false, ""},
        {"key refused", {"reg", "inject", "create", kKey}, "36", "80010024", false,
         "*** ERROR : The registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal\\PrnUninst\\ORDAL_PCL6 could not be made: "
         "Access is denied."},
        {"folder refused", {"reg", "inject", "set", kKey}, "37", "80010025", true,
         "*** ERROR : The value IcnPath of the registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal\\PrnUninst\\"
         "ORDAL_PCL6 could not be written: Access is denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine_ = std::make_unique<TempMachine>();
        PlaceMedium();
        WriteFile(M().Linux(kLink), "[Shortcut]\r\nTarget=C:\\Old\\UNINSTAL.exe\r\n");
        ASSERT_EQ(MachineTool(c.refusal).exitCode, 0);
        const std::string window = IntegratorWindow();
        RunResult r = RunSetup({"/S", "/CONFIG", kSampleSettings, "/W", window, "/LOG", kTraceFile});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(LastIntegratorReport(), c.error);
        const std::string trace = FileText(M().Linux(kTraceFile));
        EXPECT_NE(trace.find(std::string("Action ended InstallUninstallerStep. Return value ") + c.status + "."),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        const RunResult key = MachineTool({"reg", "query", kKey});
        EXPECT_EQ(key.exitCode, c.keyMade ? 0 : 1) << key.out;
        EXPECT_EQ(key.out.find("exePath"), std::string::npos) << key.out;
    }
}

// A work folder that the command line points elsewhere is not the installer's
// own: a run that fails before its set-up leaves it as it is.
TEST_F(SetupTest, WorkFolderElsewhereIsLeftAlone) {
    PlaceMedium();
    WriteFile(M().Linux("C:\\Data\\keep.txt"), "mine");
    RunResult r = RunSetup({"/S", "/LOG", kTraceFile, "/V", "SILENTPATH=C:\\Missing\\Silent.ini", "TEMPPATH=C:\\Data\\"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(Trace().find("The work folder C:\\Data\\ is not the installer's own and is left as it is."),
              std::string::npos)
        << Trace();
    EXPECT_TRUE(fs::exists(M().Linux("C:\\Data\\keep.txt")));
}

// The first line of the log of a run that another installation refuses.
constexpr const char* kRefusedLogLeft = "another installation is running, and the log asked for is left to it.";

// ---- the trace log's file ------------------------------------------------------------------

// The trace log never replaces a file that is not a trace log of this
// program: the settings file /LOG names, a user's file where the Windows
// folder takes a log whose folder does not exist, a file another program
// holds. The log then goes to a name of its own beside that file, and its
// first line says where it was asked for and why it is not there; the run
// goes on as it would, and the file keeps its bytes.
struct LogFile {
    const char* name;
    std::vector<std::string> args;   // besides /S and /LOG
    const char* log;                 // what /LOG gives
    std::vector<std::string> files;  // files the run must leave as they are (the sample settings)
    bool held;                       // another program holds the first of them
    const char* written;             // the log of its own
    std::string why;                 // its first line
};

void PrintTo(const LogFile& c, std::ostream* os) { *os << c.name; }

class TraceLogFileTest : public SetupTest, public ::testing::WithParamInterface<LogFile> {};

TEST_P(TraceLogFileTest, IsNeverAFileOfAnotherKind) {
    const LogFile& c = GetParam();
    PlaceMedium();
    const std::string sample = ReadFile(medium_ / "Silent.ini");
    for (const auto& file : c.files) WriteFile(M().Linux(file), sample);
    if (c.held) {
        ASSERT_EQ(MachineTool({"lock", c.files.front()}).exitCode, 0);
    }
    std::vector<std::string> args{"/S", "/LOG", c.log};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunSetup(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const auto& file : c.files) EXPECT_EQ(ReadFile(M().Linux(file)), sample) << file;
    ASSERT_TRUE(fs::exists(M().Linux(c.written))) << c.written;
    const std::string trace = FileText(M().Linux(c.written));
    const size_t header = trace.find("\r\n");
    ASSERT_NE(header, std::string::npos) << trace;
    EXPECT_EQ(trace.find(c.why), header + 2 + 24) << c.why << "\n" << trace;  // after its time stamp
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
}

const LogFile kLogFiles[] = {
    {"TheSettingsFileInAnotherCase",
     {"/CONFIG", "C:\\cfg\\Office.ini"},
     "C:\\cfg\\OFFICE.INI",
     {"C:\\cfg\\Office.ini"},
     false,
     "C:\\cfg\\OFFICE-ORDAL-PC.log",
     "The trace log is written to C:\\cfg\\OFFICE-ORDAL-PC.log and not to C:\\cfg\\OFFICE.INI: that file is not a trace log "
     "of this program."},
    // The Windows folder's win.ini, and the Silent.ini every run without
    // /CONFIG reads, which this run reads too.
    {"WinIniInTheWindowsFolder",
     {},
     "C:\\logs\\win.ini",
     {"C:\\Windows\\win.ini", "C:\\Windows\\Silent.ini"},
     false,
     "C:\\Windows\\win-ORDAL-PC.log",
     "The trace log is written to C:\\Windows\\win-ORDAL-PC.log and not to C:\\Windows\\win.ini, where C:\\logs\\win.ini "
     "leads as its folder does not exist: that file is not a trace log of this program."},
    {"SilentIniInTheWindowsFolder",
     {},
     "C:\\logs\\Silent.ini",
     {"C:\\Windows\\Silent.ini", "C:\\Windows\\win.ini"},
     false,
     "C:\\Windows\\Silent-ORDAL-PC.log",
     "The trace log is written to C:\\Windows\\Silent-ORDAL-PC.log and not to C:\\Windows\\Silent.ini, where "
     "C:\\logs\\Silent.ini leads as its folder does not exist: that file is not a trace log of this program."},
    {"AFileAnotherProgramHolds",
     {"/CONFIG", kSampleSettings},
     kTraceFile,
     {kTraceFile},
     true,
     "C:\\setup-trace-ORDAL-PC.log",
     "The trace log is written to C:\\setup-trace-ORDAL-PC.log and not to C:\\setup-trace.log: another program holds that "
     "file."},
};

INSTANTIATE_TEST_SUITE_P(Logs, TraceLogFileTest, ::testing::ValuesIn(kLogFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A run of the wizard with its trace log at `log`, which waits at its first
// page until the test ends it (the process is killed).
class WaitingWizard {
public:
    WaitingWizard(const TempMachine& machine, const fs::path& setup, const char* log) {
        const fs::path script = machine.Folder() / "waiting-script.txt";
        WriteFile(script, "timeout 1000000000\ndialog 3044\n");
        const std::string folder = machine.Folder().string();
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOST_MACHINE", folder.c_str(), 1);
            setenv("HOST_UI_SCRIPT", script.c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(setup.c_str(), setup.c_str(), "/LOG", log, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WaitingWizard() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    WaitingWizard(const WaitingWizard&) = delete;
    WaitingWizard& operator=(const WaitingWizard&) = delete;
    // Whether the run reached its first page (its trace log is open by then),
    // looked for in the journal of the machine this process uses.
    bool AtItsPage() const {
        if (pid_ <= 0) return false;
        auto atItsPage = [] {
            for (const auto& e : host::ReadJournal())
                if (e.kind == "dialog" && e.text.find("template=3044") != std::string::npos) return true;
            return false;
        };
        for (int i = 0; i < 6000 && !atItsPage(); ++i) usleep(10000);
        return atItsPage();
    }

private:
    pid_t pid_ = -1;
};

// A second run started with the /LOG of a run that is going on stops as
// another installation (error 100), and its report goes to a log of its own:
// the running run's log keeps every line it wrote.
TEST_F(SetupTest, ASecondRunLeavesTheRunningRunsLogWhole) {
    PlaceMedium();
    // The first run: a wizard that waits at its first page until the test ends it.
    WaitingWizard first(M(), setup_, kTraceFile);
    ASSERT_TRUE(first.AtItsPage()) << "the first run did not reach its first page";
    const std::string before = ReadFile(M().Linux(kTraceFile));
    ASSERT_NE(FileText(M().Linux(kTraceFile)).find("=== Trace log opened"), std::string::npos);

    RunResult second = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kTraceFile});
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_EQ(ReadFile(M().Linux(kTraceFile)).substr(0, before.size()), before);
    EXPECT_EQ(FileText(M().Linux(kTraceFile)).find(kTextAlreadyRunning), std::string::npos);
    const std::string own = FileText(M().Linux("C:\\setup-trace-ORDAL-PC.log"));
    EXPECT_NE(own.find("The trace log is written to C:\\setup-trace-ORDAL-PC.log and not to C:\\setup-trace.log: " +
                       std::string(kRefusedLogLeft)),
              std::string::npos)
        << own;
    EXPECT_NE(own.find(kTextAlreadyRunning), std::string::npos) << own;
    EXPECT_NE(own.find("Setup ended with a failure."), std::string::npos) << own;
}

// A run's log is asked of the file, not of its name: while a run writes its
// log, a second one that names the same file otherwise (through a share of
// this computer's drive, or through a file server's share) leaves it whole
// and writes under a name of its own beside it. The second run opens the
// asked path itself: it runs from a machine folder of its own (on one machine
// folder the first run's installer locks stop a second Setup before it opens
// its log), under this computer's name, which reaches this computer's drive
// C: through its share \\ORDAL-PC\c$ as this computer does; so only the
// file's share mode keeps it off the first run's log.
TEST_F(SetupTest, TheRunningRunsLogIsKnownWhateverItsSpellingOrComputer) {
    const fs::path server = FileServer();
    struct Case {
        const char* name;
        bool fileServer;        // the file is on the file server, else on this computer's drive
        const char* firstLog;   // what the running run's /LOG gives
        const char* secondLog;  // what the second run's /LOG gives
        const char* written;    // the second run's log, as its first line names it
        std::string firstLine;  // after its time stamp
    } cases[] = {
        {"a share of this computer's drive", false, "C:\\logs\\setup.log", "\\\\ORDAL-PC\\c$\\logs\\setup.log",
         "\\\\ORDAL-PC\\c$\\logs\\setup-ORDAL-PC.log",
         "The trace log is written to \\\\ORDAL-PC\\c$\\logs\\setup-ORDAL-PC.log and not to "
         "\\\\ORDAL-PC\\c$\\logs\\setup.log: another run of this program is writing its trace log there."},
        {"a file server's share", true, "\\\\FILESRV\\logs\\setup.log",
         "\\\\FILESRV\\logs\\setup.log", "\\\\FILESRV\\logs\\setup-ORDAL-PC.log",
         "The trace log is written to \\\\FILESRV\\logs\\setup-ORDAL-PC.log and not to \\\\FILESRV\\logs\\setup.log: "
         "another run of this program is writing its trace log there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(server / "logs")) fs::remove(entry.path());
        machine_ = std::make_unique<TempMachine>();
        TempMachine other;
        for (TempMachine* m : {machine_.get(), &other}) {
            m->Use();
            m->SetIni("Shares", "ORDAL-PC\\c$", (machine_->Folder() / "drives" / "c").string());
            m->SetIni("Shares", "FILESRV\\logs", (server / "logs").string());
            fs::create_directories(m->Linux("C:\\logs"));
        }
        M().Use();
        PlaceMedium();
        const fs::path firstSetup = setup_;
        WaitingWizard first(M(), firstSetup, c.firstLog);
        ASSERT_TRUE(first.AtItsPage()) << "the first run did not reach its first page";
        // Both names, on every computer, are one file.
        const fs::path firstFile = c.fileServer ? server / "logs" / "setup.log" : M().Linux(c.firstLog);
        const std::string before = ReadFile(firstFile);
        ASSERT_NE(FileText(firstFile).find("=== Trace log opened"), std::string::npos);

        other.Use();
        setup_ = testsupport::PlaceMedium(other) / "Setup.exe";
        RunResult r = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", c.secondLog});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(ReadFile(firstFile).substr(0, before.size()), before) << "the running run's log was replaced";
        for (const char* closing : {"Setup ended", "Setup completed"})
            EXPECT_EQ(FileText(firstFile).find(closing), std::string::npos) << FileText(firstFile);
        const fs::path written = firstFile.parent_path() / "setup-ORDAL-PC.log";
        ASSERT_TRUE(fs::exists(written)) << c.written;
        const std::string own = FileText(written);
        const size_t header = own.find("\r\n");
        ASSERT_NE(header, std::string::npos) << own;
        EXPECT_EQ(own.find(c.firstLine), header + 2 + 24) << c.firstLine << "\n" << own;
        EXPECT_EQ(own.find(kTextAlreadyRunning), std::string::npos) << own;
        EXPECT_NE(own.find("Setup completed successfully."), std::string::npos) << own;
        M().Use();
        setup_ = firstSetup;
    }
}

// A run that another installation refuses (error 100) writes its report
// under a name of its own, whose first line says where the log was asked
// for: the asked log is the installing run's, whether the refused run
// reached its report before the installing run opened its log (both started
// together) or after it closed it (started as the first run ended). The
// installer's lock is held by the test where the installing run would hold it.
TEST_F(SetupTest, ARefusedRunLeavesTheAskedLogToTheInstallingRun) {
    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "started as the installing run ended" : "started with the installing run");
        machine_ = std::make_unique<TempMachine>();
        holders_.clear();
        PlaceMedium();
        if (atTheEnd) {
            RunResult installing = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kTraceFile});
            EXPECT_EQ(installing.exitCode, 1) << installing.err;
        }
        const std::string before = fs::exists(M().Linux(kTraceFile)) ? ReadFile(M().Linux(kTraceFile)) : "";
        // The installing run holds the installer's lock from its start to its exit.
        HoldMutex(kInstallerMutex);
        RunResult refused = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kTraceFile});
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_EQ(fs::exists(M().Linux(kTraceFile)), atTheEnd);
        if (atTheEnd) {
            EXPECT_EQ(ReadFile(M().Linux(kTraceFile)), before);
        }
        const std::string own = FileText(M().Linux("C:\\setup-trace-ORDAL-PC.log"));
        const size_t header = own.find("\r\n");
        ASSERT_NE(header, std::string::npos) << own;
        EXPECT_EQ(own.find("The trace log is written to C:\\setup-trace-ORDAL-PC.log and not to C:\\setup-trace.log: " +
                           std::string(kRefusedLogLeft)),
                  header + 2 + 24)
            << own;
        EXPECT_NE(own.find(kTextAlreadyRunning), std::string::npos) << own;
        EXPECT_NE(own.find("Setup ended with a failure."), std::string::npos) << own;
        if (!atTheEnd) {
            // The installing run then opens its log: at the asked path.
            holders_.clear();
            RunResult installing = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kTraceFile});
            EXPECT_EQ(installing.exitCode, 1) << installing.err;
            EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
            EXPECT_EQ(Trace().find("The trace log is written to"), std::string::npos) << Trace();
            EXPECT_EQ(FileText(M().Linux("C:\\setup-trace-ORDAL-PC.log")), own);
        }
    }
}

// A log the run may not replace for any reason gets a name of its own beside
// it: an earlier run's log made read-only, then a run that fails (the
// printers of its settings exist already, 44) writes its failure beside it.
TEST_F(SetupTest, AReadOnlyEarlierLogIsLeftAndTheRunWritesBesideIt) {
    PlaceMedium();
    constexpr const char* kLog = "C:\\logs\\setup.log";
    fs::create_directories(M().Linux("C:\\logs"));
    RunResult first = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kLog});
    EXPECT_EQ(first.exitCode, 1) << first.err;
    ASSERT_NE(FileText(M().Linux(kLog)).find("Setup completed successfully."), std::string::npos);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\logs\\setup.log", FILE_ATTRIBUTE_READONLY));
    const std::string before = ReadFile(M().Linux(kLog));

    RunResult second = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", kLog});
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_EQ(ReadFile(M().Linux(kLog)), before);
    ASSERT_TRUE(fs::exists(M().Linux("C:\\logs\\setup-ORDAL-PC.log")));
    const std::string own = FileText(M().Linux("C:\\logs\\setup-ORDAL-PC.log"));
    const size_t header = own.find("\r\n");
    ASSERT_NE(header, std::string::npos) << own;
    EXPECT_EQ(own.find("The trace log is written to C:\\logs\\setup-ORDAL-PC.log and not to C:\\logs\\setup.log: that file "
                       "cannot be replaced (Access is denied)."),
              header + 2 + 24)
        << own;
    EXPECT_NE(own.find("Setup ended with a failure."), std::string::npos) << own;
}

// On a drive of this computer the asked /LOG path takes this run's log
// whenever no run writes the file there, whoever's finished trace log it
// holds: one of the earlier version, whose header names no computer (an
// upgrade), or one of this computer under the name it had before (a computer
// named after its drivers were installed). The log found there is kept
// beside it under a name of its own, which the new log's first line names; a
// script that reads the asked path reads this run's closing line, and the
// next run takes the path again. Each run fails quickly (its settings name
// no printer), naming its own settings file.
TEST_F(SetupTest, TheAskedLocalPathTakesThisRunsLogOverAFinishedOne) {
    constexpr const char* kLog = "C:\\logs\\setup.log";
    // A log of the earlier version, which ended in success.
    std::string earlierVersions("\xFF\xFE", 2);
    for (const char c : std::string("=== Trace log opened 2024/03/01 08:00:00.000 ===\r\n"
                                    "2024/03/01 08:00:09.100 Setup completed successfully.\r\n"
                                    "=== Trace log closed 2024/03/01 08:00:09.200 ===\r\n"))
        earlierVersions += std::string{c, '\0'};
    const struct {
        const char* name;
        const char* earlierComputer;  // the computer's name before, "" for the same name
        const char* kept;             // where the log found is kept
        const char* whose;
    } rows[] = {
        {"a log of the earlier version", "", "C:\\logs\\setup.earlier.log",
         "of an earlier version of Setup, whose header names no computer"},
        {"a log of this computer under its earlier name", "ORDAL-PC", "C:\\logs\\setup-ORDAL-PC.log",
         "of a run on the computer ORDAL-PC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        machine_ = std::make_unique<TempMachine>();
        fs::create_directories(M().Linux("C:\\logs"));
        PlaceMedium();
        auto settings = [&](int run) {
            const std::string file = "C:\\cfg\\run" + std::to_string(run) + ".ini";
            WriteFile(M().Linux(file), "[SelectMenu]\r\nPrinter=1\r\n");
            return file;
        };
        // The log's closing line, before its footer, after its time stamp.
        auto closingLine = [](const std::string& text) {
            const size_t footer = text.rfind("\r\n=== Trace log closed ");
            if (footer == std::string::npos) return std::string();
            const size_t line = text.rfind("\r\n", footer - 1);
            return line == std::string::npos ? std::string() : text.substr(line + 2 + 24, footer - line - 2 - 24);
        };
        if (*row.earlierComputer) {
            machine_->SetIni("User", "ComputerName", row.earlierComputer);
            EXPECT_EQ(RunSetup({"/S", "/CONFIG", settings(0), "/LOG", kLog}).exitCode, 1);
        } else {
            WriteFile(M().Linux(kLog), earlierVersions);
        }
        machine_->SetIni("User", "ComputerName", "PC-1");
        const std::string before = ReadFile(M().Linux(kLog));

        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run == 1 ? "the first run" : "the next run");
            const std::string file = settings(run);
            RunResult r = RunSetup({"/S", "/CONFIG", file, "/LOG", kLog});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            const std::string log = FileText(M().Linux(kLog));
            EXPECT_EQ(closingLine(log), "Setup ended with a failure.") << log;
            EXPECT_NE(log.find("*** ERROR : " + file + " names no printer"), std::string::npos) << log;
            EXPECT_NE(log.substr(0, log.find("\r\n")).find(" on PC-1 by "), std::string::npos) << log;
            const size_t header = log.find("\r\n");
            const std::string keptLine = std::string("The trace log that was at ") + kLog + ", " + row.whose +
                                         ", is kept as " + row.kept + ".";
            if (run == 1) {
                EXPECT_EQ(log.find(keptLine), header + 2 + 24) << log;
            } else {
                EXPECT_EQ(log.find("The trace log "), std::string::npos) << log;
            }
            EXPECT_TRUE(fs::exists(M().Linux(row.kept)) && ReadFile(M().Linux(row.kept)) == before)
                << "the log found is not kept as " << row.kept;
            EXPECT_FALSE(fs::exists(M().Linux("C:\\logs\\setup-PC-1.log")));
        }
    }
}

// One /LOG on a file server for many computers, as a deployment tool gives
// it: five computers, rounds of runs one after another (in both orders) and
// started together. After every round each computer's result of that round
// is in a log that names the computer in its header, whatever the order of
// the runs, and no log of one computer is taken by another. Each run ends
// quickly (its settings name no printer), naming its round's settings file.
TEST_F(SetupTest, OneLogPathForManyComputersKeepsEachComputersLastLog) {
    const fs::path server = FileServer();
    constexpr int kComputers = 5;
    std::vector<std::unique_ptr<TempMachine>> computers;
    for (int i = 1; i <= kComputers; ++i) {
        auto computer = std::make_unique<TempMachine>();
        computer->Use();
        computer->SetIni("Shares", "FILESRV\\logs", (server / "logs").string());
        computer->SetIni("User", "ComputerName", "PC-" + std::to_string(i));
        testsupport::PlaceMedium(*computer);
        WriteFile(computer->Folder() / "ui-script.txt", "");
        computers.push_back(std::move(computer));
    }
    M().Use();
    auto run = [&](int computer, const std::string& settings) {
        const TempMachine& m = *computers[static_cast<size_t>(computer)];
        return testsupport::Run({(m.Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", settings, "/LOG",
                                 "\\\\FILESRV\\logs\\setup.log"},
                                {{"HOST_MACHINE", m.Folder().string()},
                                 {"HOST_UI_SCRIPT", (m.Folder() / "ui-script.txt").string()}});
    };
    const struct {
        const char* name;
        bool together;
        std::vector<int> order;
    } rounds[] = {
        {"one after another", false, {0, 1, 2, 3, 4}},
        {"one after another, the other way", false, {4, 3, 2, 1, 0}},
        {"started together", true, {0, 1, 2, 3, 4}},
    };
    int number = 0;
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        const std::string settings = "C:\\cfg\\round" + std::to_string(++number) + ".ini";
        for (const auto& computer : computers) WriteFile(computer->Linux(settings), "[SelectMenu]\r\nPrinter=1\r\n");
        std::vector<RunResult> results(kComputers);
        if (round.together) {
            std::vector<std::thread> runs;
            for (int i : round.order) runs.emplace_back([&, i] { results[static_cast<size_t>(i)] = run(i, settings); });
            for (auto& t : runs) t.join();
        } else {
            for (int i : round.order) results[static_cast<size_t>(i)] = run(i, settings);
        }
        for (const auto& r : results) EXPECT_EQ(r.exitCode, 1) << r.err;
        // The logs on the share by the computer their header names.
        std::map<std::string, std::vector<std::string>> logsOf;
        std::string listing;
        for (const auto& entry : fs::directory_iterator(server / "logs")) {
            const std::string text = FileText(entry.path());
            listing += entry.path().filename().string() + ": " + text.substr(0, text.find("\r\n")) + "\n";
            const size_t on = text.find(" on ");
            const size_t by = text.find(" by ", on);
            ASSERT_TRUE(text.rfind("=== Trace log opened ", 0) == 0 && on < text.find("\r\n") && by != std::string::npos)
                << entry.path() << " names no computer:\n" << text;
            logsOf[text.substr(on + 4, by - on - 4)].push_back(text);
        }
        for (int i = 1; i <= kComputers; ++i) {
            const std::string computer = "PC-" + std::to_string(i);
            int withThisRound = 0;
            for (const auto& text : logsOf[computer])
                if (text.find("*** ERROR : " + settings + " names no printer in [Printer Info].") != std::string::npos &&
                    text.find("Setup ended with a failure.") != std::string::npos)
                    ++withThisRound;
            EXPECT_EQ(withThisRound, 1) << computer << " in round " << number << ":\n" << listing;
        }
    }
}

// The other way round: computer B writes its log through a share of computer
// A's drive (\\PC-A\logs\setup.log), then A runs with that file through its
// own drive (C:\logs\setup.log). While B's run writes its log, A leaves it
// whole and writes a log that names A beside it. Once B's run has ended, the
// path is A's again: A keeps B's log under the name B's runs take beside the
// asked path (setup-PC-B.log) and writes its own at the asked path; B's next
// run, which finds A's log there through the share, writes that name again.
TEST_F(SetupTest, AnotherComputersLogOnThisDriveIsLeftWhileWrittenAndKeptBesideOnceEnded) {
    machine_->SetIni("User", "ComputerName", "PC-A");
    fs::create_directories(M().Linux("C:\\logs"));
    PlaceMedium();
    TempMachine b;
    b.Use();
    b.SetIni("User", "ComputerName", "PC-B");
    b.SetIni("Shares", "PC-A\\logs", M().Linux("C:\\logs").string());
    const fs::path bSetup = testsupport::PlaceMedium(b) / "Setup.exe";
    WriteFile(b.Linux("C:\\cfg\\none.ini"), "[SelectMenu]\r\nPrinter=1\r\n");
    WriteFile(b.Folder() / "ui-script.txt", "");
    M().Use();
    const fs::path bLog = M().Linux("C:\\logs\\setup.log");
    auto runA = [&](const char* written, const std::string& firstLine) {
        RunResult a = RunSetup({"/S", "/CONFIG", kSampleSettings, "/LOG", "C:\\logs\\setup.log"});
        EXPECT_EQ(a.exitCode, 1) << a.err;
        const std::string own = FileText(M().Linux(written));
        const size_t header = own.find("\r\n");
        ASSERT_NE(header, std::string::npos) << own;
        EXPECT_NE(own.substr(0, header).find(" on PC-A by "), std::string::npos) << own;
        EXPECT_EQ(own.find(firstLine), header + 2 + 24) << own;
        EXPECT_NE(own.find("=== Trace log closed "), std::string::npos) << own;
    };
    {
        SCOPED_TRACE("while B's run writes its log");
        WaitingWizard other(b, bSetup, "\\\\PC-A\\logs\\setup.log");
        b.Use();
        ASSERT_TRUE(other.AtItsPage()) << "B's run did not reach its first page";
        M().Use();
        const std::string before = ReadFile(bLog);
        ASSERT_NE(FileText(bLog).find(" on PC-B by "), std::string::npos) << FileText(bLog);
        runA("C:\\logs\\setup-PC-A.log",
             "The trace log is written to C:\\logs\\setup-PC-A.log and not to C:\\logs\\setup.log: another run of "
             "this program is writing its trace log there.");
        EXPECT_EQ(ReadFile(bLog).substr(0, before.size()), before) << "B's running log was replaced";
        EXPECT_FALSE(fs::exists(M().Linux("C:\\logs\\setup-PC-B.log")));
    }  // B's run ends (killed at its page)
    SCOPED_TRACE("after B's run ended");
    const std::string before = ReadFile(bLog);
    runA("C:\\logs\\setup.log",
         "The trace log that was at C:\\logs\\setup.log, of a run on the computer PC-B, is kept as "
         "C:\\logs\\setup-PC-B.log.");
    EXPECT_EQ(ReadFile(M().Linux("C:\\logs\\setup-PC-B.log")), before) << "B's log was not kept";
    SCOPED_TRACE("B's next run");
    const std::string aLog = ReadFile(bLog);
    RunResult next = testsupport::Run({bSetup.string(), "/S", "/CONFIG", "C:\\cfg\\none.ini", "/LOG",
                                       "\\\\PC-A\\logs\\setup.log"},
                                      {{"HOST_MACHINE", b.Folder().string()},
                                       {"HOST_UI_SCRIPT", (b.Folder() / "ui-script.txt").string()}});
    EXPECT_EQ(next.exitCode, 1) << next.err;
    EXPECT_EQ(ReadFile(bLog), aLog) << "A's log was replaced";
    const std::string bsOwn = FileText(M().Linux("C:\\logs\\setup-PC-B.log"));
    EXPECT_NE(bsOwn.find(" on PC-B by "), std::string::npos) << bsOwn;
    EXPECT_NE(bsOwn.find("The trace log is written to \\\\PC-A\\logs\\setup-PC-B.log and not to "
                         "\\\\PC-A\\logs\\setup.log: that file is the trace log of a run on the computer PC-A."),
              std::string::npos)
        << bsOwn;
    EXPECT_NE(bsOwn.find("*** ERROR : C:\\cfg\\none.ini names no printer"), std::string::npos) << bsOwn;
}

// A log folder where this computer may read but not make a file (a share it
// may only read): the log goes to the Windows folder, whose line says that
// the folder refuses a new file, and every later run for that path takes that
// log again, so that the Windows folder holds one log for it, the last run's.
TEST_F(SetupTest, ALogFolderThatTakesNoFileLeavesOneLog) {
    const fs::path server = M().Folder() / "filesrv";
    fs::create_directories(server / "logs");
    M().SetIni("Shares", "FILESRV\\logs", (server / "logs").string());
    M().SetIni("ShareAccess", "FILESRV\\logs", "read");
    PlaceMedium();
    constexpr int kRuns = 6;
    for (int n = 1; n <= kRuns; ++n) {
        const std::string settings = "C:\\cfg\\run" + std::to_string(n) + ".ini";
        WriteFile(M().Linux(settings), "[SelectMenu]\r\nPrinter=1\r\n");
        RunResult r = RunSetup({"/S", "/CONFIG", settings, "/LOG", "\\\\FILESRV\\logs\\setup.log"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::vector<std::string> logs;
        for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows")))
            if (entry.path().filename().string().rfind("setup", 0) == 0) logs.push_back(entry.path().filename().string());
        ASSERT_EQ(logs, std::vector<std::string>{"setup-1.log"}) << "after run " << n;
        const std::string log = FileText(M().Linux("C:\\Windows\\setup-1.log"));
        const size_t header = log.find("\r\n");
        EXPECT_EQ(log.find("The trace log is written to C:\\Windows\\setup-1.log and not to \\\\FILESRV\\logs\\setup.log: "
                           "its folder refuses a new file (Access is denied), and neither setup-ORDAL-PC.log nor any "
                           "name up to setup-ORDAL-PC-99.log beside it could be taken."),
                  header + 2 + 24)
            << log;
        EXPECT_NE(log.find("*** ERROR : " + settings + " names no printer"), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::is_empty(server / "logs"));
}

}  // namespace startup_e2e_test
