// Small text helpers that the files of several layers share.
#pragma once

#include <cstring>
#include <string>

#include "host/base/types.h"

// The folder with one "\" at its end (an empty folder gives "\").
inline std::u16string WithBackslash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder;
}

// The folder with one "\" at its end; an empty folder stays empty.
inline std::u16string WithBackslashUnlessEmpty(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

// The text cut to `max` characters.
inline std::u16string Cut(std::u16string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

// Copies a text into a caller's buffer of `size` characters, cut and terminated.
inline void CopyBounded(LPWSTR target, DWORD size, const std::u16string& text) {
    if (target == nullptr || size == 0) return;
    size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(target, text.data(), n * sizeof(WCHAR));
    target[n] = 0;
}
