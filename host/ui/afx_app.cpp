// The application object, the program's start, worker threads and message boxes.
//
// The application's m_lpCmdLine is the process's command line (GetCommandLineW)
// after the program's name.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/kernel/process.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/backend.h"
#include "host/ui/internal.h"
#include "host/ui/ui.h"

namespace {

// The first CWinApp constructed becomes the application. AfxGetApp, AfxGetMainWnd and
// RunApplication read it, and a destructor clears it only while it still points at that object.
CWinApp* g_app = nullptr;
// Resource module set by AfxSetResourceHandle. While it is null, AfxGetResourceHandle falls back
// to the instance handle.
HINSTANCE g_resource = nullptr;
// Holds the text that m_pszAppName points at when the constructor is given a name, so the pointer
// does not depend on the caller's string.
std::u16string g_appName;
// The executable's file name without folder or extension. It is filled on the first AfxGetAppName
// call that finds no application name, and RunApplication exposes it as m_pszExeName.
std::u16string g_exeName;

// Turns a dialog answer into a name for the journal. Values 0 through 11 index the table (6 gives
// "YES"); anything else, such as -1 or 42, is written as its number.
std::string AnswerText(int answer) {
    static const char* names[] = {"none", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", "CLOSE", "HELP", "TRYAGAIN", "CONTINUE"};
    return answer >= 0 && answer <= 11 ? names[answer] : std::to_string(answer);
}

// Shows a box through the backend and journals it (kind "messagebox").
int ShowMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, UINT resourceId) {
    std::u16string t = text ? text : u"";
    // A null caption shows as "Error".
    std::u16string c = caption ? caption : u"Error";
    // The owner takes no input while the box is open, as Windows keeps it.
    const bool disableOwner = owner != nullptr && IsWindow(owner) && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    int answer = host::ui::CurrentBackend().MessageBox(owner, t, c, style, resourceId);
    // The owner is re-enabled only if this call disabled it, so an owner that was already disabled
    // stays disabled after the box closes.
    if (disableOwner) EnableWindow(owner, TRUE);
    char styleHex[16];
    // The style is written as eight hex digits; for example, MB_YESNO (4) becomes "0x00000004".
    snprintf(styleHex, sizeof styleHex, "0x%08X", style);
    std::string entry = "owner=" + host::ui::Hex(reinterpret_cast<ULONG_PTR>(owner)) + " title=" + host::ui::Quote(c) +
                        " text=" + host::ui::Quote(t) + " style=" + styleHex + " answer=" + std::to_string(answer) + " (" +
                        AnswerText(answer) + ")";
    // Only boxes that carry a string-table id add it to the entry. Text-only boxes pass 0 and
    // leave it out.
    if (resourceId) entry += " id=" + std::to_string(resourceId);
    host::Journal("messagebox", entry);
    return answer;
}

}  // namespace

// Boxes raised through the Win32 entry point never carry a resource id.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) { return ShowMessageBox(owner, text, caption, type, 0); }

// ---- threads --------------------------------------------------------------------------------------

struct CWinThread::State : host::KernelObject {
    // Registered as a thread kernel object so its handle can be waited on. It counts as signaled
    // once the worker has set finished.
    State() : host::KernelObject(host::ObjectKind::Thread) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled(bool) override {
        std::lock_guard<std::mutex> guard(lock);
        return finished;
    }
    std::mutex lock;
    std::condition_variable cv;
    // Set at creation from CREATE_SUSPENDED. The worker waits on cv until ResumeThread clears it.
    bool suspended = false;
    bool finished = false;
    // Stays zero until the worker stores its id. AfxBeginThread does not return until it is
    // nonzero.
    DWORD threadId = 0;
    DWORD exitCode = 259;  // STILL_ACTIVE
};

