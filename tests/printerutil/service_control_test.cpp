// The printer utility's control of the spooler and its neighbours: net start
// and net stop with their waits, the spooler's dependants recorded and started
// again, the spooler-stop bookkeeping, the restore data saved before the first
// change to the spooler and the texts of their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/services/services.h"
#include "printerutil/printer_util.h"
#include "records/addin_manager.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "spooler/installer_ops_proxy.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace service_control_test {

using namespace putest;
using testsupport::MachineTool;

// The net commands the journal shows, in order ("start \"X\"" ...).
std::vector<std::string> NetLines(std::int64_t after = 0) {
    std::vector<std::string> lines;
    for (const auto& e : host::ReadJournal(after)) {
        if (e.kind != "service") continue;
        const size_t net = e.text.find("net ");
        const size_t arrow = e.text.find(" -> ");
        if (net == 0 && arrow != std::string::npos) lines.push_back(e.text.substr(4, arrow - 4));
    }
    return lines;
}

std::int64_t LastJournalId() {
    const auto entries = host::ReadJournal();
    return entries.empty() ? 0 : entries.back().id;
}

class ServiceControlTest : public PrinterUtilTest {
protected:
    void AddService(const std::string& name, const std::string& state, const std::string& depend = "") {
        std::vector<std::string> args{"service", "add", name, "--state", state};
        if (!depend.empty()) args.insert(args.end(), {"--depend", depend});
        ASSERT_EQ(MachineTool(args).exitCode, 0) << name;
    }
    DWORD State(const char16_t* name) { return util_.QueryServiceState(name); }
    CPrinterUtilEx util_;
};

