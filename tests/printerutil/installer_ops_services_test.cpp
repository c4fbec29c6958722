// The installer operations on devices, INF files, the maker's companion
// services and the spooler, over the product's printer utility: the driver
// update of connected printers, the IEEE 1394 INF folder, INF and PNF
// deletion, the companion services, the spooler restart before the first
// driver, the restart decision, work files deleted at the restart, and the
// port-monitor file update around the spooler.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/message_service.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/spooler/winspool.h"
#include "printerutil/spooler_calls.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/shared_files.h"
#include "tests/printerutil/printer_util_fixture.h"
#include "tools/pegen/pegen.h"

namespace installer_ops_services_test {

using namespace putest;
using testsupport::MachineTool;

// Messages as the spooler's operations ask for them.
class RecordingMessages : public CMessageServiceEx {
public:
    // Builds one line per request: the message number in decimal, then each wide-text argument
    // after a space, skipping any argument of another kind or a null one. For example, number 162
    // with the one argument "Pyle Output Manager" is recorded as "162 Pyle Output Manager". Every
    // request answers 1.
    INT ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count) override {
        std::u16string text = host::U16(std::to_string(number));
        for (size_t i = 0; i < count; ++i) {
            if (args[i].kind == host::FormatArg::Kind::WideText && args[i].wide != nullptr)
                text += u" " + std::u16string(args[i].wide);
        }
        shown.push_back(text);
        return 1;
    }
    // Every message recorded, in call order; tests clear it before the calls whose messages they
    // compare.
    std::vector<std::u16string> shown;
};

// Hands the spooler's operations the printer utility's calls and whatever list and library the
// test has put in the public fields; it has no environment ini data.
class TestLink : public CSpoolerLink {
public:
    // The spooler calls run over the given printer utility, so they see the same machine state
    // that util_ queries.
    explicit TestLink(CPrinterUtil* util) : calls_(util) {}
    CSpoolerPrinterUtil* GetPrinterUtil() override { return &calls_; }
    CPrinterObjectList* GetPrinterObjectList() override { return list; }
    CEnvIniData* GetEnvIniData() override { return nullptr; }
    // Gives back the caller's default text unchanged, as if the module property were never set.
    std::u16string GetModulePropertyOr(LPCWSTR defaultText) override { return defaultText; }
    CInsCmnLib* GetInsCmnLib() override { return library; }
    // Both stay null until a test sets them; SetUp points library at the fixture's library, and
    // tests that swap in a local list or library must put the field back before that object goes
    // away.
    CPrinterObjectList* list = nullptr;
    CInsCmnLib* library = nullptr;

private:
    CPrinterUtilSpoolerCalls calls_;
};

// Services for a printer object list: only MEMFILENAME has a value, every other property reads as
// empty, writes and error reports are dropped, and the driver version is always 3.
class ListServicesForTest : public PrinterListServices {
public:
    std::u16string GetProperty(const char16_t* name) override {
        return std::u16string(name) == u"MEMFILENAME" ? u"ORDAL_INSTALLER_OBJECT" : u"";
    }
    void SetProperty(const char16_t*, const std::u16string&) override {}
    INT GetDriverVersionNumber() override { return 3; }
    void ReportError(DWORD, const std::u16string&) override {}
};

// Returns the command part of each "net" service entry journalled after the given id. For example,
// an entry "net stop \"SPOOLER\" /Y -> ..." gives "stop \"SPOOLER\" /Y": the text from after "net
// " up to the arrow. Service entries that lack the arrow, and entries of other kinds, are left
// out.
std::vector<std::string> NetLines(std::int64_t after = 0) {
    std::vector<std::string> lines;
    for (const auto& e : host::ReadJournal(after)) {
        const size_t arrow = e.text.find(" -> ");
        if (e.kind == "service" && e.text.rfind("net ", 0) == 0 && arrow != std::string::npos)
            lines.push_back(e.text.substr(4, arrow - 4));
    }
    return lines;
}

// The id of the newest journal entry, or 0 on an empty journal; passing it to NetLines limits the
// result to commands given after this point.
std::int64_t LastJournalId() {
    const auto entries = host::ReadJournal();
    return entries.empty() ? 0 : entries.back().id;
}

