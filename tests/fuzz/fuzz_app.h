// The application's shared components for the fuzz targets that read the
// restore data: a property store with the product, a common utility and the
// system information, in scope for the whole run.
#pragma once

#include <memory>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"

namespace fuzzsupport {

// Makes the components once (PRODUCT "ORDAL_PCL6", INSTALLERVERSION "2.10").
inline void UseAppComponents() {
    static std::unique_ptr<CPropertyStoreEx> store;
    static std::unique_ptr<CCommonUtilEx> util;
    static std::unique_ptr<CSystemInfoEx> system;
    static std::unique_ptr<ScopedAppServices> scope;
    if (scope) return;
    store = std::make_unique<CPropertyStoreEx>();
    util = std::make_unique<CCommonUtilEx>();
    system = std::make_unique<CSystemInfoEx>();
    store->ResetToDefaults();
    AppServices app;
    app.propertyStore = store.get();
    app.commonUtil = util.get();
    app.systemInfo = system.get();
    app.runMode = 1;
    scope = std::make_unique<ScopedAppServices>(app);
    system->InitStandardProperties();
    store->SetProperty(u"PRODUCT", u"ORDAL_PCL6");
    store->SetProperty(u"INSTALLERVERSION", u"2.10");
}

}  // namespace fuzzsupport
