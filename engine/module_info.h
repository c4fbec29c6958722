// The module information: what the install steps know and do about a driver
// set's host-based printing module (its names, its [Installer Info] settings,
// its registry markers, its version files and the checks that involve it).
//
// A short-lived object: an operation builds one on its stack, calls one or two
// of its operations and destroys it. Its names come from MODULENAME and
// VELIXPRODUCTNAME when it is built; with either empty every name stays empty.
// Everything lasting goes to properties, to the module's registry key or to
// files in the work folder. Failures show only in the results (0, or -1 for
// CompareDriverVersion): nothing is logged or shown, the process-wide error
// number is left alone. The names are formed by the patterns of
// core/module_names.h.
#pragma once

#include <map>
#include <string>

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "spooler/spooler_access.h"

class CModuleInfo {
public:
    CModuleInfo();
    virtual ~CModuleInfo();
    CModuleInfo(const CModuleInfo&) = delete;
    CModuleInfo& operator=(const CModuleInfo&) = delete;

    // ---- Names.
    // Empties the module name and every name formed from it (the product name,
    // the display name and the last GetPropertyOr result stay).
    void Clear();
    // Forms every name from the module and product names: 1; 0 (nothing
    // changed) when either is empty or the module name is not a bare name.
    INT SetNames(LPCWSTR moduleName, LPCWSTR productName);
    // SetNames from MODULENAME and VELIXPRODUCTNAME.
    INT SetNamesFromProperties();
    // From InsDrv.ini: VELIXPRODUCTNAME from [Installer Info] Product, then
    // MODULENAME from the module-name key, then the names. 0 for an empty path,
    // no product, no module name or one that is not a bare name.
    INT LoadModuleNames(LPCWSTR insDrvPath);

    // ---- Settings of InsDrv.ini's [Installer Info] as module properties.
    // The platform, option, option-number and override properties; 1, 0 for an
    // empty path.
    INT ReadInstallerInfoFlags(LPCWSTR insDrvPath);
    // The installation-type preset: 0 to 2 (anything else 0).
    void ReadInstallerInfoLevel(LPCWSTR insDrvPath);
    // The module switch: "1" for 1, else "0".
    void ReadInstallerInfoSwitch(LPCWSTR insDrvPath);

    // ---- Tests of the module properties.
    // 310, 300, 210, or 0 when the platform property holds none of their texts.
    INT GetPlatformCode();
    INT IsPlatform(INT code);
    // The option property is exactly "Yes".
    INT IsOptionYes();
    // The option-number property as a decimal number (no digits: 0).
    INT GetOptionNumber();
    // The override property when it is not empty, else the default (null: "").
    // The text lives in the object until the next call.
    LPCWSTR GetPropertyOr(LPCWSTR defaultText);

    // ---- Registry markers under HKLM (each takes the module key).
    // The install marker: 1 once the keys are there; 0 for an empty key or when
    // the keys can be neither opened nor created.
    INT SetInstallMarker(LPCWSTR moduleKey);
    // Deletes the install marker, then the module key and SOFTWARE\ORDAL\ when
    // they have no subkeys (whatever values remain): 1, 0 for an empty key or
    // one that cannot be opened.
    INT RemoveInstallMarker(LPCWSTR moduleKey);
    // Writes the reboot flag (an empty key does nothing).
    void SetRebootFlag(LPCWSTR moduleKey);
    // Deletes the reboot flag, collects the module's reboot request (a request
    // of 1 sets VELIX_REBOOT_FLAG to "1") and deletes the keys as RemoveInstallMarker.
    void ReadRebootFlag(LPCWSTR moduleKey);

