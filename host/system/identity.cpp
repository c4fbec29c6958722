/*
 * Reports the machine's identity as Windows would: version, processor layout, product type, WOW64
 * status, screen metrics, computer and user names, and language IDs. Each value is read from the
 * current machine's ini settings, with a default when the key is absent. FillSystemInfo serves
 * both the process view and the native view of the processor, and CopyName applies the shared
 * size-and-terminator rules for the name getters. At the end, a macro registers the listed
 * functions as kernel32.dll exports under their own names.
 */
#include "host/system/identity.h"

#include <cstring>
#include <string>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"

namespace {

// Each call fetches the ini of whichever machine is current at that moment, so no value is cached
// across calls.
host::MachineIni& Ini() { return host::Machine::Current().Ini(); }

// The 64-bit integer is truncated to 32 bits, so a negative setting wraps to a large DWORD instead
// of failing.
DWORD IniDword(const char* section, const char* key, long long def = 0) {
    return static_cast<DWORD>(Ini().GetInt(section, key, def));
}

// Matching ignores case, and both "AMD64" and "x64" give AMD64. Any other name, including an empty
// one, gives PROCESSOR_ARCHITECTURE_UNKNOWN.
WORD ArchitectureCode(const std::string& name) {
    if (host::CompareNoCase8(name, "x86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
    if (host::CompareNoCase8(name, "AMD64") == 0 || host::CompareNoCase8(name, "x64") == 0)
        return PROCESSOR_ARCHITECTURE_AMD64;
    if (host::CompareNoCase8(name, "IA64") == 0) return PROCESSOR_ARCHITECTURE_IA64;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

// Intel, unknown and any other architecture all fall through to the Pentium type.
DWORD DefaultProcessorType(WORD arch) {
    switch (arch) {
        case PROCESSOR_ARCHITECTURE_AMD64: return PROCESSOR_AMD_X8664;
        case PROCESSOR_ARCHITECTURE_IA64: return PROCESSOR_INTEL_IA64;
        default: return PROCESSOR_INTEL_PENTIUM;
    }
}

// A single machine-wide switch: IsWow64Process and the non-native SYSTEM_INFO both read it, so
// every process gets the same answer.
bool Wow64() { return Ini().GetBool("Processor", "Wow64"); }

// A null pointer is ignored without setting a last error. The struct is zeroed first, so wReserved
// and any field not set below read as 0.
void FillSystemInfo(LPSYSTEM_INFO info, bool native) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    const std::string nativeName = Ini().Get("Processor", "NativeArchitecture", "AMD64");
    const WORD nativeArch = ArchitectureCode(nativeName);
    // A WOW64 process is a 32-bit x86 process on a 64-bit machine.
    const WORD arch = native ? nativeArch
                      : Wow64() ? PROCESSOR_ARCHITECTURE_INTEL
                                : ArchitectureCode(Ini().Get("Processor", "Architecture", nativeName));
    // At least one processor is reported: a configured 0 becomes 1. A negative value wraps to a
    // huge DWORD (see IniDword) and is kept.
    const DWORD count = std::max<DWORD>(1, IniDword("Processor", "Count", 1));
    info->wProcessorArchitecture = arch;
    // IA64 uses 8 KB pages; every other architecture, including unknown, uses 4 KB.
    info->dwPageSize = arch == PROCESSOR_ARCHITECTURE_IA64 ? 8192 : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(arch == PROCESSOR_ARCHITECTURE_INTEL ? 0x7FFEFFFFull : 0x7FFFFFEFFFFull);
    // One bit per processor: a count of 4 gives 0xF. From 64 upward the mask is all ones, because
    // shifting a 64-bit value by 64 or more is undefined.
    info->dwActiveProcessorMask = (count >= 64) ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << count) - 1);
    info->dwNumberOfProcessors = count;
    // The configured ProcessorType applies only when the reported architecture is the native one.
    // A WOW64 view of an AMD64 machine therefore gets the default for x86, 586, whatever the
    // setting says.
    info->dwProcessorType = arch == nativeArch ? IniDword("Processor", "ProcessorType", DefaultProcessorType(arch))
                                               : DefaultProcessorType(arch);
    info->dwAllocationGranularity = 65536;
    // The processor level and revision are fixed values and are not read from the ini.
    info->wProcessorLevel = arch == PROCESSOR_ARCHITECTURE_IA64 ? 31 : 6;
    info->wProcessorRevision = 0x1706;
}

// Copies a name for the Get*Name functions: `size` in characters, with the terminator.
BOOL CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD size, DWORD tooSmall, bool sizeWithTerminator) {
    // A null size pointer is rejected before anything else, so the required length is never
    // reported in that case.
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // needed counts the terminator: the default "ORDAL-PC" has 8 characters, so needed is 9.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    // A null buffer counts as too small. *size gets the full need with the terminator (9), and the
    // caller-chosen error code is set.
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(tooSmall);
        return FALSE;
    }
    std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
    buffer[name.size()] = 0;
    *size = sizeWithTerminator ? needed : needed - 1;
    return TRUE;
}

