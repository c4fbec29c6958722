// PendingFileRenameOperations: a REG_MULTI_SZ of (source, target) pairs, each
// path "\??\"-prefixed, an empty target meaning "delete", the whole ended by
// one more terminator. The simulated reboot carries them out.
#include "host/registry/pending.h"

#include <cstring>

#include "host/base/lasterror.h"
#include "host/fs/path.h"
#include "host/registry/registry.h"

namespace host {
namespace {
constexpr const char16_t* kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char16_t* kValue = u"PendingFileRenameOperations";
}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> PendingFileRenames() {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    auto v = reg::Get(HKEY_LOCAL_MACHINE, kSessionManager, kValue);
    if (!v) return pairs;
    // Not an ordinary list: an empty target is an item, so split on every terminator.
    std::u16string all(v->data.size() / 2, u'\0');
    if (!all.empty()) std::memcpy(all.data(), v->data.data(), all.size() * 2);
    std::vector<std::u16string> items;
    size_t start = 0;
    for (size_t end; (end = all.find(u'\0', start)) != std::u16string::npos; start = end + 1)
        items.push_back(all.substr(start, end - start));
    for (size_t i = 0; i + 1 < items.size() && !items[i].empty(); i += 2) pairs.emplace_back(items[i], items[i + 1]);
    return pairs;
}

namespace {
// Stores the operations; none left removes the value.
bool StorePendingFileRenames(const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    if (pairs.empty()) {
        // A value that is already gone counts as success.
        const LSTATUS rc = reg::DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, kValue);
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    // Each pair is written as source, NUL, target, NUL, and one more NUL ends the list, the layout
    // PendingFileRenames reads back.
    std::u16string all;
    for (const auto& [s, t] : pairs) {
        all += s;
        all.push_back(0);
        all += t;
        all.push_back(0);
    }
    all.push_back(0);
    Blob data(all.size() * 2);
    std::memcpy(data.data(), all.data(), data.size());
    LSTATUS rc = reg::Put(HKEY_LOCAL_MACHINE, kSessionManager, kValue, REG_MULTI_SZ, data);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}
}  // namespace

bool AddPendingFileRename(std::u16string_view source, std::u16string_view target) {
    std::u16string src, dst;
    DWORD error = ERROR_INVALID_PARAMETER;
    // Both paths are made full before they are stored; an empty target stays empty and means
    // deletion.
    if (!fs::FullPath(source, src, &error) || (!target.empty() && !fs::FullPath(target, dst, &error))) {
        SetLastError(error);
        return false;
    }
    // The read, the append and the store happen in one transaction, committed only after the store
    // succeeds.
    Db::Transaction tx(Machine::Current().State());
    auto pairs = PendingFileRenames();
    pairs.emplace_back(u"\\??\\" + src, dst.empty() ? u"" : u"\\??\\" + dst);
    if (!StorePendingFileRenames(pairs)) return false;
    tx.Commit();
    return true;
}

bool RemovePendingFileRename(std::u16string_view source, std::u16string_view target) {
    Db::Transaction tx(Machine::Current().State());
    auto pairs = PendingFileRenames();
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        // Matching uses the stored, prefixed form, and only the first match is removed.
        if (it->first != source || it->second != target) continue;
        pairs.erase(it);
        if (!StorePendingFileRenames(pairs)) return false;
        tx.Commit();
        return true;
    }
    // No matching pair: nothing is written and the result is still true.
    return true;
}

// Any result from DeleteValue is ignored.
void ClearPendingFileRenames() { reg::DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, kValue); }

}  // namespace host
