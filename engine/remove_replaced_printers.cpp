// The removal of the printers and drivers that the installation replaces:
// in a fresh run the restore data are saved before the spooler is changed (the
// printers to replace that cannot be saved are asked about), in a resumed run
// the saved properties and driver progress are loaded. Then the printers of
// Proc 2 (removed with their driver) and Proc 3 (made again with the new
// driver) are deleted, a default printer that went is passed on, and the old
// drivers are removed environment by environment. Restore points 20 and 30
// mark the two halves; a resumed run skips what they say is done.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "core/system_info.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/module_info.h"
#include "host/base/handles.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/spooler/winspool.h"
#include "records/printer_list_layout.h"
#include "spooler/shared_files.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

constexpr UINT kStringRemoving = 117;
constexpr UINT kMsgDriverBusy = 33;
constexpr UINT kMsgStepFailed = 41;
constexpr UINT kMsgDriverFilesNotRemoved = 55;
constexpr UINT kMsgDriverNotRemoved = 56;
constexpr UINT kMsgReplacedPrinterNotRemoved = 57;
constexpr UINT kMsgPrinterNotRemoved = 58;
constexpr INT kKindFirstFound = 1;
constexpr std::size_t kDefaultEntryChars = 520;

// The name of the first local or connected printer, "" when there is none.
std::u16string FirstPrinterName() {
    DWORD needed = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    EnumPrintersW(flags, nullptr, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return {};
    std::vector<BYTE> block(needed);
    if (!EnumPrintersW(flags, nullptr, 1, block.data(), needed, &needed, &count) || count == 0) return {};
    const auto* printers = reinterpret_cast<const PRINTER_INFO_1W*>(block.data());
    return printers[0].pName != nullptr ? std::u16string(printers[0].pName) : std::u16string();
}

// The busy check before message 33: the product asks the module information
// whether a printer of the driver set's drivers holds jobs; the generic body
// asks the printer utility about the record's own printer.
enum class BusyCheck { Module, PrinterQuery };

}  // namespace

namespace {

class ReplacedPrinterRemoval {
public:
    ReplacedPrinterRemoval(CCustomActions& actions, BusyCheck busyCheck, DWORD busyStatusForm)
        : actions_(actions), busyCheck_(busyCheck), busyStatusForm_(busyStatusForm) {}

    DWORD Run();

private:
    // Printers of Proc 3 this step removed before it stopped are named.
    DWORD FailurePath(DWORD status) {
        if (list_ != nullptr) LogReplacedPrintersGone(*list_);
        if (!IsSilent()) {
            ShowMessage(kMsgStepFailed);
            return Fail(ErrInstallStep);
        }
        return status;
    }
    bool IsBusy(const PrinterListRecord& record);
    // Whether every driver file the run writes can be written; false (a
    // failure status set) when one cannot.
    bool DriverFilesWritable();
    // Deletes the printers of one Proc; false when the user stopped.
    bool DeletePrinters(const std::vector<PrinterListRecord*>& records, UINT question, bool defaultTest);
    // Removes one record's driver from every environment of its mask; false
    // when the user stopped.
    bool RemoveDriver(PrinterListRecord& record, DWORD mask, bool replaced);
    // A property table that cannot be saved is logged by the store; the run
    // ends as a failure for it only when a restart would need it, so the
    // error number stays as it was.
    void SaveProperties() {
        const DWORD error = g_LastInstallError;
        store_->SaveToFile();
        g_LastInstallError = error;
    }
    bool RestoreInstall() const { return driverSet_ != nullptr && driverSet_->IsRestoreInstall() != 0; }
    void RestorePoint(INT status) {
        if (!RestoreInstall()) return;
        restore_->SetInstallStatus(status);
        SaveProperties();
    }

