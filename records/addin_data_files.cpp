// The three add-in data files: emptying, deleting, appending a record and
// reading them back. A file is read whole and every count, length and size is
// checked against its limit and the bytes left before anything is taken; an
// append writes the whole new file beside the old one and then replaces it, so
// a failed append leaves the earlier records as they were.
#include <algorithm>

#include "core/app_access.h"
#include "core/status.h"
#include "core/win.h"
#include "records/addin_manager.h"
#include "records/addin_support.h"
#include "records/restore_stream.h"
#include "records/restore_support.h"

using namespace addinfile;

namespace {

void PutU32(CRestoreStream& s, DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    s.Put(bytes, 4);
}

// A text in a field of `chars` characters: at most chars - 1 of them, zero-filled.
void PutField(CRestoreStream& s, const std::u16string& text, size_t chars) {
    std::vector<WCHAR> field(chars, 0);
    std::copy_n(text.begin(), std::min(text.size(), chars - 1), field.begin());
    s.Put(field.data(), chars * sizeof(WCHAR));
}

void PutCounted(CRestoreStream& s, const std::u16string& text) { s.Put(text.data(), text.size() * sizeof(WCHAR)); }

// Product, version, Flag, Length and the text: the part an AddinInfofile.dat
// entry and an AddinTransInfo.dat record share.
void PutDescription(CRestoreStream& s, const AddinInfoEntry& entry) {
    PutField(s, entry.ProductName, kProductChars);
    PutField(s, entry.Version, kVersionChars);
    PutU32(s, static_cast<DWORD>(entry.Flag));
    PutU32(s, static_cast<DWORD>(entry.Length));
    PutCounted(s, entry.DependentFiles);
}

bool GetU32(CRestoreStream& s, DWORD& value) {
    BYTE bytes[4] = {};
    if (!s.Get(bytes, 4)) return false;
    value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
            static_cast<DWORD>(bytes[3]) << 24;
    return true;
}

bool GetMarker(CRestoreStream& s, DWORD expected) {
    DWORD value = 0;
    return GetU32(s, value) && value == expected;
}

// A field's text up to its first zero, at most chars - 1 characters.
bool GetField(CRestoreStream& s, size_t chars, std::u16string& text) {
    std::vector<WCHAR> field(chars, 0);
    if (!s.Get(field.data(), chars * sizeof(WCHAR))) return false;
    field[chars - 1] = 0;
    text.assign(field.data());
    return true;
}

// A counted text of `length` characters (at most kMaxTextChars).
bool GetCounted(CRestoreStream& s, DWORD length, std::u16string& text) {
    if (length > kMaxTextChars || static_cast<size_t>(length) * 2 > s.Left()) return false;
    text.assign(length, u'\0');
    return s.Get(text.data(), static_cast<size_t>(length) * 2);
}

// A count of records or entries that each take at least `fewest` bytes: it
// must fit in the bytes left before the markers that still follow.
bool CountFits(const CRestoreStream& s, DWORD count, size_t fewest, size_t trailing) {
    const size_t left = s.Left();
    return left >= trailing && count <= (left - trailing) / fewest;
}

// The file read into a stream: 0 (open), 1 when the file is missing, else the
// Windows error of reading it.
DWORD OpenForReading(LPCWSTR path, CRestoreStream& s) {
    if (path == nullptr || path[0] == 0 || !restoredata::FileExists(path)) return 1;
    std::vector<BYTE> bytes;
    if (DWORD error = restoredata::ReadWholeFile(path, bytes)) return error;
    s.OpenForReading(std::move(bytes));
    return 0;
}

// Appends one record: the header with the count raised, the earlier records,
// the new one and FileEnd, written whole. 0, or a Windows error (the file is
// then unchanged).
DWORD AppendRecord(LPCWSTR path, DWORD begin, DWORD format, DWORD end, const std::vector<BYTE>& record) {
    if (path == nullptr || path[0] == 0) return ERROR_PATH_NOT_FOUND;
    std::vector<BYTE> old;
    if (restoredata::FileExists(path)) {
        if (DWORD error = restoredata::ReadWholeFile(path, old)) return error;
    }
    DWORD count = 0;
    if (old.size() >= kHeaderSize) {
        count = static_cast<DWORD>(old[8]) | static_cast<DWORD>(old[9]) << 8 | static_cast<DWORD>(old[10]) << 16 |
                static_cast<DWORD>(old[11]) << 24;
    }
    if (count == 0xFFFFFFFFu) return ERROR_ARITHMETIC_OVERFLOW;
    ++count;
    CRestoreStream s;
    s.OpenForWriting();
    PutU32(s, begin);
    PutU32(s, format);
    PutU32(s, count);
    // From the second record on, the new one takes the place of the old FileEnd.
    if (count >= 2 && old.size() > kHeaderSize + 4) s.Put(old.data() + kHeaderSize, old.size() - kHeaderSize - 4);
    s.Put(record.data(), record.size());
    PutU32(s, end);
    return restoredata::ReplaceWholeFile(path, s.Bytes());
}

}  // namespace

