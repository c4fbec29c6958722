// A private X server (Xvfb) for the window backend's tests.
#pragma once

#include <string>

namespace testsupport {

// Starts Xvfb once for this process (stopped when the process ends) and sets
// DISPLAY to it. Returns the display (":N"), or "" with `why` when Xvfb is
// missing or does not start.
std::string StartXvfb(std::string& why);

}  // namespace testsupport
