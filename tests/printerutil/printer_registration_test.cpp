// Printer registration over the staged sample medium, as the program links it:
// the real installer-operations proxy, the product printer utility, the
// stand-in InsCmn.dll and the host spooler. The restore data and the add-in
// manager are stubs that record their calls; the common installer library is
// the stand-in behind a wrapper that records which of its functions made the
// driver or the printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/status.h"
#include "engine/module_info.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "printerutil/spooler_calls.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/printer_restore.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/printer_records.h"
#include "spooler/spooler_access.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace printer_registration_test {

using namespace testsupport;

namespace fs = std::filesystem;
using u16 = std::u16string;

// The driver name every row installs; DriverInstalled compares driver names with it ignoring case,
// and the expected library, helper and trace strings all embed it verbatim.
constexpr const char16_t* kModel = u"Ordal LP 1200 PCL6";
// Ends in a backslash so file names are appended directly: kTemp + "Envini.INI" is the settings
// file the World copies in and MakeItem puts in each item.
constexpr const char16_t* kTemp = u"C:\\Program Files\\Ordal\\InstTemp\\";
// Ends in a backslash; CopyDriverSet appends an installed folder name and "\\P6", so the x64 set
// lands in "...\\PrinterDriver\\Win2003VISTA_X64\\P6".
constexpr const char16_t* kInstallDir = u"C:\\Program Files\\Ordal\\PrinterDriver\\";
// ModuleKeyHasValues reads this key after each registration, and the scenario loop writes a
// RebootRequest value under it beforehand whenever USEPRINTUI is "1".
constexpr const char16_t* kModuleKey = u"SOFTWARE\\Ordal\\OrdalPCL6";
// The connection row creates a per-server cache entry below this path, naming server "srv" and
// printer "Laser P1" with share "p1".
constexpr const char16_t* kLanMan =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\LanMan Print Services\\Servers";

// Narrows text for the recorded call strings and for readable gtest failure output.
std::string U8(const u16& text) { return host::Utf16ToUtf8(text); }
// A null pointer becomes "<null>" rather than "", so the recorded calls tell a null field from an
// empty one, e.g. the null share in "info Office|LPT1:|<null>|A00|".
std::string U8(LPCWSTR text) { return text ? host::Utf16ToUtf8(text) : std::string("<null>"); }

// InsDrv.ini's answers the registration reads.
class TestDriverSet : public CDriverSetInfoEx {
public:
    // Defaults to 1, so every row runs as a restore install unless a case changes the field.
    INT IsRestoreInstall() override { return restoreInstall; }
    // Always 0: no row asks for the pre-configuration check.
    INT IsCheckPreConfig() override { return 0; }
    // Only the model INF search test sets the mask (0 or 3); every other row keeps 0, which gives
    // the single search with folder number -1.
    DWORD GetDriverFolderMask() override { return mask; }
    INT restoreInstall = 1;
    DWORD mask = 0;
};

// The restore data: a saved printer a case sets, every call recorded.
class RecordingRestore : public CPrinterRestoreEx {
public:
    // Answers only for the printer a case stored in `saved`, matched by name ignoring case; with
    // nothing stored, or a null name, it returns null and the printer counts as not saved.
    const PrinterRestoreRecord* LookupSavedPrinter(LPCWSTR name) override {
        return saved && name && _wcsicmp(name, saved->printerName) == 0 ? saved.get() : nullptr;
    }
    // Each override records its arguments in call order and reports success with 0, so rows can
    // compare the whole `calls` list.
    DWORD AddAddedDriverFlags(LPCWSTR driver, INT flags) override {
        calls.push_back("AddAddedDriverFlags " + U8(driver) + " " + std::to_string(flags));
        return 0;
    }
    DWORD MarkPrinterAdded(LPCWSTR printer, LPCWSTR driver, INT flag) override {
        calls.push_back("MarkPrinterAdded " + U8(printer) + "|" + U8(driver) + "|" + std::to_string(flag));
        return 0;
    }
    // Always clears *flag and returns 1; the restored-printer row expects this check between the
    // driver flags and the restore of the saved printer.
    INT CheckUpdateDiffVersionPrinterInfo(LPCWSTR printer, LPCWSTR model, INT* flag) override {
        calls.push_back("CheckUpdateDiffVersionPrinterInfo " + U8(printer) + "|" + U8(model));
        *flag = 0;
        return 1;
    }
    // The port is recorded through U8, so a null port shows as "<null>", as in the expected
    // "RestoreSavedPrinter Office|0|<null>|0".
    DWORD RestoreSavedPrinter(LPCWSTR printer, INT skip, LPCWSTR port, DWORD value) override {
        calls.push_back("RestoreSavedPrinter " + U8(printer) + "|" + std::to_string(skip) + "|" + U8(port) + "|" +
                        std::to_string(value));
        return 0;
    }
    // Null by default; the restored-printer rows move a record in, and it lives as long as the
    // World's link.
    std::unique_ptr<PrinterRestoreRecord> saved;
    std::vector<std::string> calls;
};

// The update files kept for a customized driver, which cannot be put back.
class UnrestorableUpdateFiles : public CDriverConfigEx {
public:
    // Every call fails with the same status, whatever the arguments; the matching row expects that
    // status quoted in hex in its trace line and a result of 0.
    DWORD RestorePrinterUpdateFile(LPCWSTR, LPCWSTR) override { return 0x80010005u; }
};

// Records each add-in call with its version and driver and answers 0, so the order of restore,
// collect and write can be checked.
class RecordingAddins : public CAddinManagerEx {
public:
    DWORD RestoreAddinFiles(INT version, LPCWSTR driver) override {
        calls.push_back("RestoreAddinFiles " + std::to_string(version) + " " + U8(driver));
        return 0;
    }
    DWORD CollectAddinFiles(INT version, LPCWSTR driver) override {
        calls.push_back("CollectAddinFiles " + std::to_string(version) + " " + U8(driver));
        return 0;
    }
    DWORD WritePrinterAddinValues(LPCWSTR printer) override {
        calls.push_back("WritePrinterAddinValues " + U8(printer));
        return 0;
    }
    std::vector<std::string> calls;
};

