// Windows, messages, message boxes, resources and the screen, with Windows'
// names, arguments and results. Windows of this process are kept in a table of
// their own; windows of other programs (an integrating installer, a manager
// that must be closed) live in state.db so any process can find them.
#pragma once

#include "host/base/show.h"
#include "host/base/types.h"
#include "host/system/identity.h"  // GetSystemMetrics and the SM_ indexes

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using HGDIOBJ = void*;
using PDWORD_PTR = DWORD_PTR*;

// One queued message, as GetMessageW and PeekMessageW fill it in and TranslateMessage,
// DispatchMessageW and IsDialogMessageW read it. The message code and its two parameters are what
// a window procedure (WNDPROC) receives.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
};
using LPMSG = MSG*;
using PMSG = MSG*;

// Each packs two 16-bit halves into one value through MAKELONG, with the low half first. Going
// through DWORD zero-extends the result where the target type is wider than 32 bits. For example,
// MAKELPARAM(10, 0xFFFF) gives 0xFFFF000A rather than a negative value.
#define MAKEWPARAM(l, h) static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h)))
#define MAKELPARAM(l, h) static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h)))
#define MAKELRESULT(l, h) static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h)))

// Pseudo handles made from small integers, for the calls that accept them in place of a real
// window. HWND_TOP is null, so a null insertAfter passed to SetWindowPos means the top.
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xFFFF));
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(1));
// The negative values go through LONG_PTR, so -1 becomes a pointer value with every bit set rather
// than a truncated 32-bit one.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2));
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));

// ---- messages -------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
               WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
               WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012,
               WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_SETTINGCHANGE = 0x001A,
               WM_WININICHANGE = 0x001A, WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020, WM_DRAWITEM = 0x002B,
               WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGED = 0x0047, WM_NOTIFY = 0x004E,
               WM_HELP = 0x0053, WM_GETICON = 0x007F, WM_SETICON = 0x0080, WM_NCCREATE = 0x0081,
               WM_NCDESTROY = 0x0082, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
               WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_INITDIALOG = 0x0110,
               WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114,
               WM_VSCROLL = 0x0115, WM_CTLCOLORSTATIC = 0x0138, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_DEVICECHANGE = 0x0219, WM_USER = 0x0400, WM_APP = 0x8000;

// System-command codes: the wParam of WM_SYSCOMMAND and the item ids of a system menu, as
// SystemMenuItems returns them.
constexpr UINT SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060,
               SC_RESTORE = 0xF120;
// The control-colour messages run in sequence from 0x0132 up to WM_CTLCOLORSTATIC at 0x0138. A
// message minus WM_CTLCOLORMSGBOX gives the CTLCOLOR_ kind: 0x0138 - 0x0132 = 6, which is
// CTLCOLOR_STATIC.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
               WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137;
// Virtual-key codes as GetKeyState takes them. VK_MENU is the Alt key, so Alt is held when
// GetKeyState(VK_MENU) has its high bit set.
constexpr UINT VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_F4 = 0x73, VK_TAB = 0x09, VK_SPACE = 0x20, VK_SHIFT = 0x10,
               VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
               VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
               VK_SUBTRACT = 0x6D, VK_OEM_PLUS = 0xBB, VK_OEM_MINUS = 0xBD;
// The state of a key as of the keyboard message this thread took last: the high bit is set while it is down.
SHORT GetKeyState(int virtualKey);

// PeekMessage options, SendMessageTimeout flags.
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002;
// Separate bits, so they can be combined in the flags of SendMessageTimeoutW.
constexpr UINT SMTO_NORMAL = 0x0000, SMTO_BLOCK = 0x0001, SMTO_ABORTIFHUNG = 0x0002, SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;

// ---- window styles ------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000, WS_CAPTION = 0x00C00000,
                WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
// Extended styles, passed as the first argument of CreateWindowExW and read through GWL_EXSTYLE.
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200, WS_EX_TOPMOST = 0x00000008;
// Dialog-template style bits, combined with the WS_ bits in a dialog's style.
constexpr DWORD DS_MODALFRAME = 0x80, DS_SETFONT = 0x40, DS_CENTER = 0x800;

