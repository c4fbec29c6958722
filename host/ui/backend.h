// The line between the framework (windows and controls that hold their state)
// and a backend that shows them and feeds the person's actions. The framework
// calls these hooks from the thread that runs the dialog or shows the box; a
// backend acts on controls only through window messages on that thread.
//
// Backends: "script" (script.cpp: a UI script answers; headless) and "window"
// (window_backend.cpp: real windows with FLTK, for people; with a UI script it
// shows the windows the script drives; a module of its own, loaded on first
// use). HOST_UI chooses; "script" is the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/types.h"
#include "host/ui/commctrl.h"

namespace host::ui {

class Backend {
public:
    virtual ~Backend() = default;

    // A modal dialog was created and initialised and is now shown. False: the
    // run has failed (the dialog ends with -1).
    virtual bool DialogShown(HWND dialog) = 0;

    // The dialog's modal loop has no message to handle. `idleMs` is how long
    // (virtual ms) the loop has had nothing to do.
    struct Idle {
        enum What { Acted, Wait, Failed } what;
        std::uint64_t waitMs;  // for Wait: the longest the loop may sleep
    };
    virtual Idle DialogIdle(HWND dialog, std::uint64_t idleMs) = 0;

    virtual void DialogEnded(HWND dialog) = 0;

    // A message box: the button pressed (IDOK ...), or 0 when the run failed.
    // `resourceId` is the message's string number when it is known (0 if not).
    virtual int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style,
                           UINT resourceId) = 0;
    // A modeless dialog (made with CDialog::Create) was shown, or hidden or
    // destroyed; no modal loop runs for it: its thread's own pump (PeekMessageW,
    // GetMessageW) hands the backend the moments it has no message, as Windows
    // paints such a dialog when its thread's queue is empty. The script backend
    // leaves them be. ModelessIdle answers the longest (virtual ms) the pump
    // may then sleep before calling again.
    virtual void ModelessShown(HWND) {}
    virtual void ModelessHidden(HWND) {}
    virtual std::uint64_t ModelessIdle(HWND) { return UINT64_MAX; }
    // The same moments for each modal dialog whose loop runs on the pumping
    // thread, the pump being its own loop or one inside it (a wait for a
    // worker, a message box, another dialog): a dialog disabled meanwhile is
    // shown so, and what the person does to it is dropped, as Windows drops
    // input to a disabled window. Answers the longest (virtual ms) the pump may wait.
    virtual std::uint64_t DialogPumped(HWND) { return UINT64_MAX; }
};

// The backend HOST_UI chose (made on first use).
Backend& CurrentBackend();
// The script backend (also behind the window backend when a UI script is set).
Backend& ScriptBackendInstance();
// True when a UI script is set (HOST_UI_SCRIPT or UseScript), or one that cannot be read.
bool HasScript();

// What a person does to a control, as Windows' controls take it; run on the
// control's thread. Each returns "" or why it cannot be done (" is not a
// button" ...), to follow a description of the control.
std::string PressButton(HWND control);                      // a click on a button
std::string TypeText(HWND control, std::u16string text);    // an edit's new text (its limit applies)
std::string SetChecked(HWND control, bool on);              // a check box or radio button
std::string CheckItem(HWND control, size_t index, bool on); // a list view's or tree's item check box
std::string SelectItem(HWND control, size_t index);         // an item of a list, combo, list view, tree or tab
// Several items of a list box with multiple selection (a click on the first,
// Ctrl+click on the others); one item for the other kinds.
std::string SelectItems(HWND control, const std::vector<size_t>& indexes);
std::string ToggleItem(HWND control, size_t index);         // Ctrl+click on a list box item
// Shift+click or a Shift+arrow in a list box of extended selection: the items
// from `anchor` to `index` chosen and no others, the focus on `index`; in
// any other list the item alone, as a click.
std::string SelectRange(HWND control, size_t anchor, size_t index);
std::string ActivateItem(HWND control, size_t index);       // a double click on a list box, list view or tree item
std::string ExpandItem(HWND control, size_t index);         // a click on a closed tree item's button (it opens)
std::string CollapseItem(HWND control, size_t index);       // a click on an open tree item's button (it closes)
// A tree's items in the order its Items() lists them (depth first).
std::vector<HTREEITEM> TreeOrder(HWND tree);

// Reports a failure of the run (see SetFailureHandler in ui.h).
void Fail(const std::string& error);
// The display the windows were shown on went away (see DisplayLost in ui.h).
void NoteDisplayLost();

// Journals a shown dialog (kind "dialog"): template id, title and controls.
void JournalDialog(HWND dialog);
// A control as the journal and errors show it: id, class, text and state.
std::string DescribeControl(HWND control);
// "dialog 1003 "Title"" for errors.
std::string DescribeDialog(HWND dialog);
// Window text without the '&' mnemonic markers ("&&" is one '&').
std::u16string PlainText(std::u16string_view text);
// A control text's mnemonic: the character after its first single '&', in
// upper case (0 without one), and where that character stands in PlainText.
char16_t MnemonicOf(std::u16string_view text);
size_t MnemonicAt(std::u16string_view text);

}  // namespace host::ui
