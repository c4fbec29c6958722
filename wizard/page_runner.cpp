#include "wizard/page_runner.h"

#include <new>

#include "core/status.h"
#include "host/ui/afxwin.h"
#include "wizard/button_actions.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// The DCMP_RBT codes that decide the restart when the completion page is hidden.
constexpr const WCHAR* kRebootYesCode = u"Y";
constexpr const WCHAR* kRebootNoCode = u"N";

DWORD ShowPage(INT* pageId) { return Services().UiShowPage(pageId); }

DWORD Walk() {
    CWizardServices& services = Services();
    // The preparation group is run through the services (it lives in the engine).
    DWORD result = services.RunStep(WizardStep::StartupChecks, 0);
    if (IsFailure(result)) return result;
    CWizardButtonActionsEx actions;

    bool resume = services.IsResumeRequested() != 0;
    INT page = kPageWelcome;
    if (resume) page = kPageReadyToInstall;
    else if (PropIs(u"DWEL", u"OFF")) page = PropIs(u"DAGR", u"OFF") ? kPageInstallationSelect : kPageLicense;

    for (;;) {
        if (!resume) {
            // The Next actions of hidden pages run in their place.
            if (page > kPageWelcome && result == 0 && services.GetPageState(kPageWelcome) == 0) {
                result = actions.BtnInstallWelcomeNext();
                page = services.GetNextPageId();
            }
            if (page > kPageLicense && result == 0 && services.GetPageState(kPageLicense) == 0) {
                result = actions.BtnLicenseAgreementNext();
                page = services.GetNextPageId();
            }
        }
        if (services.GetFirstPageId() == 0) services.SetFirstPageId(page);
        if (page >= kPageWelcome && page <= kPageReadyToInstall) {
            result = ShowPage(&page);
            resume = services.IsResumeRequested() != 0;
            continue;
        }
        if (page == kPageInstall) return result;
        return kWalkEnded;
    }
}

}  // namespace

DWORD CWizardPageRunner::Dispatch(INT type) {
    switch (type) {
        case kRunWalk: return WalkPages();
        case kRunFinish: return Finish();
        case kRunInterrupt: return Interrupt();
        default: return 0;
    }
}

DWORD CWizardPageRunner::WalkPages() {
    try {
        return Walk();
    } catch (CMemoryException* e) {
        e->Delete();
        return Fail(ErrOutOfMemory);
    } catch (const std::bad_alloc&) {
        return Fail(ErrOutOfMemory);
    }
}

DWORD CWizardPageRunner::Finish() {
    CWizardServices& services = Services();
    services.RunStep(WizardStep::RunRebootControl, 0);
    CWizardButtonActionsEx actions;
    if (PropIs(u"DCMP", u"OFF")) {
        if (PropIs(u"DCMP_RBT", kRebootYesCode)) SetProp(u"RebootYesNo", u"Yes");
        else if (PropIs(u"DCMP_RBT", kRebootNoCode)) SetProp(u"RebootYesNo", u"No");
        return actions.BtnInstallCompleteExit();
    }
    INT page = kPageInstallComplete;
    return ShowPage(&page);
}

DWORD CWizardPageRunner::Interrupt() {
    INT page = kPageSetupInterrupted;
    return ShowPage(&page);
}
