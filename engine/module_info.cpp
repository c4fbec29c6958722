/*
 * Derives the module's file and registry key names from the module and product names, reads
 * [Installer Info] settings from an ini into engine properties, and answers tests against those
 * properties. The constructor fills the names from the MODULENAME and VELIXPRODUCTNAME properties.
 * LoadModuleNames rewrites those properties from the ini and fills the names again, so the
 * version-file names used by GetVersionFilePath and IsSystemFileListed follow whichever ran last.
 * Registry markers are DWORD values of 1 under an HKLM module key, and removing them prunes the
 * module and maker keys once they have no subkeys. Further checks read version files, copy files
 * or their compressed form, scan the pending list for listed system files, and inspect local
 * printers.
 */
#include "engine/module_info.h"

#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/module_names.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/lasterror.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"

using namespace modulenames;
using engine::Actions;
using engine::PrinterUtil;
using engine::ResourceString;

namespace {

constexpr REGSAM kReadWrite = 0x2001F;  // KEY_READ | KEY_WRITE
constexpr REGSAM kFullAccess = 0xF003F;  // KEY_ALL_ACCESS
constexpr REGSAM kWrite = 0x20006;      // KEY_WRITE
// This is the number of characters, terminator included, that each ini read of a name, option or
// version gets; longer values come back cut short.
constexpr DWORD kNameBuffer = 260;

// ---- What the module information uses of the rest of the program.

CCommonUtil* Util() { return engine::CommonUtil(); }

// This is null when no action object exists, so every user of Proxy must test it, as
// CopyFileOrCompressed does.
CInstallerOpsProxyEx* Proxy() { return Actions() ? Actions()->GetInstallerOpsProxy() : nullptr; }
// ---- Helpers.

std::u16string ReadIni(LPCWSTR path, LPCWSTR section, LPCWSTR key, LPCWSTR fallback, DWORD size) {
    std::u16string text(size, u'\0');
    // The buffer is cut to the returned length, so the result holds no trailing nulls; a missing
    // key yields the fallback.
    const DWORD length = GetPrivateProfileStringW(section, key, fallback, text.data(), size, path);
    text.resize(length);
    return text;
}

// A null pointer and a zero-length string are treated alike, so callers reject both with one test.
bool Empty(LPCWSTR text) { return text == nullptr || text[0] == 0; }

bool CopyWhole(LPWSTR out, DWORD size, const CString& text) {
    // It copies only when the whole text plus its terminator fits. For size 5, "1.20" (4 units) is
    // copied, while "10.20" (5 units) is refused and out is left empty.
    if (static_cast<DWORD>(text.GetLength()) >= size) {
        if (size > 0) out[0] = 0;
        return false;
    }
    lstrcpynW(out, text.GetString(), static_cast<int>(size));
    return true;
}

// Opens HKLM\path for `access`, or creates it with full access.
bool OpenOrCreate(CCommonUtil& util, LPCWSTR path, HKEY* key) {
    // Opening with read and write access is tried first, and creation with full access is the
    // fallback. Either success leaves *key open for the caller to close.
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, path, kReadWrite, key) == ERROR_SUCCESS) return true;
    return util.RegCreateKey(HKEY_LOCAL_MACHINE, path, kFullAccess, key, nullptr) == ERROR_SUCCESS;
}

// The maker's key and then the module key, open for writing values.
bool OpenModuleKey(CCommonUtil& util, LPCWSTR moduleKey, HKEY* key) {
    HKEY maker = nullptr;
    // The maker's key only has to exist, so it is closed at once before the module key beneath it
    // is opened or created.
    if (!OpenOrCreate(util, kMakerKey, &maker)) return false;
    util.RegCloseKey(maker);
    return OpenOrCreate(util, moduleKey, key);
}

void SetDword(CCommonUtil& util, HKEY key, LPCWSTR name) {
    const DWORD one = 1;
    // The value is written as a REG_DWORD of 1. The write's own result is not checked.
    util.RegSetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
}

