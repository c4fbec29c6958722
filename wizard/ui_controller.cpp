#include "wizard/ui_controller.h"

// Until the pages are in, a page ends the wizard (next page 0) and a dialog ends
// without a choice.
DWORD CUiController::ShowPage(INT* pageId) {
    if (pageId != nullptr) *pageId = 0;
    return 0;
}

DWORD CUiController::ShowDialogByType(INT, INT*) { return 0; }

void* CUiController::BeginModelessDialog(INT) { return nullptr; }

DWORD CUiController::EndModelessDialog(INT, void*) { return 0; }
