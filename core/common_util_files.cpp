// The common utility's file, folder and version operations.
#include <cstring>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/stated_version.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/compress.h"
#include "host/fs/env.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/version.h"
#include "host/kernel/module.h"

namespace {

// The message number ReportDiskFull passes to the message service after a copy fails with
// ERROR_DISK_FULL.
constexpr DWORD kDiskFullMessage = 164;

// The value read for version kinds other than 1, and the string table used
// when a version resource has no translation entry.
constexpr const WCHAR* kOtherVersionValue = u"ProductVersion";
constexpr const WCHAR* kDefaultStringTable = u"\\StringFileInfo\\040904B0\\";
// The text of GetFileVersionText when the file has no version value.
constexpr const WCHAR* kNoVersionText = u"0.0.0.0";
// GetFileVersionText keeps at most this many characters of a version value it has read, before any
// digit collecting.
constexpr size_t kVersionTextLength = 31;
// MoveFileAndDeleteRelated: the file deleted with a moved one is named as
// the moved one with this text replaced.
constexpr const WCHAR* kRelatedFrom = u".inf";
constexpr const WCHAR* kRelatedTo = u".pnf";
// DecompressOrCopyFileEx loads this library by a full path built from the system folder, so a copy
// of it elsewhere is not the one loaded.
constexpr const WCHAR* kSetupLibrary = u"setupapi.dll";

// The folder with one "\" at its end; a null or empty folder gives "".
std::u16string FolderWithBackslash(LPCWSTR folder) { return WithBackslashUnlessEmpty(folder ? folder : u""); }

// The trace line of a copy of `source` to `target` that failed with `error`.
std::u16string CopyFailure(const std::u16string& source, const std::u16string& target, DWORD error) {
    // Example: source "D:\drv\a.dll" and target "C:\x\a.dll" give the name "a.dll" and the folder
    // "C:\x\"; a path without any backslash is used whole.
    const size_t name = source.find_last_of(u'\\');
    const size_t folder = target.find_last_of(u'\\');
    return FailedCopyLine(name == std::u16string::npos ? source : source.substr(name + 1),
                          folder == std::u16string::npos ? target : target.substr(0, folder + 1), error);
}

// A missing path, or one whose attributes cannot be read, gives INVALID_FILE_ATTRIBUTES and so
// false.
bool IsFolder(const std::u16string& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Calls `visit` for every entry of a folder but "." and "..".
template <class Visit>
void ForEntries(const std::u16string& base, const WCHAR* pattern, Visit visit) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + pattern).c_str(), &data);
    // A missing folder, an unreadable one or a pattern with no match calls visit not at all.
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::u16string name(data.cFileName);
        // In a do-while, continue jumps to the loop condition, so FindNextFileW still advances
        // past the dot entries.
        if (name == u"." || name == u"..") continue;
        visit(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Share mode 0 asks for sole access, so the open can fail for a file that another handle holds
// open; CompareFiles and GetFileSize then treat that file as unreadable.
HANDLE OpenForReading(LPCWSTR path) {
    if (path == nullptr || path[0] == 0) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// -1 the file has no version resource, 0 the value is missing, 1 read.
int ReadVersionValue(LPCWSTR file, DWORD kind, std::u16string& value) {
    if (file == nullptr) return -1;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file, &handle);
    if (size == 0) return -1;
    std::vector<BYTE> block(size + 100, 0);
    if (!GetFileVersionInfoW(file, handle, size, block.data())) return -1;
    std::u16string table = kDefaultStringTable;
    LPVOID translation = nullptr;
    UINT length = 0;
    // Only a translation entry of exactly 4 bytes, one pair of WORDs, replaces the default table;
    // for example, the pair 0x0407, 0x04E4 gives "\StringFileInfo\040704e4\".
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &length) && length == 4) {
        WORD pair[2];
        // The two WORDs are copied out of the block instead of being read through the returned
        // pointer.
        std::memcpy(pair, translation, sizeof pair);
        table = host::FormatW(u"\\StringFileInfo\\%04x%04x\\", pair[0], pair[1]);
    }
    // Kind 1 reads FileVersion; any other kind reads kOtherVersionValue.
    table += kind == 1 ? u"FileVersion" : kOtherVersionValue;
    LPVOID text = nullptr;
    // Returning 0 here lets callers tell a file that has a version resource but lacks this value
    // from a file without any resource (-1).
    if (!VerQueryValueW(block.data(), table.c_str(), &text, &length) || text == nullptr) return 0;
    // length bounds the copy, and wcsnlen stops at the first null within it, so a terminating null
    // is not kept in value.
    value.assign(static_cast<const WCHAR*>(text), wcsnlen(static_cast<const WCHAR*>(text), length));
    return 1;
}

