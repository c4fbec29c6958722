// The window backend: the framework's dialogs and message boxes as FLTK windows
// (see window_backend.h for how the threads share the work).
#include "host/ui/window_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <png.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "host/base/clock.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/ui/backend.h"
#include "host/ui/dialog_font.h"
#include "host/ui/ui.h"
#include "host/ui/internal.h"
#include "host/ui/resources.h"
#include "host/ui/wingdi.h"

namespace host::ui {

namespace {

// ---- what a dialog shows, taken on its thread ------------------------------------------------

struct ControlSnap {
    HWND hwnd = nullptr;
    int id = 0;
    std::u16string cls, text;
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool visible = false, enabled = false;
    ControlView view;
    Pixels painted;  // what the control's own paint handler drew, if it paints itself
    bool operator==(const ControlSnap&) const = default;
};

struct DialogSnap {
    HWND hwnd = nullptr;
    int templateId = 0;
    std::u16string title;
    int x = 0, y = 0, w = 0, h = 0;  // on the screen
    bool enabled = true;
    std::vector<ControlSnap> controls;
    // The control the program gave the keyboard (null: none), and how many
    // times it has moved it: a move the window follows.
    HWND focus = nullptr;
    unsigned focusMoves = 0;
    bool operator==(const DialogSnap&) const = default;
};

DialogSnap Snapshot(HWND dialog) {
    DialogSnap s;
    s.hwnd = dialog;
    auto d = Local(dialog);
    if (!d) return s;
    {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        s.templateId = d->templateId;
        s.title = d->text;
        s.x = d->rect.left;
        s.y = d->rect.top;
        s.w = d->rect.right - d->rect.left;
        s.h = d->rect.bottom - d->rect.top;
        s.enabled = !(d->style & WS_DISABLED);
    }
    for (HWND c : ChildrenOf(dialog)) {
        auto w = Local(c);
        if (!w) continue;
        ControlSnap cs;
        {
            std::lock_guard<std::recursive_mutex> guard(TableLock());
            cs.hwnd = c;
            cs.id = w->id;
            cs.cls = w->className;
            cs.text = w->text;
            cs.style = w->style;
            cs.exStyle = w->exStyle;
            cs.x = w->rect.left;
            cs.y = w->rect.top;
            cs.w = w->rect.right - w->rect.left;
            cs.h = w->rect.bottom - w->rect.top;
            cs.visible = (w->style & WS_VISIBLE) != 0;
            cs.enabled = !(w->style & WS_DISABLED);
        }
        if (w->control) w->control->Fill(cs.view);  // the control's state is its thread's, and this is it
        if (cs.visible) {
            UpdateWindow(c);  // a control that asked to be painted again is painted now, as the screen would
            cs.painted = OwnPaintedPixels(c);
        }
        s.controls.push_back(std::move(cs));
    }
    return s;
}

// ---- what the person does, carried out on the dialog's thread -------------------------------------

struct Action {
    enum Kind { Press, Type, Check, CheckItem, Select, Toggle, Range, Activate, Expand, Collapse, Key, Mnemonic, Focus, Close };
    explicit Action(Kind k = Press, HWND c = nullptr, size_t i = 0, bool o = false, std::u16string t = {}, UINT vk = 0)
        : kind(k), control(c), index(i), on(o), text(std::move(t)), key(vk) {}
    Kind kind;
    HWND control;
    size_t index;
    bool on;
    std::u16string text;  // Type: the edit's text; Mnemonic: the key as the person pressed it ("Alt+N")
    UINT key;             // Key: the virtual key; Mnemonic: the letter
    HTREEITEM item = nullptr;  // a tree's item, in place of `index` (its place may have moved meanwhile)
    size_t anchor = 0;         // Range: the item the range runs from to `index`
};

struct View {
    HWND dialog = nullptr;
    std::deque<Action> actions;  // g_lock
    DialogSnap snap;             // g_lock: the newest picture
    std::uint64_t refreshed = 0; // the dialog's thread's: when the picture was last taken (virtual ms)
    class DialogWindow* window = nullptr;  // the display thread's
    bool framed = false;                   // shown in the wizard's one window (see DialogWindow::Retire)
    HWND focusSeen = nullptr;              // the dialog's thread's: the keyboard's control as the window knows it
    unsigned focusMoves = 0;               // the dialog's thread's: the program's moves of it
};

// The top-level window a window belongs to (a control's dialog; itself for a dialog).
HWND TopLevel(HWND hwnd) {
    while (hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
    return hwnd;
}

std::mutex g_lock;
std::map<HWND, std::shared_ptr<View>>& Views() {
    static auto* views = new std::map<HWND, std::shared_ptr<View>>;
    return *views;
}

std::shared_ptr<View> FindView(HWND dialog) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Views().find(dialog);
    return it == Views().end() ? nullptr : it->second;
}

// The window backend's lines in the journal (kind "window"): when a dialog
// or box is on the screen for the person, and every key, click or action of
// the person's that it drops.
void JournalWindow(const std::string& text) {
    try {
        Journal("window", text);
    } catch (const std::exception&) {
    }
}

// A control as the window's journal lines name it (its id, class and text:
// what any thread may read of it).
std::string ControlName(HWND control) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(control);
    return w ? std::to_string(w->id) + " " + U8(w->className) + " " + Quote(PlainText(w->text)) : "a control that is gone";
}
std::string DialogName(HWND dialog) {
    std::lock_guard<std::recursive_mutex> guard(TableLock());
    auto w = Local(dialog);
    return "template=" + std::to_string(w ? w->templateId : 0);
}
std::string ActionName(const Action& a) {
    switch (a.kind) {
        case Action::Press: return "the press of " + ControlName(a.control);
        case Action::Type: return "the typing into " + ControlName(a.control);
        case Action::Check: return "the check of " + ControlName(a.control);
        case Action::CheckItem: return "the check of an item of " + ControlName(a.control);
        case Action::Select:
        case Action::Toggle:
        case Action::Range: return "the choice in " + ControlName(a.control);
        case Action::Activate: return "the double click in " + ControlName(a.control);
        case Action::Expand: return "the opening of an item of " + ControlName(a.control);
        case Action::Collapse: return "the closing of an item of " + ControlName(a.control);
        case Action::Key: {
            // As the window names the keys it drops itself (X's names).
            const std::string key = a.key == VK_RETURN ? "Return" : a.key == VK_ESCAPE ? "Escape" : "0x" + Hex(a.key, 2);
            return "the key " + key + (a.control ? " to " + ControlName(a.control) : "");
        }
        case Action::Mnemonic: return "the key " + U8(a.text);
        case Action::Focus: return "the keyboard's move to " + ControlName(a.control);
        case Action::Close: return "the close request";
    }
    return "an action";
}
void JournalDropped(HWND dialog, const Action& a, const std::string& why) {
    JournalWindow("dropped: " + ActionName(a) + " in " + DialogName(dialog) + ": " + why);
}

// Hands a person's action to the dialog's thread, where it is carried out in
// the order given; a dialog that has ended meanwhile drops it, with a line
// (a move of the keyboard goes without one: the window makes those itself).
void Push(HWND dialog, Action action) {
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = Views().find(dialog);
        if (it != Views().end()) {
            it->second->actions.push_back(action);
            queued = true;
        }
    }
    if (queued) WakeAll();
    else if (action.kind != Action::Focus) JournalWindow("dropped: " + ActionName(action) + ": its dialog had ended");
}

// The control that has the keyboard in the dialog, when the program gave it to one.
HWND KeyboardControl(HWND dialog) {
    HWND focus = GetFocus();
    return focus && focus != dialog && TopLevel(focus) == dialog ? focus : nullptr;
}

// A move of the keyboard that the window has not made itself is the program's:
// counted, so the window follows it. The keyboard in another window (a dialog
// over this one, whose loop pumps this one's pictures) moves nothing here.
void NoteFocus(View& view, DialogSnap& snap) {
    const HWND focus = GetFocus();
    if (focus == nullptr || TopLevel(focus) == view.dialog) {
        const HWND control = focus != view.dialog ? focus : nullptr;
        if (control != view.focusSeen) {
            view.focusSeen = control;
            ++view.focusMoves;
        }
    }
    snap.focus = view.focusSeen;
    snap.focusMoves = view.focusMoves;
}

// Whether a control takes the keyboard, as its widget in the window does:
// every kind but texts (statics, and classes the window shows as text),
// group boxes, progress bars and animations; shown and enabled.
bool TakesKeyboard(HWND control) {
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) return false;
    std::u16string cls;
    DWORD style = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        auto w = Local(control);
        if (!w) return false;
        cls = w->className;
        style = w->style;
    }
    if (EqualNoCase(cls, u"Button")) return (style & BS_TYPEMASK) != BS_GROUPBOX;
    for (const char16_t* kind : {u"Edit", u"ComboBox", u"ListBox", u"SysListView32", u"SysTreeView32", u"SysTabControl32"})
        if (EqualNoCase(cls, kind)) return true;
    return EqualNoCase(cls.substr(0, 8), u"RichEdit");
}

// A mnemonic letter (with Alt, or without it while a button has the
// keyboard) as Windows' dialog manager takes it from its queue: on the
// dialog's thread, as the dialog stands after the person's actions before
// it, from the control with the keyboard on (the first control when none
// has it), the next shown and enabled control, round the end, whose text has
// the letter. A text's letter (a static's, a group box's) gives the keyboard
// to the control after it that takes it. A letter that one control alone has
// presses a button (a check box or radio button takes the keyboard too); a
// letter that two have moves the keyboard to the next one and presses
// nothing. An edit given the keyboard so has its whole text selected.
// "" when done, else why nothing was done.
std::string PressMnemonic(HWND dialog, char16_t letter) {
    const std::vector<HWND> controls = ChildrenOf(dialog);
    const size_t n = controls.size();
    const HWND keyboard = KeyboardControl(dialog);
    const size_t from = static_cast<size_t>(std::find(controls.begin(), controls.end(), keyboard) - controls.begin());
    const auto textOf = [](HWND c) {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        auto w = Local(c);
        return w ? w->text : std::u16string();
    };
    const auto isClass = [](HWND c, const char16_t* name) {
        std::lock_guard<std::recursive_mutex> guard(TableLock());
        auto w = Local(c);
        return w && EqualNoCase(w->className, name);
    };
    const auto giveKeyboard = [&](HWND c) {
        SetFocus(c);
        if (isClass(c, u"Edit")) SendMessageW(c, EM_SETSEL, 0, -1);
    };
    std::vector<size_t> matches;
    for (size_t step = 0; step < n; ++step) {
        const size_t i = from < n ? (from + 1 + step) % n : step;
        if (IsWindowVisible(controls[i]) && IsWindowEnabled(controls[i]) && MnemonicOf(textOf(controls[i])) == letter)
            matches.push_back(i);
    }
    if (matches.empty()) return "no control shown and enabled has the letter " + U8(std::u16string(1, letter));
    const HWND control = controls[matches.front()];
    if (!TakesKeyboard(control)) {
        for (size_t i = matches.front() + 1; i < n; ++i)
            if (TakesKeyboard(controls[i])) {
                giveKeyboard(controls[i]);
                break;
            }
        return "";
    }
    const DWORD type = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
    const bool button = isClass(control, u"Button");
    const bool pushButton = button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
    if (matches.size() > 1 || !pushButton) giveKeyboard(control);
    if (matches.size() == 1 && button) PressButton(control);
    return "";
}

// Carries out a person's action on the dialog's thread; "" when it was, else
// why it was dropped (its control or item changed meanwhile).
std::string Execute(HWND dialog, const Action& a) {
    if (a.control) {
        if (!IsWindow(a.control)) return "the control is gone";
        if (!IsWindowEnabled(a.control)) return "the control is disabled";
        if (!IsWindowVisible(a.control)) return "the control is hidden";
    }
    size_t index = a.index;
    if (a.item) {
        const std::vector<HTREEITEM> order = TreeOrder(a.control);
        const auto at = std::find(order.begin(), order.end(), a.item);
        if (at == order.end()) return "the item is gone";
        index = static_cast<size_t>(at - order.begin());
    }
    switch (a.kind) {
        case Action::Press: PressButton(a.control); break;
        case Action::Type: TypeText(a.control, a.text); break;
        case Action::Check: SetChecked(a.control, a.on); break;
        case Action::CheckItem: CheckItem(a.control, index, a.on); break;
        case Action::Select: SelectItem(a.control, index); break;
        case Action::Toggle: ToggleItem(a.control, index); break;
        case Action::Range: SelectRange(a.control, a.anchor, index); break;
        case Action::Activate: ActivateItem(a.control, index); break;
        case Action::Expand: ExpandItem(a.control, index); break;
        case Action::Collapse: CollapseItem(a.control, index); break;
        case Action::Mnemonic: return PressMnemonic(dialog, static_cast<char16_t>(a.key));
        case Action::Focus: SetFocus(a.control); break;
        case Action::Key: {
            // Enter to the dialog: a push button that has the keyboard takes
            // it itself, as the dialog stands when the key is taken.
            const HWND keyboard = a.control == nullptr && a.key == VK_RETURN ? KeyboardControl(dialog) : nullptr;
            const DWORD type = keyboard ? static_cast<DWORD>(GetWindowLongPtrW(keyboard, GWL_STYLE)) & BS_TYPEMASK : 0;
            if (keyboard && IsWindowEnabled(keyboard) && IsWindowVisible(keyboard) && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) &&
                PressButton(keyboard).empty())
                break;
            // Else through the loop, as a key the person pressed: the dialog's own filter and then the dialog manager.
            PostMessageW(a.control ? a.control : dialog, WM_KEYDOWN, a.key, 0);
            break;
        }
        case Action::Close:
            // A window without a system menu has no close button on Windows:
            // the window manager's close does nothing to it.
            if (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_SYSMENU) SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
    return "";
}

