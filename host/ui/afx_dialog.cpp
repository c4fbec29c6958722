// Dialogs from templates, the modal loop and data exchange.
#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/ui/afxwin.h"
#include "host/ui/backend.h"
#include "host/ui/dialog_font.h"
#include "host/ui/internal.h"
#include "host/ui/resources.h"

namespace {

// Holds the end state of one modal dialog. The entry lives in g_modal from when DoModal registers
// the dialog, or when EndDialog marks one still being made, until RunModalLoop reads it and erases
// it.
struct ModalState {
    // Set only once: End and EndDialog both skip a dialog already marked, so the first result
    // given is the one DoModal returns.
    bool ended = false;
    INT_PTR result = 0;
};
// Guards g_modal. The loop checks it on the dialog's thread, and EndDialog may take it from any
// thread.
std::mutex g_modalLock;
std::map<HWND, ModalState> g_modal;

// A dialog with no entry counts as ended, so the loop also stops if its entry is missing.
bool Ended(HWND dialog) {
    std::lock_guard<std::mutex> guard(g_modalLock);
    auto it = g_modal.find(dialog);
    return it == g_modal.end() || it->second.ended;
}

// Records only the first result. A second call, or a call for a dialog with no entry, returns
// without waking anything.
void End(HWND dialog, INT_PTR result) {
    {
        std::lock_guard<std::mutex> guard(g_modalLock);
        auto it = g_modal.find(dialog);
        if (it == g_modal.end() || it->second.ended) return;
        it->second.ended = true;
        it->second.result = result;
    }
    // Called after the lock is released. It rouses a loop blocked in WaitForInputOrWake, so an end
    // from another thread is seen without waiting for a message or for the idle wait to run out.
    host::ui::WakeAll();
}

// A dialog of this process that is not modeless: its loop has not begun yet
// when it is not among the running ones.
bool MadeForALoop(HWND dialog) {
    // Takes the table lock while the caller, EndDialog, already holds g_modalLock, so these two
    // locks are taken in that order.
    std::lock_guard<std::recursive_mutex> guard(host::ui::TableLock());
    const auto w = host::ui::Local(dialog);
    return w && w->className == host::ui::kDialogClass && !w->modeless;
}

// Messages the modal loop took pass the PreTranslateMessage of the window's
// objects, from the window up to the dialog.
BOOL PreTranslate(MSG& msg, HWND dialog) {
    // Climbs from the message's window through its parents. The climb stops after the dialog or at
    // the first window without WS_CHILD. Windows with no permanent object are skipped, but the
    // climb goes on past them.
    for (HWND h = msg.hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h))
            if (w->PreTranslateMessage(&msg)) return TRUE;
        if (h == dialog || !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

// Marks the modal loop of a dialog as running on this thread while it exists.
struct ModalLoopMark {
    // The constructor and destructor pair ModalLoopStarted with ModalLoopEnded, so the end is
    // reported on every way out of the loop block, breaks included.
    explicit ModalLoopMark(HWND d) : dialog(d) { host::ui::ModalLoopStarted(dialog); }
    ~ModalLoopMark() { host::ui::ModalLoopEnded(dialog); }
    ModalLoopMark(const ModalLoopMark&) = delete;
    ModalLoopMark& operator=(const ModalLoopMark&) = delete;
    HWND dialog;
};

// The modal loop: messages first; when there are none, the backend acts or says how long to wait.
// `owner`, when given, is enabled again as the loop ends, before the dialog
// leaves the screen, as Windows' EndDialog does.
INT_PTR RunModalLoop(HWND dialog, HWND owner) {
    using host::ui::Backend;
    // std::exchange clears owner on the first call. The call after the loop and the one at the end
    // therefore enable it only once. A dialog that ended before its loop reaches only the second
    // call.
    const auto enableOwner = [&owner] {
        if (owner != nullptr) ::EnableWindow(std::exchange(owner, nullptr), TRUE);
    };
    // A dialog already ended, for example by EndDialog from its OnInitDialog or from another
    // thread while it was made, is never shown. Only the owner's re-enabling and the pick-up of
    // the result run.
    if (!Ended(dialog)) {
        ::ShowWindow(dialog, SW_SHOW);
        ::SetActiveWindow(dialog);
        host::ui::JournalDialog(dialog);
        Backend& backend = host::ui::CurrentBackend();
        // If the backend refuses the dialog, it ends with -1 at once. The while condition then
        // fails straight away, but the shutdown steps after the loop still run.
        if (!backend.DialogShown(dialog)) End(dialog, -1);
        const ModalLoopMark running(dialog);
        // Time of the last message or backend action. DialogIdle gets the gap since then: a
        // message at 1000 ms followed by an idle call at 1250 ms passes 250.
        std::uint64_t lastActivity = host::clock::ElapsedMs();
        while (!Ended(dialog)) {
            MSG msg;
            // A null window takes messages for every window of this thread, so other windows keep
            // working while the dialog runs.
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                lastActivity = host::clock::ElapsedMs();
                if (msg.message == WM_QUIT) {
                    // The quit request is for the loop outside: passed on, the dialog ends.
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    End(dialog, -1);
                    break;
                }
                // Framework objects see the message first, then the dialog's keyboard handling.
                // Only what both leave is translated and dispatched.
                if (!PreTranslate(msg, dialog) && !IsDialogMessageW(dialog, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                // Drains every queued message before the backend is asked about idle time.
                continue;
            }
            std::uint64_t now = host::clock::ElapsedMs();
            // The result picks the next step. Failed ends the dialog with -1. Acted resets the
            // idle clock and checks messages again. Any other result blocks for idle.waitMs or
            // until input or a wake.
            Backend::Idle idle = backend.DialogIdle(dialog, now - lastActivity);
            if (idle.what == Backend::Idle::Failed) {
                End(dialog, -1);
                break;
            }
            if (idle.what == Backend::Idle::Acted) {
                lastActivity = host::clock::ElapsedMs();
                continue;
            }
            host::ui::WaitForInputOrWake(idle.waitMs);
        }
        enableOwner();
        // The backend hears of the end before the dialog is hidden.
        backend.DialogEnded(dialog);
        ::ShowWindow(dialog, SW_HIDE);
    }
    enableOwner();
    std::lock_guard<std::mutex> guard(g_modalLock);
    // operator[] gives a default result of 0 if the entry is missing. The erase lets the same
    // handle value register afresh in a later DoModal.
    INT_PTR result = g_modal[dialog].result;
    g_modal.erase(dialog);
    return result;
}

// Dialog units to pixels with the dialog font's base units.
int X(int du) { return host::ui::DialogUnitsToPixelsX(du); }
int Y(int du) { return host::ui::DialogUnitsToPixelsY(du); }

}  // namespace

// For a dialog with an entry, this only records the result. The dialog stays on screen until its
// loop sees the end and hides it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    {
        std::lock_guard<std::mutex> guard(g_modalLock);
        // No entry: either the handle is not a window, the dialog is modal but DoModal has not
        // registered it yet, or the dialog is modeless. MadeForALoop runs with g_modalLock held.
        if (!g_modal.count(dialog)) {
            if (!::IsWindow(dialog)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            // A dialog that DoModal is still making (another thread found it
            // before its loop was set up) ends as its loop begins; a modeless
            // dialog is only hidden.
            if (MadeForALoop(dialog)) g_modal[dialog] = ModalState{true, result};
            ::ShowWindow(dialog, SW_HIDE);
            // The entry made here is kept by DoModal's try_emplace, so that dialog's loop is
            // skipped and it returns this result.
            return TRUE;
        }
    }
    // A repeated request is ignored by End, so the first result stands.
    End(dialog, result);
    return TRUE;
}

// ---- CDialog ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    {WM_INITDIALOG, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { return static_cast<CDialog*>(t)->OnInitDialog(); }},
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_nIDTemplate(templateId), m_pParentWnd(parent) {}

// A null template sets the id to 0 and returns FALSE.
BOOL CDialog::InitModalIndirect(const HostResourceDialog* dialogTemplate, CWnd* parent) {
    m_lpDialogTemplate = dialogTemplate;
    m_nIDTemplate = dialogTemplate ? dialogTemplate->id : 0;
    m_pParentWnd = parent;
    return dialogTemplate ? TRUE : FALSE;
}

// Looks for the template in this order: the indirect template with the instance handle, then
// m_nIDTemplate in the resource handle, then m_nIDTemplate in the instance handle.
BOOL CDialog::CreateFromTemplate(HWND owner) {
    const HostResourceDialog* t = m_lpDialogTemplate;
    // The handle that yields the template is also the one passed to CreateWindowExW and used to
    // load control images.
    HINSTANCE instance = t ? AfxGetInstanceHandle() : AfxGetResourceHandle();
    if (!t) t = host::ui::FindDialog(instance, m_nIDTemplate);
    if (!t) {
        instance = AfxGetInstanceHandle();
        t = host::ui::FindDialog(instance, m_nIDTemplate);
    }
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    // Converts the size from dialog units and centres the dialog on the primary screen. A 400 px
    // wide dialog on a 1920 px screen gets left = (1920 - 400) / 2 = 760.
    int width = X(t->cx), height = Y(t->cy);
    int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // With WS_VISIBLE and WS_CHILD removed, the dialog is made hidden and top-level, and owner is
    // its owner.
    HWND h = CreateWindowExW(t->exStyle, host::ui::kDialogClass, t->caption, t->style & ~WS_VISIBLE & ~WS_CHILD, left,
                             top, width, height, owner, nullptr, instance, nullptr);
    if (!h) return FALSE;
    // Stores the template id on the window's record.
    if (auto w = host::ui::Local(h)) w->templateId = static_cast<int>(t->id);
    for (unsigned i = 0; i < t->controlCount; ++i) {
        const HostResourceControl& c = t->controls[i];
        std::u16string text = c.text;
        UINT image = 0;
        // Text of the form "#digits" names an image resource. For "#3035", image grows 3, 30, 303,
        // 3035, and the control gets empty text.
        if (text.size() > 1 && text[0] == u'#') {  // an image id ("#3035")
            for (char16_t d : text.substr(1)) image = image * 10 + static_cast<UINT>(d - u'0');
            text.clear();
        }
        HWND child = CreateWindowExW(c.exStyle, c.className, text.c_str(), c.style | WS_CHILD, X(c.x), Y(c.y), X(c.cx),
                                     Y(c.cy), h, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        // If one control fails, the dialog is destroyed, and the controls already made go with it
        // as its children.
        if (!child) {
            ::DestroyWindow(h);
            return FALSE;
        }
        if (image) {
            // An SS_ICON static gets an icon through STM_SETICON. Every other control with an
            // image gets a bitmap.
            DWORD type = c.style & SS_TYPEMASK;
            if (type == SS_ICON)
                SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(instance, MAKEINTRESOURCEW(image))), 0);
            else
                SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP,
                             reinterpret_cast<LPARAM>(LoadBitmapW(instance, MAKEINTRESOURCEW(image))));
        }
    }
    // Makes this object the window's permanent CWnd. That routes the later WM_INITDIALOG through
    // the message map to OnInitDialog.
    return SubclassWindow(h);
}

