// The process's one handle table: files, events, mutexes, threads, processes,
// mappings, find handles and every other kernel object the host hands out.
// Handle values are small multiples of 4, so a handle fits in 32 bits.
#pragma once

#include <memory>

#include "host/base/types.h"

namespace host {

enum class ObjectKind { File, Event, Mutex, Thread, Process, Mapping, Find, Token, Module, Other };

// A kernel object. Areas derive their own objects from it. The object lives
// while a handle (or another owner holding the shared_ptr) refers to it.
class KernelObject {
public:
    explicit KernelObject(ObjectKind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    ObjectKind Kind() const { return kind_; }
    // Waitable objects answer whether they are signalled now, and take the
    // signal (auto-reset events, mutex ownership) when `acquire` is set.
    virtual bool IsSignaled(bool acquire) {
        (void)acquire;
        return false;
    }
    virtual bool IsWaitable() const { return false; }

private:
    ObjectKind kind_;
};

// Adds an object to the table and returns its handle (never null, never -1).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null (last error untouched).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Looks up a handle of one kind; null when the handle is unknown or of another kind.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle, ObjectKind kind) {
    auto object = LookupHandle(handle);
    if (!object || object->Kind() != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
// Removes a handle; false when it was not in the table.
bool RemoveHandle(HANDLE handle);

}  // namespace host

BOOL CloseHandle(HANDLE handle);
