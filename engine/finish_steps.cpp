// The actions that close an installation: the restart decision, the report to
// an integrating installer (window message 0x401), the restart of what the run
// stopped, the clean-up of the work data, and the spooler and colour-folder
// bookkeeping around the driver copy.
#include <string>

#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/firewall_steps.h"
#include "engine/module_info.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/ui/ui.h"
#include "host/ui/winuser.h"
#include "records/stopped_services.h"

using namespace engine;

namespace {

constexpr UINT kIntegratedInstallerMessage = 0x401;  // WM_USER + 1
// RebootState for an integrating installer: the installation needs a restart.
constexpr DWORD kRebootStateRestart = 3;
// RebootState for an integrating installer: the person cancelled the wizard.
constexpr DWORD kRebootStateCancelled = 1;
constexpr DWORD kServiceStopped = 1;

bool StartsWith(const std::u16string& text, char16_t first) { return !text.empty() && text[0] == first; }

// A number of the common utility's parser (0 decimal, 1 hexadecimal): false
// for an empty text or one with another character. The parse must not change
// the run's error number, which the report carries.
bool ParseText(DWORD kind, const std::u16string& text, DWORD& number) {
    CCommonUtil* util = CommonUtil();
    number = 0;
    if (util == nullptr || text.empty() || text.size() >= kParseNumberTextSize) return false;
    WCHAR buffer[kParseNumberTextSize] = {};
    lstrcpynW(buffer, text.c_str(), kParseNumberTextSize);
    const DWORD error = g_LastInstallError;
    const DWORD status = util->ParseNumber(kind, &number, buffer);
    g_LastInstallError = error;
    return status == 0;
}

// True when TEMPPATH is the work folder the system information names: only
// that folder is ever deleted with its contents.
bool TempPathIsWorkFolder() {
    CSystemInfo* system = SystemInfo();
    WCHAR work[MAX_PATH] = {};
    if (system == nullptr || IsFailure(system->GetInstTempFolder(work, MAX_PATH)) || work[0] == 0) return false;
    return host::EqualNoCase(WithBackslashUnlessEmpty(GetProp(u"TEMPPATH")), WithBackslashUnlessEmpty(work));
}

// When a companion product could not be set up, the printers the run made
// stay: the trace log names them.
void LogPrintersMadeStay(CPrinterUtilEx& util) {
    CPrinterObjectListEx* list = PrinterList();
    if (list == nullptr) return;
    std::u16string names;
    auto name = [&](const PrinterListRecord& record) {
        if (record.PrinterName[0] == 0 || util.FindPrinterByName(record.PrinterName) != 0) return;  // 0: it is there
        names += (names.empty() ? u"\"" : u", \"") + std::u16string(record.PrinterName) + u"\"";
    };
    for (const PrinterListRecord* record : RecordsOfProc(*list, 3))
        if (record->Kind != kKindDriverOnly) name(*record);
    for (INT i = 0; i < list->GetInstallCount(); ++i) {
        if (const PrinterListRecord* record = list->GetInstallRecord(i); record != nullptr && record->Proc == 1)
            name(*record);
    }
    if (!names.empty()) Log(u"The printers this installation made stay installed: %s.", names);
}

// The trace line that says whether the installation needs a restart of the
// computer and whether Setup restarts it when it ends (what RebootYesNo asks of
// the shut-down), and who chose: the silent settings, the person on the
// completion page, or the settings that stand in for that page. Nothing when
// neither: no restart is needed, or an integrating installer was told of it
// (message 0x401) and decides. `needed`: the installation needs a restart
// that no integrating installer decides; `integratorGone`: an integrating
// installer was to decide, and its window is gone.
void LogRestartDecision(bool needed, bool integratorGone = false) {
    const bool restarts = host::EqualNoCase(GetProp(u"RebootYesNo"), u"Yes");
    if (!restarts && !needed) return;
    // ISFINISH: the run got through (an interrupted wizard's is not "1").
    const bool finished = PropIs(u"ISFINISH", u"1");
    std::u16string line;
    if (!needed) line = u"Setup restarts the computer now.";
    else if (restarts) line = u"The installation needs a restart of the computer: Setup restarts it now.";
    else if (finished)
        line = u"The installation needs a restart of the computer: Setup does not restart it; the installation is "
               u"complete once the computer has been restarted.";
    else line = u"The installation needs a restart of the computer: Setup does not restart it.";
    if (IsSilent()) {
        if (!restarts)
            line += host::FormatW(u" The silent settings do not ask for a restart ([InstallComplete] Reboot=%s).",
                                  GetProp(u"SILENTREBOOT"));
    } else if (!finished) {
        // The interruption page offers no restart.
    } else if (PropIs(u"DCMP", u"OFF")) {
        line += u" The completion page is not shown: the setup's settings chose (DCMP_RBT).";
    } else if (integratorGone && !restarts) {
        // The page proposes no restart to a run an integrating installer
        // decides for, and asks nothing.
        line += u" The completion page did not propose a restart, as the integrating installer was to decide: the "
                u"restart is left to the person.";
    } else if (!restarts && host::ui::DisplayLost()) {
        line += u" The display of the completion page was lost: the restart is left to the person.";
    } else if (!needed) {
        line += u" The person chose it on the completion page.";
    } else if (restarts) {
        line += u" The completion page proposed it, and the person chose to restart now.";
    } else {
        line += u" The completion page proposed it and asked once more; the person chose to restart later.";
    }
    LogText(line.c_str());
}

// The integrating installer's window is gone by the finish: the run decides
// about the restart as without one (a silent run restarts when the
// installation needs it and its settings ask for it; in the wizard the
// completion page, which left the restart to the integrating installer,
// leaves it to the person unless the person asked for it there).
void DecideRestartWithoutIntegrator(bool needed) {
    SetProp(u"INTEGRATEDINSTALLER", u"NULL");
    SetProp(u"REBOOTCTRL", u"ON");
    if (IsSilent()) SetProp(u"RebootYesNo", needed && PropIs(u"SILENTREBOOT", u"1") ? u"Yes" : u"No");
    LogRestartDecision(needed, true);
}

}  // namespace

