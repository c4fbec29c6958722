#include "host/fs/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/file_system.h"
#include "host/machine/machine.h"

namespace host::fs {
namespace {

std::mutex g_cwdLock;
std::u16string g_cwd;  // empty until first use

bool IsDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t UpperDrive(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::vector<std::u16string> SplitComponents(std::u16string_view rest) {
    std::vector<std::u16string> out;
    std::u16string cur;
    for (char16_t c : rest) {
        if (IsSep(c)) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Resolves "." and ".." and Windows' trailing-dot and trailing-space trimming of names.
std::vector<std::u16string> Normalize(const std::vector<std::u16string>& parts) {
    std::vector<std::u16string> out;
    for (auto p : parts) {
        if (p == u".") continue;
        if (p == u"..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        while (!p.empty() && (p.back() == u'.' || p.back() == u' ')) p.pop_back();
        if (p.empty()) continue;
        out.push_back(p);
    }
    return out;
}

std::u16string Join(std::u16string_view root, const std::vector<std::u16string>& parts) {
    std::u16string s(root);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += u'\\';
        s += parts[i];
    }
    return s;
}

// Resolves `parts` under `base` from the disk: each component as written when
// it exists, else the folder's first entry that matches it without case; from
// the first component that matches nothing, the rest as given.
std::filesystem::path ResolveOnDisk(std::filesystem::path base, const std::vector<std::u16string>& parts,
                                    size_t from = 0) {
    bool exists = true;
    for (size_t i = from; i < parts.size(); ++i) {
        std::string name = Utf16ToUtf8(parts[i]);
        if (exists) {
            std::error_code ec;
            if (std::filesystem::exists(base / name, ec)) {
                base /= name;
                continue;
            }
            bool found = false;
            for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
                std::string entry = it->path().filename().string();
                if (RemoveHostLeftover(base, entry)) continue;
                if (CompareNoCase8(entry, name) == 0) {
                    base /= entry;
                    found = true;
                    break;
                }
            }
            if (found) continue;
            exists = false;
        }
        base /= name;
    }
    return base;
}

// A name as compared without case: its UTF-16 form upper-cased, as
// CompareNoCase8 compares names. A component given in UTF-16 is the same
// unless it holds a surrogate, which may not come back from UTF-8 as it was.
std::u16string Folded(std::string_view name) { return ToUpper(Utf8ToUtf16(name)); }
std::u16string Folded(std::u16string_view part, std::string_view name) {
    for (char16_t c : part)
        if (c >= 0xD800 && c <= 0xDFFF) return Folded(name);
    return ToUpper(part);
}

// The folders that paths went through, with their entries by folded name,
// each watched with inotify. Before every lookup the cache takes the changes
// the kernel reported since the last one, whoever made them (another process,
// a write on the Linux side, this process by any route): an entry created,
// deleted or renamed updates its folder's names and drops the folders cached
// under that name; a folder deleted or moved away goes; a lost event queue
// empties the cache. The kernel reports nothing to a folder's watch when a
// folder above it is renamed: each folder above a root is watched for its own
// rename or removal, which drops the root. A root that cannot be kept so (a
// link on its way, a relative path, a folder above it that cannot be watched)
// is checked against its path's inode at every lookup. So a lookup answers as
// the disk does at that moment, with one call, not one per component. Without
// inotify (no instance left), under a link to a folder, or for a folder that
// cannot be watched or read, paths resolve from the disk.
class FolderCache {
public:
    // False when the cache cannot be used (paths then resolve from the disk).
    bool Resolve(const std::filesystem::path& base, const std::vector<std::u16string>& parts,
                 std::filesystem::path& result) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!Ready()) return false;
        std::string out = base.string();
        // A root without watches above it is still the folder its path names
        // while it has its inode. Its path is looked at before the changes are
        // taken: the folder it had, removed since and another made in its
        // place with the same inode, is then reported as removed.
        struct stat st {};
        auto root = roots_.find(out);
        if (root != roots_.end() && !root->second->guarded && stat(out.c_str(), &st) != 0) return false;
        Drain();
        if (fd_ < 0) return false;  // the queue was lost and could not be opened again
        root = roots_.find(out);
        if (root == roots_.end() || !root->second->guarded) {
            if (root != roots_.end()) {
                if (root->second->device != st.st_dev || root->second->inode != st.st_ino) {
                    Drop(*root->second);
                    root = roots_.end();
                }
            }
            if (root == roots_.end()) {
                // The folders above are watched before the root's path is
                // looked at: a rename after the look is reported.
                std::vector<int> guards;
                const bool guarded = Guard(out, guards);
                auto opened = stat(out.c_str(), &st) == 0 ? Open(out, nullptr) : nullptr;
                if (!opened) {
                    Unguard(guards);
                    return false;
                }
                opened->device = st.st_dev;
                opened->inode = st.st_ino;
                opened->guarded = guarded;
                opened->guards = std::move(guards);
                for (int guard : opened->guards) guards_.emplace(guard, opened.get());
                root = roots_.emplace(out, std::move(opened)).first;
            }
        }
        auto append = [&out](std::string_view name) {
            if (out.empty() || out.back() != '/') out += '/';
            out += name;
        };
        Folder* folder = root->second.get();
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string name = Utf16ToUtf8(parts[i]);
            auto found = folder->entries.find(Folded(parts[i], name));
            if (found == folder->entries.end()) {
                // Not there: this and the rest as given.
                append(name);
                for (++i; i < parts.size(); ++i) append(Utf16ToUtf8(parts[i]));
                break;
            }
            const auto& matches = found->second;
            const bool exact = std::find(matches.begin(), matches.end(), name) != matches.end();
            if (!exact && matches.size() > 1) {
                // Entries that differ only in case, none as written: the disk's order decides.
                result = ResolveOnDisk(out, parts, i);
                return true;
            }
            append(exact ? name : matches.front());
            if (i + 1 == parts.size()) break;
            folder = Child(*folder, exact ? name : matches.front(), out);
            if (!folder) {
                // A file, a link, or a folder that cannot be watched or read.
                result = ResolveOnDisk(out, parts, i + 1);
                return true;
            }
        }
        result = std::move(out);
        return true;
    }

