// The trace log of the common utility: where the file goes, its lines, its
// failures, and the debug window.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/machine/machine.h"
#include "host/ui/ui.h"
#include "host/ui/winuser.h"
#include "tests/support/temp_machine.h"

namespace trace_log_test {

using namespace testsupport;

class TraceLogTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_LastInstallError = 0;
        store_.SetProperty(u"WindowsFolder", u"C:\\Windows\\");
        AppServices services;
        services.propertyStore = &store_;
        scope_ = std::make_unique<ScopedAppServices>(services);
        std::filesystem::create_directories(M().Linux("C:\\logs"));
    }
    void TearDown() override {
        util_.reset();
        scope_.reset();
        MachineTest::TearDown();
    }
    // The lines of a log file (UTF-16LE with a byte-order mark, CR LF).
    std::vector<std::string> Lines(const std::string& windowsPath) {
        std::string bytes = ReadFile(M().Linux(windowsPath));
        EXPECT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
            lines.push_back(host::U8(text.substr(start, end - start)));
        EXPECT_EQ(start, text.size()) << "the last line ends with CR LF";
        return lines;
    }
    // The message of a log line, after its time stamp.
    static std::string Message(const std::string& line) {
        static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
        return m.suffix();
    }
    // The bytes of a trace log as a run writes it: its header (naming
    // `computer`, none for an earlier version's header) and `lines`, each
    // after a time stamp.
    static std::string LogBytes(const std::string& computer, const std::vector<std::string>& lines = {}) {
        std::string text = "=== Trace log opened 2024/03/01 08:00:00.000" +
                           (computer.empty() ? std::string() : " on " + computer + " by Administrator") + " ===\r\n";
        for (const auto& line : lines) text += "2024/03/01 08:00:00.100 " + line + "\r\n";
        std::string bytes("\xFF\xFE", 2);
        for (char c : text) bytes += std::string{c, '\0'};
        return bytes;
    }
    CPropertyStoreEx store_;
    std::unique_ptr<ScopedAppServices> scope_;
    std::unique_ptr<CCommonUtilEx> util_ = std::make_unique<CCommonUtilEx>();
};

TEST_F(TraceLogTest, WritesHeaderLinesAndFooter) {
    ASSERT_EQ(util_->OpenTraceLog(u"C:\\logs\\run.log"), 0u);
    EXPECT_TRUE(util_->IsTraceLogOpen());
    EXPECT_EQ(util_->Log(u"Action start %s.", u"CheckSystem"), 0u);
    EXPECT_EQ(util_->Log(u"Action ended %s. Return value %08x.", u"CheckSystem", 0x80010005u), 0u);
    EXPECT_EQ(util_->Log(u"*** ERROR : %s", u"100% done"), 0u);
    // Each line reaches the file before Log returns.
    auto lines = Lines("C:\\logs\\run.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Message(lines[1]), "Action start CheckSystem.");
    EXPECT_EQ(Message(lines[2]), "Action ended CheckSystem. Return value 80010005.");
    EXPECT_EQ(Message(lines[3]), "*** ERROR : 100% done");
    EXPECT_EQ(util_->CloseTraceLog(), 0u);
    EXPECT_FALSE(util_->IsTraceLogOpen());
    lines = Lines("C:\\logs\\run.log");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("opened"), std::string::npos);
    // The header names the computer and the user the run runs on.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(=== Trace log opened \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} on ORDAL-PC by Administrator ===)")))
        << lines[0];
    EXPECT_NE(lines[4].find("closed"), std::string::npos);
    EXPECT_EQ(util_->CloseTraceLog(), 0u);  // again: nothing happens
    EXPECT_EQ(Lines("C:\\logs\\run.log").size(), 5u);
}

