// The frame every wizard page shares. Its initialisation runs in a fixed
// order: the framework's (controls bound), the header bitmap over the band above
// the header frame, the page icon (resource 4000) as small and big icon, the UI
// controller's title, the page's own loading and arranging, the Close item
// removed where the page refuses it, the window placed where the previous one
// was closed, and the foreground. Its buttons run the page's named actions and
// do nothing while the debug page browser shows the page.
//
// Next is IDOK (the ready page's Start is 3032), Back 3002, Cancel IDCANCEL and
// the Exit of the completion and interruption pages 3009. A Next or Back action
// whose result has bit 0x01000000 set (a message was shown) keeps the page open.
#pragma once

#include "host/ui/afxwin.h"
#include "wizard/custom_controls.h"

class CWizardButtonActionsEx;

namespace wizard {

// Resource ids of the frame.
constexpr UINT IDI_PAGE_ICON = 4000;
// Header bitmap and header frame: the welcome, completion and interruption pages
// (header kind 1) and the other pages and the progress dialog (kind 2).
constexpr int IDC_HEADER_BITMAP_WELCOME = 3012, IDC_HEADER_FRAME_WELCOME = 3013;
constexpr int IDC_HEADER_BITMAP = 3014, IDC_HEADER_FRAME = 3015;

// The page icon of the resource module (null when it has none).
HICON LoadPageIcon();
// The band above `frameId` in `dialog`, handed to `bitmap` with `kind`.
void PlaceHeaderBitmap(CDialog* dialog, CBitmapStatic& bitmap, int frameId, INT kind);
// The icon as small and big icon and the UI controller's title as window text.
void ApplyIconAndTitle(CDialog* dialog, HICON icon);
// Deletes Close from the window's system menu.
void RemoveCloseItem(CDialog* dialog);
// Alt+F4 or the Esc key code: what the end pages and the progress dialog refuse.
bool IsCloseKey(const MSG* msg);
// A text of the resource module ("" when it has none).
std::u16string LoadText(UINT id);
// A control's rectangle in its dialog's client coordinates (empty when it has none).
RECT ChildRect(CWnd* dialog, int id);
// Shows a control, or disables and hides it.
void ShowControl(CWnd* dialog, int id, bool show);
// Hides a control (its enabled state stays), and moves it onto `rect` (client coordinates).
void HideControl(CWnd* dialog, int id);
void MoveControl(CWnd* dialog, int id, const RECT& rect);
// A button's check state, and a check set without a click.
bool IsButtonChecked(CWnd* dialog, int id);
void SetButtonChecked(CWnd* dialog, int id, bool on);

}  // namespace wizard

class CWizardPage : public CDialog {
public:
    // `headerKind` 1: header bitmap 3012 over frame 3013; else 3014 over 3015.
    CWizardPage(UINT templateId, INT pageId, CWnd* parent, INT headerKind = kHeaderKindInner);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    INT PageId() const { return pageId_; }
    CBitmapStaticEx& HeaderBitmap() { return m_headerBitmap; }

protected:
    // The page's actions (0 when it has none).
    virtual DWORD RunNextAction(CWizardButtonActionsEx& actions);
    virtual DWORD RunBackAction(CWizardButtonActionsEx& actions);
    virtual DWORD RunExitAction(CWizardButtonActionsEx& actions);
    // The frame's steps that a page fills in.
    virtual void PositionHeaderBitmap();
    // The page's own loading and arranging (step 5 of the initialisation).
    virtual void InitPage() {}
    // Writes the page's controls to the properties before an action.
    virtual void SaveToProperties() {}
    // Back hidden on the first page of the walk (and on pages without one).
    virtual void UpdateBackButton();
    virtual bool OffersBack() const { return true; }
    // The completion and interruption pages refuse the window's Close.
    virtual bool RemovesClose() const { return false; }
    // The initialisation's result: TRUE, or FALSE after the page set the focus itself.
    virtual BOOL InitResult() { return TRUE; }

    void OnNext();
    void OnBack();
    void OnExit();
    void OnClose();
    void OnDestroy();
    // Ends the page with `code` after saving its position.
    void EndPage(int code);
    bool InBrowser() const;

    HICON m_hIcon = nullptr;
    CBitmapStaticEx m_headerBitmap;
    INT pageId_;
    INT headerKind_;
    DECLARE_MESSAGE_MAP()
};

// The completion and interruption pages: Exit ends them with 3009; Esc and
// Alt+F4 do nothing, Enter presses Exit, and the window's close request runs Exit.
class CExitPage : public CWizardPage {
public:
    CExitPage(UINT templateId, INT pageId, CWnd* parent) : CWizardPage(templateId, pageId, parent, kHeaderKindWelcome) {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    bool OffersBack() const override { return false; }
    bool RemovesClose() const override { return true; }
};

// ---- the modal side dialogs ------------------------------------------------------------------

// A side dialog of the wizard: opens at the remembered place with the title and
// is forgotten as the current dialog when it is destroyed.
class CWizardDialog : public CDialog {
public:
    CWizardDialog(UINT templateId, CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// ---- the modeless cable dialogs --------------------------------------------------------------

class CCableDialog : public CDialog {
public:
    // `titleId`: the default title; `firstId`/`secondId` the two text controls,
    // `firstText`/`secondText` their texts.
    CCableDialog(UINT templateId, UINT titleId, int firstId, UINT firstText, int secondId, UINT secondText,
                 CWnd* parent);
    BOOL OnInitDialog() override;
    // When not empty, replaces the default window title.
    std::u16string m_title;
    CAnimateCtrl m_animation;
    CProgressCtrl m_progress;
    CStatic m_picture;

protected:
    UINT titleId_;
    int firstId_, secondId_;
    UINT firstText_, secondText_;
};

class CUsbCableDialogEx : public CCableDialog {
public:
    explicit CUsbCableDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};

class CIeee1394CableDialogEx : public CCableDialog {
public:
    explicit CIeee1394CableDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};
