// RST_PRN.dat: the printers the run removes and creates again, saved in full.
// The file is read whole and checked before anything of it is used, and
// replaced whole when a printer is added to it.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/property_file_format.h"
#include "core/status.h"
#include "core/win.h"
#include "records/driver_config.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "records/restore_support.h"

using namespace restorefile;
using restoredata::System;

namespace {

// A text in a field of `units` characters: at most units - 1 of them, zero-padded.
void PutText(CRestoreStream& s, LPCWSTR text, size_t units) {
    // The field starts as all zeros, so the text is copied in and the rest stays as padding. With
    // units 260 and a 5-character text, 5 units are copied and 255 zeros remain. A longer text is
    // cut to units - 1, which leaves the last unit zero.
    std::vector<WCHAR> field(units, 0);
    if (text != nullptr) {
        const size_t n = std::min(wcslen(text), units - 1);
        std::copy(text, text + n, field.begin());
    }
    // The whole field is written whatever the text's length, so each text field takes exactly
    // units * 2 bytes in the file. The readers' fixed-size bounds depend on this.
    s.Put(field.data(), units * sizeof(WCHAR));
}

// A field read into a buffer of the same size, always ending in a zero.
void GetText(CRestoreStream& s, WCHAR* out, size_t units) {
    // A short read leaves the buffer all zeros rather than partly filled. The final zero is set
    // even after a full read, because a field in the file may lack one.
    if (!s.Get(out, units * sizeof(WCHAR))) std::fill(out, out + units, u'\0');
    out[units - 1] = 0;
}

// The bytes a DEVMODE takes: its fixed part and the driver's extra.
DWORD DevModeLength(const DEVMODEW* devMode) {
    // dmSize counts the fixed part as the writer's structure had it, and dmDriverExtra counts the
    // private bytes that follow it in memory. Both are read from the structure itself, so a stored
    // DEVMODE can be larger than DEVMODEW.
    return static_cast<DWORD>(devMode->dmSize) + devMode->dmDriverExtra;
}

// The fewest bytes a printer takes in the file (without the optional blocks).
constexpr size_t kFewestPrinterBytes = 4 + 520 + 1040 * 4 + 2080 * 2 + 4 + 520 * 4 + 9 * 4 + 4 + 4 + 4;
// One printer-data entry without its value bytes: two 260-unit names (520 bytes each), then type
// and size, 1,048 bytes in all. ReadPrinterDataEntries divides the bytes left by this to bound a
// stored count.
constexpr size_t kDataEntryFixedBytes = 520 + 520 + 4 + 4;
// One entry of the name list: a 260-unit field.
constexpr size_t kNameBytes = 520;

}  // namespace

// ---- Stream primitives --------------------------------------------------------------

DWORD CPrinterRestore::WriteU32(CRestoreStream& s, DWORD value) {
    // The value is written little-endian whatever the host order, so 0x12345678 becomes 78 56 34
    // 12. Put's result is not checked: a closed stream is the only failure reported.
    if (!s.IsOpen()) return Fail(ErrIniWrite);
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    s.Put(bytes, 4);
    return 0;
}

DWORD CPrinterRestore::ReadU32(CRestoreStream& s, DWORD* value) {
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    BYTE bytes[4] = {};
    // The bytes start zeroed and Get's result is ignored. Callers find a stream that ran short by
    // testing s.AtEnd() afterwards, not through this return value.
    s.Get(bytes, 4);
    // A null target lets a caller skip four bytes.
    if (value != nullptr)
        *value = bytes[0] | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
                 (static_cast<DWORD>(bytes[3]) << 24);
    return 0;
}

DWORD CPrinterRestore::WriteU16(CRestoreStream& s, WORD value) {
    if (!s.IsOpen()) return Fail(ErrIniWrite);
    const BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    s.Put(bytes, 2);
    return 0;
}

DWORD CPrinterRestore::ReadU16(CRestoreStream& s, WORD* value) {
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    BYTE bytes[2] = {};
    s.Get(bytes, 2);
    // bytes[1] is promoted to int before the shift, and the sum is narrowed back to a WORD.
    if (value != nullptr) *value = static_cast<WORD>(bytes[0] | (bytes[1] << 8));
    return 0;
}

