// A site that lives with the driver set for years: one machine through
// installs and updates by media of other versions (made here by the PE
// generator, as the upgrade tests make them), a printer of a model the set
// replaces, settings files handled as administrators handle them, ports made
// by hand, an add-in its own installer put on and a customized printer. An
// update never loses a printer and never reports success while an
// environment's driver files and its registered version disagree; what a run
// cannot read or leaves as it was has its reason in the trace log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/version.h"
#include "host/machine/machine.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "tests/support/kill_sample.h"
#include "tests/support/temp_machine.h"
#include "tests/support/version_medium.h"
#include "tools/pegen/pegen.h"

namespace site_life_e2e_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kHead = "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n";
constexpr const char* kPrintersKey = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const char* kDrivers = "C:\\Windows\\system32\\spool\\drivers\\";

// A text as UTF-16 without a byte-order mark, little- or big-endian.
std::string Utf16(const std::string& text, bool bigEndian) {
    std::string out;
    for (char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

class SiteLifeTest : public MachineTest {
protected:
    // The machine's printers, one a line, as `machine printers` lists them.
    std::string Printers() { return MachineTool({"printers"}).out; }
    std::string Log(const std::string& name) { return ReadUtf16File(M().Linux("C:\\" + name)); }
    // A silent run of a medium with the settings (in C:\Settings.ini, held
    // open by another program when `held`), its trace log in C:\<log>; the
    // error number an integrating installer is told.
    std::string Run(const fs::path& medium, const std::string& settings, const std::string& log, bool held = false) {
        WriteFile(M().Linux("C:\\Settings.ini"), settings);
        if (held) {
            EXPECT_EQ(MachineTool({"lock", "C:\\Settings.ini"}).exitCode, 0);
        }
        const RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
        const RunResult run = testsupport::Run(
            {(medium / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Settings.ini", "/W", handle, "/LOG", "C:\\" + log});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        return LastIntegratorReport();
    }
};

// ---- driver versions ------------------------------------------------------------------------------

// The printer both versions install: the default printer on LPT1:, shared
// as FRONT with the driver for "Windows NT x86" (mask 8) as well.
constexpr const char* kFrontDesk = "[Printer Info]\r\nP1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*,FRONT,8\r\n";
constexpr const char* kUpdateOnly = "[SelectJob]\r\nSelectJob=3\r\n";

// Where an environment's driver lies: its spooler environment, its driver
// folder and its folder on the medium.
struct Place {
    const char* environment;
    const char* folder;
    const char* source;
};
constexpr Place kX64{"Windows x64", "x64", "Win2003VISTA_x64"}, kX86{"Windows NT x86", "W32X86", "Win2KVISTA"};
constexpr const char* kLp1200 = "Ordal LP 1200 PCL6";

class VersionTest : public SiteLifeTest {
protected:
    // Each environment's driver as it stands: its registered version (the
    // spooler's DriverVersion, a.b packed), the version file beside it and
    // its driver library.
    struct Installed {
        std::string registered, versionFile, library;
    };
    Installed Driver(const std::string& environment, const std::string& folder, const std::string& driver = kLp1200) {
        const std::string key = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\" + environment +
                                "\\Drivers\\Version-3\\" + driver;
        const std::string versionFile = folder == "x64" ? "OrdalPCL6V3x64.ini" : "OrdalPCL6V3x86.ini";
        return {MachineTool({"reg", "query", key, "DriverVersion"}).out,
                ReadFile(M().Linux(kDrivers + folder + "\\3\\" + versionFile)),
                ReadFile(M().Linux(kDrivers + folder + "\\3\\ORDP6DRV.DLL"))};
    }
    // Each environment of `places` holds the driver of `medium` at `version`
    // as a whole: its registered version, its version file and every file of
    // the medium's folder that the driver has (LP 1600's GPD only beside that
    // model), whatever the files' dates.
    void ExpectWhole(const fs::path& medium, const std::string& version, std::vector<Place> places = {kX64, kX86},
                     const std::string& driverName = kLp1200) {
        // DriverVersion a.b.0.0 as the registry keeps it: eight bytes, least first.
        const int major = std::stoi(version), minor = std::stoi(version.substr(version.find('.') + 1));
        char packed[17];
        snprintf(packed, sizeof packed, "00000000%02X00%02X00", minor, major);
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.environment) + " " + driverName);
            const Installed driver = Driver(place.environment, place.folder, driverName);
            EXPECT_NE(driver.registered.find(packed), std::string::npos) << driver.registered;
            EXPECT_NE(driver.versionFile.find("Version=" + version), std::string::npos) << driver.versionFile;
            for (const auto& entry : fs::directory_iterator(medium / "MISC" / place.source / "PCL6")) {
                const std::string name = entry.path().filename().string();
                if (entry.path().extension() == ".inf" || entry.path().extension() == ".cat") continue;
                const fs::path installed = M().Linux(kDrivers + std::string(place.folder) + "\\3\\" + name);
                if (!fs::exists(installed)) {
                    EXPECT_EQ(name, "ORDP616.GPD") << name << " is not installed";
                    continue;
                }
                EXPECT_TRUE(ReadFile(installed) == ReadFile(entry.path())) << name << " is not the set's";
            }
        }
    }
    // The drivers and printers as the registry and the driver folders have them.
    std::string Snapshot() {
        std::string out = MachineTool({"reg", "export", "HKLM\\System\\CurrentControlSet\\Control\\Print"}).out;
        std::vector<std::string> entries;
        const fs::path root = M().Linux(kDrivers);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            entries.push_back(fs::relative(entry.path(), root).string() +
                              (entry.is_regular_file() ? " " + ReadFile(entry.path()) : ""));
        std::sort(entries.begin(), entries.end());
        for (const auto& entry : entries) out += entry + "\n";
        return out;
    }
};

// 4.20 installed, then the 4.00 set updates the installed driver: the newer
// driver is refused before anything changes (message 46, error 19), with the
// printer, the driver, the environment and both versions in the trace log.
TEST_F(VersionTest, AnOlderSetOverANewerOneStopsAndChangesNothing) {
    const fs::path newer = PlaceMedium(M(), "New"), older = PlaceMedium(M(), "Old");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    ASSERT_NO_FATAL_FAILURE(MakeVersion(older, "4.00", -24));
    ASSERT_EQ(Run(newer, std::string(kHead) + kFrontDesk, "new.log"), "0") << Log("new.log");
    ExpectWhole(newer, "4.20");
    const std::string before = Snapshot();

    EXPECT_EQ(Run(older, std::string(kHead) + kUpdateOnly + kFrontDesk, "old.log"), "19");
    const std::string log = Log("old.log");
    EXPECT_NE(log.find("*** ERROR : The installed driver \"Ordal LP 1200 PCL6\" (Windows x64, version 4.20) of the "
                       "printer \"Front Desk\" is newer than this driver set's (version 4.00), which would replace it "
                       "with an older version: nothing is changed."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Message: A printer driver installed on this computer is newer than the one of this driver set."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Setup ended with a failure."), std::string::npos) << log;
    EXPECT_EQ(Snapshot(), before);
}

// The same in the wizard: the licence page's Next finds the newer driver,
// message 46 is shown, and the interruption page ends the run.
TEST_F(VersionTest, TheWizardStopsAnOlderSetToo) {
    const fs::path newer = PlaceMedium(M(), "New"), older = PlaceMedium(M(), "Old");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    ASSERT_NO_FATAL_FAILURE(MakeVersion(older, "4.00", -24));
    ASSERT_EQ(Run(newer, std::string(kHead) + kFrontDesk, "new.log"), "0") << Log("new.log");
    const std::string before = Snapshot();

    const fs::path script = M().Folder() / "ui-script.txt";
    WriteFile(script, R"(timeout 60000000
dialog 3044
click "&Next >"
dialog 3045
click "&Next >"
box 46 OK
dialog 3047
click "&Finish"
)");
    const RunResult run =
        testsupport::Run({(older / "Setup.exe").string(), "/LOG", "C:\\wizard.log"}, {{"HOST_UI_SCRIPT", script.string()}});
    EXPECT_EQ(run.err.find("UI script error"), std::string::npos) << run.err;
    const std::string log = Log("wizard.log");
    EXPECT_NE(log.find("is newer than this driver set's (version 4.00)"), std::string::npos) << log;
    EXPECT_NE(log.find("Setup ended with a failure."), std::string::npos) << log;
    EXPECT_EQ(Snapshot(), before);
}

// 4.00 installed, then the 4.20 set updates it whose files carry older dates
// (a set rebuilt from an archive): every environment of the share takes the
// set's files, so each one's files, version file and registered version are
// 4.20's, the running environment's as the additional one's.
TEST_F(VersionTest, AnUpdateLeavesEveryEnvironmentWhole) {
    const fs::path older = PlaceMedium(M(), "Old"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(older, "4.00", 24));
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24));
    ASSERT_EQ(Run(older, std::string(kHead) + kFrontDesk, "old.log"), "0") << Log("old.log");
    ExpectWhole(older, "4.00");

    EXPECT_EQ(Run(newer, std::string(kHead) + kUpdateOnly + kFrontDesk, "new.log"), "0") << Log("new.log");
    ExpectWhole(newer, "4.20");
    EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tshare=FRONT\tdefault").size(),
              1u)
        << Printers();
}

// The sample set (4.10) installed, then the 4.20 set updates it whose files
// all carry dates a year older than the sample's (its text files as its
// binaries): the update leaves each environment's driver, and each model's,
// whole at 4.20 whatever the dates, and the sample set run again is then
// refused (message 46, error 19) and changes nothing.
struct DatedOlderCase {
    const char* name;
    std::string printers;
    std::vector<Place> places;  // the environments the driver is installed for
    bool lp1600;                // a printer of LP 1600, whose driver shares LP 1200's files
};

void PrintTo(const DatedOlderCase& c, std::ostream* out) { *out << c.name; }

class DatedOlderUpdateTest : public VersionTest, public ::testing::WithParamInterface<DatedOlderCase> {};

TEST_P(DatedOlderUpdateTest, TheNewerSetIsWholeAndTheOlderIsThenRefused) {
    const DatedOlderCase& c = GetParam();
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    ASSERT_EQ(Run(sample, kHead + c.printers, "install.log"), "0") << Log("install.log");
    ExpectWhole(sample, "4.10", c.places);
    const std::string printers = Printers();

    EXPECT_EQ(Run(newer, kHead + std::string(kUpdateOnly) + c.printers, "update.log"), "0") << Log("update.log");
    EXPECT_NE(Log("update.log").find("Setup completed successfully."), std::string::npos) << Log("update.log");
    ExpectWhole(newer, "4.20", c.places);
    if (c.lp1600) ExpectWhole(newer, "4.20", {kX64}, "Ordal LP 1600 PCL6");
    EXPECT_EQ(Printers(), printers);
    const std::string before = Snapshot();

    EXPECT_EQ(Run(sample, kHead + std::string(kUpdateOnly) + c.printers, "again.log"), "19");
    const std::string log = Log("again.log");
    EXPECT_NE(log.find("(Windows x64, version 4.20) of the printer"), std::string::npos) << log;
    EXPECT_NE(log.find("is newer than this driver set's (version 4.10), which would replace it with an older version: "
                       "nothing is changed."),
              std::string::npos)
        << log;
    EXPECT_EQ(Snapshot(), before);
}

constexpr const char* kFrontDeskAlone = "[Printer Info]\r\nP1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\n";

INSTANTIATE_TEST_SUITE_P(
    Printers, DatedOlderUpdateTest,
    ::testing::Values(DatedOlderCase{"RunningEnvironment", kFrontDeskAlone, {kX64}, false},
                      DatedOlderCase{"WithTheX86Driver", kFrontDesk, {kX64, kX86}, false},
                      DatedOlderCase{"TwoModels", std::string(kFrontDesk) + "P2=Big,Ordal LP 1600 PCL6,LPT2:\r\n",
                                     {kX64, kX86}, true}),
    [](const ::testing::TestParamInfo<DatedOlderCase>& info) { return std::string(info.param.name); });

// The sample installed, then another maker's driver "Acme Office" lists
// ORDPMON.DLL too, at version 9.0.0.0, in the same version folder. The 4.20
// set whose files carry older dates takes every other file of the driver; the
// file Acme's driver lists stays Acme's newer one.
TEST_F(VersionTest, AnUpdateLeavesAnotherMakersNewerFileOfTheSameName) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    ASSERT_EQ(Run(sample, kHead + std::string(kFrontDeskAlone), "install.log"), "0") << Log("install.log");
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("9.0.0.0", info.fileVersion));
    info.productVersion = info.fileVersion;
    info.strings = {{"FileVersion", "9.0.0.0"}, {"CompanyName", "Acme"}};
    const std::string acme = pegen::MakePe(info), shared = std::string(kDrivers) + "x64\\3\\ORDPMON.DLL";
    ASSERT_TRUE(pegen::WriteBytes(M().Linux(shared), acme));
    ASSERT_EQ(MachineTool({"driver", "add", "Acme Office", "--env", "x64", "--file", "ACMEDRV.DLL", "--file",
                           "ORDPMON.DLL"})
                  .exitCode,
              0);
    const std::string key = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\"
                            "Version-3\\Acme Office";
    for (const char* value : {"Manufacturer", "Provider"})
        ASSERT_EQ(MachineTool({"reg", "set", key, value, "REG_SZ", "Acme"}).exitCode, 0);

    EXPECT_EQ(Run(newer, kHead + std::string(kUpdateOnly) + kFrontDeskAlone, "update.log"), "0") << Log("update.log");
    EXPECT_TRUE(ReadFile(M().Linux(shared)) == acme) << "Acme Office's ORDPMON.DLL 9.0.0.0 is replaced";
    for (const char* file : {"ORDP6DRV.DLL", "ORDP6.GPD", "OrdalPCL6V3x64.ini"})
        EXPECT_TRUE(ReadFile(M().Linux(kDrivers + std::string("x64\\3\\") + file)) ==
                    ReadFile(newer / "MISC" / "Win2003VISTA_x64" / "PCL6" / file))
            << file << " is not the 4.20 set's";
}

// ---- files another program holds -------------------------------------------------------------------