INT_PTR CDialog::DoModal() {
    // The owner is the parent's window, else the active window, else the main window. The climb
    // below lifts a child window to its top-level ancestor.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner) owner = ::GetActiveWindow();
    if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
    while (owner && (GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
    // Returns -1 on failure, the same value the loop gives when it fails.
    if (!CreateFromTemplate(owner)) return -1;
    HWND h = m_hWnd;
    {
        std::lock_guard<std::mutex> guard(g_modalLock);
        // try_emplace keeps an entry that EndDialog made while the dialog was being created.
        g_modal.try_emplace(h);  // an end taken while it was made stays
    }
    // The owner is disabled while the dialog runs, as Windows does.
    bool reenable = owner && ::IsWindowEnabled(owner);
    // Only an owner that was enabled is disabled and later enabled again, so an owner already
    // disabled stays that way.
    if (reenable) ::EnableWindow(owner, FALSE);
    // Runs after registration, so an EndDialog from OnInitDialog finds the entry and goes through
    // End.
    InitAndFocus();
    INT_PTR result = RunModalLoop(h, reenable ? owner : nullptr);
    // Activation goes back to the owner only when Local knows it.
    if (owner && host::ui::Local(owner)) ::SetActiveWindow(owner);
    // The dialog may already have been destroyed during the loop.
    if (::IsWindow(h)) ::DestroyWindow(h);
    return result;
}

// The modeless path uses the parent's window as owner as given: it does not climb to a top-level
// window and does not disable it.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    if (!CreateFromTemplate(parent ? parent->m_hWnd : nullptr)) return FALSE;
    InitAndFocus();
    if (GetStyle() & WS_VISIBLE) host::ui::JournalDialog(m_hWnd);
    host::ui::MarkModeless(m_hWnd);
    return TRUE;
}

// WM_INITDIALOG names the control that is to get the keyboard; TRUE asks for
// that: the first control that takes it as the dialog now stands (the
// initialisation may have hidden or disabled controls). FALSE: the dialog has
// placed the keyboard itself.
void CDialog::InitAndFocus() {
    // The first tab stop is taken before WM_INITDIALOG to pass as wParam. It is taken again
    // afterwards, because initialisation may change which control qualifies.
    const HWND first = host::ui::FirstTabStop(m_hWnd);
    // The handler may have destroyed the dialog, so the window is checked before focus is set.
    if (SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) && ::IsWindow(m_hWnd))
        if (const HWND focus = host::ui::FirstTabStop(m_hWnd)) ::SetFocus(focus);
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
    // The default fills the controls from the members. It returns TRUE so that InitAndFocus gives
    // focus to the first tab stop.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed validation keeps the dialog open. The DDX or DDV function that failed has already
    // shown its message.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) ::SetFocus(control->m_hWnd);
}

