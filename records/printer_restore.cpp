// The restore operations: paths, progress, the install information, resuming
// the printer list from it, and re-creating saved printers.
#include "records/printer_restore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/app_access.h"
#include "core/computer_start.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/text_helpers.h"
#include "core/win.h"
#include "host/base/format.h"
#include "host/base/memory.h"
#include "host/fs/crt.h"
#include "host/spooler/winspool.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/install_info_ini.h"
#include "records/printer_object_list.h"
#include "records/restore_support.h"
#include "records/stopped_services.h"

using restoredata::System;
using restoredata::Util;

namespace {

// Compares two whole texts without regard to case, through _wcsicmp; it is used for the matches of
// printer, port, share and service names below.
bool SameTextNoCase(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// Runs a level-2 enumeration into a block: the block and the number of entries.
template <class Enumerate>
std::vector<BYTE> EnumerateLevel2(Enumerate enumerate, DWORD& returned, bool& ok) {
    std::vector<BYTE> block;
    DWORD needed = 0;
    returned = 0;
    // The first call passes no buffer and only asks for the size. A failure other than
    // ERROR_INSUFFICIENT_BUFFER ends here with ok false and an empty block, and GetLastError still
    // holds the reason, which FillCache reads.
    ok = enumerate(nullptr, 0, &needed, &returned) != FALSE;
    if (!ok && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return block;
    // A needed size of 0 means there is nothing to list. It counts as success with no entries, so
    // callers loop zero times over the empty block.
    if (needed == 0) {
        ok = true;
        return block;
    }
    block.resize(needed);
    ok = enumerate(block.data(), needed, &needed, &returned) != FALSE;
    // When the second call fails, the count is reset so that no caller walks entries of a block
    // that was never filled. GetLastError is left holding the reason.
    if (!ok) returned = 0;
    return block;
}

// A printer's level-2 information, opened with `access`: the block (its
// PRINTER_INFO_2W first), empty when the printer cannot be opened or read.
std::vector<BYTE> PrinterInfo2Block(LPCWSTR printerName, ACCESS_MASK access) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    // A printer that cannot be opened gives an empty block, which every caller takes as "no such
    // printer or not readable".
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return {};
    DWORD needed = 0;
    // This call has no buffer, so it is expected to fail; its result is ignored and only `needed`
    // is used.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> block(needed);
    // A zero size or a failed read clears the block. A non-empty result therefore always holds a
    // complete PRINTER_INFO_2W, whose strings lie inside the same block and stay valid after the
    // handle is closed.
    if (needed == 0 || !GetPrinterW(printer, 2, block.data(), needed, &needed)) block.clear();
    // The handle is closed on every path once the printer was opened.
    ClosePrinter(printer);
    return block;
}

}  // namespace

CPrinterRestore::CPrinterRestore() = default;

// Destruction closes both streams and drops the saved printer records, through ClearRecords.
CPrinterRestore::~CPrinterRestore() { ClearRecords(); }

bool CPrinterRestore::RestoreInstallOn() {
    // Without services or driver set information, restore installing counts as off. Every writer
    // of the install information then returns 0 and writes nothing.
    CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr;
    return driverSet != nullptr && driverSet->IsRestoreInstall() != 0;
}

// This is null without services; most callers take a null result as "nothing to do".
CInstallInfoIni* CPrinterRestore::Ini() { return services_ ? services_->GetInstallInfoIni() : nullptr; }

DWORD CPrinterRestore::InitRestoreFilePaths() {
    WCHAR folder[MAX_PATH] = {};
    // Any earlier paths are overwritten. An empty folder leaves both paths empty, so
    // HasInstallInfo and the other checks of listPath_ then see no install information.
    System().GetRestoreFolder(1, MAX_PATH, folder);
    listPath_[0] = printerFilePath_[0] = 0;
    if (folder[0] != 0) {
        const std::u16string base = WithBackslashUnlessEmpty(folder);
        lstrcpynW(printerFilePath_, (base + u"RST_PRN.dat").c_str(), MAX_PATH);
        // lstrcpynW cuts each path to MAX_PATH - 1 characters.
        lstrcpynW(listPath_, (base + u"RST_LIST.ini").c_str(), MAX_PATH);
    }
    // The ini file gets no path at all when there is no restore folder.
    if (CInstallInfoIni* ini = Ini()) ini->SetIniPath(listPath_[0] ? listPath_ : nullptr);
    // -1 marks "not computed yet"; OfAnEarlierStart computes it on its first call after this.
    earlierStart_ = -1;
    portCache_.clear();
    driverCache_.clear();
    printerCache_.clear();
    // The port, driver and printer caches are refilled from the spooler on their next check, and
    // their listing errors are forgotten with them.
    std::fill(std::begin(cacheFilled_), std::end(cacheFilled_), false);
    std::fill(std::begin(cacheError_), std::end(cacheError_), DWORD{0});
    return 0;
}

DWORD CPrinterRestore::ClearRecords() {
    CloseStreams();
    records_.clear();
    return 0;
}

std::vector<FileLeft> CPrinterRestore::UnreadableFiles() const {
    std::vector<FileLeft> files;
    std::u16string folder = listPath_;
    // The folder is listPath_ up to and including its last backslash. With no backslash, npos + 1
    // wraps to 0, the folder is empty and no file is reported.
    folder.resize(folder.find_last_of(u'\\') + 1);
    if (folder.empty()) return files;
    for (const char16_t* name : {u"RST_LIST.ini", u"RST_PRN.dat", u"RST_PROP.dat"}) {
        const std::u16string path = folder + name;
        const DWORD error = restoredata::OpenForReadingError(path.c_str());
        // Files that are missing, or whose folder is missing, are not listed. Only files that
        // exist but cannot be opened for reading are listed, each with its error.
        if (error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) files.push_back({path, error});
    }
    return files;
}

// Install information counts as present only when a path is set and the file exists.
bool CPrinterRestore::HasInstallInfo() const { return listPath_[0] != 0 && restoredata::FileExists(listPath_); }

std::u16string CPrinterRestore::InstallStatusText() {
    CInstallInfoIni* ini = Ini();
    // The status text is empty when there is no ini or no file.
    return ini != nullptr && HasInstallInfo() ? ini->GetStatusText() : std::u16string();
}

// Data left with Status 1000 describe a finished job (a run cut off in its
// finish): they are not resumed. Damaged data count, so that the decision is
// taken and the loading refuses them, rather than a new run starting over
// them without a word.
INT CPrinterRestore::IsResumable() {
    CInstallInfoIni* ini = Ini();
    if (ini == nullptr || !HasInstallInfo()) return 0;
    // A failed seal check returns 1 here, so damaged data reach the loading, which returns the
    // seal failure.
    if (IsFailure(ini->CheckSeal())) return 1;
    INT status = 0;
    if (IsFailure(ini->GetStatus(&status))) return 0;
    // Status 0 or 1000 gives 0; any other readable status, for example 10 as written by
    // SaveInstallInfo, gives 1.
    return status != 0 && status != 1000 ? 1 : 0;
}

INT CPrinterRestore::IsFinishedRun() {
    CInstallInfoIni* ini = Ini();
    // Only intact, sealed data whose status is exactly 1000 count as a finished run.
    if (ini == nullptr || !HasInstallInfo() || IsFailure(ini->CheckSeal())) return 0;
    INT status = 0;
    return !IsFailure(ini->GetStatus(&status)) && status == 1000 ? 1 : 0;
}

DWORD CPrinterRestore::CloseStreams() {
    if (in_.IsOpen()) in_.Close();
    if (out_.IsOpen()) out_.Close();
    return 0;
}

DWORD CPrinterRestore::DeleteRestoreData(INT force) {
    CloseStreams();
    // left_ collects the files that could not be removed. It is emptied so that it holds only
    // those of this call.
    left_.clear();
    // Damaged data are kept (a later run without resume discards them). The
    // data of a run that has done its job go, whatever Status the file kept:
    // a restore point that could not be written leaves an earlier one there.
    INT status = 0;
    bool damaged = false;
    if (CInstallInfoIni* ini = Ini(); ini != nullptr && HasInstallInfo()) {
        damaged = IsFailure(ini->CheckSeal());
        // The result of GetStatus is ignored. An unreadable status stays 0, which counts as
        // finished unless the seal check failed.
        ini->GetStatus(&status);
    }
    // Trace: once SetInstallStatus(1000) has been called, jobDone_ makes the data count as
    // finished whatever the file holds. Intact data with status 20 and no jobDone_ are not
    // finished, so the call returns 0 and keeps them unless force is 1.
    const bool finished =
        jobDone_ || (!damaged && (status == 0 || status == 1000 || status == installinfo::kInvalidStatus));
    // With force equal to 1, the data are deleted even when the job is unfinished or the data are
    // damaged.
    if (!finished && force != 1) return 0;
    // The install information first: without it there is nothing to resume,
    // so a run ended while the files go leaves no data to resume that miss a part.
    if (CInstallInfoIni* ini = Ini(); ini != nullptr && listPath_[0] != 0) ini->Remove(&left_);
    else if (listPath_[0] != 0) restoredata::DeleteArchived(listPath_, &left_);
    if (printerFilePath_[0] != 0) restoredata::DeleteArchived(printerFilePath_, &left_);
    // The add-in manager and the property store each delete their own data files and add what they
    // could not remove to left_.
    if (CAddinManager* addins = services_ ? services_->GetAddinManager() : nullptr) addins->DeleteDataFiles(&left_);
    if (CPropertyStore* store = AppPropertyStore()) store->DeletePropertyFile(&left_);
    // Only the colour folder of the maker's restore folder is ever removed.
    const std::u16string color = AppProperty(u"RESTORE_COLOR_FOLDER");
    const std::u16string programFiles = AppProperty(u"ProgramFilesFolder");
    if (!color.empty() && !programFiles.empty()) {
        const std::u16string expected = WithBackslashUnlessEmpty(programFiles) + u"Ordal\\InstRestore\\color";
        // The folder property must equal the expected path under ProgramFilesFolder, without
        // regard to case, with or without one trailing backslash. Any other value leaves the
        // folder in place.
        if (SameTextNoCase(color, expected) || SameTextNoCase(color, expected + u"\\"))
            Util().DeleteFolderRecursive(color.c_str());
    }
    return 0;
}

// ---- Saving the install information ------------------------------------------------

INT CPrinterRestore::MakeSectionName(LPCWSTR printerName, LPCWSTR driverName, LPWSTR out) {
    // The output is emptied first, so a refused call leaves an empty name rather than an old one.
    if (out != nullptr) out[0] = 0;
    if (printerName == nullptr || driverName == nullptr || out == nullptr) return 0;
    // A printer with a name uses that name as its section. An empty printer name gives a driver
    // section: driver "X" gives ",<X>,".
    const std::u16string name =
        printerName[0] != 0 ? std::u16string(printerName) : u",<" + std::u16string(driverName) + u">,";
    // The name is cut to kSectionChars - 1 characters.
    lstrcpynW(out, name.c_str(), installinfo::kSectionChars);
    return 1;
}

INT CPrinterRestore::IsDriverSectionName(LPCWSTR name) {
    if (name == nullptr) return 0;
    const std::u16string text = name;
    // The name must start with ",<" and the first ">," after it must end the text. ",<X>," gives
    // 1; ",<A>,B" gives 0.
    if (text.rfind(u",<", 0) != 0) return 0;
    const size_t close = text.find(u">,", 2);
    return close != std::u16string::npos && close + 2 == text.size() ? 1 : 0;
}

DWORD CPrinterRestore::SavePrinterRecordsOfProc(INT proc, INT* counter) {
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    CInstallInfoIni* ini = Ini();
    if (list == nullptr || ini == nullptr) return 0;
    DWORD first = 0;
    // keep holds the first failure only; the later writes still run.
    auto keep = [&](DWORD status) {
        if (first == 0 && IsFailure(status)) first = status;
    };
    // The walk uses the list's own first/next search state, so the list's current position
    // changes.
    for (PrinterListRecord* r = list->FindFirstPrinterObject(proc); r != nullptr; r = list->FindNextPrinterObject()) {
        WCHAR section[installinfo::kSectionChars] = {};
        // Each field is read no further than its array (wcsnlen with kTextChars). A field that
        // fills its array without a terminator is therefore still read within bounds.
        const std::u16string printer(r->PrinterName, wcsnlen(r->PrinterName, printerlist::kTextChars));
        const std::u16string driver(r->DriverName, wcsnlen(r->DriverName, printerlist::kTextChars));
        MakeSectionName(printer.c_str(), driver.c_str(), section);
        const std::u16string port(r->PortName, wcsnlen(r->PortName, printerlist::kTextChars));
        const std::u16string share(r->ShareName, wcsnlen(r->ShareName, printerlist::kTextChars));
        // The old driver version has its own, smaller bound, kVersionTextChars.
        const std::u16string old(r->OldDrverVer, wcsnlen(r->OldDrverVer, printerlist::kVersionTextChars));
        // The section in one write rather than a write a key: a save of many
        // printers writes the file once a printer, not a dozen times.
        auto number = [](INT value) { return host::FormatW(u"%d", value); };
        keep(ini->SetPrinterSection(section, {{u"Driver", driver},
                                              {u"Port", port},
                                              {u"Share", share},
                                              {u"cVersion", number(r->cVersion)},
                                              {u"Additionals", number(r->Additionals)},
                                              {u"Kind", number(r->Kind)},
                                              {u"Proc", number(r->Proc)},
                                              {u"NetShare", number(r->NetShare)},
                                              {u"OldDrverVer", old},
                                              {u"CompleteDel", number(r->CompleteDel)},
                                              {u"CompleteAdd", number(r->CompleteAdd)},
                                              {u"AuxValue", number(r->AuxValue)}}));
        // The counter counts records, not sections: records of one printer name share one section.
        if (counter != nullptr) ++*counter;
    }
    return first;
}

DWORD CPrinterRestore::SaveInstallInfo() {
    if (!RestoreInstallOn()) return 0;
    CInstallInfoIni* ini = Ini();
    // With restore installing on, a missing ini or list path is an invalid-parameter failure, not
    // a silent 0.
    if (ini == nullptr || listPath_[0] == 0) return Fail(ErrInvalidParameter);
    // One change of the file (made empty as a Unicode file first, when there is none).
    CInstallInfoIni::Batch batch(*ini);
    DWORD first = 0;
    auto keep = [&](DWORD status) {
        if (first == 0 && IsFailure(status)) first = status;
    };
    // Records are saved for procs 2, 3 and 1, in that order. Records of any other Proc value are
    // not written to the file.
    keep(SavePrinterRecordsOfProc(2, nullptr));
    keep(SavePrinterRecordsOfProc(3, nullptr));
    keep(SavePrinterRecordsOfProc(1, nullptr));
    // The file version and the product text are checked by LoadInstallInfo, which refuses data
    // where either differs.
    keep(ini->SetInstallInfoFileVersion(installinfo::kFileVersion));
    keep(ini->SetPdlProductVersion(restoredata::CurrentProductText().c_str()));
    // Records of one printer name share their section: the count is that of
    // the sections the file holds, which the loading compares it with.
    SectionList sections;
    // The sections are counted after the records were written. The count is stored for
    // LoadInstallInfo to compare.
    ini->GetPrinterSections(sections);
    keep(ini->SetPrinterNum(static_cast<INT>(sections.size())));
    // Status 10 makes IsResumable answer 1. On loading, it makes proc 2 and 3 records not yet
    // deleted require their printer to still exist.
    keep(ini->SetInstallStatus(10));
    // Silent mode is 1 exactly when runMode is 1; IsSameRunMode compares with this value.
    keep(ini->SetSilentMode(CurrentAppServices().runMode == 1 ? 1 : 0));
    keep(SaveCompanionState());
    return first;
}

// ---- Progress -------------------------------------------------------------------------

DWORD CPrinterRestore::SetInstallStatus(INT status) {
    // jobDone_ is set before the restore check. DeleteRestoreData therefore treats the job as done
    // even when restore installing is off or the write below fails.
    if (status == 1000) jobDone_ = true;
    if (!RestoreInstallOn() || Ini() == nullptr) return 0;
    // The companion state goes with each step reached: what the run stopped
    // or set up up to there is what its finish, or a resumed run's, starts.
    CInstallInfoIni::Batch batch(*Ini());
    const DWORD result = Ini()->SetInstallStatus(status);
    const DWORD companions = SaveCompanionState();
    // A nonzero result of the status write is returned first; otherwise the companion result is
    // returned.
    return result != 0 ? result : companions;
}

// Only the fields that differ from the file's are written.
DWORD CPrinterRestore::SaveCompanionState() {
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    CInstallInfoIni* ini = Ini();
    if (list == nullptr || ini == nullptr) return 0;
    DWORD first = 0;
    for (const auto& field : listheader::kCompanionFields) {
        // Each field is read from the list's mapped view at the field's offset, with the view size
        // passed along to ReadNumber.
        const INT value = listheader::ReadNumber(list->GetView(), list->GetViewSize(), field.offset);
        INT saved = 0;
        // The result of GetCompanionState is not checked. If the read fails, saved stays 0, so a
        // field whose value is also 0 is not written.
        ini->GetCompanionState(field.key, &saved);
        if (value == saved) continue;
        const DWORD status = ini->SetCompanionState(field.key, value);
        if (first == 0 && IsFailure(status)) first = status;
    }
    return first;
}

// The earlier run's fields that name something to start again are put back,
// unless a record of stops of this start held what they name (the record
// gives it back, or hands it over). Data written before the computer's last
// start name what the restart gave back: they are forgotten, each with its
// line, and the file keeps none of them. Damaged data say nothing.
void CPrinterRestore::RestoreCompanionState() {
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    CInstallInfoIni* ini = Ini();
    // No list, no ini or a failed seal check leaves both the view and the file untouched.
    if (list == nullptr || ini == nullptr || IsFailure(ini->CheckSeal())) return;
    std::vector<std::pair<const listheader::CompanionField*, INT>> named;
    for (const auto& field : listheader::kCompanionFields) {
        INT saved = 0;
        ini->GetCompanionState(field.key, &saved);
        // Only nonzero saved values name something to start again.
        if (saved != 0) named.emplace_back(&field, saved);
    }
    if (named.empty()) return;
    if (OfAnEarlierStart()) {
        CInstallInfoIni::Batch batch(*ini);
        for (const auto& [field, saved] : named) {
            // Each field gets its own log line and is then cleared to 0 in the file, inside one
            // batch.
            Util().Log(u"%s", stoppedservices::SpentLine(field->name, u"", listPath_));
            ini->SetCompanionState(field->key, 0);
        }
        return;
    }
    std::u16string given;
    for (size_t i = 0; i < named.size(); ++i) {
        const listheader::CompanionField* field = named[i].first;
        // A field whose name matches an entry of heldByRecord_, without regard to case, is
        // skipped. The record of stops deals with it instead.
        if (std::any_of(heldByRecord_.begin(), heldByRecord_.end(),
                        [field](const std::u16string& held) { return SameTextNoCase(held, field->name); }))
            continue;
        // The saved value is put back into the list's view at the field's offset.
        listheader::WriteNumber(list->GetView(), list->GetViewSize(), field->offset, named[i].second);
        // With two fields A and B the text reads "the … A and the … B". Three fields get ", "
        // before the second and " and " before the third.
        if (!given.empty()) given += i + 1 == named.size() ? u" and " : u", ";
        given += host::FormatW(u"the %s %s", field->kind, field->name);
    }
    if (!given.empty())
        Util().Log(u"The restore data of the earlier run say that it stopped %s: this run starts it again as it ends.",
                   given);
}

// The list of held names is replaced as a whole. It takes effect on loading only when it is set
// before LoadInstallInfo, because RestoreCompanionState reads it there.
void CPrinterRestore::SetHeldByRecord(std::vector<std::u16string> services) { heldByRecord_ = std::move(services); }

bool CPrinterRestore::OfAnEarlierStart() {
    // The answer is computed once and kept: 1 when a list path exists and the file was written
    // before the computer's last start. InitRestoreFilePaths resets it.
    if (earlierStart_ < 0) earlierStart_ = listPath_[0] != 0 && computerstart::WrittenBefore(listPath_) ? 1 : 0;
    return earlierStart_ == 1;
}

DWORD CPrinterRestore::GetInstallStatus(INT* value) {
    // With restore off or without a pointer, this returns 0 and leaves *value unchanged.
    if (!RestoreInstallOn() || Ini() == nullptr || value == nullptr) return 0;
    return Ini()->GetStatus(value);
}

DWORD CPrinterRestore::MarkPrinterDeleted(LPCWSTR printerName, LPCWSTR driverName, INT flag) {
    if (!RestoreInstallOn() || Ini() == nullptr) return 0;
    WCHAR section[installinfo::kSectionChars] = {};
    // The section name is built the same way as when saving, so the mark lands in the record's own
    // section.
    if (!MakeSectionName(printerName, driverName, section)) return Fail(ErrInvalidParameter);
    // Any nonzero flag is stored as 1.
    return Ini()->SetPrinterCompleteDel(section, flag ? 1 : 0);
}

DWORD CPrinterRestore::MarkPrinterAdded(LPCWSTR printerName, LPCWSTR driverName, INT flag) {
    if (!RestoreInstallOn() || Ini() == nullptr) return 0;
    WCHAR section[installinfo::kSectionChars] = {};
    if (!MakeSectionName(printerName, driverName, section)) return Fail(ErrInvalidParameter);
    return Ini()->SetPrinterCompleteAdd(section, flag ? 1 : 0);
}

DWORD CPrinterRestore::SetDeletedDriver(LPCWSTR driverName, INT value) {
    if (!RestoreInstallOn() || Ini() == nullptr) return 0;
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    return Ini()->SetDeletedDriver(driverName, value);
}

DWORD CPrinterRestore::GetDeletedDriver(LPCWSTR driverName, INT* value) {
    if (!RestoreInstallOn() || Ini() == nullptr) return 0;
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    return Ini()->GetDeletedDriver(driverName, value);
}

DWORD CPrinterRestore::AddAddedDriverFlags(LPCWSTR driverName, INT flags) {
    if (!RestoreInstallOn() || Ini() == nullptr) return 0;
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    INT value = 0;
    // A failed read leaves value 0. Flags only accumulate: a stored 1 with flags 2 becomes 3.
    Ini()->GetAddedDriver(driverName, &value);
    return Ini()->SetAddedDriver(driverName, value | flags);
}

namespace {

DWORD LinesToMap(const std::vector<std::u16string>& lines, CPrinterRestore::DriverMap& map) {
    map.clear();
    for (const auto& line : lines) {
        const size_t equals = line.find(u'=');
        // Lines without '=' are skipped.
        if (equals == std::u16string::npos) continue;
        // The key is the text before the first '='; the value is parsed in base 10, and text that
        // is not a number gives 0. For a repeated key, the last line wins.
        map[line.substr(0, equals)] = static_cast<INT>(wcstol(line.c_str() + equals + 1, nullptr, 10));
    }
    return 0;
}

}  // namespace

DWORD CPrinterRestore::GetDeletedDriverMap(DriverMap& map) {
    std::vector<std::u16string> lines;
    // Without an ini, the map is cleared and left empty.
    if (CInstallInfoIni* ini = Ini()) ini->GetDeletedDriverLines(lines);
    return LinesToMap(lines, map);
}

DWORD CPrinterRestore::GetAddedDriverMap(DriverMap& map) {
    std::vector<std::u16string> lines;
    if (CInstallInfoIni* ini = Ini()) ini->GetAddedDriverLines(lines);
    return LinesToMap(lines, map);
}

INT CPrinterRestore::IsSameRunMode() {
    CInstallInfoIni* ini = Ini();
    if (ini == nullptr) return 0;
    // The run mode of damaged data cannot be read; loading them refuses them.
    if (IsFailure(ini->CheckSeal())) return 1;
    INT silent = 0;
    // An unreadable mode leaves silent at 0, which matches any run whose runMode is not 1.
    ini->GetSilentMode(&silent);
    return silent == (CurrentAppServices().runMode == 1 ? 1 : 0) ? 1 : 0;
}

// ---- Loading on resume ------------------------------------------------------------------

DWORD CPrinterRestore::LoadInstallInfo() {
    CInstallInfoIni* ini = Ini();
    if (ini == nullptr) return Fail(ErrNotAvailable);
    // A failed seal check is returned unchanged, before anything else is read.
    if (DWORD status = ini->CheckSeal()) return status;
    INT version = 0;
    ini->GetInstallInfoFileVersion(&version);
    if (version != installinfo::kFileVersion) return Fail(ErrFileFormat);
    WCHAR saved[restorefile::kProductUnits + 1] = {};
    ini->GetPdlProductVersion(restorefile::kProductUnits + 1, saved);
    const std::u16string current = restoredata::CurrentProductText();
    // Any nonzero status from the product comparison is returned as the load's result.
    if (DWORD status = Util().CompareProductText(saved, current.c_str())) return status;
    INT count = 0, status = 0;
    // The result of this read is not checked; an unread count stays 0.
    ini->GetPrinterNum(&count);
    if (DWORD result = ini->GetStatus(&status)) return result;
    // The companion state is put back before the records, even when the section count check that
    // follows fails.
    RestoreCompanionState();
    SectionList sections;
    ini->GetPrinterSections(sections);
    // A section count that differs from the stored count refuses the data as a format failure.
    if (static_cast<INT>(sections.size()) != count) return Fail(ErrFileFormat);
    return RestorePrinterRecords(sections);
}

DWORD CPrinterRestore::RestorePrinterRecords(const SectionList& sections) {
    CInstallInfoIni* ini = Ini();
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    if (ini == nullptr || list == nullptr) return Fail(ErrNotAvailable);
    // The records of a resumed run are those the file holds: a list an
    // integrating installer kept open may still hold those of the run cut
    // off (its header and restart state stay).
    list->ClearList(0);
    list->ClearList(1);
    // This status is returned when at least one record was left out of the list.
    const DWORD skipped = StatusFailure(ErrListEmpty);
    bool anySkipped = false;
    // unfinished_ is rebuilt by each load; RemoveUnfinishedPrinters uses it afterwards.
    unfinished_.clear();
    // added counts the kind-0 records added so far. It is the index passed to CheckNamesFree.
    INT added = 0;
    for (const auto& name : sections) {
        LPCWSTR section = name.c_str();
        WCHAR driver[installinfo::kSectionChars] = {}, port[installinfo::kSectionChars] = {},
              share[installinfo::kSectionChars] = {}, old[32] = {};
        INT cVersion = 0, additionals = 0, kind = 0, proc = 0, netShare = 0, completeDel = 0, completeAdd = 0,
            aux = 0, status = 0;
        ini->GetPrinterDriver(section, driver);
        ini->GetPrinterPort(section, port);
        ini->GetPrinterShare(section, share);
        ini->GetPrinterCVersion(section, &cVersion);
        ini->GetPrinterAdditionals(section, &additionals);
        ini->GetPrinterKind(section, &kind);
        ini->GetPrinterProc(section, &proc);
        ini->GetPrinterNetShare(section, &netShare);
        ini->GetPrinterOldDriverVer(section, old);
        ini->GetPrinterCompleteDel(section, &completeDel);
        ini->GetPrinterCompleteAdd(section, &completeAdd);
        ini->GetPrinterAuxValue(section, &aux);
        // The file-wide status is read again for each section.
        ini->GetStatus(&status);
        // A driver section skips every check that concerns a printer: saved printer, own printer,
        // names, port and printer existence.
        const bool driverSection = IsDriverSectionName(section) != 0;

        DWORD result = 0;
        if (!driverSection) {
            // A proc 3 record needs a saved printer record. Without one the result is ErrDataSize,
            // not ErrListEmpty, so the load stops at the check of any other failure below.
            if (proc == 3 && FindSavedPrinter(section) != 0) result = Fail(ErrDataSize);
            if (result == 0 && status > 29) {
                // The printers are made from Status 30 on: one of this name
                // may be the earlier run's own.
                const OwnPrinter own = FindOwnPrinter(section, driver, port, proc, kind);
                // Names held by the earlier run's own printer and share are left out, so they do
                // not count as taken.
                result = CheckNamesFree(added, section, share, own.names);
                if (result == 0 && !own.found && completeAdd == 1) {
                    // Made once, gone since: it is made again.
                    ini->SetPrinterCompleteAdd(section, 0);
                    ini->GetPrinterCompleteAdd(section, &completeAdd);
                } else if (result == 0 && own.found && own.made && completeAdd != 1) {
                    unfinished_.emplace_back(section);
                }
            }
            // Ports beginning with two backslashes pass without a lookup; see CheckPortExists.
            if (result == 0) result = CheckPortExists(port);
        }
        INT addedFlags = 0;
        ini->GetAddedDriver(driver, &addedFlags);
        // A driver flagged as added whose record was not completed must still exist. If it is
        // gone, its entry is deleted and the record is kept.
        if (result == 0 && addedFlags != 0 && completeAdd != 1) {
            result = CheckDriverExists(driver);
            if (ErrorNumber(result) == ErrListEmpty) {
                ini->DeleteAddedDriver(driver);
                result = 0;
            }
        }
        if (result == 0 && !driverSection && status == 10 && completeDel == 0 && (proc == 2 || proc == 3))
            result = CheckPrinterExists(section);
        if (result == 0 && status == 20) {
            INT deleted = 0;
            ini->GetDeletedDriver(driver, &deleted);
            // At status 20, a driver not marked deleted must still exist, except for proc 1
            // records.
            if (deleted == 0 && proc != 1) result = CheckDriverExists(driver);
            else ini->SetDeletedDriver(driver, deleted);
        }
        // A record refused for any of the "not there" reasons is logged with notRestoredWhy_ and
        // left out, and the loop goes on with the next section.
        if (ErrorNumber(result) == ErrListEmpty && IsFailure(result)) {
            // Each printer left out is named with why, before the run's line
            // that some were.
            if (driverSection)
                Util().Log(u"*** ERROR : The driver %s of the earlier installation is not restored: %s.", driver,
                           notRestoredWhy_);
            else
                Util().Log(u"*** ERROR : The printer %s of the earlier installation is not restored: %s.", section,
                           notRestoredWhy_);
            anySkipped = true;
            g_LastInstallError = ErrListEmpty;
            continue;
        }
        // Any other failure stops the load. If records were skipped before it, the skipped status
        // is returned in its place.
        if (result != 0) return anySkipped ? skipped : result;

        // A driver record is added with an empty printer name, port and share.
        if (driverSection) port[0] = share[0] = 0;
        const INT ok = list->AddPrinterObject(kind, driver, driverSection ? u"" : section, port, cVersion, share,
                                              nullptr, additionals, netShare, old, completeDel, completeAdd, aux);
        // A list that could not grow has said why.
        if (!ok) return Fail(list->GetOpenFault().empty() ? ErrFileFormat : ErrDataSize);
        if (kind == 0) ++added;
        // AddPrinterObject takes no proc, so the record's proc is passed to the list right after
        // each add.
        list->SetCurrentProc(proc);
    }
    if (anySkipped) {
        g_LastInstallError = ErrListEmpty;
        return skipped;
    }
    return 0;
}

// ---- Checks of the restoring ---------------------------------------------------------------

DWORD CPrinterRestore::FindSavedPrinter(LPCWSTR printerName) {
    // The name must be a key of the saved records; a missing name fails with ErrDataSize.
    if (printerName != nullptr && records_.count(printerName) != 0) return 0;
    return Fail(ErrDataSize);
}

DWORD CPrinterRestore::CheckPrinterNamesFree(INT index, LPCWSTR printerName, LPCWSTR shareName) {
    // No names are left out, so every name in use that matches counts as taken.
    return CheckNamesFree(index, printerName, shareName, {});
}

DWORD CPrinterRestore::CheckNamesFree(INT index, LPCWSTR printerName, LPCWSTR shareName,
                                      std::vector<std::u16string> leaveOut) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    std::vector<std::u16string> names;
    // The names in use are gathered by the services for this index. Without services the list is
    // empty and every name counts as free.
    if (services_ != nullptr) services_->CollectNamesInUse(index, names);
    for (const auto& name : names) {
        const auto own = std::find_if(leaveOut.begin(), leaveOut.end(),
                                      [&](const std::u16string& text) { return SameTextNoCase(text, name); });
        if (own != leaveOut.end()) {
            // Each left-out entry excuses one occurrence only. With leaveOut {"P"} and names
            // {"P","P"}, the second "P" still refuses the printer "P".
            leaveOut.erase(own);
            continue;
        }
        const bool printer = SameTextNoCase(name, printerName);
        // An empty or null share name is never compared.
        if (printer || (shareName != nullptr && shareName[0] != 0 && SameTextNoCase(name, shareName))) {
            // The reason is kept for the log line that RestorePrinterRecords writes for a left-out
            // record.
            notRestoredWhy_ =
                printer ? u"its name is taken by a printer, connection or share that the earlier run did not make"
                        : host::FormatW(u"its share name %s is taken by a printer, connection or share that the "
                                        u"earlier run did not make",
                                        shareName);
            return Fail(ErrListEmpty);
        }
    }
    return 0;
}

