// Renames and deletions delayed until the next restart, kept as Windows keeps
// them: pairs in HKLM\SYSTEM\CurrentControlSet\Control\Session Manager
// PendingFileRenameOperations, carried out by the simulated reboot.
#pragma once

#include <string_view>

namespace host {

// Appends one operation: `target` empty means "delete `source` at the restart".
// Both are full Windows paths. False (last error set) when it cannot be recorded.
bool AddPendingFileRename(std::u16string_view source, std::u16string_view target);

}  // namespace host
