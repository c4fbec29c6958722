// The OEM INF copy: the INF of every driver about to be installed goes into the
// Windows INF folder, so that Plug and Play finds the driver when the printer
// is connected. An installed copy that already serves the driver is kept, an
// older copy of the same models or one with fewer models is overwritten, and
// otherwise the copy takes the first free oem<N>.INF name.
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/printer_util_types.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/model_table.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"

using namespace printerutil;

namespace {

constexpr UINT kSourceTable = 1;     // the INF files of the driver folder
constexpr UINT kWindowsInfTable = 2;  // the INF files of the Windows INF folder
// Message numbers for ShowMessage. 24 is shown with the driver name and the INF path when no INF
// lists the model. 2602 is shown when the driver folder yields no INF.
constexpr UINT kMsgModelMissing = 24;
constexpr UINT kMsgNoUsableInf = 2602;

bool EqualsNoCase(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// A case-insensitive linear search. Callers pass only a non-null filter.
bool InFilter(const CStringArray* filter, LPCWSTR name) {
    for (INT_PTR i = 0; i < filter->GetSize(); ++i) {
        if (lstrcmpiW((*filter)[i].GetString(), name) == 0) return true;
    }
    return false;
}

// Whether every name of the shorter sorted list `a` is in the longer sorted list `b`.
bool IsIncluded(const CStringArray& a, const CStringArray& b) {
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        bool found = false;
        for (INT_PTR j = 0; j < b.GetSize(); ++j) {
            // The scan stops once b's entry sorts after a[i] in lstrcmpW order, so both lists must
            // be sorted by that comparison. With a = {A, C} and b = {A, B, D}, C is passed over at
            // D and the result is false.
            const int order = lstrcmpW(b[j].GetString(), a[i].GetString());
            if (order > 0) break;
            if (order == 0) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

// Equality element by element, order- and case-sensitive.
bool SameList(const CStringArray& a, const CStringArray& b) {
    if (a.GetSize() != b.GetSize()) return false;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        if (lstrcmpW(a[i].GetString(), b[i].GetString()) != 0) return false;
    }
    return true;
}

// The file name without its last extension. X.inf gives X, and a name without a dot stays whole.
std::u16string StemOf(const std::u16string& path) {
    std::u16string name = NameOf(path);
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// The driver names to handle: those to install, then the old models of the
// drivers whose printers are replaced (with a filter, the replaced drivers'
// own names).
std::vector<std::u16string> CollectDriverNames(const CStringArray* filter) {
    std::vector<std::u16string> names;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CPrinterObjectList* list = site.GetPrinterObjectList();
    if (list == nullptr) return names;
    for (PrinterListRecord* record = list->FindFirstPrinterObject(1); record != nullptr;
         record = list->FindNextPrinterObject()) {
        // Repeated driver names are kept. A repeat later ends at the handled-key check in
        // CopyOnePass.
        if (filter == nullptr || InFilter(filter, record->DriverName)) names.push_back(record->DriverName);
    }
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    for (PrinterListRecord* record = list->FindFirstPrinterObject(3); record != nullptr;
         record = list->FindNextPrinterObject()) {
        if (filter != nullptr) {
            if (InFilter(filter, record->DriverName)) names.push_back(record->DriverName);
            continue;
        }
        WCHAR model[520] = {};
        if (driverSet != nullptr) {
            // GetOldModel writes the old model name into model. Without a driver set, the replaced
            // driver's own name is used.
            driverSet->GetOldModel(model, record->DriverName);
        } else {
            CopyText(model, 520, record->DriverName);
        }
        names.push_back(model);
    }
    return names;
}

// One call's state: the handled source INF files, the copies made.
struct OemCopyRun {
    // The caller's optional list of every INF path copied or installed; it may be null.
    CStringArray* copies = nullptr;
    std::vector<std::u16string> handledKeys;
    // Set when a file in the INF folders was written or deleted. CopyOemInf then calls
    // DeleteInfCacheFiles.
    bool changed = false;
    // True when the driver set has a nonzero folder mask. Each driver is then tried in several
    // sub-folders, and source keys are full paths rather than stems.
    bool variants = false;

    void Copied(const std::u16string& target) {
        if (copies != nullptr) copies->Add(CString(target));
        changed = true;
    }
};

// NextPass lets the caller try the next variant folder for the same driver. NextDriver ends the
// variants for this driver, and Fail ends the whole copy with 0.
enum class PassEnd { NextPass, NextDriver, Fail };

// Copies `source` to the first free name base + 0 ... base + 999 + ".INF".
void CopyToNumberedName(OemCopyRun& run, const std::u16string& source, const std::u16string& base) {
    // CopyFileW with TRUE fails on an existing target, so the loop takes the first unused number.
    // If all 1000 names are taken, nothing is copied and the run is unchanged.
    for (int k = 0; k < 1000; ++k) {
        const std::u16string target = base + host::U16(std::to_string(k)) + u".INF";
        if (CopyFileW(source.c_str(), target.c_str(), TRUE)) {
            run.Copied(target);
            return;
        }
    }
}

PassEnd CopyOnePass(OemCopyRun& run, const std::u16string& driverName, const std::u16string& driverFolder,
                    bool furtherPass) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    const std::u16string windows = WindowsFolder();
    if (windows.empty()) return PassEnd::Fail;
    CModelTableEx* source = site.GetModelTable(kSourceTable);
    if (source == nullptr) return PassEnd::Fail;
    // For a missing folder, or one with no loadable INF, the table is released and NextPass
    // returned if variants are on and a later variant remains. Otherwise the message is shown and
    // the run fails.
    if (!IsFolder(driverFolder) || source->LoadFolder(driverFolder.c_str(), nullptr, 0) < 1) {
        if (run.variants && furtherPass) {
            site.ReleaseModelTable(kSourceTable);
            return PassEnd::NextPass;
        }
        site.ShowMessage(kMsgNoUsableInf, {});
        return PassEnd::Fail;
    }
    CModelTableEx* installed = site.GetModelTable(kWindowsInfTable);
    if (installed == nullptr) {
        site.ReleaseModelTable(kSourceTable);
        return PassEnd::Fail;
    }

    WCHAR model[1024] = {};
    CopyText(model, 1024, driverName);
    WCHAR sourceInf[MAX_PATH] = {};
    // FindModel writes the path of the INF that lists the model into sourceInf and returns its
    // table entry. A negative entry means no INF lists it.
    const int entry = source->FindModel(model, sourceInf);
    if (entry < 0) {
        if (run.variants && furtherPass) return PassEnd::NextPass;
        site.ShowMessage(kMsgModelMissing, {driverName, sourceInf});
        return PassEnd::NextDriver;
    }

    const std::u16string sourcePath = sourceInf;
    // With variants, the full path is the key, so same-named INFs in different variant folders
    // each count. Without variants, the stem is the key, so an INF name is handled once.
    const std::u16string sourceKey = run.variants ? sourcePath : StemOf(sourcePath);
    for (const auto& key : run.handledKeys) {
        if (key == sourceKey) return PassEnd::NextDriver;
    }
    run.handledKeys.push_back(sourceKey);

    CInstallerOpsProxy* ops = site.GetInstallerOpsProxy();
    if (ops != nullptr) {
        WCHAR systemName[MAX_PATH] = {};
        // When the installer operations install the INF themselves, the name they report is
        // recorded and no file is copied for this driver.
        if (ops->InstallCatalogInf(sourcePath.c_str(), systemName) != 0) {
            if (run.copies != nullptr) run.copies->Add(CString(systemName));
            return PassEnd::NextDriver;
        }
    }
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    // A driver set marked as not registering in the driver store also skips the copy.
    if (driverSet != nullptr && driverSet->IsNoRegistDriverStore() == 1) return PassEnd::NextDriver;

    CStringArray newFiles;
    source->GetRecordModels(newFiles, entry, nullptr);
    CString keyText;
    // keyText, the entry's record text, is passed when loading installed INFs and prefixes the
    // copy names in inf\other.
    if (!source->GetRecordText(entry, keyText) || keyText.IsEmpty()) return PassEnd::NextDriver;

    std::u16string infFolder = windows + u"\\inf\\other\\";
    // Installed INFs are looked for first in inf\other. A negative count there falls back to the
    // inf folder itself.
    int count = installed->LoadFolder(infFolder.c_str(), keyText.GetString(), 1);
    if (count < 0) {
        infFolder = windows + u"\\inf\\";
        count = installed->LoadFolder(infFolder.c_str(), keyText.GetString(), 1);
    }
    // When inf\other is in use, a same-named copy left in inf itself is made writable and deleted.
    // A successful delete counts as a change.
    if (infFolder.find(u"other") != std::u16string::npos) {
        const std::u16string oldCopy = windows + u"\\inf\\" + keyText.GetString() + sourceKey + u".INF";
        if (SetFileAttributesW(oldCopy.c_str(), FILE_ATTRIBUTE_ARCHIVE) && DeleteFileW(oldCopy.c_str())) {
            run.changed = true;
        }
    }

    // The installed copies of the same provider: one that already serves the
    // driver ends the pass; the best one to overwrite is remembered.
    std::u16string reuse;
    LONGLONG best = 0;
    for (int i = 0; i < count; ++i) {
        CStringArray existing;
        installed->GetRecordModels(existing, i, nullptr);
        WCHAR entryName[MAX_PATH] = {};
        installed->GetInfName(i, entryName);
        // An installed INF with more models that includes all the new ones already serves the
        // driver. One with the same models is kept if it is not older than the source, else it is
        // overwritten. One with fewer models, all among the new ones, is a candidate, and best
        // keeps the largest GetModifiedTime seen.
        if (newFiles.GetSize() < existing.GetSize()) {
            if (IsIncluded(newFiles, existing)) return PassEnd::NextDriver;
        } else if (newFiles.GetSize() == existing.GetSize()) {
            if (!SameList(newFiles, existing)) continue;
            if (installed->CompareModifiedTime(source) >= 0) return PassEnd::NextDriver;
            reuse = entryName;
            break;
        } else if (IsIncluded(existing, newFiles) && installed->GetModifiedTime() > best) {
            reuse = entryName;
            best = installed->GetModifiedTime();
        }
    }

    if (!reuse.empty()) {
        // The reused name loses its last four characters and gets .INF, so X.inf becomes X.INF.
        const std::u16string target = infFolder + reuse.substr(0, reuse.size() >= 4 ? reuse.size() - 4 : 0) + u".INF";
        // Clearing the attributes first lets CopyFileW overwrite a read-only copy.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (CopyFileW(sourcePath.c_str(), target.c_str(), FALSE)) {
            run.Copied(target);
            return PassEnd::NextPass;
        }
        // A copy that cannot be overwritten stays; the INF takes a new name.
        const bool nt = EqualsNoCase(infFolder.substr(infFolder.size() - 4), u"inf\\");
        CopyToNumberedName(run, sourcePath, infFolder + (nt ? u"oem" : keyText.GetString() + sourceKey));
        return PassEnd::NextPass;
    }

    // nt is true when the target folder is inf itself. Copies there are named oem<N>; in inf\other
    // they are named by keyText plus the source key.
    const bool nt = EqualsNoCase(infFolder.substr(infFolder.size() - 4), u"inf\\");
    const std::u16string name = nt ? std::u16string(u"oem0") : keyText.GetString() + sourceKey;
    const std::u16string target = infFolder + name + u".INF";
    // TRUE keeps an existing file. The fallback then numbers from oem or from the key-based name,
    // so with oem0 taken and oem1 free the copy becomes oem1.INF.
    if (CopyFileW(sourcePath.c_str(), target.c_str(), TRUE)) {
        run.Copied(target);
    } else {
        CopyToNumberedName(run, sourcePath, infFolder + (EqualsNoCase(name, u"OEM0") ? u"oem" : name));
    }
    return PassEnd::NextPass;
}

}  // namespace

INT CPrinterUtil::CopyOemInf(const CStringArray* filter, CStringArray* copies) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    OemCopyRun run;
    run.copies = copies;
    const std::vector<std::u16string> names = CollectDriverNames(filter);

