// What a cache of a file's content (a parse of a profile or an INF) keeps of
// the file, to know whether the file still holds what the cache was made from.
//
// A file's identity, size and write time are not enough: a copy or
// SetFileTime sets the write time to any value, and a file written twice
// within one step of the file system's stamps keeps the time of the first
// write. Its change time (ctime) cannot be set: on a local disk file system
// every change stamps it from the file system's clock, the coarse real-time
// clock, cut to the file system's step (a few milliseconds, the clock's own,
// on most; whole seconds on ext2, ext3 and ext4 made with 128-byte inodes;
// ChangeTimeStep learns it per device). So bytes read after a stat whose
// change time lies a whole step before the clock's reading just before that
// stat are told from any later change by the stamp alone: a later change has
// a later change time. Bytes read sooner, or written by this process, may be
// followed by a change that leaves the whole stamp as it was: they are kept,
// and answer for the file only while the file still holds them, until a look
// finds both the same bytes and a change time a step before its reading.
// Where change times tell nothing (network, FUSE and FAT file systems) the
// bytes are kept and compared at every look.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace host::fs {

// The file system's clock, in nanoseconds since 1970, read before a stat.
std::int64_t FileClockNs();

// Reads a whole file, of about `sizeHint` bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& linuxPath, std::string& bytes, size_t sizeHint = 0);

class KeptFile {
public:
    // Bytes read from `linuxPath` after a stat `st` taken when the file clock read `clock`.
    void Read(const std::filesystem::path& linuxPath, const struct stat& st, std::int64_t clock, std::string bytes);
    // Bytes this process has just written to `linuxPath`; `st` is the file's stat after the write.
    void Wrote(const std::filesystem::path& linuxPath, const struct stat& st, std::string bytes);

    enum class Look {
        Same,     // the file holds what was kept
        Changed,  // it does not, and was not read
        Read,     // it does not, and its bytes, read after `st`, are in `bytes`
    };
    // Whether the file at `linuxPath`, whose stat `st` was taken when the file
    // clock read `clock`, still holds what was kept. Reads the file when the
    // stamp cannot tell (a file that cannot be read is Changed).
    Look Check(const std::filesystem::path& linuxPath, const struct stat& st, std::int64_t clock, std::string& bytes);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp Of(const struct stat& st);
    // Whether the stamp alone now tells a change, at a look when the file clock read `clock`.
    bool Settles(std::int64_t clock) const;

    Stamp stamp_;
    std::int64_t step_ = 0;  // of the file system's change times (ChangeTimeStep)
    bool settled_ = false;   // the stamp alone tells a change
    std::string bytes_;      // until settled: the bytes kept
};

}  // namespace host::fs
