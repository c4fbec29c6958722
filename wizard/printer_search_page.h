// The printer-search page (page 1007 of the generic controller, template
// 3039): the discovery libraries of the work folder's DDI folder find printers
// on the network; the user moves up to 300 of them into the selected list and
// goes on. The results live in the UI controller (an IPv4 and an IPv6 vector,
// the tab last shown, the ports made), so a later visit shows them again.
//
// A search runs while the busy dialog shows: the library's threads call the
// found and done callbacks, which reach the page through the process-wide
// current search page under a lock; the page's thread pumps messages until the
// done event. A pass that does not end in time is stopped and the earlier
// results come back, as after Cancel.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "discovery/device_discovery.h"
#include "discovery/discovery_library.h"
#include "wizard/busy_dialog.h"
#include "wizard/page_frame.h"
#include "wizard/search_records.h"

namespace wizard {

constexpr UINT IDD_PRINTER_SEARCH_PAGE = 3039;
constexpr int IDC_SEARCH_IPV4_LIST = 3061, IDC_SEARCH_SELECTED_LIST = 3062, IDC_SEARCH_IPV6_LIST = 3063;
constexpr int IDC_SEARCH_TABS = 3012, IDC_SEARCH_ADD = 3020, IDC_SEARCH_REMOVE = 3021, IDC_SEARCH_NEXT = 3000;
constexpr int IDC_SEARCH_SPARE = 3022, IDC_SEARCH_SETPP = 3023, IDC_SEARCH_HOLLOW = 3013;
// Our ids of the buttons the page binds without fixed ids.
constexpr int IDC_SEARCH_BACK = 3002, IDC_SEARCH_SELECT_ALL = 3024, IDC_SEARCH_RUN = 3025;
// Texts: the busy texts of a search, a wake-up pass and the port creation; the
// four column titles; the two tabs.
constexpr UINT IDS_SEARCHING = 130, IDS_CREATING_PORTS = 136, IDS_WAKING_UP = 199;
constexpr UINT IDS_COLUMN_NAME = 137, IDS_COLUMN_TYPE = 138, IDS_COLUMN_ADDRESS = 139, IDS_COLUMN_MAC = 140;
constexpr UINT IDS_TAB_IPV4 = 3070, IDS_TAB_IPV6 = 3071;
constexpr DWORD kMsgPortsNotCreated = 9053;
constexpr DWORD kMsgTooManyChosen = 30, kMsgNothingToAdd = 131, kMsgNothingToRemove = 132, kMsgOutOfMemory = 2617;
constexpr int kMaxSelectedRows = 300;
constexpr UINT_PTR kStartTimer = 1;

// The fields of a DiscoveredPrinterRecord's texts.
enum DiscoveredField : int {
    kFieldDeviceText = 0,
    kFieldAddress = 1,
    kFieldModelName = 2,
    kFieldDeviceType = 4,
    kFieldDeviceName = 6,
    kFieldLocation = 8,
    kFieldMacAddress = 12,
    kFieldSystemDescription = 13,
};
// Copies `text` into a field of 260 characters (cut to 259).
void SetField(DiscoveredPrinterRecord& record, int field, const std::u16string& text);
std::u16string FieldOf(const DiscoveredPrinterRecord& record, int field);

}  // namespace wizard

class CPrinterSearchPage : public CWizardPage {
public:
    CPrinterSearchPage(UINT templateId, CWnd* parent);
    ~CPrinterSearchPage() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    virtual void OnNext();
    virtual void OnBack();
    virtual void OnAdd();
    virtual void OnRemove();
    virtual void OnSelectAll();
    virtual void OnSearch();
    virtual void OnDblClkIpv4List(NMHDR* header, LRESULT* result);
    virtual void OnDblClkIpv6List(NMHDR* header, LRESULT* result);
    virtual void OnDblClkSelectedList(NMHDR* header, LRESULT* result);
    virtual void OnTimer(UINT_PTR id);
    virtual INT RunSearch();
    virtual INT CreatePortForDevice();
    virtual INT IsSelectionChanged();
    virtual INT IsPortForAddress(LPCWSTR port, LPCWSTR address);
    virtual void MatchModelName();
    void SaveToProperties() override;
    virtual void LoadSetPpCheck();
    virtual void FillDeviceList();
    virtual INT LoadDiscoveryLibraries();
    virtual HANDLE StartDiscovery();
    virtual bool NeedsPortCreation();
    virtual void SetDefaultEntry();
    virtual void MarkChosen(LPCWSTR address, INT value);
    virtual void RememberCreatedPort(LPCWSTR portName);
    virtual void MakeBstr(LPCWSTR text, BSTR* out);
    void PositionHeaderBitmap() override;
    virtual void NumberItemsForSort();
    virtual void OnColumnClickIpv4List(NMHDR* header, LRESULT* result);
    virtual void OnColumnClickIpv6List(NMHDR* header, LRESULT* result);
    virtual void OnColumnClickSelectedList(NMHDR* header, LRESULT* result);
    virtual void OnTabSelChange(NMHDR* header, LRESULT* result);
    virtual INT IsThemeActive();
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    // The library's callbacks.
    static void OnDeviceFound(const HovaDeviceInfo* device, DWORD user);
    static void OnDiscoveryDone(INT value, DWORD user);
    // The sort callback: rows a and b of the list being sorted.
    static int CompareListItems(LPARAM a, LPARAM b, LPARAM page);
    // The found callback's work on the page (under the callback lock).
    void AddFoundDevice(const HovaDeviceInfo& device);

