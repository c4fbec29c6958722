// Loaded before the C library (LD_PRELOAD) into a program that a test runs:
// the file system under it refuses to size a database's shared-memory index
// ("-shm"), as a FUSE FAT driver refuses (EPERM: it has no truncate), while
// everything else works. A machine made in one connection that holds its
// state alone needs no such index; every program that opens it later does.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsSharedIndex(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 4) return false;
    return std::memcmp(target + n - 4, "-shm", 4) == 0;
}

using Truncate = int (*)(int, off_t);

}  // namespace

extern "C" int ftruncate(int fd, off_t length) noexcept {
    if (IsSharedIndex(fd)) {
        errno = EPERM;
        return -1;
    }
    static const auto next = reinterpret_cast<Truncate>(dlsym(RTLD_NEXT, "ftruncate"));
    return next(fd, length);
}

extern "C" int ftruncate64(int fd, off_t length) noexcept { return ftruncate(fd, length); }
