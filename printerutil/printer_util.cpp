// The printer utility's construction and destruction, and the generic bodies
// of five operations that the product class replaces (only the product class
// is created, so they never run).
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

// ---- generic bodies the product class replaces ---------------------------------------

DWORD CPrinterUtil::UpdateOneDriverFlag() { return 0; }

DWORD CPrinterUtil::ValidatePrinterName(INT /*printerNumber*/) { return 0; }
DWORD CPrinterUtil::ValidateShareSettings(LPCWSTR /*shareName*/, LPCWSTR /*additionalMask*/, INT /*printerNumber*/) {
    return 0;
}

INT CPrinterUtil::CopyModelDestinationFiles(LPCWSTR /*sourceFolder*/, INT /*driverVersion*/, LPCWSTR /*modelName*/,
                                            LPCWSTR /*destinationFolder*/) {
    return 1;
}

void CPrinterUtil::ApplySharing(INT /*printerNumber*/) {}

