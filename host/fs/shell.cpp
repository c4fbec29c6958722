/*
 * Implements the shell's folder and path helpers over the machine's configured folders.
 * Special-folder lookups map a CSIDL to a folder named in the machine's ini, optionally create it
 * on the Linux side, and hand it out either as a path or as a one-item ID list whose memory comes
 * from the process-wide task allocator. The path functions work purely on strings, normalising
 * through Canonical, except PathFileExistsW and PathIsDirectoryW, which ask GetFileAttributesW.
 */
#include "host/fs/shell.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "host/machine/machine.h"

using namespace host;
using namespace host::fs;

namespace {

// The task allocator: each block carries its size in front of it.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void* Alloc(SIZE_T bytes) override {
        auto* raw = static_cast<SIZE_T*>(std::malloc(bytes + kHeader));
        if (!raw) return nullptr;
        raw[0] = bytes;
        raw[1] = kMagic;
        return reinterpret_cast<char*>(raw) + kHeader;
    }
    void* Realloc(void* block, SIZE_T bytes) override {
        if (!block) return Alloc(bytes);
        // std::realloc keeps the header's bytes, so the magic word survives and only the size is
        // rewritten. On failure the old block stays valid and nullptr is returned.
        auto* raw = static_cast<SIZE_T*>(std::realloc(Header(block), bytes + kHeader));
        if (!raw) return nullptr;
        raw[0] = bytes;
        return reinterpret_cast<char*>(raw) + kHeader;
    }
    void Free(void* block) override {
        if (block) std::free(Header(block));
    }
    SIZE_T GetSize(void* block) override { return block ? Header(block)[0] : static_cast<SIZE_T>(-1); }
    int DidAlloc(void* block) override { return block && Header(block)[1] == kMagic ? 1 : 0; }
    void HeapMinimize() override {}

private:
    static constexpr SIZE_T kHeader = 2 * sizeof(SIZE_T);
    static constexpr SIZE_T kMagic = 0x5348454C4C4D454DULL;
    static SIZE_T* Header(void* block) { return reinterpret_cast<SIZE_T*>(static_cast<char*>(block) - kHeader); }
};

TaskAllocator g_allocator;

std::u16string Folder(const char* name) { return MachineFolder(name); }

std::u16string SpecialFolder(int csidl) {
    auto& ini = Machine::Current().Ini();
    // A profile folder under "C:\Users" (compared without regard to case) selects the newer
    // layout; for example, Profile "C:\Users\me" gives CSIDL_PERSONAL "C:\Users\me\Documents"
    // instead of "...\My Documents".
    const bool vista = CompareNoCase8(ini.Get("Folders", "Profile").substr(0, 8), "C:\\Users") == 0;
    // Flag bits such as CSIDL_FLAG_CREATE are masked off before matching; unknown values fall to
    // the empty result, which FolderPath turns into E_INVALIDARG.
    switch (csidl & ~CSIDL_FLAG_MASK) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return Folder("Desktop");
        case CSIDL_PROGRAMS: return Folder("Programs");
        case CSIDL_PERSONAL: return Folder("Profile") + (vista ? u"\\Documents" : u"\\My Documents");
        case CSIDL_STARTUP: return Folder("Startup");
        case CSIDL_STARTMENU: return Folder("StartMenu");
        case CSIDL_FONTS: return Folder("Fonts");
        case CSIDL_COMMON_STARTMENU: return Folder("CommonStartMenu");
        case CSIDL_COMMON_PROGRAMS: return Folder("CommonPrograms");
        case CSIDL_COMMON_STARTUP: return Folder("CommonStartup");
        case CSIDL_COMMON_DESKTOPDIRECTORY: return Folder("CommonDesktop");
        case CSIDL_APPDATA: return Folder("AppData");
        case CSIDL_LOCAL_APPDATA: return Folder("LocalAppData");
        case CSIDL_COMMON_APPDATA: return vista ? Folder("AllUsers") : Folder("AllUsers") + u"\\Application Data";
        case CSIDL_WINDOWS: return Folder("Windows");
        case CSIDL_SYSTEM: return Folder("System");
        case CSIDL_SYSTEMX86:
            // An empty ProgramFilesX86 entry is read as a machine without a 32-bit subsystem, so
            // the 32-bit system folder is the system folder itself.
            return ini.Get("Folders", "ProgramFilesX86").empty() ? Folder("System") : Folder("Windows") + u"\\SysWOW64";
        case CSIDL_PROGRAM_FILES: return Folder("ProgramFiles");
        case CSIDL_PROFILE: return Folder("Profile");
        case CSIDL_PROGRAM_FILESX86: {
            auto x86 = Folder("ProgramFilesX86");
            return x86.empty() ? Folder("ProgramFiles") : x86;
        }
        case CSIDL_PROGRAM_FILES_COMMON: return Folder("CommonProgramFiles");
        case CSIDL_PROGRAM_FILES_COMMONX86: {
            auto x86 = Folder("ProgramFilesX86");
            return x86.empty() ? Folder("CommonProgramFiles") : x86 + u"\\Common Files";
        }
        default: return {};
    }
}

