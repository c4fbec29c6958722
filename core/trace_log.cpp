// The trace log of the common utility.
#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/formatmessage.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/crt.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/system/identity.h"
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

// The header of a log: when it was opened, on which computer and by which
// user. Its first characters begin every trace log of this program; the
// computer it names is the log's (an earlier version's header names none).
constexpr const char16_t* kHeaderFormat = u"=== Trace log opened %s on %s by %s";
constexpr const char16_t* kHeaderEnd = u" ===\n";  // kept whole when a long user name is cut
constexpr char16_t kHeaderStart[] = u"=== Trace log opened ";
constexpr const char16_t* kHeaderComputer = u" on ";
constexpr const char16_t* kHeaderUser = u" by ";
// The line that says where a log was asked for, after its time stamp.
constexpr const char16_t* kWrittenLine = u"The trace log is written to %s and not to %s";
constexpr size_t kStampChars = 23;  // "yyyy/mm/dd hh:mm:ss.mmm"
// How many names of its own a log tries beside the file it may not replace.
constexpr int kOwnLogNames = 99;
// How many names it tries in the Windows folder when those are all taken.
constexpr int kFreeLogNames = 10000;
// What of a file is read to know whose log it is: the byte-order mark, the
// header and the line after it.
constexpr DWORD kHeadBytes = 2 + 2 * (260 + 1024 + 2);
constexpr const char16_t* kHeldByOther = u"another program holds that file";
constexpr const char16_t* kLogInUse = u"another run of this program is writing its trace log there";

// The name of this computer, or of the user the run runs as ("" when the
// system does not say).
std::u16string ComputerName() {
    WCHAR name[256] = {};
    DWORD size = 256;
    return GetComputerNameW(name, &size) ? std::u16string(name) : std::u16string();
}
std::u16string UserName() {
    WCHAR name[257] = {};
    DWORD size = 257;
    return GetUserNameW(name, &size) ? std::u16string(name) : std::u16string();
}

// `format` with the system's text of `error` (without its full stop) for its %s.
std::u16string WithReason(const char16_t* format, DWORD error) {
    std::u16string text = SystemErrorText(error);
    while (!text.empty() && text.back() == u'.') text.pop_back();
    if (text.empty()) text = host::FormatW(u"error %u", error);
    return host::FormatW(format, text);
}

