// Carrying the add-ins across an installation: the add-in files copied from
// the spooler's driver folder to the restore folder and back, added to the new
// driver's "Dependent Files", counted for the disk-space check and deleted with
// the restore data; the printers' "ADDIN_" values saved and written back.
#include <algorithm>

#include "core/app_access.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/newer_file.h"
#include "host/registry/registry.h"
#include "records/addin_manager.h"
#include "records/addin_support.h"

using restoredata::System;
using restoredata::Util;

namespace {

constexpr const char16_t* kPrintersKey = u"System\\CurrentControlSet\\Control\\Print\\Printers";
constexpr DWORD kDependentFilesBytes = 65536;

// The printer's PrinterDriverData key, opened step by step: 0, or error 32.
class PrinterDataKey {
public:
    PrinterDataKey(LPCWSTR printerName, REGSAM access) {
        std::u16string sub = printerName;
        std::replace(sub.begin(), sub.end(), u'\\', u',');
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, access, &keys_[0]) != ERROR_SUCCESS) return;
        if (RegOpenKeyExW(keys_[0], sub.c_str(), 0, access, &keys_[1]) != ERROR_SUCCESS) return;
        RegOpenKeyExW(keys_[1], u"PrinterDriverData", 0, access, &keys_[2]);
    }
    ~PrinterDataKey() {
        for (HKEY& key : keys_)
            if (key != nullptr) RegCloseKey(key);
    }
    PrinterDataKey(const PrinterDataKey&) = delete;
    PrinterDataKey& operator=(const PrinterDataKey&) = delete;
    HKEY Get() const { return keys_[2]; }

private:
    HKEY keys_[3] = {};
};

ULONGLONG FileSize64(const std::u16string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The strings of a multi-string value, up to its first empty one or its end.
TextList SplitMultiString(const BYTE* data, DWORD size) {
    TextList list;
    const auto* p = reinterpret_cast<const WCHAR*>(data);
    const auto* end = p + size / sizeof(WCHAR);
    while (p < end && *p != 0) {
        const WCHAR* stop = std::find(p, end, u'\0');
        list.emplace_back(p, stop);
        p = stop + 1;
    }
    return list;
}

// Names as a trace line lists them: "A, B, C".
std::u16string JoinNames(const TextList& names) {
    std::u16string out;
    for (const auto& name : names) out += (out.empty() ? u"" : u", ") + name;
    return out;
}

}  // namespace

DWORD CAddinManager::GetArchFolder(INT version, DWORD capacity, LPWSTR out) {
    if (out == nullptr) return 0;
    if (capacity != 0) out[0] = 0;
    const std::u16string directory = services_ ? services_->GetPrinterDriverDirectory() : std::u16string();
    if (directory.empty()) return 0;
    std::u16string folder = addindata::WithBackslash(directory);
    if (version == 2) {
        folder += u"2\\";
    } else if (version != 0 && version != 1024) {
        folder += u"3\\";
    }
    if (folder.size() >= capacity) return 0;
    lstrcpynW(out, folder.c_str(), static_cast<int>(capacity));
    return static_cast<DWORD>(folder.size());
}

TextList CAddinManager::AddinFileNames(LPCWSTR driverName) {
    AddinInfoMap map;
    ReadAddinInfoFile(map);
    TextList names;
    for (const auto& [driver, entry] : map) {
        if (driverName != nullptr && _wcsicmp(driver.c_str(), driverName) != 0) continue;
        if (entry.Flag == 1) Util().SplitText(entry.DependentFiles.c_str(), names, u',');
    }
    return names;
}

DWORD CAddinManager::CopyAddinFile(INT, LPCWSTR source, LPCWSTR target, LPCWSTR driverName) {
    if (source == nullptr || target == nullptr) return Fail(ErrInvalidParameter);
    for (const auto& name : AddinFileNames(driverName)) {
        if (!addindata::UsableName(name)) continue;
        const std::u16string from = std::u16string(source) + name;
        const std::u16string to = std::u16string(target) + name;
        CopyFileW(from.c_str(), to.c_str(), FALSE);  // a failed copy is passed over
    }
    return 0;
}

DWORD CAddinManager::BackupAddinFiles(INT version, LPCWSTR driverName) {
    WCHAR folder[MAX_PATH] = {};
    if (GetArchFolder(version, MAX_PATH, folder) == 0) return Fail(ErrInfNotFound);
    WCHAR restore[MAX_PATH] = {};
    if (DWORD status = System().GetRestoreFolder(1, MAX_PATH, restore)) return status;
    const std::u16string target = addindata::WithBackslash(restore);
    return CopyAddinFile(version, folder, target.c_str(), driverName);
}

