/*
 * Runs the wizard's printer search page: it loads the device-discovery libraries from a folder
 * under TEMPPATH, runs a network search whose callbacks fill the UI controller's IPv4 and IPv6
 * record vectors, and shows them in two tabbed device lists beside a list of chosen printers. Add,
 * Remove and double-clicks move rows between the lists and mirror each move into the records'
 * chosen flag by address, so the vectors and the lists stay in step. A search moves the old
 * vectors into backups, restores them when it cannot start, times out or is cancelled, and
 * otherwise drops records whose address another answering device owns. Next creates a port for
 * each chosen record through RunWithBusyDialog, rebuilds the install list when the selection no
 * longer matches it, and ends the page.
 */
#include "wizard/printer_search_page.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "core/ip_address.h"
#include "discovery/device_discovery.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/kernel/sync.h"
#include "host/registry/registry.h"
#include "host/ui/wingdi.h"
#include "wizard/button_actions.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"
#include "wizard/worker_wait.h"

using namespace wizard;

// The page that the discovery callbacks and CreatePortThreadProc reach; LoadDiscoveryLibraries
// sets it and the destructor clears it, both under CallbackLock.
CPrinterSearchPage* g_CurrentSearchPage = nullptr;
// The handle of the latest discovery pass, set from every StartDiscovery result (nullptr when none
// started); StopDiscovery terminates it.
HANDLE g_DiscoveryHandle = nullptr;

namespace {

// State image index 1 in the LVIS_STATEIMAGEMASK bits; AppendRow gives it to every row it makes.
constexpr UINT kStateImageOne = 0x1000;
// Columns: the device lists and the selected list (pixels).
constexpr int kDeviceColumnWidths[4] = {120, 110, 100, 110};
// Widths of the selected list's columns; InitPage uses them for that list and kDeviceColumnWidths
// for the other two.
constexpr int kSelectedColumnWidths[4] = {120, 110, 100, 110};
// The titles in column order: name, type, address, MAC. The address is column 2, so the texts[2]
// that callers read after RowTexts is always the address.
constexpr UINT kColumnTitles[4] = {IDS_COLUMN_NAME, IDS_COLUMN_TYPE, IDS_COLUMN_ADDRESS, IDS_COLUMN_MAC};
// The record field shown in each column: column c of a row holds FieldOf(record,
// kRecordColumns[c]).
constexpr int kRecordColumns[4] = {kFieldDeviceName, kFieldDeviceType, kFieldAddress, kFieldMacAddress};
// The pause after a wake-up pass when DYNAMICWAKEUPWAITTIME is empty: 10000 ms, that is 10
// seconds.
constexpr DWORD kDefaultWakeUpWaitMs = 10000;
// Capacity of a record text field; SetField and RowTexts keep at most 259 characters so that a
// terminator always fits.
constexpr size_t kFieldChars = 260;

// The callbacks and the page's thread meet here: the current page, its event
// and whether it takes found devices.
std::mutex& CallbackLock() {
    static std::mutex lock;
    return lock;
}

bool IsIpv6(const std::u16string& address) { return address.find(u':') != std::u16string::npos; }

// Strips spaces, tabs, CR and LF from both ends only: "  IP_1\r\n" gives "IP_1", and blank-only
// text gives an empty string.
std::u16string TrimBlanks(const std::u16string& text) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

namespace wizard {

// Zero-fills the whole field, then copies at most 259 characters, so the field stays terminated; a
// 300-character text keeps its first 259.
void SetField(DiscoveredPrinterRecord& record, int field, const std::u16string& text) {
    const size_t n = std::min(text.size(), kFieldChars - 1);
    std::fill(std::begin(record.texts[field]), std::end(record.texts[field]), u'\0');
    std::copy_n(text.data(), n, record.texts[field]);
}

std::u16string FieldOf(const DiscoveredPrinterRecord& record, int field) {
    return FieldText(record.texts[field], kFieldChars);
}

}  // namespace wizard

// ---- construction ------------------------------------------------------------------------------------

CPrinterSearchPage::CPrinterSearchPage(UINT templateId, CWnd* parent)
    : CWizardPage(templateId, kPagePrinterSearch, parent) {
    // A constructor that throws runs no destructor, so the catch clears the global pointer, frees
    // the modules and restores the directory itself before it rethrows.
    try {
        // A load failure is only shown as a message; the page is still built, and the later export
        // lookups find no module, so StartDiscovery and CreatePortForDevice fail.
        if (LoadDiscoveryLibraries() == 0) {
            WCHAR text[512] = {};
            // The message text comes from the thread's last error; if FormatMessageW fails, the
            // buffer stays zeroed and the box shows no text.
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, 512, nullptr);
            ::MessageBoxW(nullptr, text, Ui() ? Ui()->GetTitle().c_str() : u"", MB_ICONINFORMATION);
        }
    } catch (...) {
        if (g_CurrentSearchPage == this) g_CurrentSearchPage = nullptr;
        if (sdkModule_) FreeLibrary(sdkModule_);
        if (discoveryModule_) FreeLibrary(discoveryModule_);
        sdkModule_ = discoveryModule_ = nullptr;
        if (savedDirectory_[0] != 0) SetCurrentDirectoryW(savedDirectory_);
        ShowMessage(kMsgOutOfMemory);
        throw;
    }
}

// Returns 1 when both modules are loaded, either earlier or now, and 0 when either one fails to
// load.
INT CPrinterSearchPage::LoadDiscoveryLibraries() {
    if (LibrariesLoaded()) return 1;
    // The folder is the TEMPPATH property, then kDiscoveryFolder, then a backslash; each library
    // name is appended to it.
    const std::u16string folder = host::FormatW(u"%s%s\\", Prop(u"TEMPPATH"), kDiscoveryFolder);
    // The directory is saved before it is changed, so the destructor and the constructor's catch
    // can put it back.
    GetCurrentDirectoryW(MAX_PATH, savedDirectory_);
    SetCurrentDirectoryW(folder.c_str());
    // By full path: never a namesake found somewhere else.
    if (sdkModule_ == nullptr) sdkModule_ = LoadLibraryW((folder + kHovaSdkLibrary).c_str());
    // The discovery library is tried only after the SDK library has loaded; if the SDK library
    // fails, neither module is loaded.
    if (sdkModule_ != nullptr && discoveryModule_ == nullptr)
        discoveryModule_ = LoadLibraryW((folder + kDeviceDiscoveryLibrary).c_str());
    if (!LibrariesLoaded()) return 0;
    // The page is published under the callbacks' lock, so OnDeviceFound and OnDiscoveryDone never
    // see it half set.
    std::lock_guard<std::mutex> guard(CallbackLock());
    g_CurrentSearchPage = this;
    return 1;
}

