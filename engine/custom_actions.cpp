/*
 * Implements the engine's custom-action dispatcher. Init creates the installer-operations proxy,
 * the printer utility and the common library in that order, and Term, which the destructor also
 * calls, deletes them. Most actions forward to the printer utility and fail with ErrNotAvailable
 * when it is absent. Message helpers show boxes in an interactive run but log lines in a silent
 * run. A reboot flag is kept as text inside the printer list's shared mapping. The restore-data
 * loader asks the user whether to discard a damaged earlier run.
 */
#include "engine/custom_actions.h"

#include <new>
#include <string>

#include "core/command_line.h"
#include "core/status.h"
#include "engine/engine_context.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/ui/winuser.h"
#include "records/printer_list_layout.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

constexpr UINT kMbOk = 0x0;
constexpr UINT kMbIconExclamation = 0x30;
constexpr UINT kMbYesNoFamily = 0x4;  // MB_YESNO, MB_RETRYCANCEL ...
constexpr std::size_t kTextMax = 1023;  // texts live in buffers of 1024 characters

// A 1500-character text keeps its first 1023 characters, so the terminator still fits the buffer.
void CutToBuffer(std::u16string& text) {
    if (text.size() > kTextMax) text.resize(kTextMax);
}

}  // namespace

CCustomActions::CCustomActions() = default;

// The qualified name calls this class's Term directly, so the three objects are freed even when a
// caller never called Term.
CCustomActions::~CCustomActions() { CCustomActions::Term(); }

// The objects are created in a fixed order. A failure returns at once, and whatever was already
// created stays until Term or the destructor. The proxy's Init status and the library's Load
// status are returned unchanged.
DWORD CCustomActions::Init() {
    // A second Init starts from nothing rather than leaking the first objects.
    CCustomActions::Term();
    try {
        proxy_ = new (std::nothrow) CInstallerOpsProxyEx();
        if (proxy_ == nullptr) return Fail(ErrOutOfMemory);
        DWORD status = proxy_->Init();
        if (status != 0) return status;
        printerUtil_ = new (std::nothrow) CPrinterUtilEx();
        if (printerUtil_ == nullptr) return Fail(ErrOutOfMemory);
        insCmnLib_ = new (std::nothrow) CInsCmnLibEx();
        if (insCmnLib_ == nullptr) return Fail(ErrOutOfMemory);
        return insCmnLib_->Load();
    } catch (...) {
        // An exception from any constructor or call in the block is reported as out of memory.
        return Fail(ErrOutOfMemory);
    }
}

DWORD CCustomActions::Term() {
    // Deleting a null pointer does nothing, so Term may run repeatedly and always returns 0.
    delete proxy_;
    proxy_ = nullptr;
    delete printerUtil_;
    printerUtil_ = nullptr;
    delete insCmnLib_;
    insCmnLib_ = nullptr;
    return 0;
}

CInstallerOpsProxyEx* CCustomActions::GetInstallerOpsProxy() { return proxy_; }
CPrinterUtilEx* CCustomActions::GetPrinterUtil() { return printerUtil_; }
CInsCmnLibEx* CCustomActions::GetInsCmnLib() { return insCmnLib_; }

// ---- Error and message actions.

void CCustomActions::ShowErrorMessage(LPCWSTR text, LPCWSTR title) {
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return;
    std::u16string body = text ? text : u"";
    // In a silent run the error is only logged, prefixed and cut to the buffer size. No window is
    // opened.
    if (IsSilent()) {
        std::u16string line = u"*** ERROR : " + body;
        CutToBuffer(line);
        context->LogLine(line.c_str());
        return;
    }
    // Without a title, resource string 1 serves as the caption, and the box has the exclamation
    // icon and one OK button.
    std::u16string caption = title ? std::u16string(title) : context->LoadResourceString(1);
    CutToBuffer(caption);
    context->ShowMessageBox(body.c_str(), caption.c_str(), kMbIconExclamation | kMbOk);
}

