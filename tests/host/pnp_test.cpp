// Plug and Play: printers that arrive (also later, also from another
// process), the driver installation UpdateDriverForPlugAndPlayDevicesW starts
// for them through the spooler, PreConfigStatus a while after, and
// CMP_WaitNoPendingInstallEvents.
#include <gtest/gtest.h>

#include <cstring>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/pnp/pnp.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/setupapi/setupapi.h"
#include "host/spooler/winspool.h"
#include "host/system/reboot.h"
#include "tests/support/temp_machine.h"

namespace pnp_test {

using namespace testsupport;
using host::U16;
using host::U8;

// The INF path the Update helper passes by default; the fixture writes the INF there.
constexpr char16_t kInf[] = u"C:\\drv\\ordal.inf";
// Matches the first id of the LX-100 model line in the INF's decorated amd64 section; the second
// id on that line is the bare OrdalLX-1008B2C that other tests use on its own.
constexpr char16_t kLx100[] = u"USBPRINT\\OrdalLX-1008B2C";
// Matches the LX-200 model line, whose other id is an LPTENUM one; the parallel test installs
// through that LPTENUM id.
constexpr char16_t kLx200[] = u"1394\\Ordal&LX-200";
// Prefix for a device's instance key under HKLM; the tests append an instance id to it.
constexpr char16_t kEnum[] = u"SYSTEM\\CurrentControlSet\\Enum\\";

// Printer INF for the tests: LX-100 copies three file lists, one to the colour folder, and LX-200
// has an undecorated section naming a file the fixture never writes, beside a decorated amd64
// section that sets Reboot and takes its data file from a source disk subfolder; the 1394 test
// succeeding shows that the decorated section was used.
const char kInfText[] = R"inf(
[Version]
Signature="$Windows NT$"
Class=Printer
ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}
Provider=%Ordal%
DriverVer=03/15/2010,3.10.0.0

[Manufacturer]
%Ordal%=Ordal,NTamd64

[Ordal.NTamd64]
"Ordal LX-100" = LX100, USBPRINT\OrdalLX-1008B2C, OrdalLX-1008B2C
"Ordal LX-200" = LX200, 1394\Ordal&LX-200, LPTENUM\OrdalLX-2007D11

[Ordal]
"Ordal LX-100 for 32-bit Windows" = LX100, USBPRINT\OrdalLX-1008B2C

[LX100]
CopyFiles=LX100_FILES,LX100_COLOR
DataFile=ORDLX100.GPD
ConfigFile=ORDUI.DLL

[LX100_FILES]
ORDPCL.DLL
ORDUI.DLL
ORDLX100.GPD
ORDRES.DLL

[LX100_COLOR]
ORDRGB.ICC

[LX200]
CopyFiles=@ORDMISSING.DLL

[LX200.NTamd64]
CopyFiles=@ORDPCL.DLL, LX200_FILES
DataSection=LX200_DATA
Reboot

[LX200_DATA]
DriverFile=ORDPCL.DLL
DataFile=ORDLX200.GPD
ConfigFile=ORDUI.DLL

[LX200_FILES]
ORDLX200.GPD

[DestinationDirs]
DefaultDestDir=66000
LX100_COLOR=66003

[SourceDisksNames.amd64]
1 = %Disk%,,,\amd64

[SourceDisksFiles.amd64]
ORDLX200.GPD = 1, data

[Strings]
Ordal="Ordal"
Disk="Ordal printer drivers"
)inf";