// Only GetComputerNameW reports a short buffer with this code. GetComputerNameExW uses
// ERROR_MORE_DATA and GetUserNameW uses ERROR_INSUFFICIENT_BUFFER.
constexpr DWORD kBufferOverflow = 111;  // ERROR_BUFFER_OVERFLOW

}  // namespace

// The caller's size field selects the layout. Only the two exact struct sizes are accepted; any
// other size, or a null pointer, fails with ERROR_INVALID_PARAMETER and writes nothing.
BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    info->dwMajorVersion = IniDword("Windows", "MajorVersion", 6);
    info->dwMinorVersion = IniDword("Windows", "MinorVersion", 1);
    info->dwBuildNumber = IniDword("Windows", "BuildNumber", 7601);
    info->dwPlatformId = IniDword("Windows", "PlatformId", VER_PLATFORM_WIN32_NT);
    // The text is cut to 127 characters, so the 128-character array always keeps a zero terminator
    // after the memset.
    std::u16string csd = host::U16(Ini().Get("Windows", "CSDVersion")).substr(0, 127);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::memcpy(info->szCSDVersion, csd.data(), csd.size() * sizeof(WCHAR));
    // The extended fields are written only when the caller declared the larger struct, so a plain
    // OSVERSIONINFOW is never written past its 276 bytes.
    if (size == sizeof(OSVERSIONINFOEXW)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
        ex->wServicePackMajor = static_cast<WORD>(IniDword("Windows", "ServicePackMajor"));
        ex->wServicePackMinor = static_cast<WORD>(IniDword("Windows", "ServicePackMinor"));
        ex->wSuiteMask = static_cast<WORD>(IniDword("Windows", "SuiteMask"));
        // Only the low byte of the setting survives, because the field is a BYTE.
        ex->wProductType = static_cast<BYTE>(IniDword("Windows", "ProductType", VER_NT_WORKSTATION));
        ex->wReserved = 0;
    }
    return TRUE;
}

// With the defaults 6.1.7601, the result is 0x06 | 0x01 << 8 | 0x1DB1 << 16 = 0x1DB10106. The
// build is masked to 15 bits so that bit 31 stays clear.
DWORD GetVersion() {
    // Major in the low byte, minor in the next, the build in the high word (bit 31 clear on NT).
    return (IniDword("Windows", "MajorVersion", 6) & 0xFF) | ((IniDword("Windows", "MinorVersion", 1) & 0xFF) << 8) |
           ((IniDword("Windows", "BuildNumber", 7601) & 0x7FFF) << 16);
}

// The process view: it reports x86 under WOW64, otherwise the configured Architecture, which
// defaults to the native one.
void GetSystemInfo(LPSYSTEM_INFO info) { FillSystemInfo(info, false); }
void GetNativeSystemInfo(LPSYSTEM_INFO info) { FillSystemInfo(info, true); }

