// The printer utility's construction and destruction, and the default answers
// of the operations whose theme is not built yet: 0 for checks and actions, the
// "nothing found" answer for queries, out values emptied.
#include "printerutil/printer_util.h"

#include "printerutil/printer_util_types.h"

CPrinterUtil::CPrinterUtil(void* owner) : owner_(owner), lastQueryResult_(0) {
    pendingInfEntries_.clear();
    modelListCache_.clear();
    installedInfCache_.clear();
    mediumInfCache_.clear();
    preparedInfCache_.clear();
    colorProfileNames_.clear();
    copiedVariantFolders_.SetSize(0);
}

CPrinterUtil::~CPrinterUtil() {
    for (auto& [name, entry] : modelListCache_) {
        delete entry;
        entry = nullptr;
    }
    copiedVariantFolders_.RemoveAll();
    colorProfileNames_.clear();
    pendingInfEntries_.clear();
    installedInfCache_.clear();
    mediumInfCache_.clear();
    preparedInfCache_.clear();
    modelListCache_.clear();
}

DWORD CPrinterUtil::ReservedSlot() { return 0; }

// ---- default answers ----------------------------------------------------------------

DWORD CPrinterUtil::StopFennixForInstall() { return 0; }
DWORD CPrinterUtil::CheckSpoolwatch() { return 0; }
DWORD CPrinterUtil::StopKeloServiceForInstall() { return 0; }
DWORD CPrinterUtil::CheckPyleServiceState() { return 0; }
DWORD CPrinterUtil::CheckJnqVersion() { return 0; }
DWORD CPrinterUtil::CheckKeloVersion() { return 0; }
DWORD CPrinterUtil::UpdateOneDriverFlag() { return 0; }
DWORD CPrinterUtil::GetSourcePath(DWORD /*type*/) { return 0; }
DWORD CPrinterUtil::DeleteJnqWorkFiles() { return 0; }
DWORD CPrinterUtil::DeleteInstallFolder() { return 0; }
DWORD CPrinterUtil::DeleteDiscoveryWorkFolders() { return 0; }
DWORD CPrinterUtil::CleanDriverDirectories() { return 0; }
DWORD CPrinterUtil::DeleteDriverFilesFromSourcePath() { return 0; }
DWORD CPrinterUtil::RestartFennix() { return 0; }
DWORD CPrinterUtil::RestartSpoolwatchList() { return 0; }

DWORD CPrinterUtil::RestartLindqoService(INT* state) {
    if (state != nullptr) *state = 0;
    return 0;
}

DWORD CPrinterUtil::RestartKeloService() { return 0; }
DWORD CPrinterUtil::RestartPyleService() { return 0; }
DWORD CPrinterUtil::RunJnqStep() { return 0; }
DWORD CPrinterUtil::RunKeloSetup() { return 0; }
DWORD CPrinterUtil::RestartLindqoUnlessKelo() { return 0; }
DWORD CPrinterUtil::StartKeloServiceForFetchor() { return 0; }
DWORD CPrinterUtil::CopyFetchorFiles() { return 0; }
DWORD CPrinterUtil::RunFetchor() { return 0; }

DWORD CPrinterUtil::SaveOrRestoreLindqoAutostart(DWORD /*flag*/) { return 1; }
INT CPrinterUtil::CloseFennixManager() { return 0; }
INT CPrinterUtil::StartFennixAdmin() { return 0; }
INT CPrinterUtil::ControlFennixAgentService(INT /*start*/, DWORD* /*state*/) { return 1; }
INT CPrinterUtil::CheckPyleService() { return 1; }
INT CPrinterUtil::CheckOrStartSpoolwatchList(INT /*mode*/) { return 0; }
INT CPrinterUtil::ApplySelectedDriver(INT /*entry*/) { return 1; }
DWORD CPrinterUtil::GetSelectedDriverEntry(INT /*entry*/) { return 0; }
DWORD CPrinterUtil::RunJnqSetup() { return 0; }
INT CPrinterUtil::ReadJnqSetupResult(LPCWSTR /*resultPath*/) { return 0; }
DWORD CPrinterUtil::RegisterJnqUser() { return 0; }
DWORD CPrinterUtil::RegisterQuaylink(LPCWSTR /*toolPath*/, LPCWSTR /*toolVersion*/) { return 0; }
DWORD CPrinterUtil::ValidatePrinterName(INT /*printerNumber*/) { return 0; }
DWORD CPrinterUtil::ValidateShareSettings(LPCWSTR /*shareName*/, LPCWSTR /*additionalMask*/, INT /*printerNumber*/) {
    return 0;
}
DWORD CPrinterUtil::ReadFetchorLevel() { return 0; }
INT CPrinterUtil::CheckCompanionRebootFlags() { return -1; }

INT CPrinterUtil::IsDriverInstalled(LPCWSTR /*driverName*/, INT* driverVersion) {
    if (driverVersion != nullptr) *driverVersion = 0;
    return -2;
}