// Deletes the module key and then the maker's key, each only while it has no
// subkeys (a missing key counts as having none).
void DeleteEmptyKeys(LPCWSTR moduleKey) {
    CPrinterUtilEx* util = PrinterUtil();
    // Without the printer helper nothing is deleted and both keys stay.
    if (util == nullptr) return;
    // The module key goes first so that, once it is gone, the maker's key may have no subkeys left
    // and can go in the same call. A key with values but no subkeys is still deleted, values
    // included.
    if (util->HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, moduleKey))
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, moduleKey, KEY_WOW64_64KEY, 0);
    if (util->HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, kMakerKey))
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kMakerKey, KEY_WOW64_64KEY, 0);
}

CString Lowered(CString text) {
    // It works on its own copy and leaves the caller's string unchanged. It is used for case-blind
    // matching with Find.
    text.MakeLower();
    return text;
}

}  // namespace

CModuleInfo::CModuleInfo() {
    // The names are cleared before being set, so if SetNames refuses the properties the derived
    // names stay empty rather than holding old text.
    Clear();
    SetNamesFromProperties();
}

CModuleInfo::~CModuleInfo() = default;

// ---- Names.

void CModuleInfo::Clear() {
    // productName_, displayName_ and resultText_ are not touched here; SetNames overwrites the
    // first two on success.
    moduleName_.Empty();
    for (CString& name : derived_) name.Empty();
    for (CString& name : helpers_) name.Empty();
    for (CString& name : further_) name.Empty();
    moduleKey_.Empty();
    moduleSubKey_.Empty();
    versionFile2_.Empty();
    versionFileX86_.Empty();
    versionFileIA64_.Empty();
    versionFileX64_.Empty();
}

INT CModuleInfo::SetNames(LPCWSTR moduleName, LPCWSTR productName) {
    // It returns 1 after filling every name, or 0 with nothing changed when either name is empty
    // or the module name is not a plain folder name.
    if (Empty(moduleName) || Empty(productName)) return 0;
    // Every name below is a file or key name formed from the module name.
    if (!CSystemInfo::IsPlainFolderName(moduleName)) return 0;
    moduleName_.Format(u"%s", moduleName);
    productName_.Format(u"%s", productName);
    const WCHAR* derived[] = {kUiModule, kResourceModule, kHelpFile};
    const WCHAR* helpers[] = {kModuleHelper, kFirewallHelper, kServiceProgram, kX64DriverHelper};
    const WCHAR* further[] = {kPortMonitor, kPrintProcessor, kHelpContents};
    // Each pattern takes the module name as its only argument.
    for (int i = 0; i < 3; ++i) derived_[i].Format(derived[i], moduleName);
    for (int i = 0; i < 4; ++i) helpers_[i].Format(helpers[i], moduleName);
    for (int i = 0; i < 3; ++i) further_[i].Format(further[i], moduleName);
    // For module "ABC" this gives kKeyRoot\kMaker\ABC, and moduleSubKey_ goes one level deeper
    // with kVolatileSubKey.
    moduleKey_.Format(u"%s\\%s\\%s", kKeyRoot, kMaker, moduleName);
    moduleSubKey_.Format(u"%s\\%s\\%s\\%s", kKeyRoot, kMaker, moduleName, kVolatileSubKey);
    displayName_.Format(u"%s %s", productName, kDisplaySuffix);
    versionFile2_.Format(kVersionFile2, moduleName);
    versionFileX86_.Format(kVersionFileX86, moduleName);
    versionFileIA64_.Format(kVersionFile64, moduleName);
    versionFileX64_.Format(kVersionFile64, moduleName);
    return 1;
}

