// The trace log of the common utility.
#include <algorithm>
#include <new>
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/fs/crt.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/ui/winuser.h"

namespace {

constexpr size_t kMessageMax = 1023;  // a formatted message or a composed line, without its terminator
constexpr DWORD kStampSize = 260;
constexpr size_t kLogPathMax = 259;
// The file name of a log whose path names only a folder.
constexpr const char16_t* kDefaultLogName = u"OrdalSetup.log";
// The title of the debug window that shows every line.
constexpr const char16_t* kDebugWindowTitle = u"Ordal Setup Debug";

DWORD ErrorToShow(DWORD code) {
    DWORD last = GetLastError();
    return last != 0 ? last : code;
}

}  // namespace

// In the neutral language.
std::u16string SystemErrorText(DWORD error, LPCWSTR insert) {
    WCHAR text[1024] = {};
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(insert)};
    const DWORD inserting = insert ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS;
    va_list* arguments = insert ? reinterpret_cast<va_list*>(inserts) : nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | inserting, nullptr, error, 0, text, 1024, arguments);
    std::u16string result(text, std::min<DWORD>(n, 1023));
    while (!result.empty() && (result.back() == u'\n' || result.back() == u'\r' || result.back() == u' '))
        result.pop_back();
    return result;
}

DWORD CCommonUtil::GetTimeStamp(LPWSTR out, DWORD size) {
    if (out == nullptr || size == 0) return 0;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SYSTEMTIME again{};
    GetLocalTime(&again);  // the milliseconds come from a second reading
    std::u16string stamp = host::FormatW(u"%04u/%02u/%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                                         now.wHour, now.wMinute, now.wSecond, again.wMilliseconds);
    stamp = Cut(stamp, size - 1);
    std::copy(stamp.begin(), stamp.end(), out);
    out[stamp.size()] = 0;
    return static_cast<DWORD>(stamp.size());
}

DWORD CCommonUtil::OpenTraceLog(LPCWSTR path) {
    if (path == nullptr || path[0] == 0) return Fail(ErrInvalidParameter);
    if (traceFile_ != nullptr) {  // the old log ends without its footer
        fclose(traceFile_);
        traceFile_ = nullptr;
        tracePath_.clear();
    }
    try {
        WCHAR drive[260] = {}, dir[1024] = {}, name[260] = {}, ext[260] = {};
        _wsplitpath_s(path, drive, dir, name, ext);
        const std::u16string fileName = name[0] == 0 ? std::u16string(kDefaultLogName) : std::u16string(name) + ext;

        // A folder given relative to a current folder is taken as the full
        // path it names there, so that the folder found is the folder written
        // to; one whose full path does not fit in a path is not found.
        bool found = dir[0] != 0;
        if (found && (dir[0] != u'\\' || drive[0] == 0)) {
            WCHAR full[MAX_PATH] = {};
            const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
            found = length > 0 && length < MAX_PATH;
            if (found) _wsplitpath_s(full, drive, std::size(drive), dir, std::size(dir), nullptr, 0, nullptr, 0);
        }
        std::u16string logPath;
        std::u16string folder = std::u16string(drive) + dir;
        DWORD attributes = !found || folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::u16string drivePart = drive;
            if (dir[0] != u'\\') drivePart += u'\\';
            logPath = drivePart + dir + fileName;
        } else {
            std::u16string windows = AppProperty(u"WindowsFolder");
            if (windows.empty()) {  // no property store yet: the Windows folder itself
                WCHAR system[MAX_PATH] = {};
                GetWindowsDirectoryW(system, MAX_PATH);
                windows = system;
            }
            if (!windows.empty() && windows.back() != u'\\') windows += u'\\';
            logPath = windows + fileName;
        }
        logPath = Cut(logPath, kLogPathMax);

        FILE* file = _wfopen(logPath.c_str(), u"w,ccs=UNICODE");
        if (file == nullptr) return Fail(ErrFileOpen);
        traceFile_ = file;
        tracePath_ = logPath;
        WCHAR stamp[kStampSize];
        GetTimeStamp(stamp, kStampSize);
        fputws(Cut(host::FormatW(u"=== Trace log opened %s ===\n", stamp), 259).c_str(), traceFile_);
        return 0;
    } catch (...) {
        if (traceFile_ != nullptr) fclose(traceFile_);
        traceFile_ = nullptr;
        tracePath_.clear();
        return Fail(ErrFileOpen);
    }
}

DWORD CCommonUtil::CloseTraceLog() {
    if (traceFile_ == nullptr) return 0;
    WCHAR stamp[kStampSize];
    GetTimeStamp(stamp, kStampSize);
    fputws(Cut(host::FormatW(u"=== Trace log closed %s ===\n", stamp), 259).c_str(), traceFile_);
    fflush(traceFile_);
    fclose(traceFile_);
    traceFile_ = nullptr;
    tracePath_.clear();
    return 0;
}

DWORD CCommonUtil::LogArgs(const WCHAR* format, const host::FormatArg* args, size_t count) {
    if (format == nullptr) return Fail(ErrInvalidParameter);
    const std::u16string message = Cut(host::FormatArgs(format, args, count, false), kMessageMax);
    WCHAR stamp[kStampSize];
    GetTimeStamp(stamp, kStampSize);
    const std::u16string line = Cut(std::u16string(stamp) + u" " + message, kMessageMax);
    if (traceFile_ != nullptr) {
        fputws((line + u"\n").c_str(), traceFile_);
        fflush(traceFile_);
    }
    if (HWND window = DebugWindow()) SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
    return 0;
}

HWND CCommonUtil::DebugWindow() {
    if (debugWindowState_ == 0) {  // looked up once for the life of the object
        debugWindow_ = FindWindowW(nullptr, kDebugWindowTitle);
        debugWindowState_ = debugWindow_ != nullptr ? 2 : 1;
    }
    return debugWindowState_ == 2 ? debugWindow_ : nullptr;
}

void CCommonUtil::DebugPrintArgs(const WCHAR* format, const host::FormatArg* args, size_t count) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SYSTEMTIME again{};
    GetLocalTime(&again);
    HWND window = DebugWindow();
    if (window == nullptr || format == nullptr) return;
    const std::u16string message = Cut(host::FormatArgs(format, args, count, false), kMessageMax);
    const std::u16string text = Cut(host::FormatW(u"%02u:%02u:%02u.%03u %s", now.wHour, now.wMinute, now.wSecond,
                                                  again.wMilliseconds, message.c_str()),
                                    kMessageMax);
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CCommonUtil::DebugPrintLastError(LPCWSTR title, DWORD code) {
    const DWORD error = ErrorToShow(code);
    const std::u16string text = SystemErrorText(error);
    const WCHAR* t = title ? title : u"";
    std::u16string line = text.empty() ? host::FormatW(u"%s: error %u", t, error)
                                       : host::FormatW(u"%s: error %u: %s", t, error, text.c_str());
    DebugPrint(u"%s", line.c_str());
}

INT CCommonUtil::ShowLastErrorMessage(LPCWSTR title, DWORD code) {
    const DWORD error = ErrorToShow(code);
    std::u16string text = SystemErrorText(error);
    if (text.empty()) text = host::FormatW(u"Error %u.", error);
    return MessageBoxW(GetForegroundWindow(), text.c_str(), title, MB_OK);
}
