// USB and IEEE 1394 Plug and Play installation against the machine's Plug and
// Play devices: the countdown, the driver update that installs a connected
// printer, time-out, retry and Cancel, and the pre-configuration wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "host/base/clock.h"
#include "host/fs/env.h"
#include "host/kernel/sync.h"
#include "host/pnp/pnp.h"
#include "host/registry/registry.h"
#include "host/ui/winuser.h"
#include "records/printer_restore.h"
#include "spooler/installer_ops_proxy.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace pnp_install_test {

using namespace putest;
using testsupport::WriteFile;

constexpr char16_t kUsbId[] = u"USBPRINT\\OrdalLX-1008B2C";
constexpr char16_t k1394Id[] = u"1394\\Ordal&LX-200";
constexpr char16_t kInf[] = u"C:\\drv\\ordal.inf";

const char kInfText[] = R"inf(
[Version]
Signature="$Windows NT$"
Class=Printer
ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}
Provider=%Ordal%

[Manufacturer]
%Ordal%=Ordal,NTamd64

[Ordal.NTamd64]
"Ordal LX-100" = LX100, USBPRINT\OrdalLX-1008B2C
"Ordal LX-200" = LX100, 1394\Ordal&LX-200

[LX100]
CopyFiles=LX100_FILES
DataFile=ORDLX100.GPD
ConfigFile=ORDUI.DLL
DriverFile=ORDPCL.DLL

[LX100_FILES]
ORDPCL.DLL
ORDUI.DLL
ORDLX100.GPD

[Strings]
Ordal="Ordal"
)inf";

// The installer operations the installation calls: the driver update is the
// machine's own; the INF moves are recorded.
class FakeOps : public CInstallerOpsProxyEx {
public:
    DWORD UpdatePnpDriver(LPCWSTR* hardwareIds, LPCWSTR* infFiles, INT count, INT flag) override {
        if (flag == 0) return 1;
        for (INT i = 0; i < count; ++i) {
            if (CMP_WaitNoPendingInstallEvents(0) != WAIT_OBJECT_0) continue;
            BOOL reboot = FALSE;
            if (UpdateDriverForPlugAndPlayDevicesW(nullptr, hardwareIds[i], infFiles[i], INSTALLFLAG_FORCE, &reboot))
                return 1;
        }
        return 0;
    }
    DWORD CopyPclInfsToWindowsInf(INT mode) override {
        calls.push_back(mode == 0 ? u"aside" : u"back");
        return 1;
    }
    DWORD CopyIeee1394Infs(LPWSTR oemInf) override {
        lstrcpynW(oemInf, u"C:\\Windows\\inf\\oem9.inf", 260);
        calls.push_back(u"copy1394");
        return 1;
    }
    DWORD DeleteInfAndPnf(LPWSTR infPath) override {
        calls.push_back(std::u16string(u"delete ") + infPath);
        return 1;
    }
    std::vector<std::u16string> calls;
};

// The product's utility with the parts that other work provides made fixed:
// the [USBPrinters] reading gives the test INF's hardware id, the OEM INF copy
// places one copy and its .PNF.
class TestUtil : public CPrinterUtilEx {
public:
    INT ReadPnpPrinterEntry(LPCWSTR, LPCWSTR section, CStringArray& ids, CStringArray& infs, INT index) override {
        ids.RemoveAll();
        infs.RemoveAll();
        readIndexes.push_back(index);
        ids.Add(CString(std::u16string(section) == u"USBPrinters" ? kUsbId : k1394Id));
        infs.Add(CString(kInf));
        return 1;
    }
    INT CopyOemInf(const CStringArray* filter, CStringArray* copies) override {
        oemCalls.push_back(filter ? filter->GetSize() : -1);
        if (copies != nullptr) {
            WriteFile(machine->Linux("C:\\Windows\\inf\\oem3.inf"), "copy");
            WriteFile(machine->Linux("C:\\Windows\\inf\\oem3.PNF"), "compiled");
            copies->Add(CString(u"C:\\Windows\\inf\\oem3.inf"));
            for (const auto& name : moreCopies) copies->Add(CString(name));
        }
        if (filter != nullptr && filter->GetSize() > 0) filterName = (*filter)[0].Str();
        return 1;
    }
    DWORD WaitWithMessagePump(INT ms) override {
        if (onWait) std::exchange(onWait, nullptr)();
        return CPrinterUtilEx::WaitWithMessagePump(ms);
    }
    testsupport::TempMachine* machine = nullptr;
    std::vector<INT> readIndexes;
    std::vector<INT_PTR> oemCalls;  // the filter's size, -1 without one
    std::vector<std::u16string> moreCopies;  // names the copy reports besides its own
    std::u16string filterName;
    std::function<void()> onWait;  // once, at the first pause
};

class PnpInstallTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        // A countdown of 120 s takes 1.2 s: time enough for a driver update on a busy machine.
        M().SetIni("Clock", "Scale", "0.03");  // a busy machine's stalls stay well inside the countdowns
        WriteFile(M().Linux("C:\\drv\\ordal.inf"), kInfText);
        for (const char* f : {"ORDPCL.DLL", "ORDUI.DLL", "ORDLX100.GPD"})
            WriteFile(M().Linux(std::string("C:\\drv\\") + f), std::string("file ") + f);
        Set(u"TEMPPATH", u"C:\\Work\\");
        Set(u"PDL_TYPE", u"PCL");
        Site().installerOps = &ops_;
        Site().printerRestore = &restore_;
        Site().driverSetInfo = &driverSet_;
        driverSet_.SetModels({u"Ordal LX-100", u"Ordal LX-200", u"Ordal Local"});  // the added drivers count
        Site().facts = Facts("7-x64");
        Site().modelessDialogs = true;
        util_.machine = &M();
    }
    void Watch(const char* value) {
        WriteFile(M().Linux("C:\\Work\\InsDrv.ini"), std::string("[Installer Info]\r\nPnPWatch=") + value + "\r\n");
    }
    void Plug(host::pnp::Bus bus, const char16_t* id, std::uint64_t afterSeconds) {
        host::pnp::NewDevice d;
        d.bus = bus;
        d.hardwareId = id;
        d.connectAfterMs = afterSeconds * 1000;
        std::string error;
        ASSERT_FALSE(host::pnp::AddDevice(d, error).empty()) << error;
    }
    std::vector<UINT> Messages() {
        std::vector<UINT> ids;
        for (const auto& m : Site().messages) ids.push_back(m.id);
        return ids;
    }
    bool Exists(const char* path) { return std::filesystem::exists(M().Linux(path)); }
    INT CountPrinters() { return util_.CountInstalledPrinters(); }
    // Takes every printer away and unplugs every device.
    void DeletePrinters() {
        for (const auto& device : host::pnp::Devices()) host::pnp::RemoveDevice(device.id);
        DWORD needed = 0, count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
        std::vector<BYTE> block(needed + 1);
        if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, block.data(), needed, &needed, &count)) return;
        const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
        for (DWORD i = 0; i < count; ++i) {
            HANDLE printer = nullptr;
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
            if (!OpenPrinterW(printers[i].pPrinterName, &printer, &defaults)) continue;
            DeletePrinter(printer);
            ClosePrinter(printer);
        }
    }

    FakeOps ops_;
    CPrinterRestoreEx restore_;
    FixedDriverSet driverSet_;
    TestUtil util_;
};

TEST_F(PnpInstallTest, UsbPrinterConnectedBeforeOrDuringTheWait) {
    for (std::uint64_t after : {0, 20}) {
        SCOPED_TRACE(after);
        Plug(host::pnp::Bus::Usb, kUsbId, after);
        const std::uint64_t start = host::clock::ElapsedMs();
        EXPECT_EQ(util_.InstallUsbPnpPrinter(), 0u);
        EXPECT_GE(host::clock::ElapsedMs() - start, after * 1000);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Get(u"USB_ADDED_DRIVERNAME"), u"Ordal LX-100");
        EXPECT_EQ(CountPrinters(), 1);
        // PCL: the copies and their .PNF files are gone, the maker's INFs came back,
        // and the copy ran again (no filter: the driver set has no driver folders).
        EXPECT_FALSE(Exists("C:\\Windows\\inf\\oem3.inf"));
        EXPECT_FALSE(Exists("C:\\Windows\\inf\\oem3.PNF"));
        EXPECT_EQ(ops_.calls, (std::vector<std::u16string>{u"aside", u"back"}));
        EXPECT_EQ(util_.oemCalls, (std::vector<INT_PTR>{-1, -1}));
        EXPECT_EQ(Site().progress.front(), u"begin 4");
        EXPECT_EQ(Site().progress[1], u"range 1010 120");
        EXPECT_EQ(Site().progress.back(), u"end 4");
        // The next round starts from a machine without the printer.
        DeletePrinters();
        ops_.calls.clear();
        util_.oemCalls.clear();
        Site().progress.clear();
    }
}

