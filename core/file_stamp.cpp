#include "core/file_stamp.h"

#include <vector>

#include "host/base/handles.h"
#include "host/fs/files.h"

FileStamp StampOfFile(LPCWSTR path) {
    FileStamp stamp;
    if (path == nullptr || path[0] == 0) return stamp;
    // Read beside anyone: a stamp never keeps another reader or writer out.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return stamp;
    constexpr ULONGLONG kOffset = 14695981039346656037ull, kPrime = 1099511628211ull;
    ULONGLONG hash = kOffset, size = 0;
    std::vector<BYTE> block(64 * 1024);
    bool read = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            read = false;
            break;
        }
        if (got == 0) break;
        for (DWORD i = 0; i < got; ++i) hash = (hash ^ block[i]) * kPrime;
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
