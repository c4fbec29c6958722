/*
 * Answers and performs Setup API compression requests for two formats read with libmspack: SZDD
 * files, recognised by their signature, and cabinets, recognised by "MSCF". Inspect classifies a
 * resolved file into an Info holding its type, its size on disk and its expanded size.
 * SetupGetFileCompressionInfoExW reports that Info, and SetupGetFileCompressionInfoW wraps it with
 * an allocated copy of the name. SetupDecompressOrCopyFileW uses it to choose between a plain
 * copy, an SZDD decompression and extracting a cabinet's first file. Cabinet holds a decompressor
 * and an open cabinet for one scope. ExtractCabinet checks every member name before writing
 * anything.
 */
#include "host/fs/compress.h"

#include <mspack.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"

namespace fsys = std::filesystem;
using namespace host;

namespace {

struct Info {
    // The defaults describe an uncompressed file; Inspect sets targetSize to the source size
    // first, so only a recognised format changes it.
    UINT type = FILE_COMPRESSION_NONE;
    DWORD sourceSize = 0;
    DWORD targetSize = 0;
};

struct Cabinet {
    // The decompressor is created before the constructor body runs, so the body can open the
    // cabinet with it; both stay null on failure.
    mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet* cab = nullptr;
    explicit Cabinet(const fsys::path& p) {
        if (d) cab = d->open(d, p.c_str());
    }
    ~Cabinet() {
        // The cabinet is closed through its decompressor, so it must be closed before the
        // decompressor is destroyed.
        if (cab) d->close(d, cab);
        if (d) mspack_destroy_cab_decompressor(d);
    }
    // Not copyable, so the two handles cannot be closed twice.
    Cabinet(const Cabinet&) = delete;
    Cabinet& operator=(const Cabinet&) = delete;
};

// What a file is: false (error set) when it is missing.
bool Inspect(const fsys::path& p, Info& info, DWORD& error) {
    std::error_code ec;
    if (!fsys::is_regular_file(p, ec)) {
        // A directory reports ERROR_ACCESS_DENIED; anything else that is not a regular file gets
        // the missing-file error for its path.
        error = fsys::is_directory(p, ec) ? ERROR_ACCESS_DENIED : fs::MissingError(p);
        return false;
    }
    info.sourceSize = static_cast<DWORD>(fsys::file_size(p, ec));
    info.targetSize = info.sourceSize;
    char head[14] = {};
    std::ifstream f(p, std::ios::binary);
    f.read(head, sizeof head);
    auto got = f.gcount();
    // An SZDD header needs 14 bytes: the signature, then the expanded size little-endian in bytes
    // 10 to 13, so 00 10 00 00 gives 4096.
    if (got >= 14 && std::memcmp(head, "SZDD\x88\xF0\x27\x33", 8) == 0) {
        info.type = FILE_COMPRESSION_WINLZA;
        info.targetSize = static_cast<DWORD>(static_cast<unsigned char>(head[10]) |
                                             (static_cast<unsigned char>(head[11]) << 8) |
                                             (static_cast<unsigned char>(head[12]) << 16) |
                                             (static_cast<unsigned>(static_cast<unsigned char>(head[13])) << 24));
    } else if (got >= 4 && std::memcmp(head, "MSCF", 4) == 0) {
        Cabinet c(p);
        // A file starting with "MSCF" that libmspack cannot open, or that lists no files, stays
        // FILE_COMPRESSION_NONE with equal sizes.
        if (c.cab && c.cab->files) {
            // The first folder's method decides the type: MSZIP maps to FILE_COMPRESSION_MSZIP and
            // any other method to FILE_COMPRESSION_NTCAB. The expanded size is that of the first
            // file.
            info.type = MSCABD_COMP_METHOD(c.cab->folders->comp_type) == MSCAB_COMP_MSZIP ? FILE_COMPRESSION_MSZIP
                                                                                          : FILE_COMPRESSION_NTCAB;
            info.targetSize = c.cab->files->length;
        }
    }
    return true;
}

bool CheckTarget(const fsys::path& dst, DWORD& error) {
    std::error_code ec;
    if (fsys::exists(dst, ec)) {
        DWORD a = fs::AttributesOf(dst);
        // An existing target must be writable, must not be a folder, and must not be open
        // elsewhere or loaded as a module; a new target needs its parent folder to exist.
        if (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return (error = ERROR_ACCESS_DENIED), false;
        if (fs::IsHeldByOther(dst) || IsModuleFileLoaded(dst)) return (error = ERROR_SHARING_VIOLATION), false;
    } else if (!fsys::is_directory(dst.parent_path(), ec)) {
        return (error = ERROR_PATH_NOT_FOUND), false;
    }
    return true;
}

}  // namespace

BOOL SetupGetFileCompressionInfoExW(LPCWSTR source, LPWSTR actual, DWORD actualLen, LPDWORD required,
                                    LPDWORD sourceSize, LPDWORD targetSize, UINT* type) {
    DWORD error = 0;
    fsys::path p = fs::Resolve(source, &error);
    Info info;
    if (p.empty() || !Inspect(p, info, error)) {
        SetLastError(error);
        return FALSE;
    }
    // The actual name is the source string as given, not the resolved path.
    std::u16string name = source;
    // The needed length counts the terminator and is reported even when the buffer then proves too
    // small; "a.dl_" needs 6.
    if (required) *required = static_cast<DWORD>(name.size() + 1);
    // A buffer exactly as long as the name leaves no room for the terminator. With no buffer, no
    // size check is made.
    if (actual && actualLen <= name.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (actual) {
        std::copy(name.begin(), name.end(), actual);
        actual[name.size()] = 0;
    }
    if (sourceSize) *sourceSize = info.sourceSize;
    if (targetSize) *targetSize = info.targetSize;
    if (type) *type = info.type;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetupGetFileCompressionInfoW(LPCWSTR source, LPWSTR* actual, LPDWORD sourceSize, LPDWORD targetSize,
                                   UINT* type) {
    if (!source || !actual || !sourceSize || !targetSize || !type) return ERROR_INVALID_PARAMETER;
    *actual = nullptr;
    if (!SetupGetFileCompressionInfoExW(source, nullptr, 0, nullptr, sourceSize, targetSize, type))
        return GetLastError();
    std::u16string name = source;
    // LPTR zero-fills the block, so the copy below already ends with a terminator in place.
    auto* block = static_cast<LPWSTR>(LocalAlloc(LPTR, (name.size() + 1) * sizeof(WCHAR)));
    if (!block) return ERROR_NOT_ENOUGH_MEMORY;
    std::copy(name.begin(), name.end(), block);
    *actual = block;
    return NO_ERROR;
}

INT GetExpandedNameW(LPWSTR source, LPWSTR buffer) {
    if (source == nullptr || buffer == nullptr) return -1;
    DWORD error = 0;
    fsys::path p = fs::Resolve(source, &error);
    std::error_code ec;
    if (p.empty() || !fsys::is_regular_file(p, ec)) {
        SetLastError(p.empty() ? error : fs::MissingError(p));
        return -1;
    }
    std::u16string name = source;
    // Only the first ten bytes are read: the signature and the byte at index 9, which holds the
    // replaced character.
    char head[10] = {};
    std::ifstream f(p, std::ios::binary);
    f.read(head, sizeof head);
    const bool szdd = f.gcount() == sizeof head && std::memcmp(head, "SZDD\x88\xF0\x27\x33", 8) == 0;
    const char16_t missing = static_cast<unsigned char>(head[9]);
    // The name changes only for an SZDD file whose header keeps a non-zero character and whose
    // name ends in '_'; otherwise it is copied unchanged.
    if (szdd && missing != 0 && !name.empty() && name.back() == u'_') {
        // The character takes the case of the file name's letters.
        const size_t slash = name.find_last_of(u"\\/");
        const auto begin = name.begin() + static_cast<std::ptrdiff_t>(slash == std::u16string::npos ? 0 : slash + 1);
        // Only the last path component counts. Any lowercase letter there makes the character
        // lowercase, otherwise it becomes uppercase; "SETUP.EX_" with 'e' kept gives "SETUP.EXE".
        const bool lower = std::any_of(begin, name.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
        char16_t c = missing;
        if (lower && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (!lower && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        name.back() = c;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    return 1;
}

DWORD SetupDecompressOrCopyFileW(LPCWSTR source, LPCWSTR target, UINT* compressionType) {
    DWORD error = 0;
    fsys::path src = fs::Resolve(source, &error);
    if (src.empty()) return error;
    fsys::path dst = fs::Resolve(target, &error);
    if (dst.empty()) return error;
    Info info;
    if (!Inspect(src, info, error)) return error;
    // A caller-supplied FILE_COMPRESSION_NONE forces a plain copy even of a compressed source. The
    // copy goes through CopyFileW with the original names and overwrites the target, so the target
    // and free-space checks below apply only to decompression.
    if ((compressionType && *compressionType == FILE_COMPRESSION_NONE) || info.type == FILE_COMPRESSION_NONE)
        return CopyFileW(source, target, FALSE) ? NO_ERROR : GetLastError();
    if (!CheckTarget(dst, error)) return error;
    // The check uses the expanded size, so a small compressed file that would grow past the free
    // space is refused before anything is written.
    if (info.targetSize > fs::FreeBytes()) return ERROR_DISK_FULL;
    int rc = MSPACK_ERR_OK;
    if (info.type == FILE_COMPRESSION_WINLZA) {
        msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
        if (!d) return ERROR_NOT_ENOUGH_MEMORY;
        rc = d->decompress(d, src.c_str(), dst.c_str());
        mspack_destroy_szdd_decompressor(d);
    } else {
        Cabinet c(src);
        // Only the cabinet's first file is extracted to the target.
        rc = c.cab && c.cab->files ? c.d->extract(c.d, c.cab->files, dst.c_str()) : MSPACK_ERR_DATAFORMAT;
    }
    // Any decompression attempt counts as a change, including one that failed.
    ChangeMade();
    // libmspack's open and write failures map to ERROR_ACCESS_DENIED; every other failure is
    // reported as invalid data.
    if (rc != MSPACK_ERR_OK) return rc == MSPACK_ERR_OPEN || rc == MSPACK_ERR_WRITE ? ERROR_ACCESS_DENIED : ERROR_INVALID_DATA;
    return NO_ERROR;
}

namespace {

// A file name of a cabinet that names a place below the extraction folder.
bool StaysInside(std::u16string_view name) {
    // "sub\..\x" is refused, while "a..b\c" passes, since only a whole ".." component counts.
    if (name.empty() || name.front() == u'\\' || name.front() == u'/' || name.find(u':') != name.npos) return false;
    size_t start = 0;
    // Looping while start equals the size also examines the empty part after a trailing separator.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"\\/", start);
        if (end == name.npos) end = name.size();
        const std::u16string_view part = name.substr(start, end - start);
        if (part == u"..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

namespace host {

bool ExtractCabinet(std::u16string_view cabinet, std::u16string_view destFolder) {
    DWORD error = 0;
    std::u16string cabName(cabinet), dest(destFolder);
    fsys::path cab = fs::Resolve(cabName.c_str(), &error);
    if (cab.empty()) {
        SetLastError(error);
        return false;
    }
    std::error_code ec;
    if (!fsys::is_regular_file(cab, ec)) {
        SetLastError(fs::MissingError(cab));
        return false;
    }
    Cabinet c(cab);
    if (!c.cab) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    while (!dest.empty() && (dest.back() == u'\\' || dest.back() == u'/')) dest.pop_back();
    fsys::path root = fs::Resolve(dest.c_str(), &error);
    if (root.empty()) {
        SetLastError(error);
        return false;
    }
    // At least 4096 free bytes are required before any name is checked or anything is written.
    if (fs::FreeBytes() < 4096) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    // Every name stays inside the folder: none is absolute, names a drive or
    // climbs out with "..". A cabinet with such a name extracts nothing.
    for (mscabd_file* f = c.cab->files; f; f = f->next) {
        if (!StaysInside(U16(f->filename))) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
    }
    // Errors from folder creation are ignored here; a folder that cannot be made shows up as a
    // failed extraction.
    fsys::create_directories(root, ec);
    for (mscabd_file* f = c.cab->files; f; f = f->next) {
        // Each file's length is checked against the space left at that moment. A failure stops the
        // loop, with earlier files already extracted.
        if (f->length > fs::FreeBytes()) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        std::u16string name = U16(f->filename);
        // The path is built from the Windows-form folder and the cabinet's name, then converted,
        // so names using either separator keep their subfolders.
        fsys::path out = fs::ToLinux(dest + u"\\" + name);
        fsys::create_directories(out.parent_path(), ec);
        if (c.d->extract(c.d, f, out.c_str()) != MSPACK_ERR_OK) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace host

namespace {
// Each of these objects is constructed at static initialisation and registers one function as a
// setupapi.dll export.
SystemExport g_exportInfoEx("setupapi.dll", "SetupGetFileCompressionInfoExW", AsProc(&SetupGetFileCompressionInfoExW));
SystemExport g_exportInfo("setupapi.dll", "SetupGetFileCompressionInfoW", AsProc(&SetupGetFileCompressionInfoW));
SystemExport g_exportDecompress("setupapi.dll", "SetupDecompressOrCopyFileW", AsProc(&SetupDecompressOrCopyFileW));
}  // namespace
