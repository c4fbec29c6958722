// Files and folders: CreateFileW and handles, sharing, copy, move, delete,
// attributes, folders, free space.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/base/clock.h"
#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/crt.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/kernel/module.h"
#include "host/machine/ini.h"
#include "host/machine/machine.h"
#include "host/registry/pending.h"
#include "host/system/reboot.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_main.h"

namespace fs_files_test {

using namespace testsupport;
using host::U16;

class FsFilesTest : public MachineTest {
protected:
    void Put(const std::string& win, const std::string& bytes) { WriteFile(M().Linux(win), bytes); }
    HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // The names in a folder of drive C:, sorted.
    std::vector<std::string> Names(const std::string& win) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(M().Linux(win)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FsFilesTest, CreateDispositions) {
    Put("C:\\d\\old.txt", "12345");
    struct Case {
        const char16_t* path;
        DWORD disposition;
        bool ok;
        DWORD error;  // last error after the call
        LONGLONG size;  // size after the call, -1 when no file
    };
    const Case cases[] = {
        {u"C:\\d\\old.txt", CREATE_NEW, false, 80, 5},
        {u"C:\\d\\new1.txt", CREATE_NEW, true, 0, 0},
        {u"C:\\d\\OLD.TXT", OPEN_EXISTING, true, 0, 5},
        {u"C:\\d\\none.txt", OPEN_EXISTING, false, 2, -1},
        {u"C:\\nodir\\none.txt", OPEN_EXISTING, false, 3, -1},
        {u"C:\\nodir\\none.txt", CREATE_ALWAYS, false, 3, -1},
        {u"C:\\d\\old.txt", OPEN_ALWAYS, true, 183, 5},
        {u"C:\\d\\new2.txt", OPEN_ALWAYS, true, 0, 0},
        {u"C:\\d\\old.txt", CREATE_ALWAYS, true, 183, 0},
        {u"C:\\d\\none.txt", TRUNCATE_EXISTING, false, 2, -1},
        {u"C:\\d", OPEN_EXISTING, false, 5, -1},
        {u"\\\\?\\C:\\d\\old.txt", OPEN_EXISTING, true, 0, 0},
        // Characters no file name holds, as Windows refuses them.
        {u"C:\\d\\a?b.txt", CREATE_NEW, false, 123, -1},
        {u"C:\\d\\a*b.txt", CREATE_ALWAYS, false, 123, -1},
        {u"C:\\d\\a<b.txt", OPEN_ALWAYS, false, 123, -1},
        {u"C:\\d\\a>b.txt", CREATE_NEW, false, 123, -1},
        {u"C:\\d\\a|b.txt", CREATE_NEW, false, 123, -1},
        {u"C:\\d\\a\"b.txt", CREATE_NEW, false, 123, -1},
        {u"C:\\d\\a\tb.txt", CREATE_NEW, false, 123, -1},
        {u"C:\\d?\\old.txt", OPEN_EXISTING, false, 123, -1},
        // No name at all names no path.
        {u"", OPEN_EXISTING, false, 3, -1},
        {u"", CREATE_ALWAYS, false, 3, -1},
    };
    for (const auto& c : cases) {
        HANDLE h = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        DWORD err = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << host::U8(c.path) << " " << c.disposition;
        EXPECT_EQ(err, c.error) << host::U8(c.path) << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            ASSERT_TRUE(GetFileSizeEx(h, &size));
            EXPECT_EQ(size.QuadPart, c.size) << host::U8(c.path);
            EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
            EXPECT_TRUE(CloseHandle(h));
        }
    }
    // Only the two new files were made.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(M().Linux("C:\\d"))) entries += e.is_regular_file();
    EXPECT_EQ(entries, 3u);
}

TEST_F(FsFilesTest, ReadWriteSeekAndTruncate) {
    HANDLE h = Open(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "abcdefgh", 8, &n, nullptr));
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 4u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "efgh");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER to, at;
    to.QuadPart = 3;
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(h, &high), 3u);
    EXPECT_EQ(high, 0u);
    FILETIME t{0x12345678, 0x01D00000}, back{};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
    // The write time set explicitly survives the close; access 0 is enough to read it.
    h = Open(u"C:\\DATA.BIN", 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &back));
    EXPECT_EQ(back.dwHighDateTime, t.dwHighDateTime);
    EXPECT_EQ(back.dwLowDateTime / 10, t.dwLowDateTime / 10);  // Linux keeps nanoseconds, FILETIME 100 ns
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));  // opened without read access
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    EXPECT_EQ(ReadFile(h, buf, 1, &n, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FsFilesTest, SharingBetweenOwnHandles) {
    Put("C:\\s.txt", "x");
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOk;
    };
    const Case cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},  // second must share write
        {GENERIC_READ | GENERIC_WRITE, 0, 0, 0, true},  // no data access never conflicts
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, 0, false},
    };
    for (const auto& c : cases) {
        HANDLE a = Open(u"C:\\s.txt", c.firstAccess, c.firstShare);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        HANDLE b = Open(u"c:\\S.TXT", c.secondAccess, c.secondShare);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOk) << c.firstAccess << "/" << c.firstShare << " then "
                                                         << c.secondAccess << "/" << c.secondShare;
        if (b == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            CloseHandle(b);
        }
        CloseHandle(a);
    }
    // Delete needs the holders to share delete.
    HANDLE a = Open(u"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_FALSE(DeleteFileW(u"C:\\s.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(a);
    EXPECT_TRUE(DeleteFileW(u"C:\\s.txt"));
}

