// The printer utility's restore-data steps: the resume question, saving the
// data, the printers that cannot be saved and the log lines of load failures.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/fs/profile.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "tests/printerutil/printer_util_fixture.h"

namespace restore_steps_test {

using namespace putest;

class RecordingRestore : public CPrinterRestoreEx {
public:
    // Records "init" so a case can check that new restore file paths are set up right after the
    // earlier data are deleted; it always succeeds.
    DWORD InitRestoreFilePaths() override {
        calls.push_back(u"init");
        return 0;
    }
    // The five answers below come from the public fields, so each case of the resume test can set
    // a different earlier run before calling the utility.
    bool HasInstallInfo() const override { return present; }
    std::u16string InstallStatusText() override { return u"35"; }
    INT IsResumable() override { return resumable; }
    INT IsFinishedRun() override { return finished; }
    INT IsSameRunMode() override { return sameMode; }
    // The force flag is part of the record: discarded data expect "delete 1", and the data of a
    // finished run expect "delete 0".
    DWORD DeleteRestoreData(INT force) override {
        calls.push_back(host::FormatW(u"delete %d", force));
        return 0;
    }
    DWORD SaveInstallInfo() override {
        calls.push_back(u"save");
        return saveStatus;
    }
    // The status comes from writeStatus when the printer is listed there, and is 0 otherwise; the
    // count check keeps operator[] from adding an entry.
    DWORD WritePrinterDataFile(LPCWSTR name, INT defaultFlag) override {
        calls.push_back(host::FormatW(u"write %s %d", name, defaultFlag));
        return writeStatus.count(name) ? writeStatus[name] : 0;
    }
    // The defaults describe earlier data that are present, resumable, from the same run mode and
    // not finished.
    bool present = true;
    INT resumable = 1, sameMode = 1, finished = 0;
    DWORD saveStatus = 0;
    std::map<std::u16string, DWORD> writeStatus;
    std::vector<std::u16string> calls;
};

// Each name asked for is recorded in order, and the block is always left null; names in `refused`
// get 0x80070005 and all others 0.
class QueryLibrary : public CInsCmnLibEx {
public:
    DWORD CallFunction16(LPCWSTR name, void** block) override {
        asked.push_back(name);
        *block = nullptr;
        return refused.count(name) ? 0x80070005u : 0;
    }
    std::set<std::u16string> refused;
    std::vector<std::u16string> asked;
};

class RestoreStepsTest : public PrinterUtilTest {
protected:
    // Points the shared Site's restore object, printer list, driver-set info and library at this
    // fixture's members, so the utility under test reaches these fakes and not real ones.
    void SetUp() override {
        PrinterUtilTest::SetUp();
        // ASSERT stops the test here if the list cannot be opened, before any Site pointer is set.
        ASSERT_EQ(list.OpenPrinterObjectList(), 0u);
        driverSet.SetRestoreInstall(1);
        Site().printerRestore = &restore;
        Site().printerList = &list;
        Site().driverSetInfo = &driverSet;
        Site().insCmnLib = &library;
    }
    void TearDown() override {
        list.ClosePrinterObjectList();
        PrinterUtilTest::TearDown();
    }
    // Adds one record with a fixed driver and port, expects 1 back, then sets the proc value that
    // MatchPrinterObject reads.
    void Add(INT kind, const char16_t* printer, INT proc) {
        ASSERT_EQ(list.AddPrinterObject(kind, u"Ordal LP 100", printer, u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
        list.SetCurrentProc(proc);
    }
    RecordingRestore restore;
    CPrinterObjectListEx list;
    CDriverSetInfoEx driverSet;
    QueryLibrary library;
    CPrinterUtilEx util;
};

TEST_F(RestoreStepsTest, TheResumeQuestionDecidesWhatHappensToTheEarlierData) {
    // Data that are not resumed go, and the trace log says why.
    const std::u16string discarded = u"The restore data of an earlier run were discarded: ";
    // runMode 0 is an interactive run and 1 a silent one; answer 6 stands for Yes and 7 for No;
    // resume is the expected resumeMode, where -1 means it is left untouched.
    struct Case {
        const char* what;
        DWORD runMode;
        bool present;
        INT resumable, sameMode, answer;
        DWORD restoreMode;
        INT resume;
        std::vector<std::u16string> calls;
        std::vector<UINT> asked;
        std::u16string why;  // "": nothing logged
        bool unread = false;  // the settings file reads as nothing: the data stay, the run stops
        INT finished = 0;     // the data of a run cut off in its finish (Status 1000)
    } cases[] = {
        {"no earlier data", 1, false, 0, 1, 6, 1, -1, {}, {}, u""},
        {"a Status that is no state to resume", 1, true, 0, 1, 6, 1, 0, {u"delete 1", u"init"}, {},
         u"their Status \"35\" is no state of an installation to resume."},
        {"interactive, Yes", 0, true, 1, 1, 6, 0, 1, {}, {2603}, u""},
        {"interactive, No", 0, true, 1, 1, 7, 0, 0, {u"delete 1", u"init"}, {2603},
         u"the user chose not to resume the earlier run."},
        {"another run mode", 0, true, 1, 0, 6, 1, 0, {u"delete 1", u"init"}, {}, u"they were kept by a silent run."},
        {"silent, asked to resume", 1, true, 1, 1, 6, 1, 1, {}, {}, u""},
        {"silent, not asked to resume", 1, true, 1, 1, 6, 0, 0, {u"delete 1", u"init"}, {},
         u"the silent settings do not ask to resume it ([Restore Info] RestoreMode=Yes)."},
        {"silent, the settings file reads as nothing", 1, true, 1, 1, 6, 0, -1, {}, {},
         u"*** ERROR : The restore data of an earlier run are kept, and the run stops: nothing is read from the "
         u"silent settings file C:\\Silent.ini: it holds no section.",
         true},
        // A finished run is never resumed, whatever the settings or the person
        // would answer: its data go, and this run runs its own settings.
        {"silent, asked to resume a finished run", 1, true, 0, 1, 6, 1, 0, {u"delete 0", u"init"}, {}, u"", false, 1},
        {"interactive, a finished run", 0, true, 0, 1, 6, 0, 0, {u"delete 0", u"init"}, {}, u"", false, 1},
    };
    Set(u"SILENTPATH", u"C:\\Silent.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The unread case writes an empty file, which holds no section; every other case writes
        // one [SelectMenu] section.
        testsupport::WriteFile(M().Linux("C:\\Silent.ini"), c.unread ? "" : "[SelectMenu]\r\nPrinter=1\r\n");
        restore.calls.clear();
        Site().messages.clear();
        Site().log.clear();
        // Reset to -1 so a case that never decides, such as no earlier data or unread settings,
        // still shows -1.
        Site().resumeMode = -1;
        Site().runMode = c.runMode;
        Site().answer = c.answer;
        Site().restoreMode = c.restoreMode;
        restore.present = c.present;
        restore.resumable = c.resumable;
        restore.sameMode = c.sameMode;
        restore.finished = c.finished;
        // 0x80010019 is returned only when the settings file reads as nothing; every other case,
        // resumed or discarded, returns 0.
        EXPECT_EQ(util.AskResumeEarlierRun(), c.unread ? 0x80010019u : 0u);
        EXPECT_EQ(Site().resumeMode, c.resume);
        EXPECT_EQ(restore.calls, c.calls);
        // Only the interactive case whose data can be resumed shows a message, 2603; a silent or
        // finished run asks nobody.
        std::vector<UINT> asked;
        for (const auto& m : Site().messages) asked.push_back(m.id);
        EXPECT_EQ(asked, c.asked);
        // A resume is said.
        const std::u16string resumes = u"The run resumes the installation of an earlier run, which did not finish (" +
                                       std::u16string(restore.ListPath()) + u", [InstallInfo] Status=35).";
        const std::u16string completed = u"The restore data of an earlier run, which finished its installation and "
                                         u"was cut off before its end (" +
                                         std::u16string(restore.ListPath()) +
                                         u", [InstallInfo] Status=1000) were deleted; what it stopped is started "
                                         u"again as this run ends.";
        // The expected log is chosen in order: a resume logs `resumes`, a finished run logs
        // `completed`, an empty why logs nothing, and otherwise the why is logged. The unread case
        // logs its why alone, and every other case puts `discarded` before it. For example,
        // "interactive, No" has resume 0, finished 0 and a why, so it logs discarded + "the user
        // chose not to resume the earlier run.".
        EXPECT_EQ(Site().log, c.resume == 1     ? std::vector<std::u16string>{resumes}
                              : c.finished == 1 ? std::vector<std::u16string>{completed}
                              : c.why.empty()   ? std::vector<std::u16string>{}
                                                : std::vector<std::u16string>{c.unread ? c.why : discarded + c.why});
    }
}

TEST_F(RestoreStepsTest, PrintersToReplaceThatCannotBeSavedAreLeftAloneAndAskedAboutOnce) {
    Add(3, u"Office A", 3);
    Add(3, u"Office B", 3);
    Add(3, u"Office C", 3);
    Add(1, u"Removed", 2);
    // The library refuses two of the three printers to replace, B and C.
    library.refused = {u"Office B", u"Office C"};
    Site().answer = 6;
    EXPECT_EQ(util.MatchPrinterObject(), 1u);
    // Only the three kind-3 records are asked about, in the order they were added; the kind-1
    // "Removed" record is not.
    EXPECT_EQ(library.asked, (std::vector<std::u16string>{u"Office A", u"Office B", u"Office C"}));
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 57u);
    // With Yes a single question is shown for both refused printers, and its arguments name the
    // first refused one twice.
    EXPECT_EQ(Site().messages[0].args, (std::vector<std::u16string>{u"Office B", u"Office B"}));
    // Both refused printers have their Proc cleared to 0, while Office A keeps 3.
    EXPECT_EQ(list.GetExistingRecord(1)->Proc, 0);
    EXPECT_EQ(list.GetExistingRecord(2)->Proc, 0);
    EXPECT_EQ(list.GetExistingRecord(0)->Proc, 3);

    // Every No: each is asked, the result stays 0.
    Site().messages.clear();
    // Gives both refused records Proc 3 again, so the second call meets them as printers to
    // replace.
    list.GetExistingRecord(1)->Proc = 3;
    list.GetExistingRecord(2)->Proc = 3;
    Site().answer = 7;
    EXPECT_EQ(util.MatchPrinterObject(), 0u);
    EXPECT_EQ(Site().messages.size(), 2u);
}

}  // namespace restore_steps_test
