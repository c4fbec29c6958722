// The printer utility's operations as the installer operations call them: the
// spooler's CSpoolerPrinterUtil forwarded to one printer utility, through its
// virtual table (so the product class's overrides take effect).
#pragma once

#include "printerutil/printer_util.h"
#include "spooler/spooler_access.h"

// Each override calls the same operation on util_ when a target is set. With no target, most
// overrides return 0 or FALSE. CopyFilesExceptInfAndCat, CopyModelDestinationFiles and
// FindPrinterByName return 1 instead. GetTempOsFolder and FindModelInf fall back to the
// CSpoolerPrinterUtil base implementation, and SelectDriverFileProperty and
// GetPrinterDriverDirectory empty their output text.
class CPrinterUtilSpoolerCalls : public CSpoolerPrinterUtil {
public:
    // The target may be null here and set later with SetTarget. The adapter never deletes it.
    explicit CPrinterUtilSpoolerCalls(CPrinterUtil* util = nullptr) : util_(util) {}
    void SetTarget(CPrinterUtil* util) { util_ = util; }
    CPrinterUtil* Target() const { return util_; }

    // The TCP port detection result is 0 without a target, so `out` is not filled.
    INT DetectTcpPortType(HMODULE module, LPCWSTR address, TcpmonDeviceInfo* out) override {
        return util_ ? util_->DetectTcpPortType(module, address, out) : 0;
    }
    DWORD DetectUsbPrinterAsk(DWORD flag, LPCWSTR key) override {
        return util_ ? util_->DetectUsbPrinterAsk(flag, key) : 0;
    }
    DWORD DetectIeee1394PrinterAsk(DWORD flag, LPCWSTR key) override {
        return util_ ? util_->DetectIeee1394PrinterAsk(flag, key) : 0;
    }
    INT CheckProfilesInUse(const CStringArray& profileNames) override {
        return util_ ? util_->CheckProfilesInUse(profileNames) : 0;
    }
    // Without a target, `out` becomes an empty string, so callers never read leftover text.
    void SelectDriverFileProperty(INT kind, LPWSTR out) override {
        if (util_) util_->SelectDriverFileProperty(kind, out);
        else if (out) out[0] = 0;
    }
    DWORD GetEnvironmentIndexForBit(DWORD mask, INT* outIndex) override {
        return util_ ? util_->GetEnvironmentIndexForBit(mask, outIndex) : 0;
    }
    INT MoveMakerInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder) override {
        return util_ ? util_->MoveMakerInfsAside(driverFolder, windowsInfFolder, holdingFolder) : 0;
    }
    INT MoveOtherPdlInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder) override {
        return util_ ? util_->MoveOtherPdlInfsAside(driverFolder, windowsInfFolder, holdingFolder) : 0;
    }
    DWORD NetStartService(LPCWSTR serviceName) override { return util_ ? util_->NetStartService(serviceName) : 0; }
    DWORD NetStopService(LPCWSTR serviceName) override { return util_ ? util_->NetStopService(serviceName) : 0; }
    DWORD QueryServiceState(LPCWSTR serviceName) override {
        return util_ ? util_->QueryServiceState(serviceName) : 0;
    }
    DWORD StopServiceByName(LPCWSTR serviceName) override {
        return util_ ? util_->StopServiceByName(serviceName) : 0;
    }
    // The empty text and the 0 result together mirror how the utility reports a missing driver
    // directory.
    INT GetPrinterDriverDirectory(LPWSTR out, LPCWSTR environment) override {
        if (util_) return util_->GetPrinterDriverDirectory(out, environment);
        if (out) out[0] = 0;
        return 0;
    }
    INT DeleteRegistrySubkeys(HKEY root, LPCWSTR path) override {
        return util_ ? util_->DeleteRegistrySubkeys(root, path) : 0;
    }
    DWORD HasNoRegistrySubkeys(HKEY root, LPCWSTR path) override {
        return util_ ? util_->HasNoRegistrySubkeys(root, path) : 0;
    }
    // Without a target, `out` is left as it was.
    DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT ownNumber) override {
        return util_ ? util_->MakeUniquePrinterName(text, out, ownNumber) : 0;
    }
    // Without a target, the base class still answers the temporary folder.
    INT GetTempOsFolder(INT folderIndex, LPWSTR outFolder) override {
        return util_ ? util_->GetTempOsFolder(folderIndex, outFolder)
                     : CSpoolerPrinterUtil::GetTempOsFolder(folderIndex, outFolder);
    }
    // Without a target, the result is 1 rather than 0.
    INT CopyFilesExceptInfAndCat(LPCWSTR source, LPCWSTR destination) override {
        return util_ ? util_->CopyFilesExceptInfAndCat(source, destination) : 1;
    }
    // Like the copy above, the result is 1 without a target.
    INT CopyModelDestinationFiles(LPCWSTR source, INT driverVersion, LPCWSTR model, LPCWSTR destination) override {
        return util_ ? util_->CopyModelDestinationFiles(source, driverVersion, model, destination) : 1;
    }
    ULONGLONG SumFileSizes(LPCWSTR folder, const CStringArray& files) override {
        return util_ ? util_->SumFileSizes(folder, files) : 0;
    }
    ULONGLONG GetFolderSize(LPCWSTR folder, const CStringArray& names) override {
        return util_ ? util_->GetFolderSize(folder, names) : 0;
    }

    // Without a target, the base class lookup runs with the same arguments, including
    // clearWhenMissing.
    DWORD FindModelInf(LPCWSTR model, INT folderIndex, LPWSTR outInstalledInf, LPWSTR outMediumInf, INT folderNumber,
                       INT clearWhenMissing) override {
        return util_ ? util_->FindModelInf(model, folderIndex, outInstalledInf, outMediumInf, folderNumber,
                                           clearWhenMissing)
                     : CSpoolerPrinterUtil::FindModelInf(model, folderIndex, outInstalledInf, outMediumInf,
                                                         folderNumber, clearWhenMissing);
    }
    INT BuildPrinterInstallRecord(PrinterSetupItem* item, PrinterInstallRecord* record, InsCmnDriverRecord* model,
                                  INT forRunningEnvironment) override {
        return util_ ? util_->BuildPrinterInstallRecord(item, record, model, forRunningEnvironment) : 0;
    }
    // Without a target, nothing happens.
    void WaitPreConfigStatus(LPCWSTR printerName) override {
        if (util_) util_->WaitPreConfigStatus(printerName);
    }
    BOOL HasInnerComma(LPCWSTR text) override { return util_ ? util_->HasInnerComma(text) : FALSE; }
    BOOL SetPrinterPort(LPCWSTR printerName, LPCWSTR ports) override {
        return util_ ? util_->SetPrinterPort(printerName, ports) : FALSE;
    }
    // Without a target, the result is 1, unlike the FALSE and 0 results around it.
    INT FindPrinterByName(LPCWSTR name) override { return util_ ? util_->FindPrinterByName(name) : 1; }
    BOOL CheckNetworkPrinters(LPCWSTR printerName) override {
        return util_ ? util_->CheckNetworkPrinters(printerName) : FALSE;
    }
    // Without a target, the result is 0 whatever `add` is.
    INT EnsurePortRegistered(LPCWSTR portName, INT add) override {
        return util_ ? util_->EnsurePortRegistered(portName, add) : 0;
    }

private:
    // The utility that receives every call, or nullptr.
    CPrinterUtil* util_;
};
