// The message service in silent and interactive runs, with the texts of the
// built resource module.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/property_store.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/ui/ui.h"
#include "host/ui/winuser.h"
#include "tests/support/temp_machine.h"

namespace message_service_test {

using namespace testsupport;

// Fixture that gives each test the built resource module as the source of message texts. It also
// sets up a property store whose WindowsFolder holds the folder of the trace log at
// C:\Windows\trace.log, and a failure handler that gathers UI failure texts into errors_. A test
// picks a run mode with RunMode before calling the service, then reads back what the service did
// through LogMessages and Boxes.
class MessageServiceTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The program lives in the test's machine, and so do the files beside it
        // (the sample values MsgView\MsgSample.ini).
        host::SetProgramPath(u"C:\\Program\\Setup.exe");
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        // The module is copied into the machine's own C:\Stage so it can be loaded by that Windows
        // path.
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        // LOAD_LIBRARY_AS_DATAFILE maps the module only for its resources; none of its code runs.
        module_ = LoadLibraryExW(u"C:\\Stage\\SetupUI.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
        // Makes the loaded module the resource handle, so the service's string loads read the
        // texts of this module.
        AfxSetResourceHandle(module_);
        // InteractiveRunsShowABoxAndReturnTheAnswer expects this list to stay empty.
        host::ui::SetFailureHandler([this](const std::string& e) { errors_.push_back(e); });
        store_.SetProperty(u"WindowsFolder", u"C:\\Windows\\");
        // OpenTraceLog returns 0 on success; LogMessages later reads this same file.
        ASSERT_EQ(util_.OpenTraceLog(u"C:\\Windows\\trace.log"), 0u);
    }
    // Undoes SetUp in reverse order. The services scope ends before the store and utility it
    // points at are closed, and the resource handle is cleared before the module is freed.
    void TearDown() override {
        scope_.reset();
        util_.CloseTraceLog();
        host::ui::UseScript("");
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        host::SetProgramPath(u"");
        MachineTest::TearDown();
    }
    // Installs services that point at the fixture's store and utility with the given run mode; the
    // tests use 1 for a silent run and 0 for an interactive one. The old scope is ended before the
    // new one is made, so two scopes never overlap.
    void RunMode(DWORD mode) {
        AppServices services;
        services.propertyStore = &store_;
        services.commonUtil = &util_;
        services.runMode = mode;
        scope_.reset();
        scope_ = std::make_unique<ScopedAppServices>(services);
    }
    // The messages of the trace log's lines (after the time stamp), header and footer left out.
    std::vector<std::u16string> LogMessages() {
        std::string bytes = ReadFile(M().Linux("C:\\Windows\\trace.log"));
        std::u16string text;
        // Pairs of bytes are decoded as little-endian UTF-16 units, starting after the first two
        // bytes; an odd last byte is left out by the i + 1 test.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        std::vector<std::u16string> lines;
        size_t start = 0;
        // Only text ended by CR LF becomes a line; a trailing piece without it is dropped.
        for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
            std::u16string line = text.substr(start, end - start);
            // Lines starting with === are the header and footer and are skipped.
            if (line.rfind(u"===", 0) == 0) continue;
            // The 24 characters are 10 for the date, a blank, 12 for the time with milliseconds
            // and a blank; shorter lines are kept whole.
            lines.push_back(line.size() > 24 ? line.substr(24) : line);  // "yyyy/mm/dd hh:mm:ss.mmm "
        }
        return lines;
    }
    // Texts of the message boxes the host recorded in its journal, in the order shown; the tests
    // search them for title=, style= and the message text.
    std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        for (auto& e : host::ReadJournal())
            if (e.kind == "messagebox") boxes.push_back(e.text);
        return boxes;
    }
    HMODULE module_ = nullptr;
    std::vector<std::string> errors_;
    CPropertyStoreEx store_;
    CCommonUtilEx util_;
    CMessageServiceEx service_;
    // Held by pointer so RunMode can replace the scope and TearDown can end it before the members
    // it refers to.
    std::unique_ptr<ScopedAppServices> scope_;
};

// In a silent run each of these messages returns IDYES without a box. A question (33, 125) logs
// "Answered: Yes" after three blanks; a plain message logs the three blanks alone. Case 25 shows
// that a %s inside an argument is written as it stands, not read as another placeholder.
TEST_F(MessageServiceTest, SilentRunsLogAndAnswerYes) {
    RunMode(1);
    const struct {
        DWORD number;
        std::u16string argument;
        std::u16string line;
    } cases[] = {
        {33, u"Ordal P1",
         u"Message: The driver used by Ordal P1 is in use. Do you want to stop the installation?   Answered: Yes"},
        {41, u"", u"Message: The installation could not be completed.   "},
        {25, u"C:\\x\\100%s.inf",
         u"Message: The file C:\\x\\100%s.inf could not be found. Check the installation medium and start the setup "
         u"again.   "},
        {125, u"", u"Message: Connect the printer with the USB cable and switch it on. Choose Retry to wait again.   "
                   u"Answered: Yes"},
    };
    // The number is streamed into a failure so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(service_.ShowMessage(c.number, c.argument.c_str()), IDYES) << c.number;
    auto lines = LogMessages();
    // One log line per call, in call order.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
    EXPECT_TRUE(Boxes().empty());
}

