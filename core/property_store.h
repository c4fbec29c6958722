// The property store: the installer's state, one table of named text properties
// (INSTALLDIR, UILevel, PrinterName ...). It starts from the built-in defaults,
// is filled by the system information, the command line, InsDrv.ini and the
// install steps, and is saved to RST_PROP.dat in the restore folder so that an
// interrupted installation can be resumed.
#pragma once

#include <map>
#include <string>

#include "core/whole_file.h"
#include "host/base/types.h"

// Names compare by UTF-16 code unit, then by length: case-sensitive, and the
// table iterates in that order.
using PropertyTable = std::map<std::u16string, std::u16string>;

// Names and values are cut to this length, so that they fit into the
// 1024-character buffers of GetProperty and the fields of the save file.
constexpr size_t kPropertyTextMax = 1023;
constexpr size_t kPropertyBufferSize = 1024;

class CPropertyStore {
public:
    CPropertyStore();
    virtual ~CPropertyStore();

    // The table holds exactly the built-in defaults; the save-file path is emptied.
    virtual DWORD ResetToDefaults();
    virtual DWORD Clear();
    // Copies the value ("" for an unknown name) into a buffer of 1024 characters.
    virtual DWORD GetProperty(LPCWSTR name, LPWSTR buffer);
    // Inserts or replaces; name and value are cut to 1023 characters.
    virtual DWORD SetProperty(LPCWSTR name, LPCWSTR value);
    // SetProperty for every pair, in name order; the table given is consumed.
    virtual DWORD MergeProperties(PropertyTable properties);
    // Deletes RST_PROP.dat; a file that stays is added to `left`.
    virtual DWORD DeletePropertyFile(std::vector<FileLeft>* left = nullptr);
    virtual DWORD SaveToFile();
    virtual DWORD LoadFromFile();
    // Values that win over the saved ones when the save file is loaded.
    virtual DWORD SetLoadOverrides(PropertyTable overrides);
    // The properties whose names begin with `prefix`, as the table holds
    // them now, are what every later load of the save file leaves: the
    // saved ones of such names go. For what the save file says of the
    // computer as an earlier start of it found it (the spooler's running
    // dependants).
    void KeepThroughLoads(const std::u16string& prefix);
    virtual void InitPropertyFilePath();

    // Read-only views for the save file and for checks.
    const PropertyTable& Properties() const { return table_; }
    const PropertyTable& LoadOverrides() const { return overrides_; }
    const WCHAR* PropertyFilePath() const { return filePath_; }

protected:
    PropertyTable table_;
    WCHAR filePath_[MAX_PATH];
    PropertyTable overrides_;
    std::u16string keptPrefix_;
    PropertyTable kept_;
};

// Restore data of this run that could not be written (the property table, the
// install information): the trace log says why ("The restore data could not be
// saved: ..."), the run goes on, and its closing line says that it could not
// have been resumed had it been cut off.
void ReportRestoreDataNotSaved(const std::u16string& why);
bool RestoreDataNotSaved();
void ClearRestoreDataNotSaved();

// Restore files and why each is there still: "<file>: <the system's text>", one after the other.
std::u16string FilesLeftText(const std::vector<FileLeft>& files);
// Restore data of this run that its finish could not delete: the closing line
// and the report to an integrating installer say what is left and why (""
// when nothing is).
void ReportRestoreDataLeft(const std::vector<FileLeft>& files);
const std::u16string& RestoreDataLeft();
void ClearRestoreDataLeft();

class CPropertyStoreEx : public CPropertyStore {
public:
    CPropertyStoreEx() = default;
    ~CPropertyStoreEx() override = default;
};
