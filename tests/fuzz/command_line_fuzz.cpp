// The command line Setup is started with, as an integrating installer or a
// user passes it (UTF-16 units of the input, little-endian).
#include <cstdint>

#include "core/command_line.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = fuzzsupport::Units(data, size);
    CCommandLineEx commandLine;
    commandLine.Parse(text.c_str());
    commandLine.IsSilent();
    commandLine.GetIntegratedInstallerWindow();
    commandLine.IsDdi();
    commandLine.IsCp();
    commandLine.IsConflict();
    volatile size_t lengths = 0;
    for (LPCWSTR s = commandLine.GetTraceFile(); *s; ++s) lengths = lengths + 1;
    for (LPCWSTR s = commandLine.GetSilentIniPath(); *s; ++s) lengths = lengths + 1;
    PropertyTable pairs;
    commandLine.GetPairs(pairs);
    DWORD window = 0;
    ReadHex32(text, window);
    return 0;
}
