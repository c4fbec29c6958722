// Ports and the printer walk: the computer's ports in the installer's order,
// the default port of a new printer, a port made known to the spooler's Ports
// key, the check of a printer name that is a path to another computer's printer,
// and the counters with which the wizard and the silent settings go through the
// printers one by one.
#include <cstdlib>
#include <string>

#include "core/ini_settings.h"
#include "core/predicates.h"
#include "core/status.h"
#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "printerutil/name_checks.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/printer_object_list.h"
#include "spooler/port_list.h"

using printerutil::CopyText;
using printerutil::Property;
using printerutil::Refused;
using printerutil::WithBackslash;

namespace {

// Serves the printer walk and the port lookups. CountPrintersAndPorts resets InstallPrinterCount
// and PortSelectCount, and each later UpdatePortState call checks the current printer and advances
// PortSelectCount, so the reset must come first. GetDefaultPort chooses a port from the settings
// files and keeps it only when the spooler lists it; otherwise it returns the placeholder text.
// EnumPortsSorted returns the spooler's level-1 ports, sorted, in a GlobalAlloc block the caller
// frees; EnsurePortRegistered uses it before writing to the Ports key. ValidateNetworkPrinterName
// checks a "\\server\printer" name against existing connections and earlier printers in the list.
constexpr UINT kMsgNoPort = 166;      // the placeholder of a port not chosen yet
constexpr UINT kMsgChoosePort = 167;  // refuses the placeholder
constexpr const char16_t* kPortsKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
// The size needed can change between the sizing call and the fill, so the fill is retried up to
// ten times.
constexpr int kEnumAttempts = 10;

// _wtoi gives 0 for an empty or non-numeric property.
INT PropertyInt(LPCWSTR name) { return _wtoi(Property(name).c_str()); }

std::u16string NoPortText() { return CurrentPrinterUtilSite().LoadResourceString(kMsgNoPort); }

}  // namespace

// ---- the printer walk ----------------------------------------------------------------------

DWORD CPrinterUtil::CountPrintersAndPorts() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    // Without a printer list the count is 0.
    site.SetProperty(u"InstallPrinterCount", host::FormatW(u"%d", list ? list->GetInstallCount() : 0).c_str());
    site.SetProperty(u"PortSelectCount", u"0");
    return 0;
}

DWORD CPrinterUtil::UpdatePortState() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // A counter of 0 marks the first call, which only selects printer 1 and returns 0. Example
    // with two printers: the counter goes 1, 2, 3, and the third call checks printer 2 and loads
    // no further entry.
    INT current = PropertyInt(u"PortSelectCount");
    const INT total = PropertyInt(u"InstallPrinterCount");
    DWORD status = 0;
    if (current == 0) {
        current = 1;
        if (total >= 1) GetSelectedDriverEntry(1);
    } else {
        ApplySelectedDriver(current);
        // A printer shared by another computer (PortState "2") is named
        // "\\server\printer" by its port and meets the connection's checks;
        // every other name was typed and meets the printer name's, an empty
        // one included.
        const bool connection = host::EqualNoCase(Property(u"PortState"), u"2") &&
                                Property(u"PrinterName").rfind(u"\\\\", 0) == 0;
        // On a failed check the counter is written back unchanged, so the same printer is checked
        // again.
        status = connection ? ValidateNetworkPrinterName(current, nullptr) : ValidatePrinterName(current);
        if (status == 0) {
            // The placeholder text as the port means no port was chosen. A silent run fails
            // without a message, and the counter stays.
            if (Property(u"PortList") == NoPortText()) {
                if (printerutil::SilentRun()) return Fail(ErrPortState);
                site.ShowMessage(kMsgChoosePort, {});
                return StatusShown(ErrPortState);
            }
            ++current;
            if (total >= current) GetSelectedDriverEntry(current);
        }
    }
    site.SetProperty(u"PortSelectCount", host::FormatW(u"%d", current).c_str());
    return status;
}

// ---- ports -----------------------------------------------------------------------------------

DWORD CPrinterUtil::GetDefaultPort(LPCWSTR modelName, LPWSTR out) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (out == nullptr) return Fail(ErrInvalidParameter);
    const std::u16string temp = WithBackslash(Property(u"TEMPPATH"));
    WCHAR setting[16] = {};
    GetPrivateProfileStringW(u"Installer Info", u"DefaultPort", u"", setting, 16, (temp + u"InsDrv.ini").c_str());

    WCHAR port[520] = {};
    // "MANUAL" (any case) with a non-empty model reads the model's section in Envini.INI, suffixed
    // by the running environment. Otherwise the default local port is used, or "LPT1:" when there
    // is none.
    const bool manual = host::EqualNoCase(setting, u"MANUAL") && modelName != nullptr && modelName[0] != 0;
    if (!manual) {
        if (!site.GetDefaultLocalPort(port, 520)) CopyText(port, 520, u"LPT1:");
    } else {
        CEnvIniData* envIni = site.GetEnvIniData();
        const std::u16string section = modelName + site.GetRunningEnvironmentSuffix();
        GetPrivateProfileStringW(section.c_str(), u"DefaultPort", envIni ? envIni->GetDefaultPort() : u"", port, 520,
                                 (temp + u"Envini.INI").c_str());
        // An empty port gives the placeholder at once, without asking the spooler.
        if (port[0] == 0) {
            CopyText(out, 520, NoPortText());
            return 0;
        }
    }

    // Only a port the spooler has.
    CPortList ports;
    // The match is exact and case-sensitive. A failed Read also leads to the placeholder.
    bool known = false;
    if (ports.Read()) {
        for (DWORD i = 0; i < ports.Count() && !known; ++i) {
            const LPCWSTR name = ports.At(i).pPortName;
            known = name != nullptr && std::u16string_view(name) == port;
        }
    }
    CopyText(out, 520, known ? std::u16string(port) : NoPortText());
    return 0;
}

