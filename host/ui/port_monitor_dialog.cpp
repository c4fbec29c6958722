// The add-port windows of the Local Port and Standard TCP/IP Port monitors,
// which AddPortW opens for a person at real windows: dialogs of the monitors'
// own templates, made with CDialog::InitModalIndirect. Their answers are the
// texts a UI script's `machine spooler inject addport` gives. A name the
// window cannot take is refused in it, as the monitors' own windows do: it
// says why and keeps the name, selected, for correction. Refused are a name
// with a comma (a comma separates the ports of a printer), a name that a port
// already has, and, for a local port, a name the Local Port monitor cannot
// print to (its own check, "PortIsValid": a file in a folder that does not
// exist, a folder).
#include <cstdlib>
#include <string>
#include <vector>

#include "host/base/formatmessage.h"
#include "host/base/utf.h"
#include "host/spooler/winspool.h"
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
        const std::u16string typedName = tcp_ ? Text(kSecondEdit) : first;
        const std::u16string port = tcp_ && typedName.empty() ? u"IP_" + first : typedName;
        const std::u16string refusal = Refusal(port);
        if (!refusal.empty()) {
            WCHAR caption[128] = {};
            GetWindowTextW(m_hWnd, caption, 128);
            MessageBoxW(m_hWnd, (refusal + u" Enter another name.").c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
            // The name stays, chosen, in the box it came from.
            const int box = tcp_ && !typedName.empty() ? kSecondEdit : kFirstEdit;
            GotoDlgCtrl(GetDlgItem(box));
            SendDlgItemMessageW(m_hWnd, box, EM_SETSEL, 0, -1);
            return;
        }
        answer_ = "port:" + host::U8(port) + (tcp_ ? "," + host::U8(first) : "");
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
    // Why the window does not take a port name ("" when it does).
    std::u16string Refusal(const std::u16string& port) const {
        if (port.find(u',') != std::u16string::npos)
            return u"The port name " + port + u" contains a comma, which separates the ports of a printer.";
        if (PortExists(port)) return u"A port named " + port + u" already exists.";
        if (!tcp_) {
            const DWORD error = LocalPortError(port);
            if (error != ERROR_SUCCESS) {
                const char16_t* reason = host::SystemMessageText(error);
                std::u16string why = reason != nullptr ? reason : u"";
                while (!why.empty() && (why.back() == u'\n' || why.back() == u'\r')) why.pop_back();
                return u"Nothing can be printed to " + port + (why.empty() ? u"." : u": " + why);
            }
        }
        return u"";
    }
    // The Local Port monitor's own check of a port name ("PortIsValid"):
    // ERROR_SUCCESS for a device or a file that can be written or made.
    static DWORD LocalPortError(const std::u16string& name) {
        HANDLE monitor = nullptr;
        PRINTER_DEFAULTSW access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        if (!OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &monitor, &access)) return ERROR_SUCCESS;
        DWORD needed = 0, status = ERROR_SUCCESS;
        const BOOL asked = XcvDataW(monitor, u"PortIsValid", reinterpret_cast<PBYTE>(const_cast<char16_t*>(name.c_str())),
                                    static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)), nullptr, 0, &needed, &status);
        ClosePrinter(monitor);
        return asked ? status : ERROR_SUCCESS;
    }
    // Whether the spooler has a port of this name (compared without case).
    static bool PortExists(const std::u16string& name) {
        DWORD needed = 0, count = 0;
        EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        if (needed == 0 || !EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
        const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (ports[i].pName != nullptr && host::EqualNoCase(ports[i].pName, name)) return true;
        return false;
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
