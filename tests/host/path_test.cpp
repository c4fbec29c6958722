// Windows paths on the machine folder.
#include <gtest/gtest.h>

#include "host/base/types.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/path.h"
#include "tests/support/temp_machine.h"

namespace path_test {

using namespace testsupport;
using host::U16;
using host::U8;

class PathTest : public MachineTest {};

TEST_F(PathTest, FullPathForms) {
    ASSERT_TRUE(host::fs::SetCurrentDirectory(u"C:\\Windows"));
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\Windows\\System32", "C:\\Windows\\System32"},
        {"c:/windows//system32/", "C:\\windows\\system32\\"},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\..\\..", "C:\\"},
        {"inf\\oem0.inf", "C:\\Windows\\inf\\oem0.inf"},
        {"..\\Program Files", "C:\\Program Files"},
        {"\\Temp", "C:\\Temp"},
        {"C:dir", "C:\\Windows\\dir"},
        {"D:dir", "D:\\dir"},
        {"\\\\server\\share\\MISC\\x.ini", "\\\\server\\share\\MISC\\x.ini"},
        {"C:\\name. ", "C:\\name"},
    };
    for (const auto& c : cases) {
        std::u16string full;
        ASSERT_TRUE(host::fs::FullPath(U16(c.in), full)) << c.in;
        EXPECT_EQ(U8(full), c.out) << c.in;
    }
    std::u16string full;
    DWORD err = 0;
    EXPECT_FALSE(host::fs::FullPath(u"", full, &err));
    EXPECT_EQ(err, 123u);
}

TEST_F(PathTest, ComponentsResolveWithoutCase) {
    WriteFile(M().Folder() / "drives/c/Drivers/Win2003VISTA_x64/a.dll", "x");
    auto p = host::fs::ToLinux(u"C:\\DRIVERS\\win2003vista_X64\\A.DLL");
    EXPECT_EQ(p, M().Folder() / "drives/c/Drivers/Win2003VISTA_x64/a.dll");
    // A component that does not exist keeps the case given, after the last one that does.
    p = host::fs::ToLinux(u"C:\\drivers\\New\\File.TXT");
    EXPECT_EQ(p, M().Folder() / "drives/c/Drivers/New/File.TXT");
    DWORD err = 0;
    EXPECT_TRUE(host::fs::ToLinux(u"Q:\\x", &err).empty());
    EXPECT_EQ(err, 3u);
}

TEST_F(PathTest, DriveMappingsAndZ) {
    auto medium = M().Folder() / "medium";
    std::filesystem::create_directories(medium / "MISC");
    M().SetIni("Drives", "D", medium.string());
    M().SetIni("Shares", "server\\share", medium.string());
    EXPECT_EQ(host::fs::ToLinux(u"D:\\misc"), medium / "MISC");
    EXPECT_EQ(host::fs::ToLinux(u"\\\\SERVER\\Share\\misc"), medium / "MISC");
    EXPECT_EQ(U8(host::fs::ToWindows(medium / "MISC")), "D:\\MISC");
    EXPECT_EQ(U8(host::fs::ToWindows(M().Folder() / "drives/c/Windows")), "C:\\Windows");
    EXPECT_EQ(U8(host::fs::ToWindows("/usr/bin")), "Z:\\usr\\bin");
    EXPECT_EQ(host::fs::ToLinux(u"Z:\\usr\\bin"), std::filesystem::path("/usr/bin"));
}

// A letter mapped to a share is a network drive: its files are the share's,
// reached through the share (its sharing and access are the share's), and
// GetDriveTypeW calls it remote, as it calls a share; a mapped folder is a
// fixed drive; what no mapping names, or a path below a root, has no root.
TEST_F(PathTest, NetworkDrivesAndDriveTypes) {
    const auto server = M().Folder() / "filesrv";
    std::filesystem::create_directories(server / "Logs");
    M().SetIni("Drives", "D", (M().Folder() / "medium").string());
    M().SetIni("Shares", "FILESRV\\share", server.string());
    M().SetIni("Drives", "N", "\\\\filesrv\\SHARE");
    M().SetIni("Drives", "P", "\\\\NOSRV\\none");
    M().SetIni("ShareAccess", "FILESRV\\share", "read");
    EXPECT_EQ(host::fs::ToLinux(u"N:\\logs\\setup.log"), server / "Logs" / "setup.log");
    EXPECT_EQ(host::fs::ShareReached(u"N:\\logs\\setup.log"), "filesrv\\SHARE");
    EXPECT_EQ(host::fs::ShareReached(u"\\\\FILESRV\\share\\x"), "FILESRV\\share");
    EXPECT_EQ(host::fs::ShareReached(u"C:\\logs\\setup.log"), "");
    EXPECT_TRUE(host::fs::ReadOnlyThroughShare(u"N:\\logs\\setup.log"));
    EXPECT_FALSE(host::fs::ReadOnlyThroughShare(u"D:\\setup.log"));
    DWORD err = 0;
    EXPECT_TRUE(host::fs::ToLinux(u"P:\\x", &err).empty());
    EXPECT_EQ(err, 3u);
    const struct {
        const char16_t* root;
        UINT type;
    } roots[] = {
        {u"C:\\", DRIVE_FIXED},
        {u"c:", DRIVE_FIXED},
        {u"D:\\", DRIVE_FIXED},
        {u"Z:\\", DRIVE_FIXED},
        {u"N:\\", DRIVE_REMOTE},
        {u"\\\\FILESRV\\share\\", DRIVE_REMOTE},
        {u"\\\\filesrv\\SHARE", DRIVE_REMOTE},
        {u"P:\\", DRIVE_NO_ROOT_DIR},  // a share the machine does not know
        {u"Q:\\", DRIVE_NO_ROOT_DIR},
        {u"\\\\NOSRV\\none\\", DRIVE_NO_ROOT_DIR},
        {u"C:\\Windows\\", DRIVE_NO_ROOT_DIR},
    };
    for (const auto& r : roots) EXPECT_EQ(GetDriveTypeW(r.root), r.type) << U8(r.root);
    // Without a root: the current folder's.
    const std::u16string current = host::fs::CurrentDirectory();
    EXPECT_TRUE(host::fs::SetCurrentDirectory(u"N:\\logs"));
    EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_REMOTE);
    EXPECT_TRUE(host::fs::SetCurrentDirectory(u"C:\\Windows"));
    EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_FIXED);
    EXPECT_TRUE(host::fs::SetCurrentDirectory(current));
}

