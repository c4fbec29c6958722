/*
 * The printer page keeps two list boxes in step with the install list. InitPage fills the
 * available list with the driver set's models, filtered by SupportPDL and stripped of drivers kept
 * for shared-printer connections, and fills the chosen list from the install driver names. The add
 * and remove handlers move entries between the lists, cap the chosen list at kMaxChosenPrinters,
 * and enable Remove and Next only while it has entries. Leaving by Next or Back calls
 * SaveToProperties, which rebuilds the install list only when the multiset of names has changed.
 * Every handler returns early while InBrowser() is true.
 */
#include "wizard/printer_select_page.h"

#include <algorithm>

#include "host/base/format.h"
#include "wizard/button_actions.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// Cut to kModelNameMax so the entries compare equal to names stored at that length.
std::u16string EntryText(const CListBox& list, int index) {
    std::u16string text;
    list.GetText(index, text);
    if (text.size() > kModelNameMax) text.resize(kModelNameMax);
    return text;
}

// A negative selection count gives an empty vector, and the result is shrunk to the number
// GetSelItems actually filled in.
std::vector<int> SelectedIndexes(const CListBox& list) {
    const int count = list.GetSelCount();
    std::vector<int> out(static_cast<size_t>(std::max(count, 0)));
    if (count > 0) out.resize(static_cast<size_t>(std::max(list.GetSelItems(count, out.data()), 0)));
    return out;
}

}  // namespace

namespace wizard {

// Both vectors are taken by value, so the truncation and sorting touch only copies. Duplicates
// count, so {A, A} differs from {A, B}, while {B, A} equals {A, B} once sorted.
bool ModelChoiceDiffers(std::vector<std::u16string> chosen, std::vector<std::u16string> installed) {
    if (chosen.size() != installed.size()) return true;
    for (auto* names : {&chosen, &installed})
        for (auto& name : *names)
            if (name.size() > kModelNameMax) name.resize(kModelNameMax);
    std::sort(chosen.begin(), chosen.end());
    std::sort(installed.begin(), installed.end());
    return chosen != installed;
}

}  // namespace wizard

CPrinterSelectPage::CPrinterSelectPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPagePrinterSelect, parent) {}

void CPrinterSelectPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

void CPrinterSelectPage::UpdateBackButton() { ShowControl(this, IDC_WIZ_BACK, Services().GetFirstPageId() != pageId_); }

void CPrinterSelectPage::InitPage() {
    // The driver set's models, kept to the PDL the driver set supports.
    const bool withoutPcl6 = PropIs(u"SupportPDL", u"1");
    // With SupportPDL "1" models containing PCL6 are dropped, with "2" only those are kept, and
    // with any other value every model is listed.
    const bool onlyPcl6 = PropIs(u"SupportPDL", u"2");
    for (const std::u16string& model : Services().GetModelNames()) {
        const bool pcl6 = model.find(u"PCL6") != std::u16string::npos;
        if ((withoutPcl6 && pcl6) || (onlyPcl6 && !pcl6)) continue;
        m_available.AddString(model.substr(0, kModelNameMax).c_str());
    }
    // Connections to printers that other computers share keep their drivers.
    if (PropIs(u"SHAREINSTALL", u"1") && PropIs(u"OLDNETPRT_EXIST", u"1")) {
        for (const std::u16string& driver : Services().GetNetShareDriverNames()) {
            // The search starts at -1 so it covers the whole list; only the first exact match for
            // each driver name is deleted.
            const int at = m_available.FindStringExact(-1, driver.c_str());
            if (at >= 0) m_available.DeleteString(static_cast<UINT>(at));
        }
    }
    // With no models left, Add is disabled; otherwise the first model starts selected.
    if (m_available.GetCount() == 0) m_add.EnableWindow(FALSE);
    else m_available.SetSel(0, TRUE);

    for (const std::u16string& driver : Services().GetInstallDriverNames()) m_chosen.AddString(driver.c_str());
    const int chosen = m_chosen.GetCount();
    m_remove.EnableWindow(chosen > 0);
    m_next.EnableWindow(chosen > 0);
    if (chosen > 0) m_chosen.SetSel(chosen - 1, TRUE);
}

std::vector<std::u16string> CPrinterSelectPage::ChosenModels() const {
    std::vector<std::u16string> out;
    for (int i = 0; i < m_chosen.GetCount(); ++i) out.push_back(EntryText(m_chosen, i));
    return out;
}

void CPrinterSelectPage::ShowAdded() {
    m_chosen.SetSel(-1, FALSE);
    const int last = m_chosen.GetCount() - 1;
    m_chosen.SetTopIndex(last);
    m_chosen.SetSel(last, TRUE);
    m_remove.EnableWindow(TRUE);
    m_next.EnableWindow(TRUE);
}

void CPrinterSelectPage::OnListNotify() {
    if (InBrowser()) return;
    const std::vector<int> selected = SelectedIndexes(m_available);
    // The cap is checked before the empty case, and a batch that would overflow is refused as a
    // whole. For example, 299 chosen plus 2 selected gives 301 > 300, so neither is added.
    if (m_chosen.GetCount() + static_cast<int>(selected.size()) > kMaxChosenPrinters) {
        ShowMessage(kMsgTooManyPrinters, kMaxChosenPrinters, kMaxChosenPrinters);
        return;
    }
    // Nothing selected adds nothing and changes nothing.
    if (selected.empty()) return;
    for (int index : selected) m_chosen.AddString(EntryText(m_available, index).c_str());
    // After a multi-entry addition, only the last added model stays selected in the available
    // list.
    if (selected.size() > 1) {
        m_available.SetSel(-1, FALSE);
        m_available.SetSel(selected.back(), TRUE);
    }
    ShowAdded();
}