// The stand-in library behind a wrapper that records which function made the
// driver or the printer, and fails one of them on request.
class RecordingLib : public CInsCmnLibEx {
public:
    // Records the environment index before handing on to the library, so the search test can check
    // that the item's index, e.g. 1024, reached it unchanged and only once.
    DWORD GetModelDriverInfo(LPCWSTR inf, LPCWSTR model, void* record, INT index) override {
        modelIndexes.push_back(index);
        return CInsCmnLibEx::GetModelDriverInfo(inf, model, record, index);
    }
    std::vector<INT> modelIndexes;
    // Recorded as "driver " plus the flag; the rows show "driver 1" for the driver-only PrintUI
    // form and "driver 0" for the others.
    DWORD InstallPrinterDriver(LPCWSTR inf, void* record, DWORD flag) override {
        return Note("driver " + std::to_string(flag), [&] { return CInsCmnLibEx::InstallPrinterDriver(inf, record, flag); });
    }
    // Recorded as "inf printer|port|share|isDefault|shared", e.g. "inf Office|LPT1:|office|1|1"
    // for the shared default printer.
    DWORD InstallPrinterFromInf(LPCWSTR inf, LPCWSTR printer, LPCWSTR driver, LPCWSTR port, LPCWSTR share, INT isDefault,
                                INT shared) override {
        return Note("inf " + U8(printer) + "|" + U8(port) + "|" + U8(share) + "|" + std::to_string(isDefault) + "|" +
                        std::to_string(shared),
                    [&] { return CInsCmnLibEx::InstallPrinterFromInf(inf, printer, driver, port, share, isDefault, shared); });
    }
    // The info block is read as PRINTER_INFO_2W, and the record holds name, port, share,
    // attributes in hex and comment, with null strings shown as "<null>".
    DWORD AddPrinterFromInfo(void* info, void* extra) override {
        const auto* pi = static_cast<PRINTER_INFO_2W*>(info);
        return Note("info " + U8(pi->pPrinterName) + "|" + U8(pi->pPortName) + "|" + U8(pi->pShareName) + "|" +
                        Hex(pi->Attributes) + "|" + U8(pi->pComment),
                    [&] { return CInsCmnLibEx::AddPrinterFromInfo(info, extra); });
    }
    // Upper-case hex without prefix or padding, e.g. 2572 gives "A0C"; sixteen chars hold the
    // eight digits of any DWORD plus the terminator.
    static std::string Hex(DWORD value) {
        char text[16];
        snprintf(text, sizeof text, "%X", value);
        return text;
    }
    std::vector<std::string> calls;
    std::string failing;  // the kind ("driver", "inf", "info") that fails

private:
    // The call is recorded before the failure test, so a failed call still appears in the expected
    // library list. A case fails by prefix: failing "info" matches "info Office|..." but not
    // "driver 0". On a match the last error is set to ERROR_ACCESS_DENIED and the library function
    // is not run at all; an empty `failing` runs every call.
    DWORD Note(const std::string& call, const std::function<DWORD()>& run) {
        calls.push_back(call);
        if (!failing.empty() && call.rfind(failing, 0) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0x80070005u;
        }
        return run();
    }
};

// The model INF search, recorded and answered by the printer utility.
class RecordingUtil : public CPrinterUtilSpoolerCalls {
public:
    using CPrinterUtilSpoolerCalls::CPrinterUtilSpoolerCalls;
    // Each search is recorded first. A folder number found in `answers` copies that path (capped
    // at MAX_PATH) into `installed`, empties `medium` and returns 0; an answer of "" therefore
    // reports no INF for that folder. Unlisted folder numbers go to the printer utility's own
    // search.
    DWORD FindModelInf(LPCWSTR model, INT folderIndex, LPWSTR installed, LPWSTR medium, INT folderNumber,
                       INT clear) override {
        searches.push_back({folderIndex, folderNumber, clear});
        if (auto answer = answers.find(folderNumber); answer != answers.end()) {
            lstrcpynW(installed, answer->second.c_str(), MAX_PATH);
            medium[0] = 0;
            return 0;
        }
        return CPrinterUtilSpoolerCalls::FindModelInf(model, folderIndex, installed, medium, folderNumber, clear);
    }
    // Answers of its own in place of the printer utility's: the installed
    // INF path per folder number ("" or a path).
    std::map<INT, u16> answers;
    // Compared memberwise through the defaulted ==, so a whole vector of searches can be checked
    // with one EXPECT_EQ.
    struct Search {
        INT folderIndex, folderNumber, clear;
        bool operator==(const Search&) const = default;
    };
    std::vector<Search> searches;
};

// Records each message as its number plus only its first argument, e.g. "300 Office"; numbers
// without a set answer get IDOK.
class RecordingMessages : public CMessageService {
public:
    INT ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count) override {
        // With no arguments the text is empty and the entry is the number followed by a space.
        std::u16string text = count ? host::FormatArgs(u"%s", args, 1, false) : u"";
        shown.push_back(std::to_string(number) + " " + U8(text));
        auto answer = answers.find(number);
        return answer != answers.end() ? answer->second : IDOK;
    }
    std::vector<std::string> shown;
    std::map<DWORD, INT> answers;
};

// The spooler link the proxy reaches once SetSpoolerLink installs it; it hands out the rows'
// recording objects, null for the printer object list and the env ini data.
class Link : public CSpoolerLink {
public:
    // util_ is a RecordingUtil built on the printer utility, so GetPrinterUtil routes model INF
    // searches through the recording wrapper.
    Link(CPrinterUtil* util, CInsCmnLib* lib, CCustomActions* actions) : util_(util), lib_(lib), actions_(actions) {}
    CSpoolerPrinterUtil* GetPrinterUtil() override { return &util_; }
    CPrinterObjectList* GetPrinterObjectList() override { return nullptr; }
    CEnvIniData* GetEnvIniData() override { return nullptr; }
    CInsCmnLib* GetInsCmnLib() override { return lib_; }
    // Always returns the default given, so every module property read here takes its fallback.
    std::u16string GetModulePropertyOr(LPCWSTR defaultText) override { return defaultText; }
    CDriverSetInfo* GetDriverSetInfo() override { return &driverSet; }
    std::u16string GetX64DriverHelperName() override { return CModuleInfo().GetX64DriverHelper().Str(); }
    CPrinterRestore* GetPrinterRestore() override { return &restore; }
    CAddinManager* GetAddinManager() override { return &addins; }
    // Null unless a row installs an object, as the unrestorable-update-files row does.
    CDriverConfig* GetDriverConfig() override { return driverConfig.get(); }
    // A new marker object for each call, owned by the caller through the unique_ptr.
    std::unique_ptr<CSpoolerModuleMarkers> OpenModuleMarkers() override { return std::make_unique<CModuleInfoMarkers>(); }
    // Passes straight to the custom actions so the system's error text reaches the context log
    // that the silent-run rows read.
    void LogLastErrorText(LPCWSTR name, INT kind) override { actions_->LogLastErrorText(name, kind); }

