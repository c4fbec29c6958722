// The common operations that reach the application's components: the product
// text from the property store, the disk-full message and the comparison of
// the staged driver files with the spooler's (driver-set information,
// predicates, property store).
#include <algorithm>
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/predicates.h"
#include "core/property_store.h"

namespace {

constexpr DWORD kProductTextLength = 255;

}  // namespace

void CCommonUtil::GetProductText(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return;
    std::fill(out, out + size, u'\0');
    CPropertyStore* store = AppPropertyStore();
    if (store == nullptr) return;
    WCHAR product[kPropertyBufferSize] = {}, version[kPropertyBufferSize] = {};
    store->GetProperty(u"PRODUCT", product);
    store->GetProperty(u"INSTALLERVERSION", version);
    std::u16string text = std::u16string(product) + u"*" + version;
    if (text.size() > kProductTextLength) text.resize(kProductTextLength);
    if (text.size() < size) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
}

DWORD CCommonUtil::UpdateDriverFiles(LPCWSTR stagingA, LPCWSTR stagingB, LPCWSTR installedA, LPCWSTR installedB) {
    CAppLink* link = CurrentAppLink();
    DWORD mask = link ? link->GetDriverFolderMask() : 0;
    const UINT kinds = IsPdlType(u"PCL") ? 4 : 2;
    bool older = CompareWithInstalledFiles(stagingA, stagingB, installedA, installedB, mask, kinds,
                                           [&](UINT i) { return link->GetDriverFolderName(i); });
    if (older) {
        if (CPropertyStore* store = AppPropertyStore()) store->SetProperty(u"DRVMDLEXIST", u"ON");
    }
    return 0;
}
