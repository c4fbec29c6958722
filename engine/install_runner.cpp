/*
 * Runs the install sequence's steps, each wrapped by NamedStep so that the log shows its name and
 * its hex result. Every step fetches the custom-actions dispatcher, fails with ErrNotAvailable
 * when it is absent (the finishes instead return 0), and then runs its actions in a fixed order.
 * STOP_ON returns the first non-zero status, so a step's result is its first failing action or 0.
 * RunSteps builds the five groups on the stack and chains the steps while the result stays 0. It
 * turns any exception into a failure result, runs Finish after a failure and closes the progress
 * dialog for interactive runs. The steps share state only through the install properties (PropIs,
 * PropInt, SetProp), the engine context's objects and g_LastInstallError.
 */
#include "engine/install_runner.h"

#include <exception>
#include <new>
#include <string>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/firewall_steps.h"
#include "engine/module_info.h"
#include "engine/install_exception.h"
#include "engine/page_navigator.h"
#include "host/base/utf.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

// Runs one named step between its start and end lines.
template <class Body>
DWORD NamedStep(const WCHAR* name, Body body) {
    // If the body throws, the end line is never written, and the exception reaches RunSteps'
    // handlers.
    Log(u"Action start %s.", name);
    const DWORD result = body();
    Log(u"Action ended %s. Return value %08x.", name, result);
    return result;
}

// The values 2 and 3 select other branches in steps 3, 6 and 7. Any other value, including a
// missing property, takes the default path there.
INT InstallationSelect() { return PropInt(u"INSTALLATION_SELECT"); }
bool DriverInstall() { return PropIs(u"DRIVERINSTALL", u"Yes"); }
// Without driver-set information this is not a restore install.
bool RestoreInstall() {
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    return driverSet != nullptr && driverSet->IsRestoreInstall() == 1;
}

// A step without its dispatcher cannot run.
DWORD NoDispatcher() { return Fail(ErrNotAvailable); }

// A run records its printers in the shared printer list: one that could not
// be made or used when the run opened it (which logged why) stops the run
// before it changes anything, the wizard showing the reason first.
DWORD CheckPrinterList(CCustomActionsEx& actions) {
    CPrinterObjectListEx* list = PrinterList();
    // An empty fault text, or no list at all, lets the run go on with 0.
    if (list == nullptr || list->GetOpenFault().empty()) return 0;
    // Silent runs skip the message box, and only the failure code reaches the caller.
    if (!IsSilent()) actions.ShowErrorMessage(list->GetOpenFault().c_str(), nullptr);
    return Fail(ErrDataSize);
}

// Each statement of a stopping step: a non-zero result ends the step.
#define STOP_ON(call)                                   \
    do {                                                \
        if (DWORD status_ = (call); status_ != 0) return status_; \
    } while (0)

}  // namespace

// ---- Prepare: steps 1 and 2 and the interactive start-up checks.

DWORD CActionGroupPrepare::StartupChecks() {
    return NamedStep(u"StartupChecks", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        // The printer-list check comes before every action that changes anything.
        if (actions == nullptr) return NoDispatcher();
        STOP_ON(CheckPrinterList(*actions));
        CDriverConfigEx* config = DriverConfig();
        STOP_ON(actions->InitializeInstallProperties());
        if (config) STOP_ON(config->ReadCustomizationCode());
        STOP_ON(actions->RunInitialChecks());
        STOP_ON(actions->ReadMediaTypeStep());
        STOP_ON(actions->AskResumeQuestion());
        // The resume test is made only once the resume question step has run.
        if (IsResumeMode()) STOP_ON(actions->LoadRestoreData());
        // Without a driver config, the config steps below are skipped and the step succeeds.
        if (config == nullptr) return 0;
        // State 1 reads the UI options. Otherwise the PnP flags are set only when a customized
        // restored printer is found (a non-zero result).
        if (config->GetState() == 1) {
            STOP_ON(config->ReadDriverUiOptions());
        } else if (config->FindCustomizedRestoredPrinter(1) != 0) {
            STOP_ON(config->SetPnpUseFlags());
        }
        // Its result is not checked, so a failed backup preparation does not stop the step.
        config->PrepareUpdateFileBackup();
        return 0;
    });
}

