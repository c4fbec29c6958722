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

DWORD CPrinterUtil::UpdateOneDriverFlag() { return 0; }
DWORD CPrinterUtil::GetSourcePath(DWORD /*type*/) { return 0; }
DWORD CPrinterUtil::DeleteDriverFilesFromSourcePath() { return 0; }


DWORD CPrinterUtil::ValidatePrinterName(INT /*printerNumber*/) { return 0; }
DWORD CPrinterUtil::ValidateShareSettings(LPCWSTR /*shareName*/, LPCWSTR /*additionalMask*/, INT /*printerNumber*/) {
    return 0;
}


DWORD CPrinterUtil::CheckCatalogSupport(LPCWSTR /*driverFolder*/) { return 0; }
DWORD CPrinterUtil::DetectClassDriverInfs(LPCWSTR /*kind*/) { return 0; }





INT CPrinterUtil::ReadPnpPrinterEntry(LPCWSTR /*insDrvPath*/, LPCWSTR /*section*/, CStringArray& hardwareIds,
                                      CStringArray& infs, INT /*driverFolderIndex*/) {
    hardwareIds.RemoveAll();
    infs.RemoveAll();
    return 0;
}


INT CPrinterUtil::CopyFilesExceptInfAndCat(LPCWSTR /*sourceFolder*/, LPCWSTR /*destinationFolder*/) { return 1; }
INT CPrinterUtil::CopyModelDestinationFiles(LPCWSTR /*sourceFolder*/, INT /*driverVersion*/, LPCWSTR /*modelName*/,
                                            LPCWSTR /*destinationFolder*/) {
    return 1;
}
INT CPrinterUtil::MoveMakerInfsAside(LPCWSTR /*driverFolder*/, LPCWSTR /*windowsInfFolder*/,
                                     LPCWSTR /*holdingFolder*/) {
    return 0;
}
INT CPrinterUtil::AddWininitRename(LPCWSTR /*targetPath*/, LPCWSTR /*sourcePath*/) { return 0; }

DWORD CPrinterUtil::SetOtherDevicePath() { return 0; }

void CPrinterUtil::ApplySharing(INT /*printerNumber*/) {}
void CPrinterUtil::RedirectInfSourceDisks(LPCWSTR /*infPath*/, LPCWSTR /*sourceFilePath*/) {}



DWORD CPrinterUtil::CheckInfCatalogSupport() { return 0; }
DWORD CPrinterUtil::CheckCatalogSupportEx(DWORD /*environmentBits*/) { return 0; }
INT CPrinterUtil::MoveOtherPdlInfsAside(LPCWSTR /*driverFolder*/, LPCWSTR /*windowsInfFolder*/,
                                        LPCWSTR /*holdingFolder*/) {
    return 0;
}

CString CPrinterUtil::ReadInsDrvSections(CString& out, LPCWSTR /*section*/) {
    out.Empty();
    return out;
}

