// The companion products' steps: the one entry through which the licence page
// and the post-install group run the companion operations of the printer
// utility, with a restore point after each long step so that a resumed
// installation does not repeat it; and the device-information tool's decision
// for MERA4 driver sets.
#include <string>

#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/wstr.h"
#include "host/fs/profile.h"

using namespace engine;

namespace {

// A long step's restore point: skipped in a resumed run whose saved status has
// reached it, written after the step succeeded while the driver set asks for
// restore data.
bool RestorePointReached(INT point) {
    CPrinterRestoreEx* restore = PrinterRestore();
    if (!IsResumeMode() || restore == nullptr) return false;
    INT status = 0;
    restore->GetInstallStatus(&status);
    return status >= point;
}

void WriteRestorePoint(INT point) {
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    CPrinterRestoreEx* restore = PrinterRestore();
    if (driverSet == nullptr || restore == nullptr || !driverSet->IsRestoreInstall()) return;
    restore->SetInstallStatus(point);
    // A property table that cannot be saved is logged by the store and does
    // not change the run's error number.
    CEngineContext* context = GetEngineContext();
    if (CPropertyStore* store = context ? context->GetPropertyStore() : nullptr) {
        const DWORD error = g_LastInstallError;
        store->SaveToFile();
        g_LastInstallError = error;
    }
}

std::u16string ReadInsDrv(LPCWSTR section, LPCWSTR key, DWORD size) {
    std::u16string ini = GetProp(u"TEMPPATH");
    if (!ini.empty() && ini.back() != u'\\') ini += u'\\';
    ini += u"InsDrv.ini";
    std::u16string text(size, u'\0');
    text.resize(GetPrivateProfileStringW(section, key, u"", text.data(), size, ini.c_str()));
    return text;
}

}  // namespace

DWORD CCustomActions::RunCompanionStep(INT type) {
    INT point = 0;  // the restore point of a long step
    switch (type) {
    case 3: point = 70; break;
    case 5: point = 50; break;
    case 8: point = 80; break;
    case 9: point = 90; break;
    case 10: point = 100; break;
    case 1: case 2: case 4: case 7: break;
    default: return Fail(ErrInvalidParameter);
    }
    if (point != 0 && RestorePointReached(point)) return 0;
    if (type == 3) {
        WriteRestorePoint(point);
        return 0;
    }
    if (printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    DWORD result = 0;
    switch (type) {
    case 1: return printerUtil_->CheckJnqVersion();
    case 2: return printerUtil_->CheckKeloVersion();
    case 4: return printerUtil_->RunJnqStep();
    case 7: return printerUtil_->RestartLindqoUnlessKelo();
    case 5: result = printerUtil_->RunKeloSetup(); break;
    case 8: result = printerUtil_->StartKeloServiceForFetchor(); break;
    case 9: result = printerUtil_->CopyFetchorFiles(); break;
    default: result = printerUtil_->RunFetchor(); break;
    }
    if (result == 0) WriteRestorePoint(point);
    return result;
}

DWORD CCustomActions::ReadKeloVersion() {
    const std::u16string ddi = GetProp(u"DDI");
    const std::u16string major = ReadInsDrv(u"KELO", u"MajorVersion", 64);
    const std::u16string minor = ReadInsDrv(u"KELO", u"MinorVersion", 64);
    const std::u16string product = ReadInsDrv(u"Installer Info", u"Product", 260);
    if (PropInt(u"FETCHORLEVEL") != 10 || printerUtil_ == nullptr) return 0;
    if (!PropIs(u"KELOINSTALLFLAG", u"Yes") && printerUtil_->CheckKeloServiceVersion(major.c_str(), minor.c_str(), product.c_str()) == 0)
        return 0;
    if (_wcsicmp(ddi.c_str(), u"Yes") == 0 || PropInt(u"INSTALLATION_SELECT") != 0) return 0;
    if (printerUtil_->ReadFetchorInfoPrinters() == 1) SetProp(u"FETCHOR_USE", u"1");
    return 0;
}
