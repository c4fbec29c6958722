#include "engine/page_navigator.h"

#include "core/command_line.h"
#include "core/property_store.h"
#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/install_runner.h"
#include "host/ui/ui.h"
#include "wizard/page_runner.h"
#include "wizard/ui_controller.h"

using namespace engine;

CPageNavigator::CPageNavigator() = default;
CPageNavigator::~CPageNavigator() = default;

DWORD CPageNavigator::RunWizard() {
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return Fail(ErrNotAvailable);

    const std::u16string traceFile = GetProp(u"TraceFile");
    bool logOpened = false;
    if (!traceFile.empty()) {
        context->OpenTraceLog(traceFile.c_str());
        logOpened = true;
    }
    if (const std::u16string refused = GetProp(kRefusedWindowProperty); !refused.empty()) Log(u"%s", refused);

    CCustomActionsEx* actions = context->GetCustomActions();
    if (actions != nullptr) {
        actions->EnsureSpoolerRunning();
        // The library itself was loaded when the dispatcher started; here it
        // reads the files that an interrupted earlier run staged, so that the
        // clean-up removes them. A missing list is no failure of the run.
        const DWORD errorBefore = g_LastInstallError;
        CInsCmnLibEx* library = actions->GetInsCmnLib();
        const DWORD loaded = library ? library->LoadFileListCache() : StatusFailure(ErrLoadLibrary);
        if (ErrorNumber(loaded) == 0) actions->CleanDriverDirectories();
        else g_LastInstallError = errorBefore;
    }

    if (CPrinterObjectListEx* list = PrinterList()) {
        list->OpenPrinterObjectList();
        // A list an integrating installer keeps across runs holds what its last
        // run stopped: this run starts again only what it stops itself, or what
        // the restore data of the run it resumes say that run stopped.
        for (const auto& field : listheader::kCompanionFields)
            listheader::WriteNumber(list->GetView(), list->GetViewSize(), field.offset, 0);
    }

    DWORD result = 0;
    bool interrupted = false;  // the wizard ended at its interruption page
    if (context->GetRunMode() == 0) {
        // A cancelled or failed wizard never restarts the machine, whatever
        // the command line asked for.
        const auto interrupt = [this, &interrupted] {
            interrupted = true;
            SetProp(u"RebootYesNo", u"No");
            return RunPages(PagesInterrupted);
        };
        if (RunPages(PagesWalk) != 0) {
            result = interrupt();
        } else {
            result = RunInstallSequence() == 0 ? RunPages(PagesComplete) : interrupt();
        }
    } else {
        result = RunInstallSequence();
    }

    if (logOpened) {
        // The interruption page closes with 0 although nothing was installed:
        // its line says that the person cancelled, or that the run failed.
        CUiControllerEx* ui = context->GetUiController();
        const bool companionFailed = CompanionSetupError() != 0;
        // A display lost on the way is said before the result's own line.
        if (host::ui::DisplayLost()) Log(kRunDisplayLostLine);
        if (interrupted && result == 0 && ui != nullptr && ui->GetCancelled() != 0) Log(kRunCancelledLine);
        else if (result != 0 || interrupted || PrinterLeftOut()) Log(kRunFailedLine);
        else if (companionFailed && PropIs(u"DRIVERINSTALL", u"No")) Log(kRunFailedLine);
        else if (!RestoreDataLeft().empty()) Log(kRunDataLeftLine, RestoreDataLeft());
        else {
            const WCHAR* line = companionFailed        ? kRunCompanionFailedLine
                                : ServiceNotRestarted() ? kRunServiceNotRestartedLine
                                : PrintersNotAsked()    ? kRunPrintersNotAskedLine
                                                        : kRunSucceededLine;
            if (RestoreDataNotSaved()) Log(u"%s %s", line, kRunNotResumableReason);
            else Log(line);
        }
        context->CloseTraceLog();
    }
    return result;
}

void CPageNavigator::SetPageState(INT pageId, INT value) {
    if (pageId == PageWelcome) welcomeState_ = value;
    else if (pageId == PageLicense) licenseState_ = value;
}

INT CPageNavigator::GetPageState(INT pageId) {
    if (pageId == PageWelcome) return welcomeState_;
    if (pageId == PageLicense) return licenseState_;
    return 0;
}

void CPageNavigator::SetStartPage(INT pageId) { startPage_ = pageId; }
INT CPageNavigator::GetStartPage() { return startPage_; }
void CPageNavigator::GoToPage(INT pageId) { nextPage_ = pageId; }
INT CPageNavigator::GetNextPageId() { return nextPage_; }
void CPageNavigator::PushPage(INT pageId) { history_.push_back(pageId); }

INT CPageNavigator::PopPage() {
    if (history_.empty()) return 0;
    const INT last = history_.back();
    history_.pop_back();
    return last;
}

DWORD CPageNavigator::RunPages(INT type) {
    CWizardPageRunnerEx runner;
    return runner.Dispatch(type);
}

DWORD CPageNavigator::RunInstallSequence() {
    CInstallRunnerEx runner;
    return runner.Run();
}
