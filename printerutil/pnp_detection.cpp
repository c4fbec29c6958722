// Connected-printer detection: the Plug and Play device branch of the
// registry scanned for devices whose description is one of the driver set's
// USB or IEEE 1394 model names; then USBEXIST / IEEE1394EXIST recorded, or the
// user asked whether to go on (YESNO).
#include <string>

#include "host/registry/registry.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"

using namespace printerutil;

namespace {

constexpr DWORD kKeyNameChars = 520;
constexpr DWORD kDescriptionBytes = 1040;
constexpr INT kAnswerNo = 7;

enum class Connection { Usb, Ieee1394 };

struct Found {
    INT count = 0;
    std::u16string text;  // "\n" and the description of each counted device
};

// The model name a description equals (list order, case ignored) that counts
// for the connection: an IEEE 1394 device counts only with "QXW1394" in its
// instance name.
bool Counts(const CStringArray& models, LPCWSTR description, LPCWSTR instance, Connection connection) {
    for (INT_PTR i = 0; i < models.GetSize(); ++i) {
        if (lstrcmpiW(description, models[i].GetString()) != 0) continue;
        if (connection == Connection::Usb) return true;
        if (std::u16string(instance).find(u"QXW1394") != std::u16string::npos) return true;
    }
    return false;
}

Found ScanBranch(LPCWSTR branch, const CStringArray& models, Connection connection) {
    Found found;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, branch, 0, KEY_READ, &root) != ERROR_SUCCESS) return found;
    WCHAR deviceName[kKeyNameChars] = {};
    for (DWORD d = 0; RegEnumKeyW(root, d, deviceName, kKeyNameChars) == ERROR_SUCCESS; ++d) {
        HKEY device = nullptr;
        if (RegOpenKeyExW(root, deviceName, 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
        WCHAR instanceName[kKeyNameChars] = {};
        for (DWORD i = 0; RegEnumKeyW(device, i, instanceName, kKeyNameChars) == ERROR_SUCCESS; ++i) {
            HKEY instance = nullptr;
            if (RegOpenKeyExW(device, instanceName, 0, KEY_READ, &instance) != ERROR_SUCCESS) continue;
            WCHAR description[kDescriptionBytes / sizeof(WCHAR) + 1] = {};
            DWORD type = 0;
            DWORD size = kDescriptionBytes;
            if (RegQueryValueExW(instance, u"DeviceDesc", nullptr, &type, reinterpret_cast<LPBYTE>(description),
                                 &size) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ) &&
                Counts(models, description, instanceName, connection)) {
                ++found.count;
                found.text += u"\n";
                found.text += description;
            }
            RegCloseKey(instance);
        }
        RegCloseKey(device);
    }
    RegCloseKey(root);
    return found;
}

DWORD Detect(DWORD mode, LPCWSTR branch, Connection connection) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const bool usb = connection == Connection::Usb;
    LPCWSTR existProperty = usb ? u"USBEXIST" : u"IEEE1394EXIST";
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    if (driverSet == nullptr) {
        site.SetProperty(existProperty, u"1");
        return 0;
    }
    const CStringArray& models = usb ? driverSet->GetUsbModelList() : driverSet->GetIeee1394ModelList();
    if (models.GetSize() == 0) {
        site.SetProperty(existProperty, u"1");
        return 0;
    }
    const Found found = ScanBranch(branch ? branch : u"", models, connection);
    if (mode == 0) {
        if (found.count == models.GetSize()) site.SetProperty(existProperty, u"1");
        return 1;
    }
    // The module's firewall questions come before the USB question.
    if (usb) site.AskModuleFirewallQuestions();
    const UINT message = found.count > 0 ? (usb ? 135 : 177) : (usb ? 134 : 176);
    const INT answer = found.count > 0 ? site.ShowMessage(message, {found.text}) : site.ShowMessage(message, {});
    if (answer == kAnswerNo) {
        site.SetProperty(u"YESNO", u"No");
    } else {
        site.SetProperty(u"YESNO", u"Yes");
        driverSet->SetRestoreInstall(0);
    }
    return 1;
}

}  // namespace

DWORD CPrinterUtil::DetectUsbPrinterAsk(DWORD flag, LPCWSTR key) { return DetectUsbPrinter(flag, key); }
DWORD CPrinterUtil::DetectUsbPrinter(DWORD flag, LPCWSTR key) { return Detect(flag, key, Connection::Usb); }
DWORD CPrinterUtil::DetectIeee1394PrinterAsk(DWORD flag, LPCWSTR key) {
    return Detect(flag, key, Connection::Ieee1394);
}
DWORD CPrinterUtilEx::DetectUsbPrinterAsk(DWORD flag, LPCWSTR key) { return Detect(flag, key, Connection::Usb); }