INT CCustomActions::ShowResourceMessage(UINT id, LPCWSTR title, UINT type, const host::FormatArg* args,
                                        std::size_t count) {
    CEngineContext* context = GetEngineContext();
    // Without an engine context, and in any silent run, the answer is IDYES, as if the user had
    // agreed.
    if (context == nullptr) return IDYES;
    std::u16string format = context->LoadResourceString(id);
    // Null arguments force the count to 0, so a nonzero count with null arguments formats nothing.
    std::u16string text = host::FormatArgs(format, args, args ? count : 0, false);
    CutToBuffer(text);
    if (!IsSilent()) return context->ShowMessageBox(text.c_str(), title, type);
    std::u16string line = context->LoadResourceString(141) + text;
    // Types with bit 0x4 set, such as MB_YESNO (4) or MB_RETRYCANCEL (5) but not MB_OKCANCEL (1),
    // log resource string 143 after the text.
    if (type & kMbYesNoFamily) line += u"   " + context->LoadResourceString(143);
    context->LogLine(line.c_str());
    return IDYES;
}

void CCustomActions::LogLastErrorText(LPCWSTR name, INT kind) {
    const DWORD code = GetLastError();  // before anything else can change it
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return;
    std::u16string format;
    // Kind 0 takes resource string 146 and kind 1 takes string 145. Any other kind leaves the
    // format empty, so the name is not shown.
    if (kind == 0) format = context->LoadResourceString(146);
    else if (kind == 1) format = context->LoadResourceString(145);
    std::u16string where = host::FormatW(format.c_str(), name ? name : u"");
    WCHAR description[1024] = {};
    const DWORD length = FormatMessageW(0x1200, nullptr, code, 0x400, description, 1024, nullptr);
    std::u16string line;
    if (length == 0) {
        // When no message text exists for the code, it is logged in hexadecimal, so code 87 reads
        // "[57] ...".
        line = host::FormatW(u"[%X] %s", code, where);
    } else {
        std::u16string text(description);
        size_t feed = text.find(u'\n');
        // Cuts the text at its first line feed and also drops the character before it. "Access is
        // denied.\r\n" has its feed at 18, so it is cut to 17 characters, "Access is denied.".
        if (feed != std::u16string::npos) text.resize(feed > 0 ? feed - 1 : 0);
        line = text + u" " + where;
    }
    context->LogLine(line.c_str());
}

// Does nothing and reports success.
DWORD CCustomActions::Unused1() { return 0; }


DWORD CCustomActions::PreparePrinterCounts() {
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    // The three updates run in order, and the first nonzero status stops the rest and is returned.
    if (DWORD status = printerUtil_->UpdateOneDriverFlag()) return status;
    if (DWORD status = printerUtil_->CountPrintersAndPorts()) return status;
    if (DWORD status = printerUtil_->UpdatePortState()) return status;
    return 0;
}


DWORD CCustomActions::UiShowPage(INT* pageId) {
    CEngineContext* context = GetEngineContext();
    // Both UI actions need the context's UI controller. Without one they fail with
    // ErrNotAvailable.
    CUiControllerEx* ui = context ? context->GetUiController() : nullptr;
    if (ui == nullptr) return Fail(ErrNotAvailable);
    return ui->ShowPage(pageId);
}

DWORD CCustomActions::UiDispatchByType(INT type, INT* argument) {
    CEngineContext* context = GetEngineContext();
    CUiControllerEx* ui = context ? context->GetUiController() : nullptr;
    if (ui == nullptr) return Fail(ErrNotAvailable);
    return ui->ShowDialogByType(type, argument);
}

// The forwarding actions hand the printer utility's status back unchanged; a
// dispatcher without its printer utility (Init failed or not run) reports it.
#define FORWARD_TO_PRINTER_UTIL(call)                         \
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable); \
    return printerUtil_->call

