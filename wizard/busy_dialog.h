// The busy dialog (template 1028): a small modeless window with a message and
// a Cancel button, shown while a long step runs on a worker thread. While it is
// open its owner is disabled; Cancel only records the request, the caller
// decides what to do and destroys the dialog.
#pragma once

#include <string>

#include "host/ui/afxwin.h"

class CBusyDialog : public CDialog {
public:
    CBusyDialog(UINT templateId, CWnd* parent);
    // Opens the dialog modelessly over `window` (or the application's window).
    virtual BOOL Create(CWnd* window);
    // Gives the owner back, then destroys the window.
    BOOL DestroyWindow() override;
    virtual void EnableParent();
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

    CButton m_cancel;
    std::u16string m_message;
    INT m_cancelRequested = 0;
    INT m_ownerDisabled = 0;

protected:
    CWnd* owner_ = nullptr;
};

class CBusyDialogEx : public CBusyDialog {
public:
    explicit CBusyDialogEx(CWnd* parent = nullptr);
};
