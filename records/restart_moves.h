// The installation's moves for the next restart: each copy it makes beside a
// file it cannot replace while Windows runs (a program holds it open), moved
// onto that file at the restart (MOVEFILE_DELAY_UNTIL_REBOOT), and the record
// of them, the file <Program Files>\Ordal\RestartMoves.txt (a line of copy
// and target a move; the file goes with its last move). A record the earlier
// version kept in the registry (HKLM\SOFTWARE\Ordal\RestartMoves) is moved
// into it, and its key deleted, by the first reading.
//
// A move is recorded before its copy is made, so a run cut off between the
// copy and its move leaves nothing the next run cannot find: a recorded move
// the system's list does not hold is a leftover, whose copy the next run
// deletes. Only the moves the record holds are ever withdrawn; another
// program's moves for the restart, and their files, stay as they are, and a
// copy never takes a name a move for the restart names.
//
// The program and the common installer library (which compiles this file in)
// keep the one record.
#pragma once

#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/types.h"

namespace restartmoves {

// Deletes the copies of the recorded moves the system's list no longer holds
// (carried out by a restart, withdrawn, or never scheduled by a run cut off)
// and forgets those moves. A copy that cannot be deleted stays recorded.
void RemoveLeftovers();

// Replaces `target` at the next restart by a copy of `source` beside it, the
// first of "<name>new.<ext>", "<name>new2.<ext>" ... that no file has and no
// move for the restart names. Nothing is done when a move onto `target`
// already waits with a copy as new as `source` or newer; the installation's
// moves onto `target` of older copies are withdrawn. ERROR_SUCCESS or a
// Windows error (no copy left then).
DWORD ReplaceAtRestart(const std::u16string& source, const std::u16string& target);

// Whether another program's delete or move for the next restart would undo
// `target` as `source` placed it: a delete of it, a move of it away, or a
// move onto it of a file that states no version as high as `source`'s. The
// installation places its copy again after it (ReplaceAtRestart: moves at
// the restart run in their order); the other program's entries stay.
bool OthersUndoAtRestart(const std::u16string& source, const std::u16string& target);

// For a file just put in place at `target` from `source`: withdraws the
// installation's older moves onto it (WithdrawOlder), and where another
// program's entry for the restart would undo it (OthersUndoAtRestart),
// schedules the copy again after that entry (`undone`, with the Windows
// error of the scheduling, ERROR_SUCCESS when it is scheduled; the caller
// says so in the trace log).
struct Kept {
    bool undone = false;
    DWORD error = ERROR_SUCCESS;
};
Kept KeepPlaced(const std::u16string& source, const std::u16string& target);

// The paths the system's list names (sources and targets, in their full
// form): a file no entry names is undone by none.
std::vector<std::u16string> PathsNamedAtRestart();

// Whether a move of the installation's onto `target` waits for the restart.
bool Waits(const std::u16string& target);

// Withdraws the installation's moves onto `target` whose copies are no newer
// than `placed` (the file put in place now), and deletes those copies.
void WithdrawOlder(const std::u16string& target, const std::u16string& placed);

}  // namespace restartmoves