DWORD CPrinterRestore::WriteBytes(CRestoreStream& s, DWORD count, const void* buffer) {
    if (!s.IsOpen()) return Fail(ErrIniWrite);
    // A zero count returns before the null test, so an empty block with a null pointer writes
    // nothing and succeeds.
    if (count == 0) return 0;
    if (buffer == nullptr) return Fail(ErrInvalidParameter);
    s.Put(buffer, count);
    return 0;
}

DWORD CPrinterRestore::ReadBytes(CRestoreStream& s, DWORD count, void* buffer) {
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    if (count == 0) return 0;
    if (buffer == nullptr) return Fail(ErrInvalidParameter);
    // A short read zeroes the whole buffer rather than leaving it partly filled.
    if (!s.Get(buffer, count)) std::memset(buffer, 0, count);
    return 0;
}

DWORD CPrinterRestore::WriteDevMode(CRestoreStream& s, const DEVMODEW* devMode) {
    if (!s.IsOpen()) return Fail(ErrIniWrite);
    if (devMode == nullptr) return Fail(ErrInvalidParameter);
    // dmSize + dmDriverExtra bytes are copied straight from the caller's pointer, so the driver's
    // extra bytes must follow the fixed part in the same allocation.
    s.Put(devMode, DevModeLength(devMode));
    return 0;
}

DWORD CPrinterRestore::ReadDevMode(CRestoreStream& s, BYTE* buffer, DWORD* length) {
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    if (length == nullptr) return Fail(ErrInvalidParameter);
    // With a null buffer this only measures. It reads the fixed part, then seeks back to where it
    // started, so the following call with a buffer reads the DEVMODE from its beginning.
    if (buffer == nullptr) {
        const size_t start = s.Tell();
        DEVMODEW fixed{};
        static_assert(sizeof(DEVMODEW) == kDevModeFixedSize);
        const bool got = s.Get(&fixed, kDevModeFixedSize);
        s.Seek(start);
        if (!got) return Fail(ErrFileFormat);
        *length = DevModeLength(&fixed);
        return 0;
    }
    // The filled buffer must at least hold the fixed DEVMODEW that the length was taken from.
    if (*length < kDevModeFixedSize) return Fail(ErrInvalidParameter);
    if (!s.Get(buffer, *length)) return Fail(ErrFileFormat);
    return 0;
}

// ---- Part writers -------------------------------------------------------------------

DWORD CPrinterRestore::WritePrinterInfo2(CRestoreStream& s, const PRINTER_INFO_2W* info, DWORD defaultFlag) {
    if (info == nullptr) return Fail(ErrInvalidParameter);
    if (!s.IsOpen()) return Fail(ErrIniWrite);
    // Text fields in units: 260 for server, separator file, processor, datatype and parameters;
    // 520 for the names and port; 1040 for comment and location. ReadPrinterInfo2 must use the
    // same sizes in the same order.
    PutText(s, info->pServerName, 260);
    PutText(s, info->pPrinterName, 520);
    PutText(s, info->pShareName, 520);
    PutText(s, info->pPortName, 520);
    PutText(s, info->pDriverName, 520);
    PutText(s, info->pComment, 1040);
    PutText(s, info->pLocation, 1040);
    // A marker says whether a DEVMODE follows. The reader branches on it to know whether to read
    // one.
    if (info->pDevMode != nullptr) {
        WriteU32(s, kBlockPresent);
        WriteDevMode(s, info->pDevMode);
    } else {
        WriteU32(s, kBlockAbsent);
    }
    PutText(s, info->pSepFile, 260);
    PutText(s, info->pPrintProcessor, 260);
    PutText(s, info->pDatatype, 260);
    PutText(s, info->pParameters, 260);
    // Nine numbers in a fixed order, with defaultFlag last. ReadPrinterInfo2 fills its fields in
    // this same order.
    for (DWORD v : {info->Attributes, info->Priority, info->DefaultPriority, info->StartTime, info->UntilTime,
                    info->Status, info->cJobs, info->AveragePPM, defaultFlag})
        WriteU32(s, v);
    return 0;
}