namespace addindata {

AddinInfoEntry ReadDescription(LPCWSTR folder, LPCWSTR fileName) {
    AddinInfoEntry entry;
    const std::u16string path = std::u16string(folder ? folder : u"") + (fileName ? fileName : u"");
    std::vector<WCHAR> buffer(kMaxTextChars + 1, 0);
    GetPrivateProfileStringW(u"Add-Ins", u"ProductName", u"", buffer.data(), kProductChars, path.c_str());
    entry.ProductName = buffer.data();
    GetPrivateProfileStringW(u"Add-Ins", u"Version", u"", buffer.data(), kVersionChars, path.c_str());
    entry.Version = buffer.data();
    GetPrivateProfileStringW(u"Add-Ins", u"DependentFiles", u"notsupport", buffer.data(), kMaxTextChars + 1,
                             path.c_str());
    const std::u16string text = buffer.data();
    if (_wcsicmp(text.c_str(), u"notsupport") == 0) {
        entry.Flag = 0;
        entry.Length = 0;
    } else {
        entry.Flag = 1;
        entry.DependentFiles = text;
        entry.Length = static_cast<INT>(text.size());
    }
    return entry;
}

}  // namespace addindata

// ---- Emptying and deleting ------------------------------------------------------------

DWORD CAddinManager::ResetDataFiles(INT flag) {
    if (flag == 0) return 0;
    for (LPCWSTR path : {infoPath_, transPath_, prnPath_}) {
        if (path[0] == 0) continue;
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return 0;
}

DWORD CAddinManager::DeleteDataFiles(std::vector<FileLeft>* left) {
    const DWORD error = g_LastInstallError;  // a restore folder already gone is no failure of the run
    CleanupAddinFiles();
    g_LastInstallError = error;
    for (LPCWSTR path : {infoPath_, transPath_, prnPath_})
        if (path[0] != 0) restoredata::DeleteArchived(path, left);
    return 0;
}

// ---- AddinInfofile.dat ----------------------------------------------------------------

INT CAddinManager::WriteAddinInfoFile(LPCWSTR driverName, INT version, TextList& names) {
    WCHAR folder[MAX_PATH] = {};
    const bool haveFolder = GetArchFolder(version, MAX_PATH, folder) != 0;
    const std::u16string base = addindata::WithBackslash(folder);
    TextList kept;
    for (const auto& name : names) {
        if (!haveFolder || !addindata::UsableName(name)) continue;
        if (restoredata::FileExists((base + name).c_str())) kept.push_back(name);
    }
    names = kept;

    WCHAR extra[MAX_PATH] = {};
    const bool haveExtra = FindAddinInDependentFiles(driverName, extra, MAX_PATH) != 0;

    CRestoreStream s;
    s.OpenForWriting();
    PutU32(s, kInfoRecordBegin);
    PutField(s, driverName ? driverName : u"", kDriverChars);
    PutU32(s, static_cast<DWORD>(names.size()));
    for (const auto& name : names) {
        AddinInfoEntry entry = addindata::ReadDescription(base.c_str(), name.c_str());
        if (entry.Flag == 1) {
            // The driver's extra file, then the add-in's own ".CPI" file: the
            // files carried over to the new driver must announce the add-in
            // there too, or the next update of that driver no longer finds it.
            TextList listed;
            restoredata::Util().SplitText(entry.DependentFiles.c_str(), listed, u',');
            TextList added;
            if (haveExtra) added.emplace_back(extra);
            if (std::none_of(listed.begin(), listed.end(), [&name](const std::u16string& file) {
                    return _wcsicmp(file.c_str(), name.c_str()) == 0;
                }))
                added.push_back(name);
            for (const std::u16string& file : added) {
                const std::u16string extended = entry.DependentFiles + u"," + file;
                if (extended.size() <= kMaxTextChars) {
                    entry.DependentFiles = extended;
                } else {
                    addindata::Trace(u"The add-in file %s is not recorded with %s: the list would be too long.",
                                     file.c_str(), name.c_str());
                }
            }
            entry.Length = static_cast<INT>(entry.DependentFiles.size());
        }
        PutU32(s, kEntryBegin);
        PutDescription(s, entry);
        PutU32(s, kEntryEnd);
    }
    PutU32(s, kInfoRecordEnd);
    return AppendRecord(infoPath_, kInfoFileBegin, kInfoFormat, kInfoFileEnd, s.Bytes()) == 0 ? 1 : 0;
}

INT CAddinManager::ReadAddinInfoFile(AddinInfoMap& map) {
    CRestoreStream s;
    if (OpenForReading(infoPath_, s) != 0) return 1;
    map.clear();
    DWORD count = 0;
    if (!GetMarker(s, kInfoFileBegin) || !GetMarker(s, kInfoFormat) || !GetU32(s, count) ||
        !CountFits(s, count, kRecordFixed, 4))
        return 0;
    for (DWORD r = 0; r < count; ++r) {
        std::u16string driver;
        DWORD entries = 0;
        if (!GetMarker(s, kInfoRecordBegin) || !GetField(s, kDriverChars, driver) || !GetU32(s, entries) ||
            !CountFits(s, entries, kInfoEntryFixed, 8))
            return 0;
        for (DWORD e = 0; e < entries; ++e) {
            AddinInfoEntry entry;
            DWORD flag = 0, length = 0;
            if (!GetMarker(s, kEntryBegin) || !GetField(s, kProductChars, entry.ProductName) ||
                !GetField(s, kVersionChars, entry.Version) || !GetU32(s, flag) || !GetU32(s, length) ||
                !GetCounted(s, length, entry.DependentFiles))
                return 0;
            entry.Flag = static_cast<INT>(flag);
            entry.Length = static_cast<INT>(length);
            map.emplace(driver, std::move(entry));
            if (!GetMarker(s, kEntryEnd)) return 0;
        }
        if (!GetMarker(s, kInfoRecordEnd)) return 0;
    }
    return GetMarker(s, kInfoFileEnd) ? 1 : 0;
}

// ---- AddinTransInfo.dat ---------------------------------------------------------------

DWORD CAddinManager::AppendTransInfo(INT version, LPCWSTR fileName) {
    if (fileName == nullptr) return Fail(ErrInvalidParameter);
    if (!addindata::UsableName(fileName)) return Fail(ErrSourceMissing);
    WCHAR folder[MAX_PATH] = {};
    if (GetArchFolder(version, MAX_PATH, folder) == 0) return Fail(ErrSourceMissing);
    const std::u16string base = addindata::WithBackslash(folder);
    if (!restoredata::FileExists((base + fileName).c_str())) return Fail(ErrSourceMissing);
    const AddinInfoEntry entry = addindata::ReadDescription(base.c_str(), fileName);

    CRestoreStream s;
    s.OpenForWriting();
    PutU32(s, kEntryBegin);
    PutField(s, fileName, kFileNameChars);
    PutDescription(s, entry);
    PutU32(s, kEntryEnd);
    if (DWORD error = AppendRecord(transPath_, kTransFileBegin, kTransFormat, kTransFileEnd, s.Bytes())) {
        addindata::Trace(u"The add-in file %s could not be recorded in %s (error %u).", fileName, transPath_, error);
        return Fail(ErrFileOpen);
    }
    return 0;
}

DWORD CAddinManager::ReadTransInfo(AddinTransMap& map) {
    CRestoreStream s;
    if (OpenForReading(transPath_, s) != 0) return 0;  // missing or not to be opened: nothing read
    const auto damaged = [&map](DWORD number) {
        map.clear();
        return Fail(number);
    };
    if (!GetMarker(s, kTransFileBegin)) return damaged(ErrFileFormat);
    if (!GetMarker(s, kTransFormat)) return damaged(ErrAddinMarker);
    map.clear();
    DWORD count = 0;
    if (!GetU32(s, count) || !CountFits(s, count, kTransRecordFixed, 4)) return damaged(ErrFileFormat);
    for (DWORD r = 0; r < count; ++r) {
        std::u16string name;
        AddinInfoEntry entry;
        DWORD flag = 0, length = 0;
        if (!GetMarker(s, kEntryBegin) || !GetField(s, kFileNameChars, name) ||
            !GetField(s, kProductChars, entry.ProductName) || !GetField(s, kVersionChars, entry.Version) ||
            !GetU32(s, flag) || !GetU32(s, length) || !GetCounted(s, length, entry.DependentFiles) ||
            !GetMarker(s, kEntryEnd))
            return damaged(ErrFileFormat);
        entry.Flag = static_cast<INT>(flag);
        entry.Length = static_cast<INT>(length);
        map.emplace(name, std::move(entry));  // a name already there keeps its first record
    }
    if (!GetMarker(s, kTransFileEnd)) return damaged(ErrFileFormat);
    return 0;
}

// ---- AddinPrnTransInfo.dat ------------------------------------------------------------

DWORD CAddinManager::AppendPrnTransInfo(LPCWSTR printerName, const AddinRegValueList& values) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    CRestoreStream s;
    s.OpenForWriting();
    PutU32(s, kPrnRecordBegin);
    PutField(s, printerName, kPrinterChars);
    PutU32(s, static_cast<DWORD>(values.size()));
    for (const auto& value : values) {
        const DWORD size = std::min<DWORD>({value.Size, static_cast<DWORD>(value.Data.size()), kMaxValueBytes});
        PutU32(s, kPrnValueBegin);
        PutField(s, value.Name, kValueNameChars);
        PutU32(s, value.Type);
        PutU32(s, size);
        s.Put(value.Data.data(), size);
        PutU32(s, kPrnValueEnd);
    }
    PutU32(s, kPrnRecordEnd);
    if (DWORD error = AppendRecord(prnPath_, kPrnFileBegin, kPrnFormat, kPrnFileEnd, s.Bytes())) {
        addindata::Trace(u"The add-in settings of %s could not be saved in %s (error %u).", printerName, prnPath_,
                         error);
        return Fail(ErrFileOpen);
    }
    return 0;
}