CPrinterSearchPage::~CPrinterSearchPage() {
    {
        // First: a callback that comes late finds no page.
        std::lock_guard<std::mutex> guard(CallbackLock());
        if (g_CurrentSearchPage == this) g_CurrentSearchPage = nullptr;
        accepting_ = false;
    }
    // Backups only live during a search; they are dropped here before the modules that filled them
    // are freed.
    backup4_.clear();
    backup6_.clear();
    if (sdkModule_) FreeLibrary(sdkModule_);
    if (discoveryModule_) FreeLibrary(discoveryModule_);
    if (savedDirectory_[0] != 0) SetCurrentDirectoryW(savedDirectory_);
    if (m_busy.m_hWnd != nullptr) m_busy.DestroyWindow();
    // The event is the one the last pass made in RunSearch; the hollow brush below is made lazily
    // in OnCtlColor.
    if (event_ != nullptr) CloseHandle(event_);
    if (hollowBrush_ != nullptr) DeleteObject(hollowBrush_);
}

// ---- initialisation ------------------------------------------------------------------------------------

BOOL CPrinterSearchPage::OnInitDialog() {
    // Repaints the hollow control before the base class sets the page up.
    if (CWnd* hollow = GetDlgItem(IDC_SEARCH_HOLLOW)) hollow->Invalidate(TRUE);
    return CWizardPage::OnInitDialog();
}

void CPrinterSearchPage::PositionHeaderBitmap() {
    PlaceHeaderBitmap(this, m_headerBitmap, IDC_HEADER_FRAME, kHeaderKindInner);
}

// Reads SETPP into the check box, builds the columns, refills the lists from records that are
// already stored, sets the buttons, and arms the first search.
void CPrinterSearchPage::InitPage() {
    LoadSetPpCheck();
    // All three lists get the same four columns and full-row selection; only the widths differ.
    for (CListCtrl* list : {&m_ipv4List, &m_ipv6List, &m_selectedList}) {
        const int* widths = list == &m_selectedList ? kSelectedColumnWidths : kDeviceColumnWidths;
        for (int c = 0; c < 4; ++c) list->InsertColumn(c, LoadText(kColumnTitles[c]).c_str(), LVCFMT_LEFT, widths[c], c);
        list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    }
    m_ipv4List.ShowWindow(SW_SHOW);
    m_ipv6List.ShowWindow(SW_HIDE);
    m_tabs.InsertItem(0, LoadText(IDS_TAB_IPV4).c_str());
    // The IPv6 tab is added only when GetVersionNt is above 599; without it tab 1 never exists,
    // and the IPv6 list is never shown.
    if (Services().GetVersionNt() > 599) m_tabs.InsertItem(1, LoadText(IDS_TAB_IPV6).c_str());
    CUiControllerEx* ui = Ui();
    // The tab last chosen, saved by OnTabSelChange in the controller, is restored.
    if (ui != nullptr) m_tabs.SetCurSel(ui->GetSelectedIndex());
    // Records from an earlier visit are shown again, so coming back to the page keeps the results
    // without a new search.
    if (ui != nullptr && (!ui->DiscoveredPrinters().empty() || !ui->DiscoveredPrinters6().empty())) FillDeviceList();
    // With nothing chosen, focus goes to Add and Remove and Next are disabled; with rows chosen
    // but an empty IPv4 list, focus goes to Next and Add is disabled.
    if (m_selectedList.GetItemCount() == 0) {
        GotoDlgCtrl(&m_add);
        m_remove.EnableWindow(FALSE);
        m_next.EnableWindow(FALSE);
    } else if (m_ipv4List.GetItemCount() == 0) {
        GotoDlgCtrl(&m_next);
        m_add.EnableWindow(FALSE);
    }
    // A one-shot 100 ms timer starts the first search after the page is up; in the browser no
    // search starts.
    if (!InBrowser()) SetTimer(kStartTimer, 100);
    LRESULT result = 0;
    // Shows the list of the current tab and enables the buttons that have rows to act on.
    OnTabSelChange(nullptr, &result);
    Services().RunStep(WizardStep::SelectDiscoveryXml, 0);
}

BOOL CPrinterSearchPage::InitResult() { return FALSE; }

void CPrinterSearchPage::OnTimer(UINT_PTR id) {
    // The timer is killed first so it fires once; the search runs only when both vectors are
    // empty, so a page that already has results does not search again.
    if (id == kStartTimer) {
        KillTimer(kStartTimer);
        CUiControllerEx* ui = Ui();
        if (ui != nullptr && ui->DiscoveredPrinters().empty() && ui->DiscoveredPrinters6().empty()) RunSearch();
    }
}

// ---- the lists ---------------------------------------------------------------------------------------

int CPrinterSearchPage::AppendRow(CListCtrl& list, int at, const std::u16string texts[4]) {
    // Inserts a blank row at `at`, then sets all four columns; a failed insert returns the
    // negative index and adds nothing.
    const int row = list.InsertItem(at, u"");
    if (row < 0) return row;
    list.SetItemState(row, kStateImageOne, LVIS_STATEIMAGEMASK);
    for (int c : {3, 2, 0, 1}) list.SetItemText(row, c, texts[c].c_str());
    return row;
}

// Reads the four columns of a row, cut to 259 characters, the same limit SetField keeps, so a row
// copied back into a record loses nothing more.
void CPrinterSearchPage::RowTexts(const CListCtrl& list, int row, std::u16string texts[4]) {
    for (int c = 0; c < 4; ++c) {
        texts[c] = list.GetItemText(row, c);
        if (texts[c].size() >= kFieldChars) texts[c].resize(kFieldChars - 1);
    }
}

// Rows come out in ascending order, because each GetNextItem call searches after the previous
// index; the movers delete them in reverse.
std::vector<int> CPrinterSearchPage::SelectedRows(const CListCtrl& list) {
    std::vector<int> rows;
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) rows.push_back(i);
    return rows;
}

// Tab 1 gives the IPv6 list; tab 0 and no selection (-1) give the IPv4 list.
CListCtrl& CPrinterSearchPage::ShownList() { return m_tabs.GetCurSel() == 1 ? m_ipv6List : m_ipv4List; }

void CPrinterSearchPage::EmptyLists() {
    m_ipv4List.DeleteAllItems();
    m_ipv6List.DeleteAllItems();
    m_selectedList.DeleteAllItems();
}

// Only appends rows; callers that refill (RunSearch, RestoreBackups) empty the lists first.
void CPrinterSearchPage::FillDeviceList() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return;
    for (auto* vector : {&ui->DiscoveredPrinters(), &ui->DiscoveredPrinters6()}) {
        CListCtrl& side = vector == &ui->DiscoveredPrinters() ? m_ipv4List : m_ipv6List;
        // The positions restart for each vector: chosen IPv6 rows come first.
        int sidePos = 0, selectedPos = 0;
        for (const DiscoveredPrinterRecord& r : *vector) {
            std::u16string texts[4];
            for (int c = 0; c < 4; ++c) texts[c] = FieldOf(r, kRecordColumns[c]);
            // Example: chosen IPv4 records A and B are appended at positions 0 and 1, then the
            // chosen IPv6 record C is inserted at 0, so the selected list reads C, A, B.
            if (r.chosen == 1) AppendRow(m_selectedList, selectedPos++, texts);
            else AppendRow(side, sidePos++, texts);
        }
    }
    LRESULT result = 0;
    OnTabSelChange(nullptr, &result);
}