// A printer of a record the run makes (a new one, or one it replaces and
// makes again) whose driver and port are the record's counts as made by the
// earlier run, as does the printer a replaced record keeps (its driver
// updated only); any other printer of that name is someone else's.
CPrinterRestore::OwnPrinter CPrinterRestore::FindOwnPrinter(LPCWSTR printerName, LPCWSTR driverName,
                                                             LPCWSTR portName, INT proc, INT kind) {
    OwnPrinter own;
    // Procs other than 1 and 3 never have an own printer: found stays false and names stays empty.
    if (proc != 1 && proc != 3) return own;
    // made is true for proc 1, and for proc 3 unless the kind is kKindDriverOnly.
    own.made = proc == 1 || kind != kKindDriverOnly;
    // A printer the run replaces gets the driver InsDrv.ini names for its old one.
    WCHAR expected[installinfo::kSectionChars] = {};
    // Only for a proc 3 printer the run makes again does the expected driver come from the old
    // model.
    if (CDriverSetInfo* driverSet = proc == 3 && own.made && services_ ? services_->GetDriverSetInfo() : nullptr)
        driverSet->GetOldModel(expected, driverName);
    // When no old model was found, or none was asked for, the record's own driver is expected.
    if (expected[0] == 0) lstrcpynW(expected, driverName, installinfo::kSectionChars);

    const std::vector<BYTE> block = PrinterInfo2Block(printerName, PRINTER_ACCESS_USE);
    if (block.empty()) return own;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    auto text = [](LPCWSTR field) { return std::u16string(field != nullptr ? field : u""); };
    // The driver must match exactly, case included; the port is compared without regard to case.
    if (text(info->pDriverName) != expected || !SameTextNoCase(text(info->pPortName), portName)) return own;
    own.found = true;
    own.names.push_back(printerName);
    // The share name counts only when the printer is shared and the name is not empty.
    if ((info->Attributes & PRINTER_ATTRIBUTE_SHARED) != 0 && !text(info->pShareName).empty())
        own.names.push_back(text(info->pShareName));
    return own;
}

