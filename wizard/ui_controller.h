// The UI controller: shows the wizard pages and the modal dialogs, runs the
// progress window of the install step and keeps the readme viewer's process.
// This holds what the start-up and the install engine call; the wizard fills in
// the pages and dialogs behind it.
#pragma once

#include "host/base/types.h"

class CUiController {
public:
    CUiController() = default;
    virtual ~CUiController() = default;

    // Shows the page whose id `pageId` holds; on return it holds the next page id.
    virtual DWORD ShowPage(INT* pageId);
    // Shows one of the modal dialogs by type; the end code comes back through `argument`.
    virtual DWORD ShowDialogByType(INT type, INT* argument);
    // Opens a modeless window (1010: the progress window of the install step) and
    // returns its dialog object, or null.
    virtual void* BeginModelessDialog(INT type);
    virtual DWORD EndModelessDialog(INT type, void* dialog);

    // The process of the readme viewer, kept until shut-down closes it.
    HANDLE GetReadmeProcess() const { return readmeProcess_; }
    void SetReadmeProcess(HANDLE process) { readmeProcess_ = process; }

private:
    HANDLE readmeProcess_ = nullptr;
};

class CUiControllerEx : public CUiController {};
