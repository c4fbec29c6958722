// Colour profiles: a model's files copied to their INF destinations (never an
// older version over a system file, a locked file replaced at the restart, a
// full disk reported), the profiles in use, the run's profile names, and their
// save into the restore folder and return.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/registry/registry.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "tests/printerutil/printer_util_fixture.h"
#include "tools/pegen/pegen.h"

namespace color_profiles_test {

using namespace putest;
using testsupport::MachineTool;

// System folder: a file listed under it is replaced only when the medium's version is not older,
// or when the installed file has no version or is missing.
constexpr const char16_t* kSystem = u"C:\\Windows\\system32";
// Colour folder of the installed profiles; the locked-file, in-use and save/restore tests all read
// and write their profiles here.
constexpr const char16_t* kColor = u"C:\\Windows\\system32\\spool\\drivers\\color";
// Ends in a backslash because the tests append bare file names to it, such as kSaved + ABC.ICC,
// and SetUp passes it unchanged as RESTORE_COLOR_FOLDER.
constexpr const char16_t* kSaved = u"C:\\Program Files\\Ordal\\InstRestore\\color\\";

// The library's file lists as the driver-file copy left them: one list per
// medium INF and model.
class ListedLibrary : public CInsCmnLibEx {
public:
    // Answers only for the INF and model pair that SetUp sets; any other pair gets a nonzero
    // status, which the unknown-model case relies on to copy nothing. On a match it hands out a
    // pointer into `list`, so the vector must not grow while the caller holds it.
    DWORD LookupCache(LPCWSTR inf, LPCWSTR model, DWORD* count, InsCmnFileItem** items) override {
        if (std::u16string(inf) != listedInf || std::u16string(model) != listedModel) return 0x80010004u;
        *count = static_cast<DWORD>(list.size());
        *items = list.data();
        return 0;
    }
    // Both byThisRun and the exact pair must hold; with byThisRun false the same list still comes
    // from LookupCache but reads as an earlier run's.
    bool ListedInThisRun(LPCWSTR inf, LPCWSTR model) override {
        return byThisRun && std::u16string(inf) == listedInf && std::u16string(model) == listedModel;
    }
    bool byThisRun = true;  // false: the list is an earlier run's, read from its file
    // The item is zero-initialised first because CopyText writes no terminator; the zeros after
    // the copied text end both strings.
    void Add(const std::u16string& folder, const std::u16string& file) {
        InsCmnFileItem item = {};
        CopyText(item.folder, folder);
        CopyText(item.file, file);
        list.push_back(item);
    }
    // std::u16string::copy copies at most 259 units and never appends a terminator, so longer text
    // is cut and the terminator comes from Add's zeroed item.
    static void CopyText(WCHAR* out, const std::u16string& text) { text.copy(out, 259); }
    std::u16string listedInf, listedModel;
    std::vector<InsCmnFileItem> list;
};

// Restore record whose install status each test sets directly; the resumed-run test uses it to
// decide whether saved profile names are added.
class SavedStatus : public CPrinterRestoreEx {
public:
    // Always succeeds and reports whatever `status` holds.
    DWORD GetInstallStatus(INT* value) override {
        *value = status;
        return 0;
    }
    INT status = 0;
};

class ColorProfilesTest : public DriverSetTest {
protected:
    // The PS INF and its model Ordal PS written here are the pair ListedLibrary answers for.
    void SetUp() override {
        DriverSetTest::SetUp();
        Set(u"PDL_TYPE", u"PS");
        WriteInf(std::u16string(kX64) + u"\\PS\\PS.inf", {"Ordal PS"}, "PS");
        // One library in the process: the test's own takes the fixture's place.
        Site().insCmnLib = nullptr;
        // The site's pointer is cleared before the fixture's library is destroyed, so the site
        // never points at a destroyed library.
        library_.reset();
        listedLibrary_ = std::make_unique<ListedLibrary>();
        // Load must succeed before the library is handed to the site; a failure stops SetUp here.
        ASSERT_EQ(listedLibrary_->Load(), 0u);
        listedLibrary_->listedInf = std::u16string(kX64) + u"\\PS\\PS.inf";
        listedLibrary_->listedModel = u"Ordal PS";
        Site().insCmnLib = listedLibrary_.get();
    }
    // Mirrors SetUp: the site lets go of the library before it is destroyed, and only then does
    // the base teardown run.
    void TearDown() override {
        Site().insCmnLib = nullptr;
        listedLibrary_.reset();
        DriverSetTest::TearDown();
    }
    ListedLibrary& Listed() { return *listedLibrary_; }
    // Writes to the host path that Linux() gives for the Windows path.
    void Write(const std::u16string& path, const std::string& bytes) { testsupport::WriteFile(Linux(path), bytes); }
    // Builds a PE image whose numeric file version and FileVersion string are both `version`; text
    // that does not parse as a version fails the test.
    void WriteVersioned(const std::u16string& path, const std::string& version) {
        pegen::VersionInfo info;
        ASSERT_TRUE(pegen::ParseVersion(version, info.fileVersion));
        info.strings = {{"FileVersion", version}};
        ASSERT_TRUE(pegen::WriteBytes(Linux(path), pegen::MakePe(info)));
    }
    std::string Read(const std::u16string& path) { return testsupport::ReadFile(Linux(path)); }
    // Sets a file's last-write time, minutes from now.
    void Age(const std::u16string& path, int minutes) {
        // Offsets are from now, so two files are compared through their offsets: Age(a, 10) after
        // Age(b, 0) makes a about ten minutes newer than b.
        std::filesystem::last_write_time(Linux(path),
                                         std::filesystem::file_time_type::clock::now() + std::chrono::minutes(minutes));
    }