TEST_F(PnpInstallTest, TheTimeOutAndItsAnswers) {
    struct Case {
        const char* what;
        DWORD runMode;
        INT answer;
        bool deviceAtTheQuestion;  // the person plugs the printer in as the question shows
        DWORD result;
        std::vector<UINT> messages;
        INT cancelled;
    } cases[] = {
        {"Cancel", 0, IDCANCEL, false, 0x8001001F, {125, 41}, 1},
        {"Retry, then the device", 0, IDRETRY, true, 0, {125}, 0},
        {"silent: one countdown", 1, IDYES, false, 0, {125}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Site().runMode = c.runMode;
        Site().answer = c.answer;
        Site().messages.clear();
        Site().uiCancelled = 0;
        g_LastInstallError = 0;
        // No printer before the first countdown has ended, however slow the
        // run: it is plugged in at the question, and arrives 20 virtual
        // seconds later, within the next countdown (which starts after it).
        Site().onMessage = nullptr;
        if (c.deviceAtTheQuestion) {
            Site().onMessage = [this](UINT id) {
                if (id == 125 && host::pnp::Devices().empty()) Plug(host::pnp::Bus::Usb, kUsbId, 20);
            };
        }
        EXPECT_EQ(util_.InstallUsbPnpPrinter(), c.result);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(Site().uiCancelled, c.cancelled);
        EXPECT_EQ(g_LastInstallError, c.result ? 31u : 0u);
        DeletePrinters();
    }
    // The dialog hides for the question and comes back for the next countdown.
    EXPECT_NE(std::find(Site().progress.begin(), Site().progress.end(), u"hide 4"), Site().progress.end());
    EXPECT_NE(std::find(Site().progress.begin(), Site().progress.end(), u"show 4"), Site().progress.end());
}

// After a wait that found no printer, cancelled by the person or timed out
// in a silent run, the clean-up deletes the copies the list names in the
// Windows INF folder, with their .PNF files, and nothing else: a name that is
// not a path in that folder (bare or relative names, taken against the
// current folder, or another folder) is left alone.
TEST_F(PnpInstallTest, TheCleanUpDeletesTheCopiesOfTheInfFolderAndNothingElse) {
    M().SetIni("Clock", "Scale", "0.003");  // no device comes: only the countdown's length counts
    const std::vector<std::string> outside = {"oem4", "oem5", "oem6", "oem7"};
    util_.moreCopies = {u"oem4.inf", u"..\\Setup\\oem5.inf", u"\\Setup\\oem6.inf", u"C:\\Setup\\oem7.inf"};
    const struct {
        const char* what;
        DWORD runMode;
        DWORD result;
        std::vector<UINT> messages;
    } cases[] = {
        {"cancelled", 0, 0x8001001F, {125, 41}},
        {"timed out in a silent run", 1, 0, {125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : outside)
            for (const char* extension : {".inf", ".PNF"})
                WriteFile(M().Linux("C:\\Setup\\" + name + extension), "mine");
        ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Setup"));
        Site().runMode = c.runMode;
        Site().answer = IDCANCEL;
        Site().messages.clear();
        EXPECT_EQ(util_.InstallUsbPnpPrinter(), c.result);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_FALSE(Exists("C:\\Windows\\inf\\oem3.inf"));
        EXPECT_FALSE(Exists("C:\\Windows\\inf\\oem3.PNF"));
        for (const auto& name : outside)
            for (const char* extension : {".inf", ".PNF"})
                EXPECT_TRUE(Exists(("C:\\Setup\\" + name + extension).c_str())) << name << extension;
        SetCurrentDirectoryW(u"C:\\");
    }
}

TEST_F(PnpInstallTest, WithoutWatchingAnyNewPrinterEndsTheWait) {
    Watch("OFF");
    util_.onWait = [this] { AddLocalPrinter(M(), u"Arrived", u"Ordal Local"); };
    EXPECT_EQ(util_.InstallUsbPnpPrinter(), 0u);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Get(u"USB_ADDED_DRIVERNAME"), u"Ordal Local");
    // Watching, the same printer does not end it: the update never succeeds.
    DeletePrinters();
    Watch("on");
    Site().runMode = 1;
    util_.onWait = [this] { AddLocalPrinter(M(), u"Arrived", u"Ordal Local"); };
    EXPECT_EQ(util_.InstallUsbPnpPrinter(), 0u);
    EXPECT_EQ(Messages(), std::vector<UINT>{125});
}

TEST_F(PnpInstallTest, DriverFoldersChooseTheEntrySets) {
    driverSet_.SetFolders({u"PCL6", u"", u"PCL6_B", u""});  // bits 1 and 4
    struct Case {
        const char16_t* usbPcl;
        std::vector<INT> indexes;
    } cases[] = {{u"", {0}}, {u"2", {2}}};
    for (const auto& c : cases) {
        Plug(host::pnp::Bus::Usb, kUsbId, 0);
        Set(u"USBPCL", c.usbPcl);
        util_.readIndexes.clear();
        util_.oemCalls.clear();
        EXPECT_EQ(util_.InstallUsbPnpPrinter(), 0u);
        EXPECT_EQ(util_.readIndexes, c.indexes);
        // With driver folders the second copy is filtered by the added driver.
        EXPECT_EQ(util_.oemCalls, (std::vector<INT_PTR>{-1, 1}));
        EXPECT_EQ(util_.filterName, u"Ordal LX-100");
        DeletePrinters();
    }
}

TEST_F(PnpInstallTest, Ieee1394PrinterAndItsCancel) {
    Set(u"PDL_TYPE", u"PS");
    Plug(host::pnp::Bus::Ieee1394, k1394Id, 5);
    EXPECT_EQ(util_.InstallIeee1394PnpPrinter(), 0u);
    EXPECT_EQ(Get(u"IEEE1394_ADDED_DRIVERNAME"), u"Ordal LX-200");
    EXPECT_EQ(Site().progress.front(), u"begin 5");
    EXPECT_EQ(Site().progress[1], u"range 1010 60");
    // Vista and later: nothing set aside before the wait, and the copies stay.
    EXPECT_EQ(ops_.calls, (std::vector<std::u16string>{u"copy1394", u"back"}));
    EXPECT_TRUE(Exists("C:\\Windows\\inf\\oem3.inf"));

    DeletePrinters();
    ops_.calls.clear();
    Site().messages.clear();
    Site().answer = IDCANCEL;
    EXPECT_EQ(util_.InstallIeee1394PnpPrinter(), 0x8001001Fu);
    EXPECT_EQ(Messages(), (std::vector<UINT>{179, 41}));
    EXPECT_EQ(ops_.calls,
              (std::vector<std::u16string>{u"copy1394", u"delete C:\\Windows\\inf\\oem9.inf", u"back"}));
}

TEST_F(PrinterUtilTest, PreConfigStatusEndsTheWait) {
    // A clock slow enough that a stall of a busy machine is not taken for passes.
    M().SetIni("Clock", "Scale", "0.01");
    CPrinterUtilEx util;
    const char16_t* key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\,,server,Shared\\PrinterDriverData";
    // Never written: 600 passes of 100 ms.
    std::uint64_t start = host::clock::ElapsedMs();
    util.WaitPreConfigStatus(u"\\\\server\\Shared");
    EXPECT_GE(host::clock::ElapsedMs() - start, 60000u);
    // Written: the first pass finds it (a connection's "\" read as ",").
    HKEY data = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &data, nullptr), 0);
    DWORD value = 1;
    RegSetValueExW(data, u"PreConfigStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(data);
    start = host::clock::ElapsedMs();
    util.WaitPreConfigStatus(u"\\\\server\\Shared");
    EXPECT_LT(host::clock::ElapsedMs() - start, 30000u);
}

