// The custom controls of the wizard's dialogs: text lines and check boxes that
// paint black text on white (CWhiteBkStatic, CWhiteBkButton) and the static
// that paints the header bitmap over the band at the top of a page, or a state
// picture through its mask (CBitmapStatic). Each comes with its product class
// (suffix Ex) that routes the messages to it.
#pragma once

#include "host/ui/afxwin.h"

// A static text on white: the reflected colour question of a static answers
// with a white brush, a transparent background and black text.
class CWhiteBkStatic : public CStatic {
public:
    CWhiteBkStatic();
    ~CWhiteBkStatic() override;
    virtual HBRUSH CtlColor(CDC* dc, UINT ctlColor);

protected:
    HBRUSH m_brush = nullptr;
};

class CWhiteBkStaticEx : public CWhiteBkStatic {
protected:
    DECLARE_MESSAGE_MAP()
};

// A check box or radio button on white, as CWhiteBkStatic.
class CWhiteBkButton : public CButton {
public:
    CWhiteBkButton();
    ~CWhiteBkButton() override;
    virtual HBRUSH CtlColor(CDC* dc, UINT ctlColor);

protected:
    HBRUSH m_brush = nullptr;
};

class CWhiteBkButtonEx : public CWhiteBkButton {
protected:
    DECLARE_MESSAGE_MAP()
};

// One row of the state-bitmap table: the picture and its mask (black where
// the picture shows, white elsewhere).
struct StateBitmapRow {
    UINT image;
    UINT mask;
};

// The header kinds: 1 paints bitmap 3036 (welcome, completion and interruption
// pages), any other value 3035.
constexpr int kHeaderKindWelcome = 1;
constexpr int kHeaderKindInner = 2;
constexpr UINT IDB_HEADER_INNER = 3035;
constexpr UINT IDB_HEADER_WELCOME = 3036;

class CBitmapStatic : public CStatic {
public:
    CBitmapStatic() = default;

    virtual void OnPaint();
    // Paints row `index` of the state-bitmap table from now on (the whole control is repainted).
    virtual void SetStateIndex(INT index);
    // The header band in the control's client coordinates and the header kind; no repaint.
    virtual void SetRectAndFlag(const RECT& rect, INT kind);
    virtual BOOL PaintMaskedBitmap(CDC* dc);
    virtual BOOL PaintStretchedBitmap(CDC* dc);

    // The table the state index reads (the installation types' pictures by default).
    void SetStateTable(const StateBitmapRow* rows, size_t count) {
        m_table = rows;
        m_tableSize = count;
    }
    INT StateIndex() const { return m_stateIndex; }
    bool HeaderSet() const { return m_headerSet != 0; }
    RECT HeaderRect() const { return RECT{m_left, m_top, m_right, m_bottom}; }
    INT HeaderKind() const { return m_headerKind; }

protected:
    INT m_stateIndex = 0;
    INT m_statePainting = 0;
    INT m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    INT m_headerSet = 0;
    INT m_headerKind = 0;
    const StateBitmapRow* m_table = nullptr;
    size_t m_tableSize = 0;

public:
    // The built-in table: one row per installation type.
    static const StateBitmapRow kStateBitmaps[];
    static const size_t kStateBitmapCount;
};

class CBitmapStaticEx : public CBitmapStatic {
public:
    CBitmapStaticEx();

protected:
    DECLARE_MESSAGE_MAP()
};
