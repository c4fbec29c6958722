// The search library client: the helper library staged, checked and used to
// create the ports of a silent installation.
#include "discovery/search_lib_client.h"

#include <cstring>
#include <string>

#include "core/common_util.h"
#include "host/base/codepage.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "printerutil/printer_util_site.h"
#include "spooler/port_util.h"

namespace {

// Staged and system paths are copied into fields of 261 characters, and this limit leaves room for
// a terminator with one character to spare.
constexpr size_t kPathChars = 259;

// Reads a printer utility property into a zeroed 1024-character buffer, so a property the site
// does not fill comes back as an empty string.
std::u16string Property(LPCWSTR name) {
    WCHAR value[1024] = {};
    CurrentPrinterUtilSite().GetProperty(name, value);
    return value;
}

// Appends a backslash unless one is already last, so "C:\Temp" becomes "C:\Temp\". An empty path
// becomes "\".
std::u16string WithBackslash(std::u16string path) {
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path;
}

// lstrcpynW with 260 copies at most 259 characters plus the terminator, so a longer path is cut
// silently rather than overflowing the field.
void StorePath(WCHAR* field, const std::u16string& path) { lstrcpynW(field, path.c_str(), static_cast<int>(kPathChars + 1)); }

// A copy of the text in the ANSI code page, whole with its terminating zero;
// false when the conversion fails or loses a character (one the code page
// lacks would reach the helper as "?", naming another host or port).
bool ToAnsi(const CString& text, std::string& out) {
    // The first call only measures. With -1 as the length, `needed` counts the terminating zero,
    // and `lost` reports any character replaced by the default character.
    BOOL lost = FALSE;
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.GetString(), -1, nullptr, 0, nullptr, &lost);
    if (needed <= 0 || lost) return false;
    out.assign(static_cast<size_t>(needed), '\0');
    // The second call writes into a buffer that already holds the zero, and succeeds only when it
    // writes exactly the measured count.
    return WideCharToMultiByte(CP_ACP, 0, text.GetString(), -1, out.data(), needed, nullptr, nullptr) == needed;
}

// The text the helper gets for a port-address value: an address in its plain
// form, anything else (a host name) as it stands.
CString HelperAddress(CPortUtil& ports, const CString& value) {
    // When PlainIpAddress gives nothing, the value is not an address form it knows, and the text
    // goes to the helper unchanged.
    const CString plain = ports.PlainIpAddress(value);
    return plain.IsEmpty() ? value : plain;
}

bool FileThere(const std::u16string& path) {
    // A directory with the name does not count, so only a real file passes.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// Zeroes every field at once, so the paths start empty and the modules and entry pointers start
// null, which Free and the staged-path getters depend on.
CSearchLibClient::CSearchLibClient() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

CSearchLibClient::~CSearchLibClient() = default;

INT CSearchLibClient::StageFiles() {
    // SOURCEDIR "D:\Setup" gives the source folder "D:\Setup\NETSRCH\", and each file is copied
    // from there into TEMPPATH.
    const std::u16string source = WithBackslash(Property(u"SOURCEDIR")) + kSearchFolder + u"\\";
    const std::u16string work = WithBackslash(Property(u"TEMPPATH"));
    const struct {
        const char16_t* name;
        WCHAR* path;
    } files[] = {{kHelperLibrary, stagedHelperPath_},
                 {kHelperCompanionB, stagedCompanionB_},
                 {kHelperCompanionC, stagedCompanionC_}};
    for (const auto& file : files) {
        const std::u16string target = work + file.name;
        // FALSE lets the copy overwrite a file left in TEMPPATH by an earlier run. The first file
        // that fails to copy stops the loop, and files already staged stay recorded.
        if (!CopyFileW((source + file.name).c_str(), target.c_str(), FALSE)) {
            const DWORD error = GetLastError();  // kept for the caller: a full disk is said as such
            CurrentPrinterUtilSite().Log(FailedCopyLine(file.name, work, error));
            // The log call in between may change the thread's last error, so it is put back before
            // returning.
            SetLastError(error);
            return 0;
        }
        // A path is recorded only after its copy succeeded, so Free deletes only files this client
        // created.
        StorePath(file.path, target);
        // Setting only the archive attribute drops any read-only flag copied from the media, which
        // would otherwise make DeleteFileW in Free fail. If this fails, the step returns 0 without
        // a log line.
        if (!SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE)) return 0;
    }
    return 1;
}

INT CSearchLibClient::Load() {
    if (!StageFiles()) return 0;
    // A load failure leaves the module null, and BindEntryPoints then returns 0.
    helperModule_ = LoadLibraryW(stagedHelperPath_);
    return BindEntryPoints();
}

