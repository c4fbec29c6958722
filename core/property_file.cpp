// The save file of the property store, RST_PROP.dat in the restore folder.
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_file_format.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/whole_file.h"
#include "core/win.h"

namespace {

// Restore data are kept only while InsDrv.ini [Installer Info] RestoreInstall is "ON".
bool RestoreInstallOn() {
    CAppLink* link = CurrentAppLink();
    return link != nullptr && link->IsRestoreInstall();
}

bool g_restoreDataNotSaved = false;

}  // namespace

void ReportRestoreDataNotSaved(const std::u16string& why) {
    g_restoreDataNotSaved = true;
    CCommonUtilEx localUtil;
    CCommonUtil* util = CurrentAppServices().commonUtil;
    (util != nullptr ? *util : localUtil).Log(u"The restore data could not be saved: %s", why.c_str());
}

bool RestoreDataNotSaved() { return g_restoreDataNotSaved; }
void ClearRestoreDataNotSaved() { g_restoreDataNotSaved = false; }

std::u16string FilesLeftText(const std::vector<FileLeft>& files) {
    std::u16string text;
    for (const FileLeft& file : files)
        text += (text.empty() ? u"" : u" ") + file.path + u": " + SystemErrorText(file.error);
    return text;
}

namespace {
std::u16string g_restoreDataLeft;
}  // namespace

void ReportRestoreDataLeft(const std::vector<FileLeft>& files) { g_restoreDataLeft = FilesLeftText(files); }
const std::u16string& RestoreDataLeft() { return g_restoreDataLeft; }
void ClearRestoreDataLeft() { g_restoreDataLeft.clear(); }

void CPropertyStore::InitPropertyFilePath() {
    if (filePath_[0] != 0) return;
    WCHAR folder[MAX_PATH] = {};
    if (CSystemInfo* info = CurrentAppServices().systemInfo) {
        info->GetRestoreFolder(1, MAX_PATH, folder);
    } else {
        CSystemInfoEx systemInfo;
        systemInfo.InitStandardProperties();
        systemInfo.GetRestoreFolder(1, MAX_PATH, folder);
    }
    // Without a restore folder (PRODUCT empty or refused) the file has no
    // place: the path stays empty rather than naming a drive's root.
    if (folder[0] == 0) return;
    std::u16string path(folder);
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += u"RST_PROP.dat";
    if (path.size() >= MAX_PATH) path.resize(MAX_PATH - 1);
    std::copy(path.c_str(), path.c_str() + path.size() + 1, filePath_);
}

DWORD CPropertyStore::DeletePropertyFile(std::vector<FileLeft>* left) {
    InitPropertyFilePath();
    if (filePath_[0] == 0) return Fail(ErrInvalidParameter);
    DeleteArchived(filePath_, left);
    return 0;
}

DWORD CPropertyStore::SaveToFile() {
    if (!RestoreInstallOn()) return 0;
    // A restore point that is not kept is said in the trace log, with its cause.
    auto failed = [&](DWORD status, const std::u16string& why) {
        ReportRestoreDataNotSaved(why);
        return status;
    };

    InitPropertyFilePath();
    if (filePath_[0] == 0) {
        WCHAR product[kPropertyBufferSize] = {};
        GetProperty(u"PRODUCT", product);
        return failed(Fail(ErrInvalidParameter),
                      host::FormatW(u"the product name \"%s\" gives no restore folder", product));
    }

    CCommonUtilEx localUtil;
    CCommonUtil* util = CurrentAppServices().commonUtil;
    if (util == nullptr) util = &localUtil;
    WCHAR product[propfile::kProductUnits] = {};
    util->GetProductText(propfile::kProductUnits, product);
    // The whole file with its checksum in place: the sum of every byte before it.
    const std::vector<BYTE> bytes = propfile::Encode(table_, product);
    // Written beside the earlier file and moved over it, so that a run ended
    // at any moment leaves the one or the other, never a file cut short.
    if (const DWORD error = ReplaceWholeFile(filePath_, bytes))
        return failed(Fail(ErrFileOpen), host::FormatW(u"%s: %s", filePath_, SystemErrorText(error).c_str()));
    return 0;
}

DWORD CPropertyStore::LoadFromFile() {
    if (!RestoreInstallOn()) return 0;
    InitPropertyFilePath();
    if (filePath_[0] == 0) return Fail(ErrInvalidParameter);
    HANDLE file = CreateFileW(filePath_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(ErrFileOpen);
    std::vector<BYTE> bytes;
    DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE) {
        bytes.resize(size);
        DWORD got = 0;
        if (!ReadFile(file, bytes.data(), size, &got, nullptr)) got = 0;
        bytes.resize(got);
    }
    CloseHandle(file);

    CCommonUtilEx localUtil;
    CCommonUtil* util = CurrentAppServices().commonUtil;
    if (util == nullptr) util = &localUtil;
    WCHAR current[propfile::kProductUnits] = {};
    util->GetProductText(propfile::kProductUnits, current);
    auto checkProduct = [&](const WCHAR* saved) { return util->CompareProductText(saved, current); };

    // The file is read into a table of its own: the live table changes only
    // when the whole file checks out.
    PropertyTable loaded;
    DWORD count = 0;
    DWORD status = propfile::Decode(bytes.data(), bytes.size(), checkProduct, overrides_, loaded, count);
    if (status == 0 && count != 0) {
        if (!keptPrefix_.empty()) {
            std::erase_if(loaded, [&](const auto& entry) { return entry.first.rfind(keptPrefix_, 0) == 0; });
            loaded.insert(kept_.begin(), kept_.end());
        }
        table_ = std::move(loaded);
    }
    return status;
}
