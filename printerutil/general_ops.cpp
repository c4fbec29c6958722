// General operations of the printer utility that serve many callers: the system
// checks of the start-up step, the message-pump wait, file, folder and registry
// helpers, a printer's security descriptor as text, a shell shortcut, the
// process test, the text operations, among them the share-name maker, and the
// shell's browser for a network printer.
#include <algorithm>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/base/memory.h"
#include "host/base/show.h"
#include "host/base/text.h"
#include "host/com/shobjidl.h"
#include "host/fs/compress.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "host/fs/shell.h"
#include "host/kernel/module.h"
#include "host/kernel/objects.h"
#include "host/kernel/process.h"
#include "host/spooler/winspool.h"
#include "host/system/identity.h"
#include "host/ui/winuser.h"
#include "printerutil/name_checks.h"
#include "printerutil/text_helpers.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/printer_util_types.h"

using printerutil::CopyText;
using printerutil::kMsgDiskFull;
using printerutil::kMsgSourceMissing;
using printerutil::Property;
using printerutil::SystemFolder;
using printerutil::TextOrResource;
using printerutil::WithBackslash;

namespace {

// Message and string numbers passed to the site's ShowMessage and LoadResourceString; each one is
// used by exactly one method below.
constexpr UINT kMsgSystemRequirement = 17;
constexpr UINT kMsgScreenResolution = 22;
constexpr UINT kMsgDriverFilesInUse = 45;
constexpr UINT kStrUiLevelPrefix = 141;
constexpr UINT kStrDefaultShareName = 1120;
constexpr UINT kStrBrowseNetworkPrinter = 10;
constexpr UINT kMsgNotSharedPrinter = 163;
constexpr UINT kMsgPrinterUnreachable = 182;

// "\\server\printer": two backslashes, a server, one backslash, a printer.
bool IsServerPrinterName(const std::u16string& name) {
    // The name must start with two backslashes and be at least 5 characters long, so "\\a\b" is
    // the shortest accepted. For "\\srv\lp", cut is 5, which is past index 2 and leaves "lp" with
    // no further backslash, so the name is accepted. "\\\lp" puts cut at 2 and is refused, as are
    // "\\srv\" and "\\srv\lp\x".
    if (name.size() < 5 || name.compare(0, 2, u"\\\\") != 0) return false;
    const size_t cut = name.find(u'\\', 2);
    return cut != std::u16string::npos && cut > 2 && cut + 1 < name.size() &&
           name.find(u'\\', cut + 1) == std::u16string::npos;
}

// Calls fn(name, attributes) for every entry of "<folder>\*.*".
template <class Fn>
void ForEachEntry(const std::u16string& folder, Fn fn) {
    WIN32_FIND_DATAW data = {};
    // When the search cannot start, for example because the folder is missing, fn is never called.
    HANDLE find = FindFirstFileW(host::FormatW(u"%s\\*.*", folder.c_str()).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // The name is forced to end inside the buffer before it is copied into a string.
        data.cFileName[MAX_PATH - 1] = 0;
        // When fn returns false, the walk stops. FindClose still runs, because the break only
        // leaves the loop.
        if (!fn(std::u16string(data.cFileName), data.dwFileAttributes)) break;
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

bool IsDotEntry(const std::u16string& name) { return name == u"." || name == u".."; }

}  // namespace

// ---- system checks ----------------------------------------------------------------

DWORD CPrinterUtil::CheckSystemPrerequisite() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // Returns 0 when the site has installer operations. Otherwise it shows the requirement message
    // and returns the code from Fail.
    if (site.HasInstallerOps()) return 0;
    site.ShowMessage(kMsgSystemRequirement, {});
    return Fail(ErrSystemRequirement);
}

DWORD CPrinterUtil::CheckScreenResolution() {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    bool wideEnough = false;
    if (dc != nullptr) {
        // The desktop must be at least 640 by 480: 640 passes the "> 639" test and 639 fails it.
        // If no device context is returned, the screen counts as too small.
        wideEnough = GetDeviceCaps(dc, HORZRES) > 639 && GetDeviceCaps(dc, VERTRES) > 479;
        ReleaseDC(desktop, dc);
    }
    if (wideEnough) return 0;
    CurrentPrinterUtilSite().ShowMessage(kMsgScreenResolution, {});
    return Fail(ErrScreenResolution);
}

// ---- the message-pump wait ----------------------------------------------------------

DWORD CPrinterUtil::WaitWithMessagePump(INT milliseconds) {
    // The clock difference is compared directly with the argument. A zero or negative wait
    // therefore ends at the first check.
    const std::clock_t start = crt::clock();
    auto timeUp = [&] { return static_cast<long long>(crt::clock() - start) >= milliseconds; };
    // While messages keep arriving, the time is checked only once every 1000 dispatched messages,
    // so a steady stream can delay the return by that many dispatches.
    int budget = 1000;
    for (;;) {
        MSG msg = {};
        // With an empty queue, the loop sleeps 1 ms and checks the time. Running out of time is
        // the only way out, and the result is always 0.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            if (timeUp()) return 0;
            continue;
        }
        // Translating before the filter means the WM_CHAR that Escape or Enter produce carries the
        // same wParam value, so it is dropped as well.
        TranslateMessage(&msg);
        // Keys that would end or confirm a dialog are dropped while the caller waits.
        if ((msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4) || msg.wParam == VK_ESCAPE ||
            msg.wParam == VK_RETURN) {
            continue;
        }
        DispatchMessageW(&msg);
        if (--budget < 0) {
            budget = 1000;
            Sleep(1);
            if (timeUp()) return 0;
        }
    }
}

