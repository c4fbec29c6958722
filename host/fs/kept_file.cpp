#include "host/fs/kept_file.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::fs {
namespace {

std::int64_t Ns(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

std::int64_t FileClockNs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Ns(now);
}

bool ReadWholeFile(const std::filesystem::path& linuxPath, std::string& bytes, size_t sizeHint) {
    const int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Room for the size the caller expects and one byte more: a file of that
    // size is read with one read, and the next finds its end.
    bytes.resize(std::max<size_t>(sizeHint + 1, 4096));
    size_t have = 0;
    ssize_t n;
    for (;;) {
        if (have == bytes.size()) bytes.resize(2 * have);
        n = read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(have);
    return n == 0;
}

KeptFile::Stamp KeptFile::Of(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

void KeptFile::Read(const struct stat& st, std::int64_t clock, std::string bytes) {
    stamp_ = Of(st);
    settled_ = stamp_.changed < clock;
    bytes_ = settled_ ? std::string() : std::move(bytes);
}

void KeptFile::Wrote(const struct stat& st, std::string bytes) {
    // Another process may have written between this write and its stat.
    stamp_ = Of(st);
    settled_ = false;
    bytes_ = std::move(bytes);
}

KeptFile::Look KeptFile::Check(const std::filesystem::path& linuxPath, const struct stat& st, std::int64_t clock,
                               std::string& bytes) {
    if (!(Of(st) == stamp_)) return Look::Changed;
    if (settled_) return Look::Same;
    if (!ReadWholeFile(linuxPath, bytes, bytes_.size())) return Look::Changed;
    if (bytes != bytes_) return Look::Read;
    if (stamp_.changed < clock) {
        settled_ = true;
        bytes_ = std::string();
    }
    return Look::Same;
}

}  // namespace host::fs