class PnpTest : public MachineTest {
protected:
    // Runs the base machine setup first, since M().Linux maps Windows paths into that machine,
    // then puts the INF and its driver files under C:\drv.
    void SetUp() override {
        MachineTest::SetUp();
        WriteFile(M().Linux("C:\\drv\\ordal.inf"), kInfText);
        for (const char* f : {"ORDPCL.DLL", "ORDUI.DLL", "ORDLX100.GPD", "ORDRES.DLL", "ORDRGB.ICC"})
            WriteFile(M().Linux(std::string("C:\\drv\\") + f), std::string("file ") + f);
        // Goes under amd64\data because the INF's SourceDisksNames.amd64 gives disk 1 the \amd64
        // path and SourceDisksFiles.amd64 adds the data subfolder for this file.
        WriteFile(M().Linux("C:\\drv\\amd64\\data\\ORDLX200.GPD"), "file ORDLX200.GPD");
    }
    // Registers a device on the given bus and returns its instance id. afterMs counts virtual
    // milliseconds, so 1,500,000 delays arrival by 1,500 virtual seconds. An empty id fails the
    // test without stopping it, and the reason is printed.
    std::u16string Add(host::pnp::Bus bus, const char16_t* hwid, std::uint64_t afterMs = 0, bool connected = true) {
        host::pnp::NewDevice d;
        d.bus = bus;
        d.hardwareId = hwid;
        d.connectAfterMs = afterMs;
        d.connected = connected;
        std::string error;
        std::u16string id = host::pnp::AddDevice(d, error);
        EXPECT_FALSE(id.empty()) << error;
        return id;
    }
    // Calls the real install entry point with a null window. Installs are forced unless the caller
    // passes other flags.
    BOOL Update(const char16_t* hwid, DWORD flags = INSTALLFLAG_FORCE, BOOL* reboot = nullptr,
                const char16_t* inf = kInf) {
        BOOL r = 2;
        // The API always gets a writable reboot flag: the caller's own, or the local r, whose
        // value is then thrown away.
        BOOL ok = UpdateDriverForPlugAndPlayDevicesW(nullptr, hwid, inf, flags, reboot ? reboot : &r);
        return ok;
    }
    // Uses the two-call pattern: the first call only reports the byte count needed. Names and
    // ports are copied into strings before buf is freed, since the structures point into it.
    std::vector<std::u16string> Printers(std::vector<std::u16string>* ports = nullptr) {
        DWORD needed = 0, count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
        // The extra byte keeps the vector non-empty, so data() is a real pointer even when there
        // are no printers and needed is 0.
        std::vector<BYTE> buf(needed + 1);
        EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count));
        std::vector<std::u16string> out;
        auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
        for (DWORD i = 0; i < count; ++i) {
            out.emplace_back(p[i].pPrinterName);
            // Ports are pushed in the same order as names, so ports[i] belongs to printers[i].
            if (ports) ports->emplace_back(p[i].pPortName);
        }
        return out;
    }
    // Same two-call pattern as Printers, but at level 6 and keeping only the driver names.
    std::vector<std::u16string> Drivers() {
        DWORD needed = 0, count = 0;
        EnumPrinterDriversW(nullptr, nullptr, 6, nullptr, 0, &needed, &count);
        std::vector<BYTE> buf(needed + 1);
        EXPECT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 6, buf.data(), needed, &needed, &count));
        std::vector<std::u16string> out;
        auto* d = reinterpret_cast<DRIVER_INFO_6W*>(buf.data());
        for (DWORD i = 0; i < count; ++i) out.emplace_back(d[i].pName);
        return out;
    }
    // PrinterDriverData\PreConfigStatus through the spooler: the value, or the error.
    DWORD PreConfig(const char16_t* printer, DWORD* value) {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        // If the printer cannot be opened, the open's error is returned instead, so a missing
        // printer and a missing value give different codes.
        if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &defaults)) return GetLastError();
        DWORD type = 0, needed = 0;
        // Reads at most 4 bytes into value. A value not yet written gives ERROR_FILE_NOT_FOUND,
        // which the tests use as "still pending".
        DWORD rc = GetPrinterDataExW(h, u"PrinterDriverData", u"PreConfigStatus", &type,
                                     reinterpret_cast<LPBYTE>(value), 4, &needed);
        ClosePrinter(h);
        return rc;
    }
    std::u16string RegText(const std::u16string& key, const char16_t* name) {
        auto v = host::reg::Get(HKEY_LOCAL_MACHINE, key, name);
        // Returns the sentinel "(missing)" for an absent value, so a failed comparison shows what
        // went wrong.
        return v ? host::reg::TextOf(v->data) : u"(missing)";
    }
    // Waits on the virtual clock (bounded) until a device is present.
    bool WaitPresent(const std::u16string& id) {
        // The bound is 20,000 sleeps of 100, or 2,000 virtual seconds. This is above the 1,500
        // virtual seconds the first test waits for arrival.
        for (int i = 0; i < 20000; ++i) {
            auto d = host::pnp::FindDevice(id);
            if (d && d->present) return true;
            Sleep(100);
        }
        return false;
    }
};