// ---- the display thread ------------------------------------------------------------------------

int Dispatch(int event, Fl_Window* window);

class Display {
public:
    static Display& Get() {
        static auto* d = new Display;
        return *d;
    }
    // Starts the thread that owns the display; false when it cannot be opened.
    bool Start() {
        std::unique_lock<std::mutex> lock(m_);
        if (state_ == 0) {
            state_ = 2;
            thread_ = std::thread([this] { Main(); });
            std::atexit([] { Display::Get().Stop(); });
        }
        cv_.wait(lock, [this] { return state_ != 2; });
        return state_ == 1;
    }
    // Runs a task on the display thread and waits for it.
    void Call(const std::function<void()>& task) {
        if (std::this_thread::get_id() == id_) {
            task();
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        {
            std::lock_guard<std::mutex> lock(m_);
            if (state_ != 1 || lost_) return;
            tasks_.push_back([&task, done] {
                task();
                done->set_value();
            });
        }
        Fl::awake();
        // A display that goes away meanwhile runs no task any more.
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (Lost()) return;
    }
    void Post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (state_ != 1 || lost_) return;
            tasks_.push_back(std::move(task));
        }
        Fl::awake();
    }
    // At the process's end. The thread that lost its display waits in
    // ConnectionLost for good: it goes with the process.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (state_ != 1 || lost_) return;
            stop_ = true;
        }
        Fl::awake();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    // True once the X connection went away.
    bool Lost() {
        std::lock_guard<std::mutex> lock(m_);
        return lost_;
    }

private:
    void Main() {
        id_ = std::this_thread::get_id();
        // A write to a display that went away (its X server ended) raises
        // SIGPIPE, which would end the process before Xlib reports the lost
        // connection to ConnectionLost: this thread, the only one that
        // speaks to the display, blocks it, so the write fails instead. The
        // process's other threads, and the programs it starts, keep theirs.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        bool ok = false;
        if (::Display* probe = XOpenDisplay(nullptr)) {
            XCloseDisplay(probe);
            Fl::lock();  // lets other threads wake the loop
            fl_open_display();
            Fl::background(240, 240, 240);
            // The dialog font, by name: the GDI measures texts with its metrics.
            static const std::string plain = std::string(" ") + kDialogFontFace, bold = "B" + std::string(kDialogFontFace);
            Fl::set_font(FL_HELVETICA, plain.c_str());
            Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
            FL_NORMAL_SIZE = kDialogFontSize;
            Fl::visible_focus(1);
            Fl::event_dispatch(Dispatch);
            XSetIOErrorHandler(ConnectionLost);
            ok = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            state_ = ok ? 1 : -1;
        }
        cv_.notify_all();
        if (!ok) return;
        for (;;) {
            Fl::wait(0.1);
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (stop_) break;
                tasks.swap(tasks_);
            }
            for (auto& t : tasks) t();
        }
        for (auto& t : tasks_) t();  // callers waiting in Call
        Fl::unlock();
    }

    // Xlib's answer to a connection that went away (the server ended, a remote
    // session dropped, the client killed), on the display thread. Xlib ends
    // the process when this returns, so it never does: the program is told, its
    // dialogs end on their own threads, and the process ends with the run.
    static int ConnectionLost(::Display*) {
        Display& display = Get();
        {
            std::lock_guard<std::mutex> lock(display.m_);
            display.lost_ = true;
            display.tasks_.clear();
        }
        NoteDisplayLost();
        WakeAll();
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
    std::thread::id id_;
    int state_ = 0;  // 0 not started, 2 starting, 1 running, -1 no display
    bool stop_ = false;
    bool lost_ = false;  // the X connection went away
};

// ---- drawing helpers -------------------------------------------------------------------------

// FLTK reads '@' in widget labels as a symbol; "@@" is the character.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += '@';
        if (c != '\r') out += c;
    }
    return out;
}
std::string Plain(const std::u16string& text) {
    std::string s = U8(PlainText(text));
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Where the character at UTF-16 unit `units` of a text begins in its UTF-8
// form (FLTK's edits count bytes); the text's end when it is shorter.
int Utf8Offset(const std::string& utf8, int units) {
    size_t at = 0;
    for (int counted = 0; at < utf8.size() && counted < units;) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        counted += length == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
        at = std::min(utf8.size(), at + length);
    }
    return static_cast<int>(at);
}
// The UTF-16 units of a text's first `bytes` bytes of UTF-8.
int Utf16Units(const std::string& utf8, int bytes) {
    return static_cast<int>(U16(utf8.substr(0, static_cast<size_t>(std::max(0, bytes)))).size());
}

// An image of GDI pixels (a bitmap's, or what a window painted), or null when empty.
std::unique_ptr<Fl_RGB_Image> ImageOf(const Pixels& p) {
    if (p.width <= 0 || p.height <= 0) return nullptr;
    auto* rgb = new unsigned char[static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3];
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        rgb[i * 3] = GetRValue(p.pixels[i]);
        rgb[i * 3 + 1] = GetGValue(p.pixels[i]);
        rgb[i * 3 + 2] = GetBValue(p.pixels[i]);
    }
    auto image = std::make_unique<Fl_RGB_Image>(rgb, p.width, p.height, 3);
    image->alloc_array = 1;
    return image;
}

// The system's icons, drawn: 'x' error, '?' question, '!' warning, 'i' information.
void DrawIcon(char kind, int x, int y, int size) {
    if (kind == '!') {
        fl_color(fl_rgb_color(250, 200, 30));
        fl_polygon(x + size / 2, y + 1, x + size - 1, y + size - 2, x + 1, y + size - 2);
        fl_color(FL_BLACK);
        fl_loop(x + size / 2, y + 1, x + size - 1, y + size - 2, x + 1, y + size - 2);
    } else {
        fl_color(kind == 'x' ? fl_rgb_color(210, 40, 40) : fl_rgb_color(30, 100, 200));
        fl_pie(x, y, size, size, 0, 360);
    }
    fl_color(kind == '!' ? FL_BLACK : FL_WHITE);
    fl_font(FL_HELVETICA_BOLD, size * 2 / 3);
    const char text[2] = {kind == 'x' ? 'X' : kind, 0};
    fl_draw(text, x, y + (kind == '!' ? size / 8 : 0), size, size, FL_ALIGN_CENTER, nullptr, 0);
}

char IconKind(UINT boxStyle) {
    switch (boxStyle & 0xF0) {
        case MB_ICONHAND: return 'x';
        case MB_ICONQUESTION: return '?';
        case MB_ICONEXCLAMATION: return '!';
        case MB_ICONASTERISK: return 'i';
        default: return 0;
    }
}

char StockIconKind(LPARAM handle) {
    constexpr LPARAM kStockBase = 0x00040000;
    switch (handle - kStockBase) {
        case 32513: return 'x';
        case 32514: return '?';
        case 32515: return '!';
        default: return 'i';
    }
}

// ---- widgets ---------------------------------------------------------------------------------

// One control's widget and what it last showed.
struct Bound {
    HWND dialog = nullptr;
    ControlSnap last;
    Fl_Widget* widget = nullptr;
    std::vector<std::string> sent;  // edits: texts the person typed that the control has not echoed yet
};

constexpr int kRow = window::kTreeRow;  // a list view's or tree's row
using window::kTreeIndent;
constexpr int kScrollBar = 17;  // a scroll bar's width, as SM_CXVSCROLL

// A static: text (wrapped, as Windows does) or a bitmap or icon.
class Label : public Fl_Widget {
public:
    Label(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void Set(const ControlSnap& c) {
        text_ = Plain(c.text);
        text16_ = PlainText(c.text);
        mnemonicAt_ = MnemonicAt(c.text);
        const DWORD type = c.style & SS_TYPEMASK;
        bitmap_ = type == SS_BITMAP;
        icon_ = type == SS_ICON;
        align_ = type == SS_CENTER ? FL_ALIGN_CENTER : type == SS_RIGHT ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT;
        if (!c.painted.pixels.empty()) {
            // A static that paints itself shows what it painted.
            if (!(c.painted == painted_)) {
                painted_ = c.painted;
                paintedImage_ = ImageOf(painted_);
            }
        } else if (paintedImage_) {
            painted_ = {};
            paintedImage_.reset();
        }
        if (c.view.image != handle_) {
            handle_ = c.view.image;
            image_.reset();
            if (bitmap_ && handle_) image_ = ImageOf(BitmapPixels(reinterpret_cast<HBITMAP>(handle_)));
        }
    }
    void draw() override {
        if (paintedImage_) {
            paintedImage_->draw(x(), y(), w(), h());
            return;
        }
        if (bitmap_) {
            if (!image_) return;
            std::unique_ptr<Fl_Image> scaled(image_->copy(w(), h()));
            scaled->draw(x(), y());
            return;
        }
        if (icon_) {
            if (handle_) DrawIcon(StockIconKind(handle_), x(), y(), std::min(w(), h()));
            return;
        }
        // Broken into lines as the GDI measures them, so the program's measures hold on the screen.
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        fl_color(active_r() ? FL_BLACK : FL_INACTIVE_COLOR);
        fl_push_clip(x(), y(), w(), h());
        int baseline = y() + kFontHeight - fl_descent();
        size_t from = 0;  // where the line begins in the text
        for (const std::u16string& line : WrapText(text16_, w())) {
            const int width = TextWidth(line);
            const int left = align_ == FL_ALIGN_CENTER ? x() + (w() - width) / 2 : align_ == FL_ALIGN_RIGHT ? x() + w() - width : x();
            fl_draw(U8(line).c_str(), left, baseline);
            // The mnemonic's letter underlined, as Windows draws it.
            from = std::min(text16_.find(line, from), text16_.size());
            if (mnemonicAt_ >= from && mnemonicAt_ < from + line.size()) {
                const size_t at = mnemonicAt_ - from;
                const int start = left + TextWidth(line.substr(0, at));
                fl_line(start, baseline + 1, start + TextWidth(line.substr(at, 1)) - 1, baseline + 1);
            }
            from += line.size();
            baseline += kFontHeight;
        }
        fl_pop_clip();
    }
    const std::string& Text() const { return text_; }
    // A picture (a bitmap, or what the control painted itself) lies under the
    // texts placed on it, as the header band under the page's title.
    bool Picture() const { return paintedImage_ != nullptr || bitmap_; }

private:
    std::string text_;
    std::u16string text16_;  // without the '&' markers
    size_t mnemonicAt_ = std::u16string::npos;  // the mnemonic's place in text16_
    int align_ = FL_ALIGN_LEFT;
    bool bitmap_ = false, icon_ = false;
    LPARAM handle_ = 0;
    std::unique_ptr<Fl_RGB_Image> image_;
    Pixels painted_;
    std::unique_ptr<Fl_RGB_Image> paintedImage_;
};

class GroupBox : public Fl_Widget {
public:
    GroupBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override {
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        const int top = y() + fl_height() / 2;
        fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), FL_GRAY);
        if (text_.empty()) return;
        int tw = static_cast<int>(fl_width(text_.c_str())) + 4;
        fl_color(FL_BACKGROUND_COLOR);
        fl_rectf(x() + 6, y(), tw, fl_height());
        fl_color(FL_BLACK);
        fl_draw(text_.c_str(), x() + 8, y() + fl_height() - fl_descent());
    }
    std::string text_;
};

// The character a key typed (UTF-8 from FLTK), in upper case; 0 for none, a
// space or a control character.
char16_t TypedLetter() {
    if (Fl::event_length() == 0 || (Fl::event_state() & (FL_ALT | FL_CTRL | FL_META))) return 0;
    const std::u16string typed = U16(std::string(Fl::event_text(), static_cast<size_t>(Fl::event_length())));
    return typed.empty() || typed[0] <= u' ' || typed[0] == 0x7F ? 0 : ToUpper(typed[0]);
}
// The next entry after `from` (round the end, from the first when none is
// chosen) whose text starts with `letter`, as Windows' lists go by a typed
// letter; -1 when none does.
int NextStartingWith(const std::vector<std::u16string>& items, int from, char16_t letter) {
    const int n = static_cast<int>(items.size());
    for (int step = 1; step <= n; ++step) {
        const int i = ((from < 0 ? -1 : from) + step) % n;
        const std::u16string text = PlainText(items[static_cast<size_t>(i)]);
        if (!text.empty() && ToUpper(text[0]) == letter) return i;
    }
    return -1;
}

