#include "wizard/custom_controls.h"

#include <new>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The colour answer of the white controls: only for the static kind (which
// check boxes and radio buttons ask for too); any other kind keeps the parent's.
HBRUSH WhiteOnStatic(HBRUSH brush, CDC* dc, UINT ctlColor) {
    if (ctlColor != CTLCOLOR_STATIC || dc == nullptr) return nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kBlack);
    return brush;
}

}  // namespace

// ---- white texts and boxes ---------------------------------------------------------------------

CWhiteBkStatic::CWhiteBkStatic() : m_brush(CreateSolidBrush(kWhite)) {}
CWhiteBkStatic::~CWhiteBkStatic() {
    if (m_brush) DeleteObject(m_brush);
}
HBRUSH CWhiteBkStatic::CtlColor(CDC* dc, UINT ctlColor) { return WhiteOnStatic(m_brush, dc, ctlColor); }

BEGIN_MESSAGE_MAP(CWhiteBkStaticEx, CWhiteBkStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CWhiteBkButton::CWhiteBkButton() : m_brush(CreateSolidBrush(kWhite)) {}
CWhiteBkButton::~CWhiteBkButton() {
    if (m_brush) DeleteObject(m_brush);
}
HBRUSH CWhiteBkButton::CtlColor(CDC* dc, UINT ctlColor) { return WhiteOnStatic(m_brush, dc, ctlColor); }

BEGIN_MESSAGE_MAP(CWhiteBkButtonEx, CWhiteBkButton)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// ---- the bitmap static ---------------------------------------------------------------------------

// The installation types' pictures (standard, network search, USB, IEEE 1394) with their masks.
const StateBitmapRow CBitmapStatic::kStateBitmaps[] = {{3060, 3061}, {3062, 3063}, {3064, 3065}, {3066, 3067}};
const size_t CBitmapStatic::kStateBitmapCount = sizeof(kStateBitmaps) / sizeof(kStateBitmaps[0]);

void CBitmapStatic::OnPaint() {
    CPaintDC dc(this);
    if (m_statePainting) PaintMaskedBitmap(&dc);
    if (m_headerSet) PaintStretchedBitmap(&dc);
}

void CBitmapStatic::SetStateIndex(INT index) {
    m_stateIndex = index;
    m_statePainting = 1;
    if (m_hWnd) Invalidate(FALSE);
}

void CBitmapStatic::SetRectAndFlag(const RECT& rect, INT kind) {
    m_left = rect.left;
    m_top = rect.top;
    m_right = rect.right;
    m_bottom = rect.bottom;
    m_headerKind = kind;
    m_headerSet = 1;
}

BOOL CBitmapStatic::PaintMaskedBitmap(CDC* dc) {
    // A row outside the table, or a picture or mask the module lacks, paints nothing.
    if (dc == nullptr || m_table == nullptr || m_stateIndex < 0 || static_cast<size_t>(m_stateIndex) >= m_tableSize)
        return TRUE;
    try {
        const StateBitmapRow& row = m_table[m_stateIndex];
        CBitmap image, mask;
        if (!image.LoadBitmap(row.image) || !mask.LoadBitmap(row.mask)) return TRUE;
        BITMAP size{};
        image.GetBitmap(&size);
        CDC picture, stencil;
        if (!picture.CreateCompatibleDC(dc) || !stencil.CreateCompatibleDC(dc)) return FALSE;
        HGDIOBJ oldPicture = picture.SelectObject(image);
        HGDIOBJ oldStencil = stencil.SelectObject(mask);
        // The button face around the picture, then the picture where the mask is black.
        CBrush face(GetSysColor(COLOR_BTNFACE));
        HGDIOBJ oldBrush = dc->SelectObject(face);
        dc->PatBlt(0, 0, size.bmWidth, size.bmHeight, PATCOPY);
        dc->SelectObject(oldBrush);
        dc->BitBlt(0, 0, size.bmWidth, size.bmHeight, &stencil, 0, 0, SRCAND);
        stencil.BitBlt(0, 0, size.bmWidth, size.bmHeight, &stencil, 0, 0, NOTSRCCOPY);
        picture.BitBlt(0, 0, size.bmWidth, size.bmHeight, &stencil, 0, 0, SRCAND);
        dc->BitBlt(0, 0, size.bmWidth, size.bmHeight, &picture, 0, 0, SRCPAINT);
        picture.SelectObject(oldPicture);
        stencil.SelectObject(oldStencil);
        return TRUE;
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL CBitmapStatic::PaintStretchedBitmap(CDC* dc) {
    if (m_left == 0 && m_top == 0 && m_right == 0 && m_bottom == 0) return TRUE;
    // A band without width or height paints nothing and moves nothing.
    if (dc == nullptr || m_right <= m_left || m_bottom <= m_top) return TRUE;
    try {
        CBitmap header;
        if (!header.LoadBitmap(m_headerKind == kHeaderKindWelcome ? IDB_HEADER_WELCOME : IDB_HEADER_INNER)) return TRUE;
        BITMAP size{};
        header.GetBitmap(&size);
        CDC memory;
        if (!memory.CreateCompatibleDC(dc)) return FALSE;
        HGDIOBJ old = memory.SelectObject(header);
        dc->StretchBlt(m_left, m_top, m_right - m_left, m_bottom - m_top, &memory, 0, 0, size.bmWidth, size.bmHeight,
                       SRCCOPY);
        memory.SelectObject(old);
        // The control covers the band, one pixel less than its height.
        if (m_hWnd && m_bottom > 1)
            SetWindowPos(nullptr, 0, 0, m_right, m_bottom - 1, SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

CBitmapStaticEx::CBitmapStaticEx() { SetStateTable(kStateBitmaps, kStateBitmapCount); }

BEGIN_MESSAGE_MAP(CBitmapStaticEx, CBitmapStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()
