// A private X server (Xvfb) for the window backend's tests.
#pragma once

#include <string>

namespace testsupport {

// Starts Xvfb once for this process (stopped when the process ends) and sets
// DISPLAY to it. Returns the display (":N"), or "" with `why` when Xvfb is
// missing or does not start.
std::string StartXvfb(std::string& why);

// A person's click with the X server's own pointer (XTest): moved to (x, y) on
// the screen, the left button pressed and released there, so the click goes to
// whatever window the server shows at that point. False without XTest.
bool ClickOnScreen(int x, int y);
// A person's key on the X server's own keyboard (XTest): the X window gets the
// keyboard, and the key (an X keysym name: "n", "Down", "Tab" ...) is pressed
// and released there, with Alt held around it when asked. False without XTest.
bool KeyOnScreen(unsigned long window, const std::string& keysym, bool alt = false);
// Moves an X window to (x, y) on the screen, as a person dragging its title bar does.
bool MoveOnScreen(unsigned long window, int x, int y);

}  // namespace testsupport