// A drop-down list (a combo box), as Windows' closed drop-down answers the
// keys: Up and Left choose the entry before the current one, Down and Right
// the one after, PageUp and PageDown a list's height of entries away, Home
// and End the first and the last, a letter the next entry starting with it;
// the keyboard stays with it. Alt+Down, Alt+Up and F4 open the list.
class DropDown : public Fl_Choice {
public:
    DropDown(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) {}
    int handle(int event) override {
        if (event == FL_FOCUS || event == FL_UNFOCUS) {  // empty too, as Windows' drop-down
            redraw();
            return 1;
        }
        if (event != FL_KEYBOARD) return Fl_Choice::handle(event);
        const int key = Fl::event_key(), last = size() - 2;  // size() counts the menu's end
        const int state = Fl::event_state() & (FL_ALT | FL_CTRL | FL_META);
        if ((state == FL_ALT && (key == FL_Down || key == FL_Up)) || (state == 0 && key == FL_F + 4)) {
            Open();
            return 1;
        }
        if (state != 0) return Fl_Choice::handle(event);
        const int at = value();
        int next = -2;
        if (key == FL_Up || key == FL_Left) next = at - 1;
        else if (key == FL_Down || key == FL_Right) next = at + 1;
        else if (key == FL_Page_Up) next = std::max(at - page, 0);
        else if (key == FL_Page_Down) next = std::min(at + page, last);
        else if (key == FL_Home) next = 0;
        else if (key == FL_End) next = last;
        else if (const char16_t letter = TypedLetter()) next = NextStartingWith(items, at, letter);
        else return Fl_Choice::handle(event);
        if (at < 0 && (key == FL_Up || key == FL_Left || key == FL_Down || key == FL_Right || key == FL_Page_Up))
            next = 0;
        if (next >= 0 && next <= last && next != at && onSelect) {
            value(next);  // at once: the next key moves on from here, before the control's answer is shown
            onSelect(static_cast<size_t>(next));
        }
        return 1;
    }
    std::function<void(size_t)> onSelect;
    std::vector<std::u16string> items;  // the entries, as the control holds them
    int page = 1;                       // the entries the open list shows, less one

private:
    // The list opened under the box, as a click opens it; the entry chosen in it goes to the control.
    void Open() {
        if (!menu() || !menu()->text) return;
        const Fl_Menu_Item* chosen = menu()->pulldown(x(), y(), w(), h(), mvalue(), this);
        if (chosen != nullptr && !chosen->submenu()) picked(chosen);
    }
};

// A push button; the one Enter presses is marked: the push button that has
// the keyboard, else the default one, as Windows marks them.
class PushButton : public Fl_Button {
public:
    PushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    void draw() override {
        Fl_Button::draw();
        const auto* focused = dynamic_cast<const PushButton*>(Fl::focus());
        if (focused && focused->window() == window() ? focused == this : isDefault) {
            fl_color(FL_BLACK);
            fl_rect(x(), y(), w(), h());
        }
    }
    bool isDefault = false;
};

// List box, list view (report: a heading row, check boxes) and tree view, with
// the scroll bars Windows gives them: a vertical one when the rows pass the
// bottom (a list box only with WS_VSCROLL), a horizontal one when the list
// box's extent (WS_HSCROLL) or the list view's columns pass the right edge.
// A tree shows the rows of its open items, each with its button (TVS_HASBUTTONS)
// and the lines (TVS_HASLINES) to its parent and siblings; its keys go to the
// tree view itself, which moves, opens and closes as Windows' does.
class ItemList : public Fl_Group {
public:
    enum Kind { List, Report, Tree };
    ItemList(int x, int y, int w, int h, Kind kind)
        : Fl_Group(x, y, w, h), kind_(kind), vbar_(x, y, kScrollBar, h), hbar_(x, y, w, kScrollBar) {
        end();
        hbar_.type(FL_HORIZONTAL);
        vbar_.linesize(1);  // in rows
        hbar_.linesize(kFontHeight);
        for (Fl_Scrollbar* bar : {&vbar_, &hbar_}) {
            bar->clear_visible_focus();  // the keyboard stays with the list
            bar->hide();
            bar->callback([](Fl_Widget* w, void*) { static_cast<ItemList*>(w->parent())->Scrolled(); });
        }
    }
    void Set(const ControlView& v, DWORD style) {
        vertical_ = kind_ != List || (style & WS_VSCROLL);
        horizontal_ = kind_ == Report || (kind_ == List && (style & WS_HSCROLL));
        buttons_ = (style & TVS_HASBUTTONS) != 0;
        extended_ = (kind_ == List && (style & LBS_EXTENDEDSEL) != 0) || (kind_ == Report && v.multi);
        lines_ = (style & TVS_HASLINES) != 0;
        atRoot_ = (style & TVS_LINESATROOT) != 0;
        const int before = v_.selected;
        const bool scrolled = v.top != v_.top;
        v_ = v;
        if (v_.selected < 0 && !v_.multi)
            for (size_t i = 0; i < v_.marked.size(); ++i)
                if (v_.marked[i]) v_.selected = static_cast<int>(i);
        Layout();
        // The program's scrolling (LB_SETTOPINDEX) as far as the scroll range goes,
        // then a newly focused item brought into view; the person's scrolling stays otherwise.
        if (scrolled) first_ = v_.top;
        if (v_.selected != before) Reveal(v_.selected);
        Layout();
    }
    void resize(int x, int y, int w, int h) override {
        Fl_Widget::resize(x, y, w, h);
        Layout();
    }
    void draw() override {
        fl_draw_box(FL_DOWN_BOX, x(), y(), w(), h(), FL_WHITE);
        fl_push_clip(x() + 2, y() + 2, viewW_, viewH_ + Header());
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        const int left0 = x() + 2 - xoff_;
        int top = y() + 2;
        if (Header()) {
            int cx = left0;
            for (const auto& [text, width] : v_.columns) {
                fl_draw_box(FL_UP_BOX, cx, top, width, kRow + 2, FL_BACKGROUND_COLOR);
                fl_color(FL_BLACK);
                fl_draw(U8(text).c_str(), cx + 4, top, width - 8, kRow + 2, FL_ALIGN_LEFT | FL_ALIGN_CLIP, nullptr, 0);
                cx += width;
            }
            top += Header();
        }
        const int rows = static_cast<int>(v_.items.size()), rh = RowHeight();
        const int right = x() + 2 + std::max(viewW_, ContentWidth() - xoff_);
        for (int i = first_; i < rows && top < y() + 2 + Header() + viewH_; ++i, top += rh) {
            const auto row = static_cast<size_t>(i);
            int left = left0 + 2 + (kind_ == Tree ? Level(row) * kTreeIndent : 0);
            if (kind_ == Tree) DrawBranch(row, left0 + 2, top);
            const bool selected = v_.multi ? row < v_.marked.size() && v_.marked[row] : i == v_.selected;
            if (v_.checkboxes && row < v_.checked.size()) {
                fl_draw_box(FL_DOWN_BOX, left, top + (rh - 13) / 2, 13, 13, FL_WHITE);
                if (v_.checked[row]) {
                    fl_color(FL_BLACK);
                    fl_line_style(FL_SOLID, 2);
                    const int t = top + (rh - 13) / 2;
                    fl_line(left + 3, t + 6, left + 5, t + 9, left + 10, t + 2);
                    fl_line_style(0);
                }
                left += 17;
            }
            std::vector<std::u16string> cells =
                kind_ == Report && row < v_.cells.size() ? v_.cells[row] : std::vector<std::u16string>{v_.items[row]};
            if (selected) {
                fl_color(Fl::focus() == this ? FL_SELECTION_COLOR : fl_rgb_color(200, 200, 200));
                const int end = kind_ == Tree ? left + TextWidth(v_.items[row]) + 4 : right;
                fl_rectf(left - 2, top, end - left + 2, rh);
            }
            fl_color(selected && Fl::focus() == this ? FL_WHITE : FL_BLACK);
            if (kind_ != Report) {
                fl_draw(U8(cells.front()).c_str(), left, top + rh - (rh - kFontHeight) / 2 - fl_descent());
                continue;
            }
            int cx = left;
            for (size_t col = 0; col < cells.size() && col < v_.columns.size(); ++col) {
                const int width = v_.columns[col].second - (col == 0 ? left - left0 : 0);
                fl_draw(U8(cells[col]).c_str(), cx, top, width - 4, rh, FL_ALIGN_LEFT | FL_ALIGN_CLIP, nullptr, 0);
                cx += width;
            }
        }
        fl_pop_clip();
        if (vbar_.visible()) draw_child(vbar_);
        if (hbar_.visible()) draw_child(hbar_);
        if (vbar_.visible() && hbar_.visible()) {  // the corner between the bars
            fl_color(FL_BACKGROUND_COLOR);
            fl_rectf(vbar_.x(), hbar_.y(), kScrollBar, kScrollBar);
        }
    }
    int handle(int event) override {
        switch (event) {
            case FL_FOCUS:
            case FL_UNFOCUS: redraw(); return 1;
            case FL_PUSH: {
                if (OnBar()) return Fl_Group::handle(event);  // the bar takes the drag and the release
                if (Fl::focus() != this) take_focus();
                int row = RowAt(Fl::event_y());
                if (row < 0) return 1;
                const auto at = static_cast<size_t>(row);
                const int inside = Fl::event_x() - (x() + 4 - xoff_);  // from where the rows begin
                const int left = kind_ == Tree ? Level(at) * kTreeIndent : 0;
                if (kind_ == Tree && Button(at) && inside >= left - kTreeIndent && inside < left) {
                    OnItem(v_.buttons[at] == '+' ? Action::Expand : Action::Collapse, at, false);
                } else if (v_.checkboxes && inside >= left && inside < left + 15) {
                    Toggle(row);
                } else if (kind_ != Report && Fl::event_clicks() > 0) {
                    if (kind_ == Tree) OnItem(Action::Activate, at, false);
                    else if (onActivate) onActivate(at);
                } else if (extended_ && (Fl::event_state() & FL_SHIFT)) {
                    Range(row);
                } else if (v_.multi && (Fl::event_state() & FL_CTRL) && onToggle) {
                    anchor_ = row;
                    onToggle(at);
                } else {
                    Choose(row);
                }
                return 1;
            }
            case FL_MOUSEWHEEL:
                first_ += Fl::event_dy() * 3;
                xoff_ += Fl::event_dx() * kFontHeight;
                Layout();
                redraw();
                return 1;
            case FL_KEYBOARD: {
                if (kind_ == Tree) return TreeKey();
                // As Windows' lists: Left and Right go as Up and Down unless they
                // scroll a list wider than its window; a letter goes to the next
                // row starting with it; with Shift, an extended selection
                // reaches from its anchor to the row the key goes to.
                const int key = Fl::event_key(), last = static_cast<int>(v_.items.size()) - 1;
                const int page = std::max(1, visible_ - 1), at = std::max(v_.selected, 0);
                const bool sideways = (key == FL_Left || key == FL_Right) && !hbar_.visible();
                int to = -1;
                if (key == FL_Up || (sideways && key == FL_Left)) to = std::max(v_.selected - 1, 0);
                else if (key == FL_Down || (sideways && key == FL_Right)) to = v_.selected < 0 ? 0 : std::min(v_.selected + 1, last);
                else if (key == FL_Page_Up) to = std::max(at - page, 0);
                else if (key == FL_Page_Down) to = std::min(at + page, last);
                else if (key == FL_Home) to = 0;
                else if (key == FL_End) to = last;
                else if (key == FL_Left || key == FL_Right) {
                    xoff_ += key == FL_Left ? -kFontHeight : kFontHeight;
                    Layout();
                    redraw();
                    return 1;
                } else if (key == ' ' && v_.checkboxes && v_.selected >= 0) {
                    Toggle(v_.selected);
                    return 1;
                } else if (const char16_t letter = TypedLetter(); letter != 0 && !v_.items.empty()) {
                    to = NextStartingWith(v_.items, v_.selected, letter);
                    if (to < 0) return 1;
                } else {
                    return 0;
                }
                if (extended_ && (Fl::event_state() & FL_SHIFT)) Range(to);
                else Choose(to);
                return 1;
            }
            default: return Fl_Widget::handle(event);
        }
    }
    // For tests: which scroll bars show, the first row shown and how many rows show whole.
    bool VerticalBar() const { return vbar_.visible() != 0; }
    bool HorizontalBar() const { return hbar_.visible() != 0; }
    int FirstRow() const { return first_; }
    int VisibleRows() const { return visible_; }
    int ChosenRow() const { return v_.selected; }
    const std::vector<std::u16string>& Rows() const { return v_.items; }

