/*
 * Implements the settings page's two dialogs. The port list dialog fills a list box with the
 * spooler's port monitors plus a network printer entry; choosing a monitor runs its add-port
 * window and finds the new port by comparing the sorted port list before and after. The additional
 * drivers dialog reads the current list-0 record and the ADDITIONALS property, narrows them to one
 * row of the static environment table and shows that row's texts. On OK it writes the bits of the
 * selected positions back into the record's Additionals mask, mapping list index i to row position
 * i.
 */
#include "wizard/port_dialogs.h"

#include <algorithm>
#include <cstdlib>

#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/text.h"
#include "host/fs/profile.h"
#include "host/spooler/winspool.h"
#include "records/printer_object_list.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

constexpr size_t kPortNameMax = 519;
// The largest buffer GetPrivateProfileSectionW is given, in WCHARs; a longer section comes back
// cut short.
constexpr DWORD kSectionChars = 32767;
// At most this many list selections are read back in OnOK; any further ones are ignored.
constexpr int kMaxSelections = 8;

// The list-0 record the settings page works on (PortSelectCount, from 1), or null.
PrinterListRecord* CurrentRecord() {
    // PortSelectCount is 1-based: a value of 2 picks install record 1, while 0, a negative value
    // or one above GetInstallCount gives null.
    const INT number = PropInt(u"PortSelectCount");
    CPrinterObjectListEx* list = Services().GetPrinterObjectList();
    if (number < 1 || list == nullptr || number > list->GetInstallCount()) return nullptr;
    return list->GetInstallRecord(number - 1);
}

std::vector<EnvironmentRow> BuildEnvironmentTable() {
    std::vector<EnvironmentRow> rows;
    // Every mask from 1 to 63 is tried in ascending order, so rows come out sorted by mask. For
    // example, mask 13 (1|4|8) gets texts 219, 220 and 221 and bits 1, 4 and 8 in positions 0 to
    // 2, with position 3 left 0.
    for (INT mask = 1; mask <= 63; ++mask) {
        if (mask & 2) continue;  // no environment has bit 2
        // Skips masks 56 to 63, the only ones in range with 8, 16 and 32 all set.
        if ((mask & 56) == 56) continue;
        EnvironmentRow row;
        row.mask = mask;
        size_t at = 0;
        // Sections are visited in kEnvironmentSections order, bit 1 first, so a row's positions
        // are in ascending bit order.
        for (const EnvironmentSection& e : kEnvironmentSections) {
            if (!(mask & e.bit)) continue;
            if (at == row.texts.size()) {
                at = row.texts.size() + 1;
                break;
            }
            row.texts[at] = e.text;
            row.bits[at] = e.bit;
            ++at;
        }
        if (at > row.texts.size()) continue;  // five bits: no row
        rows.push_back(row);
    }
    // The trailing row keeps mask -1 and all-zero texts; FindEnvironmentRow never returns it
    // because it rejects a mask of -1.
    rows.push_back(EnvironmentRow{});
    return rows;
}

}  // namespace

namespace wizard {

// Both lists are sorted, so the first index where they differ holds the inserted name: before {A,
// C} and after {A, B, C} differ at 1 and give B; before {A, B} and after {A, B, C} never differ
// and give after[2], C.
std::u16string FindAddedPort(const std::vector<std::u16string>& before, const std::vector<std::u16string>& after) {
    if (after.size() <= before.size()) return {};
    for (size_t i = 0; i < before.size(); ++i)
        if (!host::EqualNoCase(before[i], after[i])) return after[i];
    return after[before.size()];
}

const std::vector<EnvironmentRow>& EnvironmentTable() {
    // Built once, on the first call, and kept for the program's life, so row pointers and indices
    // into it stay valid across dialogs.
    static const std::vector<EnvironmentRow> table = BuildEnvironmentTable();
    return table;
}

const EnvironmentRow* FindEnvironmentRow(INT mask) {
    // Linear scan where the first row with a matching mask wins.
    for (const EnvironmentRow& row : EnvironmentTable())
        if (row.mask == mask && mask != -1) return &row;
    return nullptr;
}

}  // namespace wizard

// ---- the port list -----------------------------------------------------------------------------

CPortListDialog::CPortListDialog(UINT templateId, CWnd* parent) : CWizardDialog(templateId, parent) {}

BOOL CPortListDialog::OnInitDialog() {
    CWizardDialog::OnInitDialog();
    if (m_windowTitle != nullptr) SetWindowText(m_windowTitle);
    FillMonitorList();
    // The network printer entry goes after all monitors, and is left out when
    // IsNoRegistDriverStore returns 1.
    if (Services().IsNoRegistDriverStore() != 1) m_list.AddString(LoadText(IDS_NETWORK_PRINTER_ENTRY).c_str());
    // Selects the first entry so OnOK has a current item whenever the list is not empty.
    if (m_list.GetCount() > 0) m_list.SetCurSel(0);
    return TRUE;
}