    // Owned by the fixture; the site holds only the raw pointer, which SetUp and TearDown set and
    // clear.
    std::unique_ptr<ListedLibrary> listedLibrary_;
    // One instance serves every case of a test, so a loop's cases share its state unless a test
    // makes its own.
    CPrinterUtilEx util_;
};

TEST_F(ColorProfilesTest, ModelFilesGoToTheirDestinationsButNeverOlderOverASystemFile) {
    const std::u16string source = u"C:\\Src";
    const std::u16string other = u"C:\\Other";
    std::filesystem::create_directories(Linux(other));
    struct Case {
        const char* label;
        const char16_t* folder;
        const char* sourceVersion;  // null: no version resource
        // Three target shapes: null writes a plain file with no version resource, an empty string
        // removes the target, and any other text writes a versioned file.
        const char* targetVersion;  // null: none; "" no target file
        bool replaced;
    };
    const Case cases[] = {
        {"older over a system file", kSystem, "1.0.0.0", "2.0.0.0", false},
        {"newer over a system file", kSystem, "3.0.0.0", "2.0.0.0", true},
        {"equal over a system file", kSystem, "2.0.0.0", "2.0.0.0", true},
        {"a system file without a version", kSystem, "1.0.0.0", nullptr, true},
        {"a missing system file", kSystem, "1.0.0.0", "", true},
        {"older elsewhere", u"C:\\Other", "1.0.0.0", "2.0.0.0", true},
    };
    // Numbers the file names, so case k uses Fk.DLL and no case sees another case's files.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::u16string name = host::FormatW(u"F%d.DLL", n++);
        const std::u16string target = std::u16string(c.folder) + u"\\" + name;
        WriteVersioned(source + u"\\" + name, c.sourceVersion);
        // The other two branches write a versioned target or remove it, matching the encoding in
        // Case.
        if (c.targetVersion == nullptr) Write(target, "plain");
        else if (c.targetVersion[0] != 0) WriteVersioned(target, c.targetVersion);
        else std::filesystem::remove(Linux(target));
        // Kept so that a refused copy can be shown to leave the target byte for byte; a missing
        // target reads as empty.
        const std::string before = std::filesystem::exists(Linux(target)) ? Read(target) : "";
        Listed().list.clear();
        Listed().Add(c.folder, name);
        Listed().Add(u"", u"NOWHERE.DLL");  // no destination: skipped
        // The result is 1 whether or not the file is replaced, so the outcome is judged from the
        // files' contents.
        EXPECT_EQ(util_.CopyModelDestinationFiles(source.c_str(), 5, u"Ordal PS", nullptr), 1);
        // Source and target are PE images made from different versions, so equal contents mean the
        // copy took place.
        EXPECT_EQ(Read(target) == Read(source + u"\\" + name), c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(Read(target), before);
        }
    }