    std::function<void(size_t)> onSelect;
    std::function<void(size_t, bool)> onCheck;
    // List boxes of multiple selection: Ctrl+click and double click; of
    // extended selection, Shift+click and Shift with a key: from an anchor to an item.
    std::function<void(size_t)> onToggle;
    std::function<void(size_t, size_t)> onRange;
    std::function<void(size_t)> onActivate;
    // Trees: what the person does to the item of a row (a click on its button,
    // a double click, its check box, its choice), and the keys, which the tree
    // view takes itself.
    std::function<void(Action::Kind, HTREEITEM, bool)> onItem;
    std::function<void(UINT)> onKey;

private:
    int RowHeight() const { return kind_ == List ? kFontHeight : kRow; }
    int Header() const { return kind_ == Report && !v_.columns.empty() ? kRow + 2 : 0; }
    // How wide the rows are: a list box's horizontal extent, the list view's columns.
    int ContentWidth() const {
        if (kind_ == List) return v_.extent;
        int width = 0;
        if (kind_ == Report)
            for (const auto& column : v_.columns) width += column.second;
        return width;
    }
    // A tree row's level: its depth, one more with lines at the root.
    int Level(size_t row) const { return (row < v_.depth.size() ? v_.depth[row] : 0) + (atRoot_ ? 1 : 0); }
    // A tree row's item shows a button: it has children, or is marked as having some.
    bool Button(size_t row) const { return buttons_ && Level(row) > 0 && row < v_.buttons.size() && v_.buttons[row] != 0; }
    // A tree row's lines and button, in the columns before its text.
    void DrawBranch(size_t row, int left, int top) {
        const int level = Level(row), mid = top + kRow / 2;
        if (lines_ && level > 0) {
            fl_color(fl_rgb_color(160, 160, 160));
            fl_line_style(FL_DOT);
            const int column = left + (level - 1) * kTreeIndent + kTreeIndent / 2;
            // To its parent above and on to its next sibling below.
            const bool sibling = NextSibling(row);
            fl_line(column, row == 0 && v_.depth[row] == 0 ? mid : top, column, sibling ? top + kRow : mid);
            fl_line(column, mid, left + level * kTreeIndent - 2, mid);
            // The lines of its parents that go on past it.
            int depth = v_.depth[row];
            for (int up = level - 1; up > 0; --up) {
                --depth;
                if (AncestorContinues(row, depth)) {
                    const int x = left + (up - 1) * kTreeIndent + kTreeIndent / 2;
                    fl_line(x, top, x, top + kRow);
                }
            }
            fl_line_style(0);
        }
        if (!Button(row)) return;
        const int bx = left + (level - 1) * kTreeIndent + (kTreeIndent - 9) / 2, by = mid - 4;
        fl_color(FL_WHITE);
        fl_rectf(bx, by, 9, 9);
        fl_color(fl_rgb_color(120, 120, 120));
        fl_rect(bx, by, 9, 9);
        fl_color(FL_BLACK);
        fl_line(bx + 2, mid, bx + 6, mid);
        if (v_.buttons[row] == '+') fl_line(bx + 4, by + 2, bx + 4, by + 6);
    }
    // Whether another row of the same parent follows this row.
    bool NextSibling(size_t row) const {
        for (size_t i = row + 1; i < v_.depth.size() && v_.depth[i] >= v_.depth[row]; ++i)
            if (v_.depth[i] == v_.depth[row]) return true;
        return false;
    }
    // Whether the row's ancestor at `depth` has a sibling after the row.
    bool AncestorContinues(size_t row, int depth) const {
        for (size_t i = row + 1; i < v_.depth.size() && v_.depth[i] >= depth; ++i)
            if (v_.depth[i] == depth) return true;
        return false;
    }
    // The tree view's keys: posted to it as Windows' key codes.
    int TreeKey() {
        const int key = Fl::event_key();
        const char typed = Fl::event_length() == 1 ? Fl::event_text()[0] : 0;
        UINT vk = 0;
        int times = 1;
        if (key == FL_Up) vk = VK_UP;
        else if (key == FL_Down) vk = VK_DOWN;
        else if (key == FL_Home) vk = VK_HOME;
        else if (key == FL_End) vk = VK_END;
        else if (key == FL_Left) vk = VK_LEFT;
        else if (key == FL_Right) vk = VK_RIGHT;
        else if (key == FL_Page_Up || key == FL_Page_Down) {
            vk = key == FL_Page_Up ? VK_UP : VK_DOWN;
            times = std::max(1, visible_ - 1);
        } else if (key == FL_KP + '+' || typed == '+') vk = VK_ADD;
        else if (key == FL_KP + '-' || typed == '-') vk = VK_SUBTRACT;
        else if (key == FL_KP + '*' || typed == '*') vk = VK_MULTIPLY;
        else if (key == ' ' && v_.checkboxes && v_.selected >= 0) {
            Toggle(v_.selected);
            return 1;
        } else {
            return 0;
        }
        for (int i = 0; i < times && onKey; ++i) onKey(vk);
        return 1;
    }
    // Shows the bars the rows ask for and keeps the scrolling inside their ranges.
    void Layout() {
        const int rows = static_cast<int>(v_.items.size());
        const int innerW = w() - 4, innerH = h() - 4 - Header();
        bool vertical = false, horizontal = false;
        for (int pass = 0; pass < 2; ++pass) {  // each bar takes room the other may then need
            vertical = vertical_ && rows * RowHeight() > innerH - (horizontal ? kScrollBar : 0);
            horizontal = horizontal_ && ContentWidth() > innerW - (vertical ? kScrollBar : 0);
        }
        viewW_ = std::max(0, innerW - (vertical ? kScrollBar : 0));
        viewH_ = std::max(0, innerH - (horizontal ? kScrollBar : 0));
        visible_ = std::max(1, viewH_ / RowHeight());
        first_ = std::clamp(first_, 0, std::max(0, rows - visible_));
        xoff_ = std::clamp(xoff_, 0, std::max(0, ContentWidth() - viewW_));
        if (vertical) {
            vbar_.resize(x() + w() - 2 - kScrollBar, y() + 2, kScrollBar, h() - 4 - (horizontal ? kScrollBar : 0));
            vbar_.value(first_, visible_, 0, rows);
            vbar_.show();
        } else {
            vbar_.hide();
        }
        if (horizontal) {
            hbar_.resize(x() + 2, y() + h() - 2 - kScrollBar, w() - 4 - (vertical ? kScrollBar : 0), kScrollBar);
            hbar_.value(xoff_, viewW_, 0, ContentWidth());
            hbar_.show();
        } else {
            hbar_.hide();
        }
    }
    void Scrolled() {
        first_ = vbar_.value();
        xoff_ = hbar_.value();
        Layout();
        redraw();
    }
    bool OnBar() const {
        for (const Fl_Scrollbar* bar : {&vbar_, &hbar_})
            if (bar->visible() && Fl::event_inside(bar)) return true;
        return false;
    }
    int RowAt(int ey) const {
        const int top = y() + 2 + Header();
        if (ey < top || ey >= top + viewH_) return -1;
        int row = first_ + (ey - top) / RowHeight();
        return row < static_cast<int>(v_.items.size()) ? row : -1;
    }
    void Reveal(int row) {
        if (row < 0) return;
        if (row < first_) first_ = row;
        if (row >= first_ + visible_) first_ = row - visible_ + 1;
        Layout();
    }
    // What the person does to a tree row's item.
    void OnItem(Action::Kind kind, size_t row, bool on) {
        if (onItem && row < v_.handles.size()) onItem(kind, v_.handles[row], on);
    }
    void Choose(int row) {
        if (row < 0 || row >= static_cast<int>(v_.items.size())) return;
        v_.selected = row;  // at once: the next key moves on from here, before the control's answer is shown
        anchor_ = row;
        Reveal(row);
        redraw();
        if (kind_ == Tree) OnItem(Action::Select, static_cast<size_t>(row), false);
        else if (onSelect) onSelect(static_cast<size_t>(row));
    }
    // An extended selection's range from the anchor (the row last chosen alone
    // or Ctrl+clicked) to `row`, which gets the focus; the anchor stays.
    void Range(int row) {
        if (row < 0 || row >= static_cast<int>(v_.items.size())) return;
        if (anchor_ < 0 || anchor_ >= static_cast<int>(v_.items.size())) anchor_ = std::max(v_.selected, 0);
        v_.selected = row;
        Reveal(row);
        redraw();
        if (onRange) onRange(static_cast<size_t>(anchor_), static_cast<size_t>(row));
    }
    void Toggle(int row) {
        const auto at = static_cast<size_t>(row);
        if (kind_ == Tree) OnItem(Action::CheckItem, at, !v_.checked[at]);
        else if (onCheck) onCheck(at, !v_.checked[at]);
    }
    Kind kind_;
    Fl_Scrollbar vbar_, hbar_;
    ControlView v_;
    bool vertical_ = true, horizontal_ = false;
    bool buttons_ = false, lines_ = false, atRoot_ = false;  // a tree's TVS_HASBUTTONS, TVS_HASLINES, TVS_LINESATROOT
    bool extended_ = false;  // a list box of extended selection (LBS_EXTENDEDSEL), a list view without LVS_SINGLESEL
    int anchor_ = -1;        // where its Shift ranges start
    int first_ = 0, xoff_ = 0;
    int viewW_ = 0, viewH_ = 0, visible_ = 1;
};

class ProgressBar : public Fl_Widget {
public:
    ProgressBar(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override {
        fl_draw_box(FL_DOWN_BOX, x(), y(), w(), h(), FL_WHITE);
        const int span = std::max(1, v.high - v.low);
        const int filled = (w() - 4) * std::clamp(v.pos - v.low, 0, span) / span;
        fl_color(fl_rgb_color(6, 176, 37));
        fl_rectf(x() + 2, y() + 2, filled, h() - 4);
    }
    ControlView v;
};

// The animation control: a sheet passing through a printer while it plays.
class Animation : public Fl_Widget {
public:
    Animation(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    ~Animation() override { Fl::remove_timeout(Tick, this); }
    void Set(const ControlView& v) {
        if (v.playing && !playing_) Fl::add_timeout(0.1, Tick, this);
        if (!v.playing) Fl::remove_timeout(Tick, this);
        playing_ = v.playing;
        open_ = v.open;
        redraw();
    }
    void draw() override {
        if (!open_) return;
        const int pw = w() * 2 / 3, ph = h() / 3, px = x() + (w() - pw) / 2, py = y() + h() / 3;
        const int sheet = playing_ ? (frame_ % 10) * (ph / 10 + 1) : 0;
        fl_color(FL_WHITE);
        fl_rectf(px + pw / 4, py - ph / 2 + sheet, pw / 2, ph);
        fl_color(FL_BLACK);
        fl_rect(px + pw / 4, py - ph / 2 + sheet, pw / 2, ph);
        fl_draw_box(FL_UP_BOX, px, py, pw, ph, fl_rgb_color(120, 120, 130));
    }

private:
    static void Tick(void* self) {
        auto* a = static_cast<Animation*>(self);
        ++a->frame_;
        a->redraw();
        Fl::repeat_timeout(0.1, Tick, self);
    }
    bool open_ = false, playing_ = false;
    int frame_ = 0;
};

class TabStrip : public Fl_Widget {
public:
    TabStrip(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override {
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        fl_draw_box(FL_UP_FRAME, x(), y() + kRow + 4, w(), h() - kRow - 4, FL_BACKGROUND_COLOR);
        int tx = x();
        for (size_t i = 0; i < v.items.size(); ++i) {
            std::string t = Plain(v.items[i]);
            int tw = static_cast<int>(fl_width(t.c_str())) + 12;
            bool sel = static_cast<int>(i) == v.selected;
            fl_draw_box(FL_UP_BOX, tx, y() + (sel ? 0 : 2), tw, kRow + (sel ? 6 : 2), FL_BACKGROUND_COLOR);
            fl_color(FL_BLACK);
            fl_draw(t.c_str(), tx, y() + (sel ? 0 : 2), tw, kRow + 4, FL_ALIGN_CENTER, nullptr, 0);
            tx += tw;
        }
    }
    int handle(int event) override {
        if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
        if (event == FL_KEYBOARD && (Fl::event_key() == FL_Left || Fl::event_key() == FL_Right)) {
            int next = v.selected + (Fl::event_key() == FL_Left ? -1 : 1);
            if (next >= 0 && next < static_cast<int>(v.items.size()) && onSelect) onSelect(static_cast<size_t>(next));
            return 1;
        }
        if (event != FL_PUSH) return Fl_Widget::handle(event);
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        int tx = x();
        for (size_t i = 0; i < v.items.size(); ++i) {
            int tw = static_cast<int>(fl_width(Plain(v.items[i]).c_str())) + 12;
            if (Fl::event_x() >= tx && Fl::event_x() < tx + tw && Fl::event_y() < y() + kRow + 6 && onSelect) onSelect(i);
            tx += tw;
        }
        return 1;
    }
    ControlView v;
    std::function<void(size_t)> onSelect;
};

// A rich edit: a text display over a buffer of its own, which goes with it.
// The buffer is held by a base before the display, so that it is deleted
// after the display, whose destructor still reaches it.
struct OwnedTextBuffer {
    std::unique_ptr<Fl_Text_Buffer> text = std::make_unique<Fl_Text_Buffer>();
};
class RichText : private OwnedTextBuffer, public Fl_Text_Display {
public:
    RichText(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) { buffer(text.get()); }
};

bool IsClass(const ControlSnap& c, const char16_t* name) { return EqualNoCase(c.cls, name); }
bool IsRichEdit(const ControlSnap& c) {
    std::string cls = U8(c.cls);
    for (auto& ch : cls) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return cls.rfind("richedit", 0) == 0;
}

// ---- the dialog window ---------------------------------------------------------------------------

// True once the X server shows the window (a round trip: it has taken every request made before).
bool Viewable(Fl_Window* w) {
    XWindowAttributes attributes{};
    return w->shown() && XGetWindowAttributes(fl_display, fl_xid(w), &attributes) && attributes.map_state == IsViewable;
}

// A key as the window's journal lines name it ("Alt+N", "Return").
std::string KeyName() {
    std::string out;
    if (Fl::event_state() & FL_CTRL) out += "Ctrl+";
    if (Fl::event_state() & FL_ALT) out += "Alt+";
    if (Fl::event_state() & FL_SHIFT) out += "Shift+";
    const int key = Fl::event_key();
    if (key > 32 && key < 127) return out + static_cast<char>(std::toupper(key));
    const char* name = XKeysymToString(static_cast<KeySym>(key));
    return out + (name ? name : "0x" + Hex(static_cast<ULONG_PTR>(key), 4));
}
bool OnlyAModifier(int key) { return key >= FL_Shift_L && key <= FL_Alt_R; }

// Where a window of this size goes on the screen for a place the program gave
// it: there, moved as little as keeps it whole on the screen.
void OnScreen(int& x, int& y, int w, int h) {
    x = std::max(Fl::x(), std::min(x, Fl::x() + Fl::w() - w));
    y = std::max(Fl::y(), std::min(y, Fl::y() + Fl::h() - h));
}

class DialogWindow : public Fl_Double_Window {
public:
    explicit DialogWindow(const DialogSnap& s) : Fl_Double_Window(std::max(s.w, 1), std::max(s.h, 1)), dialog_(s.hwnd) {
        end();
        // The title bar's close: a request to the dialog, dropped while it is disabled.
        callback([](Fl_Widget* w, void*) {
            auto* window = static_cast<DialogWindow*>(w);
            if (window->enabled_) Push(window->dialog_, Action{Action::Close});
            else window->Dropped("the close request");
        });
        Apply(s);
    }
    ~DialogWindow() override {
        Fl::remove_timeout(HideRetired, this);
        Clear();
    }