// A question whose answer the silent settings give is answered, and logged,
// as they answer it; a message that asks nothing is logged as ever, and the
// answer goes with the scope.
TEST_F(MessageServiceTest, SilentRunsLogTheAnswerTheSettingsGive) {
    RunMode(1);
    {
        // Nested answers: the inner IDYES takes over from the outer IDNO while both are alive, and
        // once both end, the next question gets the default Yes again.
        ScopedSilentAnswer no(IDNO);
        EXPECT_EQ(service_.ShowMessage(161, u"Ordal Output", u"Ordal Output"), IDNO);
        EXPECT_EQ(service_.ShowMessage(41), IDYES);
        ScopedSilentAnswer yes(IDYES);
        EXPECT_EQ(service_.ShowMessage(161, u"Ordal Output", u"Ordal Output"), IDYES);
    }
    EXPECT_EQ(service_.ShowMessage(161, u"Ordal Output", u"Ordal Output"), IDYES);
    const std::u16string question =
        u"Message: The service Ordal Output must be stopped for the installation. Do you want to stop Ordal Output now?";
    EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{question + u"   Answered: No",
                                                           u"Message: The installation could not be completed.   ",
                                                           question + u"   Answered: Yes",
                                                           question + u"   Answered: Yes"}));
}

// Numbers with no row, 999 and the table's end number 0, return IDCANCEL in silent and interactive
// runs alike, and leave neither a log line nor a box.
TEST_F(MessageServiceTest, NumbersWithoutARowAnswerCancelAndShowNothing) {
    for (DWORD mode : {1u, 0u}) {
        RunMode(mode);
        EXPECT_EQ(service_.ShowMessage(999), IDCANCEL);
        EXPECT_EQ(service_.ShowMessage(0), IDCANCEL);
    }
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_TRUE(Boxes().empty());
    // Looking up 0 finds nothing although 0 ends the table; 2617 is a row.
    EXPECT_EQ(service_.FindMessageEntry(0), nullptr);
    ASSERT_NE(service_.FindMessageEntry(2617), nullptr);
    // The table starts with message 2.
    EXPECT_EQ(service_.GetMessageTable()->number, 2u);
}

// The script answers any box with OK. The 3000-character argument is cut so the message text holds
// 1023 characters: 30 for the fixed lead-in and 993 z's, and the quote right after the z's shows
// the text ends there.
TEST_F(MessageServiceTest, LongMessagesAreCut) {
    RunMode(0);
    host::ui::UseScript("box any OK\n");
    service_.ShowMessage(2702, std::u16string(3000, u'z').c_str());
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string z1023 = "An unexpected error occurred: " + std::string(1023 - 30, 'z') + "\"";
    EXPECT_NE(boxes[0].find(z1023), std::string::npos);
}

// The script answers the boxes in turn by message number. Style 0x24 is MB_YESNO with
// MB_ICONQUESTION, and 0x10 is MB_OK with MB_ICONHAND; the title of an error message gets " -
// Error". Interactive runs write no Message lines to the log.
TEST_F(MessageServiceTest, InteractiveRunsShowABoxAndReturnTheAnswer) {
    RunMode(0);
    host::ui::UseScript("box 33 NO\nbox 41 OK\nbox 58 YES\n");
    EXPECT_EQ(service_.ShowMessage(33, u"Ordal P1"), IDNO);
    EXPECT_EQ(service_.ShowMessage(41), IDOK);
    EXPECT_EQ(service_.ShowMessage(58, u"Office"), IDYES);
    EXPECT_EQ(errors_, std::vector<std::string>{});
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("title=\"Ordal Printer Driver Setup\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("The driver used by Ordal P1 is in use."), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("style=0x00000024"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("title=\"Ordal Printer Driver Setup - Error\""), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[1].find("style=0x00000010"), std::string::npos) << boxes[1];
    EXPECT_TRUE(LogMessages().empty());
}

// LogError writes only in a silent run: the interactive call and the null text leave nothing, and
// a % in the text is kept literally.
TEST_F(MessageServiceTest, ErrorLinesOnlyInSilentRuns) {
    RunMode(0);
    service_.LogError(u"interactive");
    RunMode(1);
    service_.LogError(nullptr);
    service_.LogError(u"The port 50% could not be made.");
    // With 2000 characters the line is cut: 1023 less 24 for the time stamp less 12 for "*** ERROR
    // : " leaves 987 e's.
    service_.LogError(std::u16string(2000, u'e').c_str());
    auto lines = LogMessages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"*** ERROR : The port 50% could not be made.");
    // The log line, time stamp and blank included, is cut to 1023 characters.
    EXPECT_EQ(lines[1], u"*** ERROR : " + std::u16string(1023 - 24 - 12, u'e'));
}

