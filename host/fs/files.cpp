#include "host/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "host/base/clock.h"
#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/cli.h"
#include "host/machine/machine.h"
#include "host/registry/pending.h"
#include "host/system/reboot.h"

namespace fsys = std::filesystem;

namespace host::fs {
namespace {

SchemaRegistrar g_schema("fs", {R"sql(
CREATE TABLE fs_attributes(path TEXT PRIMARY KEY, attributes INTEGER NOT NULL);
CREATE TABLE fs_held(path TEXT PRIMARY KEY, since_ms INTEGER NOT NULL);
)sql"});

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr ULONGLONG kCluster = 4096;

// Data access as sharing sees it.
constexpr DWORD kRead = 1, kWrite = 2, kDelete = 4;

DWORD DataAccess(DWORD access) {
    DWORD a = 0;
    if (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE)) a |= kRead;
    if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) a |= kWrite;
    if (access & (GENERIC_ALL | DELETE)) a |= kDelete;
    return a;
}

// The key of a file in state.db and in the table of open files: its Linux path, upper-cased.
std::string Key(const fsys::path& linuxPath) { return U8(ToUpper(U16(linuxPath.lexically_normal().string()))); }

struct OpenRecord {
    DWORD access;  // kRead | kWrite | kDelete
    DWORD share;
};

std::mutex g_openLock;
std::multimap<std::string, const OpenRecord*> g_open;

bool Conflicts(const std::string& key, DWORD access, DWORD share) {
    if (!access) return false;  // opens without data access are not subject to sharing
    std::lock_guard<std::mutex> guard(g_openLock);
    auto [b, e] = g_open.equal_range(key);
    for (auto it = b; it != e; ++it) {
        const OpenRecord& o = *it->second;
        if (!o.access) continue;
        if ((access & kRead) && !(o.share & FILE_SHARE_READ)) return true;
        if ((access & kWrite) && !(o.share & FILE_SHARE_WRITE)) return true;
        if ((access & kDelete) && !(o.share & FILE_SHARE_DELETE)) return true;
        if ((o.access & kRead) && !(share & FILE_SHARE_READ)) return true;
        if ((o.access & kWrite) && !(share & FILE_SHARE_WRITE)) return true;
        if ((o.access & kDelete) && !(share & FILE_SHARE_DELETE)) return true;
    }
    return false;
}

void SetWriteTimeNow(int fd) {
    FILETIME now;
    ULONGLONG ft = clock::NowFileTime();
    now.dwLowDateTime = static_cast<DWORD>(ft);
    now.dwHighDateTime = static_cast<DWORD>(ft >> 32);
    std::int64_t ns = UnixNsFromFileTime(now);
    timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = ns / 1000000000;
    ts[1].tv_nsec = ns % 1000000000;
    futimens(fd, ts);
}

class FileObject : public KernelObject {
public:
    FileObject(int fd, fsys::path path, DWORD access, DWORD share, bool deleteOnClose)
        : KernelObject(ObjectKind::File), fd_(fd), path_(std::move(path)), key_(Key(path_)),
          deleteOnClose_(deleteOnClose) {
        record_.access = DataAccess(access);
        record_.share = share;
        rawAccess_ = access;
        std::lock_guard<std::mutex> guard(g_openLock);
        g_open.emplace(key_, &record_);
    }
    ~FileObject() override {
        {
            std::lock_guard<std::mutex> guard(g_openLock);
            auto [b, e] = g_open.equal_range(key_);
            for (auto it = b; it != e; ++it)
                if (it->second == &record_) {
                    g_open.erase(it);
                    break;
                }
        }
        if (dirty_) SetWriteTimeNow(fd_);
        close(fd_);
        if (deleteOnClose_) {
            std::error_code ec;
            fsys::remove(path_, ec);
        }
    }
    int fd_;
    fsys::path path_;
    std::string key_;
    OpenRecord record_{};
    DWORD rawAccess_ = 0;
    bool dirty_ = false;
    bool deleteOnClose_;
};

std::shared_ptr<FileObject> FileOf(HANDLE h) {
    auto f = LookupHandleAs<FileObject>(h, ObjectKind::File);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

std::optional<DWORD> StoredAttributes(const fsys::path& p) {
    auto row = Machine::Current().State().QueryOne("SELECT attributes FROM fs_attributes WHERE path = ?", Key(p));
    if (!row) return std::nullopt;
    return static_cast<DWORD>((*row)[0].Int());
}

void StoreAttributes(const fsys::path& p, std::optional<DWORD> attributes) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    if (attributes)
        db.Run("INSERT OR REPLACE INTO fs_attributes(path, attributes) VALUES(?, ?)", Key(p),
               static_cast<std::int64_t>(*attributes));
    else
        db.Run("DELETE FROM fs_attributes WHERE path = ?", Key(p));
    tx.Commit();
}

bool IsReadOnlyFile(const fsys::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

void SetReadOnlyBit(const fsys::path& p, bool readOnly) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    chmod(p.c_str(), mode);
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Checks that an existing file may be replaced or written: 5 read-only, 32 held or loaded.
bool CheckWritable(const fsys::path& p, DWORD share) {
    if (IsReadOnlyFile(p)) return Fail(ERROR_ACCESS_DENIED);
    if (IsHeldByOther(p) || IsModuleFileLoaded(p)) return Fail(ERROR_SHARING_VIOLATION);
    if (Conflicts(Key(p), kWrite, share)) return Fail(ERROR_SHARING_VIOLATION);
    return true;
}

std::int64_t MtimeNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
std::int64_t AtimeNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
}

// machine.ini [Disk] FillsAfterBytes: the bytes that copies may still add
// before the drive is full. Each copy takes its size from it; one that does not
// fit leaves 0. [Disk] FillsAtFile: the drive is full from the copy to a file of
// that name on (FillsAfterBytes becomes 0). Absent: copies are limited by
// FreeBytes only.
bool TakeCopyBytes(ULONGLONG size, const fsys::path& to) {
    Machine& machine = Machine::Current();
    const std::string fillsAt = machine.Ini().Get("Disk", "FillsAtFile");
    if (!fillsAt.empty() && EqualNoCase(U16(to.filename().string()), U16(fillsAt))) {
        machine.Ini().Set("Disk", "FillsAtFile", "");
        machine.Ini().Set("Disk", "FillsAfterBytes", "0");
        machine.SaveIni();
        return false;
    }
    if (!machine.Ini().Has("Disk", "FillsAfterBytes")) return true;
    const long long left = std::max(0LL, machine.Ini().GetInt("Disk", "FillsAfterBytes", 0));
    const bool fits = size <= static_cast<ULONGLONG>(left);
    machine.Ini().Set("Disk", "FillsAfterBytes", std::to_string(fits ? left - static_cast<long long>(size) : 0));
    machine.SaveIni();
    return fits;
}

bool CopyData(const fsys::path& from, const fsys::path& to) {
    std::error_code ec;
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return Fail(MissingError(from));
    if (static_cast<ULONGLONG>(st.st_size) > FreeBytes()) return Fail(ERROR_DISK_FULL);
    if (!TakeCopyBytes(static_cast<ULONGLONG>(st.st_size), to)) return Fail(ERROR_DISK_FULL);
    if (fsys::exists(to, ec)) SetReadOnlyBit(to, false);
    if (!fsys::copy_file(from, to, fsys::copy_options::overwrite_existing, ec)) return Fail(ERROR_ACCESS_DENIED);
    timespec ts[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), ts, 0);
    chmod(to.c_str(), st.st_mode & 07777);
    StoreAttributes(to, StoredAttributes(from));
    return true;
}

}  // namespace

