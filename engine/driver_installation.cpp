// The installation of the selected drivers and printers: every printer to
// replace (Proc 3) and to create (Proc 1) goes, environment by environment,
// through the installer operations' printer registration; the running
// environment first (with the printer), then the additional ones (driver only).
// Afterwards the spooler is restarted when the registrations ask for it, the
// INFs of what was installed are copied to the Windows INF folder and the
// device-information tool and colour steps run.
//
// The class-driver steps of the USB and IEEE 1394 selections live here too.
#include <string>
#include <vector>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/wstr.h"
#include "records/printer_list_layout.h"
#include "spooler/shared_files.h"
#include "spooler/printer_records.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

constexpr UINT kStringInstalling = 119;
constexpr UINT kMsgClassDriverFailed = 164;
constexpr INT kSpoolerStartAttempts = 5;

// The item of one record: zero-filled, then the record's texts and settings.
void FillItem(PrinterSetupItem& item, const std::u16string& iniPath, const PrinterListRecord& record,
              const WCHAR* driverName) {
    item = PrinterSetupItem{};
    CopyField(item.iniPath, std::size(item.iniPath), iniPath.c_str());
    CopyField(item.driverName, std::size(item.driverName), driverName);
    CopyField(item.printerName, std::size(item.printerName), record.PrinterName);
    CopyField(item.portName, std::size(item.portName), record.PortName);
    CopyField(item.shareName, std::size(item.shareName), record.ShareName);
    std::copy(std::begin(record.Settings), std::end(record.Settings), std::begin(item.deviceSettings));
}

}  // namespace

// Before anything changes: no driver the run will place, in any environment
// it will place it in, makes older a file that an installed driver of the
// set newer than the set lists (shared_files.h). The first that would is
// named, with its file and that driver, and the run stops with message 46,
// as an installed driver newer than the set's stops it.
DWORD CCustomActions::CheckDriverFilesPlaceable() {
    CPrinterObjectListEx* list = PrinterList();
    if (list == nullptr || proxy_ == nullptr || printerUtil_ == nullptr) return 0;
    for (const auto& [driver, index] : DriversToPlace(*list, *proxy_, *printerUtil_)) {
        const std::u16string refusal = sharedfiles::RefusalFor(driver.c_str(), index);
        if (refusal.empty()) continue;
        LogText(refusal.c_str());
        ShowMessage(46);
        return Fail(ErrDriverScan);
    }
    return 0;
}

std::vector<std::pair<std::u16string, INT>> engine::DriversToPlace(CPrinterObjectListEx& list,
                                                                   CInstallerOpsProxyEx& proxy, CPrinterUtilEx& util) {
    std::vector<std::pair<std::u16string, INT>> placed;
    const DWORD running = proxy.GetRunningEnvironmentBit();
    if (running > kHighestBit) return placed;
    std::vector<std::pair<std::u16string, DWORD>> drivers;  // each driver with its environment bits
    auto add = [&](const std::u16string& driver, const PrinterListRecord& record, bool skipRunning) {
        const DWORD mask = (skipRunning ? 0 : running) | static_cast<DWORD>(record.Additionals);
        for (auto& [name, bits] : drivers) {
            if (name != driver) continue;
            bits |= mask;
            return;
        }
        drivers.emplace_back(driver, mask);
    };
    for (PrinterListRecord* record : RecordsOfProc(list, 3))
        add(ReplacingDriver(*record), *record, record->Kind == kKindDriverOnly);
    for (INT i = 0; i < list.GetInstallCount(); ++i)
        if (PrinterListRecord* record = list.GetInstallRecord(i); record != nullptr && record->Proc == 1)
            add(record->DriverName, *record, false);
    for (const auto& [driver, bits] : drivers) {
        for (DWORD bit = 1; bit <= kHighestBit; bit <<= 1) {
            if ((bits & bit) == 0) continue;
            INT index = 0;
            util.GetEnvironmentIndexForBit(bit, &index);
            placed.emplace_back(driver, index);
        }
    }
    return placed;
}