    TestDriverSet driverSet;
    std::unique_ptr<CDriverConfig> driverConfig;
    RecordingRestore restore;
    RecordingAddins addins;
    // Public so rows can set its answers and read its searches through w.link->util_.
    RecordingUtil util_;

private:
    CInsCmnLib* lib_;
    CCustomActions* actions_;
};

// The trace log's lines the installer operations write.
class TraceLines : public CCommonUtilEx {
public:
    // Keeps every formatted line; rows compare the last one, and Last gives "(no line)" when
    // nothing was written so a failed check shows that.
    DWORD LogArgs(const WCHAR* format, const host::FormatArg* args, size_t count) override {
        lines.push_back(host::FormatArgs(format, args, count, false));
        return 0;
    }
    std::vector<u16> lines;
    std::string Last() const { return lines.empty() ? std::string("(no line)") : U8(lines.back()); }
};

// One machine with the sample medium's driver set laid out as the engine's
// copy step lays it out, the dispatcher's objects and the link.
class World {
public:
    // Steps run in order: the medium is copied, InsCmn staged, Envini.INI copied to the temp path
    // and the properties set; then the common ini section is read, the proxy, utility and library
    // are made and handed to the actions, the link is installed and the app services are scoped.
    explicit World(const std::string& preset) : machine(preset) {
        const fs::path medium = testsupport::BuildDir() / "medium" / "MISC";
        fs::create_directories(machine.Linux("C:\\Medium\\MISC"));
        fs::copy(medium, machine.Linux("C:\\Medium\\MISC"), fs::copy_options::recursive);
        machine.StageInsCmn();
        fs::copy_file(medium / "Envini.INI", machine.Linux(U8(u16(kTemp) + u"Envini.INI")));
        for (auto [name, value] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
                 {u"MODULENAME", u"OrdalPCL6"}, {u"VELIXPRODUCTNAME", u"ORDAL_PCL6"}, {u"TEMPPATH", kTemp},
                 {u"INSTALLDIR", kInstallDir}, {u"PDL_TYPE", u"PCL"}, {u"USEPRINTUI", u"1"},
                 {u"DRIVERFILE_X64", u"C:\\Medium\\MISC\\Win2003VISTA_x64"},
                 {u"DRIVERFILE_2KXP", u"C:\\Medium\\MISC\\Win2KVISTA"}, {u"ADDINSUPPORT", u"Yes"},
                 {u"NT_PRN_REGED_SPOOLED", u"1"}})
            context.Set(name, value);
        // Format texts for numbers 146 and 145; the silent-run row looks for "(printer Office)"
        // built from the second in the system error line.
        context.strings[146] = u"(driver %s)";
        context.strings[145] = u"(printer %s)";
        // xp-x86 and win2000 read the 2KVISTA section; every other preset, win7-x64 and vista-ia64
        // included, reads the X64_2003VISTA one.
        context.envIni.ReadCommonIniDataFrom((u16(kTemp) + u"Envini.INI").c_str(),
                                             preset == "xp-x86" || preset == "win2000" ? u"CommonIniData_2KVISTA"
                                                                : u"CommonIniData_X64_2003VISTA");
        auto* proxy = new CInstallerOpsProxyEx();
        // EXPECT rather than ASSERT: a constructor cannot return early, so a failed Init is
        // reported and the row goes on.
        EXPECT_EQ(proxy->Init(), 0u);
        util = new CPrinterUtilEx();
        lib = new RecordingLib();
        EXPECT_EQ(lib->Load(), 0u);
        // The raw util and lib pointers are kept after Adopt so rows can reach the utility and the
        // recording library directly.
        actions.Adopt(proxy, util, lib);
        context.actions = &actions;
        link = std::make_unique<Link>(util, lib, &actions);
        // The link installed before is kept so the destructor can put it back.
        previous = SetSpoolerLink(link.get());
        AppServices services;
        services.propertyStore = &context.store;
        services.commonUtil = &trace;
        services.messageService = &messages;
        // Run mode 1 is the one the silent-run rows use; rows that expect a question to be shown
        // switch to 0 through SetRunMode.
        services.runMode = 1;
        services.present = true;
        scope = std::make_unique<ScopedAppServices>(services);
    }
    // Teardown runs in the reverse of set-up: the services scope first, then the previous link,
    // then the actions' Term.
    ~World() {
        scope.reset();
        SetSpoolerLink(previous);
        actions.Term();
    }
    // A copy of the current services is taken before the scope is reset, so only the run mode
    // changes when the scope is made again.
    void SetRunMode(DWORD mode) {
        context.runMode = mode;
        AppServices services = CurrentAppServices();
        services.runMode = mode;
        scope.reset();
        scope = std::make_unique<ScopedAppServices>(services);
    }
    // The installed copy of a driver-set folder's PCL6 variant under
    // INSTALLDIR, where the model INF search looks for it once this run has
    // staged there.
    void CopyDriverSet(const char* folder, const char* installed) {
        // e.g. folder "Win2003VISTA_x64" and installed "Win2003VISTA_X64" give the medium's
        // "...\\Win2003VISTA_x64\\PCL6" copied to "...\\PrinterDriver\\Win2003VISTA_X64\\P6"; the
        // two names differ in case.
        const fs::path target = machine.Linux(U8(u16(kInstallDir)) + installed + "\\P6");
        fs::create_directories(target);
        fs::copy(machine.Linux(std::string("C:\\Medium\\MISC\\") + folder + "\\PCL6"), target,
                 fs::copy_options::recursive);
        // Called after every copy, so the newly written folders are marked as staged by this run.
        util->OwnStagingFolders();
    }
    CInstallerOpsProxyEx& Proxy() { return *actions.GetInstallerOpsProxy(); }
    // The buffer is zeroed, so a property never set reads as "", which the reboot flag check
    // relies on.
    u16 Property(const char16_t* name) {
        WCHAR value[1024] = {};
        context.store.GetProperty(name, value);
        return value;
    }
    // Reads journal entries from the mark on and keeps only the driver helper's "DrvHlpEnd" lines,
    // one for each helper run, so an empty result means no helper ran.
    std::vector<std::string> HelperCalls(std::int64_t mark) {
        std::vector<std::string> ends;
        for (const auto& entry : host::ReadJournal(mark))
            if (entry.kind == "drvhelper" && entry.text.rfind("DrvHlpEnd", 0) == 0) ends.push_back(entry.text);
        return ends;
    }

    TempMachine machine;
    enginetest::FakeContext context;
    RecordingMessages messages;
    TraceLines trace;
    enginetest::AdoptingActions actions;
    CPrinterUtilEx* util = nullptr;
    RecordingLib* lib = nullptr;
    std::unique_ptr<Link> link;
    CSpoolerLink* previous = nullptr;
    std::unique_ptr<ScopedAppServices> scope;
};

