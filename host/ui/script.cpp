// The script backend: a UI script answers every modal dialog and message box.
//
// The script is a text file (HOST_UI_SCRIPT), one step per line; '#' starts a
// comment (except "#n", an item number). Words are not case-sensitive; texts
// are in double quotes (\" and \\ inside). Steps run in order:
//
//   dialog 1003                the next dialog shown is template 1003
//   dialog "Printer Setup"     ... or has this title
//   set 1901 "Office"          types the text into an edit (limit and read-only apply)
//   check 1902                 checks a check box or radio button (a click, when needed)
//   uncheck 1902
//   check 1907 "Ordal P-100"   checks an item of a list view or tree ("text" or #n)
//   select 1905 "USB001"       selects an item of a list/combo box, list view, tree or tab
//   select 1905 #2             ... by its number (from 0)
//   select 3018 "A" "B"        selects these items of a list box or list view with multiple selection
//                              (a click on the first, Ctrl+click on the others)
//   activate 3019 "A"          double-clicks an item of a list box, list view or tree (a tree
//                              item opens or closes unless the program takes the double click)
//   expand 212 "SRV1"          clicks a closed tree item's button: the program fills it, it opens
//   click IDOK                 clicks a button: its id, IDOK/IDCANCEL/IDYES/IDNO/...
//   click "&Next >"            ... or its text ('&' markers do not matter)
//   wait 1913 "Done" 5000      until the control shows the text (virtual ms; default: timeout)
//   wait 1907 "Printer 2"      ... or, for a list, combo box, list view or tree, has this item
//   box "cannot be" YES        answers the next message box: its text contains this
//   box exact "Done." OK       ... its text is exactly this
//   box 2617 OK                ... it shows message (string) 2617
//   key ESC                    presses a key in the current dialog: ESC, ENTER, ALT+F4 or CTRL+TAB
//   close                      asks the current dialog's window to close (WM_CLOSE)
//
// and settings that hold for the whole run, wherever they stand:
//
//   box any NO                 answers every box that no step expects
//   ignore dialog 1010         this dialog may come and go without a step
//   timeout 600000             a dialog may wait this long (virtual ms) for the script
//                              (default: ten virtual minutes, at least ten real seconds)
//
// Answers: OK CANCEL ABORT RETRY IGNORE YES NO TRYAGAIN CONTINUE, or a number;
// the answer must be a button of the box. Control steps (set, check, select,
// activate, click, wait, key, close) act on the current dialog: the last one a dialog step took that
// is still open; they run on its thread when its loop is idle.
//
// Failures: a dialog or box that the next step does not expect, a control that
// is missing, disabled or of the wrong kind, an item that is not there, a wait
// that times out, a dialog that stays open with nothing to do for `timeout`,
// and steps left over when the program ends (RunApplication). Without a script
// every dialog and box is a failure.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "host/base/clock.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/ui/backend.h"
#include "host/ui/internal.h"
#include "host/ui/resources.h"
#include "host/ui/ui.h"
#include "host/ui/wingdi.h"

HINSTANCE AfxGetResourceHandle();

