#include "core/system_info.h"

#include "core/installer_app.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/win.h"

namespace {

constexpr DWORD kOs9x = 0x1, kOsNt = 0x2, kOsOther = 0x4, kOsNt4 = 0x80, kOs2000 = 0x100, kOsXp = 0x200,
                kOs2003 = 0x400, kOsVista = 0x800, kOsUnknown = 0x80000000u;
constexpr DWORD kProcIA64 = 0x10000000, kProcX64 = 0x20000000;

std::u16string WithBackslash(std::u16string path) {
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD CopyOutText(const std::u16string& text, LPWSTR out, DWORD size) {
    if (out == nullptr || size == 0) return Fail(ErrInvalidParameter);
    size_t n = text.size() < size ? text.size() : size - 1;
    std::copy(text.begin(), text.begin() + n, out);
    out[n] = 0;
    return 0;
}

CPropertyStore* Store() {
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    return holder ? holder->GetPropertyStore() : nullptr;
}

std::u16string Property(const WCHAR* name) {
    WCHAR value[kPropertyBufferSize] = {};
    if (CPropertyStore* store = Store()) store->GetProperty(name, value);
    return value;
}

}  // namespace

CSystemInfo::CSystemInfo() = default;
CSystemInfo::~CSystemInfo() = default;
void CSystemInfo::Reserved() {}

DWORD CSystemInfo::InitStandardProperties() {
    osFlags_ = kOsUnknown;
    OSVERSIONINFOEXW os{};
    os.dwOSVersionInfoSize = sizeof os;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&os))) {
        os.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&os));
    }
    major_ = os.dwMajorVersion;
    minor_ = os.dwMinorVersion;
    build_ = os.dwBuildNumber;
    platform_ = os.dwPlatformId;
    productType_ = os.wProductType;
    spMinor_ = os.wServicePackMinor;

    // Platform and version.
    versionNt_ = versionNt64_ = version9x_ = 0;
    if (platform_ == 1) {
        version9x_ = static_cast<INT>(major_ * 100 + minor_);
        environment_ = u"Windows 4.0";
        osFlags_ = kOs9x;
    } else if (platform_ == 2) {
        versionNt_ = static_cast<INT>(major_ * 100 + minor_);
        servicePackMajor_ = os.wServicePackMajor;
        environment_ = u"Windows NT x86";
        osFlags_ = kOsNt;
        if (major_ == 3) osFlags_ |= 0x40;
        else if (major_ == 4) osFlags_ |= kOsNt4;
        else if (major_ == 5 && minor_ == 0) osFlags_ |= kOs2000;
        else if (major_ == 5 && minor_ == 2) osFlags_ |= kOs2003;
        else if (major_ == 5) osFlags_ |= kOsXp;
        else osFlags_ |= kOsVista;
    } else if (platform_ == 0) {
        osFlags_ = kOsOther;
    }
    editionFlags_ = osFlags_;

    // Processor.
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    processorFlags_ = 0;
    switch (si.dwProcessorType) {
        case 386: case 486: case 586: break;
        case 2200:
            processorFlags_ = kProcIA64;
            versionNt64_ = static_cast<INT>(major_ * 100 + minor_);
            environment_ = u"Windows IA64";
            break;
        case 8664:
            processorFlags_ = kProcX64;
            versionNt64_ = static_cast<INT>(major_ * 100 + minor_);
            environment_ = u"Windows x64";
            break;
        default:
            versionNt64_ = 0;
            environment_ = u"Windows NT x86";
            break;
    }

    CPropertyStore* store = Store();
    if (store == nullptr) return 0;
    WCHAR path[MAX_PATH];
    store->SetProperty(u"VersionNT", host::FormatW(u"%d", versionNt_).c_str());
    store->SetProperty(u"VersionNT64", host::FormatW(u"%d", versionNt64_).c_str());
    store->SetProperty(u"Version9X", host::FormatW(u"%d", version9x_).c_str());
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
    GetInstTempFolder(path, MAX_PATH);
    store->SetProperty(u"TEMPPATH", path);
    return 0;
}

