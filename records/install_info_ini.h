// The install information file kept for a later run.
#pragma once

#include "host/base/types.h"

class CInstallInfoIni {
public:
    CInstallInfoIni() = default;
    virtual ~CInstallInfoIni() = default;
};
class CInstallInfoIniEx : public CInstallInfoIni {};
