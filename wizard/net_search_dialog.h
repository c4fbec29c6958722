// The network printer search dialog (page 1007 of the product's controller,
// template 9026): the maker's network search library finds the printers of
// the local network; the user moves them into the chosen list, may give a
// printer without an address one, and on Next a port is made per chosen
// printer (by the installer itself or by the port-monitor helper library)
// and list 0 of the shared printer list gets one printer per row.
//
// Both libraries are copied from the driver set into the work folder when the
// dialog opens and removed when it closes. Every long library call runs on a
// worker thread while the user-interface thread pumps messages under the wait
// dialog (template 9025); the worker reaches the dialog through the
// process-wide current search dialog. The rows of both lists and the ports
// made outlive the dialog in the UI controller.
#pragma once

#include <string>
#include <vector>

#include "discovery/search_library.h"
#include "wizard/custom_controls.h"
#include "wizard/page_frame.h"
#include "wizard/search_records.h"

namespace wizard {

constexpr int IDC_NS_FOUND_LIST = 9013, IDC_NS_CHOSEN_LIST = 9014, IDC_NS_ADD = 9015, IDC_NS_REMOVE = 9022;
constexpr int IDC_NS_SET_ADDRESS = 9021, IDC_NS_SEARCH = 9016, IDC_NS_ADDRESS_SEARCH = 9017;
constexpr int IDC_NS_NEXT = 3000, IDC_NS_BACK = 3002, IDC_NS_SETPP = 3023;
// The small dialogs: address entry (edit 9018), search option (radios 9019
// automatic and 9020 typed, edit 9024), the wait dialog's text 9023.
constexpr UINT IDD_ADDRESS_ENTRY = 9010, IDD_SEARCH_OPTION = 9011, IDD_SEARCH_WAIT = 9025;
constexpr int IDC_ADDRESS_EDIT = 9018, IDC_OPTION_AUTOMATIC = 9019, IDC_OPTION_TYPED = 9020, IDC_OPTION_EDIT = 9024;
constexpr int IDC_WAIT_TEXT = 9023;
// Row images: a device with an address, and one without.
constexpr UINT IDB_DEVICE = 9027, IDB_DEVICE_NO_ADDRESS = 9028;
// Texts: the wait texts (searching, applying, taking an address), the column
// titles, and what a row shows for a device without model or address.
constexpr UINT IDS_NS_SEARCHING = 9000, IDS_NS_APPLYING = 9001, IDS_NS_SETTING_ADDRESS = 9039;
constexpr UINT IDS_NS_COLUMN_MODEL = 9002, IDS_NS_COLUMN_MAC = 9003, IDS_NS_COLUMN_ADDRESS = 9004,
               IDS_NS_COLUMN_NODE = 9005;
constexpr UINT IDS_NS_NO_MODEL = 9006, IDS_NS_NO_ADDRESS = 9007;
// The message that a search dialog posts itself to search all devices.
constexpr UINT WM_SEARCH_ALL = 0x1400;
// Messages of the dialog.
constexpr DWORD kMsgNoPrinterAnswered = 9027, kMsgSetAddressRefused = 9028, kMsgPrinterNotSupported = 9029,
                kMsgAddressInUse = 9032, kMsgAddressRejected = 9033, kMsgAddressUnreachable = 9034,
                kMsgAddressNotAllowed = 9036, kMsgPrinterLost = 9037, kMsgInvalidAddress = 9038,
                kMsgModelNotSupported = 9042, kMsgTurnOptionOn = 9046, kMsgComponentNotInstalled = 9052,
                kMsgPortNotCreated = 9053;

// The [Installer Info] keys of InsDrv.ini the dialog reads.
inline constexpr const WCHAR* kSearchModelsKey = u"SearchModels";
inline constexpr const WCHAR* kSearchVendorPrefixesKey = u"SearchMacPrefixes";
inline constexpr const WCHAR* kSearchOptionTextKey = u"SearchOptionText";
inline constexpr const WCHAR* kSetAddressTimeoutKey = u"SetAddressTimeout";
inline constexpr const WCHAR* kSearchOptionNumberKey = u"SearchOptionNumber";
// The argument of the option question (9046).
inline constexpr const WCHAR* kHelperOptionName = u"the Ordal LPR port's status checks";
// The rows that the debug page browser shows.
inline constexpr const WCHAR* kBrowserSampleMac = u"00-00-00-12-34-56";
inline constexpr const WCHAR* kBrowserSampleNode = u"ORDAL-SAMPLE";
inline constexpr const WCHAR* kBrowserSampleAddress = u"192.168.0.10";

// The MAC text of six bytes and the dotted text of four.
std::u16string MacText(const BYTE (&mac)[6]);
std::u16string AddressText(const BYTE (&ipv4)[4]);
// A node's text field: bytes up to its zero or the field's end, converted
// (UTF-8 when `utf8`, else the ANSI code page), cut to 259 characters.
std::u16string NodeText(const char* field, size_t width, bool utf8);

}  // namespace wizard

