#include "records/restart_moves.h"

#include <string>
#include <utility>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/newer_file.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"

namespace restartmoves {
namespace {

constexpr char16_t kKey[] = u"SOFTWARE\\Ordal\\RestartMoves";
constexpr char16_t kValue[] = u"Moves";
constexpr char16_t kCopyMark[] = u"new";

struct Move {
    std::u16string copy, target;
};

// The full form of a path, as the system's list keeps it.
std::u16string Full(const std::u16string& path) {
    WCHAR full[1024] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), 1024, full, nullptr);
    return length > 0 && length < 1024 ? std::u16string(full) : path;
}

// A path of the system's list without its "!" and "\??\".
std::u16string Plain(std::u16string stored) {
    if (!stored.empty() && stored[0] == u'!') stored.erase(0, 1);
    if (stored.starts_with(u"\\??\\")) stored.erase(0, 4);
    return stored;
}

bool Same(const std::u16string& a, const std::u16string& b) { return host::EqualNoCase(a, b); }

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<Move> Recorded() {
    std::vector<Move> moves;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return moves;
    DWORD type = 0, size = 0;
    std::u16string data;
    if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        data.assign(size / 2 + 1, u'\0');
        if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) !=
            ERROR_SUCCESS)
            data.clear();
    }
    RegCloseKey(key);
    std::vector<std::u16string> items;
    for (size_t start = 0, end; (end = data.find(u'\0', start)) != std::u16string::npos && end > start;
         start = end + 1)
        items.push_back(data.substr(start, end - start));
    for (size_t i = 0; i + 1 < items.size(); i += 2) moves.push_back({items[i], items[i + 1]});
    return moves;
}

// Writes the record (one change of the machine); none left removes its key.
bool Store(const std::vector<Move>& moves) {
    if (moves.empty()) {
        const LSTATUS rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    std::u16string data;
    for (const Move& move : moves) (data += move.copy).append(1, u'\0').append(move.target).append(1, u'\0');
    data.push_back(u'\0');
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                 &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * 2));
        RegCloseKey(key);
    }
    if (rc == ERROR_SUCCESS) return true;
    SetLastError(static_cast<DWORD>(rc));
    return false;
}

void Forget(const Move& gone) {
    std::vector<Move> moves = Recorded();
    std::erase_if(moves, [&](const Move& m) { return Same(m.copy, gone.copy) && Same(m.target, gone.target); });
    Store(moves);
}

// The system's list's entries that are `move`, as stored.
std::vector<std::pair<std::u16string, std::u16string>> Scheduled(const Move& move) {
    std::vector<std::pair<std::u16string, std::u16string>> found;
    for (const auto& [from, to] : host::PendingFileRenames())
        if (!to.empty() && Same(Plain(from), move.copy) && Same(Plain(to), move.target)) found.emplace_back(from, to);
    return found;
}

bool NamedAtRestart(const std::u16string& path) {
    for (const auto& [from, to] : host::PendingFileRenames())
        if (Same(Plain(from), path) || (!to.empty() && Same(Plain(to), path))) return true;
    return false;
}

// WithdrawOlder, sparing the move of `spared` (a copy just made, whose move
// is not scheduled yet).
void Withdraw(const std::u16string& target, const std::u16string& placed, const std::u16string& spared) {
    for (const Move& move : Recorded()) {
        if (!Same(move.target, target) || Same(move.copy, spared)) continue;
        if (Exists(move.copy) && host::fs::CompareFileAge(move.copy.c_str(), placed.c_str()) > 0) continue;
        // The move first: cut off after it, the copy is a leftover the next run finds.
        bool withdrawn = true;
        for (const auto& [from, to] : Scheduled(move)) withdrawn = host::RemovePendingFileRename(from, to) && withdrawn;
        if (!withdrawn) continue;
        if (Exists(move.copy) && !DeleteFileW(move.copy.c_str())) continue;
        Forget(move);
    }
}

}  // namespace

void RemoveLeftovers() {
    const std::vector<Move> moves = Recorded();
    std::vector<Move> kept;
    for (const Move& move : moves) {
        if (!Scheduled(move).empty() || (Exists(move.copy) && !DeleteFileW(move.copy.c_str())))
            kept.push_back(move);
    }
    if (kept.size() != moves.size()) Store(kept);
}

bool Waits(const std::u16string& target) {
    const std::u16string full = Full(target);
    for (const Move& move : Recorded())
        if (Same(move.target, full) && !Scheduled(move).empty()) return true;
    return false;
}

void WithdrawOlder(const std::u16string& target, const std::u16string& placed) {
    RemoveLeftovers();
    Withdraw(Full(target), Full(placed), u"");
}

DWORD ReplaceAtRestart(const std::u16string& sourcePath, const std::u16string& targetPath) {
    const std::u16string source = Full(sourcePath), target = Full(targetPath);
    RemoveLeftovers();
    for (const auto& [from, to] : host::PendingFileRenames()) {
        const std::u16string waiting = Plain(from);
        if (!to.empty() && Same(Plain(to), target) && Exists(waiting) &&
            host::fs::CompareFileAge(waiting.c_str(), source.c_str()) >= 0)
            return ERROR_SUCCESS;
    }
    const size_t name = target.find_last_of(u'\\') + 1, found = target.rfind(u'.');
    const size_t dot = found != std::u16string::npos && found > name ? found : target.size();
    for (int number = 1; number < 1000; ++number) {
        const Move move{target.substr(0, dot) + kCopyMark +
                            (number > 1 ? host::Utf8ToUtf16(std::to_string(number)) : std::u16string()) +
                            target.substr(dot),
                        target};
        if (Exists(move.copy) || NamedAtRestart(move.copy)) continue;
        std::vector<Move> moves = Recorded();
        moves.push_back(move);
        if (!Store(moves)) return GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
        if (!CopyFileW(source.c_str(), move.copy.c_str(), TRUE)) {
            const DWORD error = GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
            // A name taken since it was chosen is another's file; a copy cut short is the run's own.
            const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
            if (!taken) DeleteFileW(move.copy.c_str());
            Forget(move);
            if (taken) continue;
            return error;
        }
        Withdraw(target, source, move.copy);
        if (!MoveFileExW(move.copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
            const DWORD error = GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
            DeleteFileW(move.copy.c_str());
            Forget(move);
            return error;
        }
        return ERROR_SUCCESS;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return ERROR_FILE_EXISTS;
}

}  // namespace restartmoves
