// The wizard over the real framework: the resource module loaded as the
// framework's resource handle, the test services with the properties a walk
// needs, a UI controller, and UI script failures collected.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/clock.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"
#include "tests/wizard/wizard_fake.h"
#include "wizard/ui_controller.h"

namespace wizardtest {

// Templates of the dialogs the journal showed, in order.
inline std::vector<int> JournalDialogs() {
    std::vector<int> out;
    for (const auto& e : host::ReadJournal()) {
        if (e.kind != "dialog") continue;
        const auto at = e.text.find("template=");
        if (at != std::string::npos) out.push_back(std::stoi(e.text.substr(at + 9)));
    }
    return out;
}

class UiFixture : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryW(u"C:\\Stage\\SetupUI.dll");
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        host::ui::SetFailureHandler([this](const std::string& e) { errors_.push_back(e); });
        for (auto [name, value] : {std::pair{u"DWEL", u"ON"}, {u"DAGR", u"ON"}, {u"DCMP", u"ON"},
                                   {u"SEARCHFLAG", u"OFF"}, {u"INSTALLATION_SELECT", u"0"}, {u"PRINTERTYPE", u"0"},
                                   {u"DYNAMICINST", u"No"}, {u"OLDNETPRT_EXIST", u"0"}, {u"ONEDRV", u"1"},
                                   {u"OLDDRIVERFOUND", u"No"}, {u"YESNO", u"Yes"}, {u"PDL_TYPE", u"PS"},
                                   {u"PDL", u"PS"}, {u"PortSelectCount", u"2"}, {u"InstallPrinterCount", u"1"},
                                   {u"INTEGRATEDINSTALLER", u"NULL"}})
            s.Set(name, value);
        s.ui = &ui;
        ui.SetTitle(u"Ordal P-100 Setup");
    }
    void TearDown() override {
        host::ui::SetFailureHandler({});
        host::ui::ResetScript();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    // The progress dialog's start waits 51 polls of 100 virtual ms for its
    // thread; on the tests' fast clock that is a few real milliseconds, too
    // short for a loaded machine. Tests that start it run the clock slower.
    static void ClockForTheProgressThread() { host::clock::SetScale(0.05); }
    std::string Errors() const {
        std::string all;
        for (const auto& e : errors_) all += e + "\n";
        return all;
    }
    HMODULE module_ = nullptr;
    std::vector<std::string> errors_;
    FakeServices s;
    CUiControllerEx ui;
};

}  // namespace wizardtest