    // A destination folder given replaces the INF's; an unknown model copies nothing.
    Listed().list.clear();
    // Listed under the system folder, but the folder given below takes its place, so F0.DLL lands
    // in C:\Other, where no older-version rule applies.
    Listed().Add(kSystem, u"F0.DLL");
    EXPECT_EQ(util_.CopyModelDestinationFiles(source.c_str(), 5, u"Ordal PS", other.c_str()), 1);
    EXPECT_EQ(Read(other + u"\\F0.DLL"), Read(source + u"\\F0.DLL"));
    // LookupCache refuses the unknown model, so nothing is copied, yet the call still returns 1.
    EXPECT_EQ(util_.CopyModelDestinationFiles(source.c_str(), 5, u"Ordal Unknown", other.c_str()), 1);
    // A null source folder is the one case here that returns 0.
    EXPECT_EQ(util_.CopyModelDestinationFiles(nullptr, 5, u"Ordal PS", nullptr), 0);
}

// A list the file-list cache file gives for a key this run did not list is
// an earlier run's (another release's, from the same medium path): it copies
// nothing, unless this run resumes that run.
TEST_F(ColorProfilesTest, AnEarlierRunsListCopiesNothingUnlessTheRunResumesIt) {
    Write(u"C:\\Src\\A.DLL", "the medium's");
    std::filesystem::create_directories(Linux(u"C:\\Other"));
    Listed().Add(u"C:\\Other", u"A.DLL");
    // The list now reads as an earlier run's, coming from the cache file rather than from this
    // run's listing.
    Listed().byThisRun = false;
    // Not resumed first, so a file already copied cannot hide a wrongful copy in the first pass.
    for (const INT resume : {0, 1}) {
        SCOPED_TRACE(resume ? "resumed" : "not resumed");
        Site().resumeMode = resume;
        // Returns 1 in both passes; only the file's presence tells whether the copy happened.
        EXPECT_EQ(util_.CopyModelDestinationFiles(u"C:\\Src", 5, u"Ordal PS", nullptr), 1);
        EXPECT_EQ(std::filesystem::exists(Linux(u"C:\\Other\\A.DLL")), resume == 1);
    }
}

TEST_F(ColorProfilesTest, ALockedFileIsReplacedAtTheRestartAndAFullDiskStops) {
    const std::u16string profile = std::u16string(kColor) + u"\\ABC.ICC";
    Write(u"C:\\Src\\ABC.ICC", "new profile");
    Write(profile, "old profile");
    Listed().Add(kColor, u"ABC.ICC");
    // With the profile locked, the copy returns 1 but the old contents stay until the restart
    // below.
    ASSERT_EQ(MachineTool({"lock", host::U8(profile)}).exitCode, 0);
    EXPECT_EQ(util_.CopyModelDestinationFiles(u"C:\\Src", 5, u"Ordal PS", nullptr), 1);
    EXPECT_EQ(Read(profile), "old profile");
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_EQ(Read(profile), "new profile");

    // Unlocked first, so the second half tests only the shortage of space and not the lock.
    ASSERT_EQ(MachineTool({"unlock", host::U8(profile)}).exitCode, 0);
    Write(u"C:\\Src\\ABC.ICC", std::string(4096, 'x'));
    // 100 free bytes cannot hold the 4096-byte source, so the copy returns 0 and raises exactly
    // one message, whose id is checked below.
    M().SetIni("Disk", "FreeBytes", "100");
    EXPECT_EQ(util_.CopyModelDestinationFiles(u"C:\\Src", 5, u"Ordal PS", nullptr), 0);
    ASSERT_EQ(Site().messages.size(), 1u);
    EXPECT_EQ(Site().messages[0].id, 164u);
}

