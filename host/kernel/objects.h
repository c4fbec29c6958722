// Kernel objects that several processes of the machine see: named mutexes and
// named file mappings live in state.db (kernel_names), with one row per holding
// process (kernel_holders: pid plus the process's start time, so a reused pid is
// never mistaken for the old process). A name is free again when no living
// process holds it, even when its holders were killed: every look-up first drops
// the holders that have ended. The machine itself can hold a name (pid 0), as
// `machine mapping create` does, until it is deleted or the machine restarts.
//
// Names: "Global\X" is the global namespace; "X" and "Local\X" are the same
// name in the session's namespace ("X" and "Global\X" are different objects).
// The namespace prefix is matched without case, the rest of a name with case.
// Mutexes and mappings share the namespace: a name taken by one kind cannot be
// created or opened as another (ERROR_INVALID_HANDLE).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/base/types.h"

namespace host {
class Db;
}

namespace host::kernel {

// A process of the machine: its pid and the start time Linux gives it.
struct ProcessIdentity {
    std::int64_t pid = 0;
    std::int64_t start = 0;  // clock ticks after boot; 0 with pid 0 = the machine itself
};
ProcessIdentity Self();
ProcessIdentity MachineHolder();
// The start time of a running process; -1 when it has ended (a zombie counts as ended).
std::int64_t StartTimeOf(std::int64_t pid);
bool IsAlive(const ProcessIdentity& p);

// The key of an object name ("Global\X" or "Local\X"); false with `error` for
// an empty name or one with a backslash outside its namespace prefix.
bool ObjectKey(std::u16string_view name, std::u16string& key, DWORD& error);

// Drops the ended holders of a name and, when none is left, the name itself
// (and a mapping's file). Call inside a transaction.
void CollectName(Db& db, const std::string& key);
// Adds or drops one reference of `holder` to a name (then collects it).
void AddHolder(Db& db, const std::string& key, const ProcessIdentity& holder);
void DropHolder(const std::string& key, const ProcessIdentity& holder);

// The file behind a named mapping: objects/mappings/<row>, named by the row
// of its name in kernel_names, so that a name of any length has a file (a
// file name may not pass 255 bytes; an object name may). A row number given
// again to a later name (after the name holding it was collected with its
// file) starts an empty file.
std::filesystem::path MappingFile(std::int64_t row);

}  // namespace host::kernel

namespace host {
// Forgets every named kernel object and every recorded child process, as a
// restart of the machine does. The simulated reboot calls it.
void ClearKernelObjectsAtReboot();
}  // namespace host