// ---- files and folders ----------------------------------------------------------------

DWORD CPrinterUtil::CheckDriverFilesInUse() {
    WCHAR folder[MAX_PATH] = {};
    GetDriverFolderForOs(0, folder, nullptr, 1);
    const std::u16string base = folder;
    bool inUse = false;
    // Folders and dot entries are skipped. Each file is opened with no sharing, and a successful
    // open means no other handle holds it.
    ForEachEntry(base, [&](const std::u16string& name, DWORD attributes) {
        if (IsDotEntry(name) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
        const std::u16string path = base + u"\\" + name;
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        // A sharing violation means another process holds the file; the walk stops at the first
        // such file. Any other open error, such as access denied, is ignored and the walk goes on.
        if (GetLastError() == ERROR_SHARING_VIOLATION) {
            inUse = true;
            return false;
        }
        return true;
    });
    if (!inUse) return 0;
    CurrentPrinterUtilSite().ShowMessage(kMsgDriverFilesInUse, {});
    // When a driver file is held, the code returned is ErrDeleteFolder, after the in-use message
    // has been shown.
    return Fail(ErrDeleteFolder);
}

DWORD CPrinterUtil::DeleteTempFolder() {
    // Removes the folder named by the TEMPPATH property and passes on the site's result code
    // unchanged.
    const std::u16string temp = Property(u"TEMPPATH");
    return CurrentPrinterUtilSite().DeleteFolderRecursive(temp.c_str());
}

DWORD CPrinterUtil::CopyFromSource(LPCWSTR fileName, LPWSTR outPath, BOOL quiet) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // A null file name counts as empty. The copy is then skipped and the method ends with the
    // source-missing failure.
    const std::u16string name = fileName ? fileName : u"";
    const std::u16string source = WithBackslash(Property(u"SOURCEDIR")) + name;
    const std::u16string temp = WithBackslash(Property(u"TEMPPATH"));
    const std::u16string target = temp + name;
    // FALSE lets the copy overwrite an existing file of the same name in the temp folder.
    if (!name.empty() && CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        // Setting only the archive attribute clears attributes the copy brought from the source,
        // such as read-only.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        // outPath must hold MAX_PATH characters. It is written only on success.
        CopyText(outPath, MAX_PATH, target);
        return 0;
    }
    if (!name.empty()) {
        const DWORD error = GetLastError();
        // Every failed copy is logged with its error. A full disk gets its own message and
        // ErrDiskSpace, even when quiet is set.
        site.Log(FailedCopyLine(name, temp, error));
        if (error == ERROR_DISK_FULL) {
            site.ShowMessage(kMsgDiskFull, {});
            return Fail(ErrDiskSpace);
        }
    }
    // quiet hides only this message; ErrSourceMissing is returned either way.
    if (!quiet) site.ShowMessage(kMsgSourceMissing, {name});
    return Fail(ErrSourceMissing);
}

