// The window backend (HOST_UI=window): real windows with FLTK for people. It
// is the module host_window, which the host loads on first use; a program that
// calls the functions below for its tests links the module.
//
// One thread of its own owns the display and every widget. A modal dialog's
// thread hands it a picture of the dialog (each control's place and what it
// shows) whenever its loop is idle and something changed; the person's clicks
// and keys come back as actions that the dialog's thread carries out through
// the controls' own messages when its loop is idle. The framework's windows
// and queues stay the one truth: the widgets only show them.
//
// HOST_UI_SCRIPT set as well: the script answers (as on the script backend,
// with the same journal) and the windows show what it does. HOST_UI_SHOTS=DIR:
// a PNG of every dialog and message box as it is shown, named
// "NN-dialog-TEMPLATE.png" or "NN-box.png" (NN counts on from the files there).
// Without a display the script backend takes over when a script is set;
// otherwise the first dialog or box ends the run with one line saying so.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"

namespace host::ui::window {

// True when a display can be opened (DISPLAY names a running X server).
bool DisplayAvailable();

// Where a tree's rows are in its widget (pixels from its top left corner):
// each row kTreeRow high, the first at 2. An item's level is its depth, plus
// one with TVS_LINESATROOT: its button (with TVS_HASBUTTONS, on an item that
// has children or is marked as having some) fills the column from
// 4 + (level - 1) * kTreeIndent, and its check box (TVS_CHECKBOXES) or text
// begins at 4 + level * kTreeIndent.
constexpr int kTreeRow = 17, kTreeIndent = 16;

// ---- for tests: the widgets of a shown dialog, as a person sees and uses them ----
struct WidgetBox {
    HWND control = nullptr;
    int id = 0;
    std::string className;
    int x = 0, y = 0, w = 0, h = 0;  // in the dialog window
    bool visible = false;
    bool enabled = false;  // drawn as enabled: a click or Enter would reach it
    std::string label;  // the text the widget shows (UTF-8, '&' markers kept; an edit's: what is typed in it)
    // Edits: the text selected, from and to (UTF-16 units; equal: the caret, nothing selected).
    int selectionFrom = 0, selectionTo = 0;
    // Lists: their scroll bars, the first row shown, how many rows show whole
    // and the row shown chosen (-1: none), which the keys move on from.
    bool verticalBar = false, horizontalBar = false;
    int firstRow = 0, rows = 0, chosenRow = -1;
    std::vector<std::string> rowTexts;  // lists and trees: the rows shown, from the first
};
// The dialog window showing `dialog` (a modal dialog that is shown), its size and widgets.
bool Widgets(HWND dialog, int& width, int& height, std::vector<WidgetBox>& out);
// A left click in the middle of a control's widget (or at x, y in it); with
// Ctrl held, or the second click of a double click.
bool Click(HWND control, int x = -1, int y = -1, bool ctrl = false, bool second = false);
// A key pressed in the dialog's window: an FLTK key code (FL_Tab, FL_Enter,
// FL_Escape ...) or a character; with Alt for mnemonics.
bool Key(HWND dialog, int key, bool alt = false, bool shift = false);
// Text typed into the focused widget.
bool Type(HWND dialog, const std::string& utf8);
// The control whose widget has the keyboard focus (null: none).
HWND Focused(HWND dialog);
// How wide a text (UTF-8) is and how high a line is in the font the windows
// draw with, as FLTK measures them (starts the display).
int ScreenTextWidth(const std::string& utf8);
int ScreenLineHeight();
// A PNG of what the dialog window shows now (with its title bar). False if it is not shown.
bool Shot(HWND dialog, const std::string& pngPath);
// A rectangle on the screen (pixels).
struct Place {
    int x = 0, y = 0, w = 0, h = 0;
};
// Where the dialog's window is on the screen (its inside, without the title
// bar), and the X window that shows it (0 when it is not shown).
bool WindowPlace(HWND dialog, Place& out);
unsigned long ScreenWindow(HWND dialog);
// The message box on the screen; false when none is shown.
struct BoxView {
    std::string text;
    Place place;
    struct Button {
        std::string label;  // without '&'
        Place place;
        bool isDefault = false, focused = false;
    };
    std::vector<Button> buttons;  // left to right
};
bool ShownBox(BoxView& out);

}  // namespace host::ui::window