// The file of the machine at a Windows path as another program may open it:
// its bytes, and whether a program holds it (this one cannot open it for
// writing without sharing).
struct Seen {
    std::string bytes;
    bool held;
};
Seen Look(TempMachine& machine, const std::string& path) {
    HANDLE file = CreateFileW(host::U16(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool held = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return {ReadFile(machine.Linux(path)), held};
}

struct HeldFileCase {
    const char* name;
    const char* preset;
    const char* file;   // in the version folder of the running environment's drivers
    bool deleteDriver;  // SelectJob 2 with DeleteDriver 1 and a printer of its own, else SelectJob 3
    bool newerSet;      // the update is by a set at 4.20, else by the sample set again
};

// The update that removes the installed printers and their driver first.
constexpr const char* kDeleteDriverAndAdd =
    "[SelectJob]\r\nSelectJob=2\r\nDeleteDriver=1\r\n[Printer Info]\r\nP1=Reception,Ordal LP 1200 PCL6,LPT1:,*\r\n";

void PrintTo(const HeldFileCase& c, std::ostream* out) { *out << c.name; }

class HeldDriverFileTest : public SiteLifeTest, public ::testing::WithParamInterface<HeldFileCase> {};

// The sample install, then another program holds one of the driver's files
// that are not its main files while the set (again, or at 4.20) updates the
// driver. The update succeeds: the printers are there as they were, with
// their settings, and a held file that must be replaced is moved into the
// version folder's "Old" folder, where the program keeps it, as Windows'
// spooler moves it, while the set's file takes its name.
TEST_P(HeldDriverFileTest, TheUpdateSucceedsAndThePrintersStay) {
    const HeldFileCase& c = GetParam();
    machine_ = std::make_unique<TempMachine>(c.preset);
    const fs::path sample = PlaceMedium(M(), "Sample"), update = c.newerSet ? PlaceMedium(M(), "New") : sample;
    if (c.newerSet) {
        ASSERT_NO_FATAL_FAILURE(MakeVersion(update, "4.20", 24));
    }
    const std::string settings = ReadFile(sample / "Silent.ini");
    ASSERT_EQ(Run(sample, settings, "install.log"), "0") << Log("install.log");
    const std::string printers = Printers();
    ASSERT_EQ(LinesWith(printers, "driver=Ordal LP 1200 PCL6").size(), 2u) << printers;
    const std::string data = std::string(kPrintersKey) + "Ordal LP 1200 PCL6\\PrinterDriverData";
    ASSERT_EQ(MachineTool({"reg", "set", data, "TrayLabels", "REG_SZ", "Letter,A4"}).exitCode, 0);

    const std::string environment = std::string(c.preset) == "vista-x86" ? "W32X86" : "x64";
    const std::string folder = kDrivers + environment + "\\3\\", held = folder + c.file;
    const std::string before = ReadFile(M().Linux(held));
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(MachineTool({"lock", held}).exitCode, 0);

    const std::string job = c.deleteDriver ? std::string(kHead) + kDeleteDriverAndAdd : settings + kUpdateOnly;
    EXPECT_EQ(Run(update, job, "update.log"), "0") << Log("update.log");
    EXPECT_NE(Log("update.log").find("Setup completed successfully."), std::string::npos) << Log("update.log");
    if (c.deleteDriver) {
        EXPECT_EQ(LinesWith(Printers(), "driver=Ordal").size(), 1u) << Printers();
        EXPECT_EQ(LinesWith(Printers(), "Reception\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault").size(), 1u)
            << Printers();
    } else {
        EXPECT_EQ(Printers(), printers);
        EXPECT_NE(MachineTool({"reg", "query", data, "TrayLabels"}).out.find("Letter,A4"), std::string::npos);
    }

    const std::string source = (environment == "x64" ? "Win2003VISTA_x64" : "Win2KVISTA");
    const Seen now = Look(M(), held), aside = Look(M(), folder + "Old\\1\\" + c.file);
    EXPECT_TRUE(now.bytes == ReadFile(update / "MISC" / source / "PCL6" / c.file)) << "not the set's file";
    if (c.newerSet) {
        ASSERT_TRUE(now.bytes != before) << "the 4.20 set has the file of its own";
        EXPECT_FALSE(now.held);
        EXPECT_TRUE(aside.bytes == before) << "the held file is not kept in the Old folder";
        EXPECT_TRUE(aside.held);
    } else {
        EXPECT_TRUE(now.held);
        EXPECT_FALSE(fs::exists(M().Linux(folder + "Old")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeldDriverFileTest,
    ::testing::Values(
        HeldFileCase{"ResourceFile", "win7-x64", "ORDP6RES.DLL", false, true},
        HeldFileCase{"HelpFileBySameSet", "win7-x64", "ORDP6.HLP", false, false},
        HeldFileCase{"PortMonitorFileDriverDeleted", "win7-x64", "ORDPMON.DLL", true, true},
        HeldFileCase{"HelperLibraryBySameSet", "win7-x64", "OrdalPCL664.dll", false, false},
        HeldFileCase{"VersionFile", "win7-x64", "OrdalPCL6V3x64.ini", false, true},
        HeldFileCase{"ProfileBySameSet", "win7-x64", "OrdalRGB.icc", false, false},
        HeldFileCase{"X86ResourceFile", "vista-x86", "ORDP6RES.DLL", false, true}),
    [](const ::testing::TestParamInfo<HeldFileCase>& info) { return std::string(info.param.name); });

struct HeldProfileCase {
    const char* name;
    bool update;  // the sample installed first, then updated (SelectJob 3)
    int hours;    // the held profile's write time from the sample's
    bool usersFile = false;  // the user's own file of the name "OrdalRGBnew.icc" beside it
};

void PrintTo(const HeldProfileCase& c, std::ostream* out) { *out << c.name; }

class HeldProfileTest : public SiteLifeTest, public ::testing::WithParamInterface<HeldProfileCase> {};

// Another program holds the colour profile of the colour folder. An older one
// is replaced at the next restart, which the run asks for (the integrating
// installer is told 3, "restart needed"; an update asks for one anyway); one
// newer than the set's stays, and a first install asks no restart for it.
TEST_P(HeldProfileTest, AnOlderOneIsReplacedAtTheRestart) {
    const HeldProfileCase& c = GetParam();
    const fs::path medium = PlaceMedium(M());
    const std::string settings = ReadFile(medium / "Silent.ini");
    if (c.update) {
        ASSERT_EQ(Run(medium, settings, "install.log"), "0") << Log("install.log");
    }
    const std::string profile = std::string(kDrivers) + "color\\OrdalRGB.icc";
    const fs::path set = medium / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalRGB.icc";
    WriteFile(M().Linux(profile), "the profile another program has open");
    fs::last_write_time(M().Linux(profile), fs::last_write_time(set) + std::chrono::hours(c.hours));
    ASSERT_EQ(MachineTool({"lock", profile}).exitCode, 0);
    const std::string users = std::string(kDrivers) + "color\\OrdalRGBnew.icc";
    if (c.usersFile) WriteFile(M().Linux(users), "the user's own profile");

    EXPECT_EQ(Run(medium, settings + (c.update ? kUpdateOnly : ""), "setup.log"), "0") << Log("setup.log");
    const std::string log = Log("setup.log");
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    std::string report;
    for (const auto& e : host::ReadJournal())
        if (e.kind == "message" && e.text.find("msg=0x0401") != std::string::npos) report = e.text;
    const bool older = c.hours < 0;
    EXPECT_NE(report.find(older ? "wParam=3 lParam=0" : "wParam=2 lParam=0"), std::string::npos) << report;
    const std::string line = "The colour profile C:\\Windows\\system32\\spool\\drivers\\COLOR\\OrdalRGB.icc could not "
                             "be replaced while Windows runs (a program may hold it open); the driver set's copy "
                             "replaces it at the next restart.";
    EXPECT_EQ(log.find(line) != std::string::npos, older) << log;
    EXPECT_EQ(ReadFile(M().Linux(profile)), "the profile another program has open");
    if (c.usersFile) {
        EXPECT_EQ(ReadFile(M().Linux(users)), "the user's own profile");
    }

    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    if (older) {
        EXPECT_TRUE(ReadFile(M().Linux(profile)) == ReadFile(set)) << "the set's profile is not in place";
    } else {
        EXPECT_EQ(ReadFile(M().Linux(profile)), "the profile another program has open");
    }
    if (c.usersFile) {
        EXPECT_EQ(ReadFile(M().Linux(users)), "the user's own profile");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldProfileTest,
                         ::testing::Values(HeldProfileCase{"OlderOnAFirstInstall", false, -24 * 365},
                                           HeldProfileCase{"OlderOnAnUpdate", true, -24 * 365},
                                           HeldProfileCase{"NewerOnAFirstInstall", false, 24},
                                           HeldProfileCase{"OlderBesideTheUsersSecondName", false, -24 * 365, true}),
                         [](const ::testing::TestParamInfo<HeldProfileCase>& info) {
                             return std::string(info.param.name);
                         });

// The 4.10 update runs while another program holds the colour profile, so
// its copy waits for the restart; the program lets go, and the 4.20 update
// (a profile of its own, newer) puts its profile in at once: it asks for no
// restart for the profile, and after the restart the colour folder holds
// 4.20's profile, not 4.10's.
TEST_F(VersionTest, ANewerUpdateWithdrawsTheReplacementAnEarlierOneLeftForTheRestart) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    const fs::path built = sample / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalRGB.icc";
    for (const char* environment : {"Win2003VISTA_x64", "Win2KVISTA"}) {
        const fs::path file = newer / "MISC" / environment / "PCL6" / "OrdalRGB.icc";
        fs::remove(file);  // a link to the build's file
        WriteFile(file, "the 4.20 profile");
        fs::last_write_time(file, fs::last_write_time(built) + std::chrono::hours(24));
    }
    const std::string settings = ReadFile(sample / "Silent.ini");
    ASSERT_EQ(Run(sample, settings, "install.log"), "0") << Log("install.log");
    const std::string profile = std::string(kDrivers) + "color\\OrdalRGB.icc";
    WriteFile(M().Linux(profile), "the profile another program has open");
    fs::last_write_time(M().Linux(profile), fs::last_write_time(built) - std::chrono::hours(24 * 365));
    ASSERT_EQ(MachineTool({"lock", profile}).exitCode, 0);
    ASSERT_EQ(Run(sample, settings + kUpdateOnly, "update.log"), "0") << Log("update.log");
    ASSERT_NE(Log("update.log").find("replaces it at the next restart"), std::string::npos) << Log("update.log");
    ASSERT_EQ(MachineTool({"unlock", profile}).exitCode, 0);

    EXPECT_EQ(Run(newer, settings + kUpdateOnly, "newer.log"), "0") << Log("newer.log");
    EXPECT_EQ(Log("newer.log").find("replaces it at the next restart"), std::string::npos) << Log("newer.log");
    EXPECT_EQ(ReadFile(M().Linux(profile)), "the 4.20 profile");
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_EQ(ReadFile(M().Linux(profile)), "the 4.20 profile");
}

// ---- files other drivers share ----------------------------------------------------------------------

// Another maker's driver "Acme Office" lists ORDPMON.DLL too, at version
// 9.0.0.0, in the same version folder: the sample install keeps its file.
TEST_F(SiteLifeTest, AnotherDriversNewerFileOfTheSameNameIsKept) {
    const fs::path medium = PlaceMedium(M());
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("9.0.0.0", info.fileVersion));
    info.productVersion = info.fileVersion;
    info.strings = {{"FileVersion", "9.0.0.0"}, {"CompanyName", "Acme"}};
    const std::string acme = pegen::MakePe(info), shared = std::string(kDrivers) + "x64\\3\\ORDPMON.DLL";
    ASSERT_TRUE(pegen::WriteBytes(M().Linux(shared), acme));
    ASSERT_EQ(MachineTool({"driver", "add", "Acme Office", "--env", "x64", "--file", "ACMEDRV.DLL", "--file",
                           "ORDPMON.DLL"})
                  .exitCode,
              0);

    EXPECT_EQ(Run(medium, ReadFile(medium / "Silent.ini"), "setup.log"), "0") << Log("setup.log");
    EXPECT_EQ(LinesWith(Printers(), "driver=Ordal LP 1200 PCL6").size(), 2u) << Printers();
    EXPECT_TRUE(ReadFile(M().Linux(shared)) == acme) << "Acme Office's ORDPMON.DLL 9.0.0.0 is replaced";
    EXPECT_EQ(LinesWith(MachineTool({"drivers"}).out, "Acme Office").size(), 1u);
}

// "Ordal LP 1600 PCL6" at 4.20 is installed without a printer; then the
// sample set (4.10) installs a printer of LP 1200, whose driver files are the
// same files. With InsDrv.ini's UpdateNoQueueDriver=OFF (the sample's) no
// check looks at a driver no printer uses, but LP 1600, a model of the set
// newer than the set, lists files that state higher versions than the set's
// copies: LP 1200 at 4.10 would be registered over 4.20's files, or make them
// older, so the run stops before any change (message 46, error 19), naming
// the file and LP 1600, and no file goes older. With ON the run stops at the
// driver itself and changes nothing.
TEST_F(VersionTest, AnOlderSetLeavesTheNewerFilesOfAnotherModel) {
    const fs::path newer = PlaceMedium(M(), "New"), sample = PlaceMedium(M(), "Sample");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    ASSERT_EQ(Run(newer, std::string(kHead) + "[Printer Info]\r\nP1=Big,Ordal LP 1600 PCL6,LPT1:\r\n", "new.log"), "0")
        << Log("new.log");
    ASSERT_EQ(MachineTool({"printer", "delete", "Big"}).exitCode, 0);
    const std::string before = Snapshot();
    const std::string settings = std::string(kHead) + "[Printer Info]\r\nP1=Small,Ordal LP 1200 PCL6,LPT2:\r\n";
    // Every file of the version folder as the 4.20 set left it.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(M().Linux(kDrivers + std::string("x64\\3"))))
        if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
    ASSERT_GE(files.size(), 8u);

    fs::path insDrv = sample / "MISC" / "InsDrv.ini";
    ASSERT_NO_FATAL_FAILURE(ReplaceAll(insDrv, "UpdateNoQueueDriver=OFF", "UpdateNoQueueDriver=ON"));
    EXPECT_EQ(Run(sample, settings, "on.log"), "19") << Log("on.log");
    EXPECT_NE(Log("on.log").find("*** ERROR : The installed driver \"Ordal LP 1600 PCL6\" (Windows x64, version 4.20) is "
                                 "newer than this driver set's (version 4.10)"),
              std::string::npos)
        << Log("on.log");
    EXPECT_EQ(Snapshot(), before);

    ASSERT_NO_FATAL_FAILURE(ReplaceAll(insDrv, "UpdateNoQueueDriver=ON", "UpdateNoQueueDriver=OFF"));
    EXPECT_EQ(Run(sample, settings, "off.log"), "19") << Log("off.log");
    EXPECT_NE(Log("off.log").find("which the driver \"Ordal LP 1600 PCL6\" of this driver set lists, states version "
                                  "4.20.0.0, newer than this driver set's copy"),
              std::string::npos)
        << Log("off.log");
    EXPECT_EQ(Snapshot(), before);
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(ReadFile(M().Linux(kDrivers + std::string("x64\\3\\") + name)) == bytes) << name << " went older";
}

// ---- the port-monitor file of the system folder -------------------------------------------------

constexpr const char* kSystemMonitor = "C:\\Windows\\system32\\ORDPMON.DLL";

// A set installed without PrintUI (InsDrv.ini's UsePrintUI=0) puts its
// port-monitor file into the system folder as well, by the rule of the driver
// files: an older file never goes over a newer one, unless that one is the
// set's own earlier copy. Without a version resource the dates decide.
class MonitorFileTest : public VersionTest {
protected:
    void WithoutPrintUi(const fs::path& medium) {
        ReplaceAll(medium / "MISC" / "InsDrv.ini", "[Installer Info]\r\n", "[Installer Info]\r\nUsePrintUI=0\r\n");
    }
    std::string Monitor() { return ReadFile(M().Linux(kSystemMonitor)); }
};

// Another program's monitor file of the same name, whose version resource
// states a higher version than the set's, stays, though it is dated years
// before the set's; the trace log says why once, though each of the two
// printers' records looks at it. One that states no version gives way to the
// set's copy, whatever its date, with a line.
TEST_F(MonitorFileTest, AnotherProgramsNewerFileStays) {
    const fs::path medium = PlaceMedium(M());
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(medium));
    const fs::path set = medium / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL";
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("5.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "5.0.0.0"}, {"CompanyName", "Acme"}};
    const std::string program = pegen::MakePe(info);
    ASSERT_TRUE(pegen::WriteBytes(M().Linux(kSystemMonitor), program));
    fs::last_write_time(M().Linux(kSystemMonitor), fs::last_write_time(set) - std::chrono::hours(24 * 365 * 4));

    const std::string printers = std::string(kFrontDeskAlone) + "P2=Back Office,Ordal LP 1200 PCL6,LPT2:\r\n";
    EXPECT_EQ(Run(medium, kHead + printers, "setup.log"), "0") << Log("setup.log");
    std::string log = Log("setup.log");
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    EXPECT_TRUE(Monitor() == program) << "another program's newer monitor file is replaced";
    EXPECT_EQ(LinesWith(log, "Port monitor file \"C:\\Windows\\system32\\ORDPMON.DLL\" states version 5.0.0.0, newer "
                             "than the driver set's \"C:\\Program Files\\Ordal\\PrinterDriver\\Win2003VISTA_x64\\"
                             "ORDPMON.DLL\" (version 4.10.0.0); it is left as it is.")
                  .size(),
              1u)
        << log;

    WriteFile(M().Linux(kSystemMonitor), "another program's port monitor");
    fs::last_write_time(M().Linux(kSystemMonitor), fs::last_write_time(set) + std::chrono::hours(24 * 365 * 4));
    EXPECT_EQ(Run(medium, kHead + std::string(kUpdateOnly) + printers, "again.log"), "0") << Log("again.log");
    log = Log("again.log");
    EXPECT_TRUE(Monitor() == ReadFile(set)) << "the set's copy is not in place";
    EXPECT_EQ(LinesWith(log, "Port monitor file \"C:\\Windows\\system32\\ORDPMON.DLL\" states no version, the driver "
                             "set's").size(),
              1u)
        << log;
}

// The sample's own monitor file, without a version resource, installed there
// by the sample; then the 4.20 set whose files carry older dates updates the
// driver: its monitor file replaces the earlier one, as the driver's files do.
TEST_F(MonitorFileTest, TheSetsOwnEarlierFileIsReplacedWhateverTheDates) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    const fs::path own = sample / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL";
    fs::remove(own);  // a link to the build's file
    WriteFile(own, "the sample's port monitor");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(sample));
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(newer));
    ASSERT_EQ(Run(sample, std::string(kHead) + kFrontDeskAlone, "install.log"), "0") << Log("install.log");
    ASSERT_EQ(Monitor(), "the sample's port monitor");

    EXPECT_EQ(Run(newer, std::string(kHead) + kUpdateOnly + kFrontDeskAlone, "update.log"), "0") << Log("update.log");
    const std::string log = Log("update.log");
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    EXPECT_TRUE(Monitor() == ReadFile(newer / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL"))
        << "the system folder's monitor file is not the 4.20 set's";
    EXPECT_EQ(log.find("it is left as it is"), std::string::npos) << log;
    ExpectWhole(newer, "4.20", {kX64});
}

// ---- the restart's file moves ----------------------------------------------------------------------

constexpr const char* kColorProfile = "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGB.icc";
using PendingMoves = std::vector<std::pair<std::u16string, std::u16string>>;

// The sample without PrintUI installed; another program holds the system
// folder's monitor file while the sample runs again, so its copy waits for
// the restart; the program lets go, and the 4.20 update puts its 4.20 file
// in at once. After the restart the system folder holds 4.20's file, and no
// copy of the earlier run is left.
TEST_F(MonitorFileTest, ANewerUpdateWithdrawsTheCopyAnEarlierRunLeftForTheRestart) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(sample));
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(newer));
    ASSERT_EQ(Run(sample, std::string(kHead) + kFrontDeskAlone, "install.log"), "0") << Log("install.log");
    ASSERT_EQ(MachineTool({"lock", kSystemMonitor}).exitCode, 0);
    ASSERT_EQ(Run(sample, std::string(kHead) + kUpdateOnly + kFrontDeskAlone, "update.log"), "0") << Log("update.log");
    ASSERT_NE(Log("update.log").find("is in use; it is replaced at the next restart."), std::string::npos)
        << Log("update.log");
    ASSERT_EQ(MachineTool({"unlock", kSystemMonitor}).exitCode, 0);

    EXPECT_EQ(Run(newer, std::string(kHead) + kUpdateOnly + kFrontDeskAlone, "newer.log"), "0") << Log("newer.log");
    const std::string set = ReadFile(newer / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL");
    EXPECT_TRUE(Monitor() == set) << "the system folder's monitor file is not the 4.20 set's";
    for (const auto& [from, to] : host::PendingFileRenames())
        EXPECT_FALSE(host::EqualNoCase(to, u"\\??\\" + host::U16(kSystemMonitor))) << host::U8(from);
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_TRUE(Monitor() == set) << "the restart put the 4.10 monitor file back";
    for (const auto& entry : fs::directory_iterator(M().Linux("C:\\Windows\\system32")))
        EXPECT_EQ(entry.path().filename().string().find("ORDPMONnew"), std::string::npos) << entry.path();
}

// Another installer's move for the restart (its file, dated 2020, onto a
// file of the set's name), made before the sample install: the move and its
// file stay as they were, whether the set's file is placed at once or, held
// by a program, waits for the restart too; a copy the run makes never takes a
// name another program's move names; and where the set's file placed at once
// would be undone by that move, the set's copy follows it at the restart, so
// that the set's file is there after the restart.
struct OthersMoveCase {
    const char* name;
    const char* source;  // another program's file, moved at the restart
    const char* target;
    const char* held;    // a file of the set a program holds during the run, or ""
    bool withoutPrintUi = false;
    bool heldNewer = false;  // the held file is newer than the set's, which then waits for no restart
};

void PrintTo(const OthersMoveCase& c, std::ostream* out) { *out << c.name; }

class OthersRestartMoveTest : public MonitorFileTest, public ::testing::WithParamInterface<OthersMoveCase> {};

TEST_P(OthersRestartMoveTest, StaysAsItWas) {
    const OthersMoveCase& c = GetParam();
    const fs::path medium = PlaceMedium(M());
    if (c.withoutPrintUi) {
        ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(medium));
    }
    const auto in2020 = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 6);
    WriteFile(M().Linux(c.source), "another program's file");
    fs::last_write_time(M().Linux(c.source), in2020);
    if (*c.held) {
        WriteFile(M().Linux(c.held), "the file a program holds");
        const auto nextYear = fs::file_time_type::clock::now() + std::chrono::hours(24 * 365);
        fs::last_write_time(M().Linux(c.held), c.heldNewer ? nextYear : in2020);
        ASSERT_EQ(MachineTool({"lock", c.held}).exitCode, 0);
    }
    ASSERT_TRUE(host::AddPendingFileRename(host::U16(c.source), host::U16(c.target)));
    const PendingMoves others = host::PendingFileRenames();

    EXPECT_EQ(Run(medium, std::string(kHead) + kFrontDeskAlone, "setup.log"), "0") << Log("setup.log");
    EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
    EXPECT_EQ(ReadFile(M().Linux(c.source)), "another program's file");
    // Another program's move stays as it was; the run's own, for the held
    // file, names no file another program's move names.
    const PendingMoves now = host::PendingFileRenames();
    EXPECT_EQ(std::count(now.begin(), now.end(), others.front()), 1) << "another program's move is withdrawn";
    PendingMoves own;
    for (const auto& move : now)
        if (move != others.front() && !move.second.empty()) own.push_back(move);
    const bool undoesPlaced = !*c.held && std::string(c.target) == kColorProfile;
    ASSERT_EQ(own.size(), (*c.held && !c.heldNewer) || undoesPlaced ? 1u : 0u);
    // Only a move of the set's own is said to replace a held profile, and asks for the restart.
    EXPECT_EQ(Log("setup.log").find("the driver set's copy replaces it at the next restart") != std::string::npos,
              !own.empty() && std::string(c.held) == kColorProfile)
        << Log("setup.log");
    for (const auto& [from, to] : own) {
        EXPECT_TRUE(host::EqualNoCase(to, u"\\??\\" + host::U16(undoesPlaced ? c.target : c.held))) << host::U8(to);
        for (const std::u16string& named : {others.front().first, others.front().second})
            EXPECT_FALSE(host::EqualNoCase(from, named)) << host::U8(named);
    }
    if (undoesPlaced) {
        const std::string set = ReadFile(M().Linux(kColorProfile));
        ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
        EXPECT_TRUE(ReadFile(M().Linux(kColorProfile)) == set) << "another program's move undid the set's profile";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, OthersRestartMoveTest,
    ::testing::Values(
        OthersMoveCase{"ItsFileOntoTheProfile", "C:\\Acme\\OrdalRGB.icc", kColorProfile, ""},
        OthersMoveCase{"ItsCopyBesideTheProfile", "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGBnew.icc",
                       kColorProfile, ""},
        OthersMoveCase{"ItsFileOntoAHeldProfile", "C:\\Acme\\OrdalRGB.icc", kColorProfile, kColorProfile},
        OthersMoveCase{"ItsFileOntoANewerHeldProfile", "C:\\Acme\\OrdalRGB.icc", kColorProfile, kColorProfile, false,
                       true},
        OthersMoveCase{"OntoTheSpareNameOfAHeldProfile", "C:\\Acme\\OrdalRGB.icc",
                       "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalRGBnew.icc", kColorProfile},
        OthersMoveCase{"OntoTheSpareNameOfAHeldMonitorFile", "C:\\Acme\\ORDPMON.DLL",
                       "C:\\Windows\\system32\\ORDPMONnew.DLL", kSystemMonitor, true}),
    [](const ::testing::TestParamInfo<OthersMoveCase>& info) { return std::string(info.param.name); });