DWORD CPrinterUtil::CheckCatalogSupport(LPCWSTR /*driverFolder*/) { return 0; }
DWORD CPrinterUtil::DetectClassDriverInfs(LPCWSTR /*kind*/) { return 0; }

INT CPrinterUtil::QueryPrinterState(LPCWSTR /*printerName*/, INT /*kind*/, LPWSTR outText) {
    if (outText != nullptr) outText[0] = 0;
    return 0;
}

INT CPrinterUtil::CheckKeloServiceVersion(LPCWSTR /*requiredVersion*/, LPCWSTR /*requiredBuild*/,
                                          LPCWSTR /*productName*/) {
    return 0;
}
INT CPrinterUtil::CheckJnqRegistered(LPCWSTR /*requiredVersion*/, LPCWSTR /*requiredBuild*/, CString* /*outBuild*/) {
    return 2;
}
INT CPrinterUtil::WriteFetchorInfoIni() { return 1; }
INT CPrinterUtil::HasProfileValue(HKEY /*key*/, LPCWSTR /*name*/) { return 0; }

INT CPrinterUtil::CopyOemInf(const CStringArray* /*filter*/, CStringArray* /*copies*/) { return 0; }


INT CPrinterUtil::ReadPnpPrinterEntry(LPCWSTR /*insDrvPath*/, LPCWSTR /*section*/, CStringArray& hardwareIds,
                                      CStringArray& infs, INT /*driverFolderIndex*/) {
    hardwareIds.RemoveAll();
    infs.RemoveAll();
    return 0;
}


DWORD CPrinterUtil::ReadFetchorInfoPrinters() { return 0; }
INT CPrinterUtil::CopyFilesExceptInfAndCat(LPCWSTR /*sourceFolder*/, LPCWSTR /*destinationFolder*/) { return 1; }
INT CPrinterUtil::CopyModelDestinationFiles(LPCWSTR /*sourceFolder*/, INT /*driverVersion*/, LPCWSTR /*modelName*/,
                                            LPCWSTR /*destinationFolder*/) {
    return 1;
}
DWORD CPrinterUtil::SumFileSizes(LPCWSTR /*folder*/, const CStringArray& /*fileNames*/) { return 0; }
INT CPrinterUtil::MoveMakerInfsAside(LPCWSTR /*driverFolder*/, LPCWSTR /*windowsInfFolder*/,
                                     LPCWSTR /*holdingFolder*/) {
    return 0;
}
INT CPrinterUtil::AddWininitRename(LPCWSTR /*targetPath*/, LPCWSTR /*sourcePath*/) { return 0; }
INT CPrinterUtil::CheckProfilesInUse(const CStringArray& /*profileNames*/) { return 0; }
INT CPrinterUtil::IsMediumProfileNewer(LPCWSTR /*installedPath*/, LPCWSTR /*fileName*/) { return 0; }

DWORD CPrinterUtil::SetOtherDevicePath() { return 0; }
DWORD CPrinterUtil::CollectDriverEntries() { return 0; }

void CPrinterUtil::ApplySharing(INT /*printerNumber*/) {}
DWORD CPrinterUtil::RegisterQuaylinkUser() { return 0; }
DWORD CPrinterUtil::CheckLindqo() { return 0; }
DWORD CPrinterUtil::CopyLprFilesToSystem() { return 0; }
void CPrinterUtil::RedirectInfSourceDisks(LPCWSTR /*infPath*/, LPCWSTR /*sourceFilePath*/) {}


DWORD CPrinterUtil::CheckInstalledDriversPerEnvironment(LPCWSTR /*driverName*/, LPCWSTR /*versionText*/,
                                                        DWORD* outUpdateMask) {
    if (outUpdateMask != nullptr) *outUpdateMask = 0;
    return 0;
}

void CPrinterUtil::DeleteInstalledUpdFile(INT /*environmentIndex*/, PrinterListRecord* /*record*/) {}
DWORD CPrinterUtil::CheckInfCatalogSupport() { return 0; }
DWORD CPrinterUtil::CheckCatalogSupportEx(DWORD /*environmentBits*/) { return 0; }
DWORD CPrinterUtil::CollectColorProfileNames() { return 0; }
DWORD CPrinterUtil::CollectPnpColorProfileNames() { return 0; }
DWORD CPrinterUtil::SaveColorProfiles() { return 0; }
DWORD CPrinterUtil::RestoreNewerColorProfiles() { return 0; }
DWORD CPrinterUtil::RestoreNewerAddedDriverProfiles() { return 0; }
INT CPrinterUtil::MoveOtherPdlInfsAside(LPCWSTR /*driverFolder*/, LPCWSTR /*windowsInfFolder*/,
                                        LPCWSTR /*holdingFolder*/) {
    return 0;
}
void CPrinterUtil::SelectBoardDriverModel(LPWSTR /*modelName*/, const CString& /*deviceAddress*/) {}

CString CPrinterUtil::ReadInsDrvSections(CString& out, LPCWSTR /*section*/) {
    out.Empty();
    return out;
}

INT CPrinterUtil::CreateNetworkPort(LPCWSTR /*address*/) { return 0; }
