/*
 * Implements the wide-character CRT stream functions over POSIX descriptors and stdio FILE
 * objects. OpenStream parses a Windows mode string, checks the file's state, attributes and
 * sharing, then opens it and records its Mode (encoding and text flag) in g_modes under
 * g_streamsLock. fputws and fgetws look that Mode up on every call to translate newlines and
 * encode or decode characters. The three open functions differ only in their share flag and in how
 * the result reaches the caller. The remove, rename and access functions map Win32 results to
 * errno.
 */
#include "host/fs/crt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"

using namespace host;

namespace {

// Ansi is the default. ccs= in the mode picks Utf16 or Utf8, and an existing byte-order mark can
// override that choice.
enum class Enc { Ansi, Utf16, Utf8 };
struct Mode {
    Enc enc = Enc::Ansi;
    // True unless the mode has 'b'; text streams translate between "\n" and "\r\n".
    bool text = false;
};

std::mutex g_streamsLock;
// Modes are keyed by FILE pointer; a stream not found here reads and writes as binary Ansi.
std::map<FILE*, Mode> g_modes;

Mode ModeOf(FILE* f) {
    std::lock_guard<std::mutex> guard(g_streamsLock);
    auto it = g_modes.find(f);
    return it == g_modes.end() ? Mode{} : it->second;
}

int FailWithErrno(int err, DWORD lastError) {
    // Sets both errno and the last error so that CRT and Win32 callers both see the failure; the
    // errno value is also returned for _wfopen_s.
    errno = err;
    SetLastError(lastError);
    return err;
}

// A test's break point (HOST_KILL_AT) may end the process at a written line;
// the line is in the file first.
void KillIfAsked(const std::u16string& written, FILE* stream) {
    // Flushing before KillAtText puts the line in the file before the process may end.
    if (!KillPointSet()) return;
    std::fflush(stream);
    KillAtText(U8(written));
}

int OpenStream(FILE** stream, const WCHAR* fileName, const WCHAR* modeText, int shareFlag) {
    if (!stream) return EINVAL;
    *stream = nullptr;
    if (!fileName || !modeText) return FailWithErrno(EINVAL, ERROR_INVALID_PARAMETER);
    std::string m = U8(modeText);
    std::string ccs;
    if (size_t comma = m.find(','); comma != std::string::npos) {
        std::string rest = m.substr(comma + 1);
        m.resize(comma);
        rest.erase(0, rest.find_first_not_of(' '));
        // Only "ccs=" may follow a comma, after optional spaces. "w, ccs=utf-8" gives the mode "w"
        // and, after uppercasing, the encoding "UTF-8".
        if (rest.rfind("ccs=", 0) != 0) return FailWithErrno(EINVAL, ERROR_INVALID_PARAMETER);
        ccs = U8(ToUpper(U16(rest.substr(4))));
        if (ccs != "UNICODE" && ccs != "UTF-16LE" && ccs != "UTF-8") return FailWithErrno(EINVAL, ERROR_INVALID_PARAMETER);
    }
    while (!m.empty() && m.back() == ' ') m.pop_back();
    if (m.empty() || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a')) return FailWithErrno(EINVAL, ERROR_INVALID_PARAMETER);
    const bool plus = m.find('+') != std::string::npos;
    const bool binary = m.find('b') != std::string::npos;
    // Every mode except plain "r" writes: "r+", "w", "a" and their variants.
    const bool writes = m[0] != 'r' || plus;

    DWORD err = 0;
    std::filesystem::path p = fs::Resolve(fileName, &err);
    if (p.empty()) return FailWithErrno(ENOENT, err);
    std::error_code ec;
    const bool exists = std::filesystem::exists(p, ec);
    if (std::filesystem::is_directory(p, ec)) return FailWithErrno(EACCES, ERROR_ACCESS_DENIED);
    if (exists) {
        // The order of checks fixes which error is reported: a folder gives access denied, another
        // holder a sharing violation, a read-only file opened for writing access denied, and a
        // missing file or parent folder a not-found error.
        if (fs::IsHeldByOther(p) || (writes && IsModuleFileLoaded(p))) return FailWithErrno(EACCES, ERROR_SHARING_VIOLATION);
        if (writes && (fs::AttributesOf(p) & FILE_ATTRIBUTE_READONLY)) return FailWithErrno(EACCES, ERROR_ACCESS_DENIED);
    } else if (m[0] == 'r') {
        return FailWithErrno(ENOENT, fs::MissingError(p));
    } else if (!std::filesystem::is_directory(p.parent_path(), ec)) {
        return FailWithErrno(ENOENT, ERROR_PATH_NOT_FOUND);
    }
    if (writes && fs::ReadOnlyThroughShare(fileName)) return FailWithErrno(EACCES, ERROR_ACCESS_DENIED);
    DWORD share = 0;
    switch (shareFlag) {
        // CRT share flags become Windows share modes; _SH_DENYWR, for example, lets others only
        // read.
        case _SH_DENYNO: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
        case _SH_DENYWR: share = FILE_SHARE_READ; break;
        case _SH_DENYRD: share = FILE_SHARE_WRITE; break;
        case _SH_DENYRW: break;
        default: return FailWithErrno(EINVAL, ERROR_INVALID_PARAMETER);
    }
    // A stream that writes is opened for reading too, which its sharing
    // needs; it is truncated once that is taken.
    const int flags = O_CLOEXEC | (m[0] == 'r' ? 0 : O_CREAT) | (m[0] == 'a' ? O_APPEND : 0);
    // O_CREAT is added only for "w" and "a"; a missing file under "r" was already refused.
    const int fd = open(p.c_str(), flags | (writes ? O_RDWR : O_RDONLY), 0666);
    if (fd < 0) return FailWithErrno(errno, ERROR_ACCESS_DENIED);
    // This is the access claimed for sharing: "r" claims read, "w" and "a" write only, and any
    // mode with '+' both.
    const DWORD access = (m[0] == 'r' || plus ? GENERIC_READ : 0) | (writes ? GENERIC_WRITE : 0);
    if (!fs::TakeShareAccess(fd, p, access, share, fs::ReachedThroughShare(fileName))) {
        close(fd);
        return FailWithErrno(EACCES, ERROR_SHARING_VIOLATION);
    }
    // Truncation comes after share access is taken, so a file that another opener denies writing
    // to is left intact.
    if (m[0] == 'w' && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        return FailWithErrno(error, ERROR_ACCESS_DENIED);
    }
    // "w" is handed to fdopen as "r+" to match the read-write descriptor. Every stream gets 'b',
    // since newline translation happens in fputws and fgetws.
    std::string fmode(1, m[0] == 'w' ? 'r' : m[0]);
    if (plus || m[0] == 'w') fmode += '+';
    fmode += 'b';
    FILE* f = fdopen(fd, fmode.c_str());
    if (!f) {
        const int error = errno;
        close(fd);
        return FailWithErrno(error, ERROR_ACCESS_DENIED);
    }
    // Counts as a change only when content is cleared or a file is created.
    if (m[0] == 'w' || !exists) ChangeMade();

    Mode mode;
    mode.text = !binary;
    if (!ccs.empty()) {
        mode.enc = ccs == "UTF-8" ? Enc::Utf8 : Enc::Utf16;
        // For reading, or for appending to a non-empty file, the existing mark decides the
        // encoding; a new, truncated or empty file gets the mark of the requested encoding
        // written.
        if (m[0] == 'r' || (m[0] == 'a' && std::filesystem::file_size(p, ec) > 0)) {
            // An existing file's byte-order mark decides: FF FE UTF-16LE, EF BB BF UTF-8, none ANSI.
            unsigned char bom[3] = {};
            std::ifstream head(p, std::ios::binary);
            head.read(reinterpret_cast<char*>(bom), 3);
            size_t n = static_cast<size_t>(head.gcount());
            long skip = 0;
            if (n >= 2 && bom[0] == 0xFF && bom[1] == 0xFE) {
                mode.enc = Enc::Utf16;
                skip = 2;
            } else if (n == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF) {
                mode.enc = Enc::Utf8;
                skip = 3;
            } else {
                mode.enc = Enc::Ansi;
            }
            // Reading starts after the mark; appending needs no seek because writes go to the end.
            if (m[0] == 'r') std::fseek(f, skip, SEEK_SET);
        } else if (mode.enc == Enc::Utf16) {
            // UNICODE and UTF-16LE both write the UTF-16LE mark.
            std::fwrite("\xFF\xFE", 1, 2, f);
        } else if (ccs == "UTF-8") {
            std::fwrite("\xEF\xBB\xBF", 1, 3, f);
        }
    }
    {
        std::lock_guard<std::mutex> guard(g_streamsLock);
        // Registered before the stream is returned, so the first fputws or fgetws sees the mode.
        g_modes[f] = mode;
    }
    *stream = f;
    SetLastError(ERROR_SUCCESS);
    return 0;
}

}  // namespace

int _wfopen_s(FILE** stream, const WCHAR* fileName, const WCHAR* mode) {
    return OpenStream(stream, fileName, mode, _SH_DENYNO);
}

FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode) {
    FILE* f = nullptr;
    // The error code is dropped; the caller learns of a failure from the null result and errno.
    OpenStream(&f, fileName, mode, _SH_DENYNO);
    return f;
}

