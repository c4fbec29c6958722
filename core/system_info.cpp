/*
 * Classifies the running Windows and finds the folders the installer works in. Classify fills the
 * version record once and derives three flag words from it in a fixed order: platform flags, then
 * edition flags built on top of them, then processor flags. The Is* tests only read those words
 * back. The folder getters build paths under Program Files, creating missing levels as they go,
 * and report results in the status forms of core/status.h. InitStandardProperties runs Classify
 * and then publishes version numbers and folders as properties, which GetRestoreFolder later reads
 * back.
 */
#include "core/system_info.h"

#include <algorithm>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "host/base/format.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/shell.h"
#include "host/kernel/module.h"
#include "host/net/netapi.h"

using namespace sysinfo;

// In system_info_registry.cpp (the registry's and the files' headers are kept apart).
bool ReadProgramFilesDirValue(LPWSTR out, DWORD size);

namespace {

// True for any existing entry, file or folder alike.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies a text into a caller's buffer, cut to fit.
void CopyOutText(const std::u16string& text, LPWSTR out, DWORD size) {
    // Copies at most size - 1 characters and ends with a zero: "abcdefg" into a size of 5 gives
    // "abcd".
    if (out == nullptr || size == 0) return;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = 0;
}

// Platform ids of the version record.
constexpr DWORD kPlatformWin32s = 0, kPlatformWin9x = 1, kPlatformNt = 2;

// kernel32.dll, for the entry points looked up at run time.
HMODULE Kernel32() {
    // A module that is already loaded is used as it is; LoadLibraryW is only a fallback.
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    return kernel != nullptr ? kernel : LoadLibraryW(u"kernel32.dll");
}

// Turns a flag test into the 1 or 0 that the Is* tests return.
DWORD Bit(DWORD flags, DWORD bit) { return (flags & bit) ? 1 : 0; }

}  // namespace

CSystemInfo::CSystemInfo() = default;
CSystemInfo::~CSystemInfo() = default;
void CSystemInfo::Reserved() {}

bool CSystemInfo::IsPlainFolderName(const std::u16string& name) { return WhyNotPlainName(name).empty(); }

void CSystemInfo::Classify() {
    osFlags_ = kOsUnknown;
    version_ = {};
    // The extended record is asked for first, since only it carries the suite mask, product type
    // and service pack numbers.
    version_.dwOSVersionInfoSize = sizeof version_;
    extendedVersion_ = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version_)) != FALSE;
    // When the extended call fails, the record is cleared and retried at the plain size;
    // extendedVersion_ then stays false, and the edition code skips the suite mask.
    if (!extendedVersion_) {
        version_ = {};
        version_.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version_));
    }
    // The order matters: the edition flags start from osFlags_, and the processor step overwrites
    // the environment name and VersionNT64 that the platform step set.
    osFlags_ = ComputePlatformFlags();
    editionFlags_ = ComputeEditionFlags();
    processorFlags_ = ComputeProcessorFlags();
}

DWORD CSystemInfo::InitStandardProperties() {
    Classify();
    CPropertyStore* store = AppPropertyStore();
    // Without a store the object has still been classified, so the Is* tests work; only the
    // properties are not written.
    if (store == nullptr) return 0;  // a start-up object on the stack
    WCHAR path[MAX_PATH];
    store->SetProperty(u"VersionNT", host::FormatW(u"%d", versionNt_).c_str());
    store->SetProperty(u"VersionNT64", host::FormatW(u"%d", versionNt64_).c_str());
    store->SetProperty(u"Version9X", host::FormatW(u"%d", version9x_).c_str());
    // Each buffer is emptied before its getter, so a getter that fails leaves an empty property
    // instead of the previous folder.
    path[0] = 0;
    GetProgramFilesDir(path, MAX_PATH);
    store->SetProperty(u"ProgramFilesFolder", WithBackslash(path).c_str());
    path[0] = 0;
    GetWindowsDirectoryW(path, MAX_PATH);
    store->SetProperty(u"WindowsFolder", WithBackslash(path).c_str());
    store->SetProperty(u"StartupFolder", u"");
    path[0] = 0;
    GetMiscFolder(path, MAX_PATH);
    store->SetProperty(u"SOURCEDIR", path);
    path[0] = 0;
    GetInstTempFolder(path, MAX_PATH);
    store->SetProperty(u"INSTTEMPPATH", path);
    path[0] = 0;
    GetPrinterDriverFolder(path, MAX_PATH);
    store->SetProperty(u"INSTALLDIR", path);
    path[0] = 0;
    // TEMPPATH names the same folder as INSTTEMPPATH.
    GetInstTempFolder(path, MAX_PATH);
    store->SetProperty(u"TEMPPATH", path);
    return 0;
}

