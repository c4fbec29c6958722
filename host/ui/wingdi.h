// A small GDI over 32-bit pixel surfaces: bitmaps (from resources or made
// compatible), memory device contexts, the window's own surface (BeginPaint,
// GetDC), brushes, the raster operations the program uses (BitBlt, StretchBlt,
// PatBlt), the system colours and text extents in the dialog font (dialog_font.h).
// Pixels are COLORREF values (0x00BBGGRR). The backend shows a window's surface.
#pragma once

#include <cstdint>
#include <vector>

#include "host/ui/winuser.h"

#define RGB(r, g, b) \
    static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                          (static_cast<DWORD>(static_cast<BYTE>(b)) << 16))
#define GetRValue(c) static_cast<BYTE>((c) & 0xFF)
#define GetGValue(c) static_cast<BYTE>(((c) >> 8) & 0xFF)
#define GetBValue(c) static_cast<BYTE>(((c) >> 16) & 0xFF)

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                NOTSRCCOPY = 0x00330008, PATCOPY = 0x00F00021, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// Background modes.
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// System colours.
constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_3DFACE = 15, COLOR_BTNFACE = 15, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18;
// Stock objects.
constexpr int WHITE_BRUSH = 0, BLACK_BRUSH = 4, NULL_BRUSH = 5, DEFAULT_GUI_FONT = 17;
// The colour kinds of CWnd::CtlColor (WM_CTLCOLORxxx - WM_CTLCOLORMSGBOX).
constexpr UINT CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4,
               CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF color);
// A brush from its description: BS_SOLID with a colour, or BS_HOLLOW (BS_NULL), which paints nothing.
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL;
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH GetSysColorBrush(int index);
DWORD GetSysColor(int index);
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sWidth, int sHeight,
                DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
// The extent of a text in the dialog font (the one font there is).
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);

namespace host::ui {

// A copy of a window's surface: its client size and pixels, row by row from the
// top (empty before the window was first painted).
struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool operator==(const Pixels&) const = default;
};
Pixels WindowPixels(HWND hwnd);
// The surface a window's own paint handler drew (BeginPaint outside the
// built-in painting of its class): empty for windows painted only as their class does.
Pixels OwnPaintedPixels(HWND hwnd);
// A bitmap's pixels (empty when it is no bitmap).
Pixels BitmapPixels(HBITMAP bitmap);
// Paints a window and its children (WM_PAINT to each, parents first), as the
// screen would after the window was shown.
void PaintWindowTree(HWND hwnd);
// A bitmap from the bytes of a .bmp file or a packed DIB; null when they are not one.
HBITMAP BitmapFromBytes(const unsigned char* bytes, size_t size);
// Deletes a GDI object of this file (bitmap, brush, DC); false when it is none.
bool DeleteGdiObject(HGDIOBJ object);
// A destroyed window's surface, icons, menu and colours go with it.
void DropSurface(HWND hwnd);

// The colours a control got from its parent (WM_CTLCOLORxxx) when it was last
// painted: what the backend draws its background and text with.
struct ControlColors {
    bool painted = false;
    bool brush = false;      // the parent gave a brush; else the system colours apply
    bool hollow = false;     // ... a hollow one: the background is left as it is
    COLORREF background = 0;  // the brush's colour
    COLORREF text = 0;
    int bkMode = OPAQUE;
};
ControlColors ColorsOf(HWND hwnd);
// The items of a window's system menu (SC_MOVE, SC_CLOSE ...); empty without WS_SYSMENU.
std::vector<UINT> SystemMenuItems(HWND hwnd);

// ---- inside the UI area --------------------------------------------------------------
// The class's own painting: a control asks its parent for its colours and fills
// its background (a bitmap static shows its image); a dialog fills its face.
void DefaultPaint(HWND hwnd);
// Invalid windows get WM_PAINT when their thread has nothing else to do.
void MarkInvalid(HWND hwnd);
bool TakeInvalid(HWND hwnd);
// An invalid, visible window of the calling thread (taken off the list), or null.
HWND NextInvalidWindow();
// False once Close was deleted from the window's system menu.
bool CloseAllowed(HWND hwnd);
HICON SwapIcon(HWND hwnd, bool big, HICON icon);
HICON IconOf(HWND hwnd, bool big);

}  // namespace host::ui
