// Waits, events, threads and mutexes, within a process and across processes.
#include <gtest/gtest.h>

#include <atomic>

#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "tests/host/kernel_support.h"
#include "tests/support/temp_machine.h"

namespace kernel_sync_test {

using namespace testsupport;
using kerneltest::BackgroundTool;

// The thread's exit code is its parameter, which lets the test read back 42.
DWORD ReturnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p)); }
// Exit code 5 means the event was signalled; 6 means the wait failed or timed out.
DWORD WaitForEvent(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE) == WAIT_OBJECT_0 ? 5 : 6; }
// Ends through ExitThread, so the code 9 comes from that call, not from a return.
DWORD CallExitThread(LPVOID) { ExitThread(9); }

// Parameter block for TakeMutex. When release is null, the thread ends right after its try-wait,
// so any mutex it got is still owned when it exits.
struct Ownership {
    HANDLE mutex;
    HANDLE release;  // the thread ends once this is set
};
// Tries the mutex with a zero timeout and returns the wait result as its exit code: WAIT_OBJECT_0
// if it took the mutex, WAIT_TIMEOUT if another owner holds it.
DWORD TakeMutex(LPVOID p) {
    auto* o = static_cast<Ownership*>(p);
    DWORD r = WaitForSingleObject(o->mutex, 0);
    if (o->release) WaitForSingleObject(o->release, INFINITE);
    return r;
}

class KernelSyncTest : public MachineTest {};

TEST_F(KernelSyncTest, EventsResetAsTheirKindSays) {
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    // Creating a new unnamed event leaves the last error at 0.
    EXPECT_EQ(GetLastError(), 0u);
    // The handle fits in 32 bits (a library passes it back as a 32-bit value).
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(autoEvent) >> 32, 0u);

    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);  // taken by the first wait

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    HANDLE named = CreateEventW(nullptr, TRUE, FALSE, u"Local\\Ev");
    // "Ev" and "Local\Ev" name the same object. The second create returns a handle to it and sets
    // ERROR_ALREADY_EXISTS.
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"Ev");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Ev");
    ASSERT_NE(opened, nullptr);
    SetEvent(again);
    // Setting the event through `again` signals `named`, which shows both handles refer to one
    // object.
    EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Global\\Ev"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    for (HANDLE h : {autoEvent, manual, named, again, opened}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(KernelSyncTest, BadHandlesFailTheWait) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // Both a null handle and an unknown value are rejected.
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x7FFFFFF0)}) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        HANDLE pair[] = {event, bad};
        // One bad handle fails the whole wait, even though `event` is signalled.
        EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // The current-process pseudo handle is waitable and never signalled while it runs.
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
    // A wait on zero handles is rejected with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(event);
    // A closed handle fails like an unknown one.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST_F(KernelSyncTest, WaitAnyAndWaitAll) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(b);
    // Wait-all succeeds only when every object is signalled at once; here a is still unset.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    // The failed wait-all took nothing: b is still set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);  // the lowest index wins
    // Both are set, so wait-all succeeds and consumes auto-reset b, while manual a stays set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);  // the auto-reset event was taken
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(KernelSyncTest, TimeoutsRunOnTheVirtualClock) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto before = host::clock::ElapsedMs();
    EXPECT_EQ(WaitForSingleObject(event, 30000), WAIT_TIMEOUT);  // 30 virtual seconds
    // Measured on host::clock, the virtual clock, which is the clock the timeout is counted on.
    EXPECT_GE(host::clock::ElapsedMs() - before, 29990u);  // less only by rounding of the scale
    CloseHandle(event);
}