    void Reset() {
        std::lock_guard<std::mutex> guard(lock_);
        Close();
        failed_ = false;
    }

private:
    struct Folder {
        int watch = -1;
        Folder* parent = nullptr;
        std::string path;  // its Linux path
        dev_t device = 0;  // of a root
        ino_t inode = 0;
        bool guarded = false;     // a root whose folders above are all watched
        std::vector<int> guards;  // a root's watches of the folders above it
        std::string name;  // its entry in the parent (roots: none)
        // Folded name -> the entries with that name, as written (more than one
        // only when entries differ in case alone).
        std::unordered_map<std::u16string, std::vector<std::string>> entries;
        // The folders under it that lookups went into, by entry.
        std::unordered_map<std::string, std::unique_ptr<Folder>> children;

        void Add(const std::string& name) {
            auto& list = entries[Folded(name)];
            if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
        }
        void Remove(const std::string& name) {
            auto it = entries.find(Folded(name));
            if (it == entries.end()) return;
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), name), list.end());
            if (list.empty()) entries.erase(it);
        }
    };

    static constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    static constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

    bool Ready() {
        if (fd_ >= 0) return true;
        if (failed_) return false;
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        failed_ = fd_ < 0;
        return !failed_;
    }

    void Close() {
        roots_.clear();
        watches_.clear();
        guards_.clear();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    // A folder watched and read; null when it is none or cannot be watched or read.
    std::unique_ptr<Folder> Open(const std::string& path, Folder* parent) {
        // Watched before it is read: a change while it is read comes as an
        // event too, and applying it again changes nothing.
        const int watch = inotify_add_watch(fd_, path.c_str(), kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch < 0) return nullptr;
        auto folder = std::make_unique<Folder>();
        folder->watch = watch;
        folder->parent = parent;
        folder->path = path;
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            Unwatch(watch);
            return nullptr;
        }
        // What the host left there when a process of it ended half-way goes
        // now: whoever reads the folder next removes it.
        while (dirent* e = readdir(dir)) {
            std::string_view name(e->d_name);
            if (name != "." && name != ".." && !RemoveHostLeftover(path, name)) folder->Add(std::string(name));
        }
        closedir(dir);
        watches_.emplace(watch, folder.get());
        return folder;
    }

    Folder* Child(Folder& folder, const std::string& entry, const std::string& path) {
        auto it = folder.children.find(entry);
        if (it != folder.children.end()) return it->second.get();
        // A link leads where no watch of this tree sees a change: not kept.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return nullptr;
        auto child = Open(path, &folder);
        if (!child) return nullptr;
        child->name = entry;
        return folder.children.emplace(entry, std::move(child)).first->second.get();
    }

    // Removes the watch unless another cached folder (the same folder reached
    // by another path) or a root below it still has it.
    void Unwatch(int watch) {
        if (watches_.count(watch) == 0 && guards_.count(watch) == 0) inotify_rm_watch(fd_, watch);
    }

    // Watches each folder above the absolute path `root` for its own rename or
    // removal; false when one is a link or cannot be watched (some may be
    // watched all the same: `guards` holds them).
    bool Guard(const std::string& root, std::vector<int>& guards) {
        if (root == "/") return true;  // nothing above it
        if (root.size() < 2 || root[0] != '/' || root.back() == '/') return false;
        std::string folder = root;
        for (;;) {
            struct stat st;
            if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
            if (folder == "/") return true;
            const size_t slash = folder.rfind('/');
            const std::string_view name = std::string_view(folder).substr(slash + 1);
            if (name.empty() || name == "." || name == "..") return false;
            folder.resize(slash == 0 ? 1 : slash);
            const int watch = inotify_add_watch(fd_, folder.c_str(),
                                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD);
            if (watch < 0) return false;
            guards.push_back(watch);
        }
    }

    void Unguard(const std::vector<int>& guards) {
        for (int guard : guards) Unwatch(guard);
    }

    // Forgets a folder and everything cached under it.
    void Forget(Folder& folder) {
        for (auto& [name, child] : folder.children) Forget(*child);
        for (int guard : folder.guards) {
            auto [b, e] = guards_.equal_range(guard);
            for (auto it = b; it != e; ++it)
                if (it->second == &folder) {
                    guards_.erase(it);
                    break;
                }
        }
        Unguard(folder.guards);
        auto [b, e] = watches_.equal_range(folder.watch);
        for (auto it = b; it != e; ++it)
            if (it->second == &folder) {
                watches_.erase(it);
                break;
            }
        Unwatch(folder.watch);
    }

    void Drop(Folder& folder) {
        Forget(folder);
        if (folder.parent) {
            folder.parent->children.erase(folder.name);  // destroys `folder`
            return;
        }
        for (auto it = roots_.begin(); it != roots_.end(); ++it)
            if (it->second.get() == &folder) {
                roots_.erase(it);
                return;
            }
    }

    void DropChild(Folder& folder, const std::string& name) {
        auto it = folder.children.find(name);
        if (it != folder.children.end()) Drop(*it->second);
    }

    // Applies the changes the kernel reported since the last call.
    void Drain() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;  // nothing more (EAGAIN)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Events were lost: nothing cached can be trusted.
                    Close();
                    Ready();
                    return;
                }
                Apply(*event);
            }
        }
    }

    // The event applies to every cached folder with its watch (one folder
    // reached by several paths). Dropping folders may drop others of the
    // same watch (a link to a folder inside itself): each is looked up again.
    void Apply(const inotify_event& event) {
        if (event.mask & kSelfEvents) {
            for (auto it = watches_.find(event.wd); it != watches_.end(); it = watches_.find(event.wd))
                Drop(*it->second);
            // A folder above a root renamed or removed: the root's path may name another folder.
            for (auto it = guards_.find(event.wd); it != guards_.end(); it = guards_.find(event.wd))
                Drop(*it->second);
            return;
        }
        if (!(event.mask & kEntryEvents) || event.len == 0) return;
        const std::string name(event.name);
        std::vector<Folder*> done;
        for (;;) {
            auto [b, e] = watches_.equal_range(event.wd);
            auto it = std::find_if(b, e, [&](const auto& w) {
                return std::find(done.begin(), done.end(), w.second) == done.end();
            });
            if (it == e) return;
            Folder* folder = it->second;
            done.push_back(folder);
            // Whatever the name stood for before is gone, and what was cached under it.
            DropChild(*folder, name);
            // A name reported gone may be there again: an exchange of two
            // names reports each name moved away and moved in, in an order
            // that reads as one of them gone. The disk says which it is.
            struct stat st;
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) ||
                fstatat(AT_FDCWD, (folder->path + '/' + name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                folder->Add(name);
            else
                folder->Remove(name);
        }
    }

    std::mutex lock_;
    int fd_ = -1;
    bool failed_ = false;  // no inotify instance could be had
    std::unordered_map<std::string, std::unique_ptr<Folder>> roots_;  // by Linux path
    std::unordered_multimap<int, Folder*> watches_;
    std::unordered_multimap<int, Folder*> guards_;  // a watch of a folder above roots -> those roots
};

