// The shared printer list: the printers a run installs (list 0) and the
// printers found on the system that it may remove or replace (list 1), kept in
// a named file mapping that an integrating installer can share by passing its
// name as MEMFILENAME. Record results point into the mapping.
#pragma once

#include <string>

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "records/printer_list_layout.h"

// What the list needs from the rest of the program: the MEMFILENAME property,
// the driver version number of the running system (stored when an adding step
// passes -1), the process-wide error number and the trace log.
class PrinterListServices {
public:
    virtual ~PrinterListServices() = default;
    virtual std::u16string GetProperty(const char16_t* name) = 0;
    virtual void SetProperty(const char16_t* name, const std::u16string& value) = 0;
    virtual INT GetDriverVersionNumber() = 0;
    // Stores the error number of a failure and writes a line to the trace log.
    virtual void ReportError(DWORD errorNumber, const std::u16string& text) = 0;
};

class CPrinterObjectList {
public:
    // Search modes of the searches by driver name.
    enum SearchMode : INT { SearchBothLists = 0, SearchExisting = 1, SearchKindAndDriver = 2 };

    CPrinterObjectList();
    virtual ~CPrinterObjectList();
    CPrinterObjectList(const CPrinterObjectList&) = delete;
    CPrinterObjectList& operator=(const CPrinterObjectList&) = delete;

    // Opens the mapping named by MEMFILENAME, or creates it. 0 on success; a
    // failure status (error 82, reported with the line GetOpenFault() gives)
    // when no mapping could be opened or made, or an existing mapping's
    // header does not fit its size: the list then has no view.
    virtual DWORD OpenPrinterObjectList();
    virtual void SetCurrentProc(INT value);
    // Empties list 0 (0) or list 1 (any other value): 1, or 0 without a view.
    virtual INT ClearList(INT list);
    virtual INT GetExistingCount();
    virtual INT GetInstallCount();
    virtual INT GetMatchCount();
    virtual PrinterListRecord* FindFirstByDriver(LPCWSTR driverName);
    virtual PrinterListRecord* FindFirstByKindAndDriver(INT kind, LPCWSTR driverName);
    virtual PrinterListRecord* FindNextByDriver();
    virtual PrinterListRecord* FindFirstExistingByDriver(LPCWSTR driverName);
    virtual PrinterListRecord* FindFirstPrinterObject(INT proc);
    virtual PrinterListRecord* FindNextPrinterObject();
    virtual PrinterListRecord* GetInstallRecord(INT index);
    virtual PrinterListRecord* GetExistingRecord(INT index);
    virtual INT AddPrinterObjectFromStrings(INT kind, const CString& driverName, const CString& printerName,
                                            const CString& portName, INT cVersion, const CString& shareName,
                                            const void* settings, INT additionals, INT netShare,
                                            const CString& oldDriverVersion, INT completeDel, INT completeAdd,
                                            INT auxValue);
    // Appends a record: kind 0 to list 0, any other kind to list 1 (growing the
    // mapping when list 1 is full). 1, or 0 when nothing was added: no view,
    // list 0 already holds its 300 records, or list 1 could not grow.
    virtual INT AddPrinterObject(INT kind, LPCWSTR driverName, LPCWSTR printerName, LPCWSTR portName, INT cVersion,
                                 LPCWSTR shareName, const void* settings, INT additionals, INT netShare,
                                 LPCWSTR oldDriverVersion, INT completeDel, INT completeAdd, INT auxValue);
    virtual INT FindExistingByKind(INT start, INT kind);
    virtual INT FindInstallByDriver(INT start, LPCWSTR driverName);
    virtual INT FindExistingByKindAndDriver(INT start, LPCWSTR driverName, INT kind);
    virtual INT FindExistingByDriver(INT start, LPCWSTR driverName);
    virtual INT ClosePrinterObjectList();
    virtual INT GetCurrentIndex();
    virtual void SetCurrentIndex(INT index);
    virtual INT IsDriverInInstallList(LPCWSTR driverName);
    virtual INT HasPendingPrinterObjects();
    // Moves the list into a mapping of its own with room for 350 more records
    // of list 1, under the next numbered name no other program holds: 1, or 0
    // with the list as it was and the reason reported (error 82, the line
    // GetOpenFault() gives).
    virtual INT GrowPrinterObjectList();

