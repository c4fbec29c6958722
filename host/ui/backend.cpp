// Backend selection, failures of a run, and the journal of what was shown.
#include "host/ui/backend.h"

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

Backend& WindowBackendInstance();  // window_backend.cpp

namespace {

std::mutex g_failLock;
FailureHandler& Handler() {
    static auto* handler = new FailureHandler;
    return *handler;
}

// An unknown HOST_UI: every use says so.
class UnknownBackend : public Backend {
public:
    explicit UnknownBackend(std::string name) : name_(std::move(name)) {}
    bool DialogShown(HWND dialog) override {
        Fail(Why() + " (" + DescribeDialog(dialog) + " was to be shown)");
        return false;
    }
    Idle DialogIdle(HWND, std::uint64_t) override { return {Idle::Failed, 0}; }
    void DialogEnded(HWND) override {}
    int MessageBox(HWND, std::u16string_view text, std::u16string_view, UINT, UINT) override {
        Fail(Why() + " (a message box was to be shown: " + Quote(text) + ")");
        return 0;
    }

private:
    std::string Why() const { return "HOST_UI=" + name_ + ": unknown backend (use script or window)"; }
    std::string name_;
};

}  // namespace

Backend& CurrentBackend() {
    const char* env = std::getenv("HOST_UI");
    std::string name = env && *env ? env : "script";
    if (name == "script") return ScriptBackendInstance();
    if (name == "window") return WindowBackendInstance();
    static std::mutex lock;
    static auto* others = new std::map<std::string, std::unique_ptr<Backend>>;
    std::lock_guard<std::mutex> guard(lock);
    auto& b = (*others)[name];
    if (!b) b = std::make_unique<UnknownBackend>(name);
    return *b;
}

void SetFailureHandler(FailureHandler handler) {
    std::lock_guard<std::mutex> guard(g_failLock);
    Handler() = std::move(handler);
}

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
    std::fflush(nullptr);
    std::_Exit(kScriptFailureExitCode);
}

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
