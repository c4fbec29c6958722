// The common installer library wrapper over the stand-in InsCmn.dll: loading,
// environment codes, argument checks, the result caches and the two cache
// files across a restart of the installer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/app_access.h"
#include "core/property_store.h"
#include "core/status.h"
#include "host/base/utf.h"
#include "spooler/inscmn_lib.h"
#include "tests/spooler/inscmn_fixture.h"
#include "tests/support/temp_machine.h"

#include "host/spooler/winspool.h"

namespace inscmn_lib_test {

using namespace testsupport;
using namespace inscmntest;
namespace fs = std::filesystem;

// ---- environment codes ----------------------------------------------------------------

TEST_F(InsCmnTest, EnvironmentCodesOfAnIndexDependOnVista) {
    struct Case {
        INT index;
        DWORD xp[3];
        DWORD vista[3];
    };
    const Case cases[] = {
        {0, {1, 0, 0}, {1, 0, 0}},    {1024, {1, 0, 0}, {1, 0, 0}}, {2, {3, 4, 0}, {3, 4, 0}},
        {3, {3, 5, 0}, {3, 6, 0}},    {4, {4, 5, 2}, {4, 6, 0}}, {5, {5, 5, 2}, {5, 6, 0}},
        {6, {3, 6, 0}, {3, 6, 0}},    {7, {4, 6, 0}, {4, 6, 0}}, {8, {5, 6, 0}, {5, 6, 0}},
        {1, {0, 0, 0}, {0, 0, 0}},    {9, {0, 0, 0}, {0, 0, 0}}, {-1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const char* preset : {"xp-x86", "vista-x86"}) {
        Start(preset);
        const bool vista = std::string(preset) == "vista-x86";
        CInsCmnLibEx lib;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(preset) + " index " + std::to_string(c.index));
            const DWORD* want = vista ? c.vista : c.xp;
            DWORD a = 99, v = 99, f = 99;
            EXPECT_EQ(lib.GetEnvironmentCodes(c.index, &a, &v, &f), 0u);
            EXPECT_EQ(a, want[0]);
            EXPECT_EQ(v, want[1]);
            EXPECT_EQ(f, want[2]);
        }
        EXPECT_EQ(lib.GetEnvironmentCodes(4, nullptr, nullptr, nullptr), 0u);
    }
}