DWORD CActionGroupPrepare::StartupChecksSilent() {
    return NamedStep(u"StartupChecksSilent", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        CDriverConfigEx* config = DriverConfig();
        // Read once: an interactive run does only the restore-folder part below.
        const bool silent = IsSilent();
        if (silent) {
            STOP_ON(CheckPrinterList(*actions));
            STOP_ON(actions->InitializeInstallProperties());
            if (config) STOP_ON(config->ReadCustomizationCode());
            STOP_ON(actions->RunInitialChecks());
            STOP_ON(actions->ReadMediaTypeStep());
        }
        if (RestoreInstall()) {
            // Makes the restore folder; the restore steps report their own failures.
            WCHAR folder[MAX_PATH] = {};
            // The folder buffer is local and discarded. A null context skips the call without
            // failing the step.
            if (CEngineContext* context = GetEngineContext()) context->GetRestoreFolder(1, MAX_PATH, folder);
        }
        // Interactive runs end step 1 here with 0.
        if (!silent) return 0;
        STOP_ON(actions->AskResumeQuestion());
        const bool resuming = IsResumeMode() != 0;
        // Exactly one of these runs: restore data when resuming, driver detection otherwise.
        if (resuming) STOP_ON(actions->LoadRestoreData());
        if (!resuming) STOP_ON(actions->DetectInstalledDrivers());
        CDriverSetInfoEx* driverSet = DriverSetInfo();
        // The driver-store scan runs only when the driver set reports 1 for IsNoRegistDriverStore.
        if (driverSet && driverSet->IsNoRegistDriverStore() == 1) {
            const DWORD scan = actions->ScanWindowsInfForDrivers();
            // The scan's status decides the step; the uninstaller's is not used.
            if ((scan & 0x68) == 0x68) actions->InstallUninstaller(1);
            // A non-zero scan ends the step even after the uninstaller install was attempted.
            if (scan != 0) return scan;
        }
        // DetectPrinters sets OLDNETPRT_EXIST to "1" for a shared network printer it records, so
        // this detection follows only such a find.
        if (PropIs(u"OLDNETPRT_EXIST", u"1")) STOP_ON(actions->DetectUsbIeee1394Drivers());
        STOP_ON(actions->RunCompanionStep(1));
        STOP_ON(actions->RunCompanionStep(2));
        if (config) {
            // The backup preparation and the old-driver check run with their results ignored.
            if (config->GetState() == 1) STOP_ON(config->ReadDriverUiOptions());
            config->PrepareUpdateFileBackup();
            config->CheckOldDriverFound();
        }
        return 0;
    });
}

// Both overrides forward to the base class, so the Ex group behaves the same.
DWORD CActionGroupPrepareEx::StartupChecks() { return CActionGroupPrepare::StartupChecks(); }
DWORD CActionGroupPrepareEx::StartupChecksSilent() { return CActionGroupPrepare::StartupChecksSilent(); }

DWORD CActionGroupPrepare::ReadSettingsAndPrepare() {
    return NamedStep(u"ReadSettingsAndPrepare", []() -> DWORD {
        // Step 2 does no work in an interactive run but still logs its start and end lines with 0.
        if (!IsSilent()) return 0;
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        if (CDriverConfigEx* config = DriverConfig()) STOP_ON(config->FindPrintersUsingDriver());
        STOP_ON(actions->ReadSilentSettings());
        // KELO is registered when KELO_USE is "1" and either the registered version is not "None"
        // or both the install flag and the checkbox are set. For example, "None", "Yes" and "0"
        // register nothing.
        if (PropIs(u"KELO_USE", u"1") &&
            (!PropIs(u"KELOREGISTVERSION", u"None") ||
             (PropIs(u"KELOINSTALLFLAG", u"Yes") && PropIs(u"JNQCHECKBOX", u"1"))))
            STOP_ON(actions->RegisterKeloIcf());
        // With DDI "Yes", the printer info is not read, and discovery runs at the end of the step
        // instead.
        if (DriverInstall() && !PropIs(u"SELECTJOB", u"3") && !PropIs(u"DDI", u"Yes"))
            STOP_ON(actions->ReadSilentPrinterInfo());
        // The add-ins of the installed drivers are recorded while the printers
        // found are all still Proc 0, as the wizard's licence page finds them:
        // the printer check gives those this run replaces Proc 2 or 3, which
        // the scan passes over, and their add-ins would be lost.
        if (PropIs(u"ADDINSUPPORT", u"Yes")) STOP_ON(actions->ScanAddins());
        STOP_ON(actions->RenameInstalledDriver());
        if (PropIs(u"DDI", u"Yes")) STOP_ON(actions->RunSilentDiscovery());
        return 0;
    });
}

// ---- Files: steps 3, 5 and 7.

