// The framework's exceptions, message maps and CWnd.
#include <map>
#include <memory>
#include <mutex>

#include "host/base/utf.h"
#include "host/ui/afxwin.h"
#include "host/ui/internal.h"

// ---- exceptions ---------------------------------------------------------------------------------

namespace {
// Copies at most maxError - 1 characters plus a terminator. With maxError 4, "Out of memory."
// becomes "Out". Returns FALSE when there is no buffer.
BOOL CopyMessage(const char16_t* text, LPWSTR error, UINT maxError) {
    if (!error || maxError == 0) return FALSE;
    std::u16string t = text;
    size_t n = std::min<size_t>(t.size(), maxError - 1);
    std::copy(t.begin(), t.begin() + static_cast<long>(n), error);
    error[n] = 0;
    return TRUE;
}
}  // namespace

void CException::Delete() {
    // Only auto-delete exceptions free themselves. The Afx throw functions allocate with new, so
    // every catch site calls Delete, as UpdateData does.
    if (m_bAutoDelete) delete this;
}
BOOL CException::GetErrorMessage(LPWSTR error, UINT maxError, UINT*) const {
    // The base class gives no message: it empties the buffer and returns FALSE.
    if (error && maxError) error[0] = 0;
    return FALSE;
}
BOOL CMemoryException::GetErrorMessage(LPWSTR error, UINT maxError, UINT*) const {
    return CopyMessage(u"Out of memory.", error, maxError);
}
BOOL CInvalidArgException::GetErrorMessage(LPWSTR error, UINT maxError, UINT*) const {
    return CopyMessage(u"Encountered an improper argument.", error, maxError);
}
// Throws a pointer, so catch clauses take CException-derived pointers.
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowUserException() { throw new CUserException; }

// ---- message maps -------------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root map: no entries and no base, which ends the walk in FindMessageEntry.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Walks from the most derived map to its bases. The first match wins, so a derived handler
    // overrides a base one.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Each table ends at an entry whose pfn is null.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND) {
                // WM_COMMAND matches the notification code in the high word and the id in the low
                // word. A wParam of 0x00000001 matches code 0 with id 1.
                if (e->nCode == HIWORD(wParam) && e->nID == LOWORD(wParam)) return e;
            } else if (message == WM_NOTIFY) {
                auto* header = reinterpret_cast<const NMHDR*>(lParam);
                // WM_NOTIFY matches the NMHDR's code and idFrom. A null header matches nothing.
                if (header && e->nCode == header->code && e->nID == static_cast<UINT>(header->idFrom)) return e;
            } else {
                // Every other message matches on the message number alone.
                return e;
            }
        }
    }
    return nullptr;
}

// ---- the objects of windows ----------------------------------------------------------------------

namespace {

// permanent maps windows to objects attached through Attach and does not own them. temporary owns
// objects that FromHandle made for windows with no permanent object.
struct Maps {
    std::recursive_mutex lock;
    std::map<HWND, CWnd*> permanent;
    std::map<HWND, std::unique_ptr<CWnd>> temporary;
};
Maps& M() {
    // Never freed, so the maps remain usable by destructors that run late.
    static Maps* m = new Maps;
    return *m;
}

struct CurrentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Per thread. It is saved and restored around each dispatch, so after a nested SendMessage,
// Default sees the outer message again.
thread_local CurrentMessage t_current{};

// Picks the CWnd subclass that matches the window's class name, so casting FromHandle's result to
// the control's class fits. Unknown windows, and those Local does not know, get a plain CWnd.
std::unique_ptr<CWnd> TemporaryFor(HWND hwnd) {
    auto w = host::ui::Local(hwnd);
    std::u16string cls = w ? w->className : u"";
    std::unique_ptr<CWnd> p;
    if (cls == u"Button") p = std::make_unique<CButton>();
    else if (cls == u"Static") p = std::make_unique<CStatic>();
    else if (cls == u"Edit") p = std::make_unique<CEdit>();
    else if (cls == u"ListBox") p = std::make_unique<CListBox>();
    else if (cls == u"ComboBox") p = std::make_unique<CComboBox>();
    else if (cls == u"SysListView32") p = std::make_unique<CListCtrl>();
    else if (cls == u"SysTreeView32") p = std::make_unique<CTreeCtrl>();
    else if (cls == u"msctls_progress32") p = std::make_unique<CProgressCtrl>();
    else if (cls == u"SysAnimate32") p = std::make_unique<CAnimateCtrl>();
    else if (cls == u"SysTabControl32") p = std::make_unique<CTabCtrl>();
    else if (cls == u"RichEdit20W") p = std::make_unique<CRichEditCtrl>();
    else if (cls == host::ui::kDialogClass) p = std::make_unique<CDialog>();
    else p = std::make_unique<CWnd>();
    // m_hWnd is set without Attach, so the temporary object never enters the permanent map and is
    // not subclassed.
    p->m_hWnd = hwnd;
    return p;
}

}  // namespace

