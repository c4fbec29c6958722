// Where Windows finds the driver files of a Plug and Play installation: the
// source-disk entries of an INF copy, the Windows setup source path and the
// printer records of the Plug and Play models, the clean-up of that source
// folder, and the driver of the printer that Plug and Play added.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/registry/registry.h"
#include "printerutil/printer_util.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"
#include "records/driver_set_info.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"

using namespace printerutil;

namespace {

constexpr UINT kStrUsbSearch = 123;
constexpr UINT kStrIeee1394Search = 180;
constexpr size_t kValueChars = 1024;
constexpr DWORD kWininitChars = 32767;

std::u16string Upper(std::u16string text) { return host::ToUpper(text); }

// Whether `folder` is a drive root, the Windows or system folder, or a folder
// above one of them: a place whose files must never be deleted.
bool IsProtectedFolder(const std::u16string& folder) {
    // Case and a trailing backslash are evened out first, so "c:\windows" and "C:\WINDOWS\"
    // compare equal. Any result of three characters or fewer, such as "C:\", is a root.
    std::u16string f = Upper(WithBackslash(folder));
    if (f.size() <= 3) return true;  // "C:\" or shorter
    WCHAR windows[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    for (const WCHAR* guarded : {windows, system}) {
        // When either folder cannot be read, every folder is treated as protected.
        if (guarded[0] == 0) return true;
        const std::u16string g = Upper(WithBackslash(guarded));
        // This is a prefix test on backslash-ended paths. For example, f = "C:\WINDOWS\" is a
        // prefix of g = "C:\WINDOWS\SYSTEM32\", so it is protected. "C:\WIN\" is not a prefix of
        // "C:\WINDOWS\", so it is not protected.
        if (g.compare(0, f.size(), f) == 0) return true;  // the folder itself or above it
    }
    return false;
}

}  // namespace

// For every key of the sections that ListSectionNames gives for SourceDisksNames, the original
// value is kept in pendingInfEntries_ under "[section]key". The INF line is then rewritten with
// the quoted short form of the source file's folder appended as a further field.
void CPrinterUtil::RedirectInfSourceDisks(LPCWSTR infPath, LPCWSTR sourceFilePath) {
    // With a null or empty argument, both the INF and pendingInfEntries_ stay untouched.
    if (infPath == nullptr || infPath[0] == 0 || sourceFilePath == nullptr || sourceFilePath[0] == 0) return;
    CCommonUtil& util = CurrentPrinterUtilSite().GetCommonUtil();
    TextList sections;
    util.ListSectionNames(infPath, u"SourceDisksNames", sections);
    SectionMap keys;
    util.ReadSectionKeys(infPath, sections, keys);
    // The map is cleared here, so it holds only the values read by this call.
    pendingInfEntries_.clear();

    WCHAR shortFolder[MAX_PATH] = {};
    const std::u16string folder = WithBackslash(FolderOf(sourceFilePath));
    // If no short name can be had, for example because the folder does not exist, the long folder
    // is used instead.
    if (GetShortPathNameW(folder.c_str(), shortFolder, MAX_PATH) == 0) CopyText(shortFolder, MAX_PATH, folder);
    const std::u16string quoted = u"\"" + WithBackslash(shortFolder) + u"\"";
    const size_t infLength = std::u16string_view(infPath).size();

    for (const auto& section : sections) {
        auto [first, last] = keys.equal_range(section);
        for (auto it = first; it != last; ++it) {
            const std::u16string& key = it->second;
            WCHAR value[kValueChars] = {};
            // A missing key reads as "Unknown", and that text is rewritten like any other value.
            GetPrivateProfileStringW(section.c_str(), key.c_str(), u"Unknown", value, kValueChars, infPath);
            pendingInfEntries_.emplace(CString(u"[" + section + u"]" + key), CString(value));
            std::u16string rewritten = value;
            // The value is padded to three commas so that the appended folder becomes the fourth
            // field. For example, 1,"Disk 1" has one comma and gains two, giving 1,"Disk
            // 1",,"C:\SRC\". A value that already has three or more commas, or a line longer than
            // 2048 characters with the INF path, gets no padding.
            if (infLength + rewritten.size() + 4 <= 2048) {
                size_t commas = 0;
                for (char16_t c : rewritten) commas += c == u',';
                if (commas < 3) rewritten.append(3 - commas, u',');
            }
            rewritten += quoted;
            // A line that would not fit keeps its earlier fields unchanged.
            if (rewritten.size() >= kValueChars) continue;
            WritePrivateProfileStringW(section.c_str(), key.c_str(), rewritten.c_str(), infPath);
        }
    }
}

// Type 1 picks the USB model list and its search text; type 2 picks the IEEE 1394 list and its
// search text. Each model is added to the shared printer object list. Then the Windows setup
// SourcePath is read into the SOURCEPATH property and sourcePathOfRun_.
DWORD CPrinterUtil::GetSourcePath(DWORD type) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    CDriverSetInfo* driverSet = site.GetDriverSetInfo();
    CStringArray* models = nullptr;
    if (driverSet != nullptr && (type == 1 || type == 2)) {
        models = type == 1 ? &driverSet->GetUsbModelList() : &driverSet->GetIeee1394ModelList();
        // For PCL, the chosen list is emptied before GetPnpModelList is called with the type.
        if (Property(u"PDL_TYPE") == u"PCL") {
            models->RemoveAll();
            driverSet->GetPnpModelList(static_cast<INT>(type), 1);
        }
    }
    // The progress text is shown even when there is no driver set.
    if (type == 1 || type == 2) {
        site.SetProgressRange(kProgressWindow, 0);
        site.SetStatusText(kProgressWindow, site.LoadResourceString(type == 1 ? kStrUsbSearch : kStrIeee1394Search).c_str());
    }
    // Any other type, a missing driver set or an empty model list all end in ErrSourceMissing.
    if (models == nullptr || models->GetSize() == 0) return Fail(ErrSourceMissing);