class CSearchWaitDlg : public CDialog {
public:
    explicit CSearchWaitDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
};

class CNetPrinterSearchDlg : public CWizardPage {
public:
    explicit CNetPrinterSearchDlg(CWnd* parent);
    ~CNetPrinterSearchDlg() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter presses Next when it is enabled.
    void OnOK() override;

    // The handlers.
    void OnSearchButton();
    LRESULT OnSearchAll(WPARAM, LPARAM);
    void OnAddressSearch();
    void OnSetAddress();
    void AddToSelection();
    void RemoveFromSelection();
    void OnOkSelected();
    void OnBackButton();
    void OnFoundDblClk(NMHDR*, LRESULT* result);
    void OnChosenDblClk(NMHDR*, LRESULT* result);
    void OnItemChanged(NMHDR*, LRESULT* result);
    void OnDestroyDialog();

    // The steps of the dialog.
    virtual BOOL StageFiles();
    void ReadSearchSettings();
    BOOL ReadIniList(std::vector<std::u16string>& list, LPCWSTR key);
    virtual BOOL LoadSearchLibrary();
    virtual BOOL LoadHelperLibrary();
    INT RefreshDeviceList(BOOL clear);
    void DisableControls();
    void UpdateControls();
    void SaveLists();
    void RestoreLists();
    void ShowWaitDialog(UINT textId);
    void CloseWaitDialog();
    void RunInWorkerThread(AFX_THREADPROC proc);

    // Next and its port creation.
    BOOL ApplySelection();
    void CreatePortForDevice();
    virtual BOOL CheckHelperLibrary();
    void RememberCreatedPort(LPCWSTR address, LPCWSTR portName);
    BOOL NeedsPortCreation();
    BOOL SelectionDiffers();
    void RebuildPrinterList();

    static UINT SearchBroadcastThreadProc(LPVOID);
    static UINT AddressSearchThreadProc(LPVOID);
    static UINT SetAddressThreadProc(LPVOID);
    static UINT AddressStatusThreadProc(LPVOID);
    static UINT HelperInstallThreadProc(LPVOID);
    static UINT CreatePortThreadProc(LPVOID);

