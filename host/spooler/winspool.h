// The print spooler (winspool.drv, and GetColorDirectoryW of mscms.dll).
// Its whole state lives in the registry in Windows' own layout, under
// HKLM\SYSTEM\CurrentControlSet\Control\Print (Printers, Monitors and
// Environments\<env>\Drivers\Version-<n>) and the local ports under
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports, so what a program
// reads from the registry agrees with what these functions report. Driver
// files live in <system>\spool\drivers\<W32X86|x64|IA64|WIN40>\<version>.
// While the Spooler service is not running, every call fails with
// RPC_S_SERVER_UNAVAILABLE.
//
// Enumerations and queries follow the two-call pattern: without a (big
// enough) buffer they fail with ERROR_INSUFFICIENT_BUFFER and the size needed;
// with it they fill the records at the start of the block and the texts they
// point to at its end. With nothing to list, the sizing call succeeds.
#pragma once

#include "host/base/types.h"

// ---- constants ---------------------------------------------------------------

constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
// Selection flags for EnumPrintersW. They can be OR-ed; ICON1 to ICON8 lie inside ICONMASK.
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
// Shares bit 0x4 with PRINTER_ENUM_CONNECTIONS, so a flags test cannot tell the two apart.
constexpr DWORD PRINTER_ENUM_FAVORITE = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
constexpr DWORD PRINTER_ENUM_REMOTE = 0x00000010;
constexpr DWORD PRINTER_ENUM_SHARED = 0x00000020;
constexpr DWORD PRINTER_ENUM_NETWORK = 0x00000040;
constexpr DWORD PRINTER_ENUM_EXPAND = 0x00004000;
constexpr DWORD PRINTER_ENUM_CONTAINER = 0x00008000;
constexpr DWORD PRINTER_ENUM_ICONMASK = 0x00FF0000;
constexpr DWORD PRINTER_ENUM_ICON1 = 0x00010000;
constexpr DWORD PRINTER_ENUM_ICON2 = 0x00020000;
constexpr DWORD PRINTER_ENUM_ICON3 = 0x00040000;
constexpr DWORD PRINTER_ENUM_ICON4 = 0x00080000;
constexpr DWORD PRINTER_ENUM_ICON5 = 0x00100000;
constexpr DWORD PRINTER_ENUM_ICON6 = 0x00200000;
constexpr DWORD PRINTER_ENUM_ICON7 = 0x00400000;
constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;

// Bits of PRINTER_INFO_2W, 4W and 5W Attributes. Each constant is a single distinct bit, so they
// combine by OR.
constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_DEVQ = 0x00000080;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
constexpr DWORD PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST = 0x00000200;
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
constexpr DWORD PRINTER_ATTRIBUTE_PUBLISHED = 0x00002000;

// Rights requested through PRINTER_DEFAULTSW.DesiredAccess in OpenPrinterW.
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
// Its low bits are PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE (0xC).
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr DWORD SERVER_ACCESS_ENUMERATE = 0x00000002;
// Its low bits are SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE (0x3).
constexpr DWORD SERVER_ALL_ACCESS = 0x000F0003;

// Bits of PORT_INFO_2W.fPortType.
constexpr DWORD PORT_TYPE_WRITE = 0x0001;
constexpr DWORD PORT_TYPE_READ = 0x0002;
constexpr DWORD PORT_TYPE_REDIRECTED = 0x0004;
constexpr DWORD PORT_TYPE_NET_ATTACHED = 0x0008;

// Bits of AddPrinterDriverExW's fileCopyFlags.
constexpr DWORD APD_STRICT_UPGRADE = 0x00000001;
constexpr DWORD APD_STRICT_DOWNGRADE = 0x00000002;
constexpr DWORD APD_COPY_ALL_FILES = 0x00000004;
constexpr DWORD APD_COPY_NEW_FILES = 0x00000008;
constexpr DWORD APD_COPY_FROM_DIRECTORY = 0x00000010;
constexpr DWORD APD_DONT_COPY_FILES_TO_CLUSTER = 0x00001000;
constexpr DWORD APD_COPY_TO_ALL_SPOOLERS = 0x00002000;
constexpr DWORD APD_INSTALL_WARNED_DRIVER = 0x00008000;
constexpr DWORD APD_RETURN_BLOCKING_STATUS_CODE = 0x00010000;

