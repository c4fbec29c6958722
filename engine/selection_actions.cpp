// The selection and printer-check actions: what the wizard's buttons and the
// first install steps do with the user's choices. They turn check boxes into
// install flags, ask the questions, write the ready page's summary, check the
// driver sets of the printers whose driver is updated and refuse to go on when
// a printer to be replaced is busy or a restart is pending.
#include <string>

#include "core/firewall_exception.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/firewall_steps.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"
#include "host/ui/afxwin.h"
#include "records/printer_list_layout.h"
#include "wizard/ui_controller.h"
#include "wizard/worker_wait.h"

using namespace engine;

namespace {

// The rights requested when CheckPendingMsiReboot opens the RunOnce key; if they are refused, the
// open fails and that check passes.
constexpr REGSAM kAllAccess = 0xF003F;
// Both restart checks look under this key, and only a value named kMsiRebootValue there counts as
// a pending restart.
constexpr LPCWSTR kRunOnceKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr LPCWSTR kMsiRebootValue = u"InstMsi1";
constexpr INT kHiddenKind = 6;  // a record of this kind is never shown or tested

// A shorthand for PropIsNoCase, so a property whose text differs only in letter case still
// matches.
bool PropEq(LPCWSTR name, LPCWSTR value) { return PropIsNoCase(name, value); }

// Resource string `id` used as a format with one text.
std::u16string Formatted(UINT id, LPCWSTR value) {
    // A null value is formatted as an empty text, so the format routine never receives a null
    // pointer.
    return host::FormatW(ResourceString(id).c_str(), value ? value : u"");
}

// The ready page's summary list box, or none: every line goes through here.
class Summary {
public:
    // The pointer is cast without a check. With a null list box, Add and DropTrailingEmptyLine do
    // nothing, so CheckDriverSets still runs its checks when there is no page to fill.
    explicit Summary(void* listBox) : list_(static_cast<CListBox*>(listBox)) {}
    void Add(const std::u16string& line) {
        if (list_ != nullptr) list_->AddString(line.c_str());
    }
    // The last line, when empty, is taken off again.
    void DropTrailingEmptyLine() {
        if (list_ == nullptr) return;
        const int count = list_->GetCount();
        // Each printer block ends with an empty line, and only the last one is taken off. With
        // three blocks, the box keeps the two separators between them.
        if (count > 0 && list_->GetTextLen(count - 1) == 0) list_->DeleteString(static_cast<UINT>(count - 1));
    }

private:
    CListBox* list_;
};

// The check of one printer on the worker thread; the printer utility keeps the answer.
struct RenameDriverJob {
    // The job is built on RenameInstalledDriver's stack and passed by address to
    // RenameDriverThreadProc.
    CPrinterUtilEx* util;
    PrinterListRecord* record;
};

// The firewall is on, or the system is Windows Vista or later.
struct FirewallFacts {
    bool enabled;
    bool vista;
};
FirewallFacts ReadFirewallFacts() {
    CFirewallExceptionEx firewall;
    CSystemInfo* system = SystemInfo();
    // Each fact is true only when its call answers exactly 1. A missing system information object
    // makes vista false.
    return {firewall.IsFirewallEnabled() == 1, system != nullptr && system->IsVistaOrLater() == 1};
}

// The worker thread's procedure of the printer check: the check of the
// record's printer, whose answer the printer utility keeps.
UINT RenameDriverThreadProc(LPVOID param) {
    auto* job = static_cast<RenameDriverJob*>(param);
    // A null job, record or utility leaves the thread with 0 and runs no query.
    if (job != nullptr && job->record != nullptr && job->util != nullptr) {
        WCHAR unused[MAX_PATH] = {};
        // The answer is not returned from the thread; RenameInstalledDriver reads it afterwards
        // through GetLastQueryResult.
        job->util->QueryPrinterState(job->record->PrinterName, 1, unused);
    }
    return 0;
}

}  // namespace

