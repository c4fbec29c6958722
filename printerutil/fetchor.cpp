// The device-information tool Fetchor: its level from the driver set, its copy
// from the medium into Program Files, the list of the printers it is to look at,
// and its run, at once or at the next log-on through RunOnce; whether the
// companion setups left a restart pending; and the model of a printer whose
// controller board comes in versions that need different drivers.
//
// The printer list is a text file in the machine's ANSI code page with CR LF
// line ends (the tool reads it): the line "[FetchoricePrinters]", then each
// printer's name in double quotes.
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/status.h"
#include "host/fs/env.h"
#include "host/kernel/process.h"
#include "host/base/codepage.h"
#include "host/base/format.h"
#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "host/kernel/sync.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/ui/winuser.h"
#include "printerutil/companion_common.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"
#include "records/printer_object_list.h"
#include "spooler/port_list.h"

using printerutil::CopyText;
using printerutil::kProgressWindow;
using printerutil::Property;
using printerutil::WithBackslash;
using namespace printerutil::companion;

namespace {

constexpr UINT kMsgToolFailed = 160;
constexpr UINT kStrToolStatus = 157;
constexpr UINT kStrPortTcp = 2002;
constexpr UINT kStrPortLocal = 2003;
constexpr UINT kStrPortLocal2 = 2004;
constexpr UINT kStrPortLocalPrefix = 2005;
constexpr UINT kStrPortMaker = 2006;
// WriteFetchorInfoIni keeps at most this many listed drivers and drops the rest.
constexpr INT kMaxListedDrivers = 64;
// This is the size of the section buffer. GetPrivateProfileSectionW truncates a section longer
// than that.
constexpr DWORD kInsDrvSectionChars = 32767;

constexpr LPCWSTR kTool = u"FetchorInfo.exe";
constexpr LPCWSTR kToolKey = u"SOFTWARE\\Ordal\\Fetchor";

// ProgramFilesFolder is joined without a separator, so the path is right only when that value ends
// in a backslash.
std::u16string ToolFolder() { return Property(u"ProgramFilesFolder") + u"Ordal\\Fetchor"; }

// The lines of an InsDrv.ini section: NULs (and, when asked, ";") end lines,
// the first empty line ends the list.
std::vector<std::u16string> SectionLines(LPCWSTR section, bool semicolons) {
    const std::u16string ini = InsDrvPath();
    // The file's attributes become archive only, clearing any read-only, hidden or system flag
    // before the read.
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    std::u16string text(kInsDrvSectionChars, u'\0');
    // The returned count excludes the final terminator, so text holds the entries separated by
    // single NULs.
    text.resize(GetPrivateProfileSectionW(section, text.data(), kInsDrvSectionChars, ini.c_str()));
    std::vector<std::u16string> lines;
    std::u16string line;
    // The appended NUL flushes the last entry. "A\0B" gives A and B, but "A\0\0B" stops after A.
    // With semicolons, "A;B" gives A and B and "A;;B" stops at A.
    for (WCHAR c : text + u'\0') {
        if (c != 0 && !(semicolons && c == u';')) {
            line += c;
            continue;
        }
        if (line.empty()) break;
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

bool ListsDriver(const std::vector<std::u16string>& lines, LPCWSTR driver) {
    for (const auto& line : lines) {
        // The comparison is exact and case-sensitive.
        if (line == driver) return true;
    }
    return false;
}

std::u16string Trim(const std::u16string& text) {
    const size_t first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos) return {};
    const size_t last = text.find_last_not_of(u" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Empty parts are kept: "a||b" gives "a", "" and "b", and empty text gives one empty part.
std::vector<std::u16string> Split(const std::u16string& text, WCHAR separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos) return parts;
        start = end + 1;
    }
}

// Whether the port's description makes a MERA4 printer one the tool can reach.
bool IsReachablePort(const std::u16string& port) {
    CPrinterUtilSite& site = Site();
    CPortList ports;
    if (!ports.Read()) return false;
    const PORT_INFO_2W* info = ports.Find(port.c_str());
    if (info == nullptr) return false;
    const std::u16string description = info->pDescription ? info->pDescription : u"";
    if (description == site.LoadResourceString(kStrPortTcp) || description == site.LoadResourceString(kStrPortMaker))
        return true;
    // Only the two local-port descriptions go on to the name test. Any other description, an
    // unreadable port list or an unknown port gives false.
    if (description != site.LoadResourceString(kStrPortLocal) && description != site.LoadResourceString(kStrPortLocal2))
        return false;
    // Only the first three characters of the resource prefix are compared, case-insensitively, and
    // the port must also contain a colon. An empty prefix rejects every port.
    const std::u16string prefix = site.LoadResourceString(kStrPortLocalPrefix).substr(0, 3);
    return !prefix.empty() && port.size() >= prefix.size() &&
           host::EqualNoCase(std::u16string_view(port).substr(0, prefix.size()), prefix) &&
           port.find(u':') != std::u16string::npos;
}

// The RunOnce entry that runs the tool at the next log-on.
void ScheduleTool(const std::u16string& tool, const std::u16string& list) {
    // If RunOnce cannot be opened, no entry is written but FETCHORREBOOT is still set to Yes.
    CCommonUtil& util = Site().GetCommonUtil();
    HKEY key = nullptr;
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // The tool's path is quoted: it lies under Program Files.
        SetText(util, key, Property(u"FETCHORRUNONCEVALUENAME").c_str(),
                host::FormatW(u"\"%s\" /1 %s", tool.c_str(), list.c_str()));
        util.RegCloseKey(key);
    }
    Site().SetProperty(u"FETCHORREBOOT", u"Yes");
}

}  // namespace

