// Looks at the INF files of the driver set: whether a driver-set folder, named
// in InsDrv.ini relative to the medium's MISC folder, holds an INF.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"

using printerutil::Property;
using printerutil::WithBackslash;

namespace {

// The driver-set folder of a kind (0 Windows 98/Me, 2 NT 4.0, 3 2000 to Vista
// x86, 4 IA64, 5 x64), resolved relative to the folder of InsDrv.ini (the
// medium's MISC folder), with a closing backslash; false for another kind.
bool DriverSetFolder(INT kind, std::u16string& folder) {
    CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
    if (driverSet == nullptr) return false;
    std::u16string value;
    switch (kind) {
        case 0: value = driverSet->GetPDriver98ME(); break;
        case 2: value = driverSet->GetPDriverNT40(); break;
        case 3: value = driverSet->GetPDriver2KVISTA(); break;
        case 4: value = driverSet->GetPDriverIA64(); break;
        case 5: value = driverSet->GetPDriverX64(); break;
        default: return false;
    }
    const std::u16string insDrvIni = WithBackslash(Property(u"SOURCEDIR")) + u"InsDrv.ini";
    std::u16string base = insDrvIni.substr(0, insDrvIni.rfind(u'\\'));
    while (value.compare(0, 3, u"..\\") == 0) {
        const size_t slash = base.rfind(u'\\');
        base = slash == std::u16string::npos ? std::u16string() : base.substr(0, slash);
        value.erase(0, 3);
    }
    folder = WithBackslash(base + u"\\" + value);
    return true;
}

// Walks the entries of a folder (with its closing backslash): each sub-folder
// is a candidate, a file stands for the folder itself; the first candidate
// that holds an INF ends the walk.
INT FindInfInFolderOrSubfolders(CPrinterUtil& util, const std::u16string& folder) {
    INT found = 0;
    std::u16string previous;
    bool first = true;
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + u"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        data.cFileName[MAX_PATH - 1] = 0;
        const std::u16string name = data.cFileName;
        if (name == u"." || name == u"..") continue;
        const std::u16string candidate = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? folder + name : folder;
        if (!first && host::EqualNoCase(candidate, previous)) continue;
        first = false;
        previous = candidate;
        found = util.FindInfFiles(candidate.c_str());
    } while (!found && FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

}  // namespace

INT CPrinterUtil::FindInfNearInsDrv(INT driverSetKind, INT lengthLimit, INT* pathTooLong) {
    INT found = 0;
    try {
        std::u16string folder;
        if (!DriverSetFolder(driverSetKind, folder)) return 0;
        if (lengthLimit > 0 && pathTooLong != nullptr) {
            *pathTooLong = folder.size() > static_cast<size_t>(lengthLimit) ? 1 : 0;
        }
        found = FindInfInFolderOrSubfolders(*this, folder);
    } catch (...) {
    }
    return found;
}

INT CPrinterUtil::FindInfNearInsDrvEx(INT driverSetKind, INT lengthLimit, INT* pathTooLong, INT requireAll) {
    INT result = 0;
    try {
        std::u16string folder;
        if (!DriverSetFolder(driverSetKind, folder)) return 0;
        CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
        const DWORD mask = driverSet->GetDriverFolderMask();
        if (mask == 0) return 0;
        bool all = true, any = false;
        for (UINT i = 0; i < 4; ++i) {
            if (!(mask & (1u << i))) continue;
            const std::u16string subfolder = folder + driverSet->GetDriverFolderName(i);
            if (lengthLimit > 0 && pathTooLong != nullptr) {
                if (subfolder.size() >= static_cast<size_t>(lengthLimit)) {
                    *pathTooLong = 1;
                    break;
                }
                if (*pathTooLong != 1) *pathTooLong = 0;
            }
            const bool held = FindInfInFolderOrSubfolders(*this, WithBackslash(subfolder)) != 0;
            all = all && held;
            any = any || held;
        }
        result = (requireAll ? all : any) ? 1 : 0;
    } catch (...) {
    }
    return result;
}

INT CPrinterUtil::FindInfFiles(LPCWSTR folder) {
    if (folder == nullptr) return 0;
    try {
        return CurrentPrinterUtilSite().GetCommonUtil().FileExistsInFolder(folder, u"*.INF") != 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