FolderCache& Folders() {
    static auto* cache = new FolderCache;
    return *cache;
}

ResetRegistrar g_resetFolders([] { Folders().Reset(); });

std::filesystem::path ResolveUnder(const std::filesystem::path& base, const std::vector<std::u16string>& parts) {
    std::filesystem::path out;
    if (Folders().Resolve(base, parts, out)) return out;
    return ResolveOnDisk(base, parts);
}

std::u16string InitialCwd() {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) return ToWindows(buf);
    return u"C:\\";
}

}  // namespace

std::u16string_view PathRoot(std::u16string_view full) {
    if (full.size() >= 3 && IsDriveLetter(full[0]) && full[1] == u':' && full[2] == u'\\') return full.substr(0, 3);
    if (full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\') {
        size_t server = full.find(u'\\', 2);
        if (server == std::u16string_view::npos) return full;
        size_t share = full.find(u'\\', server + 1);
        if (share == std::u16string_view::npos) return full;
        return full.substr(0, share + 1);
    }
    return {};
}

std::u16string CurrentDirectory() {
    std::lock_guard<std::mutex> guard(g_cwdLock);
    if (g_cwd.empty()) g_cwd = InitialCwd();
    return g_cwd;
}

bool SetCurrentDirectory(std::u16string_view path, DWORD* error) {
    std::u16string full;
    if (!FullPath(path, full, error)) return false;
    DWORD e = 0;
    auto target = ToLinux(full, &e);
    std::error_code ec;
    if (target.empty() || !std::filesystem::is_directory(target, ec)) {
        if (error) *error = std::filesystem::exists(target, ec) ? ERROR_DIRECTORY : ERROR_FILE_NOT_FOUND;
        if (error && !std::filesystem::exists(target.parent_path(), ec)) *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    while (full.size() > PathRoot(full).size() && full.back() == u'\\') full.pop_back();
    std::lock_guard<std::mutex> guard(g_cwdLock);
    g_cwd = full;
    return true;
}

bool FullPath(std::u16string_view path, std::u16string& full, DWORD* error) {
    if (path.empty()) {
        if (error) *error = ERROR_INVALID_NAME;
        return false;
    }
    const bool trailing = IsSep(path.back());
    std::u16string root;
    std::vector<std::u16string> parts;
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        // UNC: \\server\share\rest (also \\?\C:\... is taken as its inner path).
        std::u16string_view rest = path.substr(2);
        if (rest.size() >= 2 && rest[0] == u'?' && IsSep(rest[1])) return FullPath(rest.substr(2), full, error);
        auto comps = SplitComponents(rest);
        if (comps.size() < 2) {
            if (error) *error = ERROR_BAD_PATHNAME;
            return false;
        }
        root = u"\\\\" + comps[0] + u"\\" + comps[1] + u"\\";
        parts.assign(comps.begin() + 2, comps.end());
    } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
        char16_t drive = UpperDrive(path[0]);
        root = std::u16string{drive, u':', u'\\'};
        std::u16string_view rest = path.substr(2);
        if (rest.empty() || !IsSep(rest[0])) {
            // Drive-relative: relative to the current directory when it is on that drive.
            std::u16string cwd = CurrentDirectory();
            if (cwd.size() >= 2 && UpperDrive(cwd[0]) == drive && cwd[1] == u':') parts = SplitComponents(cwd.substr(3));
        }
        auto more = SplitComponents(rest);
        parts.insert(parts.end(), more.begin(), more.end());
    } else {
        std::u16string cwd = CurrentDirectory();
        std::u16string_view cwdRoot = PathRoot(cwd);
        root = std::u16string(cwdRoot);
        if (!IsSep(path[0])) parts = SplitComponents(std::u16string_view(cwd).substr(cwdRoot.size()));
        auto more = SplitComponents(path);
        parts.insert(parts.end(), more.begin(), more.end());
    }
    parts = Normalize(parts);
    full = Join(root, parts);
    if (trailing && !parts.empty()) full += u'\\';
    return true;
}

