// What the host keeps of files (parsed profiles and INFs, folder entries,
// attributes, held files, folders looked up) answers as a fresh read would:
// a file written and at once written again at the same size, by this process
// or by another, reads as written the second time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/path.h"
#include "host/fs/profile.h"
#include "host/setupapi/setupapi.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_main.h"

namespace cache_rewrite_test {

using host::U16;
using host::U8;

constexpr int kTries = 200;

// The n-th content of a kind: four digits, so every one has the same size.
std::string V(int n) { return std::to_string(1000 + n); }

bool Put(const std::string& windowsPath, const std::string& bytes) {
    HANDLE h = CreateFileW(U16(windowsPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// Copies `bytes` over a file with CopyFileW from a file whose write time is
// always the same one: the copy keeps it.
bool CopyOver(const std::string& windowsPath, const std::string& bytes) {
    if (!Put("C:\\cache\\source", bytes)) return false;
    HANDLE h = CreateFileW(u"C:\\cache\\source", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const FILETIME time{0x12345600, 0x01D00000};
    const BOOL set = SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
    return set && CopyFileW(u"C:\\cache\\source", U16(windowsPath).c_str(), FALSE);
}

// A file's bytes as CreateFileW and ReadFile give them, or "error N".
std::string Read(const std::string& windowsPath) {
    HANDLE h = CreateFileW(U16(windowsPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "error " + std::to_string(GetLastError());
    char buf[256];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    return std::string(buf, n);
}

std::string ProfileValue(const char* file) {
    WCHAR buf[64];
    DWORD n = GetPrivateProfileStringW(u"s", u"k", u"(none)", buf, 64, U16(file).c_str());
    return U8(std::u16string(buf, n));
}

// The key and first field of the first line of [S], as the Setup API reads them.
std::string InfLine(const char* file) {
    HINF inf = SetupOpenInfFileW(U16(file).c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) return "error " + std::to_string(GetLastError());
    INFCONTEXT ctx{};
    std::string line = "(none)";
    if (SetupFindFirstLineW(inf, u"S", nullptr, &ctx)) {
        WCHAR key[64], field[64];
        if (SetupGetStringFieldW(&ctx, 0, key, 64, nullptr) && SetupGetStringFieldW(&ctx, 1, field, 64, nullptr))
            line = U8(key) + "=" + U8(field);
    }
    SetupCloseInfFile(inf);
    return line;
}

// The names of the n-th content: its case changes from one to the next, and
// a lookup uses the other case.
std::string Named(int n, const std::string& name) {
    std::string out = name;
    for (char& c : out) c = static_cast<char>(n % 2 ? std::toupper(c) : std::tolower(c));
    return out;
}
std::string LookedUp(int n, const std::string& name) { return Named(n + 1, name); }

// The one file of a folder, found from the disk.
std::string OnlyFile(const std::string& folder) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(U16(folder + "\\*.txt").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return "";
    FindClose(h);
    return U8(d.cFileName);
}

constexpr DWORD kAttributes[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE};

// A cached kind: its n-th write, made by this process or the other, and the
// read of this process that must answer what the write made.
struct Kind {
    const char* what;
    std::function<bool(int n)> write;
    std::function<std::string(int n)> read;
    std::function<std::string(int n)> expected;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"profile written as a file",
         [](int n) { return Put("C:\\cache\\file.ini", "[s]\r\nk=" + V(n) + "\r\n"); },
         [](int) { return ProfileValue("C:\\cache\\file.ini"); }, V},
        {"profile written by the profile functions",
         [](int n) { return WritePrivateProfileStringW(u"s", u"k", U16(V(n)).c_str(), u"C:\\cache\\own.ini") != FALSE; },
         [](int) { return ProfileValue("C:\\cache\\own.ini"); }, V},
        {"profile copied over with the same write time",
         [](int n) { return CopyOver("C:\\cache\\copied.ini", "[s]\r\nk=" + V(n) + "\r\n"); },
         [](int) { return ProfileValue("C:\\cache\\copied.ini"); }, V},
        {"INF",
         [](int n) {
             return Put("C:\\cache\\a.inf",
                        "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nK" + V(n) + "=" + V(n + 1) + "\r\n");
         },
         [](int) { return InfLine("C:\\cache\\a.inf"); }, [](int n) { return "K" + V(n) + "=" + V(n + 1); }},
        {"INF copied over with the same write time",
         [](int n) {
             return CopyOver("C:\\cache\\copied.inf",
                             "[Version]\r\nSignature=\"$Windows NT$\"\r\n[S]\r\nK" + V(n) + "=" + V(n + 1) + "\r\n");
         },
         [](int) { return InfLine("C:\\cache\\copied.inf"); }, [](int n) { return "K" + V(n) + "=" + V(n + 1); }},
        {"folder entries: a file renamed",
         [](int n) {
             const std::string was = OnlyFile("C:\\cache\\names");
             return MoveFileW(U16("C:\\cache\\names\\" + was).c_str(),
                              U16("C:\\cache\\names\\" + Named(n, "f" + V(n) + ".txt")).c_str()) != FALSE;
         },
         [](int n) {
             return Read("C:\\CACHE\\NAMES\\" + LookedUp(n, "f" + V(n) + ".txt")) + " " +
                    Read("C:\\cache\\names\\" + LookedUp(n, "f" + V(n - 1) + ".txt"));
         },
         [](int) { return "first error 2"; }},
        {"folders looked up: a folder made again",
         [](int n) {
             const std::string was = OnlyFile("C:\\cache\\dirs\\sub");
             return DeleteFileW(U16("C:\\cache\\dirs\\sub\\" + was).c_str()) &&
                    RemoveDirectoryW(u"C:\\cache\\dirs\\sub") && CreateDirectoryW(u"C:\\cache\\dirs\\sub", nullptr) &&
                    Put("C:\\cache\\dirs\\sub\\" + Named(n, "x" + V(n) + ".txt"), V(n));
         },
         [](int n) { return Read("C:\\CACHE\\DIRS\\SUB\\" + LookedUp(n, "x" + V(n) + ".txt")); }, V},
        {"attributes",
         [](int n) { return SetFileAttributesW(u"C:\\cache\\attr.txt", kAttributes[n % 4]) != FALSE; },
         [](int) { return std::to_string(GetFileAttributesW(u"C:\\cache\\attr.txt")); },
         [](int n) { return std::to_string(kAttributes[n % 4]); }},
        {"held files",
         [](int n) {
             host::fs::HoldFile(host::fs::ToLinux(u"C:\\cache\\held.txt"), n % 2 == 0);
             return true;
         },
         [](int) { return Read("C:\\cache\\held.txt"); },
         [](int n) { return n % 2 == 0 ? std::string("error 32") : std::string("held"); }},
    };
    return kinds;
}

// What each kind's files hold before the first write.
void MakeFiles() {
    for (const char* folder : {"C:\\cache", "C:\\cache\\names", "C:\\cache\\dirs", "C:\\cache\\dirs\\sub"})
        ASSERT_TRUE(CreateDirectoryW(U16(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << folder;
    ASSERT_TRUE(Put("C:\\cache\\names\\first.txt", "first"));
    ASSERT_TRUE(Put("C:\\cache\\dirs\\sub\\start.txt", "start"));
    ASSERT_TRUE(Put("C:\\cache\\attr.txt", "a"));
    ASSERT_TRUE(Put("C:\\cache\\held.txt", "held"));
}

// The other process: this test program again, running the peer below, which
// makes the writes it is asked for ("KIND N" a line) and answers each with a line.
class Peer {
public:
    Peer() {
        int ask[2], answer[2];
        if (pipe(ask) != 0 || pipe(answer) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ask[0], 0);
            dup2(answer[1], 3);
            for (int fd : {ask[0], ask[1], answer[0], answer[1]})
                if (fd > 3) close(fd);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            testsupport::ExecHelper("cache-rewrite-peer");
            _exit(127);
        }
        close(ask[0]);
        close(answer[1]);
        ask_ = fdopen(ask[1], "w");
        answer_ = fdopen(answer[0], "r");
    }
    ~Peer() {
        if (ask_) fclose(ask_);
        if (answer_) fclose(answer_);
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
    }
    // The other process's n-th write of a kind; its answer ("ok").
    std::string Write(size_t kind, int n) {
        if (!ask_ || !answer_) return "no peer";
        fprintf(ask_, "%zu %d\n", kind, n);
        fflush(ask_);
        char line[64];
        if (!fgets(line, sizeof line, answer_)) return "peer gone";
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

private:
    pid_t pid_ = -1;
    FILE* ask_ = nullptr;
    FILE* answer_ = nullptr;
};

// The peer's main: the writes asked on its standard input, an answer each
// on descriptor 3.
int PeerMain() {
    FILE* answer = fdopen(3, "w");
    if (!answer) return 1;
    size_t kind = 0;
    int n = 0;
    while (scanf("%zu %d", &kind, &n) == 2) {
        const bool ok = kind < Kinds().size() && Kinds()[kind].write(n);
        if (ok) fprintf(answer, "ok\n");
        else fprintf(answer, "failed %lu\n", static_cast<unsigned long>(GetLastError()));
        fflush(answer);
    }
    return 0;
}
const testsupport::Helper g_peer("cache-rewrite-peer", PeerMain);

class CacheRewriteTest : public ::testing::TestWithParam<bool> {
protected:
    // The clock at real speed: a file's write time moves once a millisecond.
    testsupport::TempMachine machine_{"win7-x64", 1.0};
};

// Each kind written, read, written again at the same size at once and read
// again, by this process or by the other one; every read answers the last write.
TEST_P(CacheRewriteTest, ReadsAnswerTheLastWrite) {
    const bool byPeer = GetParam();
    MakeFiles();
    Peer peer;
    for (size_t k = 0; k < Kinds().size(); ++k) {
        const Kind& kind = Kinds()[k];
        int stale = 0;
        std::string first;
        for (int n = 0; n < 2 * kTries; ++n) {
            if (byPeer) ASSERT_EQ(peer.Write(k, n), "ok") << kind.what << " " << n;
            else ASSERT_TRUE(kind.write(n)) << kind.what << " " << n << ": " << GetLastError();
            const std::string got = kind.read(n), want = kind.expected(n);
            if (got != want && stale++ == 0) first = "write " + std::to_string(n) + " read " + got + ", not " + want;
        }
        EXPECT_EQ(stale, 0) << kind.what << ": " << stale << " of " << 2 * kTries << " reads, first " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, CacheRewriteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AnotherProcess" : "ThisProcess"; });

}  // namespace cache_rewrite_test