// ---- data exchange ------------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    // A missing control throws CInvalidArgException, which UpdateData does not catch.
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (!h) AfxThrowInvalidArgException();
    return h;
}

// Throws CUserException, which UpdateData catches and turns into FALSE. The DDX and DDV functions
// rely on this call not returning.
void CDataExchange::Fail() { AfxThrowUserException(); }

namespace {

std::u16string TextOf(HWND h) {
    // The buffer is one longer for the terminator. It is then cut to the count actually copied.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    int n = GetWindowTextW(h, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Accepts spaces or tabs on both sides, a sign only when allowSign is set, at least one digit, and
// nothing else. For example, " -42 " gives -42, "+" fails for lack of digits, and "12a" fails.
bool ParseInt(const std::u16string& text, long long& out, bool allowSign) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (allowSign && i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    size_t digits = 0;
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        v = v * 10 + (text[i] - u'0');
        // Checked after each digit, so v stops at 0xFFFFFFFF and long long never overflows.
        // "4294967296" fails.
        if (v > 0xFFFFFFFFLL) return false;
    }
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (!digits || i != text.size()) return false;
    out = negative ? -v : v;
    return true;
}

// to_string yields only ASCII, so widening each char to char16_t is exact.
std::u16string Number(long long v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

// m_bSaveAndValidate sets the direction: TRUE copies the control into value, FALSE copies value
// into the control.
void DDX_Text(CDataExchange* dx, int id, std::u16string& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = TextOf(h);
    else
        SetWindowTextW(h, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetWindowTextW(h, Number(value).c_str());
        return;
    }
    long long v = 0;
    // ParseInt allows up to 0xFFFFFFFF, so this check narrows to int. "3000000000" parses, but it
    // exceeds INT32_MAX and fails.
    if (!ParseInt(TextOf(h), v, true) || v < INT32_MIN || v > INT32_MAX) {
        AfxMessageBox(u"Please enter an integer.", MB_ICONEXCLAMATION);
        // Fail throws, so the assignment below runs only for valid input.
        dx->Fail();
    }
    value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetWindowTextW(h, Number(value).c_str());
        return;
    }
    long long v = 0;
    // Signs are refused, so "-1" fails. ParseInt's cap keeps v within UINT.
    if (!ParseInt(TextOf(h), v, false)) {
        AfxMessageBox(u"Please enter a positive integer.", MB_ICONEXCLAMATION);
        dx->Fail();
    }
    value = static_cast<UINT>(v);
}

// The value is the button state from BM_GETCHECK or for BM_SETCHECK: unchecked, checked or
// indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0));
    else
        SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The value is an index counted over radio buttons only. Other controls in the group are skipped
// without counting. When reading with none checked, the value is -1.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND first = dx->PrepareCtrl(id);
    // The group: this button and the ones after it up to the next WS_GROUP.
    std::vector<HWND> siblings = host::ui::ChildrenOf(dx->m_pDlgWnd->m_hWnd);
    auto it = std::find(siblings.begin(), siblings.end(), first);
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (; it != siblings.end(); ++it) {
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(*it, GWL_STYLE));
        // The first button's own WS_GROUP does not end the group. The next one does.
        if (*it != first && (style & WS_GROUP)) break;
        DWORD type = style & BS_TYPEMASK;
        if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON) continue;
        if (dx->m_bSaveAndValidate) {
            // If several buttons are checked, the last one checked gives the index.
            if (SendMessageW(*it, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            // Writing unchecks every other button. A value of -1, or one past the last index,
            // unchecks them all.
            SendMessageW(*it, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

// Reading gives -1 (CB_ERR) when nothing is selected. Writing -1 clears the selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
    else
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// As with the combo box: -1 (LB_ERR) on reading means no selection, and writing -1 clears it.
void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessageW(h, LB_GETCURSEL, 0, 0));
    else
        SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // An object already attached is left alone, so DoDataExchange can run on every UpdateData
    // without subclassing twice.
    if (control.m_hWnd) return;
    HWND h = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(h)) AfxThrowInvalidArgException();
}

void DDV_MaxChars(CDataExchange* dx, const std::u16string& value, int count) {
    if (!dx->m_bSaveAndValidate) {
        // The edit of the last DDX_Text takes no more than this.
        return;
    }
    // The length is counted in UTF-16 code units.
    if (static_cast<int>(value.size()) > count) {
        std::string t = "Enter no more than " + std::to_string(count) + " characters.";
        std::u16string text(t.begin(), t.end());
        AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
        dx->Fail();
    }
}
