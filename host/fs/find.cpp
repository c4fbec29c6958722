/*
 * Implements the Win32 find calls over Linux folders. FindFirstFileExW maps the pattern's folder
 * to a Linux path and reads every entry at once. It keeps the names that pass a case-folded
 * Windows wildcard match, sorts them by upper-cased name, and stores a stat snapshot of each as a
 * WIN32_FIND_DATAW record in a FindObject behind a new handle. FindNextFileW only hands out the
 * stored records in order, so changes to the folder after the first call are not seen. FindClose
 * releases the handle, and the "ls" verb drives all three calls.
 */
#include "host/fs/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/file_system.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "host/machine/cli.h"

namespace fsys = std::filesystem;

namespace host::fs {
namespace {

// Callers upper-case both sides, so literal units compare exactly and "?" takes any one unit.
// After a miss past a "*", the star absorbs one more name unit and the match retries. For example,
// "A*C" against "ABBC" sets the star at 1 with mark 1, fails on both B's (mark 2, then 3), then
// matches C.
bool Match(std::u16string_view p, std::u16string_view n) {
    // Iterative glob with backtracking to the last "*".
    size_t pi = 0, ni = 0, star = std::u16string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u16string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*') ++pi;
    // Once the name is used up, only trailing stars may remain in the pattern, so "A*" matches "A"
    // but "A?" does not.
    return pi == p.size();
}

// Holds the complete, already sorted result of one search; FindFirstFileExW returns entries[0],
// and `next` indexes the record FindNextFileW returns next.
class FindObject : public KernelObject {
public:
    FindObject() : KernelObject(ObjectKind::Find) {}
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// `folder` is the listing's open folder (-1: none), in which `linuxPath` is
// looked at by its name alone rather than walked again from the root.
WIN32_FIND_DATAW Entry(const fsys::path& linuxPath, std::u16string_view name, int folder = -1) {
    WIN32_FIND_DATAW d{};
    struct stat st {};
    // Flags 0 make both calls follow links. When the stat fails, `st` stays zeroed, so times and
    // size come out as zero.
    const bool found = folder >= 0 ? fstatat(folder, linuxPath.filename().c_str(), &st, 0) == 0
                                   : stat(linuxPath.c_str(), &st) == 0;
    d.dwFileAttributes = found ? AttributesOf(linuxPath, st) : INVALID_FILE_ATTRIBUTES;
    std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::int64_t atime = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
    // The creation time is filled from the write time.
    d.ftCreationTime = d.ftLastWriteTime = FileTimeFromUnixNs(mtime);
    d.ftLastAccessTime = FileTimeFromUnixNs(atime);
    // Folders always report size 0. Other sizes are split into two 32-bit halves, so 5 GiB
    // (0x140000000) gives high 1 and low 0x40000000.
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size);
    // The name is cut to MAX_PATH - 1 units so the terminator always fits.
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.begin(), n, d.cFileName);
    d.cFileName[n] = 0;
    return d;
}

}  // namespace

namespace {
// `p` and `n` upper-cased.
bool MatchesFolded(std::u16string_view p, std::u16string_view n) {
    // "*" and "*.*" accept every name, including names without a dot.
    if (p == u"*" || p == u"*.*") return true;
    if (Match(p, n)) return true;
    // "name.*" and "name." also match "name" (no extension).
    if (n.find(u'.') == std::u16string::npos) {
        // For example, "README.*" against "README" retries as "README" against "README" and
        // matches.
        if (p.size() >= 2 && p.substr(p.size() - 2) == u".*") return Match(p.substr(0, p.size() - 2), n);
        if (!p.empty() && p.back() == u'.') return Match(p.substr(0, p.size() - 1), n);
    }
    return false;
}
// For a pattern "*" + characters of ASCII without wildcards, not ending in a
// dot ("*.INF", upper-cased): that ending; else empty.
std::string AsciiEnding(std::u16string_view folded) {
    // "*.INF" gives ".INF"; a bare "*" gives nothing, so no prefilter applies.
    if (folded.size() < 2 || folded[0] != u'*' || folded.back() == u'.') return {};
    std::string ending;
    for (char16_t c : folded.substr(1)) {
        if (c >= 0x80 || c == u'*' || c == u'?') return {};
        ending += static_cast<char>(c);
    }
    return ending;
}

// False when the name (UTF-8) cannot match a pattern of that ending: its last
// characters are ASCII and differ from it. A name that ends in other
// characters may still match (some fold to ASCII): the full match decides.
bool MayEndWith(std::string_view name, const std::string& ending) {
    if (name.size() < ending.size()) return false;  // each ending character is one byte of the name or more
    const std::string_view tail = name.substr(name.size() - ending.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(tail[i]);
        // A non-ASCII byte cannot be judged byte by byte, so the decision is left to the full
        // match.
        if (c >= 0x80) return true;
        // Only ASCII lowercase is folded here, so "driver.inf" passes for ".INF".
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != static_cast<unsigned char>(ending[i])) return false;
    }
    return true;
}

}  // namespace

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
    return MatchesFolded(ToUpper(pattern), ToUpper(name));
}

}  // namespace host::fs

using namespace host;
using namespace host::fs;

