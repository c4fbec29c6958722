#include "host/fs/file_system.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace host::fs {
namespace {

// What HOST_TEST_FS asks for.
struct TestSwitch {
    bool plain = false;
    bool seconds = false;
};

const TestSwitch& Switch() {
    static const TestSwitch chosen = [] {
        TestSwitch s;
        const char* env = std::getenv("HOST_TEST_FS");
        std::string_view names = env ? env : "";
        while (!names.empty()) {
            const size_t comma = names.find(',');
            const std::string_view name = names.substr(0, comma);
            s.plain = s.plain || name == "plain";
            s.seconds = s.seconds || name == "seconds";
            names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        }
        return s;
    }();
    return chosen;
}

constexpr std::int64_t kSecond = 1000000000;

// Whether the file system that holds `file` is a local disk file system,
// which stamps change times from this computer's clock; none when it cannot
// be asked.
std::optional<bool> StampsFromThisClock(const std::filesystem::path& file) {
    constexpr unsigned long kZfs = 0x2FC12FC1, kBcachefs = 0xCA451A4E;
    struct statfs about;
    if (statfs(file.c_str(), &about) != 0) return std::nullopt;
    switch (static_cast<unsigned long>(about.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case kZfs:
        case kBcachefs:
            return true;
        default:
            return false;
    }
}

// What is known of each device.
struct Device {
    bool stampsKnown = false;  // whether `trusted` was learnt
    bool trusted = false;      // change times stamped from this computer's clock
    bool fine = false;         // a change time with a part of a second was seen
    bool unnamedRefused = false;
    bool exchangeRefused = false;
};
std::mutex g_devicesLock;
std::unordered_map<dev_t, Device> g_devices;

// The answer of a file system that has no such call.
bool Unsupported(int error) { return error == EOPNOTSUPP || error == EINVAL || error == EISDIR || error == ENOSYS; }

// Notes that `device` refused a call (`refused` is one of its Device flags).
void NoteRefusal(std::optional<dev_t> device, bool Device::*refused) {
    if (!device || !Unsupported(errno)) return;
    const int error = errno;
    std::lock_guard<std::mutex> guard(g_devicesLock);
    g_devices[*device].*refused = true;
    errno = error;
}

bool Refused(std::optional<dev_t> device, bool Device::*refused) {
    if (!device) return false;
    std::lock_guard<std::mutex> guard(g_devicesLock);
    auto it = g_devices.find(*device);
    return it != g_devices.end() && it->second.*refused;
}

}  // namespace

int OpenUnnamed(const std::filesystem::path& folder, mode_t mode, std::optional<dev_t> device) {
    if (Switch().plain || Refused(device, &Device::unnamedRefused)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) NoteRefusal(device, &Device::unnamedRefused);
    return fd;
}

bool MayExchange(dev_t device) { return !Switch().plain && !Refused(device, &Device::exchangeRefused); }

bool ExchangeNames(const std::filesystem::path& a, const std::filesystem::path& b, std::optional<dev_t> device) {
    if (Switch().plain || Refused(device, &Device::exchangeRefused)) {
        errno = EINVAL;
        return false;
    }
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    NoteRefusal(device, &Device::exchangeRefused);
    return false;
}

std::int64_t StampNs(const struct timespec& stamp) {
    const std::int64_t ns = static_cast<std::int64_t>(stamp.tv_sec) * kSecond + stamp.tv_nsec;
    return Switch().seconds ? ns - ((ns % kSecond) + kSecond) % kSecond : ns;
}

std::int64_t ChangeTimeStep(const std::filesystem::path& file, const struct stat& st) {
    std::lock_guard<std::mutex> guard(g_devicesLock);
    Device& device = g_devices[st.st_dev];
    if (!device.stampsKnown) {
        const std::optional<bool> trusted = StampsFromThisClock(file);
        if (!trusted) return kStampsTellNothing;  // asked again at the next look
        device.stampsKnown = true;
        device.trusted = *trusted;
    }
    if (!device.trusted) return kStampsTellNothing;
    if (!device.fine && StampNs(st.st_ctim) % kSecond != 0) device.fine = true;
    // A step of the clock itself: a change time before the clock's reading.
    return device.fine ? 1 : kSecond;
}

}  // namespace host::fs