std::filesystem::path ToLinux(std::u16string_view windowsPath, DWORD* error) {
    std::u16string full;
    if (!FullPath(windowsPath, full, error)) return {};
    std::u16string_view root = PathRoot(full);
    std::filesystem::path base;
    Machine& m = Machine::Current();
    if (root.size() == 3 && root[1] == u':') {
        base = m.DriveRoot(root[0]);
    } else if (root.size() > 2) {
        // \\server\share\ from machine.ini [Shares], keys "server\share".
        base = m.ShareRoot(Utf16ToUtf8(root.substr(2, root.size() - 3)));
    }
    if (base.empty()) {
        if (error) *error = ERROR_PATH_NOT_FOUND;
        return {};
    }
    return ResolveUnder(base, SplitComponents(std::u16string_view(full).substr(root.size())));
}

std::string ShareReached(std::u16string_view windowsPath) {
    std::u16string full;
    if (!FullPath(windowsPath, full)) return {};
    std::u16string_view root = PathRoot(full);
    if (root.size() == 3 && root[1] == u':') return Machine::Current().DriveShare(root[0]);
    if (root.size() <= 2 || !IsSep(root[0]) || !IsSep(root[1])) return {};
    root.remove_prefix(2);
    if (IsSep(root.back())) root.remove_suffix(1);
    return Utf16ToUtf8(root);
}

