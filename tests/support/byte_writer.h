// An encoder of our own for the expected bytes of the program's binary files:
// little-endian 32-bit words and UTF-16LE texts.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"

namespace testsupport {

struct Bytes {
    std::string b;
    Bytes& U32(DWORD v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // A text in a field of `units` characters, zero-filled.
    Bytes& Text(const std::u16string& s, size_t units) {
        for (size_t i = 0; i < units; ++i) Unit(i < s.size() ? s[i] : 0);
        return *this;
    }
    // A text without terminator.
    Bytes& Counted(const std::u16string& s) {
        for (char16_t c : s) Unit(c);
        return *this;
    }
    // Bytes already encoded.
    Bytes& Append(const std::string& s) {
        b += s;
        return *this;
    }
    Bytes& Raw(const std::vector<BYTE>& v) {
        b.append(v.begin(), v.end());
        return *this;
    }
    Bytes& Unit(char16_t c) {
        b += static_cast<char>(c & 0xFF);
        b += static_cast<char>(c >> 8);
        return *this;
    }
};

}  // namespace testsupport