namespace host::ui {
namespace {

enum class StepKind { Dialog, Set, Check, Uncheck, Select, Activate, Expand, Click, Wait, Box, Key, Close };

struct ControlRef {
    bool byText = false;
    int id = 0;
    std::u16string text;
};
struct ItemRef {
    bool present = false;
    bool byIndex = false;
    size_t index = 0;
    std::u16string text;
};
struct Step {
    int line = 0;
    std::string source;
    StepKind kind = StepKind::Click;
    // dialog
    bool byTitle = false;
    UINT templateId = 0;
    std::u16string title;
    // control steps
    ControlRef control;
    ItemRef item;
    std::vector<ItemRef> moreItems;  // select: the further items
    std::u16string text;
    std::uint64_t limitMs = 0;  // wait; 0: the timeout
    UINT key = 0;               // key: VK_ESCAPE, VK_RETURN, VK_F4 (with Alt) or VK_TAB (with Ctrl)
    // box
    enum { Substring, Exact, Number } match = Substring;
    UINT number = 0;
    int answer = 0;
};

struct Script {
    bool loaded = false;
    bool present = false;
    std::string name;
    std::vector<Step> steps;
    size_t next = 0;
    std::vector<UINT> ignoredIds;
    std::vector<std::u16string> ignoredTitles;
    int anyAnswer = 0;  // box any
    std::uint64_t timeoutMs = 600000;
    std::vector<HWND> claimed;  // dialogs taken by dialog steps, still open
    std::uint64_t progressAt = 0;
    size_t waitStep = SIZE_MAX;  // the wait step being watched, and since when
    std::uint64_t waitStart = 0;
};

std::mutex g_scriptLock;
Script g_script;

const std::pair<const char*, int> kAnswers[] = {{"OK", IDOK},         {"CANCEL", IDCANCEL}, {"ABORT", IDABORT},
                                                {"RETRY", IDRETRY},   {"IGNORE", IDIGNORE}, {"YES", IDYES},
                                                {"NO", IDNO},         {"CLOSE", IDCLOSE},   {"HELP", IDHELP},
                                                {"TRYAGAIN", IDTRYAGAIN}, {"CONTINUE", IDCONTINUE}};

std::string AnswerName(int answer) {
    for (const auto& [name, value] : kAnswers)
        if (value == answer) return name;
    return std::to_string(answer);
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ---- parsing ------------------------------------------------------------------------------

struct Token {
    enum { Word, Text, Index } kind;
    std::string text;
};

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<Token> Tokens(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            std::string text;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    text.push_back(line[++i]);
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    text.push_back(line[i]);
                }
            }
            if (!closed) throw ParseError("a text has no closing quote");
            out.push_back({Token::Text, text});
        } else if (c == '#') {
            if (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
                size_t end = i + 1;
                while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
                out.push_back({Token::Index, line.substr(i + 1, end - i - 1)});
                i = end;
            } else {
                break;  // a comment
            }
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '"' && line[end] != '\r') ++end;
            out.push_back({Token::Word, line.substr(i, end - i)});
            i = end;
        }
    }
    return out;
}

bool Number(const std::string& s, long long& out) {
    if (s.empty()) return false;
    try {
        size_t used = 0;
        out = std::stoll(s, &used, 0);
        return used == s.size();
    } catch (const std::exception&) {
        return false;
    }
}