TEST_F(PnpTest, UsbPrinterArrivingLaterIsInstalledOncePresent) {
    // The printer is plugged in 1,500 virtual seconds from now and its own settings come 2,000 after
    // its install: 1.5 and 2 real seconds, time enough for the checks before either on a loaded machine.
    M().SetIni("PnP", "PreConfigDelay", "2000");
    std::u16string id = Add(host::pnp::Bus::Usb, kLx100, 1500000);
    // rfind with position 0 acts as a starts-with test: the instance id is the hardware id
    // followed by a backslash and an instance part.
    EXPECT_EQ(U8(id).rfind("USBPRINT\\OrdalLX-1008B2C\\", 0), 0u) << U8(id);
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, kEnum + id));  // not seen yet

    // Before arrival, no device matches, so the install fails and nothing is queued; the
    // zero-timeout wait returns 0 at once.
    EXPECT_FALSE(Update(kLx100));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), 0u);

    ASSERT_TRUE(WaitPresent(id));
    EXPECT_EQ(RegText(kEnum + id, u"Class"), u"Printer");
    BOOL reboot = 2;
    // A lower-case hardware id still matches the device, so matching ignores case.
    ASSERT_TRUE(Update(u"usbprint\\ordallx-1008b2c", INSTALLFLAG_FORCE, &reboot)) << std::hex << GetLastError();
    DWORD value = 0;
    // Right after the install, the status is not yet written: PreConfigDelay of 2000 puts it
    // later, so an install event is still pending.
    EXPECT_EQ(PreConfig(u"Ordal LX-100", &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), WAIT_TIMEOUT);
    EXPECT_FALSE(reboot);

    auto drivers = Drivers();
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), u"Ordal LX-100"), drivers.end());
    std::vector<std::u16string> ports;
    auto printers = Printers(&ports);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0], u"Ordal LX-100");
    EXPECT_EQ(ports[0], u"USB001");

    // The unlimited wait returns once the delayed write is done, and the status then reads 1, the
    // default value.
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(INFINITE), 0u);
    EXPECT_EQ(PreConfig(u"Ordal LX-100", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);

    // The device's key points at the driver installed for it.
    std::u16string driverKey = RegText(kEnum + id, u"Driver");
    // The driver key must begin with the class GUID from the INF's Version section, followed by a
    // backslash.
    EXPECT_EQ(U8(driverKey).rfind("{4D36E979-E325-11CE-BFC1-08002BE10318}\\", 0), 0u) << U8(driverKey);
    EXPECT_EQ(RegText(u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driverKey, u"DriverDesc"), u"Ordal LX-100");
    EXPECT_EQ(RegText(kEnum + id, u"DeviceDesc"), u"Ordal LX-100");
    EXPECT_EQ(RegText(kEnum + id + u"\\Device Parameters", u"PortName"), u"USB001");
    auto hw = host::reg::Get(HKEY_LOCAL_MACHINE, kEnum + id, u"HardwareID");
    ASSERT_TRUE(hw);
    EXPECT_EQ(hw->type, REG_MULTI_SZ);
    // HardwareID is a multi-string holding both ids from the INF model line, in the order given
    // there.
    EXPECT_EQ(host::reg::ItemsOf(hw->data), (std::vector<std::u16string>{kLx100, u"OrdalLX-1008B2C"}));

    int installs = 0;
    // Only one journal entry of kind pnp starts with this install text. The device's arrival and
    // the forced Update together install the driver once.
    for (const auto& e : host::ReadJournal())
        if (e.kind == "pnp" && e.text.find("install \"Ordal LX-100\"") == 0) ++installs;
    EXPECT_EQ(installs, 1);
}

