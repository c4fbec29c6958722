// The start-up checks: the driver set, the companion products, the screen and
// the spooler, USB and IEEE 1394 printers, the machine's shares and the
// printer search level (RunInitialChecks); the connections that leave no model
// to install (DetectUsbIeee1394Drivers); the driver set's catalogue files
// (CheckCatalogInDriverSet); and Windows INF files that already list a model
// of the driver set (ScanWindowsInfForDrivers).
#include <string>
#include <vector>

#include "core/predicates.h"
#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/ui/winuser.h"

using namespace engine;

namespace {

constexpr INT kIdNo = 7;
constexpr UINT kStrSpoolerRefused = 2620;  // %s the service manager's refusal

// The driver set's models; with `oneDriver` and ONEDRV not "0" only the first.
std::vector<std::u16string> ModelNames(CDriverSetInfoEx& driverSet, bool oneDriver) {
    std::vector<std::u16string> models;
    const INT count = driverSet.GetModelCount();
    for (INT i = 0; i < count; ++i) {
        WCHAR name[1024] = {};
        driverSet.CopyModelName(name, i);
        models.emplace_back(name);
        if (oneDriver && IsOneDriver()) break;
    }
    return models;
}

}  // namespace

DWORD CCustomActions::RunInitialChecks() {
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    if (driverSet == nullptr || driverSet->LoadDriverSetInfo() == 0) return 0;
    SetProp(u"RETCODE", u"1");
    if (printerUtil_ == nullptr || proxy_ == nullptr) return Fail(ErrNotAvailable);
    // What an earlier run stopped and did not give back comes back before
    // this run takes stops of its own, whatever became of its restore data.
    printerUtil_->GiveBackEarlierStops();
    // A spooler the service manager refused to start (disabled, or a service
    // it needs cannot run) will not come up while the run waits: it ends here,
    // before anything is changed, with the manager's reason.
    const std::u16string refused = printerUtil_->RefusedStartText(u"SPOOLER");
    if (!refused.empty()) {
        CEngineContext* context = GetEngineContext();
        const std::u16string text =
            context != nullptr ? host::FormatW(context->LoadResourceString(kStrSpoolerRefused).c_str(), refused.c_str())
                               : refused;
        // The wizard's box is kept in the trace log as a silent run's error line is.
        if (!IsSilent() && context != nullptr) context->LogLine((u"*** ERROR : " + text).c_str());
        ShowErrorMessage(text.c_str(), nullptr);
        return Fail(ErrSpoolerStopped);
    }
    printerUtil_->CheckInfCatalogSupport();
    if (driverSet->IsNoRegistDriverStore() == 1) {
        SetProp(u"USEPRINTUI", u"0");
        SetProp(u"CATSUPPORT", u"No");
    }
    proxy_->DeleteInsDrvIniAtReboot();
    printerUtil_->SaveOrRestoreLindqoAutostart(0);

    const DWORD result = [&]() -> DWORD {
        if (DWORD status = printerUtil_->CheckSystemPrerequisite()) return status;
        if (DWORD status = printerUtil_->CheckScreenResolution()) return status;
        for (INT step : {1, 2, 7, 3, 4, 5})
            if (DWORD status = RunPrinterUtilStep(step)) return status;
        printerUtil_->CheckSpoolerDependencies();
        if (DWORD status = IsUsbOrIeee1394Present(1)) return status;
        if (DWORD status = IsUsbOrIeee1394Present(2)) return status;
        CStringArray shares;
        if (proxy_->EnumNetworkShares(&shares) == 0) SetProp(u"NOSHARE", u"1");
        proxy_->InstallColorProfiles();
        if (DWORD status = printerUtil_->ReadFetchorLevel()) return status;
        return printerUtil_->CheckNetworkSupport();
    }();

    // Whether the installed driver is of the new generation is known whatever stopped the checks.
    WCHAR version[64] = {};
    driverSet->GetNewSpecDriverVersion(version);
    SetProp(u"RZK3_BORDER", lstrcmpW(version, u"0.00") == 0 ? u"0" : u"1");
    if (result != 0) return result;
    return printerUtil_->SetSelectJob();
}