DWORD CCustomActions::DecideCompanionInstallFlags() {
    CEngineContext* context = GetEngineContext();
    if (CUiControllerEx* ui = context ? context->GetUiController() : nullptr) ui->ClearSearchResults();
    if (CPrinterObjectListEx* list = PrinterList()) list->ClearList(0);
    SetProp(u"InstallPrinterCount", u"0");
    if (printerUtil_ != nullptr) printerUtil_->SetSelectJob();
    // Trace: if JNQ_USE is not "1" and KELOREGISTVERSION is "None", the check box and
    // KELOINSTALLFLAG are turned off. If JNQ_USE is "1" and JNQDRIVERVERSION is not "Old", the
    // check box and JNQINSTALLFLAG are turned off. In every other case the flags keep their
    // values.
    if (!PropEq(u"JNQ_USE", u"1")) {
        if (PropEq(u"KELOREGISTVERSION", u"None")) {
            SetProp(u"JNQCHECKBOX", u"0");
            SetProp(u"KELOINSTALLFLAG", u"No");
        }
    } else if (!PropEq(u"JNQDRIVERVERSION", u"Old")) {
        SetProp(u"JNQCHECKBOX", u"0");
        SetProp(u"JNQINSTALLFLAG", u"No");
    }
    SetProp(u"SETPP", u"0");
    SetProp(u"DELETEDRV", u"0");
    // Only the value 2 is folded back to 1; any other ONEDRV value stays as it is.
    if (PropEq(u"ONEDRV", u"2")) SetProp(u"ONEDRV", u"1");
    return 0;
}

DWORD CCustomActions::ResetInstallationSelect() {
    ShowMessage(189);
    SetProp(u"INSTALLATION_SELECT", u"0");
    SetProp(u"LPRCHECK", u"0");
    // Both branches carry ErrInstallSelection: a silent run returns it through Fail, an
    // interactive one through StatusShown.
    return IsSilent() ? Fail(ErrInstallSelection) : StatusShown(ErrInstallSelection);
}

DWORD CCustomActions::CheckPendingMsiReboot() {
    // Once the flag is set, the registry is not read again. INSTALLATION_SELECT 2 shows message
    // 194, 3 shows 195, and any other value shows nothing, but the step fails in every case.
    if (PropEq(u"ISSCHEDULEREBOOT", u"1")) {
        const INT select = PropInt(u"INSTALLATION_SELECT");
        if (select == 2) ShowMessage(194);
        else if (select == 3) ShowMessage(195);
        return Fail(ErrPendingReboot);
    }
    // When Version9X is 490 or more, the registry is not looked at and the check passes.
    if (PropInt(u"Version9X") >= 490) return 0;
    HKEY key = nullptr;
    // A key that cannot be opened counts as no pending restart.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, kAllAccess, &key) != ERROR_SUCCESS) return 0;
    // Only the value's presence is tested; the null buffers ask for neither its type nor its data.
    const bool pending = RegQueryValueExW(key, kMsiRebootValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!pending) return 0;
    ShowMessage(194);
    // Setting this makes later calls of this check and of WarnPendingMsiReboot take their property
    // branch without opening the registry.
    SetProp(u"ISSCHEDULEREBOOT", u"1");
    return Fail(ErrPendingReboot);
}

DWORD CCustomActions::ReportMessage192() {
    ShowMessage(192);
    // The step succeeds with 0, but the error number records that message 192 was shown.
    g_LastInstallError = InfoMessage192;
    return 0;
}

DWORD CCustomActions::ReportInstallTypeMessage() {
    const INT select = PropInt(u"INSTALLATION_SELECT");
    // INSTALLATION_SELECT 2 shows 190, 3 shows 191; the selection is then reset to 0 whatever it
    // was.
    if (select == 2) ShowMessage(190);
    else if (select == 3) ShowMessage(191);
    g_LastInstallError = ErrInstallType;
    SetProp(u"INSTALLATION_SELECT", u"0");
    SetProp(u"SELECTJOB", u"3");
    return 0;
}

DWORD CCustomActions::SetUsePrintUI1() { return SetUsePrintUI(1); }
DWORD CCustomActions::SetUsePrintUI2() { return SetUsePrintUI(2); }

DWORD CCustomActions::SetUsePrintUI(INT kind) {
    DWORD status = 0;
    if (kind == 1 || kind == 2) {
        // The detection answers 1 once it has run (it asked and set YESNO); that
        // is no failure of the page's step.
        if (proxy_ != nullptr) status = kind == 1 ? proxy_->ScanUsbPrintDevices(1) : proxy_->ScanLptEnumDevices(1);
        // Any status that is not a failure is folded to 0, so the detection's answer of 1 does not
        // leak out.
        if (!IsFailure(status)) status = 0;
    } else {
        status = Fail(ErrInvalidParameter);
    }
    // YESNO is read whatever the status. A "No" returns StatusDeclined even after a failed scan or
    // a bad kind, and USEPRINTUI is set only on "Yes".
    if (!PropIs(u"YESNO", u"Yes")) return StatusDeclined;
    SetProp(u"USEPRINTUI", u"1");
    return status;
}