class InstallerOpsServicesTest : public DriverSetTest {
protected:
    // The base fixture comes up first, then the app services (this store, common utility and
    // message recorder, run mode 1), which stay installed while scope_ lives. The link is
    // installed next, and the replaced one is kept for TearDown. The proxy must initialise with 0
    // before any test runs. INSTALLDIR gets a trailing backslash, while kInstallDir is used
    // without one when tests build paths.
    void SetUp() override {
        DriverSetTest::SetUp();
        AppServices services;
        services.propertyStore = &store_;
        services.commonUtil = &common_;
        services.messageService = &messages_;
        services.runMode = 1;
        scope_ = std::make_unique<ScopedAppServices>(services);
        link_.library = library_.get();
        previous_ = SetSpoolerLink(&link_);
        ASSERT_EQ(proxy_.Init(), 0u);
        Both(u"INSTALLDIR", std::u16string(kInstallDir) + u"\\");
        Both(u"TEMPPATH", kTempPath);
    }
    // Undoes SetUp in reverse order: the previous link goes back before the app services are
    // removed, and the base fixture is torn down last.
    void TearDown() override {
        SetSpoolerLink(previous_);
        scope_.reset();
        DriverSetTest::TearDown();
    }
    // A property for both the spooler's operations and the printer utility.
    void Both(const char16_t* name, const std::u16string& value) {
        store_.SetProperty(name, value.c_str());
        Set(name, value);
    }
    // The buffer starts zeroed, so a property that was never set reads back as an empty string.
    std::u16string Prop(const char16_t* name) {
        WCHAR value[1024] = {};
        store_.GetProperty(name, value);
        return value;
    }
    // Registers the service on the simulated machine in the given state ("stopped" or "running");
    // the test stops if the tool fails.
    void AddService(const std::string& name, const std::string& state) {
        ASSERT_EQ(MachineTool({"service", "add", name, "--state", state}).exitCode, 0) << name;
    }
    // Reads the service state through the printer utility. For an absent service, the table in
    // CompanionServicesByStateAndRequest expects 1060 here.
    DWORD State(const char16_t* name) { return util_.QueryServiceState(name); }
    // Writes raw bytes to the host file that the Windows-style path maps to, so tests can lay out
    // files before calling the proxy.
    void Put(const std::u16string& path, const std::string& bytes) { testsupport::WriteFile(Linux(path), bytes); }
    // Writes a PE image whose numeric file version and FileVersion string both carry the given
    // dotted version, so version comparisons see the same value either way; the test stops on a
    // version text that ParseVersion rejects.
    void PutVersioned(const std::u16string& path, const std::string& version) {
        pegen::VersionInfo info;
        ASSERT_TRUE(pegen::ParseVersion(version, info.fileVersion));
        info.strings = {{"FileVersion", version}};
        Put(path, pegen::MakePe(info));
    }

    CCommonUtilEx common_;
    RecordingMessages messages_;
    std::unique_ptr<ScopedAppServices> scope_;
    // util_ is declared before link_, so it is already constructed when link_ is given its
    // address.
    CPrinterUtilEx util_;
    TestLink link_{&util_};
    CSpoolerLink* previous_ = nullptr;
    CInstallerOpsProxyEx proxy_;
};

// ---- companion services ------------------------------------------------------------------

TEST_F(InstallerOpsServicesTest, CompanionServicesByStateAndRequest) {
    // The Pyle call's message 162 carries this display name as its argument.
    Both(u"PYLENAME", u"Pyle Output Manager");
    enum Kind { Absent, Stopped, Running, RefusingStop };
    // One row per service state and request. flag is passed to both calls; kelo and pyle are the
    // expected return values; keloAfter and pyleAfter are the states afterwards; message marks the
    // one case whose messages are checked.
    const struct {
        Kind kind;
        INT flag;
        INT kelo;  // ControlKeloService (ControlLindqoService is its twin)
        DWORD keloAfter;
        INT pyle;
        DWORD pyleAfter;
        bool message;  // shown by both on this request
    } cases[] = {
        {Absent, 0, 0, 1060, 0, 1060, false},
        {Absent, 1, 0, 1060, 0, 1060, true},
        {Stopped, 0, 0, SERVICE_STOPPED, 0, SERVICE_STOPPED, false},
        {Stopped, 1, 1, SERVICE_RUNNING, 1, SERVICE_RUNNING, false},
        {Running, 0, 0, SERVICE_RUNNING, 1, SERVICE_STOPPED, false},
        {Running, 1, 1, SERVICE_RUNNING, 1, SERVICE_RUNNING, false},  // left running
        {RefusingStop, 0, 0, SERVICE_RUNNING, 0, SERVICE_RUNNING, false},
        {RefusingStop, 1, 1, SERVICE_RUNNING, 1, SERVICE_RUNNING, false},
    };
    // Each case prepares both services from scratch, so a state left behind by one case never
    // carries into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag);
        for (const char* name : {"Ordal Kelo Service", "Ordal Pyle Service"}) {
            if (c.kind == Absent) {
                // Deleting the service's registry tree removes it, giving the Absent case; no
                // service is added after that.
                RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                               (u"SYSTEM\\CurrentControlSet\\Services\\" + host::U16(name)).c_str());
                continue;
            }
            AddService(name, c.kind == Stopped ? "stopped" : "running");
            if (c.kind == RefusingStop) {
                // With stopping refused, a stop request fails: the table expects both calls to
                // return 0 on flag 0 and both services to stay running.
                ASSERT_EQ(MachineTool({"service", "set", name, "--refuse-stop", "yes"}).exitCode, 0);
            }
        }
        // Cleared so that only this case's messages are compared.
        messages_.shown.clear();
        // Kelo and Pyle differ on a running service with flag 0: Kelo returns 0 and is left
        // running, while Pyle returns 1 and ends stopped.
        EXPECT_EQ(proxy_.ControlKeloService(c.flag), c.kelo);
        EXPECT_EQ(State(u"Ordal Kelo Service"), c.keloAfter);
        EXPECT_EQ(proxy_.ControlPyleService(c.flag), c.pyle);
        EXPECT_EQ(State(u"Ordal Pyle Service"), c.pyleAfter);
        // Only Absent with flag 1 shows messages: "185" with no argument, then "162" with
        // PYLENAME, in the order the two calls were made.
        if (c.message) {
            EXPECT_EQ(messages_.shown, (std::vector<std::u16string>{u"185", u"162 Pyle Output Manager"}));
        } else {
            EXPECT_TRUE(messages_.shown.empty());
        }
    }
    // The network suite's service: absent and asked to start gives message 127.
    messages_.shown.clear();
    // Nothing added the Lindqo service in this test, so it is absent. Flag 0 shows nothing, flag 1
    // shows message 127, and both calls return 0.
    EXPECT_EQ(proxy_.ControlLindqoService(0), 0);
    EXPECT_EQ(proxy_.ControlLindqoService(1), 0);
    EXPECT_EQ(messages_.shown, std::vector<std::u16string>{u"127"});
}