HRESULT FolderPath(int csidl, std::u16string& path) {
    path = SpecialFolder(csidl);
    if (path.empty()) return E_INVALIDARG;
    // Creation failures are swallowed through the error_code, and a path with no Linux mapping is
    // not created; S_OK is returned either way.
    if (csidl & CSIDL_FLAG_CREATE) {
        std::error_code ec;
        auto linux = ToLinux(path);
        if (!linux.empty()) std::filesystem::create_directories(linux, ec);
    }
    return S_OK;
}

// Resolves "." and ".." of a path without looking at the disk, as PathCombineW does.
std::u16string Canonical(std::u16string_view path) {
    std::u16string root;
    size_t i = 0;
    // Three roots are recognised: a drive ("C:" plus an optional separator, normalised to a
    // backslash), a UNC prefix of two separators, and a single leading separator; anything else is
    // relative with an empty root.
    if (path.size() >= 2 && path[1] == u':') {
        root = path.substr(0, 2);
        i = 2;
        if (i < path.size() && IsSep(path[i])) {
            root += u'\\';
            ++i;
        }
    } else if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        root = u"\\\\";
        i = 2;
    } else if (!path.empty() && IsSep(path[0])) {
        root = u"\\";
        i = 1;
    }
    std::vector<std::u16string> parts;
    std::u16string cur;
    auto flush = [&] {
        if (cur == u".") {
        } else if (cur == u"..") {
            // A ".." past the root is dropped rather than kept, so "C:\..\a" becomes "C:\a".
            if (!parts.empty()) parts.pop_back();
        } else if (!cur.empty()) {
            parts.push_back(cur);
        }
        cur.clear();
    };
    bool trailing = false;
    for (; i < path.size(); ++i) {
        if (IsSep(path[i])) {
            flush();
            trailing = true;
        } else {
            cur += path[i];
            trailing = false;
        }
    }
    flush();
    std::u16string out = root;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += u'\\';
        out += parts[k];
    }
    // Example: "C:\a\.\b\..\c\" gives root "C:\", parts a and c, and the trailing separator, so
    // "C:\a\c\". A relative input that reduces to nothing, like "a\..", comes out as "\".
    if (trailing && !parts.empty()) out += u'\\';
    if (out.empty()) out = u"\\";
    return out;
}

// A drive prefix counts as absolute even without a backslash, so "C:rel" is absolute here.
bool IsAbsolute(std::u16string_view p) { return (p.size() >= 2 && p[1] == u':') || (!p.empty() && IsSep(p[0])); }

}  // namespace

HRESULT SHGetMalloc(LPMALLOC* malloc) {
    if (!malloc) return E_INVALIDARG;
    *malloc = &g_allocator;
    return S_OK;
}