DWORD CCustomActions::ApplyPrinterCheckbox() {
    SetProp(u"DRIVERINSTALL", PropEq(u"PRINTERCHECKBOX", u"1") ? u"Yes" : u"No");
    return 0;
}

DWORD CCustomActions::ApplyCompanionCheckbox() {
    // Trace: an unchecked box sets both flags to "No". A checked box with JNQ_USE "1" sets only
    // JNQINSTALLFLAG, otherwise only KELOINSTALLFLAG; the other flag keeps its value.
    if (!PropEq(u"JNQCHECKBOX", u"1")) {
        SetProp(u"JNQINSTALLFLAG", u"No");
        SetProp(u"KELOINSTALLFLAG", u"No");
    } else if (PropEq(u"JNQ_USE", u"1")) {
        SetProp(u"JNQINSTALLFLAG", u"Yes");
    } else {
        SetProp(u"KELOINSTALLFLAG", u"Yes");
    }
    return 0;
}

DWORD CCustomActions::ConfirmYesNo() {
    CDriverConfigEx* config = DriverConfig();
    DWORD message = 186;
    // Message priority: an old custom driver in use gives 2618, then ADDINEXIST above 1
    // (CheckDriverSets sets 2 when it added the add-in note) gives 1108, otherwise 186.
    if (config != nullptr && config->IsOldCustomDriverInUse()) message = 2618;
    else if (PropInt(u"ADDINEXIST") > 1) message = 1108;
    SetProp(u"YESNO", ShowMessage(message) == IDYES ? u"Yes" : u"No");
    // The result is read back from YESNO, so the return and the property always agree.
    return PropIs(u"YESNO", u"Yes") ? 0 : StatusDeclined;
}

DWORD CCustomActionsEx::ConfirmYesNo() {
    // The module's firewall questions come before the yes/no question of the base class.
    AskModuleFirewallQuestions();
    return CCustomActions::ConfirmYesNo();
}