    // ---- Version files.
    // The module version of a version file ("3.20"; longer fractions are cut to
    // two digits): 1, or 0 and an empty text.
    INT ReadModuleVersion(LPCWSTR file, CString& out);
    // The module version of the file into VELIXDRVVER32BIT (kind 3) or
    // VELIXDRVVERX64 (kind 5); other kinds store nothing.
    void SetDriverVersionProperty(LPCWSTR file, INT kind);
    // The version file beside a driver file of "Windows x64" or "Windows NT x86"
    // (`path` may be a string resource id); a path without a folder is given back
    // unchanged. 0 for a null path or another environment.
    INT GetVersionFilePath(LPCWSTR path, LPCWSTR environment, CString& out);
    // The version file beside a driver file and the module version it states
    // ("" when none can be read); both "" where GetVersionFilePath forms none.
    SpoolerVersionFile GetVersionFileBeside(LPCWSTR path, LPCWSTR environment);
    // The module version beside the driver file compared with `version`: 1
    // newer, 0 equal, -1 older, or -1 when no version can be read.
    INT CompareDriverVersion(LPCWSTR path, LPCWSTR environment, LPCWSTR version);
    // The module version beside the driver file into `out` (`size` characters):
    // 1; 0 for a null argument or another environment (`out` untouched), or for
    // a version that cannot be read or does not fit (`out` empty).
    INT GetDriverVersionText(LPCWSTR path, LPCWSTR environment, LPWSTR out, DWORD size);
    // Copies a file over the destination, or, when it is missing, its
    // compressed form (the extension's last character replaced) expanded into
    // the destination. 1 or 0.
    INT CopyFileOrCompressed(LPCWSTR source, LPCWSTR destination);

    // ---- Checks.
    // 1 when one of the module's system files (the file list of its staged
    // version file) waits for the restart to be replaced.
    INT IsSystemFileListed();
    // 1 when a local printer with queued jobs uses the driver set's first model
    // or a driver of the module family.
    INT IsDriverBusy();
    // The first printer, in name order, that is installed now but not in
    // `before` (printer to driver): 1 with its name and driver (`size`
    // characters each) when its driver is a model of the driver set; 0 for
    // none, another driver or a name that does not fit; an enumeration
    // failure's result.
    INT FindNewPrinter(std::map<std::u16string, std::u16string> before, LPWSTR outName, LPWSTR outDriver, DWORD size);

    // ---- The names.
    const CString& GetModuleName() const { return moduleName_; }
    const CString& GetProductName() const { return productName_; }
    const CString& GetModuleKey() const { return moduleKey_; }
    const CString& GetModuleSubKey() const { return moduleSubKey_; }
    const CString& GetDisplayName() const { return displayName_; }
    const CString& GetModuleHelper() const { return helpers_[0]; }
    const CString& GetFirewallHelper() const { return helpers_[1]; }
    const CString& GetServiceProgram() const { return helpers_[2]; }
    const CString& GetX64DriverHelper() const { return helpers_[3]; }
    const CString& GetVersionFile2() const { return versionFile2_; }
    const CString& GetVersionFileX86() const { return versionFileX86_; }
    const CString& GetVersionFileIA64() const { return versionFileIA64_; }
    const CString& GetVersionFileX64() const { return versionFileX64_; }

private:
    CString moduleName_;
    CString productName_;
    CString derived_[3];   // UI module, resource module, help file
    CString helpers_[4];   // module helper, firewall helper, service program, x64 driver helper
    CString further_[3];   // port monitor, print processor, help contents
    CString moduleKey_;
    CString moduleSubKey_;
    CString displayName_;
    CString versionFile2_;
    CString versionFileX86_;
    CString versionFileIA64_;
    CString versionFileX64_;
    CString resultText_;
};

// The module's install marker and reboot flag under its module key, as the
// installer operations' printer registration sets and reads them, with one
// CModuleInfo for the length of the operation.
class CModuleInfoMarkers : public CSpoolerModuleMarkers {
public:
    INT SetInstallMarker() override { return info_.SetInstallMarker(info_.GetModuleKey()); }
    void RemoveInstallMarker() override { info_.RemoveInstallMarker(info_.GetModuleKey()); }
    void SetRebootFlag() override { info_.SetRebootFlag(info_.GetModuleKey()); }
    void ReadRebootFlag() override { info_.ReadRebootFlag(info_.GetModuleKey()); }

private:
    CModuleInfo info_;
};