TEST_F(PnpTest, RestartFinishesPendingWork) {
    // The large delay keeps the status write pending, and the injection adds one more long pending
    // event. A simulated reboot must complete both.
    M().SetIni("PnP", "PreConfigDelay", "100000");
    Add(host::pnp::Bus::Usb, kLx100);
    ASSERT_TRUE(Update(kLx100));
    host::pnp::InjectPending(100000000);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), WAIT_TIMEOUT);
    // After the reboot, nothing is pending and the status has its default of 1, so the reboot
    // finished the delayed write and did not drop it.
    host::SimulateReboot();
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), 0u);
    DWORD value = 0;
    EXPECT_EQ(PreConfig(u"Ordal LX-100", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

TEST_F(PnpTest, DriverFilesGoToTheSpoolersFolder) {
    Add(host::pnp::Bus::Usb, kLx100);
    ASSERT_TRUE(Update(kLx100)) << std::hex << GetLastError();
    DWORD needed = 0, count = 0;
    std::u16string env = u"Windows x64";
    // Level 3 for the x64 environment gives the full path of each driver file.
    EnumPrinterDriversW(nullptr, env.data(), 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, env.data(), 3, buf.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    auto* d = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    // The files go into the spooler's x64\3 version folder. The driver DLL, data file and config
    // file each fill their own field, and ORDRES.DLL is expected in the dependent files.
    EXPECT_EQ(U8(d->pDriverPath), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDPCL.DLL");
    EXPECT_EQ(U8(d->pDataFile), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDLX100.GPD");
    EXPECT_EQ(U8(d->pConfigFile), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDUI.DLL");
    EXPECT_EQ(U8(d->pDependentFiles), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDRES.DLL");
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDRES.DLL")), "file ORDRES.DLL");
    // The profile the INF sends to the colour folder is there as well; the
    // files it sends to the driver folder are only in its version folder.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\system32\\spool\\drivers\\color\\ORDRGB.ICC")), "file ORDRGB.ICC");
    // The version folder is the only driver copy; nothing lands in the bare x64 folder.
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\ORDRES.DLL")));
}

TEST_F(PnpTest, Ieee1394PrinterGetsItsOwnPortAndAsksForARestart) {
    std::u16string id = Add(host::pnp::Bus::Ieee1394, kLx200);
    // The instance id is checked for the QXW1394 text and for an LPTENUM prefix with the model's
    // hardware id; the checks expect both.
    EXPECT_NE(U8(id).find("QXW1394"), std::string::npos) << U8(id);
    EXPECT_EQ(U8(id).rfind("LPTENUM\\Ordal&LX-200\\", 0), 0u) << U8(id);
    BOOL reboot = FALSE;
    ASSERT_TRUE(Update(kLx200, INSTALLFLAG_FORCE, &reboot)) << std::hex << GetLastError();
    EXPECT_TRUE(reboot);  // the decorated install section asks for it
    std::vector<std::u16string> ports;
    auto printers = Printers(&ports);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0], u"Ordal LX-200");
    // A 1394 device gets a port named 1394_001, not a USB or LPT one.
    EXPECT_EQ(ports[0], u"1394_001");
    // Its data file came from the folder the source disk entries give.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDLX200.GPD")), "file ORDLX200.GPD");
}

TEST_F(PnpTest, ParallelPrinterUsesItsLptPort) {
    // Adds the device by the LX-200 model's second id, so it matches that model.
    Add(host::pnp::Bus::Parallel, u"LPTENUM\\OrdalLX-2007D11");
    ASSERT_TRUE(Update(u"LPTENUM\\OrdalLX-2007D11")) << std::hex << GetLastError();
    std::vector<std::u16string> ports;
    auto printers = Printers(&ports);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(ports[0], u"LPT1:");
}

// One device has the full id and the other only the bare compatible id. Installing by the bare id
// matches both, so each gets a printer.
TEST_F(PnpTest, EveryMatchingDeviceGetsAPrinterAndAgainKeepsIt) {
    Add(host::pnp::Bus::Usb, kLx100);
    Add(host::pnp::Bus::Usb, u"OrdalLX-1008B2C");
    ASSERT_TRUE(Update(u"OrdalLX-1008B2C")) << std::hex << GetLastError();
    std::vector<std::u16string> ports;
    auto printers = Printers(&ports);
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0], u"Ordal LX-100");
    // A second printer with the same model name gets the suffix " (Copy 1)" and the next USB port.
    EXPECT_EQ(printers[1], u"Ordal LX-100 (Copy 1)");
    EXPECT_EQ(ports, (std::vector<std::u16string>{u"USB001", u"USB002"}));

    // The same driver again: not better without the force flag; forced, the
    // devices keep their printers.
    EXPECT_FALSE(Update(kLx100, 0));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    // A forced reinstall reuses the existing printers: the count stays 2, not 4.
    ASSERT_TRUE(Update(kLx100, INSTALLFLAG_FORCE | INSTALLFLAG_NONINTERACTIVE));
    EXPECT_EQ(Printers().size(), 2u);
}

TEST_F(PnpTest, Refusals) {
    Add(host::pnp::Bus::Usb, kLx100);
    // Added disconnected, so its hardware id counts as having no device.
    Add(host::pnp::Bus::Usb, u"USBPRINT\\OtherMakerP1", 0, false);
    // This INF is a printer class but has no models, which gives ERROR_NO_COMPAT_DRIVERS. The
    // Net-class one gives ERROR_CLASS_MISMATCH.
    WriteFile(M().Linux("C:\\drv\\other.inf"), "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n");
    WriteFile(M().Linux("C:\\drv\\net.inf"), "[Version]\nSignature=\"$Windows NT$\"\nClass=Net\n");
    struct Case {
        const char* what;
        const char16_t* hwid;
        const char16_t* inf;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {"missing INF", kLx100, u"C:\\drv\\missing.inf", INSTALLFLAG_FORCE, ERROR_FILE_NOT_FOUND},
        {"missing INF, no device", u"USBPRINT\\Nothing", u"C:\\drv\\missing.inf", 0, ERROR_FILE_NOT_FOUND},
        {"no device with the id", u"USBPRINT\\Nothing", kInf, INSTALLFLAG_FORCE, ERROR_NO_SUCH_DEVINST},
        {"device not connected", u"USBPRINT\\OtherMakerP1", kInf, INSTALLFLAG_FORCE, ERROR_NO_SUCH_DEVINST},
        {"no model for the device", kLx100, u"C:\\drv\\other.inf", INSTALLFLAG_FORCE, ERROR_NO_COMPAT_DRIVERS},
        {"not a printer INF", kLx100, u"C:\\drv\\net.inf", INSTALLFLAG_FORCE, ERROR_CLASS_MISMATCH},
        {"unknown flag", kLx100, kInf, 0x10, ERROR_INVALID_FLAGS},
        {"empty hardware id", u"", kInf, INSTALLFLAG_FORCE, ERROR_INVALID_PARAMETER},
        {"no INF", kLx100, nullptr, INSTALLFLAG_FORCE, ERROR_INVALID_PARAMETER},
    };
    // SetLastError(0) makes each error come from this call. reboot starts at 2, so EXPECT_FALSE
    // shows each failure wrote FALSE to it.
    for (const auto& c : cases) {
        SetLastError(0);
        BOOL reboot = 2;
        EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, c.hwid, c.inf, c.flags, &reboot)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_FALSE(reboot) << c.what;
    }
    // No refused call leaves a printer behind.
    EXPECT_TRUE(Printers().empty());
}

TEST_F(PnpTest, ThirtyTwoBitProgramIsRefused) {
    Add(host::pnp::Bus::Usb, kLx100);
    // Turning on Wow64 in the machine's settings makes the process count as 32-bit, and the
    // install is refused with ERROR_IN_WOW64.
    M().SetIni("Processor", "Wow64", "yes");
    EXPECT_FALSE(Update(kLx100));
    EXPECT_EQ(GetLastError(), ERROR_IN_WOW64);
}

TEST_F(PnpTest, ReadOnlyInstallationTakesFilesAlreadyInPlace) {
    Add(host::pnp::Bus::Usb, kLx100);
    // A read-only install only takes files already in place. It fails before any normal install
    // has copied them, and works after one has.
    EXPECT_FALSE(Update(kLx100, INSTALLFLAG_FORCE | INSTALLFLAG_READONLY));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(Update(kLx100, INSTALLFLAG_FORCE));
    EXPECT_TRUE(Update(kLx100, INSTALLFLAG_FORCE | INSTALLFLAG_READONLY)) << std::hex << GetLastError();
}

TEST_F(PnpTest, StoppedSpoolerFailsTheInstallation) {
    Add(host::pnp::Bus::Usb, kLx100);
    // With the spooler stopped, the install reports the RPC error a client gets from a server that
    // is not running.
    ASSERT_EQ(host::services::Stop(u"Spooler", true), 0u);
    EXPECT_FALSE(Update(kLx100));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(PnpTest, KnobsSetTheStatusAndTheRestart) {
    // Status 7, delay 0 and a forced reboot flag come from the machine's PnP settings. With delay
    // 0 the status is written before Update returns, so nothing is pending after.
    M().SetIni("PnP", "PreConfigStatus", "7");
    M().SetIni("PnP", "PreConfigDelay", "0");
    M().SetIni("PnP", "RebootRequired", "yes");
    Add(host::pnp::Bus::Usb, kLx100);
    BOOL reboot = FALSE;
    ASSERT_TRUE(Update(kLx100, INSTALLFLAG_FORCE, &reboot));
    EXPECT_TRUE(reboot);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), 0u);
    // Read straight from the registry, as the system does.
    HKEY key = nullptr;
    // Opens the printer's data key directly, bypassing the spooler, to show the value is stored in
    // the registry.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Ordal LX-100\\PrinterDriverData", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD value = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"PreConfigStatus", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(value, 7u);
    // size stays 4: the value is stored as a 4-byte DWORD.
    EXPECT_EQ(size, 4u);
}

TEST_F(PnpTest, NeverWrittenWhenTheDelayIsNegative) {
    // A negative delay means the status is never written and nothing stays pending.
    M().SetIni("PnP", "PreConfigDelay", "-1");
    Add(host::pnp::Bus::Usb, kLx100);
    ASSERT_TRUE(Update(kLx100));
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), 0u);
    DWORD value = 0;
    EXPECT_EQ(PreConfig(u"Ordal LX-100", &value), ERROR_FILE_NOT_FOUND);
}