// A saved copy goes back only over an older file (`CompareFileAge`, the rule
// the spooler's copy of the new driver's files keeps): where the driver change
// removed the add-in's file, or left in its place an older copy of the set's.
// The set's own newer file stays, and so does a file written since the copy
// was saved, as a run that resumes a killed one finds one the user's program
// wrote: the copies are made before the driver changes, so whatever is
// written after them is newer. The decision is made afresh from the files as
// they stand, so it holds whatever change a run was killed at.
DWORD CAddinManager::RestoreAddinFiles(INT version, LPCWSTR driverName) {
    WCHAR restore[MAX_PATH] = {};
    if (DWORD status = System().GetRestoreFolder(0, MAX_PATH, restore)) return status;
    const std::u16string source = addindata::WithBackslash(restore);
    WCHAR folder[MAX_PATH] = {};
    if (GetArchFolder(version, MAX_PATH, folder) == 0) return Fail(ErrInfNotFound);
    TextList seen, putBack, kept;
    for (const auto& name : AddinFileNames(driverName)) {
        if (!addindata::UsableName(name)) continue;
        auto same = [&](const std::u16string& other) { return _wcsicmp(other.c_str(), name.c_str()) == 0; };
        if (std::any_of(seen.begin(), seen.end(), same)) continue;  // an add-in file two add-ins list
        seen.push_back(name);
        const std::u16string from = source + name, to = std::u16string(folder) + name;
        if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // no copy was saved
        if (host::fs::CompareFileAge(from.c_str(), to.c_str()) <= 0) {
            kept.push_back(name);
        } else if (CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            putBack.push_back(name);
        } else {
            addindata::Trace(u"The add-in file %s could not be put back into %s: %s", name.c_str(), folder,
                             SystemErrorText(GetLastError()).c_str());
        }
    }
    const std::u16string of = driverName != nullptr ? host::FormatW(u" of %s", driverName) : std::u16string();
    if (!putBack.empty())
        addindata::Trace(u"The saved copies of the add-in files%s are put back into %s: %s.", of.c_str(), folder,
                         JoinNames(putBack).c_str());
    if (!kept.empty())
        addindata::Trace(u"The add-in files%s in %s are left as they are, each as new as its saved copy or newer: %s.",
                         of.c_str(), folder, JoinNames(kept).c_str());
    return 0;
}

DWORD CAddinManager::CleanupAddinFiles() {
    WCHAR restore[MAX_PATH] = {};
    if (DWORD status = System().GetRestoreFolder(0, MAX_PATH, restore)) return status;
    const std::u16string folder = addindata::WithBackslash(restore);
    for (const auto& name : AddinFileNames(nullptr)) {
        if (!addindata::UsableName(name)) continue;
        const std::u16string path = folder + name;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path.c_str());
    }
    return 0;
}

DWORD CAddinManager::CollectAddinFiles(INT, LPCWSTR driverName) {
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    AddinInfoMap map;
    const std::u16string drivers = services_ ? services_->GetDriversRegistryKey() : std::u16string();
    if (ReadAddinInfoFile(map) == 1 && !drivers.empty()) {
        const std::u16string keyPath = addindata::WithBackslash(drivers) + driverName;
        const auto [first, last] = map.equal_range(driverName);
        for (auto it = first; it != last; ++it) {
            if (it->second.Flag != 1) continue;
            TextList names;
            Util().SplitText(it->second.DependentFiles.c_str(), names, u',');
            HKEY key = nullptr;
            if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
            // The list is read whole, however long: a part of it written back
            // would lose the driver's other files. Only a missing value is an
            // empty list; a value that cannot be read stays as it is.
            std::vector<BYTE> buffer;
            DWORD type = REG_MULTI_SZ, size = 0;
            LONG read = Util().RegQueryValue(key, u"Dependent Files", &type, nullptr, &size);
            if (read == ERROR_SUCCESS) {
                buffer.assign(size, 0);
                read = Util().RegQueryValue(key, u"Dependent Files", &type, buffer.data(), &size);
            }
            if (read == ERROR_FILE_NOT_FOUND) {
                type = REG_MULTI_SZ;
                size = 0;
            } else if (read != ERROR_SUCCESS) {
                addindata::Trace(u"The Dependent Files of %s could not be read; the list stays as it is.", driverName);
                Util().RegCloseKey(key);
                continue;
            }
            TextList listed = SplitMultiString(buffer.data(), std::min<DWORD>(size, static_cast<DWORD>(buffer.size())));
            bool added = false;
            for (const auto& name : names) {
                if (!addindata::UsableName(name)) continue;
                if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
                listed.push_back(name);
                added = true;
            }
            std::u16string merged;
            for (const auto& name : listed) merged.append(name).push_back(u'\0');
            merged.push_back(u'\0');
            const size_t bytes = merged.size() * sizeof(WCHAR);
            if (added && bytes < kDependentFilesBytes) {
                Util().RegSetValue(key, u"Dependent Files", type, reinterpret_cast<const BYTE*>(merged.data()),
                                   static_cast<DWORD>(bytes));
            } else if (added) {
                addindata::Trace(u"The add-in files of %s do not fit in its Dependent Files; the list stays as it is.",
                                 driverName);
            }
            Util().RegCloseKey(key);
        }
    }
    if (CPropertyStore* store = AppPropertyStore()) store->SetProperty(u"ADDIN_INSTALLED", u"1");
    return 0;
}