// Shows only the current tab's list; with no tab selected both lists are hidden and nothing else
// changes. Buttons are only enabled here, never disabled.
void CPrinterSearchPage::OnTabSelChange(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    const int tab = m_tabs.GetCurSel();
    m_ipv4List.ShowWindow(tab == 0 ? SW_SHOW : SW_HIDE);
    m_ipv6List.ShowWindow(tab == 1 ? SW_SHOW : SW_HIDE);
    if (tab != 0 && tab != 1) return;
    if (ShownList().GetItemCount() > 0) m_add.EnableWindow(TRUE);
    if (m_selectedList.GetItemCount() > 0) {
        m_remove.EnableWindow(TRUE);
        m_next.EnableWindow(TRUE);
    }
    // Saved in the controller so that InitPage opens the same tab next time.
    if (CUiControllerEx* ui = Ui()) ui->SetSelectedIndex(tab);
}

// Sets `value` on the first record in each vector whose address matches by SameAddress; a later
// duplicate in the same vector is not changed.
void CPrinterSearchPage::MarkChosen(LPCWSTR address, INT value) {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr || address == nullptr) return;
    for (auto* vector : {&ui->DiscoveredPrinters(), &ui->DiscoveredPrinters6()}) {
        for (DiscoveredPrinterRecord& r : *vector) {
            if (SameAddress(FieldOf(r, kFieldAddress), address)) {
                r.chosen = value;
                break;
            }
        }
    }
}

// Copies each row to the end of the selected list and marks its record chosen by the address in
// column 2, then deletes the source rows from the highest index down, because deleting lower rows
// first shifts the rest: for rows {1, 3}, deleting 1 first would move old row 3 to 2.
void CPrinterSearchPage::MoveToSelected(CListCtrl& from, const std::vector<int>& rows) {
    for (int row : rows) {
        std::u16string texts[4];
        RowTexts(from, row, texts);
        AppendRow(m_selectedList, m_selectedList.GetItemCount(), texts);
        from.SetItemState(row, 0, LVIS_SELECTED);
        MarkChosen(texts[2].c_str(), 1);
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) from.DeleteItem(*it);
}

