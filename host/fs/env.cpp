/*
 * Implements the Windows path, system folder and environment functions over the host's path
 * helpers and the current machine's ini. The environment is a case-insensitive map built from the
 * ini on first use under g_envLock, and dropped on reset so the next use builds it again. The
 * Get...W answers go through CopyOut's length rules. Failures return through Fail with a last
 * error; successes set ERROR_SUCCESS.
 */
#include "host/fs/env.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "host/machine/machine.h"

namespace host::fs {
namespace {

// Orders names with CompareNoCase, so "PATH" and "Path" are one key, and a Set of either replaces
// it.
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNoCase(a, b) < 0; }
};
using Environment = std::map<std::u16string, std::u16string, NoCaseLess>;

// Guards g_env; Env() and every read or change of the map must hold it.
std::mutex g_envLock;
// Empty until the first Env() call, and again after a reset.
std::optional<Environment> g_env;

// `set` skips empty values, so an ini key that is absent with no default gives no variable. With
// no [Folders] keys, Windows is "C:\Windows", System is "C:\Windows\system32" and SystemDrive is
// "C:".
Environment MakeEnvironment() {
    auto& ini = Machine::Current().Ini();
    Environment env;
    auto set = [&env](const char* name, const std::string& value) {
        if (!value.empty()) env[U16(name)] = U16(value);
    };
    const std::string win = ini.Get("Folders", "Windows", "C:\\Windows");
    const std::string sys = ini.Get("Folders", "System", win + "\\system32");
    const std::string pf = ini.Get("Folders", "ProgramFiles", "C:\\Program Files");
    const std::string pf86 = ini.Get("Folders", "ProgramFilesX86");
    const std::string profile = ini.Get("Folders", "Profile");
    const std::string allUsers = ini.Get("Folders", "AllUsers");
    set("SystemRoot", win);
    set("windir", win);
    set("SystemDrive", win.substr(0, 2));
    set("ProgramFiles", pf);
    set("CommonProgramFiles", ini.Get("Folders", "CommonProgramFiles", pf + "\\Common Files"));
    // The x86 variables exist only when ProgramFilesX86 is given.
    if (!pf86.empty()) {
        set("ProgramFiles(x86)", pf86);
        set("CommonProgramFiles(x86)", pf86 + "\\Common Files");
        set("ProgramW6432", pf);
    }
    set("TEMP", ini.Get("Folders", "Temp"));
    set("TMP", ini.Get("Folders", "Temp"));
    set("USERPROFILE", profile);
    set("HOMEDRIVE", profile.substr(0, 2));
    set("HOMEPATH", profile.size() > 2 ? profile.substr(2) : "\\");
    set("ALLUSERSPROFILE", allUsers);
    // Compares the last 11 characters without case: "C:\ProgramData" sets ProgramData,
    // "C:\Users\All Users" does not.
    if (allUsers.size() >= 11 && CompareNoCase8(allUsers.substr(allUsers.size() - 11), "ProgramData") == 0)
        set("ProgramData", allUsers);
    set("APPDATA", ini.Get("Folders", "AppData"));
    set("LOCALAPPDATA", ini.Get("Folders", "LocalAppData"));
    set("COMPUTERNAME", ini.Get("User", "ComputerName"));
    set("USERNAME", ini.Get("User", "Name"));
    set("USERDOMAIN", ini.Get("User", "Domain"));
    set("PROCESSOR_ARCHITECTURE", ini.Get("Processor", "Architecture", "AMD64"));
    set("NUMBER_OF_PROCESSORS", ini.Get("Processor", "Count", "1"));
    set("OS", "Windows_NT");
    set("ComSpec", sys + "\\cmd.exe");
    set("Path", sys + ";" + win + ";" + sys + "\\Wbem");
    set("PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.JS;.WSH");
    return env;
}

// The caller holds g_envLock, so two first uses cannot both build the map.
Environment& Env() {
    if (!g_env) g_env = MakeEnvironment();
    return *g_env;
}

// After a reset the next use rebuilds from whatever machine is current then, and drops any
// SetEnvironmentVariableW changes.
ResetRegistrar g_reset([] {
    std::lock_guard<std::mutex> guard(g_envLock);
    g_env.reset();
});

// Returns a copy taken under the lock, so the caller keeps a stable value after a later Set or
// reset.
std::optional<std::u16string> Lookup(std::u16string_view name) {
    std::lock_guard<std::mutex> guard(g_envLock);
    auto it = Env().find(std::u16string(name));
    if (it == Env().end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::u16string MachineFolder(const char* name) { return U16(Machine::Current().Ini().Get("Folders", name)); }

// For "C:\Windows" (10 characters), a size of 10 returns 11 and leaves the buffer untouched. A
// size of 11 copies the text and its null and returns 10.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

}  // namespace host::fs

using namespace host;
using namespace host::fs;

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD length, LPWSTR buffer, LPWSTR* filePart) {
    if (filePart) *filePart = nullptr;
    std::u16string full;
    DWORD err = 0;
    if (!fileName || !FullPath(fileName, full, &err)) return Fail(fileName ? err : ERROR_INVALID_PARAMETER);
    DWORD n = CopyOut(full, buffer, length);
    // The file part is set only when the copy fitted and the path does not end in a backslash. For
    // "C:\a\b.txt" it points at "b.txt" inside the caller's buffer.
    if (n < length && filePart && full.back() != u'\\') *filePart = buffer + full.rfind(u'\\') + 1;
    SetLastError(ERROR_SUCCESS);
    return n;
}

