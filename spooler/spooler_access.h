// What the spooler classes ask of the rest of the program: the classification
// of the running Windows, properties, the message service's error line and
// resource strings (all the core's), the spooler's driver folders, and,
// through one CSpoolerLink, what lies above the spooler: the printer utility,
// the shared printer list, the Envini.INI defaults and the module information.
#pragma once

#include <memory>
#include <string>

#include "core/system_info.h"
#include "host/base/cstring.h"
#include "host/base/types.h"

class CAddinManager;
class CCommonUtil;
class CDriverConfig;
class CDriverSetInfo;
class CPrinterRestore;
class CEnvIniData;
class CInsCmnLib;
class CPrinterObjectList;
struct InsCmnDriverRecord;
struct PrinterInstallRecord;
struct PrinterSetupItem;
struct TcpmonDeviceInfo;

// The system information: the component holder's; without an application, the
// running machine classified afresh (no property is written).
CSystemInfo& SpoolerSystemInfo();

// The value of a property, "" when it is missing.
std::u16string SpoolerProperty(LPCWSTR name);
// Sets a property (nothing without a property store).
void SetSpoolerProperty(LPCWSTR name, LPCWSTR value);
// The message service's error line ("*** ERROR : " and the text, silent runs only).
void SpoolerLogError(LPCWSTR text);
// A string of the resource module ("" when there is none).
std::u16string SpoolerString(UINT id);
// Shows message `id` (interactive) or writes it to the trace log (silent), with
// one text argument or none; the answer (a silent run answers IDYES; 0 without a
// message service).
INT SpoolerShowMessage(UINT id, LPCWSTR argument = nullptr);
// True in a silent run.
bool SpoolerIsSilent();
// One trace-log line when the log is open.
void SpoolerLog(const std::u16string& line);
// The common utility (null without an application).
CCommonUtil* SpoolerCommonUtil();
// The driver set's driver-folder mask and the folder name of an index (0 and
// "" without an application).
DWORD SpoolerDriverFolderMask();
std::u16string SpoolerDriverFolderName(UINT index);

// True when the spooler gives a driver folder for the environment.
bool SpoolerHasDriverDirectory(LPCWSTR environment);

