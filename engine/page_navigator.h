// The page navigator: drives one run of the installer (trace log, spooler,
// common installer library, shared printer list, then the wizard pages and the
// install sequence, or the install sequence alone in a silent run) and keeps the
// wizard's navigation state.
//
// The order of the virtual operations is kept as it stands.
#pragma once

#include <vector>

#include "host/base/types.h"

// Page ids of the wizard.
enum WizardPage : INT {
    PageWelcome = 1001,
    PageLicense = 1002,
    PageInstallationType = 1003,
    PagePclDriverSelect = 1004,
    PageDriverSelect = 1005,
    PagePrinterSelect = 1006,
    PagePrinterSearch = 1007,
    PagePrinterSetting = 1008,
    PageReadyToInstall = 1009,
    PageProgress = 1010,
    PageComplete = 1011,
    PageInterrupted = 1012,
};

// Types of RunPages.
enum PageRunType : INT { PagesWalk = 1, PagesComplete = 3, PagesInterrupted = 4 };

// The closing lines of the trace log.
inline constexpr const WCHAR* kRunSucceededLine = u"Setup completed successfully.";
inline constexpr const WCHAR* kRunFailedLine = u"Setup ended with a failure.";
// The closing line of a run that got through and installed its printers, but
// not a companion product it was to set up (a run that was to set up only that
// product ends with the failure line).
inline constexpr const WCHAR* kRunCompanionFailedLine =
    u"Setup completed, but a companion product could not be set up.";
// The closing line of a run that got through, but whose finish could not
// start again a service the run had stopped (the line before names it).
inline constexpr const WCHAR* kRunServiceNotRestartedLine =
    u"Setup completed, but a service it stopped could not be started again.";
// The closing line of a run that got through, but whose network discovery was
// stopped before it had asked every printer that answered it (the line before
// names them).
inline constexpr const WCHAR* kRunPrintersNotAskedLine =
    u"Setup completed, but the network discovery was stopped before it had asked every printer.";
// The closing line of a wizard the person cancelled.
inline constexpr const WCHAR* kRunCancelledLine = u"Setup was cancelled.";
// The closing line of a run that got through but could not delete its
// restore data: the files and the system's reasons follow.
inline constexpr const WCHAR* kRunDataLeftLine = u"Setup completed, but restore data of the run are left: %s";
// The line before the closing line of a wizard whose display went away: its
// windows then ended as nobody's answers (Cancel, No) end them.
inline constexpr const WCHAR* kRunDisplayLostLine =
    u"The display of Setup's windows was lost: the windows still open ended without a person's answer.";
// What follows the success line when restore data of the run could not be saved.
inline constexpr const WCHAR* kRunNotResumableReason =
    u"The restore data could not be saved, so the run could not have been resumed had it been cut off.";

class CPageNavigator {
public:
    CPageNavigator();
    virtual ~CPageNavigator();

    // One run; its status goes to the start-up's message table.
    virtual DWORD RunWizard();
    // The states of the welcome and licence pages (1 once their Next action ran);
    // other pages have none.
    virtual void SetPageState(INT pageId, INT value);
    virtual INT GetPageState(INT pageId);
    virtual void SetStartPage(INT pageId);
    virtual INT GetStartPage();
    // The next page that a page rule chose (0: none).
    virtual void GoToPage(INT pageId);
    virtual INT GetNextPageId();
    // The history of pages left with Next; PopPage gives 0 when it is empty.
    virtual void PushPage(INT pageId);
    virtual INT PopPage();
    // 1 the wizard pages, 3 the completion page, 4 the interruption page.
    virtual DWORD RunPages(INT type);
    virtual DWORD RunInstallSequence();

protected:
    std::vector<INT> history_;
    INT welcomeState_ = 0;
    INT licenseState_ = 0;
    INT startPage_ = 0;
    INT nextPage_ = 0;
};

class CPageNavigatorEx : public CPageNavigator {};