TEST_F(PnpTest, PendingInjectionTimesOutThenEnds) {
    // A million virtual seconds, a thousand real ones at this clock: longer
    // than the test may run, so the waits with a limit find it pending
    // however slowly the tool ends; each times out.
    auto r = MachineTool({"device", "pending", "--seconds", "1000000"});
    // The tool queues an event lasting a million virtual seconds. The zero and 1000 waits both
    // time out while it is pending.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), WAIT_TIMEOUT);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(1000), WAIT_TIMEOUT);
    // One of two seconds takes its place and ends by itself: the wait
    // without a limit ends with it, and nothing is pending after.
    r = MachineTool({"device", "pending", "--seconds", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(INFINITE), 0u);
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), 0u);
}

TEST_F(PnpTest, MachineToolDevicesAreSeenByThisProcess) {
    // The tool adds a disconnected device with a fixed instance id. Its output is the full
    // instance id and a newline.
    auto r = MachineTool({"device", "add", "usb", "USBPRINT\\OrdalLX-1008B2C", "--desc", "Ordal LX-100", "--instance",
                          "7&1&0&USB001", "--disconnected"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "USBPRINT\\OrdalLX-1008B2C\\7&1&0&USB001\n");
    EXPECT_FALSE(Update(kLx100));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);

    // The lower-case instance id still finds the device, so the tool matches instance ids ignoring
    // case.
    ASSERT_EQ(MachineTool({"device", "connect", "7&1&0&usb001"}).exitCode, 0);
    ASSERT_TRUE(Update(kLx100)) << std::hex << GetLastError();
    auto list = MachineTool({"device", "list"});
    // The list gives instance id, bus and state separated by tabs, then driver=<name> once a
    // driver is installed.
    EXPECT_NE(list.out.find("USBPRINT\\OrdalLX-1008B2C\\7&1&0&USB001\tusb\tconnected"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\tdriver=Ordal LX-100\n"), std::string::npos) << list.out;

    // Disconnecting makes installs fail again but keeps the device's Enum key.
    ASSERT_EQ(MachineTool({"device", "disconnect", "USBPRINT\\OrdalLX-1008B2C\\7&1&0&USB001"}).exitCode, 0);
    EXPECT_FALSE(Update(kLx100));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    EXPECT_TRUE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(kEnum) + u"USBPRINT\\OrdalLX-1008B2C"));

    // Removing deletes the key and empties this process's device list.
    ASSERT_EQ(MachineTool({"device", "remove", "7&1&0&USB001"}).exitCode, 0);
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(kEnum) + u"USBPRINT\\OrdalLX-1008B2C"));
    EXPECT_TRUE(host::pnp::Devices().empty());
}

