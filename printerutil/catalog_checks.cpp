// The driver set's catalogue checks, the class-driver INF presence of USB and
// IEEE 1394, the copy of a driver folder without its INF and catalogue files,
// and the line reader of one InsDrv.ini section.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "spooler/inscmn_lib.h"

using namespace printerutil;

namespace {

// Compares the name's tail with the extension ignoring case; the size test keeps substr from
// starting before the name. For example, "A.CAT" is 5 characters and ".CAT" is 4, so the
// characters from index 1 are compared.
bool HasExtension(const std::u16string& name, std::u16string_view extension) {
    return name.size() >= extension.size() &&
           host::EqualNoCase(std::u16string_view(name).substr(name.size() - extension.size()), extension);
}

// The folders a check walks: the mask's driver sub-folders of `folder`, or
// `folder` itself when the driver set declares none.
std::vector<std::u16string> DriverSubFolders(const std::u16string& folder, bool twiceWithoutMask) {
    std::vector<std::u16string> out;
    CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
    // With no driver set, the mask is 0 and the caller's folder is used as it stands.
    const DWORD mask = driverSet != nullptr ? driverSet->GetDriverFolderMask() : 0;
    if (mask == 0) {
        out.push_back(folder);
        if (twiceWithoutMask) out.push_back(folder);
        return out;
    }
    // PCL sets allow four driver folder bits and other sets allow two; higher mask bits are
    // ignored. For example, mask 5 on PCL yields folder names 0 and 2, and on any other set only
    // name 0.
    const UINT count = Property(u"PDL_TYPE") == u"PCL" ? 4 : 2;
    for (UINT i = 0; i < count; ++i) {
        if (mask & (1u << i)) out.push_back(WithBackslash(folder) + driverSet->GetDriverFolderName(i));
    }
    return out;
}

}  // namespace

CString CPrinterUtil::ReadInsDrvSections(CString& out, LPCWSTR section) {
    const std::u16string path = WithBackslash(Property(u"TEMPPATH")) + u"INSDRV.INI";
    // Setting the archive attribute replaces every other attribute, such as read-only, before the
    // file is read.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    std::vector<WCHAR> buffer(4096, 0);
    GetPrivateProfileSectionW(section, buffer.data(), 4096, path.c_str());
    // The string holds the whole buffer, trailing zeros included, so the end of the section can be
    // found below.
    std::u16string text(buffer.data(), buffer.size());
    for (char16_t& c : text) {
        // The API separates entries with single zeros and ends them with two. Turning zeros and
        // semicolons into line breaks makes the end a blank line.
        if (c == 0 || c == u';') c = u'\n';
    }
    // For example, "a=1\0b=2\0\0" becomes "a=1\nb=2". An empty or missing section becomes an empty
    // string, so the result is then just "\n".
    const size_t end = text.find(u"\n\n");
    if (end != std::u16string::npos) text.resize(end);
    text += u'\n';
    out = CString(text);
    return out;
}

