// The installed-driver configuration: the driver set's customization code and
// the models of its customized INF files, the customization code installed
// printers carry, what happens to the saved data of a printer whose driver the
// installation updates, the maker's per-user printer keys, the drivers'
// dependent-file lists, and the backup of the printers' update files
// (BackupUpdFileInfo.ini in <restore folder>\<version>\).
#pragma once

#include <map>
#include <string>

#include "host/base/cstring.h"
#include "host/base/types.h"

struct PrinterSaveInfo;
class CPrinterObjectList;
class CDriverSetInfo;
class CPrinterRestore;

// What the driver configuration asks of the components and of the layers above.
class DriverConfigServices {
public:
    virtual ~DriverConfigServices() = default;
    virtual CPrinterObjectList* GetPrinterObjectList() = 0;
    virtual CDriverSetInfo* GetDriverSetInfo() = 0;
    virtual CPrinterRestore* GetPrinterRestore() = 0;
    // The printer utility: the driver-file folder of the running environment
    // (260 characters; 0 on success), the spooler's printer-driver folder
    // without a closing backslash ("" when the spooler gives none), whether
    // the installation resumes an interrupted one, and its two tests of a
    // driver (0: it belongs to the driver set, by the supported models / by
    // the USB and IEEE 1394 lists).
    virtual DWORD ReadDriverFileSets(LPWSTR folder) = 0;
    virtual std::u16string GetPrinterDriverDirectory() = 0;
    virtual INT IsResumeMode() = 0;
    virtual INT IsModelOutsideDriverSet(const std::u16string& model) = 0;
    virtual INT MatchDriverNames(LPCWSTR driverName) = 0;
    // The common installer library: the model names of an INF file (0 on success).
    virtual DWORD GetInfModelNames(LPCWSTR infPath, CStringArray& names) = 0;
    // The installer operations of the running Windows: the driver version
    // number, and the registry key of its version-3 drivers.
    virtual INT GetDriverVersionNumber() = 0;
    virtual std::u16string GetDriversRegistryKey() = 0;
};

class CDriverConfig {
public:
    CDriverConfig();
    virtual ~CDriverConfig();
    CDriverConfig(const CDriverConfig&) = delete;
    CDriverConfig& operator=(const CDriverConfig&) = delete;

