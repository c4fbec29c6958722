// The printer page (page 1006, template 3038): the driver set's models in one
// list, the printers to install in the other. The chosen models are list 0 of
// the shared printer list; leaving the page with a changed choice rebuilds
// list 0 with one record per chosen model.
#pragma once

#include <string>
#include <vector>

#include "wizard/page_frame.h"

namespace wizard {

constexpr int IDC_PRINTER_NEXT = 3000;
constexpr int IDC_AVAILABLE_LIST = 3018, IDC_CHOSEN_LIST = 3019, IDC_ADD_PRINTER = 3020, IDC_REMOVE_PRINTER = 3021;
// The room of list 0, and the message that refuses more.
constexpr INT kMaxChosenPrinters = 300;
constexpr DWORD kMsgTooManyPrinters = 30;
// Model names are at most this long (buffers of 520).
constexpr size_t kModelNameMax = 519;

// Whether the chosen models differ from list 0's drivers: as multisets of
// names compared case-sensitively (the order alone is no change).
bool ModelChoiceDiffers(std::vector<std::u16string> chosen, std::vector<std::u16string> installed);

}  // namespace wizard

class CPrinterSelectPage : public CWizardPage {
public:
    CPrinterSelectPage(UINT templateId, CWnd* parent);

    virtual void OnNext();
    virtual void OnBack();
    void OnCancel() override;
    // Add: the selected models; Remove: the selected entries.
    virtual void OnListNotify();
    virtual void OnListNotifyB();
    // An available model activated: the first selected one is added.
    virtual void OnSelChanged();
    // A chosen entry activated: the first selected one is removed.
    virtual void OnListDblClk();
    void UpdateBackButton() override;
    void SaveToProperties() override;
    virtual BOOL IsSelectionChanged();
    void PositionHeaderBitmap() override;

    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;
    CListBox m_available;
    CListBox m_chosen;
    CButton m_add;
    CButton m_remove;
    CButton m_next;
    CButton m_back;

protected:
    void InitPage() override;
    // The chosen list's entries in order.
    std::vector<std::u16string> ChosenModels() const;
    // After an addition: the chosen list's last entry at the top and selected.
    void ShowAdded();
    // After a removal of the entries at `removed` (ascending, before the removal).
    void AfterRemoval(const std::vector<int>& removed);
};

class CPrinterSelectPageEx : public CPrinterSelectPage {
public:
    explicit CPrinterSelectPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }

protected:
    DECLARE_MESSAGE_MAP()
};
