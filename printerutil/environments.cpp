// The environments and environment bits: translations between the numberings,
// names, folders, suffixes and file-list properties, the spooler's driver
// directory, and the model tests per environment.
#include "printerutil/text_helpers.h"
#include "printerutil/environments.h"

#include <algorithm>

#include "core/status.h"
#include "host/base/text.h"
#include "host/fs/env.h"
#include "printerutil/printer_util.h"
#include "records/driver_set_info.h"

using printerutil::CopyText;
using printerutil::Property;
using printerutil::WithBackslash;

namespace envs {
namespace {

// Translates the six environment bits and indexes into spooler environment names, driver versions
// and name suffixes, and the five folder indexes into driver folders, work folders and file-list
// property names, all from fixed tables and switches. OsClassOf folds the site's OS facts into a
// class from 0 to 12 that picks a column of the file-list table. The CPrinterUtil methods build on
// these lookups. They read the running environment, OS facts and properties from the current site
// and write into caller buffers of MAX_PATH or 1024 characters. Per-environment model checks all
// go through IsModelAvailableForEnvironment.
struct FolderRow {
    LPCWSTR folder;
    LPCWSTR workFolder;
    LPCWSTR fileList;
};
// The row order is the folder index 0 to 4. The three folder accessors index this array only after
// checking the index against kFolderCount.
constexpr FolderRow kFolders[kFolderCount] = {
    {u"Win98Me", u"Temp_Win98Me", u"DRIVERFILE_98ME"},
    {u"WinNT40", u"Temp_WinNT40", u"DRIVERFILE_NT40"},
    {u"Win2KVISTA", u"Temp_Win2KVISTA", u"DRIVERFILE_2KXP"},
    {u"Win2003VISTA_IA64", u"Temp_Win2003Vista_IA64", u"DRIVERFILE_IA64"},
    {u"Win2003VISTA_X64", u"Temp_Win2003Vista_X64", u"DRIVERFILE_X64"},
};

// Rows: the three kinds; columns: the OS classes 0 to 12.
constexpr LPCWSTR S = u"SOURCEDIR";
// A cell of S means that kind has no file list of its own for that class, so the lookup yields the
// name SOURCEDIR. For example, [1][2] is USBFILE_WIN98 but [1][5] is SOURCEDIR.
constexpr LPCWSTR kFileLists[3][13] = {
    {S, u"DRIVERFILE_98ME", u"DRIVERFILE_98ME", u"DRIVERFILE_98ME", u"DRIVERFILE_NT40", u"DRIVERFILE_2KXP",
     u"DRIVERFILE_2KXP", u"DRIVERFILE_2KXP", u"DRIVERFILE_IA64", u"DRIVERFILE_X64", u"DRIVERFILE_2KXP",
     u"DRIVERFILE_IA64", u"DRIVERFILE_X64"},
    {S, S, u"USBFILE_WIN98", u"USBFILE_WINME", S, S, S, S, S, S, S, S, S},
    {S, S, S, u"IEEE1394FILE_WINME", S, u"IEEE1394FILE_WIN2KXP", u"IEEE1394FILE_WIN2KXP", S, S, S, S, S, S},
};

}  // namespace

// Every one of the six bits is tested and each match overwrites index. Mask 0x0A sets 1 and then
// 3, giving 3. Mask 64 gives -1 because only kBits are tested.
INT IndexOfMask(DWORD mask) {
    INT index = -1;
    for (INT i = 0; i < 6; ++i) {
        if (mask & kBits[i]) index = i;  // the last match is kept
    }
    return index;
}

DWORD BitOfIndex(INT index) { return index >= 0 && index < 6 ? kBits[index] : 0; }

// Indexes 1 to 3 and every out-of-range index, including the -1 that IndexOfMask returns for an
// empty mask, share the default name.
LPCWSTR SpoolerEnvironmentOfIndex(INT index) {
    switch (index) {
        case 0: return u"Windows 4.0";
        case 4: return u"Windows IA64";
        case 5: return u"Windows x64";
        default: return u"Windows NT x86";
    }
}

INT DriverVersionOfIndex(INT index) {
    if (index >= 0 && index <= 3) return index;
    if (index == 4 || index == 5) return 3;
    return -1;
}

// Index 1 has no case, so it returns null like any unlisted index. AppendOsSuffix then uses the
// running environment's suffix for it.
LPCWSTR SuffixOfIndex(INT index) {
    switch (index) {
        case 0:
        case 1024: return u"_98Me";
        case 2: return u"_NT40";
        case 3: return u"_2KVISTA";
        case 4: return u"_IA64_2003VISTA";
        case 5: return u"_x64_2003VISTA";
        default: return nullptr;
    }
}

LPCWSTR DriverFolderName(INT folderIndex) {
    return folderIndex >= 0 && folderIndex < kFolderCount ? kFolders[folderIndex].folder : nullptr;
}
LPCWSTR WorkFolderName(INT folderIndex) {
    return folderIndex >= 0 && folderIndex < kFolderCount ? kFolders[folderIndex].workFolder : nullptr;
}
LPCWSTR FileListProperty(INT folderIndex) {
    return folderIndex >= 0 && folderIndex < kFolderCount ? kFolders[folderIndex].fileList : nullptr;
}

// Each later test overwrites earlier ones, so the last true test wins. Win98 with winXP and
// neither ia64 nor x64 gives 6. vistaOrLater with x64 gives 12 whatever else is set.
INT OsClassOf(const OsFacts& f) {
    INT osClass = 0;
    // The first five are one choice: 2000 over NT 4.0 over Me over 98 over 95.
    if (f.win95) osClass = 1;
    if (f.win98) osClass = 2;
    if (f.winMe) osClass = 3;
    if (f.nt4) osClass = 4;
    if (f.win2000) osClass = 5;
    const bool xp2003 = f.winXP || f.win2003;
    if (xp2003 && !f.ia64 && !f.x64) osClass = 6;
    if (xp2003 && f.ia64) osClass = 8;
    if (xp2003 && f.x64) osClass = 9;
    if (f.vistaOrLater && !f.ia64 && !f.x64) osClass = 10;
    if (f.vistaOrLater && f.ia64) osClass = 11;
    if (f.vistaOrLater && f.x64) osClass = 12;
    return osClass;
}

// The range check keeps the table access in bounds. SelectDriverFileProperty writes a null result
// as an empty name.
LPCWSTR FileListPropertyFor(INT kind, INT osClass) {
    if (kind < 0 || kind > 2 || osClass < 0 || osClass > 12) return nullptr;
    return kFileLists[kind][osClass];
}

// version9x is tested first, so any value of 400 or more gives bit 1 whatever the NT numbers are.
// NT 5.x with versionNt64 of 0 gives 8. With versionNt64 in 500 to 599, the ia64 and x64 flags
// pick 16 or 32, or else 0. NT 6 and later use only the flags and default to 8, so 601 with x64
// gives 32.
DWORD RunningBitOfVersions(const OsFacts& f) {
    if (f.version9x >= 400) return 1;
    const INT nt = f.versionNt;
    if (nt >= 400 && nt <= 499) return 4;
    if (nt >= 500 && nt <= 599) {
        if (f.versionNt64 == 0) return 8;
        if (f.versionNt64 >= 500 && f.versionNt64 <= 599) {
            if (f.ia64) return 16;
            if (f.x64) return 32;
        }
        return 0;
    }
    if (nt >= 600) {
        if (f.ia64) return 16;
        if (f.x64) return 32;
        return 8;
    }
    return 0;
}

}  // namespace envs