CWinThread::~CWinThread() {
    // Only the handle is closed here. The State it refers to is also held by the worker's lambda,
    // so it outlives this object while the worker runs.
    if (m_hThread) CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() {
    // A thread object that AfxBeginThread never started has no state, and the call reports failure
    // as (DWORD)-1.
    if (!m_pState) return static_cast<DWORD>(-1);
    std::lock_guard<std::mutex> guard(m_pState->lock);
    // There is only one level of suspension. The previous count is 1 if the thread was suspended
    // and 0 otherwise, so a second call returns 0.
    DWORD previous = m_pState->suspended ? 1 : 0;
    m_pState->suspended = false;
    m_pState->cv.notify_all();
    return previous;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    // The message is offered to its target window and then to each ancestor, stopping at the first
    // that handles it. The walk ends at the first window without WS_CHILD, so the owner of a
    // top-level window is never asked.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h))
            if (w->PreTranslateMessage(msg)) return TRUE;
        if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

int CWinThread::Run() {
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on error, and either one ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return ExitInstance();
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD createFlags, LPSECURITY_ATTRIBUTES) {
    // A null procedure throws before anything is allocated.
    if (!proc) AfxThrowInvalidArgException();
    auto* thread = new CWinThread;
    auto state = std::make_shared<CWinThread::State>();
    state->suspended = (createFlags & CREATE_SUSPENDED) != 0;
    thread->m_pState = state;
    // The handle is registered before the worker starts, so it can be waited on at once. It
    // becomes signaled only after finished is set.
    thread->m_hThread = host::AddHandle(state);
    std::thread([thread, state, proc, param] {
        {
            // The id is stored under the lock that the creator's wait uses, so the notify cannot
            // be missed.
            std::unique_lock<std::mutex> lock(state->lock);
            state->threadId = host::ui::ThreadId();
            state->cv.notify_all();
            // A thread created suspended parks here until the notify from ResumeThread.
            state->cv.wait(lock, [&] { return !state->suspended; });
        }
        // The procedure runs without the lock held, so ResumeThread and waits on the handle do not
        // block behind it.
        UINT code = proc(param);
        // m_bAutoDelete is read when the thread ends, so a creator that started it
        // suspended may clear it before ResumeThread.
        bool autoDelete = thread->m_bAutoDelete != FALSE;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            // finished and exitCode change together under the lock, so a waiter that sees the
            // handle signaled also reads the final code.
            state->finished = true;
            state->exitCode = code;
        }
        if (autoDelete) delete thread;
        host::ui::WakeAll();
    }).detach();
    std::unique_lock<std::mutex> lock(state->lock);
    // The creator returns only after the worker has published its id, which is then copied into
    // m_nThreadID.
    state->cv.wait(lock, [&] { return state->threadId != 0; });
    thread->m_nThreadID = state->threadId;
    return thread;
}

// ---- the application ----------------------------------------------------------------------------------

CWinApp::CWinApp(LPCWSTR appName) {
    // Only the first application object becomes the global one; a later one is not returned by
    // AfxGetApp.
    if (!g_app) g_app = this;
    if (appName) {
        g_appName = appName;
        m_pszAppName = g_appName.c_str();
    }
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
    // Without a main window there is nothing to wait for (a dialog-based program).
    if (!m_pMainWnd) return ExitInstance();
    return CWinThread::Run();
}

int CWinApp::DoMessageBox(LPCWSTR prompt, UINT type, UINT promptId) {
    // The box is owned by the active window, or else by the main window, or else by no window.
    HWND owner = ::GetActiveWindow();
    if (!owner && m_pMainWnd) owner = m_pMainWnd->m_hWnd;
    return ShowMessageBox(owner, prompt, AfxGetAppName(), type, promptId);
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
// Until RunApplication fills m_hInstance, the process module's handle is returned.
HINSTANCE AfxGetInstanceHandle() { return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleW(nullptr); }
HINSTANCE AfxGetResourceHandle() { return g_resource ? g_resource : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE instance) { g_resource = instance; }

LPCWSTR AfxGetAppName() {
    if (g_app && g_app->m_pszAppName) return g_app->m_pszAppName;
    if (g_exeName.empty()) {
        WCHAR path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::u16string p(path, n);
        // For example, "C:\\apps\\Tool.v2.exe" loses its folder here, and only the last extension
        // is cut below, giving "Tool.v2". A name such as ".exe" keeps its dot, because a dot at
        // position 0 is not cut.
        size_t cut = p.find_last_of(u"\\/");
        g_exeName = cut == std::u16string::npos ? p : p.substr(cut + 1);
        size_t dot = g_exeName.find_last_of(u'.');
        if (dot != std::u16string::npos && dot > 0) g_exeName.resize(dot);
    }
    return g_exeName.c_str();
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    if (g_app) return g_app->DoMessageBox(text, type, 0);
    // Without an application object, the box is captioned with the executable's name and owned by
    // the active window.
    return ShowMessageBox(::GetActiveWindow(), text, AfxGetAppName(), type, 0);
}

int AfxMessageBox(UINT promptId, UINT type, UINT) {
    LPCWSTR text = nullptr;
    // A buffer length of 0 makes LoadStringW store a read-only pointer into the resource in text.
    // That text is not null-terminated, so exactly n characters are copied.
    int n = LoadStringW(AfxGetResourceHandle(), promptId, reinterpret_cast<LPWSTR>(&text), 0);
    // A missing string gives an empty prompt, but promptId still reaches the journal.
    std::u16string prompt = n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : u"";
    if (g_app) return g_app->DoMessageBox(prompt.c_str(), type, promptId);
    return ShowMessageBox(::GetActiveWindow(), prompt.c_str(), AfxGetAppName(), type, promptId);
}

namespace host::ui {

// What follows the program's name in a command line: the name is one quoted
// text or runs to the first blank, as Windows reads it.
LPWSTR AfterProgramName(LPWSTR line) {
    // For example, "\"C:\\My App\\a.exe\"  -x y" yields "-x y". An unclosed quote runs to the end
    // of the line and yields an empty tail.
    if (*line == u'"') {
        ++line;
        while (*line && *line != u'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != u' ' && *line != u'\t') ++line;
    }
    while (*line == u' ' || *line == u'\t') ++line;
    return line;
}

int RunApplication(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "no application object (a global CWinApp)\n");
        return 1;
    }
    // A machine that cannot be used ends the program here, with its reason on
    // stderr: nothing of the program could be shown or written.
    const char* program = argc > 0 && argv[0] ? argv[0] : "program";
    try {
        host::Machine::Current();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    app->m_hInstance = GetModuleHandleW(nullptr);
    app->m_nThreadID = ThreadId();
    app->m_lpCmdLine = AfterProgramName(GetCommandLineW());
    // Called only to fill g_exeName. When the application already has a name, g_exeName stays
    // empty and m_pszExeName is set to null.
    AfxGetAppName();
    app->m_pszExeName = g_exeName.empty() ? nullptr : g_exeName.c_str();

    int code;
    try {
        // InitInstance runs only if InitApplication succeeded. On either failure, a main window
        // that still exists is destroyed before ExitInstance supplies the exit code.
        if (!app->InitApplication() || !app->InitInstance()) {
            if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd)) app->m_pMainWnd->DestroyWindow();
            code = app->ExitInstance();
        } else {
            code = app->Run();
        }
    } catch (CException* e) {
        WCHAR message[256];
        e->GetErrorMessage(message, 256);
        std::fprintf(stderr, "unhandled framework exception: %s\n", U8(message).c_str());
        // Framework exceptions arrive as pointers owned by the catcher. Delete releases this one
        // after its message is printed, and 255 marks the failure.
        e->Delete();
        return 255;
    } catch (const std::exception& e) {
        // The machine failed under the program (its state.db became unusable):
        // said on stderr, never a crash.
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 255;
    }
    // After a normal end, any steps of the UI script that were not used are passed to Fail as one
    // list separated by "; ", before the exit code is returned.
    auto unused = UnusedSteps();
    if (!unused.empty()) {
        std::string list;
        for (const auto& s : unused) list += (list.empty() ? "" : "; ") + s;
        Fail("the program ended before the UI script did; unused steps: " + list);
    }
    return code;
}

}  // namespace host::ui
