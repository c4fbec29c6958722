// The GDI: bitmaps, brushes and device contexts over 32-bit pixel surfaces,
// and one surface per window that its paint and GetDC draw on.
#include "host/ui/wingdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "host/base/lasterror.h"
#include "host/ui/dialog_font.h"
#include "host/ui/internal.h"

namespace host::ui {
namespace {

// A row-major grid of width × height pixels that bitmaps and window DCs draw into; Put stores each
// pixel with its top byte cleared.
struct Surface {
    int width = 0, height = 0;
    std::vector<COLORREF> px;
    // Negative sizes clamp to 0. The overlapping top-left part is copied and any newly exposed
    // area is white, so growing 2 × 2 to 3 × 2 keeps columns 0–1 and fills column 2 white; an
    // unchanged size keeps the pixels untouched.
    void Resize(int w, int h) {
        w = std::max(w, 0);
        h = std::max(h, 0);
        if (w == width && h == height) return;
        std::vector<COLORREF> next(static_cast<size_t>(w) * static_cast<size_t>(h), RGB(255, 255, 255));
        for (int y = 0; y < std::min(h, height); ++y)
            for (int x = 0; x < std::min(w, width); ++x) next[Index(x, y, w)] = px[Index(x, y, width)];
        px.swap(next);
        width = w;
        height = h;
    }
    static size_t Index(int x, int y, int w) { return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x); }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Get and Put do no bounds check; every caller tests Inside first.
    COLORREF Get(int x, int y) const { return px[Index(x, y, width)]; }
    void Put(int x, int y, COLORREF c) { px[Index(x, y, width)] = c & 0x00FFFFFF; }
};

// Tags each handle so Find can refuse a handle of the wrong sort.
enum class Kind { Bitmap, Brush, Dc, Font, Menu };

// One handle's state; only the fields of its kind are used, and stock marks objects that
// DeleteGdiObject keeps.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    Kind kind;
    bool stock = false;
    std::shared_ptr<Surface> surface;  // bitmap
    COLORREF color = 0;                // brush
    bool hollow = false;               // brush: paints nothing
    // DC
    HWND window = nullptr;             // a window's DC draws on its surface
    // The objects selected into a DC, held as handles and looked up again on each use.
    HGDIOBJ bitmap = nullptr, brush = nullptr, font = nullptr;
    int bkMode = OPAQUE;
    COLORREF textColor = 0, bkColor = RGB(255, 255, 255);
};

// What the GDI keeps per window.
struct Extras {
    std::shared_ptr<Surface> surface;
    ControlColors colors;
    HICON icons[2] = {nullptr, nullptr};
    bool menuMade = false;
    HMENU menu = nullptr;
    std::vector<UINT> menuItems;
    std::vector<UINT> grayedItems;  // of menuItems, the ones shown grayed
    // Set by MarkInvalid and cleared by TakeInvalid or NextInvalidWindow.
    bool invalid = false;
    bool ownPaint = false;  // its own paint handler drew on the surface
};

// Set only around DefaultPaint's BeginPaint call, so BeginPaint can tell the class paint from a
// window's own handler; being thread_local, it keeps threads that paint at once apart.
thread_local bool t_classPaint = false;  // DefaultPaint is painting

struct Table {
    // Recursive because a locked function may call another that locks again, as CreateCompatibleDC
    // does with Add.
    std::recursive_mutex lock;
    std::map<ULONG_PTR, Object> objects;
    std::map<HWND, Extras> windows;
    // Handles grow in steps of 4 and are never reused, so a deleted handle cannot name a later
    // object.
    ULONG_PTR next = 0x00800000;
    // Stock index to handle, so each stock object is made once.
    std::map<int, ULONG_PTR> stock;
};
Table& T() {
    // Allocated and never destroyed, so the table stays usable by code running during static
    // destruction.
    static Table* t = new Table;
    return *t;
}

HGDIOBJ Add(Object o) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    ULONG_PTR h = T().next;
    T().next += 4;
    T().objects.emplace(h, std::move(o));
    return reinterpret_cast<HGDIOBJ>(h);
}

