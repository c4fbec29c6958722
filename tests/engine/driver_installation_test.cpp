// The installation of drivers and printers, the removal of the printers and
// drivers it replaces, the class-driver steps and the Plug and Play devices,
// over a real shared printer list and installer operations and a printer
// utility that record what they are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/status.h"
#include "host/base/utf.h"
#include "host/spooler/winspool.h"
#include "spooler/printer_records.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace driver_installation_test {

using namespace enginetest;
using testsupport::MachineTool;

// Converts a null-terminated UTF-16 text to UTF-8 for the recorded call lines.
std::string U8(const WCHAR* text) { return host::U8(std::u16string(text)); }

// The installer operations as the steps see them: every spooler change is a
// recorded line; a line listed in `refused` answers 0 (failure).
class InstallProxy : public CInstallerOpsProxyEx {
public:
    // The running environment's bit. 32 maps to index 5 through InstallUtil's table.
    DWORD running = 32;
    // 56 is 32 | 16 | 8: the environments the machine supports unless a test narrows them.
    DWORD supported = 56;
    std::vector<std::string> calls;
    std::set<std::string> refused;
    DWORD classDriverAnswer = 1;

    // Records the line and answers 1 unless the line is in `refused`, so a test fails one precise
    // call by its full text.
    DWORD Answer(const std::string& line) {
        calls.push_back(line);
        return refused.count(line) ? 0 : 1;
    }
    DWORD GetRunningEnvironmentBit() override { return running; }
    DWORD GetSupportedEnvironments() override { return supported; }
    DWORD CopyVariantFilesForEnvironment(INT index, LPCWSTR model, DWORD flag) override {
        return Answer("copy " + std::to_string(index) + " " + U8(model) + " " + std::to_string(flag));
    }
    // The line has the form "register <index> <driver> [<printer>] <running>", with " default"
    // added for the record marked by DEFAULTINDEX.
    DWORD RegisterInstalledPrinters(PrinterSetupItem* item, DWORD running_) override {
        std::string line = "register " + std::to_string(item->environmentIndex) + " " + U8(item->driverName) + " [" +
                           U8(item->printerName) + "] " + std::to_string(running_);
        if (item->isDefault) line += " default";
        return Answer(line);
    }
    // Recorded as "delete <printer>". The removal tests refuse these lines to raise the printer
    // questions.
    DWORD CheckUsePrintUi(LPCWSTR printer) override { return Answer("delete " + U8(printer)); }
    // Recorded as "remove <driver> <index>", one line per environment a driver is removed from.
    DWORD SetSpoolerFlags(LPCWSTR driver, INT index) override {
        return Answer("remove " + U8(driver) + " " + std::to_string(index));
    }
    DWORD SetDefaultPrinterEntry(LPCWSTR entry, DWORD flag) override {
        return Answer("default " + U8(entry) + " " + std::to_string(flag));
    }
    DWORD InstallUsbClassDriver() override { return classDriverAnswer; }
    DWORD InstallIeee1394ClassDriver() override { return classDriverAnswer; }
    DWORD CallX64DriverHelper(DWORD operation, PrinterSetupItem* item, void*) override {
        return Answer("helper " + std::to_string(operation) + " " + U8(item->printerName));
    }
};

class InstallUtil : public RecordingPrinterUtil {
public:
    DWORD running = 32;
    INT netStartFailures = 0;
    // Bits 1, 2, 4, 8, 16 and 32 map to indexes 0 to 5, and any other bit maps to index 0. Only
    // the running bit answers 1. For example, bit 8 gives index 3, which is why Additionals 8
    // produce "copy 3".
    DWORD GetEnvironmentIndexForBit(DWORD bit, INT* index) override {
        const std::map<DWORD, INT> indexes{{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}};
        *index = indexes.count(bit) ? indexes.at(bit) : 0;
        return bit == running ? 1 : 0;
    }
    DWORD NetStopService(LPCWSTR name) override { return Answer("net stop " + U8(name)); }
    // Fails while `netStartFailures` is above 0, counting it down each call. With 2, the first two
    // starts fail and the third succeeds, giving three recorded starts.
    DWORD NetStartService(LPCWSTR name) override {
        calls.push_back("net start " + U8(name));
        return netStartFailures-- > 0 ? 0 : 1;
    }
    // A null filter is recorded as " all". Otherwise each filter entry is appended, so "CopyOemInf
    // A" means only driver A's INF was asked for.
    INT CopyOemInf(const CStringArray* filter, CStringArray*) override {
        std::string line = "CopyOemInf";
        if (filter == nullptr) line += " all";
        for (INT_PTR i = 0; filter != nullptr && i < filter->GetSize(); ++i) line += " " + host::U8(filter->GetAt(i).Str());
        calls.push_back(line);
        return 1;
    }
    // The old ".upd" file goes (1) unless the table says it stays (0).
    INT DeleteInstalledUpdFile(INT index, PrinterListRecord* record) override {
        const std::string line = "upd " + U8(record->DriverName) + " " + std::to_string(index);
        calls.push_back(line);
        return answers.count(line) ? static_cast<INT>(answers[line]) : 1;
    }
    // Recorded as "query <printer> <kind>". A test makes a printer busy by setting the answer for
    // that exact line.
    INT QueryPrinterState(LPCWSTR printer, INT kind, LPWSTR) override {
        return static_cast<INT>(Answer("query " + U8(printer) + " " + std::to_string(kind)));
    }

