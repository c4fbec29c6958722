// Plug and Play: printers on the USB, parallel and IEEE 1394 buses, the
// driver installation Windows does when such a printer arrives, and the
// functions that drive it: UpdateDriverForPlugAndPlayDevicesW (newdev.dll) and
// CMP_WaitNoPendingInstallEvents (cfgmgr32.dll and setupapi.dll).
//
// Devices live in the registry as Windows keeps them, one key per device
// instance under HKLM\SYSTEM\CurrentControlSet\Enum:
//   USBPRINT\<device>\<instance>   USB printers ("7&2c1f0a3&0&USB001")
//   LPTENUM\<device>\<instance>    parallel printers ("1&5b8e21d&0&LPT1")
//   LPTENUM\<device>\<instance>    IEEE 1394 printers, whose instance names
//                                  contain "QXW1394" ("QXW1394&1e77c0a&0&001"):
//                                  the bridge driver enumerates them beside
//                                  the parallel printers, with ports of their own
// with HardwareID and CompatibleIDs (REG_MULTI_SZ), DeviceDesc, Mfg, Class
// "Printer", ClassGUID, Service, and once a driver is installed Driver
// ("{4D36E979-...}\nnnn", the driver's key under Control\Class) and
// "Device Parameters\PortName". A device's key appears when it first arrives.
//
// Whether a device is connected is kept in state.db (pnp_devices), with an
// optional arrival moment in real wall time, so a printer can be plugged in a
// virtual while later and every process sees it arrive at once. Work that
// Windows does a while after an installation (the driver writing the
// printer's PrinterDriverData "PreConfigStatus") is queued in pnp_work and
// carried out when its moment has come, before anyone reads the registry.
//
// machine.ini [PnP]: PreConfigDelay (virtual seconds after the printer
// appears, default 3; negative: never), PreConfigStatus (the DWORD written,
// default 1), RebootRequired (yes: every installation asks for a restart).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/base/types.h"

constexpr DWORD INSTALLFLAG_FORCE = 0x00000001;
constexpr DWORD INSTALLFLAG_READONLY = 0x00000002;
constexpr DWORD INSTALLFLAG_NONINTERACTIVE = 0x00000004;
constexpr DWORD INSTALLFLAG_BITS = 0x00000007;

constexpr DWORD ERROR_NO_COMPAT_DRIVERS = 0xE0000228;
constexpr DWORD ERROR_IN_WOW64 = 0xE0000235;  // a 32-bit program on 64-bit Windows

using PBOOL = BOOL*;

// newdev.dll
BOOL UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId, LPCWSTR fullInfPath, DWORD installFlags,
                                        PBOOL rebootRequired);
// cfgmgr32.dll and setupapi.dll: WAIT_OBJECT_0 when no installation is
// pending, WAIT_TIMEOUT when one still is after `timeout` virtual milliseconds.
DWORD CMP_WaitNoPendingInstallEvents(DWORD timeout);

namespace host::pnp {

extern const char16_t kEnumKey[];          // SYSTEM\CurrentControlSet\Enum
extern const char16_t kPrinterClassGuid[];  // {4D36E979-E325-11CE-BFC1-08002BE10318}

enum class Bus { Usb, Parallel, Ieee1394 };
// "usb", "lpt" ("parallel", "lptenum"), "1394" ("ieee1394"); nullopt otherwise.
std::optional<Bus> ParseBus(std::string_view name);
const char* BusName(Bus bus);

struct NewDevice {
    Bus bus = Bus::Usb;
    std::u16string hardwareId;                 // "USBPRINT\OrdalLX-1008B2C" or "OrdalLX-1008B2C"
    std::vector<std::u16string> compatibleIds;
    std::u16string description;                // DeviceDesc before a driver is installed
    std::u16string manufacturer;
    std::u16string instance;                   // the instance name, or "" for a fresh one
    bool connected = true;
    std::uint64_t connectAfterMs = 0;          // virtual time until it arrives
};

struct Device {
    std::u16string id;  // the instance id: "USBPRINT\OrdalLX-1008B2C\7&2c1f0a3&0&USB001"
    Bus bus = Bus::Usb;
    std::vector<std::u16string> hardwareIds, compatibleIds;
    std::u16string description, manufacturer;
    bool connected = false;
    std::int64_t arrivalMs = 0;  // real wall time of a scheduled arrival, 0 when none
    bool present = false;        // connected and arrived
};

// Adds a device: its instance id, or "" with `error` set (an unknown or taken
// instance, an empty hardware id).
std::u16string AddDevice(const NewDevice& d, std::string& error);
std::vector<Device> Devices();
// A device by instance id or instance name, without regard to case.
std::optional<Device> FindDevice(std::u16string_view id);
bool Connect(std::u16string_view id);
bool Disconnect(std::u16string_view id);
bool RemoveDevice(std::u16string_view id);
// An installation that stays pending for a virtual while (0 clears it).
void InjectPending(std::uint64_t virtualMs);
// True while installation work is queued.
bool InstallPending();

// Queues the PreConfigStatus write for a printer (the [PnP] knobs).
void SchedulePreConfig(std::u16string_view printer);
// Carries out the queued work whose moment has come.
void RunDueWork();
// The real wall time of the last pending installation work, or 0.
std::int64_t LastPendingDueMs();

}  // namespace host::pnp
