// The shared printer list over its named file mapping.
#include "records/printer_object_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/common_util.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/text.h"
#include "host/kernel/mapping.h"
#include "records/records_text.h"

using namespace printerlist;

namespace {

// This is the property that carries the mapping's name between runs and is rewritten after each
// growth.
constexpr const char16_t* kMemFileName = u"MEMFILENAME";
constexpr SIZE_T kPropertyChars = 1024;
// How many names held by other programs' mappings a growth passes over.
constexpr INT kGrowthNameAttempts = 100;

// Why Windows refused a mapping: "error 3 (The system cannot find the path specified.)".
std::u16string RefusalText(DWORD error) {
    const std::u16string text = SystemErrorText(error);
    return host::FormatW(u"error %u", error) + (text.empty() ? u"" : u" (" + text + u")");
}

}  // namespace

// The constructor clears the thread's last error.
CPrinterObjectList::CPrinterObjectList() { SetLastError(0); }

CPrinterObjectList::~CPrinterObjectList() { ReleaseView(); }

// ---- the header -------------------------------------------------------------

// ---- the view ---------------------------------------------------------------

INT CPrinterObjectList::InstallCountInView() const {
    if (!view_) return 0;
    // The count is clamped to 0..300, so a header value outside that range can never index past
    // list 0.
    return std::clamp(Header()->InstallCount, 0, kInstallCapacity);
}

INT CPrinterObjectList::ExistingRoomInView() const {
    // Room comes from the bytes actually mapped, not from the header: a view of 11,180,796 bytes
    // gives (11,180,796 - 5,724,996) / 15,588 = 350 records.
    if (!view_ || viewSize_ < kExistingListOffset) return 0;
    const SIZE_T room = (viewSize_ - kExistingListOffset) / kRecordSize;
    return static_cast<INT>(std::min<SIZE_T>(room, static_cast<SIZE_T>(std::numeric_limits<INT>::max())));
}

INT CPrinterObjectList::ExistingCountInView() const {
    if (!view_) return 0;
    // The count is clamped to the mapped room, so the record loops never read past the view.
    return std::clamp(Header()->ExistingCount, 0, ExistingRoomInView());
}

PrinterListRecord* CPrinterObjectList::InstallAt(INT index) const {
    if (!view_ || index < 0 || index >= kInstallCapacity) return nullptr;
    // For example, index 1 lies at 1,048,596 + 15,588 = 1,064,184 bytes into the view.
    return reinterpret_cast<PrinterListRecord*>(view_ + kInstallListOffset + static_cast<SIZE_T>(index) * kRecordSize);
}

PrinterListRecord* CPrinterObjectList::ExistingAt(INT index) const {
    if (!view_ || index < 0 || index >= ExistingRoomInView()) return nullptr;
    return reinterpret_cast<PrinterListRecord*>(view_ + kExistingListOffset + static_cast<SIZE_T>(index) * kRecordSize);
}

PrinterListRecord* CPrinterObjectList::RecordAt(INT list, INT index) const {
    // Any list number other than 0 selects list 1.
    return list == 0 ? InstallAt(index) : ExistingAt(index);
}

// The view is replaced without unmapping the old one, so callers release first, as at 326 and 369.
bool CPrinterObjectList::MapView(HANDLE mapping, SIZE_T size) {
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!view) return false;
    view_ = static_cast<BYTE*>(view);
    viewSize_ = size;
    return true;
}

void CPrinterObjectList::ReleaseView() {
    if (!view_) return;
    // Pending writes are flushed before unmapping, and the size is reset so the room and count
    // helpers return 0 afterwards.
    FlushViewOfFile(view_, viewSize_);
    UnmapViewOfFile(view_);
    view_ = nullptr;
    viewSize_ = 0;
}

void CPrinterObjectList::Report(DWORD errorNumber, const std::u16string& text) {
    // Without services_ the error is reported nowhere.
    if (services_) services_->ReportError(errorNumber, text);
}

// ---- opening, closing, growing ----------------------------------------------

