/*
 * Reads four INI files into fields through the profile functions. CSetupIni turns the SupportOS
 * keys of setup.ini into an OS bit mask and reads the resource module name. CRestoreModeIni reads
 * three Yes/No switches, and CResourceModuleIni reads a module name. CEnvIniData reads one
 * Envini.INI section into a fixed-size CommonIniData record. Each Read fills fields that the
 * getters then hand out as they stand.
 */
#include "core/ini_settings.h"

#include <cstring>
#include <new>

#include "host/base/wstr.h"
#include "host/fs/profile.h"

namespace {

// The key Win2003_IA64 stands twice: a "1" there also marks Vista on IA64,
// which has no key of its own.
constexpr SupportOsKey kSupportOsKeys[] = {
    {u"Win95", 0x8},
    {u"Win98", 0x10},
    {u"WinME", 0x20},
    {u"Non Support", 0},
    {u"WinNT4", 0x80},
    {u"Win2K", 0x100},
    {u"WinXP", 0x200},
    {u"Win2003", 0x400},
    {u"WinXP_IA64", 0x10000200},
    {u"Win2003_IA64", 0x10000400},
    {u"WinXP_x64", 0x20000200},
    {u"Win2003_x64", 0x20000400},
    {u"WinVista", 0x800},
    {u"Win2003_IA64", 0x10000800},
    {u"WinVista_x64", 0x20000800},
    {u"Win2008", 0x1000},
    {u"Win2008_x64", 0x20001000},
    {u"END OS", 0},
};

// Only "Yes", in any case, counts as 1; the "No" defaults and any other text give 0.
DWORD IsYes(const CString& value) { return lstrcmpiW(value.GetString(), u"Yes") == 0 ? 1 : 0; }

template <size_t N>
void ReadText(LPCWSTR section, LPCWSTR key, WCHAR (&field)[N], LPCWSTR iniPath, LPCWSTR defaultValue = u"") {
    // The field is emptied first and its last slot zeroed after the read, so it holds a terminated
    // string even when the value fills the buffer.
    field[0] = 0;
    GetPrivateProfileStringW(section, key, defaultValue, field, static_cast<DWORD>(N), iniPath);
    field[N - 1] = 0;
}

template <size_t N>
void Store(WCHAR (&field)[N], const char16_t* text) {
    // Copies at most N-1 characters and always terminates.
    lstrcpynW(field, text, static_cast<int>(N));
}

}  // namespace

const SupportOsKey* GetSupportOsKeys() { return kSupportOsKeys; }

// ---- setup.ini -------------------------------------------------------------------

CSetupIni::CSetupIni() = default;
CSetupIni::~CSetupIni() = default;

DWORD CSetupIni::ReadSupportOsList() {
    try {
        resourceModule_ = GetString(u"ModuleInfo", u"ResourceModule", u"SetupUI");
        DWORD mask = 0;
        // The table is walked up to its "END OS" entry, and entries whose bit is 0, such as "Non
        // Support", add nothing. With Win2K and WinXP_x64 set to 1, the mask is 0x100 | 0x20000200
        // = 0x20000300.
        for (const SupportOsKey* k = kSupportOsKeys;; ++k) {
            if (lstrcmpiW(k->key, u"END OS") == 0) break;
            // Only the exact value "1" sets a bit.
            if (GetString(u"SupportOS", k->key, nullptr) == u"1") mask |= k->bit;
        }
        // The mask is built locally and stored only after every key was read; an allocation
        // failure instead clears both the mask and the module name.
        mask_ = mask;
        return 1;
    } catch (const std::bad_alloc&) {
        Reset();
        return 0;
    }
}

void CSetupIni::Reset() {
    mask_ = 0;
    resourceModule_.Empty();
}

DWORD CSetupIni::GetFlag() { return mask_; }
LPCWSTR CSetupIni::GetResourceModuleName() { return resourceModule_.GetString(); }

// ---- Silent.ini: restore mode --------------------------------------------------------

CRestoreModeIni::CRestoreModeIni() = default;
CRestoreModeIni::~CRestoreModeIni() = default;

DWORD CRestoreModeIni::ReadRestoreModeInfo() {
    restoreMode_ = IsYes(GetString(u"Restore Info", u"RestoreMode", u"No"));
    noRegistDriverStoreSelect_ = IsYes(GetString(u"CommonInfo", u"NoRegistDriverStoreSelect", u"No"));
    replaceCustomDriver_ = IsYes(GetString(u"CommonInfo", u"ReplaceCustomDriver", u"No"));
    return 1;
}

DWORD CRestoreModeIni::Reset() {
    restoreMode_ = noRegistDriverStoreSelect_ = replaceCustomDriver_ = 0;
    return 0;
}

DWORD CRestoreModeIni::GetRestoreMode() { return restoreMode_; }
DWORD CRestoreModeIni::GetNoRegistDriverStoreSelect() { return noRegistDriverStoreSelect_; }
DWORD CRestoreModeIni::GetReplaceCustomDriver() { return replaceCustomDriver_; }

