// The wizard's page loop. The page navigator builds a runner on its stack for
// each of its three calls: the walk over the pages up to the install step (1),
// the finish after a successful install sequence (3), the interruption page (4).
#pragma once

#include "host/base/types.h"

class CWizardPageRunner {
public:
    CWizardPageRunner() = default;
    virtual ~CWizardPageRunner() = default;

    // 1 WalkPages, 3 Finish, 4 Interrupt; any other type gives 0.
    virtual DWORD Dispatch(INT type);
    // 0 when the walk reached the install step with a successful last page;
    // 0x11111111 when it ended at page 0 or at an id outside 1001-1010; the
    // negative status of the start-up checks; 0x80010002 when an allocation failed.
    virtual DWORD WalkPages();
    // The reboot decision and the completion page (or its Exit action when hidden).
    virtual DWORD Finish();
    // The interruption page.
    virtual DWORD Interrupt();
};

class CWizardPageRunnerEx : public CWizardPageRunner {
public:
    CWizardPageRunnerEx() = default;
    ~CWizardPageRunnerEx() override = default;
};