void CPrinterRestore::RemoveUnfinishedPrinters() {
    for (const std::u16string& name : unfinished_) {
        HANDLE printer = nullptr;
        // Full access is asked for, as DeletePrinter needs it.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        DWORD error = 0;
        if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &defaults)) {
            error = GetLastError();
        } else {
            if (!DeletePrinter(printer)) error = GetLastError();
            ClosePrinter(printer);
        }
        if (error == 0)
            Util().Log(u"The printer %s, whose installation the earlier run began, is removed to be installed again.",
                       name.c_str());
        else
            Util().Log(u"The printer %s, whose installation the earlier run began, could not be removed: %s",
                       name.c_str(), SystemErrorText(error).c_str());
    }
    // The queue is emptied, so a second call does nothing.
    unfinished_.clear();
}

// which selects the cache: 0 ports, 1 drivers, anything else printers.
void CPrinterRestore::FillCache(int which) {
    if (cacheFilled_[which]) return;
    // The cache is marked filled before listing. A failed listing is not retried until
    // InitRestoreFilePaths; cacheError_ keeps its error.
    cacheFilled_[which] = true;
    DWORD returned = 0;
    bool ok = false;
    if (which == 0) {
        auto block = EnumerateLevel2([](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPortsW(nullptr, 2, b, cb, n, r); },
                                     returned, ok);
        const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(block.data());
        // Entries without a name are skipped.
        for (DWORD i = 0; i < returned; ++i)
            if (ports[i].pPortName) portCache_.emplace_back(ports[i].pPortName);
    } else if (which == 1) {
        auto block = EnumerateLevel2(
            [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPrinterDriversW(nullptr, nullptr, 2, b, cb, n, r); },
            returned, ok);
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_2W*>(block.data());
        for (DWORD i = 0; i < returned; ++i)
            if (drivers[i].pName) driverCache_.emplace_back(drivers[i].pName);
    } else {
        auto block = EnumerateLevel2(
            [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
                return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, cb, n, r);
            },
            returned, ok);
        const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
        for (DWORD i = 0; i < returned; ++i)
            if (printers[i].pPrinterName) printerCache_.emplace_back(printers[i].pPrinterName);
    }
    // Only a failed listing stores an error; on success the entry keeps its earlier value.
    if (!ok) cacheError_[which] = GetLastError();
}