// The other process of the sharing test: opens the file HOLD_PATH with
// HOLD_ACCESS and HOLD_SHARE (numbers), says "ok" or "failed N" on descriptor 3
// and keeps the file open until its standard input ends.
int ShareHolderMain() {
    FILE* answer = fdopen(3, "w");
    if (!answer) return 1;
    const char* path = std::getenv("HOLD_PATH");
    HANDLE h = CreateFileW(U16(path ? path : "").c_str(), std::strtoul(std::getenv("HOLD_ACCESS"), nullptr, 0),
                           std::strtoul(std::getenv("HOLD_SHARE"), nullptr, 0), nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fprintf(answer, "failed %lu\n", static_cast<unsigned long>(GetLastError()));
    else fprintf(answer, "ok\n");
    fflush(answer);
    char rest[64];
    while (fread(rest, 1, sizeof rest, stdin) > 0) {
    }
    return 0;
}
const testsupport::Helper g_shareHolder("share-holder", ShareHolderMain);

// A process that holds a file open, on the machine of `folder`.
class ShareHolder {
public:
    ShareHolder(const std::filesystem::path& folder, const std::string& path, DWORD access, DWORD share) {
        int ask[2], answer[2];
        if (pipe(ask) != 0 || pipe(answer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOST_MACHINE", folder.c_str(), 1);
            setenv("HOLD_PATH", path.c_str(), 1);
            setenv("HOLD_ACCESS", std::to_string(access).c_str(), 1);
            setenv("HOLD_SHARE", std::to_string(share).c_str(), 1);
            dup2(ask[0], 0);
            dup2(answer[1], 3);
            for (int fd : {ask[0], ask[1], answer[0], answer[1]})
                if (fd > 3) close(fd);
            testsupport::ExecHelper("share-holder");
            _exit(127);
        }
        close(ask[0]);
        close(answer[1]);
        ask_ = ask[1];
        FILE* said = fdopen(answer[0], "r");
        char line[64] = {};
        if (said && fgets(line, sizeof line, said)) answer_ = line;
        if (said) fclose(said);
        if (!answer_.empty() && answer_.back() == '\n') answer_.pop_back();
    }
    ~ShareHolder() { Kill(); }
    const std::string& Answer() const { return answer_; }
    // Ends the process as a kill does.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(ask_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int ask_ = -1;
    std::string answer_;
};

// Sharing holds between processes, whatever name each gives the file: a drive
// and a share of it on one computer, or one file server's share reached from
// two computers (two machine folders that map it to one folder). A kill of the
// holder lets the file go.
TEST_F(FsFilesTest, SharingBetweenProcessesAndComputers) {
    const std::filesystem::path server = M().Folder() / "filesrv";
    std::filesystem::create_directories(server);
    TempMachine other;
    for (TempMachine* m : {&other, machine_.get()}) {
        m->SetIni("Shares", "FILESRV\\logs", server.string());
        m->SetIni("Shares", "ORDAL-PC\\c$", (m->Folder() / "drives" / "c").string());
    }
    // The other computer reaches this one's drive C: through its share; this
    // one has the file server's share as its network drive N:.
    other.SetIni("Shares", "PC-A\\c$", (machine_->Folder() / "drives" / "c").string());
    M().SetIni("Drives", "N", "\\\\FILESRV\\logs");
    M().Use();
    struct Case {
        const char* name;
        const TempMachine* holderMachine;
        const char* holderPath;
        DWORD holderAccess, holderShare;
        const char16_t* path;  // this process's name of the file, on this machine
        DWORD access, share;
        DWORD disposition;
        DWORD error;  // 0: opened
    };
    const DWORD rw = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const Case cases[] = {
        {"a share of the drive, writing", machine_.get(), "C:\\s.txt", GENERIC_WRITE, FILE_SHARE_READ,
         u"\\\\ORDAL-PC\\c$\\s.txt", GENERIC_WRITE, rw, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"a share of the drive, replacing", machine_.get(), "C:\\s.txt", GENERIC_WRITE, FILE_SHARE_READ,
         u"\\\\ORDAL-PC\\c$\\s.txt", GENERIC_WRITE, rw, CREATE_ALWAYS, ERROR_SHARING_VIOLATION},
        {"a share of the drive, reading what it shares", machine_.get(), "C:\\s.txt", GENERIC_WRITE,
         FILE_SHARE_READ, u"\\\\ORDAL-PC\\c$\\s.txt", GENERIC_READ, rw, OPEN_EXISTING, 0},
        {"a share of the drive, reading without sharing its writes", machine_.get(), "C:\\s.txt", GENERIC_WRITE,
         FILE_SHARE_READ, u"C:\\S.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"another computer, writing", &other, "\\\\FILESRV\\logs\\s.txt", GENERIC_WRITE, FILE_SHARE_READ,
         u"\\\\filesrv\\LOGS\\s.txt", GENERIC_WRITE, rw, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"another computer sharing writes", &other, "\\\\FILESRV\\logs\\s.txt", GENERIC_WRITE, rw,
         u"\\\\FILESRV\\logs\\s.txt", GENERIC_WRITE, rw, OPEN_EXISTING, 0},
        {"another computer, reading nothing shared", &other, "\\\\FILESRV\\logs\\s.txt", GENERIC_READ, 0,
         u"\\\\FILESRV\\logs\\s.txt", GENERIC_READ, rw, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"another computer, through a network drive", &other, "\\\\FILESRV\\logs\\s.txt", GENERIC_WRITE,
         FILE_SHARE_READ, u"N:\\s.txt", GENERIC_WRITE, rw, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"another computer through a share of this drive, writing", &other, "\\\\PC-A\\c$\\s.txt", GENERIC_WRITE,
         FILE_SHARE_READ, u"C:\\s.txt", GENERIC_WRITE, rw, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"another computer through a share of this drive, reading nothing shared", &other, "\\\\PC-A\\c$\\s.txt",
         GENERIC_READ, 0, u"C:\\s.txt", GENERIC_READ, rw, OPEN_EXISTING, ERROR_SHARING_VIOLATION},
        {"another computer through a share of this drive, sharing writes", &other, "\\\\PC-A\\c$\\s.txt",
         GENERIC_WRITE, rw, u"C:\\s.txt", GENERIC_WRITE, rw, OPEN_EXISTING, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file =
            std::string(c.holderPath).starts_with("\\\\FILESRV") ? server / "s.txt" : M().Linux("C:\\s.txt");
        WriteFile(file, "kept");
        ShareHolder holder(c.holderMachine->Folder(), c.holderPath, c.holderAccess, c.holderShare);
        ASSERT_EQ(holder.Answer(), "ok");
        HANDLE h = Open(c.path, c.access, c.share, c.disposition);
        EXPECT_EQ(h == INVALID_HANDLE_VALUE ? GetLastError() : 0u, c.error);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        EXPECT_EQ(ReadFile(file), "kept");  // refused, nothing is truncated
        if (c.error != 0) {
            holder.Kill();
            h = Open(c.path, c.access, c.share, c.disposition);
            EXPECT_NE(h, INVALID_HANDLE_VALUE) << "after the holder's kill: " << GetLastError();
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
    // A file that two machine folders have as one inode only because one
    // was linked from the other (a medium placed as links) is a copy on each
    // computer: an open through a drive of one meets no open of the other.
    WriteFile(other.Linux("C:\\linked.txt"), "copy");
    std::filesystem::create_hard_link(other.Linux("C:\\linked.txt"), M().Linux("C:\\linked.txt"));
    {
        ShareHolder copyHolder(other.Folder(), "C:\\linked.txt", GENERIC_READ, 0);
        ASSERT_EQ(copyHolder.Answer(), "ok");
        HANDLE h = Open(u"C:\\linked.txt", GENERIC_READ | GENERIC_WRITE, 0);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // A file that another computer holds through a share of this drive,
    // without sharing deletes, is neither moved nor deleted through the drive.
    {
        WriteFile(M().Linux("C:\\s.txt"), "kept");
        ShareHolder viaShare(other.Folder(), "\\\\PC-A\\c$\\s.txt", GENERIC_WRITE, FILE_SHARE_READ);
        ASSERT_EQ(viaShare.Answer(), "ok");
        EXPECT_FALSE(MoveFileExW(u"C:\\s.txt", u"C:\\t.txt", MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(DeleteFileW(u"C:\\s.txt"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(ReadFile(M().Linux("C:\\s.txt")), "kept");
    }
    // A file another process holds without sharing deletes, on this computer
    // or another, is neither deleted nor moved nor replaced by a copy.
    WriteFile(server / "s.txt", "kept");
    ShareHolder holder(other.Folder(), "\\\\FILESRV\\logs\\s.txt", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_EQ(holder.Answer(), "ok");
    Put("C:\\src.txt", "new");
    EXPECT_FALSE(DeleteFileW(u"\\\\FILESRV\\logs\\s.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(u"\\\\FILESRV\\logs\\s.txt", u"\\\\FILESRV\\logs\\t.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"\\\\FILESRV\\logs\\s.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile(server / "s.txt"), "kept");
}

// Through a share this computer may only read (machine.ini [ShareAccess]),
// files are read but nothing is made, written, replaced, moved or deleted;
// the same folder through another share, or another computer's share of it,
// is not touched by the rule.
TEST_F(FsFilesTest, AShareThisComputerMayOnlyRead) {
    const std::filesystem::path server = M().Folder() / "filesrv";
    std::filesystem::create_directories(server / "sub");
    M().SetIni("Shares", "FILESRV\\logs", server.string());
    M().SetIni("Shares", "FILESRV\\open", server.string());
    M().SetIni("ShareAccess", "filesrv\\LOGS", "read");
    WriteFile(server / "kept.txt", "kept");
    Put("C:\\src.txt", "new");

    HANDLE h = Open(u"\\\\FILESRV\\logs\\kept.txt", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
    const struct {
        const char* name;
        std::function<bool()> change;
    } refused[] = {
        {"a new file", [&] { return Open(u"\\\\FILESRV\\logs\\new.txt", GENERIC_WRITE, 0, CREATE_NEW) != INVALID_HANDLE_VALUE; }},
        {"a file opened to write", [&] { return Open(u"\\\\FILESRV\\logs\\kept.txt", GENERIC_WRITE, 0) != INVALID_HANDLE_VALUE; }},
        {"a file replaced", [&] { return Open(u"\\\\FILESRV\\logs\\kept.txt", GENERIC_READ, 0, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; }},
        {"a stream", [&] { return _wfsopen(u"\\\\FILESRV\\logs\\new.txt", u"w", _SH_DENYWR) != nullptr; }},
        {"a copy onto it", [&] { return CopyFileW(u"C:\\src.txt", u"\\\\FILESRV\\logs\\new.txt", FALSE) != FALSE; }},
        {"a move out of it", [&] { return MoveFileExW(u"\\\\FILESRV\\logs\\kept.txt", u"C:\\moved.txt", MOVEFILE_COPY_ALLOWED) != FALSE; }},
        {"a delete", [&] { return DeleteFileW(u"\\\\FILESRV\\logs\\kept.txt") != FALSE; }},
        {"attributes", [&] { return SetFileAttributesW(u"\\\\FILESRV\\logs\\kept.txt", FILE_ATTRIBUTE_READONLY) != FALSE; }},
        {"a folder", [&] { return CreateDirectoryW(u"\\\\FILESRV\\logs\\made", nullptr) != FALSE; }},
        {"a folder removed", [&] { return RemoveDirectoryW(u"\\\\FILESRV\\logs\\sub") != FALSE; }},
        {"a profile value", [&] { return WritePrivateProfileStringW(u"S", u"K", u"V", u"\\\\FILESRV\\logs\\new.ini") != FALSE; }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(r.change());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadFile(server / "kept.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(server / "new.txt"));
    EXPECT_FALSE(std::filesystem::exists(server / "new.ini"));
    EXPECT_FALSE(std::filesystem::exists(server / "made"));
    EXPECT_TRUE(std::filesystem::exists(server / "sub"));
    EXPECT_EQ(GetFileAttributesW(u"\\\\FILESRV\\logs\\kept.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    // Another share of the folder takes changes.
    EXPECT_TRUE(CopyFileW(u"C:\\src.txt", u"\\\\FILESRV\\open\\new.txt", FALSE)) << GetLastError();
    EXPECT_EQ(ReadFile(server / "new.txt"), "new");
}

TEST_F(FsFilesTest, HeldByAnotherProcess) {
    Put("C:\\Drivers\\Win2003VISTA_x64\\held.dll", "old");
    Put("C:\\src.dll", "new");
    auto r = MachineTool({"lock", "C:\\DRIVERS\\Win2003VISTA_X64\\HELD.DLL"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char16_t* held = u"c:\\drivers\\win2003vista_x64\\held.dll";
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"open read", [&] { HANDLE h = Open(held, GENERIC_READ, FILE_SHARE_READ); return h != INVALID_HANDLE_VALUE; }, 32},
        {"open write", [&] { HANDLE h = Open(held, GENERIC_WRITE, 0); return h != INVALID_HANDLE_VALUE; }, 32},
        {"copy onto", [&] { return CopyFileW(u"C:\\src.dll", held, FALSE); }, 32},
        {"copy from", [&] { return CopyFileW(held, u"C:\\copy.dll", FALSE); }, 32},
        {"delete", [&] { return DeleteFileW(held); }, 32},
        {"move", [&] { return MoveFileExW(held, u"C:\\moved.dll", 0); }, 32},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Access 0 (times, size) still works.
    HANDLE h = Open(held, 0, 0);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    r = MachineTool({"unlock", "C:\\Drivers\\Win2003VISTA_x64\\held.dll"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(CopyFileW(u"C:\\src.dll", held, FALSE));
    EXPECT_EQ(ReadFile(M().Linux("C:\\Drivers\\Win2003VISTA_x64\\held.dll")), "new");
    // A restart ends the program that held it.
    ASSERT_EQ(MachineTool({"lock", "C:\\Drivers\\Win2003VISTA_x64\\held.dll"}).exitCode, 0);
    EXPECT_FALSE(DeleteFileW(held));
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_TRUE(DeleteFileW(held)) << GetLastError();
}

// The attributes looked at are kept; another connection's change to them is
// seen by the next look.
TEST_F(FsFilesTest, AttributesChangedElsewhereAreSeenAtOnce) {
    Put("C:\\a.txt", "a");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\a.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    host::Db other(host::Machine::Current().State().Path());
    other.Run("UPDATE fs_attributes SET attributes = ?", FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM));
    other.Run("DELETE FROM fs_attributes");
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // A file of archive alone keeps no row.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\a.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\a.txt", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(other.Query("SELECT path FROM fs_attributes").empty());
    EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(FsFilesTest, LoadedModuleIsLocked) {
    auto dll = M().Linux("C:\\Program Files\\Ordal\\InstTemp\\SampleModule.dll");
    std::filesystem::create_directories(dll.parent_path());
    std::filesystem::copy_file(SAMPLE_MODULE, dll);
    Put("C:\\other.dll", "x");
    const char16_t* path = u"C:\\Program Files\\Ordal\\InstTemp\\SAMPLEMODULE.DLL";
    HMODULE m = LoadLibraryW(path);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(DeleteFileW(path));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileW(u"C:\\other.dll", path, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Open(path, GENERIC_WRITE, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(u"C:\\other.dll", path, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", path));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    FreeLibrary(m);
    EXPECT_TRUE(DeleteFileW(path));
}

TEST_F(FsFilesTest, CopyFile) {
    Put("C:\\a\\src.txt", "source");
    Put("C:\\a\\exists.txt", "old");
    Put("C:\\a\\ro.txt", "read-only");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\ro.txt", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char16_t* src;
        const char16_t* dst;
        BOOL failIfExists;
        DWORD error;  // 0 = success
    };
    const Case cases[] = {
        {u"C:\\a\\none.txt", u"C:\\a\\x.txt", FALSE, 2},
        {u"C:\\nodir\\none.txt", u"C:\\a\\x.txt", FALSE, 3},
        {u"C:\\a\\src.txt", u"C:\\a\\EXISTS.TXT", TRUE, 80},
        {u"C:\\a\\src.txt", u"C:\\a\\ro.txt", FALSE, 5},
        {u"C:\\a\\src.txt", u"C:\\nodir\\x.txt", FALSE, 3},
        {u"C:\\A\\SRC.TXT", u"C:\\a\\exists.txt", FALSE, 0},
        {u"C:\\a\\src.txt", u"C:\\a\\fresh.txt", TRUE, 0},
    };
    for (const auto& c : cases) {
        BOOL ok = CopyFileW(c.src, c.dst, c.failIfExists);
        EXPECT_EQ(ok, c.error == 0) << host::U8(c.src) << " -> " << host::U8(c.dst);
        if (!ok) {
            EXPECT_EQ(GetLastError(), c.error) << host::U8(c.src) << " -> " << host::U8(c.dst);
        }
    }
    EXPECT_EQ(ReadFile(M().Linux("C:\\a\\exists.txt")), "source");
    EXPECT_EQ(ReadFile(M().Linux("C:\\a\\ro.txt")), "read-only");
    // Attributes and the write time are carried over, read-only included.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\src.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CopyFileW(u"C:\\a\\src.txt", u"C:\\a\\copy.txt", TRUE));
    EXPECT_EQ(GetFileAttributesW(u"C:\\a\\copy.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    WIN32_FILE_ATTRIBUTE_DATA s{}, d{};
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\a\\src.txt", GetFileExInfoStandard, &s));
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\a\\copy.txt", GetFileExInfoStandard, &d));
    EXPECT_EQ(CompareFileTime(&s.ftLastWriteTime, &d.ftLastWriteTime), 0);
    EXPECT_EQ(d.nFileSizeLow, 6u);
}

// A copy puts the whole file in its place in one step (a file made without a
// name, then linked in or exchanged with the one it replaces): a new file in
// the target's place, and nothing left beside it, also where an ended copy
// left a file of the host's own, which goes; a user's file named as the
// target with ".new" added is the user's and stays.
TEST_F(FsFilesTest, ACopyReplacesTheTargetWhole) {
    Put("C:\\w\\src.txt", "new bytes");
    Put("C:\\w\\dst.txt", "old bytes");
    Put("C:\\w\\dst.txt.new", "the user's");
    // What an ended copy left: a name of the host's own, of a process of
    // this one's id that started at another moment.
    Put("C:\\w\\.~host." + std::to_string(getpid()) + ".1.7", "half");
    struct stat was {}, now {};
    ASSERT_EQ(stat(M().Linux("C:\\w\\dst.txt").c_str(), &was), 0);
    ASSERT_TRUE(CopyFileW(u"C:\\w\\src.txt", u"C:\\w\\dst.txt", FALSE)) << GetLastError();
    EXPECT_EQ(ReadFile(M().Linux("C:\\w\\dst.txt")), "new bytes");
    ASSERT_EQ(stat(M().Linux("C:\\w\\dst.txt").c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);  // not the old file written over
    ASSERT_TRUE(CopyFileW(u"C:\\w\\src.txt", u"C:\\w\\fresh.txt", TRUE));
    EXPECT_EQ(ReadFile(M().Linux("C:\\w\\fresh.txt")), "new bytes");
    EXPECT_EQ(ReadFile(M().Linux("C:\\w\\dst.txt.new")), "the user's");
    EXPECT_EQ(Names("C:\\w"), (std::vector<std::string>{"dst.txt", "dst.txt.new", "fresh.txt", "src.txt"}));
}

// A copy or replacing move to X touches no file but X and its source: a
// user's "X.new" stays byte for byte, also while another program holds it;
// and a source named as X with ".new" added, in another case than X's name
// on the disk, is told from X's own ".new" as a file, not by its name (on a
// file system without case the two names are one file). Registered under
// HOST_TEST_FS=plain too, where the copy is written under a name beside X.
TEST_F(FsFilesTest, ACopyOrMoveTouchesOnlyItsTarget) {
    struct Case {
        const char* name;
        bool move;
        bool targetExists;
        const char16_t* source;
        bool users;  // a user's "target.dat.new" beside
        bool held;   // held by another program
    };
    const Case cases[] = {
        // A replacement written beside its file in another case than the
        // file's; first, before the process learns what the file system can do.
        {"move from its .new in capitals", true, true, u"C:\\u\\TARGET.DAT.new", false, false},
        {"copy from its .new in capitals", false, true, u"C:\\u\\TARGET.DAT.new", false, false},
        {"copy over", false, true, u"C:\\u\\src.dat", true, false},
        {"copy to a new name", false, false, u"C:\\u\\src.dat", true, false},
        {"copy over, held", false, true, u"C:\\u\\src.dat", true, true},
        {"move over", true, true, u"C:\\u\\src.dat", true, false},
        {"move over, held", true, true, u"C:\\u\\src.dat", true, true},
        {"move to a new name", true, false, u"C:\\u\\src.dat", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(M().Linux("C:\\u"));
        const std::string source = host::U8(c.source);
        Put(source, "new");
        if (c.targetExists) Put("C:\\u\\target.dat", "old");
        if (c.users) Put("C:\\u\\target.dat.new", "the user's");
        if (c.held) host::fs::HoldFile(M().Linux("C:\\u\\target.dat.new"), true);
        const BOOL done = c.move ? MoveFileExW(c.source, u"C:\\u\\target.dat", MOVEFILE_REPLACE_EXISTING)
                                 : CopyFileW(c.source, u"C:\\u\\target.dat", FALSE);
        EXPECT_TRUE(done) << GetLastError();
        EXPECT_EQ(ReadFile(M().Linux("C:\\u\\target.dat")), "new");
        std::vector<std::string> left{"target.dat"};
        if (c.users) {
            EXPECT_EQ(ReadFile(M().Linux("C:\\u\\target.dat.new")), "the user's");
            left.push_back("target.dat.new");
        }
        if (!c.move) {
            EXPECT_EQ(ReadFile(M().Linux(source)), "new");
            left.push_back(source.substr(source.rfind('\\') + 1));
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(Names("C:\\u"), left);
        if (c.held) host::fs::HoldFile(M().Linux("C:\\u\\target.dat.new"), false);
    }
}

// A name of 252 to 255 characters is copied to, copied over and moved over
// as a short one is: what the host writes on its way to the name fits
// wherever the name fits.
TEST_F(FsFilesTest, TheLongestNamesAreCopiedAndReplaced) {
    for (const size_t length : {252u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".dat";
        const std::u16string target = u"C:\\l\\" + U16(name);
        std::filesystem::remove_all(M().Linux("C:\\l"));
        Put("C:\\l\\a.dat", "first");
        Put("C:\\l\\b.dat", "second");
        ASSERT_TRUE(CopyFileW(u"C:\\l\\a.dat", target.c_str(), TRUE)) << GetLastError();
        EXPECT_EQ(ReadFile(M().Linux("C:\\l\\" + name)), "first");
        ASSERT_TRUE(CopyFileW(u"C:\\l\\b.dat", target.c_str(), FALSE)) << GetLastError();
        EXPECT_EQ(ReadFile(M().Linux("C:\\l\\" + name)), "second");
        ASSERT_TRUE(MoveFileExW(u"C:\\l\\a.dat", target.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
        EXPECT_EQ(ReadFile(M().Linux("C:\\l\\" + name)), "first");
        EXPECT_EQ(Names("C:\\l"), (std::vector<std::string>{"b.dat", name}));
    }
}

// A file replaced by a copy or a move stays one file, found by any case of
// its name in the same process, and it keeps the case of its name on the
// disk, as Windows keeps it: a later copy to another case replaces it.
TEST_F(FsFilesTest, AReplacedFileIsFoundByAnyCase) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        std::filesystem::remove_all(M().Linux("C:\\color"));
        Put("C:\\color\\ordalrgb.icc", "the user's newer profile");
        Put("C:\\color\\medium.icc", "the medium's profile");
        Put("C:\\color\\again.icc", "again");
        const BOOL done = move ? MoveFileExW(u"C:\\color\\medium.icc", u"C:\\color\\OrdalRGB.icc",
                                             MOVEFILE_REPLACE_EXISTING)
                               : CopyFileW(u"C:\\color\\medium.icc", u"C:\\color\\OrdalRGB.icc", FALSE);
        ASSERT_TRUE(done) << GetLastError();
        for (const char16_t* name : {u"C:\\color\\ORDALRGB.ICC", u"C:\\color\\ordalrgb.icc", u"C:\\color\\OrdalRGB.icc"})
            EXPECT_EQ(GetFileAttributesW(name), FILE_ATTRIBUTE_ARCHIVE) << host::U8(name);
        ASSERT_TRUE(CopyFileW(u"C:\\color\\again.icc", u"C:\\color\\ORDALrgb.ICC", FALSE)) << GetLastError();
        std::vector<std::string> left{"again.icc", "ordalrgb.icc"};
        if (!move) left.insert(left.begin() + 1, "medium.icc");
        EXPECT_EQ(Names("C:\\color"), left);
        EXPECT_EQ(ReadFile(M().Linux("C:\\color\\ordalrgb.icc")), "again");
    }
}

TEST_F(FsFilesTest, DeleteFile) {
    Put("C:\\del\\plain.txt", "x");
    Put("C:\\del\\ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\del\\ro.txt", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\del\\RO.txt", 5},
        {u"C:\\del\\none.txt", 2},
        {u"C:\\nodir\\none.txt", 3},
        {u"C:\\del", 5},
        {u"C:\\DEL\\Plain.TXT", 0},
        {u"C:\\del\\plain.txt", 2},
    };
    for (const auto& c : cases) {
        BOOL ok = DeleteFileW(c.path);
        EXPECT_EQ(ok, c.error == 0) << host::U8(c.path);
        if (!ok) {
            EXPECT_EQ(GetLastError(), c.error) << host::U8(c.path);
        }
    }
    ASSERT_TRUE(SetFileAttributesW(u"C:\\del\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"C:\\del\\ro.txt"));
}

TEST_F(FsFilesTest, Attributes) {
    Put("C:\\at\\f.txt", "x");
    std::filesystem::create_directories(M().Linux("C:\\at\\sub"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\AT\\F.TXT"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(u"C:\\at\\sub"), FILE_ATTRIBUTE_DIRECTORY);
    struct Case {
        DWORD set, get;
    };
    const Case cases[] = {
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFileAttributesW(u"C:\\at\\f.txt", c.set));
        EXPECT_EQ(GetFileAttributesW(u"c:\\at\\f.txt"), c.get) << c.set;
    }
    struct Missing {
        const char16_t* path;
        DWORD error;
    };
    for (const auto& c : {Missing{u"C:\\at\\none", 2}, Missing{u"C:\\none\\none", 3}}) {
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(SetFileAttributesW(c.path, FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A file created read-only through CreateFileW; a new file at a deleted file's place starts clean.
    HANDLE h = CreateFileW(u"C:\\at\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesW(u"C:\\at\\made.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\at\\made.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(DeleteFileW(u"C:\\at\\made.txt"));
    h = CreateFileW(u"C:\\at\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesW(u"C:\\at\\made.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

// state.db is written only where a file's attributes change; attributes left
// behind by a file removed past the host pass to no file made at its place,
// whichever function makes it. Attributes go with copies and moves.
TEST_F(FsFilesTest, AttributesLeftBehindPassToNoNewFile) {
    Put("C:\\st\\plain.txt", "p");
    const char16_t* stale = u"C:\\st\\stale";
    struct Case {
        const char* what;
        std::function<BOOL()> make;
        DWORD attributes;
    };
    const Case cases[] = {
        {"CreateFileW",
         [&] {
             HANDLE h = CreateFileW(stale, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         },
         FILE_ATTRIBUTE_ARCHIVE},
        {"CopyFileW", [&] { return CopyFileW(u"C:\\st\\plain.txt", stale, TRUE); }, FILE_ATTRIBUTE_ARCHIVE},
        {"MoveFileExW",
         [&] {
             Put("C:\\st\\moved.txt", "m");
             return MoveFileExW(u"C:\\st\\moved.txt", stale, 0);
         },
         FILE_ATTRIBUTE_ARCHIVE},
        {"CreateDirectoryW", [&] { return CreateDirectoryW(stale, nullptr); }, FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& c : cases) {
        Put("C:\\st\\stale", "s");
        ASSERT_TRUE(SetFileAttributesW(stale, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        std::filesystem::remove(M().Linux("C:\\st\\stale"));
        ASSERT_TRUE(c.make()) << c.what << " " << GetLastError();
        EXPECT_EQ(GetFileAttributesW(stale), c.attributes) << c.what;
        std::filesystem::remove(M().Linux("C:\\st\\stale"));
    }
    ASSERT_TRUE(SetFileAttributesW(u"C:\\st\\plain.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CopyFileW(u"C:\\st\\plain.txt", u"C:\\st\\copy.txt", TRUE));
    EXPECT_EQ(GetFileAttributesW(u"C:\\st\\copy.txt"), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(MoveFileExW(u"C:\\st\\copy.txt", u"C:\\st\\moved.txt", 0));
    EXPECT_EQ(GetFileAttributesW(u"C:\\st\\moved.txt"), FILE_ATTRIBUTE_HIDDEN);
    Put("C:\\st\\copy.txt", "again");
    EXPECT_EQ(GetFileAttributesW(u"C:\\st\\copy.txt"), FILE_ATTRIBUTE_ARCHIVE);
    // A copy of a plain file over a hidden one makes it plain.
    ASSERT_TRUE(CopyFileW(u"C:\\st\\copy.txt", u"C:\\st\\moved.txt", FALSE));
    EXPECT_EQ(GetFileAttributesW(u"C:\\st\\moved.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(FsFilesTest, MoveFile) {
    Put("C:\\mv\\a.txt", "a");
    Put("C:\\mv\\b.txt", "b");
    Put("C:\\mv\\c.txt", "c");
    EXPECT_FALSE(MoveFileExW(u"C:\\mv\\a.txt", u"C:\\mv\\b.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFileW(u"C:\\mv\\none.txt", u"C:\\mv\\x.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\mv\\a.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MoveFileExW(u"C:\\MV\\A.TXT", u"C:\\mv\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(M().Linux("C:\\mv\\b.txt")), "a");
    EXPECT_EQ(GetFileAttributesW(u"C:\\mv\\b.txt"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW(u"C:\\mv\\a.txt"), INVALID_FILE_ATTRIBUTES);
    // A rename that changes only the case.
    ASSERT_TRUE(MoveFileW(u"C:\\mv\\c.txt", u"C:\\mv\\C.TXT"));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\mv\\C.TXT")));
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\mv\\c.txt")));
    // Folders move too.
    ASSERT_TRUE(MoveFileW(u"C:\\mv", u"C:\\moved"));
    EXPECT_NE(GetFileAttributesW(u"C:\\moved\\b.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FsFilesTest, MoveDelayedUntilReboot) {
    // Recorded for the restart; nothing moves now. At the restart the rename
    // replaces the target, and the delete (no target) removes the file.
    Put("C:\\p\\new.dll", "n");
    Put("C:\\p\\cur.dll", "c");
    Put("C:\\p\\old.dll", "o");
    ASSERT_TRUE(MoveFileExW(u"C:\\p\\new.dll", u"C:\\p\\cur.dll", MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExW(u"C:\\p\\old.dll", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\p\\new.dll")));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\p\\old.dll")));
    host::SimulateReboot();
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\p\\new.dll")));
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\p\\old.dll")));
    EXPECT_EQ(ReadFile(M().Linux("C:\\p\\cur.dll")), "n");
    EXPECT_FALSE(MoveFileExW(u"C:\\p\\cur.dll", nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FsFilesTest, Directories) {
    struct Case {
        const char16_t* path;
        BOOL create;  // else remove
        DWORD error;
    };
    Put("C:\\full\\f.txt", "x");
    const Case cases[] = {
        {u"C:\\dir1", TRUE, 0},
        {u"C:\\DIR1", TRUE, 183},
        {u"C:\\full\\f.txt", TRUE, 183},
        {u"C:\\none\\sub", TRUE, 3},
        {u"C:\\dir1\\sub", TRUE, 0},
        {u"C:\\dir1", FALSE, 145},
        {u"C:\\dir1\\SUB", FALSE, 0},
        {u"C:\\dir1", FALSE, 0},
        {u"C:\\dir1", FALSE, 2},
        {u"C:\\none\\sub", FALSE, 3},
        {u"C:\\full\\f.txt", FALSE, 267},
    };
    for (const auto& c : cases) {
        BOOL ok = c.create ? CreateDirectoryW(c.path, nullptr) : RemoveDirectoryW(c.path);
        EXPECT_EQ(ok, c.error == 0) << host::U8(c.path) << (c.create ? " create" : " remove");
        if (!ok) {
            EXPECT_EQ(GetLastError(), c.error) << host::U8(c.path);
        }
    }
}

TEST_F(FsFilesTest, DiskFull) {
    Put("C:\\big.bin", std::string(10000, 'x'));
    M().SetIni("Disk", "FreeBytes", "5000");
    ULARGE_INTEGER avail{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\Windows\\system32", &avail, &total, &free));
    EXPECT_EQ(avail.QuadPart, 5000u);
    EXPECT_EQ(free.QuadPart, 5000u);
    EXPECT_GE(total.QuadPart, 5000u);
    EXPECT_FALSE(CopyFileW(u"C:\\big.bin", u"C:\\copy.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    HANDLE h = CreateFileW(u"C:\\w.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string chunk(4000, 'y');
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, chunk.data(), 4000, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, std::string(6000, 'z').data(), 6000, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    CloseHandle(h);
    EXPECT_TRUE(CreateDirectoryW(u"C:\\fits", nullptr));
    M().SetIni("Disk", "FreeBytes", "0");
    EXPECT_FALSE(CreateDirectoryW(u"C:\\nofit", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    DWORD spc, bps, freeClusters, totalClusters;
    ASSERT_TRUE(GetDiskFreeSpaceW(u"C:\\", &spc, &bps, &freeClusters, &totalClusters));
    EXPECT_EQ(freeClusters, 0u);
    EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\none\\", &avail, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A drive that fills while copying: each copy takes its size from what is
// left, the one that no longer fits fails, and the reported free space stays.
TEST_F(FsFilesTest, DriveFillsDuringCopies) {
    Put("C:\\a.bin", std::string(3000, 'a'));
    M().SetIni("Disk", "FillsAfterBytes", "5000");
    EXPECT_TRUE(CopyFileW(u"C:\\a.bin", u"C:\\one.bin", FALSE));
    EXPECT_FALSE(CopyFileW(u"C:\\a.bin", u"C:\\two.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(GetFileAttributesW(u"C:\\two.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(host::MachineIni::Load(M().Folder() / "machine.ini").GetInt("Disk", "FillsAfterBytes", -1), 0);
    ULARGE_INTEGER avail{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &avail, nullptr, nullptr));
    EXPECT_GT(avail.QuadPart, 5000u);
}

// A drive that is full from the copy to a named file on, whatever the sizes
// copied before it.
TEST_F(FsFilesTest, DriveFillsAtANamedFile) {
    Put("C:\\a.bin", std::string(3000, 'a'));
    ASSERT_EQ(MachineTool({"disk", "fills-at", "driver.dll"}).exitCode, 0);
    host::Machine::Use(M().Folder());  // this process reads the tool's change
    EXPECT_TRUE(CopyFileW(u"C:\\a.bin", u"C:\\one.bin", FALSE));
    EXPECT_TRUE(CopyFileW(u"C:\\a.bin", u"C:\\two.bin", FALSE));
    EXPECT_FALSE(CopyFileW(u"C:\\a.bin", u"C:\\Driver.DLL", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_FALSE(CopyFileW(u"C:\\a.bin", u"C:\\three.bin", FALSE));  // full from then on
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(GetFileAttributesW(u"C:\\three.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(MachineTool({"disk", "fills-at", "C:\\x.dll"}).err, "machine disk: NAME 'C:\\x.dll' is not a file name\n");
}

// The folder of a source that leaves once its copy has looked at the file
// (a medium pulled while it is read): that copy and every later one from the
// folder find the path gone, never access denied.
TEST_F(FsFilesTest, ASourceFolderThatLeavesDuringACopyIsNotFound) {
    Put("C:\\medium\\a.bin", "a");
    Put("C:\\medium\\b.bin", "b");
    ASSERT_EQ(MachineTool({"disk", "leaves-at", "b.bin"}).exitCode, 0);
    host::Machine::Use(M().Folder());  // this process reads the tool's change
    EXPECT_TRUE(CopyFileW(u"C:\\medium\\a.bin", u"C:\\one.bin", FALSE));
    for (const char16_t* source : {u"C:\\medium\\b.bin", u"C:\\medium\\a.bin"}) {
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(source, u"C:\\two.bin", FALSE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_EQ(GetFileAttributesW(u"C:\\two.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(u"C:\\medium.gone\\b.bin"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FsFilesTest, MachineCatAndLs) {
    Put("C:\\show\\b.txt", "bee");
    Put("C:\\show\\A.txt", "a");
    auto r = MachineTool({"cat", "c:\\SHOW\\B.TXT"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "bee");
    r = MachineTool({"ls", "C:\\show"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("A.txt"), std::string::npos);
    EXPECT_LT(r.out.find("A.txt"), r.out.find("b.txt"));
    // Failures in words.
    r = MachineTool({"cat", "C:\\show\\none.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "machine cat: C:\\show\\none.txt: The system cannot find the file specified. (error 2)\n");
    r = MachineTool({"cat", "C:\\show\\a?.txt"});
    EXPECT_NE(r.err.find("The filename, directory name, or volume label syntax is incorrect. (error 123)"),
              std::string::npos)
        << r.err;
    r = MachineTool({"ls", "C:\\none\\*"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "machine ls: C:\\none\\*: The system cannot find the path specified. (error 3)\n");
}

}  // namespace fs_files_test
