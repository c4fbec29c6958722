// The spooler's model over the registry: environments, drivers, printers,
// ports, monitors, the default printer and the injected refusals. The
// winspool functions and the `machine` verbs both go through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/types.h"
#include "host/machine/db.h"

namespace host::spooler {

extern const char16_t kPrintKey[];      // SYSTEM\CurrentControlSet\Control\Print
extern const char16_t kLocalPortsKey[];  // SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports
extern const char16_t kTcpMonitor[];     // "Standard TCP/IP Port"
extern const char16_t kLocalMonitor[];   // "Local Port"

// False, with RPC_S_SERVER_UNAVAILABLE as the last error, unless the Spooler
// service runs.
bool SpoolerUp();
// machine.ini [User] Administrator is "yes" (a filtered administrator is not one here).
bool UserIsAdministrator();

// ---- environments ----------------------------------------------------------------

struct Environment {
    std::u16string name;  // as the registry spells it
    std::u16string dir;   // W32X86, x64, IA64, WIN40
};
// The environment a driver call names (null or "" is the machine's own);
// nullopt when the spooler does not know it.
std::optional<Environment> FindEnvironment(const WCHAR* name);
std::vector<Environment> Environments();
Environment NativeEnvironment();
std::u16string DriverDirectory(const Environment& env);  // <system>\spool\drivers\<dir>
std::u16string ColorDirectory();

// ---- drivers -----------------------------------------------------------------------

struct Driver {
    std::u16string name;
    Environment env;
    DWORD version = 3;  // 0 for Windows 4.0 drivers
    // File names as the registry keeps them (bare names in the version folder).
    std::u16string driverPath, dataFile, configFile, helpFile;
    std::vector<std::u16string> dependentFiles, previousNames;
    std::u16string monitor, datatype, manufacturer, oemUrl, hardwareId, provider;
    FILETIME date{};
    ULONGLONG driverVersion = 0;
};
std::vector<Driver> Drivers(const Environment& env);
std::optional<Driver> FindDriver(const Environment& env, std::u16string_view name);
// The full path of one of a driver's files.
std::u16string DriverFilePath(const Driver& d, const std::u16string& file);
// The version the driver calls report (Windows 4.0 drivers report 1024).
DWORD ReportedVersion(const Driver& d);
std::u16string VersionKey(const Driver& d);  // ...\Environments\<env>\Drivers\Version-<n>\<name>
bool WriteDriver(const Driver& d);
bool RemoveDriver(const Driver& d);

// ---- printers ----------------------------------------------------------------------

struct Printer {
    std::u16string name, port, driver, share, comment, location;
    std::u16string printProcessor = u"winprint", datatype = u"RAW", sepFile, parameters;
    DWORD attributes = 0;  // without PRINTER_ATTRIBUTE_DEFAULT, which follows the default printer
    DWORD priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
    DWORD dnsTimeout = 15000, txTimeout = 45000;
    Blob devMode, security;
    std::u16string guid;
    DWORD action = 4;  // DSPRINT_UNPUBLISH
    DWORD jobs = 0;    // queued print jobs (kept in state.db, not in the registry)
};
std::vector<Printer> Printers();
std::optional<Printer> FindPrinter(std::u16string_view name);
// HKLM path of a printer's key ("\" in the name becomes ",").
std::u16string PrinterKey(std::u16string_view name);
// Adds a printer after checking it: 0, 1801 bad name, 1802 exists, 1797
// unknown driver, 1796 unknown port.
DWORD AddPrinter(Printer p, bool makeDefault);
// Writes a changed printer (renamed when `oldName` differs): 0 or an error.
DWORD UpdatePrinter(const std::u16string& oldName, const Printer& p);
DWORD DeletePrinter(std::u16string_view name);
// Sets the number of jobs queued on a printer (0 empties its queue): 0, or
// ERROR_INVALID_PRINTER_NAME for a printer the spooler does not have.
DWORD SetQueuedJobs(std::u16string_view name, DWORD jobs);
DWORD CheckPorts(std::u16string_view portList);
Blob DefaultDevMode(std::u16string_view printerName);
Blob DefaultSecurity();

// The default printer: win.ini [windows] device = "<printer>,winspool,<port>",
// which Windows NT keeps in the user's registry (host/fs/profile.h).
std::u16string DefaultPrinter();
void SetDefault(const Printer& p);
void ClearDefault();

// Printer connections (HKCU\Printers\Connections\,,server,printer).
std::vector<std::u16string> Connections();
bool AddConnection(std::u16string_view name);
bool DeleteConnection(std::u16string_view name);
// A printer shared by a server of the simulated network ("\\server\share").
struct RemotePrinter {
    std::u16string server;  // "\\NAME"
    std::u16string share;
    std::u16string remark;
};
std::optional<RemotePrinter> FindRemotePrinter(std::u16string_view name);
std::vector<RemotePrinter> RemotePrinters(std::u16string_view server);

// ---- ports and monitors -----------------------------------------------------------

struct Port {
    std::u16string name, monitor, description;
    DWORD type = 0;
};
std::vector<Port> Ports();
std::optional<Port> FindPort(std::u16string_view name);
// Creates a port of a monitor (local ports as values of the Ports key).
bool CreatePort(std::u16string_view monitor, std::u16string_view name);
bool RemovePort(const Port& port);
std::u16string TcpPortKey(std::u16string_view port);

struct Monitor {
    std::u16string name, dll;
};
std::vector<Monitor> Monitors();
std::optional<Monitor> FindMonitor(std::u16string_view name);

// ---- injected refusals -------------------------------------------------------------
// Kinds: "open" (a printer, value: the error, default 5), "set" (SetPrinterW of
// a printer at any level but 0, value: the error, default 5), "xcv-addport" (a port
// or "*", value: the status), "addport" (a monitor or "*", value: "port:NAME",
// "cancel" or "error:N"), "http" (a URL prefix or "*", value: "open" or an error).

std::optional<std::string> TakeInjection(const char* kind, std::u16string_view name);
void Inject(const std::string& kind, const std::string& name, const std::string& value, int count, int skip = 0);
void ClearInjections();

}  // namespace host::spooler
