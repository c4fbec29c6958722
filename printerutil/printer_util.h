// The printer utility: the install engine's toolbox. One object, created by the
// custom-action dispatcher for the whole run, with the operations that check the
// system, query and change printers, ports, shares and printer names, prepare
// driver files per environment, copy and inspect INF files, install Plug and Play
// printers, keep colour profiles, control the spooler and its dependants, and
// look after the maker's companion products.
//
// Every caller, the component itself included, calls the operations through the
// virtual table, so that the product class's overrides always take effect. The
// declaration order below is the order of the virtual table and must not change.
// Only the product class is created.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/file_stamp.h"
#include "host/base/cstring.h"
#include "host/base/types.h"

struct PrinterSetupItem;      // the engine's printer-and-environment item
struct PrinterInstallRecord;  // one printer and its driver for one environment
struct PrinterListRecord;     // a record of the shared printer list
struct NameInUseRecord;       // {kind, name} of the names in use
struct TcpmonDeviceInfo;      // a device section of tcpmon.ini
struct InsCmnDriverRecord;    // the common installer library's driver record
namespace stoppedservices {
struct Stop;                  // a stop of the record of stopped services
}  // namespace stoppedservices

// The properties in which a companion setup that the run asked for leaves the
// error number of its failure ("" when it was set up, or asked for a restart,
// or did not run): the finish reports it, and the property table keeps it for
// a resumed run that does not run the setup again.
namespace companionsetup {
constexpr const char16_t* kKeloErrorProperty = u"KELOSETUPERROR";
constexpr const char16_t* kJnqErrorProperty = u"JNQSETUPERROR";
}  // namespace companionsetup

// A cached model list of a driver set's INF: every model name the INF lists
// (with a second INF's, for declared variant folders), and the INFs read with
// their stamps, so that the list answers only while they hold what it was
// read from; deleted with the component.
class CModelListCacheEntry {
public:
    virtual ~CModelListCacheEntry() = default;
    std::vector<std::u16string> names;
    std::vector<std::pair<std::u16string, FileStamp>> infs;
};

class CPrinterUtil {
public:
    explicit CPrinterUtil(void* owner = nullptr);
    virtual ~CPrinterUtil();
    CPrinterUtil(const CPrinterUtil&) = delete;
    CPrinterUtil& operator=(const CPrinterUtil&) = delete;

