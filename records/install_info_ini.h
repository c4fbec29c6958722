// RST_LIST.ini, the install information kept for a later run: the format
// version, the product text, the number of saved printers, the progress status,
// the run mode and what the finish is to start again (the companion state of
// the shared printer list's header) in [InstallInfo]; one section per saved
// printer-list record;
// the drivers removed ([DeletedDriverList]) and added ([AddedDriverList]).
// A Unicode profile file (UTF-16LE with FF FE).
//
// [InstallInfo] Checksum seals the file: the FNV-1a hash (32 bits, eight hex
// digits) of every byte of the file but its own line, renewed after every
// write, so that a file cut short, zeroed or with a changed byte is told from
// one the installer wrote.
//
// Printer sections are named after the printer, or ",<" + driver + ">," for a
// record without printer name. In a section name "]" is written "!"; a name
// that holds "!" is written ",!" followed by the name with "!" as "!!" and "]"
// as "!.", so that it reads back unchanged.
#pragma once

#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/whole_file.h"
#include "host/base/types.h"
#include "host/fs/files.h"

namespace installinfo {
constexpr const char16_t* kInfoSection = u"InstallInfo";
constexpr const char16_t* kDeletedSection = u"DeletedDriverList";
constexpr const char16_t* kAddedSection = u"AddedDriverList";
constexpr INT kFileVersion = 65536;
constexpr DWORD kSectionChars = 520;
constexpr INT kInvalidStatus = 9999;
// One of 0, 10, 20, ..., 100, 1000.
bool IsValidStatus(INT status);
}  // namespace installinfo

class CInstallInfoIni : public CIniFileEx {
public:
    using TextList = std::vector<std::u16string>;

    CInstallInfoIni() = default;
    ~CInstallInfoIni() override = default;

    virtual DWORD SetInstallInfoFileVersion(INT value);
    virtual DWORD GetInstallInfoFileVersion(INT* value);
    virtual DWORD SetPdlProductVersion(LPCWSTR text);
    virtual DWORD GetPdlProductVersion(DWORD size, LPWSTR buffer);
    virtual DWORD SetPrinterNum(INT value);
    virtual DWORD GetPrinterNum(INT* value);
    virtual DWORD SetInstallStatus(INT value);
    virtual DWORD GetStatus(INT* value);
    virtual DWORD SetSilentMode(INT flag);
    virtual DWORD GetSilentMode(INT* flag);
    // What the finish is to start again: a companion state text of the shared
    // printer list's header (`listheader::kCompanionFields`) under its key in
    // [InstallInfo]; a missing key reads 0.
    virtual DWORD SetCompanionState(LPCWSTR key, INT value);
    virtual DWORD GetCompanionState(LPCWSTR key, INT* value);
    virtual DWORD GetPrinterSections(TextList& list);
    virtual DWORD SetPrinterDriverName(LPCWSTR section, LPCWSTR text);
    virtual DWORD GetPrinterDriver(LPCWSTR section, LPWSTR buffer);
    virtual DWORD SetPrinterPortName(LPCWSTR section, LPCWSTR text);
    virtual DWORD GetPrinterPort(LPCWSTR section, LPWSTR buffer);
    virtual DWORD SetPrinterShareName(LPCWSTR section, LPCWSTR text);
    virtual DWORD GetPrinterShare(LPCWSTR section, LPWSTR buffer);
    virtual DWORD SetPrinterCVersion(LPCWSTR section, INT value);
    virtual DWORD GetPrinterCVersion(LPCWSTR section, INT* value);
    virtual DWORD SetPrinterAdditionals(LPCWSTR section, INT value);
    virtual DWORD GetPrinterAdditionals(LPCWSTR section, INT* value);
    virtual DWORD SetPrinterKind(LPCWSTR section, INT value);
    virtual DWORD GetPrinterKind(LPCWSTR section, INT* value);
    virtual DWORD SetPrinterProc(LPCWSTR section, INT value);
    virtual DWORD GetPrinterProc(LPCWSTR section, INT* value);
    virtual DWORD SetPrinterNetShare(LPCWSTR section, INT value);
    virtual DWORD GetPrinterNetShare(LPCWSTR section, INT* value);
    virtual DWORD SetPrinterOldDriverVer(LPCWSTR section, LPCWSTR text);
    virtual DWORD GetPrinterOldDriverVer(LPCWSTR section, LPWSTR buffer);
    virtual DWORD SetPrinterCompleteDel(LPCWSTR section, INT value);
    virtual DWORD GetPrinterCompleteDel(LPCWSTR section, INT* value);
    virtual DWORD SetPrinterCompleteAdd(LPCWSTR section, INT value);
    virtual DWORD GetPrinterCompleteAdd(LPCWSTR section, INT* value);
    // A printer section written whole, as one write: its keys (in the order
    // the key operations above list them) with their values.
    virtual DWORD SetPrinterSection(LPCWSTR section, const std::vector<std::pair<std::u16string, std::u16string>>& keys);
    // AuxValue of the record (missing: 0).
    virtual DWORD SetPrinterAuxValue(LPCWSTR section, INT value);
    virtual DWORD GetPrinterAuxValue(LPCWSTR section, INT* value);
    virtual DWORD SetDeletedDriver(LPCWSTR driverName, INT value);
    virtual DWORD GetDeletedDriverLines(TextList& list);
    virtual DWORD GetDeletedDriver(LPCWSTR driverName, INT* value);
    virtual DWORD DeleteDeletedDriver(LPCWSTR driverName);
    virtual DWORD SetAddedDriver(LPCWSTR driverName, INT value);
    virtual DWORD GetAddedDriverLines(TextList& list);
    virtual DWORD GetAddedDriver(LPCWSTR driverName, INT* value);
    virtual DWORD DeleteAddedDriver(LPCWSTR driverName);
    // Encodes (flag 1) or decodes (0) a section name in place (at most size - 1 characters).
    virtual DWORD EscapeIniSectionName(LPWSTR text, DWORD size, INT encode);

