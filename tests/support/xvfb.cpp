/*
 * Starts one private Xvfb server per process and drives it as a person would. Each screen call
 * opens its own connection to DISPLAY, fakes pointer or key input through XTest or sends or
 * queries window state, calls XSync so the server has acted before the connection closes, and
 * returns. StartXvfb has to run first so that DISPLAY names the server; only its first call starts
 * anything, and later calls repeat that outcome. OnScreen polls the current machine's journal, not
 * the server, for the window backend's own line that a dialog is shown.
 */
#include "tests/support/xvfb.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "host/machine/machine.h"
#include "tests/support/temp_machine.h"

// Last: Xlib's macros (None, Bool ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace testsupport {
namespace {

// Pid of the server Start made, which the atexit handler stops and reaps; 0 while none was
// started.
pid_t g_server = 0;

// A window may go at any moment (another program's, or one the test's own
// program closes): an error about it is no reason to end the test, as
// Xlib's own handler would.
struct IgnoreXErrors {
    // The replacement handler returns 0 for every error, so Xlib neither prints nor exits; the
    // destructor puts back whatever handler was set before, so guards nest like scopes.
    IgnoreXErrors() : before(XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoreXErrors() { XSetErrorHandler(before); }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;
    XErrorHandler before;
};

// Returns ":N" from the number Xvfb writes to the pipe named by -displayfd, or "" with `why` set.
std::string Start(std::string& why) {
    const std::string xvfb = ProgramOnPath("Xvfb");
    if (xvfb.empty()) {
        why = "Xvfb is not installed (Debian's xvfb; scripts/deps installs it): the window backend is not tested";
        return "";
    }
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe for Xvfb";
        return "";
    }
    // A failed fork gives -1: `ended` is then true at once, no read happens, and the call reports
    // "Xvfb ended without a display".
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        // _exit, not exit, so a child whose exec failed runs none of the test program's atexit
        // handlers.
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display's number once it takes connections: that is
    // waited for, however long a loaded machine takes, until the server ends
    // (its end closes the pipe; it is looked for each second besides, in case
    // a program it started keeps the pipe open). No clock decides.
    std::string number;
    bool ended = pid <= 0;
    while (!ended && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        // Wakes at least once a second; a pass with nothing to read checks, without blocking,
        // whether the server has ended.
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            // End of file (the server closed its end of the pipe) or a read error stops the wait.
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        } else if (ready == 0) {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
        }
    }
    close(fds[0]);
    // Only a whole line counts: "1" with no newline before the pipe closed is no display.
    if (number.empty() || number.find('\n') == std::string::npos) {
        // A server still running is killed and reaped, so no zombie stays behind.
        if (pid > 0 && !ended) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        why = "Xvfb ended without a display";
        return "";
    }
    g_server = pid;
    // The lambda captures nothing, so it converts to the plain function pointer atexit takes.
    std::atexit([] {
        if (g_server > 0) {
            kill(g_server, SIGTERM);
            waitpid(g_server, nullptr, 0);
        }
    });
    // Xvfb writing "3\n" gives ":3".
    return ":" + number.substr(0, number.find('\n'));
}

}  // namespace

// The mutex makes concurrent first calls start a single server; `tried` makes a failure final too,
// so later calls return the same `why` without trying again.
std::string StartXvfb(std::string& why) {
    static std::mutex lock;
    static std::string display, failure;
    static bool tried = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!tried) {
        tried = true;
        display = Start(failure);
    }
    why = failure;
    // DISPLAY is set again on each call, so a test that changed it gets the server back.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // CI installs Xvfb (scripts/deps): there a window test that cannot have
    // its display fails, whatever its caller does next (a fatal failure: the
    // test's body does not run after its SetUp, and a skip after a failure
    // is a failure); elsewhere the caller may skip.
    const char* ci = std::getenv("CI");
    // FAIL() returns from the function it sits in, which must return void: the lambda called at
    // once gives it one, and StartXvfb still returns "" to its caller.
    if (display.empty() && ci != nullptr && std::string(ci) == "true") [&] { FAIL() << why << " (on CI)"; }();
    return display;
}

