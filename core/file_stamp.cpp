#include "core/file_stamp.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/base/handles.h"
#include "host/fs/files.h"

FileStamp StampOfFile(LPCWSTR path) {
    FileStamp stamp;
    if (path == nullptr || path[0] == 0) return stamp;
    // Read beside anyone: a stamp never keeps another reader or writer out.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return stamp;
    // FNV-1a over eight bytes at a time (the last word of a block padded with
    // zeros; the size tells the padding apart), each word's high half folded
    // back, so that every byte reaches every bit of the hash.
    constexpr ULONGLONG kOffset = 14695981039346656037ull, kPrime = 1099511628211ull;
    ULONGLONG hash = kOffset, size = 0;
    constexpr DWORD kBlock = 64 * 1024;
    const auto block = std::make_unique_for_overwrite<BYTE[]>(kBlock);
    bool read = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block.get(), kBlock, &got, nullptr)) {
            read = false;
            break;
        }
        if (got == 0) break;
        for (DWORD i = 0; i < got; i += 8) {
            ULONGLONG word = 0;
            std::memcpy(&word, block.get() + i, std::min<DWORD>(8, got - i));
            hash = (hash ^ word) * kPrime;
            hash ^= hash >> 32;
        }
        size += got;
    }
    CloseHandle(file);
    if (!read) return stamp;
    stamp.present = true;
    stamp.size = size;
    stamp.hash = hash;
    return stamp;
}

bool StillHolds(const FileStamp& read, LPCWSTR path) {
    const FileStamp now = StampOfFile(path);
    return !now.present || now == read;
}
