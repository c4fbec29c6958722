// A private X server (Xvfb) for the window backend's tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Starts Xvfb once for this process (stopped when the process ends), waits
// until it takes connections, and sets DISPLAY to it. Returns the display
// (":N"), or "" with `why` when Xvfb is missing or ends without a display;
// then, on CI (CI=true, where scripts/deps installs Xvfb), the test has
// failed too, so that a caller's skip is no pass.
std::string StartXvfb(std::string& why);

// A person's click with the X server's own pointer (XTest): moved to (x, y) on
// the screen, the left button pressed and released there, so the click goes to
// whatever window the server shows at that point; `clicks` 2 is a double
// click, both clicks given to the server at once, as quickly as a hand gives
// them; with a key held around it when asked (an X keysym name: "Shift_L",
// "Control_L"). False without XTest.
bool ClickOnScreen(int x, int y, int clicks = 1);
bool ClickOnScreen(int x, int y, const std::string& held);
// A person's key on the X server's own keyboard (XTest): the X window gets the
// keyboard, and the key (an X keysym name: "n", "Down", "Tab" ...) is pressed
// and released there, with Alt (or Shift) held around it when asked. False without XTest.
bool KeyOnScreen(unsigned long window, const std::string& keysym, bool alt = false, bool shift = false);
// Asks an X window to close, as a window manager does for its title bar's close
// button (WM_DELETE_WINDOW).
bool CloseOnScreen(unsigned long window);
// Moves an X window to (x, y) on the screen, as a person dragging its title bar does.
bool MoveOnScreen(unsigned long window, int x, int y);

// The windows of other processes, as a person sees them: the top-level X
// windows the server shows (mapped and viewable), bottom to top; where one's
// inside is on the screen; how many pixels of a rectangle of the screen are
// dark (text, lines); and the end of a window's program, as the server ends a
// client that is killed (for a test that gives up).
std::vector<unsigned long> WindowsOnScreen();
bool PlaceOnScreen(unsigned long window, int& x, int& y, int& w, int& h);
int DarkOnScreen(int x, int y, int w, int h);
bool KillClientOnScreen(unsigned long window);
// Takes a window off the screen and shows it again, as a window manager
// minimizing and restoring it does.
bool HideAndShowOnScreen(unsigned long window);

// When a person at Setup's windows (HOST_UI=window) may press: the window
// backend's line in the journal of the current machine (kind "window") that
// the `count`-th dialog or box whose line goes on with `what`
// ("template=3038", "box") is on the screen, taking keys, with the keyboard
// where the program put it ("... keyboard=3032"). Waits for it (real time, at
// most a minute) and returns it, or "" at once, with a test failure naming
// it, when a line says the window dropped a key or click of the person's
// ("dropped: ..."); "" with a failure when it does not come.
std::string OnScreen(const std::string& what, size_t count = 1);

}  // namespace testsupport
