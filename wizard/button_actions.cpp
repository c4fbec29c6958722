/*
 * Each action body runs inside RunAction, which brackets it with a start line and an end line
 * carrying the result. Its steps go through Step to the services' RunStep. Steps run in sequence,
 * and the first non-zero status stops the chain through FailWith, so later steps and the page rule
 * are skipped. Pages are chosen only by the Rule methods, reached through OnPageEnter, which read
 * properties through the short predicates below. CWizardButtonActionsEx replaces three actions and
 * two rules; because OnPageEnter and the rules are virtual, the generic Next actions also reach
 * the product's rules.
 */
#include "wizard/button_actions.h"

#include <new>

#include "core/status.h"
#include "host/base/wstr.h"
#include "host/ui/afxwin.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_ids.h"
#include "wizard/wizard_services.h"

using namespace wizard;

namespace {

// The action frame: the start line, the steps, the end line with the result.
template <class Body>
DWORD RunAction(const WCHAR* name, Body body) {
    // The end line prints the result as eight hex digits, so 0x01020100 is logged as 01020100.
    Log(u"Action start %s.", name);
    const DWORD result = body();
    Log(u"Action ended %s. Return value %08x.", name, result);
    return result;
}

// The step's status is returned unchanged; callers treat any non-zero value as a failure, except
// where they ignore it.
DWORD Step(WizardStep step, INT argument = 0) { return Services().RunStep(step, argument); }

// A failing step: next page 0, the status is the result.
DWORD FailWith(DWORD status) {
    // Storing kNoPage here overrides any page that a rule stored earlier in the walk.
    Services().GoToPage(kNoPage);
    return status;
}

// The property conditions of the page rules.
INT IS() { return PropInt(u"INSTALLATION_SELECT"); }
// L holds only for installation type 1 with INSTALLED_LPR "1". G holds for type 0, or for type 2
// and above with OLDRZKFOUND "1"; for example, INSTALLATION_SELECT 3 with OLDRZKFOUND 1 makes G
// true and L false.
bool L() { return IS() == 1 && PropIs(u"INSTALLED_LPR", u"1"); }
bool G() { return IS() == 0 || (IS() >= 2 && PropIs(u"OLDRZKFOUND", u"1")); }
bool R() { return PropIs(u"RENAMEDRV", u"1") || PropIs(u"RZK3_BORDER", u"1"); }
bool J() { return PropIs(u"JNQ_USEMENU", u"1"); }
bool O() { return PropIs(u"OLDDRIVERFOUND", u"Yes"); }
bool ONE() { return PropIs(u"ONEDRV", u"0"); }
bool YES() { return PropIs(u"YESNO", u"Yes"); }
// SEARCHFLAG is compared without regard to case, so "on" or "On" also count as set.
bool SearchFlagOn() { return _wcsicmp(Prop(u"SEARCHFLAG").c_str(), u"ON") == 0; }
bool UsbAndIeee1394() { return PropIs(u"USBEXIST", u"1") && PropIs(u"IEEE1394EXIST", u"1"); }

// Copies one property's text into another.
void CopyProp(LPCWSTR to, LPCWSTR from) { SetProp(to, Prop(from).c_str()); }

void GoTo(INT pageId) { Services().GoToPage(pageId); }

}  // namespace

// ---- the generic actions ------------------------------------------------------------------

DWORD CWizardButtonActions::BtnCancel() {
    // Only the question step's status is returned; no page is chosen here.
    return RunAction(u"BtnCancel", [] { return Step(WizardStep::AskYesNo); });
}

DWORD CWizardButtonActions::BtnInstallWelcomeNext() {
    return RunAction(u"BtnInstallWelcomeNext", [this] {
        // The rule runs first. Then the Welcome page is marked 1 and the License page reset to 0,
        // whatever the rule returned.
        const DWORD result = OnPageEnter(kPageWelcome);
        Services().SetPageState(kPageWelcome, 1);
        Services().SetPageState(kPageLicense, 0);
        return result;
    });
}