// Takes no lock: callers hold T().lock. A handle of another kind, a deleted handle or null gives
// nullptr, since no handle is 0.
Object* Find(HGDIOBJ h, Kind kind) {
    auto it = T().objects.find(reinterpret_cast<ULONG_PTR>(h));
    return it != T().objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

// Callers hold the lock. Makes the window's surface on first use and resizes it to the current
// client rectangle on every call, so drawing matches the window's size; a failed GetClientRect
// gives nullptr.
std::shared_ptr<Surface> WindowSurface(HWND hwnd) {
    RECT client{};
    if (!::GetClientRect(hwnd, &client)) return nullptr;
    auto& s = T().windows[hwnd].surface;
    if (!s) s = std::make_shared<Surface>();
    s->Resize(client.right, client.bottom);
    return s;
}

// The surface a DC draws on (null for a memory DC without a bitmap).
std::shared_ptr<Surface> Target(const Object& dc) {
    if (dc.window) return WindowSurface(dc.window);
    if (Object* b = Find(dc.bitmap, Kind::Bitmap)) return b->surface;
    return nullptr;
}

// Indexes not listed are black.
DWORD SysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT: return RGB(0, 0, 0);
        case COLOR_BTNFACE: return RGB(240, 240, 240);
        case COLOR_GRAYTEXT: return RGB(109, 109, 109);
        default: return RGB(0, 0, 0);
    }
}

// Every DC starts with the stock white brush and the GUI font selected. A memory DC made here has
// no bitmap, so drawing on it fails until one is selected.
HDC NewDc(HWND window) {
    Object o(Kind::Dc);
    o.window = window;
    o.brush = GetStockObject(WHITE_BRUSH);
    o.font = GetStockObject(DEFAULT_GUI_FONT);
    if (!window) o.bitmap = nullptr;
    return reinterpret_cast<HDC>(Add(std::move(o)));
}

// One pixel of a raster operation: D = f(S, D) (or f(P, D) for patterns).
COLORREF Rop(DWORD rop, COLORREF s, COLORREF d) {
    // For PATCOPY, s is the brush color. Results keep the top byte clear, and an unknown code
    // leaves the destination as it was.
    switch (rop) {
        case SRCCOPY:
        case PATCOPY: return s;
        case SRCPAINT: return s | d;
        case SRCAND: return s & d;
        case SRCINVERT: return s ^ d;
        case NOTSRCCOPY: return ~s & 0x00FFFFFF;
        case BLACKNESS: return 0;
        case WHITENESS: return 0x00FFFFFF;
        default: return d;
    }
}

// The codes Rop implements; StretchBlt refuses any other.
bool KnownRop(DWORD rop) {
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY ||
           rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS;
}