// ---- Uninst.ini ----------------------------------------------------------------------

CResourceModuleIni::CResourceModuleIni() = default;
CResourceModuleIni::~CResourceModuleIni() = default;

DWORD CResourceModuleIni::ReadResourceModuleInfo() {
    moduleName_ = GetString(u"ModuleInfo", u"ResourceModule", u"");
    return 1;
}

void CResourceModuleIni::Reset() { moduleName_.Empty(); }
LPCWSTR CResourceModuleIni::GetModuleInfo() { return moduleName_.GetString(); }

// ---- Envini.INI ------------------------------------------------------------------------

CEnvIniData::CEnvIniData() { std::memset(&data_, 0, sizeof data_); }
CEnvIniData::~CEnvIniData() = default;

DWORD CEnvIniData::ReadCommonIniDataFrom(LPCWSTR iniPath, LPCWSTR section) {
    // A null section is taken as an empty name.
    if (section == nullptr) section = u"";
    // The record is read into a zeroed local copy, so unread text fields are empty and data_
    // changes in one assignment at the end.
    CommonIniData d;
    std::memset(&d, 0, sizeof d);
    ReadText(section, u"Data Type", d.dataType, iniPath);
    ReadText(section, u"PrintProcessor", d.printProcessor, iniPath);
    // A missing number reads as 0.
    d.priority = GetPrivateProfileIntW(section, u"Priority", 0, iniPath);
    d.transmissionRetryTimeout = GetPrivateProfileIntW(section, u"TransmissionRetryTimeout", 0, iniPath);
    d.deviceNotSelectedTimeout = GetPrivateProfileIntW(section, u"DeviceNotSelectedTimeout", 0, iniPath);
    ReadText(section, u"Device Queue Name", d.deviceQueueName, iniPath);
    ReadText(section, u"ProtocolType", d.protocolType, iniPath);
    ReadText(section, u"DefaultPort", d.defaultPort, iniPath);
    ReadText(section, u"Printer Name", d.printerName, iniPath);
    ReadText(section, u"Share Name", d.shareName, iniPath);
    ReadText(section, u"Port Name", d.portName, iniPath);
    ReadText(section, u"Driver Name", d.driverName, iniPath);
    ReadText(section, u"Manufacturer", d.manufacturer, iniPath);

    WCHAR value[32];
    // Only "NO", in any case, turns referral off. A missing key or any other value stores "YES",
    // and so does a value cut to 31 characters by the buffer.
    ReadText(section, u"referTCPMON", value, iniPath, u"YES");
    Store(d.referTcpmon, lstrcmpiW(value, u"NO") == 0 ? u"NO" : u"YES");
    ReadText(section, u"enableSNMP", value, iniPath, u"AUTO");
    // Normalised to exactly "YES", "NO" or "AUTO": "yes" stores "YES", while a missing key or text
    // such as "on" stores "AUTO".
    if (lstrcmpiW(value, u"YES") == 0)
        Store(d.enableSnmp, u"YES");
    else if (lstrcmpiW(value, u"NO") == 0)
        Store(d.enableSnmp, u"NO");
    else
        Store(d.enableSnmp, u"AUTO");
    data_ = d;
    return 1;
}

DWORD CEnvIniData::CopyCommonIniData(CommonIniData* destination) {
    if (destination == nullptr) return 0;
    // Copies the whole record as last read, which is all zeros before any read.
    std::memcpy(destination, &data_, sizeof data_);
    return 1;
}

LPCWSTR CEnvIniData::GetDataType() { return data_.dataType; }
LPCWSTR CEnvIniData::GetPrintProcessor() { return data_.printProcessor; }
DWORD CEnvIniData::GetPriority() { return data_.priority; }
DWORD CEnvIniData::GetTransmissionRetryTimeout() { return data_.transmissionRetryTimeout; }
DWORD CEnvIniData::QueryDeviceNotSelectedTimeout() { return data_.deviceNotSelectedTimeout; }
LPCWSTR CEnvIniData::QueryDeviceQueueName() { return data_.deviceQueueName; }
LPCWSTR CEnvIniData::GetProtocolType() { return data_.protocolType; }
LPCWSTR CEnvIniData::GetDefaultPort() { return data_.defaultPort; }
LPCWSTR CEnvIniData::GetPrinterName() { return data_.printerName; }
LPCWSTR CEnvIniData::GetShareName() { return data_.shareName; }
LPCWSTR CEnvIniData::GetPortName() { return data_.portName; }
LPCWSTR CEnvIniData::GetDriverName() { return data_.driverName; }
LPCWSTR CEnvIniData::GetManufacturer() { return data_.manufacturer; }
LPCWSTR CEnvIniData::GetReferTcpmon() { return data_.referTcpmon; }
LPCWSTR CEnvIniData::GetEnableSnmp() { return data_.enableSnmp; }
