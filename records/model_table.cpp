/*
 * Reads the printer INF files of a driver folder into model tables. LoadFolder enters the folder
 * and lists its INF files. ParseInf reads each one, answering a CModelTableEx from a per-path
 * cache of earlier parses, and ParseLines walks the file's sections as a state machine that fills
 * the table's model lists and its provider and version texts. Each accepted file becomes a
 * CModelRecordEx holding copies of these, made before the next parse overwrites them. FindModel
 * and FindModelWithCount search the records in load order, and MakeCurrent copies the record found
 * back into the table, with selected_ as the model's index.
 */
#include "records/model_table.h"

#include <mutex>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/predicates.h"
#include "core/system_info.h"
#include "core/win.h"
#include "host/base/codepage.h"
#include "host/base/utf.h"
#include "records/inf_model_texts.h"
#include "records/restore_support.h"

using namespace infmodel;

namespace {

bool Contains(const CString& text, const WCHAR* marker) { return text.Find(marker) >= 0; }

bool IsBracketToken(const CString& token) { return token.GetLength() > 0 && token[0] == u'['; }

// Section and key tokens are compared without regard to case.
bool SameToken(const CString& token, const WCHAR* fixed) { return token.CompareNoCase(fixed) == 0; }

// Only one pair of quotes enclosing the whole text is removed: "Laser 5" (with its quotes) gives
// Laser 5, while a text with a quote at one end only is returned as it is.
CString WithoutQuotes(const CString& text) {
    CString out = text;
    if (out.GetLength() >= 2 && out[0] == u'"' && out[out.GetLength() - 1] == u'"') out = out.Mid(1, out.GetLength() - 2);
    return out;
}

// The key of a "%key%" reference: the text between its first and last character.
bool ReferenceKey(const CString& text, CString& key) {
    // Text shorter than two characters or not opening with % is no reference, and key is then left
    // as it was; %Mfg% gives Mfg.
    if (text.GetLength() < 2 || text[0] != u'%') return false;
    key = text.Mid(1, text.GetLength() - 2);
    return true;
}

// Install and referenced section names are stored in this bracketed form so that they compare
// directly with the section tokens the parse reads.
CString Header(const CString& name) { return CString(kHeaderOpen) + name + kHeaderClose; }

// The lines of a file's bytes: UTF-16 with its byte-order mark, UTF-8 with its
// mark, else text in the system's ANSI code page.
std::vector<std::u16string> DecodeLines(const std::vector<BYTE>& bytes) {
    std::u16string text;
    // Only the little-endian mark is recognised; a lone trailing byte is left out because the loop
    // needs both bytes of a character.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        text.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    } else if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        text = host::AnsiToUtf16(CP_UTF8, std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3,
                                                           bytes.size() - 3));
    } else {
        // Without a mark the bytes are read in the current ANSI code page, which is why the cache
        // key holds that code page.
        text = host::AnsiToUtf16(GetACP(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Empty lines are kept as entries here (the parse skips lines without a token), and a final LF
    // adds no empty last line.
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The parses of the INF files read last, by path. A driver folder's INF is read
// again for each driver installed from it, and its parse grows with its models;
// one read with the same bytes, the same expected provider, the same filters
// (page-description properties, Windows version) and the same ANSI code page
// gives what the last one gave. Only CModelTableEx's parses are kept: a table
// of another kind may parse otherwise.
struct ParsedInf {
    // The whole content is compared, so any changed byte misses the cache.
    std::vector<BYTE> bytes;
    // Optional, so that no expected provider is told apart from an empty one.
    std::optional<std::u16string> expectedProvider;
    std::u16string pdlType, selection, usbPcl;
    INT versionNt = 0;
    UINT codePage = 0;
    // What ParseLines returned, 0 included, so a rejected file is answered from the cache as well.
    int result = 0;
    ModelLists lists;
    CString provider, providerKey, secondVersion, thirdVersion, extraValue;
    CStringArray sectionNames;  // the models-section names the parse added
};

class ParsedInfs {
public:
    std::mutex lock;
    std::unordered_map<std::u16string, ParsedInf> byPath;
    // When 32 paths are held and a new path comes, the whole map is cleared rather than one entry
    // evicted.
    static constexpr size_t kMaxFiles = 32;
};

ParsedInfs& Parsed() {
    // Made on first use and never deleted, so it is not destroyed at exit.
    static auto* parsed = new ParsedInfs;
    return *parsed;
}

void TakeStatus(LPCWSTR path, ModelFileStatus& status) {
    status = ModelFileStatus{};
    WCHAR full[MAX_PATH] = {};
    // When the full path cannot be had, the path is kept as given.
    if (GetFullPathNameW(path, MAX_PATH, full, nullptr) == 0) lstrcpynW(full, path, MAX_PATH);
    lstrcpynW(status.fullName, full, MAX_PATH);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A file whose attributes cannot be read leaves the status with its name and zeroed times,
    // size and attributes.
    if (!GetFileAttributesExW(full, GetFileExInfoStandard, &data)) return;
    status.creationTime = data.ftCreationTime;
    status.modifiedTime = data.ftLastWriteTime;
    status.accessTime = data.ftLastAccessTime;
    // The two 32-bit halves make one size: a high part of 1 and a low part of 16 give 4294967312
    // bytes.
    status.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status.attributes = data.dwFileAttributes;
}

// The FILETIME as one signed count of 100-nanosecond ticks, so that two times can be subtracted.
LONGLONG TimeValue(const FILETIME& time) {
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

// ---- CModelRecord -------------------------------------------------------------------------

CModelRecord::CModelRecord(const CString& infPath, const CString& secondVersion, const CString& thirdVersion,
                           const CString& provider, const CString& extraValue)
    : secondVersion_(secondVersion), thirdVersion_(thirdVersion), provider_(provider), extraValue_(extraValue),
      infPath_(infPath) {
    // The status is taken once, when the record is made, and is not read again later.
    TakeStatus(infPath.GetString(), status_);
}

CModelRecord::~CModelRecord() = default;
CModelRecordEx::~CModelRecordEx() = default;

void CModelRecord::GetFileStatus(ModelFileStatus& out) const { out = status_; }

INT_PTR CModelRecord::SetModelLists(const CStringArray& names, const CStringArray& headers,
                                    const CStringArray& hardwareIds, const CStringArray& firstData,
                                    const CStringArray& secondData) {
    lists_.names.Copy(names);
    lists_.headers.Copy(headers);
    lists_.hardwareIds.Copy(hardwareIds);
    lists_.firstData.Copy(firstData);
    // The first four lists are replaced, while secondData is appended to what the record holds.
    // The return is its size before the append, the index where the new entries begin (0 for a new
    // record).
    const INT_PTR before = lists_.secondData.GetSize();
    lists_.secondData.Append(secondData);
    return before;
}

// The first exact, case-sensitive match; -1 for a null or absent name.
int CModelRecord::IndexOfModel(LPCWSTR name) const {
    if (name == nullptr) return -1;
    for (INT_PTR i = 0; i < lists_.names.GetSize(); ++i)
        if (lists_.names[i] == name) return static_cast<int>(i);
    return -1;
}

// Steps a counter through equal neighbours of the name. With names A, B, B, B and name B, index is
// 1: a counter of 0 becomes 1 (names[2] is B), 1 becomes 2 (names[3] is B), and 2 becomes 0 (index
// 4 is past the end). A negative counter becomes 0, and an absent name leaves the counter
// untouched.
int CModelRecord::FindModelOccurrence(LPCWSTR name, int* counter) const {
    const int index = IndexOfModel(name);
    if (index < 0 || counter == nullptr) return index;
    const INT_PTR next = static_cast<INT_PTR>(index) + *counter + 1;
    *counter = (*counter >= 0 && next < lists_.names.GetSize() && lists_.names[next] == name) ? *counter + 1 : 0;
    return index;
}

// ---- CModelTable --------------------------------------------------------------------------

CModelTable::CModelTable() = default;
CModelTable::~CModelTable() = default;

// Resets the parse state and stores id; records_ are left as they are, and Clear or LoadFolder
// empties them.
DWORD CModelTable::Init(UINT id) {
    infNames_.RemoveAll();
    modelsSectionNames_.RemoveAll();
    lists_ = ModelLists{};
    provider_.Empty();
    providerKey_.Empty();
    secondVersion_.Empty();
    thirdVersion_.Empty();
    extraValue_.Empty();
    selected_ = -1;
    extraCount_ = 0;
    id_ = id;
    return 0;
}

// Drops the records and the name lists; the headers, hardware IDs, data lists and texts stay until
// the next Init or parse.
DWORD CModelTable::Clear() {
    records_.clear();
    lists_.names.RemoveAll();
    modelsSectionNames_.RemoveAll();
    infNames_.RemoveAll();
    return 0;
}

int CModelTable::IsPclModelAllowed(const CString& name) {
    // Filtering applies only when INSTALLATION_SELECT is "2": with USBPCL "2" only names holding
    // kPcl6Marker pass, otherwise only names holding neither kPcl6Marker nor kPsMarker.
    if (AppProperty(u"INSTALLATION_SELECT") != u"2") return 1;
    if (AppProperty(u"USBPCL") == u"2") return Contains(name, kPcl6Marker) ? 1 : 0;
    return Contains(name, kPcl6Marker) || Contains(name, kPsMarker) ? 0 : 1;
}

int CModelTable::IsPsModelAllowed(const CString& name) {
    // Under the same selection, only names holding kPsMarker pass.
    if (AppProperty(u"INSTALLATION_SELECT") != u"2") return 1;
    return Contains(name, kPsMarker) ? 1 : 0;
}

void CModelTable::AddModel(const CString& name, const CString& header, const CString& hardwareId) {
    int allowed = 1;
    if (IsPdlType(u"PCL")) allowed = IsPclModelAllowed(name);
    else if (IsPdlType(u"PS")) allowed = IsPsModelAllowed(name);
    if (!allowed) return;
    INT_PTR at = lists_.names.GetSize();
    for (INT_PTR i = 0; i < lists_.names.GetSize(); ++i) {
        // Names are kept in ascending order of their Str() values. The strict comparison puts a
        // name after any equal ones, so equal names stay adjacent in arrival order, which
        // FindModelOccurrence relies on.
        if (lists_.names[i].Str() > name.Str()) {
            at = i;
            break;
        }
    }
    // The three lists are inserted at one index and stay parallel; the data lists are not grown
    // here, and sizeDataLists pads them later.
    lists_.names.InsertAt(at, name);
    lists_.headers.InsertAt(at, header);
    lists_.hardwareIds.InsertAt(at, hardwareId);
}

int CModelTable::ParseInf(LPCWSTR infPath, LPCWSTR expectedProvider) {
    lists_ = ModelLists{};
    provider_.Empty();
    providerKey_.Empty();
    secondVersion_.Empty();
    // The other two texts too, so that a file without them does not carry the
    // values of the file read before it.
    thirdVersion_.Empty();
    extraValue_.Empty();
    std::vector<BYTE> bytes;
    // A null path or a failed read is logged and answered with 0, as for a rejected file, so
    // LoadFolder passes the file over.
    if (infPath == nullptr || restoredata::ReadWholeFile(infPath, bytes) != 0) {
        restoredata::Util().Log(u"INF file %s cannot be read; it is left out.", infPath ? infPath : u"");
        return 0;
    }
    // The exact dynamic type is compared, so a class derived from CModelTableEx also parses
    // afresh.
    if (typeid(*this) != typeid(CModelTableEx)) return ParseLines(DecodeLines(bytes), expectedProvider);

    // Besides the bytes, the key holds the inputs the parse reads: the properties the model
    // filters use, the Windows version BuildSectionHeader uses and the ANSI code page DecodeLines
    // uses.
    ParsedInf key;
    if (expectedProvider != nullptr) key.expectedProvider = expectedProvider;
    key.pdlType = AppProperty(u"PDL_TYPE");
    key.selection = AppProperty(u"INSTALLATION_SELECT");
    key.usbPcl = AppProperty(u"USBPCL");
    key.versionNt = restoredata::System().GetVersionNt();
    key.codePage = GetACP();
    auto same = [&key, &bytes](const ParsedInf& parsed) {
        return parsed.bytes == bytes && parsed.expectedProvider == key.expectedProvider &&
               parsed.pdlType == key.pdlType && parsed.selection == key.selection && parsed.usbPcl == key.usbPcl &&
               parsed.versionNt == key.versionNt && parsed.codePage == key.codePage;
    };
    ParsedInfs& parsed = Parsed();
    {
        std::lock_guard<std::mutex> guard(parsed.lock);
        auto found = parsed.byPath.find(infPath);
        // A hit needs the same path and an equal key; the stored lists and texts then replace the
        // table's as a fresh parse would set them.
        if (found != parsed.byPath.end() && same(found->second)) {
            const ParsedInf& last = found->second;
            lists_ = last.lists;
            provider_ = last.provider;
            providerKey_ = last.providerKey;
            secondVersion_ = last.secondVersion;
            thirdVersion_ = last.thirdVersion;
            extraValue_ = last.extraValue;
            // Appended, not replaced, because modelsSectionNames_ gathers the names of every file
            // the table parses, as the parse itself does.
            modelsSectionNames_.Append(last.sectionNames);
            return last.result;
        }
    }
    // The count before the parse, so that only the names this file adds are stored with it.
    const INT_PTR namesBefore = modelsSectionNames_.GetSize();
    const int result = ParseLines(DecodeLines(bytes), expectedProvider);
    key.result = result;
    key.bytes = std::move(bytes);
    key.lists = lists_;
    key.provider = provider_;
    key.providerKey = providerKey_;
    key.secondVersion = secondVersion_;
    key.thirdVersion = thirdVersion_;
    key.extraValue = extraValue_;
    for (INT_PTR i = namesBefore; i < modelsSectionNames_.GetSize(); ++i) key.sectionNames.Add(modelsSectionNames_[i]);
    // The lock is not held during the parse, so two threads may parse one path at once; the later
    // store replaces the earlier.
    std::lock_guard<std::mutex> guard(parsed.lock);
    // A path already present is replaced in place; only a new path at the limit clears the cache.
    if (parsed.byPath.size() >= ParsedInfs::kMaxFiles && parsed.byPath.count(infPath) == 0) parsed.byPath.clear();
    parsed.byPath[infPath] = std::move(key);
    return result;
}

// Returns 1 for a printer INF whose provider matches expectedProvider (any provider when it is
// null), and 0 for another Class or provider. A section header that ends a section is examined
// again in the next state through `again`, so no header is lost.
int CModelTable::ParseLines(const std::vector<std::u16string>& lines, LPCWSTR expectedProvider) {
    // The states of the parse: the section being read.
    enum : int {
        Start = 0, Version = 1, Manufacturer = 2, WaitModels = 3, Models = 4, AfterModels = 5, Install = 6,
        Referenced = 7, Extra = 50, Strings = 99, Done = 100
    };
    // The header the models section must carry, built from the first [Manufacturer] entry.
    CString expectedModelsHeader;
    INT_PTR current = -1;        // the model (state 6) or the entry (state 7) being read
    bool dataKeyFound = false;   // in states 6 and 7
    CString referencedHeader;    // a section-reference key's header, in state 6

    // The data-value lists follow the model names; also after a broken file
    // they are never shorter.
    auto sizeDataLists = [&] {
        const INT_PTR count = lists_.names.GetSize();
        if (lists_.firstData.GetSize() < count) lists_.firstData.SetSize(count);
        if (lists_.secondData.GetSize() < count) lists_.secondData.SetSize(count);
    };
    // A data value split at its first comma into the first and second value.
    auto setDataValue = [&](INT_PTR index, const CString& value) {
        const int comma = value.Find(u',');
        if (comma >= 0) {
            lists_.firstData.SetAt(index, value.Left(comma));
            lists_.secondData.SetAt(index, value.Mid(comma + 1));
        } else {
            lists_.firstData.SetAt(index, value);
        }
    };
    // The data key's line: the value and, when not empty, the item after it.
    auto readDataKey = [&](CInfLineReaderEx& reader, INT_PTR index) {
        CString item;
        reader.NextListItem(item);
        setDataValue(index, WithoutQuotes(item));
        CString following;
        reader.NextListItem(following);
        if (!following.IsEmpty()) lists_.secondData.SetAt(index, following);
        dataKeyFound = true;
    };
    // Leaving an install or referenced section: for the extra or strings
    // section, or another section that the state after the models re-examines.
    int state = Start;
    bool again = false;
    // `next` equals the state when the token was a plain section header, since isExtraOrStrings
    // leaves it unchanged. The state then falls to AfterModels and the header is examined again,
    // so a header right after one install section can start another model's install section. For
    // the extra section or [Strings] the state moves there directly.
    auto leave = [&](int next) {
        if (next == state) {
            state = AfterModels;
            again = true;
        } else {
            state = next;
        }
    };
    auto isExtraOrStrings = [&](const CString& token, int& next) {
        if (SameToken(token, kExtraSection)) next = Extra;
        else if (SameToken(token, kStringsSection)) next = Strings;
        else return false;
        return true;
    };

    for (const std::u16string& line : lines) {
        // Once a section follows [Strings], the rest of the file is not read.
        if (state >= Done) break;
        CInfLineReaderEx reader(line.c_str());
        CString token;
        reader.NextToken(token);
        // A line that yields no first token is skipped without changing the state.
        if (token.IsEmpty()) continue;
        // Reruns the switch on the same token after a state change that did not consume it. Only
        // moves to Start or AfterModels set it, and neither of those sets it again, so each token
        // is examined at most twice.
        again = true;
        while (again) {
            again = false;
            int next = state;
            switch (state) {
                case Start:
                    // Before [Version] or [Manufacturer], the lines of other sections are passed
                    // over.
                    if (SameToken(token, kVersionSection)) state = Version;
                    else if (SameToken(token, kManufacturerSection)) state = Manufacturer;
                    else if (isExtraOrStrings(token, next)) state = next;
                    break;
                case Version:
                    if (SameToken(token, kManufacturerSection)) {
                        state = Manufacturer;
                    } else if (isExtraOrStrings(token, next)) {
                        state = next;
                    } else if (IsBracketToken(token)) {
                        state = Start;
                        again = true;
                    } else if (SameToken(token, kClassKey)) {
                        CString item;
                        reader.NextListItem(item);
                        // A Class other than kPrinterClass rejects the file at once, keeping
                        // whatever the parse has set so far.
                        if (WithoutQuotes(item).CompareNoCase(kPrinterClass) != 0) return 0;
                    } else if (SameToken(token, kProviderKey)) {
                        reader.NextListItem(provider_);
                        CString key;
                        // A provider of the form %key% keeps key in providerKey_, and [Strings]
                        // later replaces provider_ by the key's value.
                        if (ReferenceKey(provider_, key)) providerKey_ = key;
                    } else if (SameToken(token, kSecondVersionKey)) {
                        reader.NextListItem(secondVersion_);
                    } else if (SameToken(token, kThirdVersionKey)) {
                        reader.NextListItem(thirdVersion_);
                    }
                    break;
                case Manufacturer:
                    if (isExtraOrStrings(token, next)) {
                        state = next;
                    } else if (IsBracketToken(token)) {
                        state = Start;
                        again = true;
                    } else {
                        // Only the first [Manufacturer] entry is read: the state moves to
                        // WaitModels, where the further entries are passed over.
                        CString name;
                        reader.NextListItem(name);
                        modelsSectionNames_.Add(name);
                        // BuildSectionHeader is virtual, so whether the header carries a
                        // decoration depends on the table's type.
                        BuildSectionHeader(reader, expectedModelsHeader, name);
                        state = WaitModels;
                    }
                    break;
                case WaitModels:
                    // Sections before the expected models section are passed over; when it never
                    // appears, the table gets no models.
                    if (SameToken(token, expectedModelsHeader)) state = Models;
                    else if (isExtraOrStrings(token, next)) state = next;
                    break;
                case Models:
                    if (isExtraOrStrings(token, next)) {
                        sizeDataLists();
                        state = next;
                    } else if (IsBracketToken(token)) {
                        sizeDataLists();
                        state = AfterModels;
                        again = true;
                    } else {
                        CString section, hardwareId;
                        // The token is the model name, and the next two list items are its install
                        // section and hardware ID; the section is stored in its bracketed form.
                        reader.NextListItem(section);
                        reader.NextListItem(hardwareId);
                        AddModel(WithoutQuotes(token), Header(section), hardwareId);
                    }
                    break;
                case AfterModels: {
                    if (isExtraOrStrings(token, next)) {
                        state = next;
                        break;
                    }
                    if (!IsBracketToken(token)) break;  // the lines of a section of no interest
                    // Padding first keeps firstData and secondData as long as the names, because
                    // the header may match any model.
                    sizeDataLists();
                    dataKeyFound = false;
                    referencedHeader.Empty();
                    current = -1;
                    // The first model whose install header equals the section token becomes
                    // current; models sharing that header are filled from it when the section
                    // ends.
                    for (INT_PTR i = 0; i < lists_.headers.GetSize() && current < 0; ++i)
                        if (lists_.headers[i].CompareNoCase(token) == 0) current = i;
                    if (current >= 0) {
                        state = Install;
                        break;
                    }
                    // Otherwise the token may be a section that an install section referenced,
                    // whose header firstData holds; again the first such model is taken.
                    for (INT_PTR j = 0; j < lists_.firstData.GetSize() && current < 0; ++j)
                        if (lists_.firstData[j].CompareNoCase(token) == 0) current = j;
                    // A section matching neither stays in AfterModels, and its lines are passed
                    // over.
                    if (current >= 0) state = Referenced;
                    break;
                }
                case Install:
                    if (SameToken(token, kDataKey)) {
                        readDataKey(reader, current);
                    } else if (SameToken(token, kSectionReferenceKey)) {
                        CString item;
                        reader.NextListItem(item);
                        referencedHeader = Header(WithoutQuotes(item));
                    } else if (isExtraOrStrings(token, next) || IsBracketToken(token)) {
                        // Without a data key, the reference header (empty when there was none)
                        // goes to current and to every later model with that install header, so
                        // AfterModels can match the referenced section.
                        if (!dataKeyFound) {
                            // Every model of this install section: they share its data file.
                            const CString header = lists_.headers[current];
                            for (INT_PTR i = current; i < lists_.headers.GetSize(); ++i)
                                if (lists_.headers[i].CompareNoCase(header) == 0) lists_.firstData.SetAt(i, referencedHeader);
                        } else {
                            // With a data key, its two values are copied to the later models of
                            // the same install section.
                            const CString header = lists_.headers[current];
                            for (INT_PTR i = current + 1; i < lists_.headers.GetSize(); ++i) {
                                if (lists_.headers[i].CompareNoCase(header) != 0) continue;
                                lists_.firstData.SetAt(i, lists_.firstData[current]);
                                lists_.secondData.SetAt(i, lists_.secondData[current]);
                            }
                        }
                        leave(next);
                    }
                    break;
                case Referenced:
                    if (SameToken(token, kDataKey)) {
                        // The referenced header, kept before readDataKey overwrites it. Later
                        // models holding the same header get current's values, but their
                        // secondData only when current's is not empty.
                        const CString header = lists_.firstData[current];
                        readDataKey(reader, current);
                        for (INT_PTR k = current + 1; k < lists_.firstData.GetSize(); ++k) {
                            if (lists_.firstData[k] != header) continue;
                            lists_.firstData.SetAt(k, lists_.firstData[current]);
                            if (!lists_.secondData[current].IsEmpty())
                                lists_.secondData.SetAt(k, lists_.secondData[current]);
                        }
                    } else if (isExtraOrStrings(token, next) || IsBracketToken(token)) {
                        // A referenced section without a data key leaves its model with an empty
                        // first value.
                        if (!dataKeyFound) lists_.firstData.SetAt(current, CString());
                        leave(next);
                    }
                    break;
                case Extra:
                    if (SameToken(token, kStringsSection)) {
                        state = Strings;
                    } else if (IsBracketToken(token)) {
                        sizeDataLists();
                        state = AfterModels;
                        again = true;
                    } else {
                        CString item;
                        reader.NextListItem(item);
                        // Only the first line of the extra section is read: its first item,
                        // unquoted, becomes extraValue_, and AfterModels passes over the rest.
                        extraValue_ = WithoutQuotes(item);
                        state = AfterModels;
                    }
                    break;
                case Strings: {
                    // [Strings] ends the parse at the next section header, so sections after it
                    // are never read.
                    if (IsBracketToken(token)) {
                        state = Done;
                        break;
                    }
                    CString item;
                    reader.NextListItem(item);
                    const CString value = WithoutQuotes(item);
                    CString key;
                    // A %key% reference whose key matches this line's token, without regard to
                    // case, is replaced by the value. This holds for provider_ and for each
                    // firstData entry, which is split at its first comma like a data key's value.
                    if (ReferenceKey(provider_, key) && key.CompareNoCase(token) == 0) provider_ = value;
                    for (INT_PTR j = 0; j < lists_.firstData.GetSize(); ++j)
                        if (ReferenceKey(lists_.firstData[j], key) && key.CompareNoCase(token) == 0) setDataValue(j, value);
                    break;
                }
                default:
                    break;
            }
        }
    }

    sizeDataLists();
    for (INT_PTR j = 0; j < lists_.firstData.GetSize(); ++j) {
        const CString& first = lists_.firstData[j];
        // A first value still holding a bracketed header with no second value names a referenced
        // section that never appeared, and it is emptied.
        if (IsBracketToken(first) && lists_.secondData[j].IsEmpty()) lists_.firstData.SetAt(j, CString());
    }
    // The provider is compared after [Strings] substitution, without regard to case.
    if (expectedProvider != nullptr && provider_.CompareNoCase(expectedProvider) != 0) return 0;
    return 1;
}

CModelRecord& CModelTable::RecordAt(int index) {
    // Throws CInvalidArgException for an index outside records_, where GetRecord answers null
    // instead.
    if (index < 0 || static_cast<size_t>(index) >= records_.size()) AfxThrowInvalidArgException();
    return *records_[static_cast<size_t>(index)];
}

const CModelRecord* CModelTable::GetRecord(INT_PTR index) const {
    if (index < 0 || static_cast<size_t>(index) >= records_.size()) return nullptr;
    return records_[static_cast<size_t>(index)].get();
}

int CModelTable::GetRecordModels(CStringArray& out, int index, CString* secondVersion) {
    CModelRecord& record = RecordAt(index);
    // The record's file status becomes the table's, so GetModifiedTime and CompareModifiedTime
    // then speak of this record's INF.
    record.GetFileStatus(fileStatus_);
    out.Copy(record.GetLists().names);
    if (secondVersion != nullptr) *secondVersion = record.GetSecondVersion();
    return 1;
}

int CModelTable::GetRecordText(int index, CString& out) {
    out.Empty();
    // Bounded by infNames_, which LoadFolder fills alongside records_; RecordAt throws if records_
    // is shorter.
    if (index < 0 || index >= infNames_.GetSize()) return 0;
    out = RecordAt(index).GetProvider();
    return 1;
}

int CModelTable::GetInfName(int index, LPWSTR out) {
    if (out == nullptr) return 0;
    out[0] = 0;
    if (index < 0 || index >= infNames_.GetSize()) return 0;
    // out must hold MAX_PATH characters, and a longer name is cut.
    lstrcpynW(out, infNames_[index].GetString(), MAX_PATH);
    return 1;
}

void CModelTable::GetSelectedHardwareId(LPWSTR out) {
    if (out == nullptr) return;
    out[0] = 0;
    // selected_ is -1 until a model is found, giving an empty text; an index beyond the hardware
    // IDs throws.
    if (selected_ < 0) return;
    if (selected_ >= lists_.hardwareIds.GetSize()) AfxThrowInvalidArgException();
    CString id = lists_.hardwareIds[selected_];
    // The hardware ID is handed out in lower case.
    id.MakeLower();
    lstrcpynW(out, id.GetString(), MAX_PATH);
}

LONGLONG CModelTable::GetModifiedTime() { return TimeValue(fileStatus_.modifiedTime); }

LONGLONG CModelTable::CompareModifiedTime(CModelTable* other) {
    if (other == nullptr) AfxThrowInvalidArgException();
    // The difference of last-write times in 100-nanosecond ticks, positive when this table's INF
    // is newer; each table uses the status it last copied in.
    return GetModifiedTime() - other->GetModifiedTime();
}

// ---- CModelTableEx ------------------------------------------------------------------------

CModelTableEx::CModelTableEx() = default;
CModelTableEx::~CModelTableEx() = default;

void CModelTableEx::BuildSectionHeader(CInfLineReaderEx reader, CString& out, CString sectionName) {
    out = kHeaderOpen;
    // Below NT version 501 the header is the bare section name. From 501 on, a decoration item
    // that follows the name is appended after kDecorationSeparator when it is present.
    if (restoredata::System().GetVersionNt() < 501) {
        out += sectionName;
    } else {
        CString decoration;
        // reader is a copy, so this read leaves the caller's reader where it was.
        reader.NextListItem(decoration);
        out += sectionName;
        if (!decoration.IsEmpty()) {
            out += kDecorationSeparator;
            out += decoration;
        }
    }
    out += kHeaderClose;
}

int CModelTableEx::LoadFolder(LPCWSTR folder, LPCWSTR expectedProvider, int patternChoice) {
    // A pointer value below 0x10000 is taken as a string resource number, as with MAKEINTRESOURCE;
    // its text is loaded into folder_, and the function then returns -1.
    const bool resourceNumber = folder != nullptr && reinterpret_cast<ULONG_PTR>(folder) < 0x10000;
    CString text;
    if (resourceNumber) {
        WCHAR loaded[MAX_PATH] = {};
        LoadStringW(AfxGetResourceHandle(), static_cast<UINT>(reinterpret_cast<ULONG_PTR>(folder)), loaded, MAX_PATH);
        text = loaded;
    } else if (folder != nullptr) {
        text = folder;
    }
    WCHAR previous[MAX_PATH] = {};
    // The directory in effect before, to be restored when the search ends.
    const DWORD remembered = GetCurrentDirectoryW(MAX_PATH, previous);
    if (text.IsEmpty() || text[text.GetLength() - 1] != u'\\') text += u'\\';
    // The folder with its separator must fit; a longer one cannot be entered.
    if (text.GetLength() >= static_cast<int>(MAX_PATH)) return -1;
    // folder_ is set before the folder is entered, so a failed entry still changes it; on every -1
    // return records_ keep their earlier contents.
    lstrcpynW(folder_, text.GetString(), MAX_PATH);
    // A string resource number is no folder to enter.
    if (resourceNumber || folder == nullptr || !SetCurrentDirectoryW(folder)) return -1;

    // The files are named from the folder entered, so that a relative folder
    // text still names them after the records take their status.
    WCHAR entered[MAX_PATH] = {};
    const DWORD enteredLength = GetCurrentDirectoryW(MAX_PATH, entered);
    // The entered directory as GetCurrentDirectoryW gives it, or folder_ when it does not fit
    // MAX_PATH.
    CString base = (enteredLength > 0 && enteredLength < MAX_PATH) ? CString(entered) : CString(folder_);
    if (base.IsEmpty() || base[base.GetLength() - 1] != u'\\') base += u'\\';

    WIN32_FIND_DATAW found{};
    // The pattern is relative to the folder just entered; patternChoice 1 picks kOemPattern, and
    // any other value kFolderPattern.
    HANDLE search = FindFirstFileW(patternChoice == 1 ? kOemPattern : kFolderPattern, &found);
    // Cleared even when nothing matched, which then gives a count of 0.
    records_.clear();
    infNames_.RemoveAll();
    // Closes the search and returns to the earlier directory, on the normal path and on the
    // exception path alike.
    auto restore = [&] {
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        search = INVALID_HANDLE_VALUE;
        if (remembered > 0 && remembered < MAX_PATH) SetCurrentDirectoryW(previous);
    };
    try {
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                const CString path = base + found.cFileName;
                // Files that cannot be read, are not printer INFs or have another provider are
                // passed over.
                if (ParseInf(path.GetString(), expectedProvider) == 0) continue;
                // The record copies the texts and lists of the parse just made, so it must be
                // built before the next ParseInf overwrites them.
                auto record = std::make_unique<CModelRecordEx>(path, secondVersion_, thirdVersion_, provider_,
                                                               extraValue_);
                record->SetModelLists(lists_.names, lists_.headers, lists_.hardwareIds, lists_.firstData,
                                      lists_.secondData);
                records_.push_back(std::move(record));
                // The bare file name, at the same index as its record.
                infNames_.Add(found.cFileName);
            } while (FindNextFileW(search, &found));
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The number of accepted INF files, not of files found.
    return static_cast<int>(infNames_.GetSize());
}

void CModelTableEx::MakeCurrent(int index, LPWSTR infPath) {
    CModelRecord& record = RecordAt(index);
    // folder_ plus the name: the folder text as given, possibly relative, unlike the full path the
    // record was made with.
    lstrcpynW(infPath, (CString(folder_) + infNames_[index]).GetString(), MAX_PATH);
    record.GetFileStatus(fileStatus_);
    secondVersion_ = record.GetSecondVersion();
    thirdVersion_ = record.GetThirdVersion();
    provider_ = record.GetProvider();
    extraValue_ = record.GetExtraValue();
    // The table's lists and texts are now those of the record, as right after its parse.
    lists_ = record.GetLists();
}

int CModelTableEx::FindModel(LPCWSTR modelName, LPWSTR infPath) {
    for (size_t i = 0; i < records_.size(); ++i) {
        // Records are searched in load order; selected_ is the model's index within the first
        // record holding the name.
        selected_ = records_[i]->IndexOfModel(modelName);
        if (selected_ < 0) continue;
        WCHAR ignored[MAX_PATH];
        MakeCurrent(static_cast<int>(i), infPath != nullptr ? infPath : ignored);
        return static_cast<int>(i);
    }
    return -1;
}

int CModelTableEx::FindModelWithCount(LPCWSTR modelName, LPWSTR infPath, int* more) {
    for (size_t i = 0; i < records_.size(); ++i) {
        // extraCount_ is kept between calls, so repeated calls for one name step through its equal
        // neighbours. With names A, B, B, B, successive calls select 2, 3 and then 1 again (index
        // 1 plus a counter of 1, 2, 0). `more` is 1 while the counter is not 0.
        selected_ = records_[i]->FindModelOccurrence(modelName, &extraCount_);
        if (more != nullptr) *more = extraCount_ != 0 ? 1 : 0;
        if (selected_ < 0) continue;
        WCHAR ignored[MAX_PATH];
        MakeCurrent(static_cast<int>(i), infPath != nullptr ? infPath : ignored);
        // selected_ points at the occurrence the counter picks, not at the first one.
        selected_ += extraCount_;
        return static_cast<int>(i);
    }
    return -1;
}
