// Small text helpers shared by the printer utility's operations.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "host/base/types.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "printerutil/printer_util_site.h"

namespace printerutil {

// Copies a text into a caller's buffer of `capacity` characters, cut and terminated.
inline void CopyText(LPWSTR out, size_t capacity, std::u16string_view text) {
    if (out == nullptr || capacity == 0) return;
    const size_t n = std::min(text.size(), capacity - 1);
    text.copy(out, n);
    out[n] = 0;
}

// A property's value from the run's property table ("" when it is not set).
inline std::u16string Property(LPCWSTR name) {
    WCHAR value[1024] = {};
    CurrentPrinterUtilSite().GetProperty(name, value);
    value[1023] = 0;
    return value;
}

// A text argument that may be a resource string number instead.
inline std::u16string TextOrResource(LPCWSTR text) {
    if (text == nullptr) return {};
    if (IS_INTRESOURCE(text)) {
        return CurrentPrinterUtilSite().LoadResourceString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    }
    return text;
}

// The folder with one "\" at its end.
inline std::u16string WithBackslash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder;
}

// The folder of a path, without the closing backslash ("" when it has none).
inline std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// The last component of a path.
inline std::u16string NameOf(const std::u16string& path) { return path.substr(path.rfind(u'\\') + 1); }

// The Windows system folder.
inline std::u16string SystemFolder() {
    WCHAR folder[512] = {};
    GetSystemDirectoryW(folder, 512);
    folder[511] = 0;
    return folder;
}

// The Windows folder ("" when it cannot be read).
inline std::u16string WindowsFolder() {
    WCHAR windows[MAX_PATH] = {};
    if (GetWindowsDirectoryW(windows, MAX_PATH) == 0) return {};
    return windows;
}

inline bool IsFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace printerutil
