#include "wizard/page_runner.h"

DWORD CWizardPageRunner::Dispatch(INT type) {
    switch (type) {
    case 1: return WalkPages();
    case 3: return Finish();
    case 4: return Interrupt();
    default: return 0;
    }
}

// Until the pages are in, the walk ends without reaching the install step, as
// a cancel on the first page does.
DWORD CWizardPageRunner::WalkPages() { return 0x11111111u; }

DWORD CWizardPageRunner::Finish() { return 0; }

DWORD CWizardPageRunner::Interrupt() { return 0; }
