// The printer utility: the operations on printers, ports, shares, driver files
// and driver sets, Plug and Play devices, colour folders, the spooler service
// and the companion products. This holds every operation that the install
// engine calls, with least bodies; the printer-utility subsystem completes them.
#pragma once

#include "host/base/types.h"

class CPrinterUtil {
public:
    CPrinterUtil() = default;
    virtual ~CPrinterUtil() = default;
    CPrinterUtil(const CPrinterUtil&) = delete;
    CPrinterUtil& operator=(const CPrinterUtil&) = delete;

    // Start-up checks: each stops or checks one companion product and records its state.
    virtual DWORD StopFennixForInstall();
    virtual DWORD CheckSpoolwatch();
    virtual DWORD SetFirstSpoolerStop();
    virtual DWORD StopKeloServiceForInstall();
    virtual DWORD CheckPyleServiceState();
    virtual DWORD CheckLindqo();

    // The finish: restart what the start-up checks stopped.
    virtual DWORD RestartFennix();
    virtual DWORD RestartSpoolwatchList();
    virtual DWORD RestartLindqoService(INT* state);
    virtual DWORD RestartKeloService();
    virtual DWORD RestartPyleService();
    virtual DWORD RestartSpoolerDependents();

    // Printer counts and ports of the printer-setting page.
    virtual DWORD UpdateOneDriverFlag();
    virtual DWORD CountPrintersAndPorts();
    virtual DWORD UpdatePortState();

    // Source paths and work files.
    virtual DWORD GetSourcePath(DWORD type);
    virtual DWORD DeleteJnqWorkFiles();
    virtual DWORD DeleteInstallFolder();
    virtual DWORD DeleteDiscoveryWorkFolders();
    virtual DWORD CleanDriverDirectories();
    virtual DWORD DeleteDriverFilesFromSourcePath();
    virtual DWORD DeleteTempFolder();

    // Driver set and restore data.
    virtual INT ReadMediaType();
    virtual DWORD AskResumeEarlierRun();
    virtual void LogRestoreDataError(DWORD status);
    virtual DWORD SaveRestoreData();
    virtual DWORD CopyEnviniToTemp(LPWSTR out);
    virtual DWORD ReadDriverFileSets(LPWSTR out);
    virtual DWORD CheckSystemPrerequisite();
    virtual DWORD CheckScreenResolution();
    virtual DWORD CheckSpoolerDependencies();
    virtual DWORD CheckJnqVersion();
    virtual DWORD CheckKeloVersion();
    virtual DWORD CheckNetworkSupport();
    virtual DWORD CheckInfCatalogSupport();
    virtual DWORD CheckCatalogSupport(LPCWSTR folder);
    virtual DWORD CheckCatalogSupportEx(DWORD mask);
    virtual DWORD CheckDriverFilesInUse();
    virtual DWORD DetectClassDriverInfs(LPCWSTR kind);
    virtual DWORD EstimateDriverDiskSpace();
    virtual DWORD CollectDriverEntries();
    virtual DWORD SaveOrRestoreLindqoAutostart(DWORD flag);
    virtual DWORD MatchPrinterObject();

    // Services.
    virtual DWORD NetStartService(LPCWSTR serviceName);
    virtual DWORD NetStopService(LPCWSTR serviceName);
    virtual DWORD QueryServiceState(LPCWSTR serviceName);
    virtual DWORD IsProcessRunning(LPCWSTR programName);

    // Plug and Play, colour profiles, companions.
    virtual DWORD InstallUsbPnpPrinter();
    virtual DWORD InstallIeee1394PnpPrinter();
    virtual DWORD DetectIeee1394PrinterAsk(DWORD flag, LPCWSTR key);
    virtual DWORD CollectColorProfileNames();
    virtual DWORD CollectPnpColorProfileNames();
    virtual DWORD SaveColorProfiles();
    virtual DWORD RestoreNewerColorProfiles();
    virtual DWORD RestoreNewerAddedDriverProfiles();
    virtual DWORD SetConsoleImeLoading(DWORD flag);
    virtual DWORD RunKeloSetup();
    virtual DWORD RunFetchor();
    virtual DWORD CopyFetchorFiles();
    virtual DWORD ReadFetchorLevel();
    virtual DWORD ReadFetchorInfoPrinters();
    virtual DWORD RunJnqStep();
    virtual DWORD RestartLindqoUnlessKelo();
    virtual DWORD StartKeloServiceForFetchor();
    virtual DWORD SetSelectJob();
    virtual DWORD SelectJobA();
    virtual DWORD SelectJobB();
    virtual DWORD HasNoRegistrySubkeys(HKEY root, LPCWSTR subKey);
};

class CPrinterUtilEx : public CPrinterUtil {
public:
    virtual DWORD GetSelectedDriverEntry(INT position);
    virtual DWORD ValidatePrinterName(INT position);
    virtual DWORD ValidateShareSettings(LPCWSTR shareName, LPCWSTR additionals, INT position);
    virtual DWORD DetectUsbPrinterAsk(DWORD flag, LPCWSTR key);
};
