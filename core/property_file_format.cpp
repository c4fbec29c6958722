/*
 * Encodes a property table into the RST_PROP.dat byte layout and decodes such bytes back. PutU32
 * and PutField append little-endian numbers and fixed-width UTF-16LE fields, and Reader takes them
 * from the front, refusing any read that would run past the end. Encode writes the header, one
 * record per property in the map's name order, the end marker and then the byte sum of everything
 * before it. Decode reads in the same order and stops at the first mismatch. It runs the product
 * check before any record and compares the checksum last, so a file cut short fails as a format
 * error before its sum is looked at.
 */
#include "core/property_file_format.h"

#include <algorithm>

#include "core/status.h"

namespace propfile {

namespace {

// The lowest byte goes first, so 0xD0FFFFF0 is appended as F0 FF FF D0.
void PutU32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A text in a zero-filled field of `units` UTF-16LE units; at most units - 1 of
// the text are written, so the field always ends with a zero unit.
void PutField(std::vector<BYTE>& out, const std::u16string& text, size_t units) {
    // Store names and values are at most 1023 units, so with kFieldUnits 1024 nothing of them is
    // lost here; a product text of 300 units keeps its first 255.
    const size_t n = std::min(text.size(), units - 1);
    const size_t at = out.size();
    // The zero fill supplies both the terminator and the padding, so only the n text units need
    // writing.
    out.resize(at + units * 2);  // zero-filled
    BYTE* field = out.data() + at;
    for (size_t i = 0; i < n; ++i) {
        field[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        field[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

class Reader {
public:
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool U32(DWORD& v) {
        // pos_ never passes size_, because each advance is checked first, so the remaining count
        // cannot wrap; a 3-byte remainder fails here.
        if (size_ - pos_ < 4) return false;
        v = static_cast<DWORD>(data_[pos_]) | static_cast<DWORD>(data_[pos_ + 1]) << 8 |
            static_cast<DWORD>(data_[pos_ + 2]) << 16 | static_cast<DWORD>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // The text up to the first zero unit of a field of `units` units; a field
    // without a zero unit gives its first units - 1 units.
    bool Field(size_t units, std::u16string& text) {
        // Bounds are checked for the whole field, even though the text may end early, because pos_
        // always moves by the full width and the next read must start at the field's end.
        if (size_ - pos_ < units * 2) return false;
        text.clear();
        // The last unit is never taken as text, which matches PutField's limit of units - 1.
        for (size_t i = 0; i + 1 < units; ++i) {
            char16_t c = static_cast<char16_t>(data_[pos_ + 2 * i] | data_[pos_ + 2 * i + 1] << 8);
            if (c == 0) break;
            text.push_back(c);
        }
        pos_ += units * 2;
        return true;
    }

private:
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

DWORD ByteSum(const BYTE* data, size_t size) {
    DWORD sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

std::vector<BYTE> Encode(const PropertyTable& table, const WCHAR* productText) {
    std::vector<BYTE> out;
    // FileSize gives the exact final length, so the vector is not reallocated while it is filled.
    out.reserve(FileSize(table.size()));
    PutU32(out, kFileMarker);
    PutU32(out, kFormatVersion);
    PutField(out, productText ? std::u16string(productText) : std::u16string(), kProductUnits);
    PutU32(out, static_cast<DWORD>(table.size()));
    for (const auto& [name, value] : table) {
        PutU32(out, kRecordStart);
        PutField(out, name, kFieldUnits);
        PutField(out, value, kFieldUnits);
        PutU32(out, kRecordEnd);
    }
    PutU32(out, kEndMarker);
    // The sum is taken before its own 4 bytes are appended, so it covers every byte in front of
    // it.
    PutU32(out, ByteSum(out.data(), out.size()));
    return out;
}

DWORD Decode(const BYTE* data, size_t size, const ProductCheck& checkProduct, const PropertyTable& overrides,
             PropertyTable& loaded, DWORD& count) {
    // On a failure, loaded may keep the records already read; LoadFromFile swaps it into the live
    // table only when the status is 0.
    loaded.clear();
    count = 0;
    Reader r(data, size);
    DWORD v = 0;
    if (!r.U32(v) || v != kFileMarker) return Fail(ErrFileFormat);
    if (!r.U32(v) || v != kFormatVersion) return Fail(ErrFileFormat);
    std::u16string product;
    if (!r.Field(kProductUnits, product)) return Fail(ErrFileFormat);
    // An empty function skips the check; a failing status is returned unchanged, before any record
    // is read.
    if (checkProduct) {
        DWORD status = checkProduct(product.c_str());
        if (IsFailure(status)) return status;
    }
    // The count comes from the file itself; a count larger than the data fails at the first read
    // past the end.
    if (!r.U32(count)) return Fail(ErrFileFormat);
    std::u16string name, value;
    for (DWORD i = 0; i < count; ++i) {
        if (!r.U32(v) || v != kRecordStart) return Fail(ErrFileFormat);
        if (!r.Field(kFieldUnits, name) || !r.Field(kFieldUnits, value)) return Fail(ErrFileFormat);
        if (!r.U32(v) || v != kRecordEnd) return Fail(ErrFileFormat);
        // An override replaces only names the file holds, and is cut to 1023 units like a stored
        // value.
        auto over = overrides.find(name);
        // If a name occurs twice in the file, its later record wins.
        loaded.insert_or_assign(name, over != overrides.end() ? over->second.substr(0, kPropertyTextMax) : value);
    }
    if (!r.U32(v) || v != kEndMarker) return Fail(ErrFileFormat);
    // All earlier reads succeeded, so size is at least 532 and size - 4 cannot wrap.
    DWORD stored = 0;
    if (!r.U32(stored)) return Fail(ErrFileFormat);
    // The sum covers the whole file but its last 4 bytes.
    if (ByteSum(data, size - 4) != stored) return Fail(ErrDataSize);
    return 0;
}

}  // namespace propfile