TEST_F(InsCmnTest, SystemCodesFollowTheRunningWindows) {
    struct Case {
        const char* preset;
        DWORD codes[4];
    };
    const Case cases[] = {
        {"win2000", {3, 3, 5, 0}},    {"xp-x86", {3, 3, 5, 2}},    {"xp-x64", {3, 5, 5, 1}},
        {"2003r2-x64", {3, 5, 5, 1}}, {"vista-x86", {3, 3, 6, 0}}, {"vista-ia64", {3, 4, 6, 0}},
        {"win7-x64", {3, 5, 6, 0}},   {"2008r2-core", {3, 5, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Start(c.preset);
        CInsCmnLibEx lib;
        DWORD p = 99, a = 99, v = 99, f = 99;
        lib.GetSystemEnvironmentCodes(&p, &a, &v, &f);
        EXPECT_EQ((std::array<DWORD, 4>{p, a, v, f}), (std::array<DWORD, 4>{c.codes[0], c.codes[1], c.codes[2], c.codes[3]}));
    }
}

// ---- loading ------------------------------------------------------------------------

TEST_F(InsCmnTest, LoadsFromTheWorkFolderAndRetriesAfterAMissingLibrary) {
    CInsCmnLibEx lib;
    EXPECT_EQ(lib.Load(), 0x80010022u);
    EXPECT_EQ(g_LastInstallError, 34u);
    EXPECT_FALSE(CInsCmnLib::IsLoaded());

    StageLibrary();
    EXPECT_EQ(lib.Load(), 0u);
    EXPECT_TRUE(CInsCmnLib::IsLoaded());
    EXPECT_EQ(lib.Load(), 0u);  // loaded already: only the string and code caches start again
    EXPECT_EQ(lib.ReleaseCaches(), 0u);
    EXPECT_FALSE(CInsCmnLib::IsLoaded());
}

TEST_F(InsCmnTest, ALibraryWithoutTheFactoryIsUnloaded) {
    StageLibrary(SampleModule());
    CInsCmnLibEx lib;
    EXPECT_EQ(lib.Load(), 0x80010022u);
    EXPECT_EQ(g_LastInstallError, 34u);
    EXPECT_FALSE(CInsCmnLib::IsLoaded());
}

TEST_F(InsCmnTest, NoProgramFilesFolderIsAWorkFolderError) {
    machine_->SetIni("Folders", "ProgramFiles", "");
    CInsCmnLibEx lib;
    EXPECT_EQ(lib.Load(), 0x8001000Au);
    EXPECT_EQ(g_LastInstallError, 10u);
}

// ---- argument checks --------------------------------------------------------------------

TEST_F(InsCmnTest, MissingArgumentsFailBeforeTheLibraryIsAsked) {
    CInsCmnLibEx lib;  // not loaded: a call that reached the library would answer otherwise
    InsCmnDriverRecord record{};
    WCHAR buffer[64] = {};
    struct Case {
        const char* operation;
        std::function<DWORD()> call;
    };
    const Case cases[] = {
        {"InstallPrinterDriver without INF", [&] { return lib.InstallPrinterDriver(nullptr, &record, 0); }},
        {"InstallPrinterDriver without record", [&] { return lib.InstallPrinterDriver(kInf, nullptr, 0); }},
        {"CallFunction4", [&] { return lib.CallFunction4(3, nullptr, 0); }},
        {"CallFunction19", [&] { return lib.CallFunction19(nullptr, 0); }},
        {"CallFunction26", [&] { return lib.CallFunction26(nullptr); }},
        {"CallFunction33 first", [&] { return lib.CallFunction33(nullptr, u"b"); }},
        {"CallFunction33 second", [&] { return lib.CallFunction33(u"a", nullptr); }},
        {"InstallPrinterFromInf a", [&] { return lib.InstallPrinterFromInf(nullptr, u"p", u"b", u"c", u"q", 1, 0); }},
        {"InstallPrinterFromInf printer", [&] { return lib.InstallPrinterFromInf(u"a", nullptr, u"b", u"c", u"q", 1, 0); }},
        {"InstallPrinterFromInf b", [&] { return lib.InstallPrinterFromInf(u"a", u"p", nullptr, u"c", u"q", 1, 0); }},
        {"InstallPrinterFromInf c", [&] { return lib.InstallPrinterFromInf(u"a", u"p", u"b", nullptr, u"q", 1, 0); }},
        {"GetEnvironmentText", [&] { return lib.GetEnvironmentText(3, nullptr, 64); }},
        {"GetEnvironmentText unknown index", [&] { return lib.GetEnvironmentText(9, buffer, 64); }},
        {"LookupCache", [&] { DWORD n = 0; return lib.LookupCache(nullptr, u"m", &n, nullptr); }},
        {"LookupCache count", [&] { return lib.LookupCache(kInf, u"m", nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        g_LastInstallError = 0;
        EXPECT_EQ(c.call(), 0x80010001u);
        EXPECT_EQ(g_LastInstallError, 1u);
    }
    g_LastInstallError = 0;
    EXPECT_EQ(lib.CallFunction10(), 0x80010004u);
    EXPECT_EQ(g_LastInstallError, 4u);
    EXPECT_EQ(lib.IsInfOfManufacturer(nullptr, u"Ordal", u"Printer"), 0u);
}

TEST_F(InsCmnTest, EnvironmentTextNamesTheEnvironment) {
    CInsCmnLibEx lib;
    WCHAR text[64] = {};
    EXPECT_EQ(lib.GetEnvironmentText(5, text, 64), 0u);
    EXPECT_EQ(S(text), u"Windows x64 (Version 3)");
    EXPECT_EQ(lib.GetEnvironmentText(1024, text, 64), 0u);
    EXPECT_EQ(S(text), u"Windows 4.0 (Version 0)");
    EXPECT_EQ(lib.GetEnvironmentText(2, text, 8), 0x80010002u);  // does not fit

    Start("win2000");
    StageLibrary();
    CInsCmnLibEx older;
    ASSERT_EQ(older.Load(), 0u);
    EXPECT_EQ(older.GetEnvironmentText(2, text, 64), 0u);
    EXPECT_EQ(S(text), u"Windows NT 4.0 or 2000 (Version 2)");
}

// ---- driver records -------------------------------------------------------------------

TEST_F(InsCmnTest, DriverRecordsAreReadFromTheInfAndCachedPerEnvironment) {
    StageLibrary();
    WriteDriverSet();
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);

    InsCmnDriverRecord x64{};
    ASSERT_EQ(lib.GetModelDriverInfo(kInf, u"Ordal LP 100", &x64, -1), 0u);
    EXPECT_EQ(x64.cVersion, 3u);
    EXPECT_EQ(S(x64.pName), u"Ordal LP 100");
    EXPECT_EQ(S(x64.pEnvironment), u"Windows x64");
    EXPECT_EQ(S(x64.pDriverPath), u"ORDDRV64.DLL");
    EXPECT_EQ(S(x64.pMonitorFile), u"ORDPM64.DLL");
    EXPECT_EQ(S(x64.pszHardwareID), u"ORDALLP100");
    EXPECT_EQ(x64.dwlDriverVersion, 0x0003000100000007ull);
    EXPECT_EQ(x64.packedVersion, x64.dwlDriverVersion);
    // Offsets the printer registration relies on.
    LPWSTR atEight = nullptr;
    std::memcpy(&atEight, reinterpret_cast<BYTE*>(&x64) + 8, sizeof atEight);
    EXPECT_EQ(atEight, x64.pName);

    // Another environment is another record, never the cached one.
    InsCmnDriverRecord x86{};
    ASSERT_EQ(lib.GetModelDriverInfo(kInf, u"Ordal LP 100", &x86, 3), 0u);
    EXPECT_EQ(S(x86.pEnvironment), u"Windows NT x86");
    EXPECT_EQ(S(x86.pDriverPath), u"ORDDRV.DLL");
    EXPECT_EQ(S(x86.pMonitorName), u"Ordal Language Monitor");
    EXPECT_EQ(x86.defaultColor, 2u);
    std::u16string dependent;
    for (LPCWSTR p = x86.pDependentFiles; p && *p; p += std::char_traits<char16_t>::length(p) + 1) dependent += std::u16string(p) + u";";
    EXPECT_EQ(dependent, u"ORDCOMMON.DAT;ORDRES.DLL;");

    // Asked again while the INF is as it was, the cache answers: the same
    // record, its texts where the first answer's were.
    InsCmnDriverRecord again{};
    EXPECT_EQ(lib.GetModelDriverInfo(kInf, u"Ordal LP 100", &again, 5), 0u);  // index 5 on Vista = the system's codes
    EXPECT_EQ(std::memcmp(&again, &x64, sizeof again), 0);
    // Another INF in its place: the library reads it, and the model is not in it.
    WriteFile(Linux(kInf), "[Version]\nClass=Printer\n");
    EXPECT_TRUE(IsFailure(lib.GetModelDriverInfo(kInf, u"Ordal LP 100", &again, 5)));
    EXPECT_TRUE(IsFailure(lib.GetModelDriverInfo(kInf, u"Ordal LP 100", &again, 2)));
}

TEST_F(InsCmnTest, ModelListsStringsAndCatalogueComeFromTheInf) {
    StageLibrary();
    WriteDriverSet();
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);

    LPWSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(lib.GetInfStringList(kInf, &names, &count), 0u);
    ASSERT_EQ(count, 1u);  // the x64 models section lists one model
    EXPECT_EQ(S(names[0]), u"Ordal LP 100");
    EXPECT_EQ(lib.FreeBuffer(names), 0u);

    DWORD state = 9;
    WCHAR catalogue[MAX_PATH] = {};
    ASSERT_EQ(lib.GetInfCatalogState(kInf, &state, catalogue), 0u);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(S(catalogue), u"ordal.cat");

    EXPECT_EQ(lib.IsInfOfManufacturer(kInf, u"Ordal", u"Printer"), 1u);
    // The answer is kept per INF path, whatever is asked next.
    EXPECT_EQ(lib.IsInfOfManufacturer(kInf, u"Other", u"Printer"), 1u);
    const std::u16string other = u"C:\\Medium\\Drv\\Other.inf";
    WriteFile(Linux(other), "[Version]\nClass=Net\n[Manufacturer]\nOrdal=Ordal\n");
    EXPECT_EQ(lib.IsInfOfManufacturer(other.c_str(), u"Ordal", u"Printer"), 0u);
}

TEST_F(InsCmnTest, ModelsAreListedForTheRunningEnvironment) {
    struct Case {
        const char* preset;
        std::vector<std::u16string> models;
        const char16_t* section;  // model string 1 of "Ordal LP 100"
    };
    const Case cases[] = {
        {"xp-x86", {u"Ordal LP 100", u"Ordal LP 200"}, u"ORD100"},
        {"vista-ia64", {u"Ordal LP 100", u"Ordal LP 200"}, u"ORD100"},  // no IA64 section: the plain one
        {"xp-x64", {u"Ordal LP 100"}, u"ORD100_64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Start(c.preset);
        StageLibrary();
        WriteDriverSet();
        CInsCmnLibEx lib;
        ASSERT_EQ(lib.Load(), 0u);
        LPWSTR* names = nullptr;
        DWORD count = 0;
        ASSERT_EQ(lib.GetInfStringList(kInf, &names, &count), 0u);
        std::vector<std::u16string> listed(names, names + count);
        EXPECT_EQ(listed, c.models);
        lib.FreeBuffer(names);
        WCHAR text[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        EXPECT_EQ(lib.GetModelString(kInf, u"Ordal LP 100", 1, text, &size), 0u);
        EXPECT_EQ(S(text), c.section);
    }
}

// A 32-bit INF in its usual form lists its models only under [Ordal.NTx86]:
// asked with the running x64 system's codes, the library finds its models,
// and the drivers it gives are the INF's own, for Windows NT x86.
TEST_F(InsCmnTest, AnInfOfAnotherArchitectureListsItsModels) {
    const std::u16string x86 = u"C:\\Medium\\X86\\OrdalX86.inf";
    WriteFile(Linux(x86), "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\nProvider=Ordal\n[Manufacturer]\nOrdal=Ordal,NTx86\n"
                          "[Ordal.NTx86]\n\"Ordal LP 100\"=ORD100_86,ORDALLP100\n"
                          "[ORD100_86]\nDriverFile=ORDDRV.DLL\nDataFile=ORD100.GPD\nConfigFile=ORDUI.DLL\n");
    const std::u16string both = u"C:\\Medium\\X86\\OrdalTwo.inf";
    WriteFile(Linux(both), "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n[Manufacturer]\nOrdal=Ordal,NTx86,NTia64\n"
                           "[Ordal.NTx86]\n\"Ordal LP 100\"=ORD100_86\n[Ordal.NTia64]\n\"Ordal LP 100\"=ORD100_IA\n");
    StageLibrary();
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);

    WCHAR text[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    EXPECT_EQ(lib.GetModelString(x86.c_str(), u"Ordal LP 100", 1, text, &size), 0u);
    EXPECT_EQ(S(text), u"ORD100_86");
    LPWSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(lib.GetInfStringList(x86.c_str(), &names, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(S(names[0]), u"Ordal LP 100");
    lib.FreeBuffer(names);

    for (INT index : {3, -1}) {
        SCOPED_TRACE(index);
        InsCmnDriverRecord record{};
        ASSERT_EQ(lib.GetModelDriverInfo(x86.c_str(), u"Ordal LP 100", &record, index), 0u);
        EXPECT_EQ(S(record.pEnvironment), u"Windows NT x86");
        EXPECT_EQ(record.cVersion, 3u);
        EXPECT_EQ(S(record.pDriverPath), u"ORDDRV.DLL");
    }

    // An INF decorated for two other architectures is no INF of one of them.
    size = MAX_PATH;
    EXPECT_TRUE(IsFailure(lib.GetModelString(both.c_str(), u"Ordal LP 100", 1, text, &size)));
}

// The model strings answer from the cache while their INF holds what they
// were read from (or is gone): another product's INF of the same name, size
// and date in its place (a staging folder a cut-off run of that product
// left) is asked again, and so is every string the cache file of an earlier
// run gives.
TEST_F(InsCmnTest, ModelStringsAnswerWhileTheirInfHoldsWhatTheyCameFrom) {
    StageLibrary();
    WriteDriverSet();
    auto ask = [](CInsCmnLibEx& lib, LPCWSTR model, LPCWSTR before, std::u16string& text) {
        WCHAR buffer[MAX_PATH] = {};
        lstrcpynW(buffer, before, MAX_PATH);
        DWORD size = MAX_PATH;
        const DWORD status = lib.GetModelString(kInf, model, 1, buffer, &size);
        text = buffer;
        return status;
    };
    // The driver set's INF as another product of the maker carries it: its
    // model under another name of the same length, dated as the set's.
    std::string otherProduct = kInfText;
    for (size_t at = otherProduct.find("LP 100"); at != std::string::npos; at = otherProduct.find("LP 100", at))
        otherProduct.replace(at, 6, "LP 900");
    const auto date = fs::last_write_time(Linux(kInf));
    std::u16string text;
    {
        CInsCmnLibEx lib;
        ASSERT_EQ(lib.Load(), 0u);
        // A fresh run has no cache file: no error is left behind.
        ASSERT_EQ(ask(lib, u"Ordal LP 100", u"", text), 0u);
        EXPECT_EQ(g_LastInstallError, 0u);
        EXPECT_EQ(text, u"ORD100_64");

        // A failed call caches what the buffer held; asked again it answers 0.
        EXPECT_TRUE(IsFailure(ask(lib, u"Ordal LP 900", u"", text)));
        EXPECT_EQ(ask(lib, u"Ordal LP 900", u"stale", text), 0u);
        EXPECT_EQ(text, u"");

        WCHAR none[MAX_PATH] = u"stale";
        DWORD size = MAX_PATH;
        EXPECT_EQ(lib.GetModelString(nullptr, u"m", 1, none, &size), 0u);
        EXPECT_EQ(S(none), u"");

        fs::remove(Linux(kInf));
        WriteFile(Linux(kInf), otherProduct);
        fs::last_write_time(Linux(kInf), date);
        ASSERT_EQ(fs::file_size(Linux(kInf)), std::string(kInfText).size());
        EXPECT_TRUE(IsFailure(ask(lib, u"Ordal LP 100", u"", text)));
        EXPECT_EQ(ask(lib, u"Ordal LP 900", u"", text), 0u);
        EXPECT_EQ(text, u"ORD100_64");
    }  // the grown cache is written on release
    ASSERT_TRUE(fs::exists(WorkFile(kModelStringCacheName)));
    EXPECT_EQ(fs::file_size(WorkFile(kModelStringCacheName)), 4u + 2 * (1560u + 1040u));

    // The next run reads the file, and asks the library before a string of it answers.
    fs::remove(Linux(kInf));
    WriteFile(Linux(kInf), kInfText);
    CInsCmnLibEx restarted;
    ASSERT_EQ(restarted.Load(), 0u);
    EXPECT_EQ(ask(restarted, u"Ordal LP 100", u"", text), 0u);
    EXPECT_EQ(text, u"ORD100_64");
    EXPECT_TRUE(IsFailure(ask(restarted, u"Ordal LP 900", u"", text)));
    // An INF that is gone (a medium pulled) keeps what this run read from it.
    fs::remove(Linux(kInf));
    EXPECT_EQ(ask(restarted, u"Ordal LP 100", u"", text), 0u);
    EXPECT_EQ(text, u"ORD100_64");
}

// The model strings of the cache file as they were read, seen from a test.
class ReadStrings : public CInsCmnLibEx {
public:
    std::map<std::u16string, std::u16string> Strings() const {
        std::map<std::u16string, std::u16string> out;
        for (const auto& [key, answer] : strings_) out[key] = answer.value;
        return out;
    }
};

TEST_F(InsCmnTest, AModelStringFileWithFewerEntriesThanCountedKeepsWhatItHas) {
    std::string bytes(4, '\0');
    bytes[0] = 5;  // five entries counted, one present
    std::u16string key = u"C:\\a.infModel", value = u"SECTION";
    std::string k(1560, '\0'), v(1040, '\0');
    std::memcpy(k.data(), key.data(), key.size() * 2);
    std::memcpy(v.data(), value.data(), value.size() * 2);
    WriteFile(WorkFile(kModelStringCacheName), bytes + k + v);

    ReadStrings lib;
    EXPECT_EQ(lib.LoadModelStringCache(), 0u);
    EXPECT_EQ(lib.Strings(), (std::map<std::u16string, std::u16string>{{key, value}}));
}

// ---- driver file lists ------------------------------------------------------------------

TEST_F(InsCmnTest, FileListsAreRecordedSavedAndReadBackAfterARestart) {
    StageLibrary();
    WriteDriverSet();
    const std::u16string destination = u"C:\\Program Files\\Ordal\\InstTemp\\Drv64";
    {
        CInsCmnLibEx lib;
        ASSERT_EQ(lib.Load(), 0u);
        DWORD count = 0;
        ASSERT_EQ(lib.GetModelFileList(kInf, u"Ordal LP 100", destination.c_str(), &count, kInf, -1), 0u);
        EXPECT_EQ(count, 5u);
        EXPECT_TRUE(fs::exists(Linux(destination + u"\\ORDDRV64.DLL")));
        EXPECT_TRUE(fs::exists(Linux(destination + u"\\ORDCOMMON.DAT")));
        // The INF and its catalogue go beside the model's files, without being listed.
        EXPECT_TRUE(fs::exists(Linux(destination + u"\\Ordal.inf")));
        EXPECT_TRUE(fs::exists(Linux(destination + u"\\ordal.cat")));
        EXPECT_FALSE(fs::exists(Linux(destination + u"\\ORD200.GPD")));
        // The library is asked every time; the first list of a key is the one kept.
        ASSERT_EQ(lib.GetModelFileList(kInf, u"Ordal LP 100", destination.c_str(), &count, kInf, -1), 0u);
        EXPECT_EQ(lib.SaveFileListCache(), 0u);
        // Only what was read from the file answers a lookup.
        EXPECT_EQ(lib.LookupCache(kInf, u"Ordal LP 100", &count, nullptr), 0x80010004u);
        EXPECT_TRUE(lib.ListedInThisRun(kInf, u"Ordal LP 100"));
        EXPECT_FALSE(lib.ListedInThisRun(kInf, u"Ordal LP 200"));
    }
    CInsCmnLibEx restarted;
    ASSERT_EQ(restarted.Load(), 0u);
    ASSERT_EQ(restarted.LoadFileListCache(), 0u);
    DWORD count = 0;
    InsCmnFileItem* items = nullptr;
    ASSERT_EQ(restarted.LookupCache(kInf, u"Ordal LP 100", &count, &items), 0u);
    // The list is the earlier run's: this run's library has listed nothing.
    EXPECT_FALSE(restarted.ListedInThisRun(kInf, u"Ordal LP 100"));
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(S(items[0].folder), u"C:\\Windows\\system32\\spool\\drivers\\x64");
    EXPECT_EQ(S(items[0].file), u"ORDDRV64.DLL");
    CStringArray names;
    EXPECT_EQ(restarted.ListCachedEntries(&names), 0u);
    EXPECT_EQ(names.GetSize(), 5);
}

// A printer INF's [DestinationDirs]: each listed file carries the folder its
// CopyFiles list is sent to, for the environment of the driver, and the
// driver's installation puts the files sent elsewhere than the spooler's
// driver folder there (a file held open there stays as it was).
TEST_F(InsCmnTest, FilesGoWhereTheInfSendsThem) {
    constexpr const char16_t* kDestInf = u"C:\\Medium\\Dest\\Dest.inf";
    const std::string inf =
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=Ordal\r\nDriverVer=06/01/2009,3.1.0.7\r\n"
        "[Manufacturer]\r\nOrdal=Ordal,NTamd64,NTx86\r\n"
        "[Ordal.NTamd64]\r\n\"Ordal Dest\"=DEST\r\n[Ordal.NTx86]\r\n\"Ordal Dest\"=DEST\r\n"
        "[DEST]\r\nCopyFiles=PROC,SYS,COLOR,WIN,ODD,SUB,UNNAMED,@AT.DLL\r\nDriverFile=DRV.DLL\r\nDataFile=DRV.GPD\r\n"
        "ConfigFile=UI.DLL\r\n"
        "[PROC]\r\nPROC.DLL\r\n[SYS]\r\nSYS.DLL\r\n[COLOR]\r\nPROF.ICC\r\n[WIN]\r\nWIN.DAT\r\n[ODD]\r\nODD.DAT\r\n"
        "[SUB]\r\nSUB.DAT\r\n[UNNAMED]\r\nUNNAMED.DAT\r\n"
        "[DestinationDirs]\r\nDefaultDestDir=66000\r\nPROC=66001\r\nSYS=66002\r\nCOLOR=66003\r\nWIN=10\r\n"
        "ODD=12345\r\nSUB=66000,sub\r\n";
    const char* const files[] = {"DRV.DLL", "DRV.GPD", "UI.DLL", "PROC.DLL", "SYS.DLL", "PROF.ICC",
                                 "WIN.DAT", "ODD.DAT", "SUB.DAT", "UNNAMED.DAT", "AT.DLL"};
    struct Case {
        const char* preset;
        const char16_t* dir;  // the environment's folder of the spooler
    };
    for (const Case& c : {Case{"win7-x64", u"x64"}, Case{"vista-x86", u"W32X86"}}) {
        SCOPED_TRACE(c.preset);
        Start(c.preset);
        StageLibrary();
        WriteFile(Linux(kDestInf), inf);
        for (const char* name : files) WriteFile(Linux(u"C:\\Medium\\Dest\\" + host::Utf8ToUtf16(name)), name);
        const std::u16string system = u"C:\\Windows\\system32", drivers = system + u"\\spool\\drivers\\" + c.dir;
        const std::u16string color = system + u"\\spool\\drivers\\color";
        const std::map<std::u16string, std::u16string> expected = {
            {u"DRV.DLL", drivers},  {u"DRV.GPD", drivers},
            {u"UI.DLL", drivers},   {u"PROC.DLL", system + u"\\spool\\prtprocs\\" + c.dir},
            {u"SYS.DLL", system},   {u"PROF.ICC", color},
            {u"WIN.DAT", u"C:\\Windows"}, {u"ODD.DAT", u""},  // no folder known for the id
            {u"SUB.DAT", drivers + u"\\sub"},
            {u"UNNAMED.DAT", drivers}, {u"AT.DLL", drivers},
        };
        CInsCmnLibEx lib;
        ASSERT_EQ(lib.Load(), 0u);
        DWORD count = 0;
        ASSERT_EQ(lib.GetModelFileList(kDestInf, u"Ordal Dest", u"C:\\Stage", &count, kDestInf, -1), 0u);
        ASSERT_EQ(lib.SaveFileListCache(), 0u);
        ASSERT_EQ(lib.LoadFileListCache(), 0u);
        InsCmnFileItem* items = nullptr;
        ASSERT_EQ(lib.LookupCache(kDestInf, u"Ordal Dest", &count, &items), 0u);
        std::map<std::u16string, std::u16string> listed;
        for (DWORD i = 0; i < count; ++i) listed[S(items[i].file)] = S(items[i].folder);
        EXPECT_EQ(listed, expected);
        // Every file is staged in the folder the caller names.
        for (const char* name : files) EXPECT_TRUE(fs::exists(Linux(u"C:\\Stage\\" + host::Utf8ToUtf16(name)))) << name;

        // The driver's installation: the profile is held open by another program.
        WriteFile(Linux(color + u"\\PROF.ICC"), "held");
        ASSERT_EQ(MachineTool({"lock", "C:\\Windows\\system32\\spool\\drivers\\color\\PROF.ICC"}).exitCode, 0);
        InsCmnDriverRecord record{};
        ASSERT_EQ(lib.GetModelDriverInfo(kDestInf, u"Ordal Dest", &record, -1), 0u);
        ASSERT_EQ(lib.InstallPrinterDriver(kDestInf, &record, 0), 0u);
        EXPECT_EQ(ReadFile(Linux(color + u"\\PROF.ICC")), "held");
        for (const auto& [name, folder] : expected) {
            if (folder.empty() || folder == drivers || name == u"PROF.ICC") continue;
            EXPECT_EQ(ReadFile(Linux(folder + u"\\" + name)), host::U8(name)) << host::U8(folder);
        }
        EXPECT_FALSE(fs::exists(Linux(u"C:\\Windows\\system32\\ODD.DAT")));
        ASSERT_EQ(MachineTool({"unlock", "C:\\Windows\\system32\\spool\\drivers\\color\\PROF.ICC"}).exitCode, 0);
        ASSERT_EQ(lib.InstallPrinterDriver(kDestInf, &record, 0), 0u);
        EXPECT_EQ(ReadFile(Linux(color + u"\\PROF.ICC")), "PROF.ICC");
    }
}

TEST_F(InsCmnTest, DiskSpaceIsCountedInBytesOfTheModelsFilesAndOfTheFolders) {
    StageLibrary();
    WriteDriverSet();  // each file holds its own name
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);
    auto bytesOf = [](std::initializer_list<const char*> names) {
        ULONGLONG total = 0;
        for (const char* name : names) total += std::strlen(name);
        return total;
    };
    // x64: the two models share ORDDRV.DLL, counted once.
    const ULONGLONG models = bytesOf({"ORDDRV64.DLL", "ORD100.GPD", "ORDUI64.DLL", "ORDDRV.DLL", "ORDCOMMON.DAT",
                                      "ORD200.GPD", "ORDUI.DLL"});
    ULONGLONG first = 1, second = 1;
    EXPECT_EQ(lib.CallFunction37(kInf, u"Ordal LP 100\0Ordal LP 200\0Unknown\0", 5, &first, &second, 1), 0u);
    EXPECT_EQ(first, models);
    EXPECT_EQ(second, models);

    const ULONGLONG folder = ULONGLONG(fs::file_size(Linux(kInf))) +
                             bytesOf({"ORDDRV64.DLL", "ORD100.GPD", "ORDUI64.DLL", "ORDDRV.DLL", "ORDCOMMON.DAT",
                                      "ORDUI.DLL", "ORDUI.HLP", "ORDRES.DLL", "ORD200.GPD", "ordal.cat"});
    struct Case {
        const char16_t* folder;
        ULONGLONG direct, tree;
    };
    const Case cases[] = {{kSource, folder, folder}, {u"C:\\Medium", 0, folder}, {u"", 0, 0}, {u"C:\\Nowhere", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.folder));
        first = second = 1;
        EXPECT_EQ(lib.CallFunction43(c.folder, &first, &second), 0u);
        EXPECT_EQ(first, c.direct);
        EXPECT_EQ(second, c.tree);
    }
}

// Cache file A built by hand: entries of (key, file names).
struct FileEntry {
    std::u16string key;
    std::vector<std::u16string> files;
    DWORD endMarker = inscmncache::kEntryEnd;
};

std::string Marker(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

std::string FileListBytes(DWORD begin, const std::vector<FileEntry>& entries, bool end = true) {
    std::string bytes = Marker(begin);
    for (const auto& e : entries) {
        bytes += Marker(inscmncache::kEntryStart);
        std::string key(1040, '\0');
        std::memcpy(key.data(), e.key.data(), e.key.size() * 2);
        bytes += key + Marker(static_cast<DWORD>(e.files.size()));
        for (const auto& f : e.files) {
            InsCmnFileItem item{};
            lstrcpynW(item.folder, u"C:\\Windows\\system32\\spool\\drivers\\x64\\3", 260);
            lstrcpynW(item.file, f.c_str(), 260);
            bytes += std::string(reinterpret_cast<const char*>(&item), sizeof item);
        }
        bytes += Marker(e.endMarker);
    }
    if (end) bytes += Marker(inscmncache::kEnd);
    return bytes;
}

TEST_F(InsCmnTest, DamagedFileListsLoadWhatIsSound) {
    struct Case {
        const char* label;
        std::string bytes;
        DWORD status;
        std::vector<std::u16string> listed;
    };
    std::string hugeCount = Marker(inscmncache::kBegin) + Marker(inscmncache::kEntryStart) + std::string(1040, 'k') +
                            Marker(0x7FFFFFFF) + Marker(inscmncache::kEnd);
    const Case cases[] = {
        {"another file", FileListBytes(0x12345678, {{u"a", {u"A.DLL"}}}), 0, {}},
        {"wrong entry end", FileListBytes(inscmncache::kBegin, {{u"a", {u"A.DLL"}}, {u"b", {u"B.DLL"}, 0x11111111}}),
         0x80010006u, {u"A.DLL", u"B.DLL"}},
        {"unknown marker", FileListBytes(inscmncache::kBegin, {{u"a", {u"A.DLL"}}}, false) + Marker(0x99999999),
         0x80010006u, {u"A.DLL"}},
        {"no end marker", FileListBytes(inscmncache::kBegin, {{u"a", {u"A.DLL"}}}, false), 0, {u"A.DLL"}},
        {"count beyond the file", hugeCount, 0x80010006u, {}},
        {"names that are not bare file names",
         FileListBytes(inscmncache::kBegin,
                       {{u"a", {u"..\\..\\..\\evil.dll", u"C:\\Windows\\win.ini", u"sub/x.dll", u"..", u"", u"OK.DLL"}}}),
         0, {u"OK.DLL"}},
        {"same name in other case", FileListBytes(inscmncache::kBegin, {{u"a", {u"Drv.dll"}}, {u"b", {u"DRV.DLL", u"B.DLL"}}}),
         0, {u"Drv.dll", u"B.DLL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(WorkFile(kFileListCacheName), c.bytes);
        CInsCmnLibEx lib;
        g_LastInstallError = 0;
        EXPECT_EQ(lib.LoadFileListCache(), c.status);
        EXPECT_EQ(g_LastInstallError, c.status ? ErrorNumber(c.status) : 0u);
        CStringArray names;
        lib.ListCachedEntries(&names);
        std::vector<std::u16string> listed;
        for (INT_PTR i = 0; i < names.GetSize(); ++i) listed.push_back(names.GetAt(i).GetString());
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(InsCmnTest, MissingCacheFilesAreOpenErrors) {
    CInsCmnLibEx lib;
    EXPECT_EQ(lib.LoadFileListCache(), 0x80010005u);
    EXPECT_EQ(lib.LoadModelStringCache(), 0x80010005u);
    EXPECT_EQ(g_LastInstallError, 5u);
}

TEST_F(InsCmnTest, ShortcutsAndCabinetsGoThroughTheLibrary) {
    StageLibrary();
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);
    const std::u16string folder = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ordal";
    EXPECT_EQ(lib.CallFunction21(folder.c_str(), u"Uninstall", u"C:\\Program Files\\Ordal\\Uninst.exe",
                                 u"C:\\Program Files\\Ordal"),
              0u);
    EXPECT_TRUE(fs::exists(Linux(folder + u"\\Uninstall.lnk")));
    EXPECT_EQ(lib.CallFunction21(folder.c_str(), u"Uninstall", u"C:\\x.exe", u"C:\\"), 1u);

    EXPECT_TRUE(IsFailure(lib.ExtractCabinet(u"C:\\Medium\\missing.cab", u"C:\\Out")));
    // Slots the program does not call answer a failure.
    EXPECT_TRUE(IsFailure(lib.CallFunction20()));
    EXPECT_TRUE(IsFailure(lib.CallFunction14(u"a", u"b", u"c")));
}

// ---- drivers in the spooler ---------------------------------------------------------------

bool DriverListed(const char16_t* environment, const char16_t* name) {
    DWORD needed = 0, returned = 0;
    EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(environment), 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(environment), 2, buffer.data(), needed, &needed, &returned)) {
        return false;
    }
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (S(drivers[i].pName) == name) return true;
    }
    return false;
}

TEST_F(InsCmnTest, AnInstalledDriverIsSeenThroughTheSpoolerAndTheMachineTool) {
    StageLibrary();
    WriteDriverSet();
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);
    InsCmnDriverRecord record{};
    ASSERT_EQ(lib.GetModelDriverInfo(kInf, u"Ordal LP 100", &record, -1), 0u);
    ASSERT_EQ(lib.InstallPrinterDriver(kInf, &record, 0), 0u);

    EXPECT_TRUE(DriverListed(u"Windows x64", u"Ordal LP 100"));
    EXPECT_FALSE(DriverListed(u"Windows NT x86", u"Ordal LP 100"));
    EXPECT_TRUE(fs::exists(machine_->Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDDRV64.DLL")));

    RunResult tool = MachineTool({"drivers"});
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_NE(tool.out.find("Ordal LP 100"), std::string::npos) << tool.out;

    // Deleted through the library (index 5: the x64 environment), it is gone.
    EXPECT_EQ(lib.CallFunction4(5, u"Ordal LP 100", 0), 0u);
    EXPECT_FALSE(DriverListed(u"Windows x64", u"Ordal LP 100"));
    EXPECT_TRUE(IsFailure(lib.CallFunction4(5, u"Ordal LP 100", 0)));
}

// A driver is never made without its configuration file: a name longer than
// any field buffer is read whole (and then names no file), and an INF without
// one is refused by the spooler.
TEST_F(InsCmnTest, ADriverWithoutItsConfigurationFileIsRefused) {
    StageLibrary();
    WriteDriverSet();
    CInsCmnLibEx lib;
    ASSERT_EQ(lib.Load(), 0u);
    const std::string longName(1500, 'C');
    const std::u16string inf = u"C:\\Medium\\Drv\\Broken.inf";
    WriteFile(Linux(inf), "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n[Manufacturer]\nOrdal=Ordal,NTamd64\n[Ordal.NTamd64]\n"
                          "\"Long\"=LONG\n\"None\"=NONE\n"
                          "[LONG]\nDriverFile=ORDDRV64.DLL\nDataFile=ORD100.GPD\nConfigFile=" + longName + ".DLL\n"
                          "[NONE]\nDriverFile=ORDDRV64.DLL\nDataFile=ORD100.GPD\n");
    InsCmnDriverRecord record{};
    ASSERT_EQ(lib.GetModelDriverInfo(inf.c_str(), u"Long", &record, -1), 0u);
    EXPECT_EQ(S(record.pConfigFile), host::U16(longName + ".DLL"));
    EXPECT_TRUE(IsFailure(lib.InstallPrinterDriver(inf.c_str(), &record, 0)));
    EXPECT_FALSE(DriverListed(u"Windows x64", u"Long"));

    InsCmnDriverRecord none{};
    ASSERT_EQ(lib.GetModelDriverInfo(inf.c_str(), u"None", &none, -1), 0u);
    EXPECT_EQ(lib.InstallPrinterDriver(inf.c_str(), &none, 0), 0x80070057u);  // ERROR_INVALID_PARAMETER
    EXPECT_FALSE(DriverListed(u"Windows x64", u"None"));
}

}  // namespace inscmn_lib_test
