/*
 * Runs the wizard's pages and dialogs for the installer. ShowPage maps a page id to a modal page
 * and turns its end code into the next page id through the services' page stack, recording a
 * cancel in cancelled_. Modal dialogs are chosen by a type number in ShowDialogByType. The
 * modeless cable and progress dialogs are opened and closed in pairs through BeginModelessDialog
 * and EndModelessDialog. The progress dialog runs on its own thread and must exist before a cable
 * dialog opens, since it is the cable dialogs' parent; the progress setters reach each bar through
 * ProgressBarOf.
 */
#include "wizard/ui_controller.h"

#include <new>

#include "core/status.h"
#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/fs/files.h"
#include "host/kernel/sync.h"
#include "wizard/driver_select_page.h"
#include "wizard/end_pages.h"
#include "wizard/installation_pages.h"
#include "wizard/net_search_dialog.h"
#include "wizard/page_frame.h"
#include "wizard/printer_search_page.h"
#include "wizard/printer_select_page.h"
#include "wizard/printer_setting_page.h"
#include "wizard/port_dialogs.h"
#include "wizard/warning_list_dialog.h"
#include "wizard/debug_tools.h"
#include "wizard/progress_dialog.h"
#include "wizard/wizard_ids.h"
#include "wizard/welcome_pages.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// The start waits for the progress dialog's initialisation: 51 polls, 100 ms apart.
constexpr int kReadyPolls = 51;
// The 51 polls of 100 ms bound the wait at 5100 ms, the figure that the log reports.
constexpr DWORD kReadyPollMs = 100;
// Number of characters kept of a port name from the port list dialog; also the size of the browse
// buffer.
constexpr int kPortNameBufferChars = 520;

}  // namespace

CUiController::CUiController() = default;

// Closes any modeless dialog still open, the cable dialogs before the progress dialog that is
// their parent.
CUiController::~CUiController() {
    if (usbDialog_ != nullptr) CloseUsbCableDialog(usbDialog_);
    if (ieee1394Dialog_ != nullptr) CloseIeee1394CableDialog(ieee1394Dialog_);
    if (progressDialog_ != nullptr) StopProgressDialog(progressDialog_);
    discovered_.clear();
    discovered6_.clear();
    textList_.clear();
}

// ---- pages ---------------------------------------------------------------------------------------

DWORD CUiController::ShowPage(INT* pageId) {
    // A null id fails at once. An unknown id fails while the end code stays IDCANCEL, so the run
    // is marked cancelled and ends.
    if (pageId == nullptr) return Fail(ErrInvalidParameter);
    INT endCode = IDCANCEL;
    DWORD status = 0;
    switch (*pageId) {
        case kPageWelcome: status = ShowWelcomePage(&endCode); break;
        case kPageLicense: status = ShowLicensePage(&endCode); break;
        case kPageInstallationSelect: status = ShowInstallationSelectPage(&endCode); break;
        case kPagePclDriverSelect: status = ShowPclDriverSelectPage(&endCode); break;
        case kPageDriverSelect: status = ShowDriverSelectPage(&endCode); break;
        case kPagePrinterSelect: status = ShowPrinterSelectPage(&endCode); break;
        case kPagePrinterSearch: status = ShowPrinterSearchPage(&endCode); break;
        case kPagePrinterSetting: status = ShowPrinterSettingPage(&endCode); break;
        case kPageReadyToInstall: status = ShowReadyToInstallPage(&endCode); break;
        case kPageInstallComplete: status = ShowInstallCompletePage(&endCode); break;
        case kPageSetupInterrupted: status = ShowSetupInterruptedPage(&endCode); break;
        default: status = Fail(ErrInvalidParameter); break;
    }
    CWizardServices& services = Services();
    // IDCANCEL ends the run and sets cancelled_. Next pushes the page just shown and asks the
    // services for the following id, and Back pops the previous id. Any other code, such as
    // kEndLaunchFailed, ends the run without marking a cancel.
    switch (endCode) {
        case IDCANCEL:
            *pageId = kNoPage;
            cancelled_ = 1;
            break;
        case kEndNext:
            services.PushPage(*pageId);
            *pageId = services.GetNextPageId();
            break;
        case kEndBack:
            *pageId = services.PopPage();
            break;
        default:
            *pageId = kNoPage;
            break;
    }
    return status;
}

