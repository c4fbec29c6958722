// RST_LIST.ini: what a save writes, the accessor's edge cases, section names,
// and loading the printer list back from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/property_store.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "tests/records/restore_fixture.h"

namespace install_info_test {

using namespace restoretest;
using namespace std::string_literals;

std::u16string Utf16(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class InstallInfoTest : public RestoreTest {
protected:
    std::u16string Section(const std::u16string& name, const std::u16string& driver, const std::u16string& port,
                           INT kind, INT proc, INT aux = 0) {
        return u"[" + name + u"]\r\nDriver=" + driver + u"\r\nPort=" + port +
               u"\r\nShare=\r\ncVersion=3\r\nAdditionals=0\r\nKind=" + host::FormatW(u"%d", kind) +
               u"\r\nProc=" + host::FormatW(u"%d", proc) + u"\r\nNetShare=0\r\nOldDrverVer=\r\nCompleteDel=0\r\n"
               u"CompleteAdd=0\r\nAuxValue=" + host::FormatW(u"%d", aux) + u"\r\n";
    }
};

TEST_F(InstallInfoTest, ASaveWritesTheRecordsByProcThenTheHeader) {
    AddRecord(1, u"New");
    AddRecord(3, u"Office]3");
    ASSERT_EQ(list.AddPrinterObject(2, u"X Driver", u"", u"", 3, u"", nullptr, 0, 0, u"", 0, 0, 5), 1);
    list.SetCurrentProc(2);
    AddRecord(3, u"A!B");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);

    const std::string bytes = ReadFile(ListFile());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::u16string expected = Section(u",<X Driver>,", u"X Driver", u"", 2, 2, 5) +
                                    Section(u"Office!3", u"Ordal LP 100", u"LPT1:", 0, 3) +
                                    Section(u",!A!!B", u"Ordal LP 100", u"LPT1:", 0, 3) +
                                    Section(u"New", u"Ordal LP 100", u"LPT1:", 0, 1) +
                                    u"[InstallInfo]\r\nFileVersion=65536\r\nPDLProductVersion=ORDAL_PCL6*2.10\r\n"
                                    u"PrinterNum=4\r\nStatus=10\r\nSilentMode=Yes\r\n";
    // The seal closes [InstallInfo].
    const std::u16string text = Utf16(bytes.substr(2));
    const size_t seal = text.rfind(u"Checksum=");
    ASSERT_NE(seal, std::u16string::npos);
    EXPECT_EQ(text.size() - seal, 19u) << host::U8(text);  // "Checksum=" + eight digits + CR LF
    EXPECT_EQ(host::U8(text.substr(0, seal)), host::U8(expected));
    EXPECT_EQ(ini.CheckSeal(), 0u);

    std::vector<std::u16string> sections;
    ASSERT_EQ(ini.GetPrinterSections(sections), 0u);
    EXPECT_EQ(sections, (std::vector<std::u16string>{u",<X Driver>,", u"Office]3", u"A!B", u"New"}));
}

// Records of one printer name share its section (a list an integrating
// installer kept open may hold a printer twice): PrinterNum counts the
// sections written, which the loading compares it with.
TEST_F(InstallInfoTest, PrinterNumIsTheNumberOfSectionsWritten) {
    AddRecord(3, u"Office", u"Ordal LP 100", u"LPT1:", 1);
    AddRecord(3, u"Office", u"Ordal LP 100", u"LPT1:", 1);
    AddRecord(1, u"New");
    AddRecord(1, u"New");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    std::vector<std::u16string> sections;
    ASSERT_EQ(ini.GetPrinterSections(sections), 0u);
    EXPECT_EQ(sections, (std::vector<std::u16string>{u"Office", u"New"}));
    INT count = 0;
    ini.GetPrinterNum(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ini.CheckSeal(), 0u);
}

TEST_F(InstallInfoTest, SectionNamesReadBackAsWritten) {
    struct Case {
        std::u16string name, encoded;
    } cases[] = {
        {u"Office", u"Office"},          {u"Office]3", u"Office!3"},   {u"A!B", u",!A!!B"},
        {u"A!]B!", u",!A!!!.B!!"},       {u",<X Driver>,", u",<X Driver>,"}, {u"", u""},
    };
    for (const auto& c : cases) {
        std::vector<WCHAR> buffer(520, 0);
        std::copy(c.name.begin(), c.name.end(), buffer.begin());
        ASSERT_EQ(ini.EscapeIniSectionName(buffer.data(), 520, 1), 0u);
        EXPECT_EQ(std::u16string(buffer.data()), c.encoded);
        ASSERT_EQ(ini.EscapeIniSectionName(buffer.data(), 520, 0), 0u);
        EXPECT_EQ(std::u16string(buffer.data()), c.name);
    }
    // A file of the earlier form: "!" stands for "]".
    WCHAR old[16] = u"Office!3";
    ASSERT_EQ(ini.EscapeIniSectionName(old, 16, 0), 0u);
    EXPECT_EQ(std::u16string(old), u"Office]3");
    // A name that would be cut is refused.
    WCHAR small[8] = u"A!B!C!";
    EXPECT_EQ(ini.EscapeIniSectionName(small, 8, 1), 0x80010001u);
}

TEST_F(InstallInfoTest, TheAccessorsEdgeCases) {
    INT value = -1;
    WCHAR text[520] = u"x";
    std::vector<std::u16string> sections{u"stale"};
    // A missing file.
    EXPECT_EQ(ini.GetInstallInfoFileVersion(&value), 0u);
    EXPECT_EQ(value, 65536);
    EXPECT_EQ(ini.GetStatus(&value), 0u);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ini.GetPrinterNum(&value), 0u);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ini.GetPrinterSections(sections), 0u);
    EXPECT_TRUE(sections.empty());
    EXPECT_EQ(restore.IsResumable(), 0);

    WriteFile(ListFile(), "[InstallInfo]\r\nStatus=35\r\nSilentMode=YES\r\n[P]\r\nOldDrverVer=" + std::string(40, '1') +
                              "\r\nDriver=" + std::string(600, 'd') + "\r\n[DeletedDriverList]\r\nB=2\r\nA=1\r\n");
    EXPECT_EQ(restore.IsResumable(), 1);  // not sealed: damaged data of an earlier run
    WriteFile(ListFile(), "\xFF\xFE" + Utf16Bytes(u"[InstallInfo]\r\nStatus=35\r\nSilentMode=YES\r\n[P]\r\nOldDrverVer=" +
                                                  std::u16string(40, u'1') + u"\r\nDriver=" + std::u16string(600, u'd') +
                                                  u"\r\n[DeletedDriverList]\r\nB=2\r\nA=1\r\n"));
    ASSERT_EQ(ini.Seal(), 0u);
    EXPECT_EQ(ini.GetStatus(&value), 0x80010001u);
    EXPECT_EQ(value, 9999);
    EXPECT_EQ(restore.IsResumable(), 0);
    EXPECT_EQ(ini.GetSilentMode(&value), 0u);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ini.GetPrinterOldDriverVer(u"P", text), 0x80010001u);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(ini.GetPrinterDriver(u"P", text), 0x80010001u);
    EXPECT_EQ(ini.GetPrinterDriver(nullptr, text), 0x80010001u);
    EXPECT_EQ(ini.GetPrinterKind(nullptr, &value), 0x80010001u);
    EXPECT_EQ(value, 0);
    std::vector<std::u16string> lines;
    ini.GetDeletedDriverLines(lines);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"B=2", u"A=1"}));
    CPrinterRestore::DriverMap map;
    restore.GetDeletedDriverMap(map);
    EXPECT_EQ(map, (CPrinterRestore::DriverMap{{u"A", 1}, {u"B", 2}}));

    // Data left with Status 1000 are those of a run cut off in its finish:
    // a finished job, never resumed.
    ini.SetInstallStatus(1000);
    EXPECT_EQ(ini.GetStatus(&value), 0u);
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(restore.IsResumable(), 0);
    EXPECT_EQ(restore.IsFinishedRun(), 1);
    ini.SetInstallStatus(0);
    EXPECT_EQ(restore.IsResumable(), 0);
    EXPECT_EQ(restore.IsFinishedRun(), 0);
    ini.SetInstallStatus(40);
    EXPECT_EQ(restore.IsResumable(), 1);
    EXPECT_EQ(restore.IsFinishedRun(), 0);
}