    CListCtrl& FoundList() { return m_found; }
    CListCtrl& ChosenList() { return m_chosen; }
    const std::vector<std::u16string>& Models() const { return models_; }
    const std::vector<std::u16string>& VendorPrefixes() const { return prefixes_; }
    INT SetAddressTimeout() const { return timeout_; }
    INT OptionNumber() const { return optionNumber_; }
    const std::u16string& OptionText() const { return optionText_; }
    INT OwnPortCreation() const { return ownPorts_; }
    INT Ready() const { return ready_; }
    bool WaitShown() const { return m_wait.m_hWnd != nullptr; }

protected:
    void SaveToProperties() override;
    // The no-model and the no-address texts.
    std::u16string NoModel() const;
    std::u16string NoAddress() const;
    bool InModels(const std::u16string& model) const;
    void InsertRow(CListCtrl& list, int at, const std::u16string& model, const std::u16string& mac,
                   const std::u16string& address, const std::u16string& node, int image);
    void MoveRows(CListCtrl& from, CListCtrl& to, bool adding);
    void EnableButton(int id, bool on);
    std::u16string PortOfAddress(const std::u16string& address) const;
    // The driver of a chosen row: the driver set's model of the device's
    // model name, or the driver set's first model.
    std::u16string DriverOfRow(int row, const std::vector<std::u16string>& models) const;
    void FreeLibraries();

public:
    // The members the worker procedures and the library calls use.
    DWORD m_searchAddress = 0;
    INT m_libraryResult = 0;
    INT m_helperResult = 0;
    std::u16string m_portAddress;
    std::u16string m_createdPort;
    SearchResultNode* m_currentNode = nullptr;
    CSearchWaitDlg m_wait;
    CImageList m_images;
    std::u16string m_helperPath, m_companionCPath, m_companionBPath, m_systemHelperPath, m_searchPath;
    HMODULE m_searchModule = nullptr;
    SearchResultNode* m_results = nullptr;
    DWORD m_context = 0;
    SearchTerminateFn m_searchTerminate = nullptr;
    SearchEntry2Fn m_searchEntry2 = nullptr;
    SearchEntry3Fn m_searchEntry3 = nullptr;
    SearchBroadcastFn m_searchBroadcast = nullptr;
    SearchAddressFn m_searchAddressFn = nullptr;
    SetDeviceAddressFn m_setDeviceAddress = nullptr;
    GetSetAddressStatusFn m_getSetAddressStatus = nullptr;
    SetSearchOptionsFn m_setSearchOptions = nullptr;
    SearchInitializeFn m_searchInitialize = nullptr;
    HMODULE m_helperModule = nullptr;
    HMODULE m_systemHelperModule = nullptr;
    HelperGetPackageVersionFn m_helperGetPackageVersion = nullptr;
    HelperEntry2Fn m_helperEntry2 = nullptr;
    HelperGetInstalledVersionFn m_helperGetInstalledVersion = nullptr;
    HelperCreatePortFn m_helperCreatePort = nullptr;
    HelperIsOptionSupportedFn m_helperIsOptionSupported = nullptr;
    HelperGetOptionStateFn m_helperGetOptionState = nullptr;
    HelperSetOptionFn m_helperSetOption = nullptr;
    HelperApplyOptionOnFn m_helperApplyOptionOn = nullptr;
    HelperApplyOptionOffFn m_helperApplyOptionOff = nullptr;
    HelperInstallFn m_helperInstall = nullptr;

protected:
    std::vector<std::u16string> models_, prefixes_;
    INT timeout_ = 0;
    INT optionNumber_ = 0;
    std::u16string optionText_;
    INT ownPorts_ = 0;
    INT ready_ = 0;
    bool winsock_ = false;
    // Why the staging failed: the file, the medium's folder and the system's reason.
    std::u16string stageFailure_;
    CListCtrl m_found, m_chosen;
    CButton m_add, m_remove, m_setAddress, m_next, m_back, m_setpp, m_search, m_addressSearch, m_cancel;
    CWhiteBkStaticEx m_title, m_subtitle;
    DECLARE_MESSAGE_MAP()
};

// The dialog the worker procedures reach (null while none is open).
extern CNetPrinterSearchDlg* g_CurrentNetSearchDlg;

// How a found device without an address gets one: automatically, or a typed address.
class CSearchOptionDlg : public CDialog {
public:
    explicit CSearchOptionDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnAutomatic();
    void OnTyped();

    CWnd* m_parent;
    std::u16string m_addressText;
    WORD m_automatic = 0;
    DWORD m_addressValue = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

// The address of one printer to search.
class CAddressEntryDlg : public CDialog {
public:
    explicit CAddressEntryDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    CWnd* m_parent;
    std::u16string m_addressText;
    DWORD m_addressValue = 0;
};

namespace wizard {
// The address check of both dialogs: with a parent and an accepted dotted
// address, the text and value are kept, the parent becomes the current
// dialog and the dialog ends with IDOK; otherwise message 9038 and the edit's
// text selected. True when it ended.
bool CheckTypedAddress(CDialog* dialog, CWnd* parent, int editId, std::u16string& text, DWORD& value);
}  // namespace wizard
