/*
 * Create disables the owner (the given window or the application's main window) and notes it in
 * m_ownerDisabled; EnableParent re-enables and activates the owner only while that flag is 1, then
 * clears it, so the owner is given back at most once. OnCancel never closes the window: it greys
 * Cancel and sets m_cancelRequested.
 */
#include "wizard/busy_dialog.h"

#include "wizard/wizard_ids.h"

using namespace wizard;

namespace {
constexpr int IDC_BUSY_MESSAGE = 1000;
}

CBusyDialog::CBusyDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

BOOL CBusyDialog::Create(CWnd* window) {
    owner_ = window != nullptr ? window : AfxGetMainWnd();
    if (owner_ != nullptr && owner_->m_hWnd != nullptr && owner_->IsWindowEnabled()) {
        owner_->EnableWindow(FALSE);
        m_ownerDisabled = 1;
    }
    if (CDialog::Create(m_nIDTemplate, window)) return TRUE;
    // Without this the owner would stay disabled after a failed open.
    EnableParent();
    return FALSE;
}

void CBusyDialog::EnableParent() {
    if (m_ownerDisabled == 1 && owner_ != nullptr && owner_->m_hWnd != nullptr) {
        owner_->EnableWindow(TRUE);
        owner_->SetActiveWindow();
    }
    m_ownerDisabled = 0;
}

BOOL CBusyDialog::DestroyWindow() {
    EnableParent();
    return CDialog::DestroyWindow();
}

void CBusyDialog::OnCancel() {
    if (m_cancel.m_hWnd != nullptr) m_cancel.EnableWindow(FALSE);
    m_cancelRequested = 1;
}

void CBusyDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Text(dx, IDC_BUSY_MESSAGE, m_message);
}

CBusyDialogEx::CBusyDialogEx(CWnd* parent) : CBusyDialog(IDD_BUSY, parent) {}
