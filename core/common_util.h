// The common utility: the trace log and the shared text, file and registry
// helpers. This holds what the start-up and the property store call.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ip_address.h"
#include "host/base/cstring.h"
#include "host/base/format.h"
#include "host/base/types.h"

// ---- Types of the common operations ------------------------------------------
// A list of texts, and a section map (section name to key name, sorted by
// section, every pair kept, keys of one section in file order).
using TextList = std::vector<std::u16string>;
using SectionMap = std::multimap<std::u16string, std::u16string>;
constexpr DWORD kParseNumberTextSize = 260;
// ---- end of the types of the common operations -------------------------------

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
    // is closed first, without its footer. The header names the computer and
    // the user the run runs on. The log replaces only a trace log that this
    // computer wrote and that nothing holds open for writing (or a file of
    // nothing but zeros), and keeps it open so that nothing else can write it
    // (the file is asked, whatever its name or computer): in place of any
    // other file, another computer's log, one another program holds, one that
    // is being written or one it may not replace for another reason
    // (read-only, access denied, a folder that takes no new file), it takes a
    // name of its own beside it, one that names this computer (the name with
    // "-<computer>", then "-<computer>-2" ... "-99", and ".log"), or, when
    // those are all taken, one of the form <name>-N.log in the Windows folder,
    // where the log it left there before for the same path is taken again;
    // its first line says where it was asked for and why it is not there. 0;
    // 0x80010001 for no path; 0x80010005 when no file can be opened (the log
    // is then closed).
    virtual DWORD OpenTraceLog(LPCWSTR path);
    // The same for a run that must leave the file at `path` to another (the
    // installation that refused it): the log goes under a name of its own at
    // once, its first line giving `why`.
    DWORD OpenTraceLogBeside(LPCWSTR path, LPCWSTR why);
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

    // ---- Common operations: modules, registry, numbers, product text -------
    // Loads a library once per exactly-spelled name (32 entries; a failed load
    // keeps its entry). The Setup API and network libraries come from the
    // system folder.
    virtual HMODULE LoadModule(LPCWSTR name);
    // Registry wrappers: the Windows error code of the call, never the
    // process-wide error number. Open and create add KEY_WOW64_64KEY.
    virtual LONG RegOpenKey(HKEY root, LPCWSTR subKey, REGSAM access, PHKEY key);
    virtual LONG RegCreateKey(HKEY root, LPCWSTR subKey, REGSAM access, PHKEY key, LPDWORD disposition);
    virtual LONG RegCloseKey(HKEY key);
    virtual LONG RegQueryValue(HKEY key, LPCWSTR name, LPDWORD type, LPBYTE data, LPDWORD size);
    virtual LONG RegSetValue(HKEY key, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
    virtual LONG RegEnumKey(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPFILETIME lastWrite);
    virtual LONG RegDeleteValue(HKEY key, LPCWSTR name);
    // HKEY_LOCAL_MACHINE\subKey in the default view: read (the reported type is
    // not passed back) and create-and-write.
    virtual LONG QueryMachineValue(LPCWSTR subKey, LPCWSTR name, DWORD type, LPBYTE data, LPDWORD size);
    virtual LONG SetMachineValue(LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
    // Deletes every descendant of root\subKey (not the key itself): 1 when all
    // are gone or the key is missing, else 0.
    virtual DWORD DeleteRegistrySubkeys(HKEY root, LPCWSTR subKey);
    // Kind 0 decimal and 1 hexadecimal text to number; 2 and 3 number to text
    // (of kParseNumberTextSize characters at most).
    virtual DWORD ParseNumber(DWORD kind, DWORD* number, LPWSTR text);
    // The product text "PRODUCT*INSTALLERVERSION" into `out` when it is shorter
    // than `size` characters, else "".
    virtual void GetProductText(DWORD size, LPWSTR out);
    // 0 when the first two "*"-separated fields agree (without regard to case);
    // else 0x80010052 (fewer than two fields), 0x80010055 or 0x80010056.
    virtual DWORD CompareProductText(LPCWSTR saved, LPCWSTR current);
    // The wrapping 32-bit sum of the file's bytes but its last `tail` ones; 0
    // when the file cannot be opened.
    virtual DWORD ComputeFileChecksum(LPCWSTR path, DWORD tail);

    // ---- Common operations: files, folders and versions ----------------------
    // Appends the full path of every file (recursive only when the flag is 1).
    virtual DWORD ListFiles(LPCWSTR folder, CStringArray& list, DWORD recursive);
    virtual DWORD FindFilesByExtension(LPCWSTR folder, LPCWSTR extension, CStringArray& list, DWORD recursive);
    virtual DWORD FileExistsInFolder(LPCWSTR folder, LPCWSTR pattern);
    // Part 1 drive and folder, 2 name and extension, 3 drive, 4 extension.
    virtual DWORD GetPathPart(LPCWSTR path, LPWSTR out, DWORD part, DWORD outSize = MAX_PATH);
    // -2 A missing, 2 B missing, 1 A newer, -1 B newer, 0 equal.
    virtual int CompareFiles(LPCWSTR fileA, LPCWSTR fileB, DWORD versionKind);
    virtual int CompareFileVersion(LPCWSTR file, LPCWSTR version, DWORD versionKind);
    virtual int CompareVersionText(LPCWSTR versionA, LPCWSTR versionB);
    virtual DWORD GetFileVersion(LPCWSTR file, LPWSTR out, DWORD versionKind, DWORD outSize = MAX_PATH);
    virtual BOOL GetFileVersionText(LPCWSTR file, LPWSTR out, DWORD versionKind, DWORD digits, DWORD outSize);
    virtual DWORD GetFileSize(LPCWSTR path);
    virtual DWORD CountFolderEntries(LPCWSTR folder);
    virtual BOOL CreateFolderPath(LPCWSTR path);
    virtual DWORD DecompressOrCopyFile(LPCWSTR source, LPCWSTR target);
    virtual DWORD DecompressOrCopyFileEx(LPCWSTR source, LPCWSTR target);
    // Copies the files of `source` that are newer than target's: 1 when it
    // copied one, 0 none, -1 the disk is full, -2 a file could not be read
    // (the first such file's name in `failed` when given, the reason in the
    // last error; the copying stops there).
    virtual int CopyNewerFiles(LPCWSTR source, LPCWSTR target, LPCWSTR backup, std::u16string* failed = nullptr);
    virtual DWORD CopyMatchingFiles(LPCWSTR source, LPCWSTR target, LPCWSTR pattern);
    virtual BOOL MoveFileToFolder(LPCWSTR source, LPCWSTR target, LPCWSTR name);
    virtual DWORD MoveFileAndDeleteRelated(LPCWSTR source, LPCWSTR target, LPCWSTR name);
    virtual DWORD DeleteMatchingFiles(LPCWSTR folder, LPCWSTR pattern);
    // 1 when the folder and everything in it is gone; 0 for a missing argument,
    // a protected folder (drive root, Windows, Program Files) or a failure.
    virtual DWORD DeleteFolderRecursive(LPCWSTR folder);
    virtual DWORD UpdateDriverFiles(LPCWSTR stagingA, LPCWSTR stagingB, LPCWSTR installedA, LPCWSTR installedB);

    // ---- Common operations: texts and names ----------------------------------
    virtual BOOL StripPrinterNameChars(LPCWSTR name, CString& out);
    virtual BOOL ReplaceChars(LPCWSTR chars, LPCWSTR replacement, LPCWSTR text, CString& out);
    virtual DWORD ReplaceExtension(CString& out, LPCWSTR path, LPCWSTR extension);
    virtual CString TrimText(const CString& text);
    // `target` holds at least `maximum` + 1 characters.
    virtual DWORD TruncateText(LPCWSTR source, LPWSTR target, DWORD maximum);
    virtual DWORD WrapBracketedText(LPCWSTR source, LPWSTR target, DWORD size);
    virtual DWORD SplitText(LPCWSTR text, TextList& list, WCHAR separator);
    virtual DWORD CountCharOutsideQuotes(LPCWSTR text, WCHAR ch);
    virtual BOOL MatchWildcard(LPCWSTR pattern, LPCWSTR text);
    virtual DWORD AddUniqueFileName(LPCWSTR path, CStringArray& list);
    virtual DWORD AddUniqueFileNameNoCase(LPCWSTR path, TextList& list);
    virtual void ListSectionNames(LPCWSTR path, LPCWSTR prefix, TextList& list);
    virtual void ReadSectionKeys(LPCWSTR path, TextList sections, SectionMap& map);
    virtual void GetKindBounds(DWORD mask, DWORD* high, DWORD* low);
    virtual DWORD GetHostShortName(LPCWSTR host, LPWSTR out, DWORD size);

    // ---- Further helpers of the spooler and printer-utility steps ------------
    // Copies every file (not sub-folder) of `source` into `target`,
    // overwriting: 1 when every copy succeeded. Otherwise it stops at the
    // first failed copy: that file's name in `failed` when given (empty when
    // the folder itself is not there), the reason in the last error.
    virtual DWORD CopyFolderFiles(LPCWSTR source, LPCWSTR target, std::u16string* failed = nullptr);
    // Brings source\name into target\name (the steps of MoveFileToFolder).
    virtual DWORD TransferFile(LPCWSTR source, LPCWSTR target, LPCWSTR name);
    // A second name in the folder of `path` that never equals `path` and that
    // no file has: the file name with `tag` put before its extension, and a
    // number after `tag` (2, 3 ...) while that name is taken.
    virtual DWORD MakeTempFileName(LPWSTR out, LPCWSTR path, LPCWSTR tag, DWORD outSize = MAX_PATH);
    // ---- end of the common operations ----------------------------------------

protected:
    // The trace log.
    HWND DebugWindow();  // the debug window, or null
    void ReleaseTraceFile();  // closes the log's file, without its footer
    // OpenTraceLog, or with `refusal` OpenTraceLogBeside.
    DWORD OpenLog(LPCWSTR path, LPCWSTR refusal);
    FILE* traceFile_ = nullptr;
    std::u16string tracePath_;
    int debugWindowState_ = 0;  // 0 not looked up, 1 none found, 2 found
    HWND debugWindow_ = nullptr;

    // ---- State of the common operations --------------------------------------
    static constexpr DWORD kMaxModules = 32;
    using CompressionInfoExFn = BOOL (*)(LPCWSTR, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, UINT*);
    CompressionInfoExFn compressionInfoEx_ = nullptr;
    HMODULE setupLibrary_ = nullptr;
    DWORD moduleCount_ = 0;
    HMODULE modules_[kMaxModules] = {};
    WCHAR moduleNames_[kMaxModules][MAX_PATH] = {};
    // The trace line and message 164 of a copy that failed for a full disk.
    void ReportDiskFull(LPCWSTR source, LPCWSTR target);
    // The passes of UpdateDriverFiles over the driver kinds whose bits are set
    // in `mask` (the staging folders themselves when it is 0), `kinds` kinds
    // named by `folderName`, by the versions the files state. True when an
    // installed file stated a lower version than its staged namesake. The
    // staged files are left as the medium has them.
    bool CompareWithInstalledFiles(LPCWSTR stagingA, LPCWSTR stagingB, LPCWSTR installedA, LPCWSTR installedB,
                                   DWORD mask, UINT kinds, const std::function<std::u16string(UINT)>& folderName);
    // ---- end of the state of the common operations ---------------------------
};
class CCommonUtilEx : public CCommonUtil {};

// The system's text of an error code without its line break, "" when there is
// none; `insert` fills the %1 that some texts hold ("%1 is not a valid Win32
// application."), which stays as written without one.
std::u16string SystemErrorText(DWORD error, LPCWSTR insert = nullptr);

// The rule a name breaks that must be one file, folder or registry key name of
// its own (a name from a settings file that is joined to a folder or a key),
// "" when it breaks none: not empty, not "." or "..", no "\", "/" or ":", no
// control character (below U+0020) or other character Windows refuses in file
// names (< > " | ? *), at most 255 characters.
std::u16string WhyNotPlainName(const std::u16string& name);

// What a trace line says of a value of a settings file that is refused: the
// file, the section, the key and the rule the value breaks.
std::u16string RefusedValueText(const std::u16string& file, const std::u16string& section, const std::u16string& key,
                                const std::u16string& why);

// Why the profile functions read nothing at all from a settings file, "" when
// they read a section: it cannot be opened (the system's text of why), its
// text is UTF-16 without the little-endian byte-order mark they need, or it
// holds no section. A clause without a closing full stop.
std::u16string WhyNothingIsRead(const std::u16string& path);

// The trace line of a copy that failed, with the system's text of its error:
// "*** ERROR : <name> could not be copied to <folder>: <text>".
std::u16string FailedCopyLine(const std::u16string& name, const std::u16string& folder, DWORD error);

// Deletes every file and sub-folder of a folder, then the folder. Refuses
// (false, nothing deleted) a drive root, the Windows folder, the system folder,
// the Program Files folder itself and any folder above them; other failures
// are passed over and give false.
bool DeleteFolderTree(LPCWSTR folder);