DWORD CCustomActions::CheckDriverSets(void* summaryListBox) {
    Summary summary(summaryListBox);
    const std::u16string addinNote = ResourceString(1111);
    CDriverConfigEx* config = DriverConfig();
    // The flag is cleared so that only this pass's CompareDriverNames calls decide what
    // ConfirmYesNo sees.
    if (config != nullptr) config->SetOldCustomDriverInUse(0);
    CPrinterObjectListEx* list = PrinterList();
    if (list == nullptr || printerUtil_ == nullptr) return Fail(ErrNotAvailable);

    const INT installed = list->GetExistingCount();
    for (INT i = 0; i < installed; ++i) {
        // Every installed printer's Proc starts at 0, so a Proc left from an earlier pass does not
        // carry into this one.
        if (PrinterListRecord* record = list->GetExistingRecord(i)) record->Proc = 0;
    }
    if (!PropEq(u"RENAMEDRV", u"1")) printerUtil_->SelectJobA();
    else printerUtil_->SelectJobB();

    // The printers to create.
    list->FindFirstPrinterObject(1);
    const INT created = list->GetMatchCount();
    const INT defaultIndex = PropInt(u"DEFAULTINDEX");
    if (created != 0) summary.Add(ResourceString(19));
    DWORD totalMask = 0;
    for (INT i = 0; i < created; ++i) {
        PrinterListRecord* record = list->GetInstallRecord(i);
        if (record == nullptr || record->Proc == 0 || record->Kind == kHiddenKind) continue;
        summary.Add(Formatted(i == defaultIndex ? 105 : 104, record->PrinterName));
        summary.Add(Formatted(106, record->DriverName));
        summary.Add(Formatted(107, record->PortName));
        if (record->ShareName[0] != 0) summary.Add(Formatted(108, record->ShareName));
        WCHAR names[520] = {};
        // The environment line is added only when the call answers exactly 1 and writes a
        // non-empty text.
        if (proxy_ != nullptr && proxy_->FormatEnvironmentNames(static_cast<DWORD>(record->Additionals), names) == 1 &&
            names[0] != 0)
            summary.Add(ResourceString(110) + names);
        summary.Add(u"");
        // totalMask gathers the environment bits of the created and the updated printers for
        // CheckCatalogSupportEx at the end.
        totalMask |= static_cast<DWORD>(record->Additionals);
    }

    // The installed printers whose driver the installation updates.
    DWORD result = 0;
    DWORD missing = 0;
    bool noteAdded = false;
    AddinInfoMap addins;
    bool addinsRead = false;
    std::vector<PrinterListRecord*> updated;
    for (PrinterListRecord* r = list->FindFirstPrinterObject(3); r != nullptr; r = list->FindNextPrinterObject())
        updated.push_back(r);
    if (!updated.empty()) summary.Add(ResourceString(20));
    for (PrinterListRecord* record : updated) {
        if (record->Kind == kHiddenKind) continue;
        // The driver the printer is made again with (an old model's is another).
        const std::u16string driver = ReplacingDriver(*record);
        // The statuses of all records are ORed into result, so a failure on one record stays.
        // missing holds whatever the last call wrote.
        result |= printerUtil_->GetAdditionals(driver.c_str(), static_cast<DWORD>(record->Additionals), &missing);
        const bool named = record->PrinterName[0] != 0;
        if (named) summary.Add(Formatted(104, record->PrinterName));
        // A record without a printer name gets form 500 for its driver line and no printer or port
        // line.
        std::u16string driverLine = Formatted(named ? 106 : 500, driver.c_str());
        if (PropInt(u"ADDINEXIST") != 0) {
            if (!addinsRead) {
                CAddinManagerEx* manager = AddinManager();
                // The add-in file is read at most once per pass. A failed read leaves addinsRead
                // false, so the next record tries again.
                addinsRead = manager != nullptr && manager->ReadAddinInfoFile(addins) != 0;
            }
            std::u16string lastMatched;
            if (addinsRead) {
                for (const auto& [driver, entry] : addins) {
                    // The note is appended for each entry whose driver matches the record's
                    // driver, ignoring case, and whose Flag is not 1.
                    if (driver == lastMatched || !host::EqualNoCase(driver, record->DriverName) || entry.Flag == 1)
                        continue;
                    lastMatched = driver;
                    driverLine += addinNote;
                    SetProp(u"ADDINEXIST", u"2");
                    noteAdded = true;
                }
            }
        }
        summary.Add(driverLine);
        if (named) summary.Add(Formatted(107, record->PortName));
        summary.Add(u"");
        totalMask |= static_cast<DWORD>(record->Additionals);
        // Once a comparison has set the flag, later records are no longer compared.
        if (config != nullptr && !config->IsOldCustomDriverInUse()) config->CompareDriverNames(record->DriverName);
    }
    if (ErrorNumber(result) == ErrDriverSetMissing) SetProp(u"NotExistDriverSet", host::FormatW(u"%u", missing).c_str());
    // If this pass added no note, ADDINEXIST falls back from 2 to 1, so ConfirmYesNo does not pick
    // 1108 from an earlier pass.
    if (PropInt(u"ADDINEXIST") != 0 && !noteAdded) SetProp(u"ADDINEXIST", u"1");

    // The installed printers whose old driver is deleted.
    std::vector<PrinterListRecord*> deleted;
    for (PrinterListRecord* r = list->FindFirstPrinterObject(2); r != nullptr; r = list->FindNextPrinterObject())
        deleted.push_back(r);
    if (!deleted.empty()) summary.Add(ResourceString(21));
    for (PrinterListRecord* record : deleted) {
        if (record->Kind == kHiddenKind) continue;
        const bool named = record->PrinterName[0] != 0;
        if (named) summary.Add(Formatted(104, record->PrinterName));
        summary.Add(Formatted(named ? 106 : 500, record->DriverName));
        summary.Add(u"");
    }
    summary.DropTrailingEmptyLine();
    printerUtil_->CheckCatalogSupportEx(totalMask);
    return result;
}