FILETIME FileTimeFromUnixNs(std::int64_t ns) {
    ULONGLONG ft = static_cast<ULONGLONG>(ns / 100 + 116444736000000000LL);
    return FILETIME{static_cast<DWORD>(ft), static_cast<DWORD>(ft >> 32)};
}

std::int64_t UnixNsFromFileTime(const FILETIME& ft) {
    std::int64_t v = static_cast<std::int64_t>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (v - 116444736000000000LL) * 100;
}

fsys::path Resolve(LPCWSTR windowsPath, DWORD* error) {
    // No name at all names no path (the file functions answer 3, not 123).
    if (!windowsPath || windowsPath[0] == 0) {
        if (error) *error = ERROR_PATH_NOT_FOUND;
        return {};
    }
    // Characters no file name may hold; "\\?\" only starts a path.
    std::u16string_view name(windowsPath);
    if (name.size() >= 4 && name.substr(0, 2) == u"\\\\" && name[2] == u'?' && (name[3] == u'\\' || name[3] == u'/'))
        name.remove_prefix(4);
    for (char16_t c : name) {
        if (c < 0x20 || c == u'"' || c == u'*' || c == u'<' || c == u'>' || c == u'?' || c == u'|') {
            if (error) *error = ERROR_INVALID_NAME;
            return {};
        }
    }
    DWORD e = ERROR_PATH_NOT_FOUND;
    fsys::path p = ToLinux(windowsPath, &e);
    if (p.empty() && error) *error = e;
    return p;
}