// Bits of DeletePrinterDriverExW's deleteFlag. DPD_DELETE_SPECIFIC_VERSION makes versionFlag
// count.
constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x00000001;
constexpr DWORD DPD_DELETE_SPECIFIC_VERSION = 0x00000002;
constexpr DWORD DPD_DELETE_ALL_FILES = 0x00000004;

// Actions for PRINTER_INFO_7W.dwAction. DSPRINT_PENDING takes the top bit, apart from the action
// bits.
constexpr DWORD DSPRINT_PUBLISH = 0x00000001;
constexpr DWORD DSPRINT_UPDATE = 0x00000002;
constexpr DWORD DSPRINT_UNPUBLISH = 0x00000004;
constexpr DWORD DSPRINT_REPUBLISH = 0x00000008;
constexpr DWORD DSPRINT_PENDING = 0x80000000;

// PORT_DATA_1 protocols and the transceive commands' versions.
constexpr DWORD PROTOCOL_RAWTCP_TYPE = 1;
// Values of PORT_DATA_1.dwProtocol.
constexpr DWORD PROTOCOL_LPR_TYPE = 2;

// DEVMODE fields used by the system.
constexpr DWORD DM_ORIENTATION = 0x00000001;
// The DM_ values up to DM_ICMINTENT are dmFields bits; each one marks its DEVMODEW member as
// valid.
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_ICMMETHOD = 0x00800000;
constexpr DWORD DM_ICMINTENT = 0x01000000;
// The value written to dmSpecVersion. The constant is a DWORD but the field is a WORD.
constexpr DWORD DM_SPECVERSION = 0x0401;
// Values of DEVMODEW.dmICMMethod.
constexpr DWORD DMICMMETHOD_NONE = 1;
constexpr DWORD DMICMMETHOD_SYSTEM = 2;
// Values of dmColor and dmOrientation, and a dmPaperSize value.
constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;
constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMPAPER_A4 = 9;

// ---- structures --------------------------------------------------------------

constexpr int CCHDEVICENAME = 32;
// Both counts are in WCHARs and include the terminator: 32 characters, or 64 bytes each.
constexpr int CCHFORMNAME = 32;

struct POINTL {
    LONG x;
    LONG y;
};

// After the 64-byte device name come the four WORDs, so dmSpecVersion sits at 64 and
// dmDriverVersion at 66.
struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    // Printer and display overlays share 16 bytes: eight SHORTs against an 8-byte POINTL plus two
    // DWORDs. The printer members are therefore reached as printer.dmOrientation and so on.
    union {
        struct {
            SHORT dmOrientation;
            SHORT dmPaperSize;
            SHORT dmPaperLength;
            SHORT dmPaperWidth;
            SHORT dmScale;
            SHORT dmCopies;
            SHORT dmDefaultSource;
            SHORT dmPrintQuality;
        } printer;
        struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        } display;
    };
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    // dmDisplayFlags and dmNup are the same four bytes.
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
using LPDEVMODEW = DEVMODEW*;
using PDEVMODEW = DEVMODEW*;
using PSECURITY_DESCRIPTOR = void*;

// Passed to OpenPrinterW. Its pointers belong to the caller.
struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    ACCESS_MASK DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

// The records are filled by the two-call pattern: every LPWSTR points into the caller's own
// buffer, at its end.
struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};

// Thirteen 8-byte pointers (104 bytes) plus eight DWORDs (32 bytes) make the 136 checked below.
// pDevMode also points into the same buffer.
struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    // Bits from the PRINTER_ATTRIBUTE_ constants.
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

struct PRINTER_INFO_3 {
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
};

struct PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
};

struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

struct PRINTER_INFO_7W {
    LPWSTR pszObjectGUID;
    DWORD dwAction;
};