DWORD CPrinterObjectList::OpenPrinterObjectList() {
    ReleaseView();
    fault_.clear();
    passedName_.clear();
    // Without services the name is empty, and names of 1024 or more characters are cut to 1023.
    std::u16string name = services_ ? services_->GetProperty(kMemFileName) : std::u16string();
    if (name.size() >= kPropertyChars) name.resize(kPropertyChars - 1);
    if (name.empty()) {
        mappingNumber_ = 0;
        // An empty name becomes "WI_PRINTER_OBJECT0", number 0, and it is written back under
        // MEMFILENAME so later opens and growths start from it.
        name = std::u16string(kNumberedNamePrefix) + host::FormatW(u"%d", mappingNumber_);
        if (services_) services_->SetProperty(kMemFileName, name);
    } else {
        mappingNumber_ = MappingNumberOf(name);
    }

    bool created = false;
    // An existing mapping of this name is opened first, and one of 11,180,796 bytes is created
    // only when there is none.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!mapping) {
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     static_cast<DWORD>(kInitialSize), name.c_str());
        // If the create call returns a mapping that appeared after the open failed,
        // ERROR_ALREADY_EXISTS marks it as not made here, so its header is checked like any other.
        created = mapping && GetLastError() != ERROR_ALREADY_EXISTS;
    }
    // Refuse returns 0x80010052, and the view stays unmapped.
    if (!mapping) return Refuse(name, u"cannot be made: " + RefusalText(GetLastError()));
    mappingHandle_ = mapping;
    madeHere_ = created;

    if (created) {
        // The header is filled in explicitly; the fresh mapping is backed by the paging file, so
        // the rest starts zeroed.
        if (!MapView(mapping, kInitialSize)) return Refuse(name, u"cannot be made: " + RefusalText(GetLastError()));
        PrinterListHeader* h = Header();
        h->InstallCount = 0;
        h->ExistingCount = 0;
        h->Reserved = 0;
        h->TotalSize = static_cast<INT>(kInitialSize);
        h->ExistingCapacity = kExistingGrowth;
        return 0;
    }

    // A mapping that another process made: map what a list needs at least, then
    // as much as its header claims, and use it only when the header fits.
    std::u16string fault;
    // Mapping 11,180,796 bytes fails when the existing object is smaller than an empty list.
    if (!MapView(mapping, kInitialSize)) {
        fault = u"the mapping is smaller than an empty list";
    } else {
        const INT total = Header()->TotalSize;
        // A header claiming more than the initial size is remapped at that size. A zero, negative
        // or smaller value keeps the first view, and CheckHeader then rejects any mismatch.
        if (total > 0 && static_cast<SIZE_T>(total) > kInitialSize) {
            ReleaseView();
            if (!MapView(mapping, static_cast<SIZE_T>(total))) fault = u"the size in the header exceeds the mapping";
        }
    }
    // CheckHeader is given the bytes actually mapped, so a size the mapping cannot back is
    // rejected.
    if (fault.empty()) CheckHeader(view_, viewSize_, &fault);
    if (fault.empty()) {
        // passedName_ is set only for a list that another process made and that passed the check.
        passedName_ = name;
        return 0;
    }

    ReleaseView();
    // ERROR_INVALID_DATA is set so Refuse captures and restores it as the reason for this refusal.
    SetLastError(ERROR_INVALID_DATA);
    return Refuse(name, u"cannot be used: " + fault);
}

DWORD CPrinterObjectList::Refuse(const std::u16string& name, const std::u16string& why) {
    // The last error is saved before Report, which may change it, and restored afterwards so the
    // caller still sees the refusal's cause.
    const DWORD error = GetLastError();
    fault_ = u"The shared printer list " + name + u" " + why + u".";
    Report(kErrDataSize, fault_);
    SetLastError(error);
    return 0x80010000u | kErrDataSize;
}

// Both the current mapping and the passed one kept after a growth are released. A second call
// finds every member cleared, and the result is always 1.
INT CPrinterObjectList::ClosePrinterObjectList() {
    ReleaseView();
    if (mappingHandle_) {
        CloseHandle(mappingHandle_);
        mappingHandle_ = nullptr;
    }
    if (passedView_) {
        FlushViewOfFile(passedView_, passedViewSize_);
        UnmapViewOfFile(passedView_);
        passedView_ = nullptr;
        passedViewSize_ = 0;
    }
    if (passedHandle_) {
        CloseHandle(passedHandle_);
        passedHandle_ = nullptr;
    }
    return 1;
}