BOOL CPrinterUtil::FileExists(const CString& path) {
    // A file counts as present only if it can be opened for reading while others may read it. A
    // file held exclusively, a file that cannot be read, or a folder all report FALSE.
    HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(file);
    return TRUE;
}

BOOL CPrinterUtil::IsFileLocked(LPCWSTR path) {
    if (path == nullptr) return FALSE;
    WCHAR copy[MAX_PATH] = {};
    CopyText(copy, MAX_PATH, path);
    // The open asks for read and write with no sharing, so it succeeds only when no other handle
    // is open on the file.
    HANDLE file = CreateFileW(copy, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return FALSE;
    }
    const DWORD error = GetLastError();
    // Only a sharing or lock violation counts as locked. A missing file or access denied returns
    // FALSE.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Gives the same answer as IsFileLocked for the same path.
BOOL CPrinterUtil::IsFileLockedAgain(LPCWSTR path) { return CPrinterUtil::IsFileLocked(path); }

ULONGLONG CPrinterUtil::GetFolderSize(LPCWSTR folder, const CStringArray& modelNames) {
    const INT_PTR count = modelNames.GetSize();
    // An empty list counts nothing.
    if (count < 1) return 0;
    // Only the first model name picks the folder. The size of that folder is then multiplied by
    // the number of names.
    CString model = modelNames.GetAt(0);
    const int slash = model.ReverseFind(u'\\');
    if (slash >= 0) model = model.Mid(slash + 1);
    model.Replace(u'-', u'_');
    // Traced example: "Vendor\ABC-12 (PS)" becomes "ABC-12 (PS)" after the last backslash, then
    // "ABC_12__PS_" after the dash, space and brackets are replaced.
    for (char16_t ch : std::u16string_view(u" /()")) model.Replace(ch, u'_');
    // A name that would not be a folder of its own inside `folder` counts nothing.
    if (model.IsEmpty() || model == u"." || model == u".." || model.Find(u':') >= 0) return 0;
    // The folder and the model name are joined directly, so folder must already end with a
    // backslash.
    const std::u16string modelFolder = std::u16string(folder ? folder : u"") + model.Str();
    ULONGLONG total = 0;
    // Subfolders and dot entries fail to open as files, so they add nothing to the total.
    ForEachEntry(modelFolder, [&](const std::u16string& name, DWORD) {
        const std::u16string path = host::FormatW(u"%s\\%s", modelFolder.c_str(), name.c_str());
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const DWORD size = GetFileSize(file, nullptr);
            if (size != INVALID_FILE_SIZE) total += size;
            CloseHandle(file);
        }
        return true;
    });
    // Example: a folder holding 1000 bytes with 3 model names gives 3000.
    return total * static_cast<ULONGLONG>(count);
}

DWORD CPrinterUtil::CombineRelativePath(LPCWSTR base, LPWSTR relative) {
    // relative may be a resource number. In that case its text is used but nothing is written
    // back.
    std::u16string rel = TextOrResource(relative);
    WCHAR baseCopy[MAX_PATH] = {};
    CopyText(baseCopy, MAX_PATH, base ? base : u"");
    std::u16string folder = baseCopy;
    // The trailing backslash is removed so that _wsplitpath_s takes the last folder as the name
    // part and drops it.
    if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    // Traced example: base "C:\a\b\" with "..\..\x" becomes "C:\a" and then "C:", giving "C:\x".
    while (rel.find(u"..\\") != std::u16string::npos) {
        rel.erase(0, std::min<size_t>(3, rel.size()));
        WCHAR drive[MAX_PATH] = {}, dir[MAX_PATH] = {}, name[MAX_PATH] = {}, ext[MAX_PATH] = {};
        _wsplitpath_s(folder.c_str(), drive, dir, name, ext);
        folder = std::u16string(drive) + dir;
        if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    }
    // A resource number has no buffer to take the result.
    if (relative != nullptr && !IS_INTRESOURCE(relative)) {
        // The combined path overwrites relative, which must hold MAX_PATH characters. The result
        // is always 0.
        CopyText(relative, MAX_PATH, host::FormatW(u"%s\\%s", folder.c_str(), rel.c_str()));
    }
    return 0;
}

