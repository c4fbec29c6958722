/*
 * Resets a file to archive-only attributes so a read-only file can be deleted.
 */
#include "host/fs/files.h"
#include "wizard/platform.h"

namespace wizard {

void DeletePlainFile(LPCWSTR path) {
    SetFileAttributesW(path, FILE_ATTRIBUTE_ARCHIVE);
    DeleteFileW(path);
}

}  // namespace wizard