INT CModuleInfo::SetNamesFromProperties() {
    // Both properties are used as they stand; an empty one makes SetNames return 0 and keep
    // whatever names are already held.
    const std::u16string module = engine::GetProp(u"MODULENAME");
    const std::u16string product = engine::GetProp(u"VELIXPRODUCTNAME");
    return SetNames(module.c_str(), product.c_str());
}

INT CModuleInfo::LoadModuleNames(LPCWSTR insDrvPath) {
    // It returns 0 on a null or empty path or on a refused name, and 1 after both properties are
    // stored and the names rebuilt.
    if (Empty(insDrvPath)) return 0;
    // Both names become folder, file and registry key names: each must be one
    // name of its own, and a refusal says which and why.
    auto refused = [&](LPCWSTR section, LPCWSTR key, const std::u16string& name) {
        // An empty reason means the name is accepted. Otherwise the log line names the ini path,
        // section, key and reason.
        const std::u16string why = WhyNotPlainName(name);
        if (!why.empty()) engine::Log(u"*** ERROR : %s", RefusedValueText(insDrvPath, section, key, why));
        return !why.empty();
    };
    // The product property is blanked before the read, so a refusal leaves it empty. If the
    // product is refused, MODULENAME keeps its earlier value, because the return comes before that
    // property is blanked.
    engine::SetProp(u"VELIXPRODUCTNAME", u"");
    const std::u16string product = ReadIni(insDrvPath, u"Installer Info", u"Product", u"", kNameBuffer);
    if (refused(u"Installer Info", u"Product", product)) return 0;
    engine::SetProp(u"VELIXPRODUCTNAME", product.c_str());
    engine::SetProp(u"MODULENAME", u"");
    const std::u16string module = ReadIni(insDrvPath, kModuleSection, kModuleNameKey, u"", kNameBuffer);
    if (refused(kModuleSection, kModuleNameKey, module)) return 0;
    engine::SetProp(u"MODULENAME", module.c_str());
    SetNamesFromProperties();
    return 1;
}

// ---- [Installer Info] settings.

INT CModuleInfo::ReadInstallerInfoFlags(LPCWSTR insDrvPath) {
    if (Empty(insDrvPath)) return 0;
    // A missing or non-numeric key reads as 0. Only 210, 300 and 310 map to a platform text; any
    // other code stores "0", which GetPlatformCode reads back as 0.
    const INT code = static_cast<INT>(GetPrivateProfileIntW(u"Installer Info", kPlatformKey, 0, insDrvPath));
    const WCHAR* platform = code == 210 ? kPlatform210 : code == 300 ? kPlatform300 : code == 310 ? kPlatform310 : u"0";
    engine::SetProp(kPlatformProperty, platform);

    // The option, option number and override properties are each blanked first, so values from an
    // earlier ini don't survive a read that finds nothing.
    engine::SetProp(kOptionProperty, u"");
    const bool dynamic = engine::PropIs(u"DYNAMICINST", u"Yes");
    if (dynamic) {
        // Under a dynamic install the option defaults to Yes when absent. A case-blind "No" (for
        // example "NO") stores No, and any other text, such as "False", stores Yes.
        const std::u16string option = ReadIni(insDrvPath, u"Installer Info", kOptionKey, u"Yes", kNameBuffer);
        engine::SetProp(kOptionProperty, _wcsicmp(option.c_str(), u"No") == 0 ? u"No" : u"Yes");
    }

    engine::SetProp(kOptionNumberProperty, u"");
    // The option number is read only for a dynamic install on platform code 310, and an empty
    // value leaves the property blank.
    if (dynamic && code == 310) {
        const std::u16string number = ReadIni(insDrvPath, u"Installer Info", kOptionNumberKey, u"", kNameBuffer);
        if (!number.empty()) engine::SetProp(kOptionNumberProperty, number.c_str());
    }

    engine::SetProp(kOverrideProperty, u"");
    // The override text is what GetPropertyOr later hands out in place of its default.
    const std::u16string override = ReadIni(insDrvPath, u"Installer Info", kOverrideKey, u"", 520);
    if (!override.empty()) engine::SetProp(kOverrideProperty, override.c_str());
    return 1;
}

