// Helpers shared by the restore data's files: the application's common
// utility and system information (or stand-ins of their own when the program
// has none), whole-file reading and writing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/system_info.h"
#include "core/whole_file.h"
#include "host/base/types.h"

namespace restoredata {

// The application's common utility, else one of the process.
CCommonUtil& Util();
// The application's system information, else one classified once for the process.
CSystemInfo& System();
// The current product text (256 characters at most).
std::u16string CurrentProductText();
using ::ReadWholeFile;
using ::ReplaceWholeFile;
using ::DeleteArchived;
bool FileExists(LPCWSTR path);
// 0 when the file can be opened for reading, else the Windows error.
DWORD OpenForReadingError(LPCWSTR path);
// Makes an empty Unicode profile file (UTF-16LE with its byte-order mark) at
// `path`, so that the profile functions write it as one: a record file that
// holds printer names keeps names of any script. False when it cannot be made.
bool CreateUnicodeProfile(LPCWSTR path);

}  // namespace restoredata