    INT SortAscending() const { return sortAscending_; }
    INT WakeUpFlag() const { return wakeUp_; }
    bool LibrariesLoaded() const { return sdkModule_ != nullptr && discoveryModule_ != nullptr; }
    HANDLE RunEvent() const { return event_; }
    // How long one pass may take before it is stopped, and how long its end
    // is then waited for (virtual milliseconds).
    static constexpr DWORD kPassLimitMs = 120000;
    static constexpr DWORD kTerminateWaitMs = 10000;

    CBusyDialogEx m_busy;
    CListCtrl m_ipv4List;
    CListCtrl m_ipv6List;
    CListCtrl m_selectedList;
    CTabCtrl m_tabs;
    CButton m_add;
    CButton m_remove;
    CButton m_next;
    CButton m_spare;
    CButton m_setpp;
    CWhiteBkStaticEx m_title;
    CWhiteBkStaticEx m_subtitle;

protected:
    void InitPage() override;
    BOOL InitResult() override;
    enum class WaitEnd { Done, Cancelled, TimedOut };
    // The list of the shown tab (the IPv4 list unless tab 1 is shown).
    CListCtrl& ShownList();
    // Appends a row with the record's (or another row's) four texts.
    static int AppendRow(CListCtrl& list, int at, const std::u16string texts[4]);
    static void RowTexts(const CListCtrl& list, int row, std::u16string texts[4]);
    // Moves `rows` (ascending) of `from` to the end of the selected list.
    void MoveToSelected(CListCtrl& from, const std::vector<int>& rows);
    // Moves `rows` of the selected list back; the last target list.
    CListCtrl* MoveBack(const std::vector<int>& rows);
    static std::vector<int> SelectedRows(const CListCtrl& list);
    void SortList(CListCtrl& list, int column);
    // Pumps one waiting message (the busy dialog's first); false when none waited.
    bool PumpOne();
    // Waits for the done event, pumping, at most `limitMs`; a cancellable wait
    // ends at the busy dialog's Cancel.
    WaitEnd WaitForDone(bool cancellable, DWORD limitMs);
    // TerminateDiscovery of the running pass: 1, or 0 when the library lacks it.
    virtual INT StopDiscovery();
    // The earlier results back into the UI controller and the lists.
    void RestoreBackups();
    // From now on the found callback adds nothing.
    void TakeNoMoreDevices();
    // Leaves out the found rows at another printer's address (OwnersOfClaims),
    // each with a trace line.
    void LeaveOutOthersAddresses();
    void CloseBusy();
    void EmptyLists();
    // CreatePortForDevice's work with the library's CreatePort.
    INT CreatePorts(CreatePortFn createPort);
    // A chosen printer whose port was not made.
    bool ChosenWithoutPort();

    std::vector<DiscoveredPrinterRecord> backup4_;
    std::vector<DiscoveredPrinterRecord> backup6_;
    // What each found row of this search claims, beside the UI controller's
    // two lists (under the callback lock while the pass runs).
    std::vector<AddressClaim> claims4_;
    std::vector<AddressClaim> claims6_;
    // Every device that answered this search, described or not.
    std::vector<AnsweringDevice> answered_;
    INT wakeUp_ = 0;
    HMODULE sdkModule_ = nullptr;
    HMODULE discoveryModule_ = nullptr;
    WCHAR savedDirectory_[MAX_PATH] = {};
    HANDLE event_ = nullptr;
    CListCtrl* sortList_ = nullptr;
    INT sortColumn_ = 0;
    INT sortAscending_ = 1;
    HBRUSH hollowBrush_ = nullptr;
    bool accepting_ = false;  // under the callback lock
    bool lastSearchCompleted_ = false;
    bool searching_ = false;
};

class CPrinterSearchPageEx : public CPrinterSearchPage {
public:
    explicit CPrinterSearchPageEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { OnNext(); }

protected:
    DECLARE_MESSAGE_MAP()
};

// The page that loaded the libraries (null when none); the callbacks and the
// port creation's worker reach it through this.
extern CPrinterSearchPage* g_CurrentSearchPage;
// The handle StartDiscovery gave for the running pass.
extern HANDLE g_DiscoveryHandle;
// The worker of the port creation: CreatePortForDevice of the current page.
UINT CreatePortThreadProc(LPVOID param);