    virtual DWORD CheckSystemPrerequisite();
    virtual DWORD CheckScreenResolution();
    virtual DWORD StopFennixForInstall();
    virtual DWORD CheckSpoolwatch();
    virtual DWORD SetFirstSpoolerStop();
    virtual DWORD StopKeloServiceForInstall();
    virtual DWORD CheckPyleServiceState();
    virtual DWORD CheckJnqVersion();
    virtual DWORD CheckKeloVersion();
    virtual DWORD UpdateOneDriverFlag();
    virtual DWORD CountPrintersAndPorts();
    virtual DWORD UpdatePortState();
    virtual DWORD GetSourcePath(DWORD type);
    virtual DWORD DeleteJnqWorkFiles();
    virtual DWORD DeleteInstallFolder();
    virtual DWORD DeleteDiscoveryWorkFolders();
    virtual DWORD CleanDriverDirectories();
    virtual DWORD DeleteDriverFilesFromSourcePath();
    virtual DWORD RestartFennix();
    virtual DWORD RestartSpoolwatchList();
    virtual DWORD RestartLindqoService(INT* state);
    virtual DWORD RestartKeloService();
    virtual DWORD RestartPyleService();
    virtual DWORD RestartSpoolerDependents();
    virtual DWORD InstallUsbPnpPrinter();
    virtual DWORD InstallIeee1394PnpPrinter();
    virtual DWORD ReservedSlot();  // returns 0; no other effect
    virtual DWORD RunJnqStep();
    virtual DWORD RunKeloSetup();
    virtual DWORD RestartLindqoUnlessKelo();
    virtual DWORD StartKeloServiceForFetchor();
    virtual DWORD CopyFetchorFiles();
    virtual DWORD RunFetchor();
    virtual DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT ownNumber);
    virtual DWORD GetDefaultPort(LPCWSTR modelName, LPWSTR out);
    virtual DWORD ValidateNetworkPrinterName(INT printerNumber, LPCWSTR name);
    virtual INT ReadDriverSection(LPCWSTR modelName);
    virtual INT EnumPortsSorted(LPBYTE* out);
    virtual DWORD AppendOsSuffix(LPWSTR out, LPCWSTR base, INT environmentIndex, DWORD size);
    virtual DWORD CheckSpoolerDependencies();
    virtual DWORD SaveOrRestoreLindqoAutostart(DWORD flag);
    virtual DWORD SelectJobA();
    virtual DWORD SelectJobB();
    virtual INT CloseFennixManager();
    virtual INT StartFennixAdmin();
    virtual INT ControlFennixAgentService(INT start, DWORD* state);
    virtual INT CheckPyleService();
    virtual INT CheckOrStartSpoolwatchList(INT mode);
    virtual INT ApplySelectedDriver(INT entry);
    virtual DWORD GetSelectedDriverEntry(INT entry);
    virtual DWORD RunJnqSetup();
    virtual INT ReadJnqSetupResult(LPCWSTR resultPath);
    virtual DWORD RegisterJnqUser();
    virtual DWORD RegisterQuaylink(LPCWSTR toolPath, LPCWSTR toolVersion);
    virtual DWORD ValidatePrinterName(INT printerNumber);
    virtual DWORD ValidateShareSettings(LPCWSTR shareName, LPCWSTR additionalMask, INT printerNumber);
    virtual DWORD ReadFetchorLevel();
    virtual INT CheckCompanionRebootFlags();
    virtual DWORD CheckNetworkSupport();
    virtual INT IsDriverInstalled(LPCWSTR driverName, INT* driverVersion);
    virtual DWORD AddUiLevelPrefix(CString& text);
    virtual DWORD CopyEnviniToTemp(LPWSTR outPath);
    virtual DWORD ReadDriverFileSets(LPWSTR outFileList);
    virtual DWORD CheckCatalogSupport(LPCWSTR driverFolder);
    virtual DWORD DetectClassDriverInfs(LPCWSTR kind);
    virtual DWORD CombineRelativePath(LPCWSTR base, LPWSTR relative);
    virtual DWORD WaitWithMessagePump(INT milliseconds);
    virtual INT PrepareMediaFile(LPCWSTR key, CString& out);
    virtual DWORD CheckDriverFilesInUse();
    virtual INT QueryPrinterState(LPCWSTR printerName, INT kind, LPWSTR outText);
    virtual INT CountInstalledPrinters();
    virtual DWORD SetSelectJob();
    virtual INT IsModelOutsideDriverSet(LPCWSTR modelName);
    virtual INT RestartSpoolerService();
    virtual BOOL StartSpoolerService();
    virtual BOOL StopSpoolerService();
    virtual DWORD QueryServiceState(LPCWSTR serviceName);
    virtual BOOL WaitServiceState(LPCWSTR serviceName, INT mode);
    virtual INT CheckKeloServiceVersion(LPCWSTR requiredVersion, LPCWSTR requiredBuild, LPCWSTR productName);
    virtual INT CheckJnqRegistered(LPCWSTR requiredVersion, LPCWSTR requiredBuild, CString* outBuild);
    virtual void ShowErrorById(UINT stringId);
    virtual INT SecurityDescriptorToString(DWORD level, LPCWSTR printerName, BYTE* block, BOOL clear);
    virtual INT StringToSecurityDescriptor(DWORD level, LPCWSTR printerName, LPCWSTR text);
    virtual INT FindPrinterByName(LPCWSTR name);
    virtual LPWSTR GetSpecialFolder(INT csidl);
    virtual INT WriteFetchorInfoIni();
    virtual INT GetPrinterDriverDirectory(LPWSTR out, LPCWSTR environment);
    virtual INT BuildPrinterInstallRecord(PrinterSetupItem* item, PrinterInstallRecord* record,
                                          InsCmnDriverRecord* modelRecord, INT forRunningEnvironment);
    virtual INT HasProfileValue(HKEY key, LPCWSTR name);
    virtual INT DeleteRegistrySubkeys(HKEY root, LPCWSTR path);
    virtual DWORD HasNoRegistrySubkeys(HKEY root, LPCWSTR path);
    virtual INT GetPortMonitorDriver(LPWSTR outDriver, LPCWSTR monitorName);
    // Copies the INF of every driver to install into the Windows INF folder
    // (only the drivers that `filter` names, when given); the copies' paths are
    // appended to `copies` when given. 1, or 0 when it cannot work.
    virtual INT CopyOemInf(const CStringArray* filter, CStringArray* copies);
    virtual DWORD DeleteTempFolder();
    virtual BOOL CheckPrinterNameInUse(INT listIndex, LPCWSTR name);
    virtual DWORD NetStartService(LPCWSTR serviceName);
    virtual DWORD NetStopService(LPCWSTR serviceName);
    virtual INT ReadPnpPrinterEntry(LPCWSTR insDrvPath, LPCWSTR section, CStringArray& hardwareIds,
                                    CStringArray& infs, INT driverFolderIndex);
    virtual void SelectDriverFileProperty(INT kind, LPWSTR outName);
    virtual DWORD DeleteInfCacheFiles();
    virtual BOOL GetDriverFolderForOs(INT folderIndex, LPWSTR outFolder, LPWSTR outFileList, DWORD which);
    virtual void WaitPreConfigStatus(LPCWSTR printerName);
    virtual INT CreateShortcut(LPCWSTR link, LPCWSTR target, LPCWSTR workDir, LPCWSTR description,
                               LPCWSTR arguments);
    virtual INT FindNetworkPrinterConnection(LPCWSTR name);
    virtual DWORD IsProcessRunning(LPCWSTR moduleName);
    virtual BOOL GetServiceBinaryPath(LPCWSTR serviceName, LPWSTR out);
    virtual DWORD ReadFetchorInfoPrinters();
    virtual INT EnsurePortRegistered(LPCWSTR portName, INT add);
    virtual INT FindRegistryValue(LPCWSTR valueName, LPCWSTR path);
    virtual INT IsPortMonitorInstalled(LPCWSTR monitorName);
    virtual INT CopyFilesExceptInfAndCat(LPCWSTR sourceFolder, LPCWSTR destinationFolder);
    virtual INT CopyModelDestinationFiles(LPCWSTR sourceFolder, INT driverVersion, LPCWSTR modelName,
                                          LPCWSTR destinationFolder);
    virtual DWORD DetectUsbPrinterAsk(DWORD flag, LPCWSTR key);
    virtual DWORD DetectUsbPrinter(DWORD flag, LPCWSTR key);
    virtual DWORD DetectIeee1394PrinterAsk(DWORD flag, LPCWSTR key);
    virtual BOOL CheckNetworkPrinters(LPCWSTR printerName);
    // Whole file sizes in bytes (a 64-bit count).
    virtual ULONGLONG SumFileSizes(LPCWSTR folder, const CStringArray& fileNames);
    // A 64-bit count of bytes.
    virtual ULONGLONG GetFolderSize(LPCWSTR folder, const CStringArray& modelNames);
    virtual INT MoveMakerInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder);
    virtual BOOL IsFileLocked(LPCWSTR path);
    virtual INT AddWininitRename(LPCWSTR targetPath, LPCWSTR sourcePath);
    virtual INT CheckProfilesInUse(const CStringArray& profileNames);
    virtual INT IsMediumProfileNewer(LPCWSTR installedPath, LPCWSTR fileName);
    virtual DWORD FindModelInf(LPCWSTR modelName, INT environmentIndex, LPWSTR outInstalledInf,
                               LPWSTR outMediumInf, INT folderNumber, INT clearWhenMissing);
    virtual DWORD CopyModelDriverFiles(INT environmentIndex, LPCWSTR modelName, INT* outNumber);
    virtual DWORD CopyVariantFolder(INT environmentIndex, LPCWSTR modelName);
    // Why the last of the two copies above failed with ErrFileNotFound: the
    // file that could not be copied, the folder it was looked for in and the
    // system's reason, as one sentence ("" when none failed so).
    const std::u16string& FailedCopy() const { return failedCopy_; }
    // The staging folders (INSTALLDIR\<environment folder>) hold from now on
    // only what this run stages there: the model searches look in them. Until
    // then a run looks at the medium only, a resumed run too: what a cut-off
    // run staged there, of this product or another, is no answer of this run's.
    void OwnStagingFolders();
    // Whether the model searches look in the staging folders: this run has
    // emptied them to stage its own.
    bool StagingFoldersOwned() const;
    virtual DWORD GetModelFileList(LPCWSTR modelName, CStringArray& outFiles, INT driverVersion);
    virtual INT IsModelInDriverSet(LPCWSTR modelName, INT driverVersion, INT forRunningSystem);
    virtual INT IsModelInVariantDriverSet(LPCWSTR modelName, INT driverVersion, INT forRunningSystem);
    virtual DWORD SetOtherDevicePath();
    // The bytes the driver files need (a 64-bit count).
    virtual ULONGLONG EstimateDriverDiskSpace();
    // The size in bytes of the installed files of the drivers that the selection replaces.
    virtual ULONGLONG CollectDriverEntries();
    virtual INT IsDynamicWakeup();
    virtual DWORD MakeUniquePrinterNameB(LPWSTR text, LPWSTR out);
    virtual INT DetectTcpPortType(HMODULE module, LPCWSTR address, TcpmonDeviceInfo* out);
    virtual INT ReadTcpmonPorts(LPCWSTR systemDescription, TcpmonDeviceInfo* out);
    virtual BOOL FileExists(const CString& path);
    virtual INT GetSnmpSysDescr(HMODULE module, LPCWSTR address, CString& out);
    virtual INT ReadTcpmonDevice(LPCWSTR iniPath, LPCWSTR section, TcpmonDeviceInfo* out);
    virtual INT GetOsVersionInfo();
    virtual INT WaitForSpoolerIdle();
    virtual BOOL IsFileLockedAgain(LPCWSTR path);  // the second entry of IsFileLocked
    virtual INT ApplyPrinterObjects(CStringArray& outDriverNames);
    virtual DWORD MakeUniqueShareName(LPWSTR text);
    virtual INT FindRecordByName(LPCWSTR name, const std::vector<NameInUseRecord>& names, INT* outKind);
    virtual INT ReadShareNameEditList(CStringArray& out);
    virtual INT CollectNamesInUse(INT leaveOut, std::vector<NameInUseRecord>& out);
    virtual void ApplySharing(INT printerNumber);
    virtual DWORD RegisterQuaylinkUser();
    virtual DWORD GetEnvironmentIndexForBit(DWORD mask, INT* outIndex);
    virtual DWORD CheckLindqo();
    virtual DWORD CopyFromSource(LPCWSTR fileName, LPWSTR outPath, BOOL quiet);
    virtual DWORD CopyLprFilesToSystem();
    virtual INT ReadMediaType();
    virtual DWORD BuildAdditionalDrivers(DWORD mask);
    virtual INT FindInfNearInsDrv(INT driverSetKind, INT lengthLimit, INT* pathTooLong);
    virtual INT FindInfNearInsDrvEx(INT driverSetKind, INT lengthLimit, INT* pathTooLong, INT requireAll);
    virtual INT FindInfFiles(LPCWSTR folder);
    virtual DWORD AskResumeEarlierRun();
    virtual DWORD SaveRestoreData();
    virtual void LogRestoreDataError(DWORD status);
    virtual DWORD GetAdditionals(LPCWSTR modelName, DWORD requested, DWORD* missing);
    virtual void RedirectInfSourceDisks(LPCWSTR infPath, LPCWSTR sourceFilePath);
    virtual void WritePendingInfEntries(LPCWSTR path);
    virtual INT IsModelAvailableForEnvironment(LPCWSTR modelName, DWORD bit);
    virtual DWORD GetModelEnvironmentMask(LPCWSTR modelName, DWORD mask);
    virtual INT GetAddedDriverName(std::map<CString, CString> printersBefore, LPWSTR outDriverName);
    virtual DWORD GetEnvironmentNameForBit(DWORD bit, LPWSTR outName, INT* outIndex, INT* outDriverVersion,
                                           DWORD* outRunning);
    virtual DWORD CheckInstalledDriversPerEnvironment(LPCWSTR driverName, LPCWSTR versionText,
                                                      DWORD* outUpdateMask);
    virtual INT BrowseForNetworkPrinter(LPWSTR out);
    virtual DWORD SetConsoleImeLoading(DWORD switchOff);
    virtual DWORD PrepareDriverFile(INT folderIndex, LPCWSTR sourcePath, LPWSTR outFolder);
    virtual INT GetTempOsFolder(INT folderIndex, LPWSTR outFolder);
    virtual INT DeleteInstalledUpdFile(INT environmentIndex, PrinterListRecord* record);
    virtual DWORD CheckInfCatalogSupport();
    virtual DWORD CheckCatalogSupportEx(DWORD environmentBits);
    virtual BOOL HasInnerComma(LPCWSTR text);
    virtual BOOL SetPrinterPort(LPCWSTR printerName, LPCWSTR ports);
    virtual DWORD CollectColorProfileNames();
    virtual DWORD CollectPnpColorProfileNames();
    virtual DWORD SaveColorProfiles();
    virtual DWORD RestoreNewerColorProfiles();
    virtual DWORD RestoreNewerAddedDriverProfiles();
    virtual INT MoveOtherPdlInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder);
    virtual void SelectBoardDriverModel(LPWSTR modelName, const CString& deviceAddress);
    virtual CString ReadInsDrvSections(CString& out, LPCWSTR section);
    // The text of the maker's device object of the printer at an IPv4 address
    // ("" when no answer comes).
    virtual CString GetSnmpDeviceText(LPCWSTR address);
    virtual DWORD MatchPrinterObject();
    virtual INT MatchDriverNames(LPCWSTR driverName);
    virtual INT CreateNetworkPort(LPCWSTR address);

    // Members (the last query result is written by the driver check's worker
    // and read by the thread that started it after the worker ended).
    void* GetOwner() const { return owner_; }
    DWORD GetLastQueryResult() const { return lastQueryResult_; }
    void SetLastQueryResult(DWORD value) { lastQueryResult_ = value; }

    // The service manager's refusal of a start that NetStartService asked for
    // in this run (1058 disabled, 1059, 1068 or 1075: what it depends on
    // cannot run), or 0; and the same as a sentence that names the service
    // ("" without a refusal).
    DWORD GetRefusedStart(LPCWSTR serviceName) const;
    std::u16string RefusedStartText(LPCWSTR serviceName);

    // What the installation stopped (records/stopped_services.h). Before its
    // own stops a run gives back what an earlier run kept and did not give
    // back, with a trace line naming each service; one still stopping stays
    // kept for this run's finish. A record written before the computer's
    // last start is spent: its services are named, and none is given back;
    // what a record of this start holds is left to it by the restore data
    // (CPrinterRestore::SetHeldByRecord). A service this run stops itself (the
    // agent, the output manager, and the services a set without PrintUI
    // stops by name) is handed over instead: left stopped and kept, it is
    // this run's own stop where the run stops it (`TakeOverEarlierStop`),
    // and given back where the run decides not to (`GiveBackHandedOver`), or
    // at the finish. The finish's restarts give back what this run stopped;
    // GiveBackKeptServices then gives back what is still kept (services
    // another's stop took down with it, and stops an earlier run left under
    // way or handed over). Both return 0.
    DWORD GiveBackEarlierStops();
    DWORD GiveBackKeptServices();
    // The stop by name ("net stop NAME /Y") of a service the installation
    // needs stopped: a start under way is waited for first (one still under
    // way then is named, and neither stopped nor waited for); a running one is
    // kept, with the running services that depend on it (the command stops
    // them first). 1 when the stop is the run's (the service ran, and after
    // the command it is stopping or stopped, whatever the command's exit
    // code: net gives up waiting on a slow stop, which goes on; or an
    // earlier run's stop of it was handed over), else 0 (the command is
    // given all the same, unless the service is still starting, and nothing
    // is kept).
    DWORD StopServiceByName(LPCWSTR serviceName);

