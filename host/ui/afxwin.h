// Our small MFC-like framework: the application object, windows, modal
// dialogs with data exchange, the controls the pages use, message maps,
// worker threads, message boxes and the framework's exceptions.
//
// Message maps are static tables as in MFC. Handlers are named with their
// class: ON_BN_CLICKED(IDC_NEXT, &CMyPage::OnNext). Texts are LPCWSTR for now
// (std::u16string where a text is returned).
#pragma once

#include "host/base/access.h"

#include <memory>
#include <string>

#include "host/ui/commctrl.h"
#include "host/ui/richedit.h"
#include "host/ui/wingdi.h"
#include "host/ui/winuser.h"

struct HostResourceDialog;
class CCmdTarget;
class CWnd;
class CDataExchange;
class CBitmap;
class CDC;
class CMenu;

// ---- exceptions (thrown as pointers; the catcher calls Delete()) --------------------------

class CObject {
public:
    virtual ~CObject() = default;
};

class CException : public CObject {
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    void Delete();
    virtual BOOL GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext = nullptr) const;
    BOOL m_bAutoDelete;
};
class CMemoryException : public CException {
public:
    BOOL GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext = nullptr) const override;
};
class CInvalidArgException : public CException {
public:
    BOOL GetErrorMessage(LPWSTR error, UINT maxError, UINT* helpContext = nullptr) const override;
};
class CUserException : public CException {};
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowUserException();

// ---- message maps ---------------------------------------------------------------------------

using AFX_PMSGFN = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND, WM_NOTIFY or another message
    UINT nCode;     // notification code for WM_COMMAND and WM_NOTIFY
    UINT nID;       // control id for WM_COMMAND and WM_NOTIFY
    AFX_PMSGFN pfn;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static_assert(sizeof(ThisClass*) != 0);                                       \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                  \
    {0, 0, 0, nullptr}};                                                                   \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
    return &messageMap;                                                                    \
    }

#define AFX_CALL_VOID(call) [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { (void)w; (void)l; static_cast<ThisClass*>(t)->call; return 0; }

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { (static_cast<ThisClass*>(t)->*(memberFxn))(); return 0; }},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { (static_cast<ThisClass*>(t)->*(memberFxn))(); return 0; }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn)                                                       \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id),                              \
     [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                                        \
         LRESULT result = 0;                                                                 \
         (static_cast<ThisClass*>(t)->*(memberFxn))(reinterpret_cast<NMHDR*>(l), &result); \
         return result;                                                                      \
     }},
#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { return (static_cast<ThisClass*>(t)->*(memberFxn))(w, l); }},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, AFX_CALL_VOID(OnTimer(static_cast<UINT_PTR>(w)))},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, AFX_CALL_VOID(OnClose())},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AFX_CALL_VOID(OnDestroy())},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, AFX_CALL_VOID(OnSysCommand(static_cast<UINT>(w), l))},
#define ON_WM_SHOWWINDOW() {WM_SHOWWINDOW, 0, 0, AFX_CALL_VOID(OnShowWindow(static_cast<BOOL>(w), static_cast<UINT>(l)))},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AFX_CALL_VOID(OnPaint())},
// A control's own answer to its parent's colour question (WM_CTLCOLORxxx,
// reflected to the control): HBRUSH CtlColor(CDC* dc, UINT ctlColor).
constexpr UINT WM_REFLECT_BASE = 0xBC00, WM_CTLCOLOR = 0x0019;
// A parent's own answer to its controls' colour questions (WM_CTLCOLORxxx):
// HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor); none lets the
// control answer it (ON_WM_CTLCOLOR_REFLECT), else the system colours apply.
struct AFX_CTLCOLOR {
    HWND hWnd;
    HDC hDC;
    UINT nCtlType;
};
#define ON_WM_CTLCOLOR()                                                                                 \
    {WM_CTLCOLOR, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                                 \
         const auto* c = reinterpret_cast<const AFX_CTLCOLOR*>(l);                                       \
         CDC dc(c->hDC);                                                                                 \
         return reinterpret_cast<LRESULT>(                                                               \
             static_cast<ThisClass*>(t)->OnCtlColor(&dc, CWnd::FromHandle(c->hWnd), c->nCtlType));       \
     }},
#define ON_WM_CTLCOLOR_REFLECT()                                                                     \
    {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {         \
         CDC dc(reinterpret_cast<HDC>(w));                                                           \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->CtlColor(&dc, static_cast<UINT>(l))); \
     }},

class CCmdTarget : public CObject {
public:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();
    // The map entry that handles a message, searching the class and then its bases.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, WPARAM wParam, LPARAM lParam) const;
};

