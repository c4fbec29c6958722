// The wizard's page loop: walks the pages up to the install step, shows the
// completion or the interruption page. Built on the stack by the page navigator.
#pragma once

#include "host/base/types.h"

class CWizardPageRunner {
public:
    CWizardPageRunner() = default;
    virtual ~CWizardPageRunner() = default;

    // 1 WalkPages, 3 Finish, 4 Interrupt; any other type gives 0.
    virtual DWORD Dispatch(INT type);
    // 0 when the walk reached the install step; 0x11111111 when it ended without.
    virtual DWORD WalkPages();
    virtual DWORD Finish();
    virtual DWORD Interrupt();
};

class CWizardPageRunnerEx : public CWizardPageRunner {
public:
    CWizardPageRunnerEx() = default;
    ~CWizardPageRunnerEx() override = default;
};
