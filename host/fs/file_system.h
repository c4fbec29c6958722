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
// A file the host writes or moves on its way to a name first takes a name of
// the host's own beside it (HostTemporary): short, whatever the length of the
// name it goes to, so it fits wherever that name fits; unique to the call;
// and in a form that says which process made it, so that what an ended
// process left is known as the host's and removed by whoever reads the folder
// next, and nothing of anyone else's is ever taken for it.
//
// The owner-write bit of a file holds its read-only attribute where the file
// system keeps Unix modes. Where it does not (FAT, exFAT, many FUSE and
// network file systems), a mode set is not kept: that is learnt per device
// when a change of the bit does not hold, and the attribute is then kept
// elsewhere by the caller.
//
// HOST_TEST_FS, for tests only (read once at the first use; names separated
// by commas):
//   plain    no file without a name and no exchange of names: each is refused
//            (EOPNOTSUPP, EINVAL) as such a file system refuses it
//   seconds  time stamps in whole seconds, as the caches see them
//   nomodes  a file's mode is not kept: a change of it is taken and lost,
//            as FAT and exFAT take it
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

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

// A name of the host's own for a file on its way to a place in `folder`.
std::filesystem::path HostTemporary(const std::filesystem::path& folder);
// Whether `name` (a folder entry) has the form HostTemporary makes.
bool IsHostTemporary(std::string_view name);
// Removes the entry `name` of `folder` when it is what HostTemporary made for
// a process that has ended; true when it is gone. The check of the form is
// cheap: callers may offer every name they read.
bool RemoveHostLeftover(const std::filesystem::path& folder, std::string_view name);

// Changes the mode of `file` (status `st`) to `mode`; false where the file
// system does not keep it (then learnt for its device, and not tried again).
bool ChangeMode(const std::filesystem::path& file, const struct stat& st, mode_t mode);
// False once the file system `device` was seen not to keep a mode.
bool KeepsModes(dev_t device);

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
