// The model INF and the PDL-variant folders: which INF lists a model for an
// environment, in the installed copy under INSTALLDIR and on the medium, and
// what builds on it: whether a model belongs to the driver set, the model's
// file list, the copy of a variant folder and the copy of a model's driver
// files through the common installer library. The answers are kept for the
// rest of the run, each while the INF it came from holds what it was read from.
//
// The staging folders are searched only once they are this run's: a run
// empties them before it stages, and until then answers from the medium
// alone (a run cut off after its staging leaves its INF there, of another
// release or another product; a resumed run too, as another product's run
// may have staged there since the run it resumes).
//
// An environment's folders are INSTALLDIR\<folder> and the medium folder of its
// DRIVERFILE_ property. A driver set may split a folder into PDL-variant
// sub-folders: declared ones (InsDrv.ini [DriverFolderName] FOLDER_A1 ... B2,
// folder numbers 0 and 1 of a model's kind), or, for a PCL set that declares
// none, the fixed medium folders PCL6 and PCL5e_5c.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/file_stamp.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/text.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "spooler/inscmn_lib.h"

using printerutil::CopyText;
using printerutil::FolderOf;
using printerutil::IsFolder;
using printerutil::NameOf;
using printerutil::Property;
using printerutil::WithBackslash;

namespace {

constexpr LPCWSTR kMaker = u"Ordal";
constexpr LPCWSTR kPrinterClass = u"Printer";

bool IsPcl6Model(std::u16string_view model) { return model.find(u"PCL6") != std::u16string_view::npos; }

// The key of an environment and a model's PDL: "PCLXL4", "PCL52" under PCL,
// the environment index alone ("4") otherwise.
std::u16string PdlKey(LPCWSTR model, INT index) {
    const std::u16string number = host::FormatW(u"%d", index);
    if (Property(u"PDL_TYPE") != u"PCL") return number;
    return std::u16string(u"PCL") + (IsPcl6Model(model) ? u"XL" : u"5") + number;
}

// The environment index (0 to 4) of a driver version: 1024 counts as 0, the
// index is the version less one. With the running-system option, version 3
// is the running processor's own 64-bit environment.
INT IndexOfDriverVersion(INT version, bool runningSystem) {
    if (version == 1024) version = 0;
    if (runningSystem && version == 3) {
        const OsFacts os = CurrentPrinterUtilSite().GetOsFacts();
        if (os.x64) {
            version = 5;
        } else if (os.ia64) {
            version = 4;
        }
    }
    return version == 0 ? 0 : version - 1;
}

void MakeFolder(const std::u16string& path) {
    if (!IsFolder(path)) CreateDirectoryW(path.c_str(), nullptr);
}

bool Lists(const std::vector<std::u16string>& names, LPCWSTR model) {
    for (const auto& name : names) {
        if (host::EqualNoCase(name, model)) return true;
    }
    return false;
}

// The model-list cache's answer for a key: 1 or 0, -1 when the key is not
// cached. A list whose INFs no longer hold what it was read from is dropped.
INT CachedAnswer(std::map<CString, CModelListCacheEntry*>& cache, const CString& key, LPCWSTR model) {
    const auto cached = cache.find(key);
    if (cached == cache.end()) return -1;
    CModelListCacheEntry* entry = cached->second;
    const bool holds = entry != nullptr && std::all_of(entry->infs.begin(), entry->infs.end(), [](const auto& inf) {
                           return StillHolds(inf.second, inf.first.c_str());
                       });
    if (!holds) {
        delete entry;
        cache.erase(cached);
        return -1;
    }
    return Lists(entry->names, model) ? 1 : 0;
}

// The model names an INF lists (the library's list, given back at once),
// added to the entry with the INF's stamp, taken before it is read.
bool ReadModelNames(LPCWSTR inf, CModelListCacheEntry& entry) {
    CInsCmnLib* library = CurrentPrinterUtilSite().GetInsCmnLib();
    if (library == nullptr) return false;
    entry.infs.emplace_back(inf, StampOfFile(inf));
    LPWSTR* block = nullptr;
    DWORD count = 0;
    const DWORD status = library->GetInfStringList(inf, &block, &count);
    if (status == 0 && block != nullptr) {
        for (DWORD i = 0; i < count; ++i) entry.names.emplace_back(block[i] ? block[i] : u"");
    }
    if (block != nullptr) library->FreeBuffer(block);
    return status == 0;
}

// The folder numbers a model is looked for in: the declared variant folders,
// or the environment folder itself when the driver set declares none.
std::vector<INT> FolderNumbers() {
    CDriverSetInfo* driverSet = CurrentPrinterUtilSite().GetDriverSetInfo();
    if (driverSet == nullptr || driverSet->GetDriverFolderMask() == 0) return {-1};
    return {0, 1};
}

bool DeclaresVariants() { return FolderNumbers().size() > 1; }

}  // namespace

