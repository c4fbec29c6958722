// Interim: the UI controller as the application creates and releases it. The
// wizard library replaces this file.
#pragma once

#include "host/base/types.h"

class CUiController {
public:
    CUiController() = default;
    virtual ~CUiController() = default;
    // The process of the readme viewer, kept until shut-down closes it.
    HANDLE GetReadmeProcess() const { return readmeProcess_; }
    void SetReadmeProcess(HANDLE process) { readmeProcess_ = process; }

private:
    HANDLE readmeProcess_ = nullptr;
};
class CUiControllerEx : public CUiController {};
