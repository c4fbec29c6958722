// The installer operations every Windows class shares unchanged: how a chosen
// network port is treated, the catalogue INF copied into the Windows INF store,
// a connection's share name turned into the printer's name on its server, and
// whether an installed PCL or PostScript driver is old enough to need a restart.
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/text_helpers.h"
#include "host/base/lasterror.h"
#include "host/base/text.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/registry/registry.h"
#include "host/setupapi/setupapi.h"
#include "records/driver_set_info.h"
#include "spooler/installer_ops.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/spooler_access.h"

namespace {

using u16 = std::u16string;

// Shared spooler steps that read and write spooler properties by name rather than returning data,
// with no state between calls and no required order. ApplyPrinterSharing classes a chosen port as
// network or local. InstallCatalogInf finds the set's INF and hands it to SetupCopyOEMInfW, which
// is bound at run time. EnumLanManServerPrinters rewrites a \\server\share connection in place
// from the LanMan provider's registry list. The two reboot checks compare a driver file's leading
// version number with InsDrv.ini limits and set PSPCLREBOOT to ON at or below them.
constexpr DWORD kInfNameChars = 260;
constexpr DWORD kConnectionChars = 520;  // the caller's printer-name buffer
constexpr LPCWSTR kLanManServers =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\LanMan Print Services\\Servers";

// Only A–Z are folded to lower case; every other character, non-ASCII letters included, must match
// exactly, and strings of different lengths never match.
bool EqualAsciiNoCase(const u16& a, const u16& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The number at the start of a version text ("4.70.10.0" reads as 4.7); 0
// without one.
double LeadingDecimal(const u16& text) {
    double value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
    if (i < text.size() && text[i] == u'.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, scale /= 10)
            value += (text[i] - u'0') * scale;
    }
    return value;
}

// The limit of InsDrv.ini in TEMPPATH, or the default when missing or empty.
double RebootLimit(LPCWSTR section, LPCWSTR key, LPCWSTR fallback) {
    // A missing file, section or key leaves the buffer empty, so the fallback is parsed; a present
    // value not starting with a digit yields a limit of 0.
    const u16 ini = WithBackslash(SpoolerProperty(u"TEMPPATH")) + u"InsDrv.ini";
    WCHAR text[64] = {};
    GetPrivateProfileStringW(section, key, u"", text, 64, ini.c_str());
    return LeadingDecimal(text[0] != 0 ? text : fallback);
}

// The installed driver file's version as a number; a file without a version
// reads 0.
double InstalledVersion(LPCWSTR driverFile) {
    CCommonUtil* util = CurrentAppServices().commonUtil;
    WCHAR text[32] = {};
    // A missing utility, no file name or a failed read all give 0, which is at or below every
    // limit, so the reboot checks then ask for a restart.
    if (util == nullptr || driverFile == nullptr || !util->GetFileVersionText(driverFile, text, 0, 0, 32)) return 0;
    return LeadingDecimal(text);
}

bool Contains(LPCWSTR text, LPCWSTR part) { return text != nullptr && std::u16string_view(text).find(part) != u16::npos; }

void LogTrace(LPCWSTR text) {
    if (CCommonUtil* util = CurrentAppServices().commonUtil) util->Log(u"%s", text);
}

}  // namespace

// A port counts as network when it is UNC (two leading backslashes) and NETWORKSUPPORT is "Yes" in
// any case, or when the proxy returns 1 for it. Only a UNC port becomes PrinterName. Network ports
// get SHARING "0" and PortState "2", others PortState "0". The result is 0 in every case.
DWORD CInstallerOps::ApplyPrinterSharing(LPCWSTR port) {
    const u16 networkSupport = SpoolerProperty(u"NETWORKSUPPORT");
    // The Internet-port test is the proxy's; it keeps no state of its own.
    CInstallerOpsProxy proxy;
    const DWORD ipp = proxy.IsIppPluginPort(port);
    const bool unc = port != nullptr && port[0] == u'\\' && port[1] == u'\\';
    const bool network = (unc && lstrcmpiW(networkSupport.c_str(), u"Yes") == 0) || ipp == 1;
    if (network) {
        if (ipp != 1) SetSpoolerProperty(u"PrinterName", port);
        SetSpoolerProperty(u"SHARING", u"0");
        SetSpoolerProperty(u"PortState", u"2");
    } else {
        SetSpoolerProperty(u"PortState", u"0");
    }
    return 0;
}

// Returns 1 only after a successful copy; every other path returns 0 with outName already emptied.
// CATSUPPORT must be "Yes" (any case) and infPath non-null before anything is done.
DWORD CInstallerOps::InstallCatalogInf(LPCWSTR infPath, LPWSTR outName) {
    if (outName != nullptr) outName[0] = 0;
    if (lstrcmpiW(SpoolerProperty(u"CATSUPPORT").c_str(), u"Yes") != 0) return 0;
    if (infPath == nullptr) return 0;

    u16 source = infPath;
    CSystemInfo& system = SpoolerSystemInfo();
    const bool printUi = SpoolerProperty(u"USEPRINTUI") == u"1";
    if (!printUi && !system.IsWin2000() && !system.IsWinXP() && !system.IsWin2003()) {
        // Vista and later without PrintUI: the copy in the work folder of the
        // running system.
        CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
        INT index = 0;
        if (util != nullptr) util->GetEnvironmentIndexForBit(GetRunningEnvironmentBit(), &index);
        WCHAR folder[MAX_PATH] = {};
        if (util != nullptr) util->GetTempOsFolder(index > 0 ? index - 1 : 0, folder);
        u16 rebuilt = folder;
        const u16 path = infPath;
        const size_t slash = path.find_last_of(u'\\');
        CDriverSetInfo* driverSet = SpoolerDriverSetInfo();
        if (driverSet != nullptr && driverSet->GetDriverFolderMask() != 0 && slash != u16::npos) {
            // With a folder mask the INF's parent folder is carried over: for D:\set\x64\a.inf,
            // slash sits before a.inf and before sits before x64, so source becomes the work
            // folder + \x64\a.inf; without a mask it is the work folder + \a.inf.
            const size_t before = path.find_last_of(u'\\', slash == 0 ? 0 : slash - 1);
            if (slash > 0 && before != u16::npos) rebuilt += path.substr(before, slash - before);
        }
        source = WithBackslash(rebuilt) + (slash == u16::npos ? path : path.substr(slash + 1));
    }

    WCHAR directory[MAX_PATH] = {};
    SpoolerDriverDirectory(nullptr, directory);
    // The media path is passed as the source location only for INSTALLATION_SELECT 0 or 1; missing
    // or non-numeric text reads as 0 through _wtoi and so also passes it.
    const u16 media = WithBackslash(directory) + u"3";
    const INT selection = _wtoi(SpoolerProperty(u"INSTALLATION_SELECT").c_str());

    using CopyOemInfFn = BOOL (*)(PCWSTR, PCWSTR, DWORD, DWORD, PWSTR, DWORD, PDWORD, PWSTR*);
    CCommonUtil* util = CurrentAppServices().commonUtil;
    // A missing module or export is logged and returns 0 rather than failing the install.
    HMODULE setupApi = util ? util->LoadModule(u"SETUPAPI.DLL") : LoadLibraryW(u"SETUPAPI.DLL");
    auto copy = setupApi ? reinterpret_cast<CopyOemInfFn>(GetProcAddress(setupApi, "SetupCopyOEMInfW")) : nullptr;
    if (copy == nullptr) {
        LogTrace(u"The catalogue INF was not copied: SetupCopyOEMInfW of SETUPAPI.DLL is not available.");
        return 0;
    }
    // The destination INF name: the copy's full path in the Windows INF folder.
    WCHAR destination[kInfNameChars] = {};
    if (!copy(source.c_str(), selection == 0 || selection == 1 ? media.c_str() : nullptr, SPOST_PATH,
              SP_COPY_FORCE_NEWER, destination, kInfNameChars, nullptr, nullptr)) {
        // The error is captured before logging and set back afterwards, because formatting and
        // writing the log line may overwrite the copy's failure reason that callers read.
        const DWORD error = GetLastError();
        LogTrace(host::FormatW(u"The catalogue INF %s was not copied (error %u).", source.c_str(), error).c_str());
        SetLastError(error);
        return 0;
    }
    if (outName != nullptr) lstrcpynW(outName, destination, kInfNameChars);
    return 1;
}

// Rewrites \\srv\share in place to \\srv\<key> when a subkey of Servers\srv\Printers (64-bit view)
// has a Share Name equal to the share, ASCII case ignored; the first match wins. Name stays
// untouched without leading double backslash, with an empty server, without the key or without a
// match. The share is the text after the last backslash, so \\srv\a\b looks for b.
void CInstallerOps::EnumLanManServerPrinters(LPWSTR name) {
    if (name == nullptr || name[0] != u'\\' || name[1] != u'\\') return;
    const u16 connection = name;
    const size_t serverEnd = connection.find(u'\\', 2);
    if (serverEnd == u16::npos || serverEnd == 2) return;
    const u16 server = connection.substr(2, serverEnd - 2);
    const u16 share = connection.substr(connection.find_last_of(u'\\') + 1);

    HKEY printers = nullptr;
    const u16 path = host::FormatW(u"%s\\%s\\Printers", kLanManServers, server.c_str());
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &printers) != ERROR_SUCCESS)
        return;
    u16 found;
    for (DWORD index = 0;; ++index) {
        WCHAR subkey[kConnectionChars + 1] = {};
        DWORD length = kConnectionChars;
        if (RegEnumKeyExW(printers, index, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY printer = nullptr;
        if (RegOpenKeyExW(printers, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &printer) != ERROR_SUCCESS) continue;
        WCHAR value[kConnectionChars + 1] = {};
        // The size allows kConnectionChars characters in a buffer one longer, so a value that
        // fills it still ends in the zeroed terminator.
        DWORD type = 0, size = kConnectionChars * sizeof(WCHAR);
        const bool read = RegQueryValueExW(printer, u"Share Name", nullptr, &type, reinterpret_cast<LPBYTE>(value),
                                           &size) == ERROR_SUCCESS;
        RegCloseKey(printer);
        if (read && value[0] != 0 && EqualAsciiNoCase(value, share)) {
            found = subkey;
            break;
        }
    }
    RegCloseKey(printers);
    if (found.empty()) return;
    const u16 result = u"\\\\" + server + u"\\" + found;
    // A name that does not fit the caller's buffer leaves it as it was.
    if (result.size() < kConnectionChars) lstrcpynW(name, result.c_str(), kConnectionChars);
}

// PCL6 is tested first because any PDL text containing PCL6 also contains PCL; a null PDL or one
// naming neither sets nothing. Nothing here ever turns PSPCLREBOOT off, and the result is always
// 1.
DWORD CInstallerOps::CheckPclRebootVersion(LPCWSTR driverFile, LPCWSTR pdl) {
    const double pcl5e = RebootLimit(u"PCLRebootVersion", u"PCL5e", u"4.70");
    const double pcl6 = RebootLimit(u"PCLRebootVersion", u"PCL6", u"2.40");
    const double version = InstalledVersion(driverFile);
    if (Contains(pdl, u"PCL6")) {
        if (version <= pcl6) SetSpoolerProperty(u"PSPCLREBOOT", u"ON");
    } else if (Contains(pdl, u"PCL")) {
        if (version <= pcl5e) SetSpoolerProperty(u"PSPCLREBOOT", u"ON");
    }
    return 1;
}

// The PDL argument is ignored; the result is always 1.
DWORD CInstallerOps::CheckPsRebootVersion(LPCWSTR driverFile, LPCWSTR) {
    const double limit = RebootLimit(u"PSRebootVersion", u"Version", u"2.30");
    if (InstalledVersion(driverFile) <= limit) SetSpoolerProperty(u"PSPCLREBOOT", u"ON");
    return 1;
}
