// Before a Plug and Play installation, the maker's INF files already in the
// Windows INF folder that would compete with the new driver move out of the
// way into a holding folder (and back afterwards, by the installer operations).
#include <string>
#include <vector>

#include "core/common_util.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "host/setupapi/setupapi.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"
#include "records/model_table.h"

using namespace printerutil;

namespace {

constexpr UINT kDriverFolderTable = 4;  // the INF of the driver folder
constexpr UINT kInstalledTable = 5;     // the installed INF copies
constexpr size_t kOtherPdlChars = 4096;
constexpr size_t kOtherPdlLines = 128;

void ReleaseTables(CPrinterUtilSite& site) {
    site.ReleaseModelTable(kInstalledTable);
    site.ReleaseModelTable(kDriverFolderTable);
}

// Whether the [Manufacturer] section of the printer INF names the maker, in
// any letter case. A file that does not open as a printer INF does not.
bool NamesTheMaker(const std::u16string& inf) {
    HINF handle = SetupOpenInfFileW(inf.c_str(), u"Printer", INF_STYLE_WIN4, nullptr);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    bool found = false;
    INFCONTEXT line = {};
    for (BOOL more = SetupFindFirstLineW(handle, u"Manufacturer", nullptr, &line); more && !found;
         more = SetupFindNextLine(&line, &line)) {
        DWORD needed = 0;
        if (!SetupGetLineTextW(&line, nullptr, nullptr, nullptr, nullptr, 0, &needed) || needed == 0) continue;
        std::vector<WCHAR> text(needed + 1, 0);
        if (!SetupGetLineTextW(&line, nullptr, nullptr, nullptr, text.data(), needed, nullptr)) continue;
        found = host::ToUpper(std::u16string(text.data())).find(u"ORDAL") != std::u16string::npos;
    }
    SetupCloseInfFile(handle);
    return found;
}

// The driver folder's one INF in table 4: its key text and model list; false
// when the folder does not hold exactly one INF.
bool LoadDriverFolderInf(CModelTableEx& table, LPCWSTR driverFolder, CString& key, CStringArray& models) {
    if (table.LoadFolder(driverFolder, nullptr, 0) != 1) return false;
    table.GetRecordText(0, key);
    return table.GetRecordModels(models, 0, nullptr) != 0;
}

// Moves the installed INF copy of table 5's entry `entry` from `from` to `to`.
INT MoveEntry(CModelTableEx& installed, int entry, LPCWSTR from, LPCWSTR to) {
    WCHAR name[MAX_PATH] = {};
    installed.GetInfName(entry, name);
    return CurrentPrinterUtilSite().GetCommonUtil().MoveFileToFolder(from, to, name) ? 1 : 0;
}

// The listed names of [OtherPDLINF Info]: at most the first 128 lines, blanks
// cut, comments and empty lines left out.
std::vector<std::u16string> OtherPdlNames() {
    const std::u16string path = WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini";
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    std::vector<WCHAR> buffer(kOtherPdlChars, 0);
    GetPrivateProfileSectionW(u"OtherPDLINF Info", buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    std::vector<std::u16string> names;
    size_t lines = 0;
    for (const WCHAR* p = buffer.data(); *p != 0 && lines < kOtherPdlLines; p += std::char_traits<WCHAR>::length(p) + 1) {
        ++lines;
        std::u16string line = p;
        while (!line.empty() && (line.back() == u' ' || line.back() == u'\t')) line.pop_back();
        const size_t first = line.find_first_not_of(u" \t");
        if (first == std::u16string::npos) continue;
        line.erase(0, first);
        if (line[0] == u';') continue;
        names.push_back(line);
    }
    return names;
}

}  // namespace

INT CPrinterUtil::MoveMakerInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CModelTableEx* source = site.GetModelTable(kDriverFolderTable);
    CModelTableEx* installed = site.GetModelTable(kInstalledTable);
    if (source == nullptr || installed == nullptr || driverFolder == nullptr || windowsInfFolder == nullptr ||
        holdingFolder == nullptr) {
        ReleaseTables(site);
        return 0;
    }
    CString key;
    CStringArray newModels;
    if (!LoadDriverFolderInf(*source, driverFolder, key, newModels)) {
        ReleaseTables(site);
        return 0;
    }

    INT result = 0;
    const std::u16string pdl = Property(u"PDL_TYPE");
    if (pdl == u"PCL" || pdl == u"PS") {
        // Every printer INF of the maker goes, whatever its driver.
        const std::u16string folder = WithBackslash(windowsInfFolder);
        std::vector<std::u16string> infs;
        WIN32_FIND_DATAW found = {};
        HANDLE search = FindFirstFileW((folder + u"*.inf").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) infs.push_back(found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        for (const auto& name : infs) {
            if (!NamesTheMaker(folder + name)) continue;
            result = site.GetCommonUtil().MoveFileToFolder(windowsInfFolder, holdingFolder, name.c_str()) ? 1 : 0;
        }
        ReleaseTables(site);
        return result;
    }

    // Other drivers: an installed copy of the same provider whose model list
    // differs from the new one but shares a model, and which is older, goes.
    const int count = installed->LoadFolder(windowsInfFolder, key.GetString(), 1);
    for (int i = 0; i < count && newModels.GetSize() > 0; ++i) {
        CStringArray models;
        installed->GetRecordModels(models, i, nullptr);
        bool decide = false;
        if (models.GetSize() != newModels.GetSize()) {
            for (INT_PTR n = 0; n < newModels.GetSize() && !decide; ++n) {
                for (INT_PTR e = 0; e < models.GetSize() && !decide; ++e) {
                    decide = lstrcmpW(newModels[n].GetString(), models[e].GetString()) == 0;
                }
            }
        } else {
            for (INT_PTR n = 0; n < newModels.GetSize() && !decide; ++n) {
                decide = lstrcmpW(newModels[n].GetString(), models[n].GetString()) != 0;
            }
        }
        if (decide && installed->CompareModifiedTime(source) < 0) {
            result = MoveEntry(*installed, i, windowsInfFolder, holdingFolder);
        }
    }
    ReleaseTables(site);
    return result;
}

INT CPrinterUtil::MoveOtherPdlInfsAside(LPCWSTR driverFolder, LPCWSTR windowsInfFolder, LPCWSTR holdingFolder) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CModelTableEx* source = site.GetModelTable(kDriverFolderTable);
    CModelTableEx* installed = site.GetModelTable(kInstalledTable);
    if (source == nullptr || installed == nullptr || driverFolder == nullptr || windowsInfFolder == nullptr ||
        holdingFolder == nullptr) {
        return 0;
    }
    const std::vector<std::u16string> listed = OtherPdlNames();
    if (listed.empty()) return 0;
    CString key;
    CStringArray newModels;
    if (!LoadDriverFolderInf(*source, driverFolder, key, newModels)) return 0;

    INT result = 0;
    const int count = installed->LoadFolder(windowsInfFolder, key.GetString(), 1);
    for (int i = 0; i < count; ++i) {
        CStringArray models;
        installed->GetRecordModels(models, i, nullptr);
        for (INT_PTR m = 0; m < models.GetSize(); ++m) {
            for (const auto& name : listed) {
                if (name == models[m].GetString()) result = MoveEntry(*installed, i, windowsInfFolder, holdingFolder);
            }
        }
    }
    return result;
}
