// The spooler end to end: a driver, a printer and a TCP/IP port seen through
// the functions, the registry and the machine tool; the default printer; a
// stopped spooler started again by net start; the network's printers.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/fs/version.h"
#include "host/kernel/process.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "tests/host/spooler_support.h"
#include "tests/support/test_main.h"
#include "tools/pegen/pegen.h"

namespace spooler_flow_test {

using namespace spoolertest;
using namespace testsupport;
using host::U16;
using host::U8;

constexpr char16_t kPrint[] = u"SYSTEM\\CurrentControlSet\\Control\\Print";

// Adds registry and enumeration readers to SpoolerTest so each test can compare what the spooler
// functions report with what lies in the registry under kPrint.
class SpoolerFlowTest : public SpoolerTest {
protected:
    // Joins key to the print branch with a backslash and turns the value's bytes into text. A
    // value that is absent gives the marker "(missing)", so a failed lookup shows in the EXPECT_EQ
    // message instead of dereferencing an empty result.
    std::u16string Reg(const std::u16string& key, const char16_t* value) {
        auto v = host::reg::Get(HKEY_LOCAL_MACHINE, std::u16string(kPrint) + u"\\" + key, value);
        return v ? host::reg::TextOf(v->data) : u"(missing)";
    }
    // Gives 0xFFFFFFFF when the value is absent or its data is not exactly four bytes. A wrong
    // type or size then fails a comparison such as the one against 9100, and nothing is read past
    // the data.
    DWORD RegDword(const std::u16string& key, const char16_t* value) {
        auto v = host::reg::Get(HKEY_LOCAL_MACHINE, std::u16string(kPrint) + u"\\" + key, value);
        DWORD d = 0xFFFFFFFF;
        if (v && v->data.size() == 4) std::memcpy(&d, v->data.data(), 4);
        return d;
    }
    // Uses a 260-character buffer. On failure it returns "(none)" without any further call, so the
    // error GetDefaultPrinterW set is still there for the GetLastError check that
    // TheDefaultPrinterMovesOnWhenDeleted makes right after it.
    std::string Default() {
        WCHAR buf[260];
        DWORD size = 260;
        return GetDefaultPrinterW(buf, &size) ? U8(buf) : "(none)";
    }
    // The lambda passes TwoCalls' buffer, size and both out counts straight to EnumPrintersW, and
    // count tells how many entries to read from the block. Level 1 is read as PRINTER_INFO_1W and
    // every other level as PRINTER_INFO_4W, so callers pass only 1 or 4. The const_cast is there
    // because EnumPrintersW takes a non-const name.
    std::vector<std::string> PrinterNames(DWORD flags, const char16_t* name = nullptr, DWORD level = 4) {
        DWORD count = 0;
        auto block = TwoCalls(
            [&](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
                return EnumPrintersW(flags, const_cast<LPWSTR>(name), level, b, cb, n, r);
            },
            &count);
        std::vector<std::string> out;
        // The entries sit as an array at the start of the block, and their string pointers point
        // into that same block. Each name is therefore converted while block is still alive.
        for (DWORD i = 0; i < count; ++i) {
            if (level == 1) {
                auto* p = reinterpret_cast<PRINTER_INFO_1W*>(block.data()) + i;
                out.push_back(U8(p->pName));
            } else {
                out.push_back(U8((reinterpret_cast<PRINTER_INFO_4W*>(block.data()) + i)->pPrinterName));
            }
        }
        return out;
    }
};

// Builds the AddPort input for the Standard TCP/IP monitor: raw TCP on port 9100, with SNMP on,
// community "public" and device index 1. Lengths are in bytes, two per char16_t, so "public" is 6
// characters and 12 bytes. No terminator is copied; d{} zeroes the arrays, so every string ends as
// long as it is shorter than its array. The 63-character name in the limits test leaves room for
// exactly that zero.
PORT_DATA_1 TcpPort(const char16_t* name, const char16_t* address) {
    PORT_DATA_1 d{};
    std::memcpy(d.sztPortName, name, std::char_traits<char16_t>::length(name) * 2);
    std::memcpy(d.sztHostAddress, address, std::char_traits<char16_t>::length(address) * 2);
    std::memcpy(d.sztSNMPCommunity, u"public", 12);
    d.dwVersion = 1;
    d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    // XcvAddPortRefusalsAndLimits passes 900 as the input size instead of this one and expects
    // ERROR_INVALID_PARAMETER, so the monitor is checked against the size it receives.
    d.cbSize = sizeof d;
    d.dwPortNumber = 9100;
    d.dwSNMPEnabled = 1;
    d.dwSNMPDevIndex = 1;
    return d;
}

// Goes in the order the spooler allows: driver, then port, then a printer on that port, then the
// machine tool's listings. Teardown runs the other way, because a port in use and a driver in use
// cannot be removed.
TEST_F(SpoolerFlowTest, DriverPrinterAndTcpPortRoundTrip) {
    ASSERT_TRUE(AddDriver()) << GetLastError();
    // The copied file's content is compared, not just its presence, so the file in the x64\3
    // version folder is the one the driver was added from.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDRES.DLL")), "file ORDRES.DLL");
    std::u16string driverKey = u"Environments\\Windows x64\\Drivers\\Version-3\\Ordal PCL 6";
    EXPECT_EQ(U8(Reg(driverKey, u"Driver")), "ORDPCL.DLL");
    EXPECT_EQ(U8(Reg(driverKey, u"Configuration File")), "ORDUI.DLL");
    EXPECT_EQ(RegDword(driverKey, u"Version"), 3u);
    // "Dependent Files" is a multi-string, and ItemsOf splits it into entries; the order checked
    // is the order stored.
    auto deps = host::reg::Get(HKEY_LOCAL_MACHINE, std::u16string(kPrint) + u"\\" + driverKey, u"Dependent Files");
    ASSERT_TRUE(deps);
    EXPECT_EQ(host::reg::ItemsOf(deps->data), (std::vector<std::u16string>{u"ORDRES.DLL", u"ORDPCL.GPD"}));

    // The port through the Standard TCP/IP monitor's transceive handle.
    HANDLE xcv = Open(u",XcvMonitor Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
    ASSERT_NE(xcv, nullptr) << GetLastError();
    PORT_DATA_1 data = TcpPort(u"IP_127.0.0.5", u"127.0.0.5");
    // status starts at 99 so that a call returning TRUE without writing status cannot pass as 0.
    DWORD needed = 0, status = 99;
    ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, 0u);
    // XcvDataW's own result only says the monitor received the call; the monitor's answer comes
    // through status. That is how the duplicate AddPort returns TRUE yet reports
    // ERROR_ALREADY_EXISTS.
    ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    std::u16string portKey = u"Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.5";
    EXPECT_EQ(U8(Reg(portKey, u"IPAddress")), "127.0.0.5");
    EXPECT_EQ(U8(Reg(portKey, u"HostName")), "");
    EXPECT_EQ(RegDword(portKey, u"PortNumber"), 9100u);
    // 1 is PROTOCOL_RAWTCP_TYPE, the protocol TcpPort sets.
    EXPECT_EQ(RegDword(portKey, u"Protocol"), 1u);
    EXPECT_EQ(U8(Reg(portKey, u"SNMP Community")), "public");
    EXPECT_EQ(RegDword(portKey, u"SNMP Enabled"), 1u);

    DWORD count = 0;
    // Level 2 over every port; the loop below picks out the new port by name and checks the
    // monitor and description it is listed with.
    auto ports = TwoCalls([](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPortsW(nullptr, 2, b, cb, n, r); },
                          &count);
    bool listed = false;
    for (DWORD i = 0; i < count; ++i) {
        auto* p = reinterpret_cast<PORT_INFO_2W*>(ports.data()) + i;
        if (U8(p->pPortName) != "IP_127.0.0.5") continue;
        listed = true;
        EXPECT_EQ(U8(p->pMonitorName), "Standard TCP/IP Port");
        EXPECT_EQ(U8(p->pDescription), "Standard TCP/IP Port");
    }
    EXPECT_TRUE(listed);

    // Adding kPrinter creates the key Printers\Ordal LX-100, with the driver and port as values
    // and an empty PrinterDriverData subkey.
    HANDLE h = AddPrinter(kPrinter, u"IP_127.0.0.5");
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_EQ(U8(Reg(u"Printers\\Ordal LX-100", u"Printer Driver")), "Ordal PCL 6");
    EXPECT_EQ(U8(Reg(u"Printers\\Ordal LX-100", u"Port")), "IP_127.0.0.5");
    EXPECT_TRUE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(kPrint) + u"\\Printers\\Ordal LX-100\\PrinterDriverData"));
    // GetPrinterDriverW has no count parameter, so the lambda writes 1 into the count itself and
    // the block reads as one DRIVER_INFO_3W.
    auto drv = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterDriverW(h, nullptr, 3, b, cb, n);
    });
    EXPECT_EQ(U8(reinterpret_cast<DRIVER_INFO_3W*>(drv.data())->pDriverPath),
              "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDPCL.DLL");

    // A port in use cannot go; the printer first.
    ASSERT_TRUE(XcvDataW(xcv, u"DeletePort", reinterpret_cast<PBYTE>(data.sztPortName), 128, nullptr, 0, &needed, &status));
    // The printer still uses the port, so DeletePort is refused through a nonzero status while
    // XcvDataW returns TRUE.
    EXPECT_NE(status, 0u);

    // The machine tool prints tab-separated fields; "default" is there because this is the only
    // printer, and the first printer added becomes the default.
    auto printers = MachineTool({"printers"});
    EXPECT_NE(printers.out.find("Ordal LX-100\tdriver=Ordal PCL 6\tport=IP_127.0.0.5\tdefault"), std::string::npos)
        << printers.out;
    EXPECT_NE(MachineTool({"ports"}).out.find("IP_127.0.0.5\tStandard TCP/IP Port\tStandard TCP/IP Port"), std::string::npos);
    EXPECT_NE(MachineTool({"drivers", "Windows x64"}).out.find("Ordal PCL 6\tWindows x64\tversion=3"), std::string::npos);

    // The printer goes first. DeletePort's input is the port name buffer, and 128 bytes is the
    // full 64-character sztPortName with its zero fill.
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    ASSERT_TRUE(XcvDataW(xcv, u"DeletePort", reinterpret_cast<PBYTE>(data.sztPortName), 128, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(kPrint) + u"\\" + portKey));
    // The transceive handle was opened as a printer handle, so it is closed with ClosePrinter.
    ClosePrinter(xcv);

    // DPD_DELETE_UNUSED_FILES also removes the driver's files that nothing else uses. So
    // ORDPCL.DLL leaves the version folder, and the listing afterwards is "(none)".
    ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(kDriver), DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDPCL.DLL")));
    EXPECT_EQ(MachineTool({"drivers", "Windows x64"}).out, "(none)\n");
}

