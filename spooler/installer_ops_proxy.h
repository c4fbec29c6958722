// The installer-operations proxy: chooses the one installer-operations object
// for the running Windows version and processor and forwards to it. This holds
// every operation that the install engine calls, with least bodies.
#pragma once

#include "host/base/types.h"

struct PrinterSetupItem;

class CInstallerOpsProxy {
public:
    CInstallerOpsProxy() = default;
    virtual ~CInstallerOpsProxy() = default;
    CInstallerOpsProxy(const CInstallerOpsProxy&) = delete;
    CInstallerOpsProxy& operator=(const CInstallerOpsProxy&) = delete;

    // Chooses the installer operations; 0, or 0x80010048 (error 72) when the
    // system is not supported.
    virtual DWORD Init();
    // The names of the environments of `mask`, ", "-separated, into 520
    // characters; 1 when at least one name was written.
    virtual DWORD FormatEnvironmentNames(DWORD mask, LPWSTR out);
    virtual void GetEnvironmentDriverFolder(LPWSTR out);
    virtual void AppendEnvironmentSuffix(LPWSTR out, LPCWSTR base);
    virtual DWORD CheckPrinterPortExists(LPCWSTR port, LPCWSTR printerName);
    virtual void ApplyPrinterSelection(LPCWSTR port);
    virtual DWORD ApplyPrinterSharing(LPCWSTR port);
    virtual DWORD CheckLprSupport();
    virtual DWORD CheckPclRebootVersion(LPCWSTR driverFile, LPCWSTR pdl);
    virtual DWORD CheckPsRebootVersion(LPCWSTR driverFile, LPCWSTR pdl);
    virtual DWORD CopyVariantFilesForEnvironment(INT index, LPCWSTR model, DWORD flag);
    virtual DWORD CheckUsePrintUi(LPCWSTR printerName);
    virtual DWORD SetSpoolerFlags(LPCWSTR driverName, INT environment);
    virtual DWORD DeleteUninstallTemp(DWORD flag, LPCWSTR folder);
    virtual DWORD EnumNetworkShares(void* list);
    virtual DWORD ExpandCompressedFile(LPCWSTR source, LPCWSTR destination);
    virtual DWORD GetDriverVersionNumber();
    virtual DWORD ScanLptEnumDevices(DWORD value);
    virtual DWORD ScanUsbPrintDevices(DWORD value);
    virtual DWORD GetSupportedEnvironments();
    virtual DWORD GetOutdatedDriverEnvironments(LPCWSTR printerName, void** driverInfo, DWORD* mask);
    virtual DWORD GetRunningEnvironmentBit();
    virtual DWORD GetUsbClassDriverFolders(LPWSTR source, LPWSTR target);
    // The class-driver steps: 1 in every installer-operations class.
    virtual DWORD PrepareUsbClassDriver(DWORD flag);
    virtual DWORD InstallUsbClassDriver();
    virtual DWORD InstallIeee1394ClassDriver();
    virtual void InstallColorProfiles();
    virtual DWORD RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment);
    virtual DWORD IsIppPluginPort(LPCWSTR port);
    virtual DWORD DeleteInsDrvIniAtReboot();
    virtual DWORD PrepareIeee1394InfFolder(LPWSTR files, LPWSTR folder);
    virtual DWORD CheckColorProfilesInUse(void* profiles);
    virtual DWORD SetDefaultPrinterEntry(LPCWSTR entry, DWORD flag);
    virtual DWORD StopSpoolerAndServices(LPWSTR tempPath);
    virtual DWORD IsRebootRequired();
};

class CInstallerOpsProxyEx : public CInstallerOpsProxy {
public:
    virtual DWORD CallX64DriverHelper(DWORD flag, PrinterSetupItem* item, void* extra);
    virtual DWORD CreateVolatileMachineKey(LPCWSTR subKey);
    virtual INT GetDriverInstallState(LPCWSTR model, LPCWSTR driverPath, DWORD mode, LPCWSTR environment);
};
