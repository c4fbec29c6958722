// hostrc: turns a resource script into a C++ source with its tables.
//
//   hostrc SCRIPT OUTPUT.cpp SYMBOL [DEPFILE]
//
// The output defines `extern "C" const HostResourceTable* SYMBOL()` (see
// host/ui/resource_table.h). The script looks like a Windows .rc file:
//
//   // a comment
//   #include "resource.h"           (only its #define lines are read)
//   #define IDC_NAME 1001
//   STRINGTABLE
//   BEGIN
//       17, "Setup could not start."
//   END
//   1900 DIALOG 0, 0, 240, 160
//   STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
//   CAPTION "Title"
//   FONT 8, "MS Shell Dlg"
//   BEGIN
//       LTEXT "Name:", IDC_STATIC, 7, 7, 40, 8
//       EDITTEXT IDC_NAME, 50, 7, 100, 12, ES_AUTOHSCROLL
//       CONTROL "", 1002, "SysListView32", LVS_REPORT | WS_BORDER, 7, 30, 200, 80
//       DEFPUSHBUTTON "OK", IDOK, 130, 140, 50, 14
//   END
//   3035 BITMAP "welcome.bmp"
//   4000 ICON "setup.ico"
//
// Texts are UTF-8 in double quotes, with "" or \" for a quote and \n, \t, \\.
// A style list is NAME | NAME | number, where "NOT NAME" removes a default.
// Numbers may be decimal or 0x hex and ids may be sums (WM_USER + 1).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const std::map<std::string, long long>& Predefined() {
    static const std::map<std::string, long long> names = {
        // dialog results and the static id
        {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
        {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1}, {"WM_USER", 0x400},
        // window styles
        {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000LL}, {"WS_CHILD", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_TOPMOST", 0x8}, {"WS_EX_TRANSPARENT", 0x20},
        {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_APPWINDOW", 0x40000},
        // dialog styles
        {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
        {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
        // buttons
        {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
        {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
        {"BS_AUTORADIOBUTTON", 9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20}, {"BS_TEXT", 0},
        {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000},
        {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
        // statics
        {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4},
        {"SS_GRAYRECT", 5}, {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7}, {"SS_GRAYFRAME", 8},
        {"SS_WHITEFRAME", 9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400},
        {"SS_REALSIZEIMAGE", 0x800}, {"SS_SUNKEN", 0x1000},
        // edits
        {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
        {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        // list and combo boxes
        {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
        {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
        {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
        {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
        {"CBS_DISABLENOSCROLL", 0x800}, {"CBS_UPPERCASE", 0x2000}, {"CBS_LOWERCASE", 0x4000},
        // common controls
        {"LVS_ICON", 0}, {"LVS_REPORT", 1}, {"LVS_SMALLICON", 2}, {"LVS_LIST", 3}, {"LVS_SINGLESEL", 4},
        {"LVS_SHOWSELALWAYS", 8}, {"LVS_SORTASCENDING", 0x10}, {"LVS_SORTDESCENDING", 0x20},
        {"LVS_SHAREIMAGELISTS", 0x40}, {"LVS_NOLABELWRAP", 0x80}, {"LVS_AUTOARRANGE", 0x100},
        {"LVS_EDITLABELS", 0x200}, {"LVS_OWNERDRAWFIXED", 0x400}, {"LVS_ALIGNLEFT", 0x800},
        {"LVS_OWNERDATA", 0x1000}, {"LVS_NOSCROLL", 0x2000}, {"LVS_NOCOLUMNHEADER", 0x4000},
        {"LVS_NOSORTHEADER", 0x8000},
        {"TVS_HASBUTTONS", 0x1}, {"TVS_HASLINES", 0x2}, {"TVS_LINESATROOT", 0x4}, {"TVS_EDITLABELS", 0x8},
        {"TVS_DISABLEDRAGDROP", 0x10}, {"TVS_SHOWSELALWAYS", 0x20}, {"TVS_RTLREADING", 0x40},
        {"TVS_NOTOOLTIPS", 0x80}, {"TVS_CHECKBOXES", 0x100}, {"TVS_TRACKSELECT", 0x200},
        {"TVS_SINGLEEXPAND", 0x400}, {"TVS_INFOTIP", 0x800}, {"TVS_FULLROWSELECT", 0x1000},
        {"TVS_NOSCROLL", 0x2000}, {"TVS_NONEVENHEIGHT", 0x4000}, {"TVS_NOHSCROLL", 0x8000},
        {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4}, {"PBS_MARQUEE", 0x8},
        {"ACS_CENTER", 0x1}, {"ACS_TRANSPARENT", 0x2}, {"ACS_AUTOPLAY", 0x4}, {"ACS_TIMER", 0x8},
        {"TCS_TABS", 0}, {"TCS_SCROLLOPPOSITE", 0x1}, {"TCS_BOTTOM", 0x2}, {"TCS_RIGHT", 0x2},
        {"TCS_MULTISELECT", 0x4}, {"TCS_FLATBUTTONS", 0x8}, {"TCS_FORCEICONLEFT", 0x10},
        {"TCS_FORCELABELLEFT", 0x20}, {"TCS_HOTTRACK", 0x40}, {"TCS_VERTICAL", 0x80}, {"TCS_BUTTONS", 0x100},
        {"TCS_MULTILINE", 0x200}, {"TCS_FIXEDWIDTH", 0x400}, {"TCS_RAGGEDRIGHT", 0x800},
        {"TCS_FOCUSONBUTTONDOWN", 0x1000}, {"TCS_OWNERDRAWFIXED", 0x2000}, {"TCS_TOOLTIPS", 0x4000},
        {"TCS_FOCUSNEVER", 0x8000},
    };
    return names;
}

constexpr long long WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_TABSTOP = 0x00010000,
                    WS_GROUP = 0x00020000, WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000;

// ---- tokens -------------------------------------------------------------------

struct Token {
    enum Kind { Word, Number, Text, Punct } kind;
    std::string text;
    long long number = 0;
};

struct Line {
    int number;
    std::vector<Token> tokens;
};

std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

std::vector<Token> Tokenize(const std::string& s, const std::string& where) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            break;
        } else if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char d = s[i++];
                if (d == '"') {
                    if (i < s.size() && s[i] == '"') {
                        text.push_back('"');
                        ++i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (d == '\\' && i < s.size()) {
                    char e = s[i++];
                    switch (e) {
                        case 'n': text.push_back('\n'); break;
                        case 'r': text.push_back('\r'); break;
                        case 't': text.push_back('\t'); break;
                        case '0': text.push_back('\0'); break;
                        default: text.push_back(e); break;
                    }
                    continue;
                }
                text.push_back(d);
            }
            if (!closed) throw Error(where + "unterminated text");
            out.push_back({Token::Text, text});
        } else if ((c >= '0' && c <= '9') || (c == '-' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            size_t end = i + 1;
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])))) ++end;
            std::string t = s.substr(i, end - i);
            Token tok{Token::Number, t};
            try {
                size_t used = 0;
                tok.number = std::stoll(t, &used, 0);
                if (used != t.size() && !(used + 1 == t.size() && (t.back() == 'L' || t.back() == 'l')))
                    throw Error(where + "bad number '" + t + "'");
            } catch (const std::logic_error&) {
                throw Error(where + "bad number '" + t + "'");
            }
            out.push_back(tok);
            i = end;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
            size_t end = i + 1;
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
            out.push_back({Token::Word, s.substr(i, end - i)});
            i = end;
        } else if (c == ',' || c == '|' || c == '+' || c == '{' || c == '}' || c == '(' || c == ')') {
            out.push_back({Token::Punct, std::string(1, c)});
            ++i;
        } else {
            throw Error(where + "unexpected character '" + std::string(1, c) + "'");
        }
    }
    return out;
}

// ---- the parsed script ----------------------------------------------------------

struct Control {
    std::string className, text;
    long long id = 0;
    long long style = 0, exStyle = 0;
    long long x = 0, y = 0, cx = 0, cy = 0;
};
struct Dialog {
    long long id = 0;
    std::string caption, font;
    long long style = 0x80C80080LL, exStyle = 0;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
    long long fontSize = 0;
    long long x = 0, y = 0, cx = 0, cy = 0;
    std::vector<Control> controls;
    int line = 0;
};
struct Data {
    unsigned type;
    long long id;
    std::vector<unsigned char> bytes;
};

class Compiler {
public:
    explicit Compiler(std::vector<std::string>& deps) : deps_(deps) {}

    void ReadFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw Error("cannot read " + file.string());
        deps_.push_back(fs::absolute(file).string());
        std::string name = file.string();
        std::vector<Line> lines;
        std::string text;
        int number = 0;
        bool inComment = false;
        while (std::getline(in, text)) {
            ++number;
            // Block comments /* ... */ may span lines.
            std::string kept;
            for (size_t i = 0; i < text.size(); ++i) {
                if (inComment) {
                    if (text.compare(i, 2, "*/") == 0) {
                        inComment = false;
                        ++i;
                    }
                } else if (text.compare(i, 2, "/*") == 0) {
                    inComment = true;
                    ++i;
                } else {
                    kept.push_back(text[i]);
                }
            }
            auto tokens = Tokenize(kept, Where(name, number));
            if (tokens.empty()) continue;
            // A line ending in ',' or '|' continues on the next one.
            if (!lines.empty() && !lines.back().tokens.empty() && lines.back().tokens.back().kind == Token::Punct &&
                (lines.back().tokens.back().text == "," || lines.back().tokens.back().text == "|")) {
                lines.back().tokens.insert(lines.back().tokens.end(), tokens.begin(), tokens.end());
                continue;
            }
            lines.push_back({number, tokens});
        }
        Parse(file, lines);
    }

    std::map<long long, std::string> strings;
    std::map<long long, Dialog> dialogs;
    std::vector<Data> data;

private:
    std::vector<std::string>& deps_;
    std::map<std::string, long long> defines_;

    // ---- expressions
    struct Cursor {
        const std::vector<Token>& t;
        size_t i;
        std::string where;
        bool AtEnd() const { return i >= t.size(); }
        const Token& Peek() const { return t[i]; }
        bool IsPunct(const char* p) const { return !AtEnd() && t[i].kind == Token::Punct && t[i].text == p; }
        void Expect(const char* p) {
            if (!IsPunct(p)) throw Error(where + "expected '" + p + "'");
            ++i;
        }
        bool Skip(const char* p) {
            if (!IsPunct(p)) return false;
            ++i;
            return true;
        }
    };

    long long Value(const Token& tok, const std::string& where) {
        if (tok.kind == Token::Number) return tok.number;
        if (tok.kind == Token::Word) {
            auto d = defines_.find(tok.text);
            if (d != defines_.end()) return d->second;
            auto p = Predefined().find(tok.text);
            if (p != Predefined().end()) return p->second;
            throw Error(where + "unknown name '" + tok.text + "'");
        }
        throw Error(where + "expected a number or a name");
    }

    // term ('|' | '+') term ...; "NOT term" clears bits (collected in `removed`).
    long long Expr(Cursor& c, long long* removed = nullptr) {
        long long value = 0;
        bool first = true;
        while (true) {
            if (c.AtEnd()) throw Error(c.where + "expected a value");
            bool negate = false;
            if (c.Peek().kind == Token::Word && c.Peek().text == "NOT") {
                negate = true;
                ++c.i;
                if (c.AtEnd()) throw Error(c.where + "expected a value after NOT");
            }
            long long v;
            if (c.Skip("(")) {
                v = Expr(c);
                c.Expect(")");
            } else {
                v = Value(c.Peek(), c.where);
                ++c.i;
            }
            if (negate) {
                value &= ~v;
                if (removed) *removed |= v;
            } else if (first) {
                value = v;
            } else {
                value |= v;
            }
            first = false;
            if (c.Skip("|")) {
                continue;
            }
            if (c.Skip("+")) {
                // A sum: evaluate the rest and add it.
                long long rest = Expr(c, removed);
                return value + rest;
            }
            return value;
        }
    }

    std::string TextArg(Cursor& c) {
        if (c.AtEnd() || c.Peek().kind != Token::Text) throw Error(c.where + "expected a text in quotes");
        return c.t[c.i++].text;
    }

    void Parse(const fs::path& file, const std::vector<Line>& lines) {
        const std::string name = file.string();
        for (size_t li = 0; li < lines.size(); ++li) {
            const Line& line = lines[li];
            const std::string where = Where(name, line.number);
            Cursor c{line.tokens, 0, where};
            const Token& first = line.tokens[0];
            if (first.kind == Token::Word && first.text == "#define") {
                if (line.tokens.size() < 3 || line.tokens[1].kind != Token::Word)
                    throw Error(where + "#define NAME VALUE expected");
                Cursor v{line.tokens, 2, where};
                defines_[line.tokens[1].text] = Expr(v);
                continue;
            }
            if (first.kind == Token::Word && first.text == "#include") {
                if (line.tokens.size() != 2 || line.tokens[1].kind != Token::Text)
                    throw Error(where + "#include \"file\" expected");
                ReadDefines(file.parent_path() / line.tokens[1].text);
                continue;
            }
            if (first.kind == Token::Word && first.text[0] == '#') continue;  // #pragma and the like
            if (first.kind == Token::Word && first.text == "STRINGTABLE") {
                li = ParseStrings(name, lines, li + 1);
                continue;
            }
            // ID KIND ...
            long long id = Value(first, where);
            if (line.tokens.size() < 2 || line.tokens[1].kind != Token::Word)
                throw Error(where + "expected DIALOG, BITMAP or ICON after the id");
            const std::string kind = line.tokens[1].text;
            if (kind == "DIALOG" || kind == "DIALOGEX") {
                li = ParseDialog(name, lines, li, id);
            } else if (kind == "BITMAP" || kind == "ICON" || kind == "RCDATA") {
                c.i = 2;
                std::string rel = TextArg(c);
                fs::path path = file.parent_path() / rel;
                std::ifstream in(path, std::ios::binary);
                if (!in) throw Error(where + "cannot read " + path.string());
                deps_.push_back(fs::absolute(path).string());
                std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                unsigned type = kind == "BITMAP" ? 2 : kind == "ICON" ? 14 : 10;
                for (const auto& d : data)
                    if (d.type == type && d.id == id) throw Error(where + kind + " " + std::to_string(id) + " twice");
                data.push_back({type, id, std::move(bytes)});
            } else {
                throw Error(where + "unknown resource kind '" + kind + "'");
            }
        }
    }

    void ReadDefines(const fs::path& header) {
        std::ifstream in(header);
        if (!in) throw Error("cannot read " + header.string());
        deps_.push_back(fs::absolute(header).string());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            auto tokens = Tokenize(text, Where(header.string(), number));
            if (tokens.size() >= 3 && tokens[0].text == "#define" && tokens[1].kind == Token::Word) {
                Cursor v{tokens, 2, Where(header.string(), number)};
                defines_[tokens[1].text] = Expr(v);
            }
        }
    }

    static bool IsBegin(const Line& l) {
        return l.tokens.size() == 1 && (l.tokens[0].text == "BEGIN" || l.tokens[0].text == "{");
    }
    static bool IsEnd(const Line& l) {
        return l.tokens.size() == 1 && (l.tokens[0].text == "END" || l.tokens[0].text == "}");
    }

    size_t ParseStrings(const std::string& name, const std::vector<Line>& lines, size_t li) {
        while (li < lines.size() && !IsBegin(lines[li])) {
            // LANGUAGE / CHARACTERISTICS lines before BEGIN are allowed and ignored.
            ++li;
        }
        if (li >= lines.size()) throw Error(name + ": STRINGTABLE without BEGIN");
        for (++li; li < lines.size(); ++li) {
            const Line& l = lines[li];
            if (IsEnd(l)) return li;
            const std::string where = Where(name, l.number);
            Cursor c{l.tokens, 0, where};
            long long id = Expr(c);
            c.Skip(",");
            std::string text = TextArg(c);
            if (!c.AtEnd()) throw Error(where + "unexpected text after the string");
            if (id < 0 || id > 0xFFFF) throw Error(where + "string id out of range");
            if (strings.count(id)) throw Error(where + "string " + std::to_string(id) + " twice");
            strings[id] = text;
        }
        throw Error(name + ": STRINGTABLE without END");
    }

    size_t ParseDialog(const std::string& name, const std::vector<Line>& lines, size_t li, long long id) {
        Dialog d;
        d.id = id;
        d.line = lines[li].number;
        {
            const std::string where = Where(name, lines[li].number);
            Cursor c{lines[li].tokens, 2, where};
            long long* box[] = {&d.x, &d.y, &d.cx, &d.cy};
            for (int k = 0; k < 4; ++k) {
                if (k) c.Expect(",");
                *box[k] = Expr(c);
            }
        }
        if (dialogs.count(id)) throw Error(Where(name, lines[li].number) + "dialog " + std::to_string(id) + " twice");
        for (++li; li < lines.size() && !IsBegin(lines[li]); ++li) {
            const Line& l = lines[li];
            const std::string where = Where(name, l.number);
            Cursor c{l.tokens, 1, where};
            const std::string& key = l.tokens[0].text;
            if (key == "STYLE") {
                d.style = Expr(c);
            } else if (key == "EXSTYLE") {
                d.exStyle = Expr(c);
            } else if (key == "CAPTION") {
                d.caption = TextArg(c);
            } else if (key == "FONT") {
                d.fontSize = Expr(c);
                c.Expect(",");
                d.font = TextArg(c);
            } else if (key == "LANGUAGE" || key == "CHARACTERISTICS" || key == "VERSION" || key == "MENU" ||
                       key == "CLASS") {
            } else {
                throw Error(where + "unknown dialog statement '" + key + "'");
            }
        }
        if (li >= lines.size()) throw Error(name + ": dialog " + std::to_string(id) + " without BEGIN");
        for (++li; li < lines.size(); ++li) {
            const Line& l = lines[li];
            if (IsEnd(l)) {
                dialogs[id] = d;
                return li;
            }
            d.controls.push_back(ParseControl(l, Where(name, l.number)));
        }
        throw Error(name + ": dialog " + std::to_string(id) + " without END");
    }

    Control ParseControl(const Line& l, const std::string& where) {
        Control ctl;
        const std::string kind = l.tokens[0].text;
        Cursor c{l.tokens, 1, where};
        struct Std {
            const char* cls;
            long long style;
            bool hasText;
        };
        static const std::map<std::string, Std> standard = {
            {"PUSHBUTTON", {"Button", 0x0 | WS_TABSTOP, true}},
            {"DEFPUSHBUTTON", {"Button", 0x1 | WS_TABSTOP, true}},
            {"CHECKBOX", {"Button", 0x2 | WS_TABSTOP, true}},
            {"AUTOCHECKBOX", {"Button", 0x3 | WS_TABSTOP, true}},
            {"STATE3", {"Button", 0x5 | WS_TABSTOP, true}},
            {"AUTO3STATE", {"Button", 0x6 | WS_TABSTOP, true}},
            {"RADIOBUTTON", {"Button", 0x4, true}},
            {"AUTORADIOBUTTON", {"Button", 0x9, true}},
            {"GROUPBOX", {"Button", 0x7, true}},
            {"LTEXT", {"Static", 0x0 | WS_GROUP, true}},
            {"CTEXT", {"Static", 0x1 | WS_GROUP, true}},
            {"RTEXT", {"Static", 0x2 | WS_GROUP, true}},
            {"ICON", {"Static", 0x3, true}},
            {"EDITTEXT", {"Edit", WS_BORDER | WS_TABSTOP, false}},
            {"LISTBOX", {"ListBox", 0x1 | WS_BORDER, false}},
            {"COMBOBOX", {"ComboBox", 0x1 | WS_TABSTOP, false}},
        };
        long long removed = 0;
        if (kind == "CONTROL") {
            ctl.text = TextOrId(c);
            c.Expect(",");
            ctl.id = Expr(c);
            c.Expect(",");
            ctl.className = TextArg(c);
            c.Expect(",");
            ctl.style = Expr(c, &removed);
            long long* box[] = {&ctl.x, &ctl.y, &ctl.cx, &ctl.cy};
            for (auto* b : box) {
                c.Expect(",");
                *b = Expr(c);
            }
            if (c.Skip(",")) ctl.exStyle = Expr(c);
            ctl.className = CanonicalClass(ctl.className);
            ctl.style |= WS_CHILD;
            if (!(removed & WS_VISIBLE)) ctl.style |= WS_VISIBLE;
        } else {
            auto it = standard.find(kind);
            if (it == standard.end()) throw Error(where + "unknown control '" + kind + "'");
            ctl.className = it->second.cls;
            if (it->second.hasText) {
                ctl.text = TextOrId(c);
                c.Expect(",");
            }
            ctl.id = Expr(c);
            long long* box[] = {&ctl.x, &ctl.y, &ctl.cx, &ctl.cy};
            for (auto* b : box) {
                c.Expect(",");
                *b = Expr(c);
            }
            long long style = 0;
            if (c.Skip(",")) style = Expr(c, &removed);
            if (c.Skip(",")) ctl.exStyle = Expr(c);
            ctl.style = ((it->second.style | WS_CHILD | WS_VISIBLE) & ~removed) | style;
            if (kind == "LISTBOX" || kind == "EDITTEXT") ctl.exStyle |= 0x200;  // WS_EX_CLIENTEDGE
            if (kind == "LISTBOX") ctl.style |= WS_VSCROLL;
        }
        if (!c.AtEnd()) throw Error(where + "unexpected text at the end of the control");
        return ctl;
    }

    // A control's text, or an image id as "#3035" (ICON 4000, ... / CONTROL 3035, ...).
    std::string TextOrId(Cursor& c) {
        if (!c.AtEnd() && c.Peek().kind == Token::Text) return c.t[c.i++].text;
        return "#" + std::to_string(Value(c.t[c.i++], c.where));
    }

    static std::string CanonicalClass(const std::string& cls) {
        static const char* known[] = {"Button", "Static", "Edit", "ListBox", "ComboBox", "SysListView32",
                                      "SysTreeView32", "msctls_progress32", "SysAnimate32", "SysTabControl32"};
        for (const char* k : known) {
            if (cls.size() == std::string(k).size() &&
                std::equal(cls.begin(), cls.end(), k, [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return k;
        }
        return cls;
    }
};

// ---- output -------------------------------------------------------------------------

std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { cp = 0xFFFD; n = 1; }
        if (i + static_cast<size_t>(n) > s.size()) { cp = 0xFFFD; n = 1; }
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(n);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Literal(const std::u16string& s) {
    std::string out = "u\"";
    char buf[16];
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
            out.push_back(static_cast<char>(c));
        } else {
            // A hex escape ends the literal piece, so a following digit is not taken in.
            snprintf(buf, sizeof buf, "\\x%04X\" u\"", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

std::string Bytes(const std::vector<unsigned char>& bytes) {
    std::string out;
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(buf, sizeof buf, "%u,", bytes[i]);
        out += buf;
        if (i % 24 == 23) out += "\n";
    }
    return out;
}

std::string Generate(Compiler& rc, const std::string& symbol) {
    std::ostringstream o;
    o << "// Generated by hostrc; do not edit.\n#include \"host/ui/resource_table.h\"\n\nnamespace {\n";
    // String blocks (RT_STRING) as Windows stores them: 16 strings per block.
    std::map<long long, std::vector<unsigned char>> blocks;
    for (const auto& entry : rc.strings) blocks[entry.first / 16 + 1];
    for (auto& [blockId, bytes] : blocks) {
        for (long long k = 0; k < 16; ++k) {
            auto it = rc.strings.find((blockId - 1) * 16 + k);
            std::u16string t = it == rc.strings.end() ? u"" : ToUtf16(it->second);
            bytes.push_back(static_cast<unsigned char>(t.size() & 0xFF));
            bytes.push_back(static_cast<unsigned char>(t.size() >> 8));
            for (char16_t c : t) {
                bytes.push_back(static_cast<unsigned char>(c & 0xFF));
                bytes.push_back(static_cast<unsigned char>(c >> 8));
            }
        }
        rc.data.push_back({6, blockId, bytes});
    }
    std::stable_sort(rc.data.begin(), rc.data.end(),
                     [](const Data& a, const Data& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });

    if (!rc.strings.empty()) {
        o << "const HostResourceString kStrings[] = {\n";
        for (const auto& [id, text] : rc.strings) {
            std::u16string t = ToUtf16(text);
            o << "    {" << id << "u, " << Literal(t) << ", " << t.size() << "u},\n";
        }
        o << "};\n";
    }
    for (const auto& [id, d] : rc.dialogs) {
        if (d.controls.empty()) continue;
        o << "const HostResourceControl kControls" << id << "[] = {\n";
        for (const auto& c : d.controls) {
            o << "    {" << Literal(ToUtf16(c.className)) << ", " << Literal(ToUtf16(c.text)) << ", "
              << static_cast<int>(c.id) << ", " << static_cast<unsigned>(c.style) << "u, "
              << static_cast<unsigned>(c.exStyle) << "u, " << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy
              << "},\n";
        }
        o << "};\n";
    }
    if (!rc.dialogs.empty()) {
        o << "const HostResourceDialog kDialogs[] = {\n";
        for (const auto& [id, d] : rc.dialogs) {
            o << "    {" << id << "u, " << Literal(ToUtf16(d.caption)) << ", " << static_cast<unsigned>(d.style)
              << "u, " << static_cast<unsigned>(d.exStyle) << "u, " << d.x << ", " << d.y << ", " << d.cx << ", "
              << d.cy << ", " << Literal(ToUtf16(d.font)) << ", " << d.fontSize << "u, " << d.controls.size() << "u, "
              << (d.controls.empty() ? std::string("nullptr") : "kControls" + std::to_string(id)) << "},\n";
        }
        o << "};\n";
    }
    for (size_t i = 0; i < rc.data.size(); ++i) {
        o << "const unsigned char kBytes" << i << "[] = {\n" << Bytes(rc.data[i].bytes) << (rc.data[i].bytes.empty() ? "0" : "")
          << "};\n";
    }
    if (!rc.data.empty()) {
        o << "const HostResourceData kData[] = {\n";
        for (size_t i = 0; i < rc.data.size(); ++i)
            o << "    {" << rc.data[i].type << "u, " << rc.data[i].id << "u, kBytes" << i << ", " << rc.data[i].bytes.size()
              << "u},\n";
        o << "};\n";
    }
    o << "const HostResourceTable kTable = {kHostResourceTableVersion, " << rc.strings.size() << "u, "
      << (rc.strings.empty() ? "nullptr" : "kStrings") << ", " << rc.dialogs.size() << "u, "
      << (rc.dialogs.empty() ? "nullptr" : "kDialogs") << ", " << rc.data.size() << "u, "
      << (rc.data.empty() ? "nullptr" : "kData") << "};\n";
    o << "}  // namespace\n\nextern \"C\" __attribute__((visibility(\"default\"))) const HostResourceTable* " << symbol
      << "() { return &kTable; }\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: hostrc SCRIPT OUTPUT.cpp SYMBOL [DEPFILE]\n";
        return 2;
    }
    try {
        std::vector<std::string> deps;
        Compiler rc(deps);
        rc.ReadFile(argv[1]);
        std::string out = Generate(rc, argv[3]);
        std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
        o << out;
        if (!o) throw Error(std::string("cannot write ") + argv[2]);
        if (argc == 5) {
            std::ofstream d(argv[4], std::ios::trunc);
            d << argv[2] << ":";
            for (const auto& dep : deps) {
                d << " ";
                for (char c : dep) {
                    if (c == ' ') d << '\\';
                    d << c;
                }
            }
            d << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "hostrc: " << e.what() << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
