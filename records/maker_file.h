// The files of the maker's folder, <Program Files>\Ordal\, in which the
// installation keeps its records (the moves for the restart, the services
// it stopped): UTF-16LE text with a byte-order mark, one record a line (CR
// LF), replaced whole, so that a run cut off at any moment leaves the
// earlier file or the new one; the file goes with its last line.
#pragma once

#include <string>
#include <vector>

#include "host/base/types.h"

namespace makerfile {

// The file `name` of the maker's folder ("" when the Program Files folder
// is not known).
std::u16string Path(const char16_t* name);
// The file's lines (empty ones left out; a file cut short keeps its last
// line): 0, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when there is none,
// or the Windows error. `cut` tells whether the file ends inside a character.
DWORD ReadLines(const std::u16string& path, std::vector<std::u16string>& lines, bool* cut = nullptr);
// Writes the lines as the whole file; none removes it. 0, or the Windows error.
DWORD WriteLines(const std::u16string& path, const std::vector<std::u16string>& lines);

}  // namespace makerfile
