/*
 * Implements waits, events, mutexes and threads on one process-wide lock and condition variable.
 * Every object's state is read and changed under ObjectLock(), and any change that can release a
 * waiter calls NotifyLocked(). WaitCore tests each object's IsSignaled, first without taking
 * anything for wait-all and then taking all. Between tests it sleeps on the condition variable for
 * at most the poll interval, so it also sees state kept elsewhere, such as state.db owners or the
 * message-queue probe. Named mutexes record their owner process in kernel_names and their owner
 * thread in memory, and each thread tracks the mutexes it owns so they become abandoned when it
 * ends. Threads are detached pthreads that publish their id to CreateThread and then block until
 * their suspend count reaches zero.
 */
#include "host/kernel/sync.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/internal.h"
#include "host/machine/machine.h"

namespace host::kernel {
namespace {

// The lock and condition variable behind ObjectLock() and NotifyLocked(); every kernel object's
// state is guarded by this one lock and every waiter sleeps on this one variable.
struct Waiting {
    std::mutex lock;
    std::condition_variable cv;
};
Waiting& TheWaiting() {
    static Waiting* w = new Waiting;  // outlives static destructors and thread exits
    return *w;
}

// Loaded once per message wait in WaitCore, so replacing it does not change waits already running;
// null means no queue check.
std::atomic<MessageQueueProbe> g_probe{nullptr};

// Upper bound on one sleep in WaitCore: changes that never call Notify (another process freeing a
// named mutex, input seen only by the probe) are noticed within this time.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Kernel thread id from gettid, used as a mutex owner and as the id given to callers; Linux thread
// ids are positive, which lets 0 mean no owner.
DWORD ThisThreadId() { return static_cast<DWORD>(gettid()); }

// ---- events ------------------------------------------------------------------

class EventObject : public KernelObject {
public:
    EventObject(bool manual, bool signaled) : KernelObject(ObjectKind::Event), manual(manual), signaled(signaled) {}
    bool IsWaitable() const override { return true; }
    // Called with ObjectLock() held. An acquiring wait consumes an auto-reset event, so of several
    // threads waiting on it only the first to look is released; a manual-reset event stays
    // signalled until ResetEvent.
    bool IsSignaled(bool acquire) override {
        if (!signaled) return false;
        if (acquire && !manual) signaled = false;
        return true;
    }
    const bool manual;
    bool signaled;
};

// Named events are shared by the handles of this process.
std::recursive_mutex g_eventNamesLock;
// Name-to-event map for this process only; entries are weak, so a name is forgotten once its
// object is destroyed, and the map itself is never destroyed at exit.
std::map<std::u16string, std::weak_ptr<EventObject>>& EventNames() {
    static auto* names = new std::map<std::u16string, std::weak_ptr<EventObject>>;
    return *names;
}

// ---- mutexes -------------------------------------------------------------------

class MutexObject;
// Declared early because IsSignaled adds a first acquisition to the thread's owned list, whose
// type comes later.
void RememberOwned(const std::shared_ptr<MutexObject>& mutex);

class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject> {
public:
    MutexObject() : KernelObject(ObjectKind::Mutex) {}
    ~MutexObject() override;
    bool IsWaitable() const override { return true; }
    // Reports whether this thread could own the mutex. Re-entry by the owner only raises count; a
    // free named mutex must also be free in state.db. A first acquisition records the owner, moves
    // abandoned into lastAbandoned for WaitCore to report once, and adds the mutex to the thread's
    // owned list. lastAbandoned is cleared on every call, so a stale value is never reported.
    bool IsSignaled(bool acquire) override {  // with ObjectLock() held
        DWORD me = ThisThreadId();
        lastAbandoned = false;
        if (ownerTid == me) {
            if (acquire) ++count;
            return true;
        }
        if (ownerTid != 0) return false;
        if (!key.empty() && !SharedFree(acquire)) return false;
        if (acquire) {
            ownerTid = me;
            count = 1;
            lastAbandoned = abandoned;
            abandoned = false;
            RememberOwned(shared_from_this());
        }
        return true;
    }
    // The owner recorded in state.db: free when none, this process, or a process
    // that has ended (then the mutex was abandoned). Taken for this process with `acquire`.
    bool SharedFree(bool acquire) {
        Db& db = Machine::Current().State();
        // The read of the owner and its update happen in one transaction; when nothing is written
        // it is left uncommitted.
        Db::Transaction tx(db);
        auto row = db.QueryOne("SELECT owner_pid, owner_start FROM kernel_names WHERE name = ?", key);
        if (row && !(*row)[0].IsNull()) {
            ProcessIdentity owner{(*row)[0].Int(), (*row)[1].Int()};
            ProcessIdentity self = Self();
            // The owner counts as this process only when both pid and start time match, so an
            // ended process whose pid was reused is not taken for this one.
            bool mine = owner.pid == self.pid && owner.start == self.start;
            if (!mine) {
                if (IsAlive(owner)) return false;
                // A dead owner frees the mutex but marks it abandoned, which the next acquisition
                // reports as WAIT_ABANDONED.
                abandoned = true;
            }
        }
        if (acquire && row) {
            ProcessIdentity self = Self();
            db.Run("UPDATE kernel_names SET owner_pid = ?, owner_start = ? WHERE name = ?", self.pid, self.start, key);
            tx.Commit();
        }
        return true;
    }
    // Removes this process's claim in state.db, matching pid and start so a claim another process
    // has since made is kept; errors are swallowed because this runs from destructors and
    // thread-exit paths.
    void ClearSharedOwner() {
        if (key.empty()) return;
        try {
            ProcessIdentity self = Self();
            Db& db = Machine::Current().State();
            Db::Transaction tx(db);
            db.Run("UPDATE kernel_names SET owner_pid = NULL, owner_start = NULL WHERE name = ? AND owner_pid = ? AND "
                   "owner_start = ?",
                   key, self.pid, self.start);
            tx.Commit();
        } catch (const std::exception&) {
        }
    }