// Four refusals and limits in turn: the longest port name, a wrong input size, a failure injected
// through the machine tool, and a monitor that does not exist.
TEST_F(SpoolerFlowTest, XcvAddPortRefusalsAndLimits) {
    HANDLE xcv = Open(u",XcvMonitor Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
    ASSERT_NE(xcv, nullptr);
    DWORD needed = 0, status = 0;
    // 63 characters fill sztPortName up to its last slot, which holds the terminator. A host name
    // rather than an IP goes into HostName.
    std::u16string longest(63, u'P');
    PORT_DATA_1 ok = TcpPort(longest.c_str(), u"printer.ordal.example");
    ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&ok), sizeof ok, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(U8(Reg(u"Monitors\\Standard TCP/IP Port\\Ports\\" + longest, u"HostName")), "printer.ordal.example");

    PORT_DATA_1 small = TcpPort(u"IP_1", u"127.0.0.1");
    ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&small), 900, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // After this injection the next AddPort answers status 5 while XcvDataW still returns TRUE,
    // and the port it named is not listed afterwards.
    ASSERT_EQ(MachineTool({"spooler", "inject", "xcv-addport", "*", "5"}).exitCode, 0);
    ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&small), sizeof small, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, 5u);
    EXPECT_EQ(MachineTool({"ports"}).out.find("IP_1\t"), std::string::npos);
    ClosePrinter(xcv);

    // Cleared first so that the error checked can only come from this Open.
    SetLastError(0);
    EXPECT_EQ(Open(u",XcvMonitor No Such Monitor"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

// The first printer added becomes the default. Deleting the default hands the role to a remaining
// printer, and deleting the last one empties both places where the default is kept.
TEST_F(SpoolerFlowTest, TheDefaultPrinterMovesOnWhenDeleted) {
    Install();
    for (const char16_t* name : {u"Alpha", u"Zulu"}) {
        HANDLE h = AddPrinter(name);
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
    EXPECT_EQ(Default(), "Ordal LX-100");  // the first printer became the default
    // win.ini and the user's registry, where NT keeps it too, say the same.
    auto devices = [] {
        // Reads win.ini's [windows] device and the same value from the user's registry, joined by
        // " | ". Each holds the form name,winspool,port.
        WCHAR device[260];
        GetProfileStringW(u"windows", u"device", u"", device, 260);
        auto v = host::reg::Get(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", u"Device");
        return U8(device) + " | " + (v ? U8(host::reg::TextOf(v->data)) : "(no value)");
    };
    EXPECT_EQ(devices(), "Ordal LX-100,winspool,LPT1: | Ordal LX-100,winspool,LPT1:");

    // The lower-case name is found regardless of case, and the default is stored with the
    // printer's own spelling, "Zulu".
    ASSERT_TRUE(SetDefaultPrinterW(u"zulu"));
    EXPECT_EQ(Default(), "Zulu");
    EXPECT_EQ(devices(), "Zulu,winspool,LPT1: | Zulu,winspool,LPT1:");
    // PRINTER_ENUM_DEFAULT lists only the default printer.
    EXPECT_EQ(PrinterNames(PRINTER_ENUM_DEFAULT), std::vector<std::string>{"Zulu"});
    HANDLE h = Open(u"Zulu");
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    EXPECT_EQ(Default(), "Alpha");  // the next remaining printer
    for (const char16_t* name : {u"Alpha", kPrinter}) {
        h = Open(name);
        ASSERT_TRUE(DeletePrinter(h));
        ClosePrinter(h);
    }
    // With no printer left, GetDefaultPrinterW fails with ERROR_FILE_NOT_FOUND (checked next). The
    // profile read falls back to its empty default, and the registry value is removed.
    EXPECT_EQ(Default(), "(none)");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(devices(), " | (no value)");
}

// A default printer whose name the machine's ANSI code page (1252) cannot
// write is answered whole: Windows NT keeps win.ini's [windows] in the
// user's registry.
TEST_F(SpoolerFlowTest, TheDefaultPrinterKeepsANameOfAnyScript) {
    // All three names are added with the same driver; the first added becomes the default before
    // any SetDefaultPrinterW.
    ASSERT_TRUE(AddDriver()) << GetLastError();
    const std::u16string names[] = {u"\u041f\u0435\u0447\u0430\u0442\u044c \u043e\u0442\u0434\u0435\u043b",
                                    u"\u6253\u5370\u673a", u"\u0393\u03c1\u03b1\u03c6\u03b5\u03af\u03bf"};
    for (const auto& name : names) {
        HANDLE h = AddPrinter(name.c_str());
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }
    EXPECT_EQ(Default(), U8(names[0]));  // the first printer became the default
    for (const auto& name : names) {
        SCOPED_TRACE(U8(name));
        ASSERT_TRUE(SetDefaultPrinterW(name.c_str()));
        EXPECT_EQ(Default(), U8(name));
        // 520 characters hold any of the names plus ",winspool,LPT1:". n is the count copied
        // without the terminator, which is why the string is built from device and n.
        WCHAR device[520];
        DWORD n = GetProfileStringW(u"windows", u"device", u"", device, 520);
        EXPECT_EQ(std::u16string(device, n), name + u",winspool,LPT1:");
        EXPECT_EQ(PrinterNames(PRINTER_ENUM_DEFAULT), std::vector<std::string>{U8(name)});
        // Two characters are too few for each name with its terminator. The call fails, and size
        // reports name.size() + 1, counting the terminator.
        WCHAR small[2];
        DWORD size = 2;
        EXPECT_FALSE(GetDefaultPrinterW(small, &size));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(size, name.size() + 1);
    }
    // Deleted, the default moves on to the next printer, whole as well.
    HANDLE h = Open(names[2].c_str());
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    EXPECT_EQ(Default(), U8(names[0]));
}

// A level-2 SetPrinterW that changes the name and shares the printer keeps its printer data and
// its role as default.
TEST_F(SpoolerFlowTest, RenameKeepsDataAndTheDefault) {
    Install();
    HANDLE h = Open(kPrinter);
    DWORD v = 3;
    // A 4-byte REG_DWORD 3 is stored; 0 is ERROR_SUCCESS. The same value is read back after the
    // rename.
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"PreConfigStatus"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4), 0u);
    auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterW(h, 2, b, cb, n);
    });
    // The level-2 block is edited in place. Its name and share name are pointed at literals, which
    // outlive the SetPrinterW call, while every other field keeps what GetPrinterW returned.
    auto* two = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    two->pPrinterName = const_cast<LPWSTR>(u"Ordal LX-100 (Copy 1)");
    two->pShareName = const_cast<LPWSTR>(u"LX100");
    two->Attributes |= PRINTER_ATTRIBUTE_SHARED;
    // Command 0 applies the level-2 data as given.
    ASSERT_TRUE(SetPrinterW(h, 2, block.data(), 0)) << GetLastError();
    EXPECT_EQ(PrinterNames(PRINTER_ENUM_LOCAL), std::vector<std::string>{"Ordal LX-100 (Copy 1)"});
    EXPECT_EQ(Default(), "Ordal LX-100 (Copy 1)");
    DWORD type = 0, got = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"PreConfigStatus"), &type, reinterpret_cast<LPBYTE>(&got), 4, &needed), 0u);
    EXPECT_EQ(got, 3u);
    ClosePrinter(h);
    // Opening by this computer's name and the new share name reaches the renamed, now shared
    // printer.
    h = Open(u"\\\\ORDAL-PC\\LX100");  // this computer's share
    EXPECT_NE(h, nullptr);
    ClosePrinter(h);
}