// Builds the page on the stack with the controller's parent and runs it modally. The DoModal
// result is the page's end code, and the returned status is always 0.
template <class Page>
DWORD CUiController::RunPage(INT* endCode) {
    Page page(parent_);
    const INT_PTR code = page.DoModal();
    if (endCode != nullptr) *endCode = static_cast<INT>(code);
    return 0;
}

DWORD CUiController::ShowWelcomePage(INT* endCode) { return RunPage<CWelcomePageEx>(endCode); }
DWORD CUiController::ShowLicensePage(INT* endCode) {
    // AfxInitRichEdit2 loads the rich edit library before the license page is created.
    AfxInitRichEdit2();
    return RunPage<CLicensePageEx>(endCode);
}
DWORD CUiController::ShowInstallationSelectPage(INT* endCode) { return RunPage<CInstallationSelectPageEx>(endCode); }
DWORD CUiController::ShowPclDriverSelectPage(INT* endCode) { return RunPage<CPclDriverSelectPageEx>(endCode); }
DWORD CUiController::ShowDriverSelectPage(INT* endCode) { return RunPage<CDriverSelectPageEx>(endCode); }

DWORD CUiController::ShowPrinterSelectPage(INT* endCode) {
    const DWORD status = RunPage<CPrinterSelectPageEx>(endCode);
    // DYNLEVEL is reset to "0" after the printer select page, whatever its end code.
    SetProp(u"DYNLEVEL", u"0");
    return status;
}