// ---- classification ------------------------------------------------------------------

DWORD CSystemInfo::ComputePlatformFlags() {
    // Version numbers are major * 100 + minor, so NT 5.1 gives VersionNT 501. Win32s and unknown
    // platforms return without setting any version field.
    const DWORD major = version_.dwMajorVersion, minor = version_.dwMinorVersion;
    switch (version_.dwPlatformId) {
        case kPlatformWin9x:
            versionNt_ = 0;
            versionNt64_ = 0;
            version9x_ = static_cast<INT>(major * 100 + minor);
            environment_ = u"Windows 4.0";
            return ComputeWin9xFlags();
        case kPlatformNt:
            versionNt_ = static_cast<INT>(major * 100 + minor);
            versionNt64_ = 0;
            version9x_ = 0;
            servicePackMajor_ = version_.wServicePackMajor;
            environment_ = u"Windows NT x86";
            return ComputeNtFlags();
        case kPlatformWin32s:
            return kOsOther;
        default:
            return kOsUnknown;
    }
}

DWORD CSystemInfo::ComputeWin9xFlags() {
    const DWORD minor = version_.dwMinorVersion, build = version_.dwBuildNumber;
    // Minor 0 is Windows 95, and a minor above 90 gets only the 9x flag; otherwise the build
    // number picks Me or 98.
    if (minor == 0) return kOs9x | kOsWin95;
    if (minor > 90) return kOs9x;
    // In the Me case Version9X is rewritten with 90 as its minor part, whatever the record's
    // minor.
    if ((build & 0xFFFF) == 3000 && ((build >> 16) & 0xFF) == 90) {
        version9x_ = static_cast<INT>(version_.dwMajorVersion * 100 + 90);
        return kOs9x | kOsWinMe;
    }
    return kOs9x | kOsWin98;
}

DWORD CSystemInfo::ComputeNtFlags() {
    const DWORD major = version_.dwMajorVersion, minor = version_.dwMinorVersion;
    // Majors 3 and 4 map one to one; any major other than 5 counts as Vista or later.
    if (major == 3) return kOsNt | kOsNt3;
    if (major == 4) return kOsNt | kOsNt4;
    if (major != 5) return kOsNt | kOsVista;
    if (minor == 0) return kOsNt | kOsWin2000;
    // 5.0 is 2000; 5.1 and any other 5.x except 5.2 count as XP.
    if (minor != 2) return kOsNt | kOsWinXp;
    // 5.2: Windows XP Professional x64 Edition is a workstation on an AMD64
    // processor that is not Server 2003 R2; every other 5.2 is Server 2003.
    using NativeInfoFn = void (*)(LPSYSTEM_INFO);
    HMODULE kernel = Kernel32();
    // GetNativeSystemInfo is looked up at run time because older kernels lack it; unlike
    // GetSystemInfo, it reports the machine's own processor even to a 32-bit process. Without it,
    // 5.2 counts as Server 2003.
    auto native = kernel ? reinterpret_cast<NativeInfoFn>(GetProcAddress(kernel, "GetNativeSystemInfo")) : nullptr;
    if (native == nullptr) return kOsNt | kOsWin2003;
    SYSTEM_INFO info{};
    native(&info);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 && version_.wProductType == VER_NT_WORKSTATION &&
        GetSystemMetrics(SM_SERVERR2) == 0)
        return kOsNt | kOsWinXp;
    return kOsNt | kOsWin2003;
}

DWORD CSystemInfo::ComputeProcessorFlags() {
    systemInfo_ = {};
    // GetSystemInfo is used here, so the processor is the one this process sees.
    GetSystemInfo(&systemInfo_);
    const INT version = static_cast<INT>(version_.dwMajorVersion * 100 + version_.dwMinorVersion);
    // The three listed 32-bit Intel types keep the environment and VersionNT64 from the platform
    // step. IA64 and AMD64 set VersionNT64 to the version number (5.2 gives 502) along with their
    // own environment, and any other type resets both to the 32-bit NT values.
    switch (systemInfo_.dwProcessorType) {
        case PROCESSOR_INTEL_386:
        case PROCESSOR_INTEL_486:
        case PROCESSOR_INTEL_PENTIUM:
            return 0;
        case PROCESSOR_INTEL_IA64:
            versionNt64_ = version;
            environment_ = u"Windows IA64";
            return kProcIA64;
        case PROCESSOR_AMD_X8664:
            versionNt64_ = version;
            environment_ = u"Windows x64";
            return kProcX64;
        default:
            versionNt64_ = 0;
            environment_ = u"Windows NT x86";
            return 0;
    }
}

