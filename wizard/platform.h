// The few kernel and file calls of the UI controller, kept apart from the
// framework's headers.
#pragma once

#include "host/base/types.h"

namespace wizard {

using ThreadProc = DWORD (*)(LPVOID);
// Starts a thread (default stack, runs at once); null on failure.
HANDLE StartThread(ThreadProc proc, LPVOID parameter);
// Waits for the thread up to `milliseconds` (INFINITE: no limit); true when it has ended.
bool WaitThread(HANDLE thread, DWORD milliseconds);
void CloseThread(HANDLE thread);
// Gives the file plain attributes (archive only) and deletes it.
void DeletePlainFile(LPCWSTR path);

}  // namespace wizard
