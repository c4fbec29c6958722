/*
 * Turns the installer's string properties into the 0/1 flags and integers that the rest of the
 * program tests, and defines the sort order of port names. Each flag reads its property afresh
 * from AppPropertyStore through PropertyValue and compares the whole text. A property that changes
 * between two calls therefore gives different answers. Port names are ranked by a built sort key
 * that is compared code unit by code unit.
 */
#include "core/predicates.h"

#include <algorithm>
#include <cstring>

#include "core/app_access.h"
#include "core/property_store.h"
#include "host/base/wstr.h"

// A null store or name, or a property the store does not write, yields "" because the buffer
// starts zeroed. The last slot is forced to 0, so the result holds at most kPropertyBufferSize - 1
// characters even if the store fills the buffer completely.
std::u16string PropertyValue(CPropertyStore* store, LPCWSTR name) {
    WCHAR value[kPropertyBufferSize] = {};
    if (store != nullptr && name != nullptr) store->GetProperty(name, value);
    value[kPropertyBufferSize - 1] = 0;
    return value;
}

// This is an exact, case-sensitive match of the whole text. A missing property reads as "" and so
// matches only an empty constant.
bool PropertyEquals(CPropertyStore* store, LPCWSTR name, LPCWSTR value) {
    return lstrcmpW(PropertyValue(store, name).c_str(), value) == 0;
}

// The same match ignoring case: "On", "on" and "ON" all match "ON".
bool PropertyEqualsNoCase(CPropertyStore* store, LPCWSTR name, LPCWSTR value) {
    return lstrcmpiW(PropertyValue(store, name).c_str(), value) == 0;
}

// _wtoi reads the leading digits: "12abc" gives 12. A missing or non-numeric property gives 0, the
// same result as "0".
INT PropertyNumber(CPropertyStore* store, LPCWSTR name) { return _wtoi(PropertyValue(store, name).c_str()); }

namespace {

INT Equals(LPCWSTR name, LPCWSTR constant) { return PropertyEquals(AppPropertyStore(), name, constant) ? 1 : 0; }

INT Differs(LPCWSTR name, LPCWSTR constant) { return Equals(name, constant) ? 0 : 1; }

INT Number(LPCWSTR name) { return PropertyNumber(AppPropertyStore(), name); }

}  // namespace