bool LastWriteTime(LPCWSTR path, FILETIME& time) {
    // Read and write sharing lets the time of a file that is open elsewhere still be read; on
    // failure `time` is left as the caller set it.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = GetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
    return ok != FALSE;
}

std::u16string FullPathOf(LPCWSTR path) {
    WCHAR full[MAX_PATH * 2] = {};
    DWORD n = GetFullPathNameW(path, MAX_PATH * 2, full, nullptr);
    // A result at or above the buffer size is the size the call would need, so the path is too
    // long and "" is returned.
    if (n == 0 || n >= MAX_PATH * 2) return u"";
    // Trailing backslashes are dropped, except in a 3-character root such as "C:\", so "C:\Temp\"
    // and "C:\Temp" compare equal in IsProtectedFolder.
    std::u16string s = full;
    while (s.size() > 3 && s.back() == u'\\') s.pop_back();
    return s;
}

std::u16string Expanded(const WCHAR* text) {
    WCHAR out[MAX_PATH * 2] = {};
    DWORD n = ExpandEnvironmentStringsW(text, out, MAX_PATH * 2);
    // An undefined variable comes back as its own text; comparing it with the input turns that
    // case into "", which IsProtectedFolder skips.
    if (n == 0 || n > MAX_PATH * 2 || std::u16string(out) == text) return u"";
    return FullPathOf(out);
}

// True when `path` (a full path) is a drive or share root, one of the system's
// own folders or a folder that holds one of them.
bool IsProtectedFolder(const std::u16string& path) {
    if (path.size() <= 3) return true;  // "C:\", "C:", "\"
    // Example: "\\srv\pub" has its server backslash at 5 and no backslash after it, so it is a
    // share root; "\\srv\pub\x" is not. Trailing backslashes were already trimmed by FullPathOf.
    if (path.rfind(u"\\\\", 0) == 0) {
        // \\server\share is the root of a share.
        size_t server = path.find(u'\\', 2);
        if (server == std::u16string::npos || path.find(u'\\', server + 1) == std::u16string::npos) return true;
    }
    std::vector<std::u16string> system;
    WCHAR buffer[MAX_PATH] = {};
    // A result of 0 or of MAX_PATH or more (buffer too small) adds nothing to the list.
    if (UINT n = GetWindowsDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) system.push_back(FullPathOf(buffer));
    if (UINT n = GetSystemDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) system.push_back(FullPathOf(buffer));
    for (const WCHAR* variable : {u"%ProgramFiles%", u"%ProgramFiles(x86)%", u"%ProgramW6432%", u"%SystemRoot%"})
        system.push_back(Expanded(variable));
    for (const auto& folder : system) {
        if (folder.empty()) continue;
        // Example: path "C:\Windows" against folder "C:\Windows\System32" matches, because the
        // folder holds a backslash right after the path's length; "C:\Win" does not, because there
        // it holds 'd'.
        if (host::EqualNoCase(folder, path)) return true;
        // A folder above a system folder.
        if (folder.size() > path.size() && folder[path.size()] == u'\\' &&
            host::EqualNoCase(std::u16string_view(folder).substr(0, path.size()), path))
            return true;
    }
    return false;
}

bool DeleteTreeOf(const std::u16string& folder) {
    std::u16string base = FolderWithBackslash(folder.c_str());
    bool complete = true;
    // With FindFirstFileW, "*.*" also matches names without a dot, so every entry is visited.
    ForEntries(base, u"*.*", [&](const std::u16string& name, bool isFolder) {
        std::u16string full = base + name;
        if (isFolder) {
            // A failure below is recorded but the walk goes on, so as much as possible is removed
            // before false is returned.
            if (!DeleteTreeOf(full)) complete = false;
        } else if (!DeleteFileW(full.c_str())) {
            complete = false;
        }
    });
    // RemoveDirectoryW fails while anything is left in the folder, such as a read-only file
    // DeleteFileW refused, so a partial delete also gives false here.
    if (!RemoveDirectoryW(folder.c_str())) complete = false;
    return complete;
}

}  // namespace

