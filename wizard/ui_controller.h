// The UI controller: the one object through which the program opens any window
// of the wizard. It launches every page and modal dialog on its own stack,
// turns a page's end code into the next page id, runs the progress dialog on a
// thread of its own and feeds it, opens and closes the two cable dialogs,
// remembers where the user left the last window, and keeps the lists that the
// network search pages fill. In a silent run no window opens: progress calls for
// the progress dialog succeed without effect and its status texts go to the
// trace log.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"
#include "host/ui/afxwin.h"
#include "wizard/search_records.h"

class CProgressDialogEx;
class CUsbCableDialogEx;
class CIeee1394CableDialogEx;

class CUiController {
public:
    CUiController();
    virtual ~CUiController();
    CUiController(const CUiController&) = delete;
    CUiController& operator=(const CUiController&) = delete;

    // Shows the page whose id `pageId` holds; on return it holds the next page id.
    virtual DWORD ShowPage(INT* pageId);
    // 1 browse network printer, 2 port list, 3 additional drivers, 6 warning
    // list, 7 message table, 8 page browser; `argument` as the operation takes it.
    virtual DWORD ShowDialogByType(INT type, INT* argument);
    // 4 USB cable, 5 IEEE 1394 cable, 1010 progress dialog; the dialog, or null.
    virtual void* BeginModelessDialog(INT type);
    virtual DWORD EndModelessDialog(INT type, void* dialog);
    virtual DWORD SetProgressRange(INT type, INT range);
    // Type 1010 adds the step to the running position; 4 and 5 set the position.
    virtual DWORD SetProgressPos(INT type, INT value);
    virtual DWORD SetStatusText(INT type, LPCWSTR text);
    virtual DWORD BrowseNetworkPrinter(INT* result);
    virtual DWORD ShowPortListDialog(INT* endCode);
    virtual DWORD ShowAdditionalDriversDialog();
    virtual CUsbCableDialogEx* ShowUsbCableDialog();
    virtual DWORD CloseUsbCableDialog(CUsbCableDialogEx* dialog);
    virtual CIeee1394CableDialogEx* ShowIeee1394CableDialog();
    virtual DWORD CloseIeee1394CableDialog(CIeee1394CableDialogEx* dialog);
    virtual DWORD ShowWarningListDialog();
    virtual DWORD ShowMessageTableDialog();
    virtual DWORD ShowPageBrowser();
    // The page launchers: run the page modally and store its end code.
    virtual DWORD ShowWelcomePage(INT* endCode);
    virtual DWORD ShowLicensePage(INT* endCode);
    virtual DWORD ShowInstallationSelectPage(INT* endCode);
    virtual DWORD ShowPclDriverSelectPage(INT* endCode);
    virtual DWORD ShowDriverSelectPage(INT* endCode);
    virtual DWORD ShowPrinterSelectPage(INT* endCode);
    virtual DWORD ShowPrinterSearchPage(INT* endCode);
    virtual DWORD ShowPrinterSettingPage(INT* endCode);
    virtual DWORD ShowReadyToInstallPage(INT* endCode);
    virtual DWORD ShowInstallCompletePage(INT* endCode);
    virtual DWORD ShowSetupInterruptedPage(INT* endCode);
    virtual CProgressDialogEx* StartProgressDialog();
    virtual DWORD StopProgressDialog(CProgressDialogEx* dialog);
    virtual void SaveDialogPosition(CWnd* dialog);
    virtual void RestoreDialogPosition(CWnd* dialog);
    virtual CProgressDialogEx* GetProgressDialog();
    // The band above `child` in `window`'s client area (zeros when either is null).
    virtual void GetChildRect(CWnd* window, CWnd* child, RECT* rect);
    virtual INT GetBrowserMode();
    virtual INT SetBrowserMode(INT mode);
    virtual CWnd* GetCurrentDialog();
    virtual void SetCurrentDialog(CWnd* dialog);
    virtual void SetPosX(INT x);
    virtual void SetPosY(INT y);
    virtual INT GetPosX();
    virtual INT GetPosY();

    // The progress dialog's thread.
    static DWORD ProgressDialogThreadProc(LPVOID dialog);

    // A dialog that is being destroyed stops being the current dialog.
    void ForgetDialog(CWnd* dialog);

    INT GetCancelled() const { return cancelled_; }
    void SetCancelled(INT cancelled) { cancelled_ = cancelled; }
    const std::u16string& GetTitle() const { return title_; }
    void SetTitle(const std::u16string& title) { title_ = title; }
    // The process of the readme viewer, kept until shut-down closes it.
    HANDLE GetReadmeProcess() const { return readmeProcess_; }
    void SetReadmeProcess(HANDLE process) { readmeProcess_ = process; }
    INT GetProgressPosition() const { return progressPos_; }
    std::vector<DiscoveredPrinterRecord>& DiscoveredPrinters() { return discovered_; }
    std::vector<DiscoveredPrinterRecord>& DiscoveredPrinters6() { return discovered6_; }
    std::vector<std::u16string>& CreatedPortNames() { return textList_; }
    INT GetSelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(INT index) { selectedIndex_ = index; }

protected:
    // The common part of the two cable dialogs.
    template <class Dialog>
    Dialog* OpenCableDialog(Dialog*& member, UINT templateId, LPCWSTR aviKey, int animationId, int pictureId,
                            int progressId, INT range);
    template <class Dialog>
    DWORD CloseCableDialog(Dialog*& member, Dialog* dialog, int animationId);
    template <class Page>
    DWORD RunPage(INT* endCode);
    // The progress bar of a modeless dialog type (null when it has none open).
    CWnd* ProgressBarOf(INT type);

    std::vector<DiscoveredPrinterRecord> discovered_;
    std::vector<DiscoveredPrinterRecord> discovered6_;
    INT selectedIndex_ = 0;
    std::vector<std::u16string> textList_;
    std::u16string title_;
    HANDLE readmeProcess_ = nullptr;
    INT cancelled_ = 0;
    HANDLE progressThread_ = nullptr;
    INT browserMode_ = 0;
    CWnd* parent_ = nullptr;
    INT animationPlaying_ = 0;
    std::u16string animationFile_;
    CUsbCableDialogEx* usbDialog_ = nullptr;
    CIeee1394CableDialogEx* ieee1394Dialog_ = nullptr;
    CProgressDialogEx* progressDialog_ = nullptr;
    INT progressPos_ = 0;
    INT savedX_ = -1;
    INT savedY_ = -1;
    CWnd* currentDialog_ = nullptr;
};

class CUiControllerEx : public CUiController {
public:
    CUiControllerEx() = default;
    ~CUiControllerEx() override;

    // Page 1007: the network printer search dialog, then the spooler is started.
    DWORD ShowPrinterSearchPage(INT* endCode) override;
    virtual INT GetPageVariant();
    virtual INT SetPageVariant(INT variant);

    // Forgets the results and created ports of an earlier network search.
    void ClearSearchResults();
    std::vector<SearchResultRecord>& SearchResults() { return searchResults_; }
    std::vector<CreatedPortEntry>& CreatedPorts() { return createdPorts_; }

private:
    std::vector<SearchResultRecord> searchResults_;
    std::vector<CreatedPortEntry> createdPorts_;
    INT pageVariant_ = 0;
};
