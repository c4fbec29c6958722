// A fresh machine, a site of the test's own and the product's printer utility.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/status.h"
#include "host/base/utf.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "tests/support/temp_machine.h"

namespace putest {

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

}  // namespace putest