void CPrinterSelectPage::OnSelChanged() {
    if (InBrowser()) return;
    // The cap uses >= because exactly one entry is about to be added.
    if (m_chosen.GetCount() >= kMaxChosenPrinters) {
        ShowMessage(kMsgTooManyPrinters, kMaxChosenPrinters, kMaxChosenPrinters);
        return;
    }
    const std::vector<int> selected = SelectedIndexes(m_available);
    if (selected.empty()) return;
    m_chosen.AddString(EntryText(m_available, selected.front()).c_str());
    ShowAdded();
}

void CPrinterSelectPage::AfterRemoval(const std::vector<int>& removed) {
    m_chosen.SetSel(-1, FALSE);
    const int count = m_chosen.GetCount();
    if (count == 0) {
        m_add.SetFocus();
        m_remove.EnableWindow(FALSE);
        m_next.EnableWindow(FALSE);
        return;
    }
    int next = 0;
    if (!removed.empty()) {
        // Where the last removed entry stood once those before it are gone.
        next = removed.back() - static_cast<int>(removed.size() - 1);
        if (next >= count) next = count - 1;
    }
    m_chosen.SetSel(next, TRUE);
}

void CPrinterSelectPage::OnListNotifyB() {
    if (InBrowser()) return;
    const std::vector<int> selected = SelectedIndexes(m_chosen);
    int deleted = 0;
    // Each earlier deletion shifts later entries up by one, so subtracting the running count keeps
    // the ascending indexes right. For {1, 3}, index 1 is deleted first, then 2.
    for (int index : selected) m_chosen.DeleteString(static_cast<UINT>(index - deleted++));
    AfterRemoval(selected);
}

void CPrinterSelectPage::OnListDblClk() {
    if (InBrowser()) return;
    const std::vector<int> selected = SelectedIndexes(m_chosen);
    // With nothing selected, nothing is removed and the last entry is selected again.
    if (selected.empty()) {
        m_chosen.SetSel(-1, FALSE);
        if (m_chosen.GetCount() > 0) m_chosen.SetSel(m_chosen.GetCount() - 1, TRUE);
        return;
    }
    m_chosen.DeleteString(static_cast<UINT>(selected.front()));
    AfterRemoval({selected.front()});
}

BOOL CPrinterSelectPage::IsSelectionChanged() {
    return ModelChoiceDiffers(ChosenModels(), Services().GetInstallDriverNames()) ? TRUE : FALSE;
}

void CPrinterSelectPage::SaveToProperties() {
    // An unchanged choice keeps the existing install records with their printer names and ports;
    // PortSelectCount is reset in either case.
    if (IsSelectionChanged()) {
        CWizardServices& services = Services();
        services.ClearInstallList();
        SetProp(u"DEFAULTINDEX", u"-1");
        const std::vector<std::u16string> models = ChosenModels();
        for (const std::u16string& model : models) {
            // Each name is made unique against the records added before it.
            const std::u16string printer = services.MakeUniquePrinterName(model.c_str());
            const std::u16string port = services.GetDefaultPort(model.c_str());
            services.AddInstallRecord(model.c_str(), printer.c_str(), port.c_str());
        }
        SetProp(u"InstallPrinterCount", host::FormatW(u"%d", static_cast<INT>(models.size())).c_str());
    }
    SetProp(u"PortSelectCount", u"0");
}

void CPrinterSelectPage::OnNext() {
    if (InBrowser()) return;
    SaveToProperties();
    CWizardButtonActionsEx actions;
    // The button action runs after SaveToProperties, so it sees the rebuilt install list;
    // kStayOnPage keeps the wizard on this page.
    if (actions.BtnPrinterSelectNext() & kStayOnPage) return;
    EndPage(kEndNext);
}

void CPrinterSelectPage::OnBack() {
    if (InBrowser()) return;
    SaveToProperties();
    EndPage(kEndBack);
}

void CPrinterSelectPage::OnCancel() { CWizardPage::OnCancel(); }

// Double-clicking an available model adds the first selected one, and double-clicking a chosen
// entry removes it.
BEGIN_MESSAGE_MAP(CPrinterSelectPageEx, CPrinterSelectPage)
    ON_BN_CLICKED(IDC_PRINTER_NEXT, &CPrinterSelectPageEx::OnNext)
    ON_BN_CLICKED(IDC_WIZ_BACK, &CPrinterSelectPageEx::OnBack)
    ON_BN_CLICKED(IDC_ADD_PRINTER, &CPrinterSelectPageEx::OnListNotify)
    ON_BN_CLICKED(IDC_REMOVE_PRINTER, &CPrinterSelectPageEx::OnListNotifyB)
    ON_LBN_DBLCLK(IDC_AVAILABLE_LIST, &CPrinterSelectPageEx::OnSelChanged)
    ON_LBN_DBLCLK(IDC_CHOSEN_LIST, &CPrinterSelectPageEx::OnListDblClk)
END_MESSAGE_MAP()

CPrinterSelectPageEx::CPrinterSelectPageEx(CWnd* parent) : CPrinterSelectPage(IDD_PRINTER_SELECT, parent) {}

void CPrinterSelectPageEx::DoDataExchange(CDataExchange* dx) {
    CPrinterSelectPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PAGE_TITLE, m_title);
    DDX_Control(dx, IDC_PAGE_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_AVAILABLE_LIST, m_available);
    DDX_Control(dx, IDC_CHOSEN_LIST, m_chosen);
    DDX_Control(dx, IDC_ADD_PRINTER, m_add);
    DDX_Control(dx, IDC_REMOVE_PRINTER, m_remove);
    DDX_Control(dx, IDC_PRINTER_NEXT, m_next);
    DDX_Control(dx, IDC_WIZ_BACK, m_back);
}
