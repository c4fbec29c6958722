// A machine with the work folder, TEMPPATH set, the stand-in InsCmn.dll staged
// on request and a small driver set (one INF and its files) on drive C:.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/app_access.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "spooler/inscmn_lib.h"
#include "tests/support/temp_machine.h"

namespace inscmntest {

using namespace testsupport;
namespace fs = std::filesystem;

// The folder StageLibrary copies InsCmn.dll into; Start creates it and points TEMPPATH at it, so
// the two must name the same place.
inline constexpr const char* kWorkFolder = "C:\\Program Files\\Ordal\\InstTemp";
inline constexpr const char16_t* kInf = u"C:\\Medium\\Drv\\Ordal.inf";
inline constexpr const char16_t* kSource = u"C:\\Medium\\Drv";

// The plain [Ordal] section lists two models and [Ordal.NTamd64] only "Ordal LP 100", so which
// models a test sees depends on the machine preset.
inline const char* const kInfText = R"([Version]
Signature="$Windows NT$"
Class=Printer
Provider=%Ordal%
CatalogFile=ordal.cat
DriverVer=06/01/2009,3.1.0.7

[Manufacturer]
%Ordal%=Ordal,NTamd64

[Ordal]
"Ordal LP 100"=ORD100,ORDALLP100
"Ordal LP 200"=ORD200,ORDALLP200

[Ordal.NTamd64]
"Ordal LP 100"=ORD100_64,ORDALLP100

[ORD100]
CopyFiles=ORD100_FILES,@ORDRES.DLL
DriverFile=ORDDRV.DLL
DataFile=ORD100.GPD
ConfigFile=ORDUI.DLL
HelpFile=ORDUI.HLP
LanguageMonitor=%Monitor%,ORDLM.DLL
DefaultColor=2

[ORD100_64]
CopyFiles=ORD100_FILES
DriverFile=ORDDRV64.DLL
DataFile=ORD100.GPD
ConfigFile=ORDUI64.DLL
PortMonitorFile=ORDPM64.DLL

[ORD200]
DriverFile=ORDDRV.DLL
DataFile=ORD200.GPD
ConfigFile=ORDUI.DLL

[ORD100_FILES]
ORDDRV.DLL
ORD100.GPD
ORDCOMMON.DAT

[DestinationDirs]
DefaultDestDir=66000

[Strings]
Ordal="Ordal"
Monitor="Ordal Language Monitor"
)";

// Every file the INF names, plus its catalogue; WriteDriverSet gives each one its own name as
// content, so a file's size equals its name's length.
inline const char* const kModelFiles[] = {"ORDDRV64.DLL", "ORD100.GPD", "ORDUI64.DLL", "ORDDRV.DLL", "ORDCOMMON.DAT",
                                   "ORDUI.DLL",    "ORDUI.HLP",  "ORDRES.DLL",  "ORD200.GPD", "ordal.cat"};

class InsCmnTest : public ::testing::Test {
protected:
    void SetUp() override { Start("win7-x64"); }
    // scope_ goes first because the services it installed hold a raw pointer to store_.
    void TearDown() override {
        scope_.reset();
        store_.reset();
        machine_.reset();
    }

    // The old scope is dropped before store_ is replaced, so no installed services point at a
    // destroyed store.
    void Start(const char* preset) {
        scope_.reset();
        machine_ = std::make_unique<TempMachine>(preset);
        store_ = std::make_unique<CPropertyStoreEx>();
        store_->SetProperty(u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\");
        AppServices services;
        services.propertyStore = store_.get();
        scope_ = std::make_unique<ScopedAppServices>(services);
        fs::create_directories(machine_->Linux(kWorkFolder));
        // Cleared so each preset's run checks only the errors it causes itself.
        g_LastInstallError = 0;
    }

    fs::path Linux(const std::u16string& windowsPath) { return machine_->Linux(host::Utf16ToUtf8(windowsPath)); }

    void StageLibrary(const fs::path& file = testsupport::InsCmnModule()) {
        // Overwriting lets a test stage a different module over one staged before.
        fs::copy_file(file, machine_->Linux(std::string(kWorkFolder) + "\\InsCmn.dll"),
                      fs::copy_options::overwrite_existing);
    }

    void WriteDriverSet() {
        WriteFile(Linux(kInf), kInfText);
        for (const char* name : kModelFiles) WriteFile(Linux(std::u16string(kSource) + u"\\" + host::Utf8ToUtf16(name)), name);
    }

    fs::path WorkFile(const char16_t* name) { return Linux(std::u16string(u"C:\\Program Files\\Ordal\\InstTemp\\") + name); }

    std::unique_ptr<TempMachine> machine_;
    std::unique_ptr<CPropertyStoreEx> store_;
    std::unique_ptr<ScopedAppServices> scope_;
};

// A null text reads as "(null)", so a missing record field fails a comparison instead of
// constructing a string from null.
inline std::u16string S(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

}  // namespace inscmntest