DWORD CActionGroupFiles::ResolveSourcePaths() {
    return NamedStep(u"ResolveSourcePaths", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        const INT select = InstallationSelect();
        // The select values 2 and 3 return the matching source-path action's result. Other values
        // succeed without a call.
        if (select == 2) return actions->GetSourcePath1();
        if (select == 3) return actions->GetSourcePath2();
        return 0;
    });
}

DWORD CActionGroupFiles::ActionNoOp() {
    // Always returns 0, yet it logs its start and end lines like every other step.
    return NamedStep(u"ActionNoOp", []() -> DWORD { return 0; });
}

DWORD CActionGroupFiles::SaveColorFolderAndCleanup() {
    return NamedStep(u"SaveColorFolderAndCleanup", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        const INT select = InstallationSelect();
        // Value 2 installs PnP devices with 1 and value 3 with 2. The color-folder save that
        // follows has its result ignored.
        if (select == 2) STOP_ON(actions->InstallPnpDevices(1));
        if (select == 3) STOP_ON(actions->InstallPnpDevices(2));
        if (select == 2 || select == 3) actions->SaveColorFolderStep();
        // The source-path folder is read only for value 2 when Version9X is at least 490.
        if (select == 2 && Version9X() >= 490) STOP_ON(actions->GetSourcePathFolder());
        // The work-file deletion decides the step's result.
        return actions->DeleteJnqWorkFiles();
    });
}

// ---- Install: steps 4 and 6.

DWORD CActionGroupInstall::CheckAndCopyDriverFiles() {
    return NamedStep(u"CheckAndCopyDriverFiles", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        CEngineContext* context = GetEngineContext();
        const bool silent = IsSilent();
        DWORD result = 0;
        // The inner lambda lets each check leave early while the attribute reset at the end still
        // runs on every path.
        [&] {
            if (silent || InstallationSelect() == 2) {
                result = actions->CheckDriverSets(nullptr);
                // When CheckDriverSetExists returns 0, the check's own failure stays as the
                // result.
                if (IsFailure(result)) {
                    // A missing driver set says more than the failed check.
                    if (DWORD missing = actions->CheckDriverSetExists()) result = missing;
                }
                // Any non-zero result stops here, not only failures.
                if (result != 0) return;
            }
            if (silent) {
                context->ReadRestoreModeInfo();
                CDriverConfigEx* config = DriverConfig();
                // A silent run with an old custom driver in use and no permission to replace it
                // logs resource string 2619 and fails with ErrDriverInUse.
                if (config && config->IsOldCustomDriverInUse() && context->GetReplaceCustomDriver() == 0) {
                    context->LogError(context->LoadResourceString(2619).c_str());
                    result = Fail(ErrDriverInUse);
                    return;
                }
            }
            CDriverSetInfoEx* driverSet = DriverSetInfo();
            // The catalog check applies only in run mode 1 with a no-regist driver store.
            if (RunMode() == 1 && driverSet && driverSet->IsNoRegistDriverStore() == 1) {
                if ((result = actions->CheckCatalogInDriverSet()) != 0) return;
            }
            if ((result = actions->DeleteJnqWorkFiles()) != 0) return;
            if ((result = actions->CheckDiskSpace()) != 0) return;
            if (DriverInstall()) {
                // USEPRINTUI other than "1" takes the per-environment copy. With "1", a PCL driver
                // takes the PCL6 copy and anything else takes the B copy.
                if (!PropIs(u"USEPRINTUI", u"1")) result = actions->CopyDriverFilesPerEnvironment();
                else if (PropIs(u"PDL_TYPE", u"PCL")) result = actions->CopyDriverFilesPerEnvironmentPcl6();
                else result = actions->CopyDriverFilesPerEnvironmentB();
                if (result != 0) return;
                // Reached only after a successful copy, and its result is ignored.
                actions->SetColorFolder();
            }
        }();
        // Runs after failures too, whenever this is a driver install.
        if (DriverInstall()) actions->ResetStagedFileAttributes();
        return result;
    });
}

