// The service control manager: handles, status and configuration, starting and
// stopping with their pending states, dependants, net start/stop and restarts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/process.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/system/reboot.h"
#include "tests/support/temp_machine.h"

namespace services_test {

using namespace testsupport;
using host::U16;
using host::U8;

// Runs the service control manager against a fresh test machine. SetUp opens one manager handle
// that every test and helper shares, and TearDown closes it. AddCompanion adds services through
// the machine tool with a dependency, so starts and stops can meet the errors that dependants
// cause. State, WaitFor and Listed read the results. WaitFor polls with virtual sleeps, so delayed
// transitions settle on the virtual clock instead of real time. Net runs a net command through
// cmd.exe and returns its exit code, which the tests compare with 0 for success and 2 for refusal.
class ServicesTest : public MachineTest {
protected:
    void SetUp() override {
        // The base must build the machine before a manager can be opened on it; the ASSERT ends
        // the test early, so every test body may use scm_ without checking it.
        MachineTest::SetUp();
        scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(scm_, nullptr);
    }
    void TearDown() override {
        // Closed before the base tears the machine down, the reverse of SetUp's order.
        CloseServiceHandle(scm_);
        MachineTest::TearDown();
    }
    // A companion service that depends on the spooler (service name = display name).
    void AddCompanion(const std::string& name, const std::string& depends = "Spooler", const std::string& state = "running") {
        auto r = MachineTool({"service", "add", name, "--display", name, "--depend", depends, "--state", state});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Failures here are EXPECTs, not ASSERTs, so a missing service still returns. The zero-filled
    // status then yields 0, which equals no SERVICE_* state, so the caller's comparison fails as
    // well.
    DWORD State(const char16_t* name) {
        SC_HANDLE h = OpenServiceW(scm_, name, SERVICE_QUERY_STATUS);
        EXPECT_NE(h, nullptr) << U8(name);
        SERVICE_STATUS st{};
        EXPECT_TRUE(QueryServiceStatus(h, &st));
        CloseServiceHandle(h);
        return st.dwCurrentState;
    }
    // Polls as the system does (100 ms virtual sleeps), at most a virtual minute.
    bool WaitFor(const char16_t* name, DWORD state) {
        // The loop returns on the first poll that matches, so a state already reached costs no
        // sleep; 600 polls of 100 ms is the virtual minute.
        for (int i = 0; i < 600; ++i) {
            if (State(name) == state) return true;
            Sleep(100);
        }
        return false;
    }
    bool Listed(const char16_t* program) {
        // Exact, case-sensitive comparison of the whole process name, so "spoolsv.exe" must be
        // spelled as the host lists it.
        for (const auto& p : host::ListProcesses())
            if (p.name == program) return true;
        return false;
    }
    DWORD Net(const std::u16string& command) {
        // CreateProcessW may write into its command line, so the buffer comes from a non-const
        // string's data().
        std::u16string line = u"C:\\Windows\\system32\\cmd.exe /C " + command;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // No wait on the process follows; the exit code is read right after creation.
        EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        DWORD code = 99;  // net has ended: a start goes on without it, a stop outlasting its wait too
        // If the query fails, 99 is returned, a value no case expects.
        GetExitCodeProcess(pi.hProcess, &code);
        // Both handles that CreateProcessW hands back are closed, so each call leaves none open.
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code;
    }
    SC_HANDLE scm_ = nullptr;
};

TEST_F(ServicesTest, ManagerOpensWithTheRightsTheSystemAsksFor) {
    // Each mask must give a handle that closes with success, including GENERIC_READ combined with
    // the full manager rights.
    for (DWORD access : {GENERIC_EXECUTE, SC_MANAGER_ALL_ACCESS, GENERIC_READ | SC_MANAGER_ALL_ACCESS}) {
        SC_HANDLE h = OpenSCManagerW(nullptr, nullptr, access);
        EXPECT_NE(h, nullptr) << access;
        EXPECT_TRUE(CloseServiceHandle(h));
    }
    // A value that no open returned is refused as a handle, and the last error says so.
    EXPECT_FALSE(CloseServiceHandle(reinterpret_cast<SC_HANDLE>(0x7777)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ServicesTest, NoManagerFailsWithNotImplemented) {
    // With the machine's Services/Manager setting at "no", every open fails; the last error is
    // cleared first, so the check proves the call set it.
    M().SetIni("Services", "Manager", "no");
    SetLastError(0);
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

// Key names match regardless of case, but only key names: the display name "Print Spooler" and the
// empty string both fail with ERROR_SERVICE_DOES_NOT_EXIST.
TEST_F(ServicesTest, OpenServiceByNameWithoutCase) {
    struct Case {
        const char16_t* name;
        DWORD error;
    } cases[] = {
        {u"Spooler", 0}, {u"SPOOLER", 0}, {u"rpcss", 0}, {u"Print Spooler", ERROR_SERVICE_DOES_NOT_EXIST},
        {u"VODivaZA", ERROR_SERVICE_DOES_NOT_EXIST}, {u"", ERROR_SERVICE_DOES_NOT_EXIST},
    };
    for (const auto& c : cases) {
        // The preset value shows the error was written by this call, not left from an earlier one.
        SetLastError(12345);
        SC_HANDLE h = OpenServiceW(scm_, c.name, SERVICE_ALL_ACCESS);
        EXPECT_EQ(h == nullptr, c.error != 0) << U8(c.name);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << U8(c.name);
        }
        if (h) CloseServiceHandle(h);
    }
}

TEST_F(ServicesTest, StatusExGivesTheSpoolerProcess) {
    SC_HANDLE h = OpenServiceW(scm_, u"SPOOLER", SERVICE_QUERY_STATUS);
    SERVICE_STATUS_PROCESS sp{};
    DWORD needed = 0;
    // An 8-byte buffer is too small, and needed comes back as the full structure size, ready for
    // the second call.
    EXPECT_FALSE(QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&sp), 8, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, sizeof sp);
    ASSERT_TRUE(QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&sp), sizeof sp, &needed));
    EXPECT_EQ(sp.dwCurrentState, SERVICE_RUNNING);
    DWORD spoolsv = 0;
    // The pid of the last process named spoolsv.exe is kept; 0 means none was found.
    for (const auto& p : host::ListProcesses())
        if (p.name == u"spoolsv.exe") spoolsv = p.pid;
    EXPECT_NE(spoolsv, 0u);
    EXPECT_EQ(sp.dwProcessId, spoolsv);
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, ConfigIsSizedThenFilledWithTheBinaryPath) {
    SC_HANDLE h = OpenServiceW(scm_, u"Spooler", SERVICE_QUERY_CONFIG);
    DWORD needed = 0;
    // A null buffer of size 0 only sizes the block: the fixed structure plus room for the strings
    // it points to.
    EXPECT_FALSE(QueryServiceConfigW(h, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGW));
    std::vector<BYTE> block(needed);
    auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
    ASSERT_TRUE(QueryServiceConfigW(h, c, needed, &needed));
    EXPECT_EQ(U8(c->lpBinaryPathName), "C:\\Windows\\System32\\spoolsv.exe");
    EXPECT_EQ(U8(c->lpDisplayName), "Print Spooler");
    EXPECT_EQ(c->dwStartType, SERVICE_AUTO_START);
    EXPECT_EQ(U8(c->lpDependencies), "RPCSS");  // the first of the list
    // The strings are packed into the caller's own block after the fixed structure, so they stay
    // valid only as long as that vector does.
    for (LPWSTR p : {c->lpBinaryPathName, c->lpDisplayName, c->lpDependencies}) {
        EXPECT_GE(reinterpret_cast<BYTE*>(p), block.data() + sizeof(QUERY_SERVICE_CONFIGW));
        EXPECT_LT(reinterpret_cast<BYTE*>(p), block.data() + block.size());
    }
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, StartAndStopErrors) {
    // This running companion depends on the spooler, which is what makes the spooler's stop fail
    // further down.
    AddCompanion("Ordal Kelo Service");
    // A disabled start type; starting it must fail with ERROR_SERVICE_DISABLED.
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--start", "disabled"}).exitCode, 0);
    // Added already stopped, so a stop control has nothing to stop.
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Pyle Service", "--state", "stopped"}).exitCode, 0);
    // Services whose dependency is disabled, or is no service at all: the
    // manager refuses their start at once.
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Needs Agent", "--depend", "RPCSS,VODivaZA"}).exitCode, 0);
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Needs Nothing There", "--depend", "Ordal Gone"}).exitCode, 0);
    struct Case {
        const char16_t* name;
        bool start;  // else stop
        DWORD error;
    } cases[] = {
        {u"Spooler", true, ERROR_SERVICE_ALREADY_RUNNING},
        {u"VODivaZA", true, ERROR_SERVICE_DISABLED},
        {u"Ordal Needs Agent", true, ERROR_SERVICE_DEPENDENCY_FAIL},
        {u"Ordal Needs Nothing There", true, ERROR_SERVICE_DEPENDENCY_DELETED},
        {u"Spooler", false, ERROR_DEPENDENT_SERVICES_RUNNING},
        {u"Ordal Pyle Service", false, ERROR_SERVICE_NOT_ACTIVE},
    };
    for (const auto& c : cases) {
        SC_HANDLE h = OpenServiceW(scm_, c.name, SERVICE_ALL_ACCESS);
        SERVICE_STATUS st{};
        // One shared status buffer; for stops ControlService fills it, for starts it stays zeroed.
        BOOL ok = c.start ? StartServiceW(h, 0, nullptr) : ControlService(h, SERVICE_CONTROL_STOP, &st);
        EXPECT_FALSE(ok) << U8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << U8(c.name);
        CloseServiceHandle(h);
    }
    // Each refused call leaves the state as it was: the spooler still runs and the refused
    // services stay stopped.
    EXPECT_EQ(State(u"Spooler"), SERVICE_RUNNING);
    for (const char16_t* refused : {u"VODivaZA", u"Ordal Needs Agent", u"Ordal Needs Nothing There"})
        EXPECT_EQ(State(refused), SERVICE_STOPPED) << U8(refused);
}

TEST_F(ServicesTest, InjectedRefusalToStop) {
    // The refuse-stop flag makes the service decline the stop control while staying healthy.
    ASSERT_EQ(MachineTool({"service", "set", "Spooler", "--refuse-stop", "yes"}).exitCode, 0);
    SC_HANDLE h = OpenServiceW(scm_, u"Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS st{};
    EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    // The call fails but still reports the current status, here still running.
    EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
    // net gives up with a nonzero code on a stop the service refuses.
    EXPECT_NE(Net(u"net stop \"Spooler\" /Y"), 0u);
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, PendingStatesAreVisibleWhileTheTransitionRuns) {
    // Ten virtual hours (36 real seconds): the pending states stay visible
    // for this test however slowly a loaded machine runs it.
    ASSERT_EQ(MachineTool({"service", "add", "Ordal Pyle Service", "--state", "stopped"}).exitCode, 0);
    // The delay is set through the machine tool for one service and through the host API for the
    // spooler, covering both ways of setting it.
    ASSERT_EQ(MachineTool({"service", "set", "Ordal Pyle Service", "--delay", "36000000"}).exitCode, 0);
    host::services::SetDelay(u"Spooler", 36000000);
    SC_HANDLE h = OpenServiceW(scm_, u"Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS st{};
    // The stop returns at once, in the pending state, with a wait hint equal to the delay.
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(st.dwWaitHint, 36000000u);
    // While the stop is pending, both a second stop and a start are refused with
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    EXPECT_FALSE(StartServiceW(h, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    CloseServiceHandle(h);

    h = OpenServiceW(scm_, u"Ordal Pyle Service", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(StartServiceW(h, 0, nullptr));
    ASSERT_TRUE(QueryServiceStatus(h, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_START_PENDING);
    // A start while a start is pending reports ERROR_SERVICE_ALREADY_RUNNING instead.
    EXPECT_FALSE(StartServiceW(h, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, StartAndStopSettleOnTheVirtualClock) {
    // A 2000 ms virtual delay, about twenty of WaitFor's 100 ms polls.
    host::services::SetDelay(u"Spooler", 2000);
    SC_HANDLE h = OpenServiceW(scm_, u"Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS st{};
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_TRUE(WaitFor(u"Spooler", SERVICE_STOPPED));
    // The service's process leaves the process list once the stop ends.
    EXPECT_FALSE(Listed(u"spoolsv.exe"));
    EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

    ASSERT_TRUE(StartServiceW(h, 0, nullptr));
    ASSERT_TRUE(QueryServiceStatus(h, &st));
    // Either state is accepted, since the start may already have settled by the time the status is
    // read.
    EXPECT_TRUE(st.dwCurrentState == SERVICE_START_PENDING || st.dwCurrentState == SERVICE_RUNNING);
    EXPECT_TRUE(WaitFor(u"Spooler", SERVICE_RUNNING));
    EXPECT_TRUE(Listed(u"spoolsv.exe"));
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, DependantsAreEnumeratedInTwoCalls) {
    SC_HANDLE h = OpenServiceW(scm_, u"Spooler", SERVICE_ENUMERATE_DEPENDENTS);
    // Both outputs are preset to 1, so the check proves the call wrote a count of 0. With no
    // dependants, a null buffer of size 0 is enough and the call succeeds.
    DWORD needed = 1, count = 1;
    EXPECT_TRUE(EnumDependentServicesW(h, SERVICE_ACTIVE, nullptr, 0, &needed, &count));  // nothing to list
    EXPECT_EQ(count, 0u);

    AddCompanion("Ordal Kelo Service");
    // This service depends on the spooler only through the service added just before it, so it is
    // an indirect dependant.
    AddCompanion("Ordal Lindqo Suite Service", "Ordal Kelo Service");
    // Stopped, so SERVICE_ACTIVE leaves it out and only SERVICE_STATE_ALL lists it.
    AddCompanion("Ordal Pyle Service", "Spooler", "stopped");
    EXPECT_FALSE(EnumDependentServicesW(h, SERVICE_ACTIVE, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The size covers more than the two entries, because their names follow the array in the same
    // block.
    ASSERT_GT(needed, 2 * sizeof(ENUM_SERVICE_STATUSW));
    std::vector<BYTE> block(needed);
    auto* list = reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data());
    ASSERT_TRUE(EnumDependentServicesW(h, SERVICE_ACTIVE, list, needed, &needed, &count));
    ASSERT_EQ(count, 2u);
    // The stop order: the dependant's dependant first.
    EXPECT_EQ(U8(list[0].lpServiceName), "Ordal Lindqo Suite Service");
    EXPECT_EQ(U8(list[1].lpServiceName), "Ordal Kelo Service");
    EXPECT_EQ(U8(list[1].lpDisplayName), "Ordal Kelo Service");
    EXPECT_EQ(list[1].ServiceStatus.dwCurrentState, SERVICE_RUNNING);
    // The names are placed after the entry array, inside the caller's block.
    EXPECT_GE(reinterpret_cast<BYTE*>(list[0].lpServiceName), block.data() + 2 * sizeof(ENUM_SERVICE_STATUSW));

    // Listing all states also counts the stopped dependant: 3 instead of 2.
    ASSERT_TRUE(EnumDependentServicesW(h, SERVICE_STATE_ALL, nullptr, 0, &needed, &count) == FALSE);
    block.assign(needed, 0);
    list = reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data());
    ASSERT_TRUE(EnumDependentServicesW(h, SERVICE_STATE_ALL, list, needed, &needed, &count));
    EXPECT_EQ(count, 3u);
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, NetStopWithYesStopsTheDependantsAndNetStartBringsThemBack) {
    AddCompanion("Ordal Kelo Service");
    AddCompanion("Ordal Lindqo Suite Service", "Ordal Kelo Service");
    // Without /Y, net exits with 2 and stops nothing.
    EXPECT_EQ(Net(u"net stop \"Spooler\""), 2u);  // without /Y net would ask
    EXPECT_EQ(State(u"Spooler"), SERVICE_RUNNING);

    // The display name is accepted here, and /Y stops the two dependants along with the spooler.
    EXPECT_EQ(Net(u"net stop \"Print Spooler\" /Y"), 0u);  // by display name
    EXPECT_TRUE(WaitFor(u"Spooler", SERVICE_STOPPED));
    EXPECT_EQ(State(u"Ordal Kelo Service"), SERVICE_STOPPED);
    EXPECT_EQ(State(u"Ordal Lindqo Suite Service"), SERVICE_STOPPED);
    EXPECT_FALSE(Listed(u"spoolsv.exe"));

    // Starting the outermost dependant starts what it depends on first.
    EXPECT_EQ(Net(u"net start \"Ordal Lindqo Suite Service\" /Y"), 0u);
    EXPECT_TRUE(WaitFor(u"Ordal Lindqo Suite Service", SERVICE_RUNNING));
    EXPECT_EQ(State(u"Ordal Kelo Service"), SERVICE_RUNNING);
    EXPECT_EQ(State(u"Spooler"), SERVICE_RUNNING);
    EXPECT_TRUE(Listed(u"spoolsv.exe"));
    // Starting a running service gives 2, as does stopping an unknown name.
    EXPECT_EQ(Net(u"net start \"Spooler\""), 2u);  // already started
    EXPECT_EQ(Net(u"net stop \"No Such Service\" /Y"), 2u);
}

// A stop asked of net is waited for, as net does: the command ends 0 once
// the service has stopped. A stop that outlasts its wait (20 virtual seconds;
// here ten virtual hours, or held) goes on without it, and it gives up with
// 2, as it does at once for a stop the service refuses.
TEST_F(ServicesTest, NetStopWaitsForTheStopAndGivesUpOnASlowOne) {
    struct Case {
        const char* name;
        const char* delayMs;  // of the stop, virtual
        bool held, refused;
        DWORD exitCode, after;
    } cases[] = {
        {"Quick", "2000", false, false, 0, SERVICE_STOPPED},
        {"Nineteen Seconds", "19000", false, false, 0, SERVICE_STOPPED},
        {"Slow", "36000000", false, false, 2, SERVICE_STOP_PENDING},
        {"Held", "2000", true, false, 2, SERVICE_STOP_PENDING},
        {"Refusing", "2000", false, true, 2, SERVICE_RUNNING},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        ASSERT_EQ(MachineTool({"service", "add", c.name, "--state", "running"}).exitCode, 0);
        // Every flag is written for each case, so each service starts from the flags its case
        // gives.
        ASSERT_EQ(MachineTool({"service", "set", c.name, "--delay", c.delayMs, "--hold", c.held ? "yes" : "no",
                               "--refuse-stop", c.refused ? "yes" : "no"})
                      .exitCode,
                  0);
        const std::u16string name = U16(c.name);
        EXPECT_EQ(Net(u"net stop \"" + name + u"\" /Y"), c.exitCode);
        // The state is read right after net returns, with no waiting.
        EXPECT_EQ(State(name.c_str()), c.after);
    }
    // The held stop goes on, and ends once the hold is lifted.
    ASSERT_EQ(MachineTool({"service", "set", "Held", "--hold", "no"}).exitCode, 0);
    EXPECT_TRUE(WaitFor(u"Held", SERVICE_STOPPED));
}

// A hold set once a transition's time is over holds the next transition, not
// the ended one again.
TEST_F(ServicesTest, AHoldSetAfterAStopHasEndedHoldsTheNextStart) {
    ASSERT_EQ(MachineTool({"service", "add", "Agent", "--state", "running"}).exitCode, 0);
    // The stop completes before the hold is set.
    EXPECT_EQ(Net(u"net stop \"Agent\" /Y"), 0u);
    ASSERT_EQ(MachineTool({"service", "set", "Agent", "--hold", "yes"}).exitCode, 0);
    // The hold does not reopen the stop that has already ended.
    EXPECT_EQ(State(u"Agent"), SERVICE_STOPPED);
    // net returns 0 for a start that is still pending, and the hold keeps it pending.
    EXPECT_EQ(Net(u"net start \"Agent\""), 0u);
    EXPECT_EQ(State(u"Agent"), SERVICE_START_PENDING);
    ASSERT_EQ(MachineTool({"service", "set", "Agent", "--hold", "no"}).exitCode, 0);
    EXPECT_TRUE(WaitFor(u"Agent", SERVICE_RUNNING));
}

TEST_F(ServicesTest, NamesBothWays) {
    WCHAR buf[64];
    DWORD size = 3;
    // A size of 3 is too short. The size comes back as 7, the characters of "Spooler" without the
    // terminator, and the call that fits reports the same 7.
    EXPECT_FALSE(GetServiceKeyNameW(scm_, u"print spooler", buf, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 7u);
    size = 64;
    ASSERT_TRUE(GetServiceKeyNameW(scm_, u"print spooler", buf, &size));
    EXPECT_EQ(U8(buf), "Spooler");
    EXPECT_EQ(size, 7u);
    size = 64;
    ASSERT_TRUE(GetServiceDisplayNameW(scm_, u"SPOOLER", buf, &size));
    EXPECT_EQ(U8(buf), "Print Spooler");
    size = 64;
    // GetServiceKeyNameW looks up display names only, so the key name itself is not found.
    EXPECT_FALSE(GetServiceKeyNameW(scm_, u"Spooler", buf, &size));  // a key name is not a display name
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServicesTest, ConfigChangesGoToTheRegistry) {
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--state", "stopped"}).exitCode, 0);
    SC_HANDLE h = OpenServiceW(scm_, u"VODivaZA", SERVICE_ALL_ACCESS);
    // SERVICE_NO_CHANGE and the null pointers keep everything but the start type and the display
    // name.
    ASSERT_TRUE(ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, u"Diva"));
    // The start type lands in the Start value of the service's key under Services.
    auto start = host::reg::Get(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\VODivaZA", u"Start");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->data, host::reg::Dword(SERVICE_DISABLED));
    EXPECT_FALSE(StartServiceW(h, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);
    WCHAR buf[32];
    DWORD size = 32;
    // The lookup ignores case in the key name and returns the new display name.
    ASSERT_TRUE(GetServiceDisplayNameW(scm_, u"vodivaza", buf, &size));
    EXPECT_EQ(U8(buf), "Diva");
    CloseServiceHandle(h);
}

TEST_F(ServicesTest, RestartReturnsServicesToTheirStartTypes) {
    // Running now, but with a demand start type, so the restart leaves it stopped.
    AddCompanion("Ordal Kelo Service", "Spooler", "running");  // demand start
    // Stopped now, but with an auto start type, so the restart starts it.
    ASSERT_EQ(MachineTool({"service", "add", "VODivaZA", "--start", "auto", "--state", "stopped"}).exitCode, 0);
    // The spooler is stopped before the reboot, so finding it running afterwards comes from its
    // auto start type.
    ASSERT_EQ(host::services::Stop(u"Spooler", true), ERROR_SUCCESS);
    host::SimulateReboot();
    EXPECT_EQ(State(u"Spooler"), SERVICE_RUNNING);
    EXPECT_EQ(State(u"VODivaZA"), SERVICE_RUNNING);
    EXPECT_EQ(State(u"Ordal Kelo Service"), SERVICE_STOPPED);
    EXPECT_TRUE(Listed(u"spoolsv.exe"));
}

TEST_F(ServicesTest, MachineToolListsAndChangesServices) {
    AddCompanion("Ordal Kelo Service");
    auto list = MachineTool({"service", "list"});
    ASSERT_EQ(list.exitCode, 0);
    // Each listed line is tab-separated: name, state, start type, then display name.
    EXPECT_NE(list.out.find("Ordal Kelo Service\trunning\tdemand\tOrdal Kelo Service"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Spooler\trunning\tauto\tPrint Spooler"), std::string::npos) << list.out;
    EXPECT_TRUE(WaitFor(u"Spooler", SERVICE_RUNNING));  // seen here before another process stops it
    // Without --yes, the tool refuses with exit code 1 while a dependant runs.
    EXPECT_EQ(MachineTool({"service", "stop", "Spooler"}).exitCode, 1);  // a dependant runs
    EXPECT_EQ(MachineTool({"service", "stop", "Spooler", "--yes"}).exitCode, 0);
    // The tool returns while the stop is still pending, not after it ends.
    EXPECT_NE(State(u"Spooler"), static_cast<DWORD>(SERVICE_RUNNING));  // at once
    EXPECT_TRUE(WaitFor(u"Spooler", SERVICE_STOPPED));
    // Setting an unknown service fails with exit code 1.
    EXPECT_EQ(MachineTool({"service", "set", "Nope", "--delay", "5"}).exitCode, 1);
}

}  // namespace services_test