TEST_F(TraceLogTest, WherePathsPutTheFile) {
    SetCurrentDirectoryW(u"C:\\Windows");
    const struct {
        std::u16string given;
        const char* file;
    } cases[] = {
        {u"C:\\logs\\run.log", "C:\\logs\\run.log"},
        {u"C:\\logs\\", "C:\\logs\\OrdalSetup.log"},
        {u"run.log", "C:\\Windows\\run.log"},
        {u"C:\\missing\\run2.log", "C:\\Windows\\run2.log"},
        // A folder relative to the current folder of C: (or of the current
        // drive) is that folder, where it was looked for.
        {u"C:logs\\rel.log", "C:\\Windows\\logs\\rel.log"},
        {u"logs\\rel2.log", "C:\\Windows\\logs\\rel2.log"},
        // One whose full path does not fit in a path is not found.
        {u"logs\\" + std::u16string(250, u'a') + u"\\far.log", "C:\\Windows\\far.log"},
    };
    std::filesystem::create_directories(M().Linux("C:\\Windows\\logs\\" + std::string(250, 'a')));
    for (const auto& c : cases) {
        CCommonUtilEx util;
        EXPECT_EQ(util.OpenTraceLog(c.given.c_str()), 0u) << c.file;
        EXPECT_EQ(host::U8(util.TraceLogPath()), c.file);
        util.CloseTraceLog();
        EXPECT_TRUE(std::filesystem::exists(M().Linux(c.file))) << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\missing")));
}

// The log replaces only a trace log that this computer wrote (or a file of
// nothing but zeros or nothing at all, which a run ended before its first
// line, or a power cut, leaves): on a share, beside any other file, another
// computer's log or a log that names no computer, it takes the first name of
// its own that it may take, one that names this computer, and its first line
// says so. On a drive of this computer, where only a share can have brought
// another computer's log, a trace log that no run writes gives way whoever's
// it is: it is kept under the name its computer's run takes beside the asked
// path ("<name>.earlier.log" for one that names no computer), and the log
// takes the asked path, its first line saying where the one found is kept. A
// network drive is a share. A file that is no trace log is left alone
// everywhere. "<F>" is the folder as each names it.
TEST_F(TraceLogTest, ReplacesOnlyATraceLogOfItsOwn) {
    M().SetIni("Shares", "FILESRV\\logs", M().Linux("C:\\logs").string());
    M().SetIni("Drives", "N", "\\\\FILESRV\\logs");
    const std::string ours = LogBytes("ORDAL-PC", {"x"});
    const std::string othersLog = LogBytes("PC-B", {"Setup completed successfully."});
    const std::string othersEarlierLog = LogBytes("PC-B", {"Setup ended with a failure."});
    const std::string earlierVersions = LogBytes("", {"Setup completed successfully."});
    struct Outcome {
        const char* written;
        const char* firstLine;  // "" none
        const char* kept;       // where the file found at <F>\run.log is kept, "" nowhere
    };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // what is there before
        Outcome onShare;
        std::optional<Outcome> onDrive;  // none: as on the share
    } cases[] = {
        {"a trace log of this computer", {{"<F>\\run.log", ours}}, {"<F>\\run.log", "", ""}, {}},
        {"an empty file", {{"<F>\\run.log", ""}}, {"<F>\\run.log", "", ""}, {}},
        {"a byte-order mark alone", {{"<F>\\run.log", "\xFF\xFE"}}, {"<F>\\run.log", "", ""}, {}},
        {"nothing but zeros", {{"<F>\\run.log", std::string(100000, '\0')}}, {"<F>\\run.log", "", ""}, {}},
        {"a byte-order mark and zeros", {{"<F>\\run.log", "\xFF\xFE" + std::string(3000, '\0')}},
         {"<F>\\run.log", "", ""}, {}},
        {"zeros and then something", {{"<F>\\run.log", std::string(100000, '\0') + "x"}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that file is not a trace log "
          "of this program.",
          ""},
         {}},
        {"another computer's trace log", {{"<F>\\run.log", othersLog}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that file is the trace log of "
          "a run on the computer PC-B.",
          ""},
         Outcome{"<F>\\run.log",
                 "The trace log that was at <F>\\run.log, of a run on the computer PC-B, is kept as "
                 "<F>\\run-PC-B.log.",
                 "<F>\\run-PC-B.log"}},
        {"a trace log that names no computer", {{"<F>\\run.log", earlierVersions}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that trace log does not name "
          "the computer it was written on, so it may be another computer's.",
          ""},
         Outcome{"<F>\\run.log",
                 "The trace log that was at <F>\\run.log, of an earlier version of Setup, whose header names no "
                 "computer, is kept as <F>\\run.earlier.log.",
                 "<F>\\run.earlier.log"}},
        {"another file", {{"<F>\\run.log", "[Printer Info]\r\n"}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that file is not a trace log "
          "of this program.",
          ""},
         {}},
        // A header whose computer no computer could be named is no header of
        // this program's: nothing is made of that name.
        {"a header naming a path for its computer",
         {{"<F>\\run.log", LogBytes("..\\..\\Windows\\x", {"Setup completed successfully."})}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that file is not a trace log "
          "of this program.",
          ""},
         {}},
        {"another file under the first name of its own too",
         {{"<F>\\run.log", "text"}, {"<F>\\run-ORDAL-PC.log", "text"}, {"<F>\\run-ORDAL-PC-2.log", ours}},
         {"<F>\\run-ORDAL-PC-2.log",
          "The trace log is written to <F>\\run-ORDAL-PC-2.log and not to <F>\\run.log: that file is not a trace "
          "log of this program.",
          ""},
         {}},
        {"another computer's trace log under the first name of its own",
         {{"<F>\\run.log", othersLog}, {"<F>\\run-ORDAL-PC.log", othersLog}},
         {"<F>\\run-ORDAL-PC-2.log",
          "The trace log is written to <F>\\run-ORDAL-PC-2.log and not to <F>\\run.log: that file is the trace log "
          "of a run on the computer PC-B.",
          ""},
         Outcome{"<F>\\run.log",
                 "The trace log that was at <F>\\run.log, of a run on the computer PC-B, is kept as "
                 "<F>\\run-PC-B.log.",
                 "<F>\\run-PC-B.log"}},
        // The name its computer's run takes: over that computer's earlier
        // log, and past another file.
        {"another computer's trace log beside its earlier one",
         {{"<F>\\run.log", othersLog}, {"<F>\\run-PC-B.log", othersEarlierLog}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that file is the trace log of "
          "a run on the computer PC-B.",
          ""},
         Outcome{"<F>\\run.log",
                 "The trace log that was at <F>\\run.log, of a run on the computer PC-B, is kept as "
                 "<F>\\run-PC-B.log.",
                 "<F>\\run-PC-B.log"}},
        {"another computer's trace log where its own name holds another file",
         {{"<F>\\run.log", othersLog}, {"<F>\\run-PC-B.log", "text"}},
         {"<F>\\run-ORDAL-PC.log",
          "The trace log is written to <F>\\run-ORDAL-PC.log and not to <F>\\run.log: that file is the trace log of "
          "a run on the computer PC-B.",
          ""},
         Outcome{"<F>\\run.log",
                 "The trace log that was at <F>\\run.log, of a run on the computer PC-B, is kept as "
                 "<F>\\run-PC-B-2.log.",
                 "<F>\\run-PC-B-2.log"}},
    };
    const struct {
        const char* name;
        std::string folder;
        bool onDrive;
    } spellings[] = {{"through a share", "\\\\FILESRV\\logs", false},
                     {"through a network drive", "N:", false},
                     {"on this computer's drive", "C:\\logs", true}};
    // A name as this process finds the file: through its drive.
    auto onDrive = [](std::string text) {
        for (size_t at; (at = text.find("<F>")) != std::string::npos;) text.replace(at, 3, "C:\\logs");
        return text;
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        auto spelled = [&](std::string text) {
            for (size_t at; (at = text.find("<F>")) != std::string::npos;) text.replace(at, 3, spelling.folder);
            return text;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Outcome& outcome = spelling.onDrive && c.onDrive ? *c.onDrive : c.onShare;
            std::filesystem::remove_all(M().Linux("C:\\logs"));
            std::filesystem::create_directories(M().Linux("C:\\logs"));
            for (const auto& [file, bytes] : c.files) WriteFile(M().Linux(onDrive(file)), bytes);
            CCommonUtilEx util;
            ASSERT_EQ(util.OpenTraceLog(host::U16(spelled("<F>\\run.log")).c_str()), 0u);
            EXPECT_EQ(host::U8(util.TraceLogPath()), spelled(outcome.written));
            util.CloseTraceLog();
            for (const auto& [file, bytes] : c.files) {
                if (file == outcome.written || file == outcome.kept) continue;
                EXPECT_EQ(ReadFile(M().Linux(onDrive(file))), bytes) << file;
            }
            if (*outcome.kept) {
                EXPECT_EQ(ReadFile(M().Linux(onDrive(outcome.kept))), c.files.front().second);
            }
            const auto lines = Lines(onDrive(outcome.written));
            ASSERT_EQ(lines.size(), *outcome.firstLine ? 3u : 2u);
            if (*outcome.firstLine) {
                EXPECT_EQ(Message(lines[1]), spelled(outcome.firstLine));
            }
        }
    }
}