DWORD CCustomActions::UpdatePortSelectCount() {
    INT position = PropInt(u"PortSelectCount");
    const INT count = PropInt(u"InstallPrinterCount");
    if (position != 0 && position <= count && printerUtil_ != nullptr) {
        printerUtil_->ApplySelectedDriver(position);
        // A typed name is checked (an empty one too); a printer shared by
        // another computer (PortState "2", named "\\server\printer" by its
        // port) is checked when Next passes it on.
        if (!PropEq(u"PortState", u"2") || !GetProp(u"PrinterName").starts_with(u"\\\\")) {
            // A failed validation returns before the decrement, so PortSelectCount keeps its
            // value.
            if (DWORD status = printerUtil_->ValidatePrinterName(position)) return status;
        }
    }
    // Trace: with PortSelectCount 3 and 5 printers, entry 3 is applied and validated, entry 2 is
    // fetched, and "2" is stored. Starting from 1, "0" is stored and no entry is fetched.
    --position;
    if (position >= 1 && printerUtil_ != nullptr) printerUtil_->GetSelectedDriverEntry(position);
    SetProp(u"PortSelectCount", host::FormatW(u"%d", position).c_str());
    return 0;
}

DWORD CCustomActions::RenameInstalledDriver() {
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    if (GetProp(u"RENAMEDRV").starts_with(u'1')) printerUtil_->SelectJobB();
    else printerUtil_->SelectJobA();
    SetProp(u"RETCODE", u"1");
    CPrinterObjectListEx* list = PrinterList();
    if (list == nullptr) return 0;

    // The model files of the installed drivers must not be in use.
    const INT installed = list->GetExistingCount();
    // One installed driver whose model files include a color profile in use is enough to stop the
    // step with message 45.
    for (INT i = 0; i < installed; ++i) {
        PrinterListRecord* record = list->GetExistingRecord(i);
        if (record == nullptr) continue;
        CStringArray files;
        printerUtil_->GetModelFileList(record->DriverName, files, record->cVersion);
        if (files.GetSize() != 0 && proxy_ != nullptr && proxy_->CheckColorProfilesInUse(&files) != 0) {
            ShowMessage(45);
            return Fail(ErrDeleteFolder);
        }
    }

    // The printers to be replaced must hold no jobs, and the library must not
    // know their drivers as busy.
    CWorkerWait wait(59);
    DWORD result = 0;
    // The loop ends at the first busy printer because result is then no longer 0.
    for (INT i = 0; i < installed && result == 0; ++i) {
        PrinterListRecord* record = list->GetExistingRecord(i);
        if (record == nullptr || record->Kind == kHiddenKind || (record->Proc != 2 && record->Proc != 3)) continue;
        DWORD answer = 0;
        // Only interactive runs with an IPP plugin port use the worker thread and the wait window.
        // Silent runs always query directly.
        if (!IsSilent() && proxy_ != nullptr && proxy_->IsIppPluginPort(record->PortName)) {
            CEngineContext* context = GetEngineContext();
            CUiControllerEx* ui = context ? context->GetUiController() : nullptr;
            wait.Show(ui ? ui->GetCurrentDialog() : nullptr);
            RenameDriverJob job{printerUtil_, record};
            wait.Run(&RenameDriverThreadProc, &job);
            answer = printerUtil_->GetLastQueryResult();
        } else {
            WCHAR unused[MAX_PATH] = {};
            answer = static_cast<DWORD>(printerUtil_->QueryPrinterState(record->PrinterName, 1, unused));
        }
        // A driver that the common library reports as busy through CallFunction5 stops the step
        // just as a printer holding jobs does.
        if (answer != 0 || (insCmnLib_ != nullptr && insCmnLib_->CallFunction5(record->DriverName) != 0)) {
            wait.Close();
            ShowMessage(45);
            result = Fail(ErrDeleteFolder);
        }
    }
    wait.Close();
    return result;
}

DWORD CCustomActions::WarnPendingMsiReboot() {
    // When the flag starts with '1', message 165 is shown without reading the registry.
    if (!GetProp(u"ISSCHEDULEREBOOT").starts_with(u'1')) {
        CCommonUtil* util = CommonUtil();
        HKEY key = nullptr;
        if (util == nullptr || util->RegOpenKey(HKEY_LOCAL_MACHINE, kRunOnceKey, kAllAccess, &key) != ERROR_SUCCESS)
            return 0;
        BYTE value[520] = {};
        DWORD type = REG_SZ;
        DWORD size = sizeof(value);
        const LONG read = util->RegQueryValue(key, kMsiRebootValue, &type, value, &size);
        util->RegCloseKey(key);
        // Only a successful read shows the warning; the value's data are not looked at. The step
        // always returns 0.
        if (read != ERROR_SUCCESS) return 0;
    }
    ShowMessage(165);
    return 0;
}

