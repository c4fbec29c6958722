// The TCP/IP port utility: creates Standard TCP/IP ports (raw printing to port
// 9100 with SNMP status on) through the Standard TCP/IP port monitor's
// transceive call, checks the text that becomes a port's host address or name,
// and reads two small settings. A class without data: callers build it on their
// stack and call its plain operations.
//
// The port-creating operations answer Windows error numbers, not statuses:
// 0, ERROR_INSUFFICIENT_BUFFER (122), ERROR_BAD_ARGUMENTS (160) or
// ERROR_CANCELLED (1223). Their callers map them to their own error number.
#pragma once

#include <string>
#include <vector>

#include "host/base/cstring.h"
#include "host/base/types.h"

namespace portutil {

// The literals of port creation, the same for every caller (the silent
// settings, the network search and discovery, the firewall steps).
//
// winspool.drv's transceive export, the monitor's transceive name for
// OpenPrinterW and the command that adds a port.
inline constexpr const char* kXcvDataExport = "XcvDataW";
inline constexpr const WCHAR* kTcpMonitorXcvName = u",XcvMonitor Standard TCP/IP Port";
inline constexpr const WCHAR* kAddPortCommand = u"AddPort";
// The name CreatePortForAddress gives the port of an address.
inline constexpr const WCHAR* kAddressPortNameFormat = u"IP_%s";
// The SNMP community written into new ports.
inline constexpr const WCHAR* kSnmpCommunity = u"public";
// Characters a port name must not hold (control characters neither): the
// spooler separates the ports of a printer with commas, and a backslash would
// make the name a path.
inline constexpr const WCHAR* kRefusedPortNameChars = u",\\";
// Characters a host name must not hold, on Windows Vista and later and before.
inline constexpr const WCHAR* kRefusedHostCharsVista = u" !\"#$&()=^~\\|@;+*,<>?";
inline constexpr const WCHAR* kRefusedHostCharsEarlier = u" !\"#$%&()=^~\\|@[;+:*],<>/?";
// GetIniText: the section of the silent settings file that maps a port name to
// the address of the printer behind it, and the characters cut from the start
// of a value.
inline constexpr const WCHAR* kPortAddressSection = u"Port Address";
inline constexpr const WCHAR* kIniTextTrimSet = u" \t";
// IsInstallerInfoEnabled: the InsDrv.ini [Installer Info] key that says whether
// the installer creates Standard TCP/IP ports itself ("No": the maker's
// port-monitor helper library does).
inline constexpr const WCHAR* kInstallerInfoSwitchKey = u"StandardTcpIpPort";

// One setting in which an existing Standard TCP/IP port differs from the port
// CreatePortWithName would make: its name ("address", "protocol", "port
// number", "SNMP status", "SNMP community", "SNMP device index"), the port's
// value and the new port's. A community is the printer's SNMP password: its
// difference carries neither value (both empty).
struct PortSettingDifference {
    std::u16string setting, current, wanted;
};

// Field limits of the port record, without the terminating NUL.
inline constexpr int kMaxPortNameChars = 63;
inline constexpr int kMaxHostAddressChars = 48;
inline constexpr int kMaxQueueChars = 32;
// Why an LPR queue name longer than the record's field is refused: cut, it
// would name another queue.
inline constexpr const WCHAR* kQueueTooLong =
    u"the LPR queue name is longer than the 32 characters a Standard TCP/IP port keeps";

}  // namespace portutil

class CPortUtil {
public:
    CPortUtil() {}
    ~CPortUtil() {}

    // True when the spooler's port list holds the name (without regard to case).
    BOOL PortExists(LPCWSTR portName);
    // Adds a Standard TCP/IP port through the monitor; true when the port exists
    // afterwards (at once, without asking the monitor, when it existed before).
    BOOL AddTcpIpPort(LPCWSTR portName, LPCWSTR ipAddress, LPCWSTR hostAddress, DWORD protocol, DWORD portNumber,
                      DWORD doubleSpool, LPCWSTR queue, DWORD snmpEnabled, LPCWSTR snmpCommunity, DWORD snmpIndex);
    // True for a dotted IPv4 address other than 0.0.0.0 and 255.255.255.255; the
    // numbers are decimal whatever their leading zeros. `value` gets the address
    // in network order; `isHostName` (when given) is always set to false: no
    // host-name form is accepted.
    BOOL ValidateIpAddress(CString address, DWORD* value, BOOL* isHostName = nullptr);
    // A valid address in its plain dotted form, every number without leading
    // zeros (192.168.010.0200 is 192.168.10.200); "" when it is no address.
    CString PlainIpAddress(LPCWSTR address);
    // True when the text holds none of the characters of the set.
    BOOL HasNoInvalidChars(LPCWSTR text, LPCWSTR set);
    // A port "IP_<address>" for an address, made for its plain form: 0, 122
    // (the name does not fit `size` characters with its NUL), 160 (not an
    // address) or 1223.
    DWORD CreatePortForAddress(LPCWSTR address, LPWSTR buffer, DWORD size);
    // A port of the given name for a host address or name: 0, 160 or 1223;
    // `why` (when given) gets the reason of a refusal. A text of digits and
    // dots only is an address and is never taken for a host name; the port
    // gets an address in its plain form.
    DWORD CreatePortWithName(LPCWSTR hostAddress, LPCWSTR portName, std::u16string* why = nullptr);
    // What CreatePortWithName refuses before it asks the monitor, with nothing
    // made: 0, or 160 with `why` (when given) the reason.
    DWORD CheckPortWithName(LPCWSTR hostAddress, LPCWSTR portName, std::u16string* why = nullptr);
    // The settings of the existing Standard TCP/IP port that differ from those
    // CreatePortWithName gives a new port for the host address, address first;
    // none when it has them all. A setting the port does not record is not
    // compared; a port of another monitor differs in its address only.
    std::vector<portutil::PortSettingDifference> DifferencesFromNewPort(LPCWSTR portName, LPCWSTR hostAddress);
    // The key's value in the port-address section of an INI file, leading
    // blanks and tabs removed; true when that is not empty.
    BOOL GetIniText(LPCWSTR iniPath, LPCWSTR key, CString& out);
    // False on a system outside the NT family and when InsDrv.ini in the work
    // folder switches the installer's own port creation off.
    BOOL IsInstallerInfoEnabled();
};

// Converts a NUL-terminated wide text with the code page into at most
// `outBytes` bytes; the output, or null when an argument is null or the
// conversion fails.
LPSTR WideToMultiByte(LPSTR out, LPCWSTR text, INT outBytes, UINT codePage);