DWORD CSystemInfo::ComputeEditionFlags() {
    // Each branch starts from osFlags_, so editionFlags_ also carries the platform bits; Win32s
    // and unknown platforms get only their marker.
    switch (version_.dwPlatformId) {
        case kPlatformWin9x: return ComputeWin9xEditionFlags();
        case kPlatformNt: return ComputeNtEditionFlags();
        case kPlatformWin32s: return kOsOther;
        default: return kOsUnknown;
    }
}

DWORD CSystemInfo::ComputeWin9xEditionFlags() {
    DWORD flags = osFlags_;
    // Only the build's low word is compared when setting the OSR2 and SE bits.
    const DWORD build = version_.dwBuildNumber & 0xFFFF;
    if ((flags & kOsWin95) && build > 1111) flags |= kEdWin95Osr2;
    if ((flags & kOsWin98) && build == 2222) flags |= kEdWin98Se;
    return flags;
}

DWORD CSystemInfo::ComputeNtEditionFlags() {
    DWORD flags = osFlags_;
    if (flags & kOsWinXp) {
        // The Home bit needs the extended record, since only that record has a valid suite mask.
        if (extendedVersion_ && (version_.wSuiteMask & VER_SUITE_PERSONAL)) flags |= kEdHome;
        // Within the XP flag, minor 2 only arises from the x64 check in ComputeNtFlags, so it
        // marks that edition.
        if (version_.dwMinorVersion == 2) flags |= kEdXpX64;
    }
    DWORD type = 0;
    // Server roles come from the local server's type bits; when the query fails, none is set.
    if (GetServerInfo(&type) == 0) {
        if (type & SV_TYPE_SERVER_NT) flags |= kEdServer;
        if (type & SV_TYPE_TERMINALSERVER) flags |= kEdTerminalServer;
        if (type & SV_TYPE_DOMAIN_CTRL) flags |= kEdPrimaryDc;
        if (type & SV_TYPE_DOMAIN_BAKCTRL) flags |= kEdBackupDc;
    }
    // Datacenter and Enterprise are read only for a server whose suite mask is valid.
    if ((flags & kEdServer) && extendedVersion_) {
        if (version_.wSuiteMask & VER_SUITE_DATACENTER) flags |= kEdDatacenter;
        if (version_.wSuiteMask & VER_SUITE_ENTERPRISE) flags |= kEdEnterprise;
    }
    return flags;
}

DWORD CSystemInfo::GetServerInfo(DWORD* serverType) {
    // Zeroed first so that every failing path leaves a type of 0.
    if (serverType != nullptr) *serverType = 0;
    // netapi32 is loaded on each call and freed before every return after a successful load.
    HMODULE netapi = LoadLibraryW(u"netapi32.dll");
    if (netapi == nullptr) return GetLastError();
    using GetInfoFn = NET_API_STATUS (*)(LMSTR, DWORD, LPBYTE*);
    using FreeFn = NET_API_STATUS (*)(LPVOID);
    auto getInfo = reinterpret_cast<GetInfoFn>(GetProcAddress(netapi, "NetServerGetInfo"));
    auto free = reinterpret_cast<FreeFn>(GetProcAddress(netapi, "NetApiBufferFree"));
    if (getInfo == nullptr || free == nullptr) {
        DWORD error = GetLastError();
        FreeLibrary(netapi);
        return error;
    }
    LPBYTE buffer = nullptr;
    // A null server name asks about the local machine; the returned buffer belongs to the network
    // API and goes back through NetApiBufferFree.
    DWORD status = getInfo(nullptr, 101, &buffer);
    if (status == NERR_Success && buffer != nullptr && serverType != nullptr)
        *serverType = reinterpret_cast<SERVER_INFO_101*>(buffer)->sv101_type;
    if (buffer != nullptr) free(buffer);
    FreeLibrary(netapi);
    // NERR_Success is 0, so callers treat 0 as success.
    return status;
}

