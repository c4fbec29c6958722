// The printer browse dialog (template 1001): the print providers, their
// domains, servers and shared printers in a tree, filled as the user expands
// it. OK returns the chosen printer's full name; only a printer that can be
// opened is accepted. The installer operations' BrowsePrinter runs it.
#pragma once

#include <string>
#include <vector>

#include "host/spooler/winspool.h"
#include "host/ui/afxwin.h"

namespace wizard {

constexpr int IDC_BROWSE_TREE = 212;
constexpr UINT IDS_BROWSE_ROOT = 9;
// Item types and images: provider, server, printer, domain, root; 99 is not shown.
enum BrowseItemType : INT { kBrowseProvider = 1, kBrowseServer = 2, kBrowsePrinter = 3, kBrowseDomain = 4,
                            kBrowseRoot = 7, kBrowseHidden = 99 };
// Messages: a printer that cannot be used (its name), nothing to list, an unreachable printer.
constexpr DWORD kMsgPrinterUnusable = 2, kMsgNothingListed = 5, kMsgPrinterUnreachable = 182;

// The type of a level-1 entry by its flags.
INT BrowseItemTypeOf(DWORD flags);
// The text the tree shows for an entry of that type.
std::u16string BrowseDisplayName(INT type, const std::u16string& name);
// Whether a top-level entry is listed (the local and Internet providers are not).
bool IsBrowsableProvider(DWORD flags, const std::u16string& name);

// Runs the dialog modally: IDOK with the chosen printer in `name` (520
// characters), else IDCANCEL. The installer operations' browse hook.
INT RunPrinterBrowse(LPWSTR name);

}  // namespace wizard

class CPrinterBrowseDialog : public CDialog {
public:
    CPrinterBrowseDialog(UINT templateId, CWnd* parent);
    BOOL DestroyWindow() override;
    BOOL OnInitDialog() override;
    virtual void OnOkClicked();
    // The item-expanding notification.
    virtual void OnTreeSelChanged(NMHDR* header, LRESULT* result);
    // The selection-changed notification.
    virtual void OnSelectionChanged(NMHDR* header, LRESULT* result);
    virtual HTREEITEM InsertTreeItem(HTREEITEM parent, const std::u16string& text, INT image, INT id, bool children);
    // 0 with the entries (none: empty), 8 without memory, else the spooler's error.
    virtual DWORD EnumPrintersOfProvider(DWORD flags, LPCWSTR name, std::vector<BYTE>& block, DWORD& count);
    virtual INT GetIconIndex(const PRINTER_INFO_1W& entry);
    // Replaces the children of `parent` by the entries.
    virtual void FormatItemText(HTREEITEM parent, const PRINTER_INFO_1W* entries, DWORD count);
    virtual INT NextItemId();
    // The icons of the shell's library (none: SHELL32.DLL of the system folder) into `list`.
    virtual INT LoadShellIcons(LPCWSTR file, CImageList& list, const INT* ordinals, INT count, BOOL small);

    CTreeCtrl m_tree;
    std::u16string m_printerName;
    CImageList m_icons;
    std::vector<std::u16string> m_names, m_types, m_ids;
    std::u16string m_rootText;
    LPCWSTR m_windowTitle = nullptr;

protected:
    // The index of an item's entry in the arrays (-1 for none).
    INT IndexOf(HTREEITEM item) const;
    void EnableOk(bool enable);
};

class CPrinterBrowseDialogEx : public CPrinterBrowseDialog {
public:
    explicit CPrinterBrowseDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnOkClicked(); }

protected:
    DECLARE_MESSAGE_MAP()
};