// ---- windows --------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object of a window: its own (attached) one, or a temporary one of the
    // control's class (CButton for a button ...) that lives as long as the window.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Routes the window's messages through this object's message map.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    void SetWindowText(LPCWSTR text);
    int GetWindowText(LPWSTR text, int maxCount) const;
    void GetWindowText(std::u16string& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCWSTR text);
    int GetDlgItemText(int id, LPWSTR text, int maxCount) const;
    void GetDlgItemText(int id, std::u16string& text) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL SetForegroundWindow();
    CWnd* SetActiveWindow();
    static CWnd* GetForegroundWindow();
    static CWnd* GetActiveWindow();
    static CWnd* GetDesktopWindow();
    static CWnd* FindWindow(LPCWSTR className, LPCWSTR windowName);
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    CMenu* GetSystemMenu(BOOL revert) const;
    HFONT GetFont() const;
    // A DC over the window's surface; give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    void ScreenToClient(LPRECT rect) const;
    void ScreenToClient(POINT* point) const;
    void ClientToScreen(LPRECT rect) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // Data exchange: UpdateData(TRUE) reads the controls into the members,
    // UpdateData(FALSE) shows the members; FALSE when a value is not valid.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    // The window procedure: message map first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The class's handling of the message being handled now.
    LRESULT Default();
    // A message the modal loop took from the queue, before it is dispatched;
    // TRUE when it was handled here.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual void PostNcDestroy() {}

    // Handlers the message map macros name (a class declares its own to handle them).
    void OnTimer(UINT_PTR) {}
    void OnClose() { Default(); }
    void OnDestroy() { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnPaint() { Default(); }

    static LRESULT WindowProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    WNDPROC m_pfnSuper = nullptr;
    DECLARE_MESSAGE_MAP()
};

// ---- dialogs and data exchange ------------------------------------------------------------

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control of an id; a missing control is a programming error (CInvalidArgException).
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Validation failed (a message has been shown): UpdateData returns FALSE.
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* dx, int id, std::u16string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);  // id: the group's first button; -1 none
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MaxChars(CDataExchange* dx, const std::u16string& value, int count);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog modally on this thread: made from the template of the
    // resource module (AfxGetResourceHandle), OnInitDialog, then the loop until
    // EndDialog. The EndDialog code, or -1 when it could not be made.
    virtual INT_PTR DoModal();
    // A modeless dialog from the template.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // DoModal then makes the dialog from this template of the caller's (the
    // system's own dialogs), not from the resource module.
    BOOL InitModalIndirect(const HostResourceDialog* dialogTemplate, CWnd* parent = nullptr);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void GotoDlgCtrl(CWnd* control);

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    // Makes the window from the template and routes it through this object.
    BOOL CreateFromTemplate(HWND owner);
    // Sends WM_INITDIALOG and gives the keyboard to the first control that takes it when that asks for it.
    void InitAndFocus();
    const HostResourceDialog* m_lpDialogTemplate = nullptr;
    DECLARE_MESSAGE_MAP()
};

// ---- controls (the state lives in the control's window) ---------------------------------------

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    HBITMAP SetBitmap(HBITMAP bitmap);
    HICON SetIcon(HICON icon);
};

class CStatic : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
};

class CEdit : public CWnd {
public:
    void SetLimitText(UINT max);
    void LimitText(int max = 0) { SetLimitText(static_cast<UINT>(max)); }
    UINT GetLimitText() const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
};

class CListBox : public CWnd {
public:
    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, LPWSTR buffer) const;
    void GetText(int index, std::u16string& text) const;
    int GetTextLen(int index) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int FindStringExact(int start, LPCWSTR text) const;
    int SelectString(int start, LPCWSTR text);
    void SetHorizontalExtent(int extent);
    int GetHorizontalExtent() const;
    // Multiple selection: an item's state, one item (or all with -1) selected
    // or not, the number selected and their indexes in ascending order.
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;
    int GetSelItems(int maxItems, LPINT indexes) const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
    int GetCaretIndex() const;
};

class CComboBox : public CWnd {
public:
    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, LPWSTR buffer) const;
    void GetLBText(int index, std::u16string& text) const;
    int GetLBTextLen(int index) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int FindStringExact(int start, LPCWSTR text) const;
    int SelectString(int start, LPCWSTR text);
};