void CModuleInfo::ReadInstallerInfoLevel(LPCWSTR insDrvPath) {
    INT level = static_cast<INT>(GetPrivateProfileIntW(u"Installer Info", kLevelKey, 0, insDrvPath));
    // Values outside 0..2 fall back to 0, so a level of 5 or -1 is stored as "0".
    if (level < 0 || level > 2) level = 0;
    engine::SetProp(kLevelProperty, host::FormatW(u"%d", level).c_str());
}

void CModuleInfo::ReadInstallerInfoSwitch(LPCWSTR insDrvPath) {
    const INT value = static_cast<INT>(GetPrivateProfileIntW(u"Installer Info", kSwitchKey, 0, insDrvPath));
    // Only exactly 1 counts as on; 2 or any other value stores "0".
    engine::SetProp(kSwitchProperty, value == 1 ? u"1" : u"0");
}

// ---- Property tests.

INT CModuleInfo::GetPlatformCode() {
    // This inverts the mapping made by ReadInstallerInfoFlags; an unset property or "0" gives 0.
    const std::u16string platform = engine::GetProp(kPlatformProperty);
    if (platform == kPlatform310) return 310;
    if (platform == kPlatform300) return 300;
    if (platform == kPlatform210) return 210;
    return 0;
}

INT CModuleInfo::IsPlatform(INT code) { return code == GetPlatformCode() ? 1 : 0; }

INT CModuleInfo::IsOptionYes() { return engine::PropIs(kOptionProperty, u"Yes") ? 1 : 0; }

INT CModuleInfo::GetOptionNumber() { return engine::PropInt(kOptionNumberProperty); }

LPCWSTR CModuleInfo::GetPropertyOr(LPCWSTR defaultText) {
    const std::u16string override = engine::GetProp(kOverrideProperty);
    // The text is kept in resultText_, so the returned pointer stays valid only until the next
    // call on this object.
    resultText_ = !override.empty() ? CString(override) : CString(defaultText);
    return resultText_.GetString();
}

// ---- Registry markers.

INT CModuleInfo::SetInstallMarker(LPCWSTR moduleKey) {
    CCommonUtil* util = Util();
    // It returns 0 on an empty key name, no helper or a failed open or create. Otherwise it
    // returns 1 once the marker write has been attempted.
    if (Empty(moduleKey) || util == nullptr) return 0;
    HKEY key = nullptr;
    if (!OpenModuleKey(*util, moduleKey, &key)) return 0;
    SetDword(*util, key, kInstallMarkerValue);
    util->RegCloseKey(key);
    return 1;
}

INT CModuleInfo::RemoveInstallMarker(LPCWSTR moduleKey) {
    CCommonUtil* util = Util();
    if (Empty(moduleKey) || util == nullptr) return 0;
    HKEY key = nullptr;
    // This only opens and never creates. With no module key there is no marker to remove, and the
    // call returns 0 without pruning.
    if (util->RegOpenKey(HKEY_LOCAL_MACHINE, moduleKey, kWrite, &key) != ERROR_SUCCESS) return 0;
    util->RegDeleteValue(key, kInstallMarkerValue);
    util->RegCloseKey(key);
    // Pruning can remove the module key along with any other values it still holds, once it has no
    // subkeys.
    DeleteEmptyKeys(moduleKey);
    return 1;
}

void CModuleInfo::SetRebootFlag(LPCWSTR moduleKey) {
    CCommonUtil* util = Util();
    if (Empty(moduleKey) || util == nullptr) return;
    HKEY key = nullptr;
    if (!OpenModuleKey(*util, moduleKey, &key)) return;
    SetDword(*util, key, kRebootFlagValue);
    util->RegCloseKey(key);
}

