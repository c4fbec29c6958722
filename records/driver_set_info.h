// The driver set's description, InsDrv.ini in the installer's work folder:
// read once on first use, then kept for the run (driver folders, supported
// models, USB and IEEE 1394 model lists, [Installer Info] switches, driver-set
// paths, page-description-language keys and version texts).
#pragma once

#include <string>
#include <vector>

#include "host/base/cstring.h"
#include "host/base/types.h"

// What the driver-set information asks of the rest of the program.
class DriverSetServices {
public:
    virtual ~DriverSetServices() = default;
    // The property store (the empty text for a property that is not set).
    virtual std::u16string GetProperty(const char16_t* name) = 0;
    // The system information: the installer's work folder with a trailing
    // backslash, the Windows 9x and NT versions (major x 100 + minor, 0 when
    // not that family) and whether the processor is x86.
    virtual std::u16string GetInstTempFolder() = 0;
    virtual INT GetVersion9x() = 0;
    virtual INT GetVersionNt() = 0;
    virtual INT IsX86() = 0;
    // The installer operations of the running system: `base` with the
    // environment suffix appended, and the driver version number.
    virtual std::u16string AppendEnvironmentSuffix(const std::u16string& base) = 0;
    virtual INT GetDriverVersionNumber() = 0;
    // The printer utility's model tests. IsModelInDriverSet: 1 when the driver
    // set's INF file of that driver version lists the model (a driver set
    // without declared driver folders); IsModelInVariantDriverSet: the same
    // over the driver folders InsDrv.ini declares; both with the running
    // system's environment when forRunningSystem is 1. IsModelOutsideDriverSet:
    // 0 when the name is one of the driver set's supported models, 1 otherwise.
    virtual INT IsModelInDriverSet(const std::u16string& model, INT driverVersion, INT forRunningSystem) = 0;
    virtual INT IsModelInVariantDriverSet(const std::u16string& model, INT driverVersion, INT forRunningSystem) = 0;
    virtual INT IsModelOutsideDriverSet(const std::u16string& model) = 0;
    // The installed-driver configuration: its state (0: no customization code)
    // and whether a customized INF file holds the model.
    virtual INT GetDriverConfigState() = 0;
    virtual INT MatchConfigValue(const std::u16string& model) = 0;
    // Shows a message by number with one text argument.
    virtual void ShowMessage(UINT number, const std::u16string& argument) = 0;
};

class CDriverSetInfo {
public:
    CDriverSetInfo();
    virtual ~CDriverSetInfo();
    CDriverSetInfo(const CDriverSetInfo&) = delete;
    CDriverSetInfo& operator=(const CDriverSetInfo&) = delete;

    virtual INT GetPnpModelList(INT type, INT pclFilter);
    // The product's driver version for an environment code; out: 64 characters.
    virtual INT GetModelDriverVersion(LPCWSTR modelName, LPWSTR out, INT environment);
    virtual INT GetCheckVersion(LPWSTR out);           // out: 64 characters
    virtual INT GetNewSpecDriverVersion(LPWSTR out);   // out: 64 characters
    virtual INT LoadDriverSetInfo();
    virtual INT GetModelCount();
    virtual void CopyModelName(LPWSTR out, INT index);  // out: 1024 characters
    virtual INT GetOldModel(LPWSTR out, LPCWSTR modelName);  // out: 520 characters
    virtual std::u16string GetPDriver98ME();
    virtual std::u16string GetPDriverNT40();
    virtual std::u16string GetPDriver2KVISTA();
    virtual std::u16string GetPDriverIA64();
    virtual std::u16string GetPDriverX64();
    virtual INT IsRestoreInstall();
    virtual void SetRestoreInstall(INT value);
    virtual INT IsCheckPreConfig();
    virtual INT IsCompareDriverFile();
    virtual void SetCompareDriverFile(INT value);
    virtual CStringArray& GetPdlRegistryKeys(CStringArray& out);
    virtual CStringArray& GetPrinterDriverNames(CStringArray& out);
    virtual INT FindModel(LPCWSTR name);
    virtual CStringArray& GetUsbModelList();
    virtual CStringArray& GetIeee1394ModelList();
    virtual INT IsUpdateNoQueueDriver();
    virtual void SetUpdateNoQueueDriver(INT value);
    virtual INT IsNoRegistDriverStore();
    virtual void SetNoRegistDriverStore(INT value);
    virtual INT IsUpdateCustomDriver();
    virtual void SetUpdateCustomDriver(INT value);
    virtual DWORD GetDriverFolderMask();
    virtual void SetDriverFolderMask(DWORD mask);
    virtual std::u16string GetDriverFolderName(UINT index);

    // The driver's entry in the driver section of a driver version (-1: the
    // running environment): -1 when missing or empty (and for version 1),
    // 0 when it begins with "P" or "p", 1 otherwise; the entry goes to `out`
    // (260 characters).
    INT GetModelDriverName(LPCWSTR driverName, LPWSTR out, INT driverVersion);

    // The services the object uses (not owned).
    void SetServices(DriverSetServices* services) { services_ = services; }
    const std::u16string& GetIniPath() const { return iniPath_; }

protected:
    std::u16string Property(const char16_t* name);
    void ReadDriverFolders();
    void ReadDriverSection(const std::u16string& section);
    void ReadInstallerInfo();
    void ReadPdlRegistryKeys();
    void ReadUsbKeloInstallDevices();
    void ReadLateSwitches();
    std::u16string ReadString(const char16_t* section, const char16_t* key, const char16_t* fallback,
                              DWORD chars);
    // The lines of a section (up to the first empty line); false when nothing was read.
    bool ReadSection(const char16_t* section, std::vector<std::u16string>& lines);

    DriverSetServices* services_ = nullptr;
    std::u16string iniPath_;
    CStringArray printerDriverNames_;
    CStringArray otherDriverNames_;
    CStringArray supportedModels_;
    CStringArray usbModels_;
    CStringArray ieee1394Models_;
    std::u16string pDriver98ME_, pDriverNT40_, pDriver2KVISTA_, pDriverIA64_, pDriverX64_;
    INT restoreInstall_ = 0;
    INT checkPreConfig_ = 1;
    INT compareDriverFile_ = 0;
    INT updateNoQueueDriver_ = 0;
    INT noRegistDriverStore_ = 0;
    INT updateCustomDriver_ = 0;
    CStringArray pdlRegistryKeys_;
    CStringArray usbKeloInstallDevices_;
    DWORD driverFolderMask_ = 0;
    std::u16string driverFolderNames_[4];
};

class CDriverSetInfoEx : public CDriverSetInfo {
public:
    CDriverSetInfoEx() = default;
    ~CDriverSetInfoEx() override;
    INT GetModelDriverVersion(LPCWSTR modelName, LPWSTR out, INT environment) override;
    // The driver version that a module version file in the work folder
    // (TEMPPATH) gives: its [Module] Version, "0.00" when it gives none.
    // `out`: 260 characters.
    void GetDriverVersion(LPCWSTR fileName, LPWSTR out);
};