int ControlIdByName(const std::string& word) {
    static const std::pair<const char*, int> names[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                                                        {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                                                        {"IDNO", IDNO},       {"IDCLOSE", IDCLOSE},   {"IDHELP", IDHELP}};
    for (const auto& [name, id] : names)
        if (Upper(word) == name) return id;
    return 0;
}

ControlRef ParseControl(const Token& t) {
    ControlRef r;
    if (t.kind == Token::Text) {
        r.byText = true;
        r.text = PlainText(U16(t.text));
        return r;
    }
    long long v;
    if (t.kind == Token::Word && Number(t.text, v)) {
        r.id = static_cast<int>(v);
        return r;
    }
    if (t.kind == Token::Word && (r.id = ControlIdByName(t.text)) != 0) return r;
    throw ParseError("'" + t.text + "' is not a control (a number, IDOK ... or a \"text\")");
}

ItemRef ParseItem(const Token& t) {
    ItemRef r;
    r.present = true;
    if (t.kind == Token::Index) {
        r.byIndex = true;
        r.index = static_cast<size_t>(std::stoull(t.text));
    } else if (t.kind == Token::Text) {
        r.text = U16(t.text);
    } else {
        throw ParseError("an item is a \"text\" or #number");
    }
    return r;
}

int ParseAnswer(const Token& t) {
    for (const auto& [name, value] : kAnswers)
        if (Upper(t.text) == name || Upper(t.text) == std::string("ID") + name) return value;
    long long v;
    if (t.kind == Token::Word && Number(t.text, v) && v > 0) return static_cast<int>(v);
    throw ParseError("'" + t.text + "' is not an answer (OK, CANCEL, YES, NO, ABORT, RETRY, IGNORE ...)");
}

void ParseLine(Script& s, int lineNo, const std::string& line) {
    auto tokens = Tokens(line);
    if (tokens.empty()) return;
    if (tokens[0].kind != Token::Word) throw ParseError("a step starts with a word");
    const std::string verb = Upper(tokens[0].text);
    auto need = [&](size_t lo, size_t hi) {
        if (tokens.size() < lo || tokens.size() > hi) throw ParseError("wrong number of words for '" + tokens[0].text + "'");
    };
    Step st;
    st.line = lineNo;
    size_t b = line.find_first_not_of(" \t");
    st.source = line.substr(b, line.find_last_not_of(" \t\r") + 1 - b);
    long long v = 0;
    if (verb == "TIMEOUT") {
        need(2, 2);
        if (!Number(tokens[1].text, v) || v <= 0) throw ParseError("timeout takes virtual milliseconds");
        s.timeoutMs = static_cast<std::uint64_t>(v);
        return;
    }
    if (verb == "IGNORE") {
        need(3, 3);
        if (Upper(tokens[1].text) != "DIALOG") throw ParseError("ignore dialog ID|\"TITLE\"");
        if (tokens[2].kind == Token::Text) s.ignoredTitles.push_back(U16(tokens[2].text));
        else if (Number(tokens[2].text, v)) s.ignoredIds.push_back(static_cast<UINT>(v));
        else throw ParseError("ignore dialog ID|\"TITLE\"");
        return;
    }
    if (verb == "DIALOG") {
        need(2, 2);
        st.kind = StepKind::Dialog;
        if (tokens[1].kind == Token::Text) {
            st.byTitle = true;
            st.title = U16(tokens[1].text);
        } else if (Number(tokens[1].text, v)) {
            st.templateId = static_cast<UINT>(v);
        } else {
            throw ParseError("dialog ID|\"TITLE\"");
        }
    } else if (verb == "SET") {
        need(3, 3);
        st.kind = StepKind::Set;
        st.control = ParseControl(tokens[1]);
        if (tokens[2].kind != Token::Text) throw ParseError("set CONTROL \"TEXT\"");
        st.text = U16(tokens[2].text);
    } else if (verb == "CHECK" || verb == "UNCHECK") {
        need(2, 3);
        st.kind = verb == "CHECK" ? StepKind::Check : StepKind::Uncheck;
        st.control = ParseControl(tokens[1]);
        if (tokens.size() == 3) st.item = ParseItem(tokens[2]);
    } else if (verb == "SELECT") {
        need(3, SIZE_MAX);
        st.kind = StepKind::Select;
        st.control = ParseControl(tokens[1]);
        st.item = ParseItem(tokens[2]);
        for (size_t k = 3; k < tokens.size(); ++k) st.moreItems.push_back(ParseItem(tokens[k]));
    } else if (verb == "EXPAND") {
        need(3, 3);
        st.kind = StepKind::Expand;
        st.control = ParseControl(tokens[1]);
        st.item = ParseItem(tokens[2]);
    } else if (verb == "ACTIVATE") {
        need(3, 3);
        st.kind = StepKind::Activate;
        st.control = ParseControl(tokens[1]);
        st.item = ParseItem(tokens[2]);
    } else if (verb == "CLICK") {
        need(2, 2);
        st.kind = StepKind::Click;
        st.control = ParseControl(tokens[1]);
    } else if (verb == "WAIT") {
        need(3, 4);
        st.kind = StepKind::Wait;
        st.control = ParseControl(tokens[1]);
        if (tokens[2].kind != Token::Text) throw ParseError("wait CONTROL \"TEXT\" [MS]");
        st.text = U16(tokens[2].text);
        if (tokens.size() == 4) {
            if (!Number(tokens[3].text, v) || v <= 0) throw ParseError("wait takes virtual milliseconds");
            st.limitMs = static_cast<std::uint64_t>(v);
        }
    } else if (verb == "KEY") {
        need(2, 2);
        st.kind = StepKind::Key;
        const std::string key = Upper(tokens[1].text);
        if (key == "ESC") st.key = VK_ESCAPE;
        else if (key == "ENTER") st.key = VK_RETURN;
        else if (key == "ALT+F4") st.key = VK_F4;
        else if (key == "CTRL+TAB") st.key = VK_TAB;
        else throw ParseError("key ESC|ENTER|ALT+F4|CTRL+TAB");
    } else if (verb == "CLOSE") {
        need(1, 1);
        st.kind = StepKind::Close;
    } else if (verb == "BOX") {
        need(3, 4);
        st.kind = StepKind::Box;
        size_t at = 1;
        if (tokens.size() == 4) {
            if (Upper(tokens[1].text) != "EXACT" || tokens[2].kind != Token::Text) throw ParseError("box exact \"TEXT\" ANSWER");
            st.match = Step::Exact;
            at = 2;
        }
        if (tokens[at].kind == Token::Text) {
            st.text = U16(tokens[at].text);
        } else if (Upper(tokens[at].text) == "ANY" && tokens.size() == 3) {
            s.anyAnswer = ParseAnswer(tokens[2]);
            return;
        } else if (Number(tokens[at].text, v)) {
            st.match = Step::Number;
            st.number = static_cast<UINT>(v);
        } else {
            throw ParseError("box \"TEXT\"|exact \"TEXT\"|NUMBER|any ANSWER");
        }
        st.answer = ParseAnswer(tokens[at + 1]);
    } else {
        throw ParseError("unknown step '" + tokens[0].text + "'");
    }
    s.steps.push_back(std::move(st));
}

// Without a timeout line, a dialog may wait ten minutes of virtual time for
// the script, and never less than ten real seconds (a busy machine running
// the clock fast must not fail a slow but healthy run).
std::uint64_t DefaultTimeoutMs() {
    return std::max<std::uint64_t>(600000, static_cast<std::uint64_t>(10000.0 / clock::Scale()));
}

// With g_scriptLock held: reads HOST_UI_SCRIPT the first time. Returns "" or an error.
std::string Load() {
    Script& s = g_script;
    if (s.loaded) return "";
    s = Script{};
    s.loaded = true;
    s.timeoutMs = DefaultTimeoutMs();
    const char* env = std::getenv("HOST_UI_SCRIPT");
    if (!env || !*env) return "";
    std::ifstream in(env);
    if (!in) return std::string("cannot read the UI script ") + env;
    std::stringstream text;
    text << in.rdbuf();
    s.name = env;
    s.present = true;
    std::istringstream lines(text.str());
    std::string line;
    int n = 0;
    try {
        while (std::getline(lines, line)) ParseLine(s, ++n, line);
    } catch (const ParseError& e) {
        s.steps.clear();
        return s.name + ":" + std::to_string(n) + ": " + e.what();
    }
    return "";
}

std::string Where(const Step& st) { return g_script.name + ":" + std::to_string(st.line) + ": " + st.source; }

std::string Expecting() {
    const Script& s = g_script;
    if (s.next >= s.steps.size()) return "the script has no more steps";
    return "the script expects " + Where(s.steps[s.next]);
}

void Progress() {
    g_script.progressAt = clock::ElapsedMs();
    g_script.waitStep = SIZE_MAX;
}

// ---- boxes ------------------------------------------------------------------------------------

std::vector<int> Buttons(UINT style) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default: return {IDOK};
    }
}