INT CPrinterUtil::PrepareMediaFile(LPCWSTR key, CString& out) {
    // out is emptied first, so every -1 return leaves it empty.
    out.Empty();
    const std::u16string temp = WithBackslash(Property(u"TEMPPATH"));
    WCHAR value[MAX_PATH] = {};
    // The key is read from the "Installer Info" section of InsDrv.ini in the temp folder. Its
    // value names a file relative to SOURCEDIR.
    GetPrivateProfileStringW(u"Installer Info", key, u"", value, MAX_PATH, (temp + u"InsDrv.ini").c_str());
    if (value[0] == 0) return -1;
    const std::u16string source = WithBackslash(Property(u"SOURCEDIR")) + value;
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
    WCHAR drive[MAX_PATH] = {}, dir[MAX_PATH] = {}, name[MAX_PATH] = {}, ext[MAX_PATH] = {};
    _wsplitpath_s(source.c_str(), drive, dir, name, ext);
    std::u16string extension = ext;
    // Compressed names ending in ".av_" or ".bm_" take their real extension for the target. Every
    // comparison ignores case.
    if (_wcsicmp(ext, u".av_") == 0) extension = u".avi";
    if (_wcsicmp(ext, u".bm_") == 0) extension = u".bmp";
    // The result is 0 for an AVI, 1 for a bitmap, and -1 for any other extension or any failure.
    INT kind;
    if (_wcsicmp(extension.c_str(), u".avi") == 0) {
        kind = 0;
    } else if (_wcsicmp(extension.c_str(), u".bmp") == 0) {
        kind = 1;
    } else {
        return -1;
    }
    const std::u16string target = temp + name + extension;
    LPWSTR actual = nullptr;
    DWORD sourceSize = 0, targetSize = 0;
    UINT type = 0;
    // A nonzero result is a Setup API error. The name buffer it returns is freed with LocalFree.
    if (SetupGetFileCompressionInfoW(source.c_str(), &actual, &sourceSize, &targetSize, &type) != 0) return -1;
    if (actual != nullptr) LocalFree(actual);
    if (type == FILE_COMPRESSION_NONE) {
        // TRUE makes the copy fail if the target already exists, which yields -1.
        if (!CopyFileW(source.c_str(), target.c_str(), TRUE)) return -1;
    } else if (type == FILE_COMPRESSION_WINLZA || type == FILE_COMPRESSION_MSZIP) {
        // Compressed sources are expanded into the target. Any other compression type gives -1.
        if (SetupDecompressOrCopyFileW(source.c_str(), target.c_str(), &type) != 0) return -1;
    } else {
        return -1;
    }
    out = target.c_str();
    return kind;
}

LPWSTR CPrinterUtil::GetSpecialFolder(INT csidl) {
    LPMALLOC allocator = nullptr;
    // The returned path is allocated by the shell's IMalloc, and the caller must free it there.
    // Every failure returns null.
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return nullptr;
    auto* path = static_cast<LPWSTR>(allocator->Alloc(MAX_PATH * sizeof(WCHAR)));
    LPITEMIDLIST items = nullptr;
    bool ok = path != nullptr && SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items != nullptr &&
              SHGetPathFromIDListW(items, path);
    // The item list is freed through the same allocator whether or not the path lookup succeeded.
    if (items != nullptr) allocator->Free(items);
    if (!ok && path != nullptr) {
        allocator->Free(path);
        path = nullptr;
    }
    allocator->Release();
    return path;
}