TEST_F(KernelSyncTest, ThreadsStartSuspendedAndReportExitCodes) {
    DWORD tid = 0;
    // CREATE_SUSPENDED starts the suspend count at 1.
    HANDLE t = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &tid);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(t), tid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);  // suspended: it has not run
    // Each call returns the previous count: Suspend gives 1 and raises it to 2, Resume gives 2 and
    // lowers it to 1, and the next Resume gives 1 and reaches 0, so the thread runs.
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    // Once the thread has ended, SuspendThread fails with (DWORD)-1.
    EXPECT_EQ(SuspendThread(t), static_cast<DWORD>(-1));
    CloseHandle(t);

    HANDLE exits = CreateThread(nullptr, 0, CallExitThread, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(exits, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(exits, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(exits);
}

TEST_F(KernelSyncTest, ThreadsWakeOnEventsAndCanBeMarkedTerminated) {
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE waiter = CreateThread(nullptr, 0, WaitForEvent, go, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
    SetEvent(go);
    HANDLE both[] = {waiter, go};
    // A count of 1 waits only on waiter; go is in the array but outside the count.
    EXPECT_EQ(WaitForMultipleObjects(1, both, TRUE, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    EXPECT_EQ(code, 5u);

    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stuck = CreateThread(nullptr, 0, WaitForEvent, never, 0, nullptr);
    // The handle is marked ended with code 77 while the real thread is still blocked on `never`.
    EXPECT_TRUE(TerminateThread(stuck, 77));
    EXPECT_EQ(WaitForSingleObject(stuck, 0), WAIT_OBJECT_0);
    GetExitCodeThread(stuck, &code);
    EXPECT_EQ(code, 77u);
    SetEvent(never);  // lets the real thread end; its result is ignored
    GetExitCodeThread(stuck, &code);
    EXPECT_EQ(code, 77u);
    for (HANDLE h : {go, waiter, never, stuck}) CloseHandle(h);
}

// Stands in for the message queue: ProbeInput reports this flag and PostInput raises it.
std::atomic<bool> g_input{false};
bool ProbeInput() { return g_input.load(); }
DWORD PostInput(LPVOID) {
    g_input = true;
    // Wakes blocked waits so they re-run the probe and see the new input.
    host::WakeWaiters();
    return 0;
}

TEST_F(KernelSyncTest, MessageWaitsReturnWhenTheQueueHasInput) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_input = false;
    host::SetMessageQueueProbe(ProbeInput);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    HANDLE poster = CreateThread(nullptr, 0, PostInput, nullptr, 0, nullptr);
    // Input is reported as WAIT_OBJECT_0 plus the handle count, here 1.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, 0), WAIT_OBJECT_0 + 1);
    SetEvent(event);
    // With the event set and input pending, the handle's index is returned.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    // With no handles, pending input returns WAIT_OBJECT_0 + 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    // The probe is cleared so later tests do not see this flag.
    host::SetMessageQueueProbe(nullptr);
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    CloseHandle(event);
}

TEST_F(KernelSyncTest, MutexOwnershipAndAbandonment) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    // The creating thread already owns it, so this wait raises its ownership count to 2.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursive for the owner
    EXPECT_TRUE(ReleaseMutex(m));
    Ownership other{m, nullptr};
    HANDLE t = CreateThread(nullptr, 0, TakeMutex, &other, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    // After one release the count is 1, so the other thread's try-wait times out.
    EXPECT_EQ(code, WAIT_TIMEOUT);  // still owned by this thread once more
    CloseHandle(t);
    EXPECT_TRUE(ReleaseMutex(m));
    // The count is 0 now, so a further release fails with ERROR_NOT_OWNER.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    // A thread that ends owning the mutex abandons it: the next wait says so, once.
    HANDLE hold = CreateThread(nullptr, 0, TakeMutex, &other, 0, nullptr);
    WaitForSingleObject(hold, INFINITE);
    GetExitCodeThread(hold, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    // The abandoned wait still grants ownership, which is why the release below succeeds.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    // Abandonment is reported only once; the following wait is ordinary.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(hold);
    CloseHandle(m);
}

TEST_F(KernelSyncTest, NamedMutexesLocalAndGlobal) {
    struct Case {
        const char16_t* create;
        const char16_t* open;
        DWORD openError;  // 0: opens
    };
    const Case cases[] = {
        {u"h_Installer", u"h_Installer", 0},
        {u"h_Installer", u"Local\\h_Installer", 0},
        {u"Local\\h_Installer", u"h_Installer", 0},
        {u"global\\h_Installer", u"Global\\h_Installer", 0},
        {u"h_Installer", u"Global\\h_Installer", ERROR_FILE_NOT_FOUND},
        {u"Global\\h_Installer", u"h_Installer", ERROR_FILE_NOT_FOUND},
        {u"h_Installer", u"H_INSTALLER", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Setting 1234 first shows that creating a new name resets the last error to 0.
        SetLastError(1234);
        HANDLE created = CreateMutexW(nullptr, FALSE, c.create);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(0);
        HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, c.open);
        EXPECT_EQ(opened != nullptr, c.openError == 0) << host::U8(c.open);
        if (opened) {
            EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
            ReleaseMutex(opened);
            CloseHandle(opened);
        } else {
            EXPECT_EQ(GetLastError(), c.openError);
        }
        HANDLE again = CreateMutexW(nullptr, FALSE, c.create);
        // Creating the same name again succeeds but sets ERROR_ALREADY_EXISTS.
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        CloseHandle(again);
        CloseHandle(created);
        // Every handle is closed: the name is free again.
        EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, c.create), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    // A backslash without a known namespace prefix is rejected with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(KernelSyncTest, AnotherProcessHoldsAMutexUntilItIsKilled) {
    BackgroundTool holder({"mutex", "hold", "Global\\gh_Common"});
    // Ready() returns the tool's first output line, which confirms the other process created and
    // owns the mutex.
    ASSERT_EQ(holder.Ready(), "holding Global\\gh_Common (new)");

    HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\gh_Common");
    ASSERT_NE(m, nullptr);
    // Opening the existing name gives a handle without ownership.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);  // the other process owns it
    EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_TIMEOUT);
    // Without the Global prefix this is a different, local object, so it is new.
    HANDLE local = CreateMutexW(nullptr, FALSE, u"gh_Common");  // another name
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(local);

    holder.Kill();
    // SIGKILL leaves the mutex owned by a dead process, so the next wait reports it abandoned.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    // Its holder was killed and this process closed its handle: the name is free.
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Global\\gh_Common"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    m = CreateMutexW(nullptr, FALSE, u"Global\\gh_Common");
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(m);
}

TEST_F(KernelSyncTest, TheNameIsFreedWhenItsOnlyHolderIsKilled) {
    BackgroundTool holder({"mutex", "hold", "h_PrinterDriver_Installer"});
    ASSERT_EQ(holder.Ready(), "holding h_PrinterDriver_Installer (new)");
    HANDLE m = OpenMutexW(0x1F0001, FALSE, u"h_PrinterDriver_Installer");
    ASSERT_NE(m, nullptr);
    CloseHandle(m);
    // A name given without a prefix is listed under Local\.
    EXPECT_NE(MachineTool({"mutex", "list"}).out.find("Local\\h_PrinterDriver_Installer"), std::string::npos);
    holder.Kill();
    EXPECT_EQ(OpenMutexW(0x1F0001, FALSE, u"h_PrinterDriver_Installer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // With the only holder killed, the list prints "(none)".
    EXPECT_EQ(MachineTool({"mutex", "list"}).out, "(none)\n");
}

TEST_F(KernelSyncTest, DeniedNames) {
    struct Case {
        const char* flag;
        bool createGivesHandle;
    };
    // Each flag makes the holder deny access. Only the second flag lets CreateMutexW still return
    // a handle, and both set ERROR_ACCESS_DENIED.
    for (const Case c : {Case{"--denied", false}, Case{"--denied-with-handle", true}}) {
        BackgroundTool holder({"mutex", "hold", "Global\\h_Denied", c.flag});
        ASSERT_EQ(holder.Ready(), "holding Global\\h_Denied (access denied)");
        SetLastError(0);
        HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\h_Denied");
        EXPECT_EQ(m != nullptr, c.createGivesHandle) << c.flag;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        if (m) CloseHandle(m);
        EXPECT_EQ(OpenMutexW(0x1F0001, FALSE, u"Global\\h_Denied"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        holder.Kill();
        // After the holder is killed, the name is free and can be created fresh.
        m = CreateMutexW(nullptr, FALSE, u"Global\\h_Denied");
        EXPECT_EQ(GetLastError(), 0u) << c.flag;
        CloseHandle(m);
    }
}

}  // namespace kernel_sync_test