// The generic launcher of page 1007: the printer-search page over the
// discovery libraries, which the cabinet puts in the work folder once a run.
DWORD CUiController::ShowPrinterSearchPage(INT* endCode) {
    // The extraction step runs before the page on each call. An MFC or allocation failure while
    // the page runs reports kEndLaunchFailed and an out-of-memory status, and the MFC exception is
    // deleted.
    Services().RunStep(WizardStep::ExtractDiscoveryCabinet, 0);
    try {
        return RunPage<CPrinterSearchPageEx>(endCode);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    if (endCode != nullptr) *endCode = kEndLaunchFailed;
    return Fail(ErrOutOfMemory);
}

DWORD CUiController::ShowPrinterSettingPage(INT* endCode) { return RunPage<CPrinterSettingPageEx>(endCode); }
DWORD CUiController::ShowReadyToInstallPage(INT* endCode) { return RunPage<CReadyToInstallPageEx>(endCode); }
DWORD CUiController::ShowInstallCompletePage(INT* endCode) { return RunPage<CInstallCompletePageEx>(endCode); }
DWORD CUiController::ShowSetupInterruptedPage(INT* endCode) { return RunPage<CSetupInterruptedPageEx>(endCode); }

// ---- modal dialogs ---------------------------------------------------------------------------------

DWORD CUiController::ShowDialogByType(INT type, INT* argument) {
    // Types 4 and 5 have no dialog here and fail like any other unknown type.
    switch (type) {
        case 1: return BrowseNetworkPrinter(argument);
        case 2: return ShowPortListDialog(argument);
        case 3: return ShowAdditionalDriversDialog();
        case 6: return ShowWarningListDialog();
        case 7: return ShowMessageTableDialog();
        case 8: return ShowPageBrowser();
        default: return Fail(ErrInvalidParameter);
    }
}

DWORD CUiController::ShowAdditionalDriversDialog() {
    CAdditionalDriversDialogEx dialog(parent_);
    dialog.DoModal();
    return 0;
}

DWORD CUiController::ShowMessageTableDialog() {
    CMessageTableDialogEx dialog(parent_);
    dialog.DoModal();
    return 0;
}

DWORD CUiController::ShowPageBrowser() {
    CPageBrowserDlgEx dialog(parent_);
    dialog.DoModal();
    return 0;
}

DWORD CUiController::ShowWarningListDialog() {
    CWarningListDialogEx dialog(parent_);
    // Cancelling the warning list cancels the whole run.
    if (dialog.DoModal() == IDCANCEL) {
        cancelled_ = 1;
        return Fail(ErrCancelled);
    }
    return 0;
}

DWORD CUiController::ShowPortListDialog(INT* endCode) {
    CPortListDialogEx dialog(parent_);
    const INT code = static_cast<INT>(dialog.DoModal());
    if (endCode != nullptr) *endCode = code;
    // On OK, the name is cut to 520 characters. An empty name, or one the services refuse as the
    // network printer port, leaves PortList unchanged.
    if (code == IDOK) {
        const std::u16string name = dialog.m_portName.substr(0, kPortNameBufferChars);
        CWizardServices& services = Services();
        if (!name.empty() && services.SelectNetworkPrinterPort(-1, name.c_str()) == 0) {
            SetProp(u"PortList", name.c_str());
            services.ApplyPrinterSharing(name.c_str());
        }
    }
    return 0;
}

// Repeats the browse until the user ends it, with any result but 1, or picks a printer that the
// services accept as a port; a refused pick opens the browse again. The last browse result is
// returned through result.
DWORD CUiController::BrowseNetworkPrinter(INT* result) {
    // The browse dialog of the installer operations shows its own prompt (text 13).
    CWizardServices& services = Services();
    INT browse = 0;
    for (;;) {
        WCHAR name[kPortNameBufferChars] = {};
        browse = services.BrowsePrinter(name);
        currentDialog_ = nullptr;
        if (browse != 1) break;
        if (services.SelectNetworkPrinterPort(-1, name) != 0) continue;
        SetProp(u"PortList", name);
        services.ApplyPrinterSharing(name);
        break;
    }
    if (result != nullptr) *result = browse;
    return 0;
}

// ---- modeless dialogs --------------------------------------------------------------------------------

void* CUiController::BeginModelessDialog(INT type) {
    switch (type) {
        case kModelessUsbCable: return ShowUsbCableDialog();
        case kModelessIeee1394Cable: return ShowIeee1394CableDialog();
        case kModelessProgress: return StartProgressDialog();
        default: return nullptr;
    }
}

DWORD CUiController::EndModelessDialog(INT type, void* dialog) {
    if (dialog == nullptr) return Fail(ErrInvalidParameter);
    switch (type) {
        case kModelessUsbCable: return CloseUsbCableDialog(static_cast<CUsbCableDialogEx*>(dialog));
        case kModelessIeee1394Cable: return CloseIeee1394CableDialog(static_cast<CIeee1394CableDialogEx*>(dialog));
        case kModelessProgress: return StopProgressDialog(static_cast<CProgressDialogEx*>(dialog));
        default: return Fail(ErrInvalidParameter);
    }
}

template <class Dialog>
Dialog* CUiController::OpenCableDialog(Dialog*& member, UINT templateId, LPCWSTR aviKey, int animationId,
                                       int pictureId, int progressId, INT range) {
    // The animation state is reset first, so CloseCableDialog acts only on what this dialog set
    // up.
    animationFile_.clear();
    animationPlaying_ = 0;
    // The cable dialogs stand over the progress dialog; without it they cannot open.
    if (progressDialog_ == nullptr) {
        g_LastInstallError = ErrOutOfMemory;
        return member;
    }
    // The dialog takes the progress dialog as its parent and is stored in member before Create, so
    // the destructor can still close it if Create fails.
    Dialog* dialog = new (std::nothrow) Dialog(progressDialog_);
    if (dialog == nullptr) {
        g_LastInstallError = ErrOutOfMemory;
        return nullptr;
    }
    member = dialog;
    if (!dialog->Create(templateId, progressDialog_)) return dialog;

    std::u16string path;
    // The prepared file is kept in animationFile_ for deletion later. It plays from the first
    // frame to the last and repeats without end. If it cannot be opened, the control is closed,
    // and the still picture is shown instead of the animation.
    if (Services().PrepareMediaFile(aviKey, path) == 0) {
        animationFile_ = path;
        if (!dialog->m_animation.Open(path.c_str())) {
            dialog->m_animation.Close();
        } else if (dialog->m_animation.Play(0, 0xFFFF, static_cast<UINT>(-1))) {
            animationPlaying_ = 1;
        }
    }
    const bool playing = animationPlaying_ != 0;
    if (CWnd* animation = dialog->GetDlgItem(animationId)) animation->ShowWindow(playing ? SW_SHOW : SW_HIDE);
    if (CWnd* picture = dialog->GetDlgItem(pictureId)) picture->ShowWindow(playing ? SW_HIDE : SW_SHOW);
    if (CWnd* bar = dialog->GetDlgItem(progressId)) bar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, range));

    // Centred on the primary screen and made topmost; for example, a 400-by-300 dialog on a
    // 1920-by-1080 screen lands at 760, 390.
    RECT rect{};
    dialog->GetWindowRect(&rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::SetWindowPos(dialog->m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
    dialog->ShowWindow(SW_SHOW);
    dialog->SetForegroundWindow();
    // Waits briefly while pumping messages, so the new window can draw before the caller goes on.
    Services().WaitWithMessagePump(100);
    return dialog;
}

template <class Dialog>
DWORD CUiController::CloseCableDialog(Dialog*& member, Dialog* dialog, int animationId) {
    if (dialog == nullptr) return Fail(ErrInvalidParameter);
    if (animationPlaying_ != 0) {
        if (CWnd* animation = dialog->GetDlgItem(animationId)) animation->SendMessage(ACM_OPENW, 0, 0);
        animationPlaying_ = 0;
    }
    dialog->DestroyWindow();
    delete dialog;
    if (member == dialog) member = nullptr;
    if (!animationFile_.empty()) {
        SetFileAttributesW(animationFile_.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        DeleteFileW(animationFile_.c_str());
        animationFile_.clear();
    }
    return 0;
}

CUsbCableDialogEx* CUiController::ShowUsbCableDialog() {
    // PCL and PS drivers get a bar range of 120; all other drivers get 60.
    const bool wide = PropIs(u"PDL_TYPE", u"PCL") || PropIs(u"PDL_TYPE", u"PS");
    return OpenCableDialog(usbDialog_, IDD_USB_CABLE, u"USBAviFilePath", IDC_USB_ANIMATION, IDC_USB_PICTURE,
                           IDC_USB_PROGRESS, wide ? 120 : 60);
}

DWORD CUiController::CloseUsbCableDialog(CUsbCableDialogEx* dialog) {
    return CloseCableDialog(usbDialog_, dialog, IDC_USB_ANIMATION);
}

CIeee1394CableDialogEx* CUiController::ShowIeee1394CableDialog() {
    return OpenCableDialog(ieee1394Dialog_, IDD_IEEE1394_CABLE, u"IEEE1394AviFilePath", IDC_1394_ANIMATION,
                           IDC_1394_PICTURE, IDC_1394_PROGRESS, 60);
}

DWORD CUiController::CloseIeee1394CableDialog(CIeee1394CableDialogEx* dialog) {
    return CloseCableDialog(ieee1394Dialog_, dialog, IDC_1394_ANIMATION);
}

// ---- the progress dialog -------------------------------------------------------------------------

DWORD CUiController::ProgressDialogThreadProc(LPVOID parameter) {
    // Runs the dialog's modal loop on this thread until the dialog is closed; the exit code is
    // always 1.
    static_cast<CProgressDialogEx*>(parameter)->DoModal();
    return 1;
}

// The dialog is stored before its thread starts, so the cable dialogs and the setters can find it.
// A failed thread start is logged, and the dialog is returned without a window. Otherwise the call
// waits up to kReadyPolls polls for the dialog to become ready and logs a dialog that never does.
CProgressDialogEx* CUiController::StartProgressDialog() {
    auto* dialog = new (std::nothrow) CProgressDialogEx(parent_);
    if (dialog == nullptr) return nullptr;
    progressDialog_ = dialog;
    progressThread_ = CreateThread(nullptr, 0, &CUiController::ProgressDialogThreadProc, dialog, 0, nullptr);
    if (progressThread_ == nullptr) {
        Log(u"The progress dialog's thread could not be started (error %u).", GetLastError());
        return dialog;
    }
    for (int poll = 0; poll < kReadyPolls && !dialog->IsReady(); ++poll) Sleep(kReadyPollMs);
    if (!dialog->IsReady()) Log(u"The progress dialog was not ready after %d ms.", kReadyPolls * kReadyPollMs);
    return dialog;
}

DWORD CUiController::StopProgressDialog(CProgressDialogEx* dialog) {
    if (dialog == nullptr) return Fail(ErrInvalidParameter);
    if (progressThread_ != nullptr) {
        // A dialog still starting has no window to close yet: wait for it to be
        // ready or for its thread to end (its template may be missing), then close it.
        while (!dialog->IsReady() && WaitForSingleObject(progressThread_, kReadyPollMs) == WAIT_TIMEOUT) {
        }
        // The close is posted, so the dialog's own thread handles it in its loop; the wait below
        // lasts until that loop and its thread have ended.
        if (dialog->m_hWnd != nullptr) {
            ::InvalidateRect(dialog->m_hWnd, nullptr, TRUE);
            ::UpdateWindow(dialog->m_hWnd);
            ::PostMessageW(dialog->m_hWnd, WM_CLOSE, 0, 0);
        }
        WaitForSingleObject(progressThread_, INFINITE);
        CloseHandle(progressThread_);
        progressThread_ = nullptr;
    }
    // When a thread existed, the object is deleted only after that thread has ended; the
    // controller then forgets it as current dialog and as progress dialog.
    if (currentDialog_ == dialog) currentDialog_ = nullptr;
    delete dialog;
    if (progressDialog_ == dialog) progressDialog_ = nullptr;
    return 0;
}

// Maps a modeless type to its dialog's bar, or to null when that dialog is not open.
CWnd* CUiController::ProgressBarOf(INT type) {
    switch (type) {
        case kModelessUsbCable: return usbDialog_ ? &usbDialog_->m_progress : nullptr;
        case kModelessIeee1394Cable: return ieee1394Dialog_ ? &ieee1394Dialog_->m_progress : nullptr;
        case kModelessProgress: return progressDialog_ ? &progressDialog_->m_progress : nullptr;
        default: return nullptr;
    }
}

// Every call resets the running position, even one that then fails. In silent mode the progress
// dialog's range is ignored. The range is cut to 16 bits; for example, 70000 becomes 4464.
DWORD CUiController::SetProgressRange(INT type, INT range) {
    progressPos_ = 0;
    if (type != kModelessUsbCable && type != kModelessIeee1394Cable && type != kModelessProgress)
        return Fail(ErrInvalidParameter);
    if (type == kModelessProgress && IsSilent()) return 0;
    CWnd* bar = ProgressBarOf(type);
    if (bar == nullptr) return Fail(ErrNotAvailable);
    if (bar->m_hWnd != nullptr) {
        bar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(range)));
        // Only the progress dialog's bar is set back to 0; the cable bars keep their position.
        if (type == kModelessProgress) bar->SendMessage(PBM_SETPOS, 0, 0);
    }
    return 0;
}