INT CPrinterUtil::CreateShortcut(LPCWSTR link, LPCWSTR target, LPCWSTR workDir, LPCWSTR description,
                                 LPCWSTR arguments) {
    // COM is started and stopped within each call. If CoInitialize fails, the method returns 0
    // without creating anything.
    if (FAILED(CoInitialize(nullptr))) return 0;
    IShellLinkW* shellLink = nullptr;
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink))) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR path[MAX_PATH] = {};
        CopyText(path, MAX_PATH, link != nullptr ? link : u"");
        // The chain stops at the first failing setter. The icon is taken as the first icon of the
        // target, and Save with TRUE makes the link file its current file.
        saved = SUCCEEDED(shellLink->SetPath(target)) && SUCCEEDED(shellLink->SetDescription(description)) &&
                SUCCEEDED(shellLink->SetArguments(arguments)) && SUCCEEDED(shellLink->SetWorkingDirectory(workDir)) &&
                SUCCEEDED(shellLink->SetIconLocation(target, 0)) && SUCCEEDED(shellLink->SetShowCmd(SW_SHOWNORMAL)) &&
                SUCCEEDED(file->Save(path, TRUE));
    }
    if (file != nullptr) file->Release();
    if (shellLink != nullptr) shellLink->Release();
    CoUninitialize();
    return saved ? 1 : 0;
}

// ---- processes and system ------------------------------------------------------------

DWORD CPrinterUtil::IsProcessRunning(LPCWSTR moduleName) {
    // Returns 0 on Windows 9x or for a null name. psapi.dll is loaded by its full path in the
    // system folder.
    if (CurrentPrinterUtilSite().GetOsFacts().IsWin9x() || moduleName == nullptr) return 0;
    HMODULE psapi = LoadLibraryW(host::FormatW(u"%s\\%s", SystemFolder().c_str(), u"psapi.dll").c_str());
    if (psapi == nullptr) return 0;
    using EnumProcessesFn = BOOL (*)(DWORD*, DWORD, DWORD*);
    using EnumModulesFn = BOOL (*)(HANDLE, HMODULE*, DWORD, LPDWORD);
    using BaseNameFn = DWORD (*)(HANDLE, HMODULE, LPWSTR, DWORD);
    auto enumProcesses = reinterpret_cast<EnumProcessesFn>(GetProcAddress(psapi, "EnumProcesses"));
    auto enumModules = reinterpret_cast<EnumModulesFn>(GetProcAddress(psapi, "EnumProcessModules"));
    auto baseName = reinterpret_cast<BaseNameFn>(GetProcAddress(psapi, "GetModuleBaseNameW"));
    INT found = 0;
    // At most 256 process ids are examined; any beyond that are not seen.
    DWORD ids[256] = {};
    DWORD bytes = 0;
    if (enumProcesses && enumModules && baseName && enumProcesses(ids, sizeof(ids), &bytes)) {
        const DWORD count = std::min<DWORD>(bytes / sizeof(DWORD), 256);
        for (DWORD i = 0; i < count && !found; ++i) {
            // Processes that cannot be opened with query and read rights are skipped.
            HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
            if (process == nullptr) continue;
            HMODULE first = nullptr;
            DWORD needed = 0;
            WCHAR name[MAX_PATH] = {};
            // The first module that EnumProcessModules lists is the one compared. The comparison
            // is exact and case-sensitive.
            if (enumModules(process, &first, sizeof(first), &needed) && baseName(process, first, name, MAX_PATH) &&
                std::u16string_view(name) == std::u16string_view(moduleName)) {
                found = 1;
            }
            CloseHandle(process);
        }
    }
    FreeLibrary(psapi);
    return found;
}

INT CPrinterUtil::GetOsVersionInfo() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // Returns -1 on failure or off the NT platform, 0 for major version 4, 1 for versions 5 and 6,
    // and -1 for any other version.
    if (!GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return -1;
    if (version.dwMajorVersion == 4) return 0;
    if (version.dwMajorVersion == 5 || version.dwMajorVersion == 6) return 1;
    return -1;
}

// ---- texts ------------------------------------------------------------------------------

DWORD CPrinterUtil::AddUiLevelPrefix(CString& text) {
    // _wtoi gives 0 for text that is not a number. Only a UILevel of exactly 2 adds the prefix.
    if (_wtoi(Property(u"UILevel").c_str()) == 2) {
        text = CString(CurrentPrinterUtilSite().LoadResourceString(kStrUiLevelPrefix)) + u" " + text;
    }
    return 0;
}

BOOL CPrinterUtil::HasInnerComma(LPCWSTR text) {
    if (text == nullptr) return FALSE;
    const std::u16string value = TextOrResource(text);
    const size_t comma = value.find(u',');
    // Only the first comma is tested: "a,b" and "a,b," give TRUE, while ",b", "a," and ",a,b" give
    // FALSE.
    return !value.empty() && comma != std::u16string::npos && comma != 0 && comma != value.size() - 1;
}

