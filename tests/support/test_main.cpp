// The test programs' main: the tests, or the helper the environment names.
#include "tests/support/test_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace testsupport {
namespace {

std::map<std::string, Helper::Main>& Helpers() {
    static std::map<std::string, Helper::Main> helpers;
    return helpers;
}

}  // namespace

Helper::Helper(const char* name, Main main) { Helpers()[name] = main; }

void ExecHelper(const char* name) {
    setenv(kHelperVariable, name, 1);
    execl("/proc/self/exe", "/proc/self/exe", nullptr);
}

}  // namespace testsupport

// LeakSanitizer checks the programs the tests start (Setup, the `machine`
// tool), not the test programs: their fixtures and the caches they fill
// live to the end of the process on purpose, and a check at the end of each
// of a thousand test processes would cost more than it could find.
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
    // The programs the tests start leave out what tests/lsan-suppressions.txt names.
    setenv("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS, 0);
    if (const char* name = std::getenv(testsupport::kHelperVariable)) {
        const auto it = testsupport::Helpers().find(name);
        if (it == testsupport::Helpers().end()) {
            std::fprintf(stderr, "%s: no helper \"%s\" in this test program\n", argv[0], name);
            return 2;
        }
        return it->second();
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A run that skipped a test and failed none says so by its exit code,
    // which ctest reports as skipped (tests/register_tests.cmake): a group
    // of tests in one process is no pass when one of them could not run.
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return testsupport::kSkippedExitCode;
    return result;
}
