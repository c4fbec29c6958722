// Until the driver configuration and the common utility's folder operations
// join the build, removing the restore folders does nothing.
#include "core/app_access.h"
#include "core/status.h"
#include "core/system_info.h"

DWORD CSystemInfo::RemoveRestoreFolders(DWORD) {
    if (!IsPlainFolderName(AppProperty(u"PRODUCT"))) return Fail(ErrInvalidParameter);
    return 0;
}