    // Removes the list-1 records whose Kind lies from `firstKind` to
    // `lastKind`, the others keeping their order: the number removed (0
    // without a view). The position is lost when it was in list 1.
    INT RemoveExistingOfKinds(INT firstKind, INT lastKind);

    // The services the list uses (not owned); without them MEMFILENAME reads
    // as empty and a cVersion of -1 is stored as 0.
    void SetServices(PrinterListServices* services) { services_ = services; }
    // The mapped view (null when the list is not open) and its size in bytes.
    BYTE* GetView() const { return view_; }
    SIZE_T GetViewSize() const { return viewSize_; }
    INT GetCurrentList() const { return currentList_; }
    // Why the last opening left the list without a view, or the last growth
    // failed ("" when neither).
    const std::u16string& GetOpenFault() const { return fault_; }
    // The name of the mapping the list was opened in when another program
    // (an integrating installer) had made it, which therefore outlives the
    // run; "" when the run made the list itself.
    const std::u16string& GetPassedListName() const { return passedName_; }
    // That mapping's view once the list has grown out of it into a mapping of
    // its own (it stays mapped for what its maker reads there, such as
    // RebootState); null otherwise.
    BYTE* GetPassedView() const { return passedView_; }

protected:
    PrinterListHeader* Header() const { return reinterpret_cast<PrinterListHeader*>(view_); }
    // Counts and room as far as the mapped view holds them, whatever the header says.
    INT InstallCountInView() const;
    INT ExistingRoomInView() const;
    INT ExistingCountInView() const;
    PrinterListRecord* InstallAt(INT index) const;
    PrinterListRecord* ExistingAt(INT index) const;
    PrinterListRecord* RecordAt(INT list, INT index) const;
    PrinterListRecord* FindInListFrom(INT list, INT from, bool byKind, INT kind);
    INT CountMatchesFrom(INT list, INT from, bool byKind, INT kind) const;
    bool DriverMatches(const PrinterListRecord* record) const;
    void SetSearchText(LPCWSTR driverName);
    // Maps `size` bytes of the mapping handle; false (view unchanged) when the
    // mapping is smaller or cannot be mapped.
    bool MapView(HANDLE mapping, SIZE_T size);
    void ReleaseView();
    void Report(DWORD errorNumber, const std::u16string& text);
    // Reports that the mapping `name` cannot be made or used (`why`): the
    // failure status of the opening.
    DWORD Refuse(const std::u16string& name, const std::u16string& why);

    BYTE* view_ = nullptr;
    INT currentIndex_ = -1;
    INT searchMode_ = SearchBothLists;
    INT searchKey_ = 0;
    INT currentList_ = 0;
    INT matchCount_ = 0;
    INT mappingNumber_ = 0;
    HANDLE mappingHandle_ = nullptr;
    WCHAR searchText_[printerlist::kTextChars] = {};
    SIZE_T viewSize_ = 0;
    PrinterListServices* services_ = nullptr;
    std::u16string fault_;
    std::u16string passedName_;  // see GetPassedListName
    bool madeHere_ = false;      // the run made the mapping of the view
    BYTE* passedView_ = nullptr;
    SIZE_T passedViewSize_ = 0;
    HANDLE passedHandle_ = nullptr;
};

// The product class; it changes nothing.
class CPrinterObjectListEx : public CPrinterObjectList {
public:
    CPrinterObjectListEx() = default;
    ~CPrinterObjectListEx() override = default;
};
