// Show commands (ShowWindow, STARTUPINFO.wShowWindow, ShellExecute).
#pragma once

// Show command values; aliases share a value, such as SW_NORMAL with SW_SHOWNORMAL and SW_MAXIMIZE
// with SW_SHOWMAXIMIZED.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
              SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
              SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;
