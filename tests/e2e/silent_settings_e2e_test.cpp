// The real Setup from the medium, run silently with the shared printer list
// held by the test as an integrating installer would: the sample Silent.ini's
// printers become list-0 records and their Standard TCP/IP ports are created
// first; a driver the driver set lacks stops the run with error 27.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/status.h"
#include "host/machine/machine.h"
#include "records/printer_list_layout.h"
#include "records/printer_object_list.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace silent_settings_e2e_test {

using namespace testsupport;

constexpr const char16_t* kListName = u"ORDAL_INSTALLER_OBJECT";

class SilentSettingsE2eTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PlaceMedium(M());
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
        window_ = window.out.substr(0, window.out.find_first_of("\r\n"));
    }
    void TearDown() override {
        list_.ClosePrinterObjectList();
        MachineTest::TearDown();
    }
    RunResult RunSetup(const std::string& settings) {
        return testsupport::Run({(M().Folder() / "medium" / "Setup.exe").string(), "/S", "/CONFIG", settings, "/W", window_, "/LOG",
                    "C:\\setup.log"});
    }
    // The list-0 record at `index` as the run left it in the mapping (the
    // finish empties the lists by their counts; the records stay).
    const PrinterListRecord& Written(int index) {
        return *reinterpret_cast<const PrinterListRecord*>(list_.GetView() + printerlist::kInstallListOffset +
                                                           index * printerlist::kRecordSize);
    }
    std::string Reported() { return LastIntegratorReport(); }
    std::string Trace() { return ReadUtf16File(M().Linux("C:\\setup.log")); }

    MappingListServices listServices_{kListName};
    CPrinterObjectListEx list_;
    std::string window_;
};

