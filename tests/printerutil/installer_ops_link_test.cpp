// The installer operations that reach above the spooler (the printer utility,
// the shared printer list, the Envini.INI defaults, the module information, the
// browse dialog), over a link of the test's own and the product's printer utility.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/ini_settings.h"
#include "core/message_service.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/net/netapi.h"
#include "host/registry/registry.h"
#include "host/ui/afxwin.h"
#include "host/ui/winuser.h"
#include "printerutil/spooler_calls.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/printer_records.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace installer_ops_link_test {

using namespace testsupport;

// Gives an empty string for a null pointer so comparisons never build a string from null.
std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// The printer utility with the answers of operations whose own work is not the
// subject here: a tcpmon.ini entry on demand, and names taken as they come.
class TestPrinterUtil : public CPrinterUtilEx {
public:
    // hasDevice false makes DetectTcpPortType report no tcpmon.ini entry. True makes it copy
    // device into the caller's structure and return 1, whatever the module or address.
    bool hasDevice = false;
    TcpmonDeviceInfo device{};
    INT DetectTcpPortType(HMODULE, LPCWSTR, TcpmonDeviceInfo* out) override {
        if (!hasDevice) return 0;
        *out = device;
        return 1;
    }
    // Copies the asked-for name unchanged, up to 520 characters, and reports success, so every
    // printer name is taken as it comes.
    DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT) override {
        lstrcpynW(out, text, 520);
        return 0;
    }
};

// Serves the spooler link's objects from public fields a test fills in. They stay null until then.
// The printer utility always comes wrapped in CPrinterUtilSpoolerCalls.
class TestLink : public CSpoolerLink {
public:
    explicit TestLink(CPrinterUtil* util) : calls_(util) {}
    CSpoolerPrinterUtil* GetPrinterUtil() override { return &calls_; }
    CPrinterObjectList* GetPrinterObjectList() override { return list; }
    CEnvIniData* GetEnvIniData() override { return envIni; }
    // An empty moduleOverride returns the caller's default text; any other value replaces it.
    std::u16string GetModulePropertyOr(LPCWSTR defaultText) override {
        return moduleOverride.empty() ? std::u16string(defaultText) : moduleOverride;
    }
    CInsCmnLib* GetInsCmnLib() override { return insCmnLib; }
    CPrinterObjectList* list = nullptr;
    CEnvIniData* envIni = nullptr;
    CInsCmnLib* insCmnLib = nullptr;
    std::u16string moduleOverride;

private:
    CPrinterUtilSpoolerCalls calls_;
};

