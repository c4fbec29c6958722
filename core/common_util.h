// The common utility: the trace log and the shared text, file and registry
// helpers. This holds what the start-up and the property store call.
#pragma once

#include <cstdio>
#include <string>

#include "host/base/format.h"
#include "host/base/types.h"

class CCommonUtil {
public:
    CCommonUtil();
    virtual ~CCommonUtil();

    // ---- The trace log (bodies in trace_log.cpp) ---------------------------------
    // A text file of time-stamped lines: a header when it is opened, one line per
    // Log call (flushed at once), a footer when it is closed. Every Log line, and
    // every DebugPrint text, also replaces the text of the debug window (a window
    // of another program, found by its title once per object) when there is one.
    //
    // Opens `path` (a folder ending with a backslash gets the default file name;
    // a missing or absent folder puts the file into WindowsFolder). An open log
    // is closed first, without its footer. 0; 0x80010001 for no path;
    // 0x80010005 when the file cannot be opened (the log is then closed).
    virtual DWORD OpenTraceLog(LPCWSTR path);
    // Writes the footer and closes; 0 (also when the log is not open).
    virtual DWORD CloseTraceLog();
    // One line: the time stamp and the formatted message (cut to 1023
    // characters). 0; 0x80010001 for no format. Without an open log the line
    // only goes to the debug window.
    template <class... Args>
    DWORD Log(const WCHAR* format, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return LogArgs(format, nullptr, 0);
        } else {
            const host::FormatArg list[] = {host::MakeFormatArg(args)...};
            return LogArgs(format, list, sizeof...(Args));
        }
    }
    virtual DWORD LogArgs(const WCHAR* format, const host::FormatArg* args, size_t count);
    // A text written as it stands (a percent sign in it is not a directive).
    DWORD LogLine(LPCWSTR text) { return text ? Log(u"%s", text) : 0; }
    // The local date and time with milliseconds, cut to `size`; the characters written.
    virtual DWORD GetTimeStamp(LPWSTR out, DWORD size);
    // Only to the debug window: the time and the formatted message.
    template <class... Args>
    void DebugPrint(const WCHAR* format, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            DebugPrintArgs(format, nullptr, 0);
        } else {
            const host::FormatArg list[] = {host::MakeFormatArg(args)...};
            DebugPrintArgs(format, list, sizeof...(Args));
        }
    }
    virtual void DebugPrintArgs(const WCHAR* format, const host::FormatArg* args, size_t count);
    // The title, the error number (the thread's last error, else `code`) and its
    // system text, to the debug window.
    virtual void DebugPrintLastError(LPCWSTR title, DWORD code);
    // The same error's system text in a message box with an OK button; its answer.
    virtual INT ShowLastErrorMessage(LPCWSTR title, DWORD code);
    bool IsTraceLogOpen() const { return traceFile_ != nullptr; }
    // The path of the open log ("" when closed).
    const std::u16string& TraceLogPath() const { return tracePath_; }
    // ---- end of the trace log --------------------------------------------------

    // The product text "PRODUCT*INSTALLERVERSION" into `out` when it is shorter
    // than `size` characters, else "".
    virtual void GetProductText(DWORD size, LPWSTR out);
    // 0 when the first two "*"-separated fields agree (without regard to case);
    // else 0x80010052 (fewer than two fields), 0x80010055 or 0x80010056.
    virtual DWORD CompareProductText(LPCWSTR saved, LPCWSTR current);
    // The wrapping 32-bit sum of the file's bytes but its last `tail` ones; 0
    // when the file cannot be opened.
    virtual DWORD ComputeFileChecksum(LPCWSTR path, DWORD tail);
    // Deletes a folder with everything in it; 1, or 0 for a missing argument.
    virtual DWORD DeleteFolderRecursive(LPCWSTR folder);

protected:
    // The trace log.
    HWND DebugWindow();  // the debug window, or null
    FILE* traceFile_ = nullptr;
    std::u16string tracePath_;
    int debugWindowState_ = 0;  // 0 not looked up, 1 none found, 2 found
    HWND debugWindow_ = nullptr;
};
class CCommonUtilEx : public CCommonUtil {};

// Deletes every file and sub-folder of a folder, then the folder; failures are
// passed over and attributes are left alone.
void DeleteFolderTree(LPCWSTR folder);