// ---- the spooler restart before the first driver ----------------------------------------

TEST_F(InstallerOpsServicesTest, SpoolerRestartedOncePerRun) {
    // Marks the journal so that NetLines counts only this test's net commands.
    const std::int64_t before = LastJournalId();
    // A null driver name returns 0, sets the last install error to 1, and gives no net command.
    EXPECT_EQ(proxy_.SetSpoolerFlags(nullptr, 5), 0u);
    EXPECT_EQ(g_LastInstallError, 1u);
    EXPECT_TRUE(NetLines(before).empty());

    // The first call with a name stops and starts the spooler and sets SPOOLED and
    // FIRST_SPOOLER_STOP to "1". A second call returns the same value without restarting again,
    // which is why the journal holds exactly one stop and one start after both calls.
    const DWORD first = proxy_.SetSpoolerFlags(u"Ordal Missing Driver", 5);
    EXPECT_EQ(Prop(u"SPOOLED"), u"1");
    EXPECT_EQ(Prop(u"FIRST_SPOOLER_STOP"), u"1");
    EXPECT_EQ(proxy_.SetSpoolerFlags(u"Ordal Missing Driver", 5), first);
    EXPECT_EQ(NetLines(before), (std::vector<std::string>{"stop \"SPOOLER\" /Y", "start \"SPOOLER\" /Y"}));
    EXPECT_EQ(State(u"Spooler"), static_cast<DWORD>(SERVICE_RUNNING));

    // Without the library nothing is deleted.
    link_.library = nullptr;
    EXPECT_EQ(proxy_.SetSpoolerFlags(u"Ordal Missing Driver", 5), 0u);
    EXPECT_EQ(proxy_.CheckUsePrintUi(u"Ordal Missing Driver"), 0u);
}

// ---- the restart decision ----------------------------------------------------------------

TEST_F(InstallerOpsServicesTest, RestartDecision) {
    // Creates the key under HKEY_LOCAL_MACHINE and, when a name is given, a REG_SZ value whose
    // size counts the terminating null. For example, "noboot" has 6 characters and is stored as (6
    // + 1) * 2 = 14 bytes. A null name leaves the key without any value.
    auto key = [](const char16_t* path, const char16_t* name, const char16_t* value) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        if (name != nullptr)
            RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>((std::u16string(value).size() + 1) * sizeof(WCHAR)));
        RegCloseKey(handle);
    };
    constexpr const char16_t* jnq = u"SOFTWARE\\Ordal\\JNQ\\SETUP";
    constexpr const char16_t* kelo = u"SOFTWARE\\Ordal\\KELO\\SETUP";
    const struct {
        const char* label;
        std::vector<std::pair<const char16_t*, const char16_t*>> properties;
        const char16_t* jnqDone;   // null: no JNQ key
        const char16_t* keloDone;  // null: no KELO key; "": the key without the value
        const char16_t* msiEngine;
        DWORD expected;
    } cases[] = {
        {"nothing", {}, nullptr, nullptr, nullptr, 0},
        {"Fetchor asks", {{u"FETCHORREBOOT", u"yes"}}, nullptr, nullptr, nullptr, 1},
        {"model renamed", {{u"DRVMDLEXIST", u"ON"}, {u"RENAMEDRV", u"0"}}, nullptr, nullptr, nullptr, 1},
        {"model renamed before", {{u"DRVMDLEXIST", u"ON"}, {u"RENAMEDRV", u"1"}}, nullptr, nullptr, nullptr, 0},
        {"JNQ, no key", {{u"JNQINSTALLFLAG", u"Yes"}}, nullptr, nullptr, nullptr, 1},
        {"JNQ Noboot", {{u"JNQINSTALLFLAG", u"Yes"}}, u"noboot", nullptr, nullptr, 0},
        {"JNQ Reboot", {{u"JNQINSTALLFLAG", u"Yes"}}, u"Reboot", nullptr, nullptr, 1},
        {"KELO, no key", {{u"KELOINSTALLFLAG", u"Yes"}}, nullptr, nullptr, nullptr, 1},
        {"KELO Noboot", {{u"KELOINSTALLFLAG", u"Yes"}}, nullptr, u"Noboot", nullptr, 0},
        {"KELO Noboot, engine updated", {{u"KELOINSTALLFLAG", u"Yes"}}, nullptr, u"Noboot", u"Reboot", 1},
        {"KELO without value", {{u"KELOINSTALLFLAG", u"Yes"}}, nullptr, u"", nullptr, 1},
        {"no driver, nothing", {{u"DRIVERINSTALL", u"No"}}, u"Noboot", nullptr, nullptr, 0},
        {"no driver, JNQ missing", {{u"DRIVERINSTALL", u"No"}}, nullptr, nullptr, nullptr, 1},
        {"no driver, KELO Noboot", {{u"DRIVERINSTALL", u"No"}}, nullptr, u"Noboot", nullptr, 0},
        {"no driver, both done", {{u"DRIVERINSTALL", u"No"}}, u"Noboot", u"Done", nullptr, 0},
        {"no driver, engine updated", {{u"DRIVERINSTALL", u"No"}}, u"Noboot", u"Noboot", u"Reboot", 1},
    };
    // Before each case, all six properties are reset to empty and the whole SOFTWARE\Ordal tree is
    // deleted, so only this case's properties and keys are present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char16_t* name :
             {u"FETCHORREBOOT", u"DRVMDLEXIST", u"RENAMEDRV", u"JNQINSTALLFLAG", u"KELOINSTALLFLAG", u"DRIVERINSTALL"})
            store_.SetProperty(name, u"");
        for (const auto& [name, value] : c.properties) store_.SetProperty(name, value);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ordal");
        if (c.jnqDone) key(jnq, u"JNQDone", c.jnqDone);
        // An empty keloDone creates the KELO key with no KELODone value; that case expects a
        // restart, just as a missing key does.
        if (c.keloDone) key(kelo, c.keloDone[0] ? u"KELODone" : nullptr, c.keloDone);
        if (c.msiEngine) key(kelo, u"KELOMSIEngineUpdated", c.msiEngine);
        // For example, "KELO Noboot" alone expects 0, but the same case with KELOMSIEngineUpdated
        // set to "Reboot" expects 1. With DRIVERINSTALL "No", a KELO "Noboot" value without any
        // JNQ key still expects 0.
        EXPECT_EQ(proxy_.IsRebootRequired(), c.expected);
    }

    // Printers to replace or drivers to remove ask for it too (unless no driver is installed).
    ListServicesForTest listServices;
    CPrinterObjectListEx list;
    list.SetServices(&listServices);
    ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
    link_.list = &list;
    // All restart properties are cleared again, so only the list's record can make
    // IsRebootRequired answer 1.
    for (const char16_t* name :
         {u"FETCHORREBOOT", u"DRVMDLEXIST", u"RENAMEDRV", u"JNQINSTALLFLAG", u"KELOINSTALLFLAG", u"DRIVERINSTALL"})
        store_.SetProperty(name, u"");
    // Adds one printer on LPT1:, with driver version 3; the call must answer 1.
    ASSERT_EQ(list.AddPrinterObject(0, u"Ordal PCL6", u"Office", u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0), 1);
    // Only the record's Proc decides here: 1 needs no restart, while 2 and 3 each need one.
    for (INT proc : {1, 2, 3}) {
        list.GetInstallRecord(0)->Proc = proc;
        EXPECT_EQ(proxy_.IsRebootRequired(), proc == 1 ? 0u : 1u) << proc;
    }
    // The list is local to this test, so the link must not keep pointing at it once the test
    // returns.
    link_.list = nullptr;
}