// Gives back the input unchanged once it resolves and exists; no name is lengthened or shortened.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD length) {
    if (!shortPath) return Fail(ERROR_INVALID_PARAMETER);
    DWORD err = 0;
    auto p = Resolve(shortPath, &err);
    if (p.empty()) return Fail(err);
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) return Fail(MissingError(p));
    SetLastError(ERROR_SUCCESS);
    return CopyOut(shortPath, longPath, length);
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD length) {
    return GetLongPathNameW(longPath, shortPath, length);
}

DWORD GetCurrentDirectoryW(DWORD length, LPWSTR buffer) { return CopyOut(CurrentDirectory(), buffer, length); }

BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
    DWORD err = 0;
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER);
    if (!host::fs::SetCurrentDirectory(pathName, &err)) return Fail(err);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyOut(MachineFolder("Windows"), buffer, size); }
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyOut(MachineFolder("System"), buffer, size); }

// Takes the first non-empty of TMP, TEMP and USERPROFILE, else the Windows folder. It makes the
// path full when it can and always ends the answer in a backslash.
DWORD GetTempPathW(DWORD length, LPWSTR buffer) {
    std::u16string temp;
    for (const char16_t* name : {u"TMP", u"TEMP", u"USERPROFILE"}) {
        if (auto v = Lookup(name); v && !v->empty()) {
            temp = *v;
            break;
        }
    }
    if (temp.empty()) temp = MachineFolder("Windows");
    std::u16string full;
    if (!FullPath(temp, full)) full = temp;
    if (full.back() != u'\\') full += u'\\';
    return CopyOut(full, buffer, length);
}

// The name is the folder, up to three prefix characters, the low 16 bits in hex, and ".TMP". For
// prefix "abcd" and unique 0x12345 it is "abc2345.TMP", returning 0x2345. A non-zero unique
// creates no file.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR out) {
    if (!pathName || !out) return Fail(ERROR_INVALID_PARAMETER);
    std::u16string base = pathName;
    if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
    std::u16string pre = prefix ? std::u16string(prefix).substr(0, 3) : u"";
    auto name = [&](UINT n) {
        char hex[8];
        snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return base + pre + U16(hex) + u".TMP";
    };
    auto put = [&](const std::u16string& s) {
        if (s.size() >= MAX_PATH) return false;
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = 0;
        return true;
    };
    if (unique != 0) {
        if (!put(name(unique))) return Fail(ERROR_BUFFER_OVERFLOW);
        SetLastError(ERROR_SUCCESS);
        return unique & 0xFFFF;
    }
    // Starts at the low 16 bits of the elapsed milliseconds and tries every value once, wrapping,
    // with 0 taken as 1. CREATE_NEW makes the file only if the name is free.
    UINT start = static_cast<UINT>(clock::ElapsedMs() & 0xFFFF);
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT n = ((start + i) & 0xFFFF) ? (start + i) & 0xFFFF : 1;
        std::u16string candidate = name(n);
        HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            if (!put(candidate)) return Fail(ERROR_BUFFER_OVERFLOW);
            SetLastError(ERROR_SUCCESS);
            return n;
        }
        // Any error other than an existing file stops the search, leaving CreateFileW's last
        // error.
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    return Fail(ERROR_FILE_EXISTS);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    auto v = Lookup(name);
    if (!v) return Fail(ERROR_ENVVAR_NOT_FOUND);
    SetLastError(ERROR_SUCCESS);
    return CopyOut(*v, buffer, size);
}

// An empty name or one holding '=' is refused. A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!name || !*name || std::u16string_view(name).find(u'=') != std::u16string_view::npos)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(g_envLock);
    if (value)
        Env()[name] = value;
    else
        Env().erase(name);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// An unknown name is copied with its opening '%', and its closing '%' may start the next name. For
// "%A%B%" with A unknown and B set to "x", the result is "%Ax". "%%" has an empty name and stays
// as written.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (!source) return Fail(ERROR_INVALID_PARAMETER);
    std::u16string_view s(source);
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        size_t close = s[i] == u'%' ? s.find(u'%', i + 1) : std::u16string_view::npos;
        if (close == std::u16string_view::npos) {
            out += s[i++];
            continue;
        }
        auto v = close > i + 1 ? Lookup(s.substr(i + 1, close - i - 1)) : std::nullopt;
        if (v) {
            out += *v;
            i = close + 1;
        } else {
            out += s.substr(i, close - i);  // the unknown name stays, its closing "%" may open the next one
            i = close;
        }
    }
    // Unlike CopyOut, it always returns the length needed including the null. When the result does
    // not fit, a non-empty buffer gets an empty string.
    if (destination && size > out.size()) {
        std::copy(out.begin(), out.end(), destination);
        destination[out.size()] = 0;
    } else if (destination && size > 0) {
        destination[0] = 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(out.size() + 1);
}