// ---- operations of the printer utility --------------------------------------------

DWORD CPrinterUtil::GetEnvironmentIndexForBit(DWORD mask, INT* outIndex) {
    // The index is written only when a bit is set, so the caller's prior value survives an empty
    // mask. GetEnvironmentNameForBit relies on this for its -1. The return value comes from the
    // site and is not derived from the index.
    const INT index = envs::IndexOfMask(mask);
    if (index >= 0 && outIndex != nullptr) *outIndex = index;
    return CurrentPrinterUtilSite().IsOnlyRunningEnvironment(mask);
}

DWORD CPrinterUtil::GetEnvironmentNameForBit(DWORD bit, LPWSTR outName, INT* outIndex, INT* outDriverVersion,
                                             DWORD* outRunning) {
    INT index = -1;  // no environment bit set: named as the NT family, without a driver version
    const DWORD running = GetEnvironmentIndexForBit(bit, &index);
    if (outName != nullptr) CopyText(outName, MAX_PATH, envs::SpoolerEnvironmentOfIndex(index));
    if (outIndex != nullptr) *outIndex = index;
    if (outDriverVersion != nullptr) *outDriverVersion = envs::DriverVersionOfIndex(index);
    if (outRunning != nullptr) *outRunning = running;
    return 0;
}

// Returns 0 in every case and writes nothing when out is null or size is 0. A null base counts as
// empty, so base "Setup" with index 3 gives "Setup_2KVISTA".
DWORD CPrinterUtil::AppendOsSuffix(LPWSTR out, LPCWSTR base, INT environmentIndex, DWORD size) {
    if (out == nullptr || size == 0) return 0;
    LPCWSTR suffix = envs::SuffixOfIndex(environmentIndex);
    // The running suffix is fetched only when the index has none. It is held in own so its buffer
    // stays valid while FormatW reads it.
    const std::u16string own = suffix ? std::u16string() : CurrentPrinterUtilSite().GetRunningEnvironmentSuffix();
    CopyText(out, size, host::FormatW(u"%s%s", base ? base : u"", suffix ? suffix : own.c_str()));
    return 0;
}