TEST_F(InstallInfoTest, WithoutRestoreInstallTheGatedOperationsDoNothing) {
    driverSet.SetRestoreInstall(0);
    AddRecord(3, u"Office");
    INT value = 77;
    EXPECT_EQ(restore.SaveInstallInfo(), 0u);
    EXPECT_EQ(restore.SetInstallStatus(20), 0u);
    EXPECT_EQ(restore.SetDeletedDriver(u"D", 1), 0u);
    EXPECT_EQ(restore.AddAddedDriverFlags(u"D", 1), 0u);
    EXPECT_EQ(restore.MarkPrinterAdded(u"Office", u"D", 1), 0u);
    EXPECT_EQ(restore.ResetPrinterDataFile(), 0u);
    EXPECT_EQ(restore.GetInstallStatus(&value), 0u);
    EXPECT_EQ(value, 77);
    // A printer the run replaces is kept for this run alone, in no file.
    SavedPrinter office;
    office.name = u"Office";
    office.comment = u"Front desk";
    services.printers[office.name] = office;
    EXPECT_EQ(restore.WritePrinterDataFile(u"Office", 1), 0u);
    EXPECT_EQ(restore.ReadPrinterDataFile(), 0u);
    const PrinterRestoreRecord* kept = restore.LookupSavedPrinter(u"Office");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::u16string(kept->comment), u"Front desk");
    EXPECT_EQ(kept->defaultFlag, 1u);
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
    EXPECT_FALSE(std::filesystem::exists(PrnFile()));
}