FILE* _wfsopen(const WCHAR* fileName, const WCHAR* mode, int shareFlag) {
    FILE* f = nullptr;
    OpenStream(&f, fileName, mode, shareFlag);
    return f;
}

int fputws(const WCHAR* text, FILE* stream) {
    if (!text || !stream) return -1;
    Mode m = ModeOf(stream);
    std::u16string s;
    for (const WCHAR* p = text; *p; ++p) {
        // Text mode writes "\r\n" for each "\n", so "a\nb" becomes four units.
        if (*p == u'\n' && m.text) s += u'\r';
        s += *p;
    }
    if (m.enc == Enc::Utf16) {
        std::string bytes;
        bytes.reserve(s.size() * 2);
        for (char16_t c : s) {
            // UTF-16 is written low byte first.
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        const int result = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : -1;
        // The kill point sees the text as it was written, inserted carriage returns included.
        KillIfAsked(s, stream);
        return result;
    }
    // Every non-UTF-16 stream, Ansi included, is written as UTF-8 bytes.
    std::string bytes = U8(s);
    const int result = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : -1;
    KillIfAsked(s, stream);
    return result;
}

WCHAR* fgetws(WCHAR* buffer, int count, FILE* stream) {
    if (!buffer || count <= 0 || !stream) return nullptr;
    Mode m = ModeOf(stream);
    int n = 0;
    bool any = false;
    // One character at a time: a UTF-16 unit, or one UTF-8 sequence.
    auto next = [&](std::u16string& out) -> bool {
        out.clear();
        if (m.enc == Enc::Utf16) {
            // A lone trailing byte with no partner ends the input.
            int lo = std::fgetc(stream), hi = lo == EOF ? EOF : std::fgetc(stream);
            if (hi == EOF) return false;
            out += static_cast<char16_t>(lo | (hi << 8));
            return true;
        }
        int c = std::fgetc(stream);
        if (c == EOF) return false;
        std::string seq(1, static_cast<char>(c));
        // The lead byte gives the sequence length: 0xE2 takes two more bytes, and a byte below
        // 0xC0 stands alone.
        int extra = c < 0xC0 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        for (int i = 0; i < extra; ++i) {
            int d = std::fgetc(stream);
            if (d == EOF) break;
            seq += static_cast<char>(d);
        }
        out = U16(seq);
        return true;
    };
    std::u16string ch;
    while (n < count - 1 && next(ch)) {
        any = true;
        // In text mode "\r\n" reads as "\n"; a "\r" followed by anything else is kept, and the
        // stream seeks back so that the next character is read next time.
        if (m.text && ch == u"\r") {
            std::u16string after;
            long pos = std::ftell(stream);
            if (next(after) && after == u"\n") {
                ch = after;
            } else {
                std::fseek(stream, pos, SEEK_SET);
            }
        }
        // Stops before a character that would overflow the count - 1 units left for text.
        if (n + static_cast<int>(ch.size()) > count - 1) break;
        for (char16_t c : ch) buffer[n++] = c;
        if (ch == u"\n") break;
    }
    buffer[n] = 0;
    // Null only when nothing was read, as at end of file.
    return any ? buffer : nullptr;
}

int _wremove(const WCHAR* fileName) {
    if (DeleteFileW(fileName)) return 0;
    // Missing files and folders map to ENOENT; every other failure maps to EACCES.
    errno = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return -1;
}

int _wrename(const WCHAR* oldName, const WCHAR* newName) {
    // MOVEFILE_COPY_ALLOWED lets a rename across volumes copy and delete; without a replace flag,
    // an existing target makes the call fail.
    if (MoveFileExW(oldName, newName, MOVEFILE_COPY_ALLOWED)) return 0;
    DWORD e = GetLastError();
    errno = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return -1;
}

int _waccess(const WCHAR* fileName, int mode) {
    DWORD a = GetFileAttributesW(fileName);
    if (a == INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return -1;
    }
    // Bit 2 asks for write access, which a read-only file refuses; modes 0 and 4 pass once the
    // attributes are found.
    if ((mode & 2) && (a & FILE_ATTRIBUTE_READONLY)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}