// Little-endian reads; the top byte is widened to 32 bits before the shift, so bit 31 never passes
// through a signed int.
std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t U16le(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Reads an uncompressed .bmp file or packed DIB of 1, 4, 8, 24 or 32 bits per pixel into a new
// bitmap object; a malformed header, size or offset gives nullptr.
HBITMAP BitmapFromBytes(const unsigned char* bytes, size_t size) {
    if (!bytes) return nullptr;
    // A .bmp file begins with its 14-byte file header; a packed DIB does not.
    size_t info = 0;
    size_t bitsAt = 0;
    if (size >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
        info = 14;
        // The file header's offset of the pixel bits; 0 there means it is derived after the
        // palette below.
        bitsAt = U32(bytes + 10);
    }
    if (size < info + 40) return nullptr;
    const unsigned char* h = bytes + info;
    const std::uint32_t headerSize = U32(h);
    const std::int32_t width = static_cast<std::int32_t>(U32(h + 4));
    std::int32_t height = static_cast<std::int32_t>(U32(h + 8));
    const unsigned bits = U16le(h + 14);
    const std::uint32_t compression = U32(h + 16);
    std::uint32_t colors = U32(h + 32);
    // At most 8192 pixels each way, in either row order; a zero height and compressed data are
    // refused.
    if (headerSize < 40 || width <= 0 || height == 0 || width > 8192 || height > 8192 || height < -8192 ||
        compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    // A palette count of 0 means all 2^bits entries, e.g. 16 for 4 bits.
    if (bits <= 8 && colors == 0) colors = 1u << bits;
    if (colors > 256) return nullptr;
    const size_t paletteAt = info + headerSize;
    if (bits <= 8 && paletteAt + colors * 4 > size) return nullptr;
    // Without a given offset, the bits follow the palette's 4-byte entries directly.
    if (bitsAt == 0) bitsAt = paletteAt + (bits <= 8 ? colors * 4 : 0);
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The second test subtracts rather than adds, so once bitsAt ≤ size holds the check itself
    // cannot overflow.
    if (bitsAt > size || stride * static_cast<size_t>(height) > size - bitsAt) return nullptr;

    auto surface = std::make_shared<Surface>();
    surface->Resize(width, height);
    for (int row = 0; row < height; ++row) {
        const unsigned char* line = bytes + bitsAt + stride * static_cast<size_t>(row);
        // A positive height stores the bottom row first, so row 0 lands at y = height − 1.
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            COLORREF c = 0;
            if (bits >= 24) {
                const unsigned char* p = line + static_cast<size_t>(x) * (bits / 8);
                // Bytes are blue, green, red; at 32 bits the fourth byte is ignored.
                c = RGB(p[2], p[1], p[0]);
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Pixels are packed from the high bit: at 4 bits, x = 1 is bit 4, shifted by 8 − 4
                // − 4 = 0 and masked with 0xF, giving the low nibble.
                unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the palette falls back to entry 0.
                if (index >= colors) index = 0;
                const unsigned char* p = bytes + paletteAt + index * 4;
                c = RGB(p[2], p[1], p[0]);
            }
            surface->Put(x, y, c);
        }
    }
    Object o(Kind::Bitmap);
    o.surface = std::move(surface);
    return reinterpret_cast<HBITMAP>(Add(std::move(o)));
}

// Unknown handles give false. DCs stay and give false, stock objects stay and give true, and any
// other object is erased.
bool DeleteGdiObject(HGDIOBJ object) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().objects.find(reinterpret_cast<ULONG_PTR>(object));
    if (it == T().objects.end()) return false;
    if (it->second.kind == Kind::Dc || it->second.stock) return it->second.stock;  // DeleteDC ends a DC
    T().objects.erase(it);
    return true;
}

void DropSurface(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    if (it == T().windows.end()) return;
    // The system menu's handle goes with its window, so later menu calls on it fail.
    if (it->second.menu) T().objects.erase(reinterpret_cast<ULONG_PTR>(it->second.menu));
    T().windows.erase(it);
}

// A copy, so the caller's snapshot does not change with later drawing.
static Pixels Copy(const Surface& surface) {
    Pixels out;
    out.width = surface.width;
    out.height = surface.height;
    out.pixels = surface.px;
    return out;
}

Pixels WindowPixels(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    if (it == T().windows.end() || !it->second.surface) return {};
    return Copy(*it->second.surface);
}

// Empty unless the window's own paint handler has called BeginPaint.
Pixels OwnPaintedPixels(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    if (it == T().windows.end() || !it->second.surface || !it->second.ownPaint) return {};
    return Copy(*it->second.surface);
}

Pixels BitmapPixels(HBITMAP bitmap) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* o = Find(bitmap, Kind::Bitmap);
    return o && o->surface ? Copy(*o->surface) : Pixels{};
}

ControlColors ColorsOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    return it == T().windows.end() ? ControlColors{} : it->second.colors;
}

