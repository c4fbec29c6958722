// Renames and deletions delayed until the next restart, kept as Windows keeps
// them: pairs in HKLM\SYSTEM\CurrentControlSet\Control\Session Manager
// PendingFileRenameOperations, carried out by the simulated reboot.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Appends one operation: `target` empty means "delete `source` at the restart".
// Both are full Windows paths. False (last error set) when it cannot be recorded.
bool AddPendingFileRename(std::u16string_view source, std::u16string_view target);

// The recorded operations in order, as stored ("\??\"-prefixed; "" target = delete).
std::vector<std::pair<std::u16string, std::u16string>> PendingFileRenames();
// Withdraws the first operation stored as (`source`, `target`), as
// PendingFileRenames gives it; the value goes with the last one. False (last
// error set) when it cannot be written; true when there was none.
bool RemovePendingFileRename(std::u16string_view source, std::u16string_view target);
void ClearPendingFileRenames();

}  // namespace host