DWORD CWizardButtonActions::BtnInstallWelcomeReadme() {
    return RunAction(u"BtnInstallWelcomeReadme", [] {
        const DWORD r = Step(WizardStep::OpenReadmeFolder);
        // On success no rule runs, so the navigator keeps the page already stored.
        return r != 0 ? FailWith(r) : 0;
    });
}

DWORD CWizardButtonActions::BtnInstallWelcomeDebug() {
    return RunAction(u"BtnInstallWelcomeDebug", [] {
        // The dialog's end code is discarded; only the dispatch status is returned, here and in
        // the next action.
        INT endCode = 0;
        return Services().UiDispatchByType(7, &endCode);
    });
}

DWORD CWizardButtonActions::BtnInstallWelcomeDebugDialog() {
    return RunAction(u"BtnInstallWelcomeDebugDialog", [] {
        INT endCode = 0;
        return Services().UiDispatchByType(8, &endCode);
    });
}

// The generic bodies of the three actions that the product replaces: the page's rule.
DWORD CWizardButtonActions::BtnLicenseAgreementNext() {
    return RunAction(u"BtnLicenseAgreementNext", [this] {
        const DWORD result = OnPageEnter(kPageLicense);
        Services().SetPageState(kPageLicense, 1);
        return result;
    });
}

DWORD CWizardButtonActions::BtnInstallationSelectNext() {
    return RunAction(u"BtnInstallationSelectNext", [this] { return OnPageEnter(kPageInstallationSelect); });
}

DWORD CWizardButtonActions::BtnDriverSelectNext() {
    return RunAction(u"BtnDriverSelectNext", [this] { return OnPageEnter(kPageDriverSelect); });
}

DWORD CWizardButtonActions::BtnPCLDriverSelectNext() {
    return RunAction(u"BtnPCLDriverSelectNext", [this] {
        DWORD r = 0;
        // The companion flags are decided only when the PCL type changed since the last save, for
        // example PCLTYPE 2 with PCLTYPESAVE 1. The copy below means a second press with the same
        // choice skips this step.
        if (PropInt(u"PCLTYPE") != PropInt(u"PCLTYPESAVE")) {
            if ((r = Step(WizardStep::DecideCompanionInstallFlags)) != 0) return FailWith(r);
        }
        CopyProp(u"PCLTYPESAVE", u"PCLTYPE");
        // This is the same test (type 2, no USB, no old RZK) that the product's
        // installation-select action uses for SetUsePrintUI1.
        if (IS() == 2 && !PropIs(u"USBEXIST", u"1") && !PropIs(u"OLDRZKFOUND", u"1")) {
            if ((r = Step(WizardStep::SetUsePrintUI1)) != 0) return FailWith(r);
        }
        return OnPageEnter(kPagePclDriverSelect);
    });
}

DWORD CWizardButtonActions::BtnPrinterSelectNext() {
    return RunAction(u"BtnPrinterSelectNext", [this] {
        const DWORD r = Step(WizardStep::UpdatePortState);
        if (r != 0) return FailWith(r);
        return OnPageEnter(kPagePrinterSelect);
    });
}

DWORD CWizardButtonActions::BtnPrinterSelectDirectNext() {
    return RunAction(u"BtnPrinterSelectDirectNext", [this] {
        // Port state is updated only when SETPP is "1", the same property RulePrinterSearch reads
        // to choose the setting page.
        if (PropIs(u"SETPP", u"1")) {
            const DWORD r = Step(WizardStep::UpdatePortState);
            if (r != 0) return FailWith(r);
        }
        return OnPageEnter(kPagePrinterSearch);
    });
}

DWORD CWizardButtonActions::BtnPrinterSettingNext() {
    return RunAction(u"BtnPrinterSettingNext", [this] {
        const DWORD r = Step(WizardStep::UpdatePortState);
        if (r != 0) return FailWith(r);
        return OnPageEnter(kPagePrinterSetting);
    });
}

DWORD CWizardButtonActions::BtnPrinterSettingBack() {
    return RunAction(u"BtnPrinterSettingBack", [] {
        // Going back only recounts the selected ports; no rule runs, so the stored page is kept.
        const DWORD r = Step(WizardStep::UpdatePortSelectCount);
        return r != 0 ? FailWith(r) : 0;
    });
}