    // Empty for an unnamed mutex, which then never touches state.db.
    std::string key;  // named: the object key (UTF-8)
    std::u16string key16;
    // Thread that owns the mutex, 0 when free; count is the recursion depth, e.g. two acquisitions
    // by the owner need two ReleaseMutex calls.
    DWORD ownerTid = 0;
    DWORD count = 0;
    // Set when the owner ended while holding it; cleared by the next acquisition.
    bool abandoned = false;
    bool lastAbandoned = false;  // the last acquisition found the mutex abandoned
};

std::recursive_mutex g_mutexNamesLock;
// Process-wide name map for mutexes, weak like the event map; NamedMutex reuses the live object,
// so all handles of a name in this process share one owner and count.
std::map<std::u16string, std::weak_ptr<MutexObject>>& MutexNames() {
    static auto* names = new std::map<std::u16string, std::weak_ptr<MutexObject>>;
    return *names;
}

// Runs when the last reference goes. A mutex still owned gives up its state.db claim. The map
// entry is erased only if it still points at a dead object, since NamedMutex may already have
// stored a new one under the name. Finally the holder added by NamedMutex is dropped.
MutexObject::~MutexObject() {
    if (key.empty()) return;
    if (ownerTid != 0) ClearSharedOwner();
    {
        std::lock_guard<std::recursive_mutex> guard(g_mutexNamesLock);
        auto it = MutexNames().find(key16);
        if (it != MutexNames().end() && it->second.expired()) MutexNames().erase(it);
    }
    DropHolder(key, Self());
}

// The mutexes a thread owns: abandoned when the thread ends.
void AbandonOwned(std::vector<std::weak_ptr<MutexObject>>& owned, DWORD tid) {
    // Destroying a last reference runs ~MutexObject, which takes g_mutexNamesLock and state.db;
    // keeping the references here delays that until ObjectLock() is released.
    std::vector<std::shared_ptr<MutexObject>> keep;  // released outside the lock
    {
        std::lock_guard<std::mutex> guard(ObjectLock());
        for (auto& weak : owned) {
            auto m = weak.lock();
            // Skips mutexes already released or since taken by another thread, so only ones this
            // thread still owns become abandoned.
            if (!m || m->ownerTid != tid) continue;
            m->ownerTid = 0;
            m->count = 0;
            m->abandoned = true;
            m->ClearSharedOwner();
            keep.push_back(std::move(m));
        }
        owned.clear();
        // Wakes waiters so one of them can take an abandoned mutex at once.
        NotifyLocked();
    }
}

struct OwnedMutexes {
    std::vector<std::weak_ptr<MutexObject>> list;
    // Runs at the exit of any thread that used t_owned, including threads not started by
    // CreateThread; for those started there, ThreadMain's End has already emptied the list.
    ~OwnedMutexes() { AbandonOwned(list, ThisThreadId()); }
};
thread_local OwnedMutexes t_owned;

void RememberOwned(const std::shared_ptr<MutexObject>& mutex) {
    auto& list = t_owned.list;
    // Pruning keeps the list from growing with mutexes that no longer exist.
    std::erase_if(list, [](const std::weak_ptr<MutexObject>& w) { return w.expired(); });
    // A mutex released and then taken again is already listed and is not added twice.
    for (const auto& w : list)
        if (w.lock() == mutex) return;
    list.push_back(mutex);
}

// ---- waits ---------------------------------------------------------------------

// Stands for the pseudo handles of the current process and thread: never
// signalled while the caller runs.
class Never : public KernelObject {
public:
    Never() : KernelObject(ObjectKind::Other) {}
    bool IsWaitable() const override { return true; }
};

// Maps a handle to the object a wait tests: -1 and -2 share one Never object, and an unknown or
// unwaitable handle gives null, which WaitCore reports as ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> Waitable(HANDLE h) {
    if (h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) || h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2))) {
        static auto never = std::make_shared<Never>();
        return never;
    }
    auto object = LookupHandle(h);
    if (!object || !object->IsWaitable()) return nullptr;
    return object;
}

