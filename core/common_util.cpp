#include "core/common_util.h"

#include <vector>

#include "core/installer_app.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/win.h"
#include "host/base/utf.h"

namespace {

std::vector<std::u16string> SplitStars(const std::u16string& text) {
    std::vector<std::u16string> fields;
    size_t start = 0;
    for (;;) {
        size_t star = text.find(u'*', start);
        fields.push_back(text.substr(start, star == std::u16string::npos ? std::u16string::npos : star - start));
        if (star == std::u16string::npos) return fields;
        start = star + 1;
    }
}

}  // namespace

CCommonUtil::CCommonUtil() = default;
CCommonUtil::~CCommonUtil() { CloseTraceLog(); }

void CCommonUtil::GetProductText(DWORD size, LPWSTR out) {
    if (out == nullptr || size == 0) return;
    out[0] = 0;
    CInstallerApp* app = GetInstallerApp();
    CComponentHolder* holder = app ? app->GetComponentHolder() : nullptr;
    CPropertyStore* store = holder ? holder->GetPropertyStore() : nullptr;
    if (store == nullptr) return;
    WCHAR product[kPropertyBufferSize], version[kPropertyBufferSize];
    store->GetProperty(u"PRODUCT", product);
    store->GetProperty(u"INSTALLERVERSION", version);
    std::u16string text = std::u16string(product) + u"*" + version;
    if (text.size() > 255) text.resize(255);
    if (text.size() < size) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
}

DWORD CCommonUtil::CompareProductText(LPCWSTR saved, LPCWSTR current) {
    if (saved == nullptr || current == nullptr) return Fail(ErrInvalidParameter);
    auto a = SplitStars(saved), b = SplitStars(current);
    if (a.size() < 2 || b.size() < 2) return Fail(ErrDataSize);
    if (!host::EqualNoCase(a[0], b[0])) return Fail(ErrValueMismatch1);
    if (!host::EqualNoCase(a[1], b[1])) return Fail(ErrValueMismatch2);
    return 0;
}

DWORD CCommonUtil::ComputeFileChecksum(LPCWSTR path, DWORD tail) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD size = GetFileSize(h, nullptr);
    DWORD remaining = size == INVALID_FILE_SIZE || size < tail ? 0 : size - tail;
    DWORD sum = 0;
    BYTE buffer[65536];
    while (remaining > 0) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, remaining < sizeof buffer ? remaining : sizeof buffer, &got, nullptr) || got == 0)
            break;
        for (DWORD i = 0; i < got; ++i) sum += buffer[i];
        remaining -= got;
    }
    CloseHandle(h);
    return sum;
}

DWORD CCommonUtil::DeleteFolderRecursive(LPCWSTR folder) {
    if (folder == nullptr || folder[0] == 0) return 0;
    DeleteFolderTree(folder);
    return 1;
}

void DeleteFolderTree(LPCWSTR folder) {
    if (folder == nullptr || folder[0] == 0) return;
    std::u16string base(folder);
    if (base.back() != u'\\') base += u'\\';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + u"*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::u16string name(data.cFileName);
            if (name == u"." || name == u"..") continue;
            std::u16string full = base + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteFolderTree(full.c_str());
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(base.c_str());
}
