#include "host/fs/files.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/base/clock.h"
#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/file_system.h"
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

// The key of a file in state.db and in the table of open files: its Linux
// path, normalised and upper-cased. Paths are mostly plain ASCII and already
// normal (resolved paths are), which needs no conversion.
std::string Key(const fsys::path& linuxPath) {
    const std::string& text = linuxPath.native();
    const bool normal = text.find("//") == std::string::npos && text.find("/./") == std::string::npos &&
                        text.find("/../") == std::string::npos && !text.ends_with("/.") && !text.ends_with("/..") &&
                        !text.starts_with("./") && !text.starts_with("../") && text != "." && text != "..";
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!normal || !ascii) return U8(ToUpper(U16(linuxPath.lexically_normal().string())));
    std::string key = text;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return key;
}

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

// Sharing between processes, on this computer or another one that reaches
// the file through a share: each open with data access holds shared locks of
// its open file description (released by the kernel with its last
// descriptor, at a kill too) on single bytes far past any file's end, one for
// each kind of access it has and one for each kind it does not share. An open
// takes its own bytes first and then looks for the others' (so of two opens at
// one moment, the later to look sees the earlier); Linux tells a file by its
// inode, whatever the path it was reached by. The bytes are taken twice: in
// the range of the open's computer (its machine folder) and in the range of
// the network. An open through a drive looks in its computer's range, one
// through a share in both: a file of two machine folders that is one inode
// only because a folder was linked from the other (a medium placed as links)
// stands for two copies, one on each computer. An open through a share of a
// computer's drive (a share whose folder lies in that computer's machine
// folder) also takes its bytes in that computer's range, so that the
// computer's own opens meet it, as a server's do the opens of its shares.
constexpr off_t kShareBytes = off_t{1} << 62;
constexpr off_t kShareRangeSize = 8;
constexpr DWORD kShareKinds[3][2] = {{kRead, FILE_SHARE_READ}, {kWrite, FILE_SHARE_WRITE}, {kDelete, FILE_SHARE_DELETE}};

