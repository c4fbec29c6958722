// The maker's network search library and its port-monitor helper library as
// their callers see them. Plain C types: the installer and the stand-ins
// (tools/standins/netsearch/) share this header. Both lie in the driver set's
// folder kSearchFolder under SOURCEDIR and are copied into TEMPPATH before
// they are loaded; texts cross as multibyte text in the ANSI code page.
#pragma once

#include <cstddef>

#include "host/base/types.h"

inline constexpr char16_t kSearchFolder[] = u"NETSRCH";
// The search library: one name on platform 310, another elsewhere.
inline constexpr char16_t kSearchLibrary310[] = u"OrdSearch310.dll";
inline constexpr char16_t kSearchLibrary[] = u"OrdSearch.dll";
// The helper library (file A), its companions B (the port monitor's library)
// and C (the monitor's settings), and the helper's name in the system folder.
inline constexpr char16_t kHelperLibrary[] = u"OrdPortHelper.dll";
inline constexpr char16_t kHelperCompanionB[] = u"OrdLprMon.dll";
inline constexpr char16_t kHelperCompanionC[] = u"OrdLprMon.ini";
inline constexpr char16_t kHelperSystemName[] = u"OrdPortHelperSys.dll";
// The component the helper installs: its port monitor and the registry key
// holding its version ("a.b.c.d" in "Version").
inline constexpr char16_t kHelperMonitorName[] = u"Ordal LPR Port";
inline constexpr char16_t kHelperVersionKey[] = u"SOFTWARE\\Ordal\\LprPort";

// One device of a search, owned by the library; the list stays valid until
// the next search.
struct SearchResultNode {
    SearchResultNode* next;  // 0
    BYTE mac[6];             // 8
    BYTE reserved1[2];
    BYTE ipv4[4];            // 16, first number first
    BYTE reserved2[65];
    char modelName[128];     // 85, empty when the library does not know the model
    char nodeName[275];      // 213
    WORD optionNumber;       // 488
    BYTE reserved3[2];
    INT utf8;                // 492: 1 when the two names are UTF-8
};
static_assert(offsetof(SearchResultNode, mac) == 8 && offsetof(SearchResultNode, ipv4) == 16);
static_assert(offsetof(SearchResultNode, modelName) == 85 && offsetof(SearchResultNode, nodeName) == 213);
static_assert(offsetof(SearchResultNode, optionNumber) == 488 && offsetof(SearchResultNode, utf8) == 492);

// Search library entries, in binding order.
using SearchTerminateFn = void (*)(DWORD context);
using SearchEntry2Fn = INT (*)();
using SearchEntry3Fn = INT (*)();
using SearchBroadcastFn = SearchResultNode* (*)(DWORD context);
using SearchAddressFn = SearchResultNode* (*)(DWORD context, DWORD address, DWORD sameAddress);
using SetDeviceAddressFn = INT (*)(SearchResultNode* node, DWORD address);
using GetSetAddressStatusFn = INT (*)(SearchResultNode* node);
using SetSearchOptionsFn = void (*)(DWORD context, INT option, INT five, const char* text);
using SearchInitializeFn = DWORD (*)();
inline constexpr const char* kSearchExports[] = {"SearchTerminate",  "SearchEntry2",     "SearchEntry3",
                                                 "SearchBroadcast",  "SearchAddress",    "SetDeviceAddress",
                                                 "GetSetAddressStatus", "SetSearchOptions", "SearchInitialize"};
// GetSetAddressStatus: done, and still running (ask again after a second).
constexpr INT kSetAddressDone = 0;
constexpr INT kSetAddressRunning = 5;

// Helper library entries.
using HelperGetPackageVersionFn = void (*)(DWORD* a, DWORD* b, DWORD* c, DWORD* d);
using HelperEntry2Fn = INT (*)();
using HelperGetInstalledVersionFn = INT (*)(DWORD* a, DWORD* b, DWORD* c, DWORD* d);
using HelperCreatePortFn = INT (*)(const char* address, char* portName, INT size, INT* result);
using HelperIsOptionSupportedFn = INT (*)(INT* value);
using HelperGetOptionStateFn = void (*)(INT* state);
using HelperSetOptionFn = void (*)(INT on, INT reserved);
using HelperCreatePortWithNameFn = INT (*)(const char* value, const char* portName);
using HelperApplyOptionOnFn = void (*)();
using HelperApplyOptionOffFn = void (*)();
using HelperInstallFn = INT (*)();
// HelperInstall: installed, and installed with a restart required.
constexpr INT kHelperInstalled = 0;
constexpr INT kHelperInstalledRestart = 3011;