    void Apply(const DialogSnap& s) {
        // A control disabled or hidden while it has the keyboard makes FLTK
        // move the keyboard on: that is no move of the person's, and the
        // control gets the keyboard back once it can take it again.
        const Fl_Widget* before = Fl::focus();
        const HWND had = FocusedControl();
        const unsigned moves = focusMoves_;
        applying_ = true;
        ApplySnapshot(s);
        applying_ = false;
        if (focusMoves_ == moves) {  // else the program moved the keyboard itself
            if (Fl::focus() != before && had != nullptr) displaced_ = had;
            if (displaced_ != nullptr && displaced_ != FocusedControl()) {
                for (auto& b : bound_)
                    if (b->last.hwnd == displaced_ && b->widget->visible() && b->widget->active() && b->widget->take_focus()) {
                        displaced_ = nullptr;
                        break;
                    }
            }
        }
        NoteKeyboard();
    }
    void ApplySnapshot(const DialogSnap& s) {
        enabled_ = s.enabled;
        templateId_ = s.templateId;
        if (s.title != snapTitle_) {
            snapTitle_ = s.title;
            title_ = U8(s.title);
            copy_label(title_.c_str());
        }
        if (w() != s.w || h() != s.h) size(std::max(s.w, 1), std::max(s.h, 1));
        // The place the program gives the dialog (its template's, then where the
        // last page was); a place the person dragged the window to stays until the program moves it.
        if (!placed_ || s.x != placeX_ || s.y != placeY_) {
            placed_ = true;
            placeX_ = s.x;
            placeY_ = s.y;
            int x = s.x, y = s.y;
            OnScreen(x, y, w(), h());
            position(x, y);
        }
        std::vector<std::unique_ptr<Bound>> kept;
        for (const ControlSnap& c : s.controls) {
            auto it = std::find_if(bound_.begin(), bound_.end(), [&](const auto& b) { return b && b->last.hwnd == c.hwnd && b->last.cls == c.cls; });
            std::unique_ptr<Bound> b;
            if (it != bound_.end()) {
                b = std::move(*it);
                Update(*b, c, false);
            } else {
                b = std::make_unique<Bound>();
                b->dialog = dialog_;
                b->widget = Make(c, *b);
                b->last = c;
                Update(*b, c, true);
            }
            kept.push_back(std::move(b));
        }
        for (auto& b : bound_)
            if (b) {
                remove(b->widget);
                delete b->widget;
            }
        bound_ = std::move(kept);
        // The children in the controls' order: Tab goes through them as the template lists them.
        for (size_t i = 0; i < bound_.size(); ++i) insert(*bound_[i]->widget, static_cast<int>(i));
        if (s.focusMoves != focusMoves_) {
            focusMoves_ = s.focusMoves;
            displaced_ = nullptr;
            FocusOn(s.focus);
        }
        redraw();
    }

    // The control whose widget has the keyboard (null: none).
    HWND FocusedControl() const {
        for (const auto& b : bound_)
            if (b->widget == Fl::focus()) return b->last.hwnd;
        return nullptr;
    }
    // The keyboard to a control's widget (the program gave it the keyboard);
    // to the window itself when no widget can take it, so keys still reach the dialog.
    void FocusOn(HWND control) {
        if (!shown()) return;  // Show gives it once the window is on the screen
        redraw();
        for (auto& b : bound_)
            if (control && b->last.hwnd == control && b->widget->visible() && b->widget->active() && b->widget->take_focus())
                return;
        if (!Fl::focus() || Fl::focus()->window() != this) take_focus();
    }

