#include "host/fs/path.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"

namespace host::fs {
namespace {

std::mutex g_cwdLock;
std::u16string g_cwd;  // empty until first use

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }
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

std::filesystem::path ResolveUnder(std::filesystem::path base, const std::vector<std::u16string>& parts) {
    bool exists = true;
    for (const auto& part : parts) {
        std::string name = Utf16ToUtf8(part);
        if (exists) {
            std::error_code ec;
            if (std::filesystem::exists(base / name, ec)) {
                base /= name;
                continue;
            }
            bool found = false;
            for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
                std::string entry = it->path().filename().string();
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
        std::u16string key(root.substr(2, root.size() - 3));
        for (const auto& [k, v] : m.Ini().Section("Shares")) {
            if (CompareNoCase8(k, Utf16ToUtf8(key)) == 0) {
                std::filesystem::path p(v);
                base = p.is_absolute() ? p : m.Folder() / p;
            }
        }
    }
    if (base.empty()) {
        if (error) *error = ERROR_PATH_NOT_FOUND;
        return {};
    }
    return ResolveUnder(base, SplitComponents(std::u16string_view(full).substr(root.size())));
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