// The flags compare with the exact case shown, so "yes" does not count where "Yes" is expected.
INT IsRetCodeZero() { return Equals(u"RETCODE", u"0"); }
INT IsDynamicInstall() { return Equals(u"DYNAMICINST", u"Yes"); }
INT IsUsbExist() { return Equals(u"USBEXIST", u"1"); }
INT IsUsbUse() { return Equals(u"USB_USE", u"1"); }
INT IsIeee1394Exist() { return Equals(u"IEEE1394EXIST", u"1"); }
INT IsIeee1394Use() { return Equals(u"IEEE1394_USE", u"1"); }
INT IsJnqUseMenu() { return Equals(u"JNQ_USEMENU", u"1"); }
INT IsRenameDriver() { return Equals(u"RENAMEDRV", u"1"); }
INT IsRzk3Border() { return Equals(u"RZK3_BORDER", u"1"); }
INT IsPdl(LPCWSTR pdl) { return Equals(u"PDL", pdl); }
INT IsOldDriverFound() { return Equals(u"OLDDRIVERFOUND", u"Yes"); }
// Differs also holds for a missing property: an empty INTEGRATEDINSTALLER returns 1 here, and
// IsOneDriver returns 1 unless ONEDRV is exactly "0".
INT IsIntegratedInstaller() { return Differs(u"INTEGRATEDINSTALLER", u"NULL"); }
INT IsSearchFlagOn() { return PropertyEqualsNoCase(AppPropertyStore(), u"SEARCHFLAG", u"ON") ? 1 : 0; }
INT IsOneDriver() { return Differs(u"ONEDRV", u"0"); }
INT GetPrinterType() { return Number(u"PRINTERTYPE"); }
INT IsSetPp() { return Equals(u"SETPP", u"1"); }
INT IsInstalledLpr() { return Equals(u"INSTALLED_LPR", u"1"); }
INT IsOrdalLpr() { return Equals(u"ORDALLPR", u"Yes"); }
INT IsYesNoYes() { return Equals(u"YESNO", u"Yes"); }
INT IsPrinterCheckBox() { return Equals(u"PRINTERCHECKBOX", u"1"); }
INT IsJnqCheckBox() { return Equals(u"JNQCHECKBOX", u"1"); }
INT IsOldRzkFound() { return Equals(u"OLDRZKFOUND", u"1"); }
INT IsSelectJob(LPCWSTR job) { return Equals(u"SELECTJOB", job); }
INT GetPortSelectCount() { return Number(u"PortSelectCount"); }
INT GetInstallPrinterCount() { return Number(u"InstallPrinterCount"); }
INT GetFetchorLevel() { return Number(u"FETCHORLEVEL"); }
INT IsDriverInstall() { return Equals(u"DRIVERINSTALL", u"Yes"); }
INT IsDdi() { return Equals(u"DDI", u"Yes"); }
INT IsUsbDriverUpdate() { return Equals(u"USBDRVUPDATE", u"1"); }
INT IsKeloUse() { return Equals(u"KELO_USE", u"1"); }
INT IsJnqUse() { return Equals(u"JNQ_USE", u"1"); }
INT IsFetchorUse() { return Equals(u"FETCHOR_USE", u"1"); }
INT IsKeloInstallFlag() { return Equals(u"KELOINSTALLFLAG", u"Yes"); }
INT IsUninstallSupport() { return Equals(u"UNINSTALLSUPPORT", u"Yes"); }
INT IsFetchorInstalled() { return Equals(u"FETCHOR_INSTALLED", u"1"); }
INT IsSilentReboot() { return Equals(u"SILENTREBOOT", u"1"); }
INT IsJnqInstallFlag() { return Equals(u"JNQINSTALLFLAG", u"Yes"); }
INT IsJnqDriverVersion(LPCWSTR v) { return Equals(u"JNQDRIVERVERSION", v); }
INT IsKeloRegistVersion(LPCWSTR v) { return Equals(u"KELOREGISTVERSION", v); }
INT IsUsePrintUi() { return Equals(u"USEPRINTUI", u"1"); }
INT IsAddinSupport() { return Equals(u"ADDINSUPPORT", u"Yes"); }
INT GetAddinExist() { return Number(u"ADDINEXIST"); }
INT IsShareInstall() { return Equals(u"SHAREINSTALL", u"1"); }
INT IsOldNetPrinterExist() { return Equals(u"OLDNETPRT_EXIST", u"1"); }
INT GetInstallationSelect() { return Number(u"INSTALLATION_SELECT"); }
INT IsDynamicWakeupSupport() { return Equals(u"DYNAMICWAKEUPSUPPORT", u"Yes"); }
INT IsDebugMsgOn() { return Equals(u"DEBUGMSG", u"ON"); }
INT IsDispReadmeOn() { return Equals(u"DispReadme", u"ON"); }
INT IsSharing() { return Equals(u"SHARING", u"1"); }
INT IsNoShare() { return Equals(u"NOSHARE", u"1"); }
INT IsDynamicShare() { return Equals(u"DSHARE", u"1"); }
INT GetPortState() { return Number(u"PortState"); }
INT IsUsbAddinExist() { return Equals(u"USBADDINEXIST", u"1"); }
INT IsIeee1394AddinExist() { return Equals(u"IEEE1394ADDINEXIST", u"1"); }
INT IsDwelOff() { return Equals(u"DWEL", u"OFF"); }
INT IsDagrOff() { return Equals(u"DAGR", u"OFF"); }
INT IsDcmpOff() { return Equals(u"DCMP", u"OFF"); }
INT IsDcmpReboot(LPCWSTR answer) { return Equals(u"DCMP_RBT", answer); }
INT GetPclType() { return Number(u"PCLTYPE"); }
INT GetPclTypeSave() { return Number(u"PCLTYPESAVE"); }
INT IsJnqUserFound() { return Differs(u"JNQUSERFOUND", u"0"); }
INT IsSameNetPrinterExistCd() { return Equals(u"SAMENETPRT_EXIST_CD", u"ON"); }
// The value must be "YES" in capitals here, not the "Yes" used elsewhere.
INT IsProcessConimeRun() { return Equals(u"PROCESS_CONIME_RUN", u"YES"); }
// A null type returns 0 before any comparison. std::u16string equality is case-sensitive, like
// Equals.
INT IsPdlType(LPCWSTR type) {
    if (type == nullptr) return 0;
    return PropertyValue(AppPropertyStore(), u"PDL_TYPE") == type ? 1 : 0;
}
INT IsSupportPdl(LPCWSTR pdl) { return Equals(u"SupportPDL", pdl); }
INT IsPsPclRebootOn() { return Equals(u"PSPCLREBOOT", u"ON"); }

// ---- port-name order ------------------------------------------------------------

void MakePortSortKey(LPWSTR key, LPCWSTR name) {
    // The key must hold kPortSortKeySize characters: a rank digit, at most kPortSortKeySize - 2
    // characters of the name, and the terminator. The digit ranks LPT 0, FILE 1, COM 2 and every
    // other name 9. Those case-sensitive prefix tests run on the cut name: "LPT1" gives "0LPT1",
    // "COM3" gives "2COM3", "lpt1" gives "9lpt1", and a null name gives "9".
    if (key == nullptr) return;
    std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
    n = n.substr(0, kPortSortKeySize - 2);  // "9", the name, the terminator
    key[0] = u'9';
    std::copy(n.begin(), n.end(), key + 1);
    key[n.size() + 1] = 0;
    if (n.substr(0, 3) == u"LPT")
        key[0] = u'0';
    else if (n.substr(0, 4) == u"FILE")
        key[0] = u'1';
    else if (n.substr(0, 3) == u"COM")
        key[0] = u'2';
}

namespace {

// The keys are compared as unsigned 16-bit values, not by locale. A key that is a prefix of the
// other sorts first because its 0 is the smallest value: "0LPT1" comes before "0LPT10", and
// "0LPT10" before "0LPT2".
int CompareKeys(LPCWSTR firstName, LPCWSTR secondName) {
    WCHAR a[kPortSortKeySize], b[kPortSortKeySize];
    MakePortSortKey(a, firstName);
    MakePortSortKey(b, secondName);
    for (size_t i = 0;; ++i) {
        auto x = static_cast<uint16_t>(a[i]), y = static_cast<uint16_t>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

}  // namespace

// This is a comparator in the form qsort and bsearch take, for arrays whose elements are the name
// strings themselves.
int ComparePortNames(const void* first, const void* second) {
    return CompareKeys(static_cast<LPCWSTR>(first), static_cast<LPCWSTR>(second));
}

// Here each element holds an LPCWSTR. memcpy copies the pointer out, so the element needs no
// pointer alignment.
int ComparePortNamesIndirect(const void* first, const void* second) {
    LPCWSTR a = nullptr, b = nullptr;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return CompareKeys(a, b);
}