// Does a resource text (a format: "%s", "%d", "%08x" ...) produce the shown text?
bool FormatMatches(std::u16string_view format, std::u16string_view text) {
    if (format.empty()) return text.empty();
    if (format[0] == u'%' && format.size() > 1) {
        if (format[1] == u'%') return !text.empty() && text[0] == u'%' && FormatMatches(format.substr(2), text.substr(1));
        size_t k = 1;
        while (k < format.size() && std::u16string_view(u"-+ #0123456789.lhI").find(format[k]) != std::u16string_view::npos) ++k;
        if (k < format.size()) {
            std::u16string_view rest = format.substr(k + 1);
            for (size_t take = 0; take <= text.size(); ++take)
                if (FormatMatches(rest, text.substr(take))) return true;
            return false;
        }
    }
    return !text.empty() && format[0] == text[0] && FormatMatches(format.substr(1), text.substr(1));
}

bool ShowsMessage(UINT number, UINT resourceId, std::u16string_view text) {
    if (resourceId) return resourceId == number;
    // Shown by text: does message `number` (the resource module's or the program's) make this text?
    for (HINSTANCE instance : {AfxGetResourceHandle(), static_cast<HINSTANCE>(nullptr)}) {
        if (const HostResourceString* s = FindString(instance, number))
            if (FormatMatches(std::u16string_view(s->text, s->length), text)) return true;
    }
    return false;
}