    // Reads CUSTOMIZATION_CODE and the customized models from the driver
    // set's INF files, then sets the backup paths. 0, or 0x8001006B (message
    // 60) when only some of the driver folders are customized.
    virtual DWORD ReadCustomizationCode();
    // USEPRINTUI, FETCHORLEVEL, CATSUPPORT, the Plug and Play flags; switches
    // the driver-file comparison off. 0.
    virtual DWORD ReadDriverUiOptions();
    // 1 when a customization code is held.
    virtual INT GetState();
    // 1 when a customized INF file offers the model (without regard to case).
    virtual INT MatchConfigValue(LPCWSTR modelName);
    // The first byte of the printer's CustomCode printer data (0 when it has none).
    virtual DWORD GetInstalledCustomCode(LPCWSTR printerName, INT* code);
    // 1 when the printer carries a customization code other than 0.
    virtual DWORD GetConfigFlag(LPCWSTR printerName, INT* flag);
    virtual DWORD FindPrintersUsingDriver();
    // Adjusts a printer's saved description before it is written to RST_PRN.dat.
    virtual DWORD RenameConfigFile(PrinterSaveInfo* info);
    // Brings a printer's backed-up update file back when it is registered again.
    virtual DWORD RestorePrinterUpdateFile(LPCWSTR driverName, LPCWSTR printerName);
    // Removes the backup folder unless its list still names a file.
    virtual DWORD CleanUpBackupFolder();
    // A fresh run empties the backup folder; a resumed one reloads the list.
    virtual void PrepareUpdateFileBackup();
    // Delete the printer's CustomCode / CustomComment printer data (0 when missing).
    virtual DWORD DeletePrinterCustomCode(LPCWSTR printerName);
    virtual DWORD DeletePrinterCustomComment(LPCWSTR printerName);
    virtual INT CheckOldDriverFound();
    virtual void CompareDriverNames(LPCWSTR driverName);
    virtual INT IsCustomizedPrinterFound();
    // The first installed printer that raised the customized-printer flag,
    // and its CustomCode (0 when the driver set's customization code raised
    // it); "" before the flag rose.
    const std::u16string& GetCustomizedPrinter() const { return customizedPrinter_; }
    INT GetCustomizedPrinterCode() const { return customizedPrinterCode_; }
    virtual INT IsOldCustomDriverInUse();
    virtual void SetOldCustomDriverInUse(INT value);
    // 1 when an installed printer of a driver of the driver set (mode 0: by
    // the supported models, 1: by the USB and IEEE 1394 lists) carries a code.
    virtual INT FindCustomizedRestoredPrinter(INT mode);
    virtual DWORD SetPnpUseFlags();
    // Deletes root\SOFTWARE\ORDAL\<PDL key>\<printer> with its tree; a Windows error code.
    virtual LONG CleanMakerSoftwareKeys(HKEY root, LPCWSTR printerName);
    // The treatment of a printer's saved data: 0 kept, 1 settings dropped,
    // 2 configuration file backed up, 3 rename entry dropped.
    virtual DWORD ApplySelectJob(LPCWSTR printerName, INT* treatment, INT hasRenameEntry);
    virtual DWORD BackupUpdateFiles(LPCWSTR printerName, LPCWSTR fileName);
    virtual DWORD ReadBackupUpdFileLine(LPCWSTR printerName, LPWSTR out, DWORD size);
    // Writes the printer's entry, or deletes it when `value` is null.
    virtual DWORD WriteBackupUpdFileLine(LPCWSTR printerName, LPCWSTR value);
    virtual DWORD RestoreBackupFiles(LPCWSTR backupPath);
    virtual DWORD AddDependentFile(LPCWSTR driverName, LPCWSTR filePath);
    virtual DWORD GetVersion3Path(DWORD size, LPWSTR out);
    virtual DWORD CreateVersionFolder(DWORD size, LPWSTR out);
    virtual DWORD GetVersionSubfolder(DWORD size, LPWSTR out);
    virtual DWORD EditMultiSzValue(LPCWSTR driverName, LPCWSTR fileName, LPCWSTR valueName);

    // The services the object uses (not owned).
    void SetServices(DriverConfigServices* services) { services_ = services; }
    const CString& GetCustomizationCode() const { return customizationCode_; }
    const CStringArray& GetCustomizedModels() const { return customizedModels_; }
    const std::map<std::u16string, std::u16string>& GetBackupMap() const { return backupMap_; }
    const std::u16string& GetDriverFolder() const { return driverFolder_; }
    const std::u16string& GetBackupFolder() const { return backupFolder_; }
    const std::u16string& GetBackupListPath() const { return backupListPath_; }

    // The key of a printer in BackupUpdFileInfo.ini: the name in double
    // quotes with "=" as "!"; a name with "!" is written ",!" + the name with
    // "!" as "!!" and "=" as "!.", so that no two printers share a key.
    static std::u16string BackupKey(LPCWSTR printerName);
    // 1 when `path` names a file directly in the backup folder.
    bool IsBackupPath(const std::u16string& path) const;

protected:
    void SetBackupPaths();
    DWORD DeletePrinterDataValue(LPCWSTR printerName, LPCWSTR valueName);
    bool BackupListExists() const;

    CString customizationCode_;
    std::u16string driverFolder_;
    std::u16string backupFolder_;
    std::u16string backupListPath_;
    CStringArray customizedModels_;
    std::map<std::u16string, std::u16string> backupMap_;
    INT customizedPrinterFound_ = 0;
    std::u16string customizedPrinter_;
    INT customizedPrinterCode_ = 0;
    INT oldCustomDriverInUse_ = 0;
    CStringArray oldCustomDrivers_;
    DriverConfigServices* services_ = nullptr;
};

class CDriverConfigEx : public CDriverConfig {
public:
    CDriverConfigEx() = default;
    ~CDriverConfigEx() override;
};