    // Plug and Play: the model's INF, the record builder, the free name and
    // the installation, which adds `pnpPrinter` (when set) as Windows would.
    DWORD findAnswer = 0;
    INT buildAnswer = 1;
    DWORD pnpAnswer = 0;
    std::string pnpPrinter;
    // A zero answer hands back a fixed INF path. Any other answer empties it. The medium path is
    // always emptied.
    DWORD FindModelInf(LPCWSTR model, INT index, LPWSTR installed, LPWSTR medium, INT, INT) override {
        calls.push_back("find " + U8(model) + " " + std::to_string(index));
        lstrcpynW(installed, findAnswer == 0 ? u"C:\\Drivers\\model.inf" : u"", MAX_PATH);
        medium[0] = 0;
        return findAnswer;
    }
    // Copies the item's printer name into the record, so the helper later sees the wanted name.
    INT BuildPrinterInstallRecord(PrinterSetupItem* item, PrinterInstallRecord* record, InsCmnDriverRecord*,
                                  INT) override {
        lstrcpynW(record->printerName, item->printerName, 520);
        return buildAnswer;
    }
    // Appends " (2)" to the given name: "Ordal Office" becomes "Ordal Office (2)".
    DWORD MakeUniquePrinterName(LPWSTR text, LPWSTR out, INT) override {
        lstrcpynW(out, (std::u16string(text) + u" (2)").c_str(), 520);
        return 0;
    }
    // A failing answer sets the error number as the real installation would. When `pnpPrinter` is
    // set, a printer of that name is added on LPT2:, which the steps then find and rename.
    DWORD InstallUsbPnpPrinter() override {
        calls.push_back("pnp usb");
        if (IsFailure(pnpAnswer)) g_LastInstallError = ErrorNumber(pnpAnswer);
        if (!pnpPrinter.empty()) {
            EXPECT_EQ(MachineTool({"printer", "add", pnpPrinter, "--driver", "Ordal Test", "--port", "LPT2:"}).exitCode,
                      0);
        }
        return pnpAnswer;
    }
    DWORD InstallIeee1394PnpPrinter() override { return Answer("pnp 1394"); }
    INT IsModelOutsideDriverSet(LPCWSTR) override { return 0; }
};

class DescribingLibrary : public RecordingLibrary {
public:
    DWORD GetModelDriverInfo(LPCWSTR, LPCWSTR, void*, INT) override { return 0; }
};

// Records which printers were marked deleted or added and the per-driver environment bits. The
// driver bits start at 0 for a driver never seen.
class InstallRestore : public FakeRestore {
public:
    std::vector<std::string> marked, added;
    std::map<std::u16string, INT> deletedBits, addedBits;
    DriverMap savedMap;
    std::map<std::u16string, PrinterRestoreRecord> saved;
    DWORD MarkPrinterDeleted(LPCWSTR printer, LPCWSTR, INT) override {
        marked.push_back(U8(printer));
        return 0;
    }
    DWORD MarkPrinterAdded(LPCWSTR printer, LPCWSTR driver, INT flag) override {
        added.push_back(U8(printer) + "|" + U8(driver) + "|" + std::to_string(flag));
        return 0;
    }
    DWORD GetDeletedDriver(LPCWSTR driver, INT* value) override {
        *value = deletedBits.count(driver) ? deletedBits[driver] : 0;
        return 0;
    }
    DWORD SetDeletedDriver(LPCWSTR driver, INT value) override {
        deletedBits[driver] = value;
        return 0;
    }
    // Added environments accumulate by OR, so 32, then 1, then 8 end as 41.
    DWORD AddAddedDriverFlags(LPCWSTR driver, INT flags) override {
        addedBits[driver] |= flags;
        return 0;
    }
    DWORD GetDeletedDriverMap(DriverMap& map) override {
        map = savedMap;
        return 0;
    }
    // 1 runs the real enumeration. Any other value is returned without enumerating, to act as a
    // failed or empty listing.
    INT listAnswer = 1;
    INT EnumInstalledPrinters(PrinterDriverMap& map) override {
        return listAnswer == 1 ? CPrinterRestoreEx::EnumInstalledPrinters(map) : listAnswer;
    }
    // Gives null for a printer that has no saved record.
    const PrinterRestoreRecord* LookupSavedPrinter(LPCWSTR printer) override {
        auto found = saved.find(printer);
        return found != saved.end() ? &found->second : nullptr;
    }
};

// A new range resets the advance count, and each step adds its increment, so a test can compare
// `advanced` with `range` to see whether the bar ends full.
class ProgressUi : public FakeUi {
public:
    INT range = -1;
    INT advanced = 0;
    std::vector<std::u16string> texts;
    DWORD SetProgressRange(INT, INT value) override {
        range = value;
        advanced = 0;
        return 0;
    }
    DWORD SetProgressPos(INT, INT value) override {
        advanced += value;
        return 0;
    }
    DWORD SetStatusText(INT, LPCWSTR text) override {
        texts.emplace_back(text);
        return 0;
    }
};

class InstallContext : public FakeContext {
public:
    InstallRestore installRestore;
    ProgressUi progress;
    INT version9x = 0;
    CPrinterRestoreEx* GetPrinterRestore() override { return &installRestore; }
    CUiControllerEx* GetUiController() override { return &progress; }
    INT GetVersion9X() override { return version9x; }
};