DWORD CAddinManager::ReadPrnTransInfo(LPCWSTR printerName, AddinRegValueList& values) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    CRestoreStream s;
    if (OpenForReading(prnPath_, s) != 0) return 0;  // missing or not to be opened: nothing read
    const auto damaged = [&values](DWORD number) {
        values.clear();
        return Fail(number);
    };
    values.clear();
    if (!GetMarker(s, kPrnFileBegin)) return damaged(ErrFileFormat);
    if (!GetMarker(s, kPrnFormat)) return damaged(ErrAddinMarker);
    DWORD count = 0;
    if (!GetU32(s, count) || !CountFits(s, count, kRecordFixed, 4)) return damaged(ErrFileFormat);
    for (DWORD r = 0; r < count; ++r) {
        std::u16string name;
        DWORD valueCount = 0;
        if (!GetMarker(s, kPrnRecordBegin) || !GetField(s, kPrinterChars, name) || !GetU32(s, valueCount) ||
            !CountFits(s, valueCount, kValueFixed, 8))
            return damaged(ErrFileFormat);
        const bool wanted = _wcsicmp(name.c_str(), printerName) == 0;
        for (DWORD v = 0; v < valueCount; ++v) {
            AddinRegValue value;
            if (!GetMarker(s, kPrnValueBegin) || !GetField(s, kValueNameChars, value.Name) || !GetU32(s, value.Type) ||
                !GetU32(s, value.Size) || value.Size > kMaxValueBytes || value.Size > s.Left())
                return damaged(ErrFileFormat);
            value.Data.resize(value.Size);
            if (!s.Get(value.Data.data(), value.Size) || !GetMarker(s, kPrnValueEnd)) return damaged(ErrFileFormat);
            if (wanted) values.push_back(std::move(value));
        }
        if (!GetMarker(s, kPrnRecordEnd)) return damaged(ErrFileFormat);
    }
    if (!GetMarker(s, kPrnFileEnd)) return damaged(ErrFileFormat);
    return 0;
}