// ---- files another party lists or owns ---------------------------------------------------------

// Another party beside the set, one of its files of a name the set's driver
// has, in a relation to the set's file, and a kind of run. After the run: no
// file the party lists or owns went older or away; the set's driver is whole
// at one version (but for a file the party's driver lists that is newer by
// its version resource, which stays; a copy in the version folder that no
// driver but the set's lists is the set's) or the run stopped before any change, naming the
// file and whose it is; no printer is lost; and after an update the older set
// is refused. Two rows run on a machine installed before the installation
// kept its record of placed files (the record taken away after the first run).
enum class Party {
    MakersOtherLine,   // "Ordal LP 900 PCL6", the maker's, lists ORDPMON.DLL
    OtherProvider,     // "Ordal LP 1100 PCL6" of another provider lists ORDP6.GPD and the version file
    OtherMaker,        // "Acme Office" lists ORDPMON.DLL
    ProgramsMonitor,   // another program's ORDPMON.DLL in the system folder, its bytes in the version folder too
    SetsOtherModel,    // the set's own LP 1600 at 4.20, its printer since deleted
};
enum class Relation { NewerVersion, OlderVersion, NoneNewerDate, NoneOlderDate, EqualBytes };
enum class RunKind {
    Install,           // the party first, then the sample installs
    DatedOlderUpdate,  // the sample, the party, then the 4.20 set dated a year older (SelectJob 3)
    Repair,            // the sample, the party, then the sample again (SelectJob 3)
    OlderSet,          // the 4.20 set (dated a year older), the party, then the sample
    DeleteDriver,      // the sample, the party, then the sample with SelectJob 2 and DeleteDriver 1
};

struct PartyCase {
    const char* name;
    Party party;
    Relation relation;
    RunKind run;
    bool refused;  // the last run stops before any change
    bool dateOnly = false;  // the sets' INFs carry a DriverVer without a version part
    bool beforeTheRecord = false;  // the machine was installed before the installation kept its record
};

void PrintTo(const PartyCase& c, std::ostream* out) { *out << c.name; }

class OtherPartyTest : public MonitorFileTest, public ::testing::WithParamInterface<PartyCase> {
protected:
    // The party's files, where they lie on the machine.
    std::vector<std::string> PartyFiles() const {
        switch (GetParam().party) {
            case Party::MakersOtherLine:
            case Party::OtherMaker: return {std::string(kDrivers) + "x64\\3\\ORDPMON.DLL"};
            case Party::OtherProvider:
                return {std::string(kDrivers) + "x64\\3\\ORDP6.GPD",
                        std::string(kDrivers) + "x64\\3\\OrdalPCL6V3x64.ini"};
            case Party::ProgramsMonitor: return {kSystemMonitor};
            case Party::SetsOtherModel:
                return {std::string(kDrivers) + "x64\\3\\ORDP6DRV.DLL", std::string(kDrivers) + "x64\\3\\ORDP616.GPD",
                        std::string(kDrivers) + "x64\\3\\ORDP6.GPD"};
        }
        return {};
    }
    const char* PartyName() const {
        switch (GetParam().party) {
            case Party::MakersOtherLine: return "Ordal LP 900 PCL6";
            case Party::OtherProvider: return "Ordal LP 1100 PCL6";
            case Party::OtherMaker: return "Acme Office";
            case Party::ProgramsMonitor: return "another program";
            case Party::SetsOtherModel: return "Ordal LP 1600 PCL6";
        }
        return "";
    }
    // Puts the party on the machine: its files in the case's relation to the
    // set's file of the name (on `set`'s medium), and its driver.
    void PlaceParty(const fs::path& set) {
        const PartyCase& c = GetParam();
        if (c.party == Party::SetsOtherModel) return;  // the earlier install made it
        const fs::path folder = set / "MISC" / "Win2003VISTA_x64" / "PCL6";
        std::vector<std::string> copies = PartyFiles();
        if (c.party == Party::ProgramsMonitor) copies.push_back(std::string(kDrivers) + "x64\\3\\ORDPMON.DLL");
        for (const std::string& path : copies) {
            const std::string name = path.substr(path.rfind('\\') + 1);
            const fs::path own = folder / name, at = M().Linux(path);
            fs::create_directories(at.parent_path());
            if (fs::exists(at)) fs::remove(at);
            if (c.party == Party::ProgramsMonitor && path != copies.front()) {
                fs::copy_file(M().Linux(copies.front()), at);  // the same bytes in the version folder
                continue;
            }
            if (c.relation == Relation::NewerVersion || c.relation == Relation::OlderVersion) {
                pegen::VersionInfo info;
                const std::string version = c.relation == Relation::NewerVersion ? "5.0.0.0" : "1.0.0.0";
                ASSERT_TRUE(pegen::ParseVersion(version, info.fileVersion));
                info.productVersion = info.fileVersion;
                info.strings = {{"FileVersion", version}, {"CompanyName", PartyName()}};
                ASSERT_TRUE(pegen::WriteBytes(at, pegen::MakePe(info)));
                fs::last_write_time(at, fs::last_write_time(own) - std::chrono::hours(24 * 365 * 3));
                placed_[path] = ReadFile(at);
            } else if (c.relation == Relation::EqualBytes) {
                fs::copy_file(own, at);
            } else {
                WriteFile(at, std::string(PartyName()) + "'s own " + name);
                const int hours = c.relation == Relation::NoneNewerDate ? 24 * 365 * 3 : -24 * 365 * 3;
                fs::last_write_time(at, fs::last_write_time(own) + std::chrono::hours(hours));
            }
        }
        if (c.party == Party::ProgramsMonitor) return;
        std::vector<std::string> add{"driver", "add", PartyName(), "--env", "x64", "--file", "OTHERDRV.DLL"};
        for (const std::string& path : copies) add.insert(add.end(), {"--file", path.substr(path.rfind('\\') + 1)});
        ASSERT_EQ(MachineTool(add).exitCode, 0);
        const std::string key = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\"
                                "Version-3\\" + std::string(PartyName());
        if (c.party == Party::OtherProvider) {
            ASSERT_EQ(MachineTool({"reg", "set", key, "Provider", "REG_SZ", "Acme Print"}).exitCode, 0);
        } else if (c.party == Party::OtherMaker) {
            for (const char* value : {"Manufacturer", "Provider"})
                ASSERT_EQ(MachineTool({"reg", "set", key, value, "REG_SZ", "Acme"}).exitCode, 0);
        }
    }
    // The party's files as they are now.
    std::vector<std::string> PartyBytes() {
        std::vector<std::string> bytes;
        for (const std::string& path : PartyFiles()) bytes.push_back(ReadFile(M().Linux(path)));
        return bytes;
    }
    std::map<std::string, std::string> placed_;  // the files the party placed, newer by version, by path
    // The set's driver of `medium` in the x64 version folder is whole, but for
    // a file the party placed newer by its version resource, which stays.
    void ExpectWholeButNewer(const fs::path& medium) {
        for (const auto& entry : fs::directory_iterator(medium / "MISC" / "Win2003VISTA_x64" / "PCL6")) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".inf" || entry.path().extension() == ".cat" || name == "ORDP616.GPD")
                continue;
            const std::string path = std::string(kDrivers) + "x64\\3\\" + name;
            const std::string now = ReadFile(M().Linux(path));
            const auto kept = placed_.find(path);
            if (kept != placed_.end() && GetParam().relation == Relation::NewerVersion && now == kept->second) continue;
            EXPECT_TRUE(now == ReadFile(entry.path())) << name << " is not the set's";
        }
    }
};