void CPrinterUtil::OwnStagingFolders() {
    stagingOwned_ = true;
    installedInfCache_.clear();
}

bool CPrinterUtil::StagingFoldersOwned() const {
    return stagingOwned_;
}

DWORD CPrinterUtil::FindModelInf(LPCWSTR modelName, INT environmentIndex, LPWSTR outInstalledInf,
                                 LPWSTR outMediumInf, INT folderNumber, INT clearWhenMissing) {
    if (modelName == nullptr || outInstalledInf == nullptr || outMediumInf == nullptr) {
        return Fail(ErrInvalidParameter);
    }
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    WCHAR installedFolder[MAX_PATH] = {}, mediumFolder[MAX_PATH] = {};
    if (!GetDriverFolderForOs(environmentIndex, installedFolder, mediumFolder, 3)) {
        outInstalledInf[0] = outMediumInf[0] = 0;
        return Fail(ErrInfNotFound);
    }
    std::u16string installed = installedFolder, medium = mediumFolder;
    const bool pcl = Property(u"PDL_TYPE") == u"PCL";
    const bool pcl6 = pcl && IsPcl6Model(modelName);

    // The folders to search, the installed cache's key and the prefix that an
    // installed candidate must have under PCL.
    std::u16string installedKey, prefix;
    bool directlyInFolder = false;  // a candidate right in the installed folder passes too
    if (folderNumber >= 0) {
        const UINT entry = pcl6 ? (folderNumber == 0 ? 2 : 3) : static_cast<UINT>(folderNumber);
        CDriverSetInfo* driverSet = site.GetDriverSetInfo();
        const std::u16string name = driverSet != nullptr ? driverSet->GetDriverFolderName(entry) : u"";
        if (name.empty()) {
            outInstalledInf[0] = outMediumInf[0] = 0;
            return Fail(ErrInfNotFound);
        }
        installed = WithBackslash(installed) + name;
        if (!medium.empty()) medium = WithBackslash(medium) + name;
        installedKey = installed;
        if (pcl) prefix = installed;
    } else if (pcl) {
        if (!medium.empty()) medium = WithBackslash(medium) + (pcl6 ? u"PCL6" : u"PCL5e_5c");
        prefix = WithBackslash(installed) + (pcl6 ? u"P6" : u"P5");
        installedKey = PdlKey(modelName, environmentIndex);
        // The copies of a set without declared variant folders put the files
        // right into the installed folder, which no "P6" or "P5" holds.
        directlyInFolder = true;
    } else {
        installedKey = installed;
    }

    CInsCmnLib* library = site.GetInsCmnLib();
    CCommonUtil& util = site.GetCommonUtil();
    auto listsModel = [&](const std::u16string& inf) {
        if (library == nullptr || library->IsInfOfManufacturer(inf.c_str(), kMaker, kPrinterClass) == 0) return false;
        WCHAR text[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        return library->GetModelString(inf.c_str(), modelName, 1, text, &size) == 0 && text[0] != 0;
    };
    // The first candidate that passes: the cached one, else every INF under the
    // folder. A cached INF that does not list the model does not end the search.
    auto findIn = [&](std::map<CString, CString>& cache, const std::u16string& key, const std::u16string& folder,
                      auto passes, std::u16string& lastExamined) -> std::u16string {
        const auto cached = cache.find(CString(key));
        if (cached != cache.end()) {
            lastExamined = cached->second.Str();
            if (passes(lastExamined)) return lastExamined;
        }
        if (folder.empty()) return {};
        CStringArray candidates;
        util.FindFilesByExtension(folder.c_str(), u"inf", candidates, 1);
        for (INT_PTR i = 0; i < candidates.GetSize(); ++i) {
            lastExamined = candidates.GetAt(i).Str();
            if (passes(lastExamined)) {
                cache.emplace(CString(key), CString(lastExamined));
                return lastExamined;
            }
        }
        return {};
    };

    // The staging folders, once they are this run's.
    std::u16string installedInf, unused;
    if (StagingFoldersOwned()) {
        installedInf = findIn(
            installedInfCache_, installedKey, installed,
            [&](const std::u16string& inf) {
                const bool placed = prefix.empty() || inf.compare(0, prefix.size(), prefix) == 0 ||
                                    (directlyInFolder && FolderOf(inf) == installed);
                return placed && listsModel(inf);
            },
            unused);
    }
    std::u16string lastMedium;
    std::u16string mediumInf = findIn(mediumInfCache_, medium, medium, listsModel, lastMedium);
    if (mediumInf.empty() && !clearWhenMissing) mediumInf = lastMedium;

    CopyText(outInstalledInf, MAX_PATH, installedInf);
    CopyText(outMediumInf, MAX_PATH, mediumInf);
    if (installedInf.empty() && mediumInf.empty()) return Fail(ErrInfNotFound);
    return 0;
}

INT CPrinterUtil::IsModelInDriverSet(LPCWSTR modelName, INT driverVersion, INT forRunningSystem) {
    return TestModelAgainstInfs(modelName, driverVersion, forRunningSystem, false);
}

INT CPrinterUtil::IsModelInVariantDriverSet(LPCWSTR modelName, INT driverVersion, INT forRunningSystem) {
    return TestModelAgainstInfs(modelName, driverVersion, forRunningSystem, true);
}

INT CPrinterUtil::TestModelAgainstInfs(LPCWSTR modelName, INT driverVersion, INT forRunningSystem,
                                       bool variantFolders) {
    if (modelName == nullptr) return 0;
    const INT index = IndexOfDriverVersion(driverVersion, forRunningSystem != 0);
    const CString key(PdlKey(modelName, index));
    if (const INT answer = CachedAnswer(modelListCache_, key, modelName); answer >= 0) return answer;

    // The INF that lists the model: in the environment's folder, or in the first
    // declared folder whose search finds it on the medium.
    WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
    INT used = -1;
    if (!variantFolders) {
        if (IsFailure(FindModelInf(modelName, index, installed, medium, -1, 1))) return 0;
    } else {
        for (INT folderNumber : {0, 1}) {
            if (FindModelInf(modelName, index, installed, medium, folderNumber, 1) == 0 && medium[0] != 0) {
                used = folderNumber;
                break;
            }
        }
        if (used < 0) return 0;
    }
    auto entry = std::make_unique<CModelListCacheEntry>();
    if (!ReadModelNames(installed[0] != 0 ? installed : medium, *entry)) return 0;
    const bool listed = Lists(entry->names, modelName);
    if (!variantFolders && forRunningSystem != 0 && medium[0] != 0 && Property(u"READMEFOLDER").empty()) {
        CurrentPrinterUtilSite().SetProperty(u"READMEFOLDER", (FolderOf(medium) + u"\\").c_str());
    }
    if (variantFolders) {
        // The other declared folder's INF adds its names to the cached list.
        WCHAR otherInstalled[MAX_PATH] = {}, otherMedium[MAX_PATH] = {};
        FindModelInf(modelName, index, otherInstalled, otherMedium, 1 - used, 0);
        const LPCWSTR other = otherInstalled[0] != 0 ? otherInstalled : otherMedium;
        if (other[0] != 0 && GetFileAttributesW(other) != INVALID_FILE_ATTRIBUTES) ReadModelNames(other, *entry);
    }
    modelListCache_[key] = entry.release();
    return listed ? 1 : 0;
}

DWORD CPrinterUtil::GetModelFileList(LPCWSTR modelName, CStringArray& outFiles, INT driverVersion) {
    outFiles.RemoveAll();
    if (modelName == nullptr) return 0;
    CInsCmnLib* library = CurrentPrinterUtilSite().GetInsCmnLib();
    const INT index = IndexOfDriverVersion(driverVersion, true);
    DWORD status = 0;
    for (INT folderNumber : FolderNumbers()) {
        WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
        status = FindModelInf(modelName, index, installed, medium, folderNumber, 1);
        const LPCWSTR inf = installed[0] != 0 ? installed : medium;
        if (inf[0] == 0 || library == nullptr) continue;
        InsCmnDriverRecord record = {};
        status = library->GetModelDriverInfo(inf, modelName, &record, -1);
        if (status != 0) continue;
        // The record's files: the driver, data, configuration and help files
        // and the dependent files, each once.
        auto add = [&outFiles](LPCWSTR name) {
            if (name == nullptr || name[0] == 0) return;
            for (INT_PTR i = 0; i < outFiles.GetSize(); ++i) {
                if (host::EqualNoCase(outFiles.GetAt(i).GetString(), name)) return;
            }
            outFiles.Add(CString(name));
        };
        for (LPCWSTR name : {record.pDriverPath, record.pDataFile, record.pConfigFile, record.pHelpFile}) add(name);
        for (LPCWSTR name = record.pDependentFiles; name != nullptr && name[0] != 0; name += lstrlenW(name) + 1) {
            add(name);
        }
        break;
    }
    return status;
}

namespace {

// The library's status for a copy that failed because the disk is full.
constexpr DWORD kLibraryDiskFull = 0x80070000u | ERROR_DISK_FULL;

// A staging copy that ran out of disk space: message 164 and error 30, so the
// caller stops instead of installing from a half-staged folder.
DWORD DiskFull() {
    CurrentPrinterUtilSite().ShowMessage(164, {});
    return Fail(ErrDiskSpace);
}

}  // namespace

DWORD CPrinterUtil::CopyVariantFolder(INT environmentIndex, LPCWSTR modelName) {
    if (modelName == nullptr) return Fail(ErrInvalidParameter);
    WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
    DWORD status = 0;
    for (INT folderNumber : FolderNumbers()) {
        status = FindModelInf(modelName, environmentIndex, installed, medium, folderNumber, 1);
        if (medium[0] != 0) break;
    }
    if (medium[0] == 0) return Fail(ErrVariantNotFound);
    const bool declared = DeclaresVariants();
    if (declared) {
        for (INT_PTR i = 0; i < copiedVariantFolders_.GetSize(); ++i) {
            if (host::EqualNoCase(copiedVariantFolders_.GetAt(i).GetString(), medium)) return status;
        }
    }
    if (IsFailure(status)) return status;
    WCHAR folder[MAX_PATH] = {};
    if (!GetDriverFolderForOs(environmentIndex, folder, nullptr, 1)) return Fail(ErrInfNotFound);
    std::u16string destination = folder;
    MakeFolder(destination);
    copiedVariantFolders_.Add(CString(medium));
    const std::u16string source = FolderOf(medium);
    if (declared) {
        destination += u"\\" + NameOf(source);
        MakeFolder(destination);
    }
    // The medium's folder gone since its INF was found (a medium pulled): the INF is the file looked for.
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES)
        return CopyFailed(modelName, NameOf(medium), source, GetLastError());
    std::u16string failed;
    const int copied = CurrentPrinterUtilSite().GetCommonUtil().CopyNewerFiles(source.c_str(), destination.c_str(), nullptr, &failed);
    if (copied == -2) return CopyFailed(modelName, failed, source, GetLastError());
    if (copied < 0) return DiskFull();
    return status;
}

