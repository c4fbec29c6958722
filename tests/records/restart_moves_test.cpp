// The installation's moves for the next restart beside another program's:
// a move is made once however often it is asked for, its copy never takes a
// name a move names, only the installation's own moves are withdrawn (with
// their copies), a copy that states a higher version stands, and a copy a
// cut-off run left without its move is deleted by the next run, which then
// finds the name free again. The record is a file of the maker's folder; the
// earlier version's record in the registry is moved into it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/registry/pending.h"
#include "host/registry/registry.h"
#include "records/restart_moves.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace restart_moves_test {

namespace fs = std::filesystem;
using Moves = std::vector<std::pair<std::u16string, std::u16string>>;

constexpr char16_t kTarget[] = u"C:\\Folder\\FILE.DLL";
constexpr char16_t kSource[] = u"C:\\Medium\\FILE.DLL";
constexpr char16_t kEarlierRecordKey[] = u"SOFTWARE\\Ordal\\RestartMoves";
constexpr char kRecordFile[] = "C:\\Program Files\\Ordal\\RestartMoves.txt";

class RestartMovesTest : public testsupport::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Put(kTarget, "the file a program holds", -48);
        Put(kSource, "the set's file", -24);
    }
    // A file written `hours` from now.
    void Put(const std::u16string& path, const std::string& bytes, int hours) {
        const fs::path file = M().Linux(host::U8(path));
        testsupport::WriteFile(file, bytes);
        fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(hours));
    }
    // A library whose version resource states `version`.
    void PutLibrary(const std::u16string& path, const std::string& version) {
        pegen::VersionInfo info;
        ASSERT_TRUE(pegen::ParseVersion(version, info.fileVersion));
        info.strings = {{"FileVersion", version}};
        const fs::path file = M().Linux(host::U8(path));
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(pegen::WriteBytes(file, pegen::MakePe(info)));
    }
    bool Exists(const std::u16string& path) { return fs::exists(M().Linux(host::U8(path))); }
    bool Recorded() { return fs::exists(M().Linux(kRecordFile)); }
    bool EarlierKey() {
        HKEY key = nullptr;
        const bool open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEarlierRecordKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (open) RegCloseKey(key);
        return open;
    }
    static std::pair<std::u16string, std::u16string> Stored(const std::u16string& from, const std::u16string& to) {
        return {u"\\??\\" + from, u"\\??\\" + to};
    }
};

TEST_F(RestartMovesTest, OnlyTheInstallationsOwnMoveIsWithdrawn) {
    // Another program's older file onto the target, and its file onto the first spare name.
    Put(u"C:\\Other\\FILE.DLL", "another program's file", -72);
    Put(u"C:\\Other\\SPARE.DLL", "another program's spare", -72);
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Other\\FILE.DLL", kTarget));
    ASSERT_TRUE(host::AddPendingFileRename(u"C:\\Other\\SPARE.DLL", u"C:\\Folder\\FILEnew.DLL"));
    const Moves others = host::PendingFileRenames();
    EXPECT_FALSE(restartmoves::Waits(kTarget));  // another program's move is not the installation's

    EXPECT_EQ(restartmoves::ReplaceAtRestart(kSource, kTarget), ERROR_SUCCESS);
    EXPECT_EQ(restartmoves::ReplaceAtRestart(kSource, kTarget), ERROR_SUCCESS);  // once however often
    Moves expected = others;
    expected.push_back(Stored(u"C:\\Folder\\FILEnew2.DLL", kTarget));
    EXPECT_EQ(host::PendingFileRenames(), expected);
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Folder\\FILEnew2.DLL")), "the set's file");
    EXPECT_TRUE(Recorded());
    EXPECT_TRUE(restartmoves::Waits(kTarget));

    // The set's file put in place at once: the installation's copy goes, another program's move stays.
    Put(kTarget, "the set's file", -24);
    restartmoves::WithdrawOlder(kTarget, kTarget);
    EXPECT_EQ(host::PendingFileRenames(), others);
    EXPECT_FALSE(Exists(u"C:\\Folder\\FILEnew2.DLL"));
    EXPECT_TRUE(Exists(u"C:\\Other\\FILE.DLL"));
    EXPECT_TRUE(Exists(u"C:\\Other\\SPARE.DLL"));
    EXPECT_FALSE(Recorded());
    EXPECT_FALSE(restartmoves::Waits(kTarget));
}

