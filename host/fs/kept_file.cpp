#include "host/fs/kept_file.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/fs/file_system.h"

namespace host::fs {
namespace {

std::int64_t Ns(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

std::int64_t FileClockNs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Ns(now);
}

namespace {

// Reads a whole file into `buffer` from its start, growing it as needed but
// never shrinking it (what lies past the length read is left as it was); the
// length read, or -1 when the file cannot be opened or read.
std::int64_t ReadInto(const std::filesystem::path& linuxPath, std::string& buffer, size_t sizeHint) {
    const int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Room for the size the caller expects and one byte more: a file of that
    // size is read with one read, and the next finds its end.
    if (buffer.size() < sizeHint + 1) buffer.resize(std::max<size_t>(sizeHint + 1, 4096));
    size_t have = 0;
    ssize_t n;
    for (;;) {
        if (have == buffer.size()) buffer.resize(2 * have);
        n = read(fd, buffer.data() + have, buffer.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    return n == 0 ? static_cast<std::int64_t>(have) : -1;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& linuxPath, std::string& bytes, size_t sizeHint) {
    bytes.clear();
    const std::int64_t length = ReadInto(linuxPath, bytes, sizeHint);
    bytes.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return length >= 0;
}

KeptFile::Stamp KeptFile::Of(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, StampNs(st.st_mtim), StampNs(st.st_ctim)};
}

bool KeptFile::Settles(std::int64_t clock) const {
    return step_ != kStampsTellNothing && stamp_.changed <= clock - step_;
}

void KeptFile::Read(const std::filesystem::path& linuxPath, const struct stat& st, std::int64_t clock,
                    std::string bytes) {
    stamp_ = Of(st);
    step_ = ChangeTimeStep(linuxPath, st);
    settled_ = Settles(clock);
    bytes_ = settled_ ? std::string() : std::move(bytes);
}

void KeptFile::Wrote(const std::filesystem::path& linuxPath, const struct stat& st, std::string bytes) {
    // Another process may have written between this write and its stat.
    stamp_ = Of(st);
    step_ = ChangeTimeStep(linuxPath, st);
    settled_ = false;
    bytes_ = std::move(bytes);
}

KeptFile::Look KeptFile::Check(const std::filesystem::path& linuxPath, const struct stat& st, std::int64_t clock,
                               std::string& bytes) {
    if (!(Of(st) == stamp_)) return Look::Changed;
    if (settled_) return Look::Same;
    // Compared in a buffer kept for the purpose: most looks find the same bytes.
    thread_local std::string buffer;
    const std::int64_t length = ReadInto(linuxPath, buffer, bytes_.size());
    if (length < 0) return Look::Changed;
    const std::string_view now(buffer.data(), static_cast<size_t>(length));
    if (now != bytes_) {
        bytes.assign(now);
        return Look::Read;
    }
    if (Settles(clock)) {
        settled_ = true;
        bytes_ = std::string();
    }
    return Look::Same;
}

}  // namespace host::fs
