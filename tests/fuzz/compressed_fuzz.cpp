// Compressed files (the medium's "*.xx_" files) and cabinets, expanded as the
// staging steps expand them.
#include <cstdint>

#include "host/fs/compress.h"
#include "host/fs/files.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::PutFile("C:\\Fuzz\\input.in_", data, size);
    DWORD sourceSize = 0, targetSize = 0;
    UINT type = 0;
    WCHAR actual[260];
    DWORD required = 0;
    SetupGetFileCompressionInfoExW(u"C:\\Fuzz\\input.in_", actual, 260, &required, &sourceSize, &targetSize, &type);
    SetupDecompressOrCopyFileW(u"C:\\Fuzz\\input.in_", u"C:\\Fuzz\\output.ini", &type);
    DeleteFileW(u"C:\\Fuzz\\output.ini");
    // The same bytes as a cabinet.
    fuzzsupport::PutFile("C:\\Fuzz\\input.cab", data, size);
    host::ExtractCabinet(u"C:\\Fuzz\\input.cab", u"C:\\Fuzz\\Cab");
    fuzzsupport::RemoveFolder("C:\\Fuzz\\Cab");
    return 0;
}