TEST_P(OtherPartyTest, NoFileGoesOlderAndTheDriverIsWholeOrNothingChanges) {
    const PartyCase& c = GetParam();
    const fs::path sample = PlaceMedium(M(), "Sample");
    fs::path newer;
    const bool withNewer = c.run == RunKind::DatedOlderUpdate || c.run == RunKind::OlderSet;
    if (withNewer) {
        newer = PlaceMedium(M(), "New");
        ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    }
    for (const fs::path& medium : {sample, newer}) {
        if (medium.empty()) continue;
        if (c.party == Party::ProgramsMonitor) {
            ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(medium));
        }
        if (c.dateOnly) {
            const fs::path inf = medium / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalP6.inf";
            const std::string version = medium == newer ? "4.20.0.0" : "4.10.0.0";
            const std::string date = medium == newer ? "04/01/2011" : "04/01/2010";
            ASSERT_NO_FATAL_FAILURE(ReplaceAll(inf, "DriverVer=04/01/2010," + version, "DriverVer=" + date));
        }
    }
    const std::string printers = std::string(kHead) + kFrontDeskAlone;
    const std::string big = std::string(kHead) + "[Printer Info]\r\nP1=Big,Ordal LP 1600 PCL6,LPT2:\r\n";
    // What the machine holds before the run the case is about.
    switch (c.run) {
        case RunKind::Install: ASSERT_NO_FATAL_FAILURE(PlaceParty(sample)); break;
        case RunKind::OlderSet:
            ASSERT_EQ(Run(newer, c.party == Party::SetsOtherModel ? big : printers, "first.log"), "0")
                << Log("first.log");
            if (c.party == Party::SetsOtherModel) {
                ASSERT_EQ(MachineTool({"printer", "delete", "Big"}).exitCode, 0);
            }
            ASSERT_NO_FATAL_FAILURE(PlaceParty(newer));
            break;
        default:
            ASSERT_EQ(Run(sample, c.party == Party::SetsOtherModel ? printers + "P2=Big,Ordal LP 1600 PCL6,LPT2:\r\n"
                                                                   : printers,
                          "first.log"),
                      "0")
                << Log("first.log");
            ASSERT_NO_FATAL_FAILURE(PlaceParty(sample));
    }
    if (c.beforeTheRecord) {
        // What the version before the record did not keep (today's keeps none either).
        MachineTool({"reg", "delete", "HKLM\\SOFTWARE\\Ordal\\ORDAL_PCL6\\PlacedFiles"});
    }
    const std::vector<std::string> party = PartyBytes();
    const std::string before = Snapshot(), listed = Printers(), monitor = Monitor();

    std::string settings = printers;
    if (c.run == RunKind::DatedOlderUpdate || c.run == RunKind::Repair)
        settings = kHead + std::string(kUpdateOnly) + kFrontDeskAlone;
    if (c.run == RunKind::DeleteDriver) settings = std::string(kHead) + kDeleteDriverAndAdd;
    if (c.run == RunKind::OlderSet && c.party == Party::SetsOtherModel)
        settings = std::string(kHead) + "[Printer Info]\r\nP1=Small,Ordal LP 1200 PCL6,LPT1:\r\n";
    const fs::path medium = c.run == RunKind::DatedOlderUpdate ? newer : sample;
    const std::string result = Run(medium, settings, "run.log");
    const std::string log = Log("run.log");

    // No file the party lists or owns went older or away.
    const std::vector<std::string> now = PartyBytes();
    for (size_t i = 0; i < party.size(); ++i) {
        SCOPED_TRACE(PartyFiles()[i]);
        EXPECT_FALSE(now[i].empty()) << "the party's file went away";
        // An older file may go newer; one that states no version gives way to the set's copy.
        if (c.relation != Relation::NewerVersion) continue;
        EXPECT_TRUE(now[i] == party[i]) << "the party's file was replaced by an older set's or one not newer\n" << log;
    }
    if (c.refused) {
        EXPECT_EQ(result, "19") << log;
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Printers(), listed);
        EXPECT_NE(log.find(PartyName()), std::string::npos) << log;
        return;
    }
    EXPECT_EQ(result, "0") << log;
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    ExpectWholeButNewer(medium);
    if (c.party == Party::ProgramsMonitor && c.relation == Relation::NewerVersion) {
        EXPECT_TRUE(Monitor() == monitor) << "another program's newer monitor file is replaced";
        // Its copy in the version folder, which no driver but the set's lists, is the set's now.
        const std::string copy = std::string(kDrivers) + "x64\\3\\ORDPMON.DLL";
        EXPECT_TRUE(ReadFile(M().Linux(copy)) == ReadFile(medium / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL"))
            << "its newer copy in the version folder, which only the set's driver lists, stays";
    }
    if (c.run == RunKind::DeleteDriver) {
        EXPECT_EQ(LinesWith(Printers(), "Reception\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
    } else {
        EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
    }
    if (c.run != RunKind::DatedOlderUpdate) return;
    // The older set after the update is refused and changes nothing.
    const std::string updated = Snapshot();
    EXPECT_EQ(Run(sample, kHead + std::string(kUpdateOnly) + kFrontDeskAlone, "again.log"), "19") << Log("again.log");
    EXPECT_EQ(Snapshot(), updated);
}

INSTANTIATE_TEST_SUITE_P(
    Parties, OtherPartyTest,
    ::testing::Values(
        PartyCase{"MakersOtherLineNewerByVersionUpdate", Party::MakersOtherLine, Relation::NewerVersion,
                  RunKind::DatedOlderUpdate, false},
        PartyCase{"MakersOtherLineOlderByVersionUpdate", Party::MakersOtherLine, Relation::OlderVersion,
                  RunKind::DatedOlderUpdate, false},
        PartyCase{"OtherProviderEqualBytesUpdate", Party::OtherProvider, Relation::EqualBytes,
                  RunKind::DatedOlderUpdate, false},
        PartyCase{"OtherProviderNewerDateInstall", Party::OtherProvider, Relation::NoneNewerDate, RunKind::Install,
                  false},
        PartyCase{"OtherProviderOlderDateInstall", Party::OtherProvider, Relation::NoneOlderDate, RunKind::Install,
                  false},
        PartyCase{"OtherProviderOlderDateRepair", Party::OtherProvider, Relation::NoneOlderDate, RunKind::Repair,
                  false},
        PartyCase{"OtherMakerNewerByVersionDeleteDriver", Party::OtherMaker, Relation::NewerVersion,
                  RunKind::DeleteDriver, false},
        PartyCase{"OtherMakerNewerByVersionUpdate", Party::OtherMaker, Relation::NewerVersion,
                  RunKind::DatedOlderUpdate, false},
        PartyCase{"ProgramsMonitorNewerByVersionRepair", Party::ProgramsMonitor, Relation::NewerVersion,
                  RunKind::Repair, false},
        PartyCase{"ProgramsMonitorNewerByVersionUpdate", Party::ProgramsMonitor, Relation::NewerVersion,
                  RunKind::DatedOlderUpdate, false},
        PartyCase{"ProgramsMonitorNewerDateUpdate", Party::ProgramsMonitor, Relation::NoneNewerDate,
                  RunKind::DatedOlderUpdate, false},
        PartyCase{"SetsOtherModelOlderSet", Party::SetsOtherModel, Relation::NewerVersion, RunKind::OlderSet, true},
        PartyCase{"SetsOtherModelOlderDateOnlySet", Party::SetsOtherModel, Relation::NewerVersion, RunKind::OlderSet,
                  true, true},
        PartyCase{"SetsOtherModelUpdateBeforeTheRecord", Party::SetsOtherModel, Relation::EqualBytes,
                  RunKind::DatedOlderUpdate, false, false, true},
        PartyCase{"SetsOtherModelOlderSetBeforeTheRecord", Party::SetsOtherModel, Relation::NewerVersion,
                  RunKind::OlderSet, true, false, true}),
    [](const ::testing::TestParamInfo<PartyCase>& info) { return std::string(info.param.name); });

// ---- driver files missing from the medium ---------------------------------------------------------

// Driver files of a PCL6 folder that a medium lacks: one of them, or every
// driver library (of the x64 folder); or the folder that leaves the medium
// while its files are copied (a stick pulled, a share dropped), at the copy of
// one of them (the x86 folder's, which the run copies first).
struct MissingCase {
    const char* name;
    std::vector<std::string> files;  // taken out before the run
    const char* leavesAt = "";       // the folder leaves at the copy of this file
    const char* environment = "Windows x64";
    const char* staged = "Win2003VISTA_X64";  // the folder the run stages the driver in
    const char* source = "Win2003VISTA_x64";  // the medium's folder
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

const MissingCase kMissing[] = {
    {"OneFile", {"ORDP6UI.DLL"}},
    {"EveryLibrary", {"ORDP6DRV.DLL", "ORDP6UI.DLL", "ORDP6RES.DLL", "ORDPMON.DLL"}},
    {"FolderLeaves", {}, "ORDP6UI.DLL", "Windows NT x86", "Win2KVISTA", "Win2KVISTA"},
};

constexpr const char* kRestoreList = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini";
constexpr const char* kResume = "[Restore Info]\r\nRestoreMode=Yes\r\n";
constexpr const char* kLibraries[] = {"ORDP6DRV.DLL", "ORDP6UI.DLL", "ORDP6RES.DLL", "ORDPMON.DLL"};

class MissingFileTest : public VersionTest, public ::testing::WithParamInterface<MissingCase> {
protected:
    // The 4.20 set, with the case's files taken out of it (kept aside, to put
    // back), or its folder set to leave during the run's copy.
    fs::path Medium() {
        const fs::path newer = PlaceMedium(M(), "New");
        EXPECT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
        for (const std::string& file : GetParam().files) fs::rename(Folder(newer) / file, M().Folder() / file);
        if (*GetParam().leavesAt) {
            EXPECT_EQ(MachineTool({"disk", "leaves-at", GetParam().leavesAt}).exitCode, 0);
        }
        return newer;
    }
    void PutBack(const fs::path& medium) {
        for (const std::string& file : GetParam().files) fs::rename(M().Folder() / file, Folder(medium) / file);
        if (*GetParam().leavesAt) fs::rename(Folder(medium).string() + ".gone", Folder(medium));
    }
    // The failure names each missing file, where it was looked for and why
    // the medium did not give it.
    void ExpectNamed(const std::string& log) {
        const MissingCase& c = GetParam();
        const bool leaves = *c.leavesAt;
        // A folder that leaves during the staging copy stops it there: the
        // file the copy stopped at, and the folder it was copied from.
        if (leaves) {
            EXPECT_NE(log.find("*** ERROR : The file " + std::string(c.leavesAt) +
                               " of the driver \"Ordal LP 1200 PCL6\" is not found in D:\\New\\MISC\\" + c.source +
                               "\\PCL6: The system cannot find the path specified."),
                      std::string::npos)
                << log;
        }
        for (const std::string& file : c.files)
            EXPECT_NE(log.find("*** ERROR : The file " + file + " of the driver \"Ordal LP 1200 PCL6\" (" +
                               c.environment + ") is not found in C:\\Program Files\\Ordal\\PrinterDriver\\" +
                               c.staged +
                               ": The system cannot find the file specified. The medium does not hold it either, in "
                               "D:\\New\\MISC\\" +
                               c.source + "\\PCL6: The system cannot find the " + (leaves ? "path" : "file") +
                               " specified."),
                      std::string::npos)
                << file << "\n" << log;
        EXPECT_NE(log.find("Setup ended with a failure."), std::string::npos) << log;
        EXPECT_EQ(log.find("Setup completed successfully."), std::string::npos) << log;
    }
    // No environment's driver is registered at 4.20 while a file of it is
    // still the one of 4.10 (the `current` medium's).
    void ExpectNoneHalfOld(const fs::path& current) {
        for (const auto& [environment, folder, source] :
             {std::tuple{"Windows x64", "x64", "Win2003VISTA_x64"}, std::tuple{"Windows NT x86", "W32X86", "Win2KVISTA"}}) {
            if (Driver(environment, folder).registered.find("0000000014000400") == std::string::npos) continue;
            for (const char* file : kLibraries)
                EXPECT_FALSE(ReadFile(M().Linux(std::string(kDrivers) + folder + "\\3\\" + file)) ==
                             ReadFile(current / "MISC" / source / "PCL6" / file))
                    << environment << " is registered at 4.20 with " << file << " of 4.10";
        }
    }
    fs::path Folder(const fs::path& medium) { return medium / "MISC" / GetParam().source / "PCL6"; }
};

// 4.10 installed, then the 4.20 set updates it (SelectJob 3, RestoreMode=Yes)
// from a medium that lacks driver files: no success with a driver half old
// and half new, but error 60 naming each file, and the restore data kept (a
// folder that leaves stops the run at the staging, before any change); the
// run that resumes it with the files back leaves the driver whole at 4.20.
TEST_P(MissingFileTest, AnUpdateFailsAndTheResumedRunFinishesIt) {
    const fs::path current = PlaceMedium(M(), "Current");
    ASSERT_EQ(Run(current, std::string(kHead) + kFrontDesk, "old.log"), "0") << Log("old.log");
    const fs::path newer = Medium();
    const std::string settings = std::string(kHead) + kUpdateOnly + kFrontDesk + kResume;

    EXPECT_EQ(Run(newer, settings, "update.log"), "60") << Log("update.log");
    ExpectNamed(Log("update.log"));
    ExpectNoneHalfOld(current);
    // A folder that leaves during the staging stops the run before it changed anything: nothing to restore.
    EXPECT_EQ(fs::exists(M().Linux(kRestoreList)), !*GetParam().leavesAt);

    PutBack(newer);
    EXPECT_EQ(Run(newer, settings, "resumed.log"), "0") << Log("resumed.log");
    ExpectWhole(newer, "4.20");
    for (const auto& [folder, source] : {std::pair{"x64", "Win2003VISTA_x64"}, std::pair{"W32X86", "Win2KVISTA"}})
        for (const char* file : kLibraries)
            EXPECT_TRUE(ReadFile(M().Linux(std::string(kDrivers) + folder + "\\3\\" + file)) ==
                        ReadFile(newer / "MISC" / source / "PCL6" / file))
                << folder << " " << file << " is not the set's";
    EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tshare=FRONT\tdefault").size(),
              1u)
        << Printers();
    EXPECT_FALSE(fs::exists(M().Linux(kRestoreList)));
}

// The same medium on a fresh machine: error 60 and each file named. The
// printer is made with the running environment's driver, before the
// additional x86 driver: without the x64 files there is none, and none
// either when a folder left during the staging, which stops the run before
// anything is installed.
TEST_P(MissingFileTest, AFreshInstallFails) {
    EXPECT_EQ(Run(Medium(), std::string(kHead) + kFrontDesk, "setup.log"), "60") << Log("setup.log");
    ExpectNamed(Log("setup.log"));
    const bool none = std::string(GetParam().environment) == "Windows x64" || *GetParam().leavesAt;
    EXPECT_EQ(LinesWith(Printers(), "Front Desk").empty(), none) << Printers();
}

INSTANTIATE_TEST_SUITE_P(Files, MissingFileTest, ::testing::ValuesIn(kMissing),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

// ---- a driver file made read-only -------------------------------------------------------------------

// The sample installed, then an administrator (or a hardening tool) makes
// the driver's help file read-only, and the 4.20 set updates the driver: its
// printers made again (SelectJob 3), also as a run that asks to resume
// (RestoreMode=Yes), or removed with the driver and a printer of its own made
// (SelectJob 2, DeleteDriver 1). The file is the set's own: the update makes
// it writable and replaces it, and no printer is lost to the file.
struct ReadOnlyCase {
    const char* name;
    const char* job;  // after the head and the update's [SelectJob]
    bool deleteDriver;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

class ReadOnlyDriverFileTest : public VersionTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyDriverFileTest, CostsNoPrinter) {
    const ReadOnlyCase& c = GetParam();
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    ASSERT_EQ(Run(sample, std::string(kHead) + kFrontDesk, "install.log"), "0") << Log("install.log");
    const std::string printers = Printers();
    const std::string help = std::string(kDrivers) + "x64\\3\\ORDP6.HLP";
    ASSERT_TRUE(SetFileAttributesW(host::U16(help).c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(Run(newer, std::string(kHead) + c.job, "update.log"), "0") << Log("update.log");
    const std::string log = Log("update.log");
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    if (c.deleteDriver) {
        EXPECT_EQ(LinesWith(Printers(), "Reception\tdriver=Ordal LP 1200 PCL6\tport=LPT1:\tdefault").size(), 1u)
            << Printers();
        ExpectWhole(newer, "4.20", {kX64});
    } else {
        EXPECT_EQ(Printers(), printers);
        ExpectWhole(newer, "4.20");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReadOnlyDriverFileTest,
    ::testing::Values(ReadOnlyCase{"Plain", "[SelectJob]\r\nSelectJob=3\r\n[Printer Info]\r\n"
                                            "P1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*,FRONT,8\r\n", false},
                      ReadOnlyCase{"Resuming", "[SelectJob]\r\nSelectJob=3\r\n[Printer Info]\r\n"
                                               "P1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*,FRONT,8\r\n"
                                               "[Restore Info]\r\nRestoreMode=Yes\r\n", false},
                      ReadOnlyCase{"DriverDeleted", kDeleteDriverAndAdd, true}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

// ---- an add-in its own installer put on --------------------------------------------------------------

// Two printers of the driver, on LPT1: (the default) and LPT2:.
constexpr const char* kTwoPrinters =
    "[Printer Info]\r\nP1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\nP2=Back Office,Ordal LP 1200 PCL6,LPT2:\r\n";
constexpr const char* kX64Driver =
    "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Ordal LP 1200 PCL6";

// The maker's add-in "Ordal Booklet" at a version: the file that announces
// it, its library (with that version) and its data file, by name.
std::vector<std::pair<std::string, std::string>> Booklet(const std::string& version) {
    pegen::VersionInfo info;
    pegen::ParseVersion(version, info.fileVersion);
    info.productVersion = info.fileVersion;
    info.strings = {{"FileVersion", version}, {"ProductVersion", version}, {"CompanyName", "Ordal"}};
    return {{"ORDBOOK.CPI", "[Add-Ins]\r\nProductName=Ordal Booklet\r\nVersion=" + version +
                                "\r\nDependentFiles=ORDBOOK.DLL,ORDBOOK.DAT\r\n"},
            {"ORDBOOK.DLL", pegen::MakePe(info)},
            {"ORDBOOK.DAT", "[Booklets]\r\nMadeBy=" + version + "\r\n"}};
}

// The sample set has installed two printers, and a year ago the add-in's own
// installer put add-in 1.0 on: its files in the x64 driver's version folder,
// appended to the driver's "Dependent Files", and its setting on both
// printers. The set at 4.20 (add-ins carried over, InsDrv.ini's AddinCheck=1)
// updates the driver.
class AddinSiteTest : public VersionTest {
protected:
    void SetUp() override {
        VersionTest::SetUp();
        const fs::path sample = PlaceMedium(M(), "Sample");
        newer_ = PlaceMedium(M(), "New");
        ASSERT_NO_FATAL_FAILURE(MakeVersion(newer_, "4.20", 24));
        ASSERT_NO_FATAL_FAILURE(
            ReplaceAll(newer_ / "MISC" / "InsDrv.ini", "[Installer Info]\r\n", "[Installer Info]\r\nAddinCheck=1\r\n"));
        ASSERT_EQ(Run(sample, std::string(kHead) + kTwoPrinters, "install.log"), "0") << Log("install.log");
        ASSERT_NO_FATAL_FAILURE(InstallBooklet());
    }

    // What the add-in's installer does, dated a year back.
    void InstallBooklet() {
        const fs::path folder = M().Linux(kDrivers + std::string("x64\\3"));
        const auto installed = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        for (const auto& [name, bytes] : Booklet("1.0.0.0")) {
            ASSERT_TRUE(pegen::WriteBytes(folder / name, bytes));
            fs::last_write_time(folder / name, installed);
        }
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, host::U16(kX64Driver).c_str(), 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        std::vector<BYTE> data(65536);
        DWORD size = static_cast<DWORD>(data.size()), type = 0;
        ASSERT_EQ(RegQueryValueExW(key, u"Dependent Files", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        std::u16string list(reinterpret_cast<const char16_t*>(data.data()), size / 2);
        list.resize(list.find(std::u16string(2, u'\0')) + 1);  // the strings, each with its end
        for (const char16_t* name : {u"ORDBOOK.CPI", u"ORDBOOK.DLL", u"ORDBOOK.DAT"})
            list.append(name).push_back(u'\0');
        list.push_back(u'\0');
        ASSERT_EQ(RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                                 static_cast<DWORD>(list.size() * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        for (const char* printer : {"Front Desk", "Back Office"})
            ASSERT_EQ(MachineTool({"reg", "set", std::string(kPrintersKey) + printer + "\\PrinterDriverData",
                                   "ADDIN_Mode", "REG_SZ", "booklet"})
                          .exitCode,
                      0);
    }
    // The 4.20 set brings add-in 2.0 itself: its x64 INF copies the add-in's
    // files, the library dated two years back (older than the site's 1.0 by
    // date, newer by version).
    void ShipBooklet() {
        const fs::path folder = newer_ / "MISC" / "Win2003VISTA_x64" / "PCL6";
        for (const auto& [name, bytes] : Booklet("2.0.0.0")) ASSERT_TRUE(pegen::WriteBytes(folder / name, bytes));
        fs::last_write_time(folder / "ORDBOOK.DLL", fs::file_time_type::clock::now() - std::chrono::hours(24 * 730));
        ASSERT_TRUE(EditMediumFile(
            folder / "OrdalP6.inf",
            {{"[ORDP6_FILES]\r\n", "[ORDP6_FILES]\r\nORDBOOK.CPI\r\nORDBOOK.DLL\r\nORDBOOK.DAT\r\n"},
             {"[SourceDisksFiles]\r\n", "[SourceDisksFiles]\r\nORDBOOK.CPI=1\r\nORDBOOK.DLL=1\r\nORDBOOK.DAT=1\r\n"}}));
    }
    // The add-in as the update leaves it: the files of `version` (its data
    // file holding `data` when that is given), each listed in the x64
    // driver's "Dependent Files".
    void ExpectBooklet(const std::string& version, const std::string& data = "") {
        EXPECT_TRUE(Driver("Windows x64", "x64").library ==
                    ReadFile(newer_ / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDP6DRV.DLL"))
            << "the driver library is not the 4.20 set's";
        const std::vector<std::string> x64 = LinesWith(MachineTool({"drivers"}).out, "Windows x64");
        ASSERT_EQ(x64.size(), 1u);
        for (auto [name, bytes] : Booklet(version)) {
            if (name == "ORDBOOK.DAT" && !data.empty()) bytes = data;
            EXPECT_TRUE(ReadFile(M().Linux(kDrivers + std::string("x64\\3\\") + name)) == bytes)
                << name << " is not the one of add-in " << version;
            EXPECT_NE(x64[0].find("+" + name), std::string::npos) << name << " is not listed: " << x64[0];
        }
    }
    // The add-in's setting of both printers, made again by an update.
    void ExpectBookletSettings() {
        for (const char* printer : {"Front Desk", "Back Office"})
            EXPECT_NE(MachineTool({"reg", "query", std::string(kPrintersKey) + printer + "\\PrinterDriverData",
                                   "ADDIN_Mode"})
                          .out.find("booklet"),
                      std::string::npos)
                << printer;
    }
    fs::path newer_;
};

struct AddinUpdateCase {
    const char* name;
    bool ships;         // the 4.20 set ships add-in 2.0
    bool deleteDriver;  // SelectJob 2 with DeleteDriver 1 and a printer of its own, else SelectJob 3
};

void PrintTo(const AddinUpdateCase& c, std::ostream* out) { *out << c.name; }

// The set that ships add-in 2.0 keeps its own files (its library is the
// newer by version, its other files by date); the set without an add-in
// carries the site's 1.0 over. An update of the driver (SelectJob 3) removes
// no add-in file, so nothing is put back; one that removes the driver first
// (SelectJob 2, DeleteDriver 1) has the saved copies put back where the set
// brought none. The trace log says which.
class AddinUpdateTest : public AddinSiteTest, public ::testing::WithParamInterface<AddinUpdateCase> {};

TEST_P(AddinUpdateTest, TheNewerAddinIsKept) {
    const AddinUpdateCase& c = GetParam();
    if (c.ships) {
        ASSERT_NO_FATAL_FAILURE(ShipBooklet());
    }
    const std::string job = c.deleteDriver ? std::string(kHead) + kDeleteDriverAndAdd
                                           : std::string(kHead) + kUpdateOnly + kTwoPrinters;
    EXPECT_EQ(Run(newer_, job, "update.log"), "0") << Log("update.log");
    const std::string log = Log("update.log");
    EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
    ExpectBooklet(c.ships ? "2.0.0.0" : "1.0.0.0");
    if (c.deleteDriver) {
        EXPECT_EQ(LinesWith(Printers(), "driver=Ordal").size(), 1u) << Printers();
    } else {
        ExpectBookletSettings();
    }
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    const bool putBack = c.deleteDriver && !c.ships;
    EXPECT_EQ(log.find("The saved copies of the add-in files of Ordal LP 1200 PCL6 are put back into " + folder +
                       ": ORDBOOK.DLL, ORDBOOK.DAT, ORDBOOK.CPI.") != std::string::npos,
              putBack)
        << log;
    EXPECT_EQ(log.find("The add-in files of Ordal LP 1200 PCL6 in " + folder +
                       " are left as they are, each as new as its saved copy or newer: ORDBOOK.DLL, ORDBOOK.DAT, "
                       "ORDBOOK.CPI.") != std::string::npos,
              !putBack)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Sets, AddinUpdateTest,
                         ::testing::Values(AddinUpdateCase{"ShippingAddin2", true, false},
                                           AddinUpdateCase{"WithoutAnAddin", false, false},
                                           AddinUpdateCase{"ShippingAddin2DriverDeleted", true, true},
                                           AddinUpdateCase{"WithoutAnAddinDriverDeleted", false, true}),
                         [](const ::testing::TestParamInfo<AddinUpdateCase>& info) {
                             return std::string(info.param.name);
                         });

struct KillPoint {
    const char* name;
    const char* at;  // a text of the spooler's journal or of the trace log (HOST_KILL_AT)
};

void PrintTo(const KillPoint& k, std::ostream* out) { *out << k.name; }

// The update killed once it has saved the add-in's files (as the new driver
// is added, or a printer made again with it), the user's program then writes
// the add-in's data file, and the same update run again (RestoreMode=Yes): it
// completes the killed one, the add-in is whole and the user's text stays.
class KilledAddinUpdateTest : public AddinSiteTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledAddinUpdateTest, TheUsersDataStays) {
    const std::string settings =
        std::string(kHead) + kUpdateOnly + kTwoPrinters + "[Restore Info]\r\nRestoreMode=Yes\r\n";
    WriteFile(M().Linux("C:\\Settings.ini"), settings);
    const RunResult killed = testsupport::Run(
        {(newer_ / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Settings.ini", "/LOG", "C:\\killed.log"},
        {{"HOST_KILL_AT", GetParam().at}});
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err << Log("killed.log");
    const fs::path data = M().Linux(kDrivers + std::string("x64\\3\\ORDBOOK.DAT"));
    ASSERT_TRUE(fs::exists(data));
    WriteFile(data, "[Booklets]\r\nMadeBy=the user\r\n");

    EXPECT_EQ(Run(newer_, settings, "again.log"), "0") << Log("again.log");
    EXPECT_NE(Log("again.log").find("Setup completed successfully."), std::string::npos) << Log("again.log");
    ExpectBooklet("1.0.0.0", "[Booklets]\r\nMadeBy=the user\r\n");
    ExpectBookletSettings();
    EXPECT_EQ(LinesWith(Printers(), "driver=Ordal LP 1200 PCL6").size(), 2u) << Printers();
}

INSTANTIATE_TEST_SUITE_P(
    At, KilledAddinUpdateTest,
    ::testing::Values(KillPoint{"TheNewDriverAdded", "add driver \"Ordal LP 1200 PCL6\" env=\"Windows x64\""},
                      KillPoint{"TheFirstPrinterMadeAgain", "add printer \"Back Office\""},
                      KillPoint{"TheLastPrinterMadeAgain", "add printer \"Front Desk\""}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// ---- a customized printer -----------------------------------------------------------------------------

// "Front Desk" carries a CustomCode in its printer data, as a customized
// driver leaves it. A run whose settings answer SelectJob 3 or 1 stops before
// it changes anything (error 25), and the trace log names the printer, its
// code and the answer that is allowed, before the general line; with that
// answer, 2, the run adds its printer beside the installed ones.
TEST_F(VersionTest, ACustomizedPrintersRefusalNamesIt) {
    const fs::path sample = PlaceMedium(M(), "Sample");
    ASSERT_EQ(Run(sample, std::string(kHead) + kTwoPrinters, "install.log"), "0") << Log("install.log");
    ASSERT_EQ(MachineTool({"reg", "set", std::string(kPrintersKey) + "Front Desk\\PrinterDriverData", "CustomCode",
                           "REG_BINARY", "05"})
                  .exitCode,
              0);
    const std::string before = Snapshot();
    auto settings = [](const char* selectJob) {
        return std::string(kHead) + "[SelectJob]\r\nSelectJob=" + selectJob +
               "\r\n[Printer Info]\r\nP1=Reception,Ordal LP 1200 PCL6,LPT3:\r\n";
    };
    for (const char* selectJob : {"3", "1"}) {
        SCOPED_TRACE(std::string("SelectJob=") + selectJob);
        EXPECT_EQ(Run(sample, settings(selectJob), "refused.log"), "25");
        const std::string log = Log("refused.log");
        const size_t named = log.find(
            std::string("*** ERROR : The installed printer \"Front Desk\" carries the CustomCode 5 in its printer "
                        "data: a customized printer allows only the answer [SelectJob] SelectJob=2 of the silent "
                        "settings, which give SelectJob=") +
            selectJob + "; nothing is changed.");
        EXPECT_NE(named, std::string::npos) << log;
        EXPECT_GT(log.find("The silent settings name no printers or addresses to search for, or do not allow the "
                           "installation."),
                  named)
            << log;
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_EQ(Run(sample, settings("2"), "allowed.log"), "0") << Log("allowed.log");
    EXPECT_EQ(LinesWith(Printers(), "Reception\tdriver=Ordal LP 1200 PCL6\tport=LPT3:").size(), 1u) << Printers();
    EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
}

// ---- a printer of an old model ----------------------------------------------------------------------

// InsDrv.ini maps the old model "Ordal LP 1100 PCL6" to the set's LP 1200; a
// local printer "Old Office" uses the old driver and has a setting of its own.
class OldModelTest : public SiteLifeTest {
protected:
    void SetUp() override {
        SiteLifeTest::SetUp();
        medium_ = PlaceMedium(M());
        ASSERT_NO_FATAL_FAILURE(ReplaceAll(medium_ / "MISC" / "InsDrv.ini", "[DiskSpaceCheck]",
                   "[OldModel_X64_2003VISTA]\r\nOrdal LP 1100 PCL6=Ordal LP 1200 PCL6\r\n\r\n[DiskSpaceCheck]"));
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"driver", "add", "Ordal LP 1100 PCL6", "--env", "x64"},
              {"printer", "add", "Old Office", "--driver", "Ordal LP 1100 PCL6", "--port", "LPT1:"},
              {"reg", "set", std::string(kPrintersKey) + "Old Office\\PrinterDriverData", "TrayLabels", "REG_SZ",
               "Letter,A4"}})
            ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
    }
    // The old printer as the update leaves it: on the mapped model, its port
    // and its own setting.
    void ExpectOldOfficeOnTheNewModel() {
        EXPECT_EQ(LinesWith(Printers(), "Old Office\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
        const std::string value =
            MachineTool({"reg", "query", std::string(kPrintersKey) + "Old Office\\PrinterDriverData", "TrayLabels"}).out;
        EXPECT_NE(value.find("Letter,A4"), std::string::npos) << value;
    }
    fs::path medium_;
};

// SelectJob 3 (only the installed printers' drivers are updated) and 1 (with
// a new printer beside): the old printer is made again on the mapped model.
class OldModelUpdateTest : public OldModelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OldModelUpdateTest, ThePrinterIsMadeAgainOnTheMappedModel) {
    const std::string selectJob = GetParam();
    const std::string settings = std::string(kHead) + "[SelectJob]\r\nSelectJob=" + selectJob +
                                 "\r\n[Printer Info]\r\nP1=New One,Ordal LP 1200 PCL6,LPT2:\r\n";
    EXPECT_EQ(Run(medium_, settings, "update.log"), "0") << Log("update.log");
    ExpectOldOfficeOnTheNewModel();
    EXPECT_EQ(LinesWith(Printers(), "New One\tdriver=Ordal LP 1200 PCL6\tport=LPT2:").size(), selectJob == "1" ? 1u : 0u)
        << Printers();
}

INSTANTIATE_TEST_SUITE_P(SelectJob, OldModelUpdateTest, ::testing::Values("3", "1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("SelectJob") + info.param;
                         });

// The printer cannot be made again: the failure names it with what becomes
// of it; a run whose settings file reads as nothing keeps the restore data,
// and the run that resumes the failed one makes the printer again.
TEST_F(OldModelTest, AFailureAfterTheRemovalNamesThePrinterAndTheResumedRunMakesIt) {
    ASSERT_EQ(MachineTool({"spooler", "inject", "add", "Old Office", "5", "--count", "1"}).exitCode, 0);
    const std::string settings =
        std::string(kHead) + kUpdateOnly + "[Printer Info]\r\n[Restore Info]\r\nRestoreMode=Yes\r\n";
    EXPECT_EQ(Run(medium_, settings, "failed.log"), "60");
    const std::string log = Log("failed.log");
    EXPECT_NE(log.find("*** ERROR : The printer \"Old Office\" (driver \"Ordal LP 1100 PCL6\", port LPT1:) was removed "
                       "to be made again with the driver \"Ordal LP 1200 PCL6\" and is not made again. The restore data "
                       "keep it: a run that resumes this one"),
              std::string::npos)
        << log;
    EXPECT_TRUE(LinesWith(Printers(), "Old Office").empty()) << Printers();

    // The same settings saved as UTF-16 without the byte-order mark ask
    // nothing: the earlier run's restore data are kept.
    EXPECT_EQ(Run(medium_, Utf16(settings, false), "unread.log"), "25");
    EXPECT_NE(Log("unread.log").find("*** ERROR : The restore data of an earlier run are kept, and the run stops: "
                                     "nothing is read from the silent settings file C:\\Settings.ini: its text is "
                                     "UTF-16 without a byte-order mark;"),
              std::string::npos)
        << Log("unread.log");

    EXPECT_EQ(Run(medium_, settings, "resumed.log"), "0") << Log("resumed.log");
    ExpectOldOfficeOnTheNewModel();
}

// ---- settings files nothing is read from -------------------------------------------------------------

struct UnreadableCase {
    const char* name;
    std::string bytes;  // the file's bytes
    bool held;          // another program holds it open
    const char* why;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

// A settings file that says Printer=1, in other forms.
const std::string kPrinterSettings = std::string(kHead) + "[Printer Info]\r\nP1=Office,Ordal LP 1200 PCL6,LPT1:\r\n";

class UnreadableSettingsTest : public SiteLifeTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The run still ends with error 25 after the settings are found; the trace log
// gives the real reason, naming the file, before the line of error 25.
TEST_P(UnreadableSettingsTest, TheReasonIsNamed) {
    const UnreadableCase& c = GetParam();
    EXPECT_EQ(Run(PlaceMedium(M()), c.bytes, "setup.log", c.held), "25");
    const std::string log = Log("setup.log");
    const std::string reason = std::string("*** ERROR : Nothing is read from the silent settings file C:\\Settings.ini: ") + c.why;
    const size_t named = log.find(reason);
    EXPECT_NE(named, std::string::npos) << log;
    EXPECT_GT(log.find("The silent settings choose neither printers nor a companion product to install."), named) << log;
    EXPECT_TRUE(LinesWith(Printers(), "Office").empty()) << Printers();
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettingsTest,
    ::testing::Values(
        UnreadableCase{"UTF-16 without a byte-order mark", Utf16(kPrinterSettings, false), false,
                       "its text is UTF-16 without a byte-order mark; a settings file is ANSI text, or UTF-16 "
                       "little-endian text that begins with its byte-order mark."},
        UnreadableCase{"UTF-16 big-endian", "\xFE\xFF" + Utf16(kPrinterSettings, true), false,
                       "its text is UTF-16 big-endian;"},
        UnreadableCase{"held open by another program", kPrinterSettings, true,
                       "it could not be opened: The process cannot access the file because it is being used by another "
                       "process."}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// ---- ports that exist already -------------------------------------------------------------------------

// Two ports made by hand before the run: OFFICE_PORT as the settings ask for
// it, LAB_PORT with another address, LPR on port 515. Only LAB_PORT's
// differences are said; both printers use their port as it stands.
TEST_F(SiteLifeTest, AnExistingPortIsNamedOnlyForWhatDiffers) {
    const fs::path medium = PlaceMedium(M());
    const std::string ports = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
    auto set = [&](const std::string& port, const char* name, const char* type, const std::string& value) {
        ASSERT_EQ(MachineTool({"reg", "set", ports + port, name, type, value}).exitCode, 0) << name;
    };
    for (const auto& [port, address, protocol, number] :
         {std::tuple{"OFFICE_PORT", "192.168.10.20", "1", "9100"}, std::tuple{"LAB_PORT", "10.0.0.7", "2", "515"}}) {
        ASSERT_EQ(MachineTool({"port", "add", port, "--monitor", "Standard TCP/IP Port"}).exitCode, 0);
        set(port, "IPAddress", "REG_SZ", address);
        set(port, "Protocol", "REG_DWORD", protocol);
        set(port, "PortNumber", "REG_DWORD", number);
        set(port, "SNMP Enabled", "REG_DWORD", "1");
        set(port, "SNMP Community", "REG_SZ", "public");
        set(port, "SNMP Index", "REG_DWORD", "1");
    }
    EXPECT_EQ(Run(medium, ReadFile(medium / "Silent.ini"), "setup.log"), "0") << Log("setup.log");
    const std::string log = Log("setup.log");
    EXPECT_EQ(log.find("The port OFFICE_PORT exists already"), std::string::npos) << log;
    EXPECT_NE(log.find("The port LAB_PORT exists already and is used with its own settings: address 10.0.0.7, where "
                       "C:\\Settings.ini [Port Address] gives 192.168.10.21; protocol LPR, where a new port has RAW; "
                       "port number 515, where a new port has 9100."),
              std::string::npos)
        << log;
    EXPECT_EQ(LinesWith(Printers(), "port=OFFICE_PORT").size(), 1u) << Printers();
    EXPECT_EQ(LinesWith(Printers(), "port=LAB_PORT").size(), 1u) << Printers();
}

// ---- the machines a real site has --------------------------------------------------------------------

// The maker's text files as they ship: a GPD states its version in
// *GPDFileVersion, the module's version file in [Module] Version=, a help
// file (WinHelp) states none; none of them carries a version resource.
std::string GpdText(const std::string& model, const std::string& version) {
    return "*% " + model + ": Generic Printer Description\r\n*GPDSpecVersion: \"1.0\"\r\n*GPDFileVersion: \"" +
           version + "\"\r\n*ModelName: \"" + model + "\"\r\n*PrinterType: PAGE\r\n";
}
std::string VersionFileText(const std::string& version, const std::string& whose) {
    return "; The version file of the host-based printing module OrdalPCL6, " + whose + ".\r\n[Module]\r\nVersion=" +
           version + "\r\n\r\n[SystemFiles]\r\nOrdalPCL6Hlp.dll=1,1,0,11\r\n";
}
std::string HelpText(const std::string& text) { return std::string("?_\x03\0\x10\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0", 16) + text; }

// The version a file of the machine (a Windows path) states: its version
// resource's file version, else its *GPDFileVersion or [Module] Version=,
// each kind with its own letter; "" when it states none or is not there.
std::string StatedVersion(const std::string& windowsPath) {
    const std::u16string path = host::U16(windowsPath);
    DWORD handle = 0;
    if (const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle); size != 0) {
        std::vector<BYTE> block(size);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
            VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) && fixed != nullptr) {
            char text[64];
            snprintf(text, sizeof text, "r%u.%u.%u.%u", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                     fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
            return text;
        }
    }
    const RunResult cat = MachineTool({"cat", windowsPath});
    if (cat.exitCode != 0) return "";
    for (const auto& [kind, key] : {std::pair{"g", "*GPDFileVersion: \""}, std::pair{"m", "\nVersion="}}) {
        const size_t at = cat.out.find(key);
        if (at == std::string::npos) continue;
        const size_t from = at + std::string(key).size();
        return kind + cat.out.substr(from, cat.out.find_first_not_of("0123456789.", from) - from);
    }
    return "";
}

// -1, 0 or 1 as `a`'s stated version is lower, the same or higher than `b`'s;
// 2 when they state none of one kind.
int CompareStated(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty() || a[0] != b[0]) return 2;
    std::vector<int> x, y;
    for (auto [text, out] : {std::pair{&a, &x}, std::pair{&b, &y}})
        for (size_t at = 1; at < text->size(); at = text->find('.', at) == std::string::npos ? text->size()
                                                                                        : text->find('.', at) + 1)
            out->push_back(std::atoi(text->c_str() + at));
    return x < y ? -1 : x > y ? 1 : 0;
}

// The drivers a driver set calls its own: the models of its InsDrv.ini's
// driver sections and the old models it maps. Every other driver is another
// party's, the maker's other products' too.
std::set<std::string> SetsDrivers(const fs::path& medium) {
    std::set<std::string> names;
    std::string section;
    for (std::string line : LinesWith(ReadFile(medium / "MISC" / "InsDrv.ini"), "")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind('[', 0) == 0) section = line;
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '[' || equals == std::string::npos) continue;
        if (section.rfind("[Driver_", 0) == 0 || section.rfind("[OldModel_", 0) == 0) names.insert(line.substr(0, equals));
    }
    return names;
}

// DriverVersion a.b.c.d as the registry keeps it: eight bytes, least first.
std::string PackedDriverVersion(const std::string& version) {
    unsigned parts[4] = {};
    sscanf(version.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    std::string packed;
    for (unsigned part : {parts[3], parts[2], parts[1], parts[0]}) {
        char bytes[8];
        snprintf(bytes, sizeof bytes, "%02X%02X", part & 0xFFu, (part >> 8) & 0xFFu);
        packed += bytes;
    }
    return packed;
}

// Machines as a real site has them: the maker's other lines and its second
// product on the same module, at the same version and at others, another
// provider's driver of the same printers, another maker's driver sharing a
// file, the old model the set maps, both PDL variants, the x86 drivers a
// print server added through Windows, a driver uninstalled with its files
// left, a machine the earlier version installed, an edited GPD, a run of
// another version after one cut off. After every run: it succeeds, or (only
// where an installed driver of the set is registered newer than the set)
// stops with message 46 before any change; no file an installed driver lists
// went away; no file another party's driver lists (nor the system folder's
// monitor file) went older by the version it states, and one whose bytes
// stayed kept its attributes; no printer is lost; no key is left below
// HKLM\SOFTWARE\Ordal but the uninstaller's. The rows check that the set's
// driver is whole at one version: registered at its INF's, every file the
// set's copy but for one another party lists that states a higher version.
class SiteMachineTest : public MonitorFileTest {
protected:
    // A file the installed drivers list (or the system folder's monitor
    // file) as it is: the version it states, its attributes, its bytes and
    // the drivers that list it.
    struct Listed {
        std::string version;
        DWORD attributes = 0;
        std::string bytes;
        std::vector<std::string> drivers;
    };
    // The drivers of an environment, each with the names of its files.
    std::vector<std::pair<std::string, std::vector<std::string>>> DriversOf(const char* environment) {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        std::u16string env = host::U16(environment);
        DWORD needed = 0, count = 0;
        EnumPrinterDriversW(nullptr, env.data(), 3, nullptr, 0, &needed, &count);
        std::vector<BYTE> block(needed);
        if (needed == 0 || !EnumPrinterDriversW(nullptr, env.data(), 3, block.data(), needed, &needed, &count))
            return out;
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
        for (DWORD i = 0; i < count; ++i) {
            std::vector<LPCWSTR> listed{drivers[i].pDriverPath, drivers[i].pDataFile, drivers[i].pConfigFile,
                                        drivers[i].pHelpFile};
            for (LPCWSTR file = drivers[i].pDependentFiles; file != nullptr && *file != 0; file += lstrlenW(file) + 1)
                listed.push_back(file);
            std::vector<std::string> files;
            for (LPCWSTR file : listed)
                if (file != nullptr && *file != 0) files.push_back(host::U8(file));
            out.emplace_back(host::U8(drivers[i].pName), std::move(files));
        }
        return out;
    }
    // The files the installed drivers of both environments list, and the
    // system folder's monitor file, by path.
    std::map<std::string, Listed> ListedFiles() {
        std::map<std::string, Listed> files;
        auto note = [&](const std::string& path, const std::string& driver) {
            Listed& file = files[path];
            if (file.drivers.empty() && file.bytes.empty()) {
                file.version = StatedVersion(path);
                file.attributes = GetFileAttributesW(host::U16(path).c_str());
                file.bytes = ReadFile(M().Linux(path));
            }
            if (!driver.empty()) file.drivers.push_back(driver);
        };
        for (const char* environment : {"Windows x64", "Windows NT x86"})
            for (const auto& [driver, paths] : DriversOf(environment))
                for (const std::string& path : paths) note(path, driver);
        if (fs::exists(M().Linux(kSystemMonitor))) note(kSystemMonitor, "");
        return files;
    }
    std::vector<std::string> PrinterNames() {
        std::vector<std::string> names;
        for (const std::string& line : LinesWith(Printers(), "\tdriver=")) names.push_back(line.substr(0, line.find('\t')));
        return names;
    }
    // One run of `medium` with `settings`, and the invariants after it.
    void Step(const fs::path& medium, const std::string& settings, const std::string& log,
              const std::string& result = "0") {
        const std::set<std::string> own = SetsDrivers(medium);
        const std::map<std::string, Listed> listed = ListedFiles();
        const std::vector<std::string> printers = PrinterNames();
        const std::string before = Snapshot();
        EXPECT_EQ(Run(medium, settings, log), result) << Log(log);
        if (result == "0") {
            EXPECT_NE(Log(log).find("Setup completed successfully."), std::string::npos) << Log(log);
            const std::vector<std::string> now = PrinterNames();
            for (const std::string& printer : printers)
                EXPECT_NE(std::find(now.begin(), now.end(), printer), now.end()) << printer << " is lost\n" << Printers();
        } else {
            EXPECT_EQ(Snapshot(), before) << "a refused run changed the machine";
        }
        for (const auto& [path, file] : listed) {
            SCOPED_TRACE(path);
            ASSERT_NE(GetFileAttributesW(host::U16(path).c_str()), INVALID_FILE_ATTRIBUTES)
                << "a file an installed driver lists went away\n" << Log(log);
            // A file the set's own drivers alone list takes the set's copy, whatever version it states.
            if (!file.drivers.empty() &&
                std::all_of(file.drivers.begin(), file.drivers.end(), [&](const std::string& d) { return own.count(d) != 0; }))
                continue;
            EXPECT_NE(CompareStated(StatedVersion(path), file.version), -1)
                << "another party's file went older: " << file.version << " -> " << StatedVersion(path) << "\n"
                << Log(log);
            if (ReadFile(M().Linux(path)) == file.bytes) {
                EXPECT_EQ(GetFileAttributesW(host::U16(path).c_str()), file.attributes)
                    << "another party's file kept, its attributes changed\n" << Log(log);
            }
        }
        const std::string keys = MachineTool({"reg", "export", "HKLM\\SOFTWARE\\Ordal"}).out;
        for (const std::string& key : LinesWith(keys, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal"))
            EXPECT_TRUE(key == "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal]" ||
                        key.rfind("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ordal\\PrnUninst", 0) == 0)
                << "a key no installation makes: " << key;
    }
    // The set's copy of a file for an environment: the newest, by the version
    // it states, of the copies `medium` carries in the environment's folders.
    fs::path SetsCopy(const fs::path& medium, const Place& place, const std::string& name) {
        fs::path best;
        std::string version;
        for (const auto& entry : fs::recursive_directory_iterator(medium / "MISC" / place.source)) {
            if (!entry.is_regular_file() || entry.path().filename() != name) continue;
            const std::string stated = StatedVersion(host::U8(u"Z:" + host::U16(entry.path().string())));
            if (best.empty() || CompareStated(stated, version) == 1) {
                best = entry.path();
                version = stated;
            }
        }
        return best;
    }
    // The set's driver of `medium`'s `variant` folder in an environment is
    // whole: each of the folder INF's models that is installed is registered
    // at the INF's DriverVer, and every file of the folder that such a model
    // lists is the set's copy, or states a higher version than it and another
    // party's driver lists it (which keeps it).
    void ExpectWholeOrNewer(const fs::path& medium, const Place& place = kX64, const char* variant = "PCL6") {
        const std::set<std::string> own = SetsDrivers(medium);
        std::string version;
        std::set<std::string> models;
        for (const auto& entry : fs::directory_iterator(medium / "MISC" / place.source / variant)) {
            if (entry.path().extension() != ".inf") continue;
            for (const std::string& line : LinesWith(ReadFile(entry.path()), "")) {
                if (line.rfind("DriverVer=", 0) == 0 && line.find(',') != std::string::npos)
                    version = line.substr(line.find(',') + 1, line.find_first_of("\r\n ;") - line.find(',') - 1);
                if (line.rfind("\"", 0) == 0 && line.find("\"=") != std::string::npos)
                    models.insert(line.substr(1, line.find("\"=") - 1));
            }
        }
        for (const std::string& model : models) {
            const RunResult registered =
                MachineTool({"reg", "query",
                             "HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\" +
                                 std::string(place.environment) + "\\Drivers\\Version-3\\" + model,
                             "DriverVersion"});
            if (registered.exitCode != 0 || version.empty()) continue;
            EXPECT_NE(registered.out.find(PackedDriverVersion(version)), std::string::npos)
                << model << " is not registered at " << version << ": " << registered.out;
        }
        // Each installed file's drivers, and the files the folder's installed models list.
        std::map<std::string, std::vector<std::string>> listers;
        std::set<std::string> modelsFiles;
        for (const auto& [driver, paths] : DriversOf(place.environment))
            for (const std::string& path : paths) {
                const std::string key = host::U8(host::ToUpper(host::U16(path)));
                listers[key].push_back(driver);
                if (models.count(driver) != 0) modelsFiles.insert(key);
            }
        for (const auto& entry : fs::directory_iterator(medium / "MISC" / place.source / variant)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".inf" || entry.path().extension() == ".cat") continue;
            const std::string path = std::string(kDrivers) + place.folder + "\\3\\" + name;
            if (modelsFiles.count(host::U8(host::ToUpper(host::U16(path)))) == 0) continue;
            const fs::path copy = SetsCopy(medium, place, name);
            if (ReadFile(M().Linux(path)) == ReadFile(copy)) continue;
            EXPECT_EQ(CompareStated(StatedVersion(path), StatedVersion(host::U8(u"Z:" + host::U16(copy.string())))), 1)
                << place.folder << "\\3\\" << name << " is neither the set's nor newer";
            const std::vector<std::string>& drivers = listers[host::U8(host::ToUpper(host::U16(path)))];
            EXPECT_TRUE(std::any_of(drivers.begin(), drivers.end(), [&](const std::string& d) { return own.count(d) == 0; }))
                << place.folder << "\\3\\" << name << " is newer than the set's, and no other party's driver lists it";
        }
    }
    // The maker's other product on the same module: the sample set made into
    // the product `product` (its own uninstaller), its models LP 1200 and LP
    // 1600 named LP `line` and LP `second`, at `version` (the sample's when
    // empty; its files then dated a day after the build's), its drivers
    // listing the module's version file, its own copy.
    fs::path OtherProduct(const std::string& folder, const std::string& product, const std::string& line,
                          const std::string& second, const std::string& version = "") {
        const fs::path medium = PlaceMedium(M(), folder);
        if (!version.empty()) MakeVersion(medium, version, 24);
        const fs::path misc = medium / "MISC";
        for (const fs::path& file : {misc / "InsDrv.ini", misc / "Win2003VISTA_x64" / "PCL6" / "OrdalP6.inf",
                                     misc / "Win2KVISTA" / "PCL6" / "OrdalP6.inf",
                                     misc / "Win2003VISTA_x64" / "PCL5e_5c" / "OrdalP5.inf",
                                     misc / "Win2KVISTA" / "PCL5e_5c" / "OrdalP5.inf"}) {
            std::string text = ReadFile(file);
            for (const auto& [from, to] : {std::pair{"LP 1200", "LP " + line}, std::pair{"LP 1600", "LP " + second},
                                           std::pair{"LP_1200", "LP_" + line}, std::pair{"LP_1600", "LP_" + second},
                                           std::pair{"Product=ORDAL_PCL6", "Product=" + product}})
                for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
                    text.replace(at, std::string(from).size(), to);
            const auto date = fs::last_write_time(file);
            fs::remove(file);
            WriteFile(file, text);
            fs::last_write_time(file, date);
        }
        for (const auto& entry : fs::recursive_directory_iterator(misc))
            if (entry.path().filename().string().rfind("OrdalPCL6V3", 0) == 0)
                ReplaceAll(entry.path(), "; The version file",
                           "; Installed by the Ordal LP " + line + " driver set.\r\n; The version file");
        return medium;
    }
    // A driver of another party in an environment, with its files (put in
    // place beforehand), its provider and its version.
    void AddDriver(const std::string& name, const std::string& environment, const std::vector<std::string>& files,
                   const std::string& provider, const std::string& packedVersion) {
        std::vector<std::string> add{"driver", "add", name, "--env", environment};
        for (const std::string& file : files) add.insert(add.end(), {"--file", file});
        ASSERT_EQ(MachineTool(add).exitCode, 0);
        const std::string key = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\" + environment +
                                "\\Drivers\\Version-3\\" + name;
        ASSERT_EQ(MachineTool({"reg", "set", key, "Provider", "REG_SZ", provider}).exitCode, 0);
        ASSERT_EQ(MachineTool({"reg", "set", key, "DriverVersion", "REG_BINARY", packedVersion}).exitCode, 0);
    }
    // A file of a version folder, dated `hours` from now.
    void PutFile(const std::string& folder, const std::string& name, const std::string& bytes, int hours = 0) {
        const fs::path at = M().Linux(std::string(kDrivers) + folder + "\\3\\" + name);
        fs::create_directories(at.parent_path());
        if (fs::exists(at)) fs::remove(at);
        WriteFile(at, bytes);
        fs::last_write_time(at, fs::file_time_type::clock::now() + std::chrono::hours(hours));
    }
    std::string Installed(const std::string& folder, const std::string& name) {
        return ReadFile(M().Linux(std::string(kDrivers) + folder + "\\3\\" + name));
    }
};

constexpr int kThreeYears = 24 * 365 * 3;

// Another provider's "Ordal LP 1100 PCL6" lists the set's GPD and the module's
// version file, its own copies: its GPD states a newer version than the
// set's, its version file an older one. The sample installs, then repairs:
// the newer GPD stays, the older version file is the set's, and the trace
// log names the other driver for each.
TEST_F(SiteMachineTest, AnotherProvidersTextFilesOfTheSameNames) {
    const fs::path sample = PlaceMedium(M());
    PutFile("x64", "ORDP6.GPD", GpdText("Ordal LP 1100 PCL6", "5.00"), -kThreeYears);
    PutFile("x64", "OrdalPCL6V3x64.ini", VersionFileText("4.00", "as Acme Print ships it"), kThreeYears);
    ASSERT_NO_FATAL_FAILURE(
        AddDriver("Ordal LP 1100 PCL6", "x64", {"ACME1100.DLL", "ORDP6.GPD", "OrdalPCL6V3x64.ini"}, "Acme Print",
                  "0000000000000400"));
    const std::string gpd = Installed("x64", "ORDP6.GPD");
    for (const char* run : {"install.log", "repair.log"}) {
        SCOPED_TRACE(run);
        Step(sample, std::string(kHead) + (std::string(run) == "repair.log" ? kUpdateOnly : "") + kFrontDeskAlone, run);
        ExpectWholeOrNewer(sample);
        EXPECT_EQ(Installed("x64", "ORDP6.GPD"), gpd);
        EXPECT_EQ(StatedVersion(std::string(kDrivers) + "x64\\3\\OrdalPCL6V3x64.ini"), "m4.10");
    }
    const std::string log = Log("install.log");
    EXPECT_EQ(LinesWith(log, "\"Ordal LP 1100 PCL6\"").size(), 2u) << log;
}

// The maker's other model line "Ordal LP 900 PCL6" lists a help file of the
// set's name, its own, without a version: the set's copy takes its place,
// and the trace log names LP 900.
TEST_F(SiteMachineTest, TheMakersOtherLineListsAHelpFileOfTheSameName) {
    const fs::path sample = PlaceMedium(M());
    PutFile("x64", "ORDP6.HLP", HelpText("Ordal LP 900 PCL6 help"), kThreeYears);
    ASSERT_NO_FATAL_FAILURE(AddDriver("Ordal LP 900 PCL6", "x64", {"ORDP9DRV.DLL", "ORDP6.HLP"}, "Ordal",
                                      "0000000014000100"));
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    ExpectWholeOrNewer(sample);
    EXPECT_EQ(LinesWith(Log("install.log"), "\"Ordal LP 900 PCL6\"").size(), 1u) << Log("install.log");
}

// The maker's second product "Ordal LP 2200" on the same module: its own
// driver set (its own product, models and uninstaller), whose drivers list
// the module's version file, its own copy at the same version. Either
// product installs after the other.
class SecondProductTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondProductTest, EachInstallsBesideTheOther) {
    const fs::path sample = PlaceMedium(M(), "Sample"), second = OtherProduct("Second", "ORDAL_LP2200", "2200", "2600");
    const std::string ours = std::string(kHead) + kFrontDeskAlone,
                      theirs = std::string(kHead) + "[Printer Info]\r\nP1=Two,Ordal LP 2200 PCL6,LPT2:\r\n";
    const bool secondFirst = GetParam();
    Step(secondFirst ? second : sample, secondFirst ? theirs : ours, "first.log");
    Step(secondFirst ? sample : second, secondFirst ? ours : theirs, "second.log");
    ExpectWholeOrNewer(secondFirst ? sample : second);
    EXPECT_EQ(LinesWith(Printers(), "Two\tdriver=Ordal LP 2200 PCL6").size(), 1u) << Printers();
    EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6").size(), 1u) << Printers();
}

INSTANTIATE_TEST_SUITE_P(Orders, SecondProductTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SecondProductFirst" : "SampleFirst");
                         });

// The old model the set maps ("Ordal LP 1100 PCL6" to LP 1200) lists a GPD of
// the set's name, its own, older: the update (SelectJob 3, and 1 with a new
// printer) makes its printer again on the set's driver, which is whole.
class OldModelFilesTest : public SiteMachineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OldModelFilesTest, TheUpdateMakesThePrinterAgainOnTheWholeDriver) {
    const fs::path sample = PlaceMedium(M());
    ASSERT_NO_FATAL_FAILURE(ReplaceAll(sample / "MISC" / "InsDrv.ini", "[DiskSpaceCheck]",
                                       "[OldModel_X64_2003VISTA]\r\nOrdal LP 1100 PCL6=Ordal LP 1200 PCL6\r\n\r\n[DiskSpaceCheck]"));
    PutFile("x64", "ORDP6.GPD", GpdText("Ordal LP 1100 PCL6", "3.00"), kThreeYears);
    ASSERT_NO_FATAL_FAILURE(AddDriver("Ordal LP 1100 PCL6", "x64", {"ORDP11DRV.DLL", "ORDP6.GPD"}, "Ordal",
                                      "0000000000000300"));
    ASSERT_EQ(MachineTool({"printer", "add", "Old Office", "--driver", "Ordal LP 1100 PCL6", "--port", "LPT1:"}).exitCode, 0);
    Step(sample, std::string(kHead) + "[SelectJob]\r\nSelectJob=" + GetParam() +
                     "\r\n[Printer Info]\r\nP1=New One,Ordal LP 1200 PCL6,LPT2:\r\n",
         "update.log");
    EXPECT_EQ(LinesWith(Printers(), "Old Office\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
    ExpectWholeOrNewer(sample);
    EXPECT_TRUE(Installed("x64", "ORDP6.GPD") == ReadFile(sample / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDP6.GPD"));
}

INSTANTIATE_TEST_SUITE_P(SelectJob, OldModelFilesTest, ::testing::Values("3", "1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("SelectJob") + info.param;
                         });

// An administrator edited the installed GPD (LP 1200 and LP 1600 installed,
// both list it): the repair and the update by the 4.20 set dated a year
// older each leave the driver whole.
TEST_F(SiteMachineTest, AnEditedGpdIsReplacedByTheRepairAndTheUpdate) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    const std::string printers = std::string(kFrontDeskAlone) + "P2=Big,Ordal LP 1600 PCL6,LPT2:\r\n";
    Step(sample, kHead + printers, "install.log");
    PutFile("x64", "ORDP6.GPD", Installed("x64", "ORDP6.GPD") + "*% Tray 3 added by the administrator\r\n", 24);
    Step(sample, kHead + std::string(kUpdateOnly) + printers, "repair.log");
    ExpectWholeOrNewer(sample);
    PutFile("x64", "ORDP6.GPD", Installed("x64", "ORDP6.GPD") + "*% Tray 3 added by the administrator\r\n", 24);
    Step(newer, kHead + std::string(kUpdateOnly) + printers, "update.log");
    ExpectWhole(newer, "4.20", {kX64});
    ExpectWhole(newer, "4.20", {kX64}, "Ordal LP 1600 PCL6");
}

// A print server: the sample installed for x64, then the x86 drivers of both
// PDL variants added as Windows adds additional drivers from the set's own
// INFs (their files from the medium, registered at 4.10). The 4.20 update
// of the printer with its x86 driver leaves it whole at 4.20.
TEST_F(SiteMachineTest, TheX86DriversWindowsAddedFromTheSetsInfs) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    for (const auto& [variant, driver, files] :
         {std::tuple{"PCL6", "Ordal LP 1200 PCL6",
                     std::vector<std::string>{"ORDP6DRV.DLL", "ORDP6.GPD", "ORDP6UI.DLL", "ORDP6.HLP", "ORDP6RES.DLL",
                                              "ORDPMON.DLL", "OrdalPCL6V3x86.ini"}},
          std::tuple{"PCL5e_5c", "Ordal LP 1200 PCL5e",
                     std::vector<std::string>{"ORDP5DRV.DLL", "ORDP5.GPD", "ORDP5UI.DLL", "ORDP5.HLP", "ORDP5RES.DLL",
                                              "ORDPMON.DLL", "OrdalPCL6V3x86.ini"}}}) {
        for (const std::string& file : files) {
            const fs::path at = M().Linux(std::string(kDrivers) + "W32X86\\3\\" + file);
            fs::create_directories(at.parent_path());
            fs::copy_file(sample / "MISC" / "Win2KVISTA" / variant / file, at, fs::copy_options::overwrite_existing);
        }
        ASSERT_NO_FATAL_FAILURE(AddDriver(driver, "Windows NT x86", files, "Ordal", "000000000A000400"));
    }
    Step(newer, kHead + std::string(kUpdateOnly) + kFrontDesk, "update.log");
    ExpectWhole(newer, "4.20");
}

// The 4.20 set installed; its printer deleted and its driver removed, which
// leaves the driver's files (as DeletePrinterDriver leaves them); then the
// 4.10 set installs a printer: its driver is whole at 4.10. Where the maker's
// other line LP 900 lists the 4.20 monitor file, that file stays.
class UninstalledFilesLeftTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UninstalledFilesLeftTest, AnOlderSetInstallsWhole) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    Step(newer, std::string(kHead) + kFrontDeskAlone, "newer.log");
    const bool lp900 = GetParam();
    if (lp900) {
        ASSERT_NO_FATAL_FAILURE(AddDriver("Ordal LP 900 PCL6", "x64", {"ORDP9DRV.DLL", "ORDPMON.DLL"}, "Ordal",
                                          "0000000014000100"));
    }
    const std::string monitor = Installed("x64", "ORDPMON.DLL");
    ASSERT_EQ(MachineTool({"printer", "delete", "Front Desk"}).exitCode, 0);
    ASSERT_TRUE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows x64"), const_cast<LPWSTR>(u"Ordal LP 1200 PCL6")));
    Step(sample, std::string(kHead) + kFrontDeskAlone, "older.log");
    ExpectWholeOrNewer(sample);
    EXPECT_NE(Driver("Windows x64", "x64").versionFile.find("Version=4.10"), std::string::npos);
    EXPECT_EQ(Installed("x64", "ORDPMON.DLL") == monitor, lp900) << "the monitor file is not as LP 900 needs it";
}

INSTANTIATE_TEST_SUITE_P(Others, UninstalledFilesLeftTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "MonitorFileListedByLp900" : "NoOtherDriver");
                         });

// The 4.20 set whose PCL5e folder still carries the earlier release: its INF
// at DriverVer 4.10.0.0 (or at 4.20.0.0 with the 4.10 files), its monitor
// file and module version file 4.10. A PCL5e printer added after the PCL6
// one installs, and leaves the PCL6 driver's newer shared files as they are.
class PdlVariantsTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PdlVariantsTest, ThePcl5eDriverLeavesThePcl6DriversFilesWhole) {
    const fs::path newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    if (GetParam()) {
        ASSERT_NO_FATAL_FAILURE(ReplaceAll(newer / "MISC" / "Win2003VISTA_x64" / "PCL5e_5c" / "OrdalP5.inf",
                                           "4.10.0.0", "4.20.0.0"));
    }
    Step(newer, std::string(kHead) + kFrontDeskAlone, "pcl6.log");
    Step(newer, std::string(kHead) + "[Printer Info]\r\nP1=Five,Ordal LP 1200 PCL5e,LPT2:\r\n", "pcl5e.log");
    ExpectWhole(newer, "4.20", {kX64});
    EXPECT_EQ(StatedVersion(std::string(kDrivers) + "x64\\3\\ORDPMON.DLL"), "r4.20.0.0");
    EXPECT_EQ(LinesWith(Printers(), "Five\tdriver=Ordal LP 1200 PCL5e").size(), 1u) << Printers();
}

INSTANTIATE_TEST_SUITE_P(Pcl5eInf, PdlVariantsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "At420WithTheOlderFiles" : "At410");
                         });

// The same set declaring its PDL variant folders (InsDrv.ini's
// [DriverFolderName]), so each variant is staged in a folder of its own: the
// PCL5e folder's staged monitor and version files are the PCL6 folder's newer
// ones, and the PCL5e printer leaves the PCL6 driver's files whole.
TEST_F(SiteMachineTest, ThePcl5eDriverInItsDeclaredFolderLeavesThePcl6DriversFilesWhole) {
    const fs::path newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    ASSERT_NO_FATAL_FAILURE(ReplaceAll(newer / "MISC" / "InsDrv.ini", "[DiskSpaceCheck]",
                                       "[DriverFolderName]\r\nFOLDER_A1=PCL5e_5c\r\nFOLDER_B1=PCL6\r\n\r\n[DiskSpaceCheck]"));
    Step(newer, std::string(kHead) + kFrontDeskAlone, "pcl6.log");
    Step(newer, std::string(kHead) + "[Printer Info]\r\nP1=Five,Ordal LP 1200 PCL5e,LPT2:\r\n", "pcl5e.log");
    ExpectWhole(newer, "4.20", {kX64});
    ExpectWholeOrNewer(newer, kX64, "PCL5e_5c");
    EXPECT_EQ(StatedVersion(std::string(kDrivers) + "x64\\3\\OrdalPCL6V3x64.ini"), "m4.20");
    EXPECT_EQ(LinesWith(Printers(), "Five\tdriver=Ordal LP 1200 PCL5e").size(), 1u) << Printers();
}

// A machine the earlier version installed, without PrintUI (the monitor file
// goes to the system folder too), LP 1200 and LP 1600: the update by the 4.20
// set dated a year older leaves both models whole at 4.20, and the repair
// that follows installs.
TEST_F(SiteMachineTest, AMachineTheEarlierVersionInstalledWithoutPrintUi) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(sample));
    ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(newer));
    const std::string printers = std::string(kFrontDeskAlone) + "P2=Big,Ordal LP 1600 PCL6,LPT2:\r\n";
    Step(sample, kHead + printers, "install.log");
    MachineTool({"reg", "delete", "HKLM\\SOFTWARE\\Ordal\\ORDAL_PCL6"});  // what the earlier version did not keep
    Step(newer, kHead + std::string(kUpdateOnly) + printers, "update.log");
    ExpectWhole(newer, "4.20", {kX64});
    ExpectWhole(newer, "4.20", {kX64}, "Ordal LP 1600 PCL6");
    EXPECT_TRUE(Monitor() == ReadFile(newer / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL"));
    Step(newer, kHead + std::string(kUpdateOnly) + printers, "repair.log");
    ExpectWhole(newer, "4.20", {kX64});
}

// Acme's "Acme Office" lists the monitor file of the version folder, 9.0,
// read-only, hidden and a system file: the 4.20 update keeps it with its
// attributes.
TEST_F(SiteMachineTest, AnotherMakersKeptFileKeepsItsAttributes) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    Step(sample, std::string(kHead) + kFrontDesk, "install.log");
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("9.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "9.0.0.0"}, {"CompanyName", "Acme"}};
    PutFile("x64", "ORDPMON.DLL", pegen::MakePe(info), -kThreeYears);
    ASSERT_NO_FATAL_FAILURE(AddDriver("Acme Office", "x64", {"ACMEDRV.DLL", "ORDPMON.DLL"}, "Acme", "0000000000000900"));
    const std::u16string acme = host::U16(std::string(kDrivers) + "x64\\3\\ORDPMON.DLL");
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(acme.c_str(), attributes));
    Step(newer, kHead + std::string(kUpdateOnly) + kFrontDesk, "update.log");
    EXPECT_EQ(StatedVersion(host::U8(acme)), "r9.0.0.0");
    EXPECT_EQ(GetFileAttributesW(acme.c_str()), attributes);
    ExpectWholeOrNewer(newer);
}

// Acme's "Acme Office" lists the monitor file of the version folder, 9.0,
// read-only, hidden and a system file, before the set is first installed.
// The sample install and the 4.20 update keep it as it is, and copy it
// nowhere (no folder of the installation holds its bytes); once both drivers
// are removed, leaving their files, the sample installs its own monitor file.
TEST_F(SiteMachineTest, AnotherMakersReadOnlyFileBeforeTheFirstInstall) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("9.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "9.0.0.0"}, {"CompanyName", "Acme"}};
    const std::string acme = pegen::MakePe(info);
    PutFile("x64", "ORDPMON.DLL", acme, -kThreeYears);
    ASSERT_NO_FATAL_FAILURE(AddDriver("Acme Office", "x64", {"ACMEDRV.DLL", "ORDPMON.DLL"}, "Acme", "0000000000000900"));
    const std::u16string shared = host::U16(std::string(kDrivers) + "x64\\3\\ORDPMON.DLL");
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(shared.c_str(), attributes));
    auto copies = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(M().Linux("C:\\Program Files\\Ordal")))
            if (entry.is_regular_file() && ReadFile(entry.path()) == acme) found.push_back(entry.path().string());
        return found;
    };
    for (const auto& [medium, settings, log] :
         {std::tuple{sample, std::string(kHead) + kFrontDeskAlone, "install.log"},
          std::tuple{newer, std::string(kHead) + kUpdateOnly + kFrontDeskAlone, "update.log"}}) {
        SCOPED_TRACE(log);
        Step(medium, settings, log);
        EXPECT_TRUE(ReadFile(M().Linux(host::U8(shared))) == acme) << "Acme's file is replaced";
        EXPECT_EQ(GetFileAttributesW(shared.c_str()), attributes);
        EXPECT_EQ(copies(), std::vector<std::string>{}) << "Acme's file is copied";
        ExpectWholeOrNewer(medium);
    }
    ASSERT_EQ(MachineTool({"printer", "delete", "Front Desk"}).exitCode, 0);
    for (const char16_t* driver : {u"Ordal LP 1200 PCL6", u"Acme Office"})
        ASSERT_TRUE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows x64"), const_cast<LPWSTR>(driver)));
    Step(sample, std::string(kHead) + kFrontDeskAlone, "again.log");
    ExpectWholeOrNewer(sample);
    EXPECT_TRUE(Installed("x64", "ORDPMON.DLL") == ReadFile(SetsCopy(sample, kX64, "ORDPMON.DLL")))
        << "Acme's file is LP 1200's";
}

// The staging folder as the version before this one could leave it: a copy
// of Acme's read-only monitor file 9.0 that it kept. The sample install
// empties the folder first, whatever the attributes, and installs its own
// monitor file; nothing is left in the staging folder.
TEST_F(SiteMachineTest, AReadOnlyFileAnEarlierVersionLeftInTheStagingFolder) {
    const fs::path sample = PlaceMedium(M());
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("9.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "9.0.0.0"}, {"CompanyName", "Acme"}};
    const std::string staged = "C:\\Program Files\\Ordal\\PrinterDriver\\Win2003VISTA_x64\\ORDPMON.DLL";
    fs::create_directories(M().Linux(staged).parent_path());
    ASSERT_TRUE(pegen::WriteBytes(M().Linux(staged), pegen::MakePe(info)));
    ASSERT_TRUE(SetFileAttributesW(host::U16(staged).c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    ExpectWhole(sample, "4.10", {kX64});
    EXPECT_FALSE(fs::exists(M().Linux(staged)));
}

// Another provider's "Ordal LP 1100 PCL6" lists the set's GPD and the
// module's version file, its own copies, both newer than the set's
// (*GPDFileVersion 5.00, Version=5.00) and dated years before them. The
// sample installs and repairs beside it, its files staying as they are: a
// file another provider made newer does not make the set's driver newer.
// Once that driver is removed, LP 1200 alone lists them: the version file
// beside it then speaks for it, as one the set's own later release left
// would (nothing tells the two apart), and the next repair is refused before
// any change, naming the file. Without it, the GPD alone left, the repair
// puts the set's copy in.
TEST_F(SiteMachineTest, AnotherProvidersNewerTextFilesStayAsLongAsItsDriver) {
    const fs::path sample = PlaceMedium(M());
    PutFile("x64", "ORDP6.GPD", GpdText("Ordal LP 1100 PCL6", "5.00"), -kThreeYears);
    PutFile("x64", "OrdalPCL6V3x64.ini", VersionFileText("5.00", "as Acme Print ships it"), -kThreeYears);
    ASSERT_NO_FATAL_FAILURE(
        AddDriver("Ordal LP 1100 PCL6", "x64", {"ACME1100.DLL", "ORDP6.GPD", "OrdalPCL6V3x64.ini"}, "Acme Print",
                  "0000000000000500"));
    const std::string gpd = Installed("x64", "ORDP6.GPD"), versionFile = Installed("x64", "OrdalPCL6V3x64.ini");
    const std::string repair = std::string(kHead) + kUpdateOnly + kFrontDeskAlone;
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    Step(sample, repair, "repair.log");
    EXPECT_EQ(Installed("x64", "ORDP6.GPD"), gpd);
    EXPECT_EQ(Installed("x64", "OrdalPCL6V3x64.ini"), versionFile);
    ExpectWholeOrNewer(sample);
    ASSERT_TRUE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows x64"),
                                     const_cast<LPWSTR>(u"Ordal LP 1100 PCL6")));
    Step(sample, repair, "refused.log", "19");
    EXPECT_NE(Log("refused.log")
                  .find("The module version file C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalPCL6V3x64.ini "
                        "beside it states version 5.00, above the version 4.10 that InsDrv.ini gives the model"),
              std::string::npos)
        << Log("refused.log");
    ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalPCL6V3x64.ini"));
    Step(sample, repair, "again.log");
    ExpectWhole(sample, "4.10", {kX64});
}

// The maker's products on one module at different versions: the sample
// (4.10) and "Ordal LP 900 PCL6" (product ORDAL_LP900, 4.15, dated a day
// later), whose drivers share the module's libraries, GPD and version file.
// Each installs beside the other, in either order; each one's repair and a
// printer it adds (LP 1600 for the sample) install at its own version,
// keeping the other's newer files; then the set's 4.20 update, and the
// second product's repair after it.
class TwoProductsTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoProductsTest, EachRunsAtItsVersionBesideTheOther) {
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
    const fs::path lp900 = OtherProduct("Lp900", "ORDAL_LP900", "900", "960", "4.15");
    ASSERT_FALSE(HasFatalFailure());
    const std::string ours = std::string(kHead) + kFrontDeskAlone,
                      theirs = std::string(kHead) + "[Printer Info]\r\nP1=Nine,Ordal LP 900 PCL6,LPT2:\r\n";
    const bool secondFirst = GetParam();
    Step(secondFirst ? lp900 : sample, secondFirst ? theirs : ours, "first.log");
    Step(secondFirst ? sample : lp900, secondFirst ? ours : theirs, "second.log");
    ExpectWholeOrNewer(secondFirst ? sample : lp900);
    const std::string adds = std::string(kHead) + "[SelectJob]\r\nSelectJob=2\r\n[Printer Info]\r\n";
    for (const auto& [medium, repair, add] :
         {std::tuple{sample, ours + kUpdateOnly, adds + "P1=Big,Ordal LP 1600 PCL6,LPT3:\r\n"},
          std::tuple{lp900, theirs + kUpdateOnly, adds + "P1=Ninety,Ordal LP 960 PCL6,LPT2:\r\n"}}) {
        SCOPED_TRACE(medium.filename().string());
        Step(medium, repair, "repair.log");
        ExpectWholeOrNewer(medium);
        Step(medium, add, "add.log");
        ExpectWholeOrNewer(medium);
    }
    Step(newer, std::string(kHead) + kUpdateOnly + kFrontDeskAlone, "update.log");
    ExpectWholeOrNewer(newer);
    Step(lp900, theirs + kUpdateOnly, "again.log");
    ExpectWholeOrNewer(lp900);
    for (const char* printer : {"Front Desk\tdriver=Ordal LP 1200 PCL6", "Big\tdriver=Ordal LP 1600 PCL6",
                                "Nine\tdriver=Ordal LP 900 PCL6", "Ninety\tdriver=Ordal LP 960 PCL6"})
        EXPECT_EQ(LinesWith(Printers(), printer).size(), 1u) << Printers();
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoProductsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SecondProductFirst" : "SampleFirst");
                         });

// The INFs' DriverVer is the driver build's own stamp, which nothing ties to
// the version InsDrv.ini gives the models. Whether an installed driver is
// newer than a set is decided like with like: its registration against what
// the set's INF registers, and, where those are equal or either has none,
// the version file beside it against InsDrv.ini, unless another party lists
// that file. A medium of these rows: the sample, or the set at `version`
// dated a year before it, its PCL6 or PCL5e INFs given another DriverVer
// (`pcl6`, `pcl5e`: a.b.c.d, "-" for none, "" as made); "Lp900" is the
// maker's second product at 4.15.
struct DriverVerMedium {
    const char* name;
    const char* version;
    const char* pcl6;
    const char* pcl5e = "";
};
struct DriverVerStep {
    const char* medium;
    // "install", "repair" (SelectJob=3), "add" (SelectJob=2, the added
    // printers), or "retire" (LP 900's printer deleted and its driver removed,
    // which leaves the files another driver lists)
    const char* job;
    const char* result;
};
struct DriverVerCase {
    const char* name;
    std::vector<DriverVerMedium> media;
    std::string printers, added;
    std::vector<DriverVerStep> steps;
};

void PrintTo(const DriverVerCase& c, std::ostream* out) { *out << c.name; }

class DriverVerTest : public SiteMachineTest, public ::testing::WithParamInterface<DriverVerCase> {
protected:
    // The DriverVer line of a medium's INFs of a PDL folder: at `version`, or none for "-".
    static void SetDriverVer(const fs::path& medium, const char* folder, const char* inf, const std::string& version) {
        for (const char* environment : {"Win2003VISTA_x64", "Win2KVISTA"}) {
            const fs::path file = medium / "MISC" / environment / folder / inf;
            std::string text = ReadFile(file);
            const size_t at = text.find("DriverVer=");
            ASSERT_NE(at, std::string::npos) << file;
            const size_t end = text.find("\r\n", at) + 2;
            text.replace(at, end - at, version == "-" ? "" : "DriverVer=04/01/2010," + version + "\r\n");
            fs::remove(file);
            WriteFile(file, text);
        }
    }
    fs::path Medium(const DriverVerMedium& m) {
        if (std::string(m.name) == "Lp900") return OtherProduct("Lp900", "ORDAL_LP900", "900", "960", "4.15");
        const fs::path medium = PlaceMedium(M(), m.name);
        if (*m.version != 0) MakeVersion(medium, m.version, -24 * 365);
        if (*m.pcl6 != 0) SetDriverVer(medium, "PCL6", "OrdalP6.inf", m.pcl6);
        if (*m.pcl5e != 0) SetDriverVer(medium, "PCL5e_5c", "OrdalP5.inf", m.pcl5e);
        return medium;
    }
};

TEST_P(DriverVerTest, EachRunIsWholeOrRefusedBeforeAnyChange) {
    const DriverVerCase& c = GetParam();
    std::map<std::string, fs::path> media;
    for (const DriverVerMedium& m : c.media) {
        media[m.name] = Medium(m);
        ASSERT_FALSE(HasFatalFailure());
    }
    const std::string theirs = "[Printer Info]\r\nP1=Nine,Ordal LP 900 PCL6,LPT2:\r\n";
    int n = 0;
    for (const DriverVerStep& step : c.steps) {
        const std::string log = std::to_string(++n) + "-" + step.medium + "-" + step.job + ".log";
        SCOPED_TRACE(log);
        const bool lp900 = std::string(step.medium) == "Lp900";
        const std::string printers = lp900 ? theirs : c.printers, job = step.job;
        if (job == "retire") {
            ASSERT_EQ(MachineTool({"printer", "delete", "Nine"}).exitCode, 0);
            ASSERT_TRUE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows x64"),
                                             const_cast<LPWSTR>(u"Ordal LP 900 PCL6")));
            continue;
        }
        const std::string settings = std::string(kHead) + (job == "repair" ? kUpdateOnly : "") +
                                     (job == "add" ? "[SelectJob]\r\nSelectJob=2\r\n" + c.added : printers);
        const fs::path& medium = media.at(step.medium);
        Step(medium, settings, log, step.result);
        if (std::string(step.result) == "0") {
            ExpectWholeOrNewer(medium);
            if (!lp900 && c.printers.find("PCL5e") != std::string::npos) ExpectWholeOrNewer(medium, kX64, "PCL5e_5c");
        } else {
            EXPECT_NE(Log(log).find("is newer than this driver set's"), std::string::npos) << Log(log);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DriverVerTest,
    ::testing::Values(
        // The set stamped 6.1.7600.16385, InsDrv.ini at 4.10: its own repair,
        // an added printer and its 4.20 release stamped the same; the 4.10
        // set over that release is refused by the version file.
        DriverVerCase{"ItsOwnStamp",
                      {{"Sample", "", "6.1.7600.16385"}, {"New", "4.20", "6.1.7600.16385"}},
                      kFrontDeskAlone,
                      "[Printer Info]\r\nP1=Big,Ordal LP 1600 PCL6,LPT3:\r\n",
                      {{"Sample", "install", "0"},
                       {"Sample", "repair", "0"},
                       {"Sample", "add", "0"},
                       {"New", "repair", "0"},
                       {"Sample", "repair", "19"}}},
        // The 4.20 release raised the stamp from 1.0.4.0 to 1.0.5.0: the
        // 4.10 set over it is refused by the registration.
        DriverVerCase{"ARaisedStamp",
                      {{"Sample", "", "1.0.4.0"}, {"New", "4.20", "1.0.5.0"}},
                      kFrontDeskAlone,
                      "",
                      {{"Sample", "install", "0"}, {"New", "repair", "0"}, {"Sample", "repair", "19"}}},
        // The 4.20 release kept the 4.10 stamp: the version file beside the
        // driver, which no other party lists, refuses the 4.10 set.
        DriverVerCase{"AStampTheReleaseKept",
                      {{"Sample", "", ""}, {"New", "4.20", "4.10.0.0"}},
                      kFrontDeskAlone,
                      "",
                      {{"Sample", "install", "0"}, {"New", "repair", "0"}, {"Sample", "repair", "19"}}},
        // No stamp, so registered at no version, beside the maker's second
        // product at 4.15, whose files on the module the set's driver shares
        // (its library, its version file): neither makes the set's driver newer.
        DriverVerCase{"NoStampBesideTheSecondProduct",
                      {{"Sample", "", "-"}, {"Lp900", "", ""}},
                      kFrontDeskAlone,
                      "",
                      {{"Sample", "install", "0"}, {"Lp900", "install", "0"}, {"Sample", "repair", "0"}}},
        // The second product at 4.15 retired: the module version file it
        // left beside the set's driver, which no other driver lists any
        // more, speaks for that driver, as one the set's own 4.20 release
        // left would (AStampTheReleaseKept: nothing tells the two apart), so
        // the 4.10 set is refused before any change; its 4.20 release installs.
        DriverVerCase{"TheSecondProductRetired",
                      {{"Sample", "", ""}, {"Lp900", "", ""}, {"New", "4.20", ""}},
                      kFrontDeskAlone,
                      "",
                      {{"Sample", "install", "0"},
                       {"Lp900", "install", "0"},
                       {"Lp900", "retire", ""},
                       {"Sample", "repair", "19"},
                       {"New", "repair", "0"}}},
        // The PCL5e driver stamped with its own code line's 5.02.0.0: the
        // set's repair, an added printer and its 4.20 release.
        DriverVerCase{"APcl5eStampOfItsOwnCodeLine",
                      {{"Sample", "", "", "5.02.0.0"}, {"New", "4.20", "", "5.02.0.0"}},
                      std::string(kFrontDeskAlone) + "P2=Five,Ordal LP 1200 PCL5e,LPT2:\r\n",
                      "[Printer Info]\r\nP1=Five Again,Ordal LP 1200 PCL5e,LPT3:\r\n",
                      {{"Sample", "install", "0"},
                       {"Sample", "repair", "0"},
                       {"Sample", "add", "0"},
                       {"New", "repair", "0"}}}),
    [](const ::testing::TestParamInfo<DriverVerCase>& info) { return std::string(info.param.name); });

// A read-only file of one of the set's names in the version folder before
// the first install: another driver's older ORDP6RES.DLL (3.0.0.0), or one no
// driver lists. The set's copy takes its place: the install is whole.
class ReadOnlyFileOfTheSetsNameTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyFileOfTheSetsNameTest, TheSetsCopyTakesItsPlace) {
    const fs::path sample = PlaceMedium(M());
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("3.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "3.0.0.0"}, {"CompanyName", "Acme Print"}};
    PutFile("x64", "ORDP6RES.DLL", pegen::MakePe(info), -kThreeYears);
    if (GetParam()) {
        ASSERT_NO_FATAL_FAILURE(AddDriver("Ordal LP 1100 PCL6", "x64", {"ACME1100.DLL", "ORDP6RES.DLL"}, "Acme Print",
                                          "0000000000000300"));
    }
    ASSERT_TRUE(SetFileAttributesW(host::U16(std::string(kDrivers) + "x64\\3\\ORDP6RES.DLL").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    ExpectWhole(sample, "4.10", {kX64});
}

INSTANTIATE_TEST_SUITE_P(Listed, ReadOnlyFileOfTheSetsNameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByAnotherOlderDriver" : "ByNoDriver");
                         });

// CompareDriverFile=Yes in both sets: the 4.20 set installed, its printer
// deleted and its drivers removed, which leaves their files; then the 4.10
// set installs the printer again. Its driver is whole at 4.10: with PrintUI
// the comparison looks at the x86 driver (the printer's additional one),
// without PrintUI at the x64 driver, and a repair after it installs too.
class CompareDriverFileTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CompareDriverFileTest, AReinstallAfterAnUninstallThatLeftFilesIsWhole) {
    const bool printUi = GetParam();
    const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
    ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
    for (const fs::path& medium : {sample, newer}) {
        ASSERT_NO_FATAL_FAILURE(ReplaceAll(medium / "MISC" / "InsDrv.ini", "CompareDriverFile=No", "CompareDriverFile=Yes"));
        if (!printUi) {
            ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(medium));
        }
    }
    const std::string printers = std::string(kHead) + (printUi ? kFrontDesk : kFrontDeskAlone);
    const std::vector<Place> places = printUi ? std::vector<Place>{kX64, kX86} : std::vector<Place>{kX64};
    Step(newer, printers, "newer.log");
    ASSERT_EQ(MachineTool({"printer", "delete", "Front Desk"}).exitCode, 0);
    for (const Place& place : places) {
        const std::u16string environment = host::U16(place.environment);
        ASSERT_TRUE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(environment.c_str()),
                                         const_cast<LPWSTR>(u"Ordal LP 1200 PCL6")));
    }
    Step(sample, printers, "older.log");
    ExpectWhole(sample, "4.10", places);
    if (!printUi) Step(sample, printers + kUpdateOnly, "repair.log");
}

