/*
 * Reads a file whole into a byte vector, and replaces a file whole by writing the new bytes under
 * the name ReplacementPath gives and moving that over it, so the file is either as before or fully
 * rewritten. ReplaceWholeFile writes, closes and then calls MoveReplacementIntoPlace.
 * DeleteArchived removes a file together with any replacement left beside it, and SameFileContent
 * compares sizes before bytes. Each reporting function returns 0 or a Windows error, putting a
 * fixed code in place of a GetLastError of 0 so that a failure never reads as success.
 */
#include "core/whole_file.h"

#include <cstring>
#include <string>

#include "core/win.h"

DWORD ReadWholeFile(LPCWSTR path, std::vector<BYTE>& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
    DWORD error = 0;
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) {
        error = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    } else {
        bytes.resize(size);
        DWORD got = 0;
        // An empty file skips ReadFile and returns 0 with an empty vector; a read that fails or
        // comes back short clears the vector, so the caller never holds part of a file.
        if (size != 0 && (!ReadFile(file, bytes.data(), size, &got, nullptr) || got != size)) {
            error = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
            bytes.clear();
        }
    }
    CloseHandle(file);
    return error;
}

std::u16string ReplacementPath(LPCWSTR path) { return std::u16string(path) + u".new"; }

DWORD MoveReplacementIntoPlace(LPCWSTR path) {
    // A read-only file is replaced all the same.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, FILE_ATTRIBUTE_ARCHIVE);
    if (MoveFileExW(ReplacementPath(path).c_str(), path, MOVEFILE_REPLACE_EXISTING)) return 0;
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_WRITE_FAULT;
}

DWORD ReplaceWholeFile(LPCWSTR path, const std::vector<BYTE>& bytes) {
    const std::u16string temporary = ReplacementPath(path);
    // CREATE_ALWAYS truncates any replacement that a cut-short run left behind.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    if (ok && written != bytes.size()) {
        ok = FALSE;
        error = ERROR_DISK_FULL;
    }
    // A failed close counts only when nothing failed before it, so the first error is the one
    // returned.
    if (!CloseHandle(file) && ok) {
        ok = FALSE;
        error = GetLastError();
    }
    // The move runs only after the handle is closed; no earlier step touches the file at path.
    if (ok && (error = MoveReplacementIntoPlace(path)) != 0) ok = FALSE;
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return error ? error : ERROR_WRITE_FAULT;
    }
    return 0;
}

void DeleteArchived(LPCWSTR path, std::vector<FileLeft>* left) {
    for (const std::u16string& file : {std::u16string(path), ReplacementPath(path)}) {
        const DWORD attributes = GetFileAttributesW(file.c_str());
        // A file that is missing or is a directory is skipped and never added to left.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        if (!DeleteFileW(file.c_str()) && left != nullptr)
            left->push_back({file, GetLastError() != 0 ? GetLastError() : ERROR_ACCESS_DENIED});
    }
}

bool SameFileContent(LPCWSTR a, LPCWSTR b) {
    WIN32_FILE_ATTRIBUTE_DATA first{}, second{};
    if (!GetFileAttributesExW(a, GetFileExInfoStandard, &first) || !GetFileAttributesExW(b, GetFileExInfoStandard, &second))
        return false;
    if (first.nFileSizeHigh != second.nFileSizeHigh || first.nFileSizeLow != second.nFileSizeLow) return false;
    HANDLE x = CreateFileW(a, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (x == INVALID_HANDLE_VALUE) return false;
    HANDLE y = CreateFileW(b, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (y == INVALID_HANDLE_VALUE) {
        CloseHandle(x);
        return false;
    }
    constexpr DWORD kPiece = 64 * 1024;
    std::vector<BYTE> left(kPiece), right(kPiece);
    bool same = true;
    for (;;) {
        DWORD got = 0, gotToo = 0;
        if (!ReadFile(x, left.data(), kPiece, &got, nullptr) || !ReadFile(y, right.data(), kPiece, &gotToo, nullptr) ||
            got != gotToo || std::memcmp(left.data(), right.data(), got) != 0) {
            same = false;
            break;
        }
        if (got == 0) break;
    }
    CloseHandle(x);
    CloseHandle(y);
    return same;
}