TEST_F(SpoolerFlowTest, AStoppedSpoolerStartsAgainThroughNetStart) {
    Install();
    ASSERT_EQ(host::services::Stop(u"Spooler", true), ERROR_SUCCESS);
    // Asks for the size only, with no buffer. Success or ERROR_INSUFFICIENT_BUFFER means the
    // spooler answered; any other error means it did not.
    auto callWorks = [] {
        DWORD needed = 0, count = 0;
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count) ||
               GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    };
    // Right after Stop the service may still be stop pending, and calls already fail with
    // RPC_S_SERVER_UNAVAILABLE.
    EXPECT_FALSE(callWorks());  // stop pending
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    // Waits up to 100 times 100 ms for SERVICE_STOPPED; the checks go on even if that state is not
    // reached.
    for (int i = 0; i < 100 && host::services::StateOf(u"Spooler") != SERVICE_STOPPED; ++i) Sleep(100);
    EXPECT_FALSE(callWorks());  // stopped
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);

    // The system's recovery: net start, never waited for, then retries on the
    // virtual clock. Five virtual minutes keep the start pending while it is looked at.
    host::services::SetDelay(u"Spooler", 300000);
    // The buffer is writable and passed by line.data() because CreateProcessW may modify its
    // command line.
    std::u16string line = u"C:\\Windows\\system32\\cmd.exe /C net start \"Spooler\" /Y";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Both handles are closed at once; the process is never waited for.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // With the 300000 ms delay set above, the service is still start pending right after the
    // process starts.
    EXPECT_EQ(host::services::StateOf(u"Spooler"), SERVICE_START_PENDING);
    bool works = false;
    // Up to 6000 tries of 100 ms, 600 s in all, which is more than the 300 s start delay.
    for (int i = 0; i < 6000 && !works; ++i) {
        works = callWorks();
        if (!works) Sleep(100);
    }
    EXPECT_TRUE(works);
    // The printer installed before the stop is still there once the spooler runs again.
    EXPECT_EQ(PrinterNames(PRINTER_ENUM_LOCAL), std::vector<std::string>{"Ordal LX-100"});
}

