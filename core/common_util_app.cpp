// The common operations that reach the application's components: the product
// text from the property store.
#include <algorithm>
#include <string>

#include "core/common_util.h"
#include "core/component_holder.h"
#include "core/installer_app.h"
#include "core/property_store.h"

namespace {

constexpr DWORD kProductTextLength = 255;

}  // namespace

void CCommonUtil::GetProductText(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return;
    for (DWORD i = 0; i < size; ++i) out[i] = 0;
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    CPropertyStore* store = holder ? holder->GetPropertyStore() : nullptr;
    if (store == nullptr) return;
    WCHAR product[kPropertyBufferSize] = {}, version[kPropertyBufferSize] = {};
    store->GetProperty(u"PRODUCT", product);
    store->GetProperty(u"INSTALLERVERSION", version);
    std::u16string text = std::u16string(product) + u"*" + version;
    if (text.size() > kProductTextLength) text.resize(kProductTextLength);
    if (text.size() < size) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
}