LPITEMIDLIST host::fs::MakeItemIdList(const std::u16string& text) {
    // One item holding the text (UTF-16 with its null), then the terminating empty item.
    const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    // Layout: a USHORT byte count covering itself and the text, the text with its null, then a
    // zero USHORT at offset cb. For "C:" that is bytes 6, cb 8 and a 10-byte block. It comes from
    // the task allocator, so ILFree or IMalloc::Free releases it.
    auto* block = static_cast<BYTE*>(g_allocator.Alloc(sizeof(USHORT) + bytes + sizeof(USHORT)));
    if (!block) return nullptr;
    USHORT cb = static_cast<USHORT>(sizeof(USHORT) + bytes);
    std::memcpy(block, &cb, sizeof cb);
    std::memcpy(block + sizeof(USHORT), text.c_str(), bytes);
    USHORT zero = 0;
    std::memcpy(block + cb, &zero, sizeof zero);
    return reinterpret_cast<LPITEMIDLIST>(block);
}

std::u16string host::fs::ItemIdListText(LPCITEMIDLIST pidl) {
    if (!pidl) return {};
    USHORT cb;
    std::memcpy(&cb, pidl, sizeof cb);
    // Only the first item is read; a count no larger than the count field itself means an empty
    // item and gives an empty string.
    if (cb <= sizeof(USHORT)) return {};
    std::u16string text((cb - sizeof(USHORT)) / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), reinterpret_cast<const BYTE*>(pidl) + sizeof(USHORT), text.size() * sizeof(WCHAR));
    return text.substr(0, text.find(u'\0'));
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* pidl) {
    if (!pidl) return E_INVALIDARG;
    *pidl = nullptr;
    std::u16string path;
    // CSIDL_NETWORK bypasses FolderPath, so it has no folder path lookup and no creation step.
    if ((csidl & ~CSIDL_FLAG_MASK) == CSIDL_NETWORK) {
        path = kNetworkFolder;
    } else {
        HRESULT hr = FolderPath(csidl, path);
        if (FAILED(hr)) return hr;
    }
    *pidl = MakeItemIdList(path);
    return *pidl ? S_OK : E_OUTOFMEMORY;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) {
    if (!pidl || !path) return FALSE;
    const std::u16string text = ItemIdListText(pidl);
    // A virtual folder has no path.
    if (text.empty() || text.rfind(u"::", 0) == 0) {
        path[0] = 0;
        return FALSE;
    }
    // The caller's buffer is taken to hold MAX_PATH units; longer text is cut short silently and
    // still reports TRUE.
    const size_t units = std::min<size_t>(text.size(), MAX_PATH - 1);
    text.copy(path, units);
    path[units] = 0;
    return TRUE;
}

void ILFree(LPITEMIDLIST pidl) { g_allocator.Free(pidl); }

// The window, token and flags arguments are ignored; only the CSIDL and its create flag matter.
HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    std::u16string p;
    HRESULT hr = FolderPath(csidl, p);
    if (FAILED(hr)) {
        path[0] = 0;
        return hr;
    }
    p = p.substr(0, MAX_PATH - 1);
    std::copy(p.begin(), p.end(), path);
    path[p.size()] = 0;
    return S_OK;
}

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create) {
    return SUCCEEDED(SHGetFolderPathW(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path)) ? TRUE
                                                                                                         : FALSE;
}

