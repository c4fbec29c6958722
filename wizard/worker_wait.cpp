/*
 * Runs a worker thread while the calling thread pumps messages and the busy dialog shows with its
 * Cancel button hidden. Show opens the dialog, Run polls the worker's handle, closing the dialog
 * early when the worker sets the close flag, and RunWithBusyDialog chains Show, Run and Close.
 */
#include "wizard/worker_wait.h"

#include <thread>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/kernel/sync.h"

CWorkerWait::CWorkerWait(UINT textId) : textId_(textId) {}

CWorkerWait::~CWorkerWait() { Close(); }

BOOL CWorkerWait::Show(CWnd* owner) {
    // A second Show leaves the open dialog unchanged.
    if (IsOpen()) return TRUE;
    WCHAR text[512] = {};
    LoadStringW(AfxGetResourceHandle(), textId_, text, 512);
    dialog_.m_message = text;
    if (!dialog_.Create(owner)) return FALSE;
    if (CWnd* cancel = dialog_.GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
    dialog_.ShowWindow(SW_SHOW);
    return TRUE;
}

void CWorkerWait::Run(AFX_THREADPROC proc, LPVOID param, std::atomic<INT>* closeRequest) {
    // Started suspended so that auto-delete is switched off before the thread can end and free
    // itself.
    CWinThread* thread = AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    // Kept after its end, so that its handle stays valid for the waits.
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    while (WaitForSingleObject(thread->m_hThread, 0) == WAIT_TIMEOUT) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            std::this_thread::yield();
        }
        if (closeRequest != nullptr && closeRequest->exchange(0) != 0) Close();
    }
    // A request made just before the worker ended is still honoured here.
    if (closeRequest != nullptr && closeRequest->exchange(0) != 0) Close();
    // With auto-delete off, the wait owns the thread object.
    delete thread;
}

void CWorkerWait::Close() {
    if (IsOpen()) dialog_.DestroyWindow();
}

void RunWithBusyDialog(AFX_THREADPROC proc, LPVOID param, CWnd* owner, UINT textId, std::atomic<INT>* closeRequest) {
    CWorkerWait wait(textId);
    wait.Show(owner);
    wait.Run(proc, param, closeRequest);
    wait.Close();
}
