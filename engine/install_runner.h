// The install sequence: ten named steps run in a fixed order by the install
// runner, each an operation of one of five action groups and each a short
// script of custom actions. Every named step writes "Action start %s." before
// its first action and "Action ended %s. Return value %08x." after its last.
// The runner and the groups hold no data; they are built on the stack of the
// operation that uses them.
#pragma once

#include "host/base/types.h"

class CActionGroupPrepare {
public:
    CActionGroupPrepare() = default;
    virtual ~CActionGroupPrepare() = default;
    // The page loop's start-up checks before the first page of an interactive run.
    virtual DWORD StartupChecks();
    // Step 1: the start-up checks of the install sequence (in an interactive
    // run only the restore folder).
    virtual DWORD StartupChecksSilent();
    // Step 2 (silent runs): the silent settings, printers and add-ins.
    virtual DWORD ReadSettingsAndPrepare();
};
class CActionGroupPrepareEx : public CActionGroupPrepare {
public:
    DWORD StartupChecks() override;
    DWORD StartupChecksSilent() override;
};

class CActionGroupFiles {
public:
    CActionGroupFiles() = default;
    virtual ~CActionGroupFiles() = default;
    virtual DWORD ResolveSourcePaths();         // step 3
    virtual DWORD ActionNoOp();                 // step 5
    virtual DWORD SaveColorFolderAndCleanup();  // step 7
};
class CActionGroupFilesEx : public CActionGroupFiles {};

class CActionGroupInstall {
public:
    CActionGroupInstall() = default;
    virtual ~CActionGroupInstall() = default;
    virtual DWORD CheckAndCopyDriverFiles();    // step 4
    virtual DWORD InstallDriversAndPrinters();  // step 6
};
class CActionGroupInstallEx : public CActionGroupInstall {};

class CActionGroupPostInstall {
public:
    CActionGroupPostInstall() = default;
    virtual ~CActionGroupPostInstall() = default;
    virtual DWORD RegisterCompanionVersion();  // step 8
    virtual DWORD InstallUninstallerStep();    // step 9
    // 1 when setup.ini names the PCL products' own resource module.
    virtual INT IsResourceModuleMatch();

protected:
    // Step 8's registry part: writes the driver set's KELO version under the
    // KELO user key when it differs; 0, or 37 when the write fails; 0 without
    // the key or its value.
    virtual DWORD UpdateKeloUserVersion();
};
class CActionGroupPostInstallEx : public CActionGroupPostInstall {};

class CActionGroupFinish {
public:
    CActionGroupFinish() = default;
    virtual ~CActionGroupFinish() = default;
    // The completion page's reboot control.
    virtual DWORD RunRebootControl();
    // The finish after a successful sequence; 0.
    virtual DWORD FinishSilent();
    // The finish after a failed sequence; its own results are not used.
    virtual DWORD Finish();
};
class CActionGroupFinishEx : public CActionGroupFinish {
public:
    // Step 10: the firewall exceptions of the module, then FinishSilent.
    virtual DWORD AddRpcFirewallException();
};

class CInstallRunner {
public:
    CInstallRunner() = default;
    virtual ~CInstallRunner() = default;
    // 0, or the first non-zero step result.
    virtual DWORD Run();

protected:
    // The chain from step 1, with the message dump of a silent debug run when
    // `debugDump` is set.
    DWORD RunSteps(bool debugDump);
};
class CInstallRunnerEx : public CInstallRunner {
public:
    DWORD Run() override;
};

// The name of the resource module that marks the PCL products (step 8).
inline constexpr const WCHAR* kPclResourceModuleName = u"SetupUI";