bool ReadOnlyThroughShare(std::u16string_view windowsPath) {
    const std::string key = ShareReached(windowsPath);
    if (key.empty()) return false;
    for (const auto& [k, v] : Machine::Current().Ini().Section("ShareAccess"))
        if (CompareNoCase8(k, key) == 0) return CompareNoCase8(v, "read") == 0;
    return false;
}

std::u16string ToWindows(const std::filesystem::path& linuxPathIn) {
    std::error_code ec;
    std::filesystem::path linuxPath = std::filesystem::weakly_canonical(std::filesystem::absolute(linuxPathIn, ec), ec);
    Machine& m = Machine::Current();
    std::u16string best;
    size_t bestLen = 0;
    auto consider = [&](char16_t letter, std::filesystem::path root) {
        root = std::filesystem::weakly_canonical(root, ec);
        auto rootStr = root.string();
        auto p = linuxPath.string();
        if (rootStr.empty()) return;
        if (p == rootStr || (p.size() > rootStr.size() && p.compare(0, rootStr.size(), rootStr) == 0 &&
                             (p[rootStr.size()] == '/' || rootStr == "/"))) {
            // Prefer C:, then the longest mapping.
            size_t score = rootStr.size() + (letter == u'C' ? 1000000 : 0);
            if (score < bestLen) return;
            bestLen = score;
            std::string rel = p.size() > rootStr.size() ? p.substr(rootStr.size() + (rootStr == "/" ? 0 : 1)) : "";
            std::u16string w{letter, u':', u'\\'};
            w += Utf8ToUtf16(rel);
            for (auto& c : w)
                if (c == u'/') c = u'\\';
            best = w;
        }
    };
    for (char c = 'A'; c <= 'Y'; ++c) {
        auto root = m.DriveRoot(static_cast<char16_t>(c));
        if (!root.empty()) consider(static_cast<char16_t>(c), root);
    }
    if (best.empty()) consider(u'Z', "/");
    return best;
}

}  // namespace host::fs
