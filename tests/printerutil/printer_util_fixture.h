// A fresh machine, a site of the test's own and the product's printer utility.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/spooler/winspool.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "spooler/inscmn_lib.h"
#include "tests/support/mapping_list_services.h"
#include "tests/support/temp_machine.h"

namespace putest {

using testsupport::MappingListServices;

inline std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// The facts of a system, for tables that do not need a machine of that kind.
inline OsFacts Facts(const char* kind) {
    OsFacts f;
    const std::string k = kind;
    if (k == "95") { f.win95 = true; f.version9x = 400; }
    if (k == "98") { f.win98 = true; f.version9x = 410; }
    if (k == "me") { f.winMe = true; f.version9x = 490; }
    if (k == "nt4") { f.nt4 = true; f.versionNt = 400; }
    if (k == "2000") { f.win2000 = true; f.versionNt = 500; }
    if (k == "xp-x86") { f.winXP = true; f.versionNt = 501; }
    if (k == "xp-ia64") { f.winXP = true; f.ia64 = true; f.versionNt = f.versionNt64 = 501; }
    if (k == "2003-x64") { f.win2003 = true; f.x64 = true; f.versionNt = f.versionNt64 = 502; }
    if (k == "vista-x86") { f.vistaOrLater = true; f.versionNt = 600; }
    if (k == "vista-ia64") { f.vistaOrLater = true; f.ia64 = true; f.versionNt = f.versionNt64 = 600; }
    if (k == "7-x64") { f.vistaOrLater = true; f.x64 = true; f.versionNt = f.versionNt64 = 601; }
    return f;
}

// A local printer on a port, with a driver of that name for x64 (added when
// missing).
inline void AddLocalPrinter(testsupport::TempMachine& machine, const char16_t* name,
                            const char16_t* driverName = u"Ordal Local", const char16_t* port = u"LPT1:") {
    testsupport::WriteFile(machine.Linux("C:\\src\\ORD.DLL"), "driver");
    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(driverName);
    driver.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
    driver.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    driver.pDataFile = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    driver.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\ORD.DLL");
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver), APD_COPY_NEW_FILES))
        << GetLastError();
    PRINTER_INFO_2W printer = {};
    printer.pPrinterName = const_cast<LPWSTR>(name);
    printer.pPortName = const_cast<LPWSTR>(port);
    printer.pDriverName = driver.pName;
    printer.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    ASSERT_NE(handle, nullptr) << GetLastError();
    ClosePrinter(handle);
}

class PrinterUtilTest : public ::testing::Test {
protected:
    virtual std::string Preset() const { return "win7-x64"; }
    void SetUp() override {
        machine_ = std::make_unique<testsupport::TempMachine>(Preset());
        site_ = std::make_unique<CStandalonePrinterUtilSite>();
        scope_ = std::make_unique<ScopedPrinterUtilSite>(*site_);
        g_LastInstallError = 0;
    }
    void TearDown() override {
        scope_.reset();
        site_.reset();
        machine_.reset();
    }

    testsupport::TempMachine& M() { return *machine_; }
    CStandalonePrinterUtilSite& Site() { return *site_; }
    void Set(const char16_t* name, const std::u16string& value) { site_->SetProperty(name, value.c_str()); }
    std::u16string Get(const char16_t* name) {
        WCHAR value[1024] = {};
        site_->GetProperty(name, value);
        return value;
    }

    std::unique_ptr<testsupport::TempMachine> machine_;
    std::unique_ptr<CStandalonePrinterUtilSite> site_;
    std::unique_ptr<ScopedPrinterUtilSite> scope_;
};

// A driver set whose folders, driver-set paths and models a test sets; it
// counts as read, so nothing loads InsDrv.ini over them.
class FixedDriverSet : public CDriverSetInfoEx {
public:
    FixedDriverSet() { iniPath_ = u"C:\\Fixed\\InsDrv.ini"; }
    // FOLDER_A1, A2, B1, B2 in this order; a non-empty name sets its bit.
    void SetFolders(std::initializer_list<const char16_t*> names) {
        driverFolderMask_ = 0;
        UINT i = 0;
        for (const char16_t* name : names) {
            driverFolderNames_[i] = name;
            if (name[0] != 0) driverFolderMask_ |= 1u << i;
            ++i;
        }
    }
    void SetModels(std::initializer_list<const char16_t*> models) {
        supportedModels_.RemoveAll();
        for (const char16_t* model : models) supportedModels_.Add(CString(model));
    }
    void SetX64Path(const std::u16string& path) { pDriverX64_ = path; }
    void SetX86Path(const std::u16string& path) { pDriver2KVISTA_ = path; }
};