// The user's own files of the names a copy beside the locked profile could
// take stay theirs, now and after the restart that puts the new profile in.
TEST_F(ColorProfilesTest, TheUsersFilesBesideALockedProfileStayTheirs) {
    const std::u16string profile = std::u16string(kColor) + u"\\ABC.ICC";
    Write(u"C:\\Src\\ABC.ICC", "new profile");
    Write(profile, "old profile");
    // Both names are filled with the user's own text before the copy, so any use of them by the
    // deferred copy would show.
    const std::vector<std::u16string> users = {u"ABCnew.ICC", u"ABCnew2.ICC"};
    for (const auto& name : users) Write(std::u16string(kColor) + u"\\" + name, "the user's " + host::U8(name));
    Listed().Add(kColor, u"ABC.ICC");
    ASSERT_EQ(MachineTool({"lock", host::U8(profile)}).exitCode, 0);
    EXPECT_EQ(util_.CopyModelDestinationFiles(u"C:\\Src", 5, u"Ordal PS", nullptr), 1);
    // Checked both before and after the restart, because the deferred replacement happens at the
    // restart.
    for (const auto& name : users) EXPECT_EQ(Read(std::u16string(kColor) + u"\\" + name), "the user's " + host::U8(name));
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_EQ(Read(profile), "new profile");
    for (const auto& name : users) EXPECT_EQ(Read(std::u16string(kColor) + u"\\" + name), "the user's " + host::U8(name));
}

// A.DLL is 5 bytes, COLOR\B.ICC is 3 and is found under the colour subfolder, BIG.DAT is 5 GiB and
// MISSING adds nothing: 5368709120 + 8.
TEST_F(ColorProfilesTest, SizesAreWholeAndLookInTheColourFolder) {
    const std::u16string folder = u"C:\\Drivers\\3\\";
    Write(folder + u"A.DLL", "12345");
    Write(folder + u"COLOR\\B.ICC", "123");
    Write(folder + u"BIG.DAT", "");
    // Sparse, so no real disk space is used, yet the size does not fit in 32 bits.
    std::filesystem::resize_file(Linux(folder + u"BIG.DAT"), 5ull << 30);  // sparse
    CStringArray names;
    for (const char16_t* name : {u"A.DLL", u"B.ICC", u"BIG.DAT", u"MISSING"}) names.Add(CString(name));
    EXPECT_EQ(util_.SumFileSizes(folder.c_str(), names), (5ull << 30) + 8);
}

TEST_F(ColorProfilesTest, AProfileInUseCountsWhenTheMediumsCopyIsNewer) {
    // The medium keeps abc.icc compressed as ABC.IC_; abc.icm keeps its name.
    Write(std::u16string(kX86) + u"\\ABC.IC_", "compressed");
    // Never read: the medium's copy of abc.icc is the compressed ABC.IC_.
    Write(std::u16string(kX86) + u"\\abc.icc", "never looked at");
    Write(std::u16string(kX86) + u"\\ABC.ICM", "icm");
    const std::u16string installed = std::u16string(kColor) + u"\\abc.icc";
    Write(installed, "installed");
    Write(std::u16string(kColor) + u"\\abc.icm", "installed");
    // Installed but never locked, so it never counts as in use.
    Write(std::u16string(kColor) + u"\\free.icc", "installed");
    struct Case {
        const char* label;
        int mediumMinutes;  // the medium copy's age against the installed one
        bool locked;
        INT answer;
        const char16_t* retcode;
    };
    const Case cases[] = {
        {"in use and newer on the medium", 10, true, 1, u"0"},
        {"in use and older on the medium", -10, true, 0, u"1"},
        {"in use and equal", 0, true, 0, u"1"},
        {"newer but free", 10, false, 0, u"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Resets the installed profile to now in every case, so mediumMinutes is measured against
        // a fresh time.
        Age(installed, 0);
        Age(std::u16string(kX86) + u"\\ABC.IC_", c.mediumMinutes);
        // Two Age calls read the clock at different moments, so copying the installed file's time
        // is the only way to make the two times exactly equal.
        if (c.mediumMinutes == 0) {
            std::filesystem::last_write_time(Linux(std::u16string(kX86) + u"\\ABC.IC_"),
                                             std::filesystem::last_write_time(Linux(installed)));
        }
        ASSERT_EQ(MachineTool({c.locked ? "lock" : "unlock", host::U8(installed)}).exitCode, 0);
        // free.icc is not in use, missing.icc is not installed, and only abc.icc can count.
        CStringArray names;
        names.Add(CString(u"free.icc"));
        names.Add(CString(u"missing.icc"));
        names.Add(CString(u"abc.icc"));
        // Preset to x, so each case shows RETCODE being written: 0 when a profile counts and 1
        // otherwise.
        Set(u"RETCODE", u"x");
        EXPECT_EQ(util_.CheckProfilesInUse(names), c.answer);
        EXPECT_EQ(Get(u"RETCODE"), c.retcode);
    }
    const std::u16string icm = std::u16string(kColor) + u"\\abc.icm";
    Age(std::u16string(kX86) + u"\\ABC.ICM", 10);
    // ABC.ICM is ten minutes newer than abc.icm and is found under its own name, so the answer is
    // 1.
    EXPECT_EQ(util_.IsMediumProfileNewer(icm.c_str(), u"abc.icm"), 1);
    // With ABC.IC_ gone, abc.icc has no medium copy to compare, so the answer is 0 even though the
    // medium still holds abc.icc.
    std::filesystem::remove(Linux(std::u16string(kX86) + u"\\ABC.IC_"));
    EXPECT_EQ(util_.IsMediumProfileNewer(installed.c_str(), u"abc.icc"), 0);
}

TEST_F(ColorProfilesTest, HasProfileValueMatchesProfileAndTwoCharacters) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    // The size is in bytes and includes the terminator, two bytes per unit: one.icc is 7 units, so
    // 16 bytes.
    auto set = [&](const char16_t* name, const std::u16string& data) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * 2));
    };
    set(u"Profile1", u"one.icc");
    set(u"PROFILE22", u"two.icc");
    set(u"Profile333", u"three.icc");
    // PROFILE22 is Profile followed by exactly two characters; the name and the data TWO.ICC both
    // match in spite of the differing case.
    EXPECT_EQ(util_.HasProfileValue(key, u"TWO.ICC"), 1);
    // Profile1 has only one character after Profile, so it does not match.
    EXPECT_EQ(util_.HasProfileValue(key, u"one.icc"), 0);
    // Profile333 has three characters after Profile, one too many.
    EXPECT_EQ(util_.HasProfileValue(key, u"three.icc"), 0);
    RegCloseKey(key);
}