DWORD CCustomActions::CountPrintersAndPorts() { FORWARD_TO_PRINTER_UTIL(CountPrintersAndPorts()); }
DWORD CCustomActions::UpdatePortState() { FORWARD_TO_PRINTER_UTIL(UpdatePortState()); }

// The reboot-flag text lies in the header area of the list's mapping; a list
// that is not open has none to write. After a growth it goes into the list
// the integrating installer made as well, which is the one it reads.
DWORD engine::WriteSharedRebootFlag(INT value) {
    CPrinterObjectListEx* list = PrinterList();
    // Writes nothing and still reports 0 when no list is open.
    if (list == nullptr || list->GetView() == nullptr) return 0;
    for (BYTE* view : {list->GetView(), list->GetPassedView()}) {
        if (view == nullptr) continue;
        auto* text = reinterpret_cast<WCHAR*>(view + printerlist::kRebootStateOffset);
        // The value is written as decimal text, at most 15 characters plus the terminator. The
        // value 1 is written as "1".
        lstrcpynW(text, host::FormatW(u"%d", value).c_str(), 16);
    }
    return 0;
}

std::u16string engine::SharedRebootFlag() {
    CPrinterObjectListEx* list = PrinterList();
    if (list == nullptr || list->GetView() == nullptr) return u"";
    // The flag is read only from the list's own view, not from the passed view.
    return reinterpret_cast<const WCHAR*>(list->GetView() + printerlist::kRebootStateOffset);
}

DWORD CCustomActions::ClearSharedRebootFlag() { return WriteSharedRebootFlag(0); }
DWORD CCustomActions::SetSharedRebootFlag() { return WriteSharedRebootFlag(1); }

bool CCustomActions::IsRestartPending() {
    const std::u16string flag = SharedRebootFlag();
    // A restart is pending when RebootYesNo is "Yes" in any case, or when the shared flag text is
    // exactly "1" or "3".
    return host::EqualNoCase(GetProp(u"RebootYesNo"), u"Yes") || flag == u"1" || flag == u"3";
}
DWORD CCustomActions::Unused2() { return 0; }
DWORD CCustomActions::GetSourcePath1() { FORWARD_TO_PRINTER_UTIL(GetSourcePath(1)); }
DWORD CCustomActions::GetSourcePath2() { FORWARD_TO_PRINTER_UTIL(GetSourcePath(2)); }
DWORD CCustomActions::GetSourcePath3(DWORD value) { FORWARD_TO_PRINTER_UTIL(GetSourcePath(value)); }
DWORD CCustomActions::DeleteJnqWorkFiles() { FORWARD_TO_PRINTER_UTIL(DeleteJnqWorkFiles()); }
// Despite its name, this action forwards to DeleteInstallFolder.
DWORD CCustomActions::GetQuaylinkFolder() { FORWARD_TO_PRINTER_UTIL(DeleteInstallFolder()); }

DWORD CCustomActions::ReportMessage193() {
    ShowMessage(193);
    // Always fails after the message, so the step stops the installation.
    return Fail(ErrDiskSpace);
}

// This forwards to DeleteDiscoveryWorkFolders, and GetSourcePathFolder below forwards to
// DeleteDriverFilesFromSourcePath.
DWORD CCustomActions::CopyLprComponent() { FORWARD_TO_PRINTER_UTIL(DeleteDiscoveryWorkFolders()); }
DWORD CCustomActions::CleanDriverDirectories() { FORWARD_TO_PRINTER_UTIL(CleanDriverDirectories()); }
DWORD CCustomActions::GetSourcePathFolder() { FORWARD_TO_PRINTER_UTIL(DeleteDriverFilesFromSourcePath()); }

