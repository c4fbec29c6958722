/*
 * Holds a whole file's bytes in memory as a stream. OpenForWriting or OpenForReading sets the mode
 * and resets the position and flags. Put appends and keeps the position at the end, Get copies
 * from the position onward, and Close also releases the storage.
 */
#include "records/restore_stream.h"

#include <cstring>
#include <utility>

void CRestoreStream::OpenForWriting() {
    bytes_.clear();
    position_ = 0;
    open_ = true;
    writing_ = true;
    bad_ = atEnd_ = false;
}

void CRestoreStream::OpenForReading(std::vector<BYTE> bytes) {
    bytes_ = std::move(bytes);
    position_ = 0;
    open_ = true;
    writing_ = false;
    bad_ = atEnd_ = false;
}

void CRestoreStream::Close() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
    open_ = false;
    bad_ = atEnd_ = false;
}

bool CRestoreStream::Put(const void* data, size_t count) {
    // A call in the wrong mode marks the stream bad without changing its position.
    if (!open_ || !writing_) {
        bad_ = true;
        return false;
    }
    if (count == 0) return true;
    const auto* p = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
    position_ = bytes_.size();
    return true;
}

bool CRestoreStream::Get(void* data, size_t count) {
    if (!open_ || writing_) {
        bad_ = true;
        return false;
    }
    // A read longer than what is left copies nothing and moves the position to the end; with 10
    // bytes at position 8, a Get of 4 fails and leaves position 10.
    if (count > Left()) {
        position_ = bytes_.size();
        bad_ = atEnd_ = true;
        return false;
    }
    if (count != 0) std::memcpy(data, bytes_.data() + position_, count);
    position_ += count;
    return true;
}