class ProfileListTest : public ColorProfilesTest {
protected:
    void SetUp() override {
        ColorProfilesTest::SetUp();
        // The list gets its services before it is opened, and the open must succeed before the
        // site takes it.
        list_.SetServices(&services_);
        ASSERT_EQ(list_.OpenPrinterObjectList(), 0u);
        Site().printerList = &list_;
        Site().printerRestore = &restore_;
        std::filesystem::create_directories(Linux(kSaved));
        // The restore folder already ends in a backslash; the colour folder gets one here, so both
        // are used as prefixes.
        Set(u"RESTORE_COLOR_FOLDER", kSaved);
        Set(u"COLOR_FOLDER", std::u16string(kColor) + u"\\");
        // The model's INF names a colour profile beside its driver files.
        testsupport::WriteFile(Linux(std::u16string(kX64) + u"\\PS\\PS.inf"),
                               PrinterInf({"Ordal PS"}, "PS") + "CopyFiles=@ABC.ICC\r\n");
    }
    // Adds one printer object for `driver` on a fixed port, then sets Proc on the record just
    // added, the last one in the list.
    void Add(INT proc, const char16_t* driver) {
        ASSERT_EQ(list_.AddPrinterObject(0, driver, u"P", u"LPT1:", 3, u"", nullptr, 0, 0, u"", 0, 0, 0), 1);
        list_.GetInstallRecord(list_.GetInstallCount() - 1)->Proc = proc;
    }

    MappingListServices services_{u"U6_COLOR_LIST"};
    CPrinterObjectListEx list_;
    SavedStatus restore_;
};