// Only the window's permanent object acts here. A temporary object, or one whose mapping was
// replaced, just returns.
CWnd::~CWnd() {
    if (!m_hWnd) return;
    HWND h = m_hWnd;
    bool mine = false;
    {
        std::lock_guard<std::recursive_mutex> guard(M().lock);
        auto it = M().permanent.find(h);
        mine = it != M().permanent.end() && it->second == this;
    }
    if (!mine) return;  // a temporary object
    // An object that goes before its window takes the window with it, as MFC does.
    auto w = host::ui::Local(h);
    // Destroys the window only on its own thread. WM_NCDESTROY then detaches this object in
    // WindowProcOf.
    if (w && w->thread == host::ui::ThreadId()) ::DestroyWindow(h);
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    auto it = M().permanent.find(h);
    // Checked again because DestroyWindow above may already have removed the entry.
    if (it != M().permanent.end() && it->second == this) M().permanent.erase(it);
    if (w) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    auto it = M().permanent.find(hwnd);
    return it == M().permanent.end() ? nullptr : it->second;
}

// Returns the permanent object if there is one, else the cached temporary, else a new temporary
// that stays in the map.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    if (CWnd* p = FromHandlePermanent(hwnd)) return p;
    auto& temps = M().temporary;
    auto it = temps.find(hwnd);
    if (it != temps.end()) return it->second.get();
    // Past 512 cached objects, those whose handle IsWindow rejects are pruned.
    if (temps.size() > 512) {
        // Drop the objects of windows that are gone (handles are not reused).
        for (auto t = temps.begin(); t != temps.end();) t = ::IsWindow(t->first) ? std::next(t) : temps.erase(t);
    }
    auto& slot = temps[hwnd];
    slot = TemporaryFor(hwnd);
    return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
    // An object holds one window. The map entry for hwnd is overwritten if another object had it.
    if (!hwnd || m_hWnd) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    M().permanent[hwnd] = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    auto it = M().permanent.find(h);
    // Erased only when the entry points to this object.
    if (it != M().permanent.end() && it->second == this) M().permanent.erase(it);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
    // Attach comes first, so the first message through WindowProcOf finds this object. The old
    // procedure is kept for DefWindowProc.
    m_pfnSuper = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProcOf)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    // Restores the old procedure before detaching.
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CWnd::WindowProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* p = FromHandlePermanent(hwnd);
    // A window with no permanent object is passed to ClassWindowProc.
    if (!p) return host::ui::ClassWindowProc(hwnd, message, wParam, lParam);
    CurrentMessage saved = t_current;
    t_current = CurrentMessage{hwnd, message, wParam, lParam};
    LRESULT r = p->WindowProc(message, wParam, lParam);
    t_current = saved;
    // WM_NCDESTROY is a window's last message. After the handler runs, the object is detached and
    // the old procedure restored. PostNcDestroy comes last, so it may delete the object.
    if (message == WM_NCDESTROY) {
        // The window is gone: the object lets go of it.
        WNDPROC super = p->m_pfnSuper;
        p->Detach();
        p->m_pfnSuper = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
        p->PostNcDestroy();
    }
    return r;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Messages with no map entry go to the saved procedure.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, wParam, lParam);
    // A colour message (WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC) with no direct entry is tried
    // through the WM_CTLCOLOR entry. The kind is the offset from WM_CTLCOLORMSGBOX:
    // WM_CTLCOLORSTATIC gives 6, which is CTLCOLOR_STATIC.
    if (!e && message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        if (const AFX_MSGMAP_ENTRY* own = FindMessageEntry(WM_CTLCOLOR, 0, 0)) {
            const AFX_CTLCOLOR question{reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam),
                                        message - WM_CTLCOLORMSGBOX};
            // A zero brush means no answer, and the message goes on to reflection.
            if (LRESULT brush = own->pfn(this, 0, reinterpret_cast<LPARAM>(&question))) {
                if (result) *result = brush;
                return TRUE;
            }
        }
        // A colour question the parent does not answer itself goes back to the
        // control that asked, when its object answers it (ON_WM_CTLCOLOR_REFLECT).
        CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        // lParam is the handle of the control that asked, and its own object is searched for a
        // reflected entry.
        const AFX_MSGMAP_ENTRY* r = child ? child->FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0) : nullptr;
        if (!r) return FALSE;
        // The child's handler gets the DC in wParam and the kind in lParam.
        LRESULT brush = r->pfn(child, wParam, static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX));
        // With no brush, FALSE sends the message to the parent's DefWindowProc.
        if (!brush) return FALSE;
        if (result) *result = brush;
        return TRUE;
    }
    if (!e) return FALSE;
    LRESULT r = e->pfn(this, wParam, lParam);
    if (result) *result = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Calls the procedure saved when the window was subclassed.
    return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    const CurrentMessage& m = t_current;
    // Works only during this window's message on this thread. Otherwise it returns 0.
    if (m.hwnd != m_hWnd) return 0;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::DoDataExchange(CDataExchange*) {}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    HWND h = CreateWindowExW(0, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    return h && SubclassWindow(h);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
void CWnd::SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(LPWSTR text, int maxCount) const { return ::GetWindowTextW(m_hWnd, text, maxCount); }
void CWnd::GetWindowText(std::u16string& text) const {
    // One extra slot for the terminator. Only the n characters copied are kept.
    std::u16string buffer(static_cast<size_t>(GetWindowTextLength()) + 1, u'\0');
    int n = ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    text.assign(buffer.data(), static_cast<size_t>(n));
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
void CWnd::SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
int CWnd::GetDlgItemText(int id, LPWSTR text, int maxCount) const {
    return static_cast<int>(::GetDlgItemTextW(m_hWnd, id, text, maxCount));
}
void CWnd::GetDlgItemText(int id, std::u16string& text) const {
    text.clear();
    // GetDlgItem goes through FromHandle and may create a temporary object.
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
}
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) { ::CheckRadioButton(m_hWnd, firstId, lastId, checkId); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD style = GetStyle();
    DWORD now = (style & ~remove) | add;
    // Returns FALSE and writes nothing when the style would not change.
    if (now == style) return FALSE;
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(now));
    return TRUE;
}
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, width, height, repaint); }
void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    if (rect) ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}
// Centres on the primary screen with the same formula CreateFromTemplate uses.
void CWnd::CenterWindow(CWnd*) {
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    ::MoveWindow(m_hWnd, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, TRUE);
}
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
CWnd* CWnd::FindWindow(LPCWSTR className, LPCWSTR windowName) { return FromHandle(::FindWindowW(className, windowName)); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? 1 : 0, reinterpret_cast<LPARAM>(icon)));
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::SendMessageW(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::PostMessageW(m_hWnd, message, wParam, lParam); }
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    // A null caption is replaced by the application name.
    return ::MessageBoxW(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    // The exchange runs in the direction given. A CUserException thrown by Fail is freed and gives
    // FALSE. Other exceptions pass through.
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}