INT CPrinterObjectList::GrowPrinterObjectList() {
    if (!view_) return 0;
    const std::u16string current = services_ ? services_->GetProperty(kMemFileName) : std::u16string();
    const SIZE_T oldSize = viewSize_;
    // Each growth adds 5,455,800 bytes, for example 11,180,796 to 16,636,596. Sizes beyond INT are
    // refused because the header's TotalSize is an INT.
    const SIZE_T newSize = oldSize + kGrowthSize;
    if (newSize > static_cast<SIZE_T>(std::numeric_limits<INT>::max())) {
        Refuse(current, u"cannot grow: a larger list would pass the largest size its header can give");
        return 0;
    }

    // The larger list is a mapping of its own under the next number's name.
    // A name another program's mapping holds is passed over (its bytes are
    // that program's), one held by another kind of object cannot be made, and
    // after the last number no name follows. Until the new list holds the
    // records, the old one stays as it is.
    std::int64_t number = mappingNumber_;
    std::u16string name;
    HANDLE mapping = nullptr;
    // Each pass tries the next number, from mappingNumber_ + 1 upward. Names already held are
    // skipped, and after 100 held names, or on reaching INT max, growth stops with the old list
    // unchanged; the 64-bit counter cannot overflow while being tested.
    for (INT attempt = 0; mapping == nullptr; ++attempt) {
        if (number >= std::numeric_limits<INT>::max()) {
            Refuse(current, u"cannot grow: no mapping name follows it");
            return 0;
        }
        if (attempt == kGrowthNameAttempts) {
            Refuse(current, u"cannot grow: the next mapping names up to " + name + u" are all taken");
            return 0;
        }
        ++number;
        name = std::u16string(kNumberedNamePrefix) + host::FormatW(u"%d", static_cast<INT>(number));
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(newSize),
                                     name.c_str());
        if (!mapping) {
            // Any failure to create ends the growth, and the old view and handle stay as they
            // were.
            Refuse(name, u"cannot be made: " + RefusalText(GetLastError()));
            return 0;
        }
        // ERROR_ALREADY_EXISTS means the handle belongs to someone else's mapping, so it is closed
        // and the next number is tried.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mapping);
            mapping = nullptr;
        }
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, newSize);
    if (!view) {
        // The error is saved before CloseHandle, which may overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        SetLastError(error);
        Refuse(name, u"cannot be made: " + RefusalText(error));
        return 0;
    }
    // Capacity comes from the current mapped room: a 350-record view becomes 700. The copy takes
    // the whole old view, header and both lists included, and then the new header's capacity and
    // size are set.
    const INT capacity = ExistingRoomInView() + kExistingGrowth;
    std::memcpy(view, view_, oldSize);
    auto* h = static_cast<PrinterListHeader*>(view);
    h->ExistingCapacity = capacity;
    h->TotalSize = static_cast<INT>(newSize);

    // The first time a list made elsewhere is outgrown, its view and handle are kept as the passed
    // ones. A list made here, or a later growth, has its old view and handle released instead.
    if (!madeHere_ && passedView_ == nullptr) {
        // The list another program made stays mapped beside the larger one.
        passedView_ = view_;
        passedViewSize_ = viewSize_;
        passedHandle_ = mappingHandle_;
    } else {
        ReleaseView();
        if (mappingHandle_) CloseHandle(mappingHandle_);
    }
    // The new mapping was created by this object, so any later growth releases it.
    madeHere_ = true;
    view_ = static_cast<BYTE*>(view);
    viewSize_ = newSize;
    mappingHandle_ = mapping;
    mappingNumber_ = static_cast<INT>(number);
    // The new name is published so that a later OpenPrinterObjectList opens the grown list.
    if (services_) services_->SetProperty(kMemFileName, name);
    return 1;
}