DWORD CCustomActions::IsUsbOrIeee1394Present(INT type) {
    if (type != 1 && type != 2) return Fail(ErrInvalidParameter);
    if (proxy_ == nullptr) return 0;
    if (type == 1) {
        if (!PropIsNoCase(u"USBEXIST", u"0")) proxy_->ScanUsbPrintDevices(0);
    } else {
        if (!PropIsNoCase(u"IEEE1394EXIST", u"0")) proxy_->ScanLptEnumDevices(0);
    }
    return 0;
}

DWORD CCustomActions::DetectUsbIeee1394Drivers() {
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    if (driverSet == nullptr || printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    std::vector<std::u16string> models = ModelNames(*driverSet, true);
    CStringArray connected;
    printerUtil_->ApplyPrinterObjects(connected);
    std::erase_if(models, [&](const std::u16string& model) {
        for (INT i = 0; i < connected.GetSize(); ++i)
            if (_wcsicmp(connected[i], model.c_str()) == 0) return true;
        return false;
    });
    const bool sameOnMedium = IsSameNetPrinterExistCd() != 0;
    if (models.empty()) {
        ShowMessage(sameOnMedium ? 2612 : 159);
        return Fail(ErrDiscoveryDuplicate);
    }
    if (IsSilent()) return 0;
    DWORD question = sameOnMedium ? 2613 : 1119;
    if (PropIs(u"IEEE1394_USE", u"1")) question = sameOnMedium ? 2616 : 1118;
    else if (PropIs(u"USB_USE", u"1")) question = sameOnMedium ? 2615 : 1117;
    if (ShowMessage(question) != IDYES) return Fail(ErrDiscoveryDuplicate);
    SetProp(u"USBEXIST", u"1");
    SetProp(u"IEEE1394EXIST", u"1");
    SetProp(u"OLDDRIVERFOUND", u"No");
    return 0;
}

DWORD CCustomActions::CheckCatalogInDriverSet() {
    if (!PropIsNoCase(u"NotFoundCATFileExistInDriverSet", u"YES")) return 0;
    if (!IsSilent()) return ShowMessage(50) == kIdNo ? Fail(ErrCatalogMissing) : 0;
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return Fail(ErrCatalogMissing);
    context->ReadRestoreModeInfo();
    if (context->GetNoRegistDriverStoreSelect() == 1) return 0;
    context->LogError(context->LoadResourceString(52).c_str());
    return Fail(ErrCatalogMissing);
}

DWORD CCustomActions::ScanWindowsInfForDrivers() {
    CPrinterObjectListEx* list = PrinterList();
    // A printer of the driver set's models found on the system is a conflict
    // like a Windows INF file that lists the model.
    bool conflict = list != nullptr && list->FindFirstPrinterObject(0) != nullptr;
    CEngineContext* context = GetEngineContext();
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    if (!conflict && context != nullptr && driverSet != nullptr) {
        if (CModelTableEx* table = context->GetModelTable(1)) {
            std::u16string windows = GetProp(u"WindowsFolder");
            while (!windows.empty() && windows.back() == u'\\') windows.pop_back();
            const std::u16string folder = windows + u"\\inf\\";
            const int files = table->LoadFolder(folder.c_str(), nullptr, 1);
            const std::vector<std::u16string> models = ModelNames(*driverSet, true);
            for (int file = 0; file < files && !conflict; ++file) {
                CStringArray names;
                table->GetRecordModels(names, file, nullptr);
                for (const auto& model : models) {
                    for (INT i = 0; i < names.GetSize() && !conflict; ++i)
                        conflict = _wcsicmp(names[i], model.c_str()) == 0;
                    if (conflict) break;
                }
            }
            context->ReleaseModelTable(1);
        }
    }
    if (!conflict) return 0;
    return ShowMessage(51) == 0 ? 0 : Fail(ErrWindowsInfScan);
}