// A local printer's level-2 information.
struct PrinterState {
    bool exists = false;
    u16 port, share, comment, location, driver;
    DWORD attributes = 0;
};
// The first GetPrinterW only asks for the size; the buffer is at least one byte. A printer that
// does not open, or a failed second call, leaves exists false with empty fields, and null strings
// become "".
PrinterState ReadPrinter(const u16& name) {
    PrinterState state;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, nullptr)) return state;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        auto text = [](LPCWSTR t) { return t ? u16(t) : u16(); };
        state.exists = true;
        state.port = text(info->pPortName);
        state.share = text(info->pShareName);
        state.comment = text(info->pComment);
        state.location = text(info->pLocation);
        state.driver = text(info->pDriverName);
        state.attributes = info->Attributes;
    }
    ClosePrinter(printer);
    return state;
}

// Up to 520 characters; when no default printer is set the call fails and the result is "".
u16 DefaultPrinter() {
    WCHAR name[520] = {};
    DWORD size = 520;
    return GetDefaultPrinterW(name, &size) ? u16(name) : u16();
}

// Sizes the buffer, then enumerates the level-2 drivers of one environment, e.g. "Windows x64" or
// "Windows NT x86", and looks for kModel by name ignoring case; a failed enumeration counts as not
// installed.
bool DriverInstalled(const char16_t* environment) {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(environment), 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(environment), 2, buffer.data(), needed, &needed, &count))
        return false;
    const auto* drivers = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (_wcsicmp(drivers[i].pName, kModel) == 0) return true;
    return false;
}

// False when the key is missing or has no values. The loop writes RebootRequest before PrintUI
// rows, so false afterwards means the registration removed every value.
bool ModuleKeyHasValues() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kModuleKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values != 0;
}

// Environment index 5 is the default and the x64 form; the rows also use 3 for the Windows NT x86
// driver, 4 for IA64 and 1024. Each text is capped at 520 characters.
PrinterSetupItem MakeItem(const char16_t* printer, const char16_t* port, INT isDefault = 0, const char16_t* share = u"",
                          INT environmentIndex = 5) {
    PrinterSetupItem item{};
    lstrcpynW(item.iniPath, (u16(kTemp) + u"Envini.INI").c_str(), 520);
    lstrcpynW(item.driverName, kModel, 520);
    lstrcpynW(item.printerName, printer, 520);
    lstrcpynW(item.portName, port, 520);
    lstrcpynW(item.shareName, share, 520);
    item.isDefault = isDefault;
    item.environmentIndex = environmentIndex;
    return item;
}

// ---- the Vista x64 form: one scenario per row -------------------------------------------

struct Scenario {
    const char* label;
    std::function<void(World&, PrinterSetupItem&)> arrange;
    DWORD forRunning;
    DWORD result;
    std::vector<std::string> library;  // the library's driver and printer calls
    std::vector<std::string> helper;   // the helper's runs (its last export's line)
    std::function<void(World&)> check;
};

// Ends in "printer=" so rows append the printer name; substr(16) drops "DrvHlpEnd port=1" (9 + 1 +
// 6 characters) to build the port=0 line of the connection row.
const std::string kHelperEnd = "DrvHlpEnd port=1 driver=Ordal LP 1200 PCL6 directory=C:\\Windows\\system32\\spool\\drivers\\x64\\3 one=1 printer=";