// ---- counts and positions ---------------------------------------------------

INT CPrinterObjectList::GetExistingCount() { return ExistingCountInView(); }

INT CPrinterObjectList::GetInstallCount() { return InstallCountInView(); }

INT CPrinterObjectList::GetMatchCount() { return matchCount_; }

INT CPrinterObjectList::GetCurrentIndex() { return currentIndex_; }

void CPrinterObjectList::SetCurrentIndex(INT index) { currentIndex_ = index; }

void CPrinterObjectList::SetCurrentProc(INT value) {
    // Nothing is written when there is no current record (-1) or the index lies outside the
    // current list's room.
    if (currentIndex_ < 0) return;
    if (PrinterListRecord* record = RecordAt(currentList_, currentIndex_)) record->Proc = value;
}

// Only the count is reset; record bytes stay until AddPrinterObject zeroes a slot before refilling
// it. Any nonzero list number clears list 1.
INT CPrinterObjectList::ClearList(INT list) {
    if (!view_) return 0;
    const INT which = list == 0 ? 0 : 1;
    if (which == 0)
        Header()->InstallCount = 0;
    else
        Header()->ExistingCount = 0;
    if (currentList_ == which) currentIndex_ = -1;
    return 1;
}

// Records whose Kind lies in firstKind..lastKind inclusive are dropped and the rest are compacted
// in order. Kinds [2,0,3,2] with range 2..2 become [0,3], and the result is 2 removed.
INT CPrinterObjectList::RemoveExistingOfKinds(INT firstKind, INT lastKind) {
    if (!view_) return 0;
    const INT count = ExistingCountInView();
    INT kept = 0;
    for (INT i = 0; i < count; ++i) {
        PrinterListRecord* record = ExistingAt(i);
        if (record->Kind >= firstKind && record->Kind <= lastKind) continue;
        if (kept != i) std::memcpy(ExistingAt(kept), record, kRecordSize);
        ++kept;
    }
    Header()->ExistingCount = kept;
    // Compaction moves records, so a position in list 1 no longer names the same printer and is
    // cleared.
    if (currentList_ == 1) currentIndex_ = -1;
    return count - kept;
}

PrinterListRecord* CPrinterObjectList::GetInstallRecord(INT index) {
    // An out-of-range index returns null and leaves the current position as it was.
    if (index < 0 || index >= InstallCountInView()) return nullptr;
    currentList_ = 0;
    currentIndex_ = index;
    return InstallAt(index);
}

PrinterListRecord* CPrinterObjectList::GetExistingRecord(INT index) {
    if (index < 0 || index >= ExistingCountInView()) return nullptr;
    currentList_ = 1;
    currentIndex_ = index;
    return ExistingAt(index);
}

// ---- searches -----------------------------------------------------------------

void CPrinterObjectList::SetSearchText(LPCWSTR driverName) {
    // A null name searches for the empty text, and longer names are cut at the copy limit.
    CopyText(searchText_, driverName ? driverName : u"", kTextCopyChars);
}

bool CPrinterObjectList::DriverMatches(const PrinterListRecord* record) const {
    // The comparison runs over the record's 520-character field against the stored search text.
    return TextEqual(record->DriverName, kTextChars, searchText_);
}

// The first record at or after `from` in a list whose DriverName is the search
// text (and, with byKind, whose Kind is `kind`); it becomes current. Null with
// the current index -1 when there is none.
PrinterListRecord* CPrinterObjectList::FindInListFrom(INT list, INT from, bool byKind, INT kind) {
    const INT count = list == 0 ? InstallCountInView() : ExistingCountInView();
    for (INT i = std::max(from, 0); i < count; ++i) {
        PrinterListRecord* record = RecordAt(list, i);
        if ((!byKind || record->Kind == kind) && DriverMatches(record)) {
            currentList_ = list;
            currentIndex_ = i;
            return record;
        }
    }
    currentIndex_ = -1;
    return nullptr;
}