void CModuleInfo::ReadRebootFlag(LPCWSTR moduleKey) {
    CCommonUtil* util = Util();
    if (Empty(moduleKey) || util == nullptr) return;
    HKEY key = nullptr;
    if (util->RegOpenKey(HKEY_LOCAL_MACHINE, moduleKey, kReadWrite, &key) != ERROR_SUCCESS) return;
    // The reboot-flag value set by SetRebootFlag is removed without being read. Only the request
    // value decides VELIX_REBOOT_FLAG.
    util->RegDeleteValue(key, kRebootFlagValue);
    DWORD request = 0, size = sizeof request;
    // The query is for at most one DWORD. Only a successful query deletes the request value, and a
    // request of 2 is deleted without setting the property.
    if (util->RegQueryValue(key, kRebootRequestValue, nullptr, reinterpret_cast<LPBYTE>(&request), &size) ==
        ERROR_SUCCESS) {
        if (request == 1) engine::SetProp(u"VELIX_REBOOT_FLAG", u"1");
        util->RegDeleteValue(key, kRebootRequestValue);
    }
    util->RegCloseKey(key);
    DeleteEmptyKeys(moduleKey);
}

// ---- Version files.

INT CModuleInfo::ReadModuleVersion(LPCWSTR file, CString& out) {
    // out is emptied first, so every failure path leaves it empty.
    out.Empty();
    if (file == nullptr) return 0;
    const std::u16string text = ReadIni(file, kVersionSection, kVersionKey, u"", kNameBuffer);
    if (text.empty()) return 0;
    std::u16string collected;
    int digitsBefore = 0, digitsAfter = 0;
    bool point = false;
    // Leading digits with at most one point are taken, stopping at the first other character:
    // "12.345b" collects "12.345".
    for (WCHAR ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            collected += ch;
            (point ? digitsAfter : digitsBefore)++;
        } else if (ch == u'.' && !point) {
            collected += ch;
            point = true;
        } else {
            break;
        }
    }
    // A digit is needed before the point and at least two after, and exactly two decimals are
    // kept. "12.345" gives "12.34", while "12.3", ".45" and "12345" fail.
    if (digitsAfter < 2 || digitsBefore == 0) return 0;
    out = CString(collected.substr(0, static_cast<size_t>(digitsBefore) + 3));
    return 1;
}

void CModuleInfo::SetDriverVersionProperty(LPCWSTR file, INT kind) {
    CString version;
    ReadModuleVersion(file, version);
    // kind 3 fills the 32-bit property and kind 5 the x64 one, and other kinds set nothing. An
    // unreadable file stores an empty version.
    if (kind == 3) engine::SetProp(u"VELIXDRVVER32BIT", version);
    else if (kind == 5) engine::SetProp(u"VELIXDRVVERX64", version);
}

INT CModuleInfo::GetVersionFilePath(LPCWSTR path, LPCWSTR environment, CString& out) {
    if (path == nullptr) return 0;
    CString text;
    // A path given as a resource number is replaced by that resource's string.
    if (IS_INTRESOURCE(path)) {
        text = CString(ResourceString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(path))));
    } else {
        text = path;
    }
    const int slash = text.ReverseFind(u'\\');
    // With no backslash after the first character, the text itself is the version file. Otherwise
    // the folder part is kept and the file name is swapped for the environment's version file:
    // "C:\drv\x.dll" with "Windows x64" gives "C:\drv\" plus versionFileX64_. Any other
    // environment returns 0.
    if (slash < 1) {
        out = text;
        return 1;
    }
    const CString* file = nullptr;
    if (environment != nullptr && _wcsicmp(environment, u"Windows x64") == 0) file = &versionFileX64_;
    else if (environment != nullptr && _wcsicmp(environment, u"Windows NT x86") == 0) file = &versionFileX86_;
    if (file == nullptr) return 0;
    out = text.Left(slash + 1) + *file;
    return 1;
}