class CImageList : public CObject {
public:
    ~CImageList() override;
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    int Add(HICON icon);
    int Add(HBITMAP bitmap, HBITMAP mask);
    int Add(CBitmap* bitmap, COLORREF mask);  // pixels of colour `mask` are transparent
    int GetImageCount() const;
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST m_hImageList = nullptr;
};

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column);
    BOOL SetColumnWidth(int column, int width);
    int InsertItem(int item, LPCWSTR text);
    int InsertItem(int item, LPCWSTR text, int image);
    int InsertItem(const LVITEMW* item);
    BOOL SetItemText(int item, int subItem, LPCWSTR text);
    std::u16string GetItemText(int item, int subItem) const;
    int GetItemText(int item, int subItem, LPWSTR text, int maxCount) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL SetItem(const LVITEMW* item);
    BOOL GetItem(LVITEMW* item) const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    BOOL GetCheck(int item) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetNextItem(int item, int flags) const;
    int GetSelectedCount() const;
    int GetSelectionMark() const;  // the first selected item
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
    DWORD SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const;
    HIMAGELIST SetImageList(CImageList* list, int which);
    BOOL EnsureVisible(int item, BOOL partialOK);
};

class CTreeCtrl : public CWnd {
public:
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM item, UINT code);
    UINT GetCount() const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    BOOL ItemHasChildren(HTREEITEM item) const;
    std::u16string GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCWSTR text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    BOOL GetCheck(HTREEITEM item) const;
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
    HIMAGELIST SetImageList(CImageList* list, int which);
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short low, short high);
    void SetRange32(int low, int high);
    void GetRange(int& low, int& high) const;
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
};

class CAnimateCtrl : public CWnd {
public:
    BOOL Open(LPCWSTR fileName);
    BOOL Open(UINT resourceId);
    BOOL Play(UINT from, UINT to, UINT repeat);
    BOOL Stop();
    BOOL Close();
};

class CTabCtrl : public CWnd {
public:
    LONG InsertItem(int index, LPCWSTR text);
    LONG InsertItem(int index, const TCITEMW* item);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    BOOL GetItem(int index, TCITEMW* item) const;
};

class CBitmap : public CObject {
public:
    ~CBitmap() override;
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCWSTR name);
    BOOL DeleteObject();
    int GetBitmap(BITMAP* bitmap) const;
    operator HBITMAP() const { return m_hObject; }
    HBITMAP GetSafeHandle() const { return m_hObject; }
    HBITMAP m_hObject = nullptr;
};

class CRichEditCtrl : public CWnd {
public:
    long StreamIn(int format, EDITSTREAM& stream);
    UINT GetOptions() const;
    void SetOptions(WORD operation, DWORD flags);
};
// The framework's rich edit support (the control class is built in).
BOOL AfxInitRichEdit2();

// ---- drawing ----------------------------------------------------------------------------------

class CBrush : public CObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    ~CBrush() override { DeleteObject(); }
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;
    BOOL CreateSolidBrush(COLORREF color);
    BOOL DeleteObject();
    operator HBRUSH() const { return m_hObject; }
    HBRUSH GetSafeHandle() const { return m_hObject; }
    HBRUSH m_hObject = nullptr;
};

// A device context. One made with CreateCompatibleDC is deleted with the object;
// one wrapped around a handle is only borrowed.
class CDC : public CObject {
public:
    CDC() = default;
    explicit CDC(HDC dc) : m_hDC(dc) {}
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HGDIOBJ SelectObject(HGDIOBJ object);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sWidth, int sHeight, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    int SetBkMode(int mode);
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetPixel(int x, int y) const;
    SIZE GetTextExtent(LPCWSTR text, int length) const;

protected:
    bool owned_ = false;
};

// The DC of a paint message: BeginPaint / EndPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND hwnd_ = nullptr;
};

// The DC of a window's client area: GetDC / ReleaseDC.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

private:
    HWND hwnd_ = nullptr;
};

// A menu handle (the window's system menu).
class CMenu : public CObject {
public:
    HMENU m_hMenu = nullptr;
    static CMenu* FromHandle(HMENU menu);
    BOOL DeleteMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT GetMenuState(UINT item, UINT flags) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
};

// ---- threads and the application ------------------------------------------------------------

using AFX_THREADPROC = UINT (*)(LPVOID);
constexpr int THREAD_PRIORITY_NORMAL = 0;

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;
    ~CWinThread() override;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    HANDLE m_hThread = nullptr;  // waitable (signalled when the thread ends)
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;  // the object deletes itself when the thread ends
    CWnd* m_pMainWnd = nullptr;

    // Lets a thread made with CREATE_SUSPENDED run; returns the previous suspend count.
    DWORD ResumeThread();
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
    // The message loop: until WM_QUIT, then ExitInstance.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);

    struct State;  // the host thread behind the object
    std::shared_ptr<State> m_pState;
};

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPCWSTR m_lpCmdLine = nullptr;  // the command line after the program name
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszExeName = nullptr;

    virtual BOOL InitApplication() { return TRUE; }
    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override { return 0; }
    int Run() override;
    virtual int DoMessageBox(LPCWSTR prompt, UINT type, UINT promptId);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
LPCWSTR AfxGetAppName();
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