DWORD CPrinterRestore::WritePrinterDataEntries(CRestoreStream& s, DWORD count, const PrinterSaveDataEntry* entries) {
    if (count != 0 && entries == nullptr) return Fail(ErrInvalidParameter);
    if (DWORD status = WriteU32(s, count)) return status;
    for (DWORD i = 0; i < count; ++i) {
        const PrinterSaveDataEntry& e = entries[i];
        // A bad entry stops the write part-way, with earlier entries already in the stream.
        // WritePrinterDataFile then closes that stream without using its bytes.
        if (e.size != 0 && e.data == nullptr) return Fail(ErrInvalidParameter);
        PutText(s, e.keyName, 260);
        PutText(s, e.valueName, 260);
        WriteU32(s, e.type);
        WriteU32(s, e.size);
        WriteBytes(s, e.size, e.data);
    }
    return 0;
}

DWORD CPrinterRestore::WriteWin9xBlock(CRestoreStream& s, const PrinterSaveWin9xBlock* block) {
    // An absent block is only its marker. ReadBlockMarker reports that marker as ErrInvalidRecord,
    // which ParsePrinterFile accepts.
    if (block == nullptr) return WriteU32(s, kBlockAbsent);
    if (DWORD status = WriteU32(s, kBlockPresent)) return status;
    // 232 raw bytes, then the two numbers: 240 bytes after the marker.
    WriteBytes(s, sizeof block->bytes, block->bytes);
    WriteU32(s, block->first);
    return WriteU32(s, block->second);
}

DWORD CPrinterRestore::WriteNtBlock(CRestoreStream& s, const PrinterSaveNtBlock* block) {
    if (block == nullptr) return WriteU32(s, kBlockAbsent);
    if (block->dataSize != 0 && block->data == nullptr) return Fail(ErrInvalidParameter);
    if (DWORD status = WriteU32(s, kBlockPresent)) return status;
    WriteU32(s, block->dataSize);
    WriteBytes(s, block->dataSize, block->data);
    WriteU32(s, block->value);
    // The per-user DEVMODE has its own nested marker inside the NT block.
    if (block->devMode == nullptr) return WriteU32(s, kBlockAbsent);
    WriteU32(s, kBlockPresent);
    return WriteDevMode(s, block->devMode);
}

DWORD CPrinterRestore::WriteNameList(CRestoreStream& s, DWORD count, const LPWSTR* names) {
    if (count != 0 && names == nullptr) return Fail(ErrInvalidParameter);
    if (DWORD status = WriteU32(s, count)) return status;
    // Each name takes a 260-unit field. PutText writes a null name as an all-zero field.
    for (DWORD i = 0; i < count; ++i) PutText(s, names[i], 260);
    return 0;
}

// ---- Part readers ---------------------------------------------------------------------
// Each ends with a test of the stream: one that ran out of bytes is a format error.

DWORD CPrinterRestore::ReadPrinterInfo2(CRestoreStream& s, PrinterRestoreRecord* r) {
    if (r == nullptr) return Fail(ErrInvalidParameter);
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    DWORD status = 0;
    GetText(s, r->serverName, 260);
    GetText(s, r->printerName, 520);
    GetText(s, r->shareName, 520);
    GetText(s, r->portName, 520);
    GetText(s, r->driverName, 520);
    GetText(s, r->comment, 1040);
    GetText(s, r->location, 1040);
    DWORD marker = 0;
    // The marker's read is not checked here. The AtEnd test at the end turns a stream that ran out
    // into a format error.
    ReadU32(s, &marker);
    if (marker == kBlockPresent) {
        DWORD length = 0;
        // The length is measured first and checked against the bytes left before anything is
        // allocated. A corrupt dmSize therefore cannot cause an allocation larger than the rest of
        // the file.
        status = ReadDevMode(s, nullptr, &length);
        if (status == 0 && length < kDevModeFixedSize) status = Fail(ErrInvalidParameter);
        if (status == 0 && length > s.Left()) status = Fail(ErrFileFormat);
        if (status == 0) {
            r->devMode.assign(length, 0);
            status = ReadDevMode(s, r->devMode.data(), &length);
        }
        // On any failure the DEVMODE is cleared, so the record never keeps a partial one.
        if (status != 0) r->devMode.clear();
    } else if (marker != kBlockAbsent && !s.AtEnd()) {
        status = Fail(ErrFileFormat);
    }
    if (status == 0) {
        GetText(s, r->sepFile, 260);
        GetText(s, r->printProcessor, 260);
        GetText(s, r->dataType, 260);
        GetText(s, r->parameters, 260);
        // The same nine values, in the order WritePrinterInfo2 wrote them.
        for (DWORD* v : {&r->attributes, &r->priority, &r->defaultPriority, &r->startTime, &r->untilTime, &r->status,
                         &r->jobs, &r->averagePpm, &r->defaultFlag})
            ReadU32(s, v);
    }
    // No security descriptor is stored in the file.
    r->securityDescriptor = nullptr;
    // Running out of bytes is reported as a format error even when an earlier step already failed.
    if (s.AtEnd()) return Fail(ErrFileFormat);
    return status;
}

