// Interim: the install-engine classes that the application creates, with only
// what the start-up calls of them. The engine library replaces this file.
#pragma once

#include "host/base/types.h"

class CPageNavigator {
public:
    CPageNavigator() = default;
    virtual ~CPageNavigator() = default;
    // Drives one run: the wizard pages, or the install sequence in a silent run.
    // Until the engine is in, a run installs nothing and succeeds.
    virtual DWORD RunWizard();
};
class CPageNavigatorEx : public CPageNavigator {};

class CCustomActions {
public:
    CCustomActions() = default;
    virtual ~CCustomActions() = default;
    // Creates the installer-operations proxy, the printer utility and the
    // common-library wrapper.
    virtual DWORD Init() { return 0; }
    virtual DWORD Term() { return 0; }
};
class CCustomActionsEx : public CCustomActions {};
