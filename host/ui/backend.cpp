// Backend selection, failures of a run, and the journal of what was shown.
#include "host/ui/backend.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/ui/internal.h"
#include "host/ui/ui.h"

namespace host::ui {

namespace {

// g_failLock guards the handler that Handler() holds. SetFailureHandler writes it under this lock.
// Fail copies it under the lock and calls the copy only after releasing it, so a handler that
// itself calls SetFailureHandler or Fail does not lock the same std::mutex twice.
std::mutex g_failLock;
// The handler is made on the heap and never destroyed, so it can still be reached while static
// objects are being destroyed at exit.
FailureHandler& Handler() {
    static auto* handler = new FailureHandler;
    return *handler;
}

// A backend that cannot show anything (an unknown HOST_UI, a window backend
// that cannot be loaded): every use says why.
class UnusableBackend : public Backend {
public:
    // why_ is the message every use reports; each report appends what was to be shown.
    explicit UnusableBackend(std::string why) : why_(std::move(why)) {}
    bool DialogShown(HWND dialog) override {
        Fail(why_ + " (" + DescribeDialog(dialog) + " was to be shown)");
        return false;
    }
    // Idle::Failed tells the modal loop that the run has failed. waitMs is only read for Wait, so
    // it is 0 here.
    Idle DialogIdle(HWND, std::uint64_t) override { return {Idle::Failed, 0}; }
    void DialogEnded(HWND) override {}
    // 0 is the answer backend.h defines for a message box whose run failed.
    int MessageBox(HWND, std::u16string_view text, std::u16string_view, UINT, UINT) override {
        Fail(why_ + " (a message box was to be shown: " + Quote(text) + ")");
        return 0;
    }

private:
    std::string why_;
};

// The window backend is a module of its own (HOST_WINDOW_MODULE: it and FLTK,
// X11 and the libraries under them), loaded the first time HOST_UI=window asks
// for it, so that a program that shows no window does not load them at its
// start. It calls the host of the program that loads it.
Backend& WindowBackendInstance() {
    using Entry = Backend* (*)();
    // Set only when loading fails. It is never freed, and the module is never closed, so a
    // reference handed out stays valid.
    static Backend* unusable = nullptr;
    // A function-local static is initialised once, even with several threads, so dlopen is tried
    // at most once. A failed load is not retried, and every later call gets the same
    // UnusableBackend.
    static const Entry entry = []() -> Entry {
        // RTLD_NOW resolves every symbol at load time, so a missing library shows up here rather
        // than at a later call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        void* module = dlopen(HOST_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
        auto found = module ? reinterpret_cast<Entry>(dlsym(module, "HostWindowBackend")) : nullptr;
        if (!found) {
            // dlerror gives the reason for the failed dlopen or dlsym. When it has none, the
            // message says the module has no entry point instead.
            const char* why = dlerror();
            unusable = new UnusableBackend(std::string("HOST_UI=window: the window backend cannot be loaded: ") +
                                           (why ? why : HOST_WINDOW_MODULE " has no entry point"));
        }
        return found;
    }();
    // The module's entry is called on every use, and the backend it points to is returned.
    return entry ? *entry() : *unusable;
}

}  // namespace

// HOST_UI is read on every call, and an unset or empty value means script. Any other name gets an
// UnusableBackend, made once per name and kept in the map, so repeated calls with the same name
// return the same object. The lock guards the map when first uses happen at the same time. For
// example, HOST_UI=curses reports "HOST_UI=curses: unknown backend (use script or window)" each
// time it is used.
Backend& CurrentBackend() {
    const char* env = std::getenv("HOST_UI");
    std::string name = env && *env ? env : "script";
    if (name == "script") return ScriptBackendInstance();
    if (name == "window") return WindowBackendInstance();
    static std::mutex lock;
    // Heap-allocated and never freed, so the references returned stay valid through exit.
    static auto* others = new std::map<std::string, std::unique_ptr<Backend>>;
    std::lock_guard<std::mutex> guard(lock);
    auto& b = (*others)[name];
    if (!b) b = std::make_unique<UnusableBackend>("HOST_UI=" + name + ": unknown backend (use script or window)");
    return *b;
}

namespace {
// Atomic so it can be set and read on different threads without a lock. Nothing shown clears it
// once it is set.
std::atomic<bool> g_displayLost{false};
}  // namespace

void NoteDisplayLost() { g_displayLost = true; }
bool DisplayLost() { return g_displayLost; }

namespace {
// -1 while no ScopedAnswerWithoutPerson is alive on this thread. The value is per thread, so a
// scope on one thread does not change the answer on another.
thread_local int t_answerWithoutPerson = -1;
}  // namespace

// The outer value is saved so the destructor puts it back. Nested scopes therefore unwind in
// order, and Current always reports the innermost one.
ScopedAnswerWithoutPerson::ScopedAnswerWithoutPerson(int answer) : outer_(t_answerWithoutPerson) {
    t_answerWithoutPerson = answer;
}
ScopedAnswerWithoutPerson::~ScopedAnswerWithoutPerson() { t_answerWithoutPerson = outer_; }
int ScopedAnswerWithoutPerson::Current() { return t_answerWithoutPerson; }

void SetFailureHandler(FailureHandler handler) {
    std::lock_guard<std::mutex> guard(g_failLock);
    Handler() = std::move(handler);
}

// An exception from Journal is swallowed, so reporting cannot throw out of Fail. With a handler
// set, Fail returns to its caller after the handler runs. Without one, the error goes to stderr
// and the process ends with kScriptFailureExitCode.
void Fail(const std::string& error) {
    FailureHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_failLock);
        handler = Handler();
    }
    try {
        Journal("ui", "error: " + error);
    } catch (const std::exception&) {
    }
    if (handler) {
        handler(error);
        return;
    }
    std::fprintf(stderr, "UI script error: %s\n", error.c_str());
    // std::_Exit runs no atexit handlers and no static destructors, so buffered output is flushed
    // first or it would be lost.
    std::fflush(nullptr);
    std::_Exit(kScriptFailureExitCode);
}