// GWL_ID and GWLP_ID are the same index, so either name reaches the same slot. The negative
// indexes name the window's own values, while DWLP_MSGRESULT (0) is the dialog's result slot.
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_ID = -12, GWLP_ID = -12, GWLP_USERDATA = -21,
              DWLP_MSGRESULT = 0;

// ShowWindow commands

// SetWindowPos flags
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
               SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;

// ---- dialog results and message boxes ------------------------------------------------
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDCLOSE = 8,
              IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11, IDC_STATIC = -1;

// A message-box type packs three fields: the buttons in bits 0-3 (MB_TYPEMASK), the icon in bits
// 4-7 (MB_ICONMASK) and the default button in bits 8-11 (MB_DEFMASK). For example, MB_YESNO |
// MB_ICONQUESTION | MB_DEFBUTTON2 = 0x124. It splits into 0x4 (Yes/No), 0x20 (question icon) and
// 0x100 (the second button is the default).
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10,
               MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
               MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
               MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000,
               MB_TOPMOST = 0x40000;

// ---- buttons ------------------------------------------------------------------------
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
// Button messages, sent with SendMessageW or SendDlgItemMessageW.
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
// The check states 0-2 fill the low bits, and BST_PUSHED and BST_FOCUS are separate bits above
// them. A state of 5 therefore reads as checked and pushed, and masking with 3 recovers the check
// state.
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
// Button notification codes, carried in the high word of WM_COMMAND's wParam.
constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// ---- statics ------------------------------------------------------------------------
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BITMAP = 0xE, SS_TYPEMASK = 0x1F;
// Messages that set or read a static control's icon or image.
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
// The image kinds for STM_SETIMAGE and for the type argument of LoadImageW.
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;

// ---- edits --------------------------------------------------------------------------
constexpr DWORD ES_LEFT = 0x0, ES_MULTILINE = 0x4, ES_PASSWORD = 0x20, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800,
                ES_NUMBER = 0x2000;
// EM_LIMITTEXT and EM_SETLIMITTEXT share 0x00C5, so the two names send the same message.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
               EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5, EM_SETREADONLY = 0x00CF, EM_GETLIMITTEXT = 0x00D5;
// Edit notification codes, carried in the high word of WM_COMMAND's wParam.
constexpr UINT EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
               EN_MAXTEXT = 0x0501;

// ---- list boxes ----------------------------------------------------------------------
constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_EXTENDEDSEL = 0x800;
// List-box messages. They take row indexes that count from 0.
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182, LB_RESETCONTENT = 0x0184,
               LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188,
               LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C,
               LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_GETITEMDATA = 0x0199,
               LB_SETITEMDATA = 0x019A, LB_FINDSTRINGEXACT = 0x01A2, LB_FINDSTRING = 0x018F,
               LB_GETHORIZONTALEXTENT = 0x0193, LB_SETHORIZONTALEXTENT = 0x0194, LB_GETTOPINDEX = 0x018E,
               LB_SETTOPINDEX = 0x0197, LB_GETCARETINDEX = 0x019F;
// Typed as LRESULT so that a SendMessageW result can be compared with them directly. A failed
// lookup or an empty selection returns -1.
constexpr LRESULT LB_ERR = -1, LB_OKAY = 0;
// The numbers 1 and 2 are also CBN_SELCHANGE and CBN_DBLCLK. The control that sent the
// notification decides which meaning applies.
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3;

// ---- combo boxes ---------------------------------------------------------------------
constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_SORT = 0x100;
// Combo-box messages. They mirror the LB_ ones with their own numbers.
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144,
               CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
               CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C,
               CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
               CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151, CB_FINDSTRINGEXACT = 0x0158;
// Typed as LRESULT for the same reason as LB_ERR: a SendMessageW result can be compared with them
// directly.
constexpr LRESULT CB_ERR = -1, CB_OKAY = 0;
// Combo-box notification codes. The first two share their values with LBN_SELCHANGE and
// LBN_DBLCLK.
constexpr UINT CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
               CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;