bool BoxMatches(const Step& st, std::u16string_view text, UINT resourceId) {
    switch (st.match) {
        case Step::Exact: return text == st.text;
        case Step::Number: return ShowsMessage(st.number, resourceId, text);
        default: return text.find(st.text) != std::u16string_view::npos;
    }
}

// ---- control steps ----------------------------------------------------------------------------

std::string ControlsOf(HWND dialog) {
    std::string out;
    for (HWND c : ChildrenOf(dialog)) out += (out.empty() ? "" : "; ") + DescribeControl(c);
    return out;
}

HWND FindControl(HWND dialog, const ControlRef& ref) {
    for (HWND c : ChildrenOf(dialog)) {
        auto w = Local(c);
        if (!w) continue;
        if (ref.byText ? EqualNoCase(PlainText(w->text), ref.text) : w->id == ref.id) return c;
    }
    return nullptr;
}

std::vector<std::u16string> ItemsOf(HWND control) {
    auto w = Local(control);
    return w && w->control ? w->control->Items() : std::vector<std::u16string>{};
}

std::string ItemList(const std::vector<std::u16string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + Quote(i);
    return out.empty() ? "no items" : "items " + out;
}

class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The item `ref` names, passing over the ones already `taken` (a text that a
// list shows twice names its first entry, then its second).
size_t FindItemRef(const ItemRef& ref, HWND control, const std::string& what, const std::vector<size_t>& taken = {}) {
    auto items = ItemsOf(control);
    if (ref.byIndex) {
        if (ref.index < items.size()) return ref.index;
    } else {
        for (size_t i = 0; i < items.size(); ++i)
            if (EqualNoCase(PlainText(items[i]), PlainText(ref.text)) &&
                std::find(taken.begin(), taken.end(), i) == taken.end())
                return i;
    }
    throw StepFailure(what + " shows " + ItemList(items));
}

size_t FindItem(const Step& st, HWND control, const std::string& what) { return FindItemRef(st.item, control, what); }

std::vector<size_t> FindItems(const Step& st, HWND control, const std::string& what) {
    std::vector<size_t> out{FindItem(st, control, what)};
    for (const ItemRef& ref : st.moreItems) out.push_back(FindItemRef(ref, control, what, out));
    return out;
}

void Require(bool ok, const std::string& why) {
    if (!ok) throw StepFailure(why);
}

// Runs a control step on the dialog's thread, as a person would do it.
void Execute(const Step& st, HWND dialog) {
    if (st.kind == StepKind::Key || st.kind == StepKind::Close) {
        // A key goes to the control that has the focus (or the dialog); the
        // modal loop takes it as it takes a person's key.
        HWND target = dialog;
        HWND focus = GetFocus();
        for (HWND h = focus; h; h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
            if (h == dialog) target = focus;
        if (st.kind == StepKind::Close) PostMessageW(dialog, WM_CLOSE, 0, 0);
        else if (st.key == VK_F4) PostMessageW(target, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1) << 29);
        else if (st.key == VK_TAB) {
            // Ctrl held down around the Tab key, as the keyboard sends them.
            PostMessageW(target, WM_KEYDOWN, VK_CONTROL, 0);
            PostMessageW(target, WM_KEYDOWN, VK_TAB, 0);
            PostMessageW(target, WM_KEYUP, VK_TAB, 0);
            PostMessageW(target, WM_KEYUP, VK_CONTROL, 0);
        } else PostMessageW(target, WM_KEYDOWN, st.key, 0);
        Journal("ui", Where(st) + " -> " + DescribeDialog(dialog));
        return;
    }
    HWND c = FindControl(dialog, st.control);
    if (!c) throw StepFailure(DescribeDialog(dialog) + " has no such control; it has: " + ControlsOf(dialog));
    auto w = Local(c);
    const std::string what = "control " + DescribeControl(c);
    Require(IsWindowVisible(c) && IsWindowEnabled(c), what + " cannot be used (it is disabled or hidden)");
    const int id = w->id;
    std::string refused;
    switch (st.kind) {
        case StepKind::Click: refused = PressButton(c); break;
        case StepKind::Set: refused = TypeText(c, st.text); break;
        case StepKind::Check:
        case StepKind::Uncheck:
            if (!st.item.present) refused = SetChecked(c, st.kind == StepKind::Check);
            else refused = CheckItem(c, FindItem(st, c, what), st.kind == StepKind::Check);
            break;
        case StepKind::Select: refused = SelectItems(c, FindItems(st, c, what)); break;
        case StepKind::Activate: refused = ActivateItem(c, FindItem(st, c, what)); break;
        case StepKind::Expand: refused = ExpandItem(c, FindItem(st, c, what)); break;
        default: break;
    }
    Require(refused.empty(), what + refused);
    Journal("ui", Where(st) + " -> " + DescribeDialog(dialog) + " control " + std::to_string(id));
}

bool Shows(HWND control, const std::u16string& text) {
    WCHAR buffer[4096];
    int n = GetWindowTextW(control, buffer, 4096);
    if (PlainText(std::u16string(buffer, static_cast<size_t>(n))) == PlainText(text)) return true;
    const auto items = ItemsOf(control);
    return std::any_of(items.begin(), items.end(),
                       [&](const std::u16string& item) { return EqualNoCase(PlainText(item), PlainText(text)); });
}

HWND Current() {
    auto& c = g_script.claimed;
    return c.empty() ? nullptr : c.back();
}

class ScriptBackend : public Backend {
public:
    bool DialogShown(HWND dialog) override {
        auto w = Local(dialog);
        if (!w) return false;
        // What the screen would show: the dialog and its controls are painted.
        PaintWindowTree(dialog);
        std::string error;
        {
            std::lock_guard<std::mutex> guard(g_scriptLock);
            error = Load();
            Script& s = g_script;
            if (error.empty()) {
                if (std::find(s.ignoredIds.begin(), s.ignoredIds.end(), static_cast<UINT>(w->templateId)) != s.ignoredIds.end() ||
                    std::any_of(s.ignoredTitles.begin(), s.ignoredTitles.end(), [&](const std::u16string& t) { return t == w->text; }))
                    return true;
                if (!s.present) {
                    error = DescribeDialog(dialog) + " was shown, but no UI script is set (HOST_UI_SCRIPT)";
                } else if (s.next < s.steps.size() && s.steps[s.next].kind == StepKind::Dialog) {
                    const Step& st = s.steps[s.next];
                    bool match = st.byTitle ? PlainText(w->text) == PlainText(st.title)
                                            : st.templateId == static_cast<UINT>(w->templateId);
                    if (match) {
                        ++s.next;
                        s.claimed.push_back(dialog);
                        Progress();
                        WakeAll();
                        Journal("ui", Where(st));
                        return true;
                    }
                    error = Where(st) + ": but " + DescribeDialog(dialog) + " was shown";
                } else {
                    error = DescribeDialog(dialog) + " was shown, but " + Expecting();
                }
            }
        }
        Fail(error);
        return false;
    }

    Idle DialogIdle(HWND dialog, std::uint64_t idleMs) override {
        Step step;
        std::string error;
        {
            std::lock_guard<std::mutex> guard(g_scriptLock);
            Script& s = g_script;
            std::uint64_t now = clock::ElapsedMs();
            std::uint64_t quiet = std::min(idleMs, now - std::min(now, s.progressAt));
            bool mine = Current() == dialog;
            bool controlStep = mine && s.next < s.steps.size() && s.steps[s.next].kind != StepKind::Dialog &&
                               s.steps[s.next].kind != StepKind::Box;
            if (!controlStep) {
                if (quiet < s.timeoutMs) return {Idle::Wait, s.timeoutMs - quiet};
                error = DescribeDialog(dialog) + " stays open with nothing to do for " + std::to_string(s.timeoutMs) +
                        " ms, and " + Expecting();
            } else if (s.steps[s.next].kind == StepKind::Wait) {
                step = s.steps[s.next];
                if (s.waitStep != s.next) {
                    s.waitStep = s.next;
                    s.waitStart = now;
                }
                std::uint64_t limit = step.limitMs ? step.limitMs : s.timeoutMs;
                HWND c = FindControl(dialog, step.control);
                if (c && Shows(c, step.text)) {
                    ++s.next;
                    Progress();
                    Journal("ui", Where(step));
                    return {Idle::Acted, 0};
                }
                if (now - s.waitStart < limit) return {Idle::Wait, std::min<std::uint64_t>(limit - (now - s.waitStart), 50)};
                std::string shown = c ? "it shows " + Quote(LocalText(c)) : DescribeDialog(dialog) + " has no such control";
                if (c && !ItemsOf(c).empty()) shown += " and " + ItemList(ItemsOf(c));
                error = Where(step) + ": still not shown after " + std::to_string(limit) + " ms; " + shown;
            } else {
                step = s.steps[s.next];
                ++s.next;  // taken before it runs: a box its handler shows meets the next step
                Progress();
            }
        }
        if (error.empty()) {
            try {
                Execute(step, dialog);
                return {Idle::Acted, 0};
            } catch (const StepFailure& e) {
                error = Where(step) + ": " + e.what();
            }
        }
        Fail(error);
        return {Idle::Failed, 0};
    }

    void DialogEnded(HWND dialog) override {
        std::lock_guard<std::mutex> guard(g_scriptLock);
        auto& c = g_script.claimed;
        c.erase(std::remove(c.begin(), c.end(), dialog), c.end());
        Progress();
        WakeAll();
    }

    int MessageBox(HWND, std::u16string_view text, std::u16string_view caption, UINT style, UINT resourceId) override {
        std::string error;
        int answer = 0;
        {
            std::lock_guard<std::mutex> guard(g_scriptLock);
            error = Load();
            Script& s = g_script;
            std::string shown = "a message box " + Quote(caption) + ": " + Quote(text);
            if (!error.empty()) {
            } else if (!s.present) {
                error = shown + " was shown, but no UI script is set (HOST_UI_SCRIPT)";
            } else if (s.next < s.steps.size() && s.steps[s.next].kind == StepKind::Box &&
                       BoxMatches(s.steps[s.next], text, resourceId)) {
                const Step& st = s.steps[s.next];
                answer = st.answer;
                ++s.next;
                Journal("ui", Where(st));
                error = CheckAnswer(answer, style, Where(st));
            } else if (s.anyAnswer) {
                answer = s.anyAnswer;
                error = CheckAnswer(answer, style, "box any");
            } else if (s.next < s.steps.size() && s.steps[s.next].kind == StepKind::Box) {
                error = Where(s.steps[s.next]) + ": but " + shown + " was shown";
            } else {
                error = shown + " was shown, but " + Expecting();
            }
            if (error.empty()) {
                Progress();
                WakeAll();
            }
        }
        if (!error.empty()) {
            Fail(error);
            return 0;
        }
        return answer;
    }

private:
    static std::string CheckAnswer(int answer, UINT style, const std::string& where) {
        auto buttons = Buttons(style);
        if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) return "";
        std::string names;
        for (int b : buttons) names += (names.empty() ? "" : "/") + AnswerName(b);
        return where + ": " + AnswerName(answer) + " is not a button of this box (" + names + ")";
    }
};

}  // namespace

Backend& ScriptBackendInstance() {
    static ScriptBackend* backend = new ScriptBackend;
    return *backend;
}

void UseScript(const std::string& text, const std::string& name) {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script = Script{};
    g_script.loaded = true;
    g_script.timeoutMs = DefaultTimeoutMs();
    if (text.empty()) return;
    g_script.present = true;
    g_script.name = name;
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        try {
            ParseLine(g_script, ++n, line);
        } catch (const ParseError& e) {
            throw std::invalid_argument(name + ":" + std::to_string(n) + ": " + e.what());
        }
    }
}

bool HasScript() {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    return !Load().empty() || g_script.present;
}

void ResetScript() {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    g_script = Script{};
}

std::vector<std::string> UnusedSteps() {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    std::vector<std::string> out;
    for (size_t i = g_script.next; i < g_script.steps.size(); ++i)
        out.push_back("line " + std::to_string(g_script.steps[i].line) + ": " + g_script.steps[i].source);
    return out;
}

}  // namespace host::ui