DWORD CCustomActions::SetRebootFlag() {
    const DWORD needed = proxy_ != nullptr ? proxy_->IsRebootRequired() : 0;
    WriteSharedRebootFlag(needed != 0 ? 1 : 0);
    return 0;
}

DWORD CCustomActionsEx::SetRebootFlag() {
    CCustomActions::SetRebootFlag();
    if (!host::EqualNoCase(SharedRebootFlag(), u"0")) return 0;
    if (PropIs(u"VELIX_REBOOT_FLAG", u"1")) return WriteSharedRebootFlag(1);
    CModuleInfo module;
    if (module.IsSystemFileListed()) return WriteSharedRebootFlag(1);
    if (PropIs(u"PMRESTARTREQUIRED", u"1")) return WriteSharedRebootFlag(1);
    return 0;
}

DWORD CCustomActions::SetRebootControl() {
    const bool restart = host::EqualNoCase(SharedRebootFlag(), u"1");
    SetProp(u"RebootYesNo", restart ? u"Yes" : u"No");
    if (!PropIsNoCase(u"INTEGRATEDINSTALLER", u"NULL")) {
        // The integrating installer decides about the restart.
        SetProp(u"RebootYesNo", u"No");
        SetProp(u"REBOOTCTRL", u"OFF");
        WriteSharedRebootFlag(restart ? static_cast<INT>(kRebootStateRestart) : 2);
    } else {
        SetProp(u"REBOOTCTRL", u"ON");
    }
    return 0;
}