INSTANTIATE_TEST_SUITE_P(PrintUi, CompareDriverFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "X86WithPrintUi" : "X64WithoutPrintUi");
                         });

// The 4.20 update of the sample (each with the medium's Silent.ini) killed
// at the first change after which the x64 version folder holds a 4.20
// library while LP 1200 is still registered at 4.10 (the spooler copying the
// driver's files); then the sample runs again with its own Silent.ini, as a
// site rolls back: its driver is whole at 4.10.
class CutOffUpdateRollbackTest : public SiteMachineTest {
protected:
    static constexpr long long kNoKill = 1000000000LL;
    static constexpr const char* kLibraries[] = {"ORDP6DRV.DLL", "ORDP6UI.DLL", "ORDP6RES.DLL", "ORDPMON.DLL"};
    fs::path Medium(const char* name) { return M().Folder() / "medium" / name; }
    void Prepare() {
        const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
        ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", 24));
        const std::string settings = ReadFile(sample / "Silent.ini");
        ASSERT_EQ(Run(sample, settings, "install.log"), "0") << Log("install.log");
        WriteFile(M().Linux("C:\\Update.ini"), settings + kUpdateOnly);
    }
    RunResult Update(long long killAt) {
        return testsupport::Run({(Medium("New") / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Update.ini", "/LOG",
                                 "C:\\update.log"},
                                {{"HOST_KILL_AT_CHANGE", std::to_string(killAt)}});
    }
    bool NewerLibrary() {
        return std::any_of(std::begin(kLibraries), std::end(kLibraries), [&](const char* name) {
            return StatedVersion(std::string(kDrivers) + "x64\\3\\" + name) == "r4.20.0.0";
        });
    }
    bool RegisteredAt(const std::string& version) {
        return Driver("Windows x64", "x64").registered.find(PackedDriverVersion(version)) != std::string::npos;
    }
    // The first change after which a 4.20 library lies in the version folder
    // or the driver is registered at 4.20, found once per build by halving
    // (each holds from its first change to the end of the update).
    std::optional<long long> FirstChange(const TempMachine& prepared) {
        const std::optional<std::string> kept = KeptReference("cut-off-update-first-newer-library", [&] {
            std::unique_ptr<TempMachine> own = std::move(machine_);
            std::optional<std::string> found;
            machine_ = TempMachine::Copy(prepared);
            const RunResult whole = Update(kNoKill);
            std::smatch count;
            if (whole.exitCode == 1 && std::regex_search(whole.err, count, std::regex(R"(host: (\d+) changes)")) &&
                (NewerLibrary() || RegisteredAt("4.20.0.0"))) {
                long long low = 1, high = std::stoll(count[1].str());
                while (low < high) {
                    const long long middle = low + (high - low) / 2;
                    machine_ = TempMachine::Copy(prepared);
                    Update(middle);
                    if (NewerLibrary() || RegisteredAt("4.20.0.0")) high = middle;
                    else low = middle + 1;
                }
                found = std::to_string(low);
            } else {
                ADD_FAILURE() << "the whole update failed (" << whole.exitCode << "): " << whole.err;
            }
            machine_ = std::move(own);
            machine_->Use();
            return found;
        });
        if (!kept) return std::nullopt;
        return std::stoll(*kept);
    }
};

TEST_F(CutOffUpdateRollbackTest, TheSampleRunAgainIsWhole) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    machine_ = TempMachine::Copy(*prepared);
    const std::optional<long long> at = FirstChange(*prepared);
    ASSERT_TRUE(at);
    SCOPED_TRACE("killed at change " + std::to_string(*at));
    ASSERT_EQ(Update(*at).exitCode, 128 + SIGKILL);
    ASSERT_TRUE(NewerLibrary());
    ASSERT_TRUE(RegisteredAt("4.10.0.0")) << "the cut-off update registered its driver first";
    const fs::path sample = Medium("Sample");
    Step(sample, ReadFile(sample / "Silent.ini"), "rollback.log");
    ExpectWhole(sample, "4.10", {kX64});
    ExpectWholeOrNewer(sample);
    EXPECT_NE(Log("rollback.log").find("states version 4.20.0.0, newer than this driver set's copy (version 4.10.0.0), "
                                       "but only drivers of this driver set list it, none registered newer than this "
                                       "driver set: this driver set's copy takes its place."),
              std::string::npos)
        << Log("rollback.log");
}

