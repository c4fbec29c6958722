// The add-in warning list (template 3002): the add-ins of installed drivers
// that cannot be carried over to the new driver, one header line per driver
// and one line per add-in. OK accepts their loss (ADDINEXIST "1"); the
// window's close request cancels. Its Close item is gone.
#pragma once

#include <string>
#include <vector>

#include "host/ui/afxwin.h"
#include "wizard/wizard_services.h"

namespace wizard {

constexpr int IDC_WARNING_LIST = 3000, IDC_WARNING_ICON = 3003;
// Texts: the driver's header (its name), an add-in line (name, separator,
// version), and the stand-ins for what an entry lacks.
constexpr UINT IDS_ADDIN_HEADER = 1109, IDS_ADDIN_LINE = 1110, IDS_ADDIN_NO_NAME = 1112, IDS_ADDIN_NO_VERSION = 1113,
               IDS_ADDIN_UNKNOWN = 1114, IDS_ADDIN_SEPARATOR = 1115;

// The list's lines for the entries in their key order: entries of Flag 1 and
// a product already listed for the same driver are passed over.
std::vector<std::u16string> WarningLines(const std::vector<CWizardServices::AddinWarning>& entries);

}  // namespace wizard

class CWarningListDialog : public CDialog {
public:
    CWarningListDialog(UINT templateId, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void OnClose();
};

class CWarningListDialogEx : public CWarningListDialog {
public:
    explicit CWarningListDialogEx(CWnd* parent);

protected:
    DECLARE_MESSAGE_MAP()
};