DWORD CWizardButtonActions::BtnPrinterSettingAddPort(INT* endCode) {
    return RunAction(u"BtnPrinterSettingAddPort", [endCode] {
        INT code = 0;
        const DWORD r = Services().UiDispatchByType(2, &code);
        // The end code is copied out even when the dispatch fails, but only if the caller gave a
        // pointer.
        if (endCode != nullptr) *endCode = code;
        return r;
    });
}

DWORD CWizardButtonActions::BtnPrinterSettingAdditional() {
    return RunAction(u"BtnPrinterSettingAdditional", [] {
        INT endCode = 0;
        return Services().UiDispatchByType(3, &endCode);
    });
}

DWORD CWizardButtonActions::BtnRedyToInstallStart() {
    return RunAction(u"BtnRedyToInstallStart", [this] {
        DWORD r = 0;
        if ((r = Step(WizardStep::RenameInstalledDriver)) != 0) return FailWith(r);
        // YESNO is set to Yes after the rename. Unless a later step such as ConfirmYesNo changes
        // it, RuleReadyToInstall then goes on to the install page.
        SetProp(u"YESNO", u"Yes");
        if ((r = Step(WizardStep::CheckDriverSetExists)) != 0) return FailWith(r);
        // The catalog check runs only when IsNoRegistDriverStore answers exactly 1.
        if (Services().IsNoRegistDriverStore() == 1) {
            if ((r = Step(WizardStep::CheckCatalogInDriverSet)) != 0) return FailWith(r);
        }
        if ((r = Step(WizardStep::ConfirmYesNo)) != 0) return FailWith(r);
        return OnPageEnter(kPageReadyToInstall);
    });
}

DWORD CWizardButtonActions::BtnRedyToInstallBack() {
    return RunAction(u"BtnRedyToInstallBack", [] {
        DWORD r = 0;
        // A recount happens only when SELECTJOB is not "3" and the type is 0, or 1 with SETPP "1".
        // For example, type 1 with SETPP "0" skips the step and returns 0.
        if (!PropIs(u"SELECTJOB", u"3") && (IS() == 0 || (IS() == 1 && PropIs(u"SETPP", u"1"))))
            r = Step(WizardStep::UpdatePortSelectCount);
        return r != 0 ? FailWith(r) : 0;
    });
}

DWORD CWizardButtonActions::BtnInstallCompleteExit() {
    return RunAction(u"BtnInstallCompleteExit", [] {
        // ISFINISH is written before FinishInstall and stays set even if that step fails.
        SetProp(u"ISFINISH", u"1");
        const DWORD r = Step(WizardStep::FinishInstall);
        return r != 0 ? FailWith(r) : 0;
    });
}

DWORD CWizardButtonActions::BtnSetupInterruptedExit() {
    return RunAction(u"BtnSetupInterruptedExit", [] {
        DWORD r = 0;
        // Its answer is 1 when the setting was written back: no status.
        if (PropIs(u"PROCESS_CONIME_RUN", u"YES")) Step(WizardStep::SetConsoleImeLoading, 0);
        if ((r = Step(WizardStep::GetQuaylinkFolder)) != 0) return FailWith(r);
        if ((r = Step(WizardStep::CopyLprComponent)) != 0) return FailWith(r);
        // Unless INTEGRATEDINSTALLER is "NULL", a reboot state is written: one when the UI
        // controller reports a cancel, zero when it reports none or no controller exists.
        if (!PropIs(u"INTEGRATEDINSTALLER", u"NULL")) {
            CUiControllerEx* ui = Services().GetUiController();
            const bool cancelled = ui != nullptr && ui->GetCancelled() != 0;
            r = Step(cancelled ? WizardStep::WriteRebootStateOne : WizardStep::WriteRebootStateZero);
            if (r != 0) return FailWith(r);
        }
        if ((r = Step(WizardStep::FinishInstall)) != 0) return FailWith(r);
        // DWORD{0} keeps the lambda's deduced return type DWORD, matching the FailWith returns; a
        // plain 0 would be int and fail to compile.
        return DWORD{0};
    });
}

