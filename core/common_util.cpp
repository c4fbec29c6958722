#include "core/common_util.h"

#include "core/status.h"
#include "host/base/utf.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"

CCommonUtil::CCommonUtil() = default;

CCommonUtil::~CCommonUtil() {
    if (setupLibrary_ != nullptr) {
        FreeLibrary(setupLibrary_);
        setupLibrary_ = nullptr;
        compressionInfoEx_ = nullptr;
    }
    for (DWORD i = 0; i < moduleCount_ && i < kMaxModules; ++i) {
        if (modules_[i] != nullptr) {
            FreeLibrary(modules_[i]);
            modules_[i] = nullptr;
        }
    }
    CloseTraceLog();
}

DWORD CCommonUtil::OpenTraceLog(LPCWSTR path) {
    if (path == nullptr || path[0] == 0) return Fail(ErrFileOpen);
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(ErrFileOpen);
    CloseHandle(h);
    tracePath_ = path;
    return 0;
}

DWORD CCommonUtil::CloseTraceLog() {
    tracePath_.clear();
    return 0;
}

DWORD CCommonUtil::LogLine(LPCWSTR text) {
    if (tracePath_.empty() || text == nullptr) return 0;
    HANDLE h = CreateFileW(tracePath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::string line = host::U8(text) + "\r\n";
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
    return 0;
}
