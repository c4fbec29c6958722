// RST_LIST.ini, the install information kept for a later run: the format
// version, the product text, the number of saved printers, the progress status
// and the run mode in [InstallInfo]; one section per saved printer-list record;
// the drivers removed ([DeletedDriverList]) and added ([AddedDriverList]).
// A Unicode profile file (UTF-16LE with FF FE).
//
// Printer sections are named after the printer, or ",<" + driver + ">," for a
// record without printer name. In a section name "]" is written "!"; a name
// that holds "!" is written ",!" followed by the name with "!" as "!!" and "]"
// as "!.", so that it reads back unchanged.
#pragma once

#include <string>
#include <vector>

#include "core/ini_file.h"
#include "host/base/types.h"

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

protected:
    DWORD SetText(LPCWSTR section, LPCWSTR key, LPCWSTR text);
    DWORD GetText(LPCWSTR section, LPCWSTR key, LPWSTR buffer, DWORD chars);
    DWORD SetNumber(LPCWSTR section, LPCWSTR key, INT value);
    DWORD GetNumber(LPCWSTR section, LPCWSTR key, INT* value);
    // The encoded section name of a printer section.
    DWORD Encoded(LPCWSTR section, std::u16string& out);
    // Every line of a section ("" lists nothing), without a size limit.
    TextList SectionLines(LPCWSTR section);
};

class CInstallInfoIniEx : public CInstallInfoIni {
public:
    CInstallInfoIniEx() = default;
    ~CInstallInfoIniEx() override = default;
};