// By the versions the files state, never by their dates.
TEST_F(RestartMovesTest, ANewerCopyWaitingStandsAndAnOlderOneOfItsOwnGoes) {
    ASSERT_NO_FATAL_FAILURE(PutLibrary(kSource, "4.10.0.0"));
    ASSERT_EQ(restartmoves::ReplaceAtRestart(kSource, kTarget), ERROR_SUCCESS);
    // An older set asks again, its file dated later: the newer copy that waits stands.
    ASSERT_NO_FATAL_FAILURE(PutLibrary(u"C:\\Older\\FILE.DLL", "4.00.0.0"));
    EXPECT_EQ(restartmoves::ReplaceAtRestart(u"C:\\Older\\FILE.DLL", kTarget), ERROR_SUCCESS);
    EXPECT_EQ(host::PendingFileRenames(), (Moves{Stored(u"C:\\Folder\\FILEnew.DLL", kTarget)}));
    // A newer set, its file dated earlier: its copy replaces the installation's older one.
    ASSERT_NO_FATAL_FAILURE(PutLibrary(u"C:\\Newer\\FILE.DLL", "4.20.0.0"));
    fs::last_write_time(M().Linux("C:\\Newer\\FILE.DLL"), fs::file_time_type::clock::now() - std::chrono::hours(72));
    EXPECT_EQ(restartmoves::ReplaceAtRestart(u"C:\\Newer\\FILE.DLL", kTarget), ERROR_SUCCESS);
    EXPECT_EQ(host::PendingFileRenames(), (Moves{Stored(u"C:\\Folder\\FILEnew2.DLL", kTarget)}));
    EXPECT_FALSE(Exists(u"C:\\Folder\\FILEnew.DLL"));
}

// A run of the earlier version cut off between its copy and the move's
// scheduling left its record (in the registry) and the copy: the next run
// deletes that copy, and only that one, and no record is left anywhere.
TEST_F(RestartMovesTest, ACopyACutOffRunLeftIsDeleted) {
    const std::u16string record = std::u16string(u"C:\\Folder\\FILEnew.DLL") + u'\0' + kTarget + u'\0' + u'\0';
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEarlierRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Moves", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(record.data()),
                             static_cast<DWORD>(record.size() * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    Put(u"C:\\Folder\\FILEnew.DLL", "the set's file, cut off", -24);
    Put(u"C:\\Folder\\FILEnew3.DLL", "the user's own file", -24);

    restartmoves::RemoveLeftovers();
    EXPECT_FALSE(Exists(u"C:\\Folder\\FILEnew.DLL"));
    EXPECT_EQ(testsupport::ReadFile(M().Linux("C:\\Folder\\FILEnew3.DLL")), "the user's own file");
    EXPECT_FALSE(Recorded());
    EXPECT_FALSE(EarlierKey());

    EXPECT_EQ(restartmoves::ReplaceAtRestart(kSource, kTarget), ERROR_SUCCESS);
    EXPECT_EQ(host::PendingFileRenames(), (Moves{Stored(u"C:\\Folder\\FILEnew.DLL", kTarget)}));
}

// What another program's entries for the restart do to a file the run
// placed: a delete of it, a move of it away or a move onto it of a file of
// no higher version would undo it; a move of a file of the same or a higher
// version would not, nor would the installation's own move.
TEST_F(RestartMovesTest, AnotherProgramsEntryThatWouldUndoThePlacedFile) {
    ASSERT_NO_FATAL_FAILURE(PutLibrary(kSource, "4.10.0.0"));
    ASSERT_NO_FATAL_FAILURE(PutLibrary(u"C:\\Other\\NEWER.DLL", "5.0.0.0"));
    ASSERT_NO_FATAL_FAILURE(PutLibrary(u"C:\\Other\\SAME.DLL", "4.10.0.0"));
    ASSERT_NO_FATAL_FAILURE(PutLibrary(u"C:\\Other\\OLDER.DLL", "3.0.0.0"));
    Put(u"C:\\Other\\TEXT.DLL", "no version", 24);
    const struct {
        const char* name;
        std::u16string from, to;
        bool undoes;
    } rows[] = {
        {"nothing", u"", u"", false},
        {"a delete", kTarget, u"", true},
        {"a move away", kTarget, u"C:\\Other\\MOVED.DLL", true},
        {"an older file onto it", u"C:\\Other\\OLDER.DLL", kTarget, true},
        {"a file without a version onto it", u"C:\\Other\\TEXT.DLL", kTarget, true},
        {"a file of the same version onto it", u"C:\\Other\\SAME.DLL", kTarget, false},
        {"a newer file onto it", u"C:\\Other\\NEWER.DLL", kTarget, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::ClearPendingFileRenames();
        if (!row.from.empty()) {
            ASSERT_TRUE(host::AddPendingFileRename(row.from, row.to));
        }
        EXPECT_EQ(restartmoves::OthersUndoAtRestart(kSource, kTarget), row.undoes);
    }
    // The installation's own move onto it is no other program's.
    host::ClearPendingFileRenames();
    ASSERT_NO_FATAL_FAILURE(PutLibrary(u"C:\\Medium\\OLDER.DLL", "3.0.0.0"));
    ASSERT_EQ(restartmoves::ReplaceAtRestart(u"C:\\Medium\\OLDER.DLL", kTarget), ERROR_SUCCESS);
    EXPECT_FALSE(restartmoves::OthersUndoAtRestart(kSource, kTarget));
}

}  // namespace restart_moves_test