// The printer utility's operations that the installer operations call. The
// printer utility lies above the spooler; printerutil/spooler_calls.h forwards
// these to one.
class CSpoolerPrinterUtil {
public:
    virtual ~CSpoolerPrinterUtil() = default;
    // The device entry of tcpmon.ini for the printer at the address: 1, or 0.
    virtual INT DetectTcpPortType(HMODULE module, LPCWSTR address, TcpmonDeviceInfo* out) = 0;
    // The connected-printer scans of a Plug and Play branch.
    virtual DWORD DetectUsbPrinterAsk(DWORD flag, LPCWSTR key) = 0;
    virtual DWORD DetectIeee1394PrinterAsk(DWORD flag, LPCWSTR key) = 0;
    // The colour profiles' in-use check.
    virtual INT CheckProfilesInUse(const CStringArray& profileNames) = 0;
    // The name of the driver file-list property of a kind (2: IEEE 1394) on the
    // running system, into `out` (1024 characters).
    virtual void SelectDriverFileProperty(INT kind, LPWSTR out) = 0;
    // The environment index of a bit; non-zero when it is the running one.
    virtual DWORD GetEnvironmentIndexForBit(DWORD mask, INT* outIndex) = 0;
    // The maker's and the other PDLs' INF files moved aside: non-zero when one was.
    virtual INT MoveMakerInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder) = 0;
    virtual INT MoveOtherPdlInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder) = 0;
    // Services: net start / net stop with the wait, and the state now.
    virtual DWORD NetStartService(LPCWSTR serviceName) = 0;
    virtual DWORD NetStopService(LPCWSTR serviceName) = 0;
    virtual DWORD QueryServiceState(LPCWSTR serviceName) = 0;
    // The stop by name of a service the installation needs stopped, kept in
    // the record of what the installation stopped: 1 when the stop was the
    // run's (the printer utility's StopServiceByName). Without a printer
    // utility behind it, the net stop alone, and 0.
    virtual DWORD StopServiceByName(LPCWSTR serviceName);
    // The spooler's driver folder of an environment into `out` (260 characters).
    virtual INT GetPrinterDriverDirectory(LPWSTR out, LPCWSTR environment) = 0;
    // Deletes every subkey of a key (the key stays): 1, or 0.
    virtual INT DeleteRegistrySubkeys(HKEY root, LPCWSTR path) = 0;
    // 1 when the key is missing or has no subkey.
    virtual DWORD HasNoRegistrySubkeys(HKEY root, LPCWSTR path) = 0;
    // A printer name not in use, made from the text, into `out` (520 characters).
    virtual DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT ownNumber) = 0;

    // The driver operations' calls. Without a printer utility behind them
    // (spooler_access.cpp) they answer as if nothing was there.
    // INSTALLDIR's work folder of a driver-set folder index (0 to 4).
    virtual INT GetTempOsFolder(INT folderIndex, LPWSTR outFolder);
    // The folder's files but INF and catalogue files copied: 1, 0 on a full disk.
    virtual INT CopyFilesExceptInfAndCat(LPCWSTR source, LPCWSTR destination);
    // A model's INF destination files copied (into `destination` when given).
    virtual INT CopyModelDestinationFiles(LPCWSTR source, INT driverVersion, LPCWSTR model, LPCWSTR destination);
    // The bytes of the listed files of the folder (a missing one in COLOR\).
    virtual ULONGLONG SumFileSizes(LPCWSTR folder, const CStringArray& files);
    // The bytes of the folder named after the first name, times the names.
    virtual ULONGLONG GetFolderSize(LPCWSTR folder, const CStringArray& names);

    // The printer registration's calls; without a printer utility nothing is
    // found or built (the model INF search fails with error 65).
    // The model's INF installed under INSTALLDIR and on the medium (260
    // characters each): 0, or a failure status.
    virtual DWORD FindModelInf(LPCWSTR model, INT folderIndex, LPWSTR outInstalledInf, LPWSTR outMediumInf,
                               INT folderNumber, INT clearWhenMissing);
    // The printer install record of an item from the model's driver record: 1, or 0.
    virtual INT BuildPrinterInstallRecord(PrinterSetupItem* item, PrinterInstallRecord* record,
                                          InsCmnDriverRecord* model, INT forRunningEnvironment);
    // Waits until the printer's pre-configuration has ended.
    virtual void WaitPreConfigStatus(LPCWSTR printerName);
    // True when the text holds a comma that is neither its first nor its last character.
    virtual BOOL HasInnerComma(LPCWSTR text);
    // Sets the printer's port text: false when the spooler refuses it.
    virtual BOOL SetPrinterPort(LPCWSTR printerName, LPCWSTR ports);
    // 1 when no local printer has the name, 0 when one has.
    virtual INT FindPrinterByName(LPCWSTR name);
    // True when the printer is a connection to a printer of another computer.
    virtual BOOL CheckNetworkPrinters(LPCWSTR printerName);
    // 1 when the port is known, 2 when it has just been added to the Ports key (`add`), else 0.
    virtual INT EnsurePortRegistered(LPCWSTR portName, INT add);
};

// The module information's registry markers under its module key, for the
// length of one operation.
class CSpoolerModuleMarkers {
public:
    virtual ~CSpoolerModuleMarkers() = default;
    // 1 once the install marker is there, else 0.
    virtual INT SetInstallMarker() = 0;
    virtual void RemoveInstallMarker() = 0;
    virtual void SetRebootFlag() = 0;
    // Deletes the reboot flag and collects the module's reboot request.
    virtual void ReadRebootFlag() = 0;
};

