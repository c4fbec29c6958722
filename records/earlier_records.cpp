/*
 * Removes what an earlier version kept under the maker's registry key in the 64-bit view. Each
 * product's PlacedFiles subkey is deleted, then the product key too when nothing else remains in
 * it. The restart-move leftovers are then handed to restartmoves::RemoveLeftovers. The caller's
 * last-error value is kept across the whole cleanup.
 */
#include "records/earlier_records.h"

#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/registry/registry.h"
#include "records/restart_moves.h"

namespace earlierrecords {

void Remove() {
    const DWORD error = GetLastError();
    constexpr char16_t kMaker[] = u"SOFTWARE\\Ordal";
    HKEY maker = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMaker, 0, KEY_READ | KEY_WOW64_64KEY, &maker) == ERROR_SUCCESS) {
        // Names are gathered and the key is closed before anything is deleted, since deleting
        // subkeys during the walk would shift the indexes RegEnumKeyExW counts by.
        std::vector<std::u16string> products;
        for (DWORD index = 0;; ++index) {
            WCHAR name[256] = {};
            DWORD chars = 256;
            // The walk ends at the first failing index, ERROR_NO_MORE_ITEMS included.
            if (RegEnumKeyExW(maker, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            products.emplace_back(name);
        }
        RegCloseKey(maker);
        for (const std::u16string& product : products) {
            const std::u16string key = std::u16string(kMaker) + u"\\" + product;
            // A product whose PlacedFiles subkey cannot be deleted is left entirely as it is.
            if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, (key + u"\\PlacedFiles").c_str()) != ERROR_SUCCESS) continue;
            // The product's key was the record's alone when nothing else is left in it.
            HKEY left = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &left) != ERROR_SUCCESS)
                continue;
            DWORD subkeys = 0, values = 0;
            // The key counts as empty only when the query succeeds and both counts are 0, so a
            // failed query keeps the key.
            const bool empty = RegQueryInfoKeyW(left, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                               subkeys == 0 && values == 0;
            RegCloseKey(left);
            if (empty) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
        }
    }
    restartmoves::RemoveLeftovers();
    SetLastError(error);
}

}  // namespace earlierrecords