// Each row returns to the IPv4 or IPv6 list by its address, is unmarked, and is deleted in reverse
// order; the result is the list that took the last row, or nullptr when `rows` is empty.
CListCtrl* CPrinterSearchPage::MoveBack(const std::vector<int>& rows) {
    CListCtrl* target = nullptr;
    for (int row : rows) {
        std::u16string texts[4];
        RowTexts(m_selectedList, row, texts);
        target = IsIpv6(texts[2]) ? &m_ipv6List : &m_ipv4List;
        AppendRow(*target, target->GetItemCount(), texts);
        m_selectedList.SetItemState(row, 0, LVIS_SELECTED);
        MarkChosen(texts[2].c_str(), 0);
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_selectedList.DeleteItem(*it);
    return target;
}

void CPrinterSearchPage::OnAdd() {
    if (InBrowser()) return;
    try {
        CListCtrl& source = ShownList();
        const std::vector<int> rows = SelectedRows(source);
        if (rows.empty()) {
            ShowMessage(kMsgNothingToAdd);
            return;
        }
        // The total after the move may not exceed kMaxSelectedRows: with 3 rows chosen and 2
        // selected, the move needs 5 to be within the limit.
        if (static_cast<int>(rows.size()) + m_selectedList.GetItemCount() > kMaxSelectedRows) {
            ShowMessage(kMsgTooManyChosen, kMaxSelectedRows, kMaxSelectedRows);
            return;
        }
        MoveToSelected(source, rows);
        m_remove.EnableWindow(TRUE);
        m_next.EnableWindow(TRUE);
        if (source.GetItemCount() == 0) {
            GotoDlgCtrl(&m_next);
            m_add.EnableWindow(FALSE);
        }
        // Puts the focus state on the first chosen row.
        m_selectedList.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    } catch (...) {
        ShowMessage(kMsgOutOfMemory);
        throw;
    }
}

void CPrinterSearchPage::OnRemove() {
    if (InBrowser()) return;
    try {
        const std::vector<int> rows = SelectedRows(m_selectedList);
        if (rows.empty()) {
            ShowMessage(kMsgNothingToRemove);
            return;
        }
        CListCtrl* target = MoveBack(rows);
        if (ShownList().GetItemCount() > 0) m_add.EnableWindow(TRUE);
        if (m_selectedList.GetItemCount() == 0) {
            GotoDlgCtrl(&m_add);
            m_remove.EnableWindow(FALSE);
            m_next.EnableWindow(FALSE);
        }
        if (target != nullptr) target->SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    } catch (...) {
        ShowMessage(kMsgOutOfMemory);
        throw;
    }
}

void CPrinterSearchPage::OnDblClkIpv4List(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    // Acts only while the IPv4 tab shows, and moves just the first selected row; the limit check
    // uses >= because one row is added.
    if (InBrowser() || m_tabs.GetCurSel() != 0) return;
    if (m_selectedList.GetItemCount() >= kMaxSelectedRows) {
        ShowMessage(kMsgTooManyChosen, kMaxSelectedRows, kMaxSelectedRows);
        return;
    }
    const int row = m_ipv4List.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    MoveToSelected(m_ipv4List, {row});
    if (m_selectedList.GetItemCount() > 0) {
        m_remove.EnableWindow(TRUE);
        m_next.EnableWindow(TRUE);
    }
    if (m_ipv4List.GetItemCount() == 0) {
        GotoDlgCtrl(&m_next);
        m_add.EnableWindow(FALSE);
    }
    m_selectedList.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CPrinterSearchPage::OnDblClkIpv6List(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    // The same steps as the IPv4 handler, for the IPv6 list and tab 1.
    if (InBrowser() || m_tabs.GetCurSel() != 1) return;
    if (m_selectedList.GetItemCount() >= kMaxSelectedRows) {
        ShowMessage(kMsgTooManyChosen, kMaxSelectedRows, kMaxSelectedRows);
        return;
    }
    const int row = m_ipv6List.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    MoveToSelected(m_ipv6List, {row});
    if (m_selectedList.GetItemCount() > 0) {
        m_remove.EnableWindow(TRUE);
        m_next.EnableWindow(TRUE);
    }
    if (m_ipv6List.GetItemCount() == 0) {
        GotoDlgCtrl(&m_next);
        m_add.EnableWindow(FALSE);
    }
    m_selectedList.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CPrinterSearchPage::OnDblClkSelectedList(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    if (InBrowser()) return;
    const int row = m_selectedList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    CListCtrl* target = MoveBack({row});
    // Add is enabled when the receiving list has rows, then disabled again when the shown list is
    // empty, since the row may have gone to the other tab's list.
    if (target != nullptr && target->GetItemCount() > 0) m_add.EnableWindow(TRUE);
    if (ShownList().GetItemCount() == 0) m_add.EnableWindow(FALSE);
    if (m_selectedList.GetItemCount() == 0) {
        GotoDlgCtrl(&m_add);
        m_remove.EnableWindow(FALSE);
        m_next.EnableWindow(FALSE);
    }
    if (target != nullptr) target->SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CPrinterSearchPage::OnSelectAll() {
    if (InBrowser()) return;
    CListCtrl& list = ShownList();
    // Selects every row of the shown list only; the hidden list keeps its selection.
    for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    list.SetFocus();
}

// ---- sorting -------------------------------------------------------------------------------------

void CPrinterSearchPage::NumberItemsForSort() {
    // Gives each row its index as item data, so a number handed to CompareListItems names a row.
    if (sortList_ == nullptr) return;
    for (int i = 0; i < sortList_->GetItemCount(); ++i) sortList_->SetItemData(i, static_cast<DWORD_PTR>(i));
}

// Compares the texts of rows a and b in the sort column with lstrcmpW, swapping the arguments to
// sort descending; with no page or no list it reports them equal.
int CPrinterSearchPage::CompareListItems(LPARAM a, LPARAM b, LPARAM context) {
    auto* page = reinterpret_cast<CPrinterSearchPage*>(context);
    if (page == nullptr || page->sortList_ == nullptr) return 0;
    const std::u16string ta = page->sortList_->GetItemText(static_cast<int>(a), page->sortColumn_);
    const std::u16string tb = page->sortList_->GetItemText(static_cast<int>(b), page->sortColumn_);
    return page->sortAscending_ != 0 ? lstrcmpW(ta.c_str(), tb.c_str()) : lstrcmpW(tb.c_str(), ta.c_str());
}

// Sorts row indices stably with the comparer, then deletes every row and re-adds them in the new
// order with their texts (cut to 259 characters) and their selected, focused and state-image bits.
// Item data becomes the new position, so the next sort starts from a correct numbering.
void CPrinterSearchPage::SortList(CListCtrl& list, int column) {
    sortColumn_ = column;
    sortList_ = &list;
    NumberItemsForSort();
    // The list's own sort: rows ordered by the callback over their numbers.
    const int count = list.GetItemCount();
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return CompareListItems(a, b, reinterpret_cast<LPARAM>(this)) < 0; });
    struct Row {
        std::u16string texts[4];
        UINT state;
    };
    std::vector<Row> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RowTexts(list, order[static_cast<size_t>(i)], rows[static_cast<size_t>(i)].texts);
        rows[static_cast<size_t>(i)].state =
            list.GetItemState(order[static_cast<size_t>(i)], LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
    }
    list.DeleteAllItems();
    for (int i = 0; i < count; ++i) {
        const int row = AppendRow(list, i, rows[static_cast<size_t>(i)].texts);
        list.SetItemState(row, rows[static_cast<size_t>(i)].state, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
        list.SetItemData(row, static_cast<DWORD_PTR>(i));
    }
    // The direction flips after every sort, whatever the column or list: sorting by name, then by
    // address, gives the address sort in the other direction.
    sortAscending_ = sortAscending_ != 0 ? 0 : 1;
}

void CPrinterSearchPage::OnColumnClickIpv4List(NMHDR* header, LRESULT* result) {
    if (result != nullptr) *result = 0;
    if (InBrowser() || header == nullptr) return;
    SortList(m_ipv4List, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
}

void CPrinterSearchPage::OnColumnClickIpv6List(NMHDR* header, LRESULT* result) {
    if (result != nullptr) *result = 0;
    if (InBrowser() || header == nullptr) return;
    SortList(m_ipv6List, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
}

void CPrinterSearchPage::OnColumnClickSelectedList(NMHDR* header, LRESULT* result) {
    if (result != nullptr) *result = 0;
    if (InBrowser() || header == nullptr) return;
    SortList(m_selectedList, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
}

// ---- messages ------------------------------------------------------------------------------------

BOOL CPrinterSearchPage::PreTranslateMessage(MSG* msg) {
    // A paint of the page or of the tab control also invalidates the shown list without erasing
    // it, so the list is drawn again after them.
    if (msg->message == WM_PAINT &&
        (msg->hwnd == m_hWnd || msg->hwnd == m_tabs.m_hWnd)) {
        ShownList().Invalidate(FALSE);
    }
    // The high bit of GetKeyState means Ctrl is held. SetCurSel itself sends no TCN_SELCHANGE, so
    // the notification is built and sent by hand; returning TRUE keeps the key from going further.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        // Ctrl+Tab switches between the two tabs, as a click on the other tab would.
        m_tabs.SetCurSel(m_tabs.GetCurSel() == 0 ? 1 : 0);
        NMHDR header{};
        header.hwndFrom = m_tabs.m_hWnd;
        header.idFrom = IDC_SEARCH_TABS;
        header.code = TCN_SELCHANGE;
        SendMessage(WM_NOTIFY, IDC_SEARCH_TABS, reinterpret_cast<LPARAM>(&header));
        return TRUE;
    }
    return CWizardPage::PreTranslateMessage(msg);
}

// Asks UxTheme on every call; a missing library or export counts as no theme. The library is freed
// again before returning.
INT CPrinterSearchPage::IsThemeActive() {
    HMODULE theme = LoadLibraryW(u"UxTheme.dll");
    if (theme == nullptr) return 0;
    using ThemeFn = BOOL (*)();
    auto fn = reinterpret_cast<ThemeFn>(GetProcAddress(theme, "IsThemeActive"));
    const INT active = fn != nullptr && fn() ? 1 : 0;
    FreeLibrary(theme);
    return active;
}

HBRUSH CPrinterSearchPage::OnCtlColor(CDC*, CWnd* window, UINT) {
    // Only the hollow control gets the hollow brush, and only while a theme is active; every other
    // control gets nullptr.
    if (window != nullptr && window->GetDlgCtrlID() == IDC_SEARCH_HOLLOW && IsThemeActive() == 1) {
        // The brush is made once and kept until the destructor deletes it.
        if (hollowBrush_ == nullptr) {
            const LOGBRUSH hollow{BS_HOLLOW, 0, 0};
            hollowBrush_ = CreateBrushIndirect(&hollow);
        }
        return hollowBrush_;
    }
    return nullptr;
}

// ---- SETPP, Back --------------------------------------------------------------------------------------

void CPrinterSearchPage::SaveToProperties() { SetProp(u"SETPP", m_setpp.GetCheck() == BST_CHECKED ? u"1" : u"0"); }

// Only a SETPP value of "1" checks the box; any other value, or none, clears it.
void CPrinterSearchPage::LoadSetPpCheck() { m_setpp.SetCheck(PropIs(u"SETPP", u"1") ? BST_CHECKED : BST_UNCHECKED); }

void CPrinterSearchPage::OnBack() {
    if (InBrowser()) return;
    // SETPP is saved before the page ends, so the choice survives going back.
    SaveToProperties();
    EndPage(kEndBack);
}

// ---- the search ----------------------------------------------------------------------------------------

void CPrinterSearchPage::OnDeviceFound(const HovaDeviceInfo* device, DWORD) {
    // Runs from the discovery library. The page, its accepting_ flag and the add itself are all
    // handled under the lock, so nothing is added once TakeNoMoreDevices or the destructor has
    // taken the lock and reset them.
    if (device == nullptr) return;
    std::lock_guard<std::mutex> guard(CallbackLock());
    CPrinterSearchPage* page = g_CurrentSearchPage;
    if (page == nullptr || !page->accepting_) return;
    page->AddFoundDevice(*device);
}

// The user value is the event handle cut to a DWORD, the value StartDiscovery passed to the
// library for this pass.
void CPrinterSearchPage::OnDiscoveryDone(INT, DWORD user) {
    std::lock_guard<std::mutex> guard(CallbackLock());
    CPrinterSearchPage* page = g_CurrentSearchPage;
    // Only the running pass's event: a late done of an ended pass signals nothing.
    if (page != nullptr && page->event_ != nullptr &&
        static_cast<DWORD>(reinterpret_cast<UINT_PTR>(page->event_)) == user)
        SetEvent(page->event_);
}

// While wakeUp_ is set, found devices are ignored entirely, so the wake-up pass collects nothing.
void CPrinterSearchPage::AddFoundDevice(const HovaDeviceInfo& device) {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr || wakeUp_ != 0) return;
    // Whatever else becomes of it, a device that answered owns its address.
    AnsweringDevice answer;
    // The device is recorded as answered before any filter below, so LeaveOutOthersAddresses still
    // knows it answered even when all its printers are skipped.
    if (AnswerOf(device, answer)) answered_.push_back(answer);
    // A device with no values adds no records.
    if (device.valueCount < 1) return;
    const std::u16string model = FieldText(device.modelName, kHovaModelChars);
    // When SHAREINSTALL and OLDNETPRT_EXIST are both "1", a model equal, ignoring case, to any
    // network share driver name is skipped.
    if (PropIs(u"SHAREINSTALL", u"1") && PropIs(u"OLDNETPRT_EXIST", u"1")) {
        for (const std::u16string& driver : Services().GetNetShareDriverNames())
            if (host::EqualNoCase(driver, model)) return;
    }
    const std::u16string answeredAt = FieldText(device.address, kHovaAddressChars);
    if (answeredAt == u"0.0.0.0" || Services().ReadDriverSection(model.c_str()) == 0) return;
    // The plain form of an address, or the text as it is when PlainAddressText gives nothing.
    auto plain = [](const std::u16string& text) {
        const std::u16string p = PlainAddressText(text);
        return p.empty() ? text : p;
    };
    // The address count is clamped to 0..kHovaMaxAddresses: a negative count adds nothing, and a
    // larger one is capped.
    const int count = std::clamp(device.addressCount, 0, kHovaMaxAddresses);
    for (int i = 0; i < count; ++i) {
        const DiscoveredDeviceRecord found = MakeDeviceRecord(device, i);
        DiscoveredPrinterRecord record;
        // The assert holds the record's texts and the found fields to one size, so the memcpy
        // copies field for field.
        static_assert(sizeof record.texts == sizeof found.fields);
        std::memcpy(record.texts, found.fields, sizeof record.texts);
        const std::u16string address = FieldOf(record, kFieldAddress);
        // A non-empty line means this address is not one the device serves: it is logged and the
        // record is skipped.
        if (const std::u16string line =
                NoPrinterAddressLine(host::FormatW(u"The printer at %s (%s)", answeredAt, model), address,
                                     PlainAddressText(address), u"it is not listed there");
            !line.empty()) {
            LogText(line.c_str());
            continue;
        }
        const bool v6 = IsIpv6(address);
        const std::vector<DiscoveredPrinterRecord>& backup = v6 ? backup6_ : backup4_;
        // A record whose address was chosen in the backup of the same family starts chosen, so a
        // repeated search keeps the user's choices.
        record.chosen = std::any_of(backup.begin(), backup.end(), [&](const DiscoveredPrinterRecord& b) {
                            return b.chosen == 1 && SameAddress(FieldOf(b, kFieldAddress), address);
                        })
                            ? 1
                            : 0;
        (v6 ? ui->DiscoveredPrinters6() : ui->DiscoveredPrinters()).push_back(record);
        (v6 ? claims6_ : claims4_).push_back({plain(address), plain(answeredAt), answer.mac});
    }
}

// Looks the export up on each call and passes the two static callbacks with the event handle as
// the user value; without the module or the export it logs the last error and returns nullptr.
HANDLE CPrinterSearchPage::StartDiscovery() {
    auto start = reinterpret_cast<StartDiscoveryFn>(
        discoveryModule_ != nullptr ? GetProcAddress(discoveryModule_, kStartDiscoveryExport) : nullptr);
    if (start == nullptr) {
        Log(u"Error Number = %d", static_cast<int>(GetLastError()));
        return nullptr;
    }
    return start(&OnDeviceFound, &OnDiscoveryDone, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(event_)), 0);
}

// Returns 1 whenever the export is found, even with no handle to terminate, and 0 when it is not
// found.
INT CPrinterSearchPage::StopDiscovery() {
    auto terminate = reinterpret_cast<TerminateDiscoveryFn>(
        discoveryModule_ != nullptr ? GetProcAddress(discoveryModule_, kTerminateDiscoveryExport) : nullptr);
    if (terminate == nullptr) {
        Log(u"Error Number = %d", static_cast<int>(GetLastError()));
        return 0;
    }
    if (g_DiscoveryHandle != nullptr) terminate(g_DiscoveryHandle);
    return 1;
}

// Removes at most one message; messages for the busy dialog go through IsDialogMessageW so its
// Cancel and keys work. Returns false when the queue is empty.
bool CPrinterSearchPage::PumpOne() {
    MSG msg = {};
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (m_busy.m_hWnd == nullptr || !IsDialogMessageW(m_busy.m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// Polls the auto-reset event without blocking, pumps one message per round and sleeps 1 ms when
// the queue is empty. Done is checked before cancel and time. The unsigned subtraction survives a
// GetTickCount wrap: starting at 0xFFFFFF00 and reading 0x100 gives 0x200 elapsed.
CPrinterSearchPage::WaitEnd CPrinterSearchPage::WaitForDone(bool cancellable, DWORD limitMs) {
    const DWORD started = GetTickCount();
    for (;;) {
        if (WaitForSingleObject(event_, 0) != WAIT_TIMEOUT) return WaitEnd::Done;
        if (!PumpOne()) Sleep(1);
        if (cancellable && m_busy.m_cancelRequested != 0) return WaitEnd::Cancelled;
        if (GetTickCount() - started >= limitMs) return WaitEnd::TimedOut;
    }
}

void CPrinterSearchPage::CloseBusy() {
    if (m_busy.m_hWnd != nullptr) m_busy.DestroyWindow();
}

void CPrinterSearchPage::TakeNoMoreDevices() {
    // Taken under the lock, so a callback already inside OnDeviceFound finishes before the flag
    // drops.
    std::lock_guard<std::mutex> guard(CallbackLock());
    accepting_ = false;
}

// For each family, and only when the vector and its claims have the same size, OwnersOfClaims
// settles each claim: records marked kClaimKept stay, and the rest are logged and removed. A
// family whose sizes differ is left as it is, and its claims are kept.
void CPrinterSearchPage::LeaveOutOthersAddresses() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return;
    for (const auto& [list, claims] : {std::pair{&ui->DiscoveredPrinters(), &claims4_},
                                       std::pair{&ui->DiscoveredPrinters6(), &claims6_}}) {
        if (list->size() != claims->size()) continue;
        const std::vector<int> owners = OwnersOfClaims(*claims, answered_);
        std::vector<DiscoveredPrinterRecord> kept;
        for (size_t i = 0; i < list->size(); ++i) {
            const DiscoveredPrinterRecord& r = (*list)[i];
            if (owners[i] == kClaimKept) {
                kept.push_back(r);
                continue;
            }
            LogText(ClaimLeftOutLine(FieldOf(r, kFieldDeviceName), FieldOf(r, kFieldModelName), (*claims)[i], owners[i],
                                     answered_, u"it is not listed there")
                        .c_str());
        }
        *list = std::move(kept);
        claims->clear();
    }
    answered_.clear();
}

void CPrinterSearchPage::RestoreBackups() {
    // Callbacks are stopped first, so nothing is pushed into the vectors while the backups are
    // moved back; the lists are then rebuilt from them.
    TakeNoMoreDevices();
    if (CUiControllerEx* ui = Ui()) {
        ui->DiscoveredPrinters() = std::move(backup4_);
        ui->DiscoveredPrinters6() = std::move(backup6_);
    }
    backup4_.clear();
    backup6_.clear();
    EmptyLists();
    FillDeviceList();
}

// Returns 1 after a completed search, or after a cancel whose pass could be terminated; otherwise
// 0. The Running guard clears searching_ on every return.
INT CPrinterSearchPage::RunSearch() {
    CUiControllerEx* ui = Ui();
    // A message served during a search (the start timer) starts no second one.
    if (ui == nullptr || searching_) return 0;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(searching_);
    lastSearchCompleted_ = false;
    // With wake-up on, the first pass only wakes printers, because AddFoundDevice ignores devices,
    // and the second pass collects.
    wakeUp_ = Services().IsDynamicWakeup() != 0 ? 1 : 0;
    // The current results become backups and the vectors start empty; the created port names are
    // cleared too and are not part of the backups.
    backup4_ = std::move(ui->DiscoveredPrinters());
    ui->DiscoveredPrinters().clear();
    ui->CreatedPortNames().clear();
    backup6_ = std::move(ui->DiscoveredPrinters6());
    ui->DiscoveredPrinters6().clear();
    {
        // Cleared under the lock the callbacks use, since AddFoundDevice pushes to these.
        std::lock_guard<std::mutex> guard(CallbackLock());
        claims4_.clear();
        claims6_.clear();
        answered_.clear();
    }
    m_busy.m_cancelRequested = 0;

    // At most two passes: a wake-up pass followed by a collecting one; without wake-up the loop
    // ends after the first.
    for (int pass = 0; pass < 2; ++pass) {
        m_busy.m_message = LoadText(wakeUp_ != 0 ? IDS_WAKING_UP : IDS_SEARCHING);
        if (m_busy.m_hWnd == nullptr) m_busy.Create(this);
        m_busy.ShowWindow(SW_SHOW);
        {
            // Each pass gets a fresh auto-reset event, made under the lock, so OnDiscoveryDone
            // never reads the handle while it is replaced.
            std::lock_guard<std::mutex> guard(CallbackLock());
            if (event_ != nullptr) CloseHandle(event_);
            event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            accepting_ = true;
        }
        const HANDLE handle = StartDiscovery();
        g_DiscoveryHandle = handle;
        if (handle == nullptr) {
            // No pass started: no done will come; the earlier results stay.
            Log(u"The network search could not be started.");
            RestoreBackups();
            CloseBusy();
            return 0;
        }
        // Waits up to kPassLimitMs for the done callback, and the busy dialog's Cancel can end the
        // wait.
        const WaitEnd end = WaitForDone(true, kPassLimitMs);
        if (end != WaitEnd::Done) {
            if (end == WaitEnd::TimedOut) Log(u"The network search did not end in time; it is stopped.");
            // After a cancel or a timeout, the pass is terminated and its done is awaited for up
            // to kTerminateWaitMs without cancel; then the backups come back.
            const INT terminated = StopDiscovery();
            if (terminated != 0) WaitForDone(false, kTerminateWaitMs);
            RestoreBackups();
            CloseBusy();
            return end == WaitEnd::Cancelled && terminated != 0 ? 1 : 0;
        }
        if (wakeUp_ == 0) break;
        // The printers were woken: give them the settings' time before the pass that collects.
        const std::u16string text = Prop(u"DYNAMICWAKEUPWAITTIME");
        // An empty property gives 10000 ms; a negative value is clamped to 0, so there is no
        // pause.
        const DWORD wait = text.empty() ? kDefaultWakeUpWaitMs : static_cast<DWORD>(std::max(0, PropInt(u"DYNAMICWAKEUPWAITTIME")));
        const DWORD started = GetTickCount();
        int handled = 0;
        // Pumps up to 1000 messages in a row, then sleeps 1 ms, and also sleeps whenever the queue
        // is empty; a cancel seen after a message restores the backups and returns 1.
        while (GetTickCount() - started < wait) {
            if (!PumpOne() || ++handled > 1000) {
                handled = 0;
                Sleep(1);
                continue;
            }
            if (m_busy.m_cancelRequested != 0) {
                RestoreBackups();
                CloseBusy();
                return 1;
            }
        }
        // The busy dialog closes between passes and the next pass shows it again; clearing wakeUp_
        // makes that pass collect and the loop end after it.
        CloseBusy();
        wakeUp_ = 0;
    }
    // On success callbacks stop, records claimed by other devices go, the backups are dropped, and
    // the lists show the new results.
    TakeNoMoreDevices();
    LeaveOutOthersAddresses();
    backup4_.clear();
    backup6_.clear();
    CloseBusy();
    EmptyLists();
    FillDeviceList();
    lastSearchCompleted_ = true;
    return 1;
}

void CPrinterSearchPage::OnSearch() {
    if (InBrowser()) return;
    const int tab = m_tabs.GetCurSel();
    RunSearch();
    // A cancel flag is reset for the next search; a completed search clears the install list, so
    // Next rebuilds it.
    if (m_busy.m_cancelRequested != 0) m_busy.m_cancelRequested = 0;
    else if (lastSearchCompleted_) Services().ClearInstallList();
    // Add follows the tab that was shown when the search began; Remove and Next follow whether
    // anything is chosen.
    CListCtrl& before = tab == 1 ? m_ipv6List : m_ipv4List;
    if (before.GetItemCount() > 0) m_add.EnableWindow(TRUE);
    const BOOL any = m_selectedList.GetItemCount() > 0;
    m_remove.EnableWindow(any);
    m_next.EnableWindow(any);
}

// ---- Next: ports and list 0 -------------------------------------------------------------------------

UINT CreatePortThreadProc(LPVOID) {
    // Works on whatever page is current when the procedure runs, and does nothing when none is.
    if (CPrinterSearchPage* page = g_CurrentSearchPage) page->CreatePortForDevice();
    return 0;
}

void CPrinterSearchPage::OnNext() {
    if (InBrowser()) return;
    SaveToProperties();
    // Ports are made only when a chosen record has no port, or has one that is not among the
    // created names.
    if (NeedsPortCreation()) RunWithBusyDialog(&CreatePortThreadProc, nullptr, this, IDS_CREATING_PORTS);
    // A printer without its port would be installed on no port: the page stays.
    if (ChosenWithoutPort()) {
        ShowMessage(kMsgPortsNotCreated);
        return;
    }
    SetDefaultEntry();
    CWizardButtonActionsEx actions;
    const DWORD result = actions.BtnPrinterSelectDirectNext();
    // The kStayOnPage bit of the action's result keeps the wizard on this page.
    if (result & kStayOnPage) return;
    EndPage(kEndNext);
}

INT CPrinterSearchPage::CreatePortForDevice() {
    // Without the SDK module or its export no port is made and 0 is returned.
    auto createPort = reinterpret_cast<CreatePortFn>(sdkModule_ != nullptr ? GetProcAddress(sdkModule_, kCreatePortExport)
                                                                             : nullptr);
    if (createPort == nullptr) return 0;
    return CreatePorts(createPort);
}

// Works on a copy of each vector. For each chosen record it gets the monitor, queue and options,
// makes BSTRs of them, calls createPort, trims the returned name and stores it, cut to the port
// field. Returns 1 even when a port fails; that record keeps an empty port, which
// ChosenWithoutPort then reports.
INT CPrinterSearchPage::CreatePorts(CreatePortFn createPort) {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr || createPort == nullptr) return 0;
    for (auto* vector : {&ui->DiscoveredPrinters(), &ui->DiscoveredPrinters6()}) {
        std::vector<DiscoveredPrinterRecord> work = *vector;
        for (DiscoveredPrinterRecord& r : work) {
            if (r.chosen != 1) continue;
            const std::u16string model = FieldOf(r, kFieldModelName), address = FieldOf(r, kFieldAddress);
            WCHAR monitor[520] = {}, queue[260] = {}, options[260] = {};
            INT flag = 1;
            Services().GetTcpIpPortOptions(model.c_str(), address.c_str(), discoveryModule_, monitor, queue, options,
                                           &flag);
            BSTR monitorText = nullptr, queueText = nullptr, optionsText = nullptr, portName = nullptr;
            // A failed allocation leaves the pointer nullptr; SysFreeString of nullptr does
            // nothing.
            MakeBstr(monitor, &monitorText);
            MakeBstr(queue, &queueText);
            MakeBstr(options, &optionsText);
            createPort(monitorText, address.c_str(), queueText, optionsText, flag, &portName);
            const std::u16string name =
                portName != nullptr ? TrimBlanks(std::u16string(portName, SysStringLen(portName))) : std::u16string();
            if (!name.empty()) {
                const size_t n = std::min(name.size(), std::size(r.portName) - 1);
                std::fill(std::begin(r.portName), std::end(r.portName), u'\0');
                std::copy_n(name.data(), n, r.portName);
                RememberCreatedPort(r.portName);
            }
            SysFreeString(monitorText);
            SysFreeString(queueText);
            SysFreeString(optionsText);
            SysFreeString(portName);
            *vector = work;
        }
    }
    return 1;
}

// True at the first chosen record whose port name is empty.
bool CPrinterSearchPage::ChosenWithoutPort() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return false;
    for (auto* vector : {&ui->DiscoveredPrinters(), &ui->DiscoveredPrinters6()})
        for (const DiscoveredPrinterRecord& r : *vector)
            if (r.chosen == 1 && FieldText(r.portName, std::size(r.portName)).empty()) return true;
    return false;
}

// True for a chosen record with no port, or with a port missing, ignoring case, from the created
// names; false with no controller.
bool CPrinterSearchPage::NeedsPortCreation() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return false;
    const auto& made = ui->CreatedPortNames();
    for (auto* vector : {&ui->DiscoveredPrinters(), &ui->DiscoveredPrinters6()})
        for (const DiscoveredPrinterRecord& r : *vector) {
            if (r.chosen != 1) continue;
            const std::u16string port = FieldText(r.portName, std::size(r.portName));
            if (port.empty() ||
                std::none_of(made.begin(), made.end(), [&](const std::u16string& m) { return host::EqualNoCase(m, port); }))
                return true;
        }
    return false;
}

void CPrinterSearchPage::RememberCreatedPort(LPCWSTR portName) {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr || portName == nullptr) return;
    auto& made = ui->CreatedPortNames();
    // Each name is kept once, compared without case.
    if (std::none_of(made.begin(), made.end(), [&](const std::u16string& m) { return host::EqualNoCase(m, portName); }))
        made.emplace_back(portName);
}

void CPrinterSearchPage::MakeBstr(LPCWSTR text, BSTR* out) {
    if (text == nullptr || out == nullptr) return;
    // The length is counted up to the terminator; on null input or a failed allocation `out` is
    // left untouched.
    if (BSTR copy = SysAllocStringLen(text, static_cast<UINT>(std::u16string_view(text).size()))) *out = copy;
}

INT CPrinterSearchPage::IsPortForAddress(LPCWSTR port, LPCWSTR address) {
    if (port == nullptr || address == nullptr) return 0;
    const bool win9x = Services().GetVersion9x() != 0;
    // The port's key lies under the LPR monitor on 9x and under the Standard TCP/IP monitor
    // otherwise; a key longer than 780 characters is refused.
    const std::u16string key =
        host::FormatW(u"%s%s%s", u"System\\CurrentControlSet\\Control\\Print\\Monitors\\",
                      win9x ? u"Ordal LPR Port\\Ports\\" : u"Standard TCP/IP Port\\Ports\\", port);
    if (key.size() > 780) return 0;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
    auto read = [&](LPCWSTR name, std::u16string& out) {
        WCHAR buffer[260] = {};
        // The size leaves room for one character in the zeroed buffer, so a value read back is
        // always terminated.
        DWORD size = sizeof buffer - sizeof(WCHAR);
        DWORD type = 0;
        if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
            return false;
        out = FieldText(buffer, std::size(buffer));
        return true;
    };
    std::u16string text;
    bool ok = read(win9x ? u"Server Name" : u"IPAddress", text);
    // On NT a missing or empty IPAddress falls back to HostName.
    if ((!ok || text.empty()) && !win9x) ok = read(u"HostName", text);
    RegCloseKey(handle);
    return ok && SameAddress(text, address) ? 1 : 0;
}

// Returns 1 when the number of chosen rows differs from the install ports, or when any chosen
// row's address (column 2, cut to 259 characters) has no port pointing at it; order does not
// matter, so two rows each matched by some port give 0.
INT CPrinterSearchPage::IsSelectionChanged() {
    const int n = m_selectedList.GetItemCount();
    const std::vector<std::u16string> ports = Services().GetInstallPortNames();
    if (n != static_cast<int>(ports.size())) return 1;
    for (int i = 0; i < n; ++i) {
        std::u16string address = m_selectedList.GetItemText(i, 2);
        if (address.size() > 259) address.resize(259);
        bool found = false;
        for (const std::u16string& port : ports)
            if (IsPortForAddress(port.c_str(), address.c_str()) == 1) {
                found = true;
                break;
            }
        if (!found) return 1;
    }
    return 0;
}

void CPrinterSearchPage::SetDefaultEntry() {
    CUiControllerEx* ui = Ui();
    // The install list is rebuilt only when the selection changed; otherwise the records and
    // DEFAULTINDEX stay as they were.
    if (ui != nullptr && IsSelectionChanged() != 0) {
        Services().ClearInstallList();
        SetProp(u"DEFAULTINDEX", u"-1");
        for (auto* vector : {&ui->DiscoveredPrinters(), &ui->DiscoveredPrinters6()})
            for (const DiscoveredPrinterRecord& r : *vector) {
                if (r.chosen != 1) continue;
                std::u16string name = FieldOf(r, kFieldDeviceName);
                // The name falls back from the device name to the device type, then to the model,
                // and is made unique before the record is added with the record's port.
                if (name.empty()) name = FieldOf(r, kFieldDeviceType);
                const std::u16string model = FieldOf(r, kFieldModelName);
                if (name.empty()) name = model;
                const std::u16string printer = Services().MakeUniquePrinterNameB(name.c_str());
                Services().AddInstallRecord(model.c_str(), printer.c_str(),
                                            FieldText(r.portName, std::size(r.portName)).c_str());
            }
        const int count = static_cast<int>(Services().GetInstallDriverNames().size());
        // The count is stored as text, with "0" when there are no drivers.
        SetProp(u"InstallPrinterCount", count < 1 ? u"0" : host::FormatW(u"%d", count).c_str());
        if (PropIs(u"PDL_TYPE", u"MERA4")) MatchModelName();
    }
    // PortSelectCount is reset on every Next, whether or not the list was rebuilt.
    SetProp(u"PortSelectCount", u"0");
}

void CPrinterSearchPage::MatchModelName() {
    CUiControllerEx* ui = Ui();
    if (ui == nullptr) return;
    const std::vector<std::u16string> drivers = Services().GetInstallDriverNames();
    const std::vector<std::u16string> ports = Services().GetInstallPortNames();
    // Pairs drivers and ports by index, up to the shorter list; a new driver name is stored only
    // when the answer is non-empty and different.
    for (size_t w = 0; w < drivers.size() && w < ports.size(); ++w) {
        // The printer's IPv4 address from its port name: from the first digit
        // up to the first letter or one of "-:@_".
        std::u16string key = ports[w];
        const size_t digit = key.find_first_of(u"0123456789");
        if (digit != std::u16string::npos) key.erase(0, digit);
        const size_t stop = std::find_if(key.begin(), key.end(),
                                         [](char16_t c) {
                                             return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' ||
                                                    c == u':' || c == u'@' || c == u'_';
                                         }) -
                            key.begin();
        key.resize(stop);
        std::u16string address;
        // Only the IPv4 vector is searched, comparing the address text exactly.
        for (const DiscoveredPrinterRecord& r : ui->DiscoveredPrinters())
            if (FieldOf(r, kFieldAddress) == key) {
                address = key;
                break;
            }
        // A printer without an IPv4 record keeps its driver: no address to ask.
        const std::u16string driver =
            address.empty() ? drivers[w] : Services().SelectBoardDriverModel(drivers[w].c_str(), address.c_str());
        if (!driver.empty() && driver != drivers[w]) Services().SetInstallDriverName(static_cast<INT>(w), driver.c_str());
    }
}

// ---- the product class --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPrinterSearchPageEx, CWizardPage)
    ON_BN_CLICKED(IDC_SEARCH_NEXT, &CPrinterSearchPageEx::OnNext)
    ON_BN_CLICKED(IDC_SEARCH_BACK, &CPrinterSearchPageEx::OnBack)
    ON_BN_CLICKED(IDC_SEARCH_ADD, &CPrinterSearchPageEx::OnAdd)
    ON_BN_CLICKED(IDC_SEARCH_REMOVE, &CPrinterSearchPageEx::OnRemove)
    ON_BN_CLICKED(IDC_SEARCH_SELECT_ALL, &CPrinterSearchPageEx::OnSelectAll)
    ON_BN_CLICKED(IDC_SEARCH_RUN, &CPrinterSearchPageEx::OnSearch)
    ON_NOTIFY(NM_DBLCLK, IDC_SEARCH_IPV4_LIST, &CPrinterSearchPageEx::OnDblClkIpv4List)
    ON_NOTIFY(NM_DBLCLK, IDC_SEARCH_IPV6_LIST, &CPrinterSearchPageEx::OnDblClkIpv6List)
    ON_NOTIFY(NM_DBLCLK, IDC_SEARCH_SELECTED_LIST, &CPrinterSearchPageEx::OnDblClkSelectedList)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_SEARCH_IPV4_LIST, &CPrinterSearchPageEx::OnColumnClickIpv4List)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_SEARCH_IPV6_LIST, &CPrinterSearchPageEx::OnColumnClickIpv6List)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_SEARCH_SELECTED_LIST, &CPrinterSearchPageEx::OnColumnClickSelectedList)
    ON_NOTIFY(TCN_SELCHANGE, IDC_SEARCH_TABS, &CPrinterSearchPageEx::OnTabSelChange)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPrinterSearchPageEx::CPrinterSearchPageEx(CWnd* parent) : CPrinterSearchPage(IDD_PRINTER_SEARCH_PAGE, parent) {}

void CPrinterSearchPageEx::DoDataExchange(CDataExchange* dx) {
    // Binds the page's controls to their IDs after the base class's exchange, so the handlers here
    // act on live controls.
    CPrinterSearchPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PAGE_TITLE, m_title);
    DDX_Control(dx, IDC_PAGE_SUBTITLE, m_subtitle);
    DDX_Control(dx, IDC_SEARCH_IPV4_LIST, m_ipv4List);
    DDX_Control(dx, IDC_SEARCH_IPV6_LIST, m_ipv6List);
    DDX_Control(dx, IDC_SEARCH_SELECTED_LIST, m_selectedList);
    DDX_Control(dx, IDC_SEARCH_TABS, m_tabs);
    DDX_Control(dx, IDC_SEARCH_ADD, m_add);
    DDX_Control(dx, IDC_SEARCH_REMOVE, m_remove);
    DDX_Control(dx, IDC_SEARCH_NEXT, m_next);
    DDX_Control(dx, IDC_SEARCH_SPARE, m_spare);
    DDX_Control(dx, IDC_SEARCH_SETPP, m_setpp);
}