TEST_F(PathTest, CurrentDirectory) {
    EXPECT_TRUE(host::fs::SetCurrentDirectory(u"c:\\program files\\"));
    EXPECT_EQ(U8(host::fs::CurrentDirectory()), "C:\\program files");
    DWORD err = 0;
    EXPECT_FALSE(host::fs::SetCurrentDirectory(u"C:\\no\\such", &err));
    EXPECT_EQ(err, 3u);
    EXPECT_FALSE(host::fs::SetCurrentDirectory(u"C:\\nosuch", &err));
    EXPECT_EQ(err, 2u);
}

// Resolved folders are kept between lookups; whatever another process (or
// this one, past the host's functions) creates, deletes or renames is seen by
// the next lookup, however soon it comes.
TEST_F(PathTest, LookupsSeeChangesMadeElsewhere) {
    const auto c = M().Folder() / "drives/c";
    auto resolve = [&](const char16_t* windows) {
        return host::fs::ToLinux(windows).lexically_relative(c).string();
    };
    auto shell = [&](const std::string& script) {
        auto r = testsupport::Run({"/bin/sh", "-c", "cd '" + c.string() + "' && " + script});
        ASSERT_EQ(r.exitCode, 0) << script << ": " << r.err;
    };
    struct Case {
        const char* what;
        const char* before;   // made first (shell, in drives/c)
        const char16_t* path;  // looked up before and after
        const char* first;
        const char* change;  // another process's change
        const char* then;
    };
    const Case cases[] = {
        {"created in another case", "mkdir -p Data", u"C:\\DATA\\FILE.TXT", "Data/FILE.TXT", "touch Data/file.txt",
         "Data/file.txt"},
        {"deleted", "mkdir -p Gone && touch Gone/Old.txt", u"C:\\gone\\OLD.TXT", "Gone/Old.txt", "rm Gone/Old.txt",
         "Gone/OLD.TXT"},
        {"renamed in the same moment", "mkdir -p Ren && touch Ren/a.txt", u"C:\\ren\\A.TXT", "Ren/a.txt",
         "mv Ren/a.txt Ren/b.txt && mv Ren/b.txt Ren/A.txt", "Ren/A.txt"},
        {"folder renamed away and another made", "mkdir -p Top/Sub && touch Top/Sub/x.dll", u"C:\\top\\sub\\X.DLL",
         "Top/Sub/x.dll", "mv Top Top.old && mkdir -p top/SUB && touch top/SUB/X.Dll", "top/SUB/X.Dll"},
        {"folder deleted and made again", "mkdir -p Again/In && touch Again/In/f", u"C:\\again\\in\\F",
         "Again/In/f", "rm -r Again && mkdir -p AGAIN/in && touch AGAIN/in/F", "AGAIN/in/F"},
        {"link to a folder pointed elsewhere", "mkdir -p T1/Sub T2/SUB && touch T1/Sub/one T2/SUB/ONE && ln -s T1 Link",
         u"C:\\link\\sub\\one", "Link/Sub/one", "ln -sfn T2 Link.new && mv -T Link.new Link", "Link/SUB/ONE"},
        {"name taken by a file", "mkdir -p Swap/Dir && touch Swap/Dir/f", u"C:\\swap\\dir\\F", "Swap/Dir/f",
         "rm -r Swap/Dir && touch Swap/DIR", "Swap/DIR/F"},
        // Last: the drive's own folder is another one afterwards.
        {"a folder above the drive renamed and another made", "mkdir -p Up && touch Up/f", u"C:\\up\\F", "Up/f",
         "cd ../.. && mv drives drives.old && mkdir -p drives/c/UP && touch drives/c/UP/F", "UP/F"},
    };
    for (const auto& k : cases) {
        shell(k.before);
        EXPECT_EQ(resolve(k.path), k.first) << k.what;
        shell(k.change);
        EXPECT_EQ(resolve(k.path), k.then) << k.what;
    }
    // Changes made from this process past the host, one right after the other.
    std::filesystem::create_directories(c / "Quick");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Quick/" + std::string(i % 2 ? "Name" : "NAME") + std::to_string(i);
        WriteFile(c / name, "");
        EXPECT_EQ(resolve(U16("C:\\quick\\name" + std::to_string(i)).c_str()), name);
        std::filesystem::remove(c / name);
        EXPECT_EQ(resolve(U16("C:\\quick\\name" + std::to_string(i)).c_str()), "Quick/name" + std::to_string(i));
    }
}

}  // namespace path_test