INT CPrinterObjectList::CountMatchesFrom(INT list, INT from, bool byKind, INT kind) const {
    const INT count = list == 0 ? InstallCountInView() : ExistingCountInView();
    INT matches = 0;
    for (INT i = std::max(from, 0); i < count; ++i) {
        const PrinterListRecord* record = RecordAt(list, i);
        if ((!byKind || record->Kind == kind) && DriverMatches(record)) ++matches;
    }
    return matches;
}

// List 0 is searched first. Matches are counted from the first hit to the end of list 0 plus all
// of list 1, so hits at list-0 indexes 3 and 5 and list-1 index 0 give 3. With no hit in list 0,
// only list 1 is counted.
PrinterListRecord* CPrinterObjectList::FindFirstByDriver(LPCWSTR driverName) {
    searchMode_ = SearchBothLists;
    SetSearchText(driverName);
    matchCount_ = 0;
    if (PrinterListRecord* record = FindInListFrom(0, 0, false, 0)) {
        matchCount_ = CountMatchesFrom(0, currentIndex_, false, 0) + CountMatchesFrom(1, 0, false, 0);
        return record;
    }
    if (PrinterListRecord* record = FindInListFrom(1, 0, false, 0)) {
        matchCount_ = CountMatchesFrom(1, currentIndex_, false, 0);
        return record;
    }
    return nullptr;
}

PrinterListRecord* CPrinterObjectList::FindFirstByKindAndDriver(INT kind, LPCWSTR driverName) {
    searchMode_ = SearchKindAndDriver;
    searchKey_ = kind;
    SetSearchText(driverName);
    matchCount_ = 0;
    // Kind 0 searches list 0 without a Kind test, since records there hold Kind 0. Other kinds
    // search list 1 and require Kind to match.
    const INT list = kind == 0 ? 0 : 1;
    const bool byKind = kind != 0;
    PrinterListRecord* record = FindInListFrom(list, 0, byKind, kind);
    if (record) matchCount_ = CountMatchesFrom(list, currentIndex_, byKind, kind);
    return record;
}

// Only list 1 is searched, and the match count starts at the first hit.
PrinterListRecord* CPrinterObjectList::FindFirstExistingByDriver(LPCWSTR driverName) {
    searchMode_ = SearchExisting;
    SetSearchText(driverName);
    matchCount_ = 0;
    PrinterListRecord* record = FindInListFrom(1, 0, false, 0);
    if (record) matchCount_ = CountMatchesFrom(1, currentIndex_, false, 0);
    return record;
}

PrinterListRecord* CPrinterObjectList::FindNextByDriver() {
    // The search resumes one past the current record, using the mode set by the last FindFirst
    // call. When the current list differs from the one being searched, it restarts at index 0.
    const INT after = currentIndex_ + 1;
    switch (searchMode_) {
    case SearchBothLists:
        if (currentList_ == 0) {
            // In both-lists mode, running out of list 0 moves on to list 1 from its start.
            if (PrinterListRecord* record = FindInListFrom(0, after, false, 0)) return record;
            return FindInListFrom(1, 0, false, 0);
        }
        return FindInListFrom(1, after, false, 0);
    case SearchExisting:
        return FindInListFrom(1, currentList_ == 1 ? after : 0, false, 0);
    default:
        if (searchKey_ == 0) return FindInListFrom(0, currentList_ == 0 ? after : 0, false, 0);
        return FindInListFrom(1, currentList_ == 1 ? after : 0, true, searchKey_);
    }
}

// Every record in both lists whose Proc equals proc is counted, and the first becomes current.
// With none, the current index is -1 and the current list is left unchanged.
PrinterListRecord* CPrinterObjectList::FindFirstPrinterObject(INT proc) {
    matchCount_ = 0;
    searchKey_ = proc;
    currentIndex_ = -1;
    PrinterListRecord* found = nullptr;
    for (INT list = 0; list < 2; ++list) {
        const INT count = list == 0 ? InstallCountInView() : ExistingCountInView();
        for (INT i = 0; i < count; ++i) {
            PrinterListRecord* record = RecordAt(list, i);
            if (record->Proc != proc) continue;
            ++matchCount_;
            if (!found) {
                found = record;
                currentList_ = list;
                currentIndex_ = i;
            }
        }
    }
    return found;
}