// Class painting: a child control asks its parent for colors with the matching WM_CTLCOLOR
// message, the client area is filled with the chosen background, and a bitmap static's image is
// drawn; the colors are recorded for ColorsOf.
void DefaultPaint(HWND hwnd) {
    auto w = Local(hwnd);
    if (!w) return;
    const std::u16string cls = w->className;
    const DWORD style = w->style;
    PAINTSTRUCT paint;
    // The flag keeps BeginPaint from marking the window as painted by its own handler.
    t_classPaint = true;
    HDC dc = BeginPaint(hwnd, &paint);
    t_classPaint = false;
    if (!dc) return;
    HBRUSH brush = nullptr;
    COLORREF background = GetSysColor(COLOR_BTNFACE);
    // Only child controls ask their parent; dialogs and top-level windows keep the button-face
    // gray.
    if (cls != kDialogClass && (style & WS_CHILD)) {
        // Check boxes, radio buttons and group boxes ask as statics do; push buttons as buttons.
        UINT message = WM_CTLCOLORSTATIC;
        const DWORD type = style & BS_TYPEMASK;
        if (cls == u"Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) message = WM_CTLCOLORBTN;
        else if (cls == u"Edit" || cls == u"RichEdit20W") message = WM_CTLCOLOREDIT;
        else if (cls == u"ListBox") message = WM_CTLCOLORLISTBOX;
        // Set before asking, so the parent's handler can change them on the DC it receives;
        // whatever it leaves is recorded below.
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        if (HWND parent = GetParent(hwnd))
            brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
        ControlColors colors;
        colors.painted = true;
        {
            std::lock_guard<std::recursive_mutex> guard(T().lock);
            // A result that is not a brush handle, such as 0 from a parent that does not answer,
            // keeps the gray background.
            if (Object* b = Find(brush, Kind::Brush)) {
                colors.brush = true;
                colors.hollow = b->hollow;
                background = b->color;
            }
            if (Object* d = Find(dc, Kind::Dc)) {
                colors.text = d->textColor;
                colors.bkMode = d->bkMode;
            }
            colors.background = background;
            // The brush stays the parent's and is not deleted here.
            T().windows[hwnd].colors = colors;
        }
    }
    // A hollow brush leaves the surface as it was; otherwise the whole client rectangle is filled
    // through a temporary brush.
    if (!ColorsOf(hwnd).hollow) {
        HBRUSH fill = CreateSolidBrush(background);
        FillRect(dc, &paint.rcPaint, fill);
        DeleteObject(fill);
    }
    if (cls == u"Static" && (style & SS_TYPEMASK) == SS_BITMAP) {
        // A bitmap static shows its image at its top left.
        auto image = reinterpret_cast<HBITMAP>(SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP bm{};
        // GetObjectW succeeds only for bitmaps; the image is drawn at its own size, clipped to the
        // control.
        if (image && GetObjectW(image, sizeof bm, &bm)) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, image);
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
            // The previous bitmap goes back before DeleteDC.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
    }
    EndPaint(hwnd, &paint);
}

void MarkInvalid(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    T().windows[hwnd].invalid = true;
}

bool TakeInvalid(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    if (it == T().windows.end() || !it->second.invalid) return false;
    it->second.invalid = false;
    return true;
}

// Hands out one pending window per call, in handle order, and clears its flag; windows of other
// threads and hidden windows keep their flag.
HWND NextInvalidWindow() {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    for (auto& [hwnd, extras] : T().windows) {
        if (!extras.invalid) continue;
        auto w = Local(hwnd);
        if (!w || w->thread != ThreadId() || !::IsWindowVisible(hwnd)) continue;
        extras.invalid = false;
        return hwnd;
    }
    return nullptr;
}

HICON SwapIcon(HWND hwnd, bool big, HICON icon) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    // Returns the previous icon; slot 1 holds the big icon, slot 0 the small one.
    return std::exchange(T().windows[hwnd].icons[big ? 1 : 0], icon);
}

HICON IconOf(HWND hwnd, bool big) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    return it == T().windows.end() ? nullptr : it->second.icons[big ? 1 : 0];
}

namespace {
// The system menu of a window with WS_SYSMENU: Move and Close, as a dialog has.
Extras* MenuOf(HWND hwnd) {
    // Callers hold the lock. The item list is set up once, on first use, so later deletions
    // persist.
    auto w = Local(hwnd);
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    Extras& e = T().windows[hwnd];
    if (!e.menuMade) {
        e.menuMade = true;
        e.menuItems = {SC_MOVE, SC_CLOSE};
    }
    return &e;
}
}  // namespace