DWORD CWizardButtonActions::OnPageEnter(INT pageId) {
    switch (pageId) {
        case kPageWelcome: return RuleWelcome();
        case kPageLicense: return RuleLicense();
        case kPageInstallationSelect: return RuleInstallationSelect();
        case kPagePclDriverSelect: return RulePclDriverSelect();
        case kPageDriverSelect: return RuleDriverSelect();
        case kPagePrinterSelect: return RulePrinterSelect();
        case kPagePrinterSearch: return RulePrinterSearch();
        case kPagePrinterSetting: return RulePrinterSetting();
        case kPageReadyToInstall: return RuleReadyToInstall();
        default: return 0;
    }
}

DWORD CWizardButtonActions::AskFirewall() {
    // The firewall step's own status is ignored; only YESNO afterwards decides, so a failing step
    // with YESNO still "Yes" counts as success.
    Step(WizardStep::AuthorizeSetupInFirewall);
    return YES() ? 0 : StatusDeclinedEx;
}

// ---- the page rules -------------------------------------------------------------------------
// Each chooses at most one next page; when none of its lines holds, the navigator
// keeps the page the previous rule stored.

DWORD CWizardButtonActions::RuleWelcome() {
    // DAGR "OFF" skips the License page.
    GoTo(PropIs(u"DAGR", u"OFF") ? kPageInstallationSelect : kPageLicense);
    return 0;
}

DWORD CWizardButtonActions::RuleLicense() {
    const bool oldNet = PropIs(u"OLDNETPRT_EXIST", u"1");
    // The installation select page follows when DYNAMICINST is Yes, or when there is no old
    // network printer and not both USB and IEEE 1394. With both buses present: J, or O without an
    // old network printer, picks the driver page; no old driver picks setting or select by ONEDRV;
    // O with an old network printer and no J chooses nothing. An old network printer without both
    // buses also chooses nothing.
    if (PropIs(u"DYNAMICINST", u"Yes") || (!oldNet && !UsbAndIeee1394())) {
        GoTo(kPageInstallationSelect);
    } else if (UsbAndIeee1394()) {
        if (J() || (O() && !oldNet)) GoTo(kPageDriverSelect);
        else if (!O()) GoTo(ONE() ? kPagePrinterSetting : kPagePrinterSelect);
    }
    return 0;
}

DWORD CWizardButtonActions::RuleInstallationSelect() {
    // The PCL block is tried first and returns on its first match. If none of its three lines
    // holds, the general chain still runs: for example, PDL_TYPE PCL with type 0 matches none of
    // them and falls through to G.
    const bool pdlTypePcl = PropIs(u"PDL_TYPE", u"PCL");
    const bool supportPdlZero = PropIs(u"SupportPDL", u"0");
    const bool oldRzk = PropIs(u"OLDRZKFOUND", u"1");
    if (pdlTypePcl) {
        if (L() && !J() && !(R() && O()) && !(PropIs(u"PDL", u"PCL") && supportPdlZero)) {
            GoTo(kPagePrinterSearch);
            return 0;
        }
        if (L() && !supportPdlZero && (J() || (O() && R()))) {
            GoTo(kPageDriverSelect);
            return 0;
        }
        if (IS() == 2 && !PropIs(u"USBEXIST", u"1") && !oldRzk && supportPdlZero) {
            GoTo(kPagePclDriverSelect);
            return 0;
        }
    }
    // The first true line wins, so order matters: with L and PDL "PCL" the PCL driver page is
    // chosen even when J would pick the driver page.
    if (L() && PropIs(u"PDL", u"PCL")) GoTo(kPagePclDriverSelect);
    else if (L() && (J() || (O() && R()))) GoTo(kPageDriverSelect);
    else if (G() && (J() || O())) GoTo(kPageDriverSelect);
    else if (G()) GoTo(kPagePrinterSelect);
    else if (L()) GoTo(kPagePrinterSearch);
    else if (IS() >= 2 && !oldRzk && YES()) GoTo(kPageInstall);
    return 0;
}

