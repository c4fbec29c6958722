// The printer utility's operations as the installer operations call them: the
// spooler's CSpoolerPrinterUtil forwarded to one printer utility, through its
// virtual table (so the product class's overrides take effect).
#pragma once

#include "printerutil/printer_util.h"
#include "spooler/spooler_access.h"

class CPrinterUtilSpoolerCalls : public CSpoolerPrinterUtil {
public:
    explicit CPrinterUtilSpoolerCalls(CPrinterUtil* util = nullptr) : util_(util) {}
    void SetTarget(CPrinterUtil* util) { util_ = util; }
    CPrinterUtil* Target() const { return util_; }

    INT DetectTcpPortType(HMODULE module, LPCWSTR address, TcpmonDeviceInfo* out) override {
        return util_ ? util_->DetectTcpPortType(module, address, out) : 0;
    }
    INT DeleteRegistrySubkeys(HKEY root, LPCWSTR path) override {
        return util_ ? util_->DeleteRegistrySubkeys(root, path) : 0;
    }
    DWORD HasNoRegistrySubkeys(HKEY root, LPCWSTR path) override {
        return util_ ? util_->HasNoRegistrySubkeys(root, path) : 0;
    }
    DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT ownNumber) override {
        return util_ ? util_->MakeUniquePrinterName(text, out, ownNumber) : 0;
    }
    INT GetPrinterDriverDirectory(LPWSTR out, LPCWSTR environment) override {
        return util_ ? util_->GetPrinterDriverDirectory(out, environment)
                     : CSpoolerPrinterUtil::GetPrinterDriverDirectory(out, environment);
    }
    DWORD GetEnvironmentIndexForBit(DWORD mask, INT* outIndex) override {
        return util_ ? util_->GetEnvironmentIndexForBit(mask, outIndex) : 0;
    }
    INT GetTempOsFolder(INT folderIndex, LPWSTR outFolder) override {
        return util_ ? util_->GetTempOsFolder(folderIndex, outFolder)
                     : CSpoolerPrinterUtil::GetTempOsFolder(folderIndex, outFolder);
    }
    INT CopyFilesExceptInfAndCat(LPCWSTR source, LPCWSTR destination) override {
        return util_ ? util_->CopyFilesExceptInfAndCat(source, destination) : 1;
    }
    INT CopyModelDestinationFiles(LPCWSTR source, INT driverVersion, LPCWSTR model, LPCWSTR destination) override {
        return util_ ? util_->CopyModelDestinationFiles(source, driverVersion, model, destination) : 1;
    }
    DWORD SumFileSizes(LPCWSTR folder, const CStringArray& files) override {
        return util_ ? util_->SumFileSizes(folder, files) : 0;
    }
    ULONGLONG GetFolderSize(LPCWSTR folder, const CStringArray& names) override {
        return util_ ? util_->GetFolderSize(folder, names) : 0;
    }

private:
    CPrinterUtil* util_;
};