// ---- INF files and work files ------------------------------------------------------------

TEST_F(InstallerOpsServicesTest, InfAndPnfDeletedEvenInADottedFolder) {
    // The folder name has a dot, but the PNF name must come from the file's own extension, not
    // from anything after the dot in "v1.2".
    const std::u16string folder = u"C:\\Drivers\\v1.2";
    for (const char16_t* name : {u"\\oem7.inf", u"\\oem7.PNF", u"\\oem8.inf", u"\\oem8.PNF"}) Put(folder + name, "x");
    // A read-only INF is still deleted.
    ASSERT_TRUE(SetFileAttributesW((folder + u"\\oem7.inf").c_str(), FILE_ATTRIBUTE_READONLY));
    WCHAR path[MAX_PATH] = {};
    // DeleteInfAndPnf rewrites this buffer: after the call it holds the PNF path, for example
    // C:\Drivers\v1.2\oem7.PNF.
    lstrcpynW(path, (folder + u"\\oem7.inf").c_str(), MAX_PATH);
    EXPECT_NE(proxy_.DeleteInfAndPnf(path), 0u);
    EXPECT_EQ(Text(path), folder + u"\\oem7.PNF");
    EXPECT_FALSE(Exists(folder + u"\\oem7.inf"));
    EXPECT_FALSE(Exists(folder + u"\\oem7.PNF"));
    // Files of another stem in the same folder are left in place.
    EXPECT_TRUE(Exists(folder + u"\\oem8.inf"));
    EXPECT_TRUE(Exists(folder + u"\\oem8.PNF"));
    // Nothing to delete: the last deletion's answer.
    lstrcpynW(path, (folder + u"\\oem7.inf").c_str(), MAX_PATH);
    EXPECT_EQ(proxy_.DeleteInfAndPnf(path), 0u);
}