// Always returns 0. DynamicLevel defaults to "0", and later steps read the property as an integer.
DWORD CPrinterUtil::ReadFetchorLevel() {
    CPrinterUtilSite& site = Site();
    site.SetProperty(u"FETCHORLEVEL", u"0");
    site.SetProperty(u"FETCHORLEVEL", ReadInsDrv(u"Installer Info", u"DynamicLevel", u"0", 1024).c_str());
    return 0;
}

// Returns 0 when the done value reads "Noboot" in any case, or when KELO_USE is 1 and the level is
// 1. Returns -1 when the key cannot be opened and 1 otherwise, including when the value is
// missing. RunFetchor does nothing on -1.
INT CPrinterUtil::CheckCompanionRebootFlags() {
    LPCWSTR key = kJnqKey;
    LPCWSTR value = u"JNQDone";
    if (host::EqualNoCase(Property(u"KELO_USE"), u"1")) {
        if (_wtoi(Property(u"FETCHORLEVEL").c_str()) == 1) return 0;
        key = kKeloKey;
        value = u"KELODone";
    }
    CCommonUtil& util = Site().GetCommonUtil();
    HKEY handle = nullptr;
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, key, KEY_READ, &handle) != ERROR_SUCCESS) return -1;
    std::u16string done;
    const bool read = QueryText(util, handle, value, 1024, done);
    util.RegCloseKey(handle);
    return read && host::EqualNoCase(done, u"Noboot") ? 0 : 1;
}