ULONGLONG CAddinManager::GetAddinFilesSize(INT version) {
    WCHAR folder[MAX_PATH] = {};
    if (GetArchFolder(version, MAX_PATH, folder) == 0) return 0;
    AddinTransMap map;
    if (ReadTransInfo(map) != 0) return 0;
    ULONGLONG total = 0;
    for (const auto& [file, entry] : map) {
        TextList names;
        Util().SplitText(entry.DependentFiles.c_str(), names, u',');
        for (const auto& name : names)
            if (addindata::UsableName(name)) total += FileSize64(std::u16string(folder) + name);
    }
    return total * 2;
}

DWORD CAddinManager::ReadPrinterAddinValues(LPCWSTR printerName) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    AddinRegValueList values;
    {
        PrinterDataKey key(printerName, KEY_READ);
        if (key.Get() == nullptr) return Fail(ErrRegistryOpen);
        if (DWORD status = EnumAddinValues(key.Get(), u"ADDIN_", values)) return status;
    }
    return AppendPrnTransInfo(printerName, values);
}

DWORD CAddinManager::WritePrinterAddinValues(LPCWSTR printerName) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    AddinRegValueList values;
    if (DWORD status = ReadPrnTransInfo(printerName, values)) return status;
    PrinterDataKey key(printerName, KEY_ALL_ACCESS);
    if (key.Get() == nullptr) return Fail(ErrRegistryOpen);
    return SetRegValue(key.Get(), values);
}

DWORD CAddinManager::EnumAddinValues(HKEY key, LPCWSTR prefix, AddinRegValueList& values) {
    if (key == nullptr || prefix == nullptr) return Fail(ErrInvalidParameter);
    values.clear();
    const size_t prefixLength = wcslen(prefix);
    for (DWORD index = 0;; ++index) {
        WCHAR name[MAX_PATH] = {};
        DWORD nameChars = MAX_PATH, type = 0, size = 0;
        const LSTATUS result = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) break;
        if (result == ERROR_MORE_DATA) continue;  // a name longer than the buffer is none of ours
        if (_wcsnicmp(name, prefix, prefixLength) != 0) continue;
        if (size > addinfile::kMaxValueBytes) {
            addindata::Trace(u"The printer value %s holds %u bytes, more than can be kept; it is passed over.", name,
                             size);
            continue;
        }
        AddinRegValue value;
        value.Index = index;
        value.Name = name;
        value.Data.assign(addinfile::kMaxValueBytes, 0);
        DWORD got = addinfile::kMaxValueBytes;
        if (RegQueryValueExW(key, name, nullptr, &value.Type, value.Data.data(), &got) != ERROR_SUCCESS) continue;
        value.Size = got;
        value.Data.resize(got);
        values.push_back(std::move(value));
    }
    return 0;
}

DWORD CAddinManager::SetRegValue(HKEY key, const AddinRegValueList& values) {
    if (key == nullptr) return Fail(ErrInvalidParameter);
    for (const auto& value : values) {
        const DWORD size = std::min<DWORD>(value.Size, static_cast<DWORD>(value.Data.size()));
        RegSetValueExW(key, value.Name.c_str(), 0, value.Type, value.Data.data(), size);  // failures passed over
    }
    return 0;
}
