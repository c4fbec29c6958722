// Helpers: a second process that a test starts from its own test program (a
// peer that writes while the test reads, writers racing each other). The
// program's main runs the helper that the environment names (TEST_HELPER)
// instead of the tests, so a helper is no test of the program's list.
#pragma once

namespace testsupport {

// A helper of the test program, registered by a static object:
//   const testsupport::Helper g_writer("registry-writer", WriterMain);
// The helper's main returns the process's exit code (0: it did its work).
class Helper {
public:
    using Main = int (*)();
    Helper(const char* name, Main main);
};

// The environment variable whose value names the helper to run.
constexpr const char* kHelperVariable = "TEST_HELPER";

// The exit code of a test program that skipped a test and failed none
// (ctest's SKIP_RETURN_CODE of its entries, tests/register_tests.cmake).
constexpr int kSkippedExitCode = 77;

// Replaces this process (a child made by fork) by this test program running
// the helper `name`; returns only when that fails.
void ExecHelper(const char* name);

}  // namespace testsupport