DWORD CSystemInfo::IsWin9x() { return Bit(osFlags_, kOs9x); }
DWORD CSystemInfo::IsWinNT() { return Bit(osFlags_, kOsNt); }
DWORD CSystemInfo::IsOtherPlatform() { return Bit(osFlags_, kOsOther); }
DWORD CSystemInfo::IsWin95() { return Bit(osFlags_, kOsWin95); }
DWORD CSystemInfo::IsWin98() { return Bit(osFlags_, kOsWin98); }
DWORD CSystemInfo::IsWinMe() { return Bit(osFlags_, kOsWinMe); }
DWORD CSystemInfo::IsNT3() { return Bit(osFlags_, kOsNt3); }
DWORD CSystemInfo::IsNT4() { return Bit(osFlags_, kOsNt4); }
DWORD CSystemInfo::IsWin2000() { return Bit(osFlags_, kOsWin2000); }
DWORD CSystemInfo::IsWinXP() { return Bit(osFlags_, kOsWinXp); }
DWORD CSystemInfo::IsWin2003() { return Bit(osFlags_, kOsWin2003); }
DWORD CSystemInfo::IsVistaOrLater() { return Bit(osFlags_, kOsVista); }
DWORD CSystemInfo::IsServer2008OrLater() {
    // Vista or later with a product type other than workstation, meaning a server or a domain
    // controller.
    return IsVistaOrLater() && version_.wProductType != VER_NT_WORKSTATION ? 1 : 0;
}
DWORD CSystemInfo::IsWin95Osr2() { return Bit(editionFlags_, kEdWin95Osr2); }
DWORD CSystemInfo::IsWin98Se() { return Bit(editionFlags_, kEdWin98Se); }
DWORD CSystemInfo::IsHomeEdition() { return Bit(editionFlags_, kEdHome); }
DWORD CSystemInfo::IsXpX64Edition() { return Bit(editionFlags_, kEdXpX64); }
DWORD CSystemInfo::IsServer() { return Bit(editionFlags_, kEdServer); }
DWORD CSystemInfo::IsEnterpriseEdition() { return Bit(editionFlags_, kEdEnterprise); }
DWORD CSystemInfo::IsDatacenterEdition() { return Bit(editionFlags_, kEdDatacenter); }
DWORD CSystemInfo::IsTerminalServer() { return Bit(editionFlags_, kEdTerminalServer); }
DWORD CSystemInfo::IsPrimaryDomainController() { return Bit(editionFlags_, kEdPrimaryDc); }
DWORD CSystemInfo::IsBackupDomainController() { return Bit(editionFlags_, kEdBackupDc); }
// x86 means no processor bit is set, which also covers processor types the switch does not list.
DWORD CSystemInfo::IsX86() { return processorFlags_ == 0 ? 1 : 0; }
DWORD CSystemInfo::IsIA64() { return Bit(processorFlags_, kProcIA64); }
DWORD CSystemInfo::IsX64() { return Bit(processorFlags_, kProcX64); }
LPCWSTR CSystemInfo::GetSpoolerEnvironment() { return environment_.c_str(); }
DWORD CSystemInfo::GetServicePackMajor() { return servicePackMajor_; }
INT CSystemInfo::GetVersion9X() { return version9x_; }
INT CSystemInfo::GetVersionNt() { return versionNt_; }
INT CSystemInfo::GetVersionNt64() { return versionNt64_; }

DWORD CSystemInfo::IsServerCore() {
    // Only a server of 2008 or later is checked; GetProductInfo is looked up at run time, and if
    // it is absent the result is not core.
    if (!IsServer2008OrLater()) return 0;
    using ProductInfoFn = BOOL (*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    HMODULE kernel = Kernel32();
    auto productInfo = kernel ? reinterpret_cast<ProductInfoFn>(GetProcAddress(kernel, "GetProductInfo")) : nullptr;
    if (productInfo == nullptr) return 0;
    DWORD type = 0;
    productInfo(version_.dwMajorVersion, version_.dwMinorVersion, version_.wServicePackMajor,
                version_.wServicePackMinor, &type);
    switch (type) {
        // Only the product types listed here count as a core installation.
        case 12: case 13: case 14: case 29: case 39: case 40: case 41: return 1;
        default: return 0;
    }
}

// ---- folders -------------------------------------------------------------------------

BOOL CSystemInfo::GetSpecialFolderPath(int folderId, LPWSTR out) {
    // `out` must hold MAX_PATH characters; it is emptied first so a failure returns an empty
    // string.
    if (out == nullptr) return FALSE;
    out[0] = 0;
    LPITEMIDLIST idList = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &idList)) || idList == nullptr) return FALSE;
    BOOL ok = SHGetPathFromIDListW(idList, out);
    LPMALLOC allocator = nullptr;
    // The item list is freed through the shell's allocator whether or not a path was found.
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(idList);
        allocator->Release();
    }
    return ok;
}