// Another product's uninstaller left deletes at the restart of its monitor
// file, in the system folder and in the version folder (it was held): the
// sample installs its own monitor file, which is there after the restart;
// with PrintUI the system folder's file is not the set's, and goes.
class OthersPendingDeleteTest : public SiteMachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OthersPendingDeleteTest, TheSetsFileIsThereAfterTheRestart) {
    const fs::path sample = PlaceMedium(M());
    const bool printUi = GetParam();
    if (!printUi) {
        ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(sample));
    }
    pegen::VersionInfo info;
    ASSERT_TRUE(pegen::ParseVersion("3.0.0.0", info.fileVersion));
    info.strings = {{"FileVersion", "3.0.0.0"}, {"CompanyName", "Ordal"}};
    const std::string versionFolder = std::string(kDrivers) + "x64\\3\\ORDPMON.DLL";
    for (const std::string& path : {std::string(kSystemMonitor), versionFolder}) {
        fs::create_directories(M().Linux(path).parent_path());
        ASSERT_TRUE(pegen::WriteBytes(M().Linux(path), pegen::MakePe(info)));
        ASSERT_TRUE(host::AddPendingFileRename(host::U16(path), u""));
    }
    const auto others = host::PendingFileRenames();
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    const std::string set = ReadFile(sample / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL");
    const auto pending = host::PendingFileRenames();
    for (const auto& entry : others)
        EXPECT_EQ(std::count(pending.begin(), pending.end(), entry), 1)
            << "another program's entry was changed: " << host::U8(entry.first);
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_TRUE(ReadFile(M().Linux(versionFolder)) == set) << "the driver's monitor file is gone after the restart";
    EXPECT_EQ(fs::exists(M().Linux(kSystemMonitor)), !printUi);
    if (!printUi) {
        EXPECT_TRUE(Monitor() == set) << "the system folder's monitor file is gone after the restart";
    }
    EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6").size(), 1u) << Printers();
}

