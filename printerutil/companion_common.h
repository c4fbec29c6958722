// Helpers the companion operations share: InsDrv.ini and profile texts, the
// registry texts of the companion products and the start of their programs.
#pragma once

#include <string>

#include "host/base/types.h"
#include "printerutil/printer_util_site.h"

class CCommonUtil;

namespace printerutil::companion {

// The registry keys of the companion setups and of the programs run once at
// the next logon.
constexpr LPCWSTR kJnqKey = u"SOFTWARE\\Ordal\\JNQ\\SETUP";
constexpr LPCWSTR kKeloKey = u"SOFTWARE\\Ordal\\KELO\\SETUP";
constexpr LPCWSTR kRunOnceKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The printer utility's site.
inline CPrinterUtilSite& Site() { return CurrentPrinterUtilSite(); }

// The file "InsDrv.ini" of the TEMPPATH folder.
std::u16string InsDrvPath();
// A text of InsDrv.ini or of another profile file, read into `size` characters.
std::u16string ReadInsDrv(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, DWORD size);
std::u16string ReadProfileText(const std::u16string& file, LPCWSTR section, LPCWSTR key, LPCWSTR fallback,
                               DWORD size);
// A text value of an open key (at most `bytes` bytes); "" when it cannot be read.
std::u16string QueryText(CCommonUtil& util, HKEY key, LPCWSTR name, DWORD bytes);
// True when the value can be read; its text in `out`.
bool QueryText(CCommonUtil& util, HKEY key, LPCWSTR name, DWORD bytes, std::u16string& out);
// A text value of a key under HKEY_LOCAL_MACHINE, opened for reading.
std::u16string ReadMachineText(LPCWSTR subKey, LPCWSTR name, DWORD bytes);
// Writes a REG_SZ value with its terminator: the Windows error code.
LONG SetText(CCommonUtil& util, HKEY key, LPCWSTR name, const std::u16string& text);

// Starts a program, shown with `show`: the program's path (or none, the
// command line's first part naming it), the command line, the current folder
// (none: the installer's) and the creation flags. The thread handle is closed;
// the process handle goes to `process` when asked for, else it is closed.
bool StartProgram(LPCWSTR application, const std::u16string& commandLine, LPCWSTR directory, WORD show,
                  DWORD flags = 0, HANDLE* process = nullptr);
inline bool StartProgram(const std::u16string& commandLine, LPCWSTR directory, WORD show) {
    return StartProgram(nullptr, commandLine, directory, show);
}

// A text that must not reach a command line: one holding a quote or a
// control character.
bool IsUnsafeArgument(const std::u16string& text);

}  // namespace printerutil::companion
