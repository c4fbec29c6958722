// A machine with the application's shared components in scope (property
// store with PRODUCT and INSTALLERVERSION, system information, common
// utility), the shared printer list, RST_LIST.ini's accessor and the printer
// restore component over services that hand out printer descriptions the test
// builds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/system_info.h"
#include "host/base/utf.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/install_info_ini.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace restoretest {

// The restore tests' printer list lies in a mapping of their own.
struct ListServices : testsupport::MappingListServices {
    ListServices() : MappingListServices(u"R2_RESTORE_TEST") {}
};

using namespace testsupport;

// A printer description as the library would give it, with its own storage.
struct SavedPrinter {
    // Port and driver default to values the fixture's printer records also use; share, comment and
    // location start empty, so Build hands them out as null pointers.
    std::u16string name, share, port = u"LPT1:", driver = u"Ordal LP 100", comment, location;
    std::vector<BYTE> devMode;  // empty: none
    // One saved printer data value; an empty key becomes a null key name in its
    // PrinterSaveDataEntry.
    struct Value {
        std::u16string key, name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Value> values;
    // When true, Build attaches an NT block made from ntData and ntValue; when false, info.nt
    // stays null.
    bool nt = false;
    std::vector<BYTE> ntData;
    DWORD ntValue = 0;
    // Each name is handed out through namePointers as info.names, with nameCount giving their
    // number.
    std::vector<std::u16string> names;
    DWORD attributes = 0x240;

    // Storage the PrinterSaveInfo points into.
    PrinterSaveInfo info{};
    std::vector<PrinterSaveDataEntry> entries;
    std::vector<std::u16string> keys;
    PrinterSaveNtBlock ntBlock{};
    std::vector<LPWSTR> namePointers;
    std::u16string processor = u"WinPrint", dataType = u"RAW";

    // Refills `info` from this object's own strings and vectors on every call, so the returned
    // pointer and everything it points to stay valid only while this SavedPrinter lives unchanged;
    // FakeRestoreServices calls it on the copy kept in its map.
    PrinterSaveInfo* Build() {
        // Empty strings become null pointers; name, processor and dataType always use data(), so
        // they are never null.
        auto w = [](std::u16string& s) { return s.empty() ? nullptr : s.data(); };
        // The reset drops the previous call's NT pointer, so with nt false a rebuilt description
        // has none.
        info = {};
        info.info.pPrinterName = name.data();
        info.info.pShareName = w(share);
        info.info.pPortName = w(port);
        info.info.pDriverName = w(driver);
        info.info.pComment = w(comment);
        info.info.pLocation = w(location);
        info.info.pDevMode = devMode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(devMode.data());
        info.info.pPrintProcessor = processor.data();
        info.info.pDatatype = dataType.data();
        info.info.Attributes = attributes;
        info.info.Priority = 1;
        // Cleared first so repeated Build calls do not pile up entries.
        entries.clear();
        for (auto& v : values)
            entries.push_back({v.key.empty() ? nullptr : v.key.data(), v.name.data(), v.data.data(), v.type,
                               static_cast<DWORD>(v.data.size())});
        info.dataCount = static_cast<DWORD>(entries.size());
        info.data = entries.empty() ? nullptr : entries.data();
        if (nt) {
            // The NT block's data pointer is null for empty ntData; the fields after ntValue are
            // left null or zero.
            ntBlock = {ntData.empty() ? nullptr : ntData.data(), static_cast<DWORD>(ntData.size()), ntValue, nullptr, 0, 0};
            info.nt = &ntBlock;
        }
        namePointers.clear();
        for (auto& n : names) namePointers.push_back(n.data());
        info.nameCount = static_cast<DWORD>(namePointers.size());
        info.names = namePointers.empty() ? nullptr : namePointers.data();
        return &info;
    }
};

// A DEVMODE of the fixed size with `extra` driver bytes.
inline std::vector<BYTE> MakeDevMode(WORD driverVersion, WORD extra, BYTE fill) {
    // The buffer is 220 fixed bytes plus `extra`, all set to `fill`. For example,
    // MakeDevMode(0x0312, 0, 0) gives 220 zero bytes with that driver version.
    std::vector<BYTE> bytes(220 + extra, fill);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    // Cleared after the fill, so the device name is empty whatever `fill` was.
    std::memset(dm->dmDeviceName, 0, sizeof dm->dmDeviceName);
    dm->dmSize = 220;
    dm->dmDriverExtra = extra;
    dm->dmDriverVersion = driverVersion;
    return bytes;
}

// Reports `version` for every model and maps a driver to its replacement through oldModels.
class FakeDriverSet : public CDriverSetInfoEx {
public:
    INT GetModelDriverVersion(LPCWSTR, LPWSTR out, INT) override {
        // Copies at most 64 characters into `out` and always returns 1.
        lstrcpynW(out, version.c_str(), 64);
        return 1;
    }
    INT GetOldModel(LPWSTR out, LPCWSTR modelName) override {
        const auto it = oldModels.find(modelName);
        // An unknown model yields an empty string and 0.
        lstrcpynW(out, it != oldModels.end() ? it->second.c_str() : u"", 520);
        return it != oldModels.end() ? 1 : 0;
    }
    std::u16string version = u"03.18";
    std::map<std::u16string, std::u16string> oldModels;  // a driver to the one that replaces it
};

// Hands the restore component the fixture's list, ini and driver set and its own config and add-in
// manager, and records what the component asks of the library.
class FakeRestoreServices : public PrinterRestoreServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return list; }
    CInstallInfoIni* GetInstallInfoIni() override { return ini; }
    CDriverSetInfo* GetDriverSetInfo() override { return driverSet; }
    CDriverConfig* GetDriverConfig() override { return &config; }
    CAddinManager* GetAddinManager() override { return &addins; }
    // An unknown name returns 0x80010063 and leaves *info untouched; a known one returns a
    // description built in the map's SavedPrinter.
    DWORD GetPrinterSaveInfo(LPCWSTR name, PrinterSaveInfo** info) override {
        auto it = printers.find(name);
        if (it == printers.end()) return 0x80010063u;
        *info = it->second.Build();
        return 0;
    }
    // Only counts calls; the storage belongs to the SavedPrinter, which outlives the call.
    void FreePrinterSaveInfo(PrinterSaveInfo*) override { ++freed; }
    DWORD SetApplySavedSettings(DWORD apply) override {
        applied.push_back(apply);
        return 0;
    }
    // The fields are copied out because the description's pointers are not kept past this call;
    // the return is createStatus, so a test can make creation fail.
    DWORD AddPrinterFromSaveInfo(LPCWSTR name, PrinterSaveInfo* info) override {
        created.push_back(name);
        // What the library saw, taken while the description is alive.
        made = {};
        made.port = info->info.pPortName ? info->info.pPortName : u"";
        made.devMode = info->info.pDevMode != nullptr;
        made.attributes = info->info.Attributes;
        for (DWORD i = 0; i < info->dataCount; ++i)
            made.keys.push_back(info->data[i].keyName ? std::u16string(info->data[i].keyName) : u"(null)");
        made.nt = info->nt != nullptr;
        if (info->nt) {
            made.ntValue = info->nt->value;
            made.applyValue = info->nt->applyValue;
        }
        return createStatus;
    }
    void CollectNamesInUse(INT, std::vector<std::u16string>& names) override { names = namesInUse; }
    // Running is always 32; installed comes from installedEnvironments, which a test can change.
    DWORD GetDriverEnvironments(LPCWSTR, DWORD* installed, DWORD* running) override {
        *installed = installedEnvironments;
        *running = 32;
        return 0;
    }

    CPrinterObjectList* list = nullptr;
    CInstallInfoIni* ini = nullptr;
    CDriverSetInfo* driverSet = nullptr;
    CDriverConfigEx config;
    CAddinManagerEx addins;
    std::map<std::u16string, SavedPrinter> printers;
    std::vector<std::u16string> namesInUse;
    std::vector<DWORD> applied;
    std::vector<std::u16string> created;
    struct Made {
        std::u16string port;
        bool devMode = false;
        DWORD attributes = 0;
        std::vector<std::u16string> keys;
        bool nt = false;
        DWORD ntValue = 0, applyValue = 0;
    } made;
    DWORD createStatus = 0;
    DWORD installedEnvironments = 32;
    int freed = 0;
};