TEST(PrinterRegistration, VistaX64Scenarios) {
    // Once this sets USEPRINTUI to "0", the loop also skips the RebootRequest value.
    auto noPrintUi = [](World& w) { w.context.Set(u"USEPRINTUI", u"0"); };
    const Scenario scenarios[] = {
        {"driver only with PrintUI",
         [](World&, PrinterSetupItem& item) { item.printerName[0] = 0; }, 1, 1, {"driver 1"}, {kHelperEnd},
         [](World&) {
             // An empty printer name makes the row install only the driver, so the helper still
             // runs but no printer name follows its line.
             EXPECT_TRUE(DriverInstalled(u"Windows x64"));
             EXPECT_FALSE(ModuleKeyHasValues());
         }},
        {"driver only without PrintUI",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item.printerName[0] = 0;
         },
         1, 1, {"driver 0"}, {kHelperEnd},
         [](World& w) {
             EXPECT_TRUE(DriverInstalled(u"Windows x64"));
             EXPECT_FALSE(ModuleKeyHasValues());
             // Without PrintUI the driver is flagged with 32 in the restore data and its add-ins
             // are restored and then collected, in that order.
             EXPECT_EQ(w.link->restore.calls, std::vector<std::string>{"AddAddedDriverFlags Ordal LP 1200 PCL6 32"});
             EXPECT_EQ(w.link->addins.calls, (std::vector<std::string>{"RestoreAddinFiles 3 Ordal LP 1200 PCL6",
                                                                        "CollectAddinFiles 3 Ordal LP 1200 PCL6"}));
         }},
        {"printer with PrintUI, shared and default",
         [](World&, PrinterSetupItem& item) { item = MakeItem(u"Office", u"LPT1:", 1, u"office"); }, 1, 1,
         {"inf Office|LPT1:|office|1|1"}, {},
         [](World& w) {
             // With PrintUI the printer comes from the INF call, with isDefault 1 and shared 1 for
             // the shared name.
             const PrinterState p = ReadPrinter(u"Office");
             EXPECT_TRUE(p.exists);
             EXPECT_EQ(p.port, u"LPT1:");
             EXPECT_EQ(p.share, u"office");
             EXPECT_EQ(DefaultPrinter(), u"Office");
             EXPECT_EQ(w.Property(u"VELIX_REBOOT_FLAG"), u"1");  // the module asked for a restart
             EXPECT_FALSE(ModuleKeyHasValues());
             EXPECT_EQ(w.Property(u"NT_PRN_REGED_SPOOLED"), u"0");  // the default printer
         }},
        {"printer without PrintUI",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item = MakeItem(u"Office", u"LPT1:", 1, u"office");
         },
         1, 1, {"driver 0", "info Office|LPT1:|office|A0C|"}, {kHelperEnd + "Office"},
         [](World& w) {
             const PrinterState p = ReadPrinter(u"Office");
             // Only these bits are compared, so attributes the spooler adds on its own do not fail
             // the check.
             EXPECT_EQ(p.attributes & 0xA08u, 0xA08u);
             EXPECT_EQ(DefaultPrinter(), u"Office");
             EXPECT_FALSE(ModuleKeyHasValues());  // the marker is gone at the close
             EXPECT_EQ(w.Property(u"VELIX_REBOOT_FLAG"), u"");
             // The time-outs of the model's section and the common defaults.
             HANDLE printer = nullptr;
             ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, nullptr));
             DWORD needed = 0;
             // Level 5 is asked for the time-outs; the buffer has no one-byte floor, so the ASSERT
             // on the second call stops the row if the size query gave nothing.
             GetPrinterW(printer, 5, nullptr, 0, &needed);
             std::vector<BYTE> buffer(needed);
             ASSERT_TRUE(GetPrinterW(printer, 5, buffer.data(), needed, &needed));
             ClosePrinter(printer);
             const auto* level5 = reinterpret_cast<PRINTER_INFO_5W*>(buffer.data());
             EXPECT_EQ(level5->TransmissionRetryTimeout, 90000u);
             EXPECT_EQ(level5->DeviceNotSelectedTimeout, 15000u);
         }},
        {"a port list is made on LPT1: and moved",
         [](World&, PrinterSetupItem& item) { item = MakeItem(u"Office", u"LPT1:,LPT2:"); }, 1, 1,
         {"inf Office|LPT1:||0|0"}, {},
         [](World& w) {
             // The INF call saw only "LPT1:", yet the printer ends on the whole list, and no
             // message is shown.
             EXPECT_EQ(ReadPrinter(u"Office").port, u"LPT1:,LPT2:");
             EXPECT_TRUE(w.messages.shown.empty());
             EXPECT_EQ(w.Property(u"NT_PRN_REGED_SPOOLED"), u"1");
         }},
        {"a port list the spooler refuses: message 300, still done",
         [](World& w, PrinterSetupItem& item) {
             item = MakeItem(u"Office", u"LPT1:,LPT2:");
             w.messages.answers[300] = IDOK;
             // Makes the spooler refuse a later change for the printer "Office"; the row expects
             // message 300 naming it and a result of 1.
             ASSERT_EQ(MachineTool({"spooler", "inject", "set", "Office", "1796"}).exitCode, 0);
         },
         1, 1, {"inf Office|LPT1:||0|0"}, {},
         [](World& w) { EXPECT_EQ(w.messages.shown, std::vector<std::string>{"300 Office"}); }},
        {"a connection with a LanMan cache entry",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item = MakeItem(u"\\\\srv\\dept\\p1", u"\\\\srv\\dept\\p1");
             // The server and its printer share must exist before the connection can be made.
             ASSERT_EQ(MachineTool({"net", "server", "add", "srv"}).exitCode, 0);
             ASSERT_EQ(MachineTool({"net", "share", "add", "srv", "p1", "--printer"}).exitCode, 0);
             HKEY key = nullptr;
             // The recorded info call uses "\\\\srv\\p1" although the item names
             // "\\\\srv\\dept\\p1", and the helper's line ends with the cached printer name
             // "\\\\srv\\Laser P1".
             ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u16(kLanMan) + u"\\srv\\Printers\\Laser P1").c_str(), 0,
                                       nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                       ERROR_SUCCESS);
             // Six bytes: "p1" and its terminator, three UTF-16 units of two bytes each.
             RegSetValueExW(key, u"Share Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"p1"), 6);
             RegCloseKey(key);
         },
         1, 1, {"driver 0", "info \\\\srv\\p1|\\\\srv\\p1|<null>|A50|"},
         // A port with a backslash: the helper's port flag is 0.
         {"DrvHlpEnd port=0" + kHelperEnd.substr(16) + "\\\\srv\\Laser P1"},
         [](World& w) {
             DWORD needed = 0, count = 0;
             EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
             std::vector<BYTE> buffer(needed ? needed : 1);
             ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed, &count));
             ASSERT_EQ(count, 1u);
             EXPECT_EQ(u16(reinterpret_cast<PRINTER_INFO_4W*>(buffer.data())->pPrinterName), u"\\\\srv\\p1");
             EXPECT_EQ(w.Property(u"NT_PRN_REGED_SPOOLED"), u"1");
         }},
        {"a restored printer keeps its saved settings",
         [](World& w, PrinterSetupItem& item) {
             // Given no share, the saved share, comment and attributes appear in the info call and
             // on the printer.
             item = MakeItem(u"Office", u"LPT1:", 0, u"");
             auto saved = std::make_unique<PrinterRestoreRecord>();
             lstrcpynW(saved->printerName, u"Office", 520);
             lstrcpynW(saved->shareName, u"saved", 520);
             lstrcpynW(saved->comment, u"second floor", 1040);
             lstrcpynW(saved->location, u"room 12", 1040);
             saved->attributes = 0xA4C;  // shared, default, bidi, complete first
             w.link->restore.saved = std::move(saved);
             w.context.Set(u"USEPRINTUI", u"0");
         },
         1, 1, {"driver 0", "info Office|LPT1:|saved|A4C|second floor"}, {kHelperEnd + "Office"},
         [](World& w) {
             const PrinterState p = ReadPrinter(u"Office");
             EXPECT_EQ(p.share, u"saved");
             EXPECT_EQ(p.comment, u"second floor");
             EXPECT_EQ(p.location, u"room 12");
             EXPECT_EQ(p.attributes & 0xA4Cu, 0xA4Cu);
             EXPECT_EQ(w.Property(u"NT_PRN_REGED_SPOOLED"), u"0");
             EXPECT_EQ(w.link->restore.calls,
                       (std::vector<std::string>{"AddAddedDriverFlags Ordal LP 1200 PCL6 32",
                                                 "CheckUpdateDiffVersionPrinterInfo Office|Ordal LP 1200 PCL6",
                                                 "RestoreSavedPrinter Office|0|<null>|0"}));
             // Add-in values are written for the printer after the restore, as the last add-in
             // call.
             EXPECT_EQ(w.link->addins.calls.back(), "WritePrinterAddinValues Office");
         }},
        {"a restored printer whose driver's update files cannot be put back",
         [](World& w, PrinterSetupItem& item) {
             item = MakeItem(u"Office", u"LPT1:");
             auto saved = std::make_unique<PrinterRestoreRecord>();
             lstrcpynW(saved->printerName, u"Office", 520);
             w.link->restore.saved = std::move(saved);
             // The driver config now fails to put the update files back, so the row expects a
             // result of 0 and the trace line with that status.
             w.link->driverConfig = std::make_unique<UnrestorableUpdateFiles>();
         },
         1, 0, {"inf Office|LPT1:||0|0"}, {},
         [](World& w) {
             EXPECT_EQ(w.trace.Last(), "*** ERROR : The printer \"Office\" (driver \"Ordal LP 1200 PCL6\") is made again, "
                                       "but the update files kept for its driver are not put back (status 80010005).");
         }},
        {"an additional environment: the driver only, without the model's monitor texts",
         [](World&, PrinterSetupItem& item) { item = MakeItem(u"Office", u"LPT1:", 0, u"", 3); }, 0, 1,
         {"driver 1"}, {},
         [](World&) {
             // Index 3 with forRunning 0 installs the Windows NT x86 driver alone, through "driver
             // 1", and makes no printer.
             EXPECT_TRUE(DriverInstalled(u"Windows NT x86"));
             EXPECT_FALSE(ReadPrinter(u"Office").exists);
         }},
        {"a failed driver answered Yes stops",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item = MakeItem(u"Office", u"LPT1:");
             // Run mode 0 lets the failure question be shown and answered.
             w.SetRunMode(0);
             w.lib->failing = "driver";
             // Answering message 37 with Yes stops the row with 0, and no printer call follows the
             // failed driver call.
             w.messages.answers[37] = IDYES;
         },
         1, 0, {"driver 0"}, {},
         [](World& w) { EXPECT_EQ(w.messages.shown, std::vector<std::string>{"37 Ordal LP 1200 PCL6"}); }},
        {"a failed printer answered No goes on",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item = MakeItem(u"Office", u"LPT1:");
             w.SetRunMode(0);
             w.lib->failing = "info";
             // Answering message 34 with No goes on with a result of 1 after the failed info call.
             w.messages.answers[34] = IDNO;
         },
         1, 1, {"driver 0", "info Office|LPT1:|<null>|A00|"}, {},
         [](World& w) {
             EXPECT_EQ(w.messages.shown, std::vector<std::string>{"34 Office"});
             // The installation step marks a printer added once it is whole.
             for (const auto& call : w.link->restore.calls) EXPECT_EQ(call.find("MarkPrinterAdded"), std::string::npos);
         }},
        {"a failed printer in a silent run: the system's text in the trace log",
         [](World& w, PrinterSetupItem& item) {
             item = MakeItem(u"Office", u"LPT1:");
             w.lib->failing = "inf";
         },
         1, 0, {"inf Office|LPT1:||0|0"}, {},
         [](World& w) {
             EXPECT_TRUE(w.messages.shown.empty());
             // Guards the back() calls below, which need a line to exist.
             ASSERT_FALSE(w.context.log.empty());
             EXPECT_NE(w.context.log.back().find(u"(printer Office)"), u16::npos) << U8(w.context.log.back());
             EXPECT_EQ(w.context.log.back().rfind(u"[5]", 0), u16::npos);  // described, not a bare code
         }},
        {"a failing helper after a printer without PrintUI: error 60",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item = MakeItem(u"Office", u"LPT1:");
             // The helper's DrvHlpRegister export answers 5; no DrvHlpEnd line appears, and the
             // row expects error 60 with the described text at the front of the log line.
             w.machine.SetIni("DriverHelper", "Export", "DrvHlpRegister");
             w.machine.SetIni("DriverHelper", "Answer", "5");
         },
         1, 0, {"driver 0", "info Office|LPT1:|<null>|A00|"}, {},
         [](World& w) {
             // The loop clears g_LastInstallError before each registration, so 60 comes from this
             // row.
             EXPECT_EQ(g_LastInstallError, 60u);
             EXPECT_FALSE(ModuleKeyHasValues());
             // The helper's own answer (5) is the reason the trace log gives.
             ASSERT_FALSE(w.context.log.empty());
             EXPECT_EQ(w.context.log.back().rfind(u"Access is denied.", 0), 0u) << U8(w.context.log.back());
         }},
        {"a failing helper after a connection in a silent run: its reason in the trace log",
         [&](World& w, PrinterSetupItem& item) {
             noPrintUi(w);
             item = MakeItem(u"\\\\srv\\p1", u"\\\\srv\\p1");
             ASSERT_EQ(MachineTool({"net", "server", "add", "srv"}).exitCode, 0);
             ASSERT_EQ(MachineTool({"net", "share", "add", "srv", "p1", "--printer"}).exitCode, 0);
             // Here the DrvHlpSetupPrinter export fails instead, after a connection; the log line
             // must begin with the described error and also name the connection.
             w.machine.SetIni("DriverHelper", "Export", "DrvHlpSetupPrinter");
             w.machine.SetIni("DriverHelper", "Answer", "5");
         },
         1, 0, {"driver 0", "info \\\\srv\\p1|\\\\srv\\p1|<null>|A50|"}, {},
         [](World& w) {
             EXPECT_TRUE(w.messages.shown.empty());
             ASSERT_FALSE(w.context.log.empty());
             const u16& line = w.context.log.back();
             EXPECT_EQ(line.rfind(u"Access is denied.", 0), 0u) << U8(line);
             EXPECT_NE(line.find(u"\\\\srv\\p1"), u16::npos) << U8(line);
         }},
        // A printer whose model no staged INF carries, or whose record cannot
        // be built, stops the registration with a line that names the
        // printer, the model and the INF read (without one, the medium's).
        {"no INF staged for the model",
         [](World& w, PrinterSetupItem&) {
             // With the installed x64 folder gone, no INF is found, the library is never called
             // and the line quotes the medium's INF instead.
             fs::remove_all(w.machine.Linux(U8(u16(kInstallDir)) + "Win2003VISTA_X64"));
         },
         1, 0, {}, {},
         [](World& w) {
             EXPECT_EQ(w.trace.Last(),
                       "*** ERROR : The printer \"Office\" (driver \"Ordal LP 1200 PCL6\", Windows x64) is not made: no "
                       "INF staged for it lists the model (the medium's "
                       "C:\\Medium\\MISC\\Win2003VISTA_x64\\PCL6\\OrdalP6.inf does).");
         }},
        {"the INF found does not carry the model",
         [](World& w, PrinterSetupItem&) {
             // Another product's INF, which the search answers with.
             const std::string staged = U8(u16(kInstallDir)) + "Win2003VISTA_X64\\P6\\";
             // Every "LP 1200" becomes "LP 900"; the search restarts at the replaced text, which
             // cannot match again, so the loop ends.
             std::string text = ReadFile(w.machine.Linux(staged + "OrdalP6.inf"));
             for (size_t at = text.find("LP 1200"); at != std::string::npos; at = text.find("LP 1200", at))
                 text.replace(at, 7, "LP 900");
             WriteFile(w.machine.Linux(staged + "Other.inf"), text);
             // Folder number -1 is the search made when the driver folder mask is 0, as this row's
             // is.
             w.link->util_.answers[-1] = host::Utf8ToUtf16(staged + "Other.inf");
         },
         1, 0, {}, {},
         [](World& w) {
             EXPECT_EQ(w.trace.Last().rfind(
                           "*** ERROR : The printer \"Office\" (driver \"Ordal LP 1200 PCL6\", Windows x64) is not made: "
                           "the model is not read from C:\\Program Files\\Ordal\\PrinterDriver\\Win2003VISTA_X64\\P6\\"
                           "Other.inf, the INF staged for it (status ",
                           0),
                       0u)
                 << w.trace.Last();
         }},
        {"the additional environment's driver without a staged INF",
         [](World& w, PrinterSetupItem& item) {
             // Index 3 with the x86 folder removed fails the driver itself, so the line names the
             // driver and its environment rather than a made printer.
             fs::remove_all(w.machine.Linux(U8(u16(kInstallDir)) + "Win2KVISTA"));
             item.environmentIndex = 3;
         },
         0, 0, {}, {},
         [](World& w) {
             EXPECT_EQ(w.trace.Last(),
                       "*** ERROR : The driver \"Ordal LP 1200 PCL6\" (Windows NT x86) of the printer \"Office\" is not "
                       "installed: no INF staged for it lists the model (the medium's "
                       "C:\\Medium\\MISC\\Win2KVISTA\\PCL6\\OrdalP6.inf does).");
         }},
        {"a record that cannot be built",
         [](World& w, PrinterSetupItem&) { fs::remove(w.machine.Linux(U8(u16(kTemp) + u"Envini.INI"))); },
         1, 0, {}, {},
         [](World& w) {
             // Only the prefix is compared, since the line ends with the system's text for the
             // missing file.
             EXPECT_EQ(w.trace.Last().rfind(
                           "*** ERROR : The printer \"Office\" (driver \"Ordal LP 1200 PCL6\", Windows x64) is not made: "
                           "its install record is not built: the printer settings file C:\\Program Files\\Ordal\\"
                           "InstTemp\\Envini.INI is not found (",
                           0),
                       0u)
                 << w.trace.Last();
         }},
    };
    // Each row gets a fresh win7-x64 World with both driver sets installed and the default item,
    // so `arrange` can remove folders or replace the item.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.label);
        World w("win7-x64");
        w.CopyDriverSet("Win2003VISTA_x64", "Win2003VISTA_X64");
        w.CopyDriverSet("Win2KVISTA", "Win2KVISTA");
        PrinterSetupItem item = MakeItem(u"Office", u"LPT1:");
        s.arrange(w, item);
        // Read after `arrange`, so rows that turned PrintUI off get no RebootRequest; the shared
        // default PrintUI row expects the reboot flag "1" from it.
        if (w.Property(u"USEPRINTUI") == u"1") {
            // The module answers the reboot flag with a restart request.
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kModuleKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            const DWORD request = 1;
            RegSetValueExW(key, u"RebootRequest", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&request), 4);
            RegCloseKey(key);
        }
        g_LastInstallError = 0;
        const auto journal = host::ReadJournal();
        // The last journal id before the run, or 0 for an empty journal, so HelperCalls returns
        // only this row's helper runs.
        const std::int64_t mark = journal.empty() ? 0 : journal.back().id;

        EXPECT_EQ(w.Proxy().RegisterInstalledPrinters(&item, s.forRunning), s.result);
        EXPECT_EQ(w.lib->calls, s.library);
        EXPECT_EQ(w.HelperCalls(mark), s.helper);
        s.check(w);
    }
}