// ---- resources ------------------------------------------------------------------------
#define RT_BITMAP MAKEINTRESOURCEW(2)
// Resource types as integer ids made with MAKEINTRESOURCEW, for the type argument of
// FindResourceW.
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
// Stock icon ids. IDI_APPLICATION and IDC_ARROW are both 32512, and IDI_ERROR and IDC_IBEAM are
// both 32513, so the same number means an icon to LoadIconW and a cursor to LoadCursorW.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_ERROR MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_WARNING MAKEINTRESOURCEW(32515)
#define IDI_INFORMATION MAKEINTRESOURCEW(32516)
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
// Separate bits for the flags argument of LoadImageW.
constexpr UINT LR_DEFAULTCOLOR = 0x0, LR_LOADFROMFILE = 0x10, LR_DEFAULTSIZE = 0x40, LR_SHARED = 0x8000;

// GetDeviceCaps indexes
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88, LOGPIXELSY = 90;

// ---- windows --------------------------------------------------------------------------
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
// Finds a window by class name and/or title and returns null when none matches.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL IsWindow(HWND hwnd);
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount);
// Looks up a dialog's control by its id. GetDlgCtrlID goes the other way, from a control to its
// id.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks checkId and unchecks the other buttons whose ids lie from firstId to lastId.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // nonzero when the window was disabled before
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);  // nonzero when the window was visible before
BOOL IsWindowVisible(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus();
HWND SetFocus(HWND hwnd);
HWND GetDesktopWindow();
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// The index is one of the GWL_ or GWLP_ values above, or DWLP_MSGRESULT for a dialog.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Returns the id of the window's thread and, when processId is not null, writes the process id
// through it.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ---- messages -------------------------------------------------------------------------
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Unlike PostMessageW, which only queues the message, this returns the window procedure's result.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The timeout is in milliseconds. The flags are SMTO_ bits, and the procedure's result is written
// through result.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Only messages from filterMin to filterMax (both 0: all of them) for hwnd are looked at.
// removeMsg takes PM_ flags, and PM_REMOVE takes the message off the queue.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// -1 is nonzero, so a loop written as while (GetMessageW(...)) keeps running after an error.
// Comparing the result with > 0 stops on both WM_QUIT and an error.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);  // 0 on WM_QUIT, -1 on error
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// Nonzero when the message was handled as dialog navigation for this dialog. Such a message should
// not also be dispatched.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
void PostQuitMessage(int exitCode);
BOOL WaitMessage();
// elapse is in milliseconds. With proc null, the timer arrives as WM_TIMER for hwnd.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The result becomes the return value of the modal dialog's call.
BOOL EndDialog(HWND dialog, INT_PTR result);

// ---- message boxes ----------------------------------------------------------------------
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Takes an MB_ICON value to choose the sound.
BOOL MessageBeep(UINT type);

// ---- the screen, icons and bitmaps ---------------------------------------------------------
HDC GetDC(HWND hwnd);
// Each DC from GetDC is handed back here for the same window.
int ReleaseDC(HWND hwnd, HDC dc);
// The index is one of HORZRES, VERTRES, BITSPIXEL, PLANES, LOGPIXELSX and LOGPIXELSY.
int GetDeviceCaps(HDC dc, int index);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// type is an IMAGE_ value and flags are LR_ bits. The result is cast to HICON, HBITMAP or HCURSOR
// to match the type.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
BOOL DeleteObject(HGDIOBJ object);
// Fills up to count handles in each non-null array, starting at icon index.
UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT count);

// ---- resources ------------------------------------------------------------------------------
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
// The first step of reading a resource. LoadResource turns the HRSRC into an HGLOBAL, LockResource
// turns that into bytes, and SizeofResource gives their length. With RT_BITMAP those bytes suit
// BitmapFromBytes.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// ---- menus (the system menu) --------------------------------------------------------------
constexpr UINT MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_ENABLED = 0x0000, MF_GRAYED = 0x0001,
               MF_DISABLED = 0x0002;
// The menu whose items are the SC_ codes. DeleteMenu with SC_CLOSE and MF_BYCOMMAND is what makes
// CloseAllowed return false.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// flags chooses whether position is a command id (MF_BYCOMMAND) or an index (MF_BYPOSITION).
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// The item's earlier state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
// flags is MF_BYCOMMAND or MF_BYPOSITION, read the same way as in DeleteMenu.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// position counts from 0, up to GetMenuItemCount minus one.
UINT GetMenuItemID(HMENU menu, int position);