protected:
    // The finish's start of a service this run stopped (`what` names its
    // kind for the trace log, `which` how it came to be stopped, "which this
    // installation stopped" when empty): a stop still under way is waited
    // for, bounded, and `start` asks for the start (non-zero when the service
    // starts or runs, else the error in GetLastError). A service that is not
    // started then is named in an error line, and the run reports that it did
    // not give it back. Either way the record forgets it, and the services
    // its stop took down with it are given back after it by the same rule.
    void StartServiceItStopped(LPCWSTR serviceName, LPCWSTR what, const std::function<INT()>& start,
                               const std::u16string& which = u"");
    // One start by that rule: ERROR_SUCCESS when the service starts or runs,
    // else the reason; a stop still under way is waited for (`waitForStop`,
    // bounded), else it is the reason (ERROR_SERVICE_CANNOT_ACCEPT_CTRL).
    DWORD GiveBackOnce(LPCWSTR serviceName, const std::function<INT()>& start, bool waitForStop);
    // The finish's wait for a stop still under way (one that outlasted the
    // wait after it), bounded: true when the service is no longer stopping.
    bool WaitForStopToEnd(LPCWSTR serviceName);
    // Whether this run's own stops may take the service: the start-up stops
    // the agent and the output manager, and a set without PrintUI stops the
    // network suite's and the driver-information services by name.
    bool StopsItself(const std::u16string& serviceName);
    // An earlier run's stop of the service, handed over at the start, becomes
    // this run's own where the run stops the service: true when it was
    // handed over and is stopped or stopping (a stop under way is waited
    // for, bounded); false when it was not, or when it runs again (someone
    // started it): the run then stops it itself.
    bool TakeOverEarlierStop(LPCWSTR serviceName);
    // Gives back, as at the start, an earlier run's stop handed over that
    // this run does not stop, with the services that stop took down with it.
    void GiveBackHandedOver(LPCWSTR serviceName);
    // The start's give-back of one stop an earlier run kept, with its line.
    void GiveBackEarlierStop(const stoppedservices::Stop& stop);
    // The model tests against the INF of the environment's folder, or against
    // the INFs of the declared variant folders.
    INT TestModelAgainstInfs(LPCWSTR modelName, INT driverVersion, INT forRunningSystem, bool variantFolders);

    void* owner_;
    DWORD lastQueryResult_;
    std::map<CString, CString> pendingInfEntries_;       // "[Section]Key" -> value
    std::u16string sourcePathOfRun_;  // the SOURCEPATH that GetSourcePath set in this run
    std::map<CString, CModelListCacheEntry*> modelListCache_;  // owned
    std::map<CString, CString> installedInfCache_;
    std::map<CString, CString> mediumInfCache_;
    std::map<CString, CString> preparedInfCache_;
    bool stagingOwned_ = false;  // see OwnStagingFolders
    std::vector<CString> colorProfileNames_;
    CStringArray copiedVariantFolders_;
    std::u16string failedCopy_;  // see FailedCopy
    // A copy of the driver `modelName`'s files from `folder` stopped at
    // `file` for `error`: the failure, with FailedCopy saying why.
    DWORD CopyFailed(LPCWSTR modelName, const std::u16string& file, const std::u16string& folder, DWORD error);
    // What PrepareDriverFile's copy stopped at, for CopyFailed.
    std::u16string unreadFile_, unreadFolder_;
    DWORD unreadError_ = 0;
    std::vector<std::pair<std::u16string, DWORD>> refusedStarts_;  // service name, the manager's error
    // Services an earlier run stopped whose stop was still under way when
    // this run began, or that were handed over to it: its finish gives back
    // those it did not take as its own.
    std::vector<std::u16string> keptByEarlierRun_;
    // The earlier runs' stops handed over to this run and not yet taken as
    // its own or given back.
    std::vector<std::u16string> handedOver_;
};

class CPrinterUtilEx : public CPrinterUtil {
public:
    CPrinterUtilEx();
    ~CPrinterUtilEx() override;

    DWORD UpdateOneDriverFlag() override;
    DWORD GetSelectedDriverEntry(INT entry) override;
    DWORD ValidatePrinterName(INT printerNumber) override;
    DWORD ValidateShareSettings(LPCWSTR shareName, LPCWSTR additionalMask, INT printerNumber) override;
    INT IsDriverInstalled(LPCWSTR driverName, INT* driverVersion) override;
    INT CopyModelDestinationFiles(LPCWSTR sourceFolder, INT driverVersion, LPCWSTR modelName,
                                  LPCWSTR destinationFolder) override;
    DWORD DetectUsbPrinterAsk(DWORD flag, LPCWSTR key) override;
    void ApplySharing(INT printerNumber) override;
    DWORD CheckInstalledDriversPerEnvironment(LPCWSTR driverName, LPCWSTR versionText,
                                              DWORD* outUpdateMask) override;
};