// The forms of Windows 2000 to Server 2003 and of Vista IA64, at the points in
// which they differ from the Vista x86 and x64 form.
TEST(PrinterRegistration, OtherFormsAtTheirDifferences) {
    // The x86 form's line: same fields as kHelperEnd, but the W32X86 driver directory.
    const std::string x86Helper =
        "DrvHlpEnd port=1 driver=Ordal LP 1200 PCL6 directory=C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3 one=1 printer=";
    const struct {
        const char* label;
        const char* preset;
        bool printUi;
        PrinterSetupItem item;
        DWORD forRunning;
        std::vector<std::string> library;
        std::vector<std::string> helper;
        const char16_t* printerPort;  // null: no printer
    } cases[] = {
        // XP installs an additional environment's driver even with PrintUI,
        // and goes no further.
        {"XP: an additional environment with PrintUI", "xp-x86", true, MakeItem(u"Office", u"LPT1:", 0, u"", 5), 0,
         {"driver 0"}, {}, nullptr},
        // XP makes the printer on the port text as it stands; the helper,
        // found in the x64 driver folder, runs after the printer.
        {"XP: a port list without PrintUI", "xp-x86", false, MakeItem(u"Office", u"LPT1:,LPT2:", 0, u"", 3), 1,
         {"driver 0", "info Office|LPT1:,LPT2:|<null>|A00|"}, {x86Helper + "Office"}, u"LPT1:,LPT2:"},
        // IA64: no helper after the printer, nor after a connection.
        {"IA64: a printer without PrintUI", "vista-ia64", false, MakeItem(u"Office", u"LPT1:", 0, u"", 4), 1,
         {"driver 0", "info Office|LPT1:|<null>|A00|"}, {}, u"LPT1:"},
        {"IA64: a connection", "vista-ia64", false, MakeItem(u"\\\\srv\\p1", u"\\\\srv\\p1", 0, u"", 4), 1,
         {"driver 0", "info \\\\srv\\p1|\\\\srv\\p1|<null>|A50|"}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World w(c.preset);
        w.CopyDriverSet("Win2003VISTA_x64", "Win2003VISTA_X64");
        w.CopyDriverSet("Win2KVISTA", "Win2KVISTA");
        w.context.Set(u"USEPRINTUI", c.printUi ? u"1" : u"0");
        // The answer for folder number -1 points the search at the installed x64 INF.
        if (std::string(c.preset) == "vista-ia64") {
            // The sample medium has no IA64 set: the x64 INF, whose undecorated models serve IA64.
            w.link->util_.answers[-1] = std::u16string(kInstallDir) + u"Win2003VISTA_X64\\P6\\OrdalP6.inf";
        }
        // The x64 helper is copied to the system folder's spool\\drivers\\x64\\3, where the XP
        // port-list row expects it to run after the printer.
        if (std::string(c.preset) == "xp-x86") {
            // The helper where the registration loads it on every system.
            WCHAR system[MAX_PATH] = {};
            GetSystemDirectoryW(system, MAX_PATH);
            const fs::path folder = w.machine.Linux(U8(u16(system) + u"\\spool\\drivers\\x64\\3"));
            fs::create_directories(folder);
            fs::copy_file(testsupport::BuildDir() / "medium" / "MISC" / "Win2003VISTA_x64" / "PCL6" / "OrdalPCL664.dll",
                          folder / "OrdalPCL664.dll");
        }
        // Every case gets the server and share, though only the IA64 connection row uses them.
        ASSERT_EQ(MachineTool({"net", "server", "add", "srv"}).exitCode, 0);
        ASSERT_EQ(MachineTool({"net", "share", "add", "srv", "p1", "--printer"}).exitCode, 0);
        const auto journal = host::ReadJournal();
        const std::int64_t mark = journal.empty() ? 0 : journal.back().id;
        PrinterSetupItem item = c.item;
        // Each of these cases expects 1; they differ in the library calls, the helper runs and the
        // printer made.
        EXPECT_EQ(w.Proxy().RegisterInstalledPrinters(&item, c.forRunning), 1u);
        EXPECT_EQ(w.lib->calls, c.library);
        EXPECT_EQ(w.HelperCalls(mark), c.helper);
        const PrinterState printer = ReadPrinter(u"Office");
        // A null printerPort means no local "Office" may exist; otherwise it must sit on exactly
        // that port text.
        EXPECT_EQ(printer.exists, c.printerPort != nullptr);
        if (c.printerPort != nullptr) {
            EXPECT_EQ(printer.port, c.printerPort);
        }
        EXPECT_FALSE(ModuleKeyHasValues());
    }
}

// The model INF search: one search without driver folders (folder number -1),
// else folder 0 and folder 1 only after an empty INF path; the environment
// index 1024 is searched as "Windows 4.0" and passed on as it is.
TEST(PrinterRegistration, ModelInfSearchPerDriverFolderMask) {
    using Search = RecordingUtil::Search;
    // Each case gives a mask, an environment index and the folder answers, and expects these
    // searches in order; e.g. mask 3 with "" for folder 0 adds a second search on folder 1.
    const struct {
        const char* label;
        DWORD mask;
        INT index;
        std::map<INT, u16> answers;
        std::vector<Search> searches;
    } cases[] = {
        {"no driver folders", 0, 5, {{-1, u"C:\\Found\\d.inf"}}, {{4, -1, 1}}},
        {"folder 0 finds it", 3, 5, {{0, u"C:\\Found\\a.inf"}}, {{4, 0, 1}}},
        {"folder 0 finds none", 3, 5, {{0, u""}, {1, u"C:\\Found\\b.inf"}}, {{4, 0, 1}, {4, 1, 1}}},
        {"Windows 4.0 as 1024", 0, 1024, {{-1, u"C:\\Found\\c.inf"}}, {{0, -1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World w("win7-x64");
        w.link->driverSet.mask = c.mask;
        w.link->util_.answers = c.answers;
        PrinterSetupItem item = MakeItem(u"Office", u"LPT1:", 0, u"", c.index);
        // The result is not checked: only the searches and the index passed to the library matter
        // here.
        w.Proxy().RegisterInstalledPrinters(&item, 0);
        EXPECT_EQ(w.link->util_.searches, c.searches);
        // Exactly one model lookup, with the item's own index, e.g. 1024 rather than the 0
        // searched with.
        EXPECT_EQ(w.lib->modelIndexes, std::vector<INT>{c.index});
    }
}

}  // namespace printer_registration_test