// The last two arguments are ignored, and the info level is only range-checked; both levels fill
// the same record.
HANDLE FindFirstFileExW(LPCWSTR fileName, FINDEX_INFO_LEVELS level, LPVOID findData, FINDEX_SEARCH_OPS op, LPVOID,
                        DWORD) {
    auto fail = [](DWORD e) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    };
    if (!fileName || !findData || level >= FindExInfoMaxInfoLevel) return fail(ERROR_INVALID_PARAMETER);
    std::u16string full;
    DWORD err = 0;
    if (!FullPath(fileName, full, &err)) return fail(err);
    // A path ending in a backslash names no pattern.
    if (full.back() == u'\\') return fail(ERROR_FILE_NOT_FOUND);
    size_t cut = full.rfind(u'\\');
    // For example, "C:\DIR\*.TXT" splits into the folder "C:\DIR\" and the pattern "*.TXT".
    std::u16string folder = full.substr(0, cut + 1), pattern = full.substr(cut + 1);
    fsys::path dir = ToLinux(folder, &err);
    std::error_code ec;
    // The error code ToLinux sets is not used; a missing folder, or one that is not a folder,
    // gives ERROR_PATH_NOT_FOUND.
    if (dir.empty() || !fsys::is_directory(dir, ec)) return fail(ERROR_PATH_NOT_FOUND);

    auto find = std::make_shared<FindObject>();
    const std::u16string folded = ToUpper(pattern);
    const std::string ending = AsciiEnding(folded);
    // Pairs sort by the upper-cased name first, so the listing order ignores case and the original
    // spelling breaks ties.
    std::vector<std::pair<std::u16string, std::u16string>> names;  // upper-cased, as stored
    DIR* listing = opendir(dir.c_str());
    if (listing) {
        while (const dirent* e = readdir(listing)) {
            const std::string_view entry(e->d_name);
            if (entry == "." || entry == "..") continue;
            // A file of the host's own on its way to its name is no file of
            // the folder yet; what an ended process left goes.
            if (IsHostTemporary(entry)) {
                RemoveHostLeftover(dir, entry);
                continue;
            }
            // Names whose ASCII ending rules out the pattern are skipped before any UTF-16
            // conversion.
            if (!ending.empty() && !MayEndWith(entry, ending)) continue;
            std::u16string name = U16(entry);
            std::u16string upper = ToUpper(name);
            if (!MatchesFolded(folded, upper)) continue;
            // The folder test follows links.
            if (op == FindExSearchLimitToDirectories && !fsys::is_directory(dir / entry, ec)) continue;
            names.emplace_back(std::move(upper), std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    // "." and ".." are offered only below a root: for "C:\*" the folder is as long as its root, so
    // both are skipped. Both are placed ahead of the sorted names.
    if (folder.size() > PathRoot(full).size()) {
        for (const char16_t* dot : {u".", u".."})
            if (MatchesPattern(pattern, dot))
                find->entries.push_back(Entry(dot[1] ? dir.parent_path() : dir, dot));
    }
    // The open listing's descriptor lets each stat go by name inside the folder; it is closed only
    // after all records are built.
    const int opened = listing ? dirfd(listing) : -1;
    for (const auto& [upper, name] : names) find->entries.push_back(Entry(dir / U8(name), name, opened));
    if (listing) closedir(listing);
    if (find->entries.empty()) return fail(ERROR_FILE_NOT_FOUND);
    *static_cast<WIN32_FIND_DATAW*>(findData) = find->entries[0];
    // Entry 0 has already been copied out, so the cursor starts at 1.
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(find);
}

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
    return FindFirstFileExW(fileName, FindExInfoStandard, findData, FindExSearchNameMatch, nullptr, 0);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW findData) {
    // A handle of any other kind fails the same as an unknown one.
    auto find = LookupHandleAs<FindObject>(handle, ObjectKind::Find);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Every call after the last record keeps returning ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = find->entries[find->next++];
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // The kind is checked before removal, so handles of other kinds are never closed here.
    if (!LookupHandleAs<FindObject>(handle, ObjectKind::Find) || !RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// `machine ls PATTERN`: the entries FindFirstFileW gives, with attributes and sizes.
int VerbLs(const std::vector<std::string>& args) {
    if (args.size() != 1) return cli::Usage("ls");
    std::u16string pattern = U16(args[0]);
    DWORD a = GetFileAttributesW(pattern.c_str());
    // An existing folder gets "\*" appended so its contents are listed rather than the folder
    // itself.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) pattern += u"\\*";
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
        std::cerr << "machine ls: " << args[0] << ": " << ErrorText(GetLastError()) << "\n";
        return 1;
    }
    do {
        ULONGLONG size = (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
        char attrs[8];
        // Five flag characters plus the terminator fit in the 8 bytes.
        snprintf(attrs, sizeof attrs, "%c%c%c%c%c", (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 'd' : '-',
                 (d.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 'r' : '-',
                 (d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ? 'h' : '-',
                 (d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) ? 's' : '-',
                 (d.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) ? 'a' : '-');
        std::cout << attrs << " " << size << "\t" << U8(d.cFileName) << "\n";
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return 0;
}

cli::VerbRegistrar g_ls("ls", "ls PATH            list a folder of the machine (or the files a pattern matches)", VerbLs);

}  // namespace
