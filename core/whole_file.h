// Files read and replaced whole: the restore data, which a later run must
// find either as they were before a write or as the write left them, never
// cut short, whatever moment a run is ended at.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"

// Reads a whole file: 0, or the Windows error.
DWORD ReadWholeFile(LPCWSTR path, std::vector<BYTE>& bytes);
// Replaces a file by `bytes` in one piece: they are written to the file's
// name with ".new" added, which is then moved over it. 0, or the Windows
// error (the earlier file stays as it was).
DWORD ReplaceWholeFile(LPCWSTR path, const std::vector<BYTE>& bytes);
// The name a file is written under before it replaces the file itself.
std::u16string ReplacementPath(LPCWSTR path);
// Moves a replacement written under ReplacementPath over the file: 0, or the
// Windows error.
DWORD MoveReplacementIntoPlace(LPCWSTR path);
// Whether two files hold the same bytes (read in pieces, the sizes first);
// false when either cannot be read.
bool SameFileContent(LPCWSTR a, LPCWSTR b);
// A file a deletion left, and the Windows error that kept it.
struct FileLeft {
    std::u16string path;
    DWORD error = 0;
};
// Deletes a file, and a replacement of it that a run ended before moving into
// place, after setting their attributes to archive; nothing when they are
// missing. Those that stay are added to `left`.
void DeleteArchived(LPCWSTR path, std::vector<FileLeft>* left = nullptr);
