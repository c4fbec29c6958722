/*
 * Keeps one process-wide map from handle values to shared kernel objects, guarded by a mutex.
 * LookupHandle returns a shared owner, which keeps the object alive after the lock is released
 * even if the handle is closed meanwhile.
 */
#include "host/base/handles.h"

#include <mutex>
#include <unordered_map>

#include "host/base/lasterror.h"

namespace host {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
    ULONG_PTR next = 0x100;
};

Table& TheTable() {
    static Table* table = new Table;  // outlives static destructors of other objects
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    ULONG_PTR value = t.next;
    t.next += 4;
    // Values step by 4 from 0x100 and wrap below 0x7FFFFFF0, so they stay multiples of 4 within 31
    // bits. After a wrap, the loop skips values still in use.
    if (t.next >= 0x7FFFFFF0) t.next = 0x100;
    while (t.objects.count(value)) {
        value = t.next;
        t.next += 4;
    }
    t.objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    // Declared before the guard, so it is destroyed after the guard unlocks.
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace host

BOOL CloseHandle(HANDLE handle) {
    if (!host::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