// The lines of UTF-16LE text after its byte-order mark, up to the last whole one.
std::vector<std::u16string> HeadLines(const unsigned char* bytes, DWORD count) {
    std::u16string text;
    for (DWORD i = 2; i + 1 < count; i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    std::vector<std::u16string> lines;
    for (size_t start = 0, end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Whether the rest of an open file holds nothing but zeros.
bool RestIsZeros(HANDLE file) {
    unsigned char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        if (std::any_of(chunk, chunk + read, [](unsigned char b) { return b != 0; })) return false;
    return true;
}

// What lies at a name the log may take: whether there is a file, and why the
// log must not replace it ("" when it may). The log replaces only what no one
// would miss: nothing, a file that holds nothing but zeros (or nothing, or a
// byte-order mark alone: what a run cut off before its first line, or a power
// cut, leaves), or a trace log of this program whose header names this
// computer; with `askedFor`, also only one whose first line says it was
// written there in place of that path. Whether a run still writes it is asked
// of the file when it is opened.
struct AtName {
    bool exists = false;
    std::u16string why;
};
AtName LookAt(const std::u16string& path, const std::u16string& computer, const std::u16string& askedFor) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // What cannot be read is not known to be anyone's log.
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return {true, kHeldByOther};
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {false, u""};
        return {true, WithReason(u"that file cannot be replaced (%s)", error)};
    }
    std::vector<unsigned char> head(kHeadBytes);
    DWORD read = 0;
    const BOOL ok = ReadFile(file, head.data(), kHeadBytes, &read, nullptr);
    const DWORD readError = GetLastError();
    const bool mark = read >= 2 && head[0] == 0xFF && head[1] == 0xFE;
    const bool zeros = ok && std::all_of(head.begin() + (mark ? 2 : 0), head.begin() + read,
                                         [](unsigned char b) { return b == 0; }) &&
                       (read < kHeadBytes || RestIsZeros(file));
    CloseHandle(file);
    if (!ok) return {true, WithReason(u"that file cannot be read (%s)", readError)};
    if (zeros) return {true, u""};
    const std::vector<std::u16string> lines = mark ? HeadLines(head.data(), read) : std::vector<std::u16string>{};
    if (lines.empty() || lines[0].rfind(kHeaderStart, 0) != 0) return {true, u"that file is not a trace log of this program"};
    const std::u16string& header = lines[0];
    const size_t on = header.find(kHeaderComputer, std::size(kHeaderStart) - 1);
    const size_t by = on == std::u16string::npos ? on : header.find(kHeaderUser, on);
    if (by == std::u16string::npos)
        return {true, u"that trace log does not name the computer it was written on, so it may be another computer's"};
    const std::u16string writer = header.substr(on + 4, by - on - 4);
    if (!host::EqualNoCase(writer, computer))
        return {true, host::FormatW(u"that file is the trace log of a run on the computer %s", writer)};
    if (!askedFor.empty()) {
        // Its first line says where it was asked for: that path, and then its reason.
        const std::u16string said = host::FormatW(kWrittenLine, path, askedFor);
        const bool same = lines.size() > 1 && lines[1].size() > kStampChars + 1 + said.size() &&
                          host::EqualNoCase(lines[1].substr(kStampChars + 1, said.size()), said) &&
                          (lines[1][kStampChars + 1 + said.size()] == u':' || lines[1][kStampChars + 1 + said.size()] == u',');
        if (!same) return {true, u"that file is the trace log of a run that asked for another path"};
    }
    return {true, u""};
}

// Opens `path` for the log when the log may replace what is there; null with
// `why` set when it may not. The file itself tells whether a run writes it:
// the log is opened so that no other open may write it while it is open
// (whatever name it is given by, on whatever computer), and a trace log that
// cannot be opened so is being written.
FILE* TakeLogFile(const std::u16string& path, const std::u16string& computer, const std::u16string& askedFor,
                  std::u16string& why) {
    const AtName at = LookAt(path, computer, askedFor);
    why = at.why;
    if (!why.empty()) return nullptr;
    FILE* file = _wfsopen(path.c_str(), u"w,ccs=UNICODE", _SH_DENYWR);
    if (file != nullptr) return file;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
        why = kLogInUse;
    } else {
        why = WithReason(at.exists ? u"that file cannot be replaced (%s)" : u"its folder refuses a new file (%s)", error);
    }
    return nullptr;
}