DWORD CCustomActions::InstallDriversAndCreatePrinters() {
    CEngineContext* context = GetEngineContext();
    CPrinterObjectListEx* list = PrinterList();
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    CPrinterRestoreEx* restore = PrinterRestore();
    if (context == nullptr || list == nullptr || driverSet == nullptr || restore == nullptr || proxy_ == nullptr ||
        printerUtil_ == nullptr)
        return Fail(ErrNotAvailable);
    CUiControllerEx* ui = context->GetUiController();
    auto advance = [ui] {
        if (ui != nullptr) ui->SetProgressPos(kProgressPage, 1);
    };

    const DWORD folders = driverSet->GetDriverFolderMask();
    CStringArray oemInfDrivers;
    const bool resumed = IsResumeMode() != 0;
    const bool restoreInstall = driverSet->IsRestoreInstall() != 0;
    if (resumed) {
        INT status = 0;
        restore->GetInstallStatus(&status);
        if (status >= 40) return 0;
        restore->RemoveUnfinishedPrinters();
    } else {
        restore->ReadPrinterDataFile();
    }

    const std::u16string iniPath = GetProp(u"TEMPPATH") + u"Envini.INI";
    const INT defaultIndex = GetProp(u"DEFAULTINDEX").empty() ? -1 : PropInt(u"DEFAULTINDEX");
    SetProp(u"NT_PRN_REGED_SPOOLED", u"1");

    const std::vector<PrinterListRecord*> replaced = RecordsOfProc(*list, 3);
    const INT count = list->GetInstallCount() + static_cast<INT>(replaced.size());
    // Seven steps per record (the running environment, then bits 1 to 32) and
    // two for the INF copy, so that the bar never runs past its end.
    if (ui != nullptr) {
        ui->SetProgressRange(kProgressPage, static_cast<WORD>(7 * count + 2));
        ui->SetStatusText(kProgressPage, context->LoadResourceString(kStringInstalling).c_str());
    }
    // The library's file-list cache; the installation does not depend on it,
    // so a missing cache leaves the run's error number as it was.
    if (insCmnLib_ != nullptr) {
        const DWORD error = g_LastInstallError;
        insCmnLib_->LoadFileListCache();
        g_LastInstallError = error;
    }

    DWORD result = 0;
    bool installed = false;
    const bool printUi = PropIs(u"USEPRINTUI", u"1");

    // One record in every environment of its mask: the running one first,
    // with the item's driver (a replaced printer's may be the model that
    // InsDrv.ini names for its old one). `create` marks a printer to create;
    // `skipRunning` a record whose running environment is left out.
    // A copy or registration that succeeds leaves the run's error number as it
    // was: the searches inside it (a model INF looked for in several folders)
    // store the numbers of the places they did not find it.
    auto succeeded = [](auto call) {
        const DWORD error = g_LastInstallError;
        const bool ok = call() != 0;
        if (ok) g_LastInstallError = error;
        return ok;
    };
    auto environmentLoop = [&](PrinterSetupItem& item, const PrinterListRecord& record, bool create,
                               bool skipRunning) -> bool {
        const DWORD running = proxy_->GetRunningEnvironmentBit();
        if (running > kHighestBit) return true;
        DWORD mask = running | static_cast<DWORD>(record.Additionals);
        DWORD bit = running;
        bool runningFirst = true;
        while (bit <= kHighestBit) {
            advance();
            if ((bit & mask) != 0) {
                INT index = 0;
                printerUtil_->GetEnvironmentIndexForBit(bit, &index);
                bool done = false;
                if (bit != running) {
                    item.environmentIndex = index;
                    if (!succeeded([&] { return proxy_->CopyVariantFilesForEnvironment(index, item.driverName, 1); }) ||
                        !succeeded([&] { return proxy_->RegisterInstalledPrinters(&item, 0); }))
                        return false;
                    done = true;
                } else if (!skipRunning) {
                    item.environmentIndex = index;
                    if (!printUi &&
                        !succeeded([&] { return proxy_->CopyVariantFilesForEnvironment(index, item.driverName, 0); }))
                        return false;
                    if (!succeeded([&] { return proxy_->RegisterInstalledPrinters(&item, 1); })) return false;
                    if (folders != 0) oemInfDrivers.Add(CString(item.driverName));
                    installed = true;
                    done = true;
                    if (create && VersionNt() >= 500 && PropIsNoCase(u"NETWORKSUPPORT", u"No") &&
                        item.portName[0] == u'\\' && item.portName[1] == u'\\')
                        SetProp(u"NT_PRN_REGED_SPOOLED", u"0");
                }
                // The environments whose driver is in place, for the restore data.
                if (done && restoreInstall) restore->AddAddedDriverFlags(record.DriverName, static_cast<INT>(bit));
            }
            // After the running bit the walk starts again from bit 1 (and
            // passes the running bit once more, no longer in the mask).
            if (runningFirst) {
                runningFirst = false;
                mask &= ~running;
                bit = 1;
            } else {
                bit <<= 1;
            }
        }
        return true;
    };

    // A record is marked added once every environment of it is done, so that
    // a resumed run passes over only what an earlier run finished.
    auto added = [&](const PrinterListRecord& record) {
        restore->MarkPrinterAdded(record.PrinterName, record.DriverName, 1);
    };
    // A record an earlier run finished is passed over; its driver's INF is
    // still copied below, as that run may have ended before its copy.
    auto finishedEarlier = [&](const PrinterListRecord& record, const WCHAR* driverName) {
        if (!resumed || record.CompleteAdd != 1) return false;
        installed = true;
        if (folders != 0) oemInfDrivers.Add(CString(driverName));
        return true;
    };
    bool ok = true;
    PrinterSetupItem item{};
    for (PrinterListRecord* record : replaced) {
        const std::u16string driver = ReplacingDriver(*record);
        if (finishedEarlier(*record, driver.c_str())) continue;
        FillItem(item, iniPath, *record, driver.c_str());
        if (!(ok = environmentLoop(item, *record, false, record->Kind == kKindDriverOnly))) break;
        added(*record);
    }
    const INT newCount = list->GetInstallCount();
    for (INT i = 0; ok && i < newCount; ++i) {
        PrinterListRecord* record = list->GetInstallRecord(i);
        if (record == nullptr || record->Proc != 1) continue;
        if (finishedEarlier(*record, record->DriverName)) continue;
        FillItem(item, iniPath, *record, record->DriverName);
        item.isDefault = i == defaultIndex ? 1 : 0;
        if ((ok = environmentLoop(item, *record, true, false))) added(*record);
    }
    if (!ok) {
        result = Fail(ErrInstallPrinter);
        LogReplacedPrintersGone(*list);
    }

    // The registrations that changed the spooler's view ask for its restart.
    if (ok && (!printUi || PropIs(u"ADDIN_INSTALLED", u"1") || PropIs(u"NETWORKSUPPORT", u"No")) &&
        !PropIs(u"NT_PRN_REGED_SPOOLED", u"1")) {
        printerUtil_->NetStopService(u"SPOOLER");
        for (INT attempt = 0; attempt < kSpoolerStartAttempts; ++attempt)
            if (printerUtil_->NetStartService(u"SPOOLER") != 0) break;
    }

    // Also after a failure: the INFs of what was installed, the device
    // information tool and the colour folder.
    advance();
    if (installed) printerUtil_->CopyOemInf(folders != 0 ? &oemInfDrivers : nullptr, nullptr);
    advance();

    const bool keloRegistered = PropIs(u"KELOINSTALLFLAG", u"Yes") || !PropIs(u"KELOREGISTVERSION", u"None");
    const INT fetchorLevel = PropInt(u"FETCHORLEVEL");
    if (PropIs(u"JNQINSTALLFLAG", u"Yes") || !PropIs(u"JNQDRIVERVERSION", u"None") ||
        (fetchorLevel == 1 && PropInt(u"INSTALLATION_SELECT") == 1 && keloRegistered) ||
        (fetchorLevel == 2 && keloRegistered)) {
        if (printerUtil_->ReadFetchorInfoPrinters() == 1) SetProp(u"FETCHOR_USE", u"1");
    }

    SaveColorFolderStep();
    if (PropIs(u"PDL_TYPE", u"MERA4")) ReadKeloVersion();

    if (result == 0 && restoreInstall) {
        restore->SetInstallStatus(40);
        // A property table that cannot be saved is logged by the store and
        // does not change the run's error number.
        if (CPropertyStore* store = context->GetPropertyStore()) {
            const DWORD error = g_LastInstallError;
            store->SaveToFile();
            g_LastInstallError = error;
        }
    }
    return result;
}

// ---- Class-driver steps.

DWORD CCustomActions::RunOpsSteps(INT type) {
    if (type != 1 && type != 2) return Fail(ErrInvalidParameter);
    if (proxy_ == nullptr) return 0;
    const DWORD answer = type == 1 ? proxy_->InstallUsbClassDriver() : proxy_->InstallIeee1394ClassDriver();
    if (answer == 0) ShowMessage(kMsgClassDriverFailed);
    return 0;
}