// A window whose menu was never made may always close; otherwise Close must still be in the menu
// and not grayed.
bool CloseAllowed(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    if (it == T().windows.end() || !it->second.menuMade) return true;
    const auto& items = it->second.menuItems;
    const auto& grayed = it->second.grayedItems;
    return std::find(items.begin(), items.end(), SC_CLOSE) != items.end() &&
           std::find(grayed.begin(), grayed.end(), SC_CLOSE) == grayed.end();
}

std::vector<UINT> SystemMenuItems(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Extras* e = MenuOf(hwnd);
    return e ? e->menuItems : std::vector<UINT>{};
}

// Parents paint before children, so a child's pixels land over its parent's; hidden children and
// their subtrees are skipped, and no lock is held while sending.
void PaintWindowTree(HWND hwnd) {
    if (!::IsWindow(hwnd)) return;
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    for (HWND child : ChildrenOf(hwnd))
        if (::IsWindowVisible(child)) PaintWindowTree(child);
}

}  // namespace host::ui

using namespace host::ui;

// The source DC is ignored.
HDC CreateCompatibleDC(HDC) {
    HDC dc = NewDc(nullptr);
    // A new memory DC holds a 1 × 1 monochrome bitmap, as on Windows.
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object o(Kind::Bitmap);
    // Marked stock so DeleteObject on the handle SelectObject hands back leaves it in place.
    o.stock = true;
    o.surface = std::make_shared<Surface>();
    o.surface->Resize(1, 1);
    // Find cannot fail: the DC was just added and the lock is held.
    Find(dc, Kind::Dc)->bitmap = Add(std::move(o));
    return dc;
}

// Only the DC is erased; the objects selected into it stay.
BOOL DeleteDC(HDC dc) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* o = Find(dc, Kind::Dc);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    T().objects.erase(reinterpret_cast<ULONG_PTR>(dc));
    return TRUE;
}

// Returns the object previously in the slot, or nullptr when a handle is unknown or the object
// cannot be selected; DCs and menus never can.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* d = Find(dc, Kind::Dc);
    auto it = T().objects.find(reinterpret_cast<ULONG_PTR>(object));
    if (!d || it == T().objects.end()) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (it->second.kind) {
        case Kind::Bitmap:
            if (d->window) return nullptr;  // only memory DCs take bitmaps
            slot = &d->bitmap;
            break;
        case Kind::Brush: slot = &d->brush; break;
        case Kind::Font: slot = &d->font; break;
        default: return nullptr;
    }
    HGDIOBJ old = *slot;
    *slot = object;
    return old;
}

