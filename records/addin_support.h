// Helpers shared by the add-in manager's files: folders, the names that may be
// joined to a folder, the trace log and an add-in file's description.
#pragma once

#include <string>

#include "host/base/types.h"
#include "records/addin_manager.h"
#include "records/restore_support.h"

namespace addindata {

inline std::u16string WithBackslash(const std::u16string& folder) {
    if (!folder.empty() && folder.back() != u'\\') return folder + u'\\';
    return folder;
}

template <class... Args>
void Trace(const WCHAR* format, const Args&... args) {
    restoredata::Util().Log(format, args...);
}

// A name from an add-in file, a driver's dependent files or a data file is
// used only when it is a bare file name; others get a trace line. An empty
// piece of a list is passed over without one.
inline bool UsableName(const std::u16string& name) {
    if (name.empty()) return false;
    if (IsBareAddinFileName(name)) return true;
    Trace(u"The add-in file name %s is not a plain file name; it is passed over.", name.c_str());
    return false;
}

// The [Add-Ins] description of the add-in file `folder` + `fileName`:
// product, version and, unless its DependentFiles is "notsupport" (or
// missing), Flag 1 with the files.
AddinInfoEntry ReadDescription(LPCWSTR folder, LPCWSTR fileName);

}  // namespace addindata
