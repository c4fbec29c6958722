// A machine with drivers that carry add-ins, the application's shared
// components in scope and an add-in manager over services of the test: the
// spooler's own driver folder and drivers key, a shared printer list, a driver
// set whose USB and IEEE 1394 model lists the test fills, and a count of the
// warning lists shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "records/addin_manager.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "tests/support/byte_writer.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace addintest {

using namespace testsupport;

constexpr const char16_t* kDriversKey =
    u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";

class ModelDriverSet : public CDriverSetInfoEx {
public:
    CStringArray& GetUsbModelList() override { return usb; }
    CStringArray& GetIeee1394ModelList() override { return ieee1394; }
    CStringArray usb, ieee1394;
};

class FakeAddinServices : public AddinServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return list; }
    CDriverSetInfo* GetDriverSetInfo() override { return &driverSet; }
    std::u16string GetPrinterDriverDirectory() override { return directory; }
    std::u16string GetDriversRegistryKey() override { return kDriversKey; }
    DWORD ShowAddinWarningList() override {
        ++shown;
        return 0;
    }
    CPrinterObjectList* list = nullptr;
    ModelDriverSet driverSet;
    std::u16string directory;
    int shown = 0;
};

class AddinTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        store.ResetToDefaults();
        AppServices app;
        app.propertyStore = &store;
        app.commonUtil = &util;
        app.systemInfo = &system;
        app.runMode = 1;
        scope = std::make_unique<ScopedAppServices>(app);
        system.InitStandardProperties();
        store.SetProperty(u"PRODUCT", u"ORDAL_PCL6");
        list.SetServices(&listServices);
        ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
        services.list = &list;
        WCHAR folder[MAX_PATH] = {};
        DWORD needed = 0;
        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder,
                                               &needed));
        services.directory = folder;
        addins.SetServices(&services);
        ASSERT_EQ(addins.Init(), 0u);
    }
    void TearDown() override {
        list.ClosePrinterObjectList();
        scope.reset();
        MachineTest::TearDown();
    }
    void SetRunMode(DWORD mode) {
        AppServices app = CurrentAppServices();
        app.runMode = mode;
        scope.reset();
        scope = std::make_unique<ScopedAppServices>(app);
    }

    // Linux paths of the version-3 driver folder and of the restore folder.
    std::filesystem::path DriverFile(const std::string& name) {
        return M().Linux(host::U8(services.directory) + "\\3\\" + name);
    }
    std::filesystem::path RestoreFile(const std::string& name) {
        return M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\" + name);
    }
    // A driver of the running environment whose first file is the driver and the others its dependent files.
    void AddDriver(const std::string& name, const std::vector<std::string>& files) {
        std::vector<std::string> args{"driver", "add", name, "--env", "Windows x64"};
        for (const auto& f : files) args.insert(args.end(), {"--file", f});
        RunResult r = MachineTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // An add-in description file in the driver folder (DependentFiles left out when null).
    void WriteCpi(const std::string& name, const std::string& product, const std::string& version,
                  const char* dependentFiles) {
        std::string text = "[Add-Ins]\r\nProductName=" + product + "\r\nVersion=" + version + "\r\n";
        if (dependentFiles != nullptr) text += std::string("DependentFiles=") + dependentFiles + "\r\n";
        WriteFile(DriverFile(name), text);
    }
    // An existing printer of list 1 (Proc 0).
    void AddExisting(const char16_t* printer, const char16_t* driver, INT netShare = 0) {
        ASSERT_EQ(list.AddPrinterObject(1, driver, printer, u"LPT1:", 3, u"", nullptr, 0, netShare, u"", 0, 0, 0), 1);
    }
    std::u16string Property(const char16_t* name) {
        WCHAR value[1024] = {};
        store.GetProperty(name, value);
        return value;
    }
    // The usual fixture: driver "Drv A" with the add-in AAA.CPI (a.dll, b.dll)
    // and the extra file QXADZ1.INI; driver "Drv N" with an add-in that has no
    // files to carry over.
    void MakeAddinDrivers() {
        AddDriver("Drv A", {"drv.dll", "AAA.CPI", "a.dll", "b.dll", "QXADZ1.INI"});
        AddDriver("Drv N", {"drvn.dll", "NS.CPI"});
        WriteCpi("AAA.CPI", "Alpha", "1.0", "a.dll,b.dll");
        WriteCpi("NS.CPI", "Nope", "2.0", "NotSupport");
        WriteFile(DriverFile("a.dll"), "aaaa");
        WriteFile(DriverFile("b.dll"), "bbbbbbbb");
    }

    CPropertyStoreEx store;
    CCommonUtilEx util;
    CSystemInfoEx system;
    std::unique_ptr<ScopedAppServices> scope;
    testsupport::MappingListServices listServices{u"R4_ADDIN_TEST"};
    CPrinterObjectListEx list;
    FakeAddinServices services;
    CAddinManagerEx addins;
};

}  // namespace addintest
