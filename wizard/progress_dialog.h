// The progress dialog of the install step (window id 1010, template 3049): a
// heading, a status text and a progress bar. It runs its own modal loop on a
// thread of its own, because the install work on the user-interface thread does
// not pump messages; the UI controller starts it, feeds it with sent messages
// and closes it. The user can neither close nor confirm it.
#pragma once

#include <atomic>

#include "host/ui/afxwin.h"
#include "wizard/custom_controls.h"

class CProgressDialog : public CDialog {
public:
    CProgressDialog(UINT templateId, CWnd* parent);
    // Esc, Enter and Alt+F4 are refused: only the UI controller closes it.
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    // The header bitmap over the band above the header frame (kind 2).
    virtual void PositionHeaderBitmap();
    // 1 once the dialog's initialisation has finished (written by the progress thread).
    bool IsReady() const { return ready_.load() != 0; }

    CStatic m_statusText;
    CProgressCtrl m_progress;
    HICON m_hIcon = nullptr;
    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CStatic m_heading;
    CBitmapStaticEx m_headerBitmap;

protected:
    void OnDestroy();
    std::atomic<INT> ready_{0};
    DECLARE_MESSAGE_MAP()
};

class CProgressDialogEx : public CProgressDialog {
public:
    explicit CProgressDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};