// Each test gets a fresh machine and opens the shared printer list. DEFAULTINDEX is empty, so no
// printer is marked default unless a test sets it.
class DriverInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_LastInstallError = 0;
        proxy = new InstallProxy;
        util = new InstallUtil;
        actions.Adopt(proxy, util, new DescribingLibrary);
        context.actions = &actions;
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
        context.Set(u"TEMPPATH", u"C:\\Temp\\");
        context.Set(u"DEFAULTINDEX", u"");
    }
    // Both lists are cleared: list 0 holds the printers to create and list 1 the installed
    // printers.
    void TearDown() override { context.printerList.ClearList(0), context.printerList.ClearList(1); }

    // A printer to create (list 0, Proc 1).
    PrinterListRecord* AddNew(const char16_t* driver, const char16_t* printer, INT additionals = 0,
                              const char16_t* port = u"LPT1:") {
        // The new record is type 3 with the given Additionals, and the call must report one record
        // added.
        EXPECT_EQ(context.printerList.AddPrinterObject(0, driver, printer, port, 3, u"", nullptr, additionals, 0,
                                                       nullptr, 0, 0, 0),
                  1);
        // The record just appended is the last install record.
        return context.printerList.GetInstallRecord(context.printerList.GetInstallCount() - 1);
    }
    // An installed printer the run removes (Proc 2) or makes again (Proc 3).
    PrinterListRecord* AddFound(INT proc, INT kind, const char16_t* driver, const char16_t* printer,
                                INT additionals = 0, INT environmentMask = 0) {
        // `kind` and `environmentMask` go into the existing record. Proc is set afterwards because
        // AddPrinterObject does not take it.
        EXPECT_EQ(context.printerList.AddPrinterObject(kind, driver, printer, u"LPT1:", 3, u"", nullptr, additionals,
                                                       0, nullptr, 0, 0, environmentMask),
                  1);
        PrinterListRecord* record = context.printerList.GetExistingRecord(context.printerList.GetExistingCount() - 1);
        record->Proc = proc;
        return record;
    }
    std::vector<std::string> ProxyCalls() const { return proxy->calls; }
    std::vector<DWORD> Shown() const {
        std::vector<DWORD> numbers;
        for (const auto& m : context.messages) numbers.push_back(m.number);
        return numbers;
    }
    bool UtilCalled(const std::string& line) const {
        for (const auto& call : util->calls)
            if (call == line) return true;
        return false;
    }

    testsupport::TempMachine machine;
    InstallContext context;
    AdoptingActions actions;
    InstallProxy* proxy = nullptr;
    InstallUtil* util = nullptr;
};

// ---- The installation.

TEST_F(DriverInstallationTest, TheEnvironmentLoopWorksTheRunningEnvironmentFirst) {
    struct Case {
        const char* what;
        DWORD running;
        INT additionals;
        INT replacedKind;  // -1: a printer to create, else a Proc-3 record of this Kind
        bool printUi;
        std::vector<std::string> calls;
    } cases[] = {
        {"x64 with Windows 4.0 and NT x86 drivers", 32, 1 | 8, -1, false,
         {"copy 5 D 0", "register 5 D [P] 1", "copy 0 D 1", "register 0 D [P] 0", "copy 3 D 1", "register 3 D [P] 0"}},
        {"the running bit among the Additionals counts once", 32, 32 | 16, -1, false,
         {"copy 5 D 0", "register 5 D [P] 1", "copy 4 D 1", "register 4 D [P] 0"}},
        {"the print UI copies nothing for the running environment", 32, 8, -1, true,
         {"register 5 D [P] 1", "copy 3 D 1", "register 3 D [P] 0"}},
        {"x86", 8, 1, -1, false, {"copy 3 D 0", "register 3 D [P] 1", "copy 0 D 1", "register 0 D [P] 0"}},
        {"a replaced printer of Kind 6 leaves out the running environment", 32, 8, 6, false,
         {"copy 3 D 1", "register 3 D [P] 0"}},
        {"a replaced printer of another Kind", 32, 0, 3, false, {"copy 5 D 0", "register 5 D [P] 1"}},
        {"a running bit above 32 skips the record", 64, 8, -1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.printerList.ClearList(0);
        context.printerList.ClearList(1);
        proxy->calls.clear();
        // The proxy and the utility must agree on the running bit, or the index table would pick a
        // different first environment.
        proxy->running = util->running = c.running;
        context.Set(u"USEPRINTUI", c.printUi ? u"1" : u"0");
        // A negative `replacedKind` means a new printer in list 0. Otherwise it is an installed
        // printer with Proc 3, to be made again.
        if (c.replacedKind < 0) AddNew(u"D", u"P", c.additionals);
        else AddFound(3, c.replacedKind, u"D", u"P", c.additionals);
        EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
        EXPECT_EQ(ProxyCalls(), c.calls);
        // Seven steps per record and two for the INF copy: the bar ends full.
        EXPECT_EQ(context.progress.range, 9);
        // With running bit 64 the record is skipped, so only the two INF-copy steps advance the
        // bar, which ends at 2 of 9.
        EXPECT_EQ(context.progress.advanced, c.running > 32 ? 2 : 9);
    }
}

// Replaced printers (Proc 3) are installed before the new ones. Proc-2 printers are not installed
// and add no progress steps, so three records give 3 * 7 + 2 = 23. DEFAULTINDEX 1 marks the second
// new printer, "Second".
TEST_F(DriverInstallationTest, ReplacedPrintersComeFirstAndTheDefaultIndexMarksOnePrinter) {
    context.Set(u"DEFAULTINDEX", u"1");
    AddNew(u"New", u"First");
    AddNew(u"New", u"Second");
    AddFound(3, 3, u"Old", u"Kept");
    AddFound(2, 3, u"Gone", u"Removed");
    EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
    EXPECT_EQ(ProxyCalls(), (std::vector<std::string>{"copy 5 Old 0", "register 5 Old [Kept] 1", "copy 5 New 0",
                                                      "register 5 New [First] 1", "copy 5 New 0",
                                                      "register 5 New [Second] 1 default"}));
    EXPECT_EQ(context.progress.range, 3 * 7 + 2);
    EXPECT_EQ(context.progress.advanced, 3 * 7 + 2);
    // Without declared driver folders every driver's INF is copied.
    EXPECT_TRUE(UtilCalled("CopyOemInf all"));
}

// Registration of A's additional environment (index 3) is refused. The install fails with
// 0x8001003C (error 60), and B is never reached. A's running environment was done, so its added
// bits are 32. No restore point or save is written, and the spooler is not stopped.
TEST_F(DriverInstallationTest, AFailedInstallStillCopiesWhatWasInstalled) {
    context.driverSet.SetRestoreInstall(1);
    context.driverSet.SetDriverFolderMask(1);
    AddNew(u"A", u"First", 8);
    AddNew(u"B", u"Second");
    proxy->refused.insert("register 3 A [First] 0");
    EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0x8001003Cu);
    EXPECT_EQ(g_LastInstallError, 60u);
    // The loops end at the failure; the INF copy of what was installed, the
    // colour step and no restore point 40 follow.
    EXPECT_EQ(ProxyCalls().back(), "register 3 A [First] 0");
    // Its printer is in place, its additional driver not: it is not marked added.
    EXPECT_TRUE(context.installRestore.added.empty());
    EXPECT_TRUE(UtilCalled("CopyOemInf A"));
    EXPECT_TRUE(context.installRestore.statuses.empty());
    EXPECT_EQ(context.store.saves, 0);
    EXPECT_EQ(context.installRestore.addedBits[u"A"], 32);
    EXPECT_FALSE(UtilCalled("net stop SPOOLER"));
}