SpoolerVersionFile CModuleInfo::GetVersionFileBeside(LPCWSTR path, LPCWSTR environment) {
    CString file, version;
    // An empty pair comes back when no path can be formed. A file that yields no version still
    // returns its path, with an empty version.
    if (path == nullptr || !GetVersionFilePath(path, environment, file)) return {};
    ReadModuleVersion(file, version);
    return {file.Str(), version.Str()};
}

INT CModuleInfo::CompareDriverVersion(LPCWSTR path, LPCWSTR environment, LPCWSTR version) {
    CCommonUtil* util = Util();
    // It returns -1 for missing input, no path or no readable version; otherwise it returns
    // whatever CompareVersionText gives for the module's version against `version`.
    if (path == nullptr || environment == nullptr || util == nullptr) return -1;
    CString file, moduleVersion;
    if (!GetVersionFilePath(path, environment, file)) return -1;
    if (!ReadModuleVersion(file, moduleVersion)) return -1;
    return util->CompareVersionText(moduleVersion, version);
}

INT CModuleInfo::GetDriverVersionText(LPCWSTR path, LPCWSTR environment, LPWSTR out, DWORD size) {
    if (path == nullptr || environment == nullptr || out == nullptr) return 0;
    CString file, version;
    if (!GetVersionFilePath(path, environment, file)) return 0;
    if (!ReadModuleVersion(file, version)) {
        if (size > 0) out[0] = 0;
        return 0;
    }
    // A version has digits, a point and two decimals, and CopyWhole refuses it whole if size can't
    // hold it.
    return CopyWhole(out, size, version) ? 1 : 0;
}

INT CModuleInfo::CopyFileOrCompressed(LPCWSTR source, LPCWSTR destination) {
    if (source == nullptr || destination == nullptr) return 0;
    if (GetFileAttributesW(source) != INVALID_FILE_ATTRIBUTES) {
        const BOOL copied = CopyFileW(source, destination, FALSE);
        const DWORD error = GetLastError();  // the copy's, for the caller
        // SetFileAttributesW runs between the copy and the return and could change the last error,
        // hence the restore on failure.
        SetFileAttributesW(destination, FILE_ATTRIBUTE_ARCHIVE);
        if (!copied) SetLastError(error);
        return copied ? 1 : 0;
    }
    // The compressed form beside the source: "name.ex_" for "name.ext".
    const CString from(source);
    const int slash = from.ReverseFind(u'\\');
    const CString folder = from.Left(slash + 1);
    const CString fileName = from.Mid(slash + 1);
    const int dot = fileName.ReverseFind(u'.');
    // A file name that ends in a dot or has none is refused.
    if (dot < 0 || dot + 1 >= fileName.GetLength()) return 0;  // no extension, no compressed name
    if (folder.GetLength() > 256 || fileName.GetLength() > 256) return 0;
    // The last character of the name is replaced: "drv.dll" becomes "drv.dl" followed by
    // kCompressedSuffix, looked for in the source's folder.
    const CString compressed = fileName.Left(fileName.GetLength() - 1) + kCompressedSuffix;
    const CString compressedSource = folder + compressed;
    if (GetFileAttributesW(compressedSource) == INVALID_FILE_ATTRIBUTES) return 0;

    const CString to(destination);
    // The compressed file is staged in the destination's folder under its compressed name and
    // expanded by the proxy into destination. The staged copy is deleted whether or not expansion
    // worked, and with no proxy the result is 0. A destination with no backslash stages into the
    // current directory.
    const CString staged = to.Left(to.ReverseFind(u'\\') + 1) + compressed;
    CopyFileW(compressedSource, staged, FALSE);
    SetFileAttributesW(staged, FILE_ATTRIBUTE_ARCHIVE);
    CInstallerOpsProxyEx* proxy = Proxy();
    const DWORD expanded = proxy ? proxy->ExpandCompressedFile(staged, destination) : 0;
    DeleteFileW(staged);
    return expanded ? 1 : 0;
}