// Levels 8 and 9 each carry only a DEVMODE pointer, whose target lies in the same buffer.
struct PRINTER_INFO_8W {
    LPDEVMODEW pDevMode;
};
struct PRINTER_INFO_9W {
    LPDEVMODEW pDevMode;
};

// cVersion is padded to 8 bytes before the pointers: 8 + 5 × 8 = 48.
struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};

struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};

// Ten pointers after the padded cVersion reach 88. FILETIME (8 bytes) and ULONGLONG (8 bytes)
// bring it to 104, and four more pointers give 136.
struct DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
    LPWSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    ULONGLONG dwlDriverVersion;
    LPWSTR pszMfgName;
    LPWSTR pszOEMUrl;
    LPWSTR pszHardwareID;
    LPWSTR pszProvider;
};

struct PORT_INFO_1W {
    LPWSTR pName;
};

struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    // Bits from the PORT_TYPE_ constants.
    DWORD fPortType;
    DWORD Reserved;
};

struct MONITOR_INFO_1W {
    LPWSTR pName;
};

struct MONITOR_INFO_2W {
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDLLName;
};

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};

// One entry of EnumPrinterDataExW: pValueName and pData point into the same buffer, with their
// sizes in bytes. Padding after cbData makes 32 bytes.
struct PRINTER_ENUM_VALUESW {
    LPWSTR pValueName;
    DWORD cbValueName;
    DWORD dwType;
    LPBYTE pData;
    DWORD cbData;
};

// The Standard TCP/IP monitor's "AddPort" and "ConfigPort" request.
struct PORT_DATA_1 {
    // The fixed WCHAR arrays include their terminators, so sztPortName holds at most 63
    // characters.
    WCHAR sztPortName[64];
    DWORD dwVersion;
    DWORD dwProtocol;
    DWORD cbSize;
    DWORD dwReserved;
    WCHAR sztHostAddress[49];
    WCHAR sztSNMPCommunity[33];
    DWORD dwDoubleSpool;
    WCHAR sztQueue[33];
    WCHAR sztIPAddress[16];
    // After sztIPAddress ends at 410, these 540 bytes reach 950. Two padding bytes then put
    // dwPortNumber at 952.
    BYTE Reserved[540];
    DWORD dwPortNumber;
    DWORD dwSNMPEnabled;
    DWORD dwSNMPDevIndex;
};

// The "DeletePort" request.
struct DELETE_PORT_DATA_1 {
    // 128 bytes of name plus 98 reserved bytes end at 226; padding to 228 aligns dwVersion, giving
    // 236 in all.
    WCHAR psztPortName[64];
    BYTE Reserved[98];
    DWORD dwVersion;
    DWORD dwReserved;
};

// These checks pin the layouts to 8-byte pointers. DEVMODEW: 64 + 8 + 4 + 16 + 10 puts dmFormName
// at 102; 64 + 2 + 4 × 5 puts dmICMMethod at 188; eight DWORDs end at 220.
static_assert(sizeof(DEVMODEW) == 220 && offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmICMMethod) == 188);
// Two pointers plus a DWORD padded to 8 bytes give 24.
static_assert(sizeof(PRINTER_DEFAULTSW) == 24);
static_assert(sizeof(PRINTER_INFO_1W) == 32 && sizeof(PRINTER_INFO_2W) == 136 && sizeof(PRINTER_INFO_3) == 8);
static_assert(sizeof(PRINTER_INFO_4W) == 24 && sizeof(PRINTER_INFO_5W) == 32 && sizeof(PRINTER_INFO_7W) == 16);
static_assert(sizeof(PRINTER_INFO_8W) == 8 && sizeof(PRINTER_INFO_9W) == 8);
static_assert(sizeof(DRIVER_INFO_2W) == 48 && sizeof(DRIVER_INFO_3W) == 80 && sizeof(DRIVER_INFO_6W) == 136);
static_assert(sizeof(PORT_INFO_1W) == 8 && sizeof(PORT_INFO_2W) == 32);
static_assert(sizeof(MONITOR_INFO_1W) == 8 && sizeof(MONITOR_INFO_2W) == 24);
static_assert(sizeof(PRINTER_ENUM_VALUESW) == 32);
// A 128-byte name plus four DWORDs puts sztHostAddress at 144. Then 98 + 66 bytes reach
// dwDoubleSpool at 308, and 4 + 66 bytes reach sztIPAddress at 378.
static_assert(sizeof(PORT_DATA_1) == 964 && offsetof(PORT_DATA_1, sztHostAddress) == 144);
static_assert(offsetof(PORT_DATA_1, dwDoubleSpool) == 308 && offsetof(PORT_DATA_1, sztIPAddress) == 378);
static_assert(offsetof(PORT_DATA_1, dwPortNumber) == 952 && offsetof(PORT_DATA_1, dwSNMPDevIndex) == 960);
static_assert(sizeof(DELETE_PORT_DATA_1) == 236);