TEST_F(SpoolerFlowTest, TheNetworkIsWalkedProvidersDomainsServersPrinters) {
    // Sets up one server in a domain with two shares: a printer share and a share that is not a
    // printer. Each command must exit 0.
    for (auto args : std::vector<std::vector<std::string>>{
             {"net", "server", "add", "PRNSRV", "--domain", "ORDALNET", "--comment", "Print server"},
             {"net", "share", "add", "PRNSRV", "Laser1", "--printer", "--remark", "Ordal LX-100"},
             {"net", "share", "add", "PRNSRV", "Public"},
         }) {
        auto r = MachineTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Level 1 with no name lists the print providers, compared in order.
    auto providers = PrinterNames(PRINTER_ENUM_NAME, nullptr, 1);
    EXPECT_EQ(providers,
              (std::vector<std::string>{"Microsoft Windows Network", "Local Print Providor", "Internet Provider"}));
    // Each name returned becomes the next name to enumerate: the provider gives domains, a domain
    // gives servers, and a server gives its printer shares. The disk share Public is never listed.
    auto domains = PrinterNames(PRINTER_ENUM_NAME, u"Microsoft Windows Network", 1);
    EXPECT_NE(std::find(domains.begin(), domains.end(), "ORDALNET"), domains.end());
    EXPECT_EQ(PrinterNames(PRINTER_ENUM_NAME, u"ORDALNET", 1), std::vector<std::string>{"\\\\PRNSRV"});
    EXPECT_EQ(PrinterNames(PRINTER_ENUM_NAME, u"\\\\PRNSRV", 1), std::vector<std::string>{"\\\\PRNSRV\\Laser1"});

    // The share is found regardless of case.
    HANDLE h = Open(u"\\\\prnsrv\\laser1", PRINTER_ACCESS_USE);
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    ASSERT_TRUE(AddPrinterConnectionW(const_cast<LPWSTR>(u"\\\\PRNSRV\\Laser1")));
    // A connection is not a local printer; it is listed only when PRINTER_ENUM_CONNECTIONS is
    // given.
    EXPECT_TRUE(PrinterNames(PRINTER_ENUM_LOCAL).empty());
    EXPECT_EQ(PrinterNames(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS), std::vector<std::string>{"\\\\PRNSRV\\Laser1"});
    // Public exists but is not a printer share, so the connection is refused with
    // ERROR_INVALID_PRINTER_NAME.
    EXPECT_FALSE(AddPrinterConnectionW(const_cast<LPWSTR>(u"\\\\PRNSRV\\Public")));  // not a printer
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // Deleted by a differently cased name, which still matches the connection added above.
    ASSERT_TRUE(DeletePrinterConnectionW(const_cast<LPWSTR>(u"\\\\prnsrv\\LASER1")));
    EXPECT_TRUE(PrinterNames(PRINTER_ENUM_CONNECTIONS).empty());
}

TEST_F(SpoolerFlowTest, AdditionalDriversOfOtherEnvironments) {
    // Each environment and version gets its own folder: Windows 4.0 version 0 goes to WIN40\0, and
    // Windows NT x86 version 3 goes to W32X86\3.
    ASSERT_TRUE(AddDriver(u"Ordal PCL 9x", u"Windows 4.0", 0));
    ASSERT_TRUE(AddDriver(kDriver, u"Windows NT x86", 3));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\WIN40\\0\\ORDPCL.DLL")));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\W32X86\\3\\ORDPCL.DLL")));
    DWORD count = 0;
    auto block = TwoCalls(
        [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows 4.0"), 2, b, cb, n, r);
        },
        &count);
    ASSERT_EQ(count, 1u);
    // The Windows 4.0 driver added at version 0 is enumerated with cVersion 1024.
    EXPECT_EQ(reinterpret_cast<DRIVER_INFO_2W*>(block.data())->cVersion, 1024u);
    // A driver of another environment is not in use by the local printers.
    HANDLE h = AddPrinter(kPrinter, u"LPT1:", kDriver);
    EXPECT_EQ(h, nullptr);  // no native driver yet
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
    // The x86 copy is deletable because no local printer uses it.
    EXPECT_TRUE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows NT x86"), const_cast<LPWSTR>(kDriver)));
}