DWORD CCustomActions::FinishInstall() {
    if (printerUtil_ != nullptr) ReportSilentPrintersNotMade(*printerUtil_);
    LogRestartDecision(PropIsNoCase(u"INTEGRATEDINSTALLER", u"NULL") && SharedRebootFlag() == u"1");
    if (printerUtil_ != nullptr) {
        if (TempPathIsWorkFolder()) printerUtil_->DeleteTempFolder();
        else Log(u"The work folder %s is not the installer's own and is left as it is.", GetProp(u"TEMPPATH"));
    }
    const std::u16string finished = GetProp(u"ISFINISH");
    const std::u16string reboot = GetProp(u"RebootYesNo");
    const DWORD companionError = CompanionSetupError();
    if (companionError != 0 && printerUtil_ != nullptr) LogPrintersMadeStay(*printerUtil_);
    // The report to an integrating installer goes once the restore data are
    // deleted, so that it can say that some are left.
    HWND reportTo = nullptr;
    WPARAM reportCode = 0;
    LPARAM reportError = 0;
    bool restartNeeded = false;
    // The run got through to a closing line that says it completed, which
    // restore data left replace (the closing line says them first).
    bool completedLine = false;
    // Where the integrating installer reads RebootState: a list it made,
    // which outlives the run ("" when the run made its list itself).
    const std::u16string passedList = PrinterList() != nullptr ? PrinterList()->GetPassedListName() : u"";
    if (!(StartsWith(finished, u'1') && StartsWith(reboot, u'Y'))) {
        // The restarts report their own failures; the integrating installer
        // hears the run's error number.
        const DWORD runError = g_LastInstallError;
        for (INT type = 1; type <= 6; ++type) RunPrinterObjectStep(type);
        // What the installation still keeps as stopped: services another's
        // stop took down with it, stops an earlier run left under way.
        if (printerUtil_ != nullptr) printerUtil_->GiveBackKeptServices();
        g_LastInstallError = runError;
        DWORD window = 0;
        if (!PropIsNoCase(u"INTEGRATEDINSTALLER", u"NULL") && ParseText(1, GetProp(u"INTEGRATEDINSTALLER"), window) &&
            window != 0) {
            DWORD code = 0;
            ParseText(0, SharedRebootFlag(), code);
            restartNeeded = code == kRebootStateRestart;
            if (code != 0) g_LastInstallError = 0;
            // A completed interactive installation reports success, whatever
            // number a step that succeeded left behind.
            const bool completed = !IsSilent() && finished == u"1";
            // An interrupted wizard's RebootState is 1 only after a cancel.
            const bool cancelled = !IsSilent() && !completed && code == kRebootStateCancelled;
            LPARAM error = code != 0 || completed ? 0 : static_cast<LPARAM>(g_LastInstallError);
            // A cancelled run reports the cancel; a service its finish could
            // not start again is named in the trace log, and said here.
            if (cancelled && ServiceNotRestarted())
                Log(u"The integrating installer is told that Setup was cancelled (wParam %u, lParam 0); a service the "
                    u"run stopped and could not start again is named above.",
                    static_cast<unsigned>(code));
            // A run that got through without a companion product it was to
            // set up reports that product's failure. So does one the person
            // let go on without a printer or driver that could not be made
            // (its closing line is the failure line), and one whose finish
            // could not start again a service it had stopped.
            if ((code != 0 || completed) && !cancelled) {
                const DWORD other = companionError != 0   ? companionError
                                    : PrinterLeftOut()      ? static_cast<DWORD>(ErrInstallPrinter)
                                    : ServiceNotRestarted() ? static_cast<DWORD>(ErrCompanionSetup)
                                                            : 0;
                if (other != 0) {
                    code = 0;
                    error = static_cast<LPARAM>(other);
                }
                completedLine = !PrinterLeftOut() && !(companionError != 0 && PropIs(u"DRIVERINSTALL", u"No"));
            }
            reportTo = reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<INT>(window)));
            reportCode = static_cast<WPARAM>(code);
            reportError = error;
        }
    } else if (!stoppedservices::Read().stops.empty()) {
        // The restart brings back what starts with the computer; a record
        // left would have a later run start what is stopped after it on
        // purpose. Setup removes it as it restarts the computer.
        Log(u"The services this installation stopped are left to the restart of the computer: their record, %s, is "
            u"removed as Setup restarts it.",
            stoppedservices::RecordPath());
    }
    if (CPrinterObjectListEx* list = PrinterList()) {
        list->ClearList(0);
        list->ClearList(1);
        list->ClosePrinterObjectList();
    }
    if (CPrinterRestoreEx* restore = PrinterRestore()) {
        restore->DeleteRestoreData(0);
        // Data of a finished run left behind would be resumed by a later run:
        // the run does not end in plain success.
        if (!restore->FilesLeft().empty()) {
            ReportRestoreDataLeft(restore->FilesLeft());
            Log(u"*** ERROR : The restore data could not be deleted: %s", RestoreDataLeft());
            if (reportError == 0 || completedLine) {
                // The trace log keeps the other result the message cannot carry.
                if (reportError != 0)
                    Log(u"The integrating installer is told that restore data of the run are left (wParam 0, lParam "
                        u"%u); the run's other result, error %d, is named above.",
                        static_cast<unsigned>(ErrDeleteFile), static_cast<INT>(reportError));
                reportCode = 0;
                reportError = static_cast<LPARAM>(ErrDeleteFile);
            }
        }
    }
    if (CEngineContext* context = GetEngineContext()) context->RemoveRestoreFolders(0);
    if (reportTo != nullptr && !IsWindow(reportTo)) {
        Log(u"The integrating installer's window %X no longer exists: it was not told wParam=%u lParam=%d (message "
            u"0x401), and the run decides about a restart as without it.",
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(reportTo)), static_cast<unsigned>(reportCode),
            static_cast<INT>(reportError));
        DecideRestartWithoutIntegrator(restartNeeded);
    } else if (reportTo != nullptr) {
        // The message carries one number: when it tells another result than
        // the restart the installation needs, the trace log keeps the need,
        // which RebootState holds as well in a list the integrating installer
        // made (the run's own list has ended).
        if (restartNeeded && reportCode != kRebootStateRestart)
            Log(u"The installation needs a restart of the computer: Setup does not restart it. The integrating "
                u"installer was told wParam=%u lParam=%d (message 0x401) and %s.",
                static_cast<unsigned>(reportCode), static_cast<INT>(reportError),
                passedList.empty() ? std::u16string(u"learns the need from this trace log only: the shared printer "
                                                    u"list was this run's own and has ended with it")
                                   : u"finds the need in RebootState of its shared printer list " + passedList);
        PostMessageW(reportTo, kIntegratedInstallerMessage, reportCode, reportError);
    }
    return 0;
}