// The answer is a position in PlainText(text), not in text. For u"Save &&As &Copy", "&&" counts as
// one plain character, so the loop reaches the single '&' with plain = 9. That is where 'C' stands
// in "Save &As Copy".
size_t MnemonicAt(std::u16string_view text) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i, ++plain) {
        if (text[i] != u'&') continue;
        if (i + 1 < text.size() && text[i + 1] == u'&') {
            ++i;  // "&&": one '&' shown
            continue;
        }
        // A single '&' that is the last character marks nothing, so the answer is npos.
        return i + 1 < text.size() ? plain : std::u16string_view::npos;
    }
    return std::u16string_view::npos;
}

// For u"Save &&As &Copy", MnemonicAt gives 9, and plain[9] is 'C', returned upper-cased. The bound
// check returns 0 rather than reading past the plain text.
char16_t MnemonicOf(std::u16string_view text) {
    const size_t at = MnemonicAt(text);
    if (at == std::u16string_view::npos) return 0;
    const std::u16string plain = PlainText(text);
    return at < plain.size() ? ToUpper(plain[at]) : 0;
}

// A single '&' is dropped whatever follows it, including when it is the last character. Each "&&"
// leaves one '&'.
std::u16string PlainText(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out.push_back(u'&');
                ++i;
            }
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// A handle that no longer names a local window gives "(gone)". Otherwise the result is the id, the
// class name and the quoted plain text. Then come the control's own Describe text when it is not
// empty, and then "disabled" and "hidden" from the style bits.
std::string DescribeControl(HWND control) {
    auto w = Local(control);
    if (!w) return "(gone)";
    std::string out = std::to_string(w->id) + " " + U8(w->className) + " " + Quote(PlainText(w->text));
    std::string state = w->control ? w->control->Describe() : "";
    if (!state.empty()) out += " " + state;
    if (w->style & WS_DISABLED) out += " disabled";
    if (!(w->style & WS_VISIBLE)) out += " hidden";
    return out;
}

std::string DescribeDialog(HWND dialog) {
    auto w = Local(dialog);
    if (!w) return "a dialog that is gone";
    return "dialog " + std::to_string(w->templateId) + " " + Quote(w->text);
}

// A gone dialog journals nothing. Controls are listed in ChildrenOf order, separated by "; ".
void JournalDialog(HWND dialog) {
    auto w = Local(dialog);
    if (!w) return;
    std::string text = "template=" + std::to_string(w->templateId) + " title=" + Quote(w->text) + " controls:";
    bool first = true;
    for (HWND child : ChildrenOf(dialog)) {
        text += (first ? " " : "; ") + DescribeControl(child);
        first = false;
    }
    Journal("dialog", text);
}

}  // namespace host::ui
