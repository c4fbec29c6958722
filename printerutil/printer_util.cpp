#include "printerutil/printer_util.h"

// Least bodies: each answers success and changes nothing.
DWORD CPrinterUtil::StopFennixForInstall() { return 0; }
DWORD CPrinterUtil::CheckSpoolwatch() { return 0; }
DWORD CPrinterUtil::SetFirstSpoolerStop() { return 0; }
DWORD CPrinterUtil::StopKeloServiceForInstall() { return 0; }
DWORD CPrinterUtil::CheckPyleServiceState() { return 0; }
DWORD CPrinterUtil::CheckLindqo() { return 0; }
DWORD CPrinterUtil::RestartFennix() { return 0; }
DWORD CPrinterUtil::RestartSpoolwatchList() { return 0; }
DWORD CPrinterUtil::RestartLindqoService(INT*) { return 0; }
DWORD CPrinterUtil::RestartKeloService() { return 0; }
DWORD CPrinterUtil::RestartPyleService() { return 0; }
DWORD CPrinterUtil::RestartSpoolerDependents() { return 0; }
DWORD CPrinterUtil::UpdateOneDriverFlag() { return 0; }
DWORD CPrinterUtil::CountPrintersAndPorts() { return 0; }
DWORD CPrinterUtil::UpdatePortState() { return 0; }
DWORD CPrinterUtil::GetSourcePath(DWORD) { return 0; }
DWORD CPrinterUtil::DeleteJnqWorkFiles() { return 0; }
DWORD CPrinterUtil::DeleteInstallFolder() { return 0; }
DWORD CPrinterUtil::DeleteDiscoveryWorkFolders() { return 0; }
DWORD CPrinterUtil::CleanDriverDirectories() { return 0; }
DWORD CPrinterUtil::DeleteDriverFilesFromSourcePath() { return 0; }
DWORD CPrinterUtil::DeleteTempFolder() { return 0; }
INT CPrinterUtil::ReadMediaType() { return 0; }
DWORD CPrinterUtil::AskResumeEarlierRun() { return 0; }
void CPrinterUtil::LogRestoreDataError(DWORD) {}
DWORD CPrinterUtil::SaveRestoreData() { return 0; }
DWORD CPrinterUtil::CopyEnviniToTemp(LPWSTR) { return 0; }
DWORD CPrinterUtil::ReadDriverFileSets(LPWSTR) { return 0; }
DWORD CPrinterUtil::CheckSystemPrerequisite() { return 0; }
DWORD CPrinterUtil::CheckScreenResolution() { return 0; }
DWORD CPrinterUtil::CheckSpoolerDependencies() { return 0; }
DWORD CPrinterUtil::CheckJnqVersion() { return 0; }
DWORD CPrinterUtil::CheckKeloVersion() { return 0; }
DWORD CPrinterUtil::CheckNetworkSupport() { return 0; }
DWORD CPrinterUtil::CheckInfCatalogSupport() { return 0; }
DWORD CPrinterUtil::CheckCatalogSupport(LPCWSTR) { return 0; }
DWORD CPrinterUtil::CheckCatalogSupportEx(DWORD) { return 0; }
DWORD CPrinterUtil::CheckDriverFilesInUse() { return 0; }
DWORD CPrinterUtil::DetectClassDriverInfs(LPCWSTR) { return 0; }
DWORD CPrinterUtil::EstimateDriverDiskSpace() { return 0; }
DWORD CPrinterUtil::CollectDriverEntries() { return 0; }
DWORD CPrinterUtil::SaveOrRestoreLindqoAutostart(DWORD) { return 0; }
DWORD CPrinterUtil::MatchPrinterObject() { return 0; }
DWORD CPrinterUtil::NetStartService(LPCWSTR) { return 0; }
DWORD CPrinterUtil::NetStopService(LPCWSTR) { return 0; }
DWORD CPrinterUtil::QueryServiceState(LPCWSTR) { return 0; }
DWORD CPrinterUtil::IsProcessRunning(LPCWSTR) { return 0; }
DWORD CPrinterUtil::InstallUsbPnpPrinter() { return 0; }
DWORD CPrinterUtil::InstallIeee1394PnpPrinter() { return 0; }
DWORD CPrinterUtil::DetectIeee1394PrinterAsk(DWORD, LPCWSTR) { return 0; }
DWORD CPrinterUtil::CollectColorProfileNames() { return 0; }
DWORD CPrinterUtil::CollectPnpColorProfileNames() { return 0; }
DWORD CPrinterUtil::SaveColorProfiles() { return 0; }
DWORD CPrinterUtil::RestoreNewerColorProfiles() { return 0; }
DWORD CPrinterUtil::RestoreNewerAddedDriverProfiles() { return 0; }
DWORD CPrinterUtil::SetConsoleImeLoading(DWORD) { return 0; }
DWORD CPrinterUtil::RunKeloSetup() { return 0; }
DWORD CPrinterUtil::RunFetchor() { return 0; }
DWORD CPrinterUtil::CopyFetchorFiles() { return 0; }
DWORD CPrinterUtil::ReadFetchorLevel() { return 0; }
DWORD CPrinterUtil::ReadFetchorInfoPrinters() { return 0; }
DWORD CPrinterUtil::RunJnqStep() { return 0; }
DWORD CPrinterUtil::RestartLindqoUnlessKelo() { return 0; }
DWORD CPrinterUtil::StartKeloServiceForFetchor() { return 0; }
DWORD CPrinterUtil::SetSelectJob() { return 0; }
DWORD CPrinterUtil::SelectJobA() { return 0; }
DWORD CPrinterUtil::SelectJobB() { return 0; }
DWORD CPrinterUtil::HasNoRegistrySubkeys(HKEY, LPCWSTR) { return 0; }

DWORD CPrinterUtilEx::GetSelectedDriverEntry(INT) { return 0; }
DWORD CPrinterUtilEx::ValidatePrinterName(INT) { return 0; }
DWORD CPrinterUtilEx::ValidateShareSettings(LPCWSTR, LPCWSTR, INT) { return 0; }
DWORD CPrinterUtilEx::DetectUsbPrinterAsk(DWORD, LPCWSTR) { return 1; }