namespace {
bool Click(int x, int y, int clicks, const std::string& held) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    // A `held` name that maps to no key gives keycode 0, which makes `ok` false, so nothing is
    // sent at all.
    const KeyCode heldKey = held.empty() ? 0 : XKeysymToKeycode(display, XStringToKeysym(held.c_str()));
    const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor) && (held.empty() || heldKey != 0);
    if (ok) {
        // Screen -1 moves the pointer on its current screen, the only one this server has.
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        if (heldKey) XTestFakeKeyEvent(display, heldKey, True, CurrentTime);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        }
        if (heldKey) XTestFakeKeyEvent(display, heldKey, False, CurrentTime);
        // Waits until the server has taken the events, so closing the connection right after loses
        // none.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return ok;
}
}  // namespace

bool ClickOnScreen(int x, int y, int clicks) { return Click(x, y, clicks, ""); }
bool ClickOnScreen(int x, int y, const std::string& held) { return Click(x, y, 1, held); }

bool KeyOnScreen(unsigned long window, const std::string& keysym, bool alt, bool shift) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
    const KeyCode altKey = XKeysymToKeycode(display, XK_Alt_L), shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    // Alt's and Shift's keycodes are required even when neither is asked for.
    const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor) && key != 0 && altKey != 0 && shiftKey != 0;
    if (ok) {
        IgnoreXErrors ignore;
        // Focus first, so the key goes to `window` rather than to whatever the pointer is over;
        // modifiers are released in the reverse order of their presses.
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        if (alt) XTestFakeKeyEvent(display, altKey, True, CurrentTime);
        if (shift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
        if (alt) XTestFakeKeyEvent(display, altKey, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return ok;
}

bool CloseOnScreen(unsigned long window) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    IgnoreXErrors ignore;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // NoEventMask delivers the message to the client that made the window; the result says the
    // event was sent, not that the window closed.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

bool MoveOnScreen(unsigned long window, int x, int y) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XMoveWindow(display, window, x, y);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

std::vector<unsigned long> WindowsOnScreen() {
    std::vector<unsigned long> out;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    IgnoreXErrors ignore;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the root's children bottom to top; InputOnly windows and unmapped ones are
    // left out.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.c_class == InputOutput)
                out.push_back(children[i]);
        }
        if (children) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return out;
}

bool PlaceOnScreen(unsigned long window, int& x, int& y, int& w, int& h) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    IgnoreXErrors ignore;
    XWindowAttributes attributes{};
    Window child = 0;
    const bool ok = XGetWindowAttributes(display, window, &attributes) &&
                    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // w and h are written even when `ok` is false.
    w = attributes.width;
    h = attributes.height;
    XSync(display, False);
    XCloseDisplay(display);
    return ok;
}

// Counts pixels whose red, green and blue add up to less than 200, reading them as 8 bits each at
// bits 16, 8 and 0 of the server's 24-bit screen: 0x404040 sums to 192 and is dark, 0x505050 sums
// to 240 and is not. Returns -1 when no image can be taken.
int DarkOnScreen(int x, int y, int w, int h) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    int dark = -1;
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), AllPlanes, ZPixmap)) {
        dark = 0;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                const unsigned long pixel = XGetPixel(image, xx, yy);
                if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 200) ++dark;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return dark;
}

bool KillClientOnScreen(unsigned long window) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    IgnoreXErrors ignore;
    // The server ends the connection of the client that created `window`.
    XKillClient(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool HideAndShowOnScreen(unsigned long window) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    IgnoreXErrors ignore;
    // Both requests go out together and XSync waits for them, so the window is mapped again when
    // this returns.
    XUnmapWindow(display, window);
    XMapWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

std::string OnScreen(const std::string& what, size_t count) {
    // The trailing space keeps "template=30" from matching a line about "template=3038".
    const std::string shown = "on the screen: " + what + " ";
    std::int64_t read = 0;
    size_t seen = 0;
    // 6001 passes with 10 ms of sleep each: about a minute of sleeping, plus the time spent
    // reading.
    for (int waited = 0; waited <= 60000; waited += 10) {
        for (const host::JournalEntry& e : host::ReadJournal(read)) {
            // The next ReadJournal call starts from the id of the last entry seen, and `seen`
            // counts matching lines from the start of the journal, so count 2 is the second such
            // window since the machine was made.
            read = e.id;
            if (e.kind != "window") continue;
            // A dropped key or click fails the test at once, whichever window the caller waits
            // for.
            if (e.text.rfind("dropped: ", 0) == 0) {
                ADD_FAILURE() << "the window " << e.text;
                return "";
            }
            if (e.text.rfind(shown, 0) == 0 && ++seen == count) return e.text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "not on the screen: " << what << " (showing " << count << ")";
    return "";
}

}  // namespace testsupport