TEST_F(SilentSettingsE2eTest, SamplePrintersAreRecordedOnTheirNewPorts) {
    RunResult run = RunSetup("D:\\Silent.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Reported(), "0") << Trace();

    struct Expected {
        const char16_t* printer;
        const char16_t* port;
    } expected[] = {{u"Ordal LP 1200 PCL6", u"OFFICE_PORT"}, {u"Ordal LP 1200 PCL6 (Lab)", u"LAB_PORT"}};
    for (int i = 0; i < 2; ++i) {
        const PrinterListRecord& record = Written(i);
        EXPECT_EQ(record.Kind, 0);
        EXPECT_EQ(std::u16string(record.DriverName), u"Ordal LP 1200 PCL6");
        EXPECT_EQ(std::u16string(record.PrinterName), expected[i].printer);
        EXPECT_EQ(std::u16string(record.PortName), expected[i].port);
        EXPECT_EQ(std::u16string(record.ShareName), i == 1 ? u"LAB" : u"");
        EXPECT_EQ(record.Additionals, 0);
        EXPECT_EQ(record.cVersion, 3);
    }
    const std::string ports = MachineTool({"ports"}).out;
    EXPECT_NE(ports.find("OFFICE_PORT\tStandard TCP/IP Port"), std::string::npos) << ports;
    EXPECT_NE(ports.find("LAB_PORT\tStandard TCP/IP Port"), std::string::npos) << ports;
    const std::string address = MachineTool({"reg", "query",
                                             "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard "
                                             "TCP/IP Port\\Ports\\OFFICE_PORT",
                                             "IPAddress"})
                                    .out;
    EXPECT_NE(address.find("192.168.10.20"), std::string::npos) << address;
}

TEST_F(SilentSettingsE2eTest, ADriverOutsideTheDriverSetStopsTheRun) {
    WriteFile(M().Linux("C:\\Unknown.ini"), "[SelectMenu]\r\nPrinter=1\r\n[InstallComplete]\r\nReboot=0\r\n"
                                           "[Printer Info]\r\nP1=Office,Ordal LP 9999,LPT1:\r\n");
    RunResult run = RunSetup("C:\\Unknown.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Reported(), std::to_string(ErrVariantNotFound));
    EXPECT_NE(Trace().find("*** ERROR : The driver Ordal LP 9999 is not in this driver set."), std::string::npos)
        << Trace();
}

// ---- the settings file read, and what a run leaves out of what it was asked ------------

constexpr const char* kHead = "[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n";

class SilentRunTest : public ::testing::Test {
protected:
    void Fresh(const std::string& preset) {
        machine_ = std::make_unique<TempMachine>(preset);
        medium_ = PlaceMedium(*machine_);
    }
    // A silent run from `folder` (a Linux folder: its current folder).
    RunResult RunSetup(const std::filesystem::path& folder, const std::string& settings) {
        return testsupport::Run({"/usr/bin/env", "-C", folder.string(), (medium_ / "Setup.exe").string(), "/S", "/CONFIG",
                                 settings, "/LOG", "C:\\setup.log"});
    }
    std::string Trace() { return ReadUtf16File(machine_->Linux("C:\\setup.log")); }
    // The maker's port helper makes the ports of [Port Address] (InsDrv.ini
    // Dynamic=1 and StandardTcpIpPort=No).
    void UsePortHelper() {
        const auto insDrv = medium_ / "MISC" / "InsDrv.ini";
        std::string text = ReadFile(insDrv);
        std::filesystem::remove(insDrv);  // a link to the build's file
        text.replace(text.find("Dynamic=0"), 9, "Dynamic=1");
        text.insert(text.find('\n', text.find("[Installer Info]")) + 1, "StandardTcpIpPort=No\n");
        WriteFile(insDrv, text);
    }
    // A settings file: UTF-16LE when it holds a character outside ASCII, as
    // one with names outside the machine's code page is saved.
    void WriteSettings(const std::string& text) {
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        WriteFile(machine_->Linux("C:\\Silent.ini"), ascii ? text : Utf16Text(text));
    }
    std::unique_ptr<TempMachine> machine_;
    std::filesystem::path medium_;
};

// The settings file given is taken against the current folder, and what is
// tested is what is read: Silent.ini in the Windows folder is read only when
// the file given is not found. The trace log says which file was read.
struct SettingsCase {
    const char* name;
    std::string folder;    // the current folder, below the medium's (D:\), where office.ini lies too
    const char* settings;  // what /CONFIG gives
    bool windowsFile;      // C:\Windows\Silent.ini and office.ini install "Windows Folder"
    const char* printer;   // the printer made ("" for none)
    const char* trace;     // a trace line
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileTest : public SilentRunTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFileTest, TheFileReadIsTheFileGiven) {
    const SettingsCase& c = GetParam();
    Fresh("win7-x64");
    for (const std::string& folder : {std::string("cfg"), c.folder})
        WriteFile(medium_ / folder / "office.ini", std::string(kHead) + "P1=Front Desk,Ordal LP 1200 PCL6,LPT1:\r\n");
    WriteFile(medium_ / "Cfg" / "Lobby.ini", std::string(kHead) + "P1=Lobby,Ordal LP 1200 PCL6,LPT2:\r\n");
    // The Windows folder's files of both names, which a bare name would find.
    for (const char* name : {"Silent.ini", "office.ini"})
        if (c.windowsFile)
            WriteFile(machine_->Linux(std::string("C:\\Windows\\") + name),
                      std::string(kHead) + "P1=Windows Folder,Ordal LP 1200 PCL6,LPT3:\r\n");
    const RunResult run = RunSetup(medium_ / c.folder, c.settings);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "driver=Ordal").size(), *c.printer ? 1u : 0u) << printers;
    if (*c.printer) {
        EXPECT_EQ(LinesWith(printers, std::string(c.printer) + "\tdriver=").size(), 1u) << printers;
        EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    } else {
        EXPECT_NE(trace.find("Setup ended with a failure."), std::string::npos) << trace;
    }
}