// The driver folder of the running environment, for the entry reading.
class FolderOps : public CInstallerOpsProxyEx {
public:
    void GetEnvironmentDriverFolder(LPWSTR out) override { lstrcpynW(out, u"C:\\drv", MAX_PATH); }
};

const char kEntryInf[] = R"inf(
[Version]
Signature="$Windows NT$"
Class=Printer
Provider=Ordal

[Manufacturer]
"Ordal"=Ordal,NTamd64

[Ordal.NTamd64]
"Ordal LX-100" = LX100, USBPRINT\OrdalLX-1008B2C
"Ordal LX-100 PCL6" = LX100, USBPRINT\OrdalLX-100PCL6
"Ordal LX-200" = LX100, 1394\Ordal&LX-200

[LX100]
DriverFile=ORDPCL.DLL
)inf";

class PnpEntryTest : public PrinterUtilTest {
protected:
    void SetUp() override {
        PrinterUtilTest::SetUp();
        Site().installerOps = &ops_;
        Site().driverSetInfo = &driverSet_;
        WriteFile(M().Linux("C:\\drv\\ORDLX.inf"), kEntryInf);
        WriteFile(M().Linux("C:\\drv\\PCL6\\ORDLX6.inf"), kEntryInf);
        WriteFile(M().Linux("C:\\Work\\InsDrv.ini"),
                  "[USBPrinters]\r\nOrdal LX-100\r\n;Ordal LX-200\r\nOrdal LX-100 PCL6\r\nOrdal Missing\r\n");
    }
    FolderOps ops_;
    FixedDriverSet driverSet_;
    CPrinterUtilEx util_;
};

