/*
 * Emulates the module loader for two kinds of library. Built-in libraries have their exports
 * registered by SystemExport constructors under upper-cased library names. Linux shared objects
 * are opened with dlopen from the file a Windows path maps to. Each load registers a Module under
 * an invented HMODULE value and counts references; FreeLibrary releases them, and GetProcAddress
 * looks in the export table or through dlsym. Lists in machine.ini [Modules] make chosen libraries
 * or exports look missing.
 */
#include "host/kernel/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <map>
#include <mutex>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/machine/machine.h"

namespace {

struct Module {
    std::u16string name;          // file name, for bare-name lookups
    std::u16string windowsPath;   // full Windows path
    std::filesystem::path file;   // Linux file; empty for a built-in library
    // The file loaded, as it was when loaded: the mapping keeps that file in
    // being, so no other file takes its number while the module is loaded.
    dev_t device = 0;
    ino_t inode = 0;
    std::string builtin;          // upper-cased built-in library name
    // The dlopen handle; null for a built-in module.
    void* native = nullptr;
    // Raised by each LoadLibrary of a loaded module and lowered by FreeLibrary; at zero the module
    // is unloaded.
    int refs = 0;
};

// Handle values come from `next`, which only grows (0x10000000, then 0x10010000, and so on), so a
// freed value is never handed out again. The mutex is recursive, so a thread holding it can take
// it again; helpers that touch `modules` expect their caller to hold it.
struct Loader {
    std::recursive_mutex lock;
    std::map<ULONG_PTR, Module> modules;
    ULONG_PTR next = 0x10000000;
};

Loader& TheLoader() {
    static Loader* loader = new Loader;
    return *loader;
}

using ExportTable = std::map<std::string, std::map<std::string, FARPROC>>;  // library (upper) → name → function
// A function-local static exists before first use, so SystemExport constructors running at static
// initialization find it in any order. It is never destroyed, so lookups at exit still work.
ExportTable& Exports() {
    static ExportTable* table = new ExportTable;
    return *table;
}

constexpr ULONG_PTR kExeModule = 0x00400000;

std::string Upper8(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

using host::fs::BaseName;

// A backslash, slash or colon makes the name a path, matched by full path; otherwise it is a bare
// name, matched by file name.
bool HasSeparator(std::u16string_view path) { return path.find_first_of(u"\\/:") != std::u16string_view::npos; }

// "foo" becomes "foo.dll", "foo." becomes "foo", and "a.b\foo" becomes "a.b\foo.dll", since only
// the base name is checked.
std::u16string WithDll(std::u16string name) {
    // A bare name without an extension gets ".dll"; a trailing "." means "no extension".
    if (!name.empty() && name.back() == u'.') {
        name.pop_back();
        return name;
    }
    if (BaseName(name).find(u'.') == std::u16string::npos) name += u".dll";
    return name;
}

std::vector<std::string> CsvUpper(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    // The appended comma flushes the last item. Items are trimmed and empty ones dropped: " a.dll
    // , b.dll,," gives "A.DLL" and "B.DLL".
    for (char c : text + ",") {
        if (c == ',') {
            size_t b = cur.find_first_not_of(' '), e = cur.find_last_not_of(' ');
            if (b != std::string::npos) out.push_back(Upper8(cur.substr(b, e - b + 1)));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    return out;
}

// machine.ini [Modules] Missing=a.dll,b.dll and MissingExports=lib.dll!Name,...
bool Injected(const std::string& key, const std::string& item) {
    // Both sides are upper-cased, so "Foo.DLL" matches a listed "foo.dll".
    for (const auto& x : CsvUpper(host::Machine::Current().Ini().Get("Modules", key)))
        if (x == Upper8(item)) return true;
    return false;
}

std::u16string SystemFolder() {
    return host::Utf8ToUtf16(host::Machine::Current().Ini().Get("Folders", "System", "C:\\Windows\\system32"));
}
std::u16string WindowsFolder() {
    return host::Utf8ToUtf16(host::Machine::Current().Ini().Get("Folders", "Windows", "C:\\Windows"));
}

std::mutex g_programPathLock;
std::u16string g_programPath;  // set by SetProgramPath
// The program's own file on the current machine, found once: as on Windows,
// the path is the one the program was started from. Another machine maps
// its drives otherwise, so it finds it again.
std::u16string g_startedFrom;
host::ResetRegistrar g_resetStartedFrom([] {
    std::lock_guard<std::mutex> guard(g_programPathLock);
    g_startedFrom.clear();
});

// SetProgramPath wins. Otherwise the path from /proc/self/exe is found once and cached until the
// reset hook clears it. The lock is released while the path is looked up.
std::u16string ProgramPath() {
    {
        std::lock_guard<std::mutex> guard(g_programPathLock);
        if (!g_programPath.empty()) return g_programPath;
        if (!g_startedFrom.empty()) return g_startedFrom;
    }
    char buf[4096];
    // readlink writes no terminating null, hence one byte kept back and buf[n] set. A failure
    // gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return u"";
    buf[n] = 0;
    std::u16string path = host::fs::ToWindows(buf);
    std::lock_guard<std::mutex> guard(g_programPathLock);
    g_startedFrom = path;
    return path;
}

// "C:\App\prog.exe" gives "C:\App". A path without a backslash gives "", which the search skips.
std::u16string ProgramFolder() {
    const std::u16string path = ProgramPath();
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? u"" : path.substr(0, slash);
}

HMODULE Register(Module m) {
    Loader& l = TheLoader();
    ULONG_PTR value = l.next;
    l.next += 0x10000;
    m.refs = 1;
    l.modules[value] = std::move(m);
    return reinterpret_cast<HMODULE>(value);
}

// A hit counts as a new load, so its reference count rises and must be matched by a FreeLibrary.
// Both comparisons ignore case.
HMODULE FindLoaded(const std::u16string& name, bool byFullPath) {
    for (auto& [value, m] : TheLoader().modules) {
        if (byFullPath ? host::EqualNoCase(m.windowsPath, name) : host::EqualNoCase(m.name, name)) {
            ++m.refs;
            return reinterpret_cast<HMODULE>(value);
        }
    }
    return nullptr;
}

// Only names with registered exports load as built-ins, and a name listed as Missing does not. The
// module records no file and no native handle.
HMODULE LoadBuiltin(const std::u16string& name, const std::u16string& windowsPath) {
    std::string upper = Upper8(host::Utf16ToUtf8(name));
    if (!Exports().count(upper) || Injected("Missing", upper)) return nullptr;
    Module m;
    m.name = name;
    m.windowsPath = windowsPath;
    m.builtin = upper;
    return Register(std::move(m));
}

#if defined(__x86_64__)
constexpr Elf64_Half kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kThisMachine = EM_AARCH64;
#else
#error "no ELF machine number for this processor"
#endif

// True when the file is a 64-bit shared object for this processor whose every
// segment lies inside the file. dlopen maps segments whole, so a cut file
// would fault (SIGBUS) on first touch instead of failing the load.
bool IsLoadableObject(const std::filesystem::path& file) {
    // Reads the ELF header, then each program header in order. The checks on e_phoff and on each
    // segment subtract before comparing, so offsets near the type's limit cannot wrap.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    Elf64_Ehdr eh{};
    in.seekg(0);
    if (size < sizeof eh || !in.read(reinterpret_cast<char*>(&eh), sizeof eh)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_type != ET_DYN ||
        eh.e_machine != kThisMachine || eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0)
        return false;
    const std::uint64_t table = static_cast<std::uint64_t>(eh.e_phnum) * sizeof(Elf64_Phdr);
    if (eh.e_phoff > size || table > size - eh.e_phoff) return false;
    in.seekg(static_cast<std::streamoff>(eh.e_phoff));
    bool hasLoad = false;
    for (Elf64_Half i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph)) return false;
        if (ph.p_offset > size || ph.p_filesz > size - ph.p_offset) return false;
        if (ph.p_type == PT_LOAD) hasLoad = true;
    }
    return hasLoad;
}

// A missing path, a non-regular file or a name listed as Missing gives ERROR_MOD_NOT_FOUND. A file
// that is not a loadable object, or that dlopen rejects, gives ERROR_BAD_EXE_FORMAT.
HMODULE LoadFile(const std::u16string& windowsPath, DWORD& error) {
    DWORD e = 0;
    std::filesystem::path file = host::fs::ToLinux(windowsPath, &e);
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    if (Injected("Missing", host::Utf16ToUtf8(BaseName(windowsPath)))) {
        error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps the
    // library's symbols out of later libraries' lookups.
    void* native = IsLoadableObject(file) ? dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!native) {
        error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    Module m;
    m.name = BaseName(windowsPath);
    m.windowsPath = windowsPath;
    m.file = file;
    struct stat st;
    // If stat fails, the inode stays 0 and IsModuleFileLoaded compares by path instead.
    if (stat(file.c_str(), &st) == 0) {
        m.device = st.st_dev;
        m.inode = st.st_ino;
    }
    m.native = native;
    return Register(std::move(m));
}

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Lookup and load happen under one hold of the lock, so two threads loading the same name end
    // with one module and two references.
    std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
    std::u16string name = WithDll(fileName);
    DWORD error = ERROR_MOD_NOT_FOUND;
    if (HasSeparator(name)) {
        std::u16string full;
        if (!host::fs::FullPath(name, full)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        if (HMODULE h = FindLoaded(full, true)) return h;
        // A system library named by its path in the system folder is the built-in one.
        std::u16string sys = SystemFolder() + u"\\";
        if (full.size() > sys.size() && host::EqualNoCase(full.substr(0, sys.size()), sys) &&
            full.find(u'\\', sys.size()) == std::u16string::npos) {
            if (HMODULE h = LoadBuiltin(BaseName(full), full)) return h;
        }
        // A failed file leaves its own error, ERROR_MOD_NOT_FOUND or ERROR_BAD_EXE_FORMAT.
        if (HMODULE h = LoadFile(full, error)) return h;
        SetLastError(error);
        return nullptr;
    }
    if (HMODULE h = FindLoaded(name, false)) return h;
    // A built-in is recorded as if it lay in the system folder, and GetModuleFileNameW reports
    // that path.
    if (HMODULE h = LoadBuiltin(name, SystemFolder() + u"\\" + name)) return h;
    // The search order: the program's folder, the system folder, the Windows folder, the current directory.
    for (const std::u16string& dir : {ProgramFolder(), SystemFolder(), WindowsFolder(), host::fs::CurrentDirectory()}) {
        if (dir.empty()) continue;
        std::u16string candidate = dir + (dir.back() == u'\\' ? u"" : u"\\") + name;
        std::u16string full;
        if (!host::fs::FullPath(candidate, full)) continue;
        DWORD e = ERROR_MOD_NOT_FOUND;
        if (HMODULE h = LoadFile(full, e)) return h;
        // A folder without the file moves the search to the next folder. A file that exists but
        // cannot load ends the search with its own error.
        if (e != ERROR_MOD_NOT_FOUND) {
            SetLastError(e);
            return nullptr;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
    Loader& l = TheLoader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    auto it = l.modules.find(reinterpret_cast<ULONG_PTR>(module));
    if (it == l.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // At zero references a file module is closed with dlclose and its entry removed.
    if (--it->second.refs == 0) {
        if (it->second.native) dlclose(it->second.native);
        l.modules.erase(it);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    Loader& l = TheLoader();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    auto it = l.modules.find(reinterpret_cast<ULONG_PTR>(module));
    if (it == l.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!procName || IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // exports by ordinal are not offered
        return nullptr;
    }
    const Module& m = it->second;
    // The MissingExports key has the form "FOO.DLL!Bar". Injected upper-cases both sides, so the
    // match ignores case.
    std::string libName = m.builtin.empty() ? Upper8(host::Utf16ToUtf8(m.name)) : m.builtin;
    if (Injected("MissingExports", libName + "!" + procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!m.builtin.empty()) {
        // The export lookup is case-sensitive. The library's entry exists, since LoadBuiltin
        // checked for it.
        const auto& table = Exports()[m.builtin];
        auto f = table.find(procName);
        if (f != table.end()) return f->second;
    } else if (void* sym = dlsym(m.native, procName)) {
        return reinterpret_cast<FARPROC>(sym);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    // Null stands for the program itself: the fixed kExeModule, which GetModuleFileNameW maps back
    // to the program path.
    if (!moduleName) return reinterpret_cast<HMODULE>(kExeModule);
    std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
    std::u16string name = WithDll(moduleName);
    bool full = HasSeparator(name);
    std::u16string key = name;
    // A path that cannot be made full is compared as given. Unlike LoadLibraryExW, a hit here adds
    // no reference.
    if (full && !host::fs::FullPath(name, key)) key = name;
    for (auto& [value, m] : TheLoader().modules) {
        if (full ? host::EqualNoCase(m.windowsPath, key) : host::EqualNoCase(m.name, key))
            return reinterpret_cast<HMODULE>(value);
    }
    // kernel32 is loaded in every process from its start.
    if (!full && host::EqualNoCase(key, u"kernel32.dll")) {
        // The first such query registers it through LoadBuiltin; later ones find it in the loop
        // above.
        if (HMODULE h = LoadBuiltin(key, SystemFolder() + u"\\" + key)) return h;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::u16string path;
    if (!module || reinterpret_cast<ULONG_PTR>(module) == kExeModule) {
        path = ProgramPath();
    } else {
        std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
        auto it = TheLoader().modules.find(reinterpret_cast<ULONG_PTR>(module));
        if (it == TheLoader().modules.end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = it->second.windowsPath;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A size of 5 for "C:\a\b.dll" receives "C:\a" plus a null, and the call returns 5.
    if (path.size() >= size) {
        // Cut to the buffer, terminated, and say so (as Windows Vista and later do).
        std::copy(path.begin(), path.begin() + (size - 1), fileName);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), fileName);
    fileName[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    // On success the count excludes the terminating null.
    return static_cast<DWORD>(path.size());
}

namespace host {

SystemExport::SystemExport(const char* library, const char* name, FARPROC function) {
    // Library names are stored upper-cased and export names as given. A second registration of the
    // same pair replaces the first.
    Exports()[Upper8(library)][name] = function;
}

void* NativeModule(HMODULE module) {
    std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
    auto it = TheLoader().modules.find(reinterpret_cast<ULONG_PTR>(module));
    return it == TheLoader().modules.end() ? nullptr : it->second.native;
}

std::filesystem::path ModuleFile(HMODULE module) {
    std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
    auto it = TheLoader().modules.find(reinterpret_cast<ULONG_PTR>(module));
    return it == TheLoader().modules.end() ? std::filesystem::path{} : it->second.file;
}

void SetProgramPath(const std::u16string& windowsPath) {
    std::lock_guard<std::mutex> guard(g_programPathLock);
    g_programPath = windowsPath;
}

bool IsModuleFileLoaded(const std::filesystem::path& linuxFile) {
    {
        std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
        const auto& modules = TheLoader().modules;
        // With no file-backed module loaded, the answer is false without a stat of the file.
        if (std::none_of(modules.begin(), modules.end(), [](const auto& m) { return !m.second.file.empty(); }))
            return false;
    }
    struct stat st;
    return stat(linuxFile.c_str(), &st) == 0 && IsModuleFileLoaded(linuxFile, st);
}

bool IsModuleFileLoaded(const std::filesystem::path& linuxFile, const struct stat& st) {
    std::lock_guard<std::recursive_mutex> guard(TheLoader().lock);
    for (const auto& [value, m] : TheLoader().modules) {
        if (m.file.empty()) continue;
        // Device and inode identify the file that was loaded, even after its path was renamed or
        // replaced. A module whose stat failed at load falls back to comparing paths.
        if (m.inode != 0) {
            if (m.device == st.st_dev && m.inode == st.st_ino) return true;
            continue;
        }
        std::error_code ec;
        if (std::filesystem::equivalent(m.file, linuxFile, ec)) return true;
    }
    return false;
}

}  // namespace host