    CCustomActions& actions_;
    const BusyCheck busyCheck_;
    const DWORD busyStatusForm_;
    CEngineContext* context_ = GetEngineContext();
    CPropertyStore* store_ = context_ ? context_->GetPropertyStore() : nullptr;
    CPrinterRestoreEx* restore_ = PrinterRestore();
    CPrinterObjectListEx* list_ = PrinterList();
    CDriverSetInfoEx* driverSet_ = DriverSetInfo();
    CPrinterUtilEx* util_ = actions_.GetPrinterUtil();
    CInstallerOpsProxyEx* proxy_ = actions_.GetInstallerOpsProxy();
    CPrinterRestore::DriverMap deletedDrivers_;  // driver name to the next environment bit to remove
    std::vector<std::u16string> handled_;        // drivers this step removed already
    DWORD status_ = 0;                           // the status the step stops with
};

bool ReplacedPrinterRemoval::IsBusy(const PrinterListRecord& record) {
    if (busyCheck_ == BusyCheck::Module) return CModuleInfo().IsDriverBusy() != 0;
    WCHAR text[MAX_PATH] = {};
    return util_->QueryPrinterState(record.PrinterName, 1, text) != 0;
}

// The files the run writes over in the spooler's folders before it installs
// its own drivers (the set's copies that take the place of the files there,
// shared_files.h): one made read-only (by an administrator, a hardening tool)
// gets the plain archive attribute the attribute reset gives the set's files;
// one that still cannot be opened for writing stops the step before any
// printer is removed, named with the system's reason. A file a program holds
// open (or the spooler has loaded) is the spooler's to move aside. A file the
// run keeps (another driver's newer one) is not touched.
bool ReplacedPrinterRemoval::DriverFilesWritable() {
    if (RecordsOfProc(*list_, 2).empty() && RecordsOfProc(*list_, 3).empty()) return true;
    for (const auto& [driver, index] : DriversToPlace(*list_, *proxy_, *util_)) {
        for (const std::u16string& file : sharedfiles::FilesToWriteFor(driver.c_str(), index)) {
            const LPCWSTR path = file.c_str();
            const DWORD attributes = GetFileAttributesW(path);
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(path, FILE_ATTRIBUTE_ARCHIVE);
            HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
                continue;
            }
            const DWORD reason = GetLastError();
            if (reason == ERROR_SHARING_VIOLATION || reason == ERROR_LOCK_VIOLATION) continue;
            Log(u"*** ERROR : The driver file %s cannot be written: %s No printer is removed and no driver changed.",
                path, SystemErrorText(reason).c_str());
            status_ = Fail(ErrInstallDrivers);
            return false;
        }
    }
    return true;
}