void CSearchLibClient::ClearEntryPoints() {
    helperCreatePort_ = nullptr;
    helperEntry2_ = nullptr;
    helperGetPackageVersion_ = nullptr;
    helperGetInstalledVersion_ = nullptr;
    helperIsOptionSupported_ = nullptr;
    helperGetOptionState_ = nullptr;
    helperSetOption_ = nullptr;
    helperCreatePortWithName_ = nullptr;
    helperApplyOptionOn_ = nullptr;
}

INT CSearchLibClient::BindEntryPoints() {
    if (helperModule_ == nullptr) return 0;
    // Casts the exported address to the field's own pointer type. An entry the library lacks is
    // left null, which every caller checks before calling.
    auto bind = [this](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(helperModule_, name));
        return entry != nullptr;
    };
    // `&=` does not short-circuit, so all nine names are looked up even after one is missing. The
    // result is 1 only when every one of them resolved.
    bool all = bind(helperGetPackageVersion_, "HelperGetPackageVersion");
    all &= bind(helperEntry2_, "HelperEntry2");
    all &= bind(helperGetInstalledVersion_, "HelperGetInstalledVersion");
    all &= bind(helperCreatePort_, "HelperCreatePort");
    all &= bind(helperIsOptionSupported_, "HelperIsOptionSupported");
    all &= bind(helperGetOptionState_, "HelperGetOptionState");
    all &= bind(helperSetOption_, "HelperSetOption");
    all &= bind(helperCreatePortWithName_, "HelperCreatePortWithName");
    all &= bind(helperApplyOptionOn_, "HelperApplyOptionOn");
    return all ? 1 : 0;
}

INT CSearchLibClient::Check() {
    if (!CheckVersion()) return 0;
    if (!LocateHelper()) return 0;
    return EnableOption();
}

INT CSearchLibClient::CheckVersion() {
    DWORD installed[4] = {}, packaged[4] = {};
    // The installed version is compared only when both version entries exist and the installed one
    // could be read.
    if (helperGetInstalledVersion_ != nullptr && helperGetPackageVersion_ != nullptr &&
        helperGetInstalledVersion_(&installed[0], &installed[1], &installed[2], &installed[3]) != 0) {
        helperGetPackageVersion_(&packaged[0], &packaged[1], &packaged[2], &packaged[3]);
        bool lower = false;
        for (int i = 0; i < 4; ++i) {
            if (installed[i] == packaged[i]) continue;
            lower = installed[i] < packaged[i];
            break;
        }
        if (!lower) return 1;
    }
    // Reached when the installed version is lower or could not be read. It passes only when
    // helperEntry2_ exists and returns 0.
    return helperEntry2_ != nullptr && helperEntry2_() == 0 ? 1 : 0;
}

INT CSearchLibClient::LocateHelper() {
    // The staged copy is preferred while its file still exists and all of its entries bind.
    if (stagedHelperPath_[0] != 0 && FileThere(stagedHelperPath_)) {
        ClearEntryPoints();
        if (BindEntryPoints()) return 1;
    }
    WCHAR system[261] = {};
    // Otherwise the system folder is searched, first for kHelperSystemName and then for
    // kHelperLibrary, taking the first file found.
    GetSystemDirectoryW(system, 261);
    const std::u16string folder = WithBackslash(system);
    std::u16string found;
    for (const char16_t* name : {kHelperSystemName, kHelperLibrary}) {
        if (FileThere(folder + name)) {
            found = folder + name;
            break;
        }
    }
    if (found.empty()) return 0;
    StorePath(systemHelperPath_, found);
    // This module is kept apart from the staged one so that Free can release each of them
    // separately.
    systemHelperModule_ = LoadLibraryW(systemHelperPath_);
    if (helperModule_ == nullptr) return 0;
    // Entries are cleared before rebinding, so none of them keeps a pointer from the previous
    // binding.
    ClearEntryPoints();
    return BindEntryPoints();
}

INT CSearchLibClient::EnableOption() {
    INT value = 0;
    // A helper without the option entry, or one that reports the option unsupported, still passes.
    // This step returns 1 in every case.
    if (helperIsOptionSupported_ == nullptr || helperIsOptionSupported_(&value) == 0) return 1;
    if (helperSetOption_ != nullptr) helperSetOption_(1, 0);
    // The option is applied only on Vista or later, and only when the helper exports the entry.
    if (CurrentPrinterUtilSite().GetOsFacts().vistaOrLater && helperApplyOptionOn_ != nullptr) helperApplyOptionOn_();
    return 1;
}