TEST_F(InstallInfoTest, ProgressAndDriverListsAreKept) {
    AddRecord(3, u"Office");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    EXPECT_EQ(restore.SetInstallStatus(20), 0u);
    INT value = 0;
    EXPECT_EQ(restore.GetInstallStatus(&value), 0u);
    EXPECT_EQ(value, 20);
    EXPECT_EQ(restore.MarkPrinterDeleted(u"Office", u"Ordal LP 100", 5), 0u);
    EXPECT_EQ(restore.MarkPrinterAdded(u"", u"X Driver", 1), 0u);
    EXPECT_EQ(restore.MarkPrinterAdded(u"Office", nullptr, 1), 0x80010001u);
    ini.GetPrinterCompleteDel(u"Office", &value);
    EXPECT_EQ(value, 1);
    ini.GetPrinterCompleteAdd(u",<X Driver>,", &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(restore.AddAddedDriverFlags(u"Ordal LP 100", 32), 0u);
    EXPECT_EQ(restore.AddAddedDriverFlags(u"Ordal LP 100", 8), 0u);
    CPrinterRestore::DriverMap added;
    restore.GetAddedDriverMap(added);
    EXPECT_EQ(added, (CPrinterRestore::DriverMap{{u"Ordal LP 100", 40}}));
    EXPECT_EQ(restore.SetDeletedDriver(u"Old", 4), 0u);
    EXPECT_EQ(restore.GetDeletedDriver(u"Old", &value), 0u);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(restore.IsSameRunMode(), 1);
}

// A write that fails is reported: the run goes on, and ends saying that it
// could not have been resumed.
TEST_F(InstallInfoTest, AWriteThatFailsIsReported) {
    AddRecord(3, u"Office");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    ClearRestoreDataNotSaved();
    ASSERT_TRUE(SetFileAttributesW(restore.ListPath(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(restore.SetInstallStatus(20), 0x80010007u);
    EXPECT_TRUE(RestoreDataNotSaved());
    ClearRestoreDataNotSaved();
    SetFileAttributesW(restore.ListPath(), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(restore.SetInstallStatus(20), 0u);
    EXPECT_FALSE(RestoreDataNotSaved());
}

// The seal of a file of several pages, written at its start, middle and end,
// and after another writer replaced it, is the file's own each time.
TEST_F(InstallInfoTest, EverySealHoldsWhereverTheFileChanged) {
    for (int i = 0; i < 40; ++i) AddRecord(1, host::FormatW(u"Printer %02d", i).c_str());
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    ASSERT_GT(ReadFile(ListFile()).size(), 3u * 4096);
    const std::string saved = ReadFile(ListFile());
    struct Write {
        const char* what;
        std::function<DWORD()> write;
    };
    const Write writes[] = {
        {"the first section", [&] { return ini.SetPrinterCompleteAdd(u"Printer 00", 1); }},
        {"a middle section", [&] { return ini.SetPrinterCompleteAdd(u"Printer 20", 1); }},
        {"the last section", [&] { return ini.SetPrinterCompleteAdd(u"Printer 39", 1); }},
        {"the header", [&] { return ini.SetInstallStatus(30); }},
        {"a new section at the end", [&] { return ini.SetAddedDriver(u"Ordal LP 100", 1); }},
        {"the file as another writer left it", [&] {
             WriteFile(ListFile(), saved);
             return ini.SetPrinterCompleteAdd(u"Printer 39", 1);
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        ASSERT_EQ(w.write(), 0u);
        EXPECT_EQ(ini.CheckSeal(), 0u);
    }
}

// A file that is not as the installer sealed it is damaged (error 6), however
// it was changed: cut anywhere (but just before its seal line, which leaves a
// whole file without a seal: below), a bit of any byte flipped, zeroed,
// empty, or edited by hand. It restores nothing, still counts as an earlier run's (so
// that it is never taken for "nothing to resume") and is kept unless forced.
TEST_F(InstallInfoTest, AFileThatIsNotAsSealedIsDamaged) {
    AddRecord(3, u"Office");
    AddRecord(1, u"New");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    ASSERT_EQ(restore.SetInstallStatus(40), 0u);
    ASSERT_EQ(restore.ResetPrinterDataFile(), 0u);
    const std::string good = ReadFile(ListFile());
    EXPECT_EQ(ini.CheckSeal(), 0u);
    const std::string header = "[\0I\0n\0s\0t\0a\0l\0l\0I\0n\0f\0o\0]\0"s;
    const size_t info = good.find(header);
    ASSERT_NE(info, std::string::npos);
    const std::string newSection = "[\0N\0e\0w\0]\0"s;
    const size_t at = good.find(newSection);
    ASSERT_NE(at, std::string::npos);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"cut inside the header", good.substr(0, info + header.size() + 40)},
        {"cut before the header", good.substr(0, info)},
        {"without a printer section", good.substr(0, at) + good.substr(info)},
        {"another file version", Replaced(good, "6\0005\0005\0003\0006\0"s, "6\0005\0005\0003\0007\0"s)},
        {"another status", Replaced(good, "S\0t\0a\0t\0u\0s\0=\0004\0"s, "S\0t\0a\0t\0u\0s\0=\0005\0"s)},
        {"zeroed", std::string(good.size(), '\0')},
        {"empty", ""},
        {"without its byte-order mark", good.substr(2)},
    };
    const size_t sealLine = good.find("C\0h\0e\0c\0k\0s\0u\0m\0=\0"s);
    ASSERT_NE(sealLine, std::string::npos);
    // Cut anywhere, or any single bit flipped: the seal does not hold.
    for (size_t length = 1; length < good.size(); length += 5) {
        if (length == sealLine) continue;
        WriteFile(ListFile(), good.substr(0, length));
        ASSERT_EQ(ini.CheckSeal(), 0x80010006u) << "cut to " << length;
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
        WriteFile(ListFile(), flipped);
        ASSERT_EQ(ini.CheckSeal(), 0x80010006u) << "byte " << i << " bit " << i % 8;
    }
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        list.ClearList(0);
        list.ClearList(1);
        WriteFile(ListFile(), bytes);
        ASSERT_EQ(ini.CheckSeal(), 0x80010006u);
        EXPECT_EQ(restore.LoadInstallInfo(), 0x80010006u);
        EXPECT_EQ(list.GetInstallCount(), 0);
        EXPECT_EQ(list.GetExistingCount(), 0);
        EXPECT_EQ(restore.IsResumable(), 1);
        EXPECT_EQ(restore.IsSameRunMode(), 1);
        EXPECT_EQ(restore.DeleteRestoreData(0), 0u);
        EXPECT_TRUE(std::filesystem::exists(ListFile()));
    }
    EXPECT_EQ(restore.DeleteRestoreData(1), 0u);
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
    EXPECT_EQ(ini.CheckSeal(), 0u);  // no file: nothing damaged

    // The seal is renewed by every write: the file as written checks out.
    WriteFile(ListFile(), good);
    ASSERT_EQ(ini.SetInstallStatus(35), 0u);
    EXPECT_EQ(ini.CheckSeal(), 0u);
    EXPECT_EQ(restore.IsResumable(), 0);  // whole, but with no state to resume
    EXPECT_EQ(restore.InstallStatusText(), u"35");
}

// A file without a seal line at all (written by an earlier build, or by
// another program that writes the format) is judged by the loading's own
// checks: whole, it restores its records; cut short, or with a seal that is
// there and wrong, it is damaged.
TEST_F(InstallInfoTest, AFileWithoutASealIsJudgedByTheLoading) {
    AddRecord(1, u"Office");
    AddRecord(1, u"New");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    ASSERT_EQ(restore.SetInstallStatus(40), 0u);
    const std::string sealed = ReadFile(ListFile());
    const size_t seal = sealed.find("C\0h\0e\0c\0k\0s\0u\0m\0=\0"s);
    ASSERT_NE(seal, std::string::npos);
    const size_t sealEnd = sealed.find("\n\0"s, seal) + 2;
    const std::string unsealed = sealed.substr(0, seal) + sealed.substr(sealEnd);
    const size_t at = unsealed.find("[\0N\0e\0w\0]\0"s);
    ASSERT_NE(at, std::string::npos);
    std::string wrongSeal = sealed;
    wrongSeal[seal + 18] = wrongSeal[seal + 18] == '0' ? '1' : '0';  // the seal's first digit
    struct Case {
        const char* what;
        std::string bytes;
        DWORD seal, load;
    } cases[] = {
        {"whole", unsealed, 0, 0},
        {"a printer section cut off", unsealed.substr(0, at) + unsealed.substr(unsealed.find("[\0I\0n\0s\0"s)), 0,
         0x80010006u},
        {"cut short mid-line", unsealed.substr(0, unsealed.size() - 6), 0x80010006u, 0x80010006u},
        {"a seal that is there and wrong", wrongSeal, 0x80010006u, 0x80010006u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.ClearList(0);
        list.ClearList(1);
        WriteFile(ListFile(), c.bytes);
        EXPECT_EQ(ini.CheckSeal(), c.seal);
        EXPECT_EQ(restore.LoadInstallInfo(), c.load);
        EXPECT_EQ(list.GetInstallCount() + list.GetExistingCount(), c.load == 0 ? 2 : 0);
    }

    // The companion state's keys belong to a saving too, each once.
    list.ClearList(0);
    AddRecord(1, u"Office");
    AddRecord(1, u"New");
    WriteFile(ListFile(), sealed);
    listheader::WriteNumber(list.GetView(), list.GetViewSize(), listheader::kFennixAgent, 1);
    ASSERT_EQ(restore.SetInstallStatus(50), 0u);
    const std::string withState = ReadFile(ListFile());
    const size_t stateSeal = withState.find("C\0h\0e\0c\0k\0s\0u\0m\0=\0"s);
    ASSERT_NE(stateSeal, std::string::npos);
    const std::string stateUnsealed =
        withState.substr(0, stateSeal) + withState.substr(withState.find("\n\0"s, stateSeal) + 2);
    const std::string key = "F\0e\0n\0n\0i\0x\0A\0g\0e\0n\0t\0=\0001\0\r\0\n\0"s;
    const size_t keyAt = stateUnsealed.find(key);
    ASSERT_NE(keyAt, std::string::npos);
    const struct {
        const char* what;
        std::string bytes;
        DWORD result;
    } stateCases[] = {
        {"with a companion key", stateUnsealed, 0},
        {"with a companion key twice", stateUnsealed.substr(0, keyAt) + key + stateUnsealed.substr(keyAt), 0x80010006u},
    };
    for (const auto& c : stateCases) {
        SCOPED_TRACE(c.what);
        list.ClearList(0);
        WriteFile(ListFile(), c.bytes);
        EXPECT_EQ(ini.CheckSeal(), c.result);
        EXPECT_EQ(restore.LoadInstallInfo(), c.result);
    }
}

// Every change of the file is made on a copy beside it that is moved over it
// whole: the file holds the earlier change or the new one, never a part.
TEST_F(InstallInfoTest, AChangeReplacesTheFileWhole) {
    AddRecord(1, u"New");
    ASSERT_EQ(restore.SaveInstallInfo(), 0u);
    const auto inode = [&] {
        struct stat st {};
        stat(ListFile().c_str(), &st);
        return st.st_ino;
    };
    const auto first = inode();
    ASSERT_EQ(restore.SetInstallStatus(20), 0u);
    EXPECT_NE(inode(), first);  // a new file in its place, not the old one written over
    EXPECT_EQ(ini.CheckSeal(), 0u);
    EXPECT_FALSE(std::filesystem::exists(ListFile().string() + ".new"));
    // A copy a run ended before moving into place is made again by the next change,
    // and goes with the restore data.
    WriteFile(ListFile().string() + ".new", "half");
    ASSERT_EQ(restore.SetInstallStatus(30), 0u);
    INT status = 0;
    EXPECT_EQ(ini.GetStatus(&status), 0u);
    EXPECT_EQ(status, 30);
    WriteFile(ListFile().string() + ".new", "half");
    EXPECT_EQ(restore.DeleteRestoreData(1), 0u);
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
    EXPECT_FALSE(std::filesystem::exists(ListFile().string() + ".new"));
}

}  // namespace install_info_test
