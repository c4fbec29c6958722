#include "records/restart_moves.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/stated_version.h"
#include "core/whole_file.h"
#include "records/maker_file.h"

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/newer_file.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"

namespace restartmoves {
namespace {

// The record: a file of the maker's folder, <Program Files>\Ordal\RestartMoves.txt,
// UTF-16LE text of one "copy|target" line a move ("|" is in no Windows path).
// The earlier version kept it in the registry (kEarlierKey): a record found
// there is moved into the file and its key deleted.
constexpr char16_t kRecordFile[] = u"RestartMoves.txt";
constexpr char16_t kEarlierKey[] = u"SOFTWARE\\Ordal\\RestartMoves";
constexpr char16_t kEarlierValue[] = u"Moves";
constexpr char16_t kCopyMark[] = u"new";

struct Move {
    std::u16string copy, target;
};

bool Same(const std::u16string& a, const std::u16string& b) { return host::EqualNoCase(a, b); }

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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

std::u16string RecordPath() { return makerfile::Path(kRecordFile); }

std::vector<Move> FromFile(const std::u16string& path) {
    std::vector<Move> moves;
    std::vector<std::u16string> lines;
    makerfile::ReadLines(path, lines);
    for (const std::u16string& line : lines) {
        const size_t bar = line.find(u'|');
        if (bar != std::u16string::npos && bar > 0 && bar + 1 < line.size())
            moves.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return moves;
}

std::vector<Move> FromEarlierKey(bool* found) {
    std::vector<Move> moves;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEarlierKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return moves;
    *found = true;
    DWORD type = 0, size = 0;
    std::u16string data;
    if (RegQueryValueExW(key, kEarlierValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        data.assign(size / 2 + 1, u'\0');
        if (RegQueryValueExW(key, kEarlierValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) !=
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

// Writes the record whole (a kill leaves the earlier record or this one);
// none left removes its file.
bool Store(const std::vector<Move>& moves) {
    std::vector<std::u16string> lines;
    for (const Move& move : moves) lines.push_back(move.copy + u"|" + move.target);
    const DWORD error = makerfile::WriteLines(RecordPath(), lines);
    if (error == 0) return true;
    SetLastError(error);
    return false;
}

std::vector<Move> Recorded() {
    std::vector<Move> moves = FromFile(RecordPath());
    bool earlier = false;
    const std::vector<Move> kept = FromEarlierKey(&earlier);
    if (!earlier) return moves;
    // The earlier version's record joins the file first, then its key goes:
    // a kill between the two leaves a move recorded twice, which is one move.
    for (const Move& move : kept) {
        const bool known = std::any_of(moves.begin(), moves.end(), [&](const Move& m) {
            return Same(m.copy, move.copy) && Same(m.target, move.target);
        });
        if (!known) moves.push_back(move);
    }
    if (Store(moves)) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEarlierKey);
    return moves;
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

// Whether `a` states a higher version than `b` (a copy that states none, or
// another kind, is no newer: the file placed last is the one chosen).
bool Newer(const std::u16string& a, const std::u16string& b) {
    return CompareStatedVersions(StatedVersionOf(a.c_str()), StatedVersionOf(b.c_str())) == 1;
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
        if (Exists(move.copy) && Newer(move.copy, placed)) continue;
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

bool OthersUndoAtRestart(const std::u16string& sourcePath, const std::u16string& targetPath) {
    const std::u16string source = Full(sourcePath), target = Full(targetPath);
    const std::vector<Move> own = Recorded();
    auto ours = [&](const std::u16string& from, const std::u16string& to) {
        return std::any_of(own.begin(), own.end(), [&](const Move& m) { return Same(m.copy, from) && Same(m.target, to); });
    };
    for (const auto& [stored, storedTo] : host::PendingFileRenames()) {
        const std::u16string from = Plain(stored), to = Plain(storedTo);
        if (ours(from, to)) continue;
        if (Same(from, target)) return true;  // deleted, or moved away
        if (!to.empty() && Same(to, target) &&
            CompareStatedVersions(StatedVersionOf(from.c_str()), StatedVersionOf(source.c_str())) != 1 &&
            CompareStatedVersions(StatedVersionOf(from.c_str()), StatedVersionOf(source.c_str())) != 0)
            return true;  // replaced by a file of no higher version
    }
    return false;
}

Kept KeepPlaced(const std::u16string& source, const std::u16string& target) {
    WithdrawOlder(target, target);
    if (!OthersUndoAtRestart(source, target)) return {};
    return {true, ReplaceAtRestart(source, target)};
}

std::vector<std::u16string> PathsNamedAtRestart() {
    std::vector<std::u16string> named;
    for (const auto& [from, to] : host::PendingFileRenames()) {
        named.push_back(Plain(from));
        if (!to.empty()) named.push_back(Plain(to));
    }
    return named;
}

bool Waits(const std::u16string& target) {
    const std::u16string full = Full(target);
    // Without an entry onto it in the system's list no move of any record waits.
    const auto pending = host::PendingFileRenames();
    if (std::none_of(pending.begin(), pending.end(), [&](const auto& entry) {
            return !entry.second.empty() && Same(Plain(entry.second), full);
        }))
        return false;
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
    // A move onto the target that waits already with a file of the same
    // version or a higher (whoever's), or with the installation's own copy
    // of the same bytes, leaves nothing to do.
    const std::vector<Move> own = Recorded();
    for (const auto& [from, to] : host::PendingFileRenames()) {
        const std::u16string waiting = Plain(from);
        if (to.empty() || !Same(Plain(to), target) || !Exists(waiting)) continue;
        const bool ours = std::any_of(own.begin(), own.end(), [&](const Move& m) { return Same(m.copy, waiting); });
        const int compared = CompareStatedVersions(StatedVersionOf(waiting.c_str()), StatedVersionOf(source.c_str()));
        if (compared == 0 || compared == 1 || (ours && SameFileContent(waiting.c_str(), source.c_str())))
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