// All four version arguments are ignored; the answer depends only on the configured MajorVersion
// and ProductInfo.
BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, PDWORD productType) {
    if (!productType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This failure returns FALSE without setting a last error, and it still writes
    // PRODUCT_UNDEFINED.
    if (IniDword("Windows", "MajorVersion", 6) < 6) {  // no product types before Vista
        *productType = PRODUCT_UNDEFINED;
        return FALSE;
    }
    *productType = IniDword("Windows", "ProductInfo");
    return TRUE;
}

// The pseudo handle is accepted without a table lookup. Any other handle must resolve to a process
// object. The validity of the handle is checked before the output pointer.
BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    if (process != CurrentProcessPseudoHandle()) {
        auto object = host::LookupHandle(process);
        if (!object || object->Kind() != host::ObjectKind::Process) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    if (!wow64) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *wow64 = Wow64() ? TRUE : FALSE;
    return TRUE;
}

// Only the screen size and the ServerR2 build are configurable; icon sizes are fixed, and any
// other index returns 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: return static_cast<int>(Ini().GetInt("Screen", "Width", 1280));
        case SM_CYSCREEN: return static_cast<int>(Ini().GetInt("Screen", "Height", 1024));
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_SERVERR2:  // the build number on Windows Server 2003 R2, else 0
            return Ini().GetBool("Windows", "ServerR2") ? static_cast<int>(IniDword("Windows", "BuildNumber")) : 0;
        default: return 0;
    }
}

// On success the size excludes the terminator, as CopyName's final argument selects.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    return CopyName(host::U16(Ini().Get("User", "ComputerName", "ORDAL-PC")), buffer, size, kBufferOverflow, false);
}

// The computer name is read before the format is checked, so an invalid format still does that
// lookup before it fails.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
    const std::u16string computer = host::U16(Ini().Get("User", "ComputerName", "ORDAL-PC"));
    std::u16string name;
    switch (format) {
        case ComputerNameNetBIOS:
        case ComputerNamePhysicalNetBIOS: name = computer; break;
        case ComputerNameDnsHostname:
        case ComputerNamePhysicalDnsHostname:
        case ComputerNameDnsFullyQualified:
        // With no DNS domain, every DNS form is just the lowercased computer name.
        case ComputerNamePhysicalDnsFullyQualified: name = host::ToLower(computer); break;  // no DNS domain
        case ComputerNameDnsDomain:
        // The domain forms yield an empty string, so a sizing call reports 1 (the terminator
        // alone).
        case ComputerNamePhysicalDnsDomain: break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    return CopyName(name, buffer, size, ERROR_MORE_DATA, false);
}

// Unlike the computer-name getters, the size returned on success counts the terminator: for
// "Administrator" it is 14.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    return CopyName(host::U16(Ini().Get("User", "Name", "Administrator")), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

// All four language getters return this same configured value, truncated to 16 bits.
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(Ini().GetInt("User", "Language", 0x0409)); }
LANGID GetSystemDefaultLangID() { return GetUserDefaultLangID(); }
// Widening the LANGID into an LCID leaves the sort bits zero.
LCID GetUserDefaultLCID() { return GetUserDefaultLangID(); }
LCID GetSystemDefaultLCID() { return GetUserDefaultLangID(); }

namespace {
#define KERNEL32(fn) host::SystemExport g_##fn("kernel32.dll", #fn, host::AsProc(&::fn))
KERNEL32(GetNativeSystemInfo);
KERNEL32(GetProductInfo);
KERNEL32(IsWow64Process);
KERNEL32(GetVersionExW);
KERNEL32(GetVersion);
KERNEL32(GetSystemInfo);
KERNEL32(GetComputerNameW);
KERNEL32(GetComputerNameExW);
#undef KERNEL32
}  // namespace
