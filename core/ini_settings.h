// The INI-backed settings: setup.ini's resource module and supported systems,
// the restore-mode switches of Silent.ini, the uninstaller's resource module in
// Uninst.ini, and the printer and port defaults of Envini.INI. Each read
// replaces all values of its object; nothing is written back. A missing file,
// section or key gives the defaults.
#pragma once

#include "core/ini_file.h"
#include "host/base/cstring.h"
#include "host/base/types.h"

// setup.ini: [ModuleInfo] ResourceModule (default "SetupUI") and the supported
// systems of [SupportOS]: every key whose value is exactly "1" adds its bit to
// the mask (version bits and processor bits of the system information).
class CSetupIni : public CIniFileEx {
public:
    CSetupIni();
    ~CSetupIni() override;
    // 1; 0 (mask and name cleared) when memory ran out while reading.
    virtual DWORD ReadSupportOsList();
    virtual void Reset();
    virtual DWORD GetFlag();
    virtual LPCWSTR GetResourceModuleName();

protected:
    DWORD mask_ = 0;
    CString resourceModule_;
};
class CSetupIniEx : public CSetupIni {};

// One [SupportOS] key and its bit; the list ends with "END OS".
struct SupportOsKey {
    const WCHAR* key;
    DWORD bit;
};
const SupportOsKey* GetSupportOsKeys();

// Silent.ini: [Restore Info] RestoreMode, [CommonInfo] NoRegistDriverStoreSelect
// and ReplaceCustomDriver; 1 when the value is "Yes" in any case, else 0.
class CRestoreModeIni : public CIniFileEx {
public:
    CRestoreModeIni();
    ~CRestoreModeIni() override;
    virtual DWORD ReadRestoreModeInfo();
    virtual DWORD Reset();
    virtual DWORD GetRestoreMode();
    virtual DWORD GetNoRegistDriverStoreSelect();
    virtual DWORD GetReplaceCustomDriver();

protected:
    DWORD restoreMode_ = 0;
    DWORD noRegistDriverStoreSelect_ = 0;
    DWORD replaceCustomDriver_ = 0;
};
class CRestoreModeIniEx : public CRestoreModeIni {};

// Uninst.ini: [ModuleInfo] ResourceModule, default "".
class CResourceModuleIni : public CIniFileEx {
public:
    CResourceModuleIni();
    ~CResourceModuleIni() override;
    virtual DWORD ReadResourceModuleInfo();
    virtual void Reset();
    virtual LPCWSTR GetModuleInfo();

protected:
    CString moduleName_;
};
class CResourceModuleIniEx : public CResourceModuleIni {};

// The printer and port defaults of Envini.INI, section "CommonIniData" plus the
// running environment's suffix. The printer utility copies the whole record, so
// its field order and lengths are part of the interface.
struct CommonIniData {
    WCHAR dataType[260];
    WCHAR printProcessor[260];
    DWORD priority;
    DWORD transmissionRetryTimeout;
    DWORD deviceNotSelectedTimeout;
    WCHAR deviceQueueName[128];
    WCHAR protocolType[128];
    WCHAR defaultPort[520];
    WCHAR printerName[520];
    WCHAR shareName[520];
    WCHAR portName[520];
    WCHAR driverName[520];
    WCHAR manufacturer[260];
    WCHAR referTcpmon[32];  // "YES" or "NO"
    WCHAR enableSnmp[32];   // "YES", "NO" or "AUTO"
};

class CEnvIniData {
public:
    CEnvIniData();
    virtual ~CEnvIniData();
    // Reads <work folder>Envini.INI, section "CommonIniData" + the environment
    // suffix of the installer operations (none: an empty section name, so every
    // value takes its default); 1.
    virtual DWORD ReadCommonIniData();
    // 1, or 0 for a null destination.
    virtual DWORD CopyCommonIniData(CommonIniData* destination);
    virtual LPCWSTR GetDataType();
    virtual LPCWSTR GetPrintProcessor();
    virtual DWORD GetPriority();
    virtual DWORD GetTransmissionRetryTimeout();
    virtual DWORD QueryDeviceNotSelectedTimeout();
    virtual LPCWSTR QueryDeviceQueueName();
    virtual LPCWSTR GetProtocolType();
    virtual LPCWSTR GetDefaultPort();
    virtual LPCWSTR GetPrinterName();
    virtual LPCWSTR GetShareName();
    virtual LPCWSTR GetPortName();
    virtual LPCWSTR GetDriverName();
    virtual LPCWSTR GetManufacturer();
    virtual LPCWSTR GetReferTcpmon();
    virtual LPCWSTR GetEnableSnmp();

    // The read itself, from a file and a section: the work of ReadCommonIniData.
    DWORD ReadCommonIniDataFrom(LPCWSTR iniPath, LPCWSTR section);

protected:
    CommonIniData data_;
};
class CEnvIniDataEx : public CEnvIniData {};