BOOL CSystemInfo::GetProgramFilesDir(LPWSTR out, DWORD size) {
    if (out == nullptr || size == 0) return FALSE;
    out[0] = 0;
    // NT 5 and later ask the shell, and the path is cut to `size` on copy.
    if (IsWinNT() && version_.dwMajorVersion >= 5) {
        WCHAR path[MAX_PATH];
        if (!GetSpecialFolderPath(CSIDL_PROGRAM_FILES, path)) return FALSE;
        CopyOutText(path, out, size);
        return TRUE;
    }
    // Older systems keep it in the registry.
    return ReadProgramFilesDirValue(out, size) ? TRUE : FALSE;
}

DWORD CSystemInfo::GetMiscFolder(LPWSTR out, DWORD size) {
    // Fail also stores the error number process-wide.
    if (out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    out[0] = 0;
    const std::u16string folder = AppProgramFolder();
    if (folder.empty()) return Fail(ErrInvalidParameter);
    // A medium on a share keeps the server's name as given: a name lookup must
    // not decide where the driver files come from.
    CopyOutText(WithBackslash(WithBackslash(folder) + u"MISC"), out, size);
    return 0;
}

namespace {

// <Program Files>\Ordal\<leaf>\, each level created when missing; the path
// whether the creation worked or not. Empty when the system names no Program
// Files folder: the folder is then never made at the root of a drive.
std::u16string MakerFolder(CSystemInfo& info, const char16_t* leaf) {
    WCHAR programFiles[MAX_PATH] = {};
    // An empty or failed Program Files lookup gives an empty path, which the callers turn into
    // ErrCreateFolder.
    if (!info.GetProgramFilesDir(programFiles, MAX_PATH) || programFiles[0] == 0) return u"";
    const std::u16string maker = WithBackslash(programFiles) + u"Ordal\\";
    const std::u16string folder = maker + leaf + u"\\";
    // CreateDirectoryW makes one level at a time, so the maker level is made before the leaf;
    // neither result is checked.
    if (!Exists(folder)) {
        if (!Exists(maker)) CreateDirectoryW(maker.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    return folder;
}

}  // namespace

DWORD CSystemInfo::GetInstTempFolder(LPWSTR out, DWORD size) {
    const std::u16string folder = MakerFolder(*this, u"InstTemp");
    CopyOutText(folder, out, size);
    // Returns 0 even when the folder could not be made; only a missing Program Files folder fails,
    // and then `out` holds an empty string.
    return folder.empty() ? Fail(ErrCreateFolder) : 0;
}

DWORD CSystemInfo::GetPrinterDriverFolder(LPWSTR out, DWORD size) {
    const std::u16string folder = MakerFolder(*this, u"PrinterDriver");
    CopyOutText(folder, out, size);
    return folder.empty() ? Fail(ErrCreateFolder) : 0;
}

DWORD CSystemInfo::GetRestoreFolder(DWORD create, DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    out[0] = 0;
    // PRODUCT and ProgramFilesFolder come from the property store, so InitStandardProperties must
    // have run first.
    const std::u16string product = AppProperty(u"PRODUCT");
    // A product name that is not one plain folder name would point outside the
    // restore folder (or at InstRestore itself): refuse it before anything is made.
    if (!IsPlainFolderName(product)) return Fail(ErrInvalidParameter);

    const std::u16string programFiles = AppProperty(u"ProgramFilesFolder");
    if (programFiles.empty()) return Fail(ErrInvalidParameter);  // never the root of the current drive
    std::u16string path = WithBackslash(programFiles) + u"Ordal\\";
    // Each level is made only when `create` is set; without it, a missing level stays missing.
    if (create && !Exists(path)) CreateDirectoryW(path.c_str(), nullptr);
    path = WithBackslash(path) + u"InstRestore";
    if (create && !Exists(path)) CreateDirectoryW(path.c_str(), nullptr);
    path = WithBackslash(path);

    const std::u16string color = path + u"color\\";
    // The colour folder is attempted even without `create`; if InstRestore is missing the attempt
    // fails silently, yet the path is still stored as RESTORE_COLOR_FOLDER.
    if (!Exists(color)) CreateDirectoryW(color.c_str(), nullptr);
    if (CPropertyStore* store = AppPropertyStore()) store->SetProperty(u"RESTORE_COLOR_FOLDER", color.c_str());

    // ProgramFilesFolder C:\Program Files and PRODUCT P give C:\Program Files\…\InstRestore\P,
    // with no trailing backslash.
    path += product;
    if (create && !Exists(path)) CreateDirectoryW(path.c_str(), nullptr);
    CopyOutText(path, out, size);
    // Success depends on the folder existing at the end, not on the results of the create calls.
    return Exists(path) ? 0 : Fail(ErrCreateFolder);
}