TEST_F(SpoolerFlowTest, FixturesFromTheMachineTool) {
    // Drivers and printers can also be made by the machine tool; its printer add takes a share and
    // can make the printer the default.
    auto r = MachineTool({"driver", "add", "Ordal Fixture", "--env", "Windows x64", "--file", "ORDFIX.DLL", "--file",
                          "ORDFIX.INI"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = MachineTool({"printer", "add", "Old Ordal", "--driver", "Ordal Fixture", "--port", "LPT2:", "--share", "OLD",
                     "--default"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // An unknown driver makes printer add exit with 1.
    EXPECT_EQ(MachineTool({"printer", "add", "Bad", "--driver", "Nope", "--port", "LPT1:"}).exitCode, 1);
    EXPECT_EQ(Default(), "Old Ordal");
    HANDLE h = Open(u"Old Ordal");
    ASSERT_NE(h, nullptr);
    auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD rr) {
        *rr = 1;
        return GetPrinterDriverW(h, nullptr, 3, b, cb, n);
    });
    auto* d = reinterpret_cast<DRIVER_INFO_3W*>(block.data());
    // The dependent file is reported as its full path in the x64\3 version folder.
    EXPECT_EQ(U8(d->pDependentFiles), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDFIX.INI");
    ClosePrinter(h);
    EXPECT_EQ(MachineTool({"printer", "delete", "Old Ordal"}).exitCode, 0);
    // Deleting the only printer, which was the default, leaves no default.
    EXPECT_EQ(Default(), "(none)");
}

// Jobs queued with the machine tool show as level 2's cJobs, follow a rename
// and go with the printer.
TEST_F(SpoolerFlowTest, QueuedJobsFromTheMachineTool) {
    ASSERT_EQ(MachineTool({"driver", "add", "Ordal Fixture", "--env", "Windows x64"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "Busy", "--driver", "Ordal Fixture", "--port", "LPT1:"}).exitCode, 0);
    // Returns 0xFFFFFFFF when the printer cannot be opened, a value none of the expectations
    // match. Otherwise it returns cJobs from a level-2 read.
    auto jobs = [this](const char16_t* name) {
        HANDLE h = Open(name);
        if (h == nullptr) return DWORD{0xFFFFFFFF};
        auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            *r = 1;
            return GetPrinterW(h, 2, b, cb, n);
        });
        ClosePrinter(h);
        return reinterpret_cast<PRINTER_INFO_2W*>(block.data())->cJobs;
    };
    EXPECT_EQ(jobs(u"Busy"), 0u);
    // The lower-case "busy" names the printer "Busy".
    ASSERT_EQ(MachineTool({"printer", "jobs", "busy", "3"}).exitCode, 0);
    EXPECT_EQ(jobs(u"Busy"), 3u);
    EXPECT_NE(MachineTool({"printers"}).out.find("jobs=3"), std::string::npos);
    // A count that is negative, not a number or empty gives exit code 2; an unknown printer gives
    // 1 (next line).
    for (const char* bad : {"-1", "x", ""}) EXPECT_EQ(MachineTool({"printer", "jobs", "Busy", bad}).exitCode, 2) << bad;
    EXPECT_EQ(MachineTool({"printer", "jobs", "Nobody", "1"}).exitCode, 1);

    HANDLE h = Open(u"Busy");
    auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterW(h, 2, b, cb, n);
    });
    // Only the name in the level-2 block changes, so the queued jobs are expected to follow the
    // printer to its new name.
    reinterpret_cast<PRINTER_INFO_2W*>(block.data())->pPrinterName = const_cast<LPWSTR>(u"Still Busy");
    ASSERT_TRUE(SetPrinterW(h, 2, block.data(), 0)) << GetLastError();
    ClosePrinter(h);
    EXPECT_EQ(jobs(u"Still Busy"), 3u);

    // A printer deleted and added again under the same name starts with no jobs, so the count
    // belongs to the printer, not the name.
    ASSERT_EQ(MachineTool({"printer", "delete", "Still Busy"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"printer", "add", "Still Busy", "--driver", "Ordal Fixture", "--port", "LPT1:"}).exitCode, 0);
    EXPECT_EQ(jobs(u"Still Busy"), 0u);
}