// What the installer operations reach above the spooler. The program's
// composition root hands its link down with SetSpoolerLink; without one (or
// without the component) each answer is none.
// The module's version file beside an installed driver, and its version.
struct SpoolerVersionFile {
    std::u16string path, version;
};

class CSpoolerLink {
public:
    virtual ~CSpoolerLink() = default;
    virtual CSpoolerPrinterUtil* GetPrinterUtil() = 0;
    virtual CPrinterObjectList* GetPrinterObjectList() = 0;
    // The Envini.INI [CommonIniData] values read at start.
    virtual CEnvIniData* GetEnvIniData() = 0;
    // The module information's override of a name: its override property when
    // that is set, else `defaultText`.
    virtual std::u16string GetModulePropertyOr(LPCWSTR defaultText) = 0;
    // The driver-set information (InsDrv.ini); none by default.
    virtual CDriverSetInfo* GetDriverSetInfo();
    // The file name of the driver set's 64-bit driver helper library, as the
    // module information forms it from MODULENAME ("" when it forms none, and
    // by default).
    virtual std::u16string GetX64DriverHelperName();
    // The module's version file beside an installed driver library of
    // "Windows x64" or "Windows NT x86", as the module information names it,
    // and the module version it states ("" when it states none readable);
    // both "" for another environment, and by default.
    virtual SpoolerVersionFile GetVersionFileBeside(LPCWSTR driverPath, LPCWSTR environment);
    // The common installer library's wrapper.
    virtual CInsCmnLib* GetInsCmnLib() = 0;
    // The restore data, the add-in manager and the installed-driver
    // configuration (none by default).
    virtual CPrinterRestore* GetPrinterRestore();
    virtual CAddinManager* GetAddinManager();
    virtual CDriverConfig* GetDriverConfig();
    // The module information's markers (none by default).
    virtual std::unique_ptr<CSpoolerModuleMarkers> OpenModuleMarkers();
    // Logs the system text of the calling thread's last error with the name
    // (kind 0 a driver, 1 a printer); nothing by default.
    virtual void LogLastErrorText(LPCWSTR name, INT kind);
};

// Hands a link down (null: none); returns the one before.
CSpoolerLink* SetSpoolerLink(CSpoolerLink* link);
// The link's components, null without a link.
CSpoolerPrinterUtil* SpoolerPrinterUtil();
CPrinterObjectList* SpoolerPrinterObjectList();
CEnvIniData* SpoolerEnvIniData();
CInsCmnLib* SpoolerInsCmnLib();
// `defaultText` without a link.
std::u16string SpoolerModulePropertyOr(LPCWSTR defaultText);
CDriverSetInfo* SpoolerDriverSetInfo();
// "" without a link.
std::u16string SpoolerX64DriverHelperName();
// Both "" without a link.
SpoolerVersionFile SpoolerVersionFileBeside(LPCWSTR driverPath, LPCWSTR environment);
// Null without a link.
CPrinterRestore* SpoolerPrinterRestore();
CAddinManager* SpoolerAddinManager();
CDriverConfig* SpoolerDriverConfig();
std::unique_ptr<CSpoolerModuleMarkers> SpoolerOpenModuleMarkers();
// Nothing without a link.
void SpoolerLogLastErrorText(LPCWSTR name, INT kind);
// The spooler's driver directory of an environment (null: the running one)
// into `out` (260 characters): through the printer utility when there is one
// (which starts the spooler when it must), else asked once. 0 and "" when the
// spooler gives none.
INT SpoolerDriverDirectory(LPCWSTR environment, LPWSTR out);


// The printer-browse dialog, which the wizard provides: IDOK with the chosen
// printer's name in `name` (520 characters), or IDCANCEL. Without a hook the
// answer is IDCANCEL.
using PrinterBrowseHook = INT (*)(LPWSTR name);
// Sets the hook (null: none); returns the one before.
PrinterBrowseHook SetPrinterBrowseHook(PrinterBrowseHook hook);
INT RunPrinterBrowseDialog(LPWSTR name);