INT CSearchLibClient::Run(LPCWSTR silentIniPath, LPCWSTR portText) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CString value;
    CPortUtil ports;
    // Reads the port's address from the port-address section of Silent.ini. A port with no entry
    // there is logged with resource string 9038 and creates nothing.
    if (!ports.GetIniText(silentIniPath, portText, value)) {
        site.LogError(site.LoadResourceString(9038));
        return 0;
    }
    std::string valueAnsi, portAnsi;
    // A null port text is sent as an empty name. Either text that cannot be held whole in the ANSI
    // code page stops the run before the helper is called.
    if (!ToAnsi(HelperAddress(ports, value), valueAnsi) || !ToAnsi(CString(portText ? portText : u""), portAnsi))
        return 0;
    if (helperCreatePortWithName_ == nullptr) return 0;
    // The helper gets the port text as given. Any nonzero return from the helper counts as
    // success.
    return helperCreatePortWithName_(valueAnsi.c_str(), portAnsi.c_str()) != 0 ? 1 : 0;
}

DWORD CSearchLibClient::CheckPort(LPCWSTR address, LPCWSTR portText, std::u16string* why) {
    auto refuse = [&](const std::u16string& reason) {
        if (why != nullptr) *why = reason;
        return static_cast<DWORD>(ERROR_BAD_ARGUMENTS);
    };
    WCHAR name[260] = {};
    // The name the helper will give the port: the text with ":" added, unless the text ends with
    // ".".
    FormatPortName(portText, name);
    // Covers only a text that fits on its own but not with the suffix: a 63-character text becomes
    // 64 characters after ":" is added. A text already too long is left to the port utility's own
    // check.
    if (portText != nullptr && lstrlenW(portText) <= portutil::kMaxPortNameChars &&
        lstrlenW(name) > portutil::kMaxPortNameChars)
        return refuse(u"the port name with the \":\" the port helper adds is longer than 63 characters");
    CPortUtil ports;
    // The port utility's refusal, with its reason in `why`, is returned unchanged.
    if (const DWORD refused = ports.CheckPortWithName(address, name, why)) return refused;
    // A character the code page lacks would reach the helper as "?".
    std::string ansi;
    // The code page number is read only to name it in the refusal message.
    const UINT codePage = GetACP();
    // The address is checked in the plain form that Run sends, not in the form the caller passed.
    if (!ToAnsi(HelperAddress(ports, address), ansi))
        return refuse(host::FormatW(u"the port helper takes the host name in the ANSI code page %u, which cannot "
                                    u"hold all of \"%s\"",
                                    codePage, address));
    // The raw port text is checked because it is what Run passes to the helper.
    if (!ToAnsi(CString(portText), ansi))
        return refuse(host::FormatW(u"the port helper takes the port name in the ANSI code page %u, which cannot "
                                    u"hold all of \"%s\"",
                                    codePage, portText));
    return 0;
}

INT CSearchLibClient::IsIniFlagOn(LPCWSTR iniPath) {
    // A null or empty path reads as off, without any attempt to open a file.
    if (iniPath == nullptr || iniPath[0] == 0) return 0;
    // A missing key reads as 0. Only the value 1 counts, so values such as 2 are off too.
    return GetPrivateProfileIntW(portutil::kPortAddressSection, searchlib::kFlagKey, 0, iniPath) == 1 ? 1 : 0;
}

void CSearchLibClient::FormatPortName(LPCWSTR portText, LPWSTR out) {
    if (out == nullptr) return;
    out[0] = 0;
    // A null port text is treated like an empty one, and `out` stays empty.
    const std::u16string text = portText ? portText : u"";
    if (text.empty()) return;
    // "Office" becomes "Office:", while "Office." is kept as it stands.
    const std::u16string name = text.back() == u'.' ? text : host::FormatW(searchlib::kHelperPortNameFormat, text);
    // The name is cut to 259 characters plus the terminator to fit the 260-character buffer.
    lstrcpynW(out, name.c_str(), 260);
}

void CSearchLibClient::Free() {
    if (helperModule_ != nullptr) FreeLibrary(helperModule_);
    helperModule_ = nullptr;
    ClearEntryPoints();
    // Each path is emptied after deletion, so the getters return empty and a repeated Free deletes
    // nothing twice.
    for (WCHAR* path : {stagedHelperPath_, stagedCompanionB_, stagedCompanionC_}) {
        if (path[0] != 0) DeleteFileW(path);
        path[0] = 0;
    }
    if (systemHelperModule_ != nullptr) FreeLibrary(systemHelperModule_);
    systemHelperModule_ = nullptr;
}
