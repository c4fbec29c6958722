// The wait for a long step on a worker thread: the busy dialog (template 1028,
// its Cancel button hidden) shows over its owner, which stays disabled, while
// the user-interface thread serves its messages until the worker has ended.
// The printer settings page, the printer-search page's port creation and the
// engine's printer check use it.
#pragma once

#include <atomic>

#include "wizard/busy_dialog.h"

class CWorkerWait {
public:
    // `textId`: the busy dialog's text (59 while printers are checked).
    explicit CWorkerWait(UINT textId = 59);
    ~CWorkerWait();
    CWorkerWait(const CWorkerWait&) = delete;
    CWorkerWait& operator=(const CWorkerWait&) = delete;

    // Opens the busy dialog over `owner` (none: the application's window), once.
    BOOL Show(CWnd* owner);
    // Runs `proc(param)` on a worker thread (started suspended, kept after its
    // end, then resumed) and serves messages until it has ended; the worker
    // leaves its result in what `param` points to. `closeRequest`, when given,
    // is a flag the worker sets to close the busy dialog at once; the wait clears it.
    void Run(AFX_THREADPROC proc, LPVOID param, std::atomic<INT>* closeRequest = nullptr);
    // Destroys the busy dialog when it is open.
    void Close();

    CBusyDialogEx& Dialog() { return dialog_; }
    bool IsOpen() const { return dialog_.m_hWnd != nullptr; }

private:
    UINT textId_;
    CBusyDialogEx dialog_;
};

// The usual case: the busy dialog over `owner` for one worker, closed after it.
void RunWithBusyDialog(AFX_THREADPROC proc, LPVOID param, CWnd* owner, UINT textId = 59,
                       std::atomic<INT>* closeRequest = nullptr);
