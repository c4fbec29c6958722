// Shared inside host/kernel: the lock that guards the state of this process's
// waitable objects, and the thread and process objects.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/base/handles.h"
#include "host/kernel/objects.h"

namespace host::kernel {

// Guards the state of every waitable object of host/kernel. Waits hold it while
// they look at objects; whoever changes an object's state calls Notify().
std::mutex& ObjectLock();
void NotifyLocked();  // with ObjectLock() held
void Notify();        // without it

class ProcessObject : public KernelObject {
public:
    enum class Type { Self, RealChild, Simulated, Foreign, Listed };
    ProcessObject(Type type, DWORD pid, std::u16string name) : KernelObject(ObjectKind::Process), type(type), pid(pid), name(std::move(name)) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled(bool acquire) override;  // with ObjectLock() held
    DWORD ExitCodeLocked();                  // STILL_ACTIVE while it runs

    const Type type;
    const DWORD pid;
    const std::u16string name;
    ProcessIdentity identity;        // RealChild, Foreign
    std::int64_t dueMs = 0;          // Simulated: real wall time of its end
    bool ended = false;
    DWORD exitCode = 0;
    bool terminated = false;         // TerminateProcess set exitCode
};

class ThreadObject : public KernelObject {
public:
    ThreadObject() : KernelObject(ObjectKind::Thread) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled(bool) override {
        if (process) return process->IsSignaled(false);
        return ended;
    }
    DWORD tid = 0;
    bool ended = false;
    bool started = false;
    bool terminated = false;
    DWORD exitCode = 0;
    DWORD suspendCount = 0;
    std::uint64_t stackSize = 0;
    DWORD (*start)(void*) = nullptr;
    void* parameter = nullptr;
    std::shared_ptr<ProcessObject> process;  // the main thread of a child process
};

}  // namespace host::kernel