DWORD CActionGroupInstall::InstallDriversAndPrinters() {
    return NamedStep(u"InstallDriversAndPrinters", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        const INT v9 = Version9X();
        const INT vnt = VersionNt();
        const INT select = InstallationSelect();
        const bool install = DriverInstall();
        // For example, select 2 on an NT system (Version9X 0) sets usbClass only when USBDRVUPDATE
        // is "1". Select 3 with VersionNt 500 sets ieee1394Class.
        const bool usbClass = (select == 2 && v9 != 0) || PropIs(u"USBDRVUPDATE", u"1");
        const bool ieee1394Class = select == 3 && (v9 >= 490 || vnt >= 500);
        // The placeability check applies only to installs that are neither USB (2) nor IEEE 1394
        // (3).
        if (install && select != 2 && select != 3) STOP_ON(actions->CheckDriverFilesPlaceable());
        if (install) STOP_ON(actions->RemoveReplacedPrinters());
        // Both class copies run before either class's preparation or ops steps.
        if (usbClass) STOP_ON(actions->CopyUsbClassDriverFiles());
        if (ieee1394Class) STOP_ON(actions->CopyIeee1394ClassDriverFiles());
        if (usbClass) {
            STOP_ON(actions->RunUsbPreparationStep());
            STOP_ON(actions->RunOpsStepType1());
        }
        if (ieee1394Class) STOP_ON(actions->RunOpsStepType2());
        CDriverSetInfoEx* driverSet = DriverSetInfo();
        // The file comparison runs only when the driver set asks for it. USEPRINTUI "1" picks the
        // additional-files comparison.
        if (install && driverSet && driverSet->IsCompareDriverFile() == 1) {
            if (PropIs(u"USEPRINTUI", u"1")) STOP_ON(actions->CompareAdditionalDriverFiles());
            else STOP_ON(actions->CompareInstalledDriverFiles());
        }
        if (install) {
            // Only one action runs: select 2 removes the USB class driver, select 3 runs the empty
            // action, and other values install drivers and create printers.
            if (select == 2) STOP_ON(actions->RemoveUsbClassDriver());
            else if (select == 3) STOP_ON(actions->EmptyInstallAction());
            else STOP_ON(actions->InstallDriversAndCreatePrinters());
        }
        // On NT 500 or later, the directory cleanup's result becomes the step's result.
        if (install && vnt >= 500) return actions->CleanDriverDirectories();
        return 0;
    });
}

// ---- Post-install: steps 8 and 9.

INT CActionGroupPostInstall::IsResourceModuleMatch() {
    CEngineContext* context = GetEngineContext();
    // Without an engine context there is no match.
    if (context == nullptr) return 0;
    return context->GetResourceModuleName() == kPclResourceModuleName ? 1 : 0;
}

DWORD CActionGroupPostInstall::RegisterCompanionVersion() {
    return NamedStep(u"RegisterCompanionVersion", [this]() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        const bool pcl = PropIs(u"PDL_TYPE", u"PCL");
        const bool ps = PropIs(u"PDL_TYPE", u"PS");
        // For PCL the flag is the resource-module match. For PS it is false, and for any other PDL
        // type it is true. For example, PDL_TYPE "PS" skips the USB check.
        const bool flag = pcl ? IsResourceModuleMatch() != 0 : !ps;
        const bool kelo = PropIs(u"KELO_USE", u"1");
        if (InstallationSelect() == 2 && kelo && flag) STOP_ON(actions->CheckUsbAddedDriver());
        // With the install flag "Yes", companion step 5's result ends the step, and the version
        // write is skipped.
        if (kelo && PropIs(u"KELOINSTALLFLAG", u"Yes")) return actions->RunCompanionStep(5);
        if (kelo && (pcl || ps)) {
            // A failed registry write is a failure of the installation: it is
            // returned in the failure form so that the failure finish runs.
            const DWORD error = UpdateKeloUserVersion();
            if (error != 0) return Fail(error);
        }
        return 0;
    });
}