DWORD CPrinterRestore::ReadPrinterDataEntries(CRestoreStream& s, PrinterRestoreRecord* r) {
    if (r == nullptr) return Fail(ErrInvalidParameter);
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    DWORD count = 0;
    ReadU32(s, &count);
    // The count is bounded by the bytes left before it is used for the resize. For example, 2,096
    // bytes left allow at most 2 entries of 1,048 bytes.
    if (s.AtEnd() || count > s.Left() / kDataEntryFixedBytes) return Fail(ErrFileFormat);
    r->data.clear();
    r->data.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        PrinterDataEntry& e = r->data[i];
        GetText(s, e.keyName, 260);
        GetText(s, e.valueName, 260);
        ReadU32(s, &e.type);
        ReadU32(s, &e.size);
        // Each value size is bounded before its buffer is allocated. On failure the list is
        // cleared so no half-read entries remain, and dataCount is left as it was.
        if (s.AtEnd() || e.size > s.Left()) {
            r->data.clear();
            return Fail(ErrFileFormat);
        }
        e.data.resize(e.size);
        ReadBytes(s, e.size, e.data.data());
    }
    // dataCount is set only once every entry has been read.
    r->dataCount = count;
    if (s.AtEnd()) return Fail(ErrFileFormat);
    return 0;
}

// The marker that opens an optional block: 0 when the block follows,
// error 84 when it is absent, else the reading's failure.
DWORD CPrinterRestore::ReadBlockMarker(CRestoreStream& s, const PrinterRestoreRecord* r) {
    if (r == nullptr) return Fail(ErrInvalidParameter);
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    DWORD marker = 0;
    ReadU32(s, &marker);
    if (s.AtEnd()) return Fail(ErrFileFormat);
    if (marker == kBlockAbsent) return Fail(ErrInvalidRecord);
    if (marker != kBlockPresent) return Fail(ErrFileFormat);
    return 0;
}

DWORD CPrinterRestore::ReadWin9xBlock(CRestoreStream& s, PrinterRestoreRecord* r) {
    if (DWORD status = ReadBlockMarker(s, r)) return status;
    // The block is built on its own and attached only after the stream checks out, so a failure
    // leaves r->win9x unchanged.
    auto block = std::make_unique<PrinterSaveWin9xBlock>();
    ReadBytes(s, sizeof block->bytes, block->bytes);
    ReadU32(s, &block->first);
    ReadU32(s, &block->second);
    if (s.AtEnd()) return Fail(ErrFileFormat);
    r->win9x = std::move(block);
    return 0;
}

DWORD CPrinterRestore::ReadNtBlock(CRestoreStream& s, PrinterRestoreRecord* r) {
    if (DWORD status = ReadBlockMarker(s, r)) return status;
    auto block = std::make_unique<PrinterRestoreNtBlock>();
    ReadU32(s, &block->dataSize);
    // dataSize is bounded by the bytes left before the resize.
    if (s.AtEnd() || block->dataSize > s.Left()) return Fail(ErrFileFormat);
    block->data.resize(block->dataSize);
    ReadBytes(s, block->dataSize, block->data.data());
    ReadU32(s, &block->value);
    DWORD devModeMarker = 0;
    ReadU32(s, &devModeMarker);
    if (s.AtEnd()) return Fail(ErrFileFormat);
    if (devModeMarker == kBlockPresent) {
        DWORD length = 0;
        // The same two-call DEVMODE read as in ReadPrinterInfo2, but here any failure returns at
        // once and the block is dropped.
        if (DWORD status = ReadDevMode(s, nullptr, &length)) return status;
        if (length < kDevModeFixedSize) return Fail(ErrInvalidParameter);
        if (length > s.Left()) return Fail(ErrFileFormat);
        block->devMode.assign(length, 0);
        if (DWORD status = ReadDevMode(s, block->devMode.data(), &length)) return status;
    } else if (devModeMarker != kBlockAbsent) {
        return Fail(ErrFileFormat);
    }
    if (s.AtEnd()) return Fail(ErrFileFormat);
    // The NT block is attached only when it is complete.
    r->nt = std::move(block);
    return 0;
}