// A full path: "X:\..." or "\\server\share\...". Relative forms ("C:", "dir\sub",
// "\dir") depend on the current folder and are never deleted.
static bool IsFullPath(LPCWSTR path) {
    // Example: "C:\x" and "\\srv\s" pass; "C:x", "\dir" and "dir" fail. The caller has already
    // ruled out a null or empty path.
    if (path[0] == u'\\') return path[1] == u'\\';
    return path[0] != 0 && path[1] == u':' && path[2] == u'\\';
}

bool DeleteFolderTree(LPCWSTR folder) {
    if (folder == nullptr || folder[0] == 0) return false;
    // A relative path is refused with ERROR_ACCESS_DENIED before it could be resolved against the
    // current folder.
    if (!IsFullPath(folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Resolving also folds "." and "..": "C:\Windows\..\" becomes "C:\" and is then caught as a
    // root. A path too long to resolve gives "" and is refused.
    std::u16string full = FullPathOf(folder);
    if (full.empty() || IsProtectedFolder(full)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteTreeOf(full);
}

DWORD CCommonUtil::ListFiles(LPCWSTR folder, CStringArray& list, DWORD recursive) {
    if (folder == nullptr || folder[0] == 0) return 0;
    std::u16string base = FolderWithBackslash(folder);
    // Entries are added in the order FindNextFileW returns them; a sub-folder's files are added
    // when it is reached. Only recursive == 1 descends; a missing folder adds nothing, and 0 is
    // returned in every case.
    ForEntries(base, u"*.*", [&](const std::u16string& name, bool isFolder) {
        if (!isFolder)
            list.Add(CString(base + name));
        else if (recursive == 1)
            ListFiles((base + name).c_str(), list, recursive);
    });
    return 0;
}

DWORD CCommonUtil::FindFilesByExtension(LPCWSTR folder, LPCWSTR extension, CStringArray& list, DWORD recursive) {
    if (folder == nullptr || folder[0] == 0 || extension == nullptr) return 0;
    std::u16string base = FolderWithBackslash(folder);
    ForEntries(base, u"*.*", [&](const std::u16string& name, bool isFolder) {
        if (isFolder) {
            if (recursive == 1) FindFilesByExtension((base + name).c_str(), extension, list, recursive);
            return;
        }
        // The extension is the text after the last dot, compared without regard to case and given
        // without its dot: "a.tar.GZ" matches "gz", and a name without a dot never matches.
        size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos && host::EqualNoCase(std::u16string_view(name).substr(dot + 1), extension))
            list.Add(CString(base + name));
    });
    return 0;
}

DWORD CCommonUtil::FileExistsInFolder(LPCWSTR folder, LPCWSTR pattern) {
    if (folder == nullptr || pattern == nullptr) return 0;
    WIN32_FIND_DATAW data;
    // 1 as soon as one entry matches the pattern, whether a file or a folder; the search handle is
    // closed without looking further.
    HANDLE find = FindFirstFileW((FolderWithBackslash(folder) + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    return 1;
}

DWORD CCommonUtil::GetPathPart(LPCWSTR path, LPWSTR out, DWORD part, DWORD outSize) {
    if (path == nullptr || out == nullptr || part < 1 || part > 4) return Fail(ErrInvalidParameter);
    // Paths of MAX_PATH characters or more are refused before _wsplitpath_s, whose part buffers
    // are MAX_PATH characters each.
    if (wcslen(path) >= MAX_PATH) return Fail(ErrInvalidParameter);
    WCHAR drive[MAX_PATH] = {}, dir[MAX_PATH] = {}, name[MAX_PATH] = {}, ext[MAX_PATH] = {};
    _wsplitpath_s(path, drive, MAX_PATH, dir, MAX_PATH, name, MAX_PATH, ext, MAX_PATH);
    std::u16string result;
    // Example: "C:\dir\file.txt" gives "C:\dir\" for part 1, "file.txt" for 2, "C:" for 3 and
    // ".txt" for 4.
    switch (part) {
    case 1: result = std::u16string(drive) + dir; break;
    case 2: result = std::u16string(name) + ext; break;
    case 3: result = drive; break;
    default: result = ext; break;
    }
    CopyBounded(out, outSize, result);
    return 0;
}

int CCommonUtil::CompareFiles(LPCWSTR fileA, LPCWSTR fileB, DWORD versionKind) {
    // Each file is opened only to test that it can be read; an unreadable A gives -2 before B is
    // looked at.
    HANDLE a = OpenForReading(fileA);
    if (a == INVALID_HANDLE_VALUE) return -2;
    CloseHandle(a);
    HANDLE b = OpenForReading(fileB);
    if (b == INVALID_HANDLE_VALUE) return 2;
    CloseHandle(b);
    WCHAR versionA[MAX_PATH] = {};
    if (GetFileVersion(fileA, versionA, versionKind, MAX_PATH) == 1) {
        // d compares B's version with A's: -1 (B lower, or B without a version resource) makes A
        // newer, and 1 makes B newer; anything else falls through to the write times.
        int d = CompareFileVersion(fileB, versionA, versionKind);
        if (d == -1) return 1;
        if (d == 1) return -1;
    }
    FILETIME ta{}, tb{};
    LastWriteTime(fileA, ta);
    LastWriteTime(fileB, tb);
    // The write times are compared as 64-bit values, high parts first, then low parts; a time that
    // cannot be read stays zero and counts as the oldest.
    if (ta.dwHighDateTime != tb.dwHighDateTime) return ta.dwHighDateTime > tb.dwHighDateTime ? 1 : -1;
    if (ta.dwLowDateTime != tb.dwLowDateTime) return ta.dwLowDateTime > tb.dwLowDateTime ? 1 : -1;
    return 0;
}

int CCommonUtil::CompareFileVersion(LPCWSTR file, LPCWSTR version, DWORD versionKind) {
    std::u16string value;
    int found = ReadVersionValue(file, versionKind, value);
    // -1 for a file without a version resource, 0 when it lacks the value; otherwise 1 when the
    // file's version is higher than `version`.
    if (found < 0) return -1;
    if (found == 0) return 0;
    return CompareVersionText(value.c_str(), version);
}

int CCommonUtil::CompareVersionText(LPCWSTR versionA, LPCWSTR versionB) {
    TextList a, b;
    // A null or empty text compares as equal (0).
    if (versionA == nullptr || versionB == nullptr || versionA[0] == 0 || versionB[0] == 0) return 0;
    SplitText(versionA, a, u'.');
    SplitText(versionB, b, u'.');
    // Only the fields both texts have are compared, as numbers through _wtol: "1.10" beats "1.9",
    // "1.2" equals "1.2.5", and a non-numeric field reads as 0.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        LONG x = _wtol(a[i].c_str()), y = _wtol(b[i].c_str());
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

DWORD CCommonUtil::GetFileVersion(LPCWSTR file, LPWSTR out, DWORD versionKind, DWORD outSize) {
    std::u16string value;
    int found = ReadVersionValue(file, versionKind, value);
    // Returns 1 whenever the file has a version resource, even when the value is missing and out
    // is left untouched; 0 only without a resource.
    if (found < 0) return 0;
    if (found > 0) CopyBounded(out, outSize, value);
    return 1;
}

BOOL CCommonUtil::GetFileVersionText(LPCWSTR file, LPWSTR out, DWORD versionKind, DWORD digits, DWORD outSize) {
    std::u16string value;
    bool found = ReadVersionValue(file, versionKind, value) > 0;
    // Without a value the text becomes kNoVersionText, and FALSE is still returned.
    std::u16string text = found ? value.substr(0, kVersionTextLength) : std::u16string(kNoVersionText);
    if (digits > 0) {
        std::u16string collected;
        for (WCHAR ch : text) {
            if (collected.size() >= digits) break;
            if (ch != u'.' && ch != u',' && ch != u' ') collected += ch;
        }
        if (collected.size() >= 2) collected.insert(collected.size() - 2, 1, u'.');
        text = collected;
    }
    CopyBounded(out, outSize, text);
    return found ? TRUE : FALSE;
}

DWORD CCommonUtil::GetFileSize(LPCWSTR path) {
    HANDLE h = OpenForReading(path);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // Only the low 32 bits of the size are returned, and 0 also stands for a file that cannot be
    // opened.
    DWORD size = ::GetFileSize(h, nullptr);
    CloseHandle(h);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

DWORD CCommonUtil::CountFolderEntries(LPCWSTR folder) {
    if (folder == nullptr || folder[0] == 0 || !IsFolder(folder)) {
        Fail(ErrInvalidParameter);
        // 0xFFFFFFFF marks a bad or missing folder, so 0 means a folder that exists and is empty;
        // files and sub-folders are counted alike, without recursion.
        return 0xFFFFFFFF;
    }
    DWORD count = 0;
    ForEntries(FolderWithBackslash(folder), u"*", [&](const std::u16string&, bool) { ++count; });
    return count;
}

BOOL CCommonUtil::CreateFolderPath(LPCWSTR path) {
    if (path == nullptr) {
        Fail(ErrInvalidParameter);
        return FALSE;
    }
    std::u16string text = path;
    bool ok = true;
    DWORD firstError = 0;  // the cause; the folders below then fail for want of it
    // Each prefix up to a backslash is created in turn: "C:\a\b" tries "C:\" and "C:\a\" only,
    // since text after the last backslash is not taken as a folder.
    for (size_t at = text.find(u'\\'); at != std::u16string::npos; at = text.find(u'\\', at + 1)) {
        std::u16string folder = text.substr(0, at + 1);
        if (IsFolder(folder)) continue;
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            // A folder that exists after a failed create, for example one made meanwhile, is
            // counted as a success.
            if (IsFolder(folder)) continue;
            Fail(ErrCreateFolder);
            if (ok) firstError = error;
            ok = false;
        }
    }
    // The last error is set to the first failure's code, not to the later failures it caused.
    if (!ok) SetLastError(firstError);
    return ok ? TRUE : FALSE;
}

void CCommonUtil::ReportDiskFull(LPCWSTR source, LPCWSTR target) {
    Log(u"%s", CopyFailure(source, target, ERROR_DISK_FULL).c_str());
    if (CMessageService* messages = CurrentAppServices().messageService) messages->ShowMessage(kDiskFullMessage);
}

DWORD CCommonUtil::DecompressOrCopyFile(LPCWSTR source, LPCWSTR target) {
    if (source == nullptr || target == nullptr) return 0;
    LPWSTR actual = nullptr;
    DWORD sourceSize = 0, targetSize = 0;
    UINT type = 0;
    // On success, actual receives the name of the source file that was actually found, and it is
    // released with LocalFree below.
    DWORD error = SetupGetFileCompressionInfoW(source, &actual, &sourceSize, &targetSize, &type);
    if (error != NO_ERROR) {
        // A missing or unreadable source is a failure: nothing was copied.
        SetLastError(error);
        return 0;
    }
    DWORD result = 0;
    // An uncompressed source is copied from the found name, overwriting the target; the target's
    // attributes are then set to archive alone, which clears read-only, hidden and system.
    if (type == FILE_COMPRESSION_NONE) {
        if (CopyFileW(actual, target, FALSE)) {
            SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE);
            result = 1;
        }
    } else {
        UINT used = type;
        // used is passed in holding the compression type that was found.
        error = SetupDecompressOrCopyFileW(source, target, &used);
        if (error == NO_ERROR)
            result = 1;
        else
            SetLastError(error);
    }
    LocalFree(actual);
    // A disk-full failure from either branch is also logged and shown.
    if (result == 0 && GetLastError() == ERROR_DISK_FULL) ReportDiskFull(source, target);
    return result;
}

DWORD CCommonUtil::DecompressOrCopyFileEx(LPCWSTR source, LPCWSTR target) {
    if (source == nullptr || target == nullptr) return 0;
    // The Ex entry point and its library are looked up once and kept in members; the destructor
    // frees the library.
    if (compressionInfoEx_ == nullptr) {
        if (setupLibrary_ == nullptr) {
            WCHAR system[MAX_PATH] = {};
            UINT n = GetSystemDirectoryW(system, MAX_PATH);
            if (n == 0 || n >= MAX_PATH) return 0;
            setupLibrary_ = LoadLibraryW((std::u16string(system) + u"\\" + kSetupLibrary).c_str());
            if (setupLibrary_ == nullptr) return 0;
        }
        // GetProcAddress takes an ANSI name, hence the narrow string literal.
        compressionInfoEx_ =
            reinterpret_cast<CompressionInfoExFn>(GetProcAddress(setupLibrary_, "SetupGetFileCompressionInfoExW"));
        // Without the function the library is freed again, so the next call retries the load.
        if (compressionInfoEx_ == nullptr) {
            FreeLibrary(setupLibrary_);
            setupLibrary_ = nullptr;
            return 0;
        }
    }
    WCHAR actual[MAX_PATH] = {};
    DWORD required = 0, sourceSize = 0, targetSize = 0;
    UINT type = 0;
    if (!compressionInfoEx_(source, actual, MAX_PATH, &required, &sourceSize, &targetSize, &type)) {
        // A missing or unreadable source is a failure; the last error stays.
        return 0;
    }
    if (type == FILE_COMPRESSION_NONE) {
        BOOL copied = CopyFileW(actual, target, FALSE);
        // The copy's error is saved first, because SetFileAttributesW runs even after a failed
        // copy and can change the last error.
        DWORD error = GetLastError();
        SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE);
        if (!copied) {
            SetLastError(error);
            if (error == ERROR_DISK_FULL) ReportDiskFull(source, target);
            return 0;
        }
        return 1;
    }
    UINT used = type;
    DWORD error = SetupDecompressOrCopyFileW(source, target, &used);
    if (error == NO_ERROR) return 1;
    SetLastError(error);
    if (error == ERROR_DISK_FULL) ReportDiskFull(source, target);
    return 0;
}

int CCommonUtil::CopyNewerFiles(LPCWSTR source, LPCWSTR target, LPCWSTR backup, std::u16string* failed) {
    if (source == nullptr || source[0] == 0 || target == nullptr || target[0] == 0) return 0;
    std::u16string from = FolderWithBackslash(source), to = FolderWithBackslash(target);
    std::u16string saved = backup && backup[0] ? FolderWithBackslash(backup) : u"";
    int result = 0;
    bool diskFull = false;
    DWORD unread = NO_ERROR;  // why the first file that could not be read was not
    ForEntries(from, u"*.*", [&](const std::u16string& name, bool isFolder) {
        // After a disk-full or unread error, the remaining entries are skipped, though the
        // enumeration itself runs to its end.
        if (isFolder || diskFull || unread != NO_ERROR) return;
        std::u16string src = from + name, dst = to + name;
        // Kind 1 compares FileVersion values first, then write times: 1 means the source is newer,
        // 2 that the target is missing, and -2 that the source cannot be opened.
        const int newer = CompareFiles(src.c_str(), dst.c_str(), 1);
        // A file listed a moment ago that is gone now: its folder left (a medium pulled).
        if (newer == -2) {
            // If the source's attributes cannot be read either, that error is kept; a file that
            // exists but cannot be opened is reported as ERROR_FILE_NOT_FOUND.
            unread = GetFileAttributesW(src.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_NOT_FOUND;
            if (failed != nullptr) *failed = name;
            return;
        }
        // Only a newer source (1) or a missing target (2) is copied; equal or older targets stay
        // as they are.
        if (newer <= 0) return;
        if (!CopyFileW(src.c_str(), dst.c_str(), FALSE)) {
            const DWORD error = GetLastError();
            // Other copy errors, such as access denied, skip only this file, without stopping the
            // copying or changing the result.
            if (error == ERROR_DISK_FULL) {
                Log(u"%s", CopyFailure(src, dst, ERROR_DISK_FULL).c_str());
                diskFull = true;
            } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                unread = error;
                if (failed != nullptr) *failed = name;
            }
            return;
        }
        result = 1;
        // After each copy, the same name in backup is made writable and deleted.
        if (!saved.empty()) {
            std::u16string old = saved + name;
            SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (DeleteFileW(old.c_str())) result = 1;
        }
    });
    if (diskFull) return -1;
    if (unread != NO_ERROR) {
        SetLastError(unread);
        return -2;
    }
    return result;
}

DWORD CCommonUtil::CopyMatchingFiles(LPCWSTR source, LPCWSTR target, LPCWSTR pattern) {
    // Existing targets are never overwritten, and copy failures are ignored: 1 is returned in
    // every case, including null arguments.
    if (source == nullptr || target == nullptr || pattern == nullptr) return 1;
    std::u16string from = FolderWithBackslash(source), to = FolderWithBackslash(target);
    ForEntries(from, pattern, [&](const std::u16string& name, bool isFolder) {
        if (!isFolder) CopyFileW((from + name).c_str(), (to + name).c_str(), TRUE);
    });
    return 1;
}

BOOL CCommonUtil::MoveFileToFolder(LPCWSTR source, LPCWSTR target, LPCWSTR name) {
    if (source == nullptr || target == nullptr || name == nullptr) return FALSE;
    std::u16string from = FolderWithBackslash(source) + name, to = FolderWithBackslash(target) + name;
    // The steps short-circuit in order: make the source writable, copy it over the target, make
    // the target writable, delete the source. A failure stops the chain and leaves what is done,
    // so a copy stays when the delete fails.
    return SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL) && CopyFileW(from.c_str(), to.c_str(), FALSE) &&
           SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileW(from.c_str());
}

DWORD CCommonUtil::MoveFileAndDeleteRelated(LPCWSTR source, LPCWSTR target, LPCWSTR name) {
    BOOL moved = MoveFileToFolder(source, target, name);
    if (!moved) return 0;
    if (name == nullptr || name[0] == 0) return moved;
    std::u16string related = name;
    std::u16string lower = related;
    // Only ASCII letters are lowered, so the search for kRelatedFrom ignores case while related
    // keeps its spelling; the last match is replaced: "Drv.INF" gives "Drv.pnf".
    for (auto& ch : lower) ch = (ch >= u'A' && ch <= u'Z') ? static_cast<WCHAR>(ch - u'A' + u'a') : ch;
    size_t at = lower.rfind(kRelatedFrom);
    if (at != std::u16string::npos) related.replace(at, std::char_traits<WCHAR>::length(kRelatedFrom), kRelatedTo);
    // The result reports only this delete, in the source folder: 0 when it fails, even though the
    // move succeeded.
    return DeleteFileW((FolderWithBackslash(source) + related).c_str()) ? 1 : 0;
}

DWORD CCommonUtil::DeleteMatchingFiles(LPCWSTR folder, LPCWSTR pattern) {
    if (folder == nullptr || folder[0] == 0 || pattern == nullptr || pattern[0] == 0) return 0;
    std::u16string base = FolderWithBackslash(folder);
    ForEntries(base, pattern, [&](const std::u16string& name, bool isFolder) {
        // Only files matching the pattern are deleted; failures are ignored, sub-folders are
        // untouched, and 1 is returned whenever the arguments were given.
        if (!isFolder) DeleteFileW((base + name).c_str());
    });
    return 1;
}

DWORD CCommonUtil::DeleteFolderRecursive(LPCWSTR folder) {
    if (folder == nullptr || folder[0] == 0) return 0;
    // Relative paths and protected folders are refused by DeleteFolderTree with
    // ERROR_ACCESS_DENIED.
    return DeleteFolderTree(folder) ? 1 : 0;
}

DWORD CCommonUtil::CopyFolderFiles(LPCWSTR source, LPCWSTR target, std::u16string* failed) {
    if (source == nullptr || source[0] == 0 || target == nullptr || target[0] == 0) return 0;
    // A missing source folder sets ERROR_PATH_NOT_FOUND and leaves failed as it was.
    if (!IsFolder(FolderWithBackslash(source))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::u16string from = FolderWithBackslash(source), to = FolderWithBackslash(target);
    DWORD error = NO_ERROR;
    ForEntries(from, u"*.*", [&](const std::u16string& name, bool isFolder) {
        // The condition short-circuits: folders, and every entry after the first failure, never
        // reach CopyFileW.
        if (isFolder || error != NO_ERROR || CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE)) return;
        error = GetLastError();
        // A failed copy that left no error code still counts as a failure.
        if (error == NO_ERROR) error = ERROR_GEN_FAILURE;
        if (failed != nullptr) *failed = name;
    });
    if (error == NO_ERROR) return 1;
    SetLastError(error);
    return 0;
}

DWORD CCommonUtil::TransferFile(LPCWSTR source, LPCWSTR target, LPCWSTR name) {
    return MoveFileToFolder(source, target, name) ? 1 : 0;
}

DWORD CCommonUtil::MakeTempFileName(LPWSTR out, LPCWSTR path, LPCWSTR tag, DWORD outSize) {
    if (out == nullptr || path == nullptr || path[0] == 0) return Fail(ErrInvalidParameter);
    const std::u16string text = path;
    const std::u16string mark = tag && tag[0] ? tag : u"~";
    size_t slash = text.rfind(u'\\');
    size_t dot = text.rfind(u'.');
    // A dot only in a folder name, or no dot at all, puts the tag at the end: "C:\a.b\file" gives
    // "C:\a.b\file~". Example: "C:\x\drv.inf" with tag "_t" gives "C:\x\drv_t.inf", then
    // "C:\x\drv_t2.inf".
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) dot = text.size();
    // The first of "<stem><tag>.<ext>", "<stem><tag>2.<ext>" ... that no file
    // or folder has: a file of the user's or another maker's is never taken.
    for (int number = 1; number < 1000; ++number) {
        const std::u16string name = text.substr(0, dot) + mark +
                                    (number > 1 ? host::U16(std::to_string(number)) : std::u16string()) +
                                    text.substr(dot);
        // A candidate too long for out is refused outright; later candidates would only be longer.
        if (name.size() >= outSize) return Fail(ErrInvalidParameter);
        if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        const DWORD error = GetLastError();
        // An error other than not-found, such as access denied, is not taken to mean the name is
        // free, so the call fails with ErrFileOpen.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Fail(ErrFileOpen);
        CopyBounded(out, outSize, name);
        return 0;
    }
    // The call fails once all the names up to number 999 are taken.
    return Fail(ErrFileOpen);
}

bool CCommonUtil::CompareWithInstalledFiles(LPCWSTR stagingA, LPCWSTR stagingB, LPCWSTR installedA,
                                            LPCWSTR installedB, DWORD mask, UINT kinds,
                                            const std::function<std::u16string(UINT)>& folderName) {
    if (stagingA == nullptr || stagingB == nullptr) return false;
    bool older = false;
    // One folder: each staged file against the installed file of its name,
    // by the versions they state (core/stated_version.h), never by their
    // dates. The staged files stay the medium's: which file lies in the
    // driver folders is decided where the driver is placed, by the files
    // and the drivers that list them (spooler/shared_files.h), not by
    // putting an installed file back over the staged one.
    auto compare = [&](const std::u16string& stage, LPCWSTR installed) {
        // Once an older installed file is found, every further comparison is skipped; an empty
        // installed path skips this folder.
        if (installed == nullptr || installed[0] == 0 || older) return;
        CStringArray files;
        ListFiles(stage.c_str(), files, 0);
        for (INT_PTR i = 0; i < files.GetSize() && !older; ++i) {
            const std::u16string& staged = files[i].Str();
            // installed is used as a prefix as given, so it must end with a backslash; the staged
            // file's name after its last backslash is appended to it.
            std::u16string spooler = std::u16string(installed) + staged.substr(staged.rfind(u'\\') + 1);
            // A result of -1 marks a staged file whose installed namesake states a lower version.
            older = CompareStatedVersions(StatedVersionOf(spooler.c_str()), StatedVersionOf(staged.c_str())) == -1;
        }
    };
    auto pass = [&](const std::u16string& stageA, const std::u16string& stageB) {
        compare(stageA, installedA);
        compare(stageB, installedB);
    };
    // With no mask, the staging folders themselves are compared once.
    if (mask == 0) {
        pass(stagingA, stagingB);
        return older;
    }
    // Bit i selects kind i, for i below both kinds and 32, which keeps the shift defined. Example:
    // mask 0x5 with 4 kinds compares kinds 0 and 2.
    for (UINT i = 0; i < kinds && i < 32; ++i) {
        if (!(mask & (1u << i))) continue;
        // The folder name is appended directly to each staging path, so the staging paths must end
        // with a backslash.
        std::u16string folder = folderName(i) + u"\\";
        pass(std::u16string(stagingA) + folder, std::u16string(stagingB) + folder);
    }
    return older;
}
