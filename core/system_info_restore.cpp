// Removing the restore folders, after the installed-driver configuration has
// cleaned up its update-file backup folder.
#include "core/system_info.h"

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "host/fs/files.h"

namespace {

// Deletes the folder with its contents only when deleteContents is 1 and a utility exists;
// otherwise RemoveDirectoryW removes it only if it is already empty.
void RemoveFolder(CCommonUtil* util, const std::u16string& folder, DWORD deleteContents) {
    if (deleteContents == 1 && util != nullptr)
        util->DeleteFolderRecursive(folder.c_str());
    else
        RemoveDirectoryW(folder.c_str());
}

}  // namespace

DWORD CSystemInfo::RemoveRestoreFolders(DWORD deleteContents) {
    const std::u16string product = AppProperty(u"PRODUCT");
    // The product name becomes a folder under the restore root below, so it is checked before
    // anything is removed.
    if (!IsPlainFolderName(product)) return Fail(ErrInvalidParameter);
    CAppLink* link = CurrentAppLink();
    CCommonUtil* util = CurrentAppServices().commonUtil;

    // With no app link, the cleanup counts as succeeded (0).
    DWORD cleanUp = link ? link->CleanUpBackupFolder() : 0;
    const std::u16string color = AppProperty(u"RESTORE_COLOR_FOLDER");
    if (!color.empty()) RemoveFolder(util, color, deleteContents);
    // The color folder is removed even when the backup cleanup failed; that failure is returned
    // only afterwards.
    if (IsFailure(cleanUp)) return cleanUp;

    const std::u16string restoreRoot = WithBackslash(AppProperty(u"ProgramFilesFolder")) + u"Ordal\\InstRestore\\";
    const std::u16string restore = restoreRoot + product;
    if (GetFileAttributesW(restore.c_str()) != INVALID_FILE_ATTRIBUTES) RemoveFolder(util, restore, deleteContents);
    // The shared root stays while it still holds entries, for example another product's folder.
    if (util != nullptr && util->CountFolderEntries(restoreRoot.c_str()) > 0) return 0;
    RemoveFolder(util, restoreRoot, deleteContents);
    return 0;
}
