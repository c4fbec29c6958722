// The companion programs and services around an installation: what the
// start-up checks refuse or stop, what they record in the shared printer
// list's header, and what the finish starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/services/services.h"
#include "host/ui/winuser.h"
#include "records/printer_list_layout.h"
#include "records/stopped_services.h"
#include "tests/host/kernel_support.h"
#include "tests/printerutil/companion_test_support.h"

namespace companion_services_test {

using namespace putest;
using testsupport::MachineProgram;
using testsupport::MachineTool;

class CompanionServicesTest : public CompanionTest {
protected:
    // The record of stopped services as an earlier run left it, these lines.
    void EarlierRecord(const std::vector<std::u16string>& lines) {
        std::string record = "\xFF\xFE";
        for (const std::u16string& line : lines)
            for (const char16_t unit : line + u"\r\n")
                record.append({static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)});
        Write(u"C:\\Program Files\\Ordal\\StoppedServices.txt", record);
    }
};

void SetStartType(LPCWSTR name, DWORD startType) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_CHANGE_CONFIG);
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(CompanionServicesTest, ThePrinterBuddyManagerIsClosedAndStartedAgain) {
    ASSERT_EQ(MachineTool({"window", "add", "FennixWnd", "Fennix Manager"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--state", "running"}).exitCode, 0);
    // Stopped at once: the check below does not wait for the stop.
    ASSERT_EQ(MachineTool({"service", "set", "VODivaZA", "--delay", "0"}).exitCode, 0);
    EXPECT_EQ(util_.StopFennixForInstall(), 0u);
    EXPECT_EQ(Journalled("message", "title=\"Fennix Manager\" msg=0x0010"), 1);
    EXPECT_EQ(util_.QueryServiceState(u"VODivaZA"), DWORD{SERVICE_STOPPED});
    EXPECT_EQ(Header(listheader::kFennixManager), u"1");
    EXPECT_EQ(Header(listheader::kFennixAgent), u"1");

    // The finish starts the manager from its installed path and the service.
    Reg("HKLM\\Software\\Ordal\\Fennix\\Install", "InstalledPath", "C:\\Fennix");
    EXPECT_EQ(util_.RestartFennix(), 0u);
    EXPECT_EQ(Journalled("process", "command=\"C:\\Fennix\\ZOvorav.exe\""), 1);
    EXPECT_EQ(util_.WaitServiceState(u"VODivaZA", 1), TRUE);

    // Without the key nothing is started; without the window and a running
    // service nothing is recorded.
    Unreg("HKLM\\Software\\Ordal\\Fennix\\Install");
    EXPECT_EQ(util_.StartFennixAdmin(), 0);
    EXPECT_EQ(Journalled("process", "ZOvorav.exe"), 1);
    ASSERT_EQ(MachineTool({"service", "stop", "VODivaZA"}).exitCode, 0);
    // The closed window is gone.
    EXPECT_EQ(util_.StopFennixForInstall(), 0u);
    EXPECT_EQ(Header(listheader::kFennixManager), u"0");
    EXPECT_EQ(Header(listheader::kFennixAgent), u"0");
    ops_.calls.clear();
    EXPECT_EQ(util_.RestartFennix(), 0u);
    EXPECT_EQ(util_.QueryServiceState(u"VODivaZA"), DWORD{SERVICE_STOPPED});
}

// The agent's stop is waited for, so that the finish finds it stopped however
// soon it comes: at this clock the stop takes 100 real milliseconds, and the
// wait's bound (15 virtual seconds) 150. A start the finish still cannot make
// (here: the service is disabled) has its line in the trace log.
TEST_F(CompanionServicesTest, TheAgentsStopIsWaitedForAndAStartThatFailsIsLogged) {
    M().SetIni("Clock", "Scale", "0.01");
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--state", "running", "--start", "disabled"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "set", "VODivaZA", "--delay", "10000"}).exitCode, 0);
    EXPECT_EQ(util_.StopFennixForInstall(), 0u);
    EXPECT_EQ(util_.QueryServiceState(u"VODivaZA"), DWORD{SERVICE_STOPPED});
    EXPECT_EQ(Header(listheader::kFennixAgent), u"1");

    Site().log.clear();
    EXPECT_EQ(util_.RestartFennix(), 0u);
    EXPECT_EQ(Site().log, (std::vector<std::u16string>{
                              u"*** ERROR : The printer-buddy agent service VODivaZA, which this installation stopped, "
                              u"could not be started again: The service cannot be started, either because it is "
                              u"disabled or because it has no enabled devices associated with it. (error 1058)"}));
}

// What an earlier run kept as stopped and did not give back, as the next run
// finds it before its own stops: a stopped service is started, one running
// already or gone is only named, one still stopping (and one its stop took
// down with it) is left to this run's finish, a start refused is an error
// line; what the record cannot say is a line too. The finish then gives back
// what is still kept, once the stop under way has ended. (A service the run
// stops itself is handed over instead: the next test.)
TEST_F(CompanionServicesTest, WhatAnEarlierRunKeptIsGivenBackBeforeTheRunsOwnStops) {
    ASSERT_EQ(MachineTool({"service", "add", "Stopped One", "--state", "stopped"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Running One", "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Disabled One", "--state", "stopped", "--start", "disabled"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Slow One", "--state", "running"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Its Dependant", "--state", "running", "--depend", "Slow One"}).exitCode,
              0);
    ASSERT_EQ(MachineTool({"service", "set", "Slow One", "--hold", "yes"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "stop", "Slow One", "--yes"}).exitCode, 0);
    // The record as an earlier run left it, with a line that names no service.
    EarlierRecord({u"Stopped One", u"Running One", u"Gone One", u"Disabled One", u"Slow One",
                   u"Slow One\\Its Dependant", u"\\Nameless"});

    Site().log.clear();
    EXPECT_EQ(util_.GiveBackEarlierStops(), 0u);
    const std::u16string earlier = u", which an earlier run of Setup stopped, ";
    EXPECT_EQ(Site().log,
              (std::vector<std::u16string>{
                  u"*** ERROR : The record of the services an earlier run of Setup stopped, "
                  u"C:\\Program Files\\Ordal\\StoppedServices.txt, cannot be read whole: the line "
                  u"\"\\Nameless\" names no service. A service it does not name is not started again.",
                  u"The service Stopped One" + earlier + u"is started again: that run did not give it back.",
                  u"The service Running One" + earlier + u"runs again already: it is not started.",
                  u"The service Gone One" + earlier + u"no longer exists.",
                  u"*** ERROR : The service Disabled One" + earlier +
                      u"could not be started again: The service cannot be started, either because it is disabled or "
                      u"because it has no enabled devices associated with it. (error 1058)",
                  u"The service Slow One" + earlier + u"is still stopping: this run starts it again as it ends.",
                  u"The service Its Dependant, which an earlier run of Setup stopped with Slow One, on which it "
                  u"depends, is still stopping: this run starts it again as it ends."}));
    EXPECT_NE(util_.QueryServiceState(u"Stopped One"), DWORD{SERVICE_STOPPED});
    EXPECT_EQ(util_.QueryServiceState(u"Its Dependant"), DWORD{SERVICE_STOPPED});

    // The stop ends; the finish gives both back, the service first.
    ASSERT_EQ(MachineTool({"service", "set", "Slow One", "--hold", "no"}).exitCode, 0);
    Site().log.clear();
    EXPECT_EQ(util_.GiveBackKeptServices(), 0u);
    EXPECT_TRUE(Site().log.empty()) << host::U8(Site().log.empty() ? u"" : Site().log[0]);
    EXPECT_NE(util_.QueryServiceState(u"Slow One"), DWORD{SERVICE_STOPPED});
    EXPECT_NE(util_.QueryServiceState(u"Its Dependant"), DWORD{SERVICE_STOPPED});
    EXPECT_TRUE(stoppedservices::Read().stops.empty());
}

// What an earlier run kept and this run stops as well is handed over, never
// started and stopped again: left stopped, it is this run's own stop where
// the run stops it (the agent and the output manager at the start-up, the
// driver-information service by name), with its header field, and the finish
// starts it, after it the service its stop took down. One the run does not
// stop is given back where the run decides so (the person refuses the output
// manager's stop), and a set with PrintUI, which stops nothing by name, gives
// back the services stopped by name at once; one still handed over at the
// finish is given back there.
TEST_F(CompanionServicesTest, WhatAnEarlierRunKeptAndThisRunStopsIsHandedOver) {
    constexpr const char16_t* kKelo = u"Ordal Kelo Service";
    for (const char* name : {"VODivaZA", "Ordal Pyle Service", "Ordal Kelo Service", "Ordal Lindqo Suite Service"})
        ASSERT_EQ(MachineTool({"service", "add", name, "--state", "stopped"}).exitCode, 0);
    ASSERT_EQ(
        MachineTool({"service", "add", "Its Dependant", "--state", "stopped", "--depend", "Ordal Kelo Service"}).exitCode,
        0);
    Reg("HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "1");
    InsDrv("[Installer Info]\r\nPyleServiceNAME=Ordal Output\r\n");
    Site().runMode = 0;
    Site().answer = IDYES;
    Set(u"USEPRINTUI", u"0");
    EarlierRecord({u"VODivaZA", u"Ordal Pyle Service", kKelo, std::u16string(kKelo) + u"\\Its Dependant"});

    Site().log.clear();
    EXPECT_EQ(util_.GiveBackEarlierStops(), 0u);
    const std::u16string left = u", which an earlier run of Setup stopped, is left stopped: this run stops it as "
                                u"well, and starts it again as it ends.";
    EXPECT_EQ(Site().log, (std::vector<std::u16string>{
                              u"The printer-buddy agent service VODivaZA" + left,
                              u"The output manager's service Ordal Pyle Service" + left,
                              u"The driver-information service Ordal Kelo Service" + left,
                              u"The service Its Dependant, which an earlier run of Setup stopped with Ordal Kelo "
                              u"Service, on which it depends, is left stopped with it: this run starts it again after "
                              u"Ordal Kelo Service."}));
    // This run's own stops take them as they are.
    EXPECT_EQ(util_.StopFennixForInstall(), 0u);
    EXPECT_EQ(util_.CheckPyleServiceState(), 0u);
    EXPECT_EQ(util_.StopServiceByName(kKelo), 1u);
    EXPECT_EQ(Header(listheader::kFennixAgent), u"1");
    EXPECT_EQ(Header(listheader::kPyleService), u"1");
    EXPECT_EQ(ops_.calls, std::vector<std::string>{});
    EXPECT_EQ(Journalled("service", "start "), 0);
    EXPECT_EQ(Journalled("service", "stop "), 0);
    EXPECT_EQ(Journalled("process", "net stop"), 0);
    EXPECT_EQ(stoppedservices::Read().stops.size(), 4u);

    // The finish starts them, each named as this run's stop if it cannot.
    Site().log.clear();
    EXPECT_EQ(util_.RestartFennix(), 0u);
    EXPECT_EQ(util_.GiveBackKeptServices(), 0u);
    EXPECT_TRUE(Site().log.empty()) << host::U8(Site().log.empty() ? u"" : Site().log[0]);
    for (const char16_t* name : {u"VODivaZA", u"Ordal Pyle Service", kKelo, u"Its Dependant"})
        EXPECT_NE(util_.QueryServiceState(name), DWORD{SERVICE_STOPPED}) << host::U8(name);
    EXPECT_TRUE(stoppedservices::Read().stops.empty());

    // Another run: the person refuses the output manager's stop, and the set
    // has PrintUI.
    for (const char16_t* name : {u"Ordal Pyle Service", kKelo}) {
        ASSERT_TRUE(util_.WaitServiceState(name, 1));
        ASSERT_EQ(MachineTool({"service", "stop", host::U8(name), "--yes"}).exitCode, 0);
        ASSERT_TRUE(util_.WaitServiceState(name, 0));
    }
    EarlierRecord({u"Ordal Pyle Service", kKelo});
    Set(u"USEPRINTUI", u"1");
    Site().answer = IDNO;
    CPrinterUtilEx next;
    Site().log.clear();
    EXPECT_EQ(next.GiveBackEarlierStops(), 0u);
    EXPECT_EQ(next.CheckPyleServiceState(), 0x80010012u);
    const std::u16string back = u", which an earlier run of Setup stopped, is started again: that run did not give it "
                                u"back.";
    EXPECT_EQ(Site().log, (std::vector<std::u16string>{u"The output manager's service Ordal Pyle Service" + left,
                                                      u"The driver-information service Ordal Kelo Service" + back,
                                                      u"The output manager's service Ordal Pyle Service" + back}));
    EXPECT_TRUE(stoppedservices::Read().stops.empty());

    // A set without PrintUI that does not come to stop the network suite's
    // service by name: its finish gives it back.
    EarlierRecord({u"Ordal Lindqo Suite Service"});
    Set(u"USEPRINTUI", u"0");
    CPrinterUtilEx last;
    Site().log.clear();
    EXPECT_EQ(last.GiveBackEarlierStops(), 0u);
    EXPECT_EQ(last.GiveBackKeptServices(), 0u);
    EXPECT_EQ(Site().log, (std::vector<std::u16string>{u"The network suite's service Ordal Lindqo Suite Service" + left,
                                                      u"The network suite's service Ordal Lindqo Suite Service" + back}));
    EXPECT_NE(util_.QueryServiceState(u"Ordal Lindqo Suite Service"), DWORD{SERVICE_STOPPED});
    EXPECT_TRUE(stoppedservices::Read().stops.empty());
}

// A stop that meets a start under way (the administrator's, held by the
// test until the stop has looked at it) waits for it, then takes the stop:
// the run does not go on with the service running. The clock runs in real
// time: the stop's wait (15 seconds) outlasts the test's lifting of the hold.
TEST_F(CompanionServicesTest, AStopWaitsForAStartUnderWay) {
    M().SetIni("Clock", "Scale", "1");
    const std::vector<std::string> services = {"VODivaZA", "Ordal Kelo Service"};
    for (const std::string& name : services) {
        ASSERT_EQ(MachineTool({"service", "add", name, "--state", "stopped"}).exitCode, 0);
        ASSERT_EQ(MachineTool({"service", "set", name, "--delay", "0", "--hold", "yes"}).exitCode, 0);
        ASSERT_EQ(MachineTool({"service", "start", name}).exitCode, 0);
    }
    // Each start ends once the stop has found it under way.
    std::thread lifter([&] {
        std::int64_t after = 0;
        for (const std::string& name : services) {
            for (bool looked = false; !looked;) {
                for (const auto& e : host::ReadJournal(after)) {
                    after = e.id;
                    looked = looked || (e.kind == "service-held" && e.text == "start-pending " + name);
                }
                if (!looked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            MachineProgram({"service", "set", name, "--hold", "no"});  // the administrator's
        }
    });
    EXPECT_EQ(util_.StopFennixForInstall(), 0u);
    EXPECT_EQ(Header(listheader::kFennixAgent), u"1");
    EXPECT_EQ(util_.StopServiceByName(u"Ordal Kelo Service"), 1u);
    lifter.join();
    for (const char16_t* name : {u"VODivaZA", u"Ordal Kelo Service"})
        EXPECT_EQ(util_.QueryServiceState(name), DWORD{SERVICE_STOPPED}) << host::U8(name);
    EXPECT_TRUE(stoppedservices::Holds(u"VODivaZA"));
    EXPECT_TRUE(stoppedservices::Holds(u"Ordal Kelo Service"));
}

TEST_F(CompanionServicesTest, RunningMonitorsRefuseTheInstallation) {
    struct Case {
        const char* label;
        std::string insDrv;
        bool spoolwatchHeld, lindqoWindow;
        DWORD spoolwatch, lindqo;
        std::vector<UINT> messages;
    };
    const Case cases[] = {
        {"no checks asked for", "", true, true, 0, 0, {}},
        {"checks, nothing running", "[Installer Info]\r\nCheckSpoolwatch=on\r\nCheckLindqo=ON\r\n", false, false, 0,
         0, {}},
        {"the job monitor's list runs", "[Installer Info]\r\nCheckSpoolwatch=ON\r\n", true, false, 0x80010011u, 0,
         {18}},
        {"the device list is open", "[Installer Info]\r\nCheckLindqo=On\r\n", false, true, 0, 0x80010011u, {154}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InsDrv(c.insDrv);
        Site().messages.clear();
        std::unique_ptr<kerneltest::BackgroundTool> holder;
        if (c.spoolwatchHeld) {
            holder = std::make_unique<kerneltest::BackgroundTool>(
                std::vector<std::string>{"mutex", "hold", "Spoolwatch Mutex Qvlist"});
            holder->Ready();
        }
        std::string window;
        if (c.lindqoWindow) window = MachineTool({"window", "add", "LQDEVLIST", "Devices"}).out;
        WriteListHeaderNumber(Site(), listheader::kSpoolwatchList, 5);
        EXPECT_EQ(util_.CheckSpoolwatch(), c.spoolwatch);
        EXPECT_EQ(util_.CheckLindqo(), c.lindqo);
        EXPECT_EQ(MessageIds(), c.messages);
        // A check that ran and found nothing records that the list program is not to be started.
        const bool checked = c.insDrv.find("CheckSpoolwatch") != std::string::npos && !c.spoolwatchHeld;
        EXPECT_EQ(Header(listheader::kSpoolwatchList), checked ? u"0" : u"5");
        if (!window.empty()) MachineTool({"window", "remove", window.substr(0, window.find('\n'))});
    }
}

TEST_F(CompanionServicesTest, TheJobMonitorsListIsStartedFromItsPath) {
    Reg("HKLM\\SOFTWARE\\Ordal\\Spoolwatch", "Path", "C:\\Spoolwatch");
    WriteListHeaderNumber(Site(), listheader::kSpoolwatchList, 1);
    EXPECT_EQ(util_.RestartSpoolwatchList(), 0u);
    EXPECT_EQ(Journalled("process", "command=\"C:\\Spoolwatch\\QvList.EXE\""), 1);
    EXPECT_EQ(util_.CheckOrStartSpoolwatchList(2), 0);
}

TEST_F(CompanionServicesTest, TheOutputManagerIsAskedStoppedAndStartedAgain) {
    struct Case {
        const char* label;
        bool key;
        DWORD runMode;
        const char* silentAnswer;  // Silent.ini [PYLE] PyleServiceCheck
        INT interactiveAnswer;
        const char* stopSetting;   // InsDrv.ini PyleServiceSTOP
        DWORD status;
        std::vector<std::string> calls;
        std::vector<UINT> messages;
    };
    const Case cases[] = {
        {"no output manager", false, 1, "NO", 6, "", 0, {}, {}},
        {"silent, refused", true, 1, "no", 6, "", 0x80010012u, {}, {161, 41}},
        {"silent, other answer", true, 1, "YES", 6, "", 0, {"pyle(0)"}, {161}},
        {"silent, stop switched off", true, 1, "", 6, "off", 0, {}, {161}},
        {"interactive No", true, 0, "", 7, "", 0x80010012u, {}, {161, 41}},
        {"interactive Yes", true, 0, "NO", 6, "", 0, {"pyle(0)"}, {161}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.key) Reg("HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "1");
        else Unreg("HKLM\\SOFTWARE\\Ordal\\PYLE");
        InsDrv(std::string("[Installer Info]\r\nPyleServiceNAME=Ordal Output\r\nPyleServiceSTOP=") + c.stopSetting +
               "\r\n");
        Write(u"C:\\Windows\\silent.ini", std::string("[PYLE]\r\nPyleServiceCheck=") + c.silentAnswer + "\r\n");
        Site().runMode = c.runMode;
        Site().answer = c.interactiveAnswer;
        Site().messages.clear();
        ops_.calls.clear();
        WriteListHeaderNumber(Site(), listheader::kPyleService, 0);
        EXPECT_EQ(util_.CheckPyleServiceState(), c.status);
        EXPECT_EQ(ops_.calls, c.calls);
        EXPECT_EQ(MessageIds(), c.messages);
        if (!c.messages.empty()) {
            EXPECT_EQ(Site().messages[0].args, (std::vector<std::u16string>{u"Ordal Output", u"Ordal Output"}));
            EXPECT_EQ(Get(u"PYLENAME"), u"Ordal Output");
        }
        // The finish starts exactly what was stopped.
        ops_.calls.clear();
        util_.RestartPyleService();
        EXPECT_EQ(ops_.calls, c.calls.empty() ? std::vector<std::string>{} : std::vector<std::string>{"pyle(1)"});
    }
    // SILENTPATH names the silent settings file when it is set.
    Reg("HKLM\\SOFTWARE\\Ordal\\PYLE", "Version", "1");
    Write(u"C:\\S\\mine.ini", "[PYLE]\r\nPyleServiceCheck=No\r\n");
    Set(u"SILENTPATH", u"C:\\S\\mine.ini");
    Site().runMode = 1;
    EXPECT_EQ(util_.CheckPyleService(), 0);
}

TEST_F(CompanionServicesTest, DriverInformationAndNetworkSuiteServices) {
    // The start-up records what the installer operations answered for the
    // driver-information service; the finish starts it only when that was not 0.
    ops_.kelo = 0;
    EXPECT_EQ(util_.StopKeloServiceForInstall(), 0u);
    EXPECT_EQ(Header(listheader::kKeloService), u"0");
    util_.RestartKeloService();
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"kelo(0)"}));

    // At device-information level 2 the service is started at once, through
    // the service manager, and the finish is told so; a start that fails
    // (a disabled service) is left to the finish, without a message.
    struct Case {
        const char* keloUse;
        const char* level;
        DWORD startType;
        const char16_t* header;
        bool runs;
    };
    const Case cases[] = {
        {"1", "2", SERVICE_DISABLED, u"1", false},
        {"1", "1", SERVICE_DEMAND_START, u"1", false},
        {"0", "2", SERVICE_DEMAND_START, u"1", false},
        {"1", "2", SERVICE_DEMAND_START, u"0", true},
    };
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Kelo Service", "--state", "stopped"}).exitCode, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keloUse) + c.level + (c.startType == SERVICE_DISABLED ? " disabled" : ""));
        SetStartType(u"Ordal Kelo Service", c.startType);
        Set(u"KELO_USE", host::U16(c.keloUse));
        Set(u"FETCHORLEVEL", host::U16(c.level));
        ops_.calls.clear();
        WriteListHeaderNumber(Site(), listheader::kKeloService, 1);
        EXPECT_EQ(util_.StartKeloServiceForFetchor(), 0u);
        EXPECT_EQ(Header(listheader::kKeloService), c.header);
        EXPECT_EQ(util_.QueryServiceState(u"Ordal Kelo Service") != SERVICE_STOPPED, c.runs);
        EXPECT_EQ(ops_.calls, std::vector<std::string>{});
        EXPECT_TRUE(MessageIds().empty());
    }

    // The network suite's service: restarted at once unless the driver-information
    // service is used, and then not again by the finish. Its start is asked
    // of the service manager by the rule of every start of a service the
    // installation gives back, not through the installer operation (whose
    // failed start shows a message that claims a restart).
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Lindqo Suite Service", "--state", "stopped"}).exitCode, 0);
    ops_.calls.clear();
    Set(u"KELO_USE", u"0");
    WriteListHeaderNumber(Site(), listheader::kLindqoService, 1);
    EXPECT_EQ(util_.RestartLindqoUnlessKelo(), 0u);
    EXPECT_EQ(Header(listheader::kLindqoService), u"0");
    EXPECT_NE(util_.QueryServiceState(u"Ordal Lindqo Suite Service"), DWORD{SERVICE_STOPPED});
    INT result = 0;
    util_.RestartLindqoService(&result);
    EXPECT_EQ(ops_.calls, std::vector<std::string>{});
    EXPECT_TRUE(MessageIds().empty());
    Set(u"KELO_USE", u"1");
    WriteListHeaderNumber(Site(), listheader::kLindqoService, 1);
    EXPECT_EQ(util_.RestartLindqoUnlessKelo(), 0u);
    EXPECT_EQ(Header(listheader::kLindqoService), u"1");
}

TEST_F(CompanionServicesTest, TheDiscoveryWorkFoldersAreRemoved) {
    Write(std::u16string(kTemp) + u"DDI\\a\\b.xml", "x");
    Write(std::u16string(kTemp) + u"OLPR\\olpr.dll", "x");
    Write(std::u16string(kTemp) + u"Keep\\k.txt", "x");
    EXPECT_EQ(util_.CopyLprFilesToSystem(), 1u);
    EXPECT_TRUE(Exists(u"C:\\Windows\\system32\\olpr.dll"));
    EXPECT_EQ(util_.DeleteDiscoveryWorkFolders(), 0u);
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"DDI"));
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"OLPR"));
    EXPECT_TRUE(Exists(std::u16string(kTemp) + u"Keep\\k.txt"));
}

}  // namespace companion_services_test
