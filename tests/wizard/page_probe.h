// A page shown over the real framework that lets a test look at it: `atShow`
// runs once it is shown and painted, before the UI script acts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ui/afxwin.h"

namespace wizardtest {

constexpr UINT WM_PROBE = WM_APP + 77;

// A page that runs `atShow` once it is shown and painted, before the script acts.
template <class Page>
class Probe : public Page {
public:
    explicit Probe(std::function<void(CDialog&)> atShow) : Page(nullptr), atShow_(std::move(atShow)) {}
    BOOL OnInitDialog() override {
        const BOOL result = Page::OnInitDialog();
        this->PostMessage(WM_PROBE);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PROBE) {
            if (atShow_) atShow_(*this);
            return 0;
        }
        return Page::WindowProc(message, wParam, lParam);
    }

private:
    std::function<void(CDialog&)> atShow_;
};

inline std::u16string TextOf(CWnd& dialog, int id) {
    std::u16string text;
    dialog.GetDlgItemText(id, text);
    return text;
}

inline bool Visible(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr && item->IsWindowVisible();
}

// A text as a UI script quotes it (backslashes and quotes escaped).
inline std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A list box's entries in order.
inline std::vector<std::u16string> ListItems(const CListBox& list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::u16string text;
        list.GetText(i, text);
        out.push_back(text);
    }
    return out;
}

inline bool Enabled(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr && item->IsWindowEnabled();
}

}  // namespace wizardtest