// A name that is not a whole path (none, bare, relative to the current
// folder or to its drive's root) deletes nothing: the current folder may lie anywhere.
TEST_F(InstallerOpsServicesTest, InfAndPnfOfANameThatIsNotAWholePathAreNotDeleted) {
    const std::u16string folder = u"C:\\Work";
    // The file named only ".PNF" catches a PNF name built from an empty stem.
    for (const char16_t* name : {u"\\.PNF", u"\\oem9.inf", u"\\oem9.PNF"}) Put(folder + name, "x");
    // With the current folder set to C:\Work, each relative name below would resolve to these
    // files; none of them may be deleted.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    // In order: no name, a bare name, a name relative to the parent folder, one relative to the
    // drive's root, and one relative to the drive's current folder.
    for (const char16_t* name : {u"", u"oem9.inf", u"..\\Work\\oem9.inf", u"\\Work\\oem9.inf", u"C:oem9.inf"}) {
        SCOPED_TRACE(host::U8(name));
        WCHAR path[MAX_PATH] = {};
        lstrcpynW(path, name, MAX_PATH);
        EXPECT_EQ(proxy_.DeleteInfAndPnf(path), 0u);
        for (const char16_t* kept : {u"\\.PNF", u"\\oem9.inf", u"\\oem9.PNF"}) EXPECT_TRUE(Exists(folder + kept));
    }
    // Resets the current folder so that later tests do not resolve names against C:\Work.
    SetCurrentDirectoryW(u"C:\\");
}

TEST_F(InstallerOpsServicesTest, WorkFilesDeleted) {
    WCHAR folder[MAX_PATH] = u"C:\\Program Files\\Ordal\\Uninst";
    Put(std::u16string(folder) + u"\\UNINSTAL.tmp", "x");
    // With flag 1 the call returns 23 and leaves both the buffer and the file untouched.
    EXPECT_EQ(proxy_.DeleteUninstallTemp(1, folder), 23u);
    EXPECT_EQ(Text(folder), u"C:\\Program Files\\Ordal\\Uninst");
    EXPECT_TRUE(Exists(u"C:\\Program Files\\Ordal\\Uninst\\UNINSTAL.tmp"));
    // With flag 0 the call returns 1, appends \UNINSTAL.tmp to the buffer and removes that file,
    // so the Exists check below tests the file's path.
    EXPECT_EQ(proxy_.DeleteUninstallTemp(0, folder), 1u);
    EXPECT_EQ(Text(folder), u"C:\\Program Files\\Ordal\\Uninst\\UNINSTAL.tmp");
    EXPECT_FALSE(Exists(folder));

    // InsDrv.ini goes at the next restart.
    Put(std::u16string(kTempPath) + u"InsDrv.ini", "[Installer Info]\r\n");
    // Returns 1, but the file stays until the machine restarts; the simulated reboot then removes
    // it.
    EXPECT_EQ(proxy_.DeleteInsDrvIniAtReboot(), 1u);
    EXPECT_TRUE(Exists(std::u16string(kTempPath) + u"InsDrv.ini"));
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_FALSE(Exists(std::u16string(kTempPath) + u"InsDrv.ini"));

    INT flag = 0;
    // The limit returned is 80, and the flag is set to 1.
    EXPECT_EQ(proxy_.GetMaxShareNameLength(&flag), 80);
    EXPECT_EQ(flag, 1);
}

// ---- IEEE 1394 and Plug and Play ---------------------------------------------------------

const char kDeviceInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=Ordal\r\n\r\n"
    "[Manufacturer]\r\nOrdal=Ordal,NTamd64\r\n\r\n"
    "[Ordal.NTamd64]\r\n\"Ordal LX-100\" = LX100, USBPRINT\\OrdalLX-1008B2C\r\n\r\n"
    "[LX100]\r\nCopyFiles=@ORDPCL.DLL\r\nDataFile=ORDLX100.GPD\r\nConfigFile=ORDPCL.DLL\r\n"
    "CopyFiles=@ORDLX100.GPD\r\n";

