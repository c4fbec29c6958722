// The add-port windows of the Local Port and Standard TCP/IP Port monitors,
// which AddPortW opens for a person at real windows: dialogs of the monitors'
// own templates, made with CDialog::InitModalIndirect. Their answers are the
// texts a UI script's `machine spooler inject addport` gives.
#include <cstdlib>
#include <string>

#include "host/base/utf.h"
#include "host/ui/afxwin.h"
#include "host/ui/backend.h"
#include "host/ui/resource_table.h"
#include "host/ui/ui.h"

namespace {

constexpr int kFirstLabel = 101, kFirstEdit = 102, kSecondLabel = 103, kSecondEdit = 104;

// The Local Port monitor: the port's name.
const HostResourceControl kLocalControls[] = {
    {u"Static", u"Enter a port &name:", kFirstLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 7, 186, 10},
    {u"Edit", u"", kFirstEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 19, 186, 12},
    {u"Button", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 88, 46, 50, 14},
    {u"Button", u"Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 143, 46, 50, 14},
};
const HostResourceDialog kLocalDialog = {20100, u"Port Name", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                         0, 0, 0, 200, 67, u"MS Shell Dlg", 8, 4, kLocalControls};

// The Standard TCP/IP Port monitor: the printer's address and the port's name
// ("IP_" and the address when none is typed).
const HostResourceControl kTcpControls[] = {
    {u"Static", u"Printer name or IP &address:", kFirstLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 7, 186, 10},
    {u"Edit", u"", kFirstEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 19, 186, 12},
    {u"Static", u"&Port name:", kSecondLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 37, 186, 10},
    {u"Edit", u"", kSecondEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 49, 186, 12},
    {u"Button", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 88, 76, 50, 14},
    {u"Button", u"Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 143, 76, 50, 14},
};
const HostResourceDialog kTcpDialog = {20101, u"Add Standard TCP/IP Printer Port",
                                       DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                       0, 0, 0, 200, 97, u"MS Shell Dlg", 8, 6, kTcpControls};

class PortMonitorDialog : public CDialog {
public:
    explicit PortMonitorDialog(bool tcp) : tcp_(tcp) { InitModalIndirect(tcp ? &kTcpDialog : &kLocalDialog); }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        OnTextChanged();
        return TRUE;
    }
    // OK takes the window's answer; it is enabled only while the first box holds a text.
    void OnOK() override {
        const std::u16string first = Text(kFirstEdit);
        if (first.empty()) return;
        if (!tcp_) {
            answer_ = "port:" + host::U8(first);
        } else {
            const std::u16string name = Text(kSecondEdit);
            answer_ = "port:" + host::U8(name.empty() ? u"IP_" + first : name) + "," + host::U8(first);
        }
        EndDialog(IDOK);
    }
    void OnTextChanged() {
        if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(Text(kFirstEdit).empty() ? FALSE : TRUE);
    }
    const std::string& Answer() const { return answer_; }

private:
    DECLARE_MESSAGE_MAP()

    std::u16string Text(int id) {
        WCHAR text[256] = {};
        GetDlgItemTextW(m_hWnd, id, text, 256);
        return text;
    }

    bool tcp_;
    std::string answer_ = "cancel";
};

BEGIN_MESSAGE_MAP(PortMonitorDialog, CDialog)
    ON_EN_CHANGE(kFirstEdit, &PortMonitorDialog::OnTextChanged)
END_MESSAGE_MAP()

}  // namespace

namespace host::ui {

std::string AskPortMonitor(HWND owner, bool tcp) {
    const char* backend = std::getenv("HOST_UI");
    if (backend == nullptr || std::string(backend) != "window" || HasScript()) return "";
    PortMonitorDialog dialog(tcp);
    dialog.m_pParentWnd = owner != nullptr ? CWnd::FromHandle(owner) : nullptr;
    dialog.DoModal();
    return dialog.Answer();
}

}  // namespace host::ui
