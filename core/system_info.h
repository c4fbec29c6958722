// The system information: classifies the running Windows (platform, version,
// edition, server roles, processor), names the machine's spooler environment,
// finds the standard folders and the maker's folders under Program Files, and
// writes the standard properties into the property store.
//
// The component holder keeps one; start-up code also builds short-lived ones on
// the stack, before any component exists. InitStandardProperties is the first
// call; without a property store it only classifies.
#pragma once

#include <string>

#include "host/base/types.h"
#include "host/system/identity.h"

class CSystemInfo {
public:
    CSystemInfo();
    virtual ~CSystemInfo();

    // Computes everything; with a property store also writes VersionNT,
    // VersionNT64, Version9X, ProgramFilesFolder, WindowsFolder, StartupFolder,
    // SOURCEDIR, INSTTEMPPATH, INSTALLDIR and TEMPPATH. Always 0.
    virtual DWORD InitStandardProperties();
    // Only the classification of the running Windows (no property is written).
    void Classify();
    virtual void Reserved();

    // The tests: 1 or 0.
    virtual DWORD IsWin9x();
    virtual DWORD IsWinNT();
    virtual DWORD IsOtherPlatform();
    virtual DWORD IsWin95();
    virtual DWORD IsWin98();
    virtual DWORD IsWinMe();
    virtual DWORD IsNT3();
    virtual DWORD IsNT4();
    virtual DWORD IsWin2000();
    virtual DWORD IsWinXP();
    virtual DWORD IsWin2003();
    virtual DWORD IsVistaOrLater();
    virtual DWORD IsServer2008OrLater();
    virtual DWORD IsWin95Osr2();
    virtual DWORD IsWin98Se();
    virtual DWORD IsHomeEdition();
    virtual DWORD IsXpX64Edition();
    virtual DWORD IsServer();
    virtual DWORD IsEnterpriseEdition();
    virtual DWORD IsDatacenterEdition();
    virtual DWORD IsTerminalServer();
    virtual DWORD IsPrimaryDomainController();
    virtual DWORD IsBackupDomainController();
    virtual DWORD IsX86();
    virtual DWORD IsIA64();
    virtual DWORD IsX64();

    // The path of a shell folder into `out` (260 characters); TRUE when found.
    virtual BOOL GetSpecialFolderPath(int folderId, LPWSTR out);
    virtual BOOL GetProgramFilesDir(LPWSTR out, DWORD size);
    // The program's MISC folder with a backslash; 0x80010001 for no output or
    // no known program folder. A UNC folder keeps its server name as given.
    virtual DWORD GetMiscFolder(LPWSTR out, DWORD size);
    // <Program Files>\Ordal\InstTemp\ (the work folder), created when missing; 0.
    virtual DWORD GetInstTempFolder(LPWSTR out, DWORD size);
    // <Program Files>\Ordal\PrinterDriver\, created when missing; 0.
    virtual DWORD GetPrinterDriverFolder(LPWSTR out, DWORD size);
    virtual LPCWSTR GetSpoolerEnvironment();
    virtual DWORD GetServicePackMajor();
    // <ProgramFilesFolder>Ordal\InstRestore\<PRODUCT> (no trailing backslash);
    // creates the chain when `create` is set, and the colour folder
    // InstRestore\color\ (RESTORE_COLOR_FOLDER) in any case. 0; 0x80010009 when
    // the folder does not exist at the end; 0x80010001 for no output, or when
    // PRODUCT is not a plain folder name (empty, "." or "..", a separator or a
    // drive) or ProgramFilesFolder is empty, in which case nothing is created.
    virtual DWORD GetRestoreFolder(DWORD create, DWORD size, LPWSTR out);
    // Removes the colour folder, the product's restore folder and, when empty,
    // InstRestore (flag 0: only empty folders; 1: with their contents). 0, the
    // driver configuration's clean-up failure, or 0x80010001 for a PRODUCT that
    // is not a plain folder name.
    virtual DWORD RemoveRestoreFolders(DWORD deleteContents);
    virtual INT GetVersion9X();
    virtual INT GetVersionNt();
    virtual INT GetVersionNt64();
    virtual DWORD IsServerCore();

    virtual DWORD ComputePlatformFlags();
    virtual DWORD ComputeWin9xFlags();
    virtual DWORD ComputeNtFlags();
    virtual DWORD ComputeProcessorFlags();
    virtual DWORD ComputeEditionFlags();
    virtual DWORD ComputeWin9xEditionFlags();
    virtual DWORD ComputeNtEditionFlags();
    // The local server type (NetServerGetInfo level 101); 0 or a Windows error.
    virtual DWORD GetServerInfo(DWORD* serverType);

    // The PRODUCT value names one folder of its own (WhyNotPlainName).
    static bool IsPlainFolderName(const std::u16string& name);

protected:
    INT versionNt_ = 0;
    INT versionNt64_ = 0;
    INT version9x_ = 0;
    DWORD servicePackMajor_ = 0;
    DWORD processorFlags_ = 0;
    DWORD osFlags_ = 0;
    DWORD editionFlags_ = 0;
    OSVERSIONINFOEXW version_{};
    bool extendedVersion_ = false;
    SYSTEM_INFO systemInfo_{};
    std::u16string environment_;
};

class CSystemInfoEx : public CSystemInfo {
public:
    CSystemInfoEx() = default;
    ~CSystemInfoEx() override = default;
};

// Flag words.
namespace sysinfo {
constexpr DWORD kOs9x = 0x1, kOsNt = 0x2, kOsOther = 0x4, kOsWin95 = 0x8, kOsWin98 = 0x10, kOsWinMe = 0x20,
                kOsNt3 = 0x40, kOsNt4 = 0x80, kOsWin2000 = 0x100, kOsWinXp = 0x200, kOsWin2003 = 0x400,
                kOsVista = 0x800, kOsUnknown = 0x80000000u;
constexpr DWORD kEdWin95Osr2 = 0x1000, kEdWin98Se = 0x2000, kEdHome = 0x4000, kEdServer = 0x8000,
                kEdEnterprise = 0x10000, kEdDatacenter = 0x20000, kEdTerminalServer = 0x40000,
                kEdPrimaryDc = 0x80000, kEdBackupDc = 0x100000, kEdXpX64 = 0x200000;
constexpr DWORD kProcIA64 = 0x10000000, kProcX64 = 0x20000000;
}  // namespace sysinfo