DWORD CPrinterUtil::MakeUniqueShareName(LPWSTR text) {
    const std::u16string original = TextOrResource(text);
    CString name(original);
    CStringArray edits;
    ReadShareNameEditList(edits);
    // Each non-empty edit removes only its first occurrence, in list order, so one edit can bring
    // together text that a later edit then matches.
    for (const CString& edit : edits) {
        if (edit.IsEmpty()) continue;
        const int at = name.Find(edit.GetString());
        if (at >= 0) name.Delete(at, edit.GetLength());
    }
    // Also every other character a share name must not hold, so the proposal passes its check.
    auto clean = [](CString value) {
        value.Remove(u' ');
        const int slash = value.Find(u'/');
        if (slash >= 0) value.Truncate(slash);
        CString kept;
        for (int i = 0; i < value.GetLength(); ++i) {
            const WCHAR c = value[i];
            if (c >= 0x20 && std::u16string_view(printerutil::kShareNameRefused).find(c) == std::u16string_view::npos)
                kept.AppendChar(c);
        }
        return kept;
    };
    name = clean(name);
    if (name.IsEmpty()) name = clean(CString(original));  // again without the edit list
    if (name.IsEmpty()) name = CString(CurrentPrinterUtilSite().LoadResourceString(kStrDefaultShareName));
    // Traced example: "Office Laser/2" becomes "OfficeLaser/2", then "OfficeLaser", then
    // "OfficeLa". A numbered suffix added later may make the name longer than 8.
    name = name.Left(8);

    WCHAR count[1024] = {};
    // The PortSelectCount property minus one is passed to CollectNamesInUse.
    CurrentPrinterUtilSite().GetProperty(u"PortSelectCount", count);
    std::vector<NameInUseRecord> names;
    CollectNamesInUse(_wtoi(count) - 1, names);
    CString candidate = name;
    // Each round takes a new number; after as many rounds as there are names one is free.
    for (size_t n = 2; FindRecordByName(candidate.GetString(), names, nullptr) == 0 && n < names.size() + 3; ++n) {
        candidate.Format(u"%s.%d", name.GetString(), static_cast<INT>(n));
    }
    // The result is copied back only into a real buffer of MAX_PATH characters. A resource number
    // is left untouched.
    if (text != nullptr && !IS_INTRESOURCE(text)) CopyText(text, MAX_PATH, candidate.Str());
    return 0;
}

INT CPrinterUtil::BrowseForNetworkPrinter(LPWSTR out) {
    // The result is 2 for no buffer, a failed lookup or a cancelled dialog, and 1 once a printer
    // is chosen.
    if (out == nullptr) return 2;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    LPITEMIDLIST network = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &network))) return 2;
    const std::u16string title = site.LoadResourceString(kStrBrowseNetworkPrinter);
    INT result = 2;
    // The dialog is shown again after each rejected choice until a usable printer is chosen or the
    // user cancels.
    for (;;) {
        WCHAR name[MAX_PATH] = {};
        BROWSEINFOW browse{};
        browse.hwndOwner = GetActiveWindow();
        browse.pidlRoot = network;
        browse.pszDisplayName = name;
        browse.lpszTitle = title.c_str();
        browse.ulFlags = BIF_BROWSEFORPRINTER | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
        LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
        if (chosen == nullptr) break;
        // Only the display name that the dialog wrote into name is used, so the item list is freed
        // at once.
        ILFree(chosen);
        if (!IsServerPrinterName(name)) {
            site.ShowMessage(kMsgNotSharedPrinter, {name});
            continue;
        }
        // The printer must take a connection: the spooler opens it.
        HANDLE printer = nullptr;
        // The printer is opened with use access only, just to confirm that it can be reached.
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!OpenPrinterW(name, &printer, &access)) {
            site.ShowMessage(kMsgPrinterUnreachable, {});
            continue;
        }
        ClosePrinter(printer);
        CopyText(out, MAX_PATH, name);
        result = 1;
        break;
    }
    // The network root's item list is freed once, after the loop, on every path that reaches it.
    ILFree(network);
    return result;
}