HGDIOBJ GetStockObject(int index) {
    // Only these four indexes are served; each object is made once and marked stock.
    if (index != WHITE_BRUSH && index != BLACK_BRUSH && index != NULL_BRUSH && index != DEFAULT_GUI_FONT) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    ULONG_PTR& h = T().stock[index];
    if (!h) {
        Object o(index == DEFAULT_GUI_FONT ? Kind::Font : Kind::Brush);
        o.stock = true;
        o.color = index == BLACK_BRUSH ? RGB(0, 0, 0) : RGB(255, 255, 255);
        o.hollow = index == NULL_BRUSH;
        h = reinterpret_cast<ULONG_PTR>(Add(std::move(o)));
    }
    return reinterpret_cast<HGDIOBJ>(h);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    // Up to 16384 each way; a new compatible bitmap is black, not white as Resize leaves it.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    Object o(Kind::Bitmap);
    o.surface = std::make_shared<Surface>();
    o.surface->Resize(width, height);
    std::fill(o.surface->px.begin(), o.surface->px.end(), 0);
    return reinterpret_cast<HBITMAP>(Add(std::move(o)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    Object o(Kind::Brush);
    // The top byte is cleared, matching how pixels are stored.
    o.color = color & 0x00FFFFFF;
    return reinterpret_cast<HBRUSH>(Add(std::move(o)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    // Only solid and hollow styles; any other style gives nullptr.
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_HOLLOW)) return nullptr;
    Object o(Kind::Brush);
    o.color = brush->lbColor & 0x00FFFFFF;
    o.hollow = brush->lbStyle == BS_HOLLOW;
    return reinterpret_cast<HBRUSH>(Add(std::move(o)));
}

DWORD GetSysColor(int index) { return SysColor(index); }

// One brush per index, cached under its own mutex and marked stock so DeleteObject keeps it; the
// table lock is taken only after CreateSolidBrush has released it.
HBRUSH GetSysColorBrush(int index) {
    static std::mutex lock;
    static std::map<int, HBRUSH> brushes;
    std::lock_guard<std::mutex> guard(lock);
    HBRUSH& b = brushes[index];
    if (!b) {
        b = CreateSolidBrush(SysColor(index));
        std::lock_guard<std::recursive_mutex> g(T().lock);
        Find(b, Kind::Brush)->stock = true;
    }
    return b;
}

// Only bitmaps are described. A null buffer asks for the size, and a buffer that is too small
// gives 0. Every bitmap reports 32 bits per pixel, 4 bytes per pixel in a row.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* b = Find(object, Kind::Bitmap);
    if (!b) return 0;
    if (!buffer) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->surface->width;
    bm.bmHeight = b->surface->height;
    bm.bmWidthBytes = b->surface->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    std::memcpy(buffer, &bm, sizeof bm);
    return sizeof(BITMAP);
}

// Samples the source by nearest pixel: a destination 4 wide from a source 2 wide reads columns sx
// + 0, 0, 1, 1. Destination pixels outside the target, and those whose source pixel lies outside,
// are skipped.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sWidth, int sHeight,
                DWORD rop) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* d = Find(dest, Kind::Dc);
    if (!d || !KnownRop(rop)) return FALSE;
    const bool usesSource = rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS;
    Object* s = usesSource ? Find(source, Kind::Dc) : nullptr;
    if (usesSource && !s) return FALSE;
    auto to = Target(*d);
    auto from = s ? Target(*s) : nullptr;
    if (!to || (usesSource && !from)) return FALSE;
    // Zero or negative sizes draw nothing but still succeed.
    if (width <= 0 || height <= 0 || (usesSource && (sWidth <= 0 || sHeight <= 0))) return TRUE;
    COLORREF pattern = 0;
    // Only PATCOPY reads the DC's brush; BLACKNESS and WHITENESS ignore src.
    if (rop == PATCOPY)
        if (Object* b = Find(d->brush, Kind::Brush)) pattern = b->color;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const int dx = x + i, dy = y + j;
            if (!to->Inside(dx, dy)) continue;
            COLORREF src = pattern;
            if (usesSource) {
                const int px = sx + static_cast<int>(static_cast<long long>(i) * sWidth / width);
                const int py = sy + static_cast<int>(static_cast<long long>(j) * sHeight / height);
                if (!from->Inside(px, py)) continue;
                src = from->Get(px, py);
            }
            to->Put(dx, dy, Rop(rop, src, to->Get(dx, dy)));
        }
    }
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS) return FALSE;
    return StretchBlt(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

// Selects the brush for a single PATCOPY, then puts the previous one back; an unknown DC or a
// handle that is not a brush gives 0. An inverted rectangle draws nothing but still gives 1.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    HGDIOBJ old = SelectObject(dc, brush);
    if (!old) return 0;
    PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    SelectObject(dc, old);
    return 1;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* d = Find(dc, Kind::Dc);
    auto s = d ? Target(*d) : nullptr;
    // No surface, or a point outside it, gives 0xFFFFFFFF.
    return s && s->Inside(x, y) ? s->Get(x, y) : 0xFFFFFFFF;  // CLR_INVALID
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* d = Find(dc, Kind::Dc);
    auto s = d ? Target(*d) : nullptr;
    if (!s || !s->Inside(x, y)) return 0xFFFFFFFF;
    s->Put(x, y, color);
    // Returns the color as stored, top byte cleared.
    return color & 0x00FFFFFF;
}