void CPortListDialog::FillMonitorList() {
    DWORD needed = 0, returned = 0;
    // The first call only learns the byte count; with needed 0 there is nothing to list.
    EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return;
    std::vector<BYTE> block(needed);
    if (!EnumMonitorsW(nullptr, 1, block.data(), needed, &needed, &returned)) return;
    // Level 1 yields MONITOR_INFO_1W entries whose name strings live inside the same block, so the
    // block must outlive the loop.
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1W*>(block.data());
    for (DWORD i = 0; i < returned; ++i)
        if (monitors[i].pName != nullptr) m_list.AddString(monitors[i].pName);
}

INT CPortListDialog::AddPortForMonitor(HWND window, LPCWSTR monitor, std::u16string& portName) {
    CWizardServices& services = Services();
    std::vector<std::u16string> before, after;
    // The port list is snapshotted before the monitor's window runs so the new port can be found
    // by comparison afterwards; a failed enumeration here or below gives kPortListUnreadable.
    if (!services.EnumPortsSorted(before)) return kPortListUnreadable;
    // AddPortW takes a writable name, so the monitor name is copied into a local string; a null
    // monitor becomes an empty name.
    std::u16string name = monitor != nullptr ? monitor : u"";
    if (!AddPortW(nullptr, window, name.data())) {
        const DWORD error = GetLastError();
        // No error, ERROR_INVALID_PARAMETER and ERROR_CANCELLED are treated as the user leaving
        // the window without a port (kNoPortAdded); every other error is kAddPortFailed.
        return error == 0 || error == ERROR_INVALID_PARAMETER || error == ERROR_CANCELLED ? kNoPortAdded
                                                                                            : kAddPortFailed;
    }
    if (!services.EnumPortsSorted(after)) return kPortListUnreadable;
    const std::u16string added = FindAddedPort(before, after);
    // A list that did not grow means nothing was added, even though the call succeeded.
    if (after.size() <= before.size()) return kNoPortAdded;
    // Names longer than 519 characters keep only their first 519.
    portName = added.substr(0, kPortNameMax);
    return kPortAdded;
}

void CPortListDialog::FillPortList() {
    std::vector<std::u16string> ports;
    Services().EnumPortsSorted(ports);
    for (const std::u16string& port : ports) m_list.AddString(port.c_str());
}

void CPortListDialog::OnOK() {
    const int at = m_list.GetCurSel();
    std::u16string entry;
    if (at >= 0) m_list.GetText(at, entry);
    // Any entry other than the network printer entry is taken as a monitor name.
    if (!host::EqualNoCase(entry, LoadText(IDS_NETWORK_PRINTER_ENTRY))) {
        std::u16string port;
        // kNoPortAdded and kAddPortFailed both reach the default case and leave the dialog open
        // without a message.
        switch (AddPortForMonitor(m_hWnd, entry.c_str(), port)) {
            case kPortListUnreadable: ShowMessage(kMsgPortListUnreadable); return;
            case kPortAdded:
                m_portName = port;
                EndDialog(IDOK);
                return;
            default: return;
        }
    }
    // result starts at IDCANCEL, so the dialog closes only when UiDispatchByType sets it to IDOK.
    INT result = IDCANCEL;
    Services().UiDispatchByType(1, &result);
    if (result == IDOK) EndDialog(IDOK);
}

CPortListDialogEx::CPortListDialogEx(CWnd* parent) : CPortListDialog(IDD_PORT_LIST, parent) {}

void CPortListDialogEx::DoDataExchange(CDataExchange* dx) {
    CPortListDialog::DoDataExchange(dx);
    // Attaches m_list to the IDC_MONITOR_LIST control of template IDD_PORT_LIST.
    DDX_Control(dx, IDC_MONITOR_LIST, m_list);
}

// ---- the additional drivers ------------------------------------------------------------------------

CAdditionalDriversDialog::CAdditionalDriversDialog(UINT templateId, CWnd* parent) : CWizardDialog(templateId, parent) {}

