// The stream the restore data file is read from and written to: a whole file
// held in memory. A reading stream holds the file's bytes and a position; a
// writing stream collects the bytes that then replace the file in one piece.
// Reading past the end marks the stream at its end (and bad); nothing is read
// outside the bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "host/base/types.h"

class CRestoreStream {
public:
    bool IsOpen() const { return open_; }
    // A writing stream with no bytes, or a reading stream over `bytes`.
    void OpenForWriting();
    void OpenForReading(std::vector<BYTE> bytes);
    void Close();

    // Appends (writing) or takes (reading) `count` bytes; false when the stream
    // is not open or, reading, fewer bytes are left (the stream is then at its end).
    bool Put(const void* data, size_t count);
    bool Get(void* data, size_t count);
    // The bytes left to read.
    size_t Left() const { return position_ <= bytes_.size() ? bytes_.size() - position_ : 0; }
    size_t Tell() const { return position_; }
    void Seek(size_t position) { position_ = position <= bytes_.size() ? position : bytes_.size(); }
    bool Bad() const { return bad_; }
    bool AtEnd() const { return atEnd_; }
    const std::vector<BYTE>& Bytes() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
    size_t position_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool bad_ = false;
    bool atEnd_ = false;
};
