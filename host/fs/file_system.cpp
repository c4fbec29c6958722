#include "host/fs/file_system.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/machine/machine.h"

namespace host::fs {
namespace {

// What HOST_TEST_FS asks for.
struct TestSwitch {
    bool plain = false;
    bool seconds = false;
    bool nomodes = false;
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
            s.nomodes = s.nomodes || name == "nomodes";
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
    bool modesLost = false;  // a mode set was not kept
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

// The host's temporary names: ".~host.<pid>.<start>.<n>", the process's id,
// the moment it started (clock ticks since the computer started, as
// /proc/<pid>/stat gives it: a later process with the same id has another)
// and a count of the process's names.
constexpr std::string_view kTemporaryPrefix = ".~host.";

// When process `pid` started; none when there is no such process.
std::optional<unsigned long long> StartOf(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The fields after the name, which ends with the last ')': state is the
    // third field, the start time the twenty-second.
    size_t at = line.rfind(')');
    if (at == std::string::npos) return std::nullopt;
    for (int field = 2; field < 22 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
    unsigned long long start = 0;
    const char* first = line.data() + at + 1;
    if (std::from_chars(first, line.data() + line.size(), start).ec != std::errc()) return std::nullopt;
    return start;
}

// The numbers of a temporary name, if it has the form.
struct TemporaryName {
    long long pid = 0;
    unsigned long long start = 0;
};
std::optional<TemporaryName> ParseTemporary(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return std::nullopt;
    const char* at = name.data() + kTemporaryPrefix.size();
    const char* end = name.data() + name.size();
    TemporaryName parsed;
    unsigned long long count = 0;
    auto number = [&](auto& value, bool last) {
        const auto [next, ec] = std::from_chars(at, end, value);
        if (ec != std::errc() || next == at || (last ? next != end : next == end || *next != '.')) return false;
        at = last ? next : next + 1;
        return true;
    };
    if (!number(parsed.pid, false) || !number(parsed.start, false) || !number(count, true)) return std::nullopt;
    return parsed;
}

}  // namespace

std::filesystem::path HostTemporary(const std::filesystem::path& folder) {
    // Asked again in a process forked from this one, which has an id of its own.
    static std::atomic<long long> known{-1};
    static std::atomic<unsigned long long> started{0};
    static std::atomic<unsigned long long> count{0};
    const long long self = getpid();
    if (known.load() != self) {
        started = StartOf(self).value_or(0);
        known = self;
    }
    const unsigned long long start = started.load();
    char name[80];
    std::snprintf(name, sizeof name, "%.*s%lld.%llu.%llu", static_cast<int>(kTemporaryPrefix.size()),
                  kTemporaryPrefix.data(), self, start, ++count);
    return folder / name;
}

bool IsHostTemporary(std::string_view name) { return ParseTemporary(name).has_value(); }

bool RemoveHostLeftover(const std::filesystem::path& folder, std::string_view name) {
    const std::optional<TemporaryName> parsed = ParseTemporary(name);
    if (!parsed) return false;
    const std::optional<unsigned long long> start = StartOf(parsed->pid);
    if (start && *start == parsed->start) return false;  // its process still runs
    if (unlink((folder / name).c_str()) == 0) {
        ChangeMade();
        return true;
    }
    return errno == ENOENT;
}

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

bool KeepsModes(dev_t device) { return !Switch().nomodes && !Refused(device, &Device::modesLost); }

bool ChangeMode(const std::filesystem::path& file, const struct stat& st, mode_t mode) {
    if (!KeepsModes(st.st_dev)) return false;
    struct stat now;
    if (chmod(file.c_str(), mode) == 0 && stat(file.c_str(), &now) == 0 && (now.st_mode & S_IWUSR) == (mode & S_IWUSR))
        return true;
    // Taken and lost, or refused (EPERM where FAT is mounted without "quiet").
    std::lock_guard<std::mutex> guard(g_devicesLock);
    g_devices[st.st_dev].modesLost = true;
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