    CPrinterObjectList* list = site.GetPrinterObjectList();
    for (INT_PTR i = 0; i < models->GetSize(); ++i) {
        const CString model = (*models)[i];
        WCHAR port[520] = {};
        GetDefaultPort(model.GetString(), port);
        // The first model that is refused stops the loop. Models added before it stay in the list.
        if (list != nullptr && list->AddPrinterObject(0, model.GetString(), model.GetString(), port, -1, u"", nullptr,
                                                      0, 0, nullptr, 0, 0, 0) == 0) {
            site.Log(host::FormatW(u"*** ERROR : The shared printer list does not take the printer \"%s\".",
                                   model.GetString()));
            return Fail(ErrDataSize);
        }
    }

    HKEY key = nullptr;
    // If the key cannot be opened, or the value cannot be read, the call returns 0 with neither
    // SOURCEPATH nor sourcePathOfRun_ set.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0, 0x20019, &key) !=
        0) {
        return 0;
    }
    std::vector<WCHAR> data(1026, 0);
    // The size allows 1024 characters, so at least two zero WCHARs stay after the data, even when
    // the stored value has no terminator.
    DWORD size = static_cast<DWORD>((data.size() - 2) * sizeof(WCHAR));
    DWORD valueType = 0;
    const LSTATUS read =
        RegQueryValueExW(key, u"SourcePath", nullptr, &valueType, reinterpret_cast<LPBYTE>(data.data()), &size);
    RegCloseKey(key);
    if (read != 0) return 0;
    const std::u16string sourcePath = Upper(data.data());
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // An uppercased SourcePath that contains the Windows folder is kept. Otherwise the folder
    // becomes <Windows>\OPTIONS\INSTALL\. For example, with Windows at C:\WINDOWS and SourcePath
    // D:\WIN98\, the result is C:\WINDOWS\OPTIONS\INSTALL\.
    const std::u16string value = sourcePath.find(Upper(windows)) != std::u16string::npos
                                     ? sourcePath
                                     : host::FormatW(u"%s\\OPTIONS\\INSTALL\\", windows);
    site.SetProperty(u"SOURCEPATH", value.c_str());
    // DeleteDriverFilesFromSourcePath deletes only when SOURCEPATH still equals this value.
    sourcePathOfRun_ = value;
    return 0;
}