DWORD CPrinterUtil::CopyFailed(LPCWSTR modelName, const std::u16string& file, const std::u16string& folder, DWORD error) {
    failedCopy_ = host::FormatW(u"The file %s of the driver \"%s\" is not found in %s: %s", file, modelName, folder,
                                SystemErrorText(error));
    return Fail(ErrFileNotFound);
}

DWORD CPrinterUtil::CopyModelDriverFiles(INT environmentIndex, LPCWSTR modelName, INT* outNumber) {
    if (modelName == nullptr || outNumber == nullptr) return Fail(ErrInvalidParameter);
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    WCHAR installed[MAX_PATH] = {}, medium[MAX_PATH] = {};
    DWORD status = 0;
    for (INT folderNumber : FolderNumbers()) {
        status = FindModelInf(modelName, environmentIndex, installed, medium, folderNumber, 1);
        if (medium[0] != 0) break;
    }
    if (medium[0] == 0) return Fail(ErrVariantNotFound);
    if (IsFailure(status)) return status;

    // The work-folder copy of the INF's folder, once per medium INF: two models
    // of one folder share it, models of other INFs get their own.
    std::u16string prepared;
    const CString key(medium);
    const auto cached = preparedInfCache_.find(key);
    if (cached != preparedInfCache_.end()) {
        prepared = cached->second.Str();
    } else {
        WCHAR preparedFolder[MAX_PATH] = {};
        unreadError_ = 0;
        const DWORD preparation = PrepareDriverFile(environmentIndex, medium, preparedFolder);
        if (preparation != 0 && unreadError_ != 0) return CopyFailed(modelName, unreadFile_, unreadFolder_, unreadError_);
        if (preparation != 0) return preparation;
        CStringArray files;
        site.GetCommonUtil().ListFiles(preparedFolder, files, 1);
        for (INT_PTR i = 0; i < files.GetSize(); ++i) SetFileAttributesW(files.GetAt(i).GetString(), FILE_ATTRIBUTE_ARCHIVE);
        prepared = std::u16string(preparedFolder) + u"\\" + NameOf(medium);
        preparedInfCache_.emplace(key, CString(prepared));
    }

    WCHAR folder[MAX_PATH] = {};
    if (!GetDriverFolderForOs(environmentIndex, folder, nullptr, 1)) return Fail(ErrInfNotFound);
    std::u16string destination = folder;
    MakeFolder(destination);
    if (DeclaresVariants()) {
        destination += u"\\" + NameOf(FolderOf(medium));
        MakeFolder(destination);
    }
    CInsCmnLib* library = site.GetInsCmnLib();
    if (library == nullptr) return Fail(ErrNotAvailable);
    DWORD count = 0;
    status = library->GetModelFileList(prepared.c_str(), modelName, destination.c_str(), &count, medium, -1);
    if (status == kLibraryDiskFull) return DiskFull();
    if (status == 0) *outNumber = static_cast<INT>(count);
    return status;
}