DWORD CWizardButtonActions::RulePclDriverSelect() {
    // The else branch covers exactly SupportPDL "0" with type 2. In the first branch, R and O with
    // an old network printer and no J choose nothing, so the stored page is kept.
    if (!PropIs(u"SupportPDL", u"0") || IS() != 2) {
        if ((R() && O() && !PropIs(u"OLDNETPRT_EXIST", u"1")) || J()) GoTo(kPageDriverSelect);
        else if (R() && O()) {
        } else GoTo(kPagePrinterSearch);
    } else {
        const bool oldRzk = PropIs(u"OLDRZKFOUND", u"1");
        if (oldRzk && !O() && !ONE() && !J()) GoTo(kPagePrinterSearch);
        else if (!oldRzk && YES()) GoTo(kPageInstall);
    }
    return 0;
}

// The generic driver page rule chooses nothing; the product's rule replaces it.
DWORD CWizardButtonActions::RuleDriverSelect() { return 0; }

DWORD CWizardButtonActions::RulePrinterSelect() {
    GoTo(kPagePrinterSetting);
    return 0;
}

DWORD CWizardButtonActions::RulePrinterSearch() {
    GoTo(PropIs(u"SETPP", u"1") ? kPagePrinterSetting : kPageReadyToInstall);
    return 0;
}

DWORD CWizardButtonActions::RulePrinterSetting() {
    // For example, PortSelectCount 3 with InstallPrinterCount 2 moves to ready-to-install, while 2
    // with 2 stays on the setting page.
    const auto selected = static_cast<DWORD>(PropInt(u"PortSelectCount"));
    const auto count = static_cast<DWORD>(PropInt(u"InstallPrinterCount"));
    GoTo(selected > count ? kPageReadyToInstall : kPagePrinterSetting);
    return 0;
}

DWORD CWizardButtonActions::RuleReadyToInstall() {
    if (YES()) GoTo(kPageInstall);
    return 0;
}

// ---- the product's actions ------------------------------------------------------------------

DWORD CWizardButtonActionsEx::BtnLicenseAgreementNext() {
    return RunAction(u"BtnLicenseAgreementNext", [this] {
        DWORD result = 0;
        try {
            // The chain runs in an immediately invoked lambda, so each early return leaves only
            // the chain. The navigation and page state below run on every outcome, including out
            // of memory, caught either as an MFC CMemoryException (which must be deleted) or as
            // std::bad_alloc.
            result = []() -> DWORD {
                DWORD r = 0;
                // SEARCHFLAG is set to ON only at the end of a first pass that got that far. A
                // pass that fails earlier leaves it unset, so the next press repeats the
                // detection, both companion steps and the PRINTERTYPE copy.
                const bool firstPass = !SearchFlagOn();
                if (firstPass && (r = Step(WizardStep::DetectInstalledDrivers)) != 0) return r;
                if (Services().IsNoRegistDriverStore() == 1) {
                    const DWORD scan = Step(WizardStep::ScanWindowsInfForDrivers);
                    // The scan's status decides the action; the uninstaller's is not used.
                    if ((scan & 0x68u) == 0x68u) Step(WizardStep::InstallUninstaller, 1);
                    // Even after the uninstaller step, any non-zero scan status ends the chain as
                    // the action's result.
                    if (scan != 0) return scan;
                }
                if ((r = Step(WizardStep::FindPrintersUsingDriver)) != 0) return r;
                // Drivers on USB and IEEE 1394 are detected only when an old network printer
                // exists.
                if (PropIs(u"OLDNETPRT_EXIST", u"1") && (r = Step(WizardStep::DetectUsbIeee1394Drivers)) != 0)
                    return r;
                if (!SearchFlagOn() && (r = Step(WizardStep::RunCompanionStep, 1)) != 0) return r;
                if (!SearchFlagOn() && (r = Step(WizardStep::RunCompanionStep, 2)) != 0) return r;
                if (!PropIs(u"KELOREGISTVERSION", u"None") && PropIs(u"KELO_USE", u"1") &&
                    (r = Step(WizardStep::RegisterKeloIcf)) != 0)
                    return r;
                if (!SearchFlagOn()) {
                    CopyProp(u"PRINTERTYPE", u"INSTALLATION_SELECT");
                    SetProp(u"SEARCHFLAG", u"ON");
                }
                // The status is ignored; this runs on every pass that gets this far.
                Step(WizardStep::CheckOldDriverFound);
                if (!PropIs(u"DYNAMICINST", u"Yes") && UsbAndIeee1394() && !J() && !O() && ONE() &&
                    (r = Step(WizardStep::PreparePrinterCounts)) != 0)
                    return r;
                if (PropIs(u"ADDINSUPPORT", u"Yes")) {
                    if ((r = Step(WizardStep::ScanAddins)) != 0) return r;
                    // Without add-in support, r keeps the 0 left by the last checked step; with
                    // it, SetAddinExistFlags' status is the result.
                    r = Step(WizardStep::SetAddinExistFlags);
                }
                return r;
            }();
        } catch (CMemoryException* e) {
            e->Delete();
            result = Fail(ErrOutOfMemory);
        } catch (const std::bad_alloc&) {
            result = Fail(ErrOutOfMemory);
        }
        // The License page is marked 1 even when the chain failed.
        if (result == 0) OnPageEnter(kPageLicense);
        else Services().GoToPage(kNoPage);
        Services().SetPageState(kPageLicense, 1);
        return result;
    });
}