// The Windows folder, with its backslash.
std::u16string WindowsFolder() {
    std::u16string windows = AppProperty(u"WindowsFolder");
    if (windows.empty()) {  // no property store yet: the Windows folder itself
        WCHAR system[MAX_PATH] = {};
        GetWindowsDirectoryW(system, MAX_PATH);
        windows = system;
    }
    if (!windows.empty() && windows.back() != u'\\') windows += u'\\';
    return windows;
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

void CCommonUtil::ReleaseTraceFile() {
    if (traceFile_ != nullptr) fclose(traceFile_);
    traceFile_ = nullptr;
    tracePath_.clear();
}

DWORD CCommonUtil::OpenTraceLog(LPCWSTR path) { return OpenLog(path, nullptr); }

DWORD CCommonUtil::OpenTraceLogBeside(LPCWSTR path, LPCWSTR why) {
    return OpenLog(path, why != nullptr && why[0] != 0 ? why : u"the run may not write there");
}

DWORD CCommonUtil::OpenLog(LPCWSTR path, LPCWSTR refusal) {
    if (path == nullptr || path[0] == 0) return Fail(ErrInvalidParameter);
    ReleaseTraceFile();  // an open log ends without its footer
    try {
        WCHAR drive[260] = {}, dir[1024] = {}, name[260] = {}, ext[260] = {};
        _wsplitpath_s(path, drive, dir, name, ext);
        const std::u16string fileName = name[0] == 0 ? std::u16string(kDefaultLogName) : std::u16string(name) + ext;
        const std::u16string stem = name[0] == 0 ? fileName.substr(0, fileName.rfind(u'.')) : std::u16string(name);
        const bool folderGiven = dir[0] != 0;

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
        std::u16string logFolder;
        std::u16string folder = std::u16string(drive) + dir;
        DWORD attributes = !found || folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
        const bool folderFound = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (folderFound) {
            std::u16string drivePart = drive;
            if (dir[0] != u'\\') drivePart += u'\\';
            logFolder = drivePart + dir;
        } else {
            logFolder = WindowsFolder();
        }
        const std::u16string logPath = Cut(logFolder + fileName, kLogPathMax);

        // What is not this computer's trace log, what a run is writing and
        // what the run may not replace for any other reason is left alone:
        // the log takes a name of its own beside it, one that names this
        // computer, or, when all of those are taken, a name in the Windows
        // folder, where it takes again the log it left there for the same
        // path. A run told to leave the file to another goes there at once.
        const std::u16string computer = ComputerName();
        const std::u16string own = stem + u"-" + computer;
        std::u16string why = refusal != nullptr ? std::u16string(refusal) : std::u16string();
        std::u16string written = logPath;
        FILE* file = refusal != nullptr ? nullptr : TakeLogFile(logPath, computer, u"", why);
        for (int n = 1; file == nullptr && n <= kOwnLogNames; ++n) {
            written = Cut(logFolder + own + (n == 1 ? u"" : host::FormatW(u"-%d", n)) + u".log", kLogPathMax);
            std::u16string whyNot;
            file = TakeLogFile(written, computer, u"", whyNot);
        }
        const bool besideTaken = file == nullptr;
        const std::u16string windows = WindowsFolder();
        const DWORD windowsAttributes = GetFileAttributesW(windows.c_str());
        const bool windowsFound =
            windowsAttributes != INVALID_FILE_ATTRIBUTES && (windowsAttributes & FILE_ATTRIBUTE_DIRECTORY);
        for (int n = 1; file == nullptr && windowsFound && n <= kFreeLogNames; ++n) {
            written = Cut(windows + stem + host::FormatW(u"-%d.log", n), kLogPathMax);
            std::u16string whyNot;
            file = TakeLogFile(written, computer, logPath, whyNot);
        }
        if (file == nullptr) return Fail(ErrFileOpen);
        traceFile_ = file;
        tracePath_ = written;
        WCHAR stamp[kStampSize];
        GetTimeStamp(stamp, kStampSize);
        // The header reaches the file at once: it says whose the log is to a
        // run that finds it.
        fputws((Cut(host::FormatW(kHeaderFormat, stamp, computer, UserName()), 259 - 5) + kHeaderEnd).c_str(),
               traceFile_);
        fflush(traceFile_);
        if (!why.empty()) {
            const std::u16string leads =
                folderGiven && !folderFound ? host::FormatW(u", where %s leads as its folder does not exist", path)
                                            : std::u16string();
            const std::u16string taken =
                besideTaken ? host::FormatW(u", and neither %s.log nor any name up to %s-%d.log beside it could be taken",
                                            own, own, kOwnLogNames)
                            : std::u16string();
            Log((std::u16string(kWrittenLine) + u"%s: %s%s.").c_str(), written, logPath, leads, why, taken);
        }
        return 0;
    } catch (...) {
        ReleaseTraceFile();
        return Fail(ErrFileOpen);
    }
}

DWORD CCommonUtil::CloseTraceLog() {
    if (traceFile_ == nullptr) return 0;
    WCHAR stamp[kStampSize];
    GetTimeStamp(stamp, kStampSize);
    fputws(Cut(host::FormatW(u"=== Trace log closed %s ===\n", stamp), 259).c_str(), traceFile_);
    fflush(traceFile_);
    ReleaseTraceFile();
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
