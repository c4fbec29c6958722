// The Plug and Play installation of a USB or IEEE 1394 printer: the printer
// utility lets Windows find the device and install its driver, port and
// printer; around that the product prepares the printer's settings, finds the
// printer that Plug and Play created, hands it to the 64-bit driver helper and
// gives it its final name.
#include <map>
#include <string>

#include "core/status.h"
#include "core/system_info.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/module_info.h"
#include "host/base/wstr.h"
#include "host/spooler/winspool.h"
#include "records/printer_list_layout.h"
#include "spooler/inscmn_table.h"
#include "spooler/printer_records.h"

using namespace engine;

namespace {

constexpr std::size_t kNameChars = 520;
constexpr INT kWin40Version = 1024;

// The environment index of a record's driver version on the running system.
INT EnvironmentIndexOf(INT cVersion) {
    if (cVersion == kWin40Version) return 0;
    if (cVersion == 3) {
        CSystemInfo* system = SystemInfo();
        if (system != nullptr && system->IsX64()) return 5;
        if (system != nullptr && system->IsIA64()) return 4;
    }
    return cVersion;
}

// Gives a printer another name through its level-5 information, keeping its
// attributes and time-outs: true when the spooler took the new name.
bool RenamePrinter(LPCWSTR printer, LPCWSTR name) {
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &handle, &access)) return false;
    DWORD needed = 0;
    GetPrinterW(handle, 5, nullptr, 0, &needed);
    std::vector<BYTE> block(needed);
    bool renamed = false;
    if (needed != 0 && GetPrinterW(handle, 5, block.data(), needed, &needed)) {
        auto* info = reinterpret_cast<PRINTER_INFO_5W*>(block.data());
        WCHAR newName[kNameChars] = {};
        CopyField(newName, kNameChars, name);
        info->pPrinterName = newName;
        renamed = SetPrinterW(handle, 5, block.data(), 0) != FALSE;
    }
    ClosePrinter(handle);
    return renamed;
}

}  // namespace

DWORD CCustomActions::InstallPnpDevices(INT type) {
    if (type != 1 && type != 2) return Fail(ErrInvalidParameter);
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    return type == 1 ? printerUtil_->InstallUsbPnpPrinter() : printerUtil_->InstallIeee1394PnpPrinter();
}

DWORD CCustomActionsEx::InstallPnpDevices(INT type) {
    CPrinterObjectListEx* list = PrinterList();
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    if (list == nullptr || driverSet == nullptr || printerUtil_ == nullptr || proxy_ == nullptr)
        return FailEx(ErrNotAvailable);

    // The printer to create and its settings; a failure here is remembered
    // while the Plug and Play installation still runs.
    DWORD prepared = 0;
    PrinterSetupItem item{};
    PrinterInstallRecord installRecord{};
    const PrinterListRecord* record = list->FindFirstPrinterObject(1);
    if (record == nullptr) {
        prepared = Fail(ErrInvalidParameter);
    } else {
        CopyField(item.iniPath, std::size(item.iniPath), (GetProp(u"TEMPPATH") + u"Envini.INI").c_str());
        WCHAR oldModel[kNameChars] = {};
        driverSet->GetOldModel(oldModel, record->DriverName);
        CopyField(item.driverName, std::size(item.driverName), oldModel[0] != 0 ? oldModel : record->DriverName);
        CopyField(item.printerName, std::size(item.printerName), record->PrinterName);
        CopyField(item.portName, std::size(item.portName), record->PortName);
        std::copy(std::begin(record->Settings), std::end(record->Settings), std::begin(item.deviceSettings));
        const INT index = EnvironmentIndexOf(record->cVersion);
        item.environmentIndex = index;

        WCHAR installedInf[MAX_PATH] = {}, mediumInf[MAX_PATH] = {};
        const INT folderIndex = index == 0 ? 0 : index - 1;
        DWORD found = 0;
        if (driverSet->GetDriverFolderMask() == 0) {
            found = printerUtil_->FindModelInf(item.driverName, folderIndex, installedInf, mediumInf, -1, 1);
        } else {
            found = printerUtil_->FindModelInf(item.driverName, folderIndex, installedInf, mediumInf, 0, 1);
            if (installedInf[0] == 0)
                found = printerUtil_->FindModelInf(item.driverName, folderIndex, installedInf, mediumInf, 1, 1);
        }
        LPCWSTR inf = installedInf[0] != 0 ? installedInf : mediumInf;
        InsCmnDriverRecord description{};
        CModuleInfo module;
        if (found != 0 || inf[0] == 0 || insCmnLib_ == nullptr ||
            insCmnLib_->GetModelDriverInfo(inf, item.driverName, &description, index) != 0 ||
            printerUtil_->BuildPrinterInstallRecord(&item, &installRecord, &description, 1) == 0 ||
            module.SetInstallMarker(module.GetModuleKey()) == 0)
            prepared = FailEx(ErrInstallPrinter);
    }

    // The printers before, the name the printer should have and its free form.
    std::map<std::u16string, std::u16string> before;
    bool listed = false;
    std::u16string wanted;
    WCHAR finalName[kNameChars] = {};
    if (prepared == 0) {
        CPrinterRestoreEx* restore = PrinterRestore();
        listed = restore != nullptr && restore->EnumInstalledPrinters(before) == 1;
        CModuleInfo module;
        wanted = module.GetPropertyOr(installRecord.printerName);
        WCHAR text[kNameChars] = {};
        CopyField(text, kNameChars, wanted.c_str());
        printerUtil_->MakeUniquePrinterName(text, finalName, -1);
    }

    const DWORD status = CCustomActions::InstallPnpDevices(type);
    if (status != 0) return status;
    if (prepared != 0) return FailEx(ErrInstallPrinter);

    bool failed = false;
    bool foundNew = false;
    if (listed) {
        WCHAR printer[kNameChars] = {}, driver[kNameChars] = {};
        CModuleInfo module;
        if (module.FindNewPrinter(before, printer, driver, kNameChars) == 1) {
            foundNew = true;
            CopyField(item.printerName, std::size(item.printerName), printer);
        }
    }
    if (proxy_->CallX64DriverHelper(1, &item, nullptr) == 0) failed = true;
    if (listed && foundNew && wanted != installRecord.printerName && lstrcmpW(item.printerName, finalName) != 0 &&
        !RenamePrinter(item.printerName, finalName))
        failed = true;
    return failed ? FailEx(ErrInstallPrinter) : 0;
}