DWORD CUiController::SetProgressPos(INT type, INT value) {
    if (type != kModelessUsbCable && type != kModelessIeee1394Cable && type != kModelessProgress)
        return Fail(ErrInvalidParameter);
    if (type == kModelessProgress && IsSilent()) return 0;
    CWnd* bar = ProgressBarOf(type);
    if (bar == nullptr) return Fail(ErrNotAvailable);
    INT position = value;
    // For the progress dialog, the value is a step added to the running position; for example,
    // steps of 10 and 15 after a range call show 10, then 25. The cable bars take the value as an
    // absolute position.
    if (type == kModelessProgress) position = progressPos_ += value;
    if (bar->m_hWnd != nullptr) bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(position), 0);
    return 0;
}

DWORD CUiController::SetStatusText(INT type, LPCWSTR text) {
    if (type != kModelessProgress) return Fail(ErrInvalidParameter);
    // In silent mode the text goes to the log instead of the dialog; a null text is written as an
    // empty one.
    if (IsSilent()) {
        Log(u"%s", text != nullptr ? text : u"");
        return 0;
    }
    if (progressDialog_ == nullptr) return Fail(ErrNotAvailable);
    if (progressDialog_->m_statusText.m_hWnd != nullptr)
        progressDialog_->m_statusText.SetWindowText(text != nullptr ? text : u"");
    return 0;
}