DWORD CWizardButtonActionsEx::BtnInstallationSelectNext() {
    return RunAction(u"BtnInstallationSelectNext", [this] {
        DWORD r = 0;
        // PRINTERTYPE holds the type saved by the previous pass or by the License action. Both
        // branches copy INSTALLATION_SELECT into it before the rule, so an unchanged choice skips
        // DecideCompanionInstallFlags next time.
        const bool typeChanged = IS() != PropInt(u"PRINTERTYPE");
        const bool oldRzk = PropIs(u"OLDRZKFOUND", u"1");
        // The PCL branch for type 2 with SupportPDL "0" has its own chain and returns; it never
        // clears search results or asks the firewall question.
        if (PropIs(u"PDL_TYPE", u"PCL") && PropIs(u"SupportPDL", u"0") && IS() == 2) {
            if (typeChanged && (r = Step(WizardStep::DecideCompanionInstallFlags)) != 0) return FailWith(r);
            // The LPR port check runs only on a 9x system or when GetVersionNt is below 500.
            if ((Services().GetVersion9x() != 0 || Services().GetVersionNt() < 500) &&
                (r = Step(WizardStep::CheckLprPort)) != 0)
                return FailWith(r);
            if (oldRzk && (r = Step(WizardStep::ReportInstallTypeMessage)) != 0) return FailWith(r);
            if (oldRzk && !J() && !O() && ONE() && (r = Step(WizardStep::PreparePrinterCounts)) != 0)
                return FailWith(r);
            CopyProp(u"PRINTERTYPE", u"INSTALLATION_SELECT");
            return OnPageEnter(kPageInstallationSelect);
        }
        if (typeChanged) {
            r = Step(WizardStep::DecideCompanionInstallFlags);
            // A search made for the other installation type no longer applies.
            if (CUiControllerEx* ui = Services().GetUiController()) ui->ClearSearchResults();
            // The failure is returned only after the results are cleared, so a failed step still
            // drops the old search.
            if (r != 0) return FailWith(r);
        }
        if (IS() >= 2 && oldRzk && (r = Step(WizardStep::ReportInstallTypeMessage)) != 0) return FailWith(r);
        // Printer counts are prepared for G without J or O and with ONEDRV "0".
        if (G() && !J() && !O() && ONE() && (r = Step(WizardStep::PreparePrinterCounts)) != 0) return FailWith(r);
        // Type 2 without USB present, or type 3 without IEEE 1394 present, and no old RZK set the
        // matching print UI flag.
        if (IS() == 2 && !PropIs(u"USBEXIST", u"1") && !oldRzk && (r = Step(WizardStep::SetUsePrintUI1)) != 0)
            return FailWith(r);
        if (IS() == 3 && !PropIs(u"IEEE1394EXIST", u"1") && !oldRzk && (r = Step(WizardStep::SetUsePrintUI2)) != 0)
            return FailWith(r);
        CopyProp(u"PRINTERTYPE", u"INSTALLATION_SELECT");
        if (IS() == 1) SetProp(u"PRINTERCHECKBOX", u"1");
        // Type 1 gets PRINTERCHECKBOX "1" first. A declined firewall question returns
        // StatusDeclinedEx through FailWith.
        if (IS() == 1 && !O() && (r = AskFirewall()) != 0) return FailWith(r);
        return OnPageEnter(kPageInstallationSelect);
    });
}

