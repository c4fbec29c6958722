// The two-call pattern of the enumerations and queries of the spooler and the
// service manager: fixed records at the start of the caller's block, the texts
// and data they point to packed at its end. The first call, without a buffer,
// learns the size; the second fills the block.
//
//     host::pack::Result r = host::pack::Records<PORT_INFO_1W>(ports.size(), buffer, cb,
//         [&](size_t i, PORT_INFO_1W& rec, host::pack::Packer& p) { rec.pName = p.Str(ports[i]); });
//
// Every item at the end takes a multiple of 8 bytes, so the size needed does
// not depend on where the caller's block lies.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/types.h"

namespace host::pack {

class Packer {
public:
    // Measures only.
    Packer() = default;
    // Writes below `end` (aligned down to 8), never below `floor`.
    Packer(BYTE* floor, BYTE* end)
        : floor_(floor), end_(reinterpret_cast<BYTE*>(reinterpret_cast<UINT_PTR>(end) & ~UINT_PTR{7})) {}

    // A null-terminated text; null for `absent`.
    LPWSTR Str(std::u16string_view text) { return static_cast<LPWSTR>(Put(text.data(), text.size() * 2, 2)); }
    LPWSTR OptStr(std::u16string_view text, bool absent) { return absent ? nullptr : Str(text); }
    // A multi-string: each text null-terminated, one more null at the end.
    LPWSTR Multi(const std::vector<std::u16string>& texts) {
        std::u16string joined;
        for (const auto& t : texts) {
            joined += t;
            joined.push_back(u'\0');
        }
        joined.push_back(u'\0');
        return static_cast<LPWSTR>(Put(joined.data(), joined.size() * 2, 0));
    }
    // Bytes (a DEVMODE, a security descriptor, a value's data); null when empty.
    LPBYTE Bytes(const void* data, size_t size) {
        if (size == 0) return nullptr;
        return static_cast<LPBYTE>(Put(data, size, 0));
    }

    size_t Used() const { return used_; }
    bool Overflowed() const { return overflow_; }

private:
    // `extra` zero bytes follow the data (the terminator of a text).
    void* Put(const void* data, size_t size, size_t extra) {
        size_t total = (size + extra + 7) & ~size_t{7};
        used_ += total;
        if (!end_) return nullptr;
        if (static_cast<size_t>(end_ - floor_) < total) {
            overflow_ = true;
            return nullptr;
        }
        end_ -= total;
        std::memset(end_, 0, total);
        if (size) std::memcpy(end_, data, size);
        return end_;
    }

    BYTE* floor_ = nullptr;
    BYTE* end_ = nullptr;
    size_t used_ = 0;
    bool overflow_ = false;
};

struct Result {
    bool fits = false;
    DWORD needed = 0;
};

// Lays out `count` records of type R. `fill(i, record, packer)` sets record i,
// putting its texts through the packer; it is called once to measure and once
// to write. Returns whether the block of `cb` bytes held everything and the
// size needed.
template <class R, class Fill>
Result Records(size_t count, void* buffer, DWORD cb, Fill fill) {
    Packer measure;
    for (size_t i = 0; i < count; ++i) {
        R record{};
        fill(i, record, measure);
    }
    Result r;
    size_t needed = count * sizeof(R) + measure.Used();
    r.needed = static_cast<DWORD>(needed);
    if (!buffer) cb = 0;
    if (cb < needed) return r;
    BYTE* base = static_cast<BYTE*>(buffer);
    Packer write(base + count * sizeof(R), base + cb);
    std::vector<R> records(count);
    for (size_t i = 0; i < count; ++i) {
        std::memset(static_cast<void*>(&records[i]), 0, sizeof(R));  // the padding too
        fill(i, records[i], write);
    }
    if (write.Overflowed()) {  // a block that is not 8-aligned: ask for a little more
        r.needed += 8;
        return r;
    }
    if (count) std::memcpy(base, records.data(), count * sizeof(R));
    r.fits = true;
    return r;
}

}  // namespace host::pack
