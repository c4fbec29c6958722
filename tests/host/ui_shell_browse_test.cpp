// The shell's folder browser over the network neighbourhood, driven by the
// script backend: the tree filled as it is expanded, what OK takes with and
// without the printer filter, Cancel, and the roots it does not browse. (The
// script's texts escape a backslash as "\\".)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/shell.h"
#include "host/machine/machine.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"

namespace ui_shell_browse_test {

using namespace testsupport;

class ShellBrowseTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        host::ui::SetFailureHandler([this](const std::string& e) { errors_.push_back(e); });
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"net", "server", "add", "PRNSRV"},
                 {"net", "server", "add", "FILESRV", "--domain", "OFFICE"},
                 {"net", "share", "add", "PRNSRV", "Laser1", "--printer"},
                 {"net", "share", "add", "PRNSRV", "Docs"},
                 {"net", "share", "add", "FILESRV", "Plans"}})
            ASSERT_EQ(MachineTool(args).exitCode, 0) << args[1];
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &network_), S_OK);
    }
    void TearDown() override {
        ILFree(network_);
        host::ui::SetFailureHandler({});
        host::ui::ResetScript();
        MachineTest::TearDown();
    }
    // Runs the browser under `script`: the chosen item list's text ("" for
    // none) and its display name.
    std::pair<std::u16string, std::u16string> Browse(UINT flags, const std::string& script) {
        host::ui::UseScript(script);
        WCHAR name[MAX_PATH] = u"unchanged";
        BROWSEINFOW info{};
        info.pidlRoot = network_;
        info.pszDisplayName = name;
        info.lpszTitle = u"Choose one";
        info.ulFlags = flags;
        LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
        const std::u16string text = host::fs::ItemIdListText(chosen);
        ILFree(chosen);
        return {text, name};
    }
    // The dialog's journal line.
    std::string Shown() {
        for (const auto& e : host::ReadJournal())
            if (e.kind == "dialog" && e.text.find("Browse For Folder") != std::string::npos) return e.text;
        return "";
    }
    std::string Errors() const {
        std::string all;
        for (const auto& e : errors_) all += e + "\n";
        return all;
    }

    LPITEMIDLIST network_ = nullptr;
    std::vector<std::string> errors_;
};

constexpr const char* kToThePrinters = R"(dialog "Browse For Folder"
expand 14145 "Microsoft Windows Network"
expand 14145 "WORKGROUP"
expand 14145 "\\\\PRNSRV"
)";

TEST_F(ShellBrowseTest, APrinterIsChosenByItsRemoteName) {
    const auto [chosen, name] =
        Browse(BIF_BROWSEFORPRINTER | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON, std::string(kToThePrinters) + R"(
select 14145 "\\\\PRNSRV\\Laser1"
click IDOK
)");
    EXPECT_TRUE(errors_.empty()) << Errors();
    EXPECT_EQ(chosen, u"\\\\PRNSRV\\Laser1");
    EXPECT_EQ(name, u"\\\\PRNSRV\\Laser1");
    // The network neighbourhood has no path; the title stands over the tree.
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(SHGetPathFromIDListW(network_, path));
    const std::string shown = Shown();
    EXPECT_NE(shown.find("14146 Static \"Choose one\""), std::string::npos) << shown;

    // Only printers are listed: the server's disk share is not there to select.
    const auto none = Browse(BIF_BROWSEFORPRINTER, std::string(kToThePrinters) + "select 14145 \"\\\\\\\\PRNSRV\\\\Docs\"\n");
    EXPECT_EQ(none.first, u"");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("Docs"), std::string::npos) << errors_[0];
}

TEST_F(ShellBrowseTest, WithoutThePrinterFilterADiskShareIsTaken) {
    const auto [chosen, name] = Browse(0, R"(dialog "Browse For Folder"
expand 14145 "Microsoft Windows Network"
expand 14145 "OFFICE"
expand 14145 "\\\\FILESRV"
select 14145 "\\\\FILESRV\\Plans"
click IDOK
)");
    EXPECT_TRUE(errors_.empty()) << Errors();
    EXPECT_EQ(chosen, u"\\\\FILESRV\\Plans");
}

TEST_F(ShellBrowseTest, CancelAndOtherRootsChooseNothing) {
    const auto [chosen, name] = Browse(BIF_BROWSEFORPRINTER, "dialog \"Browse For Folder\"\nclick IDCANCEL\n");
    EXPECT_TRUE(errors_.empty()) << Errors();
    EXPECT_EQ(chosen, u"");
    EXPECT_EQ(name, u"unchanged");
    // A root of the file system is not browsed: no dialog at all.
    LPITEMIDLIST windows = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &windows), S_OK);
    BROWSEINFOW info{};
    info.pidlRoot = windows;
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    ILFree(windows);
    EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
}

}  // namespace ui_shell_browse_test