    // Writes the seal of the file as it stands and puts the file in place
    // (below): 0, or 0x80010007.
    DWORD Seal();
    // Deletes the file with its working copy and a replacement not yet moved
    // into place; those that stay are added to `left`.
    DWORD Remove(std::vector<FileLeft>* left = nullptr);
    BOOL SetIniPath(LPCWSTR path) override;
    CString GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue) override;
    UINT GetInt(LPCWSTR section, LPCWSTR key, UINT defaultValue) override;
    // 0 when the file is missing, whole (its seal holds) or written whole
    // without a seal (by an earlier build or another program: the loading's
    // own checks judge it then); 0x80010006 when it is there but damaged:
    // empty, not UTF-16LE with FF FE, with a seal its bytes do not match, or
    // without a seal and not whole (see IsWholeUnsealedFile).
    DWORD CheckSeal();
    // The Status text as the file holds it ("" when missing).
    std::u16string GetStatusText();

    // The file is written through a working copy beside it (RST_LIST.ini.work,
    // made at the first write from the file, or empty when there is none).
    // Each change is made and sealed there, then copied over the file, which
    // a copy replaces in one step: a run ended at any moment leaves the file
    // as it was before the change or after it. The
    // object reads the working copy while the file is as it published it (its
    // parse stays with the profile functions); a file changed or removed by
    // another is read again and copied again at the next change.
    // Writes made within a batch are one change, sealed and put in place when
    // the outermost batch ends.
    class Batch {
    public:
        explicit Batch(CInstallInfoIni& ini) : ini_(ini) { ++ini_.batch_; }
        ~Batch() {
            if (--ini_.batch_ == 0 && ini_.unsealed_) ini_.Seal();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CInstallInfoIni& ini_;
    };

protected:
    DWORD SetText(LPCWSTR section, LPCWSTR key, LPCWSTR text);
    DWORD GetText(LPCWSTR section, LPCWSTR key, LPWSTR buffer, DWORD chars);
    DWORD SetNumber(LPCWSTR section, LPCWSTR key, INT value);
    DWORD GetNumber(LPCWSTR section, LPCWSTR key, INT* value);
    // The encoded section name of a printer section.
    DWORD Encoded(LPCWSTR section, std::u16string& out);
    // Every line of a section ("" lists nothing), without a size limit.
    TextList SectionLines(LPCWSTR section);
    // After a write: the seal renewed (at once, or at the end of the batch);
    // a write that failed is reported as restore data not saved.
    DWORD Written(BOOL ok);
    DWORD NotSaved(DWORD error);
    bool IsWholeUnsealedFile(const std::vector<BYTE>& file);
    // Every write goes to the working copy; reads go to it while it is current.
    BOOL WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) override;
    BOOL DeleteSection(LPCWSTR section) override;
    BOOL DeleteKey(LPCWSTR section, LPCWSTR key) override;
    static std::u16string WorkingPath(const std::u16string& file);
    // Whether the file is still as this object published it.
    bool WorkingCopyCurrent();
    // Leaves a working copy that is not current (unless a change is under way).
    void UseFile();
    // Starts a change (the working copy made when there is none, the path
    // moved to it): false, with the last error set, when it cannot be made.
    bool BeginChange();
    // Ends the change: the working copy's bytes written over the file
    // (`keep`), or the change dropped with the working copy; 0, or the Windows
    // error of the write.
    DWORD EndChange(bool keep);

    std::u16string filePath_;  // the file itself while the working copy is used
    std::u16string failedPath_;  // the working copy, when making it failed
    bool working_ = false;     // the path names the working copy
    bool changing_ = false;    // it holds writes not yet in the file
    WIN32_FILE_ATTRIBUTE_DATA published_{};  // the file as this object last wrote it

    int batch_ = 0;
    bool unsealed_ = false;
    // The bytes the last seal hashed, and the hash after every 4,096 of
    // them: a seal hashes again only from the first part that changed.
    std::vector<BYTE> sealedBytes_;
    std::vector<DWORD> sealStates_;
};

class CInstallInfoIniEx : public CInstallInfoIni {
public:
    CInstallInfoIniEx() = default;
    ~CInstallInfoIniEx() override = default;
};