TEST_F(InstallerOpsServicesTest, Ieee1394InfFolderAndItsOemCopies) {
    // The install folder must exist before the IEEE 1394 folder can be prepared under it.
    std::filesystem::create_directories(Linux(kInstallDir));
    Both(u"SOURCEDIR", u"C:\\Medium\\MISC\\");  // the IEEE 1394 file list of this system
    WCHAR files[1024] = {}, folder[MAX_PATH] = {};
    // Returns 1, writes INSTALLDIR\IEEE1394\Win2KVISTA into the folder buffer (with a single
    // separator, although INSTALLDIR ends in a backslash) and creates its INF subfolder. It also
    // selects SOURCEDIR as the driver-file property, whose value goes into the files buffer.
    EXPECT_EQ(proxy_.PrepareIeee1394InfFolder(files, folder), 1u);
    const std::u16string base = std::u16string(kInstallDir) + u"\\IEEE1394\\Win2KVISTA";
    EXPECT_EQ(Text(folder), base);
    EXPECT_TRUE(Exists(base + u"\\INF"));
    WCHAR property[1024] = {};
    util_.SelectDriverFileProperty(2, property);
    EXPECT_EQ(Text(property), u"SOURCEDIR");
    EXPECT_EQ(Text(files), u"C:\\Medium\\MISC\\");
    // A second call on the existing folder still returns 1.
    EXPECT_EQ(proxy_.PrepareIeee1394InfFolder(files, folder), 1u);  // already there

    WCHAR oem[MAX_PATH] = u"x";
    // With no INF in the folder the call returns 0.
    EXPECT_EQ(proxy_.CopyIeee1394Infs(oem), 0u);  // no INF yet
    Put(base + u"\\INF\\ORD1394A.INF", kDeviceInf);
    // The INF extension is matched whatever its case, the README is not an INF, and the second
    // INF's extra line makes the two copies differ.
    Put(base + u"\\INF\\ord1394b.inf", std::string(kDeviceInf) + "; the second\r\n");
    Put(base + u"\\INF\\README.TXT", "not an INF");
    EXPECT_NE(proxy_.CopyIeee1394Infs(oem), 0u);
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(Linux(u"C:\\Windows\\INF"))) {
        const std::string name = entry.path().filename().string();
        // Keeps only names starting "oem" and ending in lower-case ".inf"; the oem buffer must
        // name one of these copies.
        if (name.rfind("oem", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".inf")
            copies.push_back(testsupport::ReadFile(entry.path()));
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(Text(oem).rfind(u"C:\\Windows\\INF\\oem", 0), 0u) << host::U8(Text(oem));
}

TEST_F(InstallerOpsServicesTest, DriverUpdateOfPresentDevicesOnly) {
    // Without driver-folder names the INF names are relative to the environment's folder.
    const std::u16string folder = std::u16string(kInstallDir) + u"\\Win2003VISTA_x64\\";
    Put(folder + u"ordal.inf", kDeviceInf);
    Put(folder + u"ORDPCL.DLL", "driver");
    Put(folder + u"ORDLX100.GPD", "data");
    LPCWSTR ids[] = {u"USBPRINT\\OrdalLX-1008B2C"};
    LPCWSTR infs[] = {u"ordal.inf"};
    // With the last argument 0 the call returns 1 even though no device exists; with the count
    // argument 0, or with no matching device, it returns 0.
    EXPECT_EQ(proxy_.UpdatePnpDriver(ids, infs, 1, 0), 1u);  // not asked for
    EXPECT_EQ(proxy_.UpdatePnpDriver(ids, infs, 0, 1), 0u);
    EXPECT_EQ(proxy_.UpdatePnpDriver(ids, infs, 1, 1), 0u);  // no such device
    ASSERT_EQ(MachineTool({"device", "add", "usb", "USBPRINT\\OrdalLX-1008B2C"}).exitCode, 0);
    // A device that is still pending is passed over: the call returns 0 until pending drops to 0
    // seconds.
    ASSERT_EQ(MachineTool({"device", "pending", "--seconds", "1000000"}).exitCode, 0);
    EXPECT_EQ(proxy_.UpdatePnpDriver(ids, infs, 1, 1), 0u);  // passed over while pending
    ASSERT_EQ(MachineTool({"device", "pending", "--seconds", "0"}).exitCode, 0);
    EXPECT_NE(proxy_.UpdatePnpDriver(ids, infs, 1, 1), 0u);
}

// The library's file lists name the files of the driver set.
class NamedFilesLibrary : public CInsCmnLibEx {
public:
    // Answers with four names, in mixed case, that the reset takes as the set's files; it always
    // returns 0.
    DWORD ListCachedEntries(CStringArray* list) override {
        for (const char16_t* name : {u"ORDPCL.DLL", u"ORDTOP.DLL", u"ordal.icc", u"ORDAL.PRF"}) list->Add(CString(name));
        return 0;
    }
};

// The set's files in the spooler's folders get the archive attribute only,
// whatever case their names are in; another maker's files there keep theirs.
// The reset visits each environment's folder and the one its index names
// (W32X86\3, x64\5) and the colour folder: each gets the set's files and
// another maker's; x64\3, which it does not visit, keeps another maker's too.
// In a version folder a file of the set's names that the run did not place
// (another driver's newer file, kept) keeps its attributes too.
TEST_F(InstallerOpsServicesTest, SpoolerFilesGetTheArchiveAttributeOnly) {
    NamedFilesLibrary named;
    // The library is swapped for the local one and put back right after the reset, before this
    // object goes out of scope.
    link_.library = &named;
    const std::u16string drivers = u"C:\\Windows\\system32\\spool\\drivers\\";
    const std::vector<std::u16string> files = {drivers + u"W32X86\\3\\ORDPCL.DLL", drivers + u"x64\\ORDTOP.DLL",
                                               drivers + u"color\\ordal.icc", drivers + u"color\\ordal.prf",
                                               drivers + u"x64\\5\\ordpcl.dll", drivers + u"W32X86\\ORDTOP.DLL"};
    const std::vector<std::u16string> others = {drivers + u"W32X86\\3\\ACME.DLL", drivers + u"x64\\3\\ACME.INI",
                                                drivers + u"color\\acme.icc", drivers + u"color\\acme.prf",
                                                drivers + u"x64\\5\\ACME.INI", drivers + u"x64\\ACME.DLL",
                                                drivers + u"W32X86\\ACME.INI", drivers + u"W32X86\\3\\ORDTOP.DLL"};
    // Only these two files are noted as placed by the run. W32X86\3\ORDTOP.DLL, which is not
    // noted, keeps its attributes although its name belongs to the set. The x64\5 file is noted in
    // upper case but written in lower case, so the match ignores case.
    sharedfiles::NotePlaced(drivers + u"W32X86\\3\\ORDPCL.DLL");
    sharedfiles::NotePlaced(drivers + u"x64\\5\\ORDPCL.DLL");
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const auto& file : files) {
        Put(file, "x");
        // The set's files start read-only and hidden; afterwards each must carry the archive
        // attribute and nothing else.
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    for (const auto& file : others) {
        Put(file, "another maker's");
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), kept));
    }
    proxy_.ResetSpoolerFileAttributes();
    link_.library = library_.get();
    for (const auto& file : files)
        EXPECT_EQ(GetFileAttributesW(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << host::U8(file);
    for (const auto& file : others) EXPECT_EQ(GetFileAttributesW(file.c_str()), kept) << host::U8(file);
}

TEST_F(InstallerOpsServicesTest, PclInfFoldersPreparedAndMoved) {
    const std::u16string holding = std::u16string(kInstallDir) + u"\\Win2003VISTA_x64\\INF";
    Put(std::u16string(kInstallDir) + u"\\Win2003VISTA_x64\\ORDAL.INF", "driver set");
    // With a driver INF in the environment's folder, request 0 creates the INF holding folder.
    proxy_.CopyPclInfsToWindowsInf(0);
    EXPECT_TRUE(Exists(holding));  // the holding folder for INFs set aside
    Put(holding + u"\\ordpcl.inf", "aside");
    Put(holding + u"\\ordpcl.PNF", "aside");
    // Request 1 brings the set-aside INF into C:\Windows\INF with its content intact and leaves no
    // copy of it in the holding folder.
    proxy_.CopyPclInfsToWindowsInf(1);
    EXPECT_EQ(testsupport::ReadFile(Linux(u"C:\\Windows\\INF\\ordpcl.inf")), "aside");
    EXPECT_FALSE(Exists(holding + u"\\ordpcl.inf"));
}

// ---- the port-monitor files ---------------------------------------------------------------

class MonitorFilesTest : public InstallerOpsServicesTest {
protected:
    // Each monitor test starts with the trace log open, both companion services running and no
    // spooler stop recorded for the run.
    void SetUp() override {
        InstallerOpsServicesTest::SetUp();
        ASSERT_EQ(common_.OpenTraceLog(u"C:\\Windows\\trace.log"), 0u);
        AddService("Ordal Lindqo Suite Service", "running");
        AddService("Ordal Kelo Service", "running");
        Both(u"FIRST_SPOOLER_STOP", u"0");
    }
    void TearDown() override {
        common_.CloseTraceLog();
        InstallerOpsServicesTest::TearDown();
    }
    static constexpr const char16_t* kSystem = u"C:\\Windows\\system32\\";
    std::u16string Source() { return std::u16string(kInstallDir) + u"\\Win2003VISTA_x64\\"; }
    // Runs the update with USEMONITORFILE; the net commands it gave.
    std::vector<std::string> Update(const char16_t* entries) {
        // The entries text is handed to the proxy as USEMONITORFILE, and the journal is marked so
        // only this update's commands come back. The buffer is preset so that the test can see
        // whether the call rewrote it.
        Both(u"USEMONITORFILE", entries);
        const std::int64_t before = LastJournalId();
        WCHAR tempPath[1024] = u"C:\\Elsewhere";
        EXPECT_EQ(proxy_.StopSpoolerAndServices(tempPath), 1u);
        // With any entries, the buffer must end up holding this environment's source folder; with
        // none, it must keep the preset text.
        if (entries[0] != 0) {
            EXPECT_EQ(Text(tempPath), Source());
        } else {
            EXPECT_EQ(Text(tempPath), u"C:\\Elsewhere");
        }
        return NetLines(before);
    }
    std::string Installed(const char* name) {
        return testsupport::ReadFile(Linux(std::u16string(kSystem) + host::U16(name)));
    }
    // Closes the log so that its bytes can be read, skips the first two bytes, and decodes the
    // rest as little-endian UTF-16; an odd byte at the end is dropped. For example, bytes 0x41
    // 0x00 give "A". The log is reopened at the end so later steps can still write to it.
    std::u16string TraceLog() {
        common_.CloseTraceLog();
        const std::string bytes = testsupport::ReadFile(Linux(u"C:\\Windows\\trace.log"));
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        common_.OpenTraceLog(u"C:\\Windows\\trace.log");
        return text;
    }
};

TEST_F(MonitorFilesTest, NothingToDoAndEntriesWithoutTheirSlash) {
    // Empty entries give no net command at all.
    EXPECT_TRUE(Update(u"").empty());
    // No entry ends with "/": the companion services are stopped all the same.
    EXPECT_EQ(Update(u"ordmon.dll"),
              (std::vector<std::string>{"stop \"Ordal Lindqo Suite Service\" /Y", "stop \"Ordal Kelo Service\" /Y"}));
    EXPECT_EQ(State(u"Ordal Kelo Service"), static_cast<DWORD>(SERVICE_STOPPED));
    // After a spooler stop of this run they are left alone.
    Both(u"FIRST_SPOOLER_STOP", u"1");
    EXPECT_TRUE(Update(u"ordmon.dll").empty());
}

TEST_F(MonitorFilesTest, NewerAndMissingFilesReplacedWithOneSpoolerStop) {
    // The source's ordmon is newer than the installed one, ordlm is equal, ordnew is not installed
    // and ordold is older than the installed copy.
    PutVersioned(Source() + u"ordmon.dll", "2.0.0.0");
    PutVersioned(Source() + u"ordlm.dll", "1.5.0.0");
    PutVersioned(Source() + u"ordnew.dll", "1.0.0.0");
    PutVersioned(Source() + u"ordold.dll", "1.0.0.0");
    PutVersioned(std::u16string(kSystem) + u"ordmon.dll", "1.0.0.0");
    PutVersioned(std::u16string(kSystem) + u"ordlm.dll", "1.5.0.0");
    PutVersioned(std::u16string(kSystem) + u"ordold.dll", "3.0.0.0");
    // Kept so the test can show that the installed newer file is not overwritten.
    const std::string older = Installed("ordold.dll");

    // A file not yet there needs no spooler stop.
    EXPECT_EQ(Update(u"ordnew.dll/"),
              (std::vector<std::string>{"stop \"Ordal Lindqo Suite Service\" /Y", "stop \"Ordal Kelo Service\" /Y"}));
    EXPECT_TRUE(Installed("ordnew.dll") == testsupport::ReadFile(Linux(Source() + u"ordnew.dll")));
    EXPECT_EQ(Prop(u"FIRST_SPOOLER_STOP"), u"0");

    // Newer and equal ones replace theirs with one stop and one start; an older one stays.
    EXPECT_EQ(Update(u"ordmon.dll/ordold.dll/ordlm.dll/"),
              (std::vector<std::string>{"stop \"SPOOLER\" /Y", "start \"SPOOLER\" /Y"}));
    EXPECT_EQ(Prop(u"FIRST_SPOOLER_STOP"), u"1");
    EXPECT_TRUE(Installed("ordmon.dll") == testsupport::ReadFile(Linux(Source() + u"ordmon.dll")));
    EXPECT_TRUE(Installed("ordlm.dll") == testsupport::ReadFile(Linux(Source() + u"ordlm.dll")));
    EXPECT_TRUE(Installed("ordold.dll") == older);
    EXPECT_EQ(State(u"Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(Prop(u"PMRESTARTREQUIRED"), u"");

    // Only file names: a path is passed over and named in the trace log.
    PutVersioned(std::u16string(kInstallDir) + u"\\evil.dll", "9.0.0.0");
    EXPECT_TRUE(Update(u"..\\evil.dll/C:\\Windows\\evil.dll/").empty());
    EXPECT_FALSE(Exists(u"C:\\Windows\\evil.dll"));
    EXPECT_FALSE(Exists(std::u16string(kSystem) + u"evil.dll"));
    EXPECT_FALSE(Exists(u"C:\\Windows\\system32\\evil.dll"));
    EXPECT_NE(TraceLog().find(u"\"..\\evil.dll\" is not a file name"), std::u16string::npos);
}

TEST_F(MonitorFilesTest, ALockedFileIsReplacedAtTheRestart) {
    PutVersioned(Source() + u"ordmon.dll", "2.0.0.0");
    PutVersioned(std::u16string(kSystem) + u"ordmon.dll", "1.0.0.0");
    const std::string newer = testsupport::ReadFile(Linux(Source() + u"ordmon.dll"));
    const std::string older = Installed("ordmon.dll");
    ASSERT_EQ(MachineTool({"lock", "C:\\Windows\\system32\\ordmon.dll"}).exitCode, 0);
    // A locked target still costs one spooler stop and start, but the old file stays,
    // PMRESTARTREQUIRED becomes "1", and the trace log says the file is replaced at the next
    // restart.
    EXPECT_EQ(Update(u"ordmon.dll/"), (std::vector<std::string>{"stop \"SPOOLER\" /Y", "start \"SPOOLER\" /Y"}));
    EXPECT_TRUE(Installed("ordmon.dll") == older);
    EXPECT_EQ(Prop(u"PMRESTARTREQUIRED"), u"1");
    EXPECT_NE(TraceLog().find(u"ordmon.dll\" is in use; it is replaced at the next restart"), std::u16string::npos);
    // The simulated reboot carries out the pending replacement while the file is still locked.
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    MachineTool({"unlock", "C:\\Windows\\system32\\ordmon.dll"});
    EXPECT_TRUE(Installed("ordmon.dll") == newer);
}

// The user's own files of the names a copy beside the locked file could
// take: the update neither writes, moves nor deletes them, now or at the
// restart, and the restart still puts the new file in place.
TEST_F(MonitorFilesTest, TheUsersFilesBesideALockedFileStayTheirs) {
    PutVersioned(Source() + u"ordmon.dll", "2.0.0.0");
    PutVersioned(std::u16string(kSystem) + u"ordmon.dll", "1.0.0.0");
    const std::string newer = testsupport::ReadFile(Linux(Source() + u"ordmon.dll"));
    const std::vector<const char*> users = {"ordmonnew.dll", "ordmonnew2.dll"};
    // These names are ones a copy placed beside the locked ordmon.dll could take, so each holds
    // the user's own content, which must survive both the update and the restart.
    for (const char* name : users) Put(std::u16string(kSystem) + host::U16(name), std::string("the user's ") + name);
    ASSERT_EQ(MachineTool({"lock", "C:\\Windows\\system32\\ordmon.dll"}).exitCode, 0);
    Update(u"ordmon.dll/");
    EXPECT_EQ(Prop(u"PMRESTARTREQUIRED"), u"1");
    for (const char* name : users) EXPECT_EQ(Installed(name), std::string("the user's ") + name);
    // After the reboot the new ordmon.dll is in place, while the user's files still hold their own
    // content.
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    MachineTool({"unlock", "C:\\Windows\\system32\\ordmon.dll"});
    EXPECT_TRUE(Installed("ordmon.dll") == newer);
    for (const char* name : users) EXPECT_EQ(Installed(name), std::string("the user's ") + name);
}

}  // namespace installer_ops_services_test
