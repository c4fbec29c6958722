#include "spooler/installer_ops_proxy.h"

// Least bodies: the installer-operations family is chosen and called by the
// spooler subsystem. Each answers as it does for a system without an object,
// except where the engine relies on success.
DWORD CInstallerOpsProxy::Init() { return 0; }
DWORD CInstallerOpsProxy::FormatEnvironmentNames(DWORD, LPWSTR out) {
    if (out != nullptr) out[0] = 0;
    return 0;
}
void CInstallerOpsProxy::GetEnvironmentDriverFolder(LPWSTR) {}
void CInstallerOpsProxy::AppendEnvironmentSuffix(LPWSTR, LPCWSTR) {}
DWORD CInstallerOpsProxy::CheckPrinterPortExists(LPCWSTR, LPCWSTR) { return 0; }
void CInstallerOpsProxy::ApplyPrinterSelection(LPCWSTR) {}
DWORD CInstallerOpsProxy::ApplyPrinterSharing(LPCWSTR) { return 0; }
DWORD CInstallerOpsProxy::CheckLprSupport() { return 1; }
DWORD CInstallerOpsProxy::CheckPclRebootVersion(LPCWSTR, LPCWSTR) { return 1; }
DWORD CInstallerOpsProxy::CheckPsRebootVersion(LPCWSTR, LPCWSTR) { return 1; }
DWORD CInstallerOpsProxy::CopyVariantFilesForEnvironment(INT, LPCWSTR, DWORD) { return 0; }
DWORD CInstallerOpsProxy::CheckUsePrintUi(LPCWSTR) { return 0; }
DWORD CInstallerOpsProxy::SetSpoolerFlags(LPCWSTR, INT) { return 0; }
DWORD CInstallerOpsProxy::DeleteUninstallTemp(DWORD flag, LPCWSTR) { return flag == 1 ? 23 : 1; }
DWORD CInstallerOpsProxy::EnumNetworkShares(void*) { return 1; }
DWORD CInstallerOpsProxy::ExpandCompressedFile(LPCWSTR, LPCWSTR) { return 0; }
DWORD CInstallerOpsProxy::GetDriverVersionNumber() { return 3; }
DWORD CInstallerOpsProxy::ScanLptEnumDevices(DWORD) { return 1; }
DWORD CInstallerOpsProxy::ScanUsbPrintDevices(DWORD) { return 1; }
DWORD CInstallerOpsProxy::GetSupportedEnvironments() { return 56; }
DWORD CInstallerOpsProxy::GetOutdatedDriverEnvironments(LPCWSTR, void** driverInfo, DWORD* mask) {
    if (driverInfo != nullptr) *driverInfo = nullptr;
    if (mask != nullptr) *mask = 0;
    return 0;
}
DWORD CInstallerOpsProxy::GetRunningEnvironmentBit() { return 32; }
DWORD CInstallerOpsProxy::GetUsbClassDriverFolders(LPWSTR, LPWSTR) { return 0; }
DWORD CInstallerOpsProxy::PrepareUsbClassDriver(DWORD) { return 1; }
DWORD CInstallerOpsProxy::InstallUsbClassDriver() { return 1; }
DWORD CInstallerOpsProxy::InstallIeee1394ClassDriver() { return 1; }
void CInstallerOpsProxy::InstallColorProfiles() {}
DWORD CInstallerOpsProxy::RegisterInstalledPrinters(PrinterSetupItem*, DWORD) { return 1; }
DWORD CInstallerOpsProxy::IsIppPluginPort(LPCWSTR) { return 0; }
DWORD CInstallerOpsProxy::DeleteInsDrvIniAtReboot() { return 1; }
DWORD CInstallerOpsProxy::PrepareIeee1394InfFolder(LPWSTR, LPWSTR) { return 1; }
DWORD CInstallerOpsProxy::CheckColorProfilesInUse(void*) { return 0; }
DWORD CInstallerOpsProxy::SetDefaultPrinterEntry(LPCWSTR, DWORD) { return 1; }
DWORD CInstallerOpsProxy::StopSpoolerAndServices(LPWSTR) { return 1; }
DWORD CInstallerOpsProxy::IsRebootRequired() { return 0; }

DWORD CInstallerOpsProxyEx::CallX64DriverHelper(DWORD, PrinterSetupItem*, void*) { return 1; }
DWORD CInstallerOpsProxyEx::CreateVolatileMachineKey(LPCWSTR) { return 0; }
INT CInstallerOpsProxyEx::GetDriverInstallState(LPCWSTR, LPCWSTR, DWORD, LPCWSTR) { return 0; }