TEST_F(ServiceControlTest, NetStartAndStopWaitForTheState) {
    AddService("OrdalA", "stopped");
    EXPECT_EQ(util_.NetStartService(u"OrdalA"), 1u);
    EXPECT_EQ(State(u"OrdalA"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(util_.NetStopService(u"OrdalA"), 1u);
    EXPECT_EQ(State(u"OrdalA"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(NetLines(), (std::vector<std::string>{"start \"OrdalA\" /Y", "stop \"OrdalA\" /Y"}));

    // The command processor of the system folder, hidden, with the quoted name.
    bool seen = false;
    for (const auto& e : host::ReadJournal()) {
        if (e.kind == "process" && e.text.find("cmd.exe") != std::string::npos &&
            e.text.find("/C net start \"OrdalA\" /Y") != std::string::npos)
            seen = e.text.find("show=0") != std::string::npos;
    }
    EXPECT_TRUE(seen);

    // A missing service ends the wait at its tenth "does not exist"; a stop
    // still answers that the command ran.
    EXPECT_EQ(State(u"Nothing"), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_EQ(util_.WaitServiceState(u"Nothing", 1), FALSE);
    EXPECT_EQ(util_.NetStartService(u"Nothing"), 0u);
    EXPECT_EQ(util_.NetStopService(u"Nothing"), 1u);
    EXPECT_EQ(util_.WaitServiceState(u"Nothing", 7), TRUE);  // no wait of that kind
}

// A start the service manager refuses at once is not waited for and not asked
// for again in the run; its reason names the service as the services console
// does, in the manager's words unless the service is disabled. A service that
// can start is no refusal.
TEST_F(ServiceControlTest, ARefusedStartIsNotWaitedForNorAskedForAgain) {
    Site().strings = {{2621, u"The %s service is disabled."}, {2622, u"Refused: %s (%u) %s"}};
    AddService("Ordal Agent", "stopped");
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Off", "--display", "Ordal Off Service", "--start", "disabled"})
                  .exitCode,
              0);
    AddService("Ordal Needs Off", "stopped", "Ordal Off");
    AddService("Ordal Needs Gone", "stopped", "Ordal Gone");
    const struct {
        const char16_t* name;
        DWORD refusal;
        const char16_t* text;
    } cases[] = {
        {u"Ordal Off", ERROR_SERVICE_DISABLED, u"The Ordal Off Service service is disabled."},
        {u"Ordal Needs Off", ERROR_SERVICE_DEPENDENCY_FAIL,
         u"Refused: Ordal Needs Off (1068) The dependency service or group failed to start."},
        {u"Ordal Needs Gone", ERROR_SERVICE_DEPENDENCY_DELETED,
         u"Refused: Ordal Needs Gone (1075) The dependency service does not exist or has been marked for deletion."},
        {u"Ordal Agent", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        const std::int64_t before = LastJournalId();
        EXPECT_EQ(util_.NetStartService(c.name), c.refusal == 0 ? 1u : 0u);
        EXPECT_EQ(NetLines(before).size(), 1u);
        EXPECT_EQ(util_.GetRefusedStart(c.name), c.refusal);
        EXPECT_EQ(util_.RefusedStartText(c.name), c.text);
        // Asked for again: a refusal at once, without a command.
        const std::int64_t again = LastJournalId();
        EXPECT_EQ(util_.NetStartService(c.name), c.refusal == 0 ? 1u : 0u);
        EXPECT_EQ(NetLines(again).size(), c.refusal == 0 ? 1u : 0u);
    }
    // The names are compared without regard to case.
    EXPECT_EQ(util_.GetRefusedStart(u"ORDAL OFF"), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(State(u"Ordal Agent"), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceControlTest, NamesTheCommandProcessorWouldReadAsMore) {
    AddService("Ordal B", "stopped");
    const struct {
        const char16_t* name;
        bool runs;
    } cases[] = {
        {u"Ordal B", true}, {u"A\" & calc", false}, {u"A&B", false}, {u"A|B", false},
        {u"A<B", false},    {u"A>B", false},        {u"A^B", false}, {u"%PATH%", false},
        {u"A\nB", false},   {u"A\tB", false},       {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        const std::int64_t before = LastJournalId();
        const size_t logged = Site().log.size();
        util_.NetStartService(c.name);
        util_.NetStopService(c.name);
        EXPECT_EQ(NetLines(before).size(), c.runs ? 2u : 0u);
        if (!c.runs) {
            EXPECT_EQ(util_.NetStartService(c.name), 0u);
            EXPECT_EQ(util_.NetStopService(c.name), 0u);
            ASSERT_GT(Site().log.size(), logged);
            EXPECT_NE(Site().log.back().find(u"refused"), std::u16string::npos);
        }
    }
}

TEST_F(ServiceControlTest, TheSpoolerStopWaitsForItsProgram) {
    WCHAR program[MAX_PATH] = {};
    ASSERT_TRUE(util_.GetServiceBinaryPath(u"Spooler", program));
    EXPECT_EQ(Text(program), u"spoolsv.exe");
    EXPECT_FALSE(util_.GetServiceBinaryPath(u"Nothing", program));
    EXPECT_EQ(Text(program), u"");

    ASSERT_EQ(util_.IsProcessRunning(u"spoolsv.exe"), 1u);
    EXPECT_EQ(util_.NetStopService(u"spooler"), 1u);
    EXPECT_EQ(util_.IsProcessRunning(u"spoolsv.exe"), 0u);
    EXPECT_EQ(util_.NetStartService(u"SPOOLER"), 1u);
    EXPECT_EQ(util_.IsProcessRunning(u"spoolsv.exe"), 1u);
}

TEST_F(ServiceControlTest, ActiveDependantsRecordedAndStartedAgain) {
    // No dependant: nothing recorded, nothing started.
    EXPECT_EQ(util_.CheckSpoolerDependencies(), 0u);
    EXPECT_EQ(Get(u"SPOOLERDEP0"), u"");

    AddService("OrdalFirst", "running", "Spooler");
    AddService("OrdalIdle", "stopped", "Spooler");
    AddService("OrdalSecond", "running", "Spooler");
    EXPECT_EQ(util_.CheckSpoolerDependencies(), 0u);
    std::vector<std::u16string> recorded;
    for (const char16_t* name : {u"SPOOLERDEP0", u"SPOOLERDEP1", u"SPOOLERDEP2"}) recorded.push_back(Get(name));
    EXPECT_EQ(recorded.back(), u"");
    recorded.pop_back();
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::u16string>{u"OrdalFirst", u"OrdalSecond"}));

    // A stop of the spooler with /Y takes them down; the finish starts them again.
    ASSERT_EQ(util_.NetStopService(u"SPOOLER"), 1u);
    EXPECT_EQ(State(u"OrdalFirst"), static_cast<DWORD>(SERVICE_STOPPED));
    ASSERT_EQ(util_.NetStartService(u"SPOOLER"), 1u);
    EXPECT_EQ(util_.RestartSpoolerDependents(), 0u);
    EXPECT_EQ(State(u"OrdalFirst"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(u"OrdalSecond"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(u"OrdalIdle"), static_cast<DWORD>(SERVICE_STOPPED));

    // The list ends at its first empty entry.
    ASSERT_EQ(util_.NetStopService(u"OrdalSecond"), 1u);
    Set(u"SPOOLERDEP0", u"");
    Set(u"SPOOLERDEP1", u"OrdalSecond");
    const std::int64_t before = LastJournalId();
    EXPECT_EQ(util_.RestartSpoolerDependents(), 0u);
    EXPECT_TRUE(NetLines(before).empty());
    EXPECT_EQ(State(u"OrdalSecond"), static_cast<DWORD>(SERVICE_STOPPED));

    // A dependant that cannot start is tried three times; the next one follows.
    Set(u"SPOOLERDEP0", u"Gone");
    util_.RestartSpoolerDependents();
    EXPECT_EQ(NetLines(before), (std::vector<std::string>{"start \"Gone\" /Y", "start \"Gone\" /Y", "start \"Gone\" /Y",
                                                          "start \"OrdalSecond\" /Y"}));
    EXPECT_EQ(State(u"OrdalSecond"), static_cast<DWORD>(SERVICE_RUNNING));
}

// The spooler stopped, started and restarted through the service control
// manager, each answering whether it reached the state.
TEST_F(ServiceControlTest, TheSpoolerThroughTheServiceManager) {
    EXPECT_TRUE(util_.StopSpoolerService());
    EXPECT_EQ(State(u"Spooler"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(util_.StopSpoolerService());  // a stopped spooler counts as stopped
    EXPECT_TRUE(util_.StartSpoolerService());
    EXPECT_EQ(State(u"Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(util_.RestartSpoolerService(), 1);
    EXPECT_EQ(State(u"Spooler"), static_cast<DWORD>(SERVICE_RUNNING));

    // A spooler that may not start: the restart says so.
    ASSERT_EQ(MachineTool({"reg", "set", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Spooler", "Start", "REG_DWORD",
                           "4"}).exitCode, 0);
    EXPECT_EQ(util_.RestartSpoolerService(), 0);
    EXPECT_EQ(State(u"Spooler"), static_cast<DWORD>(SERVICE_STOPPED));
}

// The spooler is idle once its program file is no longer held.
TEST_F(ServiceControlTest, SpoolerIdleWhenItsProgramIsNotHeld) {
    const std::string program = "C:\\Windows\\system32\\spoolsv.exe";
    testsupport::WriteFile(M().Linux(program), "program");
    EXPECT_EQ(util_.WaitForSpoolerIdle(), 1);
    ASSERT_EQ(MachineTool({"lock", program}).exitCode, 0);
    EXPECT_EQ(util_.WaitForSpoolerIdle(), 0);  // held through every poll
    ASSERT_EQ(MachineTool({"unlock", program}).exitCode, 0);
    EXPECT_EQ(util_.WaitForSpoolerIdle(), 1);
}

TEST_F(ServiceControlTest, AnErrorIsShownWithItsResourceText) {
    Site().strings = {{61, u"The spooler could not be started."}};
    util_.ShowErrorById(61);
    EXPECT_EQ(Site().shownErrors, std::vector<std::u16string>{u"The spooler could not be started."});
}

// ---- the spooler-stop bookkeeping and the restore data -------------------------------------

class RecordingRestore : public CPrinterRestoreEx {
public:
    DWORD SaveInstallInfo() override {
        calls.push_back(u"RST_LIST.ini");
        return saveStatus;
    }
    DWORD WritePrinterDataFile(LPCWSTR printer, INT isDefault) override {
        calls.push_back(std::u16string(printer) + u"=" + (isDefault ? u"default" : u"other"));
        // Saving a printer looks the list up, as the real file writer does.
        if (list != nullptr) list->FindFirstPrinterObject(3);
        return 0;
    }
    CPrinterObjectList* list = nullptr;
    DWORD saveStatus = 0;
    std::vector<std::u16string> calls;
};

class RecordingAddins : public CAddinManagerEx {
public:
    DWORD ReadPrinterAddinValues(LPCWSTR printer) override {
        calls.push_back(printer);
        return std::u16string(printer) == failFor ? 0x80010005u : 0;
    }
    std::u16string failFor;
    std::vector<std::u16string> calls;
};

// The proxy's answers the printer utility asks for.
class FakeOps : public CInstallerOpsProxyEx {
public:
    INT ControlLindqoService(INT start) override {
        lindqoCalls.push_back(start);
        return 0;
    }
    INT IsDefaultPrinter(LPCWSTR printer) override { return std::u16string(printer) == u"Office" ? 1 : 0; }
    std::vector<INT> lindqoCalls;
};

class RestoreDataTest : public ServiceControlTest {
protected:
    void SetUp() override {
        ServiceControlTest::SetUp();
        list_.SetServices(&listServices_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().printerRestore = &restore_;
        restore_.list = &list_;
        Site().addinManager = &addins_;
        Site().installerOps = &ops_;
    }
    void Add(INT proc, const char16_t* printer) {
        ASSERT_EQ(list_.AddPrinterObject(0, u"Ordal PCL6", printer, u"LPT1:", 3, u"", nullptr, 0, 0, nullptr, 0, 0, 0),
                  1);
        list_.GetInstallRecord(list_.GetInstallCount() - 1)->Proc = proc;
    }
    std::u16string HeaderText(SIZE_T offset) { return reinterpret_cast<const WCHAR*>(list_.GetView() + offset); }

    MappingListServices listServices_{u"ORDAL_INSTALLER_OBJECT"};
    CPrinterObjectListEx list_;
    RecordingRestore restore_;
    RecordingAddins addins_;
    FakeOps ops_;
};

TEST_F(RestoreDataTest, FirstSpoolerStopResetAndTheNetworkSuiteFlag) {
    Set(u"FIRST_SPOOLER_STOP", u"1");
    std::fill_n(reinterpret_cast<WCHAR*>(list_.GetView() + 14356), 4, u'7');
    EXPECT_EQ(util_.SetFirstSpoolerStop(), 0u);
    EXPECT_EQ(Get(u"FIRST_SPOOLER_STOP"), u"0");
    EXPECT_EQ(HeaderText(14356), u"0");
    EXPECT_EQ(ops_.lindqoCalls, std::vector<INT>{0});
    EXPECT_EQ(ReadListHeaderNumber(Site(), listheader::kLindqoService), 0);
    WriteListHeaderNumber(Site(), listheader::kKeloService, 12);
    EXPECT_EQ(HeaderText(26644), u"12");
    EXPECT_EQ(ReadListHeaderNumber(Site(), listheader::kKeloService), 12);
}

TEST_F(RestoreDataTest, ThePrintersToReplaceWithTheirDefaultFlag) {
    Add(3, u"Office");
    Add(1, u"Kept");
    Add(3, u"");
    Add(3, u"Lab");
    EXPECT_EQ(util_.SaveRestoreData(), 0u);
    // RST_LIST.ini last: it makes the data a run to resume.
    EXPECT_EQ(restore_.calls, (std::vector<std::u16string>{u"Office=default", u"Lab=other", u"RST_LIST.ini"}));
    EXPECT_TRUE(addins_.calls.empty());  // add-ins not supported

    // With add-ins their values are read first; a failure ends the walk, and
    // no RST_LIST.ini is written.
    Set(u"ADDINSUPPORT", u"Yes");
    addins_.failFor = u"Lab";
    restore_.calls.clear();
    EXPECT_EQ(util_.SaveRestoreData(), 0x80010005u);
    EXPECT_EQ(addins_.calls, (std::vector<std::u16string>{u"Office", u"Lab"}));
    EXPECT_EQ(restore_.calls, (std::vector<std::u16string>{u"Office=default"}));

    // RST_LIST.ini that cannot be written is the result.
    addins_.failFor.clear();
    restore_.calls.clear();
    restore_.saveStatus = 0x80010056u;
    EXPECT_EQ(util_.SaveRestoreData(), 0x80010056u);
    EXPECT_EQ(restore_.calls, (std::vector<std::u16string>{u"Office=default", u"Lab=other", u"RST_LIST.ini"}));

    // A resumed run writes nothing.
    restore_.calls.clear();
    Site().resumeMode = 1;
    EXPECT_EQ(util_.SaveRestoreData(), 0u);
    EXPECT_TRUE(restore_.calls.empty());
}

TEST_F(ServiceControlTest, TextsOfRestoreDataFailures) {
    for (UINT id : {2608u, 2609u, 2610u, 2611u})
        Site().strings.push_back({id, u"text " + host::U16(std::to_string(id))});
    const struct {
        DWORD status;
        const char16_t* text;  // null: nothing logged
    } cases[] = {
        {0x80010005u, u"text 2608"}, {0x80010006u, u"text 2608"}, {0x80010052u, u"text 2608"},
        {0x80010053u, u"text 2611"}, {0x80010055u, u"text 2609"}, {0x80010056u, u"text 2610"},
        {0x80010054u, nullptr},      {0x80010002u, nullptr},      {0x00000052u, nullptr},
        {0x80020055u, u"text 2609"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Site().errors.clear();
        util_.LogRestoreDataError(c.status);
        if (c.text == nullptr)
            EXPECT_TRUE(Site().errors.empty());
        else
            EXPECT_EQ(Site().errors, std::vector<std::u16string>{c.text});
    }
}

}  // namespace service_control_test