// The first byte of the range of the computer of a machine folder, told by
// the folder itself (its device and inode), whatever the path it is named by;
// 0 when it cannot be looked at.
off_t ShareBytesOf(const fsys::path& machineFolder) {
    struct stat st;
    if (stat(machineFolder.c_str(), &st) != 0) return 0;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const std::uint64_t part : {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (part >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return kShareBytes + kShareRangeSize * static_cast<off_t>(1 + (hash >> 24));
}

// The first byte of this computer's range (the network's is kShareBytes).
off_t ComputerShareBytes() {
    const off_t bytes = ShareBytesOf(Machine::Current().Folder());
    return bytes != 0 ? bytes : kShareBytes + kShareRangeSize;  // a machine folder gone: one range for it
}

// The range of the computer whose machine folder holds a file reached through
// a share (a share of that computer's drive), when it is another computer's;
// 0 for a share of a file server or of this computer.
off_t OwnersShareBytes(const fsys::path& file) {
    std::error_code ec;
    for (fsys::path folder = file.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
        if (!fsys::exists(folder / "machine.ini", ec) || !fsys::exists(folder / "state.db", ec)) continue;
        const off_t owner = ShareBytesOf(folder);
        return owner == ComputerShareBytes() ? 0 : owner;
    }
    return 0;
}

bool LockShareBytes(int fd, off_t at, off_t length, short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether an open file description other than `fd`'s holds the byte.
bool ShareByteTaken(int fd, off_t at) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Whether opens of other file descriptions refuse `access` with `share`.
bool OthersRefuse(int fd, DWORD access, DWORD share, bool throughShare) {
    const off_t computer = ComputerShareBytes();
    for (const off_t range : {computer, kShareBytes}) {
        if (range == kShareBytes && !throughShare) break;
        for (size_t i = 0; i < 3; ++i) {
            const off_t kind = static_cast<off_t>(i);
            if ((access & kShareKinds[i][0]) && ShareByteTaken(fd, range + 3 + kind)) return true;
            if (!(share & kShareKinds[i][1]) && ShareByteTaken(fd, range + kind)) return true;
        }
    }
    return false;
}

// The same for a file this process has not opened (false when it cannot be read).
bool OthersRefuse(const fsys::path& p, DWORD access, DWORD share, bool throughShare) {
    if (!access) return false;
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool refused = OthersRefuse(fd, access, share, throughShare);
    close(fd);
    return refused;
}

// Both: an open handle of this process, or an open of another process.
bool SharingConflict(const fsys::path& p, const std::string& key, DWORD access, DWORD share, bool throughShare) {
    return Conflicts(key, access, share) || OthersRefuse(p, access, share, throughShare);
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
    FileObject(int fd, fsys::path path, std::string key, DWORD access, DWORD share, bool deleteOnClose)
        : KernelObject(ObjectKind::File), fd_(fd), path_(std::move(path)), key_(std::move(key)),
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
            if (fsys::remove(path_, ec)) ChangeMade();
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

// What state.db keeps about a file: the attributes stored for it (none: a
// file's defaults) and whether another program holds it (`machine lock`).
struct Kept {
    std::optional<DWORD> attributes;
    bool held = false;
};

// The rows of files looked at, kept beside the connection while its
// generation stays (nobody else has committed): every held file (they are
// few), and the attributes of the files looked at. This connection's own
// writes update them.
struct FileRows {
    std::uint64_t generation = 0;
    bool heldRead = false;
    std::unordered_set<std::string> held;
    std::unordered_map<std::string, std::optional<DWORD>> attributes;
    // Folders whose rows (and those below) are all in `attributes`: a file
    // of theirs without an entry has no row.
    std::unordered_set<std::string> folders;
};

// Far more files than an installation looks at.
constexpr size_t kMaxFileRows = 100000;

// The caller holds the connection.
FileRows& Rows(Db& db) {
    FileRows& rows = db.Kept<FileRows>();
    const std::uint64_t generation = db.Generation();
    if (rows.generation != generation || rows.attributes.size() > kMaxFileRows) {
        rows = FileRows{};
        rows.generation = generation;
    }
    return rows;
}

bool IsHeld(Db& db, const std::string& key) {
    FileRows& rows = Rows(db);
    if (!rows.heldRead) {
        rows.held.clear();
        for (const auto& row : db.Query("SELECT path FROM fs_held")) rows.held.insert(row[0].Text());
        rows.heldRead = true;
    }
    return rows.held.count(key) != 0;
}

std::optional<DWORD> StoredAttributes(Db& db, const std::string& key) {
    FileRows& rows = Rows(db);
    if (auto it = rows.attributes.find(key); it != rows.attributes.end()) return it->second;
    // The files of a folder are looked at together: its rows are read at once.
    const size_t slash = key.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = key.substr(0, slash + 1);
        if (rows.folders.insert(folder).second) {
            std::string end = folder;
            end.back() = '/' + 1;  // the keys that start with the folder sort before it
            for (const auto& row :
                 db.Query("SELECT path, attributes FROM fs_attributes WHERE path >= ? AND path < ?", folder, end))
                rows.attributes.emplace(row[0].Text(), static_cast<DWORD>(row[1].Int()));
        }
        auto it = rows.attributes.find(key);
        return it == rows.attributes.end() ? std::nullopt : it->second;
    }
    auto row = db.QueryOne("SELECT attributes FROM fs_attributes WHERE path = ?", key);
    return rows.attributes.emplace(key, row ? std::optional<DWORD>(static_cast<DWORD>((*row)[0].Int())) : std::nullopt)
        .first->second;
}

std::optional<DWORD> StoredAttributes(const std::string& key) {
    Db& db = Machine::Current().State();
    Db::Held hold(db);
    return StoredAttributes(db, key);
}

Kept KeptFor(Db& db, const std::string& key) { return Kept{StoredAttributes(db, key), IsHeld(db, key)}; }

// Both in one look, for one file or two.
Kept KeptFor(const std::string& key) {
    Db& db = Machine::Current().State();
    Db::Held hold(db);
    return KeptFor(db, key);
}

std::pair<Kept, Kept> KeptFor(const std::string& a, const std::string& b) {
    Db& db = Machine::Current().State();
    Db::Held hold(db);
    return {KeptFor(db, a), KeptFor(db, b)};
}

// Stores a file's attributes (none: its defaults, no row) where they differ
// from what is stored, `stored`: nothing is written when there is nothing to change.
void StoreAttributes(Db& db, const std::string& key, std::optional<DWORD> attributes, std::optional<DWORD> stored) {
    if (attributes == stored) return;
    if (attributes)
        db.Run("INSERT OR REPLACE INTO fs_attributes(path, attributes) VALUES(?, ?)", key,
               static_cast<std::int64_t>(*attributes));
    else
        db.Run("DELETE FROM fs_attributes WHERE path = ?", key);
    // A transaction that does not commit moves the generation, and this goes with it.
    Rows(db).attributes[key] = attributes;
}

void StoreAttributes(const std::string& key, std::optional<DWORD> attributes, std::optional<DWORD> stored) {
    if (attributes == stored) return;
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    StoreAttributes(db, key, attributes, stored);
    tx.Commit();
}

// What is stored for a file whose kept attributes are `kept`: a file without a
// row reports "archive" alone, so that takes no row (a folder without one
// reports none, so a folder's rows are kept as they are).
std::optional<DWORD> FileRow(std::optional<DWORD> kept) {
    if (kept && *kept == FILE_ATTRIBUTE_ARCHIVE) return std::nullopt;
    return kept;
}

// Whether a file of status `st`, with the attributes state.db keeps for it,
// is read-only: by its mode, or where its file system keeps no modes, by its row.
bool IsReadOnlyFile(const struct stat& st, std::optional<DWORD> stored) {
    return S_ISREG(st.st_mode) &&
           (!(st.st_mode & S_IWUSR) || (stored && (*stored & FILE_ATTRIBUTE_READONLY)));
}

// Sets or clears the owner-write bit of a file whose status is `st`; false
// where its file system does not keep it (the caller keeps the attribute then).
bool SetReadOnlyBit(const fsys::path& p, const struct stat& st, bool readOnly) {
    const mode_t was = st.st_mode & 07777;
    const mode_t mode = readOnly ? (was & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (was | S_IWUSR);
    if (mode == was) return true;
    if (!ChangeMode(p, st, mode)) return false;
    ChangeMade();
    return true;
}

// The row a file keeps for `attributes` (as SetFileAttributesW takes them):
// READONLY in it only where the mode could not hold it.
std::optional<DWORD> FileRowFor(DWORD attributes, bool modeHolds) {
    DWORD kept = attributes & kKeptAttributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !modeHolds) kept |= FILE_ATTRIBUTE_READONLY;
    return FileRow(kept);
}

// The attributes GetFileAttributesW reports for a file of status `st`, with
// the attributes state.db keeps for it.
DWORD AttributesFrom(const struct stat& st, std::optional<DWORD> stored) {
    DWORD a;
    if (S_ISDIR(st.st_mode)) {
        a = FILE_ATTRIBUTE_DIRECTORY | (stored ? (*stored & (kKeptAttributes | FILE_ATTRIBUTE_READONLY)) : 0);
    } else {
        a = stored ? (*stored & (kKeptAttributes | FILE_ATTRIBUTE_READONLY)) : FILE_ATTRIBUTE_ARCHIVE;
        if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    }
    return a ? a : FILE_ATTRIBUTE_NORMAL;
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

// machine.ini [Disk] LeavesAtFile: the folder of the file of that name that a
// copy reads from is renamed FOLDER.gone once the copy has looked at the file,
// as a medium pulled or a share dropped while its files are copied; the
// switch is then cleared.
void SourceLeavesAt(const fsys::path& from) {
    Machine& machine = Machine::Current();
    const std::string leavesAt = machine.Ini().Get("Disk", "LeavesAtFile");
    if (leavesAt.empty() || !EqualNoCase(U16(from.filename().string()), U16(leavesAt))) return;
    machine.Ini().Set("Disk", "LeavesAtFile", "");
    machine.SaveIni();
    const fsys::path folder = from.parent_path();
    std::error_code ec;
    fsys::rename(folder, folder.string() + ".gone", ec);
}

// Copies `size` bytes (fewer when the file has fewer) from one file to another.
bool SendAll(int out, int in, off_t size) {
    off_t done = 0;
    while (done < size) {
        const ssize_t n = sendfile(out, in, nullptr, static_cast<size_t>(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        break;  // no sendfile between these files: read and write
    }
    char buf[65536];
    while (done < size) {
        const ssize_t n = read(in, buf, static_cast<size_t>(std::min<off_t>(size - done, sizeof buf)));
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = write(out, buf + at, static_cast<size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            at += w;
        }
        done += n;
    }
    return true;
}

// Renames a file; false, with errno, when it cannot.
bool Rename(const fsys::path& from, const fsys::path& to) {
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    ChangeMade();
    return true;
}

// Removes a name of a file; false, with errno, when it cannot.
bool Remove(const fsys::path& file) {
    if (unlink(file.c_str()) != 0) return false;
    ChangeMade();
    return true;
}

// Whether two paths of one file, whose status is `st`, name one entry of one
// folder, not two links of the file.
bool SameEntry(const fsys::path& a, const fsys::path& b, const struct stat& st) {
    std::error_code ec;
    return st.st_nlink == 1 || (fsys::equivalent(a.parent_path(), b.parent_path(), ec) &&
                                EqualNoCase(U16(a.filename().string()), U16(b.filename().string())));
}

// Puts the file named `beside` (a name of the host's own, HostTemporary) in
// the place of `to`, which it replaces: exchanged with it, the replaced file
// then removed, where the file system can (that spares the flush of the new
// file's data that ext4 makes when a rename replaces a file), else renamed
// over it. `to` holds the earlier file or this one at every moment; an end
// between the exchange and the removal leaves the earlier file under
// `beside`, which the next look at the folder removes. `device` is the file
// system's, where it is known. False, with errno, when the rename failed.
bool Replace(const fsys::path& beside, const fsys::path& to, std::optional<dev_t> device) {
    if (!ExchangeNames(beside, to, device)) return Rename(beside, to);
    ChangeMade();
    Remove(beside);
    return true;
}

// Moves `from` over `to`, which it replaces and which lies on `device`:
// where names can be exchanged, linked beside `to` under a name of the
// host's own and put in its place (Replace), then its own name removed; else
// (or where no second link can be made) renamed over `to`. An end on the way
// leaves `to` as it was or as moved, and `from` as it was until `to` holds
// it: the move done again then gives the same `to`.
bool MoveOver(const fsys::path& from, const fsys::path& to, dev_t device) {
    if (!MayExchange(device)) return Rename(from, to);
    const fsys::path beside = HostTemporary(to.parent_path());
    if (link(from.c_str(), beside.c_str()) != 0) return Rename(from, to);
    ChangeMade();
    if (!Replace(beside, to, device)) {
        Remove(beside);
        return false;
    }
    Remove(from);
    return true;
}

// Puts the whole file open as `file` (a file without a name) at `to`: linked
// in when `to` is free, else linked beside it under a name of the host's own
// and put in its place.
bool PlaceUnnamedFile(int file, const fsys::path& to, std::optional<dev_t> device) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, self, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ChangeMade();
        return true;
    }
    if (errno != EEXIST) return false;
    const fsys::path beside = HostTemporary(to.parent_path());
    if (linkat(AT_FDCWD, self, AT_FDCWD, beside.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    ChangeMade();
    if (Replace(beside, to, device)) return true;
    Remove(beside);
    return false;
}

// Copies a file's bytes, mode and times to `to` (made or replaced), which
// holds the earlier file or the whole copy at every moment: the copy is
// written as a file without a name and put in place whole
// (PlaceUnnamedFile), or where the file system has no such files, written
// beside `to` under a name of the host's own and renamed over it (Replace).
// `st` is the status of `from`, `target` that of the file replaced (none
// when `to` is free). Its attributes in state.db are the caller's.
bool CopyData(const fsys::path& from, const struct stat& st, const fsys::path& to, const struct stat* target) {
    if (static_cast<ULONGLONG>(st.st_size) > FreeBytes()) return Fail(ERROR_DISK_FULL);
    if (!TakeCopyBytes(static_cast<ULONGLONG>(st.st_size), to)) return Fail(ERROR_DISK_FULL);
    SourceLeavesAt(from);
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    // A source gone since it was looked at (its medium pulled, its folder
    // renamed) is not found, as the look would now answer.
    if (in < 0) return Fail(errno == ENOENT || errno == ENOTDIR ? MissingError(from) : ERROR_ACCESS_DENIED);
    fsys::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const std::optional<dev_t> device = target ? std::optional<dev_t>(target->st_dev) : std::nullopt;
    int out = OpenUnnamed(folder, 0600, device);
    const bool unnamed = out >= 0;
    fsys::path beside;
    if (!unnamed) {
        beside = HostTemporary(folder);
        out = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            close(in);
            return Fail(ERROR_ACCESS_DENIED);
        }
        ChangeMade();
    }
    const off_t first = static_cast<off_t>(FirstPart(static_cast<std::uint64_t>(st.st_size)));
    bool copied = SendAll(out, in, first);
    if (first < st.st_size) ChangeMade();
    copied = copied && SendAll(out, in, st.st_size - first);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    copied = copied && futimens(out, times) == 0 &&
             (!KeepsModes(device.value_or(st.st_dev)) || fchmod(out, st.st_mode & 07777) == 0);
    close(in);
    if (unnamed) {
        copied = copied && PlaceUnnamedFile(out, to, device);
        copied = close(out) == 0 && copied;
    } else {
        // Closed before it is renamed: a network file system may refuse to rename an open file.
        copied = close(out) == 0 && copied && (target ? Replace(beside, to, device) : Rename(beside, to));
        if (!copied) Remove(beside);
    }
    return copied || Fail(ERROR_ACCESS_DENIED);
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

DWORD AttributesOf(const fsys::path& p, const struct stat& st) { return AttributesFrom(st, StoredAttributes(Key(p))); }

DWORD AttributesOf(const fsys::path& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(p, st);
}

namespace {
bool IsHeld(const std::string& key) {
    Db& db = Machine::Current().State();
    Db::Held hold(db);
    return IsHeld(db, key);
}

// Held files written here: they are read again at the next look.
void HeldChanged(Db& db) { Rows(db).heldRead = false; }
}  // namespace

bool IsHeldByOther(const fsys::path& p) { return IsHeld(Key(p)); }

bool SharingRefuses(const fsys::path& p, DWORD desiredAccess, DWORD shareMode) {
    const std::string key = Key(p);
    return IsHeld(key) || SharingConflict(p, key, DataAccess(desiredAccess), shareMode, false);
}

void HoldFile(const fsys::path& p, bool held) {
    Db& db = Machine::Current().State();
    Db::Transaction tx(db);
    if (held)
        db.Run("INSERT OR REPLACE INTO fs_held(path, since_ms) VALUES(?, ?)", Key(p), clock::RealNowMs());
    else
        db.Run("DELETE FROM fs_held WHERE path = ?", Key(p));
    HeldChanged(db);
    tx.Commit();
}

bool ReachedThroughShare(LPCWSTR windowsPath) {
    return windowsPath != nullptr && windowsPath[0] != 0 && !ShareReached(windowsPath).empty();
}

bool TakeShareAccess(int fd, const fsys::path& file, DWORD desiredAccess, DWORD shareMode, bool throughShare) {
    const DWORD access = DataAccess(desiredAccess);
    if (!access) return true;  // opens without data access are not subject to sharing
    const off_t computer = ComputerShareBytes();
    const off_t owner = throughShare ? OwnersShareBytes(file) : 0;
    for (const off_t range : {computer, kShareBytes, owner}) {
        if (range == 0) continue;
        for (size_t i = 0; i < 3; ++i) {
            const off_t kind = static_cast<off_t>(i);
            if (access & kShareKinds[i][0]) LockShareBytes(fd, range + kind, 1, F_RDLCK);
            if (!(shareMode & kShareKinds[i][1])) LockShareBytes(fd, range + 3 + kind, 1, F_RDLCK);
        }
    }
    if (!OthersRefuse(fd, access, shareMode, throughShare)) return true;
    for (const off_t range : {computer, kShareBytes, owner})
        if (range != 0) LockShareBytes(fd, range, kShareRangeSize, F_UNLCK);
    return false;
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
    struct stat st;
    const bool exists = stat(p.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::error_code ec;
    if (!exists && !fsys::is_directory(p.parent_path(), ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string key = Key(p);
    const DWORD access = DataAccess(desiredAccess);
    const bool truncate = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    if (exists) {
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        if (((access & (kWrite | kDelete)) || truncate) && IsReadOnlyFile(st, StoredAttributes(key))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if ((access && IsHeld(key)) || (((access & kWrite) || truncate) && IsModuleFileLoaded(p, st)) ||
            Conflicts(key, access, shareMode)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A share this computer may only read makes, writes and deletes nothing.
    if ((!exists || (access & (kWrite | kDelete)) || truncate) && ReadOnlyThroughShare(fileName)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A file is truncated only once the other processes' opens allow it.
    int flags = O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL);
    int fd = open(p.c_str(), flags | O_RDWR, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS) && !(access & kWrite) && !truncate)
        fd = open(p.c_str(), flags | O_RDONLY, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errno == EEXIST ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!TakeShareAccess(fd, p, desiredAccess, shareMode, ReachedThroughShare(fileName))) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists || truncate) ChangeMade();
    if (!exists) {
        // A new file has the attributes asked for, and no others a file of its name had.
        const DWORD attributes = flagsAndAttributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY);
        struct stat made;
        const bool modeHolds = !(attributes & FILE_ATTRIBUTE_READONLY) ||
                               (fstat(fd, &made) == 0 && SetReadOnlyBit(p, made, true));
        StoreAttributes(key, (attributes & ~FILE_ATTRIBUTE_READONLY) || !modeHolds ? FileRowFor(attributes, modeHolds) : std::nullopt,
                        StoredAttributes(key));
    }
    auto file = std::make_shared<FileObject>(fd, p, key, desiredAccess, shareMode,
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
    DWORD part = static_cast<DWORD>(FirstPart(toWrite));
    while (total < toWrite) {
        ssize_t n = write(f->fd_, static_cast<const char*>(buffer) + total, part - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(ERROR_WRITE_FAULT);
        total += static_cast<DWORD>(n);
        if (total == part) {
            ChangeMade();
            part = toWrite;
        }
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
    ChangeMade();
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
    struct stat from, to;
    if (stat(src.c_str(), &from) != 0) return Fail(MissingError(src));
    if (S_ISDIR(from.st_mode) || ReadOnlyThroughShare(newName)) return Fail(ERROR_ACCESS_DENIED);
    const std::string srcKey = Key(src), dstKey = Key(dst);
    const auto [source, target] = KeptFor(srcKey, dstKey);
    if (source.held || SharingConflict(src, srcKey, kRead, FILE_SHARE_READ | FILE_SHARE_DELETE, ReachedThroughShare(existing)))
        return Fail(ERROR_SHARING_VIOLATION);
    const bool replaces = stat(dst.c_str(), &to) == 0;
    if (replaces) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(to.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) return Fail(ERROR_SHARING_VIOLATION);
        // The file replaced: 5 read-only, 32 held, loaded or open without sharing writes.
        if (IsReadOnlyFile(to, target.attributes)) return Fail(ERROR_ACCESS_DENIED);
        if (target.held || IsModuleFileLoaded(dst, to) || SharingConflict(dst, dstKey, kWrite, 0, ReachedThroughShare(newName)))
            return Fail(ERROR_SHARING_VIOLATION);
    } else {
        std::error_code ec;
        if (!fsys::is_directory(dst.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    }
    if (!CopyData(src, from, dst, replaces ? &to : nullptr)) return FALSE;
    std::optional<DWORD> row = FileRow(source.attributes);
    // A read-only source whose mode the target's file system did not keep.
    struct stat made;
    if (!(from.st_mode & S_IWUSR) && stat(dst.c_str(), &made) == 0 && (made.st_mode & S_IWUSR))
        row = row.value_or(FILE_ATTRIBUTE_ARCHIVE) | FILE_ATTRIBUTE_READONLY;
    StoreAttributes(dstKey, row, target.attributes);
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
    if (ReadOnlyThroughShare(existing) || ReadOnlyThroughShare(newName)) return Fail(ERROR_ACCESS_DENIED);
    const std::string srcKey = Key(src), dstKey = Key(dst);
    const auto [source, target] = KeptFor(srcKey, dstKey);
    if (source.held || SharingConflict(src, srcKey, kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         ReachedThroughShare(existing)))
        return Fail(ERROR_SHARING_VIOLATION);
    struct stat to;
    const bool dstExists = stat(dst.c_str(), &to) == 0;
    const bool equivalent = dstExists && fsys::equivalent(src, dst, ec);
    // A rename that changes only the case; else two names of one file (links),
    // as a move ended after it linked the source in leaves them.
    const bool sameFile = equivalent && SameEntry(src, dst, to);
    const bool replaces = dstExists && !sameFile;
    if (replaces) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(to.st_mode) || fsys::is_directory(src, ec)) return Fail(ERROR_ACCESS_DENIED);
        if (IsReadOnlyFile(to, target.attributes) || IsModuleFileLoaded(dst, to)) return Fail(ERROR_ACCESS_DENIED);
        if (target.held || SharingConflict(dst, dstKey, kDelete, 0, ReachedThroughShare(newName))) return Fail(ERROR_SHARING_VIOLATION);
    } else if (!sameFile && !fsys::is_directory(dst.parent_path(), ec)) {
        return Fail(ERROR_PATH_NOT_FOUND);
    }
    if (sameFile) {
        // A rename that changes only the case: the new name as given.
        std::u16string full;
        FullPath(newName, full);
        dst = dst.parent_path() / U8(full.substr(full.rfind(u'\\') + 1));
    }
    // Two names of one file: the target holds the source already, whose name goes.
    const bool moved = equivalent && !sameFile ? Remove(src) : replaces ? MoveOver(src, dst, to.st_dev) : Rename(src, dst);
    if (!moved) {
        if (errno != EXDEV) return Fail(ERROR_ACCESS_DENIED);
        if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
        struct stat from;
        if (stat(src.c_str(), &from) != 0) return Fail(MissingError(src));
        if (S_ISDIR(from.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (!CopyData(src, from, dst, replaces ? &to : nullptr)) return FALSE;
        Remove(src);
    }
    // The attributes go with the file (one key when only the case changed).
    if (srcKey != dstKey && (source.attributes || target.attributes)) {
        Db& db = Machine::Current().State();
        Db::Transaction tx(db);
        StoreAttributes(db, srcKey, std::nullopt, source.attributes);
        StoreAttributes(db, dstKey, source.attributes, target.attributes);
        tx.Commit();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) { return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED); }

BOOL DeleteFileW(LPCWSTR fileName) {
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) return Fail(err);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return Fail(MissingError(p));
    if (S_ISDIR(st.st_mode) || ReadOnlyThroughShare(fileName)) return Fail(ERROR_ACCESS_DENIED);
    const std::string key = Key(p);
    const Kept kept = KeptFor(key);
    if (IsReadOnlyFile(st, kept.attributes) || IsModuleFileLoaded(p, st)) return Fail(ERROR_ACCESS_DENIED);
    if (kept.held || SharingConflict(p, key, kDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    ReachedThroughShare(fileName)))
        return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(p.c_str()) != 0) return Fail(ERROR_ACCESS_DENIED);
    ChangeMade();
    StoreAttributes(key, std::nullopt, kept.attributes);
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
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) return Fail(err);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return Fail(MissingError(p));
    auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    out->dwFileAttributes = AttributesFrom(st, StoredAttributes(Key(p)));
    out->ftCreationTime = FileTimeFromUnixNs(MtimeNs(st));
    out->ftLastAccessTime = FileTimeFromUnixNs(AtimeNs(st));
    out->ftLastWriteTime = FileTimeFromUnixNs(MtimeNs(st));
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
    DWORD err = 0;
    fsys::path p = Resolve(fileName, &err);
    if (p.empty()) return Fail(err);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return Fail(MissingError(p));
    if (ReadOnlyThroughShare(fileName)) return Fail(ERROR_ACCESS_DENIED);
    const std::string key = Key(p);
    if (S_ISDIR(st.st_mode)) {
        StoreAttributes(key, attributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY), StoredAttributes(key));
    } else {
        const bool modeHolds = SetReadOnlyBit(p, st, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
        StoreAttributes(key, FileRowFor(attributes, modeHolds), StoredAttributes(key));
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
    if (ReadOnlyThroughShare(pathName)) return Fail(ERROR_ACCESS_DENIED);
    if (FreeBytes() < kCluster) return Fail(ERROR_DISK_FULL);
    if (mkdir(p.c_str(), 0777) != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    ChangeMade();
    const std::string key = Key(p);
    StoreAttributes(key, std::nullopt, StoredAttributes(key));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    DWORD err = 0;
    fsys::path p = Resolve(pathName, &err);
    if (p.empty()) return Fail(err);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return Fail(MissingError(p));
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    std::error_code ec;
    if (!fsys::is_empty(p, ec)) return Fail(ERROR_DIR_NOT_EMPTY);
    const std::string key = Key(p);
    const auto stored = StoredAttributes(key);
    if ((AttributesFrom(st, stored) & FILE_ATTRIBUTE_READONLY) || ReadOnlyThroughShare(pathName))
        return Fail(ERROR_ACCESS_DENIED);
    if (rmdir(p.c_str()) != 0) return Fail(ERROR_ACCESS_DENIED);
    ChangeMade();
    StoreAttributes(key, std::nullopt, stored);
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

UINT GetDriveTypeW(LPCWSTR rootPathName) {
    std::u16string full;
    const std::u16string_view given = rootPathName != nullptr ? rootPathName : u"";
    if (rootPathName == nullptr) full = std::u16string(PathRoot(CurrentDirectory()));
    else if (given.size() == 2 && given[1] == u':') full = std::u16string(given) + u'\\';  // "C:" is its root
    else if (!FullPath(given, full)) return DRIVE_NO_ROOT_DIR;
    // A root alone ("C:\\", "\\\\server\\share\\"), as Windows asks for.
    const std::u16string_view root = PathRoot(full);
    if (full.size() > root.size() && !(full.size() == root.size() + 1 && IsSep(full.back()))) return DRIVE_NO_ROOT_DIR;
    Machine& m = Machine::Current();
    if (root.size() == 3 && root[1] == u':') {
        if (!m.DriveShare(root[0]).empty()) return m.DriveRoot(root[0]).empty() ? DRIVE_NO_ROOT_DIR : DRIVE_REMOTE;
        return m.DriveRoot(root[0]).empty() ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED;
    }
    return m.ShareRoot(ShareReached(full)).empty() ? DRIVE_NO_ROOT_DIR : DRIVE_REMOTE;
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
// disk leaves-at NAME: the folder a file NAME is copied from leaves during that copy.
int VerbDisk(const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[0] != "fills-after" && args[0] != "fills-at" && args[0] != "leaves-at"))
        return cli::Usage("disk");
    Machine& machine = Machine::Current();
    if (args[0] == "fills-at" || args[0] == "leaves-at") {
        if (args[1].empty() || args[1].find_first_of("\\/") != std::string::npos)
            throw cli::BadArgument("NAME '" + args[1] + "' is not a file name");
        machine.Ini().Set("Disk", args[0] == "fills-at" ? "FillsAtFile" : "LeavesAtFile", args[1]);
    } else {
        machine.Ini().Set("Disk", "FillsAfterBytes", std::to_string(cli::Unsigned(args[1], "BYTES", INT64_MAX)));
    }
    machine.SaveIni();
    return 0;
}

// A restart ends the programs that held files open.
void ReleaseHeldFiles() {
    Db& db = Machine::Current().State();
    Db::Held hold(db);
    db.Run("DELETE FROM fs_held");
    HeldChanged(db);
}
RebootRegistrar g_heldReboot(150, "files held by other programs", ReleaseHeldFiles);

cli::VerbRegistrar g_disk("disk",
                          "disk fills-after BYTES | fills-at NAME | leaves-at NAME   the drives fill up once copies "
                          "have added BYTES more, or from the copy to a file NAME on; the folder a file NAME is "
                          "copied from leaves (renamed FOLDER.gone) during that copy",
                          VerbDisk);
cli::VerbRegistrar g_lockVerb("lock",
                          "lock PATH          hold a file open without sharing, as another process would "
                          "(until unlock or a reboot)",
                          [](const std::vector<std::string>& a) { return VerbLock(a, true); });
cli::VerbRegistrar g_unlock("unlock", "unlock PATH        release a file held with lock",
                            [](const std::vector<std::string>& a) { return VerbLock(a, false); });
cli::VerbRegistrar g_cat("cat", "cat PATH           print a file of the machine", VerbCat);

}  // namespace