PrinterListRecord* CPrinterObjectList::FindNextPrinterObject() {
    // List 0 is continued past the current record; when it runs out, the position moves to list 1
    // before index 0, so the list-1 loop starts at 0.
    if (currentList_ == 0) {
        for (INT i = std::max(currentIndex_ + 1, 0); i < InstallCountInView(); ++i) {
            PrinterListRecord* record = InstallAt(i);
            if (record->Proc == searchKey_) {
                currentIndex_ = i;
                return record;
            }
        }
        currentList_ = 1;
        currentIndex_ = -1;
    }
    for (INT i = std::max(currentIndex_ + 1, 0); i < ExistingCountInView(); ++i) {
        PrinterListRecord* record = ExistingAt(i);
        if (record->Proc == searchKey_) {
            currentIndex_ = i;
            return record;
        }
    }
    currentIndex_ = -1;
    return nullptr;
}

INT CPrinterObjectList::FindExistingByKind(INT start, INT kind) {
    // Every index visited becomes current, so after a failed search the current position is the
    // last record examined.
    for (INT i = std::max(start, 0); i < ExistingCountInView(); ++i) {
        currentList_ = 1;
        currentIndex_ = i;
        if (ExistingAt(i)->Kind == kind) return i;
    }
    return -1;
}

INT CPrinterObjectList::FindInstallByDriver(INT start, LPCWSTR driverName) {
    if (!driverName) return -1;
    // Every index visited becomes current, so after a failed search the current position is the
    // last record examined.
    for (INT i = std::max(start, 0); i < InstallCountInView(); ++i) {
        currentList_ = 0;
        currentIndex_ = i;
        if (TextEqual(InstallAt(i)->DriverName, kTextChars, driverName)) return i;
    }
    return -1;
}

INT CPrinterObjectList::FindExistingByKindAndDriver(INT start, LPCWSTR driverName, INT kind) {
    if (!driverName) return -1;
    // Every index visited becomes current, so after a failed search the current position is the
    // last record examined.
    for (INT i = std::max(start, 0); i < ExistingCountInView(); ++i) {
        currentList_ = 1;
        currentIndex_ = i;
        const PrinterListRecord* record = ExistingAt(i);
        if (record->Kind == kind && TextEqual(record->DriverName, kTextChars, driverName)) return i;
    }
    return -1;
}

INT CPrinterObjectList::FindExistingByDriver(INT start, LPCWSTR driverName) {
    if (!driverName) return -1;
    // Every index visited becomes current, so after a failed search the current position is the
    // last record examined.
    for (INT i = std::max(start, 0); i < ExistingCountInView(); ++i) {
        currentList_ = 1;
        currentIndex_ = i;
        if (TextEqual(ExistingAt(i)->DriverName, kTextChars, driverName)) return i;
    }
    return -1;
}

INT CPrinterObjectList::IsDriverInInstallList(LPCWSTR driverName) {
    // Unlike the Find methods, this leaves the current list and index untouched, and a null name
    // gives 0.
    if (!driverName) return 0;
    for (INT i = 0; i < InstallCountInView(); ++i)
        if (TextEqualNoCase(InstallAt(i)->DriverName, kTextChars, driverName)) return 1;
    return 0;
}

INT CPrinterObjectList::HasPendingPrinterObjects() {
    INT found = 0;
    // Each call runs a full search, so afterwards the search key is 3 and the match count and
    // position are those of the Proc 3 search.
    for (INT proc = 1; proc <= 3; ++proc)
        if (FindFirstPrinterObject(proc)) found = 1;
    return found;
}

// ---- adding -------------------------------------------------------------------