// A driver's files over those of an earlier one. With APD_COPY_NEW_FILES a
// file goes in only over an older one, by its version resource and then its
// time (APD_COPY_ALL_FILES puts every file in); a file there that a program
// has open is moved into the version folder's "Old" folder, a numbered folder
// for each addition, where the program keeps it, and the new file takes its
// place.
TEST_F(SpoolerFlowTest, DriverFilesInUseAreMovedAsideAndNoneGoesOlder) {
    namespace fsys = std::filesystem;
    // The base time for every source file date written by add below.
    const auto now = fsys::file_time_type::clock::now();
    // The driver's files at a version, written `hours` from now.
    auto add = [&](const std::string& version, int hours, DWORD flags) {
        pegen::VersionInfo info;
        EXPECT_TRUE(pegen::ParseVersion(version, info.fileVersion));
        info.productVersion = info.fileVersion;
        info.strings = {{"FileVersion", version}};
        for (const char* f : kDriverFiles) {
            const fsys::path path = M().Linux(std::string("C:\\src\\drv\\") + f);
            EXPECT_TRUE(pegen::WriteBytes(path, pegen::MakePe(info)));
            fsys::last_write_time(path, now + std::chrono::hours(hours));
        }
        SetLastError(0);
        return AddDriver(kDriver, u"Windows x64", 3, flags, false);
    };
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    auto version = [&](const std::string& path) {
        std::u16string text = U16(path);
        DWORD handle = 0;
        std::vector<BYTE> block(GetFileVersionInfoSizeW(text.c_str(), &handle));
        LPVOID fixed = nullptr;
        UINT length = 0;
        if (block.empty() || !GetFileVersionInfoW(text.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
            !VerQueryValueW(block.data(), u"\\", &fixed, &length))
            return std::string("(none)");
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        return std::to_string(info->dwFileVersionMS >> 16) + "." + std::to_string(info->dwFileVersionMS & 0xFFFF);
    };
    // Whether another program holds the file (this process can open it for writing without sharing).
    auto held = [](const std::string& path) {
        // Share mode 0 fails with ERROR_SHARING_VIOLATION while another handle is open, so a
        // successful open means no other program holds the file. That handle is closed at once so
        // it does not itself hold the file.
        HANDLE h = CreateFileW(U16(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    };

    ASSERT_TRUE(add("1.0.0.0", -48, APD_COPY_NEW_FILES)) << GetLastError();
    // Holds version 1's ORDRES.DLL. Version 2 then moves it into Old\1, where it stays held, and
    // puts the new file under its name, unheld.
    ASSERT_EQ(MachineTool({"lock", folder + "ORDRES.DLL"}).exitCode, 0);
    ASSERT_TRUE(add("2.0.0.0", -24, APD_COPY_NEW_FILES)) << GetLastError();
    for (const char* f : kDriverFiles) EXPECT_EQ(version(folder + f), "2.0") << f;
    EXPECT_FALSE(held(folder + "ORDRES.DLL"));
    EXPECT_EQ(version(folder + "Old\\1\\ORDRES.DLL"), "1.0");
    EXPECT_TRUE(held(folder + "Old\\1\\ORDRES.DLL"));

    // The next addition that meets a file in use takes the next folder.
    ASSERT_EQ(MachineTool({"lock", folder + "ORDPCL.DLL"}).exitCode, 0);
    // ORDPCL.DLL, now at version 2, is held. This addition puts it into the next folder, Old\2,
    // and leaves Old\1 as it was.
    ASSERT_TRUE(add("3.0.0.0", -12, APD_COPY_NEW_FILES)) << GetLastError();
    for (const char* f : kDriverFiles) EXPECT_EQ(version(folder + f), "3.0") << f;
    EXPECT_EQ(version(folder + "Old\\2\\ORDPCL.DLL"), "2.0");
    EXPECT_TRUE(held(folder + "Old\\2\\ORDPCL.DLL"));
    EXPECT_EQ(version(folder + "Old\\1\\ORDRES.DLL"), "1.0");

    // An older version written later goes over nothing; the same files again
    // change nothing; every file, with APD_COPY_ALL_FILES.
    ASSERT_TRUE(add("2.5.0.0", 24, APD_COPY_NEW_FILES)) << GetLastError();
    // 2.5 is lower than 3.0 even though it is dated 24 hours ahead. The version resource decides
    // before the time does, so APD_COPY_NEW_FILES changes nothing, while APD_COPY_ALL_FILES puts
    // every file in. No file was held at these additions, so no Old\3 is made.
    for (const char* f : kDriverFiles) EXPECT_EQ(version(folder + f), "3.0") << f;
    ASSERT_TRUE(add("2.5.0.0", 24, APD_COPY_ALL_FILES)) << GetLastError();
    for (const char* f : kDriverFiles) EXPECT_EQ(version(folder + f), "2.5") << f;
    EXPECT_FALSE(fsys::exists(M().Linux(folder + "Old\\3")));
}

// A driver added at a higher DriverVersion than the one installed under its
// name replaces it whole: its data file, dated two days older than the one
// there and without a version resource, goes in. At the same version the
// newer-file rule keeps the one there, as it does for a file another driver
// lists, whoever made that driver and whatever its version: the spooler
// cannot tell whose bytes lie there.
struct WholeDriverCase {
    // Gives the instantiation's test name suffix and PrintTo's output.
    const char* name;
    ULONGLONG version;       // of the second addition; the first is 1.0
    const char16_t* other;   // the maker of another driver listing the data file, or none
    // The other driver's DriverVersion, used only when other is set.
    ULONGLONG otherVersion;
    bool replaced;           // the data file is the second addition's
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const WholeDriverCase& c, std::ostream* out) { *out << c.name; }

// Each case adds kDriver at 1.0, optionally another driver listing the same data file, then
// kDriver again at the case's version.
class WholeDriverTest : public SpoolerTest, public ::testing::WithParamInterface<WholeDriverCase> {
protected:
    // Adds a driver whose files are its library and the shared data file,
    // both from C:\src\drv.
    BOOL Add(const char16_t* name, const char16_t* library, const char16_t* maker, ULONGLONG version) {
        // The library serves as both the driver and the configuration file, and every driver here
        // lists ORDPCL.GPD, so only the data file can be shared. APD_COPY_NEW_FILES keeps the
        // newer-file rule in force for every addition.
        DRIVER_INFO_6W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(name);
        d.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        d.pDriverPath = const_cast<LPWSTR>(library);
        d.pDataFile = const_cast<LPWSTR>(u"ORDPCL.GPD");
        d.pConfigFile = const_cast<LPWSTR>(library);
        d.pszMfgName = const_cast<LPWSTR>(maker);
        d.pszProvider = const_cast<LPWSTR>(maker);
        d.dwlDriverVersion = version;
        return AddPrinterDriverExW(nullptr, 6, reinterpret_cast<LPBYTE>(&d), APD_COPY_NEW_FILES);
    }
    // Writes a file of C:\src\drv dated `hours` from now.
    void Source(const std::string& name, const std::string& bytes, int hours) {
        // Writes the bytes first and then sets the time, since writing would update the time
        // again.
        const auto path = M().Linux("C:\\src\\drv\\" + name);
        WriteFile(path, bytes);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(hours));
    }
};

TEST_P(WholeDriverTest, ANewerVersionTakesItsFilesWhateverTheirDates) {
    const WholeDriverCase& c = GetParam();
    // dwlDriverVersion packs four 16-bit parts with the major part highest, so this is 1.0 and
    // 0x0002000000000000 is 2.0.
    constexpr ULONGLONG kOne = 0x0001000000000000ULL;
    Source("ORDPCL.DLL", "library 1", 0);
    Source("ORDPCL.GPD", "data 1", 0);
    Source("OTHER.DLL", "other library", 0);
    ASSERT_TRUE(Add(kDriver, u"C:\\src\\drv\\ORDPCL.DLL", u"Ordal", kOne)) << GetLastError();
    if (c.other != nullptr) {
        ASSERT_TRUE(Add(u"Other Driver", u"C:\\src\\drv\\OTHER.DLL", c.other, c.otherVersion)) << GetLastError();
    }
    // The second files are dated 48 hours older than the first, so the newer-file rule alone would
    // never put them in.
    Source("ORDPCL.DLL", "library 2", -48);
    Source("ORDPCL.GPD", "data 2", -48);
    ASSERT_TRUE(Add(kDriver, u"C:\\src\\drv\\ORDPCL.DLL", u"Ordal", c.version)) << GetLastError();
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    EXPECT_EQ(ReadFile(M().Linux(folder + "ORDPCL.GPD")), c.replaced ? "data 2" : "data 1");
    // No other driver lists ORDPCL.DLL, so the library follows the version alone: it is replaced
    // only when the case's version is above 1.0.
    EXPECT_EQ(ReadFile(M().Linux(folder + "ORDPCL.DLL")), c.version > kOne ? "library 2" : "library 1");
}

// Five cases: a newer version, the same version, and a shared data file listed by another maker's
// driver or by the same maker's older or newer driver.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeDriverTest,
    ::testing::Values(WholeDriverCase{"NewerVersion", 0x0002000000000000ULL, nullptr, 0, true},
                      WholeDriverCase{"SameVersion", 0x0001000000000000ULL, nullptr, 0, false},
                      WholeDriverCase{"FileOfAnotherMaker", 0x0002000000000000ULL, u"Acme", 0x0001000000000000ULL, false},
                      WholeDriverCase{"FileOfTheMakersOlderModel", 0x0002000000000000ULL, u"Ordal",
                                      0x0001000000000000ULL, false},
                      WholeDriverCase{"FileOfTheMakersNewerModel", 0x0002000000000000ULL, u"Ordal",
                                      0x0003000000000000ULL, false}),
    [](const ::testing::TestParamInfo<WholeDriverCase>& info) { return std::string(info.param.name); });

// The child of the next test: adds the driver again from C:\src\drv with
// every file (the files there are new), as an update does.
int AddDriverAgainMain() {
    // The DriverVersion is left at zero, and APD_COPY_ALL_FILES puts every source file in
    // regardless of version or date.
    DRIVER_INFO_6W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(kDriver);
    d.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDPCL.DLL");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDPCL.GPD");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDUI.DLL");
    // The literal's embedded zero plus its own terminator end the multi-string with the two zeros
    // it needs.
    d.pDependentFiles = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDRES.DLL\0");
    // The exit code carries the result to the parent: 0 on success, 1 on failure.
    return AddPrinterDriverExW(nullptr, 6, reinterpret_cast<LPBYTE>(&d), APD_COPY_ALL_FILES) ? 0 : 1;
}
// Registers the child under the name that the test's Run passes in kHelperVariable.
const testsupport::Helper g_addAgain("spooler-add-driver-again", AddDriverAgainMain);