DWORD CCustomActions::RunPrinterUtilSteps14To18() {
    // Unlike the forwarding actions, this one reports 0 without a printer utility. It also ignores
    // every cleanup's status, so one cleanup that fails does not stop the later ones.
    if (printerUtil_ == nullptr) return 0;
    printerUtil_->DeleteJnqWorkFiles();
    printerUtil_->DeleteInstallFolder();
    printerUtil_->DeleteDiscoveryWorkFolders();
    printerUtil_->CleanDriverDirectories();
    printerUtil_->DeleteDriverFilesFromSourcePath();
    return 0;
}


DWORD CCustomActions::RunUsbPreparationStep() {
    // Argument 1 here contrasts with 0 in RemoveUsbClassDriver. The proxy's result is not checked.
    if (proxy_ != nullptr) proxy_->PrepareUsbClassDriver(1);
    return 0;
}

DWORD CCustomActions::RunOpsStepType1() { return RunOpsSteps(1); }
DWORD CCustomActions::RunOpsStepType2() { return RunOpsSteps(2); }
DWORD CCustomActions::InstallUsbDevices() { return InstallPnpDevices(1); }
DWORD CCustomActions::InstallIeee1394Devices() { return InstallPnpDevices(2); }

DWORD CCustomActions::ScanAddins() {
    CAddinManagerEx* addins = AddinManager();
    if (addins == nullptr) return Fail(ErrNotAvailable);
    // The add-in manager is initialised before the scan, and an Init failure is returned without
    // scanning.
    if (DWORD status = addins->Init()) return status;
    return addins->ScanAddins();
}

DWORD CCustomActions::SetAddinExistFlags() {
    CAddinManagerEx* addins = AddinManager();
    if (addins == nullptr) return Fail(ErrNotAvailable);
    return addins->SetAddinExistProperties();
}


DWORD CCustomActions::ReadMediaTypeStep() {
    // The loads before the media-type check report through their own messages;
    // only the media type decides this step.
    if (CDriverSetInfoEx* driverSet = DriverSetInfo()) driverSet->LoadDriverSetInfo();
    if (CEngineContext* context = GetEngineContext()) context->ReadSupportOsList();
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    const INT media = printerUtil_->ReadMediaType();
    // A media type of 0 or more passes. Each negative value chooses its own message and error, and
    // any value other than -1 or -2, such as -3, gets message 2606 and ErrMediaTypeOther.
    if (media >= 0) return 0;
    if (media == -1) {
        ShowMessage(17);
        return Fail(ErrUnsupportedSystem);
    }
    if (media == -2) {
        ShowMessage(2602);
        return Fail(ErrMediaTypeRead);
    }
    ShowMessage(2606);
    return Fail(ErrMediaTypeOther);
}

DWORD CCustomActions::AskResumeQuestion() {
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    // Only a restore installation asks. Every other run passes at once.
    if (driverSet == nullptr || !driverSet->IsRestoreInstall()) return 0;
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    return printerUtil_->AskResumeEarlierRun();
}