const SettingsCase kSettingsCases[] = {
    // From the medium's folder, a bare name is the medium's file, not the
    // Windows folder's file of that name.
    {"a bare name from the medium's folder", "cfg", "office.ini", true, "Front Desk",
     "The silent settings are read from D:\\cfg\\office.ini."},
    {"a relative path with a folder", "", "Cfg\\Lobby.ini", true, "Lobby",
     "The silent settings are read from D:\\Cfg\\Lobby.ini."},
    {"a mistyped path", "", "D:\\cfg\\ofice.ini", true, "Windows Folder",
     "The silent settings are read from C:\\Windows\\Silent.ini: D:\\cfg\\ofice.ini, given on the command line, was not "
     "found."},
    {"no file at all", "cfg", "Silent.ini", false, "",
     "*** ERROR : The settings file of the silent installation (Silent.ini) was not found. Looked for: "
     "D:\\cfg\\Silent.ini (given on the command line), then C:\\Windows\\Silent.ini."},
    // A bare name whose full path does not fit in a path is not found,
    // though the folder holds it: the Windows folder's file is read, and the
    // trace log names the full path and why.
    {"a current folder too long for the file's full path", std::string(250, 'a'), "office.ini", true,
     "Windows Folder",
     "\\office.ini, given on the command line, is not read: its full path has 264 characters, more than the 259 a "
     "path may have."},
};

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFileTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::to_string(info.index); });

// What the run leaves out of its settings has one trace line, with why.
struct LeftOutCase {
    const char* name;
    const char* preset;
    std::vector<std::vector<std::string>> prepare;  // `machine` commands before the run
    const char* settings;                           // after [Printer Info]
    std::string trace;
    const char* printer;                            // the line `machine printers` shows
    std::vector<std::string> query = {};            // `machine reg query` afterwards ...
    const char* answer = nullptr;                   // ... and what its answer holds
    std::vector<std::string> secrets = {};          // texts the trace log must not hold
    bool helper = false;                            // the maker's port helper makes the ports
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

class SettingsLeftOutTest : public SilentRunTest, public ::testing::WithParamInterface<LeftOutCase> {};

constexpr const char* kMonitors = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";

TEST_P(SettingsLeftOutTest, IsNamedWithItsReason) {
    const LeftOutCase& c = GetParam();
    Fresh(c.preset);
    if (c.helper) UsePortHelper();
    for (const auto& command : c.prepare) ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
    WriteFile(machine_->Linux("C:\\Silent.ini"), std::string(kHead) + c.settings);
    const RunResult run = RunSetup(medium_, "C:\\Silent.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setup completed successfully."), std::string::npos) << trace;
    for (const auto& secret : c.secrets) EXPECT_EQ(trace.find(secret), std::string::npos) << secret << "\n" << trace;
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, c.printer).size(), 1u) << printers;
    EXPECT_EQ(LinesWith(printers, "driver=Ordal").size(), 1u) << printers;
    if (c.answer) {
        std::vector<std::string> query{"reg", "query"};
        query.insert(query.end(), c.query.begin(), c.query.end());
        const std::string answer = MachineTool(query).out;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }
}