// NumberPlaceholders turns each %s, %d, %u and %x into %1, %2 and so on, and returns how many it
// changed; %% and %c stay as they are and count nothing. Numbering goes back to %1 after %9, yet
// the tenth placeholder still counts, so the count is 10, and CountNumberedPlaceholders also
// counts the repeated %1.
TEST(MessagePlaceholders, NumberingAndCounting) {
    const struct {
        std::u16string text, numbered;
        DWORD count;
    } cases[] = {
        {u"no placeholder", u"no placeholder", 0},
        {u"%s then %d", u"%1 then %2", 2},
        {u"%s%u%x%d%s", u"%1%2%3%4%5", 5},
        {u"100%% and %c", u"100%% and %c", 0},
        {u"%s%s%s%s%s%s%s%s%s%s", u"%1%2%3%4%5%6%7%8%9%1", 10},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(CMessageServiceEx::NumberPlaceholders(text), c.count);
        EXPECT_EQ(text, c.numbered);
        EXPECT_EQ(CMessageServiceEx::CountNumberedPlaceholders(text), c.count);
    }
}

// Name matching ignores case: ids_end is excluded as IDS_END, and the list's lower-case
// ids_msg_disk_full excludes IDS_MSG_DISK_FULL.
TEST_F(MessageServiceTest, ExclusionListAndPreviewFromTheSampleValues) {
    // Without the sample-values file only the fixed name is excluded.
    EXPECT_FALSE(service_.IsNotExcluded(u"ids_end"));
    EXPECT_TRUE(service_.IsNotExcluded(u"IDS_MSG_DISK_FULL"));

    const std::u16string path = CMessageServiceEx::SampleValuesPath();
    // Derived from the program path set in SetUp: the folder C:\Program plus
    // MsgView\MsgSample.ini.
    ASSERT_EQ(path, u"C:\\Program\\MsgView\\MsgSample.ini");
    WriteFile(host::fs::ToLinux(path),
              "[ExcludeList]\r\nids_msg_disk_full\r\n"
              "[IDS_MSG_OEM_INF_COPY]\r\nArg1=Ordal PCL6\r\nArg2=C:\\oem.inf\r\n");
    EXPECT_TRUE(service_.IsNotExcluded(u"IDS_MSG_DISK_FULL"));  // the list is read once
    // Clearing the cached names makes the next check read the file again.
    service_.ClearExcludedNames();
    EXPECT_FALSE(service_.IsNotExcluded(u"IDS_MSG_DISK_FULL"));
    EXPECT_FALSE(service_.IsNotExcluded(u"IDS_END"));
    // A section of sample values does not exclude its own name.
    EXPECT_TRUE(service_.IsNotExcluded(u"IDS_MSG_OEM_INF_COPY"));

    RunMode(1);
    // With preview on, message 24 takes Arg1 and Arg2 from its section IDS_MSG_OEM_INF_COPY
    // instead of the passed arguments; message 41 has no section and logs unchanged.
    service_.SetPreview(1);
    service_.ShowMessage(24, u"ignored", u"ignored");
    service_.ShowMessage(41);
    service_.SetPreview(0);
    auto lines = LogMessages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"Message: The driver Ordal PCL6 could not be registered from the setup information file "
                        u"C:\\oem.inf.   ");
    EXPECT_EQ(lines[1], u"Message: The installation could not be completed.   ");
}

// DumpToLog writes a header, one "[name] Message: text" line per dump row with its sample values
// filled in, and a footer; unlike ShowMessage lines, these carry no trailing blanks and no answer.
TEST_F(MessageServiceTest, DumpWritesTheChosenMessagesWithSampleValues) {
    RunMode(1);
    WriteFile(host::fs::ToLinux(CMessageServiceEx::SampleValuesPath()),
              "[ExcludeList]\r\nIDS_MSG_DISK_FULL\r\n"
              "[IDS_MSG_SOURCE_FILE_MISSING]\r\nArg1=InsDrv.ini\r\n");
    service_.DumpToLog();
    auto lines = LogMessages();
    // A header, the 22 rows but the empty one and the excluded one, a footer.
    ASSERT_EQ(lines.size(), 2u + 20u);
    EXPECT_EQ(lines.front(), u"--- Message dump ---");
    EXPECT_EQ(lines.back(), u"--- End of message dump ---");
    EXPECT_EQ(lines[1], u"[IDS_MSG_UNSUPPORTED_SYSTEM] Message: This version of Windows is not supported by this driver set.");
    EXPECT_EQ(lines[2], u"[IDS_MSG_SOURCE_FILE_MISSING] Message: The file InsDrv.ini could not be found. Check the "
                        u"installation medium and start the setup again.");
    // The excluded name appears nowhere in the dump.
    for (const auto& line : lines) EXPECT_EQ(line.find(u"IDS_MSG_DISK_FULL"), std::u16string::npos);
}

}  // namespace message_service_test
