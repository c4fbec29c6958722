// Page ids, dialog end codes, dialog templates and the control ids that the
// wizard's frame uses.
#pragma once

#include "host/base/types.h"

namespace wizard {

// Page ids: the values the page navigator holds and the page rules choose.
// 0 is "no next page": the walk ends there.
enum PageId : INT {
    kNoPage = 0,
    kPageWelcome = 1001,
    kPageLicense = 1002,
    kPageInstallationSelect = 1003,
    kPagePclDriverSelect = 1004,
    kPageDriverSelect = 1005,
    kPagePrinterSelect = 1006,
    kPagePrinterSearch = 1007,
    kPagePrinterSetting = 1008,
    kPageReadyToInstall = 1009,
    kPageInstall = 1010,  // the install step: reaching it ends the walk
    kPageInstallComplete = 1011,
    kPageSetupInterrupted = 1012,
};

// Types of CWizardPageRunner::Dispatch.
enum RunType : INT { kRunWalk = 1, kRunFinish = 3, kRunInterrupt = 4 };

// Dialog end codes of a page.
constexpr INT kEndNext = 3000;
constexpr INT kEndBack = 3002;
constexpr INT kEndExit = 3009;
constexpr INT kEndLaunchFailed = 999;

// Result of a walk that did not reach the install step.
constexpr DWORD kWalkEnded = 0x11111111u;
// Bit of an action result that keeps the page open (a message was shown).
constexpr DWORD kStayOnPage = 0x01000000u;

// Control ids of the page frame. Next is IDOK and Cancel IDCANCEL in every template.
constexpr int IDC_WIZ_BACK = 3002;
constexpr int IDC_WIZ_EXIT = 3009;
constexpr int IDC_WIZ_START = 3032;
// The title and subtitle of a page.
constexpr int IDC_PAGE_TITLE = 3007, IDC_PAGE_SUBTITLE = 3008;

// Dialog templates.
enum Template : UINT {
    IDD_WELCOME = 3044,
    IDD_LICENSE = 3045,
    IDD_INSTALLATION_SELECT = 3046,
    IDD_PCL_DRIVER_SELECT = 3051,
    IDD_DRIVER_SELECT = 3037,
    IDD_PRINTER_SELECT = 3038,
    IDD_NET_PRINTER_SEARCH = 9026,
    IDD_PRINTER_SETTING = 3040,
    IDD_READY_TO_INSTALL = 3048,
    IDD_PROGRESS = 3049,
    IDD_INSTALL_COMPLETE = 3050,
    IDD_SETUP_INTERRUPTED = 3047,
    IDD_PORT_LIST = 1003,
    IDD_PRINTER_BROWSE = 1001,
    IDD_ADDITIONAL_DRIVERS = 1006,
    IDD_WARNING_LIST = 3002,
    IDD_MESSAGE_TABLE = 3003,
    IDD_PAGE_BROWSER = 3006,
    IDD_USB_CABLE = 1108,
    IDD_IEEE1394_CABLE = 3052,
    IDD_BUSY = 1028,
};

// Progress dialog controls.
constexpr int IDC_PROGRESS_BAR = 3076;
constexpr int IDC_PROGRESS_STATUS = 3077;
constexpr int IDC_PROGRESS_HEADING = 3012;
constexpr int IDC_PROGRESS_TITLE = 3007, IDC_PROGRESS_SUBTITLE = 3008;

// Cable dialog controls (USB, IEEE 1394).
constexpr int IDC_USB_ANIMATION = 1101, IDC_USB_PICTURE = 1102, IDC_USB_PROGRESS = 1107;
constexpr int IDC_1394_ANIMATION = 3007, IDC_1394_PICTURE = 3008, IDC_1394_PROGRESS = 3011;

// Modeless dialog types of BeginModelessDialog / EndModelessDialog and the
// progress calls.
enum ModelessType : INT { kModelessUsbCable = 4, kModelessIeee1394Cable = 5, kModelessProgress = 1010 };

}  // namespace wizard