namespace {

// Why a name is not among those the spooler listed: it is not there, or the
// spooler did not answer.
std::u16string NotListed(DWORD listingError, LPCWSTR what, const std::u16string& missing) {
    // When the listing worked, the given reason is returned. Otherwise the reason becomes the
    // listing's own failure.
    if (listingError == 0) return missing;
    return host::FormatW(u"the %s of this computer cannot be listed: %s", what, SystemErrorText(listingError));
}

}  // namespace

DWORD CPrinterRestore::CheckPortExists(LPCWSTR portName) {
    if (portName == nullptr) return Fail(ErrInvalidParameter);
    // A port name beginning with two backslashes passes without being looked up.
    if (portName[0] == u'\\' && portName[1] == u'\\') return 0;
    FillCache(0);
    // Ports are compared without regard to case.
    for (const auto& port : portCache_)
        if (SameTextNoCase(port, portName)) return 0;
    notRestoredWhy_ = NotListed(cacheError_[0], u"ports",
                                host::FormatW(u"its port %s is not on this computer any more: it was deleted after "
                                              u"the earlier run began",
                                              portName));
    return Fail(ErrListEmpty);
}

DWORD CPrinterRestore::CheckDriverExists(LPCWSTR driverName) {
    if (driverName == nullptr) return Fail(ErrInvalidParameter);
    FillCache(1);
    // Driver names must match exactly, case included.
    if (std::find(driverCache_.begin(), driverCache_.end(), driverName) != driverCache_.end()) return 0;
    notRestoredWhy_ =
        NotListed(cacheError_[1], u"printer drivers", host::FormatW(u"its driver %s is not installed any more", driverName));
    return Fail(ErrListEmpty);
}

