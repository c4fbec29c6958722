// The sample set deployed, as an administrator deploys it, to machines that
// already have printers of other makers: a default printer named in a script
// the machine's ANSI code page cannot write is kept (or a new one named so
// becomes the default); a share name or printer name that another maker's
// shared printer holds is refused before the spooler is changed; and the
// colour profile goes to the colour folder, where a newer one is saved to the
// restore folder and put back, and one held open stops an update that would
// have to replace it. The real Setup from the medium, reporting its error
// number to an integrating installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

namespace other_makers_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kSettings = "C:\\Silent.ini";
constexpr const char* kTrace = "C:\\setup.log";
constexpr const char* kHead = "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n";
constexpr const char* kColorProfile = "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGB.icc";
constexpr const char* kSavedProfile = "C:\\Program Files\\Ordal\\InstRestore\\color\\OrdalRGB.icc";
constexpr const char* kDriverProfile = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalRGB.icc";
constexpr const char* kNewerProfile = "a newer profile of another installation";

// Names outside code page 1252.
const std::string kCyrillic = "\u041f\u0435\u0447\u0430\u0442\u044c \u043e\u0442\u0434\u0435\u043b";
const std::string kChinese = "\u6253\u5370\u673a";
const std::string kGreek = "\u0393\u03c1\u03b1\u03c6\u03b5\u03af\u03bf";

void Tool(const std::vector<std::string>& args) {
    const RunResult r = MachineTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

class OtherMakersE2eTest : public ::testing::Test {
protected:
    void Start(const std::string& preset) {
        machine_ = std::make_unique<TempMachine>(preset);
        medium_ = PlaceMedium(*machine_);
        const RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        window_ = window.out.substr(0, window.out.find_first_of("\r\n"));
        Tool({"driver", "add", "Other Maker PS", "--env", preset == "vista-x86" ? "W32X86" : "x64"});
    }
    TempMachine& M() { return *machine_; }
    // A printer of another maker on LPT1:, with the options given.
    void OtherPrinter(const std::string& name, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{"printer", "add", name, "--driver", "Other Maker PS", "--port", "LPT1:"};
        args.insert(args.end(), options.begin(), options.end());
        Tool(args);
    }
    // A silent run with these settings (UTF-16LE); the error number it reports.
    std::string RunSetup(const std::string& settings, const std::map<std::string, std::string>& env = {}) {
        WriteFile(M().Linux(kSettings), Utf16Text(settings));
        fs::remove(M().Linux(kTrace));
        testsupport::Run({(medium_ / "Setup.exe").string(), "/S", "/CONFIG", kSettings, "/W", window_, "/LOG", kTrace},
                         env);
        return LastIntegratorReport();
    }
    std::string Trace() { return ReadUtf16File(M().Linux(kTrace)); }
    std::string Printers() { return MachineTool({"printers"}).out; }
    // The name of the default printer, as the machine lists it.
    std::string DefaultPrinter() {
        const auto lines = LinesWith(Printers(), "\tdefault");
        return lines.size() == 1 ? lines[0].substr(0, lines[0].find('\t')) : "(" + std::to_string(lines.size()) + ")";
    }
    std::string Sample() { return ReadFile(medium_ / "Silent.ini"); }

    std::unique_ptr<TempMachine> machine_;
    fs::path medium_;
    std::string window_;
};

// ---- the default printer ------------------------------------------------------------------

struct DefaultCase {
    const char* name;
    const char* preset;
    std::string existing;  // another maker's default printer
    std::string entry;     // the one [Printer Info] entry
    std::string made, expectedDefault;
};

void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.name; }

class DefaultPrinterTest : public OtherMakersE2eTest, public ::testing::WithParamInterface<DefaultCase> {};