DWORD CActionGroupPostInstall::InstallUninstallerStep() {
    return NamedStep(u"InstallUninstallerStep", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return NoDispatcher();
        if (PropIs(u"UNINSTALLSUPPORT", u"Yes")) {
            // Support is read again after this check, which may change it.
            STOP_ON(actions->CheckUninstallerVersion());
            // The version check turns the support off when the registered
            // uninstaller is as new as the medium's: it stays as it is.
            if (PropIs(u"UNINSTALLSUPPORT", u"Yes")) {
                STOP_ON(actions->RemovePreviousUninstaller());
                // RETCODE "0" skips the install. DetectPrinters sets RETCODE to "1" when it
                // starts.
                if (!PropIs(u"RETCODE", u"0")) STOP_ON(actions->InstallUninstaller(0));
            }
        }
        // Runs whether uninstaller support is on or off.
        STOP_ON(actions->GetQuaylinkFolder());
        if (PropIs(u"JNQ_USE", u"1")) STOP_ON(actions->RunCompanionStep(4));
        // Companion steps 7, 8 and 9 run in order, only when FETCHORLEVEL is non-zero and
        // FETCHOR_USE is "1".
        if (PropInt(u"FETCHORLEVEL") != 0 && PropIs(u"FETCHOR_USE", u"1")) {
            STOP_ON(actions->RunCompanionStep(7));
            STOP_ON(actions->RunCompanionStep(8));
            STOP_ON(actions->RunCompanionStep(9));
        }
        if (PropIs(u"FETCHOR_INSTALLED", u"1")) STOP_ON(actions->RunCompanionStep(10));
        if (RestoreInstall()) {
            // The install status is set before the store is saved.
            if (CPrinterRestoreEx* restore = PrinterRestore()) restore->SetInstallStatus(1000);
            CEngineContext* context = GetEngineContext();
            if (CPropertyStore* store = context ? context->GetPropertyStore() : nullptr) {
                // The store logs why a save failed. After a restart the next run
                // needs the file; without one the run goes on, its error number as it was.
                const DWORD before = g_LastInstallError;
                const DWORD saved = store->SaveToFile();
                if (IsFailure(saved) && actions->IsRestartPending()) return saved;
                g_LastInstallError = before;
            }
        }
        return 0;
    });
}

// ---- Finish: step 10, the two finishes and the reboot control.

DWORD CActionGroupFinish::RunRebootControl() {
    return NamedStep(u"RunRebootControl", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        // Its result is the reboot control's own, or the no-dispatcher failure.
        return actions ? actions->SetRebootControl() : NoDispatcher();
    });
}

DWORD CActionGroupFinish::FinishSilent() {
    return NamedStep(u"FinishSilent", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        // Without a dispatcher, the finish still reports 0.
        if (actions == nullptr) return 0;
        if (PropIs(u"PROCESS_CONIME_RUN", u"YES")) {
            if (CPrinterUtilEx* util = PrinterUtil()) util->SetConsoleImeLoading(0);
        }
        // Every finish action's result is ignored, so step 10 ends with 0 unless something throws.
        actions->CopyLprComponent();
        actions->SetRebootFlag();
        if (IsSilent()) {
            actions->SetRebootControl();
            SetProp(u"ISFINISH", u"1");
            // RebootYesNo becomes "No" unless SILENTREBOOT is "1". ISFINISH is set before
            // FinishInstall runs.
            if (!PropIs(u"SILENTREBOOT", u"1")) SetProp(u"RebootYesNo", u"No");
            actions->FinishInstall();
        }
        return 0;
    });
}

DWORD CActionGroupFinish::Finish() {
    return NamedStep(u"Finish", []() -> DWORD {
        CCustomActionsEx* actions = Actions();
        if (actions == nullptr) return 0;
        const INT v9 = Version9X();
        const INT vnt = VersionNt();
        if (PropIs(u"PROCESS_CONIME_RUN", u"YES")) {
            if (CPrinterUtilEx* util = PrinterUtil()) util->SetConsoleImeLoading(0);
        }
        const bool silent = IsSilent();
        // Silent failure finishes begin with the printer-utility steps and clear the shared reboot
        // flag.
        if (silent) {
            actions->RunPrinterUtilSteps14To18();
            actions->ClearSharedRebootFlag();
        }
        // These repeat the cleanups of steps 6 and 7 under the same conditions, since a failure
        // may have stopped the chain before them.
        if (DriverInstall() && vnt >= 500) actions->CleanDriverDirectories();
        if (InstallationSelect() == 2 && v9 >= 490) actions->GetSourcePathFolder();
        actions->DeleteJnqWorkFiles();
        actions->GetQuaylinkFolder();
        actions->CopyLprComponent();
        actions->SetRebootFlag();
        if (silent) {
            actions->SetRebootControl();
            SetProp(u"ISFINISH", u"1");
            if (!PropIs(u"SILENTREBOOT", u"1")) SetProp(u"RebootYesNo", u"No");
            // Unlike FinishSilent, this ends with SILENTREBOOT "0" and RebootYesNo "No" whatever
            // SILENTREBOOT held, then clears the shared reboot flag again before FinishInstall.
            SetProp(u"SILENTREBOOT", u"0");
            SetProp(u"RebootYesNo", u"No");
            actions->ClearSharedRebootFlag();
            actions->FinishInstall();
        }
        return 0;
    });
}