BOOL CAdditionalDriversDialog::OnInitDialog() {
    CWizardDialog::OnInitDialog();
    if (m_windowTitle != nullptr) SetWindowText(m_windowTitle);
    // For PCL, LoadDriverSections narrows the ADDITIONALS property in place; the saved value is
    // written back on both exits below, so the narrowing lasts only for this setup.
    const bool pcl = PropIs(u"PDL_TYPE", u"PCL");
    const std::u16string saved = Prop(u"ADDITIONALS");
    if (pcl) LoadDriverSections();
    PrinterListRecord* record = CurrentRecord();
    // Without a current record the list stays empty and m_row stays -1, so OnOK has no row to
    // read.
    if (record == nullptr) {
        if (pcl) SetProp(u"ADDITIONALS", saved.c_str());
        return FALSE;
    }
    CWizardServices& services = Services();
    const DWORD running = services.GetRunningEnvironmentBit();
    // The running environment's own bit is never offered: ADDITIONALS 13 with running bit 8 leaves
    // 5 (bits 1 and 4) before the services filter it further.
    DWORD mask = static_cast<DWORD>(PropInt(u"ADDITIONALS")) & ~running;
    mask = services.FilterInstallEnvironments(record->DriverName, mask);
    if (mask != 0) mask = services.GetModelEnvironmentMask(record->DriverName, mask);
    // A zero mask, or one without a table row, leaves the list empty and m_row at -1.
    if (const EnvironmentRow* row = mask != 0 ? FindEnvironmentRow(static_cast<INT>(mask)) : nullptr) {
        // Positions are added in row order, stopping at the first empty one; OnOK maps a selected
        // list index i back to row.bits[i].
        for (size_t i = 0; i < row->texts.size() && row->texts[i] != 0; ++i) {
            const int at = m_list.AddString(LoadText(row->texts[i]).c_str());
            const INT bit = row->bits[i];
            // A position is preselected only when the record already holds its bit, and the
            // running bit is excluded again.
            if (bit != 0 && (record->Additionals & bit) != 0 && static_cast<DWORD>(bit) != running)
                m_list.SetSel(at, TRUE);
        }
        // m_row is the row's index in the static table, found by pointer difference.
        m_row = static_cast<INT>(row - EnvironmentTable().data());
    }
    if (pcl) SetProp(u"ADDITIONALS", saved.c_str());
    return TRUE;
}

INT CAdditionalDriversDialog::LoadDriverSections() {
    PrinterListRecord* record = CurrentRecord();
    if (record == nullptr) return 1;
    INT mask = PropInt(u"ADDITIONALS");
    // TEMPPATH is joined directly to the file name, so it must end with a path separator.
    const std::u16string file = Prop(u"TEMPPATH") + u"InsDrv.ini";
    const DWORD running = Services().GetRunningEnvironmentBit();
    const std::u16string driver = record->DriverName;
    std::vector<WCHAR> buffer(kSectionChars);
    for (const EnvironmentSection& e : kEnvironmentSections) {
        // Which sections are checked depends on the running bit: running 4 checks only bit 1,
        // running 8 checks bits 1 and 4, any other value checks every bit but its own. Unchecked
        // bits keep their state in mask.
        const bool examined = running == 4   ? e.bit == 1
                              : running == 8 ? (e.bit == 1 || e.bit == 4)
                                             : static_cast<DWORD>(e.bit) != running;
        if (!examined) continue;
        // Cleared before each read so the scan below meets this section's terminators and not text
        // left from the previous section.
        std::fill(buffer.begin(), buffer.end(), 0);
        const DWORD read = GetPrivateProfileSectionW(e.section, buffer.data(), kSectionChars, file.c_str());
        bool named = false;
        // The section comes back as NUL-separated lines ending in an empty string; each line is
        // searched for the driver name as a substring, and the scan stops at the first hit.
        for (const WCHAR* line = buffer.data(); read > 0 && *line != 0 && !named; line += std::u16string(line).size() + 1)
            named = std::u16string(line).find(driver) != std::u16string::npos;
        // Example: running 8, ADDITIONALS 13, a Driver_98Me section naming the driver and a
        // Driver_NT40 section that does not give 13 & ~4 = 9.
        if (!named) mask &= ~e.bit;
    }
    // The narrowed mask replaces ADDITIONALS as a decimal string; every path returns 1.
    SetProp(u"ADDITIONALS", host::FormatW(u"%d", mask).c_str());
    return 1;
}

void CAdditionalDriversDialog::OnOK() {
    // PortSelectCount below 1, or no record for it, leaves the dialog open with the record
    // unchanged.
    if (PropInt(u"PortSelectCount") < 1) return;
    PrinterListRecord* record = CurrentRecord();
    if (record == nullptr) return;
    // Cleared first, so a missing row or an empty selection stores 0.
    record->Additionals = 0;
    const auto& table = EnvironmentTable();
    if (m_row >= 0 && m_row < static_cast<INT>(table.size())) {
        const EnvironmentRow& row = table[static_cast<size_t>(m_row)];
        int selected[kMaxSelections] = {};
        // Selected indices outside row.bits are ignored, and empty positions carry bit 0 and add
        // nothing. With the row for mask 13 and positions 0 and 2 selected, Additionals becomes
        // 1|8 = 9.
        const int count = m_list.GetSelItems(kMaxSelections, selected);
        for (int i = 0; i < count; ++i)
            if (selected[i] >= 0 && selected[i] < static_cast<int>(row.bits.size())) record->Additionals |= row.bits[static_cast<size_t>(selected[i])];
    }
    EndDialog(IDOK);
}

CAdditionalDriversDialogEx::CAdditionalDriversDialogEx(CWnd* parent)
    : CAdditionalDriversDialog(IDD_ADDITIONAL_DRIVERS, parent) {}

void CAdditionalDriversDialogEx::DoDataExchange(CDataExchange* dx) {
    CAdditionalDriversDialog::DoDataExchange(dx);
    // Attaches the OK button and the environment list to their controls of IDD_ADDITIONAL_DRIVERS.
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDC_ENVIRONMENT_LIST, m_list);
}