    // A person's click or key that moves the keyboard to another control tells the dialog.
    int handle(int event) override {
        const Fl_Widget* before = Fl::focus();
        const int used = Handle(event);
        // FLTK's own moves (while a picture is applied, or as the window
        // comes back on the screen or gets the X server's keyboard) are none of the person's.
        if (applying_ || restoring_) return used;
        if (Fl::focus() != before) {
            redraw();  // the button Enter presses may be another now
            displaced_ = nullptr;
            for (auto& b : bound_)
                if (b->widget == Fl::focus()) Push(dialog_, Action{Action::Focus, b->last.hwnd});
        }
        NoteKeyboard();
        return used;
    }
    int Handle(int event) {
        if (!enabled_ && (event == FL_PUSH || event == FL_KEYBOARD || event == FL_SHORTCUT)) {
            // As Windows drops input to a disabled window.
            if (event == FL_PUSH || !OnlyAModifier(Fl::event_key()))
                Dropped(event == FL_PUSH ? std::string("the click") : "the key " + KeyName());
            return 1;
        }
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            // A letter with Alt, or without it while a button has the keyboard
            // (edits, lists and drop-downs take letters themselves): the
            // control whose mnemonic it is. The widgets' own shortcuts never see it.
            const bool alt = (Fl::event_state() & FL_ALT) != 0;
            if ((alt || event == FL_SHORTCUT) && !(Fl::event_state() & (FL_CTRL | FL_META)) && Fl::event_length() == 1 &&
                std::isalnum(static_cast<unsigned char>(Fl::event_text()[0]))) {
                // Which control has the letter is the dialog's to say, as it
                // stands after the person's actions before this key.
                const Fl_Widget* focus = Fl::focus();
                if (alt || focus == nullptr || focus->window() != this || dynamic_cast<const Fl_Button*>(focus) != nullptr)
                    Push(dialog_, Action{Action::Mnemonic, nullptr, 0, false, U16(KeyName()),
                                         ToUpper(static_cast<char16_t>(Fl::event_text()[0]))});
                return 1;
            }
            const int key = Fl::event_key();
            if (key == FL_Escape) {
                Push(dialog_, Action{Action::Key, nullptr, 0, false, {}, VK_ESCAPE});
                return 1;
            }
            const bool plain = !(Fl::event_state() & (FL_ALT | FL_CTRL | FL_META));
            if (key == FL_Tab && plain) {
                Tab((Fl::event_state() & FL_SHIFT) != 0);
                return 1;
            }
            if ((key == FL_Up || key == FL_Down || key == FL_Left || key == FL_Right) && plain &&
                dynamic_cast<const Fl_Button*>(Fl::focus()) != nullptr && FocusIndex() < bound_.size()) {
                InGroup(key == FL_Up || key == FL_Left);
                return 1;
            }
            if (key == FL_Enter || key == FL_KP_Enter) {
                // Which button Enter presses is the dialog's to say (Execute).
                Push(dialog_, Action{Action::Key, nullptr, 0, false, {}, VK_RETURN});
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }

    // The wizard's pages follow each other in one window: the page that ended
    // stays on the screen, unusable, until the next one takes its window (or,
    // after a moment without one, it leaves the screen and waits).
    void Retire() {
        Fl::remove_timeout(HideRetired, this);
        enabled_ = false;
        retired_ = true;
        Fl::add_timeout(0.3, HideRetired, this);
    }
    void Rebind(const DialogSnap& s) {
        Fl::remove_timeout(HideRetired, this);
        applying_ = true;  // the keyboard leaving the page's widgets is no move of the person's
        Clear();
        applying_ = false;
        menu_.clear();
        dialog_ = s.hwnd;
        snapTitle_.clear();
        focusMoves_ = 0;
        displaced_ = nullptr;
        keyboard_ = nullptr;
        retired_ = false;
        announced_ = false;
        Apply(s);
    }

    // The person's click, key or close request that the window drops (the
    // dialog is disabled, or it ended and the next page has not come), said in the journal.
    void Dropped(const std::string& what) const {
        JournalWindow("dropped: " + what + " in template=" + std::to_string(templateId_) + ": " +
                      (retired_ ? "its dialog had ended" : "the dialog is disabled"));
    }

    // ---- the keyboard's control ----
    // Notes the control that has the keyboard in this window.
    void NoteKeyboard() {
        if (HWND c = FocusedControl()) keyboard_ = c;
    }
    // The window came back on the screen (a window manager's minimize and
    // restore, or the page's window taken again before the X server reported
    // it off the screen), or got the X server's keyboard: FLTK gave up the
    // keyboard as it left, or gives it to the first control, and the control
    // that had it gets it back, as on Windows.
    void KeepKeyboard() {
        if (!shown() || !visible() || keyboard_ == nullptr || FocusedControl() == keyboard_) return;
        if (Fl::focus() != nullptr && Fl::focus()->top_window() != this) return;  // a window over this one has it
        restoring_ = true;
        for (auto& b : bound_)
            if (b->last.hwnd == keyboard_ && b->widget->visible() && b->widget->active()) {
                b->widget->take_focus();
                break;
            }
        restoring_ = false;
    }
    // Once the X server shows the window with the dialog's picture, the
    // journal says so, with the control that has the keyboard: from then on
    // a person's keys and clicks reach it (a test presses then).
    void Announce() {
        if (announced_ || retired_ || !Viewable(this)) return;
        announced_ = true;
        int keyboard = 0;
        for (const auto& b : bound_)
            if (b->widget == Fl::focus()) keyboard = b->last.id;
        JournalWindow("on the screen: template=" + std::to_string(templateId_) + " keyboard=" +
                      (keyboard ? std::to_string(keyboard) : std::string("none")));
    }
    bool restoring_ = false;  // FLTK's own moves of the keyboard as the window comes back or gets the X server's keyboard

    // Tab (Shift+Tab: back): the next control, round the end, that is shown,
    // enabled and a tab stop (WS_TABSTOP), as Windows' dialog manager moves.
    // A group of radio buttons is entered at its checked button, and Tab
    // leaves the group of the radio button that has the keyboard. An edit
    // reached so has its whole text selected, so that what is typed replaces it.
    void Tab(bool back) {
        const size_t n = bound_.size(), focus = FocusIndex();
        if (n == 0) return;
        const size_t start = focus < n ? focus : back ? 0 : n - 1;
        const Group own = focus < n && IsRadio(focus) ? GroupAt(focus) : Group{n, n};
        for (size_t step = 1; step <= n; ++step) {
            const size_t i = back ? (start + n - step % n) % n : (start + step) % n;
            if (!Usable(i) || !(bound_[i]->last.style & WS_TABSTOP) || (i >= own.first && i < own.end)) continue;
            const size_t target = IsRadio(i) ? CheckedRadio(i) : i;
            if (bound_[target]->widget->take_focus()) {
                SelectAll(target);
                return;
            }
        }
    }
    // Up and Left (`back`), Down and Right on a button: the previous or next
    // control of its group (from a control with WS_GROUP to the next one),
    // round the group's end, that takes the keyboard; a radio button reached
    // so is checked as a click does. The keys never leave the group.
    void InGroup(bool back) {
        const size_t focus = FocusIndex();
        const Group group = GroupAt(focus);
        const size_t count = group.end - group.first, at = focus - group.first;
        for (size_t step = 1; step < count; ++step) {
            const size_t i = group.first + (back ? at + count - step : at + step) % count;
            if (!Usable(i) || !bound_[i]->widget->take_focus()) continue;
            const ControlSnap& c = bound_[i]->last;
            Push(dialog_, Action{Action::Focus, c.hwnd});
            if (IsRadio(i) && c.view.check != BST_CHECKED) Push(dialog_, Action{Action::Press, c.hwnd});
            SelectAll(i);
            return;
        }
    }
    struct Group {
        size_t first, end;
    };
    Group GroupAt(size_t i) const {
        Group g{i, i + 1};
        while (g.first > 0 && !(bound_[g.first]->last.style & WS_GROUP)) --g.first;
        while (g.end < bound_.size() && !(bound_[g.end]->last.style & WS_GROUP)) ++g.end;
        return g;
    }
    size_t FocusIndex() const {
        for (size_t i = 0; i < bound_.size(); ++i)
            if (bound_[i]->widget == Fl::focus()) return i;
        return bound_.size();
    }
    bool Usable(size_t i) const { return bound_[i]->widget->visible() && bound_[i]->widget->active(); }
    bool IsRadio(size_t i) const {
        const DWORD type = bound_[i]->last.style & BS_TYPEMASK;
        return IsClass(bound_[i]->last, u"Button") && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
    }
    // The checked radio button of the group of radio button `i` that can take
    // the keyboard; `i` itself when there is none.
    size_t CheckedRadio(size_t i) const {
        const Group g = GroupAt(i);
        for (size_t k = g.first; k < g.end; ++k)
            if (IsRadio(k) && Usable(k) && bound_[k]->last.view.check == BST_CHECKED) return k;
        return i;
    }
    // An edit given the keyboard by a key: its whole text selected, the caret at its end.
    void SelectAll(size_t i) {
        if (auto* in = dynamic_cast<Fl_Input*>(bound_[i]->widget)) in->position(in->size(), 0);
    }

    // Windows paints the first control on top: the children are drawn last to
    // first, pictures before the rest, so that texts placed on a picture show.
    void draw() override {
        if (damage() & ~FL_DAMAGE_CHILD) draw_box(FL_FLAT_BOX, 0, 0, w(), h(), color());
        for (bool pictures : {true, false}) {
            for (int i = children() - 1; i >= 0; --i) {
                Fl_Widget& c = *child(i);
                const auto* label = dynamic_cast<const Label*>(&c);
                if (c.visible() && (label != nullptr && label->Picture()) == pictures) draw_child(c);
            }
        }
    }

    HWND dialog_;
    std::vector<std::unique_ptr<Bound>> bound_;
    std::string title_;
    std::u16string snapTitle_;
    bool enabled_ = true;

private:
    // Withdrawn, not hidden: FLTK's hide would destroy the X window, and the next page is to come in this one.
    static void HideRetired(void* self) {
        auto* w = static_cast<DialogWindow*>(self);
        if (w->shown()) XWithdrawWindow(fl_display, fl_xid(w), fl_screen);
    }
    void Clear() {
        for (auto& b : bound_) {
            remove(b->widget);
            delete b->widget;
        }
        bound_.clear();
        clear();
    }
    bool placed_ = false;
    bool applying_ = false;        // a picture of the dialog is being applied
    bool retired_ = false;         // the page ended; the next one has not taken the window yet
    bool announced_ = false;       // the journal said the dialog is on the screen
    int templateId_ = 0;
    HWND keyboard_ = nullptr;      // the control that has the keyboard, kept while the window is off the screen
    HWND displaced_ = nullptr;     // the control whose keyboard FLTK moved on when it was disabled
    int placeX_ = 0, placeY_ = 0;  // the place the program gave
    unsigned focusMoves_ = 0;      // the program's moves of the keyboard that the window has followed
    Fl_Widget* Make(const ControlSnap& c, Bound& b) {
        Fl_Widget* w = nullptr;
        const DWORD type = c.style & BS_TYPEMASK;
        if (IsClass(c, u"Button")) {
            if (type == BS_GROUPBOX) {
                w = new GroupBox(c.x, c.y, c.w, c.h);
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                w = new Fl_Check_Button(c.x, c.y, c.w, c.h);
                w->box(FL_FLAT_BOX);  // the whole control takes the click, its text too
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                w = new Fl_Round_Button(c.x, c.y, c.w, c.h);
                w->box(FL_FLAT_BOX);
            } else {
                auto* p = new PushButton(c.x, c.y, c.w, c.h);
                p->isDefault = type == BS_DEFPUSHBUTTON;
                w = p;
            }
            w->callback([](Fl_Widget* widget, void* data) {
                auto* bound = static_cast<Bound*>(data);
                if (auto* button = dynamic_cast<Fl_Light_Button*>(widget))  // the control decides; it shows its own state
                    button->value(bound->last.view.check == BST_CHECKED);
                Push(bound->dialog, Action{Action::Press, bound->last.hwnd});
            }, &b);
        } else if (IsClass(c, u"Edit")) {
            Fl_Input* in = c.style & ES_MULTILINE ? new Fl_Multiline_Input(c.x, c.y, c.w, c.h)
                           : c.style & ES_PASSWORD ? new Fl_Secret_Input(c.x, c.y, c.w, c.h)
                                                   : new Fl_Input(c.x, c.y, c.w, c.h);
            in->textsize(FL_NORMAL_SIZE);
            in->when(FL_WHEN_CHANGED);
            in->callback([](Fl_Widget* widget, void* data) {
                auto* bound = static_cast<Bound*>(data);
                std::string text = static_cast<Fl_Input*>(widget)->value();
                bound->sent.push_back(text);
                if (bound->sent.size() > 256) bound->sent.erase(bound->sent.begin());
                Push(bound->dialog, Action{Action::Type, bound->last.hwnd, 0, false, U16(text)});
            }, &b);
            w = in;
        } else if (IsClass(c, u"ComboBox")) {
            auto* choice = new DropDown(c.x, c.y, c.w, std::min(c.h, 22));
            HWND dialog = dialog_, control = c.hwnd;
            choice->onSelect = [dialog, control](size_t i) { Push(dialog, Action{Action::Select, control, i}); };
            choice->textsize(FL_NORMAL_SIZE);
            choice->callback([](Fl_Widget* widget, void* data) {
                auto* bound = static_cast<Bound*>(data);
                int v = static_cast<Fl_Choice*>(widget)->value();
                static_cast<Fl_Choice*>(widget)->value(bound->last.view.selected);
                if (v >= 0) Push(bound->dialog, Action{Action::Select, bound->last.hwnd, static_cast<size_t>(v)});
            }, &b);
            w = choice;
        } else if (IsClass(c, u"ListBox") || IsClass(c, u"SysListView32") || IsClass(c, u"SysTreeView32")) {
            auto kind = IsClass(c, u"ListBox") ? ItemList::List : IsClass(c, u"SysTreeView32") ? ItemList::Tree : ItemList::Report;
            auto* list = new ItemList(c.x, c.y, c.w, c.h, kind);
            HWND dialog = dialog_, control = c.hwnd;
            list->onSelect = [dialog, control](size_t i) { Push(dialog, Action{Action::Select, control, i}); };
            list->onCheck = [dialog, control](size_t i, bool on) { Push(dialog, Action{Action::CheckItem, control, i, on}); };
            list->onToggle = [dialog, control](size_t i) { Push(dialog, Action{Action::Toggle, control, i}); };
            list->onRange = [dialog, control](size_t anchor, size_t i) {
                Action action{Action::Range, control, i};
                action.anchor = anchor;
                Push(dialog, action);
            };
            list->onActivate = [dialog, control](size_t i) { Push(dialog, Action{Action::Activate, control, i}); };
            list->onItem = [dialog, control](Action::Kind kind, HTREEITEM item, bool on) {
                Action action{kind, control, 0, on};
                action.item = item;
                Push(dialog, action);
            };
            list->onKey = [dialog, control](UINT key) { Push(dialog, Action{Action::Key, control, 0, false, {}, key}); };
            w = list;
        } else if (IsClass(c, u"msctls_progress32")) {
            w = new ProgressBar(c.x, c.y, c.w, c.h);
        } else if (IsClass(c, u"SysAnimate32")) {
            w = new Animation(c.x, c.y, c.w, c.h);
        } else if (IsClass(c, u"SysTabControl32")) {
            auto* tabs = new TabStrip(c.x, c.y, c.w, c.h);
            HWND dialog = dialog_, control = c.hwnd;
            tabs->onSelect = [dialog, control](size_t i) { Push(dialog, Action{Action::Select, control, i}); };
            w = tabs;
        } else if (IsRichEdit(c)) {
            auto* text = new RichText(c.x, c.y, c.w, c.h);
            text->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
            text->textsize(FL_NORMAL_SIZE);
            w = text;
        } else {
            w = new Label(c.x, c.y, c.w, c.h);  // statics and any other class: its text
        }
        return w;
    }

    void Update(Bound& b, const ControlSnap& c, bool first) {
        Fl_Widget* w = b.widget;
        const ControlSnap old = b.last;
        b.last = c;
        if (first || old.x != c.x || old.y != c.y || old.w != c.w || old.h != c.h)
            w->resize(c.x, c.y, c.w, IsClass(c, u"ComboBox") ? std::min(c.h, 22) : c.h);
        if (c.visible) w->show();
        else w->hide();
        if (c.enabled) w->activate();
        else w->deactivate();
        const bool textChanged = first || old.text != c.text;
        if (auto* label = dynamic_cast<Label*>(w)) {
            label->Set(c);
        } else if (auto* group = dynamic_cast<GroupBox*>(w)) {
            group->text_ = Plain(c.text);
        } else if (auto* in = dynamic_cast<Fl_Input*>(w)) {
            in->readonly((c.style & ES_READONLY) != 0);
            in->maximum_size(static_cast<int>(std::min<UINT>(c.view.limit ? c.view.limit : 30000, 0x7FFFFFF)));
            const std::string text = U8(c.text);
            auto echo = std::find(b.sent.begin(), b.sent.end(), text);
            if (echo != b.sent.end()) {
                b.sent.erase(b.sent.begin(), echo + 1);  // the control took what was typed
            } else if (textChanged) {
                b.sent.clear();
                in->value(text.c_str());
            }
            // The selection the program set (EM_SETSEL), once: what is typed next replaces it.
            if (c.view.selections != (first ? 0u : old.view.selections)) {
                const std::string shown = in->value();
                in->position(Utf8Offset(shown, c.view.caret), Utf8Offset(shown, c.view.anchor));
            }
        } else if (auto* choice = dynamic_cast<Fl_Choice*>(w)) {
            if (first || old.view.items != c.view.items) {
                menu_.erase(c.hwnd);
                auto& m = menu_[c.hwnd];
                m.labels.clear();
                for (const auto& item : c.view.items) {
                    std::string l;
                    for (char ch : U8(item)) {
                        if (ch == '&' || ch == '@') l += ch;
                        l += ch;
                    }
                    m.labels.push_back(l);
                }
                m.items.assign(m.labels.size() + 1, Fl_Menu_Item{});
                for (size_t i = 0; i < m.labels.size(); ++i) {
                    m.items[i].text = m.labels[i].c_str();
                    m.items[i].labelsize_ = static_cast<Fl_Fontsize>(FL_NORMAL_SIZE);
                }
                choice->menu(m.items.data());
            }
            choice->value(c.view.selected);
            if (auto* dropDown = dynamic_cast<DropDown*>(w)) {
                dropDown->items = c.view.items;
                dropDown->page = std::max(1, (c.h - dropDown->h()) / kFontHeight - 1);
            }
        } else if (auto* list = dynamic_cast<ItemList*>(w)) {
            list->Set(c.view, c.style);
        } else if (auto* bar = dynamic_cast<ProgressBar*>(w)) {
            bar->v = c.view;
        } else if (auto* anim = dynamic_cast<Animation*>(w)) {
            if (first || old.view != c.view) anim->Set(c.view);
        } else if (auto* tabs = dynamic_cast<TabStrip*>(w)) {
            tabs->v = c.view;
        } else if (auto* text = dynamic_cast<Fl_Text_Display*>(w)) {
            if (textChanged) text->buffer()->text(Plain(c.text).c_str());
        }
        if (auto* button = dynamic_cast<Fl_Button*>(w)) {
            if (textChanged) {
                button->copy_label(Escape(U8(c.text)).c_str());
                button->labelsize(FL_NORMAL_SIZE);
            }
            if (dynamic_cast<Fl_Light_Button*>(w)) button->value(c.view.check == BST_CHECKED);
            if (auto* push = dynamic_cast<PushButton*>(w)) push->isDefault = (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        }
        w->redraw();
    }

    struct Menu {
        std::vector<std::string> labels;
        std::vector<Fl_Menu_Item> items;
    };
    std::map<HWND, Menu> menu_;
};

// ---- message boxes -------------------------------------------------------------------------------

struct BoxButton {
    int id;
    const char* label;
};
std::vector<BoxButton> BoxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        case MB_CANCELTRYCONTINUE: return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}};
        default: return {{IDOK, "OK"}};
    }
}

struct BoxState {
    std::atomic<int> answer{0};
};

// A message box as Windows lays one out: the icon and the text, wrapped; below
// them the buttons side by side in Windows' order, right-aligned, each the
// size of a dialog's push button (50 x 14 dialog units, wider for a longer
// label); the default button marked and given the keyboard.
class BoxWindow : public Fl_Double_Window {
public:
    BoxWindow(std::u16string_view text, std::u16string_view caption, UINT style, std::shared_ptr<BoxState> state)
        : Fl_Double_Window(100, 100), buttons_(BoxButtons(style)), state_(std::move(state)) {
        title_ = U8(caption);
        text_ = U8(text);
        text_.erase(std::remove(text_.begin(), text_.end(), '\r'), text_.end());
        lines_ = WrapText(text, kMaxTextWidth);
        icon_ = IconKind(style);
        label(title_.c_str());
        int tw = 0;
        for (const auto& line : lines_) tw = std::max(tw, TextWidth(line));
        const int th = static_cast<int>(lines_.size()) * kFontHeight;
        const int margin = DialogUnitsToPixelsX(7), gap = DialogUnitsToPixelsX(4);
        const int bh = DialogUnitsToPixelsY(14);
        int bw = DialogUnitsToPixelsX(50);
        for (const auto& b : buttons_) bw = std::max(bw, TextWidth(PlainText(U16(b.label))) + 16);
        const int n = static_cast<int>(buttons_.size());
        const int buttonsWidth = n * bw + (n - 1) * gap;
        const int left = icon_ ? 62 : 16;
        const int width = std::max(left + tw + 20, buttonsWidth + 2 * margin);
        const int textHeight = std::max(th, icon_ ? 32 : 0);
        size(width, 24 + textHeight + 24 + bh + margin);
        textBox_[0] = left;
        textBox_[1] = 24 + (textHeight - th) / 2;
        const int def = static_cast<int>((style & MB_DEFMASK) >> 8);
        begin();
        for (int i = 0, bx = width - margin - buttonsWidth; i < n; ++i, bx += bw + gap) {
            auto* b = new PushButton(bx, h() - margin - bh, bw, bh);
            b->label(buttons_[static_cast<size_t>(i)].label);
            b->labelsize(FL_NORMAL_SIZE);
            b->isDefault = i == (def < n ? def : 0);
            b->callback([](Fl_Widget* w, void* data) { static_cast<BoxWindow*>(w->window())->Answer(static_cast<int>(reinterpret_cast<intptr_t>(data))); },
                        reinterpret_cast<void*>(static_cast<intptr_t>(buttons_[static_cast<size_t>(i)].id)));
            if (b->isDefault) focus_ = b;
            widgets_.push_back(b);
        }
        end();
        callback([](Fl_Widget* w, void*) { static_cast<BoxWindow*>(w)->Escape(); });
        set_modal();
    }
    void Shown() {
        if (focus_) focus_->take_focus();
    }
    // As a dialog's window says it (DialogWindow::Announce), with the box's
    // text and the button that has the keyboard.
    void Announce() {
        if (announced_ || !Viewable(this)) return;
        announced_ = true;
        std::string keyboard = "none";
        for (size_t i = 0; i < widgets_.size(); ++i)
            if (widgets_[i] == Fl::focus()) keyboard = Quote(PlainText(U16(buttons_[i].label)));
        JournalWindow("on the screen: box " + Quote(U16(text_)) + " keyboard=" + keyboard);
    }
    void draw() override {
        Fl_Double_Window::draw();
        if (icon_) DrawIcon(icon_, 20, 24, 32);
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        fl_color(FL_BLACK);
        int baseline = textBox_[1] + kFontHeight - fl_descent();
        for (const auto& line : lines_) {
            fl_draw(U8(line).c_str(), textBox_[0], baseline);
            baseline += kFontHeight;
        }
    }
    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            for (size_t i = 0; i < widgets_.size(); ++i)
                if (widgets_[i] == Fl::focus()) {
                    Answer(buttons_[i].id);
                    return 1;
                }
        }
        return Fl_Double_Window::handle(event);
    }
    // Escape and the title bar's close: Cancel, or OK in a box with only OK.
    void Escape() {
        for (const auto& b : buttons_)
            if (b.id == IDCANCEL || (buttons_.size() == 1 && b.id == IDOK)) Answer(b.id);
    }
    void Answer(int id) {
        if (state_->answer.load()) return;
        state_->answer.store(id);
        Close();
        WakeAll();
    }
    // Off the screen, and the keyboard given back to the owner's control in
    // the same step: a click that follows the box never meets it moving later.
    void Close() {
        hide();
        if (auto giveBack = std::exchange(closed_, nullptr)) giveBack();
    }
    std::function<void()> closed_;
    std::string text_;
    std::vector<BoxButton> buttons_;
    std::vector<PushButton*> widgets_;  // the buttons' widgets, in the same order