DWORD CCustomActionsEx::FinishInstall() {
    CModuleInfo module;
    const bool platform210 = module.IsPlatform(210) != 0;
    std::u16string finished, reboot;
    if (platform210) {
        finished = GetProp(u"ISFINISH");
        reboot = GetProp(u"RebootYesNo");
    }
    module.RemoveInstallMarker(module.GetModuleKey());
    module.ReadRebootFlag(module.GetModuleKey());
    if (platform210 && host::EqualNoCase(finished, u"1") && host::EqualNoCase(reboot, u"Yes") && proxy_ != nullptr)
        proxy_->CreateVolatileMachineKey(module.GetModuleSubKey());
    RestoreSetupInFirewall();
    return CCustomActions::FinishInstall();
}

DWORD CCustomActions::EnsureSpoolerRunning() {
    CEngineContext* context = GetEngineContext();
    if (context != nullptr && context->IsWin9x()) return 0;
    if (printerUtil_ == nullptr) return 0;
    if (printerUtil_->QueryServiceState(u"SPOOLER") == kServiceStopped) printerUtil_->NetStartService(u"SPOOLER");
    return 0;
}

DWORD CCustomActions::SetColorFolder() {
    if (printerUtil_ == nullptr) return 0;
    WCHAR directory[MAX_PATH] = {};
    printerUtil_->GetPrinterDriverDirectory(directory, nullptr);
    std::u16string folder(directory);
    const size_t slash = folder.find_last_of(u'\\');
    folder.resize(slash == std::u16string::npos ? 0 : slash);
    SetProp(u"COLOR_FOLDER", (WithBackslashUnlessEmpty(folder) + u"COLOR\\").c_str());
    const INT select = PropInt(u"INSTALLATION_SELECT");
    if (select == 2 || select == 3) printerUtil_->CollectPnpColorProfileNames();
    else printerUtil_->CollectColorProfileNames();
    printerUtil_->SaveColorProfiles();
    return 0;
}

DWORD CCustomActions::SaveColorFolderStep() {
    if (printerUtil_ == nullptr) return 0;
    const INT select = PropInt(u"INSTALLATION_SELECT");
    if (select == 2 || select == 3) printerUtil_->RestoreNewerAddedDriverProfiles();
    else printerUtil_->RestoreNewerColorProfiles();
    return 0;
}
