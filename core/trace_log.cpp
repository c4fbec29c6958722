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
constexpr const char16_t* kNotALog = u"that file is not a trace log of this program";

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

// Whether what a header gives as its computer could be a computer's name. A
// name beside the asked path is made of it, so it holds no character that a
// file name cannot hold or that leads elsewhere (a computer's name has no dot
// either).
bool IsComputerName(const std::u16string& name) {
    return !name.empty() && name.size() <= 255 &&
           std::none_of(name.begin(), name.end(), [](char16_t c) {
               return c < 0x20 || std::u16string_view(u"\\/:*?\"<>|.").find(c) != std::u16string_view::npos;
           });
}

// What lies at a name the log may take. A trace log of this program names in
// its header the computer it was written on (an earlier version's names none).
struct AtName {
    bool exists = false;
    // Why no log may take its place, whoever's it is: another program holds
    // it, it cannot be read, it is not a trace log of this program; "" for
    // nothing, a file that holds nothing but zeros (or nothing, or a
    // byte-order mark alone: what a run cut off before its first line, or a
    // power cut, leaves), and a trace log.
    std::u16string why;
    bool log = false;
    bool namesComputer = false;
    std::u16string computer;   // the computer its header names
    std::u16string firstLine;  // the line after its header ("" none)
};
AtName Found(const std::u16string& why) {
    AtName at;
    at.exists = true;
    at.why = why;
    return at;
}
AtName LookAt(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // What cannot be read is not known to be anyone's log.
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return Found(kHeldByOther);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return Found(WithReason(u"that file cannot be replaced (%s)", error));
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
    if (!ok) return Found(WithReason(u"that file cannot be read (%s)", readError));
    if (zeros) return Found(u"");
    const std::vector<std::u16string> lines = mark ? HeadLines(head.data(), read) : std::vector<std::u16string>{};
    AtName at = Found(kNotALog);
    if (lines.empty() || lines[0].rfind(kHeaderStart, 0) != 0) return at;
    const std::u16string& header = lines[0];
    const size_t on = header.find(kHeaderComputer, std::size(kHeaderStart) - 1);
    const size_t by = on == std::u16string::npos ? on : header.find(kHeaderUser, on);
    at.namesComputer = by != std::u16string::npos;
    if (at.namesComputer) {
        at.computer = header.substr(on + 4, by - on - 4);
        if (!IsComputerName(at.computer)) return at;
    }
    at.why.clear();
    at.log = true;
    if (lines.size() > 1) at.firstLine = lines[1];
    return at;
}

// Why a log of `computer` may not take the place of what `at` found at
// `path` ("" when it may): it takes only nothing, a file of nothing but
// zeros, or a trace log of that computer; with `askedFor`, only one whose
// first line says it was written there in place of that path. Whether a run
// still writes it is asked of the file when it is opened.
std::u16string WhyNotTake(const AtName& at, const std::u16string& computer, const std::u16string& path,
                          const std::u16string& askedFor) {
    if (!at.log) return at.why;
    if (!at.namesComputer)
        return u"that trace log does not name the computer it was written on, so it may be another computer's";
    if (!host::EqualNoCase(at.computer, computer))
        return host::FormatW(u"that file is the trace log of a run on the computer %s", at.computer);
    if (!askedFor.empty()) {
        // Its first line says where it was asked for: that path, and then its reason.
        const std::u16string said = host::FormatW(kWrittenLine, path, askedFor);
        const std::u16string& line = at.firstLine;
        const bool same = line.size() > kStampChars + 1 + said.size() &&
                          host::EqualNoCase(line.substr(kStampChars + 1, said.size()), said) &&
                          (line[kStampChars + 1 + said.size()] == u':' || line[kStampChars + 1 + said.size()] == u',');
        if (!same) return u"that file is the trace log of a run that asked for another path";
    }
    return u"";
}

// The `n`th name of its own of a log named `base` in `folder`: base.log,
// then base-2.log ... base-99.log.
std::u16string NameOfItsOwn(const std::u16string& folder, const std::u16string& base, int n) {
    return ::Cut(folder + base + (n == 1 ? std::u16string() : host::FormatW(u"-%d", n)) + u".log", kLogPathMax);
}