namespace {
// Runs f on the DC's object under the table lock, or returns fail for an unknown handle; the
// template parameter T hides the function T, hence host::ui::T().
template <class T, class F>
T WithDc(HDC dc, T fail, F f) {
    std::lock_guard<std::recursive_mutex> guard(host::ui::T().lock);
    Object* d = Find(dc, Kind::Dc);
    return d ? f(*d) : fail;
}
}  // namespace

int SetBkMode(HDC dc, int mode) {
    // Any other mode gives 0, as does an unknown DC; otherwise the previous mode is returned.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return WithDc(dc, 0, [&](Object& d) { return std::exchange(d.bkMode, mode); });
}
int GetBkMode(HDC dc) { return WithDc(dc, 0, [](Object& d) { return d.bkMode; }); }
COLORREF SetTextColor(HDC dc, COLORREF c) {
    return WithDc(dc, 0xFFFFFFFFu, [&](Object& d) { return std::exchange(d.textColor, c & 0x00FFFFFF); });
}
COLORREF GetTextColor(HDC dc) { return WithDc(dc, 0xFFFFFFFFu, [](Object& d) { return d.textColor; }); }
COLORREF SetBkColor(HDC dc, COLORREF c) {
    return WithDc(dc, 0xFFFFFFFFu, [&](Object& d) { return std::exchange(d.bkColor, c & 0x00FFFFFF); });
}
COLORREF GetBkColor(HDC dc) { return WithDc(dc, 0xFFFFFFFFu, [](Object& d) { return d.bkColor; }); }

// Measures with the dialog font's advances whatever font is selected, and always reports
// kFontHeight as the height; the DC only has to exist.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
    if (!size || length < 0 || (!text && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!WithDc(dc, false, [](Object&) { return true; })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    size->cx = TextWidth(std::u16string_view(text, static_cast<size_t>(length)));
    size->cy = kFontHeight;
    return TRUE;
}

// Each call makes a new DC that EndPaint deletes. rcPaint is the whole client area, so the full
// surface is repainted every time.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (!paint || !Local(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    {
        std::lock_guard<std::recursive_mutex> guard(T().lock);
        WindowSurface(hwnd);  // a painted window has a surface, even when nothing is drawn
        // Outside DefaultPaint this marks the window as drawn by its own handler, which
        // OwnPaintedPixels requires.
        if (!t_classPaint) T().windows[hwnd].ownPaint = true;
    }
    paint->hdc = NewDc(hwnd);
    ::GetClientRect(hwnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    return DeleteDC(paint->hdc);
}

