// The command line: silent or interactive, the window of an integrating
// installer, the Silent.ini path, the trace log, the DDI and CP options and
// NAME=VALUE properties. A short-lived object on the stack of the start-up.
//
// Switches (compared without regard to case; text before the first "/" is ignored):
//   /CONFIG <path>   Silent.ini path            /LOG <file>  trace log
//   /S               silent installation        /L <file>    trace log (short form)
//   /P "NAME=VALUE"  the program's own re-run   /W <hex>     window of an integrating installer
//   /V NAME=VALUE... properties                 /DDI         DDI option
//                                               /CP          CP option (not with /DDI)
#pragma once

#include <string>
#include <vector>

#include "core/property_store.h"
#include "host/base/types.h"

// The property that keeps the settings file a silent run was given (its full
// path; "" when none), beside SILENTPATH, the file it reads.
inline constexpr const WCHAR* kSilentPathGivenProperty = u"SILENTPATHGIVEN";
// The property that says why the window given for an integrating installer
// is none, for the trace log ("" when it is one, or none was given); the
// run then has INTEGRATEDINSTALLER "NULL".
inline constexpr const WCHAR* kRefusedWindowProperty = u"INTEGRATEDINSTALLERREFUSED";

class CCommandLine {
public:
    CCommandLine();
    virtual ~CCommandLine();

    // Always 0. `text` is the command line after the program's own name.
    DWORD Parse(LPCWSTR text);

    virtual DWORD IsSilent();
    virtual ULONGLONG GetIntegratedInstallerWindow();
    virtual DWORD IsDdi();
    virtual LPCWSTR GetTraceFile();
    virtual LPCWSTR GetSilentIniPath();
    virtual void GetPairs(PropertyTable& pairs);
    virtual DWORD IsCp();
    virtual void ParseQuotedPairs();
    virtual void ParsePairs();
    virtual DWORD GetFirstToken(LPCWSTR text, std::u16string& token);
    virtual DWORD Split(LPCWSTR text, std::vector<std::u16string>& pieces, WCHAR separator);

    DWORD IsConflict() const { return conflict_; }

protected:
    void Reset();
    // Reads the NAME=VALUE pairs of `text`; `quoted` selects the rules of "/P".
    void ReadPairs(const std::u16string& text, bool quoted);

    DWORD silent_ = 0;
    ULONGLONG window_ = 0;
    DWORD ddi_ = 0;
    DWORD cp_ = 0;
    DWORD conflict_ = 0;
    std::u16string rerunText_;
    std::u16string pairsText_;
    std::u16string traceFile_;
    std::u16string silentIniPath_;
    PropertyTable pairs_;
};

class CCommandLineEx : public CCommandLine {
public:
    CCommandLineEx() = default;
    ~CCommandLineEx() override = default;
};

// The switch texts.
inline constexpr const WCHAR* kSwitchSilentIni = u"/CONFIG";
inline constexpr const WCHAR* kSwitchSilent = u"/S";
inline constexpr const WCHAR* kSwitchRerun = u"/P";
inline constexpr const WCHAR* kSwitchPairs = u"/V";
inline constexpr const WCHAR* kSwitchTrace = u"/LOG";
inline constexpr const WCHAR* kSwitchTraceShort = u"/L";
inline constexpr const WCHAR* kSwitchWindow = u"/W";
inline constexpr const WCHAR* kSwitchDdi = u"/DDI";
inline constexpr const WCHAR* kSwitchCp = u"/CP";

// Reads a hexadecimal number as "%x" does: leading white space, an optional
// 0x, up to 32 bits. False, with `value` unchanged, when no digit is there or
// the number does not fit in 32 bits.
bool ReadHex32(std::u16string_view text, DWORD& value);