INT CPrinterObjectList::AddPrinterObjectFromStrings(INT kind, const CString& driverName, const CString& printerName,
                                                    const CString& portName, INT cVersion, const CString& shareName,
                                                    const void* settings, INT additionals, INT netShare,
                                                    const CString& oldDriverVersion, INT completeDel, INT completeAdd,
                                                    INT auxValue) {
    // Each empty text stops the later fields from being passed. An empty printer or port name also
    // passes cVersion -1, which AddPrinterObject replaces with the services' driver version, and
    // without settings the trailing numbers and old version are passed as zero or null.
    if (printerName.IsEmpty())
        return AddPrinterObject(kind, driverName.GetString(), nullptr, nullptr, -1, nullptr, nullptr, 0, 0, nullptr, 0,
                                0, 0);
    if (portName.IsEmpty())
        return AddPrinterObject(kind, driverName.GetString(), printerName.GetString(), nullptr, -1, nullptr, nullptr, 0, 0,
                                nullptr, 0, 0, 0);
    if (shareName.IsEmpty())
        return AddPrinterObject(kind, driverName.GetString(), printerName.GetString(), portName.GetString(), cVersion, nullptr,
                                nullptr, 0, 0, nullptr, 0, 0, 0);
    if (!settings)
        return AddPrinterObject(kind, driverName.GetString(), printerName.GetString(), portName.GetString(), cVersion,
                                shareName.GetString(), nullptr, 0, 0, nullptr, 0, 0, 0);
    return AddPrinterObject(kind, driverName.GetString(), printerName.GetString(), portName.GetString(), cVersion,
                            shareName.GetString(), settings, additionals, netShare, oldDriverVersion.GetString(), completeDel,
                            completeAdd, auxValue);
}

INT CPrinterObjectList::AddPrinterObject(INT kind, LPCWSTR driverName, LPCWSTR printerName, LPCWSTR portName,
                                         INT cVersion, LPCWSTR shareName, const void* settings, INT additionals,
                                         INT netShare, LPCWSTR oldDriverVersion, INT completeDel, INT completeAdd,
                                         INT auxValue) {
    if (!view_) return 0;
    // Without services a requested version becomes 0, and a value of 1024 is stored as 0.
    if (cVersion == -1) cVersion = services_ ? services_->GetDriverVersionNumber() : 0;
    if (cVersion == 1024) cVersion = 0;

    const INT list = kind == 0 ? 0 : 1;
    INT index;
    if (list == 1) {
        index = ExistingCountInView();
        // The record limit is the smaller of the header's capacity and the mapped room. A full
        // list 1 must grow first, and if growth fails nothing is written and the result is 0.
        const INT capacity = std::min(Header()->ExistingCapacity, ExistingRoomInView());
        if (index >= capacity && !GrowPrinterObjectList()) return 0;
    } else {
        index = InstallCountInView();
        // List 0 has room for 300 records; a further one is refused rather
        // than written over the first record of list 1.
        if (index >= kInstallCapacity) return 0;
    }
    currentList_ = list;
    // The new slot becomes current, for SetCurrentProc and later searches.
    currentIndex_ = index;

    PrinterListRecord* record = RecordAt(list, index);
    // Zeroing the slot leaves omitted texts empty and omitted settings all zero, even when the
    // slot held an earlier record.
    std::memset(record, 0, sizeof *record);
    record->Kind = list == 0 ? 0 : kind;
    CopyText(record->DriverName, driverName ? driverName : u"", kTextCopyChars);
    CopyText(record->PrinterName, printerName ? printerName : u"", kTextCopyChars);
    CopyText(record->PortName, portName ? portName : u"", kTextCopyChars);
    CopyText(record->ShareName, shareName ? shareName : u"", kTextCopyChars);
    // Install-list records start with Proc 1, meaning install; list-1 records start at 0, meaning
    // nothing.
    record->Proc = list == 0 ? 1 : 0;
    if (settings) std::memcpy(record->Settings, settings, kSettingsSize);
    record->cVersion = cVersion;
    record->Additionals = additionals;
    record->NetShare = netShare;
    if (list == 0)
        Header()->InstallCount = index + 1;
    else
        Header()->ExistingCount = index + 1;
    record->CompleteDel = completeDel;
    record->CompleteAdd = completeAdd;
    // The old version text is stored with at most 31 characters.
    if (oldDriverVersion) CopyText(record->OldDrverVer, oldDriverVersion, kVersionCopyChars);
    record->AuxValue = auxValue;
    return 1;
}
