// The machine's identity as Windows reports it, from machine.ini: version,
// processor, product, screen, names and languages.
#pragma once

#include "host/base/types.h"

// The caller must set dwOSVersionInfoSize before calling GetVersionExW. Five DWORDs plus 128
// WCHARs give 276 bytes.
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// Extends OSVERSIONINFOW by three WORDs and two BYTEs (8 bytes), for 284 in all.
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// Values of OSVERSIONINFOEXW.wProductType.
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
// Bits of wSuiteMask.
constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
constexpr WORD VER_SUITE_DATACENTER = 0x0080;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;
constexpr WORD VER_SUITE_TERMINAL = 0x0010;

// wProcessorArchitecture overlays the low word of dwOemId. With 8-byte pointers and DWORD_PTR the
// fields total 48 bytes.
struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
static_assert(sizeof(SYSTEM_INFO) == 48);

// ArchitectureCode maps names to these; PROCESSOR_ARCHITECTURE_UNKNOWN covers every unrecognised
// name.
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
// Values of dwProcessorType. DefaultProcessorType uses the Pentium, IA64 and x86-64 values.
constexpr DWORD PROCESSOR_INTEL_386 = 386;
constexpr DWORD PROCESSOR_INTEL_486 = 486;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_INTEL_IA64 = 2200;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;

// Values GetProductInfo stores; PRODUCT_UNDEFINED is also what an unset ProductInfo key yields.
constexpr DWORD PRODUCT_UNDEFINED = 0;
constexpr DWORD PRODUCT_ULTIMATE = 1;
constexpr DWORD PRODUCT_BUSINESS = 6;
constexpr DWORD PRODUCT_STANDARD_SERVER = 7;
constexpr DWORD PRODUCT_DATACENTER_SERVER_CORE = 12;
constexpr DWORD PRODUCT_STANDARD_SERVER_CORE = 13;
constexpr DWORD PRODUCT_ENTERPRISE_SERVER_CORE = 14;
constexpr DWORD PRODUCT_ENTERPRISE_SERVER_IA64 = 15;

// Indexes that GetSystemMetrics answers; any other index returns 0.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CLEANBOOT = 67;
constexpr int SM_SERVERR2 = 89;

// Members count from 0. GetComputerNameExW accepts the eight named forms and rejects
// ComputerNameMax or anything beyond.
enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS,
    ComputerNameDnsHostname,
    ComputerNameDnsDomain,
    ComputerNameDnsFullyQualified,
    ComputerNamePhysicalNetBIOS,
    ComputerNamePhysicalDnsHostname,
    ComputerNamePhysicalDnsDomain,
    ComputerNamePhysicalDnsFullyQualified,
    ComputerNameMax
};

// The pseudo handle of the calling process, as GetCurrentProcess returns it.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL GetVersionExW(LPOSVERSIONINFOW info);  // also takes an OSVERSIONINFOEXW, by its size field
DWORD GetVersion();
void GetSystemInfo(LPSYSTEM_INFO info);  // as this process sees it (x86 under WOW64)
void GetNativeSystemInfo(LPSYSTEM_INFO info);
BOOL GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, PDWORD productType);
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
// Screen size comes from machine.ini; the icon sizes are fixed.
int GetSystemMetrics(int index);
// Sizes are in characters; on success the returned size excludes the terminator.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
// Unlike the computer-name getters, the size returned on success includes the terminator.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