BOOL PathFileExistsW(LPCWSTR path) {
    if (!path) return FALSE;
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

LPWSTR PathAddBackslashW(LPWSTR path) {
    if (!path) return nullptr;
    size_t n = std::char_traits<char16_t>::length(path);
    // An empty string or one already ending in a backslash is left alone and the pointer to its
    // terminator is returned. With n at 259 there is no room for the backslash and the null, so
    // nullptr.
    if (n == 0 || path[n - 1] == u'\\') return path + n;
    if (n + 1 >= MAX_PATH) return nullptr;
    path[n] = u'\\';
    path[n + 1] = 0;
    return path + n + 1;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
    if (!path) return nullptr;
    size_t n = std::char_traits<char16_t>::length(path);
    if (n == 0) return path;
    // The root forms "C:\" and "\" keep their backslash. Either way the result points at the last
    // remaining position: the new terminator if a backslash was cut, otherwise the final
    // character.
    if (path[n - 1] == u'\\' && !(n == 3 && path[1] == u':') && n > 1) {
        path[n - 1] = 0;
        return path + n - 1;
    }
    return path + n - 1;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
    if (!dest) return nullptr;
    if (!dir && !file) {
        dest[0] = 0;
        return nullptr;
    }
    std::u16string d = dir ? dir : u"", f = file ? file : u"";
    std::u16string joined;
    if (f.empty()) {
        joined = d;
    } else if (d.empty() || (f.size() >= 2 && f[1] == u':') || (f.size() >= 2 && IsSep(f[0]) && IsSep(f[1]))) {
        joined = f;
    } else if (IsSep(f[0])) {
        // Relative to the root of `dir`.
        std::u16string root = d.size() >= 2 && d[1] == u':' ? d.substr(0, 2) : u"";
        // With no drive in dir the root is empty and the file is used as it stands; dir "C:\x" and
        // file "\y" give "C:\y".
        joined = root + f;
    } else {
        joined = d;
        if (!IsSep(joined.back())) joined += u'\\';
        joined += f;
    }
    std::u16string out = Canonical(joined);
    // A result of MAX_PATH units or more cannot fit with its null, so dest is emptied and nullptr
    // returned.
    if (out.size() >= MAX_PATH) {
        dest[0] = 0;
        return nullptr;
    }
    std::copy(out.begin(), out.end(), dest);
    dest[out.size()] = 0;
    return dest;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
    if (!path || !more) return FALSE;
    std::u16string m = more;
    // Leading separators are stripped unless more is a drive or UNC path, so "\sub" is appended
    // under path rather than replacing it with a root-relative path.
    if (!IsAbsolute(m) || (m.size() >= 1 && IsSep(m[0]) && !(m.size() >= 2 && IsSep(m[1]))))
        while (!m.empty() && IsSep(m[0])) m.erase(0, 1);
    WCHAR out[MAX_PATH];
    // PathCombineW writes to a scratch buffer first, so path is left untouched when combining
    // fails.
    if (!PathCombineW(out, path, m.c_str())) return FALSE;
    std::char_traits<char16_t>::copy(path, out, std::char_traits<char16_t>::length(out) + 1);
    return TRUE;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
    if (!path || !*path) return FALSE;
    std::u16string_view p(path);
    size_t cut = p.rfind(u'\\');
    size_t n = p.size();
    // With no backslash: "C:foo" becomes "C:", a bare "C:" cannot shrink and gives FALSE, and a
    // plain name is emptied. Forward slashes are not treated as separators here.
    if (cut == std::u16string_view::npos) {
        if (p.size() >= 2 && p[1] == u':') {
            if (n == 2) return FALSE;
            path[2] = 0;
            return TRUE;
        }
        path[0] = 0;
        return TRUE;
    }
    // Keep the root's backslash ("C:\file" -> "C:\", "\file" -> "\").
    size_t keep = (cut == 2 && p[1] == u':') || cut == 0 ? cut + 1 : cut;
    // Nothing left to remove, as in "C:\" where keep is 3 and n is 3, reports FALSE.
    if (keep >= n) return FALSE;
    path[keep] = 0;
    return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
    if (!path) return nullptr;
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if ((*p == u'\\' || *p == u':' || *p == u'/') && p[1] && p[1] != u'\\' && p[1] != u'/') name = p + 1;
    return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
    if (!path) return nullptr;
    const WCHAR* dot = nullptr;
    const WCHAR* p = path;
    for (; *p; ++p) {
        // A backslash or a space after a dot cancels it, so "a.b\c" has no extension and yields
        // the pointer to the terminator, while "x.tar.gz" yields ".gz". A forward slash does not
        // cancel a dot.
        if (*p == u'\\' || *p == u' ') dot = nullptr;
        else if (*p == u'.') dot = p;
    }
    return const_cast<LPWSTR>(dot ? dot : p);
}

BOOL PathIsDirectoryW(LPCWSTR path) {
    if (!path) return FALSE;
    DWORD a = GetFileAttributesW(path);
    // The directory case returns the FILE_ATTRIBUTE_DIRECTORY bit rather than TRUE; callers should
    // test for nonzero.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

BOOL PathIsRelativeW(LPCWSTR path) {
    // A null or empty path counts as relative.
    if (!path || !*path) return TRUE;
    return IsAbsolute(path) ? FALSE : TRUE;
}