INSTANTIATE_TEST_SUITE_P(
    Scripts, DefaultPrinterTest,
    ::testing::Values(
        DefaultCase{"CyrillicKept", "win7-x64", kCyrillic, "P1=Lager,Ordal LP 1200 PCL6,COM1:", "Lager", kCyrillic},
        DefaultCase{"ChineseKept", "xp-x64", kChinese, "P1=Lager,Ordal LP 1200 PCL6,COM1:", "Lager", kChinese},
        DefaultCase{"GreekMade", "vista-x86", kCyrillic, "P1=" + kGreek + ",Ordal LP 1200 PCL6,COM1:,*", kGreek,
                    kGreek}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DefaultPrinterTest, IsKeptOrMadeWhole) {
    const DefaultCase& c = GetParam();
    Start(c.preset);
    OtherPrinter(c.existing, {"--default"});
    EXPECT_EQ(RunSetup(kHead + std::string("[Printer Info]\r\n") + c.entry + "\r\n"), "0") << Trace();
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(LinesWith(Printers(), c.made + "\tdriver=Ordal LP 1200 PCL6\tport=COM1:").size(), 1u) << Printers();
    EXPECT_EQ(DefaultPrinter(), c.expectedDefault) << Printers();
    // The sample's profile went to the colour folder (the machine names its Windows folder).
    EXPECT_EQ(MachineTool({"cat", kColorProfile}).out,
              ReadFile(medium_ / "MISC" / "Win2KVISTA" / "PCL6" / "OrdalRGB.icc"));
}

// A default that names a printer no longer there cannot be given back: the
// printer made is no failure, and the trace log says what was not done.
TEST_F(OtherMakersE2eTest, ADefaultThatCannotBeGivenBackLeavesThePrinterMade) {
    Start("win7-x64");
    Tool({"reg", "set", "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Device", "REG_SZ",
          "Gone,winspool,LPT1:"});
    EXPECT_EQ(RunSetup(kHead + std::string("[Printer Info]\r\nP1=Lager,Ordal LP 1200 PCL6,COM1:\r\n")), "0") << Trace();
    EXPECT_NE(Trace().find("The printer Lager is made; the earlier default printer Gone could not be made the default "
                           "again (status 80070709)."),
              std::string::npos)
        << Trace();
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(LinesWith(Printers(), "Lager\tdriver=Ordal LP 1200 PCL6").size(), 1u) << Printers();
}

// ---- share names and printer names in use -----------------------------------------------------

TEST_F(OtherMakersE2eTest, ANameAnotherMakersSharedPrinterHoldsIsRefusedBeforeTheSpoolerChanges) {
    Start("win7-x64");
    OtherPrinter("Lab Laser", {"--share", "LAB", "--default"});
    struct Case {
        const char* name;
        std::string settings;
        const char* report;
        const char* message;  // 113, 27
        const char* trace;
    };
    const Case cases[] = {
        {"the sample's share name", Sample(), "47", "Message: The share name LAB is already used. Enter another name.",
         "[Printer Info] Printer2 is refused: the share name is already in use."},
        {"a printer named as the share", kHead + std::string("[Printer Info]\r\nPrinter1=lab,Ordal LP 1200 PCL6,LPT1:\r\n"),
         "44", "A printer, connection or share with this name already exists on this computer. Enter another name.",
         "[Printer Info] Printer1 is refused: the printer name is already in use."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunSetup(c.settings), c.report) << Trace();
        EXPECT_NE(Trace().find(c.message), std::string::npos) << Trace();
        EXPECT_NE(Trace().find(std::string(kSettings) + " " + c.trace), std::string::npos) << Trace();
        // No printer and no driver of the set; the other maker's printer as it was.
        EXPECT_TRUE(LinesWith(Printers(), "Ordal").empty()) << Printers();
        EXPECT_TRUE(LinesWith(MachineTool({"drivers"}).out, "Ordal").empty()) << MachineTool({"drivers"}).out;
        EXPECT_EQ(LinesWith(Printers(), "Lab Laser\tdriver=Other Maker PS\tport=LPT1:\tshare=LAB\tdefault").size(), 1u)
            << Printers();
    }
}

// ---- model names beyond ASCII -----------------------------------------------------------------

// A Western driver set whose ANSI files (its INF, InsDrv.ini and Envini.INI,
// saved in code page 1252, the machine's) name a model with a letter beyond
// ASCII: the silent run installs the model, and the wizard lists it.
TEST_F(OtherMakersE2eTest, AModelNamedBeyondAsciiInAnsiFilesInstalls) {
    Start("win7-x64");
    const std::string model = "Ordal LP 1200 PCL6 B\u00FCro", western = "Ordal LP 1200 PCL6 B\xFCro";
    // Every `from` of a file of the medium becomes `to` (the file becomes one of its own).
    auto rename = [](const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = ReadFile(file);
        size_t count = 0;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), ++count)
            text.replace(at, from.size(), to);
        fs::remove(file);
        WriteFile(file, text);
        return count;
    };
    const fs::path misc = medium_ / "MISC";
    EXPECT_EQ(rename(misc / "Win2003VISTA_x64" / "PCL6" / "OrdalP6.inf", "\"Ordal LP 1200 PCL6\"", "\"" + western + "\""), 2u);
    EXPECT_EQ(rename(misc / "InsDrv.ini", "Ordal LP 1200 PCL6=", western + "="), 2u);
    EXPECT_EQ(rename(misc / "Envini.INI", "[Ordal LP 1200 PCL6_", "[" + western + "_"), 2u);

    // The wizard's printer page offers it; the silent run installs it.
    WriteFile(M().Folder() / "ui-script.txt", "dialog 3044\nclick \"&Next >\"\ndialog 3045\nclick \"&Next >\"\n"
                                              "dialog 3038\nclick \"Cancel\"\nbox \"cancel the installation\" YES\n"
                                              "dialog 3047\nclick \"&Finish\"\n");
    const RunResult wizard = testsupport::Run({(medium_ / "Setup.exe").string()},
                                              {{"HOST_UI_SCRIPT", (M().Folder() / "ui-script.txt").string()}});
    EXPECT_EQ(wizard.err.find("UI script error"), std::string::npos) << wizard.err;
    std::string page;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "dialog" && e.text.rfind("template=3038 ", 0) == 0) page = e.text;
    EXPECT_NE(page.find("\"" + model + "\""), std::string::npos) << page;

    EXPECT_EQ(RunSetup(kHead + std::string("[Printer Info]\r\nPrinter1=B\u00FCro,") + model + ",LPT1:,*\r\n"), "0")
        << Trace();
    EXPECT_EQ(LinesWith(Printers(), "B\u00FCro\tdriver=" + model + "\tport=LPT1:").size(), 1u) << Printers();
    EXPECT_EQ(LinesWith(MachineTool({"drivers"}).out, model + "\tWindows x64").size(), 1u) << MachineTool({"drivers"}).out;
}