const LeftOutCase kLeftOut[] = {
    {"an existing port keeps its settings",
     "win7-x64",
     {{"port", "add", "OFFICE_PORT", "--monitor", "Standard TCP/IP Port"},
      {"reg", "set", std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE_PORT", "IPAddress", "REG_SZ", "10.0.0.5"}},
     "P1=Office,Ordal LP 1200 PCL6,OFFICE_PORT\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE_PORT=192.168.10.20\r\n",
     "The port OFFICE_PORT exists already and is used with its own settings: address 10.0.0.5, where "
     "C:\\Silent.ini [Port Address] gives 192.168.10.20.",
     "Office\tdriver=Ordal LP 1200 PCL6\tport=OFFICE_PORT",
     {std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE_PORT", "IPAddress"},
     "10.0.0.5"},
    // The community is the printer's SNMP password: the line says that it
    // differs, and holds neither the port's nor a new port's.
    {"an existing port's community is not shown",
     "win7-x64",
     {{"port", "add", "OFFICE_PORT", "--monitor", "Standard TCP/IP Port"},
      {"reg", "set", std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE_PORT", "IPAddress", "REG_SZ",
       "192.168.10.20"},
      {"reg", "set", std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE_PORT", "SNMP Community", "REG_SZ",
       "s3cret-community"}},
     "P1=Office,Ordal LP 1200 PCL6,OFFICE_PORT\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE_PORT=192.168.10.20\r\n",
     "The port OFFICE_PORT exists already and is used with its own settings: SNMP community other than a new "
     "port's.",
     "Office\tdriver=Ordal LP 1200 PCL6\tport=OFFICE_PORT",
     {std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE_PORT", "SNMP Community"},
     "s3cret-community",
     {"s3cret", "public"}},
    // A host name longer than a new port's field is the port's address all the same.
    {"an existing port's long host name",
     "win7-x64",
     {{"port", "add", "OFFICE_PORT", "--monitor", "Standard TCP/IP Port"},
      {"reg", "set", std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE_PORT", "HostName", "REG_SZ",
       std::string(70, 'h') + ".lan"}},
     "P1=Office,Ordal LP 1200 PCL6,OFFICE_PORT\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE_PORT=192.168.10.20\r\n",
     "The port OFFICE_PORT exists already and is used with its own settings: address " + std::string(70, 'h') +
         ".lan, where C:\\Silent.ini [Port Address] gives 192.168.10.20.",
     "Office\tdriver=Ordal LP 1200 PCL6\tport=OFFICE_PORT"},
    {"a printer on an Internet printing port is not shared",
     "win7-x64",
     {{"reg", "set", std::string(kMonitors) + "Internet Port", "Driver", "REG_SZ", "inetpp.dll"},
      {"reg", "set", std::string(kMonitors) + "Internet Port\\Ports\\http://10.0.0.1/ipp", "Description", "REG_SZ",
       "Internet Port"}},
     "P1=Web,Ordal LP 1200 PCL6,http://10.0.0.1/ipp,,WEB,8\r\n",
     "C:\\Silent.ini [Printer Info] P1: the printer on the Internet printing port http://10.0.0.1/ipp is not shared, so "
     "its share name \"WEB\" and additional drivers \"8\" are left out.",
     "Web\tdriver=Ordal LP 1200 PCL6\tport=http://10.0.0.1/ipp"},
    {"no default printer on Server Core",
     "2008r2-core",
     {},
     "P1=Office,Ordal LP 1200 PCL6,LPT1:,*\r\n",
     "C:\\Silent.ini [Printer Info] P1: \"*\" is left out: the installer sets no default printer on a Server Core "
     "installation.",
     "Office\tdriver=Ordal LP 1200 PCL6\tport=LPT1:"},
    // The port helper takes an existing port as it stands too: the line is
    // the same, for the address (the helper's ports are its own kind).
    {"an existing port of the port helper keeps its address",
     "win7-x64",
     {{"port", "add", "OFFICE:", "--monitor", "Standard TCP/IP Port"},
      {"reg", "set", std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE:", "IPAddress", "REG_SZ", "10.0.0.5"}},
     "P1=Office,Ordal LP 1200 PCL6,OFFICE\r\n[Port Address]\r\nCreatePorts=1\r\nOFFICE=192.168.10.20\r\n",
     "The port OFFICE: exists already and is used with its own settings: address 10.0.0.5, where "
     "C:\\Silent.ini [Port Address] gives 192.168.10.20.",
     "Office\tdriver=Ordal LP 1200 PCL6\tport=OFFICE:",
     {std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\OFFICE:", "IPAddress"},
     "10.0.0.5",
     {},
     true},
};

INSTANTIATE_TEST_SUITE_P(Settings, SettingsLeftOutTest, ::testing::ValuesIn(kLeftOut),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- a settings file the run refuses ------------------------------------------------------------

// Entries of which the last is refused: the run ends with its error and the
// refusal's line, and changes nothing of the spooler's, though the entries
// before it were accepted (a line each, naming printer, driver and port) and,
// with [Port Address] CreatePorts=1, asked for ports: those are made only
// once every entry has passed. A file whose entries all pass gets its ports.
struct RefusedFileCase {
    const char* name;
    bool createPorts;
    bool helper;       // the maker's port helper makes the ports (InsDrv.ini StandardTcpIpPort=No)
    int accepted;      // entries before the last one, all accepted
    std::string last;  // the last entry's printer name and driver
    const char* lastAddress;  // the address of the last entry's port ("" a good one)
    const char* lastPort;     // the last entry's port ("" PORT_<n> or a local port)
    std::vector<std::vector<std::string>> prepare;  // `machine` commands before the run
    const char* report;                             // the error number reported, "0" for success
    const char* refusal;                            // the refusal's line ("" none)
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }

class RefusedFileTest : public SilentRunTest, public ::testing::WithParamInterface<RefusedFileCase> {
protected:
    // The port of entry `n` (from 1): a port the run makes, or a local one.
    static std::string Port(const RefusedFileCase& c, int n) {
        if (n == c.accepted + 1 && *c.lastPort) return c.lastPort;
        return c.createPorts ? "PORT_" + std::to_string(n) : "LPT" + std::to_string(n % 3 + 1) + ":";
    }
    // The port the printer of entry `n` gets.
    static std::string PrinterPort(const RefusedFileCase& c, int n) { return Port(c, n) + (c.helper ? ":" : ""); }
    // The spooler's printers, drivers, ports and monitors as the registry holds them.
    std::string Spooler() {
        return MachineTool({"reg", "export", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print"}).out;
    }
};

TEST_P(RefusedFileTest, ChangesNothingAndNamesTheAcceptedEntries) {
    const RefusedFileCase& c = GetParam();
    Fresh("win7-x64");
    if (c.helper) UsePortHelper();
    for (const auto& command : c.prepare) ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
    std::string entries, addresses;
    const int count = c.accepted + 1;
    for (int n = 1; n <= count; ++n) {
        const std::string head = n < count ? "Printer " + std::to_string(n) + ",Ordal LP 1200 PCL6" : c.last;
        entries += "P" + std::to_string(n) + "=" + head + "," + Port(c, n) + "\r\n";
        const std::string address = "10.0." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1);
        addresses += Port(c, n) + "=" + (n == count && *c.lastAddress ? c.lastAddress : address) + "\r\n";
    }
    if (c.createPorts) entries += "[Port Address]\r\nCreatePorts=1\r\n" + addresses;
    const std::string before = Spooler();
    RunResult window = MachineTool({"window", "add", "IntegratorClass", "Integrator"});
    const std::string handle = window.out.substr(0, window.out.find_first_of("\r\n"));
    WriteSettings(std::string(kHead) + entries);
    const RunResult run = testsupport::Run({(medium_ / "Setup.exe").string(), "/S", "/CONFIG", "C:\\Silent.ini", "/W",
                                            handle, "/LOG", "C:\\setup.log"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LastIntegratorReport(), c.report) << Trace();
    const std::string trace = Trace();

    // The entries accepted, each named before the refusal.
    const bool refusedFile = *c.refusal != 0;
    const size_t refused = refusedFile ? trace.find(c.refusal) : trace.size();
    EXPECT_NE(refused, std::string::npos) << c.refusal << "\n" << trace;
    for (int n = 1; n <= (refusedFile ? c.accepted : count); ++n) {
        const std::string printer = n < count ? "Printer " + std::to_string(n) : "Last";
        const std::string accepted = "C:\\Silent.ini [Printer Info] P" + std::to_string(n) +
                                     " is accepted: the printer \"" + printer +
                                     "\", the driver \"Ordal LP 1200 PCL6\", the port " + PrinterPort(c, n) + ".";
        EXPECT_LT(trace.find(accepted), refused) << accepted << "\n" << trace;
    }
    if (refusedFile) {
        EXPECT_EQ(trace.find("is accepted: the printer \"Last\""), std::string::npos) << trace;
        EXPECT_EQ(Spooler(), before);
        return;
    }
    const std::string ports = MachineTool({"ports"}).out;
    for (int n = 1; n <= count; ++n)
        EXPECT_EQ(LinesWith(ports, PrinterPort(c, n) + "\t").size(), 1u) << PrinterPort(c, n) << "\n" << ports;
    EXPECT_EQ(LinesWith(MachineTool({"printers"}).out, "driver=Ordal LP 1200 PCL6").size(), static_cast<size_t>(count));
}

const RefusedFileCase kRefusedFiles[] = {
    {"a driver the set lacks", true, false, 2, "Last,Ordal LP 9999", "", "", {}, "27",
     "C:\\Silent.ini [Printer Info] P3 is refused: the driver is not in this driver set."},
    {"a driver the set lacks, without CreatePorts", false, false, 2, "Last,Ordal LP 9999", "", "", {}, "27",
     "C:\\Silent.ini [Printer Info] P3 is refused: the driver is not in this driver set."},
    {"a driver the set lacks, ports through the port helper", true, true, 2, "Last,Ordal LP 9999", "", "", {}, "27",
     "C:\\Silent.ini [Printer Info] P3 is refused: the driver is not in this driver set."},
    {"a name in use", true, false, 2, "Taken,Ordal LP 1200 PCL6", "", "",
     {{"driver", "add", "Other Driver", "--env", "x64"},
      {"printer", "add", "Taken", "--driver", "Other Driver", "--port", "LPT1:"}},
     "44", "C:\\Silent.ini [Printer Info] P3 is refused: the printer name is already in use."},
    {"an address refused", true, false, 2, "Last,Ordal LP 1200 PCL6", "10.0.0.300", "", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the address is not four numbers from 0 to 255 separated by "
     "dots"},
    {"past the limit", true, false, 300, "Last,Ordal LP 1200 PCL6", "", "", {}, "110",
     "C:\\Silent.ini [Printer Info] P301 is refused: more than 300 printers are given."},
    // Through the port helper, what the port utility would refuse, and what
    // the helper refuses (a host over 48 characters, a port name over 63 with
    // the helper's ":"), is refused before any port is made.
    {"an address refused, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6", "1.2.3.256", "",
     {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the address is not four numbers from 0 to 255 separated by "
     "dots"},
    {"an address with a dot too many, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6",
     "192.168.10.20.", "", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the address is not four numbers from 0 to 255 separated by "
     "dots"},
    {"a host name with a blank, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6",
     "my printer", "", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the host name holds a character that host names must not "
     "hold"},
    {"a host of 49 characters, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6",
     "printer-with-a-very-long-host-name.office.lan.xy1", "", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the address is longer than 48 characters."},
    {"a port name of 63 characters, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6", "",
     "PORT_NAME_OF_SIXTY_THREE_CHARACTERS_TO_WHICH_THE_HELPER_ADDS_ON", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_NAME_OF_SIXTY_THREE_CHARACTERS_TO_WHICH_THE_HELPER_ADDS_ON is refused: the "
     "port name with the \":\" the port helper adds is longer than 63 characters."},
    // The helper takes its texts in the machine's ANSI code page (1252): a
    // character it lacks would reach the helper as "?", another host or port.
    {"a Cyrillic host name, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6",
     "\u043f\u0440\u0438\u043d\u0442\u0435\u0440-1", "", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the port helper takes the host name in the ANSI code page "
     "1252, which cannot hold all of \"\u043f\u0440\u0438\u043d\u0442\u0435\u0440-1\"."},
    {"a Chinese host name, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6",
     "\u6253\u5370\u673a", "", {}, "29",
     "C:\\Silent.ini [Port Address] PORT_3 is refused: the port helper takes the host name in the ANSI code page "
     "1252, which cannot hold all of \"\u6253\u5370\u673a\"."},
    {"a Cyrillic port name, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6", "",
     "\u041f\u041e\u0420\u0422_3", {}, "29",
     "C:\\Silent.ini [Port Address] \u041f\u041e\u0420\u0422_3 is refused: the port helper takes the port name in "
     "the ANSI code page 1252, which cannot hold all of \"\u041f\u041e\u0420\u0422_3\"."},
    {"every entry accepted", true, false, 2, "Last,Ordal LP 1200 PCL6", "", "", {}, "0", ""},
    {"every entry accepted, ports through the port helper", true, true, 2, "Last,Ordal LP 1200 PCL6", "", "", {}, "0",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Settings, RefusedFileTest, ::testing::ValuesIn(kRefusedFiles),
                         [](const auto& info) { return std::to_string(info.index); });

// A printer named after its server on a port of the Internet port monitor is
// the spooler's local printer of that Internet printer, on that port; it is
// no connection to a shared printer of a server of that name.
TEST_F(SilentRunTest, AnInternetPrinterIsMadeOnItsPort) {
    Fresh("win7-x64");
    const std::string monitor = std::string(kMonitors) + "Internet Port";
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"reg", "set", monitor, "Driver", "REG_SZ", "inetpp.dll"},
             {"reg", "set", monitor + "\\Ports\\http://10.0.0.1/ipp", "Description", "REG_SZ", "Internet Port"}})
        ASSERT_EQ(MachineTool(command).exitCode, 0) << command[0];
    WriteFile(machine_->Linux("C:\\Silent.ini"),
              std::string(kHead) + "P1=\\\\srv\\Web,Ordal LP 1200 PCL6,http://10.0.0.1/ipp\r\n");
    const RunResult run = RunSetup(medium_, "C:\\Silent.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_EQ(LinesWith(printers, "\\\\srv\\Web\tdriver=Ordal LP 1200 PCL6\tport=http://10.0.0.1/ipp").size(), 1u)
        << printers;
}

// A [Port Address] written with leading zeros is the address its numbers say:
// the port prints there, and holds it plain; as written it would not fit the
// port's address field, and cut it would be another printer's address. The
// port helper gets it plain too (a resolver reads a leading zero as octal).
struct PaddedAddress {
    const char* written;
    const char* plain;
    bool helper;           // the maker's port helper makes the port
    const char* hostName;  // the port's HostName (the helper's ports keep an address in IPAddress alone)
};

void PrintTo(const PaddedAddress& c, std::ostream* os) { *os << c.written << (c.helper ? " (port helper)" : ""); }

class PaddedAddressTest : public SilentRunTest, public ::testing::WithParamInterface<PaddedAddress> {};

TEST_P(PaddedAddressTest, ThePortPrintsToTheAddressItsNumbersSay) {
    const PaddedAddress& c = GetParam();
    Fresh("win7-x64");
    if (c.helper) UsePortHelper();
    WriteFile(machine_->Linux("C:\\Silent.ini"),
              std::string(kHead) + "P1=Office,Ordal LP 1200 PCL6,OFFICE_PORT\r\n[Port Address]\r\nCreatePorts=1\r\n" +
                  "OFFICE_PORT=" + c.written + "\r\n");
    const RunResult run = RunSetup(medium_, "C:\\Silent.ini");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(Trace().find("Setup completed successfully."), std::string::npos) << Trace();
    const std::string port = c.helper ? "OFFICE_PORT:" : "OFFICE_PORT";
    EXPECT_EQ(LinesWith(MachineTool({"printers"}).out, "Office\tdriver=Ordal LP 1200 PCL6\tport=" + port).size(), 1u);
    const std::string key = std::string(kMonitors) + "Standard TCP/IP Port\\Ports\\" + port;
    for (const auto& [value, wanted] : {std::pair{"IPAddress", c.plain}, std::pair{"HostName", c.hostName}}) {
        const std::string answer = MachineTool({"reg", "query", key, value}).out;
        const auto lines = LinesWith(answer, "REG_SZ");
        ASSERT_EQ(lines.size(), 1u) << answer;
        const std::string shown = lines[0].substr(lines[0].find("REG_SZ") + 6);
        EXPECT_EQ(shown.substr(shown.find_first_not_of(' ') == std::string::npos ? shown.size()
                                                                                   : shown.find_first_not_of(' ')),
                  wanted)
            << value << ": " << answer;
    }
}

const PaddedAddress kPaddedAddresses[] = {
    {"192.168.010.0200", "192.168.10.200", false, "192.168.10.200"},
    {"0192.168.001.020", "192.168.1.20", false, "192.168.1.20"},
    {"0010.0000.0000.0001", "10.0.0.1", false, "10.0.0.1"},
    {"192.168.010.0200", "192.168.10.200", true, ""},
    {"0010.0000.0000.0001", "10.0.0.1", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Settings, PaddedAddressTest, ::testing::ValuesIn(kPaddedAddresses),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace silent_settings_e2e_test
