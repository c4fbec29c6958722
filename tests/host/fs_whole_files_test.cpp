// Copies and replacing moves killed at each change they make: the target
// holds the earlier file or the new one, whole, at every moment, and the same
// work done again leaves the new file and nothing beside it; so does the
// next program that only looks at the target. The operation
// runs in a child process (this test program again, the child test below)
// that kills itself at the N-th change (HOST_KILL_AT_CHANGE). The table is
// also registered under HOST_TEST_FS=plain, where the file system has no
// files without a name and no exchange of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_main.h"

namespace fs_whole_files_test {

using namespace testsupport;
namespace fs = std::filesystem;

// Sizes and modes apart, so that a file cut short, or not yet given its
// mode, is neither.
const std::string kOld = "the old bytes";
const std::string kNew = "the new bytes, longer than the old ones";
constexpr fs::perms kOldMode = fs::perms(0644), kNewMode = fs::perms(0755);

constexpr const char* kTarget = "C:\\w\\target.dat";

struct Operation {
    const char* name;
    const char* from;
    bool move;  // a replacing move, else a copy
};

const Operation kOperations[] = {
    {"CopyOver", "C:\\w\\source.dat", false},
    // The source has the name a copy writes beside its target.
    {"CopyFromBeside", "C:\\w\\target.dat.new", false},
    {"MoveOver", "C:\\w\\source.dat", true},
    // A replacement written beside its file, as the restore files' are.
    {"MoveFromBeside", "C:\\w\\target.dat.new", true},
};

// The child: carries out the operation FS_WHOLE_FILE_OPERATION names.
int OperateMain() {
    // The next program that only looks at the target.
    if (std::getenv("FS_WHOLE_FILE_LOOK")) return GetFileAttributesW(host::U16(kTarget).c_str()) == INVALID_FILE_ATTRIBUTES;
    const char* index = std::getenv("FS_WHOLE_FILE_OPERATION");
    if (!index) return 2;
    const Operation& op = kOperations[std::atoi(index)];
    const std::u16string from = host::U16(op.from), to = host::U16(kTarget);
    const BOOL done = op.move ? MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)
                              : CopyFileW(from.c_str(), to.c_str(), FALSE);
    if (!done) std::fprintf(stderr, "the operation failed: %u\n", static_cast<unsigned>(GetLastError()));
    return done ? 0 : 1;
}
const testsupport::Helper g_operate("fs-whole-file-operation", OperateMain);

class FsWholeFileTest : public MachineTest, public ::testing::WithParamInterface<int> {
protected:
    const Operation& Op() const { return kOperations[GetParam()]; }
    fs::path Source() { return M().Linux(Op().from); }
    fs::path Target() { return M().Linux(kTarget); }
    // A replacement beside its target, which its writer writes anew before each move.
    bool Replacement() { return Op().move && Source() == Target().string() + ".new"; }
    // A fresh folder: the target with its old bytes, the source with the new.
    void Prepare() {
        fs::remove_all(M().Linux("C:\\w"));
        WriteFile(Target(), kOld);
        WriteFile(Source(), kNew);
        fs::permissions(Target(), kOldMode);
        fs::permissions(Source(), kNewMode);
    }
    fs::perms Mode(const fs::path& file) { return fs::status(file).permissions(); }
    // The operation in a child process, killed at its `at`-th change (0: not killed).
    RunResult Child(long long at) {
        return testsupport::Run({fs::read_symlink("/proc/self/exe").string()},
                   {{testsupport::kHelperVariable, "fs-whole-file-operation"},
                    {"FS_WHOLE_FILE_OPERATION", std::to_string(GetParam())},
                    {"HOST_KILL_AT_CHANGE", std::to_string(at > 0 ? at : 1000000)}});
    }
    // The next program, which only looks at the target.
    RunResult Look() {
        return testsupport::Run({fs::read_symlink("/proc/self/exe").string()},
                                {{testsupport::kHelperVariable, "fs-whole-file-operation"}, {"FS_WHOLE_FILE_LOOK", "1"}});
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(M().Linux("C:\\w")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(FsWholeFileTest, AKillAtAnyChangeLeavesTheOldFileOrTheNew) {
    Prepare();
    const RunResult whole = Child(0);
    ASSERT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    std::smatch changes;
    ASSERT_TRUE(std::regex_search(whole.err, changes, std::regex(R"(host: (\d+) changes)"))) << whole.err;
    const long long count = std::stoll(changes[1]);
    ASSERT_GE(count, 1);
    const std::vector<std::string> done = Names();
    EXPECT_EQ(ReadFile(Target()), kNew);

    for (long long at = 1; at <= count; ++at) {
        SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(count));
        Prepare();
        const RunResult killed = Child(at);
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.out << killed.err;
        const std::string target = ReadFile(Target());
        EXPECT_TRUE(target == kOld || target == kNew) << "target holds \"" << target << "\"";
        EXPECT_EQ(Mode(Target()), target == kOld ? kOldMode : kNewMode);
        std::error_code ec;
        // A copy keeps its source; a move keeps it until the target holds
        // the new file (a replacement beside its file may hold the old one then).
        if (!Op().move || target == kOld || (fs::exists(Source(), ec) && !Replacement())) {
            EXPECT_EQ(ReadFile(Source()), kNew);
        }
        // Whoever comes next, even a program that only looks, leaves no
        // file but the target and the source: what the killed one had on its
        // way goes.
        const RunResult look = Look();
        EXPECT_EQ(look.exitCode, 0) << look.out << look.err;
        for (const std::string& name : Names())
            EXPECT_TRUE(name == Target().filename() || name == Source().filename()) << name;
        // Done again as its caller does it: a copy again, a move again while
        // its source is there, a replacement written again and moved.
        if (Replacement()) {
            WriteFile(Source(), kNew);
            fs::permissions(Source(), kNewMode);
        }
        if (!Op().move || fs::exists(Source(), ec)) {
            const RunResult again = Child(0);
            EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
        }
        EXPECT_EQ(ReadFile(Target()), kNew);
        EXPECT_EQ(Mode(Target()), kNewMode);
        EXPECT_EQ(Names(), done);
    }
}

INSTANTIATE_TEST_SUITE_P(EachChange, FsWholeFileTest, ::testing::Range(0, static_cast<int>(std::size(kOperations))),
                         [](const ::testing::TestParamInfo<int>& info) { return kOperations[info.param].name; });

}  // namespace fs_whole_files_test