// Kind is checked first so dynamic_cast runs only for mutexes; reads the flag that
// IsSignaled(true) has just set.
bool TakenAbandoned(KernelObject* object) {
    if (object->Kind() != ObjectKind::Mutex) return false;
    auto* m = dynamic_cast<MutexObject*>(object);
    return m && m->lastAbandoned;
}

DWORD WaitCore(DWORD count, const HANDLE* handles, bool all, DWORD milliseconds, bool messages) {
    // count may be 0 only for a message wait; more than MAXIMUM_WAIT_OBJECTS handles, or a null
    // array with a nonzero count, fails.
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !messages) || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = Waitable(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    MessageQueueProbe probe = messages ? g_probe.load() : nullptr;
    const auto start = std::chrono::steady_clock::now();
    // The timeout is in virtual milliseconds; RealMsFor converts it to real ones before the
    // deadline is fixed. With INFINITE the deadline is computed but never checked.
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double, std::milli>(clock::RealMsFor(milliseconds)));
    std::unique_lock<std::mutex> lock(ObjectLock());
    for (;;) {
        bool ready = false;
        DWORD result = WAIT_OBJECT_0;
        if (all) {
            // Wait-all first only tests every object, so nothing is taken until all are ready and
            // a partial set is never held.
            ready = std::all_of(objects.begin(), objects.end(), [](auto& o) { return o->IsSignaled(false); });
            if (ready && probe) {
                // The probe runs without ObjectLock(), since it may take its own locks or call
                // Notify; the objects are tested again afterwards because they may have changed in
                // between. With no handles the result rests on the probe alone.
                lock.unlock();
                ready = probe();
                lock.lock();
                ready = ready && std::all_of(objects.begin(), objects.end(), [](auto& o) { return o->IsSignaled(false); });
            }
            if (ready) {
                DWORD abandoned = WAIT_FAILED;
                for (DWORD i = 0; i < count; ++i) {
                    // Each object is now taken. The result names the first abandoned mutex, e.g.
                    // if objects 1 and 3 were abandoned it returns WAIT_ABANDONED_0 + 1.
                    objects[i]->IsSignaled(true);
                    if (abandoned == WAIT_FAILED && TakenAbandoned(objects[i].get())) abandoned = WAIT_ABANDONED_0 + i;
                }
                return abandoned != WAIT_FAILED ? abandoned : WAIT_OBJECT_0;
            }
        } else {
            // Wait-any takes only the first ready object in handle order, e.g. with handles 0 and
            // 2 both signalled, 0 is taken and WAIT_OBJECT_0 returned, while 2 stays signalled.
            for (DWORD i = 0; i < count && !ready; ++i) {
                if (objects[i]->IsSignaled(true)) {
                    ready = true;
                    result = (TakenAbandoned(objects[i].get()) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
            }
            if (ready) return result;
            if (probe) {
                lock.unlock();
                bool input = probe();
                lock.lock();
                // Queue input reports the index just past the handles, e.g. count 2 gives
                // WAIT_OBJECT_0 + 2.
                if (input) return WAIT_OBJECT_0 + count;
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (milliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
        auto until = now + kPollInterval;
        if (milliseconds != INFINITE) until = std::min(until, deadline);
        // Ends early on any NotifyLocked; spurious wakeups do no harm because the loop tests
        // everything again.
        TheWaiting().cv.wait_until(lock, until);
    }
}

// ---- threads -------------------------------------------------------------------

thread_local DWORD t_exitCode = 0;

void* ThreadMain(void* raw) {
    // The argument is a heap shared_ptr made by CreateThread; it is moved out and freed here, so
    // this thread keeps its object alive until it returns.
    std::shared_ptr<ThreadObject> t = std::move(*static_cast<std::shared_ptr<ThreadObject>*>(raw));
    delete static_cast<std::shared_ptr<ThreadObject>*>(raw);
    {
        std::unique_lock<std::mutex> lock(ObjectLock());
        // Publishing tid releases CreateThread, which waits for it so it can return the id.
        t->tid = ThisThreadId();
        NotifyLocked();
        TheWaiting().cv.wait(lock, [&] { return t->suspendCount == 0 || t->ended; });
        // TerminateThread on a thread still waiting here sets ended, so start is never called.
        if (t->ended) return nullptr;  // terminated before it started
        t->started = true;
    }
    // Its destructor runs when start returns. Owned mutexes become abandoned, the exit code is
    // stored unless TerminateThread already set one, and waiters on the thread handle are woken.
    struct End {
        ThreadObject* t;
        ~End() {
            AbandonOwned(t_owned.list, ThisThreadId());
            std::lock_guard<std::mutex> guard(ObjectLock());
            if (!t->ended) {
                t->exitCode = t_exitCode;
                t->ended = true;
            }
            NotifyLocked();
        }
    } end{t.get()};
    // ExitThread also writes t_exitCode, which End reads.
    t_exitCode = t->start(t->parameter);
    return nullptr;
}

}  // namespace

// The single lock over every kernel object's state; any change that could satisfy a waiter must be
// followed by NotifyLocked while it is held.
std::mutex& ObjectLock() { return TheWaiting().lock; }
// Must be called with ObjectLock() held; wakes every waiter, each of which retests its own
// objects.
void NotifyLocked() { TheWaiting().cv.notify_all(); }
// For callers that do not hold ObjectLock().
void Notify() {
    std::lock_guard<std::mutex> guard(ObjectLock());
    NotifyLocked();
}

}  // namespace host::kernel

namespace host {
void SetMessageQueueProbe(MessageQueueProbe probe) {
    // Waits already running keep the probe they loaded; the notify only makes them retest at once.
    kernel::g_probe.store(probe);
    kernel::Notify();
}
void WakeWaiters() { kernel::Notify(); }
}  // namespace host

using namespace host;
using namespace host::kernel;

// ---- waits -------------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return WaitCore(1, &handle, false, milliseconds, false); }
// The alertable flag is ignored, so WAIT_IO_COMPLETION is never returned.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) { return WaitForSingleObject(handle, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    return WaitCore(count, handles, waitAll != FALSE, milliseconds, false);
}
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
    return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

// wakeMask is ignored: any input the probe reports ends the wait.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
    return WaitCore(count, handles, waitAll != FALSE, milliseconds, true);
}
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD, DWORD flags) {
    // Of the flags only MWMO_WAITALL is honoured; with it, the wait also needs queue input.
    return WaitCore(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds, true);
}

DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL) {
    // Only events and mutexes can be signalled here; any other handle fails with
    // ERROR_INVALID_HANDLE. If SetEvent or ReleaseMutex fails, its own last error stands and no
    // wait happens.
    auto object = LookupHandle(toSignal);
    BOOL ok = FALSE;
    if (object && object->Kind() == ObjectKind::Event) {
        ok = SetEvent(toSignal);
    } else if (object && object->Kind() == ObjectKind::Mutex) {
        ok = ReleaseMutex(toSignal);
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    if (!ok) return WAIT_FAILED;
    return WaitForSingleObject(toWaitOn, milliseconds);
}

// ---- mutexes -------------------------------------------------------------------------

namespace {

enum class NameMode { Create, Open };

// Finds or makes the process's object for a named mutex. `error` is the last
// error to report: 0 (new), 183 (existed), 5 (denied); null on failure.
std::shared_ptr<MutexObject> NamedMutex(LPCWSTR name, NameMode mode, DWORD& error, bool& isNew) {
    std::u16string key16;
    // ObjectKey sets error itself for an invalid name.
    if (!ObjectKey(name, key16, error)) return nullptr;
    std::string key = U8(key16);
    std::lock_guard<std::recursive_mutex> guard(g_mutexNamesLock);
    // Looked up before the database, so a second Create or Open in this process gets the same
    // object and adds no second holder.
    auto existing = MutexNames()[key16].lock();
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    CollectName(db, key);
    auto row = db.QueryOne("SELECT kind, denied FROM kernel_names WHERE name = ?", key);
    isNew = false;
    // A name already used by another kind of object fails with ERROR_INVALID_HANDLE.
    if (row && (*row)[0].Text() != "mutex") {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    std::int64_t denied = row ? (*row)[1].Int() : 0;
    // denied 1 refuses both create and open; denied 2 refuses open only, while create still
    // returns a handle and reports ERROR_ACCESS_DENIED through the final error.
    if (denied == 1 || (denied && mode == NameMode::Open)) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (!row) {
        if (mode == NameMode::Open) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        db.Run("INSERT INTO kernel_names(name, kind) VALUES(?, 'mutex')", key);
        isNew = true;
    }
    if (!existing) {
        AddHolder(db, key, Self());
        existing = std::make_shared<MutexObject>();
        existing->key = key;
        existing->key16 = key16;
        MutexNames()[key16] = existing;
    }
    tx.Commit();
    // For example, a new row gives 0, a denied 2 row reached by Create gives 5 with a handle, and
    // any other existing row gives 183.
    error = isNew ? ERROR_SUCCESS : denied ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS;
    return existing;
}

HANDLE CreateMutexCore(BOOL initialOwner, LPCWSTR name) {
    std::shared_ptr<MutexObject> mutex;
    DWORD error = 0;
    bool isNew = true;
    if (name) {
        try {
            mutex = NamedMutex(name, NameMode::Create, error, isNew);
        } catch (const std::exception&) {
            // A database exception becomes ERROR_GEN_FAILURE instead of leaving the API call.
            error = ERROR_GEN_FAILURE;
        }
        if (!mutex) {
            SetLastError(error);
            return nullptr;
        }
    } else {
        mutex = std::make_shared<MutexObject>();
    }
    // Initial ownership is taken only for a mutex this call created; for an existing name the
    // caller gets a handle without owning it.
    if (initialOwner && isNew) {
        std::lock_guard<std::mutex> guard(ObjectLock());
        mutex->IsSignaled(true);
    }
    HANDLE h = AddHandle(mutex);
    // Set even on success, so the caller can tell ERROR_ALREADY_EXISTS from a new mutex.
    SetLastError(error);
    return h;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) { return CreateMutexCore(initialOwner, name); }

HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
    return CreateMutexCore((flags & CREATE_MUTEX_INITIAL_OWNER) != 0, name);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = 0;
    bool isNew = false;
    std::shared_ptr<MutexObject> mutex;
    try {
        mutex = NamedMutex(name, NameMode::Open, error, isNew);
    } catch (const std::exception&) {
        error = ERROR_GEN_FAILURE;
    }
    if (!mutex) {
        SetLastError(error);
        return nullptr;
    }
    return AddHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = LookupHandleAs<MutexObject>(handle, ObjectKind::Mutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(ObjectLock());
    // Only the owning thread may release; any other thread gets ERROR_NOT_OWNER.
    if (mutex->ownerTid != ThisThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Each release undoes one acquisition; the mutex is freed, its state.db claim dropped and
    // waiters woken only when the count reaches 0.
    if (--mutex->count == 0) {
        mutex->ownerTid = 0;
        mutex->ClearSharedOwner();
        NotifyLocked();
    }
    return TRUE;
}

// ---- events ---------------------------------------------------------------------------

namespace {

HANDLE CreateEventCore(bool manual, bool initial, LPCWSTR name) {
    if (!name) {
        // Unnamed events are always new, and the last error is cleared.
        HANDLE h = AddHandle(std::make_shared<EventObject>(manual, initial));
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    std::u16string key;
    DWORD error = 0;
    if (!ObjectKey(name, key, error)) {
        SetLastError(error);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(g_eventNamesLock);
    // An existing named event keeps its own manual and initial settings; the arguments of this
    // call are then ignored.
    auto event = EventNames()[key].lock();
    error = event ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    if (!event) {
        event = std::make_shared<EventObject>(manual, initial);
        EventNames()[key] = event;
    }
    HANDLE h = AddHandle(event);
    SetLastError(error);
    return h;
}

std::shared_ptr<EventObject> EventOf(HANDLE handle) {
    auto event = LookupHandleAs<EventObject>(handle, ObjectKind::Event);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateEventCore(manualReset != FALSE, initialState != FALSE, name);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
    return CreateEventCore((flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    std::u16string key;
    // ObjectKey may overwrite it; a null name keeps ERROR_INVALID_PARAMETER.
    DWORD error = ERROR_INVALID_PARAMETER;
    if (!name || !ObjectKey(name, key, error)) {
        SetLastError(error);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(g_eventNamesLock);
    // Only events created in this process are found; named events are not recorded in state.db.
    auto event = EventNames()[key].lock();
    if (!event) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return AddHandle(event);
}

BOOL SetEvent(HANDLE handle) {
    auto event = EventOf(handle);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> guard(ObjectLock());
    event->signaled = true;
    NotifyLocked();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = EventOf(handle);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> guard(ObjectLock());
    // No notify: resetting can never let a waiter proceed.
    event->signaled = false;
    return TRUE;
}

// ---- threads ----------------------------------------------------------------------------

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<ThreadObject>();
    t->start = start;
    t->parameter = parameter;
    // ThreadMain waits on this count before calling start.
    t->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Sizes under 1 MiB keep the default; larger ones are rounded up to a multiple of 64 KiB, e.g.
    // 1,100,000 becomes 1,114,112.
    if (stackSize >= 1024 * 1024) pthread_attr_setstacksize(&attr, (stackSize + 0xFFFF) & ~static_cast<SIZE_T>(0xFFFF));
    // A heap copy, so the object is reachable from the new thread after this frame; freed by
    // ThreadMain, or here when the thread was not created.
    auto* arg = new std::shared_ptr<ThreadObject>(t);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> lock(ObjectLock());
        // Waits for ThreadMain to publish the id even for a suspended thread, so threadId and
        // GetThreadId are valid on return.
        TheWaiting().cv.wait(lock, [&] { return t->tid != 0; });
    }
    if (threadId) *threadId = t->tid;
    return AddHandle(t);
}

namespace {
std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
    auto t = LookupHandleAs<ThreadObject>(handle, ObjectKind::Thread);
    if (!t) SetLastError(ERROR_INVALID_HANDLE);
    return t;
}
bool IsCurrentThreadPseudo(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
}  // namespace

DWORD ResumeThread(HANDLE handle) {
    if (IsCurrentThreadPseudo(handle)) return 0;
    auto t = ThreadOf(handle);
    if (!t) return static_cast<DWORD>(-1);
    std::lock_guard<std::mutex> guard(ObjectLock());
    DWORD previous = t->suspendCount;
    // Returns the count before this call, e.g. 1 for a CREATE_SUSPENDED thread, which then starts;
    // resuming at 0 changes nothing.
    if (t->suspendCount > 0 && --t->suspendCount == 0) NotifyLocked();
    return previous;
}

DWORD SuspendThread(HANDLE handle) {
    auto t = IsCurrentThreadPseudo(handle) ? nullptr : ThreadOf(handle);
    if (!t && !IsCurrentThreadPseudo(handle)) return static_cast<DWORD>(-1);
    if (t) {
        std::lock_guard<std::mutex> guard(ObjectLock());
        // Only a thread still waiting in ThreadMain for its first resume can be suspended; the
        // previous count is returned.
        if (!t->started && !t->ended && !t->process) return t->suspendCount++;
    }
    // Running threads and the current-thread pseudo handle end up here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsCurrentThreadPseudo(handle)) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto t = ThreadOf(handle);
    if (!t) return FALSE;
    std::lock_guard<std::mutex> guard(ObjectLock());
    // A thread object with a process reports that process's exit code.
    if (t->process) {
        *exitCode = t->process->ExitCodeLocked();
    } else {
        *exitCode = t->ended ? t->exitCode : STILL_ACTIVE;
    }
    return TRUE;
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
    auto t = ThreadOf(handle);
    if (!t) return FALSE;
    std::lock_guard<std::mutex> guard(ObjectLock());
    // Marks only: the real thread keeps running, and a thread with a process is left untouched,
    // though TRUE is still returned.
    if (!t->ended && !t->process) {
        t->ended = true;
        t->terminated = true;
        t->exitCode = exitCode;
        NotifyLocked();
    }
    return TRUE;
}

void ExitThread(DWORD exitCode) {
    // Stored before pthread_exit so ThreadMain's End can record it.
    host::kernel::t_exitCode = exitCode;
    pthread_exit(nullptr);
}

DWORD GetCurrentThreadId() { return ThisThreadId(); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

DWORD GetThreadId(HANDLE handle) {
    if (IsCurrentThreadPseudo(handle)) return ThisThreadId();
    auto t = ThreadOf(handle);
    // 0 for an invalid handle, whose error ThreadOf has set.
    return t ? t->tid : 0;
}