DWORD CPrinterRestore::ReadNameList(CRestoreStream& s, PrinterRestoreRecord* r) {
    if (r == nullptr) return Fail(ErrInvalidParameter);
    if (!s.IsOpen()) return Fail(ErrFileFormat);
    DWORD count = 0;
    ReadU32(s, &count);
    // At most one name per 520 bytes left, so a corrupt count cannot size the list beyond the
    // file.
    if (s.AtEnd() || count > s.Left() / kNameBytes) return Fail(ErrFileFormat);
    r->names.assign(count, {});
    // Each name is read into its own fixed buffer, which ends in a zero.
    for (auto& name : r->names) GetText(s, name.data(), name.size());
    r->nameCount = count;
    if (s.AtEnd()) return Fail(ErrFileFormat);
    return 0;
}

// ---- The file -------------------------------------------------------------------------

DWORD CPrinterRestore::ResetPrinterDataFile() {
    // With restore install off, nothing is removed or created.
    if (!RestoreInstallOn()) return 0;
    // The streams are closed before the file is removed.
    CloseStreams();
    restoredata::DeleteArchived(printerFilePath_);
    CPrinterObjectList* list = services_ ? services_->GetPrinterObjectList() : nullptr;
    // An empty file is created only when the object list returns an object for
    // FindFirstPrinterObject(3). Otherwise no file stays behind, and a later WritePrinterDataFile
    // fails with ErrFileOpen.
    if (list == nullptr || list->FindFirstPrinterObject(3) == nullptr) return 0;
    // CREATE_ALWAYS truncates any file of that name. WritePrinterDataFile reads the resulting
    // empty file as holding no printers and writes a header with a count of 1.
    HANDLE file = CreateFileW(printerFilePath_, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(ErrFileOpen);
    CloseHandle(file);
    return 0;
}

DWORD CPrinterRestore::WritePrinter(CRestoreStream& s, const PrinterSaveInfo& info, DWORD defaultFlag) {
    // The order of the parts must match ParsePrinterFile: start marker, info, data entries, the
    // Win9x block on 9x, the NT block on NT, names, end marker. Each step runs only if the one
    // before succeeded.
    DWORD status = WriteU32(s, kPrinterStart);
    if (status == 0) status = WritePrinterInfo2(s, &info.info, defaultFlag);
    if (status == 0) status = WritePrinterDataEntries(s, info.dataCount, info.data);
    if (status == 0 && System().IsWin9x()) status = WriteWin9xBlock(s, info.win9x);
    if (status == 0 && System().IsWinNT()) status = WriteNtBlock(s, info.nt);
    if (status == 0) status = WriteNameList(s, info.nameCount, info.names);
    if (status == 0) status = WriteU32(s, kPrinterEnd);
    return status;
}

// The printer is fetched and adjusted first; the file is then written anew with
// the printers it held, the new one and a fresh checksum, and replaces the old
// one whole, so that a failure at any point leaves the earlier file as it was.
// While the driver set keeps no restore data the printer is kept for this run
// alone: the same bytes are read into the saved printers, and no file is written.
DWORD CPrinterRestore::WritePrinterDataFile(LPCWSTR printerName, INT defaultFlag) {
    // A null name writes nothing and is not an error.
    if (printerName == nullptr) return 0;
    CloseStreams();
    // This decides both whether an existing file is read and whether the result replaces the file
    // or goes straight into the saved printers.
    const bool toFile = RestoreInstallOn();
    std::vector<BYTE> existing;
    if (toFile) {
        // A missing file is a failure, because ResetPrinterDataFile creates the file.
        if (!restoredata::FileExists(printerFilePath_)) return Fail(ErrFileOpen);
        if (restoredata::ReadWholeFile(printerFilePath_, existing) != 0) return Fail(ErrFileOpen);
    }

    // Only a file that checks out is added to.
    DWORD count = 0;
    // With no earlier printers, nothing past the header is copied.
    size_t printersEnd = restorefile::kHeaderSize;
    if (!existing.empty()) {
        std::map<std::u16string, std::unique_ptr<PrinterRestoreRecord>> scratch;
        in_.OpenForReading(existing);
        // The product text is not compared here. The scratch map is discarded: the parse is run
        // only to validate the file and to find printersEnd.
        const DWORD status = ParsePrinterFile(in_, nullptr, false, scratch, &printersEnd);
        in_.Close();
        if (status != 0) return Fail(ErrFileFormat);
        // The stored count, read little-endian as WriteU32 wrote it.
        count = static_cast<DWORD>(existing[520] | (existing[521] << 8) | (existing[522] << 16) |
                                   (static_cast<DWORD>(existing[523]) << 24));
    }

    if (services_ == nullptr) return Fail(ErrNotAvailable);
    PrinterSaveInfo* info = nullptr;
    DWORD status = services_->GetPrinterSaveInfo(printerName, &info);
    if (status == 0 && info == nullptr) status = Fail(ErrOutOfMemory);
    if (status != 0) return status;
    // If a driver configuration is present it may fail the save. Before returning, the library's
    // block is released.
    if (CDriverConfig* config = services_->GetDriverConfig()) status = config->RenameConfigFile(info);
    if (status != 0) {
        services_->FreePrinterSaveInfo(info);
        return status;
    }

    const std::u16string product = restoredata::CurrentProductText();
    out_.OpenForWriting();
    WriteU32(out_, kFileMarker);
    WriteU32(out_, kFormatVersion);
    PutText(out_, product.c_str(), kProductUnits);
    // The header is written anew with the current product text and a count one higher than before.
    WriteU32(out_, count + 1);
    // The earlier printers are copied verbatim, from the header's end to printersEnd. This leaves
    // out the old end marker and checksum.
    if (printersEnd > restorefile::kHeaderSize)
        WriteBytes(out_, static_cast<DWORD>(printersEnd - restorefile::kHeaderSize),
                   existing.data() + restorefile::kHeaderSize);
    status = WritePrinter(out_, *info, defaultFlag);
    if (status == 0) status = WriteU32(out_, kEndMarker);
    // A placeholder for the checksum, filled in below.
    if (status == 0) status = WriteU32(out_, 0);
    // The library's block is released whether or not the write succeeded.
    services_->FreePrinterSaveInfo(info);
    if (status != 0) {
        out_.Close();
        return status;
    }
    std::vector<BYTE> bytes = out_.Bytes();
    out_.Close();
    // The sum covers every byte except the last four and is stored little-endian in those four.
    // ParsePrinterFile recomputes it the same way.
    const DWORD sum = propfile::ByteSum(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<BYTE>(sum >> (8 * i));
    if (toFile) return restoredata::ReplaceWholeFile(printerFilePath_, bytes) != 0 ? Fail(ErrFileOpen) : 0;
    // The bytes are parsed with no product comparison. Only the new printer is in them, because
    // existing is empty when toFile is false.
    return TakeSavedPrinters(std::move(bytes), nullptr);
}

DWORD CPrinterRestore::ParsePrinterFile(CRestoreStream& s, LPCWSTR currentProduct, bool compareProduct,
                                        std::map<std::u16string, std::unique_ptr<PrinterRestoreRecord>>& records,
                                        size_t* printersEnd) {
    DWORD marker = 0, version = 0, count = 0;
    ReadU32(s, &marker);
    if (s.AtEnd() || marker != kFileMarker) return Fail(ErrFileFormat);
    ReadU32(s, &version);
    if (s.AtEnd() || version != kFormatVersion) return Fail(ErrFileFormat);
    WCHAR saved[kProductUnits] = {};
    GetText(s, saved, kProductUnits);
    if (s.AtEnd()) return Fail(ErrFileFormat);
    if (compareProduct) {
        const DWORD status = restoredata::Util().CompareProductText(saved, currentProduct);
        // Only a status that IsFailure treats as a failure rejects the file.
        if (IsFailure(status)) return status;
    }
    ReadU32(s, &count);
    // Every printer takes at least kFewestPrinterBytes, so a count too large for the bytes left is
    // rejected before the loop.
    if (s.AtEnd() || count > s.Left() / kFewestPrinterBytes) return Fail(ErrFileFormat);

    const bool win9x = System().IsWin9x() != 0;
    const bool winNt = System().IsWinNT() != 0;
    for (DWORD i = 0; i < count; ++i) {
        // A nothrow allocation, so exhausted memory is reported as ErrOutOfMemory instead of
        // throwing.
        std::unique_ptr<PrinterRestoreRecord> record(new (std::nothrow) PrinterRestoreRecord());
        if (!record) return Fail(ErrOutOfMemory);
        ReadU32(s, &marker);
        if (s.AtEnd() || marker != kPrinterStart) return Fail(ErrFileFormat);
        DWORD status = ReadPrinterInfo2(s, record.get());
        if (status == 0) status = ReadPrinterDataEntries(s, record.get());
        if (status == 0 && win9x) {
            status = ReadWin9xBlock(s, record.get());
            // An absent optional block is accepted. Any other failure of the block stops the
            // parse.
            if (ErrorNumber(status) == ErrInvalidRecord) status = 0;
        }
        if (status == 0 && winNt) {
            status = ReadNtBlock(s, record.get());
            if (ErrorNumber(status) == ErrInvalidRecord) status = 0;
        }
        if (status == 0) status = ReadNameList(s, record.get());
        if (status != 0) return status;
        ReadU32(s, &marker);
        if (s.AtEnd() || marker != kPrinterEnd) return Fail(ErrFileFormat);
        const std::u16string name = record->printerName;
        records.emplace(name, std::move(record));  // a name already read keeps its first record
    }
    // The offset just past the last printer, before the end marker. WritePrinterDataFile copies up
    // to here.
    if (printersEnd != nullptr) *printersEnd = s.Tell();
    DWORD stored = 0;
    ReadU32(s, &marker);
    ReadU32(s, &stored);
    // No bytes may follow the stored sum, so the sum always sits in the file's last four bytes.
    if (s.AtEnd() || marker != kEndMarker || s.Left() != 0) return Fail(ErrFileFormat);
    const std::vector<BYTE>& bytes = s.Bytes();
    // A wrong sum is reported as ErrDataSize, apart from format errors.
    if (propfile::ByteSum(bytes.data(), bytes.size() - 4) != stored) return Fail(ErrDataSize);
    return 0;
}

// The saved printers enter the map only from a file that checks out whole.
DWORD CPrinterRestore::ReadPrinterDataFile() {
    const std::u16string product = restoredata::CurrentProductText();
    CloseStreams();
    // No file means no saved printers, which is not an error.
    if (GetFileAttributesW(printerFilePath_) == INVALID_FILE_ATTRIBUTES) return 0;
    std::vector<BYTE> bytes;
    if (restoredata::ReadWholeFile(printerFilePath_, bytes) != 0) return Fail(ErrFileOpen);
    // An empty file, as ResetPrinterDataFile creates, also holds no printers.
    if (bytes.empty()) return 0;
    return TakeSavedPrinters(std::move(bytes), product.c_str());
}

DWORD CPrinterRestore::TakeSavedPrinters(std::vector<BYTE> bytes, LPCWSTR currentProduct) {
    std::map<std::u16string, std::unique_ptr<PrinterRestoreRecord>> read;
    in_.OpenForReading(std::move(bytes));
    // The product text is compared only when one is given. WritePrinterDataFile passes none.
    const DWORD status = ParsePrinterFile(in_, currentProduct, currentProduct != nullptr, read, nullptr);
    in_.Close();
    if (status != 0) return status;
    // Printers join records_ only after the whole file has checked out. A name already in records_
    // keeps its earlier record.
    for (auto& [name, record] : read) records_.emplace(name, std::move(record));
    return 0;
}