bool ReplacedPrinterRemoval::DeletePrinters(const std::vector<PrinterListRecord*>& records, UINT question,
                                            bool defaultTest) {
    const bool resumed = IsResumeMode() != 0;
    bool defaultWent = false;
    for (PrinterListRecord* record : records) {
        // A record is marked removed before its printer goes: one whose printer
        // is still there was being removed when the earlier run ended.
        if (resumed && record->CompleteDel == 1 &&
            (record->PrinterName[0] == 0 || util_->FindPrinterByName(record->PrinterName) != 0))
            continue;
        if (!defaultTest && record->Kind == kKindDriverOnly) continue;
        restore_->MarkPrinterDeleted(record->PrinterName, record->DriverName, 1);
        if (record->PrinterName[0] == 0) continue;
        if (proxy_->CheckUsePrintUi(record->PrinterName) == 0) {
            if (ShowMessage(question, record->PrinterName) == IDYES) {
                status_ = Fail(ErrStoppedAtPrinterQuestion);
                return false;
            }
            record->Proc = 0;
        }
        if (defaultTest && PropIs(u"DEFAULTINDEX", u"-1")) {
            const PrinterRestoreRecord* saved = restore_->LookupSavedPrinter(record->PrinterName);
            if (saved != nullptr && ((saved->attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0 || saved->defaultFlag != 0))
                defaultWent = true;
        }
    }
    if (!defaultWent) return true;

    // The default printer went: the first printer left takes its place.
    WCHAR entry[kDefaultEntryChars] = {};
    lstrcpynW(entry, FirstPrinterName().c_str(), static_cast<int>(kDefaultEntryChars));
    if (entry[0] == 0) {
        SetProp(u"DEFAULTINDEX", u"0");
        return true;
    }
    CSystemInfo* system = SystemInfo();
    if (system != nullptr && system->IsServerCore()) return true;
    proxy_->ReadDevicesEntry(entry);  // "name,driver,port" as Windows keeps the default printer
    proxy_->SetDefaultPrinterEntry(entry, 1);
    return true;
}

bool ReplacedPrinterRemoval::RemoveDriver(PrinterListRecord& record, DWORD mask, bool replaced) {
    const std::u16string driver = record.DriverName;
    const DWORD running = proxy_->GetRunningEnvironmentBit();
    DWORD first = 1;
    if (IsResumeMode()) {
        const auto saved = deletedDrivers_.find(driver);
        if (saved != deletedDrivers_.end()) {
            // The next environment to remove is one bit; anything else would
            // walk environments the driver never had.
            const INT next = saved->second;
            if (next <= 0 || (next & (next - 1)) != 0) {
                Log(u"The restore data are damaged: %d is no single environment to remove %s from next.", next,
                    driver.c_str());
                status_ = Fail(ErrFileFormat);
                return false;
            }
            first = static_cast<DWORD>(next);
        }
    }
    for (DWORD bit = first; bit != 0 && bit <= kHighestBit; bit <<= 1) {
        INT old = 0;
        restore_->GetDeletedDriver(driver.c_str(), &old);
        if (RestoreInstall()) restore_->SetDeletedDriver(driver.c_str(), static_cast<INT>(bit * 2));
        if ((bit & mask) == 0) continue;
        if (replaced && bit != running && record.Kind == kKindFirstFound) continue;
        INT index = 0;
        util_->GetEnvironmentIndexForBit(bit, &index);
        const bool removed = !replaced || Version9X() != 0 ? proxy_->SetSpoolerFlags(driver.c_str(), index) != 0
                                                           : util_->DeleteInstalledUpdFile(index, &record) != 0;
        if (removed) continue;
        if (ShowMessage(replaced ? kMsgDriverFilesNotRemoved : kMsgDriverNotRemoved, driver) == IDYES) {
            if (RestoreInstall()) restore_->SetDeletedDriver(driver.c_str(), old);
            status_ = Fail(ErrStoppedAtPrinterQuestion);
            return false;
        }
    }
    return true;
}

DWORD ReplacedPrinterRemoval::Run() {
    SetProp(u"RETCODE", u"1");
    if (store_ == nullptr || restore_ == nullptr || list_ == nullptr || util_ == nullptr || proxy_ == nullptr)
        return Fail(ErrNotAvailable);
    CUiControllerEx* ui = context_->GetUiController();
    if (ui != nullptr) ui->SetProgressRange(kProgressPage, 0);

    DWORD result = 0;
    const bool resumed = IsResumeMode() != 0;
    bool printersDone = false;  // a resumed run whose printers are gone already
    if (resumed) {
        result = store_->LoadFromFile();
        restore_->GetDeletedDriverMap(deletedDrivers_);
        INT status = 0;
        restore_->GetInstallStatus(&status);
        printersDone = status >= 20;
    } else {
        restore_->ResetPrinterDataFile();
        const DWORD stop = util_->MatchPrinterObject();
        // The property table before the install information, which makes the
        // restore data a run to resume: a run ended between the two leaves
        // nothing to resume rather than a resume without its properties.
        SaveProperties();
        result = util_->SaveRestoreData();
        if (stop != 0) result = Fail(ErrInstallDrivers);
    }

    if (!IsFailure(result) && !DriverFilesWritable()) return FailurePath(status_);
    if (!printersDone) {
        if (IsFailure(result)) return FailurePath(result);

        const std::vector<PrinterListRecord*> removed = RecordsOfProc(*list_, 2);
        const std::vector<PrinterListRecord*> replaced = RecordsOfProc(*list_, 3);
        for (const std::vector<PrinterListRecord*>* records : {&removed, &replaced}) {
            if (records->empty() || !IsBusy(*records->front())) continue;
            const PrinterListRecord& first = *records->front();
            const bool named = busyCheck_ == BusyCheck::PrinterQuery || first.PrinterName[0] != 0;
            ShowMessage(kMsgDriverBusy, named ? first.PrinterName : first.DriverName);
            g_LastInstallError = ErrStoppedAtDriverQuestion;
            return FailurePath(busyStatusForm_ | ErrStoppedAtDriverQuestion);
        }
        if ((!removed.empty() || !replaced.empty()) && ui != nullptr)
            ui->SetStatusText(kProgressPage, context_->LoadResourceString(kStringRemoving).c_str());

        if (!DeletePrinters(removed, kMsgPrinterNotRemoved, true)) return FailurePath(status_);
        if (!DeletePrinters(replaced, kMsgReplacedPrinterNotRemoved, false)) return FailurePath(status_);
        RestorePoint(20);
    } else {
        INT status = 0;
        restore_->GetInstallStatus(&status);
        if (status >= 30) return result;
    }

    // The add-in files of the installed drivers are kept for the new ones.
    if (!resumed && PropIs(u"ADDINSUPPORT", u"Yes")) {
        for (DWORD bit = 1; bit <= kHighestBit; bit <<= 1) {
            INT index = 0;
            if (util_->GetEnvironmentIndexForBit(bit, &index) == 0) continue;
            if (CAddinManagerEx* addins = AddinManager()) addins->BackupAddinFiles(index, nullptr);
            break;
        }
    }

    const DWORD running = proxy_->GetRunningEnvironmentBit();
    auto notHandled = [this](const WCHAR* driver) {
        for (const auto& name : handled_)
            if (name == driver) return false;
        handled_.emplace_back(driver);
        return true;
    };

    // The drivers of the printers removed with their driver.
    SetProp(u"SPOOLED", u"0");
    for (PrinterListRecord* record : RecordsOfProc(*list_, 2)) {
        if (!notHandled(record->DriverName)) continue;
        if (VersionNt() >= 500 && result == 0 && !PropIs(u"SPOOLED", u"1")) {
            SetProp(u"SPOOLED", u"1");
            util_->NetStopService(u"SPOOLER");
            util_->NetStartService(u"SPOOLER");
            SetProp(u"FIRST_SPOOLER_STOP", u"1");
        }
        if (!RemoveDriver(*record, running | static_cast<DWORD>(record->AuxValue), false)) return FailurePath(status_);
    }

    // The old files of the drivers the installation updates.
    SetProp(u"SPOOLED", u"0");
    const DWORD supported = proxy_->GetSupportedEnvironments();
    for (PrinterListRecord* record : RecordsOfProc(*list_, 3)) {
        if (!notHandled(record->DriverName)) continue;
        if (!RemoveDriver(*record, running | static_cast<DWORD>(record->Additionals), true)) return FailurePath(status_);
        record->Additionals = static_cast<INT>(static_cast<DWORD>(record->Additionals) & supported);
    }

    handled_.clear();
    RestorePoint(30);
    return result;
}

}  // namespace

DWORD CCustomActions::RemoveReplacedPrinters() {
    return ReplacedPrinterRemoval(*this, BusyCheck::PrinterQuery, StatusFailure(0)).Run();
}

DWORD CCustomActionsEx::RemoveReplacedPrinters() {
    return ReplacedPrinterRemoval(*this, BusyCheck::Module, StatusFailureEx(0)).Run();
}