// A log is asked of the file, whatever the name it is given by: while one
// writes it, another that names it otherwise (in another case, through a share
// of the drive, through the Linux root's drive) takes a name of its own beside
// it, and the first keeps every line.
TEST_F(TraceLogTest, AFileBeingWrittenIsKnownWhateverItsSpelling) {
    M().SetIni("Shares", "ORDAL-PC\\c$", (M().Folder() / "drives" / "c").string());
    std::u16string linuxRoot = u"Z:" + host::U16(M().Linux("C:\\logs").string());
    for (auto& ch : linuxRoot)
        if (ch == u'/') ch = u'\\';
    const struct {
        std::u16string spelling;
        std::u16string written;
    } cases[] = {
        {u"C:\\LOGS\\run.log", u"C:\\LOGS\\run-ORDAL-PC.log"},
        {u"\\\\ORDAL-PC\\c$\\logs\\run.log", u"\\\\ORDAL-PC\\c$\\logs\\run-ORDAL-PC.log"},
        {linuxRoot + u"\\run.log", linuxRoot + u"\\run-ORDAL-PC.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.spelling));
        std::filesystem::remove_all(M().Linux("C:\\logs"));
        std::filesystem::create_directories(M().Linux("C:\\logs"));
        CCommonUtilEx first;
        ASSERT_EQ(first.OpenTraceLog(u"C:\\logs\\run.log"), 0u);
        first.Log(u"first");
        {
            CCommonUtilEx second;
            ASSERT_EQ(second.OpenTraceLog(c.spelling.c_str()), 0u);
            EXPECT_EQ(host::U8(second.TraceLogPath()), host::U8(c.written));
            second.CloseTraceLog();
        }
        first.Log(u"still");
        first.CloseTraceLog();
        const auto lines = Lines("C:\\logs\\run.log");
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(Message(lines[1]), "first");
        EXPECT_EQ(Message(lines[2]), "still");
        const auto own = Lines("C:\\logs\\run-ORDAL-PC.log");
        ASSERT_EQ(own.size(), 3u);
        EXPECT_EQ(Message(own[1]), "The trace log is written to " + host::U8(c.written) + " and not to " +
                                       host::U8(c.spelling) + ": another run of this program is writing its trace log there.");
    }
}

// A log the run may not replace for any reason (read-only, a folder in its
// place, a folder that takes no new file) takes a name of its own as one held
// does; when every name of its own beside it is taken, it goes to a name in
// the Windows folder, its first line saying where it was asked for. Never no
// log at all, and one log for one asked path: the next run takes again the
// name the last one took, beside the asked path or in the Windows folder,
// but never the Windows folder's log of another path.
TEST_F(TraceLogTest, ALogThatMayNotBeReplacedGetsANameOfItsOwn) {
    const std::filesystem::path server = M().Folder() / "filesrv";
    std::filesystem::create_directories(server);
    M().SetIni("Shares", "FILESRV\\logs", server.string());
    M().SetIni("ShareAccess", "FILESRV\\logs", "read");
    const std::string ours = LogBytes("ORDAL-PC", {"Setup completed successfully."});
    auto everyNameBesideTaken = [&] {
        WriteFile(M().Linux("C:\\logs\\run.log"), "mine");
        WriteFile(M().Linux("C:\\logs\\run-ORDAL-PC.log"), "mine");
        for (int n = 2; n <= 99; ++n) WriteFile(M().Linux("C:\\logs\\run-ORDAL-PC-" + std::to_string(n) + ".log"), "mine");
    };
    const std::string anotherPathsLog = LogBytes(
        "ORDAL-PC", {"The trace log is written to C:\\Windows\\run-1.log and not to C:\\other\\run.log: that file is "
                     "not a trace log of this program, and neither run-ORDAL-PC.log nor any name up to "
                     "run-ORDAL-PC-99.log beside it could be taken."});
    const struct {
        const char* name;
        std::u16string asked;
        std::function<void()> prepare;
        const char* written;  // by this run and by the next one
        std::string firstLine;
    } cases[] = {
        {"an earlier log made read-only", u"C:\\logs\\run.log",
         [&] {
             WriteFile(M().Linux("C:\\logs\\run.log"), ours);
             ASSERT_TRUE(SetFileAttributesW(u"C:\\logs\\run.log", FILE_ATTRIBUTE_READONLY));
         },
         "C:\\logs\\run-ORDAL-PC.log",
         "The trace log is written to C:\\logs\\run-ORDAL-PC.log and not to C:\\logs\\run.log: that file cannot be "
         "replaced (Access is denied)."},
        {"a folder of that name", u"C:\\logs\\run.log",
         [&] { std::filesystem::create_directories(M().Linux("C:\\logs\\run.log")); },
         "C:\\logs\\run-ORDAL-PC.log",
         "The trace log is written to C:\\logs\\run-ORDAL-PC.log and not to C:\\logs\\run.log: that file cannot be "
         "replaced (Access is denied)."},
        {"a folder that takes no new file", u"\\\\FILESRV\\logs\\run.log", [] {}, "C:\\Windows\\run-1.log",
         "The trace log is written to C:\\Windows\\run-1.log and not to \\\\FILESRV\\logs\\run.log: its folder "
         "refuses a new file (Access is denied), and neither run-ORDAL-PC.log nor any name up to run-ORDAL-PC-99.log "
         "beside it could be taken."},
        {"every name of its own taken", u"C:\\logs\\run.log",
         [&] {
             everyNameBesideTaken();
             WriteFile(M().Linux("C:\\Windows\\run-1.log"), anotherPathsLog);  // another path's is not taken
         },
         "C:\\Windows\\run-2.log",
         "The trace log is written to C:\\Windows\\run-2.log and not to C:\\logs\\run.log: that file is not a trace "
         "log of this program, and neither run-ORDAL-PC.log nor any name up to run-ORDAL-PC-99.log beside it could be "
         "taken."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"C:\\logs", "C:\\Windows"}) {
            for (const auto& entry : std::filesystem::directory_iterator(M().Linux(folder)))
                if (entry.path().filename().string().rfind("run", 0) == 0) {
                    SetFileAttributesW(host::U16(std::string(folder) + "\\" + entry.path().filename().string()).c_str(),
                                       FILE_ATTRIBUTE_NORMAL);
                    std::filesystem::remove_all(entry.path());
                }
        }
        c.prepare();
        for (const char* run : {"this run", "the next run"}) {
            SCOPED_TRACE(run);
            CCommonUtilEx util;
            ASSERT_EQ(util.OpenTraceLog(c.asked.c_str()), 0u);
            EXPECT_EQ(host::U8(util.TraceLogPath()), c.written);
            util.CloseTraceLog();
            const auto lines = Lines(c.written);
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(Message(lines[1]), c.firstLine);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(server));
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\run-1.log")), anotherPathsLog);
}

TEST_F(TraceLogTest, FailuresLeaveTheLogClosed) {
    EXPECT_EQ(util_->OpenTraceLog(nullptr), 0x80010001u);
    EXPECT_EQ(g_LastInstallError, 1u);
    // No file can be made where the log goes, nor in the Windows folder.
    store_.SetProperty(u"WindowsFolder", u"C:\\NoWindows\\");
    EXPECT_EQ(util_->OpenTraceLog(u"C:\\missing\\busy.log"), 0x80010005u);
    EXPECT_EQ(g_LastInstallError, 5u);
    EXPECT_FALSE(util_->IsTraceLogOpen());
    EXPECT_EQ(util_->Log(u"still %s", u"fine"), 0u);  // the run goes on without a log
    EXPECT_EQ(util_->Log(nullptr), 0x80010001u);
}

TEST_F(TraceLogTest, LogBeforeOpeningWritesNoFile) {
    EXPECT_EQ(util_->Log(u"early"), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(M().Linux("C:\\logs")));
}

TEST_F(TraceLogTest, OpeningTwiceClosesTheFirstWithoutFooter) {
    ASSERT_EQ(util_->OpenTraceLog(u"C:\\logs\\a.log"), 0u);
    util_->Log(u"one");
    ASSERT_EQ(util_->OpenTraceLog(u"C:\\logs\\b.log"), 0u);
    util_->Log(u"two");
    util_.reset();  // the destructor writes the footer of the open log
    auto a = Lines("C:\\logs\\a.log"), b = Lines("C:\\logs\\b.log");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(Message(a[1]), "one");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_NE(b[0].find("opened"), std::string::npos);
    EXPECT_NE(b[2].find("closed"), std::string::npos);
}

TEST_F(TraceLogTest, LongMessagesAreCutWithTheirLine) {
    ASSERT_EQ(util_->OpenTraceLog(u"C:\\logs\\long.log"), 0u);
    util_->Log(u"%s", std::u16string(1023, u'x').c_str());
    util_->Log(u"%s", std::u16string(5000, u'y').c_str());
    util_->CloseTraceLog();
    auto lines = Lines("C:\\logs\\long.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].size(), 1023u);
    EXPECT_EQ(lines[2].size(), 1023u);
}

TEST_F(TraceLogTest, EveryLineReplacesTheDebugWindowsText) {
    HWND window = host::ui::AddForeignWindow("DebugView", "Ordal Setup Debug");
    ASSERT_NE(window, nullptr);
    util_->Log(u"Action start %s.", u"A");
    util_->Log(u"second");
    util_->DebugPrint(u"only %d", 7);
    std::vector<std::string> texts;
    for (auto& e : host::ReadJournal())
        if (e.kind == "message" && e.text.find("msg=0x000C") != std::string::npos) texts.push_back(e.text);  // WM_SETTEXT
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("Action start A."), std::string::npos);
    EXPECT_NE(texts[1].find("second"), std::string::npos);
    EXPECT_NE(texts[2].find("only 7"), std::string::npos);
}

TEST_F(TraceLogTest, WithoutADebugWindowDebugPrintDoesNothing) {
    util_->DebugPrint(u"nobody %s", u"listens");
    util_->DebugPrintLastError(u"Title", 5);
    for (auto& e : host::ReadJournal()) EXPECT_NE(e.kind, "message") << e.text;
}

TEST_F(TraceLogTest, LastErrorTextsGoToTheDebugWindowAndABox) {
    HWND window = host::ui::AddForeignWindow("DebugView", "Ordal Setup Debug");
    ASSERT_NE(window, nullptr);
    SetLastError(0);
    util_->DebugPrintLastError(u"Copy", ERROR_ACCESS_DENIED);  // no last error: the given code
    SetLastError(ERROR_FILE_NOT_FOUND);
    util_->DebugPrintLastError(u"Open", ERROR_ACCESS_DENIED);  // the last error wins
    SetLastError(0);
    util_->DebugPrintLastError(u"Odd", 0x2FFFFFFF);  // no system text
    std::vector<std::string> texts;
    for (auto& e : host::ReadJournal())
        if (e.kind == "message" && e.text.find("msg=0x000C") != std::string::npos) texts.push_back(e.text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("Copy: error 5: "), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Open: error 2: "), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("Odd: error 805306367\""), std::string::npos) << texts[2];

    host::ui::SetFailureHandler([](const std::string&) {});
    host::ui::UseScript("box any OK\n");
    SetLastError(0);
    EXPECT_EQ(util_->ShowLastErrorMessage(u"Setup", ERROR_ACCESS_DENIED), IDOK);
    host::ui::UseScript("");
    std::vector<std::string> boxes;
    for (auto& e : host::ReadJournal())
        if (e.kind == "messagebox") boxes.push_back(e.text);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("title=\"Setup\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("style=0x00000000"), std::string::npos) << boxes[0];
}

}  // namespace trace_log_test