DWORD CSystemInfo::IsWin9x() { return (osFlags_ & kOs9x) ? 1 : 0; }
DWORD CSystemInfo::IsWinNT() { return (osFlags_ & kOsNt) ? 1 : 0; }
DWORD CSystemInfo::IsNT4() { return (osFlags_ & kOsNt4) ? 1 : 0; }
DWORD CSystemInfo::IsWin2000() { return (osFlags_ & kOs2000) ? 1 : 0; }
DWORD CSystemInfo::IsWinXP() { return (osFlags_ & kOsXp) ? 1 : 0; }
DWORD CSystemInfo::IsWin2003() { return (osFlags_ & kOs2003) ? 1 : 0; }
DWORD CSystemInfo::IsVistaOrLater() { return (osFlags_ & kOsVista) ? 1 : 0; }
DWORD CSystemInfo::IsServer2008OrLater() { return IsVistaOrLater() && productType_ != VER_NT_WORKSTATION ? 1 : 0; }
DWORD CSystemInfo::IsX86() { return processorFlags_ == 0 ? 1 : 0; }
DWORD CSystemInfo::IsIA64() { return (processorFlags_ & kProcIA64) ? 1 : 0; }
DWORD CSystemInfo::IsX64() { return (processorFlags_ & kProcX64) ? 1 : 0; }
LPCWSTR CSystemInfo::GetSpoolerEnvironment() { return environment_.c_str(); }
DWORD CSystemInfo::GetServicePackMajor() { return servicePackMajor_; }
INT CSystemInfo::GetVersion9X() { return version9x_; }
INT CSystemInfo::GetVersionNt() { return versionNt_; }
INT CSystemInfo::GetVersionNt64() { return versionNt64_; }

DWORD CSystemInfo::IsServerCore() {
    if (!IsServer2008OrLater()) return 0;
    using GetProductInfoFn = BOOL (*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    if (kernel == nullptr) kernel = LoadLibraryW(u"kernel32.dll");
    auto getProductInfo = kernel ? reinterpret_cast<GetProductInfoFn>(GetProcAddress(kernel, "GetProductInfo")) : nullptr;
    if (getProductInfo == nullptr) return 0;
    DWORD type = 0;
    getProductInfo(major_, minor_, servicePackMajor_, spMinor_, &type);
    switch (type) {
        case 12: case 13: case 14: case 29: case 39: case 40: case 41: return 1;
        default: return 0;
    }
}

BOOL CSystemInfo::GetSpecialFolderPath(int folderId, LPWSTR out) {
    if (out == nullptr) return FALSE;
    out[0] = 0;
    LPITEMIDLIST idList = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &idList)) || idList == nullptr) return FALSE;
    BOOL ok = SHGetPathFromIDListW(idList, out);
    LPMALLOC malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc != nullptr) {
        malloc->Free(idList);
        malloc->Release();
    }
    return ok;
}

BOOL CSystemInfo::GetProgramFilesDir(LPWSTR out, DWORD size) {
    WCHAR path[MAX_PATH];
    if (!GetSpecialFolderPath(CSIDL_PROGRAM_FILES, path)) return FALSE;
    return CopyOutText(path, out, size) == 0;
}

DWORD CSystemInfo::GetMiscFolder(LPWSTR out, DWORD size) {
    if (out == nullptr) return Fail(ErrInvalidParameter);
    CInstallerApp* app = GetInstallerApp();
    WCHAR misc[MAX_PATH] = {};
    if (app == nullptr) return Fail(ErrInvalidParameter);
    DWORD status = app->GetModuleDirFile(u"MISC", misc, MAX_PATH);
    if (IsFailure(status)) return status;
    return CopyOutText(WithBackslash(misc), out, size);
}

DWORD CSystemInfo::MakerFolder(const WCHAR* leaf, LPWSTR out, DWORD size) {
    WCHAR pf[MAX_PATH] = {};
    GetProgramFilesDir(pf, MAX_PATH);
    std::u16string maker = WithBackslash(pf) + u"Ordal\\";
    std::u16string folder = maker + leaf + u"\\";
    if (!Exists(folder)) {
        if (!Exists(maker)) CreateDirectoryW(maker.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    CopyOutText(folder, out, size);
    return 0;
}

DWORD CSystemInfo::GetInstTempFolder(LPWSTR out, DWORD size) { return MakerFolder(u"InstTemp", out, size); }
DWORD CSystemInfo::GetPrinterDriverFolder(LPWSTR out, DWORD size) { return MakerFolder(u"PrinterDriver", out, size); }

DWORD CSystemInfo::GetRestoreFolder(DWORD create, DWORD size, LPWSTR out) {
    if (out == nullptr) return Fail(ErrInvalidParameter);
    out[0] = 0;
    std::u16string path = WithBackslash(Property(u"ProgramFilesFolder")) + u"Ordal\\";
    if (!Exists(path) && create) CreateDirectoryW(path.c_str(), nullptr);
    path += u"InstRestore";
    if (!Exists(path) && create) CreateDirectoryW(path.c_str(), nullptr);
    path += u"\\";
    std::u16string color = path + u"color\\";
    if (!Exists(color)) CreateDirectoryW(color.c_str(), nullptr);
    if (CPropertyStore* store = Store()) store->SetProperty(u"RESTORE_COLOR_FOLDER", color.c_str());
    path += Property(u"PRODUCT");
    if (!Exists(path) && create) CreateDirectoryW(path.c_str(), nullptr);
    CopyOutText(path, out, size);
    return Exists(path) ? 0 : Fail(ErrCreateFolder);
}
