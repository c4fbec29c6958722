// What the file system that holds the machine folder can do, and a switch for
// tests that makes it do less.
//
// Where a file system has them, a copy is written as a file without a name
// (O_TMPFILE) and a replaced file leaves by an exchange of two names
// (RENAME_EXCHANGE); where it refuses them (NFS, SMB, FAT and exFAT, many FUSE
// file systems) the callers write a file with a name beside the target and
// rename it over the target. A refusal is learnt per device where the caller
// knows the device, and that file system is not asked again; where the file
// system can, nothing more is done than the call itself.
//
// A file's change time tells a later change only where the file system stamps
// it from this computer's clock, in steps no coarser than the clock's own:
// the local disk file systems (ext2, ext3, ext4, xfs, btrfs, tmpfs, f2fs, zfs,
// overlay). Even there the step can be whole seconds (ext2, ext3, ext4 made
// with 128-byte inodes): a device is taken to stamp whole seconds until a
// change time with a part of a second is seen on it. Elsewhere (network and
// FUSE file systems, whose stamps may come from a server's clock, FAT, whose
// change time is the write time that anyone can set) the stamps tell nothing
// and a cache compares the file's bytes.
//
// HOST_TEST_FS, for tests only (read once at the first use; names separated
// by commas):
//   plain    no file without a name and no exchange of names: each is refused
//            (EOPNOTSUPP, EINVAL) as such a file system refuses it
//   seconds  time stamps in whole seconds, as the caches see them
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace host::fs {

// A new file without a name in `folder`, open for writing, with `mode`; -1
// (errno set) where the file system has no such files. `device` is the
// folder's file system (st_dev) where the caller knows it: one that refused
// is not asked again.
int OpenUnnamed(const std::filesystem::path& folder, mode_t mode, std::optional<dev_t> device);

// Exchanges the names of two files in one step; false (errno set) where the
// file system cannot. `device` as above.
bool ExchangeNames(const std::filesystem::path& a, const std::filesystem::path& b, std::optional<dev_t> device);
// False once the file system `device` refused an exchange.
bool MayExchange(dev_t device);

// A time stamp of a file in nanoseconds since 1970, as the file system keeps
// it (cut to whole seconds under HOST_TEST_FS=seconds).
std::int64_t StampNs(const struct timespec& stamp);

// The step of the change times of the file system that holds `file` (of
// status `st`), in nanoseconds: a change time that lies a whole step before
// the file clock (FileClockNs) was read tells any later change by itself.
// kStampsTellNothing where change times cannot be trusted at all.
constexpr std::int64_t kStampsTellNothing = -1;
std::int64_t ChangeTimeStep(const std::filesystem::path& file, const struct stat& st);

}  // namespace host::fs
