/*
 * Orders two files by their fixed file version when both have a version resource and the versions
 * differ, and otherwise by last write time. A missing file, or a folder, ranks below any file.
 * Both public calls save the thread's last error before the look-ups and restore it afterwards,
 * since the version and attribute calls may set it.
 */
#include "host/fs/newer_file.h"

#include <optional>
#include <vector>

#include "host/base/clock.h"
#include "host/base/lasterror.h"
#include "host/fs/files.h"
#include "host/fs/version.h"

namespace host::fs {
namespace {

// The file version of a file's version resource (most significant part
// first); none for a file without one.
std::optional<ULONGLONG> FileVersionOf(LPCWSTR path) {
    DWORD handle = 0;
    // A size of 0 means the file has no version resource.
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\" holds the fixed info, which counts only when it is complete and carries
    // its signature.
    if (!VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return std::nullopt;
    return static_cast<ULONGLONG>(fixed->dwFileVersionMS) << 32 | fixed->dwFileVersionLS;
}

// The time a file was last written; none for a file that is not there or a folder.
std::optional<FILETIME> WriteTimeOf(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return data.ftLastWriteTime;
}

}  // namespace

int CompareFileAge(LPCWSTR a, LPCWSTR b) {
    const DWORD error = GetLastError();
    const std::optional<FILETIME> timeA = WriteTimeOf(a), timeB = WriteTimeOf(b);
    int answer = 0;
    if (!timeA || !timeB) {
        // If only `a` exists the answer is 1, if only `b` exists it is -1, and if neither exists
        // it is 0.
        answer = timeA ? 1 : timeB ? -1 : 0;
    } else {
        const std::optional<ULONGLONG> versionA = FileVersionOf(a), versionB = FileVersionOf(b);
        // Versions decide only when both files have one and they differ; otherwise CompareFileTime
        // compares the write times.
        if (versionA && versionB && *versionA != *versionB) answer = *versionA > *versionB ? 1 : -1;
        else answer = CompareFileTime(&*timeA, &*timeB);
    }
    SetLastError(error);
    return answer;
}

int CompareFileVersion(LPCWSTR a, LPCWSTR b) {
    const DWORD error = GetLastError();
    const std::optional<ULONGLONG> versionA = FileVersionOf(a), versionB = FileVersionOf(b);
    SetLastError(error);
    if (!versionA || !versionB) return kNoVersionToCompare;
    return *versionA == *versionB ? 0 : *versionA > *versionB ? 1 : -1;
}

}  // namespace host::fs