DWORD CActionGroupFinishEx::AddRpcFirewallException() {
    return NamedStep(u"AddRpcFirewallException", [this]() -> DWORD {
        CModuleInfo module;
        // The RPC exception is added only on platform 210, with ADDRPCSICF "1" or "2".
        if (module.IsPlatform(210) && (PropIs(u"ADDRPCSICF", u"1") || PropIs(u"ADDRPCSICF", u"2")))
            ApplyRpcFirewallException(module.GetModuleName().GetString(), module.GetProductName().GetString(),
                                      module.GetDisplayName().GetString());
        if (!module.IsPlatform(310)) {
            // An answer of "1" calls the export with 1, and "2" calls it with 0. Other answers
            // make no call, and platform 310 skips this block.
            if (PropIsNoCase(modulenames::kHelperAnswerProperty, u"1")) CallFirewallHelperExport(1);
            else if (PropIsNoCase(modulenames::kHelperAnswerProperty, u"2")) CallFirewallHelperExport(0);
        }
        // The step's result is FinishSilent's, which the shown code always returns as 0.
        return FinishSilent();
    });
}

// ---- The runner.

DWORD CInstallRunner::RunSteps(bool debugDump) {
    CActionGroupPrepareEx prepare;
    CActionGroupFilesEx files;
    CActionGroupInstallEx install;
    CActionGroupPostInstallEx postInstall;
    CActionGroupFinishEx finish;

    CEngineContext* context = GetEngineContext();
    const bool silent = IsSilent();
    CUiControllerEx* ui = context ? context->GetUiController() : nullptr;
    void* progress = nullptr;
    // The progress dialog opens only for interactive runs that have a UI controller.
    if (!silent && ui != nullptr) progress = ui->BeginModelessDialog(PageProgress);

    DWORD result = 0;
    try {
        // Step 1 always runs. Each later step runs only while the result is 0, so the run returns
        // the first non-zero step result.
        result = prepare.StartupChecksSilent();
        // Only CInstallRunnerEx passes true. A silent run with DEBUGMSG "ON" dumps the messages
        // and goes straight to step 10, skipping the closing block. Being silent, it has no dialog
        // to close.
        if (result == 0 && debugDump && silent && PropIs(u"DEBUGMSG", u"ON")) {
            context->DumpMessages();
            return finish.AddRpcFirewallException();
        }
        // Step 2 is skipped in resume mode.
        if (result == 0 && !IsResumeMode()) result = prepare.ReadSettingsAndPrepare();
        if (result == 0) result = files.ResolveSourcePaths();
        if (result == 0) result = install.CheckAndCopyDriverFiles();
        if (result == 0) result = files.ActionNoOp();
        if (result == 0) result = install.InstallDriversAndPrinters();
        if (result == 0) result = files.SaveColorFolderAndCleanup();
        if (result == 0) result = postInstall.RegisterCompanionVersion();
        if (result == 0) result = postInstall.InstallUninstallerStep();
        if (result == 0) result = finish.AddRpcFirewallException();
    } catch (const std::bad_alloc&) {
        // Out-of-memory failures show no message here. Message 2617 follows in the closing block.
        result = Fail(ErrOutOfMemory);
    } catch (const CInstallerException& error) {
        // Each of the other handlers shows message 2702 with the exception's text, empty when the
        // exception is unknown, and fails with ErrUnexpectedException.
        ShowMessage(2702, error.Text());
        result = Fail(ErrUnexpectedException);
    } catch (const std::exception& error) {
        ShowMessage(2702, host::U16(error.what()));
        result = Fail(ErrUnexpectedException);
    } catch (...) {
        ShowMessage(2702, u"");
        result = Fail(ErrUnexpectedException);
    }

    // The closing work must not throw out of the run: its own failures are
    // passed over, the chain's result stands.
    try {
        // Message 2617 appears for an out-of-memory result, whether it was caught or returned by a
        // step.
        if (ErrorNumber(result) == ErrOutOfMemory) ShowMessage(2617);
        // Only failure results run Finish. A non-zero result that IsFailure rejects stops the
        // chain without it.
        if (IsFailure(result)) finish.Finish();
    } catch (...) {
    }
    // The dialog closes after the failure finish, and only when it was opened.
    if (progress != nullptr && ui != nullptr) ui->EndModelessDialog(PageProgress, progress);
    return result;
}

// The base runner never takes the debug-dump path.
DWORD CInstallRunner::Run() { return RunSteps(false); }

DWORD CInstallRunnerEx::Run() { return RunSteps(true); }

#undef STOP_ON