// Bit 1 of which asks for the folder and bit 2 for the file list. Index 2 with which 3 gives
// INSTALLDIR\Win2KVISTA and the value of DRIVERFILE_2KXP. An out-of-range index empties each
// requested buffer and returns FALSE.
BOOL CPrinterUtil::GetDriverFolderForOs(INT folderIndex, LPWSTR outFolder, LPWSTR outFileList, DWORD which) {
    LPCWSTR folder = envs::DriverFolderName(folderIndex);
    if (folder == nullptr) {
        if (outFolder != nullptr && (which & 1)) outFolder[0] = 0;
        if (outFileList != nullptr && (which & 2)) outFileList[0] = 0;
        return FALSE;
    }
    if ((which & 1) && outFolder != nullptr) {
        CopyText(outFolder, MAX_PATH, WithBackslash(Property(u"INSTALLDIR")) + folder);
    }
    if ((which & 2) && outFileList != nullptr) {
        CurrentPrinterUtilSite().GetProperty(envs::FileListProperty(folderIndex), outFileList);
    }
    return TRUE;
}

// Returns 1 with INSTALLDIR joined to the work folder. An out-of-range index empties the buffer
// and returns 0, and a null buffer returns 0 without writing.
INT CPrinterUtil::GetTempOsFolder(INT folderIndex, LPWSTR outFolder) {
    if (outFolder == nullptr) return 0;
    LPCWSTR work = envs::WorkFolderName(folderIndex);
    if (work == nullptr) {
        outFolder[0] = 0;
        return 0;
    }
    CopyText(outFolder, MAX_PATH, WithBackslash(Property(u"INSTALLDIR")) + work);
    return 1;
}

void CPrinterUtil::SelectDriverFileProperty(INT kind, LPWSTR outName) {
    if (outName == nullptr) return;
    // A system that no test names takes column 0 (SOURCEDIR).
    LPCWSTR name = envs::FileListPropertyFor(kind, envs::OsClassOf(CurrentPrinterUtilSite().GetOsFacts()));
    // A kind outside 0 to 2 gives null, which is written as an empty name.
    CopyText(outName, 1024, name ? name : u"");
}

// A null model counts as available, as does the running bit, while bit 0 does not. index starts at
// 0, so a bit outside the six, such as 64, is checked as index 0. A driver set with a nonzero
// folder mask switches to the variant check.
INT CPrinterUtil::IsModelAvailableForEnvironment(LPCWSTR modelName, DWORD bit) {
    if (modelName == nullptr) return 1;
    if (bit == 0) return 0;
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (bit == site.GetRunningEnvironmentBit()) return 1;
    INT index = 0;
    GetEnvironmentIndexForBit(bit, &index);
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    if (driverSet != nullptr && driverSet->GetDriverFolderMask() != 0) {
        return IsModelInVariantDriverSet(modelName, index, 0);
    }
    return IsModelInDriverSet(modelName, index, 0);
}

// Only the bits of mask that are among the six and are not the running bit are tested. The running
// bit never appears in the result, so mask 0x28 with running 8 tests only 32. A null model records
// ErrInvalidParameter and returns 0.
DWORD CPrinterUtil::GetModelEnvironmentMask(LPCWSTR modelName, DWORD mask) {
    if (modelName == nullptr) {
        g_LastInstallError = ErrInvalidParameter;
        return 0;
    }
    const DWORD running = CurrentPrinterUtilSite().GetRunningEnvironmentBit();
    DWORD result = 0;
    for (DWORD bit : envs::kBits) {
        if (!(mask & bit) || bit == running) continue;
        if (IsModelAvailableForEnvironment(modelName, bit) == 1) result |= bit;
    }
    return result;
}

// A requested non-running bit counts as missing unless ADDITIONALS includes it and the model check
// is nonzero. Requested 0x30 with ADDITIONALS "16" and the model available gives 32. Bits are ORed
// into whatever *missing already holds, and the failure test uses the combined value.
DWORD CPrinterUtil::GetAdditionals(LPCWSTR modelName, DWORD requested, DWORD* missing) {
    if (modelName == nullptr) return 0;
    DWORD local = 0;
    DWORD& missingMask = missing != nullptr ? *missing : local;
    // An empty or non-numeric property converts to 0, which marks every requested non-running bit
    // as missing.
    const DWORD additionals = static_cast<DWORD>(_wtoi(Property(u"ADDITIONALS").c_str()));
    const DWORD running = CurrentPrinterUtilSite().GetRunningEnvironmentBit();
    for (DWORD bit : envs::kBits) {
        if (!(requested & bit) || bit == running) continue;
        if ((additionals & bit) && IsModelAvailableForEnvironment(modelName, bit) != 0) continue;
        missingMask |= bit;
    }
    return missingMask != 0 ? Fail(ErrDriverSetMissing) : 0;
}

// A zero mask is replaced by the running bit derived from the OS versions. Both properties are
// always set, and the first nonzero status is returned.
DWORD CPrinterUtil::BuildAdditionalDrivers(DWORD mask) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (mask == 0) mask = envs::RunningBitOfVersions(site.GetOsFacts());
    DWORD status = site.SetProperty(u"ADDITIONALS", host::FormatW(u"%d", static_cast<INT>(mask)).c_str());
    const DWORD level = site.SetProperty(
        u"ADDDRIVERLEVEL", host::FormatW(u"%d", static_cast<INT>(site.GetSupportedEnvironments())).c_str());
    return status != 0 ? status : level;
}
