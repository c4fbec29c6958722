/*
 * Builds the add-in warning lines from the entries the services read, and fills the dialog's list
 * box with them. The horizontal scroll extent is set from the widest line, measured in the list's
 * own font. WarningLines groups entries under a header per driver in the order they arrive, so a
 * driver that shows up again after a different one gets a second header. OK sets ADDINEXIST before
 * ending with IDOK, and the close message cancels through OnClose.
 */
#include "wizard/warning_list_dialog.h"

#include <algorithm>

#include "host/base/format.h"
#include "wizard/page_frame.h"
#include "wizard/wizard_ids.h"

using namespace wizard;

namespace {

// The widest line's extra room, in pixels.
constexpr int kExtentMargin = 4;

}  // namespace

namespace wizard {

std::vector<std::u16string> WarningLines(const std::vector<CWizardServices::AddinWarning>& entries) {
    std::vector<std::u16string> lines;
    const std::u16string header = LoadText(IDS_ADDIN_HEADER), line = LoadText(IDS_ADDIN_LINE);
    bool anyListed = false;
    std::u16string driver;
    std::vector<std::u16string> shown;
    for (const auto& entry : entries) {
        // Entries with a nonzero flag are skipped without touching driver or shown, so they do not
        // break a driver's run.
        if (entry.flag != 0) continue;
        // A header starts whenever the driver differs from the last listed entry's, and shown is
        // reset there. Duplicate products are therefore only skipped within one run. Example:
        // drivers A, A, B, A give three headers.
        if (!anyListed || entry.driver != driver) {
            lines.push_back(host::FormatW(header.c_str(), entry.driver.c_str()));
            shown.clear();
            driver = entry.driver;
            anyListed = true;
        } else if (std::find(shown.begin(), shown.end(), entry.product) != shown.end()) {
            continue;
        }
        shown.push_back(entry.product);
        std::u16string name = entry.product, separator = LoadText(IDS_ADDIN_SEPARATOR), version = entry.version;
        // Example: no product but version "2.0" gives the no-name text with separator and version.
        // Both empty gives the unknown text, no separator and an empty version. Only the version
        // empty gives the product, no separator and the no-version text.
        if (entry.product.empty() && !entry.version.empty()) {
            name = LoadText(IDS_ADDIN_NO_NAME);
        } else if (entry.product.empty()) {
            name = LoadText(IDS_ADDIN_UNKNOWN);
            separator.clear();
        } else if (entry.version.empty()) {
            version = LoadText(IDS_ADDIN_NO_VERSION);
            separator.clear();
        }
        lines.push_back(host::FormatW(line.c_str(), name.c_str(), separator.c_str(), version.c_str()));
    }
    return lines;
}

}  // namespace wizard

CWarningListDialog::CWarningListDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

BOOL CWarningListDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    RemoveCloseItem(this);
    if (CWnd* icon = GetDlgItem(IDC_WARNING_ICON))
        icon->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_WARNING_LIST));
    std::vector<CWizardServices::AddinWarning> entries;
    // With no list box, or when the warnings cannot be read, the dialog still opens with an empty
    // list.
    if (list == nullptr || !Services().ReadAddinWarnings(entries)) return TRUE;
    int widest = 0;
    CDC* dc = list->GetDC();
    // The list's font is selected so the measured width matches the drawn text. The previous
    // object is put back before the DC is released.
    HGDIOBJ before = dc != nullptr ? dc->SelectObject(list->GetFont()) : nullptr;
    for (const std::u16string& text : WarningLines(entries)) {
        list->AddString(text.c_str());
        if (dc != nullptr)
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx));
    }
    if (dc != nullptr) {
        dc->SelectObject(before);
        list->ReleaseDC(dc);
    }
    // With no DC, widest stays 0 and the extent is only the margin.
    list->SetHorizontalExtent(widest + kExtentMargin);
    return TRUE;
}

void CWarningListDialog::OnOK() {
    // ADDINEXIST is written before UpdateData, so it is "1" even when validation fails and the
    // dialog stays open.
    SetProp(u"ADDINEXIST", u"1");
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CWarningListDialog::OnClose() { CDialog::OnCancel(); }

BEGIN_MESSAGE_MAP(CWarningListDialogEx, CWarningListDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CWarningListDialogEx::CWarningListDialogEx(CWnd* parent) : CWarningListDialog(IDD_WARNING_LIST, parent) {}
