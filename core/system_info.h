// The system information: the Windows version, processor and edition, the
// special folders and the maker's folders under Program Files. This holds what
// the start-up, the component holder and the property store call.
#pragma once

#include <string>

#include "host/base/types.h"

class CSystemInfo {
public:
    CSystemInfo();
    virtual ~CSystemInfo();

    // Reads the version and processor; with a component holder and its property
    // store, also writes VersionNT, VersionNT64, Version9X, ProgramFilesFolder,
    // WindowsFolder, StartupFolder, SOURCEDIR, INSTTEMPPATH, INSTALLDIR and TEMPPATH.
    virtual DWORD InitStandardProperties();
    virtual void Reserved();

    virtual DWORD IsWin9x();
    virtual DWORD IsWinNT();
    virtual DWORD IsNT4();
    virtual DWORD IsWin2000();
    virtual DWORD IsWinXP();
    virtual DWORD IsWin2003();
    virtual DWORD IsVistaOrLater();
    virtual DWORD IsServer2008OrLater();
    virtual DWORD IsX86();
    virtual DWORD IsIA64();
    virtual DWORD IsX64();

    virtual BOOL GetSpecialFolderPath(int folderId, LPWSTR out);  // out: 260 characters
    virtual BOOL GetProgramFilesDir(LPWSTR out, DWORD size);
    virtual DWORD GetMiscFolder(LPWSTR out, DWORD size);
    // <Program Files>\Ordal\InstTemp\, created when missing.
    virtual DWORD GetInstTempFolder(LPWSTR out, DWORD size);
    // <Program Files>\Ordal\PrinterDriver\, created when missing.
    virtual DWORD GetPrinterDriverFolder(LPWSTR out, DWORD size);
    virtual LPCWSTR GetSpoolerEnvironment();
    virtual DWORD GetServicePackMajor();
    // <ProgramFilesFolder>Ordal\InstRestore\<PRODUCT>; 0, or 0x80010009 when it
    // does not exist at the end.
    virtual DWORD GetRestoreFolder(DWORD create, DWORD size, LPWSTR out);
    virtual INT GetVersion9X();
    virtual INT GetVersionNt();
    virtual INT GetVersionNt64();
    virtual DWORD IsServerCore();

protected:
    DWORD MakerFolder(const WCHAR* leaf, LPWSTR out, DWORD size);

    INT versionNt_ = 0;
    INT versionNt64_ = 0;
    INT version9x_ = 0;
    DWORD servicePackMajor_ = 0;
    DWORD processorFlags_ = 0;
    DWORD osFlags_ = 0;
    DWORD editionFlags_ = 0;
    DWORD major_ = 0, minor_ = 0, build_ = 0, platform_ = 0, productType_ = 0, spMinor_ = 0;
    std::u16string environment_;
};
class CSystemInfoEx : public CSystemInfo {};