DWORD CCustomActions::LoadRestoreData() {
    CEngineContext* context = GetEngineContext();
    CPropertyStore* store = context ? context->GetPropertyStore() : nullptr;
    CPrinterRestoreEx* restore = PrinterRestore();
    if (store == nullptr || restore == nullptr) return Fail(ErrNotAvailable);

    // The saved properties hold the spooler's running dependants the earlier
    // run found, which its start of the computer had running: after a
    // restart, those this run found are what its spooler stops take down,
    // and what its finish starts again, through every load of them.
    if (restore->OfAnEarlierStart()) store->KeepThroughLoads(u"SPOOLERDEP");
    // Each load runs only when the one before it returned 0, so `status` holds the first nonzero
    // result.
    DWORD status = store->LoadFromFile();
    if (status == 0) status = restore->ReadPrinterDataFile();
    if (status == 0) status = restore->LoadInstallInfo();

    bool carryOn = false;  // the user keeps the printers the earlier run marked
    // A nonzero status that IsFailure rejects skips the questions and is returned at the end.
    if (IsFailure(status)) {
        if (IsSilent()) {
            if (printerUtil_ != nullptr) printerUtil_->LogRestoreDataError(status);
        } else {
            INT answer = 0;
            // For an empty list, "yes" to 2607 keeps the earlier run only when the list still
            // holds pending printer objects. Otherwise question 2605 is asked. "No" to 2607 leads
            // to question 2604.
            if (ErrorNumber(status) == ErrListEmpty) {
                answer = ShowMessage(2607);
                if (answer == IDYES) {
                    CPrinterObjectListEx* list = PrinterList();
                    if (list != nullptr && list->HasPendingPrinterObjects()) carryOn = true;
                    else answer = ShowMessage(2605);
                } else {
                    answer = ShowMessage(2604);
                }
            } else {
                answer = ShowMessage(2605);
            }
            // The last question's IDYES discards the earlier run's restore data and folders.
            // `context` is non-null here, because `store` was obtained through it.
            if (!carryOn && answer == IDYES) {
                restore->DeleteRestoreData(1);
                context->RemoveRestoreFolders(1);
            }
        }
    }
    // Carrying on ignores the failed load and goes on to initialise the add-ins.
    if (status != 0 && !carryOn) return status;
    CAddinManagerEx* addins = AddinManager();
    if (addins == nullptr) return Fail(ErrNotAvailable);
    return addins->Init();
}


DWORD CCustomActions::CheckDriverSetExists() {
    const INT missing = PropInt(u"NotExistDriverSet");
    if (missing == 0) return 0;
    if (proxy_ != nullptr) {
        WCHAR names[520] = {};
        // The environment names are shown only when the proxy formats them, and the step fails
        // either way.
        if (proxy_->FormatEnvironmentNames(static_cast<DWORD>(missing), names) == 1) ShowMessage(1221, names);
    }
    return Fail(ErrDriverSetMissing);
}

DWORD CCustomActions::RemoveUsbClassDriver() {
    CEngineContext* context = GetEngineContext();
    // Only on Windows 9x, and only when USBCLASSDEL is "1" in any case.
    if (context != nullptr && context->IsWin9x() && PropIsNoCase(u"USBCLASSDEL", u"1") && proxy_ != nullptr)
        proxy_->PrepareUsbClassDriver(0);
    return 0;
}

DWORD CCustomActions::EmptyInstallAction() { return 0; }

DWORD CCustomActions::RunPrinterUtilStep(INT type) {
    // Accepts 1 to 7 except 6, so type 7 reaches the default branch and CheckLindqo.
    if (type < 1 || type > 7 || type == 6) return Fail(ErrInvalidParameter);
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    switch (type) {
    case 1: return printerUtil_->StopFennixForInstall();
    case 2: return printerUtil_->CheckSpoolwatch();
    case 3: return printerUtil_->SetFirstSpoolerStop();
    case 4: return printerUtil_->StopKeloServiceForInstall();
    case 5: return printerUtil_->CheckPyleServiceState();
    default: return printerUtil_->CheckLindqo();
    }
}


DWORD CCustomActions::RunPrinterObjectStep(INT type) {
    // Accepts 1 to 6, and type 6 goes to RestartSpoolerDependents.
    if (type < 1 || type > 6) return Fail(ErrInvalidParameter);
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    switch (type) {
    case 1: return printerUtil_->RestartFennix();
    case 2: return printerUtil_->RestartSpoolwatchList();
    case 3: {
        INT state = 0;
        // The state returned through `state` is discarded, and only the status is passed back.
        return printerUtil_->RestartLindqoService(&state);
    }
    case 4: return printerUtil_->RestartKeloService();
    case 5: return printerUtil_->RestartPyleService();
    default: return printerUtil_->RestartSpoolerDependents();
    }
}


#undef FORWARD_TO_PRINTER_UTIL

// ---- The product class; its operations are defined beside the steps they serve.

CCustomActionsEx::CCustomActionsEx() = default;
CCustomActionsEx::~CCustomActionsEx() = default;