// An update of a driver one of whose files a program holds, killed at each
// change it makes (HOST_KILL_AT_CHANGE): wherever the held file lies, in the
// version folder or moved into its "Old" folder, it is the one marked held,
// and the set's new file that takes its name never is.
TEST_F(SpoolerFlowTest, AKillAtAnyChangeLeavesTheHoldOnTheHeldFile) {
    namespace fsys = std::filesystem;
    // The installed ORDRES.DLL holds "file ORDRES.DLL", and each source file holds "new " plus its
    // name, so a file's content tells which set it comes from.
    Install();
    const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
    for (const char* f : kDriverFiles) WriteFile(M().Linux(std::string("C:\\src\\drv\\") + f), std::string("new ") + f);
    ASSERT_EQ(MachineTool({"lock", folder + "ORDRES.DLL"}).exitCode, 0);
    // Runs this same executable as the child. When at is 0 or less, HOST_KILL_AT_CHANGE gets a
    // count far beyond the changes made, so that run is not killed.
    auto child = [](long long at) {
        return testsupport::Run({fsys::read_symlink("/proc/self/exe").string()},
                                {{testsupport::kHelperVariable, "spooler-add-driver-again"},
                                 {"HOST_KILL_AT_CHANGE", std::to_string(at > 0 ? at : 1000000)}});
    };
    auto held = [](const std::string& path) {
        HANDLE h = CreateFileW(U16(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    };
    // prepared keeps the machine as set up, with the lock taken, and every run gets a fresh copy,
    // so each kill starts from the same state.
    const std::unique_ptr<TempMachine> prepared = std::move(machine_);
    machine_ = TempMachine::Copy(*prepared);
    const RunResult whole = child(0);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    std::smatch changes;
    // The full run reports on stderr how many changes it made, as "host: N changes", and that
    // number bounds the loop below.
    ASSERT_TRUE(std::regex_search(whole.err, changes, std::regex(R"(host: (\d+) changes)"))) << whole.err;
    const long long count = std::stoll(changes[1]);
    // The full run moved the held file into Old\1.
    ASSERT_TRUE(fsys::exists(M().Linux(folder + "Old\\1\\ORDRES.DLL")));

    for (long long at = 1; at <= count; ++at) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(count));
        machine_ = TempMachine::Copy(*prepared);
        const RunResult killed = child(at);
        // A child killed by the signal is reported as 128 plus SIGKILL.
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
        for (const std::string& path : {folder + "ORDRES.DLL", folder + "Old\\1\\ORDRES.DLL"}) {
            if (!fsys::exists(M().Linux(path))) continue;
            // A path holding the installed bytes must be held, and one holding the new bytes must
            // not be. A path that does not exist at that kill is skipped.
            EXPECT_EQ(held(path), ReadFile(M().Linux(path)) == "file ORDRES.DLL") << path;
        }
    }
}

}  // namespace spooler_flow_test
