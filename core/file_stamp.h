// What a cache of answers read from a file (the models an INF lists, the
// driver record of a model) keeps of that file, to know whether the file
// still holds what the answers came from: whether it was there, its size
// and a hash of its bytes. Names and dates tell nothing here: another
// release's INF, or another product's, copied to the same path keeps its
// name and may keep the date its medium gave it.
#pragma once

#include "host/base/types.h"

struct FileStamp {
    bool present = false;  // the file could be read
    ULONGLONG size = 0;
    ULONGLONG hash = 0;  // of the bytes
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` as it is now; a file that is not there or
// cannot be read stamps as not present.
FileStamp StampOfFile(LPCWSTR path);

// Whether answers read from the file when it stamped `read` still hold: the
// file holds the same bytes, or it is no longer there (a medium pulled: the
// run goes on with what it read, and whoever must read the file again says
// it is missing). A file at the path with other bytes, or one where there
// was none, is read again.
bool StillHolds(const FileStamp& read, LPCWSTR path);