// ---- colour profiles -------------------------------------------------------------------------

// A newer profile in the colour folder: saved to the restore folder before the
// installation replaces it, and put back after. The first run is killed once
// its printers are made; the second resumes it.
TEST_F(OtherMakersE2eTest, ANewerProfileIsSavedAndPutBack) {
    Start("win7-x64");
    WriteFile(M().Linux(kColorProfile), kNewerProfile);
    fs::last_write_time(M().Linux(kColorProfile), fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::string settings = Sample() + "[Restore Info]\r\nRestoreMode=Yes\r\n";
    const std::string medium = ReadFile(medium_ / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalRGB.icc");

    RunSetup(settings, {{"HOST_KILL_AT", "add printer \"Ordal LP 1200 PCL6 (Lab)\""}});
    EXPECT_EQ(ReadFile(M().Linux(kSavedProfile)), kNewerProfile);
    EXPECT_EQ(ReadFile(M().Linux(kColorProfile)), medium);  // the driver's profile, placed by the installation

    EXPECT_EQ(RunSetup(settings), "0") << Trace();
    EXPECT_EQ(ReadFile(M().Linux(kColorProfile)), kNewerProfile);
    EXPECT_EQ(ReadFile(M().Linux(kDriverProfile)), medium);
    EXPECT_FALSE(fs::exists(M().Linux(kSavedProfile)));  // the restore data go with a finished run
}

// The names in a folder of the machine, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The user's newer profile in the colour folder under a name in small
// letters, and files of the user named as the set's files with ".new" added:
// the installation replaces the profile by name whatever its case and puts
// the user's back, so the folder holds one profile, the user's, and every
// file of the user is there byte for byte.
TEST_F(OtherMakersE2eTest, TheUsersFilesBesideTheSetsAreTheirs) {
    Start("win7-x64");
    const fs::path color = M().Linux(kColorProfile).parent_path();
    const fs::path drivers = M().Linux(kDriverProfile).parent_path();
    WriteFile(color / "ordalrgb.icc", kNewerProfile);
    fs::last_write_time(color / "ordalrgb.icc", fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::map<fs::path, std::string> users = {{color / "OrdalRGB.icc.new", "the user's own profile draft"},
                                                   {drivers / "ORDP6DRV.DLL.new", "the user's own driver build"}};
    for (const auto& [file, bytes] : users) WriteFile(file, bytes);

    EXPECT_EQ(RunSetup(Sample() + "[Restore Info]\r\nRestoreMode=Yes\r\n"), "0") << Trace();
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(Names(color), (std::vector<std::string>{"OrdalRGB.icc.new", "ordalrgb.icc"}));
    EXPECT_EQ(ReadFile(color / "ordalrgb.icc"), kNewerProfile);
    for (const auto& [file, bytes] : users) EXPECT_EQ(ReadFile(file), bytes) << file;
    // Each of the driver's files once in its folder, whatever case its name was given in.
    std::map<std::u16string, std::vector<std::string>> byName;
    for (const std::string& name : Names(drivers)) byName[host::ToUpper(host::U16(name))].push_back(name);
    for (const auto& [folded, names] : byName) EXPECT_EQ(names.size(), 1u) << names[0] << " and " << names.back();
    EXPECT_TRUE(byName.count(u"ORDP6DRV.DLL")) << testing::PrintToString(Names(drivers));
}

// Another maker's files in the spooler's folders, read-only, hidden and
// system: the installation leaves them as they are, attributes included,
// in the folders its reset of attributes visits (each environment's
// folder, W32X86\3, x64\5 and the colour folder) and in x64\3.
TEST_F(OtherMakersE2eTest, AnotherMakersFilesKeepTheirAttributes) {
    Start("win7-x64");
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::vector<std::string> files = {"C:\\Windows\\system32\\spool\\drivers\\W32X86\\3\\ACMEDRV.DLL",
                                            "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ACMEUI.DLL",
                                            "C:\\Windows\\system32\\spool\\drivers\\color\\AcmeRGB.icc",
                                            "C:\\Windows\\system32\\spool\\drivers\\x64\\5\\ACMEUI.DLL",
                                            "C:\\Windows\\system32\\spool\\drivers\\x64\\ACMEDRV.DLL",
                                            "C:\\Windows\\system32\\spool\\drivers\\W32X86\\ACMEUI.DLL"};
    for (const auto& file : files) {
        WriteFile(M().Linux(file), "another maker's file");
        ASSERT_TRUE(SetFileAttributesW(host::U16(file).c_str(), attributes)) << file;
    }
    EXPECT_EQ(RunSetup(Sample()), "0") << Trace();
    for (const auto& file : files) {
        EXPECT_EQ(GetFileAttributesW(host::U16(file).c_str()), attributes) << file;
        EXPECT_EQ(ReadFile(M().Linux(file)), "another maker's file") << file;
    }
}

// The put-back of the newer profile killed right after the exchange that
// puts it in the colour folder, before the profile it replaced is removed:
// the next run finishes the installation, and nothing of the host's way is
// left in the folder, though that run copies nothing to the profile's name.
// The change is found as the first one after which the folder holds the
// newer profile again, once the printers are made; each try is a run killed
// at that change on a copy of the prepared machine.
TEST_F(OtherMakersE2eTest, APutBackKilledAtItsExchangeLeavesNothingBehind) {
    Start("win7-x64");
    WriteFile(M().Linux(kColorProfile), kNewerProfile);
    fs::last_write_time(M().Linux(kColorProfile), fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::string settings = Sample() + "[Restore Info]\r\nRestoreMode=Yes\r\n";
    WriteFile(M().Linux(kSettings), Utf16Text(settings));
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    auto killedAt = [&](long long at) {
        machine_ = TempMachine::Copy(*prepared);
        medium_ = M().Folder() / "medium";
        return testsupport::Run({(medium_ / "Setup.exe").string(), "/S", "/CONFIG", kSettings, "/W", window_, "/LOG",
                                 kTrace},
                                {{"HOST_KILL_AT_CHANGE", std::to_string(at)}});
    };
    const RunResult whole = killedAt(1000000000LL);
    std::smatch counted;
    ASSERT_TRUE(std::regex_search(whole.err, counted, std::regex(R"(host: (\d+) changes)"))) << whole.err;
    // Put back: the newer profile in the colour folder again once the
    // medium's replaced it (the second printer is made after the driver's
    // files are in place, and the profile is put back after the printers).
    auto putBack = [&](long long at) {
        const RunResult killed = killedAt(at);
        bool printersMade = false;
        for (const auto& entry : host::ReadJournal())
            printersMade = printersMade || entry.text.find("add printer \"Ordal LP 1200 PCL6 (Lab)\"") != std::string::npos;
        return killed.exitCode == 128 + SIGKILL && printersMade && ReadFile(M().Linux(kColorProfile)) == kNewerProfile;
    };
    long long before = 0, after = std::stoll(counted[1]);  // the exchange lies in (before, after]
    while (after - before > 1) {
        const long long middle = before + (after - before) / 2;
        (putBack(middle) ? after : before) = middle;
    }
    SCOPED_TRACE("killed at change " + std::to_string(after) + " of " + counted[1].str());
    ASSERT_TRUE(putBack(after));
    const std::vector<std::string> killed = Names(M().Linux(kColorProfile).parent_path());

    EXPECT_EQ(RunSetup(settings), "0") << Trace();
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    EXPECT_EQ(Names(M().Linux(kColorProfile).parent_path()), std::vector<std::string>{"OrdalRGB.icc"})
        << "after the kill: " << testing::PrintToString(killed);
    EXPECT_EQ(ReadFile(M().Linux(kColorProfile)), kNewerProfile);
}

// A profile held open by another program, which the update would have to
// replace with the medium's newer one: the update stops before it changes
// anything (message 45, error 24), and the next run, once the profile is free,
// finishes it.
TEST_F(OtherMakersE2eTest, AHeldProfileThatMustBeReplacedStopsTheUpdate) {
    Start("win7-x64");
    ASSERT_EQ(RunSetup(Sample()), "0") << Trace();
    // The medium keeps the x86 driver's profile compressed too, and newer.
    const fs::path compressed = medium_ / "MISC" / "Win2KVISTA" / "ORDALRGB.IC_";
    WriteFile(compressed, "a compressed profile");
    fs::last_write_time(compressed, fs::file_time_type::clock::now() + std::chrono::hours(24));
    Tool({"lock", kColorProfile});
    const std::string update = Sample() + "[SelectJob]\r\nSelectJob=3\r\n";
    const std::string before = Printers() + MachineTool({"drivers"}).out;

    EXPECT_EQ(RunSetup(update), "24") << Trace();
    EXPECT_NE(Trace().find("Message: A file of the installation is in use. Close all programs that print, then try "
                           "again."),
              std::string::npos)
        << Trace();
    EXPECT_EQ(Trace().find("Copying the driver files..."), std::string::npos) << Trace();
    EXPECT_EQ(Printers() + MachineTool({"drivers"}).out, before);

    Tool({"unlock", kColorProfile});
    EXPECT_EQ(RunSetup(update), "0") << Trace();
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
}

}  // namespace other_makers_e2e_test