DWORD CPrinterRestore::CheckPrinterExists(LPCWSTR printerName) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    FillCache(2);
    // Printer names must match exactly, case included.
    if (std::find(printerCache_.begin(), printerCache_.end(), printerName) != printerCache_.end()) return 0;
    notRestoredWhy_ = NotListed(cacheError_[2], u"printers", u"it is not on this computer any more");
    return Fail(ErrListEmpty);
}

INT CPrinterRestore::GetDriverEnvironmentState(LPCWSTR driverName, DWORD mask) {
    if (driverName == nullptr || services_ == nullptr) return 0;
    DWORD installed = 0, running = 0;
    services_->GetDriverEnvironments(driverName, &installed, &running);
    // The result is 64 when no installed bit lies in mask or running. Installed 1 with mask 2 and
    // running 0 gives 64; running 1 gives 0.
    return (installed & (mask | running)) == 0 ? 64 : 0;
}

// ---- Printers on the system ------------------------------------------------------------------

INT CPrinterRestore::EnumInstalledPrinters(PrinterDriverMap& map) {
    // The map is emptied first, so a failed listing returns 0 with an empty map.
    map.clear();
    DWORD returned = 0;
    bool ok = false;
    auto block = EnumerateLevel2(
        [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, cb, n, r);
        },
        returned, ok);
    if (!ok) return 0;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (printers[i].pPrinterName == nullptr) continue;
        // Each printer name maps to its driver; a null driver is stored as "".
        map[printers[i].pPrinterName] = printers[i].pDriverName ? printers[i].pDriverName : u"";
    }
    return 1;
}