// Returns 0 only when a copy fails for a full disk. Null folders, an empty search and any other
// copy failures return 1.
INT CPrinterUtil::CopyFilesExceptInfAndCat(LPCWSTR sourceFolder, LPCWSTR destinationFolder) {
    if (sourceFolder == nullptr || destinationFolder == nullptr) return 1;
    const std::u16string source = WithBackslash(sourceFolder);
    const std::u16string target = WithBackslash(destinationFolder);
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((source + u"*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    INT result = 1;
    do {
        // Sub-folders are skipped, not walked.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::u16string name = found.cFileName;
        if (HasExtension(name, u".INF") || HasExtension(name, u".CAT")) continue;
        // Existing targets are overwritten. Failures other than a full disk leave that file
        // uncopied and go on.
        if (!CopyFileW((source + name).c_str(), (target + name).c_str(), FALSE) &&
            GetLastError() == ERROR_DISK_FULL) {
            CurrentPrinterUtilSite().Log(FailedCopyLine(name, target, ERROR_DISK_FULL));
            CurrentPrinterUtilSite().ShowMessage(kMsgDiskFull, {});
            result = 0;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return result;
}

DWORD CPrinterUtil::DetectClassDriverInfs(LPCWSTR kind) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const OsFacts os = site.GetOsFacts();
    const std::u16string k = kind != nullptr ? kind : u"";
    LPCWSTR folderProperty = nullptr;
    LPCWSTR useProperty = nullptr;
    LPCWSTR existProperty = nullptr;
    if (host::EqualNoCase(k, u"USB")) {
        useProperty = u"USB_USE";
        existProperty = u"USBEXIST";
        // For example, a 9x version of 410 picks USBFILE_WIN98 and 490 or above picks
        // USBFILE_WINME. Below 400, no folder is chosen.
        if (os.version9x >= 400) folderProperty = os.version9x < 490 ? u"USBFILE_WIN98" : u"USBFILE_WINME";
    } else if (host::EqualNoCase(k, u"IEEE1394")) {
        useProperty = u"IEEE1394_USE";
        existProperty = u"IEEE1394EXIST";
        if (os.version9x >= 490) {
            folderProperty = u"IEEE1394FILE_WINME";
        } else if (os.versionNt >= 500) {
            folderProperty = u"IEEE1394FILE_WIN2KXP";
        }
    } else {
        return Fail(ErrInvalidParameter);
    }
    // With no folder for this OS, no property is touched.
    if (folderProperty == nullptr) return 0;
    const std::u16string folder = Property(folderProperty);
    // Only a return of 0 from the check switches the use property off and the exist property on.
    if (site.GetCommonUtil().FileExistsInFolder(folder.c_str(), u"*.INF") == 0) {
        site.SetProperty(useProperty, u"0");
        site.SetProperty(existProperty, u"1");
    }
    return 0;
}

DWORD CPrinterUtil::CheckCatalogSupport(LPCWSTR driverFolder) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // The set reports Yes only when every walked folder lists a .CAT file. If the mask selects no
    // folder within range, the loop is empty and the result is Yes.
    for (const auto& folder : DriverSubFolders(driverFolder != nullptr ? driverFolder : u"", true)) {
        CStringArray files;
        site.GetCommonUtil().ListFiles(folder.c_str(), files, 1);
        bool catalogue = false;
        for (const CString& file : files) catalogue = catalogue || HasExtension(file.GetString(), u".CAT");
        if (!catalogue) {
            site.SetProperty(u"CATSUPPORT", u"No");
            return 0;
        }
    }
    site.SetProperty(u"CATSUPPORT", u"Yes");
    return 0;
}

DWORD CPrinterUtil::CheckInfCatalogSupport() {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CInsCmnLib* library = site.GetInsCmnLib();
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    const bool variants = driverSet != nullptr && driverSet->GetDriverFolderMask() != 0;
    DWORD sum = 0;
    // Each of the environment bits 8, 16 and 32 is tested on its own driver folder and added to
    // the sum.
    for (DWORD bit : {8u, 16u, 32u}) {
        INT index = -1;
        GetEnvironmentIndexForBit(bit, &index);
        const INT folderIndex = index - 1;  // the driver folders count from the environment index less one
        // The driver set's own folder of the environment (its file-list
        // property): the installed copy is made only by the installation.
        WCHAR installed[MAX_PATH] = {}, folder[MAX_PATH] = {};
        // An environment whose folder lookup fails or is empty leaves its bit clear.
        if (!GetDriverFolderForOs(folderIndex, installed, folder, 3) || folder[0] == 0) continue;
        DWORD state = 0;
        for (const auto& candidate : DriverSubFolders(folder, false)) {
            CStringArray infs;
            site.GetCommonUtil().FindFilesByExtension(candidate.c_str(), u"inf", infs, 1);
            // If no INF matches, the candidate folder itself is passed to the state query.
            std::u16string tested = candidate;
            for (const CString& inf : infs) {
                if (library != nullptr && library->IsInfOfManufacturer(inf.GetString(), u"Ordal", u"Printer") != 0) {
                    tested = inf.GetString();
                    break;
                }
            }
            // State is reset for each candidate, so a path that does not exist counts as 0.
            state = 0;
            if (library != nullptr && GetFileAttributesW(tested.c_str()) != INVALID_FILE_ATTRIBUTES) {
                WCHAR text[MAX_PATH] = {};
                library->GetInfCatalogState(tested.c_str(), &state, text);
            }
            // With variant folders, one sub-folder with state 0 ends the walk, so the bit needs
            // every sub-folder nonzero. Without variants, the state must be exactly 1.
            if (variants && state == 0) break;
        }
        if (variants ? state != 0 : state == 1) sum |= bit;
    }
    // For example, bits 8 and 32 give the text "40".
    site.SetProperty(u"CATSUPPORTEX", host::FormatW(u"%d", static_cast<INT>(sum)).c_str());
    return 0;
}

DWORD CPrinterUtil::CheckCatalogSupportEx(DWORD environmentBits) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    // Clearing the low three bits leaves only the environment bits. For example, 9 with running
    // bit 16 gives 25 & ~7 = 24.
    const DWORD required = (environmentBits | site.GetRunningEnvironmentBit()) & ~7u;
    const DWORD present = static_cast<DWORD>(_wtoi(Property(u"CATSUPPORTEX").c_str()));
    // With CATSUPPORTEX at 40 and 24 required, 40 & 24 = 8, so the flag is set. A missing property
    // reads as 0, which flags any nonzero requirement. The flag is only ever set here.
    if ((present & required) != required) site.SetProperty(u"NotFoundCATFileExistInDriverSet", u"YES");
    return 0;
}