DWORD MissingError(const fsys::path& p) {
    std::error_code ec;
    return fsys::is_directory(p.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD AttributesOf(const fsys::path& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    auto stored = StoredAttributes(p);
    DWORD a;
    if (S_ISDIR(st.st_mode)) {
        a = FILE_ATTRIBUTE_DIRECTORY | (stored ? (*stored & (kKeptAttributes | FILE_ATTRIBUTE_READONLY)) : 0);
    } else {
        a = stored ? (*stored & kKeptAttributes) : FILE_ATTRIBUTE_ARCHIVE;
        if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    }
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

bool IsHeldByOther(const fsys::path& p) {
    return Machine::Current().State().QueryOne("SELECT 1 FROM fs_held WHERE path = ?", Key(p)).has_value();
}

bool SharingRefuses(const fsys::path& p, DWORD desiredAccess, DWORD shareMode) {
    return IsHeldByOther(p) || Conflicts(Key(p), DataAccess(desiredAccess), shareMode);
}

void HoldFile(const fsys::path& p, bool held) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    if (held)
        db.Run("INSERT OR REPLACE INTO fs_held(path, since_ms) VALUES(?, ?)", Key(p), clock::RealNowMs());
    else
        db.Run("DELETE FROM fs_held WHERE path = ?", Key(p));
    tx.Commit();
}

ULONGLONG FreeBytes() {
    long long v = Machine::Current().Ini().GetInt("Disk", "FreeBytes", 107374182400LL);
    return v < 0 ? 0 : static_cast<ULONGLONG>(v);
}

}  // namespace host::fs

using namespace host;
using namespace host::fs;

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::error_code ec;
    auto status = fsys::status(p, ec);
    if (fsys::is_directory(status)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool exists = fsys::exists(status);
    if (!exists && !fsys::is_directory(p.parent_path(), ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD access = DataAccess(desiredAccess);
    const bool truncate = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    if (exists) {
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        if (((access & (kWrite | kDelete)) || truncate) && IsReadOnlyFile(p)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if ((access && IsHeldByOther(p)) || (((access & kWrite) || truncate) && IsModuleFileLoaded(p)) ||
            Conflicts(Key(p), access, shareMode)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL) | (truncate ? O_TRUNC : 0);
    int fd = open(p.c_str(), flags | O_RDWR, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS) && !(access & kWrite) && !truncate)
        fd = open(p.c_str(), flags | O_RDONLY, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errno == EEXIST ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        DWORD attributes = flagsAndAttributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY);
        StoreAttributes(p, (attributes & kKeptAttributes) ? std::optional<DWORD>(attributes & kKeptAttributes)
                                                          : std::nullopt);
        if (attributes & FILE_ATTRIBUTE_READONLY) SetReadOnlyBit(p, true);
    }
    auto file = std::make_shared<FileObject>(fd, p, desiredAccess, shareMode,
                                             (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0);
    file->dirty_ = !exists || truncate;
    HANDLE h = AddHandle(file);
    SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD bytesRead, LPOVERLAPPED) {
    if (bytesRead) *bytesRead = 0;
    auto f = FileOf(h);
    if (!f) return FALSE;
    if (!(f->record_.access & kRead)) return Fail(ERROR_ACCESS_DENIED);
    DWORD total = 0;
    while (total < toRead) {
        ssize_t n = read(f->fd_, static_cast<char*>(buffer) + total, toRead - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(ERROR_READ_FAULT);
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = total;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
    if (written) *written = 0;
    auto f = FileOf(h);
    if (!f) return FALSE;
    if (!(f->record_.access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
    struct stat st;
    fstat(f->fd_, &st);
    if (!(f->rawAccess_ & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) lseek(f->fd_, 0, SEEK_END);
    off_t pos = lseek(f->fd_, 0, SEEK_CUR);
    off_t end = pos + static_cast<off_t>(toWrite);
    if (end > st.st_size && static_cast<ULONGLONG>(end - st.st_size) > FreeBytes()) return Fail(ERROR_DISK_FULL);
    DWORD total = 0;
    while (total < toWrite) {
        ssize_t n = write(f->fd_, static_cast<const char*>(buffer) + total, toWrite - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(ERROR_WRITE_FAULT);
        total += static_cast<DWORD>(n);
    }
    f->dirty_ = true;
    if (written) *written = total;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method) {
    auto f = FileOf(h);
    if (!f) return FALSE;
    if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
    off_t base = 0;
    if (method == FILE_CURRENT) base = lseek(f->fd_, 0, SEEK_CUR);
    if (method == FILE_END) {
        struct stat st;
        fstat(f->fd_, &st);
        base = st.st_size;
    }
    LONGLONG target = base + distance.QuadPart;
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
    lseek(f->fd_, static_cast<off_t>(target), SEEK_SET);
    if (newPointer) newPointer->QuadPart = target;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
    LARGE_INTEGER d, out;
    d.QuadPart = distanceHigh ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                      static_cast<DWORD>(distance))
                              : distance;
    if (!SetFilePointerEx(h, d, &out, method)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) *distanceHigh = out.u.HighPart;
    return out.u.LowPart;
}

BOOL SetEndOfFile(HANDLE h) {
    auto f = FileOf(h);
    if (!f) return FALSE;
    if (!(f->record_.access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
    struct stat st;
    fstat(f->fd_, &st);
    off_t pos = lseek(f->fd_, 0, SEEK_CUR);
    if (pos > st.st_size && static_cast<ULONGLONG>(pos - st.st_size) > FreeBytes()) return Fail(ERROR_DISK_FULL);
    if (ftruncate(f->fd_, pos) != 0) return Fail(ERROR_ACCESS_DENIED);
    f->dirty_ = true;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
    auto f = FileOf(h);
    if (!f) return FALSE;
    struct stat st;
    fstat(f->fd_, &st);
    size->QuadPart = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
    if (high) *high = static_cast<DWORD>(size.u.HighPart);
    return size.u.LowPart;
}

BOOL FlushFileBuffers(HANDLE h) {
    auto f = FileOf(h);
    if (!f) return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME write) {
    auto f = FileOf(h);
    if (!f) return FALSE;
    struct stat st;
    fstat(f->fd_, &st);
    if (creation) *creation = FileTimeFromUnixNs(MtimeNs(st));
    if (access) *access = FileTimeFromUnixNs(AtimeNs(st));
    if (write) *write = FileTimeFromUnixNs(MtimeNs(st));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* access, const FILETIME* write) {
    auto f = FileOf(h);
    if (!f) return FALSE;
    timespec ts[2];
    auto set = [](timespec& t, const FILETIME* ft) {
        if (!ft) {
            t.tv_sec = 0;
            t.tv_nsec = UTIME_OMIT;
            return;
        }
        std::int64_t ns = UnixNsFromFileTime(*ft);
        t.tv_sec = ns / 1000000000;
        t.tv_nsec = ns % 1000000000;
        if (t.tv_nsec < 0) {
            t.tv_nsec += 1000000000;
            --t.tv_sec;
        }
    };
    set(ts[0], access);
    set(ts[1], write);
    if (futimens(f->fd_, ts) != 0) return Fail(ERROR_ACCESS_DENIED);
    if (write) f->dirty_ = false;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileType(HANDLE h) {
    if (!FileOf(h)) return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    return FILE_TYPE_DISK;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
    DWORD err = 0;
    fsys::path src = Resolve(existing, &err);
    if (src.empty()) return Fail(err);
    fsys::path dst = Resolve(newName, &err);
    if (dst.empty()) return Fail(err);
    std::error_code ec;
    auto st = fsys::status(src, ec);
    if (!fsys::exists(st)) return Fail(MissingError(src));
    if (fsys::is_directory(st)) return Fail(ERROR_ACCESS_DENIED);
    if (IsHeldByOther(src) || Conflicts(Key(src), kRead, FILE_SHARE_READ | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    auto dstStatus = fsys::status(dst, ec);
    if (fsys::exists(dstStatus)) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (fsys::is_directory(dstStatus)) return Fail(ERROR_ACCESS_DENIED);
        if (fsys::equivalent(src, dst, ec)) return Fail(ERROR_SHARING_VIOLATION);
        if (!CheckWritable(dst, 0)) return FALSE;
    } else if (!fsys::is_directory(dst.parent_path(), ec)) {
        return Fail(ERROR_PATH_NOT_FOUND);
    }
    if (!CopyData(src, dst)) return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    DWORD err = 0;
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        std::u16string from, to;
        if (!existing || !FullPath(existing, from, &err)) return Fail(existing ? err : ERROR_INVALID_PARAMETER);
        if (newName && *newName && !FullPath(newName, to, &err)) return Fail(err);
        return AddPendingFileRename(from, to) ? TRUE : FALSE;
    }
    if (!newName) return Fail(ERROR_INVALID_PARAMETER);
    fsys::path src = Resolve(existing, &err);
    if (src.empty()) return Fail(err);
    fsys::path dst = Resolve(newName, &err);
    if (dst.empty()) return Fail(err);
    std::error_code ec;
    if (!fsys::exists(fsys::symlink_status(src, ec))) return Fail(MissingError(src));
    if (IsHeldByOther(src) || Conflicts(Key(src), kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    const bool sameFile = fsys::exists(dst, ec) && fsys::equivalent(src, dst, ec);
    if (fsys::exists(dst, ec) && !sameFile) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (fsys::is_directory(dst, ec) || fsys::is_directory(src, ec)) return Fail(ERROR_ACCESS_DENIED);
        if (IsReadOnlyFile(dst) || IsModuleFileLoaded(dst)) return Fail(ERROR_ACCESS_DENIED);
        if (IsHeldByOther(dst) || Conflicts(Key(dst), kDelete, 0)) return Fail(ERROR_SHARING_VIOLATION);
    } else if (!sameFile && !fsys::is_directory(dst.parent_path(), ec)) {
        return Fail(ERROR_PATH_NOT_FOUND);
    }
    auto attributes = StoredAttributes(src);
    if (sameFile) {
        // A rename that changes only the case: the new name as given.
        std::u16string full;
        FullPath(newName, full);
        dst = dst.parent_path() / U8(full.substr(full.rfind(u'\\') + 1));
    }
    if (rename(src.c_str(), dst.c_str()) != 0) {
        if (errno != EXDEV) return Fail(ERROR_ACCESS_DENIED);
        if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
        if (fsys::is_directory(src, ec)) return Fail(ERROR_ACCESS_DENIED);
        if (!CopyData(src, dst)) return FALSE;
        fsys::remove(src, ec);
    }
    StoreAttributes(src, std::nullopt);
    StoreAttributes(dst, attributes);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) { return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED); }

BOOL DeleteFileW(LPCWSTR fileName) {
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) return Fail(err);
    std::error_code ec;
    auto st = fsys::status(p, ec);
    if (!fsys::exists(st)) return Fail(MissingError(p));
    if (fsys::is_directory(st)) return Fail(ERROR_ACCESS_DENIED);
    if (IsReadOnlyFile(p) || IsModuleFileLoaded(p)) return Fail(ERROR_ACCESS_DENIED);
    if (IsHeldByOther(p) || Conflicts(Key(p), kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(p.c_str()) != 0) return Fail(ERROR_ACCESS_DENIED);
    StoreAttributes(p, std::nullopt);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) {
        SetLastError(err);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD a = AttributesOf(p);
    SetLastError(a == INVALID_FILE_ATTRIBUTES ? MissingError(p) : ERROR_SUCCESS);
    return a;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
    DWORD a = GetFileAttributesW(fileName);
    if (a == INVALID_FILE_ATTRIBUTES) return FALSE;
    struct stat st;
    stat(Resolve(fileName, nullptr).c_str(), &st);
    auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    out->dwFileAttributes = a;
    out->ftCreationTime = FileTimeFromUnixNs(MtimeNs(st));
    out->ftLastAccessTime = FileTimeFromUnixNs(AtimeNs(st));
    out->ftLastWriteTime = FileTimeFromUnixNs(MtimeNs(st));
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) return Fail(err);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return Fail(MissingError(p));
    if (S_ISDIR(st.st_mode)) {
        StoreAttributes(p, attributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY));
    } else {
        StoreAttributes(p, attributes & kKeptAttributes);
        SetReadOnlyBit(p, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    DWORD err = 0;
    fsys::path p = Resolve(pathName, &err);
    if (p.empty()) return Fail(err);
    std::error_code ec;
    if (fsys::exists(p, ec)) return Fail(ERROR_ALREADY_EXISTS);
    if (!fsys::is_directory(p.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    if (FreeBytes() < kCluster) return Fail(ERROR_DISK_FULL);
    if (mkdir(p.c_str(), 0777) != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    StoreAttributes(p, std::nullopt);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    DWORD err = 0;
    fsys::path p = Resolve(pathName, &err);
    if (p.empty()) return Fail(err);
    std::error_code ec;
    auto st = fsys::status(p, ec);
    if (!fsys::exists(st)) return Fail(MissingError(p));
    if (!fsys::is_directory(st)) return Fail(ERROR_DIRECTORY);
    if (!fsys::is_empty(p, ec)) return Fail(ERROR_DIR_NOT_EMPTY);
    if (AttributesOf(p) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
    if (rmdir(p.c_str()) != 0) return Fail(ERROR_ACCESS_DENIED);
    StoreAttributes(p, std::nullopt);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER available, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
    DWORD err = 0;
    fsys::path p = Resolve(directory ? directory : u".", &err);
    if (p.empty()) return Fail(err);
    std::error_code ec;
    if (!fsys::is_directory(p, ec)) return Fail(MissingError(p) == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND
                                                                                          : ERROR_PATH_NOT_FOUND);
    ULONGLONG free = FreeBytes();
    long long configured = Machine::Current().Ini().GetInt("Disk", "TotalBytes", 274877906944LL);
    ULONGLONG size = std::max<ULONGLONG>(free, configured < 0 ? 0 : static_cast<ULONGLONG>(configured));
    if (available) available->QuadPart = free;
    if (total) total->QuadPart = size;
    if (totalFree) totalFree->QuadPart = free;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
    ULARGE_INTEGER free, total;
    if (!GetDiskFreeSpaceExW(root, &free, &total, nullptr)) return FALSE;
    auto clusters = [](ULONGLONG bytes) { return static_cast<DWORD>(std::min<ULONGLONG>(bytes / 4096, 0xFFFFFFFFu)); };
    if (sectorsPerCluster) *sectorsPerCluster = 8;
    if (bytesPerSector) *bytesPerSector = 512;
    if (freeClusters) *freeClusters = clusters(free.QuadPart);
    if (totalClusters) *totalClusters = clusters(total.QuadPart);
    return TRUE;
}

// ---- machine verbs ------------------------------------------------------------

namespace {

int VerbLock(const std::vector<std::string>& args, bool held) {
    if (args.size() != 1) return cli::Usage(held ? "lock" : "unlock");
    DWORD err = 0;
    fsys::path p = ToLinux(U16(args[0]), &err);
    if (p.empty()) {
        std::cerr << "machine: cannot resolve " << args[0] << "\n";
        return 1;
    }
    HoldFile(p, held);
    return 0;
}

int VerbCat(const std::vector<std::string>& args) {
    if (args.size() != 1) return cli::Usage("cat");
    HANDLE h = CreateFileW(U16(args[0]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::cerr << "machine cat: " << args[0] << ": " << ErrorText(GetLastError()) << "\n";
        return 1;
    }
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) std::cout.write(buf, n);
    CloseHandle(h);
    return 0;
}

// disk fills-after BYTES: the drives fill up once copies have added BYTES more.
// disk fills-at NAME: the drives are full from the copy to a file NAME on.
int VerbDisk(const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[0] != "fills-after" && args[0] != "fills-at")) return cli::Usage("disk");
    Machine& machine = Machine::Current();
    if (args[0] == "fills-at") {
        if (args[1].empty() || args[1].find_first_of("\\/") != std::string::npos)
            throw cli::BadArgument("NAME '" + args[1] + "' is not a file name");
        machine.Ini().Set("Disk", "FillsAtFile", args[1]);
    } else {
        machine.Ini().Set("Disk", "FillsAfterBytes", std::to_string(cli::Unsigned(args[1], "BYTES", INT64_MAX)));
    }
    machine.SaveIni();
    return 0;
}

// A restart ends the programs that held files open.
void ReleaseHeldFiles() { Machine::Current().State().Run("DELETE FROM fs_held"); }
RebootRegistrar g_heldReboot(150, "files held by other programs", ReleaseHeldFiles);

cli::VerbRegistrar g_disk("disk",
                          "disk fills-after BYTES | fills-at NAME   the drives fill up once copies have added BYTES "
                          "more, or from the copy to a file NAME on",
                          VerbDisk);
cli::VerbRegistrar g_lock("lock",
                          "lock PATH          hold a file open without sharing, as another process would "
                          "(until unlock or a reboot)",
                          [](const std::vector<std::string>& a) { return VerbLock(a, true); });
cli::VerbRegistrar g_unlock("unlock", "unlock PATH        release a file held with lock",
                            [](const std::vector<std::string>& a) { return VerbLock(a, false); });
cli::VerbRegistrar g_cat("cat", "cat PATH           print a file of the machine", VerbCat);

}  // namespace
