// Property predicates: each tests one property of the property store with one
// comparison and one constant, so that every caller tests it the same way.
// They read the store afresh on every call, hold no state and never fail; a
// missing property (or no store) reads as "".
//
// Comparisons: case-sensitive (lstrcmpW) unless said otherwise; IsSearchFlagOn
// ignores case; IsPdlType compares code units exactly. IsIntegratedInstaller,
// IsOneDriver and IsJnqUserFound are true when the value differs.
// Number getters read a signed decimal number (leading blanks, a sign, digits up
// to the first other character; no digits gives 0).
#pragma once

#include <string>

#include "host/base/types.h"

class CPropertyStore;

// The comparisons themselves, over a given store; every reader of properties
// (the predicates below, the install engine's and the wizard's short forms)
// tests a value with these.
// The value ("" when the property is missing or there is no store).
std::u16string PropertyValue(CPropertyStore* store, LPCWSTR name);
// Case-sensitive and case-insensitive equality of the value with `value`.
bool PropertyEquals(CPropertyStore* store, LPCWSTR name, LPCWSTR value);
bool PropertyEqualsNoCase(CPropertyStore* store, LPCWSTR name, LPCWSTR value);
// The value read as a signed decimal number.
INT PropertyNumber(CPropertyStore* store, LPCWSTR name);

// The predicates of the application's property store.

INT IsRetCodeZero();               // RETCODE == "0"
INT IsDynamicInstall();            // DYNAMICINST == "Yes"
INT IsUsbExist();                  // USBEXIST == "1"
INT IsUsbUse();                    // USB_USE == "1"
INT IsIeee1394Exist();             // IEEE1394EXIST == "1"
INT IsIeee1394Use();               // IEEE1394_USE == "1"
INT IsJnqUseMenu();                // JNQ_USEMENU == "1"
INT IsRenameDriver();              // RENAMEDRV == "1"
INT IsRzk3Border();                // RZK3_BORDER == "1"
INT IsPdl(LPCWSTR pdl);            // PDL == pdl
INT IsOldDriverFound();            // OLDDRIVERFOUND == "Yes"
INT IsIntegratedInstaller();       // INTEGRATEDINSTALLER != "NULL"
INT IsSearchFlagOn();              // SEARCHFLAG == "ON", any case
INT IsOneDriver();                 // ONEDRV != "0"
INT GetPrinterType();              // PRINTERTYPE
INT IsSetPp();                     // SETPP == "1"
INT IsInstalledLpr();              // INSTALLED_LPR == "1"
INT IsOrdalLpr();                  // ORDALLPR == "Yes"
INT IsYesNoYes();                  // YESNO == "Yes"
INT IsPrinterCheckBox();           // PRINTERCHECKBOX == "1"
INT IsJnqCheckBox();               // JNQCHECKBOX == "1"
INT IsOldRzkFound();               // OLDRZKFOUND == "1"
INT IsSelectJob(LPCWSTR job);      // SELECTJOB == job
INT GetPortSelectCount();          // PortSelectCount
INT GetInstallPrinterCount();      // InstallPrinterCount
INT GetFetchorLevel();             // FETCHORLEVEL
INT IsDriverInstall();             // DRIVERINSTALL == "Yes"
INT IsDdi();                       // DDI == "Yes"
INT IsUsbDriverUpdate();           // USBDRVUPDATE == "1"
INT IsKeloUse();                   // KELO_USE == "1"
INT IsJnqUse();                    // JNQ_USE == "1"
INT IsFetchorUse();                // FETCHOR_USE == "1"
INT IsKeloInstallFlag();           // KELOINSTALLFLAG == "Yes"
INT IsUninstallSupport();          // UNINSTALLSUPPORT == "Yes"
INT IsFetchorInstalled();          // FETCHOR_INSTALLED == "1"
INT IsSilentReboot();              // SILENTREBOOT == "1"
INT IsJnqInstallFlag();            // JNQINSTALLFLAG == "Yes"
INT IsJnqDriverVersion(LPCWSTR v); // JNQDRIVERVERSION == v
INT IsKeloRegistVersion(LPCWSTR v);// KELOREGISTVERSION == v
INT IsUsePrintUi();                // USEPRINTUI == "1"
INT IsAddinSupport();              // ADDINSUPPORT == "Yes"
INT GetAddinExist();               // ADDINEXIST
INT IsShareInstall();              // SHAREINSTALL == "1"
INT IsOldNetPrinterExist();        // OLDNETPRT_EXIST == "1"
INT GetInstallationSelect();       // INSTALLATION_SELECT
INT IsDynamicWakeupSupport();      // DYNAMICWAKEUPSUPPORT == "Yes"
INT IsDebugMsgOn();                // DEBUGMSG == "ON"
INT IsDispReadmeOn();              // DispReadme == "ON"
INT IsSharing();                   // SHARING == "1"
INT IsNoShare();                   // NOSHARE == "1"
INT IsDynamicShare();              // DSHARE == "1"
INT GetPortState();                // PortState
INT IsUsbAddinExist();             // USBADDINEXIST == "1"
INT IsIeee1394AddinExist();        // IEEE1394ADDINEXIST == "1"
INT IsDwelOff();                   // DWEL == "OFF"
INT IsDagrOff();                   // DAGR == "OFF"
INT IsDcmpOff();                   // DCMP == "OFF"
INT IsDcmpReboot(LPCWSTR answer);  // DCMP_RBT == answer
INT GetPclType();                  // PCLTYPE
INT GetPclTypeSave();              // PCLTYPESAVE
INT IsJnqUserFound();              // JNQUSERFOUND != "0"
INT IsSameNetPrinterExistCd();     // SAMENETPRT_EXIST_CD == "ON"
INT IsProcessConimeRun();          // PROCESS_CONIME_RUN == "YES"
INT IsPdlType(LPCWSTR type);       // PDL_TYPE == type, code units; null gives 0
INT IsSupportPdl(LPCWSTR pdl);     // SupportPDL == pdl
INT IsPsPclRebootOn();             // PSPCLREBOOT == "ON"

// The order of port names in the port lists: LPT ports, then FILE ports, then
// COM ports, then every other port; within a class by name in code-unit order.
// The class prefixes are case-sensitive.
constexpr size_t kPortSortKeySize = 520;
// "9" and the name, the "9" made "0" for LPT..., "1" for FILE..., "2" for COM...;
// a name longer than 518 characters is cut to fit.
void MakePortSortKey(LPWSTR key, LPCWSTR name);
// Comparisons for qsort: elements are the names themselves (WCHAR[260] rows),
// or records whose first field points at the name (PORT_INFO_1W, PORT_INFO_2W).
int ComparePortNames(const void* first, const void* second);
int ComparePortNamesIndirect(const void* first, const void* second);