// The wizard's Cancel: message 187; YESNO records the answer ("Yes" ends the
// wizard). Ending a resumed installation may drop the data kept to resume it.
DWORD CCustomActions::AskYesNo() {
    if (ShowMessage(187) != IDYES) {
        SetProp(u"YESNO", u"No");
        return 0;
    }
    SetProp(u"YESNO", u"Yes");
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    // The restore data are dropped only in a resumed restore install whose user also confirms
    // message 2604. The wizard ends on "Yes" either way.
    if (driverSet != nullptr && driverSet->IsRestoreInstall() && engine::IsResumeMode() && ShowMessage(2604) == IDYES) {
        if (CPrinterRestoreEx* restore = PrinterRestore()) restore->DeleteRestoreData(1);
        if (CEngineContext* context = GetEngineContext()) context->RemoveRestoreFolders(1);
    }
    return 0;
}

DWORD CCustomActions::FindCatalogFiles() {
    if (printerUtil_ == nullptr || proxy_ == nullptr) return 0;
    WCHAR property[MAX_PATH] = {};
    printerUtil_->SelectDriverFileProperty(0, property);
    // The utility writes a property name, and the source folder is that property's value.
    const std::u16string source = WithBackslash(GetProp(property));
    WCHAR folder[MAX_PATH] = {};
    proxy_->GetEnvironmentDriverFolder(folder);
    const std::u16string target = WithBackslash(folder);
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((source + u"*.CAT").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::u16string copy = target + found.cFileName;
        // The target's attributes are reset so that a read-only copy from before can be
        // overwritten. Copy failures are ignored and the step returns 0.
        SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        CopyFileW((source + found.cFileName).c_str(), copy.c_str(), FALSE);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

DWORD CCustomActions::RegisterKeloIcf() {
    const FirewallFacts firewall = ReadFirewallFacts();
    // Nothing is asked when the firewall is off and the system is older than Vista.
    if (!firewall.enabled && !firewall.vista) return 0;
    if (IsSilent()) {
        SetProp(u"KELOREGISTICF", u"No");
        WCHAR answer[32] = {};
        const std::u16string silentIni = GetProp(u"SILENTPATH");
        GetPrivateProfileStringW(u"SelectMenu", u"KeloIcfRegist", u"", answer, 32, silentIni.c_str());
        // The answer is compared ignoring case, so "yes" in the silent file also turns on both the
        // registration and the install flag.
        if (answer[0] != 0 && host::EqualNoCase(answer, u"Yes")) {
            SetProp(u"KELOREGISTICF", u"Yes");
            SetProp(u"KELOINSTALLFLAG", u"Yes");
        }
        return 0;
    }
    const bool none = PropIs(u"KELOREGISTVERSION", u"None");
    // Vista gives 1151 with no registered version and 1152 otherwise; older systems give 1121 or
    // 1122 in the same way.
    const DWORD message = firewall.vista ? (none ? 1151 : 1152) : (none ? 1121 : 1122);
    if (ShowMessage(message) == IDYES) {
        SetProp(u"JNQCHECKBOX", u"1");
        SetProp(u"KELOREGISTICF", u"Yes");
        // With version "None", only the check box is set here; ApplyCompanionCheckbox later turns
        // a checked box into the install flag.
        if (!none) SetProp(u"KELOINSTALLFLAG", u"Yes");
    } else {
        SetProp(u"KELOREGISTICF", u"No");
    }
    return 0;
}

DWORD CCustomActions::CheckUsbAddedDriver() {
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    const std::u16string driver = GetProp(u"USB_ADDED_DRIVERNAME");
    // The question is asked only when the USB driver is a model of the driver set and no companion
    // version is registered.
    if (driverSet == nullptr || !driverSet->FindModel(driver.c_str()) || !PropEq(u"KELOREGISTVERSION", u"None"))
        return 0;
    const FirewallFacts firewall = ReadFirewallFacts();
    if (firewall.enabled || firewall.vista) {
        if (ShowMessage(firewall.vista ? 1150 : 1220) == IDYES) {
            SetProp(u"KELOINSTALLFLAG", u"Yes");
            SetProp(u"KELOREGISTICF", u"Yes");
        }
    } else if (ShowMessage(1219) == IDYES) {
        SetProp(u"KELOINSTALLFLAG", u"Yes");
        SetProp(u"KELOREGISTICF", u"No");
    }
    return 0;
}