HDC GetDC(HWND hwnd) {
    // A window of this program gets a DC on its surface; a handle that is no window at all fails.
    if (hwnd && Local(hwnd)) return NewDc(hwnd);
    if (hwnd && !::IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return NewDc(nullptr);  // the screen (or another program's window): a DC that draws nowhere
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

namespace {
// The screen position of a window's client area (child rectangles are kept in
// their parent's client coordinates).
bool ClientOrigin(HWND hwnd, POINT& origin) {
    // Walks up from the window through its WS_CHILD parents, adding each rect's left and top: a
    // child at (10, 20) in a top-level window at (100, 50) has origin (110, 70). Fails only when
    // hwnd itself is not a window of this program; an unknown ancestor ends the walk with the sum
    // so far.
    origin = POINT{0, 0};
    for (HWND h = hwnd; h;) {
        auto w = Local(h);
        if (!w) return h != hwnd;
        origin.x += w->rect.left;
        origin.y += w->rect.top;
        h = (w->style & WS_CHILD) ? w->parent : nullptr;
    }
    return true;
}
}  // namespace

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    POINT origin;
    // Fails for a null point or for a window ClientOrigin cannot place; ClientToScreen is the same
    // with the sign reversed.
    if (!point || !ClientOrigin(hwnd, origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    POINT origin;
    if (!point || !ClientOrigin(hwnd, origin)) return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

// ---- the system menu ------------------------------------------------------------------

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    // revert restores Move and Close, clears all graying and returns nullptr. Otherwise each
    // window gets one menu handle, made once and dropped with the window by DropSurface.
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Extras* e = MenuOf(hwnd);
    if (!e) return nullptr;
    if (revert) {
        e->menuItems = {SC_MOVE, SC_CLOSE};
        e->grayedItems.clear();
        return nullptr;
    }
    if (!e->menu) {
        Object o(Kind::Menu);
        o.window = hwnd;
        e->menu = reinterpret_cast<HMENU>(Add(std::move(o)));
    }
    return e->menu;
}

namespace {
// Callers hold the lock. A menu reaches its items through its window, so the handle stops working
// once that window's entry is gone.
std::vector<UINT>* ItemsOfMenu(HMENU menu) {
    Object* m = Find(menu, Kind::Menu);
    if (!m) return nullptr;
    auto it = T().windows.find(m->window);
    return it == T().windows.end() ? nullptr : &it->second.menuItems;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    std::vector<UINT>* items = ItemsOfMenu(menu);
    if (!items) {
        SetLastError(1401);  // ERROR_INVALID_MENU_HANDLE
        return FALSE;
    }
    auto it = items->end();
    if (flags & MF_BYPOSITION) {
        // Positions count from 0; one out of range falls through to the not-found error.
        if (position < items->size()) it = items->begin() + static_cast<long>(position);
    } else {
        it = std::find(items->begin(), items->end(), position);
    }
    if (it == items->end()) {
        SetLastError(1456);  // ERROR_MENU_ITEM_NOT_FOUND
        return FALSE;
    }
    items->erase(it);
    return TRUE;
}

namespace {
// The command of a menu item named by command or by position; 0 when there is none.
UINT MenuCommand(const std::vector<UINT>& items, UINT item, UINT flags) {
    // 0 means not found, so a command of 0 cannot be named.
    if (flags & MF_BYPOSITION) return item < items.size() ? items[item] : 0;
    return std::find(items.begin(), items.end(), item) != items.end() ? item : 0;
}
}  // namespace

// enable carries both the new state and MF_BYPOSITION. Returns the previous state, or −1 for an
// unknown menu or item; MF_GRAYED and MF_DISABLED are both kept as grayed.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* m = Find(menu, Kind::Menu);
    std::vector<UINT>* items = ItemsOfMenu(menu);
    if (!m || !items) return static_cast<UINT>(-1);
    const UINT command = MenuCommand(*items, item, enable);
    if (command == 0) return static_cast<UINT>(-1);
    std::vector<UINT>& grayed = T().windows[m->window].grayedItems;
    auto it = std::find(grayed.begin(), grayed.end(), command);
    const UINT before = it == grayed.end() ? MF_ENABLED : MF_GRAYED;
    if (enable & (MF_GRAYED | MF_DISABLED)) {
        if (it == grayed.end()) grayed.push_back(command);
    } else if (it != grayed.end()) {
        grayed.erase(it);
    }
    return before;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    Object* m = Find(menu, Kind::Menu);
    std::vector<UINT>* items = ItemsOfMenu(menu);
    if (!m || !items) return static_cast<UINT>(-1);
    const UINT command = MenuCommand(*items, item, flags);
    if (command == 0) return static_cast<UINT>(-1);
    const std::vector<UINT>& grayed = T().windows[m->window].grayedItems;
    // Only MF_ENABLED or MF_GRAYED is reported.
    return std::find(grayed.begin(), grayed.end(), command) == grayed.end() ? MF_ENABLED : MF_GRAYED;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    std::vector<UINT>* items = ItemsOfMenu(menu);
    // −1 for an unknown menu.
    return items ? static_cast<int>(items->size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> guard(T().lock);
    std::vector<UINT>* items = ItemsOfMenu(menu);
    // An unknown menu or a position outside the list gives −1 as UINT.
    if (!items || position < 0 || static_cast<size_t>(position) >= items->size()) return static_cast<UINT>(-1);
    return (*items)[static_cast<size_t>(position)];
}
