// Modules: LoadLibraryW over dlopen of the resolved file. Stand-in modules are
// shared objects built by the project with Windows file names (InsCmn.dll ...)
// and a C interface; they call the host of the process that loads them.
// System libraries (kernel32.dll, SETUPAPI.DLL, ...) are built in: their exports
// are host functions registered with SystemExport.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/base/types.h"

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

namespace host {

// Registers an export of a built-in system library (name compared without case).
struct SystemExport {
    SystemExport(const char* library, const char* name, FARPROC function);
};
template <class F>
FARPROC AsProc(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// The dlopen handle of a loaded file module (null for built-in and unknown modules).
void* NativeModule(HMODULE module);
// The Linux file behind a loaded module (empty for built-in modules).
std::filesystem::path ModuleFile(HMODULE module);
// The program file of this process, as GetModuleFileNameW(nullptr) and the
// module search see it: /proc/self/exe, or the Windows path given here (empty
// gives /proc/self/exe again). Tests give their program a folder of their own
// machine, where the files a program keeps beside itself are theirs alone.
void SetProgramPath(const std::u16string& windowsPath);

// True while a module of this process is loaded from the file: such a file
// cannot be deleted or overwritten (sharing violation), as on Windows.
bool IsModuleFileLoaded(const std::filesystem::path& linuxFile);
// The same for a file the caller has just looked at (`st` is its stat).
bool IsModuleFileLoaded(const std::filesystem::path& linuxFile, const struct stat& st);

}  // namespace host
