// The maker's discovery libraries as their callers see them. Plain C types:
// the installer and the stand-in libraries (tools/standins/) share this
// header. The libraries lie in the work folder's DDI folder (kDiscoveryFolder):
//
// - DeviceDiscovery.dll: "StartDiscovery"(found, done, user value, 0) returns
//   at once with a handle; the library's own thread later calls found once per
//   device and done once at the end (also after "TerminateDiscovery").
// - HOVA_SDK.dll: "CreatePort" (printerutil/hova_library.h).
// - ZURIZuzidorir.dll: "GetSNMPValues" (printerutil/snmp_library.h).
//
// The settings of the SNMP search are ZURIZuzidorir.xml beside the libraries
// (discovery/discovery_settings.h); the installer never reads it.
#pragma once

#include "host/base/types.h"
#include "host/com/com.h"
#include "printerutil/hova_library.h"

inline constexpr char16_t kDiscoveryFolder[] = u"DDI";
inline constexpr char16_t kDeviceDiscoveryLibrary[] = u"DeviceDiscovery.dll";
inline constexpr char16_t kDiscoverySettingsFile[] = u"ZURIZuzidorir.xml";
inline constexpr char kStartDiscoveryExport[] = "StartDiscovery";
inline constexpr char kTerminateDiscoveryExport[] = "TerminateDiscovery";

// The texts of a found device, each in its own fixed field. A field need not
// hold its terminating zero: readers stop at the field's end.
constexpr int kHovaDeviceTextChars = 32;
constexpr int kHovaAddressChars = 128;
constexpr int kHovaModelChars = 256;
constexpr int kHovaKeyChars = 32;
constexpr int kHovaValueChars = 260;
constexpr int kHovaMaxValues = 8;
constexpr int kHovaMaxAddresses = 8;

// One entry of a device's maps: an OID name and its value, or an address and
// the second text of that address (the interface's MAC address).
struct HovaOidValue {
    WCHAR name[kHovaKeyChars];
    WCHAR value[kHovaValueChars];
};
struct HovaAddressEntry {
    WCHAR address[kHovaAddressChars];
    WCHAR mac[kHovaValueChars];
};

// The found callback's argument. `valueCount` counts the OID values the
// device answered (below 1: nothing usable). `address` is the address the
// device answered from ("0.0.0.0": none). The OID map's keys are
// kOidDeviceName ... kOidSysDescr; the address map holds every address of the
// device, IPv4 dotted or IPv6 with ":". Counts above the arrays are cut.
struct HovaDeviceInfo {
    INT valueCount;
    WCHAR deviceText[kHovaDeviceTextChars];
    WCHAR address[kHovaAddressChars];
    WCHAR modelName[kHovaModelChars];
    INT oidCount;
    HovaOidValue oids[kHovaMaxValues];
    INT addressCount;
    HovaAddressEntry addresses[kHovaMaxAddresses];
};

inline constexpr char16_t kOidDeviceName[] = u"devNameOID";
inline constexpr char16_t kOidMacAddress[] = u"macAddrOID";
inline constexpr char16_t kOidDeviceType[] = u"devTypeOID";
inline constexpr char16_t kOidLocation[] = u"locationOID";
inline constexpr char16_t kOidSysDescr[] = u"sysDescOID";

static_assert(sizeof(HovaDeviceInfo) == 11724);

using HovaFoundCallback = void (*)(const HovaDeviceInfo* device, DWORD user);
using HovaDoneCallback = void (*)(INT result, DWORD user);
using StartDiscoveryFn = HANDLE (*)(HovaFoundCallback found, HovaDoneCallback done, DWORD user, INT reserved);
using TerminateDiscoveryFn = void (*)(HANDLE discovery);