// A printer INF of the maker that lists the models for every environment, each
// with a driver, a data file and a catalogue named after `stem`.
inline std::string PrinterInf(const std::vector<std::string>& models, const std::string& stem) {
    std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=Ordal\r\n"
                       "CatalogFile=" + stem + ".cat\r\n\r\n[Manufacturer]\r\n\"Ordal\"=Ordal,NTamd64\r\n\r\n";
    for (const char* section : {"[Ordal]", "[Ordal.NTamd64]"}) {
        text += std::string(section) + "\r\n";
        for (const auto& model : models) text += "\"" + model + "\"=" + stem + "_INSTALL\r\n";
        text += "\r\n";
    }
    text += "[" + stem + "_INSTALL]\r\nDriverFile=" + stem + ".DLL\r\nDataFile=" + stem + ".GPD\r\n";
    return text;
}

// A machine with the stand-in common installer library loaded, the site's
// fixed driver set, and the properties of the folders: the medium's MISC folder
// C:\Medium\MISC with the driver folders X64 and X86, INSTALLDIR and TEMPPATH
// under <Program Files>\Ordal.
class DriverSetTest : public PrinterUtilTest {
protected:
    static constexpr const char16_t* kMisc = u"C:\\Medium\\MISC";
    static constexpr const char16_t* kX64 = u"C:\\Medium\\MISC\\X64";
    static constexpr const char16_t* kX86 = u"C:\\Medium\\MISC\\X86";
    static constexpr const char16_t* kInstallDir = u"C:\\Program Files\\Ordal\\PrinterDriver";
    static constexpr const char16_t* kTempPath = u"C:\\Program Files\\Ordal\\InstTemp\\";

    void SetUp() override {
        PrinterUtilTest::SetUp();
        store_.SetProperty(u"TEMPPATH", kTempPath);
        AppServices services;
        services.propertyStore = &store_;
        app_ = std::make_unique<ScopedAppServices>(services);
        M().StageInsCmn();
        library_ = std::make_unique<CInsCmnLibEx>();
        ASSERT_EQ(library_->Load(), 0u);
        Site().insCmnLib = library_.get();
        Site().driverSetInfo = &driverSet_;
        Set(u"SOURCEDIR", std::u16string(kMisc) + u"\\");
        Set(u"TEMPPATH", kTempPath);
        Set(u"INSTALLDIR", std::u16string(kInstallDir) + u"\\");
        Set(u"DRIVERFILE_X64", kX64);
        Set(u"DRIVERFILE_2KXP", kX86);
        g_LastInstallError = 0;
    }
    void TearDown() override {
        Site().insCmnLib = nullptr;
        library_.reset();  // while its work folder is there
        app_.reset();
        PrinterUtilTest::TearDown();
    }

    std::filesystem::path Linux(const std::u16string& windowsPath) { return M().Linux(host::U8(windowsPath)); }
    bool Exists(const std::u16string& windowsPath) { return std::filesystem::exists(Linux(windowsPath)); }
    // An INF at the path with its driver, data and catalogue files beside it.
    void WriteInf(const std::u16string& path, const std::vector<std::string>& models, const std::string& stem) {
        const std::filesystem::path file = Linux(path);
        testsupport::WriteFile(file, PrinterInf(models, stem));
        for (const char* extension : {".DLL", ".GPD", ".cat"}) {
            testsupport::WriteFile(file.parent_path() / (stem + extension), stem + extension);
        }
    }

    CPropertyStoreEx store_;
    std::unique_ptr<ScopedAppServices> app_;
    std::unique_ptr<CInsCmnLibEx> library_;
    FixedDriverSet driverSet_;
};

}  // namespace putest
