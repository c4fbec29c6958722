// Processes: starting programs, their handles and exit codes, the command line
// and the machine's process list.
//
// What CreateProcessW starts (always without a shell: the command line is split
// by Windows rules, so no text in it can start another command):
//  - `cmd.exe /C net start|stop ...` (and `net.exe start|stop ...`): handed to
//    the handler set with SetNetCommandHandler, with the words after "/C"
//    ("net", "stop", "Spooler", "/Y"); the process has ended with the
//    handler's answer once CreateProcessW returns (the handler takes the
//    virtual time net takes: a stop is waited for, as net does). Without a
//    handler the command is only journalled (exit 0).
//  - a runnable file of the machine (an ELF or a "#!" script with the
//    executable bit): runs for real with HOST_MACHINE set, its Windows command
//    line in HOST_COMMAND_LINE (the child's GetCommandLineW returns it exactly),
//    its arguments split by Windows rules as argv, in the current directory asked for.
//  - any other existing file: only journalled; it exits with machine.ini
//    [Programs] <file name>=code (else DefaultExitCode) after [Programs]
//    <file name>.seconds=N virtual seconds (default 0).
//  - a file that does not exist: fails with ERROR_FILE_NOT_FOUND.
// Every start is journalled, kind "process", as
//   CreateProcess application="…" command="…" directory="…" flags=0x… show=N -> RESULT
// where RESULT is `ran pid=N`, `net exit=N`, `recorded exit=N`, or `failed error=N`
// (show is the STARTUPINFOW show command, or "default"). ShellExecute of a
// document journals `ShellExecute verb="…" file="…" parameters="…" directory="…"
// show=N -> opened` and gives a process that has ended with exit code 0.
//
// The process list (toolhelp and psapi) shows the programs of machine.ini
// [Processes] Running (fake pids from 0x10000000, stable by position), the
// programs added with AddSimulatedProcess, this process, and the children
// started through CreateProcessW that still run (from every process of the machine).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/base/show.h"
#include "host/base/types.h"

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;  // also hMonitor
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;

struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

static_assert(sizeof(STARTUPINFOW) == 104 && sizeof(PROCESS_INFORMATION) == 24);
static_assert(sizeof(SHELLEXECUTEINFOW) == 112 && sizeof(PROCESSENTRY32W) == 568);

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
DWORD GetProcessId(HANDLE process);
HANDLE GetCurrentProcess();  // pseudo handle (-1)
DWORD GetCurrentProcessId();
[[noreturn]] void ExitProcess(UINT exitCode);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD desiredAccess,
                     BOOL inheritHandle, DWORD options);
LPWSTR GetCommandLineW();
// The arguments of a command line in one LocalAlloc block (free with LocalFree).
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

// psapi.dll (and kernel32.dll as K32EnumProcesses & co).
BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD bytesNeeded);
DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName, DWORD size);

namespace host {

// Splits a command line as Windows programs do: the first word (the program)
// ends at the closing quote or at white space, with no escapes; in the others,
// 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part, 2n+1 give n backslashes and a literal quote, "" inside
// a quoted part is a literal quote, other backslashes are literal.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// Quotes one argument so that SplitCommandLine gives it back (when needed).
std::u16string QuoteArgument(std::u16string_view argument);

// Set by the service manager: carries out `net start|stop ...`; `args` are the
// words after "cmd.exe /C" ("net", "start", "Spooler", "/Y"). Returns the exit
// code once the command has done what net does before it ends.
// Setting one gives back the handler it replaces.
using NetCommandHandler = int (*)(const std::vector<std::u16string>& args);
NetCommandHandler SetNetCommandHandler(NetCommandHandler handler);

struct ProcessEntry {
    DWORD pid;
    DWORD parentPid;
    std::u16string name;
};
std::vector<ProcessEntry> ListProcesses();
// Adds a simulated running program to the process list; returns its pid.
DWORD AddSimulatedProcess(std::u16string_view name);
// Removes every instance of a program (a Running entry or an added one; the
// name is compared with case). False when none was listed.
bool RemoveSimulatedProcess(std::u16string_view name);

}  // namespace host
