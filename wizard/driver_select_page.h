// The driver page (page 1005, template 3037): whether to install the printer
// of the driver set's PDL (PRINTERCHECKBOX) and the JNQ component
// (JNQCHECKBOX), which of three jobs to run on a driver already installed
// (SELECTJOB "1" to "3") and, for MERA4 and TUSK, whether to delete the old
// driver (DELETEDRV). What is offered follows the installation type and what
// the start-up checks found on the machine.
#pragma once

#include "wizard/page_frame.h"

namespace wizard {

constexpr int IDC_DRIVER_NEXT = 3000;
constexpr int IDC_JNQ_MARK = 3001, IDC_PRINTER_BOX = 3003, IDC_JNQ_LABEL = 3004, IDC_JOB_LABEL = 3005,
              IDC_JNQ_LABEL_MARK = 3006, IDC_DELETE_DRIVER = 3053, IDC_JOB_A = 3058, IDC_JOB_B = 3059,
              IDC_JOB_C = 3060, IDC_JNQ_BOX = 3071;
// The printer box's text: a format with the PDL.
constexpr UINT IDS_PRINTER_BOX = 1208;

}  // namespace wizard

class CDriverSelectPage : public CWizardPage {
public:
    CDriverSelectPage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnBack();
    void OnCancel() override;
    virtual void OnPrinterClicked();
    virtual void OnJnqClicked();
    virtual void OnJobAClicked();
    virtual void OnJobBClicked();
    virtual void OnJobCClicked();
    void SaveToProperties() override;
    virtual void LoadFromProperties();
    virtual void ArrangeControls();
    virtual void UpdateControlStates();
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CStatic m_jnqLabel;
    CStatic m_jobLabel;
    CButton m_next;
    CButton m_back;
    CButton m_printer;
    CButton m_jnq;
    CButton m_deleteDriver;
    CButton m_jobA, m_jobB, m_jobC;
    CStatic m_jnqMark;
    CStatic m_jnqLabelMark;
    // 0, 1, 2: job A, B, C; -1: none.
    INT m_job = 0;

protected:
    void InitPage() override;
    void UpdateBackButton() override;
    void ReadJob();
    void PushJob();
};

class CDriverSelectPageEx : public CDriverSelectPage {
public:
    explicit CDriverSelectPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }
    void ArrangeControls() override;

protected:
    DECLARE_MESSAGE_MAP()
};