    WCHAR folder[MAX_PATH] = {};
    // The driver folder comes from the installer operations; without them it stays empty.
    if (CInstallerOpsProxy* ops = site.GetInstallerOpsProxy()) ops->GetEnvironmentDriverFolder(folder);
    const std::u16string driverFolder = folder;
    if (WindowsFolder().empty()) return 0;
    // This only checks that the source table is available; each pass fetches it again.
    if (site.GetModelTable(kSourceTable) == nullptr) return 0;

    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    // Each set bit v of the mask names a sub-folder through GetDriverFolderName(v). Only the low
    // variantCount bits are read: four when PDL_TYPE is PCL, else two.
    const DWORD mask = driverSet != nullptr ? driverSet->GetDriverFolderMask() : 0;
    run.variants = mask != 0;
    const int variantCount = Property(u"PDL_TYPE") == u"PCL" ? 4 : 2;

    auto release = [&site] {
        site.ReleaseModelTable(kWindowsInfTable);
        site.ReleaseModelTable(kSourceTable);
    };
    for (const auto& name : names) {
        if (!run.variants) {
            // Releasing before each pass makes every pass load its tables afresh.
            release();
            if (CopyOnePass(run, name, driverFolder, false) == PassEnd::Fail) {
                release();
                return 0;
            }
            continue;
        }
        for (int v = 0; v < variantCount; ++v) {
            if ((mask & (1u << v)) == 0) continue;
            bool further = false;
            // further is true while a higher set bit remains. With mask 0b0101 and four variants,
            // pass 0 has further true and pass 2 false, so only pass 2 shows the missing-folder or
            // missing-model message.
            for (int w = v + 1; w < variantCount; ++w) further = further || (mask & (1u << w)) != 0;
            release();
            // driverSet is non-null here, since variants needs a nonzero mask and only a driver
            // set supplies one.
            const std::u16string passFolder = WithBackslash(driverFolder) + driverSet->GetDriverFolderName(v);
            const PassEnd end = CopyOnePass(run, name, passFolder, further);
            if (end == PassEnd::Fail) {
                release();
                return 0;
            }
            // NextDriver ends this driver's variants; NextPass goes on to the next set bit.
            if (end == PassEnd::NextDriver) break;
        }
    }
    // DeleteInfCacheFiles runs only when a pass wrote or deleted a file in the INF folders.
    if (run.changed) DeleteInfCacheFiles();
    release();
    return 1;
}
