// One start of the computer: the moment it started, as Windows gives it (the
// system time less the time since the start), whether a file was last written
// before it, and a mark that names this start and no other: a value of a
// volatile registry key, which the restart takes away. What a run keeps for
// the next run about the computer's state as it found it (the services it
// stopped) names the start it was written in, so that a run after a restart
// knows it for what the restart has already given back.
#pragma once

#include <string>

#include "host/base/types.h"

namespace computerstart {

// The moment the computer last started, in FILETIME units.
ULONGLONG StartTime();
// Whether the file's last write lies before the computer's last start: it
// was written in an earlier start. False when the file cannot be looked at.
bool WrittenBefore(LPCWSTR path);
// The mark of this start: made at its first ask in the start (the start's
// moment, 16 hex digits, under HKLM\SOFTWARE\Ordal\ComputerStart, a volatile
// key), the same for every run until the computer restarts. "" when the
// registry takes no key.
std::u16string Mark();
// The mark of this start when a run made one, else "": the mark a file
// names is this start's only when they are the same.
std::u16string CurrentMark();

}  // namespace computerstart
