// What the spooler classes ask of the rest of the program: the classification
// of the running Windows, properties, the message service's error line and
// resource strings (all the core's), the spooler's driver folders, and,
// through one CSpoolerLink, what lies above the spooler: the printer utility,
// the shared printer list, the Envini.INI defaults and the module information.
#pragma once

#include <string>

#include "core/system_info.h"
#include "host/base/types.h"

class CEnvIniData;
class CPrinterObjectList;
struct TcpmonDeviceInfo;

// The system information: the component holder's; without an application, the
// running machine classified afresh (no property is written).
CSystemInfo& SpoolerSystemInfo();

// The value of a property, "" when it is missing.
std::u16string SpoolerProperty(LPCWSTR name);
// Sets a property (nothing without a property store).
void SetSpoolerProperty(LPCWSTR name, LPCWSTR value);
// The message service's error line ("*** ERROR : " and the text, silent runs only).
void SpoolerLogError(LPCWSTR text);
// A string of the resource module ("" when there is none).
std::u16string SpoolerString(UINT id);

// True when the spooler gives a driver folder for the environment.
bool SpoolerHasDriverDirectory(LPCWSTR environment);

// The printer utility's operations that the installer operations call. The
// printer utility lies above the spooler; printerutil/spooler_calls.h forwards
// these to one.
class CSpoolerPrinterUtil {
public:
    virtual ~CSpoolerPrinterUtil() = default;
    // The device entry of tcpmon.ini for the printer at the address: 1, or 0.
    virtual INT DetectTcpPortType(HMODULE module, LPCWSTR address, TcpmonDeviceInfo* out) = 0;
    // Deletes every subkey of a key (the key stays): 1, or 0.
    virtual INT DeleteRegistrySubkeys(HKEY root, LPCWSTR path) = 0;
    // 1 when the key is missing or has no subkey.
    virtual DWORD HasNoRegistrySubkeys(HKEY root, LPCWSTR path) = 0;
    // A printer name not in use, made from the text, into `out` (520 characters).
    virtual DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT ownNumber) = 0;
};

// What the installer operations reach above the spooler. The program's
// composition root hands its link down with SetSpoolerLink; without one (or
// without the component) each answer is none.
class CSpoolerLink {
public:
    virtual ~CSpoolerLink() = default;
    virtual CSpoolerPrinterUtil* GetPrinterUtil() = 0;
    virtual CPrinterObjectList* GetPrinterObjectList() = 0;
    // The Envini.INI [CommonIniData] values read at start.
    virtual CEnvIniData* GetEnvIniData() = 0;
    // The module information's override of a name: its override property when
    // that is set, else `defaultText`.
    virtual std::u16string GetModulePropertyOr(LPCWSTR defaultText) = 0;
};

// Hands a link down (null: none); returns the one before.
CSpoolerLink* SetSpoolerLink(CSpoolerLink* link);
// The link's components, null without a link.
CSpoolerPrinterUtil* SpoolerPrinterUtil();
CPrinterObjectList* SpoolerPrinterObjectList();
CEnvIniData* SpoolerEnvIniData();
// `defaultText` without a link.
std::u16string SpoolerModulePropertyOr(LPCWSTR defaultText);

// The printer-browse dialog, which the wizard provides: IDOK with the chosen
// printer's name in `name` (520 characters), or IDCANCEL. Without a hook the
// answer is IDCANCEL.
using PrinterBrowseHook = INT (*)(LPWSTR name);
// Sets the hook (null: none); returns the one before.
PrinterBrowseHook SetPrinterBrowseHook(PrinterBrowseHook hook);
INT RunPrinterBrowseDialog(LPWSTR name);