TEST_F(PnpTest, MachineToolArrivalAfterADelay) {
    // --connect-after 400 delays arrival by 400 virtual seconds.
    auto r = MachineTool({"device", "add", "usb", "OrdalLX-1008B2C", "--connect-after", "400"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The first output line is the instance id.
    std::u16string id = U16(r.out.substr(0, r.out.find('\n')));
    auto d = host::pnp::FindDevice(id);
    ASSERT_TRUE(d);
    // The device is marked connected right away, but it is not present until the delay has passed.
    EXPECT_TRUE(d->connected);
    ASSERT_TRUE(WaitPresent(id));
    EXPECT_TRUE(Update(kLx100)) << std::hex << GetLastError();
}

// This process has looked and found nothing due; work another process queues
// afterwards is still done before this process's next registry read.
TEST_F(PnpTest, WorkAnotherProcessQueuesIsDoneBeforeTheNextRead) {
    // Nothing has arrived yet. The only way the device can appear is through reads this process
    // makes after the tool queues it.
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, std::u16string(kEnum) + u"USBPRINT"));
    auto r = MachineTool({"device", "add", "usb", "OrdalLX-1008B2C", "--connect-after", "200"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::u16string key = kEnum + U16(r.out.substr(0, r.out.find('\n')));
    // 200 virtual seconds are 0.2 real ones; registry reads alone bring the device.
    bool arrived = false;
    // Only registry reads are made in this loop; no PnP call is used.
    for (int i = 0; i < 20000 && !arrived; ++i) {
        arrived = host::reg::KeyExists(HKEY_LOCAL_MACHINE, key);
        if (!arrived) Sleep(100);
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(RegText(key, u"Class"), u"Printer");
}

TEST_F(PnpTest, VerbRefusals) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"device", "add", "scsi", "X"}, 1},
        {{"device", "add", "usb"}, 2},
        {{"device", "add", "usb", "X", "--connect-after", "soon"}, 2},
        {{"device", "connect", "nothing"}, 1},
        {{"device", "pending"}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(MachineTool(c.args).exitCode, c.exit) << c.args[1] << " " << c.args[2];
    // A second instance id differing only in case is refused, so instance ids are unique
    // regardless of case.
    ASSERT_EQ(MachineTool({"device", "add", "usb", "X", "--instance", "one"}).exitCode, 0);
    EXPECT_EQ(MachineTool({"device", "add", "usb", "X", "--instance", "ONE"}).exitCode, 1);
}

TEST_F(PnpTest, DeletedPrinterGetsNoStatus) {
    // A one-unit delay leaves the status write pending when the printer is deleted.
    M().SetIni("PnP", "PreConfigDelay", "1");
    Add(host::pnp::Bus::Usb, kLx100);
    ASSERT_TRUE(Update(kLx100));
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Ordal LX-100"), &h, &defaults));
    EXPECT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    // The pending work still ends, and it does not bring back the deleted printer's key.
    EXPECT_EQ(CMP_WaitNoPendingInstallEvents(INFINITE), 0u);
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE,
                                      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Ordal LX-100"));
}

TEST_F(PnpTest, Exports) {
    struct Case {
        const char16_t* library;
        const char* name;
        FARPROC expected;
    } cases[] = {
        {u"newdev.dll", "UpdateDriverForPlugAndPlayDevicesW", host::AsProc(&UpdateDriverForPlugAndPlayDevicesW)},
        {u"cfgmgr32.dll", "CMP_WaitNoPendingInstallEvents", host::AsProc(&CMP_WaitNoPendingInstallEvents)},
        {u"SETUPAPI.DLL", "CMP_WaitNoPendingInstallEvents", host::AsProc(&CMP_WaitNoPendingInstallEvents)},
    };
    for (const auto& c : cases) {
        HMODULE m = LoadLibraryW(c.library);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(GetProcAddress(m, c.name), c.expected) << c.name;
    }
}

}  // namespace pnp_test
