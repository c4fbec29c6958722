// The version a file states of itself (its version resource, a GPD's
// *GPDFileVersion, the module's [Module] Version=) and which of two files is
// the newer by it: never by their dates, and not at all between files that
// state none, or versions of different kinds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/stated_version.h"
#include "host/base/utf.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace stated_version_test {

using namespace testsupport;
namespace fs = std::filesystem;

std::string Library(const std::string& version) {
    pegen::VersionInfo info;
    pegen::ParseVersion(version, info.fileVersion);
    info.strings = {{"FileVersion", version}};
    return pegen::MakePe(info);
}
std::string Gpd(const std::string& version) {
    return "*% Ordal LP 1200 PCL6\r\n*GPDSpecVersion: \"1.0\"\r\n*GPDFileVersion: \"" + version + "\"\r\n";
}
std::string Module(const std::string& version) { return "; version file\r\n[Module]\r\nVersion=" + version + "\r\n"; }

struct Case {
    const char* name;
    const char* a;  // file names: the extension chooses the form read
    std::string bytesA;
    const char* b;
    std::string bytesB;
    int expected;
    const char* textA;
};

class StatedVersionTest : public MachineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StatedVersionTest, ComparesByTheVersionsTheFilesState) {
    const Case& c = GetParam();
    const std::string a = std::string("C:\\A\\") + c.a, b = std::string("C:\\B\\") + c.b;
    if (!c.bytesA.empty()) WriteFile(M().Linux(a), c.bytesA);
    if (!c.bytesB.empty()) WriteFile(M().Linux(b), c.bytesB);
    // The older by version is the later by date, where both are there.
    if (!c.bytesA.empty() && !c.bytesB.empty())
        fs::last_write_time(M().Linux(c.expected == 1 ? a : b), fs::file_time_type::clock::now() - std::chrono::hours(48));
    const StatedVersion first = StatedVersionOf(host::U16(a).c_str()), second = StatedVersionOf(host::U16(b).c_str());
    EXPECT_EQ(CompareStatedVersions(first, second), c.expected);
    EXPECT_EQ(host::U8(first.Text()), c.textA);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StatedVersionTest,
    ::testing::Values(
        Case{"Libraries", "X.DLL", Library("4.20.0.0"), "X.DLL", Library("4.10.0.0"), 1, "version 4.20.0.0"},
        Case{"SameLibraries", "X.DLL", Library("4.10.0.0"), "X.DLL", Library("4.10.0.0"), 0, "version 4.10.0.0"},
        Case{"Gpds", "X.GPD", Gpd("4.10"), "X.GPD", Gpd("4.20"), -1, "*GPDFileVersion 4.10"},
        Case{"GpdPartsAreNumbers", "X.GPD", Gpd("4.2"), "X.GPD", Gpd("4.10"), -1, "*GPDFileVersion 4.2"},
        Case{"ModuleVersionFiles", "OrdalPCL6V3x64.ini", Module("4.20"), "OrdalPCL6V3x64.ini", Module("4.10"), 1,
             "[Module] Version=4.20"},
        Case{"GpdWithoutItsLine", "X.GPD", "*% no version here\r\n", "X.GPD", Gpd("4.10"), kNotComparable,
             "no version"},
        Case{"AnIniOfAnotherKind", "X.INI", "[Other]\r\nVersion=9\r\n", "X.INI", Module("4.10"), kNotComparable,
             "no version"},
        Case{"HelpFiles", "X.HLP", std::string("?_\x03\0", 4) + "help", "X.HLP", std::string("?_\x03\0", 4) + "other",
             kNotComparable, "no version"},
        Case{"AGpdNamedLikeALibrary", "X.DLL", Gpd("9.0"), "X.DLL", Library("4.10.0.0"), kNotComparable,
             "no version"},
        Case{"AMissingFile", "X.DLL", "", "X.DLL", Library("4.10.0.0"), kNotComparable, "no version"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace stated_version_test