// SetUp stages the setup UI module as a resource-only library and makes it the resource handle. It
// then sets the folder properties, opens the trace log and installs the app services. Next it
// installs the test's link, keeps the previous one, and initialises the proxy. TearDown undoes
// these steps in reverse order.
class InstallerOpsLinkTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        // Copied onto the simulated machine's C: drive so LoadLibraryExW can find it by that
        // machine's path.
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryExW(u"C:\\Stage\\SetupUI.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        store_.SetProperty(u"WindowsFolder", u"C:\\Windows\\");
        store_.SetProperty(u"TEMPPATH", u"C:\\Work\\");
        ASSERT_EQ(util_.OpenTraceLog(u"C:\\Windows\\trace.log"), 0u);
        AppServices services;
        services.propertyStore = &store_;
        services.commonUtil = &util_;
        services.messageService = &messages_;
        services.runMode = 1;
        scope_ = std::make_unique<ScopedAppServices>(services);
        // The link in place before is kept so TearDown can put it back for later tests.
        previous_ = SetSpoolerLink(&link_);
        ASSERT_EQ(proxy_.Init(), 0u);
        // A global that outlives each test, so it is reset for every test to start at 0.
        g_LastInstallError = 0;
    }
    void TearDown() override {
        SetSpoolerLink(previous_);
        scope_.reset();
        util_.CloseTraceLog();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    std::u16string Prop(const char16_t* name) {
        WCHAR value[1024] = {};
        store_.GetProperty(name, value);
        return value;
    }
    // Skips the first two bytes and joins each following pair, low byte first, into one UTF-16
    // unit. Worked: bytes 0x41 0x00 give u'A'. A trailing odd byte is dropped.
    std::u16string TraceLog() {
        std::string bytes = ReadFile(M().Linux("C:\\Windows\\trace.log"));
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    // Attaches services, opens the list, and only then lets the link hand it out; tests that never
    // call this see a null list.
    void OpenList() {
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        link_.list = &list_;
    }

    HMODULE module_ = nullptr;
    CPropertyStoreEx store_;
    CCommonUtilEx util_;
    CMessageServiceEx messages_;
    std::unique_ptr<ScopedAppServices> scope_;
    TestPrinterUtil printerUtil_;
    // Declared after printerUtil_, and members are built in declaration order, so the link wraps
    // an object that already exists.
    TestLink link_{&printerUtil_};
    CSpoolerLink* previous_ = nullptr;
    MappingListServices listServices_{u"ORDAL_INSTALLER_OBJECT"};
    CPrinterObjectListEx list_;
    CInstallerOpsProxyEx proxy_;
};

// ---- a port the spooler does not have ----------------------------------------------------

TEST_F(InstallerOpsLinkTest, UnknownPortIsLoggedAsAnError) {
    // A port the spooler has, matched in any case, returns 0 and leaves the global error at 0.
    EXPECT_EQ(proxy_.CheckPrinterPortExists(u"LPT1:", u"P1"), 0u);
    EXPECT_EQ(proxy_.CheckPrinterPortExists(u"lpt1:", u"P1"), 0u);
    EXPECT_EQ(g_LastInstallError, 0u);

    // An unknown port returns this code, sets g_LastInstallError to 54 and writes an error line
    // that names the printer to the trace log.
    EXPECT_EQ(proxy_.CheckPrinterPortExists(u"IP_10.0.0.9", u"Ordal LX"), 0x80010036u);
    EXPECT_EQ(g_LastInstallError, 54u);
    EXPECT_NE(TraceLog().find(u"*** ERROR : The printer's port does not exist on this computer. (printer Ordal LX)"),
              std::u16string::npos)
        << host::U8(TraceLog());

    // A network printer is accepted only with network support.
    g_LastInstallError = 0;
    EXPECT_EQ(proxy_.CheckPrinterPortExists(u"\\\\server\\laser", u"P2"), 0x80010036u);
    store_.SetProperty(u"NETWORKSUPPORT", u"yes");
    EXPECT_EQ(proxy_.CheckPrinterPortExists(u"\\\\server\\laser", u"P2"), 0u);
    // A single leading backslash is not a network name, so the port is refused even with
    // NETWORKSUPPORT set.
    EXPECT_EQ(proxy_.CheckPrinterPortExists(u"\\server", u"P2"), 0x80010036u);
}

// ---- Standard TCP/IP port options ---------------------------------------------------------

struct PortOptions {
    std::u16string monitor, queue, options;
    // Starts at -1 so each check sees the flag really written.
    INT refer = -1;
};

class PortOptionsTest : public InstallerOpsLinkTest {
protected:
    PortOptions Ask(const char16_t* model = u"Ordal LX") {
        PortOptions o;
        WCHAR monitor[260] = u"x", queue[260] = u"x", options[260] = {};
        proxy_.GetTcpIpPortOptions(model, u"10.0.0.5", nullptr, monitor, queue, options, &o.refer);
        o.monitor = monitor;
        o.queue = queue;
        o.options = options;
        return o;
    }
    // The model's section on the x64 system: the name and "_X64_2003VISTA".
    void Section(const std::string& lines) {
        // Each call rewrites the whole file from common_ and the given model lines. It then
        // reloads the common section and hands that data to the link, so no case sees the previous
        // case's values.
        WriteFile(M().Linux("C:\\Work\\Envini.INI"), "[CommonIniData_X64_2003VISTA]\r\n" + common_ +
                                                          "[Ordal LX_X64_2003VISTA]\r\n" + lines);
        envIni_.ReadCommonIniDataFrom(u"C:\\Work\\Envini.INI", u"CommonIniData_X64_2003VISTA");
        link_.envIni = &envIni_;
    }
    std::string common_;
    CEnvIniDataEx envIni_;
};

TEST_F(PortOptionsTest, FromEnviniWithoutATcpmonEntry) {
    const struct {
        const char* protocol;  // null: no key
        const char* snmp;
        const char* refer;
        const char16_t* options;
        INT referFlag;
    } cases[] = {
        {"9100", "YES", "NO", u"porttype=9100;enableSNMP=YES", 0},
        {"9100", "no", "YES", u"porttype=9100;enableSNMP=NO", 1},
        {"LPR,ON", "AUTO", "AUTO", u"bytecount=true;enableSNMP=AUTO", 1},
        {"lpr,on", "maybe", "no", u"bytecount=true;enableSNMP=AUTO", 0},
        {"", "YES", "", u"bytecount=true;enableSNMP=YES", 1},
        {nullptr, nullptr, nullptr, u"bytecount=true;enableSNMP=AUTO", 1},
        {"RAW", "YES", "NO", u"enableSNMP=YES", 0},
        {"LPR", "NO", "NO", u"enableSNMP=NO", 0},
    };
    // Worked rules from the table: ProtocolType 9100 gives "porttype=9100", while LPR,ON in any
    // case, empty or missing gives "bytecount=true". RAW and plain LPR add nothing. enableSNMP is
    // upper-cased, and anything unknown or missing becomes AUTO. referTCPMON gives 0 only for NO
    // in any case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol ? c.protocol : "none");
        std::string lines;
        if (c.protocol) lines += std::string("ProtocolType=") + c.protocol + "\r\n";
        if (c.snmp) lines += std::string("enableSNMP=") + c.snmp + "\r\n";
        if (c.refer) lines += std::string("referTCPMON=") + c.refer + "\r\n";
        Section(lines);
        PortOptions o = Ask();
        EXPECT_EQ(o.monitor, u"Standard TCP/IP Port");
        EXPECT_EQ(o.queue, u"lp");
        EXPECT_EQ(o.options, c.options);
        EXPECT_EQ(o.refer, c.referFlag);
    }
}