// Fails with ErrSourceMissing when the tool's executable is not on the medium. Folders are created
// only when the installed executable is absent. The list file and FETCHOR_INSTALLED are written
// even when nothing is copied, while the registry Path is written only after at least one copy.
DWORD CPrinterUtil::CopyFetchorFiles() {
    CPrinterUtilSite& site = Site();
    CCommonUtil& util = site.GetCommonUtil();
    const std::u16string tool = ToolFolder();
    const std::u16string medium = Property(u"SOURCEDIR") + u"Fetchor";
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((medium + u"\\" + kTool).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return Fail(ErrSourceMissing);
    FindClose(find);
    if (GetFileAttributesW((tool + u"\\" + kTool).c_str()) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryW((Property(u"ProgramFilesFolder") + u"Ordal").c_str(), nullptr);
        CreateDirectoryW(tool.c_str(), nullptr);
    }

    bool copied = false;
    find = FindFirstFileW(host::FormatW(u"%s\\*.*", medium.c_str()).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Forces a terminator into the found name before it is used in paths.
            data.cFileName[MAX_PATH - 1] = 0;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::u16string from = medium + u"\\" + data.cFileName;
            const std::u16string to = tool + u"\\" + data.cFileName;
            WCHAR version[MAX_PATH] = {};
            util.GetFileVersionText(from.c_str(), version, 1, 0, MAX_PATH);
            // A comparison of 0 or more leaves the installed file in place and skips the copy.
            if (util.CompareFileVersion(to.c_str(), version, 1) >= 0) continue;
            if (CopyFileW(from.c_str(), to.c_str(), FALSE)) {
                SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_ARCHIVE);
                copied = true;
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    WriteFetchorInfoIni();
    site.SetProperty(u"FETCHOR_INSTALLED", u"1");
    if (!copied) return 0;

    HKEY key = nullptr;
    DWORD disposition = 0;
    if (util.RegCreateKey(HKEY_LOCAL_MACHINE, kToolKey, KEY_ALL_ACCESS, &key, &disposition) != ERROR_SUCCESS) {
        return Fail(ErrRegistryCreate);
    }
    const DWORD result = SetText(util, key, u"Path", tool) == ERROR_SUCCESS ? 0 : Fail(ErrRegistryWrite);
    util.RegCloseKey(key);
    return result;
}

// Always returns 1, even when the file cannot be created. For a PDL_TYPE other than MERA4 the loop
// never runs, so the file holds only the section line.
INT CPrinterUtil::WriteFetchorInfoIni() {
    CPrinterUtilSite& site = Site();
    const bool mera4 = Property(u"PDL_TYPE") == u"MERA4";
    INT level = 0;
    std::u16string keloFlag, ddi, product, major, minor;
    if (mera4) {
        level = _wtoi(Property(u"FETCHORLEVEL").c_str());
        keloFlag = Property(u"KELOINSTALLFLAG");
        ddi = Property(u"DDI");
        product = ReadInsDrv(u"Installer Info", u"Product", u"", 1024);
        major = ReadInsDrv(u"KELO", u"MajorVersion", u"", 64);
        minor = ReadInsDrv(u"KELO", u"MinorVersion", u"", 64);
    }
    std::vector<std::u16string> drivers = SectionLines(u"FetchorInfoPrinters", true);
    if (drivers.size() > kMaxListedDrivers) drivers.resize(kMaxListedDrivers);

    // The product names the list file and the RunOnce value when it is a plain name.
    const std::u16string productName = ReadInsDrv(u"Installer Info", u"Product", u"", 1024);
    // A plain product name such as "X" gives the list "X.ini" and the RunOnce value "X". Any other
    // non-empty name is logged and the fixed names are used.
    const bool named = WhyNotPlainName(productName).empty();
    if (!named && !productName.empty()) {
        site.Log(host::FormatW(u"The product name %s cannot name the device list; FetchorInfo.ini is used",
                               productName.c_str()));
    }
    site.SetProperty(u"FETCHORININAME", named ? (productName + u".ini").c_str() : u"FetchorInfo.ini");
    site.SetProperty(u"FETCHORRUNONCEVALUENAME", named ? productName.c_str() : u"PrinterDriverInstaller");

    std::u16string text = u"[FetchoricePrinters]\r\n";
    CPrinterObjectList* list = site.GetPrinterObjectList();
    const INT count = list != nullptr ? list->GetInstallCount() : 0;
    for (INT i = 0; i < count && mera4; ++i) {
        PrinterListRecord* record = list->GetInstallRecord(i);
        if (record == nullptr) continue;
        WCHAR driver[printerlist::kTextChars] = {}, printer[printerlist::kTextChars] = {},
              port[printerlist::kTextChars] = {};
        CopyText(driver, printerlist::kTextChars, record->DriverName);
        CopyText(printer, printerlist::kTextChars, record->PrinterName);
        CopyText(port, printerlist::kTextChars, record->PortName);
        if (!ListsDriver(drivers, driver)) continue;
        const std::u16string_view printerName = printer, portName = port;
        bool write = false;
        // The port test is used only when the level is 10, the KELO flag is Yes or the service
        // check is nonzero, DDI is Yes and INSTALLATION_SELECT is 0. Otherwise a printer is listed
        // unless its name or port begins with two backslashes, so "Office" on "LPT1:" is listed
        // and "\\srv\p" is not.
        if (level != 10 ||
            !(keloFlag == u"Yes" || CheckKeloServiceVersion(major.c_str(), minor.c_str(), product.c_str()) != 0) ||
            ddi != u"Yes" || _wtoi(Property(u"INSTALLATION_SELECT").c_str()) != 0) {
            write = !printerName.starts_with(u"\\\\") && !portName.starts_with(u"\\\\");
        } else {
            write = IsReachablePort(port);
        }
        if (write) text += host::FormatW(u"\"%s\"\r\n", printer);
    }

    const std::u16string path = ToolFolder() + u"\\" + Property(u"FETCHORININAME");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // The list is written in UTF-8 only when the machine's ANSI code page is UTF-8; every
        // other code page is replaced by the Western one.
        const UINT codePage = host::Machine::Current().Ini().GetInt("Windows", "AnsiCodePage", host::kCodePageWestern) ==
                                      CP_UTF8
                                  ? CP_UTF8
                                  : host::kCodePageWestern;
        const std::string bytes = host::Utf16ToAnsi(codePage, text);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    return 1;
}

// FETCHORREBOOT is reset to No before any decision, so only ScheduleTool sets it to Yes. A level
// of 0 or less stops after the status text.
DWORD CPrinterUtil::RunFetchor() {
    CPrinterUtilSite& site = Site();
    site.SetProgressRange(kProgressWindow, 0);
    site.SetStatusText(kProgressWindow, site.LoadResourceString(kStrToolStatus).c_str());
    const std::u16string folder = ToolFolder();
    const std::u16string tool = folder + u"\\" + kTool;
    const std::u16string listName = Property(u"FETCHORININAME");
    const std::u16string list = folder + u"\\" + listName;
    site.SetProperty(u"FETCHORREBOOT", u"No");
    const INT level = _wtoi(Property(u"FETCHORLEVEL").c_str());
    if (level <= 0) return 0;

    const INT rebootState = CheckCompanionRebootFlags();
    const std::u16string silentReboot = Property(u"SILENTREBOOT");
    const bool silentUi = Property(u"UILevel").starts_with(u"2");
    const bool rebootZero = silentReboot.starts_with(u"0");
    // UILevel starting with 2 and SILENTREBOOT starting with 0 runs the tool now unless the level
    // is 1 and DDI does not start with Y. A UILevel not starting with 2 runs it now unless the
    // level is 1 and DYNLEVEL starts with 0. Silent with SILENTREBOOT 1 schedules it, and any
    // other case, or a reboot state of -1, does nothing.
    enum { Nothing, RunNow, Schedule } decision = Nothing;
    if (silentUi && rebootZero) {
        if (rebootState != -1 && !(level == 1 && !Property(u"DDI").starts_with(u"Y"))) decision = RunNow;
    } else if (!silentUi) {
        if (rebootState != -1 && !(level == 1 && Property(u"DYNLEVEL").starts_with(u"0"))) decision = RunNow;
    } else if (rebootState != -1 && silentReboot.starts_with(u"1")) {
        decision = Schedule;
    }
    if (decision == Nothing) return 0;
    if (decision == Schedule) {
        ScheduleTool(tool, list);
        return 0;
    }

    HANDLE process = nullptr;
    DWORD exitCode = 1;  // a tool that cannot be started has failed
    // The list path is passed unquoted after /s, and the wait for the tool has no time limit.
    if (StartProgram(tool.c_str(), host::FormatW(u" /s %s\\%s", folder.c_str(), listName.c_str()), folder.c_str(),
                     SW_SHOWNORMAL, CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, &process)) {
        WaitForSingleObject(process, INFINITE);
        if (!GetExitCodeProcess(process, &exitCode)) exitCode = 1;
        CloseHandle(process);
    }
    // A failed start or a nonzero exit schedules a retry at log-on, shows the message and records
    // ErrDeviceInfoTool, yet still returns 0.
    if (exitCode != 0) {
        ScheduleTool(tool, list);
        site.ShowMessage(kMsgToolFailed, {});
        Fail(ErrDeviceInfoTool);
        return 0;
    }
    CCommonUtil& util = site.GetCommonUtil();
    HKEY key = nullptr;
    const LONG opened = util.RegOpenKey(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_ALL_ACCESS, &key);
    if (opened == ERROR_SUCCESS) {
        util.RegDeleteValue(key, Property(u"FETCHORRUNONCEVALUENAME").c_str());
        util.RegCloseKey(key);
    }
    DeleteFileW(list.c_str());
    // Returns the RunOnce open result, so success is 0 only when that key opened. The list file is
    // deleted either way.
    return static_cast<DWORD>(opened);
}

// Returns 1 as soon as any install record's driver is listed. Here semicolons stay inside entries,
// unlike in WriteFetchorInfoIni.
DWORD CPrinterUtil::ReadFetchorInfoPrinters() {
    const std::u16string ini = WithBackslash(Property(u"TEMPPATH")) + u"INSDRV.INI";
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    const std::vector<std::u16string> drivers = SectionLines(u"FetchorInfoPrinters", false);
    CPrinterObjectList* list = Site().GetPrinterObjectList();
    const INT count = list != nullptr ? list->GetInstallCount() : 0;
    for (INT i = 0; i < count; ++i) {
        PrinterListRecord* record = list->GetInstallRecord(i);
        if (record == nullptr) continue;
        WCHAR driver[printerlist::kTextChars] = {};
        CopyText(driver, printerlist::kTextChars, record->DriverName);
        if (ListsDriver(drivers, driver)) return 1;
    }
    return 0;
}

// Only the first driver fragment found inside the model name is used, and the device text is then
// read once. Each version line is "boundary|early|late", and the first line naming the model picks
// late when the device text sorts after the untrimmed boundary, or early otherwise. With
// "2.0|ModelA|ModelA2", model ModelA and device text "3.1", the model becomes ModelA2.
void CPrinterUtil::SelectBoardDriverModel(LPWSTR modelName, const CString& deviceAddress) {
    if (modelName == nullptr) return;
    CString driverText, versionText;
    ReadInsDrvSections(driverText, u"MERA Board Driver");
    ReadInsDrvSections(versionText, u"MERA Board Version");
    const std::u16string model = modelName;
    for (const auto& entry : Split(driverText.GetString(), u'\n')) {
        const std::u16string fragment = Trim(entry);
        if (fragment.empty() || model.find(fragment) == std::u16string::npos) continue;
        const CString board = GetSnmpDeviceText(deviceAddress.GetString());
        const std::u16string boardText = board.GetString();
        for (const auto& line : Split(versionText.GetString(), u'\n')) {
            const std::vector<std::u16string> fields = Split(line, u'|');
            if (fields.size() < 3) continue;
            const std::u16string early = Trim(fields[1]);
            const std::u16string late = Trim(fields[2]);
            if (model != late && model != early) continue;
            CopyText(modelName, 520, boardText > fields[0] ? late : early);
            break;
        }
        break;
    }
}