INT CPrinterUtil::EnumPortsSorted(LPBYTE* out) {
    if (out == nullptr) return 0;
    *out = nullptr;
    DWORD needed = 0, returned = 0;
    // The first call only asks for the size. A size of 0 returns 0 with *out null.
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return 0;
    for (int attempt = 0; attempt < kEnumAttempts; ++attempt) {
        auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
        if (block == nullptr) return 0;
        if (EnumPortsW(nullptr, 1, block, needed, &needed, &returned)) {
            // Only the structs are sorted, so their name pointers still point to strings in the
            // same block.
            std::qsort(block, returned, sizeof(PORT_INFO_1W), ComparePortNamesIndirect);
            *out = block;
            return static_cast<INT>(returned);
        }
        // A failed fill frees the block and retries with the size the call reported.
        GlobalFree(block);
    }
    return 0;
}

INT CPrinterUtil::EnsurePortRegistered(LPCWSTR portName, INT add) {
    // Results: 0 for an empty name, an unknown name with add 0, or a Ports key that cannot be
    // opened; 1 when the port exists; 2 when it was added; otherwise the registry error code.
    if (portName == nullptr || portName[0] == 0) return 0;
    LPBYTE block = nullptr;
    const INT count = EnumPortsSorted(&block);
    bool exists = false;
    for (INT i = 0; i < count && !exists; ++i) {
        const LPCWSTR name = reinterpret_cast<const PORT_INFO_1W*>(block)[i].pName;
        exists = name != nullptr && host::EqualNoCase(name, portName);
    }
    if (block != nullptr) GlobalFree(block);
    // The Ports key is consulted only when the spooler listed no ports.
    if (count == 0 && FindRegistryValue(portName, kPortsKey) == 1) return 1;
    if (exists) return 1;
    if (add == 0) return 0;

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return 0;
    }
    // The port becomes a value of the Ports key in the 64-bit view, with empty data.
    const LSTATUS written = RegSetValueExW(key, portName, 0, REG_SZ, nullptr, 0);
    RegCloseKey(key);
    return written == ERROR_SUCCESS ? 2 : static_cast<INT>(written);
}

// ---- a printer on another computer ---------------------------------------------------------

DWORD CPrinterUtil::ValidateNetworkPrinterName(INT printerNumber, LPCWSTR name) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // Without NETWORKSUPPORT "Yes", and for any name not beginning with "\\", every name passes.
    if (!host::EqualNoCase(Property(u"NETWORKSUPPORT"), u"Yes")) return 0;
    const bool fromProperty = name == nullptr;
    WCHAR text[520] = {};
    CopyText(text, 520, fromProperty ? Property(u"PrinterName") : std::u16string(name));
    const std::u16string path = text;
    if (path.rfind(u"\\\\", 0) != 0) return 0;

    // A negative printer number uses PortSelectCount. Only records before the index are compared.
    // Example: printer 3 gives index 2 and checks records 0 and 1.
    INT index = printerNumber < 0 ? PropertyInt(u"PortSelectCount") : printerNumber;
    if (index > 0) --index;

    if (fromProperty) {
        const INT limit = site.GetMaxPrinterNameLength();
        if (path.size() > static_cast<size_t>(limit)) {
            site.ShowMessageNumber(32, limit);
            return Refused(ErrPrinterNameTooLong);
        }
    }
    // Conflicts speak of printer names where the name was typed as one.
    const bool asPrinterName = fromProperty && Property(u"PortState") != u"2";

    // "\\server\printer": the server and the last component.
    const std::u16string reduced = path.substr(0, path.find(u'\\', 2)) + path.substr(path.rfind(u'\\'));
    // Example: "\\srv\share\p" is looked up as "\\srv\p". A result of 0 refuses the name as an
    // existing printer.
    if (FindNetworkPrinterConnection(reduced.c_str()) == 0) {
        return printerutil::RefuseConflict(asPrinterName ? 27 : 168, ErrPrinterExists, path);
    }
    if (CPrinterObjectList* list = site.GetPrinterObjectList()) {
        for (INT i = 0; i < index && i < list->GetInstallCount(); ++i) {
            PrinterListRecord* record = list->GetInstallRecord(i);
            if (record != nullptr && host::EqualNoCase(record->PrinterName, path)) {
                return printerutil::RefuseConflict(asPrinterName ? 28 : 169, ErrPrinterExists2, path);
            }
        }
    }
    return 0;
}