// For each file listed in INSTALLDIR\Win98Me, a file with the same name part is deleted from the
// source folder. Failed deletions are ignored and the result is always 0.
DWORD CPrinterUtil::DeleteDriverFilesFromSourcePath() {
    // Only the folder that GetSourcePath chose in this run, and never a drive
    // root or the Windows or system folder (or a folder above them).
    const std::u16string source = Property(u"SOURCEPATH");
    if (source.empty() || sourcePathOfRun_.empty() || source != sourcePathOfRun_ || IsProtectedFolder(source)) return 0;
    const std::u16string medium = WithBackslash(Property(u"INSTALLDIR")) + u"Win98Me";
    CCommonUtil& util = CurrentPrinterUtilSite().GetCommonUtil();
    CStringArray files;
    util.ListFiles(medium.c_str(), files, 1);
    for (const CString& file : files) {
        WCHAR name[MAX_PATH] = {};
        util.GetPathPart(file.GetString(), name, 2);
        // An entry whose name part comes back empty is skipped, so the bare source folder is never
        // passed to DeleteFileW.
        if (name[0] == 0) continue;
        DeleteFileW((WithBackslash(source) + name).c_str());
    }
    return 0;
}

// Compares the installed printers now with `printersBefore` and reports the driver of the first
// printer that was not there before. A result other than 1 from EnumInstalledPrinters is passed
// back as it is.
INT CPrinterUtil::GetAddedDriverName(std::map<CString, CString> printersBefore, LPWSTR outDriverName) {
    if (outDriverName != nullptr) outDriverName[0] = 0;
    CPrinterRestore* restore = CurrentPrinterUtilSite().GetPrinterRestore();
    if (restore == nullptr) return 0;
    CPrinterRestore::PrinterDriverMap now;
    const INT listed = restore->EnumInstalledPrinters(now);
    if (listed != 1) return listed;
    // Equal counts are read as no printer added, even if one printer was removed and another
    // added.
    if (now.size() == printersBefore.size()) return 0;
    for (const auto& [printer, driver] : now) {
        if (printersBefore.count(CString(printer)) != 0) continue;
        // Only the first new printer is looked at. If its driver lies outside the driver set, the
        // result is 0 without trying further printers.
        if (IsModelOutsideDriverSet(driver.c_str()) != 0) return 0;
        CopyText(outDriverName, 520, driver);
        return 1;
    }
    return 0;
}

// Adds the line target=source to [RENAME] of wininit.ini unless an identical line, ignoring case,
// is already there. The section is rewritten whole, so existing lines keep their order and a
// target may appear on several lines.
INT CPrinterUtil::AddWininitRename(LPCWSTR targetPath, LPCWSTR sourcePath) {
    if (targetPath == nullptr || sourcePath == nullptr) return 0;
    const std::u16string line = std::u16string(targetPath) + u"=" + sourcePath;
    std::vector<WCHAR> section(kWininitChars, 0);
    GetPrivateProfileSectionW(u"RENAME", section.data(), kWininitChars, u"wininit.ini");
    // An empty or missing section is written as a single key.
    if (section[0] == 0) return WritePrivateProfileStringW(u"RENAME", targetPath, sourcePath, u"wininit.ini");
    std::u16string lines;
    // The section comes back as NUL-terminated lines that end with an empty string.
    for (const WCHAR* p = section.data(); *p != 0; p += std::char_traits<WCHAR>::length(p) + 1) {
        if (host::EqualNoCase(p, line)) return 1;
        lines.append(p).push_back(0);
    }
    lines.append(line).push_back(0);
    // The closing extra NUL ends the list for WritePrivateProfileSectionW.
    lines.push_back(0);
    return WritePrivateProfileSectionW(u"RENAME", lines.c_str(), u"wininit.ini");
}

// Writes <Windows>\INF\OTHER as OtherDevicePath. A key that cannot be opened gives 0, while a
// failed write gives ErrRegistryWrite.
DWORD CPrinterUtil::SetOtherDevicePath() {
    CCommonUtil& util = CurrentPrinterUtilSite().GetCommonUtil();
    HKEY key = nullptr;
    if (util.RegCreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0xF003F, &key,
                          nullptr) != 0) {
        return 0;
    }
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::u16string value = std::u16string(windows) + u"\\INF\\OTHER";
    const LONG written = util.RegSetValue(key, u"OtherDevicePath", REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    util.RegCloseKey(key);
    return written == 0 ? 0 : Fail(ErrRegistryWrite);
}
