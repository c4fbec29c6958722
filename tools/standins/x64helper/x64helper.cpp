// Stand-in for the driver set's 64-bit driver helper library: the nine exports
// of spooler/x64_driver_helper.h. Each call goes into the machine's journal
// (kind "drvhelper") as
//   <export> size=<n>                                           (the block size)
//   <export> port=<flag> driver=<name> directory=<folder> one=<n> printer=<name>
// with the block's fixed fields ("printer=" is empty for a null pointer).
//
// Knob, machine.ini:
//   [DriverHelper]
//   Export=<export name>   the export whose answer is set
//   Answer=<number>        its answer (for the block-size export: the size)
// Every other export answers 0, the block size 4096. A missing library or
// export is made with [Modules] Missing / MissingExports.
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/base/types.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "spooler/x64_driver_helper.h"

namespace {

constexpr DWORD kDefaultBlockSize = 4096;

// The knob's answer for an export, or `fallback` when the knob names another.
DWORD Answer(const char* exportName, DWORD fallback) {
    const auto& ini = host::Machine::Current().Ini();
    if (ini.Get("DriverHelper", "Export") != exportName) return fallback;
    const std::string answer = ini.Get("DriverHelper", "Answer");
    return answer.empty() ? fallback : static_cast<DWORD>(std::strtoul(answer.c_str(), nullptr, 0));
}

std::string Field(const BYTE* block, size_t offset) {
    WCHAR text[x64helper::kNameChars] = {};
    std::memcpy(text, block + offset, sizeof text);
    text[x64helper::kNameChars - 1] = 0;
    return host::Utf16ToUtf8(std::u16string(text));
}

DWORD Call(int index, BYTE* block) {
    const char* name = x64helper::kExports[index];
    WORD portFlag = 0;
    DWORD one = 0;
    LPCWSTR printer = nullptr;
    std::memcpy(&portFlag, block + x64helper::kPortFlagOffset, sizeof portFlag);
    std::memcpy(&one, block + x64helper::kOneOffset, sizeof one);
    std::memcpy(&printer, block + x64helper::kPrinterOffset, sizeof printer);
    host::Journal("drvhelper", std::string(name) + " port=" + std::to_string(portFlag) +
                                   " driver=" + Field(block, x64helper::kDriverNameOffset) +
                                   " directory=" + Field(block, x64helper::kDirectoryOffset) +
                                   " one=" + std::to_string(one) +
                                   " printer=" + (printer ? host::Utf16ToUtf8(std::u16string(printer)) : ""));
    return Answer(name, 0);
}

}  // namespace

#define X64HELPER_EXPORT extern "C" __attribute__((visibility("default")))

X64HELPER_EXPORT DWORD DrvHlpGetBlockSize() {
    const DWORD size = Answer(x64helper::kExports[0], kDefaultBlockSize);
    host::Journal("drvhelper", std::string(x64helper::kExports[0]) + " size=" + std::to_string(size));
    return size;
}
X64HELPER_EXPORT DWORD DrvHlpBegin(BYTE* block) { return Call(1, block); }
X64HELPER_EXPORT DWORD DrvHlpReadDriver(BYTE* block) { return Call(2, block); }
X64HELPER_EXPORT DWORD DrvHlpCheckDriver(BYTE* block) { return Call(3, block); }
X64HELPER_EXPORT DWORD DrvHlpSetupDriver(BYTE* block) { return Call(4, block); }
X64HELPER_EXPORT DWORD DrvHlpSetupPrinter(BYTE* block) { return Call(5, block); }
X64HELPER_EXPORT DWORD DrvHlpRegister(BYTE* block) { return Call(6, block); }
X64HELPER_EXPORT DWORD DrvHlpEnd(BYTE* block) { return Call(7, block); }
X64HELPER_EXPORT DWORD DrvHlpUpdateSettings(BYTE* block) { return Call(8, block); }

#undef X64HELPER_EXPORT