// Each common value is used when the model's section lacks that key.
TEST_F(PortOptionsTest, CommonIniDataGivesTheDefaults) {
    common_ = "Device Queue Name=COMMONQ\r\nProtocolType=9100\r\nreferTCPMON=NO\r\nenableSNMP=NO\r\n";
    Section("");
    PortOptions o = Ask();
    EXPECT_EQ(o.queue, u"COMMONQ");
    EXPECT_EQ(o.options, u"porttype=9100;enableSNMP=NO");
    EXPECT_EQ(o.refer, 0);
    // The model's own values win.
    Section("Device Queue Name=MODELQ\r\nProtocolType=LPR,ON\r\nreferTCPMON=YES\r\nenableSNMP=YES\r\n");
    o = Ask();
    EXPECT_EQ(o.queue, u"MODELQ");
    EXPECT_EQ(o.options, u"bytecount=true;enableSNMP=YES");
    EXPECT_EQ(o.refer, 1);
}

// An LPR queue longer than a Standard TCP/IP port keeps would be another
// queue once cut: the line names where it comes from (the model's section,
// else the common one). A RAW port takes no queue.
TEST_F(PortOptionsTest, AQueueThePortCannotHoldIsNamed) {
    // 32 characters is exactly the limit and draws no line; 40 is over it. With ProtocolType 9100
    // the port is RAW, so even 40 draws none.
    const std::string q32(32, 'q'), q40(40, 'q');
    const char16_t* why = u" is refused: the LPR queue name is longer than the 32 characters a Standard TCP/IP port keeps.";
    const struct {
        std::string common, model;
        const char16_t* line;  // null: none
    } cases[] = {
        {"", "Device Queue Name=" + q40 + "\r\n", u"C:\\Work\\Envini.INI [Ordal LX_X64_2003VISTA] Device Queue Name"},
        {"Device Queue Name=" + q40 + "\r\n", "", u"C:\\Work\\Envini.INI [CommonIniData_X64_2003VISTA] Device Queue Name"},
        {"", "Device Queue Name=" + q32 + "\r\n", nullptr},
        {"", "Device Queue Name=" + q40 + "\r\nProtocolType=9100\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.common + c.model);
        // Only the trace written after this point is searched, so lines from earlier cases do not
        // count.
        const size_t before = TraceLog().size();
        common_ = c.common;
        Section(c.model);
        Ask();
        const std::u16string added = TraceLog().substr(before);
        if (c.line != nullptr) {
            EXPECT_NE(added.find(std::u16string(c.line) + why), std::u16string::npos) << host::U8(added);
        } else {
            EXPECT_EQ(added.find(u"Device Queue Name"), std::u16string::npos) << host::U8(added);
        }
    }
}

// With a tcpmon entry, its protocol, port, queue and double-spool flag decide the options and
// queue. The section's ENVQ queue never appears in any expected result.
TEST_F(PortOptionsTest, FromTheTcpmonEntry) {
    Section("ProtocolType=LPR,ON\r\nDevice Queue Name=ENVQ\r\nenableSNMP=YES\r\nreferTCPMON=NO\r\n");
    printerUtil_.hasDevice = true;
    const struct {
        const char16_t* protocol;
        INT port;
        const char16_t* queue;
        bool doubleSpool;
        const char16_t* options;
        const char16_t* queueAfter;
    } cases[] = {
        {u"RAW", 9100, u"", false, u"porttype=9100;enableSNMP=YES", u"9100"},
        {u"raw", 9101, u"RAWQ", false, u"porttype=;enableSNMP=YES", u"RAWQ"},
        {u"LPR", 515, u"PASSTHRU", true, u"bytecount=true;enableSNMP=YES", u"PASSTHRU"},
        {u"LPR", 515, u"", false, u"bytecount=;enableSNMP=YES", u"lp"},
        {u"IPP", 631, u"Q", false, u"enableSNMP=YES", u"lp"},  // the caller's options stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.protocol));
        printerUtil_.device = {};
        lstrcpynW(printerUtil_.device.protocol, c.protocol, 260);
        lstrcpynW(printerUtil_.device.queue, c.queue, 260);
        printerUtil_.device.portNumber = c.port;
        printerUtil_.device.lprDoubleSpool = c.doubleSpool;
        PortOptions o = Ask();
        EXPECT_EQ(o.options, c.options);
        EXPECT_EQ(o.queue, c.queueAfter);
        EXPECT_EQ(o.refer, 0);
    }
    // The device left from the last case is IPP, so the caller's "keep" stays and only the SNMP
    // part is added. A null refer pointer is accepted and the call returns 1.
    WCHAR monitor[260], queue[260], options[260] = u"keep";
    EXPECT_EQ(proxy_.GetTcpIpPortOptions(u"Ordal LX", u"10.0.0.5", nullptr, monitor, queue, options, nullptr), 1);
    EXPECT_EQ(Text(options), u"keep;enableSNMP=YES");
}

// ---- the MERA4 capability keys ------------------------------------------------------------

TEST_F(InstallerOpsLinkTest, CapabilityEntriesOfPrinters) {
    // P1 holds 1 and P2 holds 2. Deleting P1 removes the whole Printer1 tree, its nested keys
    // included, and leaves Printer2. A second delete of the same name returns 0.
    const std::u16string cap = u"SOFTWARE\\ORDAL\\MERA4_Printer_Driver\\CAP";
    auto makeKey = [](const std::u16string& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        return key;
    };
    auto exists = [](const std::u16string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    };
    HKEY key = makeKey(cap);
    const DWORD one = 1, two = 2;
    RegSetValueExW(key, u"P1", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegSetValueExW(key, u"P2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4);
    // Eight bytes, the first 3 and the rest 0, so the value is longer than a DWORD entry.
    const BYTE wide[8] = {3};
    RegSetValueExW(key, u"Wide", 0, REG_BINARY, wide, 8);
    RegCloseKey(key);
    RegCloseKey(makeKey(cap + u"\\Printer1\\Tray\\Deep"));
    RegCloseKey(makeKey(cap + u"\\Printer2\\Tray"));

    EXPECT_EQ(proxy_.DeletePrinterCapKeys(u"Missing"), 0);
    EXPECT_EQ(proxy_.DeletePrinterCapKeys(u"Wide"), 0);  // more than 4 bytes: not an entry
    EXPECT_EQ(proxy_.DeletePrinterCapKeys(u"P1"), 1);
    EXPECT_FALSE(exists(cap + u"\\Printer1"));
    EXPECT_TRUE(exists(cap + u"\\Printer2\\Tray"));
    EXPECT_EQ(proxy_.DeletePrinterCapKeys(u"P1"), 0);

    // The last printer's entry: the key of the capabilities goes with it.
    EXPECT_EQ(proxy_.DeletePrinterCapKeys(u"P2"), 1);
    EXPECT_FALSE(exists(cap));
    EXPECT_TRUE(exists(u"SOFTWARE\\ORDAL\\MERA4_Printer_Driver"));
    EXPECT_EQ(proxy_.DeletePrinterCapKeys(u"P2"), 0);
}

// ---- the printer name of a port selection --------------------------------------------------

TEST_F(InstallerOpsLinkTest, PrinterNameOfAPortSelection) {
    // The install record's port is matched, as a prefix in any case, against the selected port. A
    // match takes the record's printer name. Otherwise the name is built as two backslashes, a
    // server part and a backslash, then the selected driver. Worked: "server/queue" gives
    // "\\server\Ordal PCL6", while "server/a/b/c" keeps "server/a/b".
    OpenList();
    ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal PCL6", u"Ordal LX (Office)", u"IP_10.0.0.5", 3, u"", nullptr, 0, 0,
                                     nullptr, 0, 0, 0),
              1);
    store_.SetProperty(u"SelDriverList", u"Ordal PCL6");
    store_.SetProperty(u"PortSelectCount", u"1");
    const struct {
        const char16_t* port;
        const char16_t* name;
    } cases[] = {
        {u"IP_10.0.0.5", u"Ordal LX (Office)"},
        {u"ip_10.0", u"Ordal LX (Office)"},  // the record's port begins with the text
        {u"server", u"\\\\server\\Ordal PCL6"},
        {u"server/queue", u"\\\\server\\Ordal PCL6"},
        {u"server/a/b", u"\\\\server/a/b\\Ordal PCL6"},
        {u"server/a/b/c", u"\\\\server/a/b\\Ordal PCL6"},
        {u"server/a/b/c/d", u"\\\\server/a/b\\Ordal PCL6"},
        {u"/server", u"\\\\/server\\Ordal PCL6"},
        {u"/server/a/b", u"\\\\/server/a/b\\Ordal PCL6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.port));
        store_.SetProperty(u"PrinterName", u"before");
        proxy_.ApplyPrinterSelection(c.port);
        EXPECT_EQ(Prop(u"PrinterName"), c.name);
    }
    // The module's name override replaces the selected driver's.
    link_.moduleOverride = u"Ordal Module";
    proxy_.ApplyPrinterSelection(u"host/q");
    EXPECT_EQ(Prop(u"PrinterName"), u"\\\\host\\Ordal Module");

    // No list-0 record of that number: nothing changes.
    for (const char16_t* count : {u"2", u"0", u""}) {
        store_.SetProperty(u"PortSelectCount", count);
        store_.SetProperty(u"PrinterName", u"before");
        proxy_.ApplyPrinterSelection(u"IP_10.0.0.5");
        EXPECT_EQ(Prop(u"PrinterName"), u"before");
    }
    store_.SetProperty(u"PortSelectCount", u"1");
    // A null port changes nothing either.
    proxy_.ApplyPrinterSelection(nullptr);
    EXPECT_EQ(Prop(u"PrinterName"), u"before");
}

// ---- shares and the browse dialog -----------------------------------------------------------

TEST_F(InstallerOpsLinkTest, LocalSharesWhileTheServerStarts) {
    ASSERT_EQ(MachineTool({"net", "share", "add", ".", "LASER", "--printer"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"net", "share", "add", ".", "DOCS"}).exitCode, 0);
    auto names = [](const CStringArray& list) {
        std::vector<std::u16string> out;
        for (INT_PTR i = 0; i < list.GetSize(); ++i) out.push_back(list[i].Str());
        return out;
    };
    // "old" is put in first; its absence afterwards shows the list is emptied before it is filled.
    CStringArray shares;
    shares.Add(u"old");
    ASSERT_EQ(proxy_.EnumNetworkShares(&shares), 1u);
    const std::vector<std::u16string> all = names(shares);
    EXPECT_NE(std::find(all.begin(), all.end(), u"LASER"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), u"DOCS"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), u"old"), all.end());

    // Fifty answers "server not started" are waited out; the fifty-first is not.
    ASSERT_EQ(MachineTool({"net", "fail", "NetShareEnum", "2114", "--times", "50"}).exitCode, 0);
    EXPECT_EQ(proxy_.EnumNetworkShares(&shares), 1u);
    EXPECT_EQ(names(shares), all);
    ASSERT_EQ(MachineTool({"net", "fail", "NetShareEnum", "2114", "--times", "51"}).exitCode, 0);
    EXPECT_EQ(proxy_.EnumNetworkShares(&shares), 0u);
    ASSERT_EQ(MachineTool({"net", "fail", "NetShareEnum", "0"}).exitCode, 0);

    // "More data" asks again; another failure gives 0.
    ASSERT_EQ(MachineTool({"net", "fail", "NetShareEnum", "234", "--times", "2"}).exitCode, 0);
    EXPECT_EQ(proxy_.EnumNetworkShares(&shares), 1u);
    EXPECT_EQ(names(shares), all);
    // Any other error ends the enumeration with 0.
    ASSERT_EQ(MachineTool({"net", "fail", "NetShareEnum", "5", "--times", "1"}).exitCode, 0);
    EXPECT_EQ(proxy_.EnumNetworkShares(&shares), 0u);
}

