// The framework's drawing objects (CDC, CPaintDC, CClientDC, CBrush), the
// system menu (CMenu), the rich edit control and the colour reflection.
#include <map>
#include <memory>
#include <mutex>

#include "host/ui/afxwin.h"

// ---- brushes and DCs ------------------------------------------------------------------------------

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    // Refuses to create over an existing brush, so DeleteObject must come first.
    if (m_hObject) return FALSE;
    m_hObject = ::CreateSolidBrush(color);
    return m_hObject ? TRUE : FALSE;
}

BOOL CBrush::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    // The handle is cleared even when ::DeleteObject fails.
    m_hObject = nullptr;
    return ok;
}

// Deletes only a DC made by CreateCompatibleDC. Handles from GetDC or BeginPaint are released by
// their own owners.
CDC::~CDC() {
    if (owned_) DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    // A null source makes a memory DC compatible with the screen.
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    owned_ = m_hDC != nullptr;
    return owned_ ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    owned_ = false;
    return ok;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sx, sy, rop);
}
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sWidth, int sHeight,
                     DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sx, sy, sWidth, sHeight, rop);
}
BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
SIZE CDC::GetTextExtent(LPCWSTR text, int length) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(m_hDC, text, length, &size);
    return size;
}

CPaintDC::CPaintDC(CWnd* window) : hwnd_(window ? window->m_hWnd : nullptr) {
    // BeginPaint is paired with EndPaint in the destructor, so the object must live only within
    // the WM_PAINT handling.
    m_hDC = ::BeginPaint(hwnd_, &m_ps);
}
CPaintDC::~CPaintDC() {
    if (m_hDC) ::EndPaint(hwnd_, &m_ps);
    // Cleared so the base destructor sees no handle.
    m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* window) : hwnd_(window ? window->m_hWnd : nullptr) { m_hDC = ::GetDC(hwnd_); }
CClientDC::~CClientDC() {
    if (m_hDC) ::ReleaseDC(hwnd_, m_hDC);
    m_hDC = nullptr;
}

CDC* CWnd::GetDC() {
    HDC dc = ::GetDC(m_hWnd);
    // Returns a new heap object. Hand it back through ReleaseDC, which releases the handle and
    // deletes the object.
    return dc ? new CDC(dc) : nullptr;
}

int CWnd::ReleaseDC(CDC* dc) {
    if (!dc) return 0;
    int released = ::ReleaseDC(m_hWnd, dc->m_hDC);
    // Cleared before the delete so that the CDC destructor does not act on a released handle.
    dc->m_hDC = nullptr;
    delete dc;
    return released;
}

HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
HICON CWnd::GetIcon(BOOL big) const { return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? 1 : 0)); }

void CWnd::ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const {
    if (!rect) return;
    // Both corners are converted separately, so the width and height are kept.
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}
void CWnd::ClientToScreen(LPRECT rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

// ---- the system menu -------------------------------------------------------------------------------

CMenu* CMenu::FromHandle(HMENU menu) {
    if (!menu) return nullptr;
    static std::mutex lock;
    // Allocated on the heap and never freed, so returned pointers stay valid up to process exit.
    static auto* menus = new std::map<HMENU, std::unique_ptr<CMenu>>;
    std::lock_guard<std::mutex> guard(lock);
    // One CMenu per HMENU, made on the first request. Later requests return the same pointer.
    auto& slot = (*menus)[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
    }
    return slot.get();
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
UINT CMenu::EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
UINT CMenu::GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

// ---- rich edit ----------------------------------------------------------------------------------------

long CRichEditCtrl::StreamIn(int format, EDITSTREAM& stream) {
    return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&stream)));
}
UINT CRichEditCtrl::GetOptions() const { return static_cast<UINT>(SendMessage(EM_GETOPTIONS)); }
void CRichEditCtrl::SetOptions(WORD operation, DWORD flags) { SendMessage(EM_SETOPTIONS, operation, flags); }

// Does nothing and always returns TRUE.
BOOL AfxInitRichEdit2() { return TRUE; }

// ---- bitmaps and list boxes ---------------------------------------------------------------------------

int CBitmap::GetBitmap(BITMAP* bitmap) const { return ::GetObjectW(m_hObject, sizeof(BITMAP), bitmap); }

void CListBox::SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }
int CListBox::GetHorizontalExtent() const { return static_cast<int>(SendMessage(LB_GETHORIZONTALEXTENT)); }