// ---- Checks.

INT CModuleInfo::IsSystemFileListed() {
    CSystemInfo* system = engine::SystemInfo();
    CCommonUtil* util = Util();
    if (system == nullptr || !system->IsWinNT() || util == nullptr) return 0;
    const CString* name = &versionFile2_;
    CInstallerOpsProxyEx* proxy = Proxy();
    // Driver version 3 picks the version file for the running architecture; otherwise
    // versionFile2_ is used. The list file is looked for in TEMPPATH.
    if (proxy != nullptr && proxy->GetDriverVersionNumber() == 3)
        name = system->IsIA64() ? &versionFileIA64_ : system->IsX64() ? &versionFileX64_ : &versionFileX86_;
    const std::u16string listFile = WithBackslashUnlessEmpty(engine::GetProp(u"TEMPPATH")) + name->Str();

    // The module's system files: "name=installed,shared,reserved,place,place,place".
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (name->IsEmpty() || !GetFileAttributesExW(listFile.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The buffer is sized by the file's byte length plus one. A result within two of the size
    // means the section was cut, and the check gives 0.
    const DWORD size = data.nFileSizeLow + 1;
    std::u16string section(size, u'\0');
    const DWORD length = GetPrivateProfileSectionW(kFileListSection, section.data(), size, listFile.c_str());
    if (length == 0 || length >= size - 2) return 0;
    std::vector<CString> listed;
    // The section is a run of null-terminated lines. Each step moves past one line and its
    // terminator, and blank lines and ';' comments are skipped.
    for (size_t start = 0; start < length;) {
        const CString line(section.c_str() + start);
        start += static_cast<size_t>(line.GetLength()) + 1;
        if (line.IsEmpty() || line[0] == u';') continue;
        std::vector<CString> tokens;
        int position = 0;
        // Tokenize sets position below 0 once no token remains, which ends the loop; each token is
        // trimmed.
        for (CString token = line.Tokenize(kFileListSeparators, position); position >= 0;
             token = line.Tokenize(kFileListSeparators, position))
            tokens.push_back(token.Trim());
        // A line counts when it has at least five fields, its second and third fields are exactly
        // "1", and one of the fifth to seventh fields names the system folder by code or by name.
        // Its first field is then kept as the file name.
        if (tokens.size() < 5 || tokens[1] != u"1" || tokens[2] != u"1") continue;
        for (size_t place = 4; place < tokens.size() && place < 7; ++place) {
            if (tokens[place].CompareNoCase(kSystemFolderCode) == 0 || tokens[place].CompareNoCase(kSystemFolderName) == 0) {
                listed.push_back(tokens[0]);
                break;
            }
        }
    }
    if (listed.empty()) return 0;

    HKEY key = nullptr;
    // The pending list is read in two queries, one for the size and one into a buffer two
    // characters longer, so the scan below always meets a terminator.
    if (util->RegOpenKey(HKEY_LOCAL_MACHINE, kPendingListKey, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD bytes = 0;
    std::vector<WCHAR> value;
    bool read = util->RegQueryValue(key, kPendingListValue, nullptr, nullptr, &bytes) == ERROR_SUCCESS && bytes > 0;
    if (read) {
        value.assign(bytes / sizeof(WCHAR) + 2, u'\0');  // room for the terminators a value may lack
        read = util->RegQueryValue(key, kPendingListValue, nullptr, reinterpret_cast<LPBYTE>(value.data()), &bytes) ==
               ERROR_SUCCESS;
    }
    util->RegCloseKey(key);
    if (!read) return 0;

    WCHAR systemFolder[MAX_PATH] = {};
    GetSystemDirectoryW(systemFolder, MAX_PATH);
    const size_t units = bytes / sizeof(WCHAR);
    // The scan stops at the first empty entry. Each entry is lowered and searched for the lowered
    // system-folder path of every listed file: with folder C:\Windows\System32 and file x.dll, any
    // entry containing "c:\windows\system32\x.dll" returns 1.
    for (size_t start = 0; start < units && value[start] != 0;) {
        const CString entry = Lowered(CString(value.data() + start));
        start += static_cast<size_t>(entry.GetLength()) + 1;
        for (const CString& file : listed) {
            const CString path = Lowered(CString(WithBackslashUnlessEmpty(systemFolder)) + file);
            if (entry.Find(path) >= 0) return 1;
        }
    }
    return 0;
}

INT CModuleInfo::IsDriverBusy() {
    WCHAR model[1024] = {};
    // With no driver-set object the model stays empty.
    if (CDriverSetInfoEx* driverSet = engine::DriverSetInfo()) driverSet->CopyModelName(model, 0);

    DWORD needed = 0, count = 0;
    // The first call only measures. Any failure other than a short buffer, or a zero size, reports
    // not busy.
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    std::vector<BYTE> block(needed);
    if (needed == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, block.data(), needed, &needed, &count)) return 0;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    for (DWORD i = 0; i < count; ++i) {
        // Only printers with queued jobs are inspected.
        if (printers[i].cJobs == 0) continue;
        HANDLE printer = nullptr;
        if (!OpenPrinterW(printers[i].pPrinterName, &printer, nullptr)) continue;
        DWORD driverBytes = 0;
        // The size is queried and then fetched, as with the printer list, and the handle is closed
        // before the result is used.
        GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &driverBytes);
        std::vector<BYTE> driverBlock(driverBytes);
        const bool got = driverBytes > 0 && GetPrinterDriverW(printer, nullptr, 3, driverBlock.data(), driverBytes, &driverBytes);
        ClosePrinter(printer);
        if (!got) continue;
        const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(driverBlock.data());
        // A printer is busy when its driver is the model being installed, compared case-blind, or
        // its driver file's first four characters match any of kDriverFilePrefixes.
        if (driver->pName != nullptr && _wcsicmp(driver->pName, model) == 0) return 1;
        const CString path(driver->pDriverPath);
        const CString file = path.Mid(path.ReverseFind(u'\\') + 1);
        for (const WCHAR* prefix : kDriverFilePrefixes)
            if (file.GetLength() >= 4 && _wcsnicmp(file, prefix, 4) == 0) return 1;
    }
    return 0;
}

INT CModuleInfo::FindNewPrinter(std::map<std::u16string, std::u16string> before, LPWSTR outName, LPWSTR outDriver, DWORD size) {
    // `before` holds name-to-driver pairs captured earlier. It returns EnumInstalledPrinters'
    // result when that is not 1, and 0 when the count is unchanged; otherwise the first name, in
    // map order, missing from `before` decides.
    if (outName == nullptr || outDriver == nullptr) return 0;
    CPrinterRestoreEx* restore = engine::PrinterRestore();
    if (restore == nullptr) return 0;
    std::map<std::u16string, std::u16string> now;
    const INT listed = restore->EnumInstalledPrinters(now);
    if (listed != 1) return listed;
    // Equal counts are taken as no new printer, even if one printer was removed and another added.
    if (now.size() == before.size()) return 0;
    for (const auto& [name, driver] : now) {
        if (before.count(name) != 0) continue;
        CPrinterUtilEx* util = PrinterUtil();
        // If the new printer's driver lies outside the driver set, or either name doesn't fit size
        // with its terminator, the result is 0 and no later printer is tried.
        if (util == nullptr || util->IsModelOutsideDriverSet(driver.c_str()) == 1) return 0;
        if (!CopyWhole(outName, size, CString(name)) || !CopyWhole(outDriver, size, CString(driver))) return 0;
        return 1;
    }
    return 0;
}