CProgressDialogEx* CUiController::GetProgressDialog() { return progressDialog_; }

// ---- position, current dialog, flags ----------------------------------------------------------------

void CUiController::SaveDialogPosition(CWnd* dialog) {
    // Records only the top-left corner; a dialog without a window changes nothing.
    if (dialog == nullptr || dialog->m_hWnd == nullptr) return;
    RECT rect{};
    dialog->GetWindowRect(&rect);
    SetPosX(rect.left);
    SetPosY(rect.top);
}

void CUiController::RestoreDialogPosition(CWnd* dialog) {
    if (dialog == nullptr) return;
    currentDialog_ = dialog;
    // A -1 in either coordinate means no position was saved, so the dialog stays where it is.
    // Otherwise it is moved to the saved corner and shown, with its size unchanged.
    if (savedX_ != -1 && savedY_ != -1) {
        ::SetWindowPos(dialog->m_hWnd, HWND_TOP, savedX_, savedY_, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    }
}

void CUiController::ForgetDialog(CWnd* dialog) {
    if (currentDialog_ == dialog) currentDialog_ = nullptr;
}

// Leaves rect zeroed when either window is missing. Otherwise right is the window's client width,
// and bottom is the distance on screen from the client top to the child's top; a child 80 pixels
// below gives a bottom of 80.
void CUiController::GetChildRect(CWnd* window, CWnd* child, RECT* rect) {
    if (rect == nullptr) return;
    *rect = RECT{};
    if (window == nullptr || child == nullptr) return;
    RECT client{};
    window->GetClientRect(&client);
    // From the top of the window's client area to the top of the child's, on the screen.
    POINT windowTop{0, 0}, childTop{0, 0};
    ::ClientToScreen(window->m_hWnd, &windowTop);
    ::ClientToScreen(child->m_hWnd, &childTop);
    rect->right = client.right;
    rect->bottom = childTop.y - windowTop.y;
}

INT CUiController::GetBrowserMode() { return browserMode_; }
INT CUiController::SetBrowserMode(INT mode) { return browserMode_ = mode; }
CWnd* CUiController::GetCurrentDialog() { return currentDialog_; }
void CUiController::SetCurrentDialog(CWnd* dialog) { currentDialog_ = dialog; }
void CUiController::SetPosX(INT x) { savedX_ = x; }
void CUiController::SetPosY(INT y) { savedY_ = y; }
INT CUiController::GetPosX() { return savedX_; }
INT CUiController::GetPosY() { return savedY_; }

// ---- the product's controller ----------------------------------------------------------------------

CUiControllerEx::~CUiControllerEx() { ClearSearchResults(); }

// The product's search page is the network printer search dialog rather than the generic page.
// Once the dialog returns, the spooler service is started through the services. A failure while it
// runs reports kEndLaunchFailed and an out-of-memory status.
DWORD CUiControllerEx::ShowPrinterSearchPage(INT* endCode) {
    try {
        CNetPrinterSearchDlg dialog(parent_);
        const INT code = static_cast<INT>(dialog.DoModal());
        if (endCode != nullptr) *endCode = code;
        Services().NetStartService(u"SPOOLER");
    } catch (CException* e) {
        e->Delete();
        if (endCode != nullptr) *endCode = kEndLaunchFailed;
        return Fail(ErrOutOfMemory);
    } catch (const std::bad_alloc&) {
        if (endCode != nullptr) *endCode = kEndLaunchFailed;
        return Fail(ErrOutOfMemory);
    }
    return 0;
}

INT CUiControllerEx::GetPageVariant() { return pageVariant_; }
INT CUiControllerEx::SetPageVariant(INT variant) { return pageVariant_ = variant; }

// Empties both search tables; the destructor calls it as well.
void CUiControllerEx::ClearSearchResults() {
    searchResults_.clear();
    createdPorts_.clear();
}