DWORD CWizardButtonActionsEx::BtnDriverSelectNext() {
    return RunAction(u"BtnDriverSelectNext", [this] {
        DWORD r = 0;
        // Both checkbox steps always run first.
        if ((r = Step(WizardStep::ApplyPrinterCheckbox)) != 0) return FailWith(r);
        if ((r = Step(WizardStep::ApplyCompanionCheckbox)) != 0) return FailWith(r);
        // Registration here needs KELOREGISTVERSION "None", the opposite of the License action,
        // which registers only when it is not "None".
        if (PropIs(u"JNQCHECKBOX", u"1") && PropIs(u"KELO_USE", u"1") && PropIs(u"KELOREGISTVERSION", u"None") &&
            (r = Step(WizardStep::RegisterKeloIcf)) != 0)
            return FailWith(r);
        if (IS() == 1 && O() && PropIs(u"SELECTJOB", u"1") && (r = AskFirewall()) != 0) return FailWith(r);
        // For example, PRINTERCHECKBOX 1, ONEDRV 0, SELECTJOB 3, type 1 and no old driver: the
        // inner test holds through type 1 without O, so counts are prepared.
        if (PropIs(u"PRINTERCHECKBOX", u"1") && ONE() && ((IS() == 1 && !O()) || !PropIs(u"SELECTJOB", u"3")) &&
            (r = Step(WizardStep::PreparePrinterCounts)) != 0)
            return FailWith(r);
        // ConfirmYesNo runs only when the printer box is off and the JNQ box is on, the one case
        // in which RuleDriverSelect then reads YESNO.
        if (!PropIs(u"PRINTERCHECKBOX", u"1") && PropIs(u"JNQCHECKBOX", u"1") &&
            (r = Step(WizardStep::ConfirmYesNo)) != 0)
            return FailWith(r);
        return OnPageEnter(kPageDriverSelect);
    });
}

DWORD CWizardButtonActionsEx::RuleInstallationSelect() {
    // With ONEDRV other than "0" the generic chain decides. With "0", only type and O matter: type
    // 0 picks driver or setting, type 1 driver or search, and type 2 and above install when YESNO
    // is Yes.
    if (!ONE()) return CWizardButtonActions::RuleInstallationSelect();
    const INT is = IS();
    if (is == 0) GoTo(O() ? kPageDriverSelect : kPagePrinterSetting);
    else if (is == 1) GoTo(O() ? kPageDriverSelect : kPagePrinterSearch);
    else if (is >= 2 && YES()) GoTo(kPageInstall);
    return 0;
}

DWORD CWizardButtonActionsEx::RuleDriverSelect() {
    // The first true branch wins. For example, printer box 1, type 1, SELECTJOB 3, ONEDRV 0 and no
    // old driver: the type 1 branch fails on s3, the ONE branch fails because the type is not 0,
    // and s3 picks ready-to-install.
    const bool s3 = PropIs(u"SELECTJOB", u"3");
    const INT is = IS();
    if (!PropIs(u"PRINTERCHECKBOX", u"1")) {
        if (PropIs(u"JNQCHECKBOX", u"1") && YES()) GoTo(kPageInstall);
    } else if (is == 0 && !s3 && !ONE()) {
        GoTo(kPagePrinterSelect);
    } else if (is == 1 && !s3) {
        GoTo(kPagePrinterSearch);
    } else if (ONE() && (!s3 || (is == 0 && !O()))) {
        GoTo(kPagePrinterSetting);
    } else if (s3) {
        GoTo(kPageReadyToInstall);
    }
    return 0;
}
