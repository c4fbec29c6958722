// The UI area's host-side interface: what other areas, programs and tests use
// beyond the Windows functions (winuser.h, commctrl.h) and the framework (afxwin.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/base/types.h"

namespace host::ui {

// True when the calling thread has a message to handle now: a posted or sent
// message, a quit request or a due timer. MsgWaitForMultipleObjects asks this.
bool CurrentThreadHasInput();

// ---- windows of other programs ----------------------------------------------------
// Adds a window of another program to the machine (`machine window add`); it
// stays until it is closed (WM_CLOSE), removed or the machine reboots.
HWND AddForeignWindow(const std::string& className, const std::string& title);
bool RemoveForeignWindow(HWND hwnd);
// Forgets every window of other programs (a reboot does this).
void ForgetForeignWindows();

// ---- the backend ---------------------------------------------------------------------
// HOST_UI chooses the backend: "script" (the default) or "window" (real windows).
// The script backend reads the UI script named by HOST_UI_SCRIPT (format in
// script.cpp). A step that does not match what is shown, a box or dialog the
// script does not expect, or a run without a script that shows one, is a
// failure: by default the error goes to stderr and the journal and the process
// ends with kScriptFailureExitCode. Tests install their own handler; after it
// returns, the dialog ends with -1 and the message box returns 0.
constexpr int kScriptFailureExitCode = 86;
using FailureHandler = std::function<void(const std::string& error)>;
void SetFailureHandler(FailureHandler handler);  // empty restores the default
// True once the display of the real windows went away (the X server ended, a
// remote session dropped): from then on each dialog ends as the person's
// Cancel would (the default button where there is none: the end pages), and
// a message box gets the answer the program set for it (below), else the
// answer that changes nothing (Cancel, else No, else Abort), never its
// default button; the program ends its run and says why.
bool DisplayLost();
// The answer that a message box this thread shows gets when nobody can
// answer it (the display went away), while this object lives: the program
// sets it per question, as it knows what each answer does. 0 leaves the box
// unanswered: MessageBox then returns 0, as Windows does when it cannot show
// a box. Without one the box gets the answer that changes nothing by its
// buttons (Cancel, else No, else Abort).
class ScopedAnswerWithoutPerson {
public:
    explicit ScopedAnswerWithoutPerson(int answer);
    ~ScopedAnswerWithoutPerson();
    ScopedAnswerWithoutPerson(const ScopedAnswerWithoutPerson&) = delete;
    ScopedAnswerWithoutPerson& operator=(const ScopedAnswerWithoutPerson&) = delete;
    // The answer set on this thread, or -1 when none is.
    static int Current();

private:
    int outer_;
};
// Replaces the UI script (tests); `name` appears in errors. Empty text: no script.
void UseScript(const std::string& text, const std::string& name = "script");
// Drops the loaded script so the next use reads HOST_UI_SCRIPT again.
void ResetScript();
// The steps not yet used, as "line N: step" (the catch-alls are not counted).
std::vector<std::string> UnusedSteps();

// ---- the port monitors' own windows -------------------------------------------------
// The add-port window of the Local Port monitor (the port's name) or of the
// Standard TCP/IP Port monitor (`tcp`: the printer's address and the port's
// name), run modally over `owner` for a person at real windows (HOST_UI=window
// without a UI script). The answer is the text a scripted answer gives
// (`machine spooler inject addport`): "port:NAME", for TCP/IP
// "port:NAME,ADDRESS", or "cancel"; "" when there is no person to ask.
std::string AskPortMonitor(HWND owner, bool tcp);

// ---- programs -------------------------------------------------------------------------
// The framework's program start: sets up the application object, runs its
// InitInstance and, when that fails, ExitInstance (else Run), and returns the
// exit code. Unused script steps at the end are a failure.
int RunApplication(int argc, char** argv);

}  // namespace host::ui