TEST_F(PnpEntryTest, ModelsOfTheSectionGiveHardwareIdsAndInfs) {
    struct Case {
        const char* what;
        const char16_t* pdl;
        const char16_t* usbPcl;
        bool variants;  // driver folder 0 is PCL6
        INT index;
        std::vector<std::u16string> ids, infs;
    };
    const Case cases[] = {
        {"no driver folders: INF names", u"PS", u"", false, -1,
         {u"ordallx-1008b2c", u"ordallx-100pcl6"}, {u"ORDLX.inf", u"ORDLX.inf"}},
        {"PCL without USBPCL 2: no PCL6 lines", u"PCL", u"", false, -1, {u"ordallx-1008b2c"}, {u"ORDLX.inf"}},
        {"PCL with USBPCL 2: only PCL6 lines", u"PCL", u"2", false, -1, {u"ordallx-100pcl6"}, {u"ORDLX.inf"}},
        {"a driver folder: full paths", u"PS", u"", true, 0,
         {u"ordallx-1008b2c", u"ordallx-100pcl6"}, {u"C:\\drv\\PCL6\\ORDLX6.inf", u"C:\\drv\\PCL6\\ORDLX6.inf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(u"PDL_TYPE", c.pdl);
        Set(u"USBPCL", c.usbPcl);
        driverSet_.SetFolders({c.variants ? u"PCL6" : u"", u"", u"", u""});
        CStringArray ids, infs;
        ids.Add(CString(u"stale"));
        EXPECT_EQ(util_.ReadPnpPrinterEntry(u"C:\\Work\\InsDrv.ini", u"USBPrinters", ids, infs, c.index),
                  static_cast<INT>(c.ids.size()));
        std::vector<std::u16string> gotIds, gotInfs;
        for (const CString& id : ids) gotIds.push_back(id.Str());
        for (const CString& inf : infs) gotInfs.push_back(inf.Str());
        EXPECT_EQ(gotIds, c.ids);
        EXPECT_EQ(gotInfs, c.infs);
    }
    CStringArray ids, infs;
    ids.Add(CString(u"stale"));
    EXPECT_EQ(util_.ReadPnpPrinterEntry(u"C:\\Work\\InsDrv.ini", u"1394Printers", ids, infs, -1), 0);
    EXPECT_EQ(ids.GetSize(), 0);
}

}  // namespace pnp_install_test
