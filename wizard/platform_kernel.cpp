/*
 * Thin wrappers over the kernel's thread calls: start with default stack and no thread id, wait,
 * close.
 */
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/kernel/sync.h"
#include "wizard/platform.h"

namespace wizard {

HANDLE StartThread(ThreadProc proc, LPVOID parameter) {
    return CreateThread(nullptr, 0, proc, parameter, 0, nullptr);
}

bool WaitThread(HANDLE thread, DWORD milliseconds) {
    // Any wait result other than a timeout counts as ended.
    return WaitForSingleObject(thread, milliseconds) != WAIT_TIMEOUT;
}

void CloseThread(HANDLE thread) { CloseHandle(thread); }

}  // namespace wizard