// Whether a log path lies on a drive of this computer: a fixed drive (or a
// RAM disk) named by its letter. Only a share can bring another computer's
// log there; a UNC path, a network drive and a removable or unknown drive may
// hold another computer's log.
bool OnOwnDrive(const std::u16string& path) {
    if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return false;
    const WCHAR root[] = {path[0], u':', u'\\', 0};
    const UINT type = GetDriveTypeW(root);
    return type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

// Whether an open of `path` for `access` that shares everything is refused
// for sharing: another open does not share that access.
bool OpenRefused(const std::u16string& path, DWORD access) {
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

// Keeps the finished trace log `at` found at `path` (another computer's, or
// one of this computer that names it otherwise or not at all) under a name
// of its own in `folder`: the first that its computer's run would take beside
// the asked path, "<stem>-<COMPUTER>.log" (-2 ... -99), or for a log that
// names no computer "<stem>.earlier.log" (a computer's name holds no dot).
// "" with `kept` set when it was moved, else why it stays where it is.
std::u16string KeepAside(const std::u16string& path, const std::u16string& folder, const std::u16string& stem,
                         const AtName& at, std::u16string& kept) {
    const std::u16string base = stem + (at.namesComputer ? u"-" + at.computer : std::u16string(u".earlier"));
    for (int n = 1; n <= kOwnLogNames; ++n) {
        const std::u16string name = NameOfItsOwn(folder, base, n);
        const AtName there = LookAt(name);
        const bool sameOwner = there.log && there.namesComputer == at.namesComputer &&
                               (!at.namesComputer || host::EqualNoCase(there.computer, at.computer));
        if (!there.why.empty() || (there.log && !sameOwner)) continue;
        if (MoveFileExW(path.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            kept = name;
            return u"";
        }
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION)
            return WithReason(u"that trace log cannot be moved to be kept under a name of its own (%s)", error);
        // Held: the log found (a run writes it, or another program holds
        // it), or the file at that name, and then the next name is tried.
        if (OpenRefused(path, GENERIC_WRITE)) return kLogInUse;
        if (OpenRefused(path, DELETE)) return kHeldByOther;
    }
    return host::FormatW(u"that trace log could not be kept: neither %s.log nor any name up to %s-%d.log beside it "
                         u"could be taken",
                         base, base, kOwnLogNames);
}

// Opens `path` for the log, where `at` was found, when nothing keeps the log
// from it: null with `why` set when it may not. The file itself tells whether
// a run writes it: the log is opened so that no other open may write it while
// it is open (whatever name it is given by, on whatever computer), and a
// trace log that cannot be opened so is being written.
FILE* OpenAt(const std::u16string& path, const AtName& at, std::u16string& why) {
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

// Opens `path` for a log of `computer` when the log may replace what is
// there (`WhyNotTake`); null with `why` set when it may not.
FILE* TakeLogFile(const std::u16string& path, const std::u16string& computer, const std::u16string& askedFor,
                  std::u16string& why) {
    const AtName at = LookAt(path);
    why = WhyNotTake(at, computer, path, askedFor);
    return why.empty() ? OpenAt(path, at, why) : nullptr;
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

        // On a drive of this computer the asked path takes the log whenever
        // no run writes the file there and it is a trace log: one of another
        // computer (written through a share of this drive), of this computer
        // under an earlier name, or of an earlier version (whose header names
        // no computer) is first kept under a name of its own beside it.
        // Elsewhere (a share, a network or removable drive) a trace log is the
        // run's to replace only when its header names this computer. What is
        // not, what a run writes, what is no trace log and what the run may
        // not replace for any other reason is left alone: the log takes a name
        // of its own beside it, one that names this computer, or, when all of
        // those are taken, a name in the Windows folder, where it takes again
        // the log it left there for the same path. A run told to leave the
        // file to another goes there at once.
        const std::u16string computer = ComputerName();
        const std::u16string own = stem + u"-" + computer;
        std::u16string why = refusal != nullptr ? std::u16string(refusal) : std::u16string();
        std::u16string written = logPath;
        std::u16string kept, keptWhose;  // where the log found at the asked path was kept, and whose it is
        FILE* file = nullptr;
        if (refusal == nullptr) {
            const AtName at = LookAt(logPath);
            why = WhyNotTake(at, computer, logPath, u"");
            if (!why.empty() && at.log && OnOwnDrive(logPath)) {
                // One made read-only is not replaced, as no file of this computer's is.
                const DWORD attributes = GetFileAttributesW(logPath.c_str());
                const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
                const std::u16string notKept = readOnly ? WithReason(u"that file cannot be replaced (%s)",
                                                                     ERROR_ACCESS_DENIED)
                                                        : KeepAside(logPath, logFolder, stem, at, kept);
                why = notKept.empty() || notKept == kLogInUse || readOnly ? notKept : why + u", and " + notKept;
                keptWhose = at.namesComputer ? host::FormatW(u"of a run on the computer %s", at.computer)
                                             : u"of an earlier version of Setup, whose header names no computer";
            }
            if (why.empty()) file = OpenAt(logPath, kept.empty() ? at : AtName{}, why);
        }
        for (int n = 1; file == nullptr && n <= kOwnLogNames; ++n) {
            written = NameOfItsOwn(logFolder, own, n);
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
        if (!kept.empty()) Log(u"The trace log that was at %s, %s, is kept as %s.", logPath, keptWhose, kept);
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