INT CPrinterRestore::GetPrinterPortName(LPCWSTR printerName, LPWSTR out) {
    if (printerName == nullptr || out == nullptr) return 0;
    // A printer that cannot be read returns 0 and leaves out unchanged.
    const std::vector<BYTE> block = PrinterInfo2Block(printerName, PRINTER_ACCESS_USE | READ_CONTROL);
    if (block.empty()) return 0;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    if (info->pDriverName && info->pDriverName[0] && info->pPortName && info->pPortName[0]) {
        lstrcpynW(out, info->pPortName, MAX_PATH);
        return 1;
    }
    // Without both a driver and a port, the printer name is copied to out and 0 returned. out must
    // hold MAX_PATH characters.
    lstrcpynW(out, printerName, MAX_PATH);
    return 0;
}

// ---- Saved printers ----------------------------------------------------------------------------

const PrinterRestoreRecord* CPrinterRestore::LookupSavedPrinter(LPCWSTR printerName) {
    if (printerName == nullptr) return nullptr;
    auto it = records_.find(printerName);
    // The pointer belongs to records_ and stays valid until the records are cleared.
    return it == records_.end() ? nullptr : it->second.get();
}

INT CPrinterRestore::CompareSavedDriverVersion(LPCWSTR printerName, LPCWSTR modelName) {
    if (printerName == nullptr) return -99;
    WCHAR version[64] = {};
    // Without driver set information, the model version stays empty.
    if (CDriverSetInfo* driverSet = services_ ? services_->GetDriverSetInfo() : nullptr)
        driverSet->GetModelDriverVersion(modelName, version, -1);
    const PrinterRestoreRecord* record = LookupSavedPrinter(printerName);
    if (record == nullptr || record->DevMode() == nullptr) return -1;
    // The high byte is taken as the major part and the low byte as the minor: 0x0203 gives
    // "02.03".
    const WORD saved = record->DevMode()->dmDriverVersion;
    // A missing record, a missing DevMode or a zero version all give -1.
    if (saved == 0) return -1;
    const std::u16string text = host::FormatW(u"%02d.%02d", static_cast<INT>(saved >> 8), static_cast<INT>(saved & 0xFF));
    return Util().CompareVersionText(version, text.c_str());
}

