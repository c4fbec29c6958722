// The common operations that reach the application's components: the product
// text, the driver-file comparison with the spooler's files and the disk-full
// message.
#include <string>

#include "core/common_util.h"
#include "core/component_holder.h"
#include "core/installer_app.h"
#include "core/message_service.h"
#include "core/predicates.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/win.h"

namespace {

CPropertyStore* PropertyStore() {
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    return holder ? holder->GetPropertyStore() : nullptr;
}

constexpr DWORD kProductTextLength = 255;
constexpr DWORD kDiskFullMessage = 164;

}  // namespace

void CCommonUtil::GetProductText(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return;
    for (DWORD i = 0; i < size; ++i) out[i] = 0;
    CPropertyStore* store = PropertyStore();
    if (store == nullptr) return;
    WCHAR product[kPropertyBufferSize] = {}, version[kPropertyBufferSize] = {};
    store->GetProperty(u"PRODUCT", product);
    store->GetProperty(u"INSTALLERVERSION", version);
    std::u16string text = std::u16string(product) + u"*" + version;
    if (text.size() > kProductTextLength) text.resize(kProductTextLength);
    if (text.size() < size) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
}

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