TEST_F(ProfileListTest, ProfilesAreSavedOnceAndNewerOnesComeBack) {
    Add(1, u"Ordal PS");
    Add(3, u"ordal ps");  // the same driver
    Add(2, u"Ordal Other");  // not installed
    // The names are collected before the profile exists, so the saves below depend only on the
    // names.
    EXPECT_EQ(util_.CollectColorProfileNames(), 0u);
    const std::u16string profile = std::u16string(kColor) + u"\\ABC.ICC";
    Write(profile, "first");
    EXPECT_EQ(util_.SaveColorProfiles(), 0u);
    Write(profile, "second");
    // The second save leaves the first copy alone, so the saved file still reads first.
    EXPECT_EQ(util_.SaveColorProfiles(), 0u);
    EXPECT_EQ(Read(std::u16string(kSaved) + u"ABC.ICC"), "first");
    // The saved copy carries the archive attribute and nothing else.
    EXPECT_EQ(GetFileAttributesW((std::u16string(kSaved) + u"ABC.ICC").c_str()), DWORD{FILE_ATTRIBUTE_ARCHIVE});

    // The installation left an older profile: the saved one comes back; an
    // equal time leaves the installed one.
    Age(std::u16string(kSaved) + u"ABC.ICC", 10);
    // The saved copy is ten minutes newer than the installed one, so it comes back.
    EXPECT_EQ(util_.RestoreNewerColorProfiles(), 0u);
    EXPECT_EQ(Read(profile), "first");
    Write(profile, "third");
    // Equal times: the installed third stays.
    std::filesystem::last_write_time(Linux(profile), std::filesystem::last_write_time(Linux(std::u16string(kSaved) + u"ABC.ICC")));
    EXPECT_EQ(util_.RestoreNewerColorProfiles(), 0u);
    EXPECT_EQ(Read(profile), "third");

    // Nothing happens without the colour folder.
    Set(u"COLOR_FOLDER", u"C:\\Missing\\");
    // The saved copy is newer again, but COLOR_FOLDER names a missing folder, so nothing is
    // restored.
    Age(std::u16string(kSaved) + u"ABC.ICC", 20);
    EXPECT_EQ(util_.RestoreNewerColorProfiles(), 0u);
    EXPECT_EQ(Read(profile), "third");
}

TEST_F(ProfileListTest, AResumedRunAddsTheSavedNamesFromProgressTen) {
    Write(std::u16string(kSaved) + u"SAVED.ICC", "saved");
    Write(std::u16string(kColor) + u"\\SAVED.ICC", "installed");
    struct Case {
        INT resume, status;
        bool added;
    } cases[] = {{1, 0, false}, {1, 10, true}, {0, 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh object in each case, so no names collected by an earlier case carry over.
        CPrinterUtilEx util;
        Site().resumeMode = c.resume;
        restore_.status = c.status;
        util.CollectColorProfileNames();
        // The saved file is rewritten and aged in every case so that it is always newer; the
        // installed copy is reset at the end of the loop.
        std::filesystem::remove(Linux(std::u16string(kSaved) + u"SAVED.ICC"));
        Write(std::u16string(kSaved) + u"SAVED.ICC", "saved");
        Age(std::u16string(kSaved) + u"SAVED.ICC", 10);
        util.RestoreNewerColorProfiles();
        // Only a case that added SAVED.ICC to the names restores the saved copy over the installed
        // one.
        EXPECT_EQ(Read(std::u16string(kColor) + u"\\SAVED.ICC") == "saved", c.added);
        Write(std::u16string(kColor) + u"\\SAVED.ICC", "installed");
    }
}

TEST_F(ProfileListTest, PlugAndPlayTakesTheDriverSetsModelsAndTheAddedDriver) {
    // The same model is added twice to the USB model list.
    driverSet_.GetUsbModelList().Add(CString(u"Ordal PS"));
    driverSet_.GetUsbModelList().Add(CString(u"Ordal PS"));
    Set(u"INSTALLATION_SELECT", u"2");
    const std::u16string profile = std::u16string(kColor) + u"\\ABC.ICC";
    Write(profile, "before");
    EXPECT_EQ(util_.CollectPnpColorProfileNames(), 0u);
    EXPECT_EQ(util_.SaveColorProfiles(), 0u);
    EXPECT_EQ(Read(std::u16string(kSaved) + u"ABC.ICC"), "before");

    Write(profile, "after");
    Age(std::u16string(kSaved) + u"ABC.ICC", 10);
    // The restore follows the added driver's model, which names the profile saved earlier.
    Set(u"USB_ADDED_DRIVERNAME", u"Ordal PS");
    EXPECT_EQ(util_.RestoreNewerAddedDriverProfiles(), 0u);
    EXPECT_EQ(Read(profile), "before");
}

}  // namespace color_profiles_test