private:
    static constexpr int kMaxTextWidth = 400;
    bool announced_ = false;
    std::shared_ptr<BoxState> state_;
    std::string title_;
    std::vector<std::u16string> lines_;
    char icon_ = 0;
    int textBox_[2] = {0, 0};  // where the text's first line begins
    Fl_Widget* focus_ = nullptr;
};

BoxWindow* g_box = nullptr;  // the display thread's: the box on the screen
DialogWindow* g_frame = nullptr;  // the display thread's: the wizard's window between two pages

// Every event of the display, before FLTK hands it to a window: a dialog's
// window that comes on the screen, or gets the X server's keyboard, keeps
// its control's keyboard (DialogWindow::KeepKeyboard), and a dialog's or
// box's window says it is on the screen.
int Dispatch(int event, Fl_Window* window) {
    if (event == FL_SHOW || event == FL_FOCUS) {
        auto* w = dynamic_cast<DialogWindow*>(window);
        if (w) w->restoring_ = true;
        const int used = Fl::handle_(event, window);
        if (w) {
            w->restoring_ = false;
            w->KeepKeyboard();
            if (event == FL_SHOW) w->Announce();
        }
        if (auto* box = dynamic_cast<BoxWindow*>(window); box != nullptr && event == FL_SHOW) box->Announce();
        return used;
    }
    return Fl::handle_(event, window);
}

// ---- screenshots ----------------------------------------------------------------------------------

bool WritePng(const std::string& path, int w, int h, int depth, const unsigned char* data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = depth == 4 ? PNG_FORMAT_RGBA : depth == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, data, w * depth, nullptr) != 0;
}

// What a window shows, with a title bar, as a PNG (display thread).
bool Capture(Fl_Window* window, const std::string& title, const std::string& path) {
    constexpr int kBar = 22;
    Fl_Image_Surface surface(window->w(), window->h() + kBar);
    surface.set_current();
    fl_color(fl_rgb_color(0, 84, 166));
    fl_rectf(0, 0, window->w(), kBar);
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA_BOLD, 12);
    fl_draw(title.c_str(), 8, 0, window->w() - 16, kBar, FL_ALIGN_LEFT | FL_ALIGN_CLIP, nullptr, 0);
    surface.draw(window, 0, kBar);
    std::unique_ptr<Fl_RGB_Image> image(surface.image());
    Fl_Display_Device::display_device()->set_current();
    if (!image || !image->data() || !image->data()[0]) return false;
    return WritePng(path, image->w(), image->h(), image->d(), reinterpret_cast<const unsigned char*>(image->data()[0]));
}

// HOST_UI_SHOTS: the next file name there, or "".
std::string NextShot(const std::string& what) {
    const char* dir = std::getenv("HOST_UI_SHOTS");
    if (!dir || !*dir) return "";
    static std::mutex lock;
    static std::map<std::string, int> next;
    std::lock_guard<std::mutex> guard(lock);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!next.count(dir)) {
        int count = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".png") ++count;
        next[dir] = count + 1;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", next[dir]++);
    return (std::filesystem::path(dir) / (std::string(number) + "-" + what + ".png")).string();
}

void ShotIfAsked(Fl_Window* window, const std::string& title, const std::string& what) {
    std::string path = NextShot(what);
    if (path.empty()) return;
    Fl::flush();
    if (!Capture(window, title, path)) std::fprintf(stderr, "HOST_UI_SHOTS: cannot write %s\n", path.c_str());
}

// ---- the backend ---------------------------------------------------------------------------------

std::uint64_t RefreshMs() {
    double scale = clock::Scale();
    return scale > 0 ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(200.0 / scale)) : 200;
}

class WindowBackend : public Backend {
public:
    bool DialogShown(HWND dialog) override {
        if (HasScript() && !ScriptBackendInstance().DialogShown(dialog)) return false;
        if (DisplayLost()) return true;  // it ends at its first idle moment
        if (!Display::Get().Start()) {
            Fail("HOST_UI=window: the display is gone (" + DescribeDialog(dialog) + " was to be shown)");
            return false;
        }
        Show(dialog);
        return true;
    }

    Idle DialogIdle(HWND dialog, std::uint64_t idleMs) override {
        if (DisplayLost()) return EndWithoutDisplay(dialog) ? Idle{Idle::Acted, 0} : Idle{Idle::Wait, RefreshMs()};
        auto view = FindView(dialog);
        if (view && ActOnce(*view)) return {Idle::Acted, 0};
        Idle idle{Idle::Wait, RefreshMs()};
        if (HasScript()) {
            idle = ScriptBackendInstance().DialogIdle(dialog, idleMs);
            if (idle.what != Idle::Wait) return idle;
            idle.waitMs = std::min(idle.waitMs, RefreshMs());
        }
        if (view) Refresh(view);
        return idle;
    }

    void DialogEnded(HWND dialog) override {
        if (HasScript()) ScriptBackendInstance().DialogEnded(dialog);
        // The dialog under this one, enabled again, is shown so before this
        // one leaves the screen: a click on it right afterwards is taken.
        if (auto owner = FindView(TopLevel(GetParent(dialog)))) Refresh(owner);
        Hide(dialog);
    }

    // A modeless dialog (a busy or cable dialog) is shown while its thread
    // pumps; without a display it is simply not drawn.
    void ModelessShown(HWND dialog) override {
        if (Display::Get().Start()) Show(dialog);
    }
    void ModelessHidden(HWND dialog) override { Hide(dialog); }
    std::uint64_t ModelessIdle(HWND dialog) override {
        auto view = FindView(dialog);
        if (!view) return UINT64_MAX;
        if (ActOnce(*view)) return 0;
        // Pumps spin: the picture is taken again once per refresh interval.
        const std::uint64_t now = clock::ElapsedMs();
        if (now - view->refreshed >= RefreshMs()) {
            view->refreshed = now;
            Refresh(view);
        }
        return RefreshMs();
    }

    // A disabled dialog (while it waits for a worker, or under another dialog
    // or a box) is shown so once per refresh interval, and the person's clicks
    // and keys that reached it meanwhile are dropped, each with a line.
    std::uint64_t DialogPumped(HWND dialog) override {
        auto view = FindView(dialog);
        if (!view || IsWindowEnabled(dialog)) return UINT64_MAX;
        std::deque<Action> dropped;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            dropped.swap(view->actions);
        }
        for (const Action& action : dropped) JournalDropped(dialog, action, "the dialog is disabled");
        const std::uint64_t now = clock::ElapsedMs();
        if (now - view->refreshed >= RefreshMs()) {
            view->refreshed = now;
            Refresh(view);
        }
        return RefreshMs();
    }

    int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style, UINT resourceId) override {
        const bool scripted = HasScript();
        if (!scripted && DisplayLost()) return AnswerWithoutDisplay(style);
        if (!Display::Get().Start()) {
            if (scripted) return ScriptBackendInstance().MessageBox(owner, text, caption, style, resourceId);
            Fail("HOST_UI=window: the display is gone (a message box was to be shown: " + Quote(text) + ")");
            return 0;
        }
        auto state = std::make_shared<BoxState>();
        BoxWindow* box = nullptr;
        const std::u16string t(text), c(caption);
        const auto ownerView = FindView(TopLevel(owner));
        HWND keyboard = nullptr;  // the owner's control that had the keyboard: it gets it back
        Display::Get().Call([&] {
            if (ownerView && ownerView->window) keyboard = ownerView->window->FocusedControl();
            box = new BoxWindow(t, c, style, state);
            // As Windows ends a box: its owner, usable before the box, is
            // usable again before the box leaves the screen, so that a click on
            // it right afterwards is taken (the owner's thread enables it again
            // once the answer reaches it, and takes the click then).
            const bool ownerWasUsable = ownerView && ownerView->window && ownerView->window->enabled_;
            if (ownerView && (keyboard || ownerWasUsable))
                box->closed_ = [ownerView, keyboard, ownerWasUsable] {
                    if (!ownerView->window) return;
                    if (ownerWasUsable) ownerView->window->enabled_ = true;
                    if (keyboard) ownerView->window->FocusOn(keyboard);
                };
            // Centred on its owner's window, else on the screen.
            const Fl_Window* over = ownerView ? ownerView->window : nullptr;
            int x = over ? over->x() + (over->w() - box->w()) / 2 : Fl::x() + (Fl::w() - box->w()) / 2;
            int y = over ? over->y() + (over->h() - box->h()) / 2 : Fl::y() + (Fl::h() - box->h()) / 2;
            OnScreen(x, y, box->w(), box->h());
            box->position(x, y);
            box->show();
            box->Shown();
            g_box = box;
            ShotIfAsked(box, U8(c), "box");
            box->Announce();
        });
        int answer = 0;
        if (scripted) {
            answer = ScriptBackendInstance().MessageBox(owner, text, caption, style, resourceId);
        } else {
            // The box's own loop: this thread's windows go on getting their messages meanwhile.
            bool quit = false;
            int quitCode = 0;
            while (!state->answer.load() && !DisplayLost()) {
                MSG msg;
                if (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (msg.message == WM_QUIT) {
                        quit = true;
                        quitCode = static_cast<int>(msg.wParam);
                        continue;
                    }
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                    continue;
                }
                WaitForInputOrWake(RefreshMs());
            }
            if (quit) PostQuitMessage(quitCode);
            answer = state->answer.load();
            if (answer == 0) answer = AnswerWithoutDisplay(style);
        }
        Display::Get().Call([&] {
            if (g_box == box) g_box = nullptr;
            box->Close();  // answered by a script: not closed yet
            delete box;
        });
        return answer;
    }

