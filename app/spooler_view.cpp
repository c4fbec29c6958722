// The installer operations' link to what lies above the spooler: the
// dispatcher's printer utility, the holder's shared printer list, Envini.INI
// defaults and driver-set information, and the module information.
#include "app/app_services.h"
#include "app/component_holder.h"
#include "engine/custom_actions.h"
#include "engine/module_info.h"
#include "printerutil/spooler_calls.h"
#include "spooler/spooler_access.h"

namespace {

// CSpoolerView answers the spooler layer from the running application. Components owned by the
// holder come through app::Holder() and the custom-action pieces through app::Actions(). Each
// getter returns null when its source is absent, so callers must check the result.
class CSpoolerView : public CSpoolerLink {
public:
    // One calls_ member is retargeted and handed out on every call, so all callers share it and it
    // points at the utility current at the latest call; null when the dispatcher has no printer
    // utility.
    CSpoolerPrinterUtil* GetPrinterUtil() override {
        CPrinterUtilEx* util = app::PrinterUtil();
        if (util == nullptr) return nullptr;
        calls_.SetTarget(util);
        return &calls_;
    }
    CPrinterObjectList* GetPrinterObjectList() override {
        return app::Holder() ? app::Holder()->GetPrinterObjectList() : nullptr;
    }
    CEnvIniData* GetEnvIniData() override { return app::Holder() ? app::Holder()->GetEnvIniData() : nullptr; }
    // A fresh CModuleInfo is built for each call and nothing of it is kept between calls; the two
    // methods below do the same.
    std::u16string GetModulePropertyOr(LPCWSTR defaultText) override {
        CModuleInfo info;
        return info.GetPropertyOr(defaultText);
    }
    CDriverSetInfo* GetDriverSetInfo() override { return app::Holder() ? app::Holder()->GetDriverSetInfo() : nullptr; }
    std::u16string GetX64DriverHelperName() override {
        CModuleInfo info;
        return info.GetX64DriverHelper().Str();
    }
    SpoolerVersionFile GetVersionFileBeside(LPCWSTR driverPath, LPCWSTR environment) override {
        CModuleInfo info;
        return info.GetVersionFileBeside(driverPath, environment);
    }
    CInsCmnLib* GetInsCmnLib() override { return app::Actions() ? app::Actions()->GetInsCmnLib() : nullptr; }
    CPrinterRestore* GetPrinterRestore() override {
        return app::Holder() ? app::Holder()->GetPrinterRestore() : nullptr;
    }
    CAddinManager* GetAddinManager() override { return app::Holder() ? app::Holder()->GetAddinManager() : nullptr; }
    CDriverConfig* GetDriverConfig() override { return app::Holder() ? app::Holder()->GetDriverConfig() : nullptr; }
    // The caller owns the returned markers and ends them by dropping the pointer.
    std::unique_ptr<CSpoolerModuleMarkers> OpenModuleMarkers() override {
        return std::make_unique<CModuleInfoMarkers>();
    }
    // Without custom actions the text is dropped and nothing is logged.
    void LogLastErrorText(LPCWSTR name, INT kind) override {
        if (app::Actions() != nullptr) app::Actions()->LogLastErrorText(name, kind);
    }

private:
    CPrinterUtilSpoolerCalls calls_;
};

}  // namespace

namespace app {

// A function-local static: one view is built on first use and lives until the program ends, so the
// reference stays valid.
CSpoolerLink& SpoolerView() {
    static CSpoolerView view;
    return view;
}

}  // namespace app
