// The installer-operations proxy: chooses at Init the one installer-operations
// object of the running Windows class and forwards to it. Without an object
// (an unsupported system) every forwarder answers a fixed value and does
// nothing. The custom-action dispatcher creates CInstallerOpsProxyEx and owns it.
#pragma once

#include "host/base/types.h"
#include "spooler/installer_ops.h"

class CInstallerOpsProxy {
public:
    CInstallerOpsProxy() = default;
    virtual ~CInstallerOpsProxy();
    CInstallerOpsProxy(const CInstallerOpsProxy&) = delete;
    CInstallerOpsProxy& operator=(const CInstallerOpsProxy&) = delete;

    // The factory: 0, 0x80010048 (unsupported system) or 0x80010002.
    virtual DWORD Init();
    virtual DWORD ReleaseImpl();
    virtual DWORD HasImpl();
    virtual void GetSpoolerEnvironment(LPWSTR out);
    virtual INT Reserved5();
    virtual void DisableDevModeIcm(LPCWSTR printer);
    virtual void ReadDevicesEntry(LPWSTR text);
    virtual INT CopyDriverFilesToSpooler(DRIVER_INFO_6W* driver);
    virtual INT DeletePrinterCapKeys(LPCWSTR printer);
    virtual DWORD SetPrinterAttributes(PrinterInstallRecord* record, DWORD attributes);
    virtual INT GetPrinterDriverInfo2(HANDLE printer, LPBYTE* driverRecord, LPCWSTR environment);
    virtual INT Reserved12();
    virtual INT SupportsIA64Environment();
    virtual INT SupportsX64Environment();

#define IOPS_PROXY_R(type, name, params, args, rootValue, noObject) virtual type name params;
#define IOPS_PROXY_V(name, params, args) virtual void name params;
// Two slots of the range hold operations of the proxy's own, with the
// parameters of the operation they stand for:
//   GetEnvironmentDriverFolder (for AppendEnvironmentFolder): INSTALLDIR followed
//     by the environment folder of the running system;
//   GetSystemFilePath (for GetSpoolerExeName): the spooler program's full path;
//     1 without an object.
#define IOPS_PROXY_NAME_AppendEnvironmentFolder GetEnvironmentDriverFolder
#define IOPS_PROXY_NAME_GetSpoolerExeName GetSystemFilePath
#define IOPS_PROXY_S(type, name, params, args, rootValue, noObject) virtual type IOPS_PROXY_NAME_##name params;
    INSTALLER_OPS_LIST(IOPS_PROXY_R, IOPS_PROXY_V, IOPS_PROXY_S)
#undef IOPS_PROXY_S
#undef IOPS_PROXY_NAME_AppendEnvironmentFolder
#undef IOPS_PROXY_NAME_GetSpoolerExeName

    virtual DWORD IsIppPluginPort(LPCWSTR port);
    virtual void ApplyPrinterSelection(LPCWSTR portText);
    INSTALLER_OPS_REBOOT_LIST(IOPS_PROXY_R)
    virtual DWORD AdjustDevModeIcm(LPVOID devMode);
#undef IOPS_PROXY_R
#undef IOPS_PROXY_V

    // The chosen object (null without one).
    CInstallerOpsBase* Impl() const { return impl_; }

protected:
    DWORD hasImpl_ = 0;
    CInstallerOpsBase* impl_ = nullptr;

private:
    // The test order of the factory; null for an unsupported system.
    static CInstallerOpsBase* CreateForRunningSystem();
};

class CInstallerOpsProxyEx : public CInstallerOpsProxy {
public:
    void ApplyPrinterSelection(LPCWSTR portText) override;

    // Forwarders of the product layer's operations; 0 without an object.
    virtual DWORD CallX64DriverHelper(DWORD operation, PrinterSetupItem* item, void* printer);
    INT GetDriverInstallState(LPCWSTR driver, LPCWSTR file, DWORD mode, LPCWSTR environment);
    // Always 0.
    DWORD CreateVolatileMachineKey(LPCWSTR subkey);
};