private:
    // Without a display a dialog ends, once, as the person's Cancel would end
    // it, or (without Cancel: the end pages) as its default button does; one
    // with neither (the progress dialog) is left to the program.
    static bool EndWithoutDisplay(HWND dialog) {
        static auto* ended = new std::set<HWND>;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (!ended->insert(dialog).second) return false;
        }
        const auto usable = [](HWND c) { return c != nullptr && IsWindowVisible(c) && IsWindowEnabled(c); };
        if (usable(GetDlgItem(dialog, IDCANCEL))) {
            EndDialog(dialog, IDCANCEL);
            return true;
        }
        for (HWND c : ChildrenOf(dialog)) {
            if (!usable(c) || (GetWindowLongPtrW(c, GWL_STYLE) & BS_TYPEMASK) != BS_DEFPUSHBUTTON) continue;
            if (PressButton(c).empty()) return true;
        }
        return false;
    }
    // Without a display nobody answers a box: it gets the answer the program
    // set for it (ScopedAnswerWithoutPerson: one of its buttons, or 0, none),
    // else the answer that changes nothing, whatever its default button is:
    // Cancel where there is one, else No, else Abort; a box that only
    // informs, its OK.
    static int AnswerWithoutDisplay(UINT style) {
        const std::vector<BoxButton> buttons = BoxButtons(style);
        const int set = ScopedAnswerWithoutPerson::Current();
        if (set == 0) return 0;
        for (const BoxButton& b : buttons)
            if (set > 0 && b.id == set) return set;
        for (int refusal : {IDCANCEL, IDNO, IDABORT})
            for (const BoxButton& b : buttons)
                if (b.id == refusal) return refusal;
        return buttons.empty() ? IDOK : buttons.front().id;
    }

    static void Show(HWND dialog) {
        auto view = std::make_shared<View>();
        view->dialog = dialog;
        // A dialog that no shown dialog owns is a page of the wizard (or its progress): they share one window.
        view->framed = !FindView(TopLevel(GetParent(dialog)));
        PaintWindowTree(dialog);  // shown: every window paints, those that paint themselves too
        view->snap = Snapshot(dialog);
        NoteFocus(*view, view->snap);
        view->refreshed = clock::ElapsedMs();
        {
            std::lock_guard<std::mutex> guard(g_lock);
            Views()[dialog] = view;
        }
        const DialogSnap snap = view->snap;
        Display::Get().Call([view, snap] {
            DialogWindow* w = nullptr;
            if (view->framed && g_frame) {
                w = std::exchange(g_frame, nullptr);
                w->Rebind(snap);
            } else {
                w = new DialogWindow(snap);
            }
            view->window = w;
            w->show();
            w->FocusOn(snap.focus);
            w->NoteKeyboard();
            ShotIfAsked(w, w->title_, "dialog-" + std::to_string(snap.templateId));
            w->Announce();  // else once the X server shows it
        });
    }

    // Runs the person's oldest action on this (the dialog's) thread; false when
    // there is none. A dialog that is disabled drops it.
    static bool ActOnce(View& view) {
        Action action;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (view.actions.empty()) return false;
            action = std::move(view.actions.front());
            view.actions.pop_front();
        }
        if (!IsWindowEnabled(view.dialog)) {
            JournalDropped(view.dialog, action, "the dialog is disabled");
            return true;
        }
        const std::string dropped = Execute(view.dialog, action);
        if (!dropped.empty()) JournalDropped(view.dialog, action, dropped);
        // The window moved the keyboard itself: no move of the program's for it to follow.
        if (action.kind == Action::Focus) view.focusSeen = KeyboardControl(view.dialog);
        return true;
    }

    // Hands the display the dialog's state when it changed since the last picture.
    static void Refresh(const std::shared_ptr<View>& view) {
        DialogSnap snap = Snapshot(view->dialog);
        NoteFocus(*view, snap);
        bool changed;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            changed = !(snap == view->snap);
            if (changed) view->snap = snap;
        }
        if (changed)
            Display::Get().Post([view, snap] {
                if (view->window) view->window->Apply(snap);
            });
    }

    static void Hide(HWND dialog) {
        std::shared_ptr<View> view;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            auto it = Views().find(dialog);
            if (it == Views().end()) return;
            view = it->second;
            Views().erase(it);
        }
        Display::Get().Call([view] {
            DialogWindow* w = std::exchange(view->window, nullptr);
            if (!view->framed) {
                delete w;
                return;
            }
            delete std::exchange(g_frame, w);
            w->Retire();
        });
    }
};

// No display and no script: the first dialog or box ends the run with one line.
class NoDisplayBackend : public Backend {
public:
    bool DialogShown(HWND) override {
        Fail(Why());
        return false;
    }
    Idle DialogIdle(HWND, std::uint64_t) override { return {Idle::Failed, 0}; }
    void DialogEnded(HWND) override {}
    int MessageBox(HWND, std::u16string_view, std::u16string_view, UINT, UINT) override {
        Fail(Why());
        return 0;
    }

private:
    static std::string Why() {
        const char* display = std::getenv("DISPLAY");
        return std::string("HOST_UI=window: no display to show windows on (") +
               (display && *display ? "DISPLAY=" + std::string(display) + " cannot be opened" : "DISPLAY is not set") +
               "); set DISPLAY, or HOST_UI_SCRIPT to run from a UI script";
    }
};

// Runs a task on the display thread for a shown dialog's window.
template <class F>
bool WithWindow(HWND dialog, F&& f) {
    auto view = FindView(dialog);
    if (!view) return false;
    bool ok = false;
    Display::Get().Call([&] {
        if (view->window) {
            f(*view->window);
            ok = true;
        }
    });
    return ok;
}

void SendEvent(Fl_Window& window, int event) {
    Fl::handle(event, &window);
}

}  // namespace

// The module's one entry point, which the host looks up when it loads it.
extern "C" Backend* HostWindowBackend() {
    static auto* window = new WindowBackend;
    static auto* none = new NoDisplayBackend;
    if (window::DisplayAvailable()) return window;
    if (HasScript()) return &ScriptBackendInstance();
    return none;
}

namespace window {

bool DisplayAvailable() {
    static std::mutex lock;
    static std::map<std::string, bool> known;
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env) return false;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(env);
    if (it != known.end()) return it->second;
    ::Display* d = XOpenDisplay(env);
    if (d) XCloseDisplay(d);
    return known[env] = d != nullptr;
}

bool Widgets(HWND dialog, int& width, int& height, std::vector<WidgetBox>& out) {
    out.clear();
    return WithWindow(dialog, [&](DialogWindow& w) {
        width = w.w();
        height = w.h();
        for (const auto& b : w.bound_) {
            WidgetBox box;
            box.control = b->last.hwnd;
            box.id = b->last.id;
            box.className = U8(b->last.cls);
            box.x = b->widget->x();
            box.y = b->widget->y();
            box.w = b->widget->w();
            box.h = b->widget->h();
            box.visible = b->widget->visible() != 0;
            box.enabled = b->widget->active() != 0;
            if (auto* label = dynamic_cast<Label*>(b->widget)) box.label = label->Text();
            else if (b->widget->label()) box.label = b->widget->label();
            if (auto* in = dynamic_cast<Fl_Input*>(b->widget)) {
                box.label = in->value();
                box.selectionFrom = Utf16Units(box.label, std::min(in->position(), in->mark()));
                box.selectionTo = Utf16Units(box.label, std::max(in->position(), in->mark()));
            }
            if (auto* list = dynamic_cast<ItemList*>(b->widget)) {
                box.verticalBar = list->VerticalBar();
                box.horizontalBar = list->HorizontalBar();
                box.firstRow = list->FirstRow();
                box.rows = list->VisibleRows();
                box.chosenRow = list->ChosenRow();
                for (const auto& row : list->Rows()) box.rowTexts.push_back(U8(row));
            }
            out.push_back(box);
        }
    });
}

bool Click(HWND control, int x, int y, bool ctrl, bool second) {
    HWND dialog = GetParent(control);
    bool found = false;
    WithWindow(dialog, [&](DialogWindow& w) {
        for (const auto& b : w.bound_) {
            if (b->last.hwnd != control) continue;
            Fl_Widget* widget = b->widget;
            Fl::e_x = Fl::e_x_root = widget->x() + (x >= 0 ? x : widget->w() / 2);
            Fl::e_y = Fl::e_y_root = widget->y() + (y >= 0 ? y : widget->h() / 2);
            Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
            Fl::e_state = FL_BUTTON1 | (ctrl ? FL_CTRL : 0);
            Fl::e_clicks = second ? 1 : 0;
            Fl::e_is_click = 1;
            SendEvent(w, FL_PUSH);
            Fl::e_state = 0;
            SendEvent(w, FL_RELEASE);
            found = true;
        }
    });
    return found;
}

bool Key(HWND dialog, int key, bool alt, bool shift) {
    return WithWindow(dialog, [&](DialogWindow& w) {
        if (!Fl::focus() || Fl::focus()->window() != &w) w.take_focus();
        static char text[2];
        text[0] = key < 128 && key >= 32 ? static_cast<char>(key) : key == FL_Enter ? '\r' : key == FL_Escape ? 27 : key == FL_Tab ? '\t' : 0;
        text[1] = 0;
        Fl::e_keysym = key;
        Fl::e_state = (alt ? FL_ALT : 0) | (shift ? FL_SHIFT : 0);
        Fl::e_text = text;
        Fl::e_length = text[0] ? 1 : 0;
        SendEvent(w, FL_KEYBOARD);
        Fl::e_state = 0;
    });
}

bool Type(HWND dialog, const std::string& utf8) {
    return WithWindow(dialog, [&](DialogWindow& w) {
        for (char c : utf8) {
            static char text[2];
            text[0] = c;
            text[1] = 0;
            Fl::e_keysym = static_cast<unsigned char>(c);
            Fl::e_state = 0;
            Fl::e_text = text;
            Fl::e_length = 1;
            SendEvent(w, FL_KEYBOARD);
        }
    });
}

HWND Focused(HWND dialog) {
    HWND out = nullptr;
    WithWindow(dialog, [&](DialogWindow& w) {
        for (const auto& b : w.bound_)
            if (b->widget == Fl::focus()) out = b->last.hwnd;
    });
    return out;
}

bool Shot(HWND dialog, const std::string& pngPath) {
    bool ok = false;
    WithWindow(dialog, [&](DialogWindow& w) {
        Fl::flush();
        ok = Capture(&w, w.title_, pngPath);
    });
    return ok;
}

int ScreenTextWidth(const std::string& utf8) {
    int width = -1;
    if (Display::Get().Start())
        Display::Get().Call([&] {
            fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
            width = static_cast<int>(fl_width(utf8.c_str()));
        });
    return width;
}

int ScreenLineHeight() {
    int height = -1;
    if (Display::Get().Start())
        Display::Get().Call([&] {
            fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
            height = fl_height();
        });
    return height;
}

bool WindowPlace(HWND dialog, Place& out) {
    return WithWindow(dialog, [&](DialogWindow& w) { out = {w.x(), w.y(), w.w(), w.h()}; });
}

unsigned long ScreenWindow(HWND dialog) {
    unsigned long id = 0;
    WithWindow(dialog, [&](DialogWindow& w) { id = Viewable(&w) ? fl_xid(&w) : 0; });
    return id;
}

bool ShownBox(BoxView& out) {
    bool shown = false;
    Display::Get().Call([&] {
        if (!g_box || !Viewable(g_box)) return;
        shown = true;
        out = BoxView{};
        out.text = g_box->text_;
        out.place = {g_box->x(), g_box->y(), g_box->w(), g_box->h()};
        for (size_t i = 0; i < g_box->buttons_.size(); ++i) {
            const PushButton* widget = g_box->widgets_[i];
            out.buttons.push_back({U8(PlainText(U16(g_box->buttons_[i].label))),
                                   {g_box->x() + widget->x(), g_box->y() + widget->y(), widget->w(), widget->h()},
                                   widget->isDefault, Fl::focus() == widget});
        }
    });
    return shown;
}

}  // namespace window
}  // namespace host::ui
