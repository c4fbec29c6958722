// The wizard's button actions: every button that does more than close a window
// runs one named action. An action logs its start, runs a chain of engine and
// printer-utility operations, sets properties and, for a Next-type button,
// calls OnPageEnter with its own page id, whose page rule stores the next page
// in the navigator. A failing step stores next page 0 instead, which ends the
// walk. The object has no state; it is built on the stack of the caller.
//
// Results: 0 success; 0x8001xxxx / 0x8002xxxx failure; 0x0101xxxx / 0x0102xxxx
// a message was shown and the page stays open (bit 0x01000000).
#pragma once

#include "host/base/types.h"

class CWizardButtonActions {
public:
    CWizardButtonActions() = default;
    virtual ~CWizardButtonActions() = default;

    virtual DWORD BtnCancel();
    virtual DWORD BtnInstallWelcomeNext();
    virtual DWORD BtnInstallWelcomeReadme();
    virtual DWORD BtnInstallWelcomeDebug();
    virtual DWORD BtnInstallWelcomeDebugDialog();
    virtual DWORD BtnLicenseAgreementNext();
    virtual DWORD BtnInstallationSelectNext();
    virtual DWORD BtnPCLDriverSelectNext();
    virtual DWORD BtnDriverSelectNext();
    virtual DWORD BtnPrinterSelectNext();
    virtual DWORD BtnPrinterSelectDirectNext();
    virtual DWORD BtnPrinterSettingNext();
    virtual DWORD BtnPrinterSettingBack();
    // `endCode` receives the port-list dialog's end code (may be null).
    virtual DWORD BtnPrinterSettingAddPort(INT* endCode);
    virtual DWORD BtnPrinterSettingAdditional();
    virtual DWORD BtnRedyToInstallStart();
    virtual DWORD BtnRedyToInstallBack();
    virtual DWORD BtnInstallCompleteExit();
    virtual DWORD BtnSetupInterruptedExit();

    // Pages 1001-1009 run their rule (result 0); other ids choose nothing.
    virtual DWORD OnPageEnter(INT pageId);

    virtual DWORD RuleWelcome();
    virtual DWORD RuleLicense();
    virtual DWORD RuleInstallationSelect();
    virtual DWORD RulePclDriverSelect();
    virtual DWORD RuleDriverSelect();
    virtual DWORD RulePrinterSelect();
    virtual DWORD RulePrinterSearch();
    virtual DWORD RulePrinterSetting();
    virtual DWORD RuleReadyToInstall();

protected:
    // Asks the firewall question; 0 when YESNO is "Yes" afterwards, else
    // 0x01020100 (the page stays open).
    DWORD AskFirewall();
};

class CWizardButtonActionsEx : public CWizardButtonActions {
public:
    CWizardButtonActionsEx() = default;
    ~CWizardButtonActionsEx() override = default;

    DWORD BtnLicenseAgreementNext() override;
    DWORD BtnInstallationSelectNext() override;
    DWORD BtnDriverSelectNext() override;
    DWORD RuleInstallationSelect() override;
    DWORD RuleDriverSelect() override;
};
