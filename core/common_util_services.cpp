// The common operations that reach the message service and the property
// predicates: the disk-full message and the comparison of the staged driver
// files with the spooler's.
#include "core/common_util.h"
#include "core/component_holder.h"
#include "core/installer_app.h"
#include "core/message_service.h"
#include "core/predicates.h"
#include "core/property_store.h"

namespace {

constexpr DWORD kDiskFullMessage = 164;

}  // namespace

void CCommonUtil::ReportDiskFull() {
    CInstallerApp* app = GetInstallerApp();
    if (CMessageService* messages = app ? app->GetMessageService() : nullptr)
        messages->ShowMessage(kDiskFullMessage);
}

DWORD CCommonUtil::UpdateDriverFiles(LPCWSTR stagingA, LPCWSTR stagingB, LPCWSTR installedA, LPCWSTR installedB) {
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    CDriverSetInfo* driverSet = holder ? holder->GetDriverSetInfo() : nullptr;
    CPropertyStore* store = holder ? holder->GetPropertyStore() : nullptr;
    DWORD mask = driverSet ? driverSet->GetDriverFolderMask() : 0;
    const UINT kinds = IsPdlType(u"PCL") ? 4 : 2;
    bool older = CompareWithInstalledFiles(stagingA, stagingB, installedA, installedB, mask, kinds,
                                           [&](UINT i) { return driverSet->GetDriverFolderName(i); });
    if (older && store != nullptr) store->SetProperty(u"DRVMDLEXIST", u"ON");
    return 0;
}