INSTANTIATE_TEST_SUITE_P(Sets, OthersPendingDeleteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithPrintUi" : "WithoutPrintUi");
                         });

// A run cut off after it staged its driver files (no driver registered yet,
// its staging folder left with its own INF), then another run. A run that
// does not resume reads nothing of what the cut-off run staged: its drivers
// are whole at its own set, every printer it was given and every one the
// machine had is there, and the run succeeds. A run that resumes the cut-off
// one makes again the printers it removed. The sets: the sample (4.10), the
// 4.20 set (dated a year older, or a day newer), the maker's second product
// LP 900 (4.15) and a 4.05 release of the sample without LP 1600.
enum class Set { Sample, Newer, Lp900, Without1600 };

struct SetRun {
    Set set;
    std::string settings;
};

struct CutOffCase {
    const char* name;
    std::vector<SetRun> before;  // runs that finish first
    SetRun cut;
    const char* killAt;  // a text of the trace log or the spooler's journal (HOST_KILL_AT)
    SetRun next;
    int newerHours;                    // the 4.20 set's date against the build's
    const char* version;               // the next set's LP 1200 at this version (nullptr: not checked so)
    std::vector<const char*> printers;  // `machine printers` lines after the next run
};

void PrintTo(const CutOffCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kStaged = "Action start InstallDriversAndPrinters.";
const std::string kSetsTwo = std::string(kHead) +
                             "[Printer Info]\r\nP1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\nP2=Big,Ordal LP 1600 PCL6,LPT2:\r\n";
const std::string kNine = std::string(kHead) + "[Printer Info]\r\nP1=Nine,Ordal LP 900 PCL6,LPT3:\r\n";
const std::string kFrontDeskRun = std::string(kHead) + kFrontDeskAlone;
constexpr const char* kFrontDeskLine = "Front Desk\tdriver=Ordal LP 1200 PCL6";
constexpr const char* kBigLine = "Big\tdriver=Ordal LP 1600 PCL6";
constexpr const char* kNineLine = "Nine\tdriver=Ordal LP 900 PCL6";

const CutOffCase kCutOffCases[] = {
    {"OlderCutOffThenNewer", {}, {Set::Sample, kFrontDeskRun}, "Installing the printer drivers and printers...",
     {Set::Newer, kFrontDeskRun}, -24 * 365, "4.20", {kFrontDeskLine}},
    {"NewerCutOffThenOlder", {{Set::Sample, kFrontDeskRun}}, {Set::Newer, kFrontDeskRun + kUpdateOnly},
     "Installing the printer drivers and printers...", {Set::Sample, kFrontDeskRun + kUpdateOnly}, 24, "4.10",
     {kFrontDeskLine}},
    // The other product's repair left its INF: the set's repair makes its
    // printers again on its own drivers.
    {"Lp900RepairThenTheSetsRepair", {{Set::Sample, kSetsTwo}, {Set::Lp900, kNine}}, {Set::Lp900, kNine + kUpdateOnly},
     kStaged, {Set::Sample, kSetsTwo + kUpdateOnly}, 24, nullptr, {kFrontDeskLine, kBigLine, kNineLine}},
    {"TheSetsInstallThenLp900sInstall", {}, {Set::Sample, kFrontDeskRun}, kStaged, {Set::Lp900, kNine}, 24, nullptr,
     {kNineLine}},
    {"Lp900sInstallThenTheSetsInstall", {}, {Set::Lp900, kNine}, kStaged, {Set::Sample, kFrontDeskRun}, 24, "4.10",
     {kFrontDeskLine}},
    // The release without LP 1600 left an INF that does not list it.
    {"TheReleaseWithoutLp1600ThenTheReleaseWithIt", {}, {Set::Without1600, kFrontDeskRun}, kStaged,
     {Set::Sample, kSetsTwo}, 24, "4.10", {kFrontDeskLine, kBigLine}},
    // The repair that resumes the cut-off one finds what it staged.
    {"ARepairCutOffAfterItRemovedAPrinterIsResumed", {{Set::Sample, kSetsTwo}},
     {Set::Sample, kSetsTwo + kUpdateOnly + kResume}, "delete printer \"Front Desk\"",
     {Set::Sample, kSetsTwo + kUpdateOnly + kResume}, 24, "4.10", {kFrontDeskLine, kBigLine}},
};

class StagedByACutOffRunTest : public SiteMachineTest, public ::testing::WithParamInterface<CutOffCase> {
protected:
    // The medium of a set, placed at its first use.
    fs::path Medium(Set set) {
        if (const auto placed = media_.find(set); placed != media_.end()) return placed->second;
        fs::path medium;
        switch (set) {
            case Set::Sample: medium = PlaceMedium(M(), "Sample"); break;
            case Set::Newer:
                medium = PlaceMedium(M(), "New");
                MakeVersion(medium, "4.20", GetParam().newerHours);
                break;
            case Set::Lp900: medium = OtherProduct("Lp900", "ORDAL_LP900", "900", "960", "4.15"); break;
            case Set::Without1600: {
                medium = PlaceMedium(M(), "Without1600");
                MakeVersion(medium, "4.05", -24);
                const std::string model = "\"Ordal LP 1600 PCL6\"=ORDP616,USBPRINT\\ORDALLP_1600P6,ORDALLP_1600P6\r\n";
                ReplaceAll(medium / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalP6.inf", model, "");
                ReplaceAll(medium / "MISC" / "InsDrv.ini", "Ordal LP 1600 PCL6=4.05\r\n", "");
                ReplaceAll(medium / "MISC" / "InsDrv.ini", "Ordal LP 1600 PCL6,", "");
                break;
            }
        }
        return media_[set] = medium;
    }
    std::map<Set, fs::path> media_;
};

TEST_P(StagedByACutOffRunTest, TheNextRunReadsNothingItLeft) {
    const CutOffCase& c = GetParam();
    int step = 0;
    for (const SetRun& run : c.before) {
        const fs::path medium = Medium(run.set);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(Step(medium, run.settings, "before" + std::to_string(++step) + ".log"));
    }
    const fs::path cutOff = Medium(c.cut.set), next = Medium(c.next.set);
    ASSERT_FALSE(HasFatalFailure());
    WriteFile(M().Linux("C:\\Settings.ini"), c.cut.settings);
    const RunResult cut = testsupport::Run(
        {(cutOff / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Settings.ini", "/LOG", "C:\\cut.log"},
        {{"HOST_KILL_AT", c.killAt}});
    ASSERT_EQ(cut.exitCode, 128 + SIGKILL) << "the run was not cut off\n" << Log("cut.log");
    Step(next, c.next.settings, "next.log");
    ExpectWholeOrNewer(next);
    if (c.version != nullptr) ExpectWhole(next, c.version, {kX64});
    for (const char* printer : c.printers) EXPECT_EQ(LinesWith(Printers(), printer).size(), 1u) << Printers();
}

INSTANTIATE_TEST_SUITE_P(Runs, StagedByACutOffRunTest, ::testing::ValuesIn(kCutOffCases),
                         [](const ::testing::TestParamInfo<CutOffCase>& info) { return std::string(info.param.name); });

// The staging folders are the maker's products' alike, their restore data
// each product's own. The set's repair, to be resumed, cut off after it
// removed Front Desk; then LP 900's install (4.15, its files dated a day
// newer) cut off after its staging, which left its own OrdalP6.inf there;
// then the set's repair resumes its own run: it stages its own drivers again
// and makes both printers again, whole at 4.10.
TEST_F(SiteMachineTest, AResumedRunReadsNothingAnotherProductsCutOffRunStaged) {
    const fs::path sample = PlaceMedium(M(), "Sample");
    const fs::path lp900 = OtherProduct("Lp900", "ORDAL_LP900", "900", "960", "4.15");
    ASSERT_FALSE(HasFatalFailure());
    Step(sample, kSetsTwo, "install.log");
    const std::pair<const fs::path*, std::string> cuts[] = {
        {&sample, kSetsTwo + kUpdateOnly + kResume + "|delete printer \"Front Desk\""}, {&lp900, kNine + "|" + kStaged}};
    for (const auto& [medium, run] : cuts) {
        WriteFile(M().Linux("C:\\Settings.ini"), run.substr(0, run.rfind('|')));
        const RunResult cut = testsupport::Run(
            {(*medium / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Settings.ini", "/LOG", "C:\\cut.log"},
            {{"HOST_KILL_AT", run.substr(run.rfind('|') + 1)}});
        ASSERT_EQ(cut.exitCode, 128 + SIGKILL) << "the run was not cut off\n" << Log("cut.log");
    }
    Step(sample, kSetsTwo + kUpdateOnly + kResume, "resumed.log");
    EXPECT_NE(Log("resumed.log").find("The run resumes the installation of an earlier run"), std::string::npos);
    ExpectWhole(sample, "4.10", {kX64});
    ExpectWhole(sample, "4.10", {kX64}, "Ordal LP 1600 PCL6");
    for (const char* printer : {kFrontDeskLine, kBigLine}) EXPECT_EQ(LinesWith(Printers(), printer).size(), 1u) << Printers();
}

// A machine whose earlier version kept its records below the maker's key:
// the placed files of the product, and a move for the restart (a copy beside
// a colour profile a program held). The sample install leaves no such key;
// the move stays scheduled, and once it is withdrawn (as another tool may),
// the next run finds its copy and deletes it: its record was moved.
TEST_F(SiteMachineTest, TheEarlierVersionsRecordsAreMovedAndDeleted) {
    const fs::path sample = PlaceMedium(M());
    const std::string copy = "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalCMYKnew.icc",
                      target = "C:\\Windows\\system32\\spool\\drivers\\color\\OrdalCMYK.icc";
    WriteFile(M().Linux(copy), "the earlier run's copy");
    WriteFile(M().Linux(target), "the profile a program held");
    ASSERT_TRUE(host::AddPendingFileRename(host::U16(copy), host::U16(target)));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"reg", "set", "HKLM\\SOFTWARE\\Ordal\\RestartMoves", "Moves", "REG_MULTI_SZ",
                                   copy + "\\0" + target},
          {"reg", "set", "HKLM\\SOFTWARE\\Ordal\\ORDAL_PCL6\\PlacedFiles",
           "C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\ORDP6.GPD", "REG_SZ",
           "0004000A00000000,20100401|9593C256564D4599:231"}})
        ASSERT_EQ(MachineTool(command).exitCode, 0);
    Step(sample, std::string(kHead) + kFrontDeskAlone, "install.log");
    EXPECT_TRUE(fs::exists(M().Linux(copy)));
    const auto pending = host::PendingFileRenames();
    const auto move = std::find_if(pending.begin(), pending.end(), [&](const auto& entry) {
        return host::ToUpper(entry.second).find(host::ToUpper(host::U16(target))) != std::u16string::npos;
    });
    ASSERT_NE(move, pending.end()) << "the earlier run's move is withdrawn";
    ASSERT_TRUE(host::RemovePendingFileRename(move->first, move->second));
    Step(sample, std::string(kHead) + kUpdateOnly + kFrontDeskAlone, "repair.log");
    EXPECT_FALSE(fs::exists(M().Linux(copy))) << "the earlier run's copy is named by no record";
    EXPECT_EQ(ReadFile(M().Linux(target)), "the profile a program held");
}

// The same machine (the earlier version's, without PrintUI, LP 1200 and LP
// 1600), its update by the 4.20 set dated a year older (asking to resume)
// killed at a change it makes (a sample drawn with a fixed seed from 24
// equal stretches of a whole update's changes, three a row, one every eight
// stretches; the sanitizer build runs two rows), then run again with the
// same settings: it succeeds, both printers are there on their drivers, and
// both models are whole at 4.20.
class KilledEarlierMachineUpdateTest : public SiteMachineTest, public ::testing::WithParamInterface<int> {
protected:
    static constexpr long long kNoKill = 1000000000LL;
    static constexpr const char* kPrinters =
        "[Printer Info]\r\nP1=Front Desk,Ordal LP 1200 PCL6,LPT1:,*\r\nP2=Big,Ordal LP 1600 PCL6,LPT2:\r\n";
    // The earlier version's install of the sample, and the 4.20 set beside it.
    void Prepare() {
        const fs::path sample = PlaceMedium(M(), "Sample"), newer = PlaceMedium(M(), "New");
        ASSERT_NO_FATAL_FAILURE(MakeVersion(newer, "4.20", -24 * 365));
        ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(sample));
        ASSERT_NO_FATAL_FAILURE(WithoutPrintUi(newer));
        ASSERT_EQ(Run(sample, kHead + std::string(kPrinters), "install.log"), "0") << Log("install.log");
        MachineTool({"reg", "delete", "HKLM\\SOFTWARE\\Ordal\\ORDAL_PCL6"});  // what the earlier version did not keep
        WriteFile(M().Linux("C:\\Update.ini"),
                  kHead + std::string(kUpdateOnly) + kPrinters + "[Restore Info]\r\nRestoreMode=Yes\r\n");
    }
    RunResult Update(long long killAt) {
        return testsupport::Run({(M().Folder() / "medium" / "New" / "Setup.exe").string(), "/S", "/CONFIG",
                                 "C:\\Update.ini", "/LOG", "C:\\update.log"},
                                {{"HOST_KILL_AT_CHANGE", std::to_string(killAt)}});
    }
    // The changes of a whole update, counted once per build.
    std::optional<long long> Changes() {
        const std::optional<std::string> kept = KeptReference("killed-earlier-machine-update", [this] {
            std::unique_ptr<TempMachine> own = std::move(machine_);
            machine_ = std::make_unique<TempMachine>();
            std::optional<std::string> counted;
            Prepare();
            const RunResult whole = Update(kNoKill);
            std::smatch count;
            if (!HasFatalFailure() && whole.exitCode == 1 &&
                std::regex_search(whole.err, count, std::regex(R"(host: (\d+) changes)")))
                counted = count[1].str();
            else
                ADD_FAILURE() << "the whole update failed (" << whole.exitCode << "): " << whole.err;
            machine_ = std::move(own);
            machine_->Use();
            return counted;
        });
        if (!kept) return std::nullopt;
        return std::stoll(*kept);
    }
};

constexpr int kEarlierSamples = 24;
constexpr int kEarlierRows = 8;

TEST_P(KilledEarlierMachineUpdateTest, TheNextRunFinishesItPrintersIncluded) {
    const std::optional<long long> changes = Changes();
    ASSERT_TRUE(changes);
    ASSERT_GT(*changes, kEarlierSamples);
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    const fs::path newer = prepared->Folder() / "medium" / "New";
    for (const long long at : RowOfSamples(SampledChanges(*changes, kEarlierSamples), GetParam(), kEarlierRows)) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(*changes));
        machine_ = TempMachine::Copy(*prepared);
        ASSERT_EQ(Update(at).exitCode, 128 + SIGKILL);
        const RunResult again = Update(kNoKill);
        EXPECT_EQ(again.exitCode, 1) << again.err;
        const std::string log = Log("update.log");
        EXPECT_NE(log.find("Setup completed successfully."), std::string::npos) << log;
        EXPECT_EQ(LinesWith(Printers(), "Front Desk\tdriver=Ordal LP 1200 PCL6\tport=LPT1:").size(), 1u) << Printers();
        EXPECT_EQ(LinesWith(Printers(), "Big\tdriver=Ordal LP 1600 PCL6\tport=LPT2:").size(), 1u) << Printers();
        ExpectWhole(newer, "4.20", {kX64});
        ExpectWhole(newer, "4.20", {kX64}, "Ordal LP 1600 PCL6");
        EXPECT_TRUE(Monitor() == ReadFile(newer / "MISC" / "Win2003VISTA_x64" / "PCL6" / "ORDPMON.DLL"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, KilledEarlierMachineUpdateTest, ::testing::Range(0, RowsRun(kEarlierRows, 2)),
                         [](const ::testing::TestParamInfo<int>& info) { return RowName(info.param, kEarlierRows); });

}  // namespace site_life_e2e_test