// Both Additionals and the running environment succeed, so A's added bits are 32 | 1 | 8 = 41. The
// printer is marked added once, restore point 40 is recorded, and one save follows it.
TEST_F(DriverInstallationTest, ASuccessfulInstallWritesRestorePointFortyWithTheEnvironmentsDone) {
    context.driverSet.SetRestoreInstall(1);
    AddNew(u"A", u"First", 1 | 8);
    EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
    EXPECT_EQ(context.installRestore.statuses, std::vector<INT>{40});
    EXPECT_EQ(context.store.saves, 1);
    EXPECT_EQ(context.installRestore.addedBits[u"A"], 32 | 1 | 8);
    // Marked added once every environment of it is done.
    EXPECT_EQ(context.installRestore.added, std::vector<std::string>{"First|A|1"});
}

// A restart is asked for only by a connection port ("\\srv\p") without network support. "no" in
// lower case counts as No. Two failing starts give three starts. A start that never succeeds stops
// after five. A restart also stops the spooler first and leaves NT_PRN_REGED_SPOOLED at "0"
// instead of "1".
TEST_F(DriverInstallationTest, TheSpoolerIsRestartedWhenARegistrationAsksForIt) {
    struct Case {
        const char* what;
        const char16_t* port;
        const char16_t* networkSupport;
        INT startFailures;
        INT starts;  // 0: no restart
    } cases[] = {
        {"a local port", u"LPT1:", u"No", 0, 0},
        {"a connection without network support", u"\\\\srv\\p", u"no", 0, 1},
        {"a connection with network support", u"\\\\srv\\p", u"Yes", 0, 0},
        {"the start fails twice", u"\\\\srv\\p", u"No", 2, 3},
        {"the start never succeeds", u"\\\\srv\\p", u"No", 9, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.printerList.ClearList(0);
        util->calls.clear();
        util->netStartFailures = c.startFailures;
        context.Set(u"NETWORKSUPPORT", c.networkSupport);
        AddNew(u"A", u"P", 0, c.port);
        EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
        INT starts = 0;
        for (const auto& call : util->calls) starts += call == "net start SPOOLER";
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(UtilCalled("net stop SPOOLER"), c.starts > 0);
        WCHAR spooled[16] = {};
        context.store.GetProperty(u"NT_PRN_REGED_SPOOLED", spooled);
        EXPECT_EQ(std::u16string(spooled), c.starts > 0 ? u"0" : u"1");
    }
}

// Records with CompleteAdd are skipped in a resumed run, so with saved status 25 only "Open" is
// installed. A saved status of 45, past point 40, skips the whole installation.
TEST_F(DriverInstallationTest, AResumedRunSkipsWhatTheEarlierRunInstalled) {
    context.resume = 1;
    AddNew(u"A", u"Done")->CompleteAdd = 1;
    AddNew(u"B", u"Open");
    AddFound(3, 3, u"C", u"Replaced")->CompleteAdd = 1;
    context.installRestore.savedStatus = 25;
    EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
    EXPECT_EQ(ProxyCalls(), (std::vector<std::string>{"copy 5 B 0", "register 5 B [Open] 1"}));
    EXPECT_EQ(context.installRestore.added, std::vector<std::string>{"Open|B|1"});

    proxy->calls.clear();
    context.installRestore.savedStatus = 45;
    EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
    EXPECT_TRUE(ProxyCalls().empty());
    EXPECT_EQ(context.progress.range, 3 * 7 + 2);  // untouched since the first run
}

// Traced from the table: the tool is asked when JNQINSTALLFLAG is "Yes", when JNQDRIVERVERSION is
// other than "None", when FETCHORLEVEL "1" comes with INSTALLATION_SELECT "1" and KELOINSTALLFLAG
// "Yes", or when FETCHORLEVEL "2" comes with a KELOREGISTVERSION. FETCHOR_USE becomes "1" only
// when it was asked.
TEST_F(DriverInstallationTest, TheDeviceInformationToolIsAskedForItsPrinters) {
    struct Case {
        std::map<std::u16string, std::u16string> properties;
        bool asked;
    } cases[] = {
        {{}, false},
        {{{u"JNQINSTALLFLAG", u"Yes"}}, true},
        {{{u"JNQDRIVERVERSION", u"1.0"}}, true},
        {{{u"FETCHORLEVEL", u"1"}, {u"INSTALLATION_SELECT", u"1"}}, false},
        {{{u"FETCHORLEVEL", u"1"}, {u"INSTALLATION_SELECT", u"1"}, {u"KELOINSTALLFLAG", u"Yes"}}, true},
        {{{u"FETCHORLEVEL", u"1"}, {u"INSTALLATION_SELECT", u"2"}, {u"KELOINSTALLFLAG", u"Yes"}}, false},
        {{{u"FETCHORLEVEL", u"2"}, {u"KELOREGISTVERSION", u"3.1"}}, true},
    };
    for (const auto& c : cases) {
        util->calls.clear();
        // All six properties are set back to their neutral values first, so each case's map sets
        // only what it tests.
        for (const char16_t* name : {u"JNQINSTALLFLAG", u"KELOINSTALLFLAG"}) context.Set(name, u"No");
        for (const char16_t* name : {u"JNQDRIVERVERSION", u"KELOREGISTVERSION"}) context.Set(name, u"None");
        for (const char16_t* name : {u"FETCHORLEVEL", u"INSTALLATION_SELECT"}) context.Set(name, u"0");
        for (const auto& [name, value] : c.properties) context.Set(name.c_str(), value.c_str());
        util->answers["ReadFetchorInfoPrinters"] = 1;
        context.Set(u"FETCHOR_USE", u"0");
        EXPECT_EQ(actions.InstallDriversAndCreatePrinters(), 0u);
        EXPECT_EQ(UtilCalled("ReadFetchorInfoPrinters"), c.asked);
        WCHAR use[16] = {};
        context.store.GetProperty(u"FETCHOR_USE", use);
        EXPECT_EQ(std::u16string(use), c.asked ? u"1" : u"0");
    }
}

// Types 1 and 2 succeed even when the class driver answers 0. That answer only shows message 164.
// Type 3 is outside the table and fails with 0x80010001.
TEST_F(DriverInstallationTest, ClassDriverStepsReportOnlyAFailedAnswer) {
    struct Case {
        INT type;
        DWORD answer;
        DWORD result;
        std::vector<DWORD> shown;
    } cases[] = {
        {1, 1, 0, {}}, {2, 1, 0, {}}, {1, 0, 0, {164}}, {2, 0, 0, {164}}, {3, 1, 0x80010001u, {}},
    };
    for (const auto& c : cases) {
        context.messages.clear();
        proxy->classDriverAnswer = c.answer;
        EXPECT_EQ(actions.RunOpsSteps(c.type), c.result);
        EXPECT_EQ(Shown(), c.shown);
    }
    EXPECT_EQ(actions.RunOpsStepType1(), 0u);
    EXPECT_EQ(actions.RunOpsStepType2(), 0u);
}

// ---- The removal of the printers and drivers the installation replaces.

class RemovalTest : public DriverInstallationTest {
protected:
    // Restore data are on and DEFAULTINDEX is -1 for every removal test, so restore points are
    // recorded and no new printer is marked default.
    void SetUp() override {
        DriverInstallationTest::SetUp();
        context.driverSet.SetRestoreInstall(1);
        context.Set(u"DEFAULTINDEX", u"-1");
    }
};

// With nothing to remove, only restore points 20 and 30 are recorded. There is no proxy call and
// no progress text.
TEST_F(RemovalTest, WithoutPrintersToReplaceOnlyTheRestorePointsAreWritten) {
    context.Set(u"ADDINSUPPORT", u"Yes");
    EXPECT_EQ(actions.RemoveReplacedPrinters(), 0u);
    EXPECT_TRUE(ProxyCalls().empty());
    EXPECT_TRUE(context.progress.texts.empty());
    EXPECT_EQ(context.installRestore.statuses, (std::vector<INT>{20, 30}));
}

// Traced: printers with a name and Proc 2 or 3 are deleted, except the Kind-6 one. Driver "Old"
// (mask 1|8) is removed at indexes 0, 3 and the running 5, once even though two records name it.
// "Other" (mask 8) is removed at 3 and 5. Every Proc-2 record is marked deleted, named or not.
TEST_F(RemovalTest, PrintersAndDriversAreRemovedPerEnvironmentOncePerDriver) {
    AddFound(2, 3, u"Old", u"First", 0, 1 | 8);
    AddFound(2, 3, u"Old", u"", 0, 0);  // no printer: only its driver, which is done already
    AddFound(2, 3, u"Other", u"", 0, 8);
    AddFound(3, 3, u"Upd", u"Again", 8);
    AddFound(3, 1, u"Found", u"Local", 8);
    AddFound(3, 6, u"Kept", u"Untouched", 0);
    proxy->supported = 32 | 1;
    EXPECT_EQ(actions.RemoveReplacedPrinters(), 0u);
    EXPECT_EQ(ProxyCalls(), (std::vector<std::string>{"delete First", "delete Again", "delete Local", "remove Old 0",
                                                      "remove Old 3", "remove Old 5", "remove Other 3",
                                                      "remove Other 5"}));
    // The updated drivers lose their old ".upd" file, in the running
    // environment only for a printer of Kind 1.
    std::vector<std::string> updates;
    for (const auto& call : util->calls)
        if (call.rfind("upd ", 0) == 0) updates.push_back(call);
    // "Upd" (Additionals 8) loses the file at 3 and at the running 5. "Found" is of Kind 1 and
    // loses it at 5 only. "Kept" has no Additionals and loses it at 5.
    EXPECT_EQ(updates, (std::vector<std::string>{"upd Upd 3", "upd Upd 5", "upd Found 5", "upd Kept 5"}));
    EXPECT_EQ(context.installRestore.marked, (std::vector<std::string>{"First", "", "", "Again", "Local"}));
    // 64 is the value once all of a driver's environments are removed. The question test shows 32
    // when a stop leaves the running environment still to remove.
    EXPECT_EQ(context.installRestore.deletedBits[u"Old"], 64);
    EXPECT_EQ(context.installRestore.statuses, (std::vector<INT>{20, 30}));
    EXPECT_EQ(context.progress.texts.size(), 1u);
    // The Additionals keep what the system can hold; the spooler restarted once.
    EXPECT_EQ(context.printerList.GetExistingRecord(3)->Additionals, 0);
    EXPECT_EQ(std::count(util->calls.begin(), util->calls.end(), "net stop SPOOLER"), 1);
}

// A refused printer delete asks question 58 for Proc 2 and question 57 for Proc 3. A refused
// driver removal asks question 56. Answer 6 (Yes) stops with 0x80010059 (error 89). Answer 7 (No)
// goes on: the printer's Proc drops to 0, while the driver's record keeps Proc 2.
TEST_F(RemovalTest, TheQuestionsDecideWhetherTheRemovalStops) {
    struct Case {
        const char* what;
        INT proc;
        std::string refused;
        DWORD question;
        INT answer;
        DWORD result;
        INT procAfter;
    } cases[] = {
        {"a printer to remove, Yes", 2, "delete P", 58, 6, 0x80010059u, 2},
        {"a printer to remove, No", 2, "delete P", 58, 7, 0, 0},
        {"a printer to replace, Yes", 3, "delete P", 57, 6, 0x80010059u, 3},
        {"a printer to replace, No", 3, "delete P", 57, 7, 0, 0},
        {"a driver, Yes", 2, "remove D 5", 56, 6, 0x80010059u, 2},
        {"a driver, No", 2, "remove D 5", 56, 7, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.printerList.ClearList(1);
        context.messages.clear();
        context.installRestore.statuses.clear();
        context.installRestore.deletedBits.clear();
        proxy->calls.clear();
        // Only the line named by the case is refused, so exactly one question is raised.
        proxy->refused = {c.refused};
        context.answers = {{c.question, c.answer}};
        g_LastInstallError = 0;
        PrinterListRecord* record = AddFound(c.proc, 3, u"D", u"P", 0, 0);
        EXPECT_EQ(actions.RemoveReplacedPrinters(), c.result);
        EXPECT_EQ(Shown(), std::vector<DWORD>{c.question});
        EXPECT_EQ(record->Proc, c.procAfter);
        if (c.result != 0) {
            EXPECT_EQ(g_LastInstallError, 89u);
            // A stop at a printer comes before any restore point is recorded. A stop at a driver
            // comes after point 20, so the statuses are not empty.
            EXPECT_EQ(context.installRestore.statuses.empty(), c.question != 56);
        }
        // A stop at a driver puts back the environment still to remove.
        if (c.question == 56) {
            EXPECT_EQ(context.installRestore.deletedBits[u"D"], c.answer == 6 ? 32 : 64);
        }
    }
}

// On Windows 9x (version 490, running bit 1), a refused removal at index 0 asks question 55 and
// the removal stops with 0x80010059.
TEST_F(RemovalTest, TheDriverFilesQuestionOfWindows9x) {
    context.version9x = 490;
    proxy->running = util->running = 1;
    proxy->refused = {"remove D 0"};
    AddFound(3, 3, u"D", u"P");
    EXPECT_EQ(actions.RemoveReplacedPrinters(), 0x80010059u);
    EXPECT_EQ(Shown(), std::vector<DWORD>{55});
}

// On Windows NT an old ".upd" file that cannot be removed asks the same
// question: Yes stops with the environment put back, No goes on.
TEST_F(RemovalTest, TheDriverFilesQuestionOfWindowsNt) {
    for (const INT answer : {6, 7}) {
        SCOPED_TRACE(answer);
        context.printerList.ClearList(1);
        context.messages.clear();
        context.installRestore.deletedBits.clear();
        util->calls.clear();
        util->answers["upd D 3"] = 0;
        context.answers = {{55, answer}};
        AddFound(3, 3, u"D", u"P", 8);
        EXPECT_EQ(actions.RemoveReplacedPrinters(), answer == 6 ? 0x80010059u : 0u);
        EXPECT_EQ(Shown(), std::vector<DWORD>{55});
        EXPECT_EQ(context.messages[0].text, u"D");
        // Yes puts back bit 8, the environment still to remove. No ends with the driver fully
        // removed (64).
        EXPECT_EQ(context.installRestore.deletedBits[u"D"], answer == 6 ? 8 : 64);
        // No: the running environment still loses its file.
        EXPECT_EQ(std::count(util->calls.begin(), util->calls.end(), "upd D 5"), answer == 6 ? 0 : 1);
    }
}

// The CCustomActions body, not the Ex one, queries the record's printer before anything is
// removed. A busy answer shows message 33 with the printer's name. Run mode 1 fails with
// 0x80010058 (error 88). Run mode 0 also shows message 41 and fails with 0x8001001F (error 31). No
// installer operation is called in either mode.
TEST_F(RemovalTest, ABusyDriverStopsBeforeAnyPrinterIsRemoved) {
    // The generic body asks the printer utility about the record's printer.
    util->answers["query Busy 1"] = 1;
    AddFound(3, 3, u"D", u"Busy");
    Adopting<CCustomActions> generic;
    generic.Adopt(new InstallProxy, new InstallUtil, new RecordingLibrary);
    // The generic object has its own utility, so the busy answer must be set on it as well as on
    // the fixture's.
    auto* genericUtil = static_cast<InstallUtil*>(generic.GetPrinterUtil());
    genericUtil->answers["query Busy 1"] = 1;
    for (DWORD mode : {1u, 0u}) {
        context.messages.clear();
        context.runMode = mode;
        const DWORD result = generic.RemoveReplacedPrinters();
        EXPECT_EQ(result, mode == 1 ? 0x80010058u : 0x8001001Fu);
        EXPECT_EQ(g_LastInstallError, mode == 1 ? 88u : 31u);
        EXPECT_EQ(Shown(), mode == 1 ? std::vector<DWORD>{33} : (std::vector<DWORD>{33, 41}));
        EXPECT_EQ(context.messages[0].text, u"Busy");
        EXPECT_TRUE(static_cast<InstallProxy*>(generic.GetInstallerOpsProxy())->calls.empty());
    }
}

// Saved status 10 removes the printers not yet CompleteDel, then the driver from saved bit 8
// (index 3) and the running 5. Status 25 skips the printers. Status 35 skips the drivers too. Each
// run loads the property table.
TEST_F(RemovalTest, AResumedRunGoesOnFromItsSavedProgress) {
    struct Case {
        const char* what;
        INT status;
        std::vector<std::string> calls;
    } cases[] = {
        {"before the printers were removed", 10, {"delete Open", "remove D 3", "remove D 5"}},
        {"printers removed, drivers from the saved bit", 25, {"remove D 3", "remove D 5"}},
        {"drivers removed too", 35, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.printerList.ClearList(1);
        proxy->calls.clear();
        context.installRestore.statuses.clear();
        context.resume = 1;
        context.installRestore.savedStatus = c.status;
        context.installRestore.savedMap = {{u"D", 8}};
        AddFound(2, 3, u"D", u"Done", 0, 1 | 8)->CompleteDel = 1;
        AddFound(2, 3, u"D", u"Open", 0, 1 | 8);
        EXPECT_EQ(actions.RemoveReplacedPrinters(), 0u);
        EXPECT_EQ(ProxyCalls(), c.calls);
        EXPECT_EQ(context.store.loads > 0, true);
    }
}

// A saved position that is not one environment bit is damaged data: nothing
// is removed from an environment the driver never had.
TEST_F(RemovalTest, ADamagedSavedPositionStopsTheResumedRemoval) {
    // Two bits (12 and 3), no bit (0) and a negative value are all rejected with ErrFileFormat. No
    // installer operation is called, and the log's last line names the damaged restore data.
    for (const INT saved : {12, 3, 0, -8}) {
        SCOPED_TRACE(saved);
        context.printerList.ClearList(1);
        proxy->calls.clear();
        context.resume = 1;
        context.installRestore.savedStatus = 25;
        context.installRestore.savedMap = {{u"D", saved}};
        AddFound(2, 3, u"D", u"Gone", 0, 4 | 8 | 16);
        g_LastInstallError = 0;
        context.log.clear();
        EXPECT_EQ(actions.RemoveReplacedPrinters(), StatusFailure(ErrFileFormat));
        EXPECT_EQ(g_LastInstallError, static_cast<DWORD>(ErrFileFormat));
        EXPECT_TRUE(ProxyCalls().empty());
        ASSERT_FALSE(context.log.empty());
        EXPECT_NE(context.log.back().find(u"restore data are damaged"), std::u16string::npos);
    }
}

// The default printer went with a removed printer: the first printer left
// takes its place, on machines set up with the `machine` tool.
TEST(RemovalDefaultPrinter, TheFirstRemainingPrinterBecomesTheDefault) {
    // On win7-x64, with another printer present and DEFAULTINDEX -1, "Remaining" becomes the
    // default and the index stays -1. With no other printer, no default is written and
    // DEFAULTINDEX becomes "0". A set index ("2") or the 2008r2-core preset writes no default.
    struct Case {
        const char* preset;
        bool otherPrinter;
        const char* defaultIndex;
        std::string defaultEntry;  // "" none written
        const char16_t* indexAfter;
    } cases[] = {
        {"win7-x64", true, "-1", "default Remaining,winspool,LPT2: 1", u"-1"},
        {"win7-x64", false, "-1", "", u"0"},
        {"win7-x64", true, "2", "", u"2"},
        {"2008r2-core", true, "-1", "", u"-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.defaultIndex);
        testsupport::TempMachine machine(c.preset);
        ASSERT_EQ(MachineTool({"driver", "add", "Ordal Test", "--env", "Windows x64"}).exitCode, 0);
        if (c.otherPrinter) {
            ASSERT_EQ(MachineTool({"printer", "add", "Remaining", "--driver", "Ordal Test", "--port", "LPT2:"}).exitCode, 0);
        }
        InstallContext context;
        AdoptingActions actions;
        auto* proxy = new InstallProxy;
        actions.Adopt(proxy, new InstallUtil, new RecordingLibrary);
        context.actions = &actions;
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
        context.Set(u"DEFAULTINDEX", host::U16(c.defaultIndex).c_str());
        // The saved record's default attribute is what tells the removal that "Gone" was the
        // default printer.
        PrinterRestoreRecord saved;
        saved.attributes = PRINTER_ATTRIBUTE_DEFAULT;
        context.installRestore.saved[u"Gone"] = std::move(saved);
        ASSERT_EQ(context.printerList.AddPrinterObject(3, u"Ordal Test", u"Gone", u"LPT1:", 3, u"", nullptr, 0, 0,
                                                       nullptr, 0, 0, 0),
                  1);
        // Proc 2 marks "Gone" for removal, so the default question arises.
        context.printerList.GetExistingRecord(0)->Proc = 2;
        EXPECT_EQ(actions.RemoveReplacedPrinters(), 0u);
        std::vector<std::string> defaults;
        for (const auto& call : proxy->calls)
            if (call.rfind("default ", 0) == 0) defaults.push_back(call);
        EXPECT_EQ(defaults, c.defaultEntry.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.defaultEntry});
        WCHAR index[16] = {};
        context.store.GetProperty(u"DEFAULTINDEX", index);
        EXPECT_EQ(std::u16string(index), c.indexAfter);
        context.printerList.ClearList(1);
    }
}

// ---- Plug and Play devices.

class PnpDevicesTest : public DriverInstallationTest {
protected:
    // The machine already has driver "Ordal Test" and printer "Before", so the Plug and Play
    // printer is a new one in the printer list taken before and after.
    void SetUp() override {
        DriverInstallationTest::SetUp();
        context.Set(u"MODULENAME", u"OrdalPCL6");
        context.Set(u"VELIXPRODUCTNAME", u"ORDAL_PCL6");
        ASSERT_EQ(MachineTool({"driver", "add", "Ordal Test", "--env", "Windows x64"}).exitCode, 0);
        ASSERT_EQ(MachineTool({"printer", "add", "Before", "--driver", "Ordal Test", "--port", "LPT1:"}).exitCode, 0);
    }
    std::string Printers() { return MachineTool({"printers"}).out; }
};

// The Plug and Play printer arrives as "Ordal USB". With VELIXBASENAME set, it is renamed to the
// free form of that name, "Ordal Office (2)". Without it, the name stays. When the list before
// cannot be read, the helper gets the record's own name "Wanted" and no rename happens.
TEST_F(PnpDevicesTest, TheNewPrinterGetsItsFinalNameAndTheHelperItsSettings) {
    struct Case {
        const char* what;
        const char16_t* baseName;  // the module's name override
        INT listAnswer;
        std::string helper;
        std::string endsAs;
    } cases[] = {
        {"renamed to the free form of the module's name", u"Ordal Office", 1, "helper 1 Ordal USB",
         "Ordal Office (2)"},
        {"without the module's name the Plug and Play name stays", u"", 1, "helper 1 Ordal USB", "Ordal USB"},
        {"without the list before, the record's own printer", u"Ordal Office", 0, "helper 1 Wanted", "Ordal USB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Printers left by an earlier case are deleted first. A missing one is not an error, so
        // the exit codes are not checked.
        MachineTool({"printer", "delete", "Ordal USB"});
        MachineTool({"printer", "delete", "Ordal Office (2)"});
        context.printerList.ClearList(0);
        proxy->calls.clear();
        context.Set(u"VELIXBASENAME", c.baseName);
        context.installRestore.listAnswer = c.listAnswer;
        util->pnpPrinter = "Ordal USB";
        AddNew(u"Ordal Test", u"Wanted", 0, u"USB001");
        EXPECT_EQ(actions.InstallUsbDevices(), 0u);
        EXPECT_EQ(ProxyCalls(), std::vector<std::string>{c.helper});
        EXPECT_NE(Printers().find(c.endsAs), std::string::npos) << Printers();
        // FindModelInf is asked about the record's driver with index 4 in every case.
        EXPECT_TRUE(UtilCalled("find Ordal Test 4"));
    }
}

// No record, no INF, a failed record build or a refused helper all end as 0x8002003C with error
// 60. A failing Plug and Play installation wins over these and keeps its own 0x8001001F and error
// 31. The installation runs in every case.
TEST_F(PnpDevicesTest, EveryFailureAroundThePlugAndPlayInstallationIsErrorSixty) {
    struct Case {
        const char* what;
        bool record;
        DWORD find;
        INT build;
        std::string refused;
        DWORD pnp;
        DWORD result;
        DWORD error;
    } cases[] = {
        {"no printer to create", false, 0, 1, "", 0, 0x8002003Cu, 60},
        {"no INF of the model", true, 0x80010041u, 1, "", 0, 0x8002003Cu, 60},
        {"the record cannot be built", true, 0, 0, "", 0, 0x8002003Cu, 60},
        {"the helper refuses", true, 0, 1, "helper 1 Wanted", 0, 0x8002003Cu, 60},
        {"the installation's own failure comes first", false, 0, 1, "", 0x8001001Fu, 0x8001001Fu, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.printerList.ClearList(0);
        util->calls.clear();
        util->findAnswer = c.find;
        util->buildAnswer = c.build;
        util->pnpPrinter.clear();
        util->pnpAnswer = c.pnp;
        proxy->refused = {c.refused};
        g_LastInstallError = 0;
        if (c.record) AddNew(u"Ordal Test", u"Wanted", 0, u"USB001");
        EXPECT_EQ(actions.InstallUsbDevices(), c.result);
        EXPECT_EQ(g_LastInstallError, c.error);
        // The Plug and Play installation runs whatever the preparation gave.
        EXPECT_TRUE(UtilCalled("pnp usb"));
    }
}

// The generic body forwards the IEEE 1394 installation's status unchanged. A connection type of 3
// is rejected with 0x80010001 and error 1.
TEST_F(PnpDevicesTest, TheGenericBodyChoosesTheConnectionKind) {
    Adopting<CCustomActions> generic;
    auto* genericUtil = new InstallUtil;
    generic.Adopt(new InstallProxy, genericUtil, new RecordingLibrary);
    genericUtil->answers["pnp 1394"] = 0x8001001Fu;
    EXPECT_EQ(generic.InstallIeee1394Devices(), 0x8001001Fu);
    EXPECT_EQ(genericUtil->calls, std::vector<std::string>{"pnp 1394"});
    EXPECT_EQ(generic.InstallPnpDevices(3), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);
}

}  // namespace driver_installation_test
