// The two dialogs of the printer settings page: the port list (template 1003)
// adds a port through a port monitor's own add-port window or picks a network
// printer through the printer browse dialog; the additional drivers dialog
// (template 1006) chooses the other Windows environments whose drivers are
// installed with a shared printer (the Additionals mask of its list-0 record).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "wizard/page_frame.h"

namespace wizard {

constexpr int IDC_MONITOR_LIST = 211;
constexpr int IDC_ENVIRONMENT_LIST = 214;
// The network printer entry of the port list.
constexpr UINT IDS_NETWORK_PRINTER_ENTRY = 1210;
// The port list could not be read.
constexpr DWORD kMsgPortListUnreadable = 11;

// AddPortForMonitor's results.
enum AddPortResult : INT { kPortListUnreadable = -1, kPortAdded = 0, kNoPortAdded = 1, kAddPortFailed = 255 };

// The new port between two sorted port lists: the entry at the first position
// where they differ (without regard to case), or the one just past the old
// list. Empty when the new list is not longer.
std::u16string FindAddedPort(const std::vector<std::u16string>& before, const std::vector<std::u16string>& after);

// One row of the environment table: a mask and its list positions.
struct EnvironmentRow {
    INT mask = -1;
    std::array<UINT, 4> texts{};  // string ids, 0 for an empty position
    std::array<INT, 4> bits{};    // the environment bit of each position
};
// The table: one row per mask of one to four of the bits 1, 4, 8, 16, 32
// without 8, 16 and 32 together, ascending, then an end row of mask -1.
const std::vector<EnvironmentRow>& EnvironmentTable();
// The row of `mask`, or null.
const EnvironmentRow* FindEnvironmentRow(INT mask);
// The environment bit and its InsDrv.ini section of a list text (219-223).
struct EnvironmentSection {
    INT bit;
    UINT text;
    const char16_t* section;
};
constexpr std::array<EnvironmentSection, 5> kEnvironmentSections{{{1, 219, u"Driver_98Me"},
                                                                  {4, 220, u"Driver_NT40"},
                                                                  {8, 221, u"Driver_2KVISTA"},
                                                                  {16, 222, u"Driver_IA64_2003"},
                                                                  {32, 223, u"Driver_x64_2003"}}};

}  // namespace wizard

class CPortListDialog : public CWizardDialog {
public:
    CPortListDialog(UINT templateId, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The installed port monitors, in the spooler's order.
    virtual void FillMonitorList();
    // Runs the monitor's add-port window over `window`; for kPortAdded the new
    // port's name (at most 519 characters) in `portName`.
    virtual INT AddPortForMonitor(HWND window, LPCWSTR monitor, std::u16string& portName);
    // The local ports, sorted, into the list (the dialog does not use it).
    virtual void FillPortList();

    // The new port (the dialog's result; empty for a network printer).
    std::u16string m_portName;
    CListBox m_list;
    // A window title to show instead of the wizard's (null: none).
    LPCWSTR m_windowTitle = nullptr;
};

class CPortListDialogEx : public CPortListDialog {
public:
    explicit CPortListDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};

class CAdditionalDriversDialog : public CWizardDialog {
public:
    CAdditionalDriversDialog(UINT templateId, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // PCL driver sets: ADDITIONALS narrowed to the environments whose
    // Driver_* section of InsDrv.ini names the current printer's driver. 1.
    virtual INT LoadDriverSections();

    CButton m_ok;
    CListBox m_list;
    LPCWSTR m_windowTitle = nullptr;
    // The environment table's row in use (-1: none).
    INT m_row = -1;
};

class CAdditionalDriversDialogEx : public CAdditionalDriversDialog {
public:
    explicit CAdditionalDriversDialogEx(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
};