// The SetUp order matters: the app services scope comes before system properties and the store's
// PRODUCT, the list gets its services before it is opened, and the services are wired before the
// restore component gets them.
class RestoreTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        store.ResetToDefaults();
        AppServices app;
        app.propertyStore = &store;
        app.commonUtil = &util;
        app.systemInfo = &system;
        app.runMode = 1;
        // Held in a unique_ptr so TearDown can end the scope before MachineTest tears down.
        scope = std::make_unique<ScopedAppServices>(app);
        system.InitStandardProperties();
        store.SetProperty(u"PRODUCT", u"ORDAL_PCL6");
        store.SetProperty(u"INSTALLERVERSION", u"2.10");
        list.SetServices(&listServices);
        ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
        driverSet.SetRestoreInstall(1);
        services.list = &list;
        services.ini = &ini;
        services.driverSet = &driverSet;
        restore.SetServices(&services);
        // Runs after PRODUCT is set; PrnFile and ListFile assume the ORDAL_PCL6 folder that this
        // property names.
        restore.InitRestoreFilePaths();
    }
    void TearDown() override {
        // Torn down in the reverse order of SetUp: the list first, then the app services scope.
        list.ClosePrinterObjectList();
        scope.reset();
        MachineTest::TearDown();
    }
    std::filesystem::path PrnFile() { return M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_PRN.dat"); }
    std::filesystem::path ListFile() { return M().Linux("C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini"); }
    void AddRecord(INT proc, const char16_t* printer, const char16_t* driver = u"Ordal LP 100",
                   const char16_t* port = u"LPT1:", INT kind = 0) {
        // The add must report 1; `proc` is not passed to it but set afterwards through
        // SetCurrentProc.
        ASSERT_EQ(list.AddPrinterObject(kind, driver, printer, port, 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
        list.SetCurrentProc(proc);
    }

    // Members are destroyed in reverse order, so restore and services, which point at the list,
    // ini and driver set, go first.
    CPropertyStoreEx store;
    CCommonUtilEx util;
    CSystemInfoEx system;
    std::unique_ptr<ScopedAppServices> scope;
    ListServices listServices;
    CPrinterObjectListEx list;
    CInstallInfoIniEx ini;
    FakeDriverSet driverSet;
    FakeRestoreServices services;
    CPrinterRestoreEx restore;
};

}  // namespace restoretest
