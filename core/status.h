// Statuses and error numbers.
//
// Every operation returns 0 on success. A failure carries an error number N in
// its low 16 bits and 0x8001 (generic classes) or 0x8002 (product classes) in its
// high 16 bits, and stores N in the process-wide error number, which the finish
// step and shut-down pass to an integrating installer. In an interactive run an
// operation that has already shown its message returns 0x0101NNNN instead (the
// wizard stays on its page) and leaves the error number alone; 0x01010100 and
// 0x01020100 mean that the user answered No.
#pragma once

#include "host/base/types.h"

// The process-wide error number (0 at start).
extern DWORD g_LastInstallError;

// Error numbers.
enum InstallError : DWORD {
    ErrInvalidParameter = 1,
    ErrOutOfMemory = 2,
    ErrCreateComponent = 3,
    ErrNotAvailable = 4,
    ErrFileOpen = 5,
    ErrFileFormat = 6,
    ErrIniWrite = 7,
    ErrWow64Process = 8,
    ErrLprNotSupported = 8,  // the same number for a silent network search without the LPR component
    ErrCreateFolder = 9,
    ErrWorkFolder = 10,
    ErrFileNotFound = 12,
    ErrDeleteFile = 14,
    ErrSystemRequirement = 15,
    ErrScreenResolution = 16,
    ErrCompanionRunning = 17,
    ErrOutputServiceState = 18,
    ErrDriverScan = 19,
    ErrEnumPrinters = 20,
    ErrCompanionVersion = 22,
    ErrPendingReboot = 23,
    ErrDeleteFolder = 24,
    ErrSilentSettings = 25,
    ErrInvalidPrinterName = 26,
    ErrVariantNotFound = 27,
    ErrPrinterNameMedia = 28,
    ErrCreatePort = 29,
    ErrDiskSpace = 30,
    ErrInstallStep = 31,
    ErrRegistryOpen = 32,
    ErrUninstallerVersion = 33,
    ErrLoadLibrary = 34,
    ErrUninstallerSetup = 35,
    ErrRegistryCreate = 36,
    ErrRegistryWrite = 37,
    ErrSourceMissing = 38,
    ErrReadme = 39,
    ErrCompanionSetup = 40,
    ErrCompanionRegistry = 41,
    ErrPrinterNameRejected = 42,
    ErrPrinterNameTooLong = 43,
    ErrPrinterExists = 44,
    ErrPrinterExists2 = 45,
    ErrShareName = 46,
    ErrPrinterSetting = 47,
    ErrMediaType = 49,
    ErrPdlMismatch = 50,
    ErrPortNameTooLong = 51,
    ErrPrinterPort = 52,
    ErrNotAdministrator = 53,
    ErrPortConfig = 54,
    ErrDiscoveryFailed = 55,
    ErrDiscoveryDuplicate = 56,
    ErrInstallSelection = 57,
    InfoMessage192 = 58,
    ErrInstallType = 59,
    ErrInstallPrinter = 60,
    ErrInstallDrivers = 62,
    ErrPortState = 63,
    ErrDeviceInfoTool = 64,
    ErrInfNotFound = 65,
    ErrTextTooLong = 66,
    ErrAddinMarker = 68,
    ErrResourceModule = 71,
    ErrUnsupportedSystem = 72,
    ErrMediaTypeRead = 73,
    ErrVersionFileCopy = 73,  // the same number for a module version file that cannot be staged
    ErrMediaTypeOther = 80,
    ErrKeloSetup = 81,
    ErrDataSize = 82,
    ErrListEmpty = 83,
    ErrInvalidRecord = 84,
    ErrValueMismatch1 = 85,
    ErrValueMismatch2 = 86,
    ErrStoppedAtDriverQuestion = 88,
    ErrStoppedAtPrinterQuestion = 89,
    ErrResourceModuleMissing = 96,
    ErrDriverSetMissing = 97,
    ErrDriverInUse = 98,
    ErrOpenPrinter = 99,
    ErrAlreadyRunning = 100,
    ErrPathTooLong = 101,
    ErrCatalogMissing = 103,
    ErrWindowsInfScan = 104,
    ErrEditionNeedsSilent = 105,
    ErrSpoolerStopped = 106,
    ErrCustomizationCode = 107,
    ErrUnexpectedException = 108,
    ErrConflictingOptions = 109,
    ErrSilentValueRange = 110,
    ErrCancelled = 65535,
};

// A printer (or its driver) the run was asked for and did not make, the person
// having chosen to go on without it: the run is then no success, whatever the
// status of its steps.
void ReportPrinterLeftOut();
bool PrinterLeftOut();

// Printers of the network discovery that it was stopped before it had asked
// to the end: the run installs those it had found, and says so at its end.
void ReportPrintersNotAsked();
bool PrintersNotAsked();

// A service the run stopped that its finish could not start again: the run
// did not give back what it took, whatever the status of its steps.
void ReportServiceNotRestarted();
bool ServiceNotRestarted();

// The user answered No (low half of 0x01010100 / 0x01020100).
constexpr DWORD InfoUserDeclined = 0x0100;

// Status forms.
constexpr DWORD StatusFailure(DWORD n) { return 0x80010000u | (n & 0xFFFFu); }     // 0x8001NNNN
constexpr DWORD StatusFailureEx(DWORD n) { return 0x80020000u | (n & 0xFFFFu); }   // 0x8002NNNN
constexpr DWORD StatusShown(DWORD n) { return 0x01010000u | (n & 0xFFFFu); }       // 0x0101NNNN
constexpr DWORD StatusShownEx(DWORD n) { return 0x01020000u | (n & 0xFFFFu); }     // 0x0102NNNN
constexpr DWORD StatusDeclined = 0x01010100u;
constexpr DWORD StatusDeclinedEx = 0x01020100u;

// Stores N in the process-wide error number and returns 0x8001NNNN (or 0x8002NNNN).
inline DWORD Fail(DWORD n) {
    g_LastInstallError = n;
    return StatusFailure(n);
}
inline DWORD FailEx(DWORD n) {
    g_LastInstallError = n;
    return StatusFailureEx(n);
}

// A failure has the top bit set (negative as a signed 32-bit value).
constexpr bool IsFailure(DWORD status) { return (status & 0x80000000u) != 0; }
// The error number of a status (its low 16 bits).
constexpr DWORD ErrorNumber(DWORD status) { return status & 0xFFFFu; }

static_assert(StatusFailure(ErrEditionNeedsSilent) == 0x80010069u);
static_assert(StatusFailure(ErrConflictingOptions) == 0x8001006Du);