// Stands for a user who picks a printer: it writes the name and returns IDOK.
INT ChooseLaser(LPWSTR name) {
    lstrcpynW(name, u"\\\\PRNSRV\\LASER", 520);
    return IDOK;
}
// Stands for a user who cancels after typing. The test expects BrowsePrinter to empty the name
// despite the text written here.
INT CancelBrowse(LPWSTR name) {
    lstrcpynW(name, u"ignored", 520);
    return IDCANCEL;
}

TEST_F(InstallerOpsLinkTest, BrowseDialogThroughTheWizardsHook) {
    WCHAR name[520] = u"old";
    // The hook in place before is kept and restored at the end. With no hook, BrowsePrinter
    // returns IDCANCEL and empties the name.
    const PrinterBrowseHook before = SetPrinterBrowseHook(nullptr);
    EXPECT_EQ(proxy_.BrowsePrinter(name), IDCANCEL);
    EXPECT_EQ(Text(name), u"");
    SetPrinterBrowseHook(&ChooseLaser);
    EXPECT_EQ(proxy_.BrowsePrinter(name), IDOK);
    EXPECT_EQ(Text(name), u"\\\\PRNSRV\\LASER");
    SetPrinterBrowseHook(&CancelBrowse);
    EXPECT_EQ(proxy_.BrowsePrinter(name), IDCANCEL);
    EXPECT_EQ(Text(name), u"");
    SetPrinterBrowseHook(before);
}

}  // namespace installer_ops_link_test