// ---- printers ------------------------------------------------------------------

BOOL OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
// Releases a handle from OpenPrinterW or AddPrinterW.
BOOL ClosePrinter(HANDLE printer);
// Follows the two-call pattern; level selects which PRINTER_INFO_ record fills the buffer.
BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed);
// command 0 only stores the record given by level.
BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
// returned receives the count of records at the buffer's start. needed is in bytes and covers both
// the records and their texts.
BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                   LPDWORD returned);
// Returns a printer handle, NULL on failure.
HANDLE AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE info);
BOOL DeletePrinter(HANDLE printer);
// size counts characters, not bytes.
BOOL GetDefaultPrinterW(LPWSTR buffer, LPDWORD size);
BOOL SetDefaultPrinterW(LPCWSTR printerName);
BOOL AddPrinterConnectionW(LPWSTR name);
BOOL DeletePrinterConnectionW(LPWSTR name);

// ---- printer data ----------------------------------------------------------------

DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
// Unlike the BOOL functions, the printer-data family returns its Win32 error code directly.
DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size);
DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                        LPDWORD needed);
DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, LPBYTE data, DWORD size);
// Fills PRINTER_ENUM_VALUESW entries.
DWORD EnumPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                         LPDWORD returned);
DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName);
DWORD DeletePrinterKeyW(HANDLE printer, LPCWSTR keyName);

// ---- drivers -------------------------------------------------------------------

BOOL AddPrinterDriverW(LPWSTR name, DWORD level, LPBYTE driverInfo);
// fileCopyFlags takes the APD_ bits.
BOOL AddPrinterDriverExW(LPWSTR name, DWORD level, LPBYTE driverInfo, DWORD fileCopyFlags);
BOOL DeletePrinterDriverW(LPWSTR name, LPWSTR environment, LPWSTR driverName);
// deleteFlag takes the DPD_ bits; versionFlag names the version when DPD_DELETE_SPECIFIC_VERSION
// is set.
BOOL DeletePrinterDriverExW(LPWSTR name, LPWSTR environment, LPWSTR driverName, DWORD deleteFlag, DWORD versionFlag);
BOOL EnumPrinterDriversW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                         LPDWORD returned);
BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed);
BOOL GetPrinterDriverDirectoryW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                LPDWORD needed);

// ---- ports and monitors ----------------------------------------------------------

BOOL EnumPortsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned);
// window is the parent for any dialog the monitor shows.
BOOL AddPortW(LPWSTR name, HWND window, LPWSTR monitorName);
BOOL DeletePortW(LPWSTR name, HWND window, LPWSTR portName);
BOOL EnumMonitorsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned);
BOOL AddMonitorW(LPWSTR name, DWORD level, LPBYTE monitors);
// dataName selects the command, such as "AddPort", "ConfigPort" or "DeletePort" with the
// structures above. status receives the command's own result, separate from the BOOL.
BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, PBYTE inputData, DWORD inputSize, PBYTE outputData, DWORD outputSize,
              PDWORD outputNeeded, PDWORD status);

// mscms.dll
BOOL GetColorDirectoryW(LPCWSTR machineName, LPWSTR buffer, PDWORD size);