INT CPrinterRestore::CheckUpdateDiffVersionPrinterInfo(LPCWSTR printerName, LPCWSTR modelName, INT* outFlag) {
    const INT c = CompareSavedDriverVersion(printerName, modelName);
    INT result = 0, flag = 1;
    // A comparison of 1 gives result 1 only on systems meeting the version and service pack test,
    // and there only unless UPDATEDIFFVERPRNINFO is "OFF"; flag becomes 0. Older systems give
    // result 0 and flag 1.
    if (c == 1) {
        CSystemInfo& system = System();
        const INT nt = system.IsWinNT() ? system.GetVersionNt() : 0;
        const DWORD sp = system.GetServicePackMajor();
        const bool current = nt >= 600 || (nt == 502 && sp >= 1) || (nt == 501 && sp >= 2);
        if (current) {
            result = SameTextNoCase(AppProperty(u"UPDATEDIFFVERPRNINFO"), u"OFF") ? 0 : 1;
            flag = 0;
        }
    } else {
        // Any other comparison gives result 1 only for 0, with flag 1.
        result = c == 0 ? 1 : 0;
    }
    if (outFlag != nullptr) *outFlag = flag;
    return result;
}

DWORD CPrinterRestore::RestoreSavedPrinter(LPCWSTR printerName, INT skipSettings, LPCWSTR portName, DWORD value) {
    if (printerName == nullptr) return Fail(ErrInvalidParameter);
    auto it = records_.find(printerName);
    // A name without a saved record fails as an invalid printer name.
    if (it == records_.end()) return Fail(ErrInvalidPrinterName);
    PrinterRestoreRecord& r = *it->second;
    if (services_ == nullptr) return Fail(ErrNotAvailable);

    PrinterSaveInfo info{};
    // Empty saved texts are passed as null fields.
    auto text = [](WCHAR* field) { return field[0] != 0 ? field : nullptr; };
    // A printer made again keeps the driver it was made with (the model that
    // replaces an old one among them); the saved description gives the rest.
    std::u16string driver = r.driverName;
    const std::vector<BYTE> current = PrinterInfo2Block(printerName, PRINTER_ACCESS_USE);
    const auto* made = current.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(current.data());
    // When the printer exists now with a driver, that driver replaces the saved one.
    if (made != nullptr && made->pDriverName != nullptr && made->pDriverName[0] != 0) driver = made->pDriverName;
    info.info.pServerName = text(r.serverName);
    info.info.pPrinterName = r.printerName;
    info.info.pShareName = text(r.shareName);
    // A non-empty port given by the caller replaces the saved port.
    info.info.pPortName = portName != nullptr && portName[0] != 0 ? const_cast<LPWSTR>(portName) : r.portName;
    // The pointer refers to the local string, which lives until this method returns.
    info.info.pDriverName = driver.data();
    info.info.pComment = text(r.comment);
    info.info.pLocation = text(r.location);
    info.info.pDevMode = r.devMode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(r.devMode.data());
    info.info.pSepFile = text(r.sepFile);
    info.info.pPrintProcessor = text(r.printProcessor);
    info.info.pDatatype = text(r.dataType);
    info.info.pParameters = text(r.parameters);
    info.info.pSecurityDescriptor = nullptr;
    // A printer that was the default printer when it was saved becomes it again.
    info.info.Attributes = r.attributes | (r.defaultFlag ? PRINTER_ATTRIBUTE_DEFAULT : 0);
    info.info.Priority = r.priority;
    info.info.DefaultPriority = r.defaultPriority;
    info.info.StartTime = r.startTime;
    info.info.UntilTime = r.untilTime;
    info.info.Status = r.status;
    info.info.cJobs = r.jobs;
    info.info.AveragePPM = r.averagePpm;

    std::vector<PrinterSaveDataEntry> entries(r.data.size());
    bool customCode = false, customComment = false;
    for (size_t i = 0; i < r.data.size(); ++i) {
        PrinterDataEntry& e = r.data[i];
        // The entries point into the saved record's buffers and are only valid while the record
        // exists.
        entries[i] = {e.keyName[0] ? e.keyName : nullptr, e.valueName, e.data.empty() ? nullptr : e.data.data(), e.type,
                      static_cast<DWORD>(e.data.size())};
        // The value names are matched without regard to case.
        customCode = customCode || _wcsicmp(e.valueName, u"CustomCode") == 0;
        customComment = customComment || _wcsicmp(e.valueName, u"CustomComment") == 0;
    }
    if (CDriverConfig* config = services_->GetDriverConfig()) {
        // When the saved data hold no CustomCode value, the driver configuration's CustomCode for
        // this printer name is deleted; CustomComment is handled the same way.
        if (!customCode) config->DeletePrinterCustomCode(printerName);
        if (!customComment) config->DeletePrinterCustomComment(printerName);
    }
    info.dataCount = static_cast<DWORD>(entries.size());
    info.data = entries.empty() ? nullptr : entries.data();

    PrinterSaveWin9xBlock win9x{};
    // The Win9x block is copied and passed only on Win9x systems that have a saved one.
    if (System().IsWin9x() && r.win9x) {
        win9x = *r.win9x;
        info.win9x = &win9x;
    }
    PrinterSaveNtBlock nt{};
    // The NT block is passed only on NT systems with saved NT data. The caller's value goes with
    // it as applyValue.
    if (System().IsWinNT() && r.nt) {
        nt.data = r.nt->data.empty() ? nullptr : r.nt->data.data();
        nt.dataSize = static_cast<DWORD>(r.nt->data.size());
        nt.value = r.nt->value;
        nt.devMode = r.nt->devMode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(r.nt->devMode.data());
        nt.applyValue = value;
        info.nt = &nt;
    }
    std::vector<LPWSTR> names;
    // The names point into the record's strings.
    for (auto& name : r.names) names.push_back(name.data());
    info.nameCount = static_cast<DWORD>(names.size());
    info.names = names.empty() ? nullptr : names.data();

    // This must be set before the printer is added: a nonzero skipSettings makes the services
    // apply no saved settings.
    services_->SetApplySavedSettings(skipSettings ? 0 : 1);
    return services_->AddPrinterFromSaveInfo(printerName, &info);
}
