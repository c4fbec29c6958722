// The installer operations on drivers per environment, over the product's
// printer utility and the module information as the program links them: the
// environments whose driver is outdated, the version verdicts, the volatile
// marker key, the 64-bit driver helper of a driver the stand-in InsCmn
// installed, the driver copy of XP and Server 2003, the files and sizes of
// installed drivers, the colour files and the environments' names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_access.h"
#include "core/message_service.h"
#include "core/status.h"
#include "engine/module_info.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/spooler/winspool.h"
#include "host/ui/afxwin.h"
#include "printerutil/spooler_calls.h"
#include "records/driver_set_info.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/newer_than_set.h"
#include "spooler/printer_records.h"
#include "spooler/spooler_access.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"
#include "tools/pegen/pegen.h"

namespace driver_environments_test {

using namespace testsupport;

namespace fs = std::filesystem;

// The sample model's name in UTF-16 for the calls under test; kModel8 below is the same name in
// UTF-8, used for INF text, registry keys and the machine tool's arguments.
constexpr const char16_t* kModel = u"Ordal LP 1200 PCL6";
constexpr const char* kModel8 = "Ordal LP 1200 PCL6";
// The description every World's driver set reads. Tests write its [Driver] section, model=version,
// before each query; the verdict test also writes a [CheckVersion] section.
constexpr const char16_t* kInsDrv = u"C:\\Fixed\\InsDrv.ini";

// The driver set's description at a fixed place (no services: the driver
// section is "Driver" for every NT driver version).
class FixedInsDrv : public CDriverSetInfoEx {
public:
    // The path is fixed at construction, so a test can write the description file at a known place
    // before any call reads it.
    FixedInsDrv() { iniPath_ = kInsDrv; }
};

// The messages shown, by number.
class RecordingMessages : public CMessageService {
public:
    // Records the message number and always answers IDOK, so no prompt waits for input; the
    // arguments are ignored, and tests check only which numbers appeared and in what order.
    INT ShowMessageArgs(DWORD number, const host::FormatArg*, size_t) override {
        shown.push_back(number);
        return IDOK;
    }
    // Message numbers in the order they were shown.
    std::vector<DWORD> shown;
};

// The set's INF on the medium, of every model and environment.
constexpr const char16_t* kSetInf = u"C:\\Medium\\OrdalP6.inf";

// The product printer utility's calls, whose model INF on the medium is the
// set's INF above where it lists the model (the medium folders are the
// engine's to name); where it does not, the search fails as the utility's does.
class SetInfCalls : public CPrinterUtilSpoolerCalls {
public:
    using CPrinterUtilSpoolerCalls::CPrinterUtilSpoolerCalls;
    // Both out buffers are cleared first, so a failed search leaves no stale path. The model
    // counts as listed only where its whole name appears between double quotes, as on the model
    // line SetInf writes; a shorter name that is only part of a listed one does not match. When
    // found, medium gets the set's INF and installed stays empty.
    DWORD FindModelInf(LPCWSTR model, INT, LPWSTR installed, LPWSTR medium, INT, INT) override {
        installed[0] = medium[0] = 0;
        const std::string inf = ReadFile(host::fs::ToLinux(kSetInf));
        if (inf.find("\"" + host::Utf16ToUtf8(model) + "\"") == std::string::npos) return Fail(ErrInfNotFound);
        lstrcpynW(medium, kSetInf, MAX_PATH);
        return 0;
    }
};

// The link as the program's composition root makes it: the product printer
// utility, the driver set, the module information, and the common installer
// library once a test loads it (the set's INF is read only then).
class ModuleLink : public CSpoolerLink {
public:
    // calls_ wraps the given utility, which must outlive the link; World declares util before
    // link, so that holds.
    explicit ModuleLink(CPrinterUtil* util) : calls_(util) {}
    CSpoolerPrinterUtil* GetPrinterUtil() override { return &calls_; }
    CPrinterObjectList* GetPrinterObjectList() override { return nullptr; }
    CEnvIniData* GetEnvIniData() override { return nullptr; }
    // Null until a test calls World::SetInf, so operations that use the common installer library
    // see none before then.
    CInsCmnLib* GetInsCmnLib() override { return library.get(); }
    // Every module property answers its default text.
    std::u16string GetModulePropertyOr(LPCWSTR defaultText) override { return defaultText; }
    CDriverSetInfo* GetDriverSetInfo() override { return &driverSet; }
    // A fresh CModuleInfo is made on each call, so the link itself caches no helper name between
    // calls.
    std::u16string GetX64DriverHelperName() override {
        CModuleInfo info;
        return info.GetX64DriverHelper().Str();
    }
    SpoolerVersionFile GetVersionFileBeside(LPCWSTR driverPath, LPCWSTR environment) override {
        CModuleInfo info;
        return info.GetVersionFileBeside(driverPath, environment);
    }
    FixedInsDrv driverSet;
    std::unique_ptr<CInsCmnLibEx> library;

private:
    SetInfCalls calls_;
};

// One machine with the engine's context, the application's services and the link.
class World {
public:
    // Members are built in declaration order: machine, context, messages, util, then the link,
    // which the initializer installs as the spooler link while keeping the link it replaces. The
    // services are installed in the body before proxy.Init, so Init runs with the context's
    // properties and the recording message service in place.
    explicit World(const std::string& preset)
        : machine(preset), link(&util), previous(SetSpoolerLink(&link)) {
        context.Set(u"MODULENAME", u"OrdalPCL6");
        context.Set(u"VELIXPRODUCTNAME", u"ORDAL_PCL6");
        context.Set(u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\");
        context.Set(u"INSTALLDIR", u"C:\\Program Files\\Ordal\\PrinterDriver\\");
        AppServices services;
        services.propertyStore = &context.store;
        services.commonUtil = &context.util;
        services.messageService = &messages;
        scope = std::make_unique<ScopedAppServices>(services);
        EXPECT_EQ(proxy.Init(), 0u);
    }
    // Teardown runs in reverse order. The proxy's implementation is released while the services
    // and link are still installed, then the services scope ends, and then the earlier link is put
    // back.
    ~World() {
        proxy.ReleaseImpl();
        scope.reset();
        SetSpoolerLink(previous);
    }
    // Maps a Windows path in UTF-16 to its file on the temporary machine.
    fs::path Linux(const std::u16string& path) const { return machine.Linux(host::Utf16ToUtf8(path)); }
    // The set's INF on the medium, whose DriverVer gives its model `version`
    // (a.b.c.d), and the library that reads it.
    void SetInf(const std::string& version, const std::string& model = kModel8) {
        // The INF is rewritten on every call, and its DriverVer version is what the set's INF
        // registers. When a test passes a different `model`, kModel8 is left unlisted, and
        // SetInfCalls then finds no INF of the set for it.
        WriteFile(Linux(kSetInf), "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=Ordal\r\n"
                                  "DriverVer=04/01/2010," + version + " ; the build's stamp\r\n"
                                  "[Manufacturer]\r\nOrdal=Ordal,NTx86,NTamd64,NTia64\r\n"
                                  "[Ordal]\r\n\"" + model + "\"=ORDP6,USBPRINT\\ORDALLP_1200P6\r\n"
                                  "[ORDP6]\r\nDriverFile=ORDP6DRV.DLL\r\n");
        // The library is staged and loaded only on the first call. Later calls only rewrite the
        // INF text.
        if (link.library) return;
        machine.StageInsCmn();
        link.library = std::make_unique<CInsCmnLibEx>();
        EXPECT_EQ(link.library->Load(), 0u);
    }

    // Declared first, so the machine exists before every other member and is destroyed after them
    // all.
    TempMachine machine;
    enginetest::FakeContext context;
    RecordingMessages messages;
    CPrinterUtilEx util;
    ModuleLink link;
    CSpoolerLink* previous;
    std::unique_ptr<ScopedAppServices> scope;
    // Declared last, so it is destroyed first, after the destructor has already called
    // ReleaseImpl.
    CInstallerOpsProxyEx proxy;
};

// The registry key of the sample model's driver in an environment.
std::string DriverKey(const char* environment) {
    // Every driver here is added under Version-3. This key holds the DriverVersion value that
    // AddDriver and the verdict tests overwrite.
    return std::string("HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\") + environment +
           "\\Drivers\\Version-3\\" + kModel8;
}

// DriverVersion a.b.0.0 as the registry keeps it: eight bytes, least first.
std::string PackedVersion(const std::string& version) {
    // Only a.b is read. major is stoi of the whole text, which stops at the first dot; minor is
    // parsed from the digits after it. "3.20" gives 3 and 20.
    const int major = std::stoi(version), minor = std::stoi(version.substr(version.find('.') + 1));
    char packed[17];
    // The eight bytes are printed least significant first: four zero bytes for the two low parts,
    // then minor and major, each a 16-bit value with its low byte first. "3.20" gives
    // 0000000014000300, the bytes of 0x0003001400000000. Parts from 0 to 255 take exactly two hex
    // digits, which fills the 16 characters plus the terminator.
    snprintf(packed, sizeof packed, "00000000%02X00%02X00", minor, major);
    return packed;
}

// The module's version file of a driver folder ("" for IA64, which has none).
std::string VersionFileOf(const char* folder) {
    // The driver folder's version-3 subfolder, where the version file lies beside the driver.
    const std::string base = std::string("C:\\Windows\\system32\\spool\\drivers\\") + folder + "\\3\\";
    if (std::string(folder) == "IA64") return "";
    // The x64 folder gets the x64 version file; every other folder except IA64 gets the x86 one.
    return base + (std::string(folder) == "x64" ? "OrdalPCL6V3x64.ini" : "OrdalPCL6V3x86.ini");
}

// A driver of the module family added as `machine driver add` adds it, at a
// version (a.b): registered at it, the module's version file beside it (which
// it lists) stating it. The set's INF registers 3.20.0.0.
void AddDriver(World& w, const char* environment, const char* folder, const std::string& version) {
    // Each added driver needs the set's INF and the loaded library, so the INF is written first at
    // 3.20.0.0.
    w.SetInf("3.20.0.0");
    const std::string versionFile = VersionFileOf(folder);
    std::vector<std::string> add{"driver", "add", kModel8, "--env", environment, "--file", "ORDP6DRV.DLL"};
    if (!versionFile.empty()) {
        // The version file states a.b. The driver lists it by its bare file name, the text after
        // the last backslash.
        WriteFile(w.machine.Linux(versionFile), "[Module]\r\nVersion=" + version + "\r\n");
        add.insert(add.end(), {"--file", versionFile.substr(versionFile.find_last_of('\\') + 1)});
    }
    // After the add, DriverVersion is overwritten with the requested version in its packed form.
    ASSERT_EQ(MachineTool(add).exitCode, 0);
    ASSERT_EQ(MachineVerb({"reg", "set", DriverKey(environment), "DriverVersion", "REG_BINARY", PackedVersion(version)})
                  .exitCode,
              0);
}

// ---- environments whose driver is outdated ------------------------------------------------------

TEST(DriverEnvironments, OutdatedAndInstalledMasksFollowTheInstalledVersions) {
    // Each environment's driver newer than, equal to, older than the driver
    // set's 3.20, or absent; x64 always there for the printer.
    const struct {
        const char* label;
        const char* x86;   // version or nullptr: absent
        const char* ia64;
        const char* x64;
        // ADDDRIVERLEVEL masks both results: at 40 the IA64 bit 16 is removed from 56, which
        // leaves 40.
        const char* level;  // ADDDRIVERLEVEL
        // Reading the rows, the environment bits are 8 for x86, 16 for IA64 and 32 for x64, so 56
        // is all three. In "mixed", the older x86 driver and the equal x64 driver give 8+32=40,
        // and the newer IA64 driver is dropped from both outdated and filtered.
        DWORD outdated, installed, filtered;  // filtered: FilterInstallEnvironments (driver, 0x3F)
    } cases[] = {
        {"all newer", "3.30", "3.30", "3.30", "63", 0, 56, 0x3F & ~8u & ~16u & ~32u},
        {"all equal", "3.20", "3.20", "3.20", "63", 56, 56, 0x3F},
        {"all older", "3.10", "3.10", "3.10", "63", 56, 56, 0x3F},
        {"x86 and IA64 absent", nullptr, nullptr, "3.10", "63", 32, 32, 0x3F},
        {"mixed", "3.10", "3.30", "3.20", "63", 40, 56, 0x3F & ~16u},
        {"within ADDDRIVERLEVEL", "3.10", "3.10", "3.10", "40", 40, 40, 0x3F},
        {"x64 newer, x86 equal", "3.20", nullptr, "3.30", "63", 8, 40, 0x3F & ~32u},
    };
    // Each row gets a fresh machine, so drivers added for one row never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World w("win7-x64");
        // The set expects 3.20, matching the INF that AddDriver writes. An equal installed version
        // still counts as outdated ("all equal" gives 56); only a newer one is left out.
        WriteFile(w.Linux(kInsDrv), std::string("[Driver]\r\n") + kModel8 + "=3.20\r\n");
        if (c.x86) AddDriver(w, "Windows NT x86", "W32X86", c.x86);
        if (c.ia64) AddDriver(w, "Windows IA64", "IA64", c.ia64);
        AddDriver(w, "Windows x64", "x64", c.x64);
        ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", kModel8, "--port", "LPT1:"}).exitCode, 0);
        // The level is set after the drivers and printer exist, just before the query.
        w.context.Set(u"ADDDRIVERLEVEL", host::Utf8ToUtf16(c.level).c_str());

        // driver receives a DRIVER_INFO_2 block from the global heap, freed with GlobalFree below.
        // installed starts at 0xFFFF so that an untouched value would show.
        void* driver = nullptr;
        DWORD installed = 0xFFFF;
        EXPECT_EQ(w.proxy.GetOutdatedDriverEnvironments(u"Office", &driver, &installed), c.outdated);
        EXPECT_EQ(installed, c.installed);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(std::u16string(static_cast<DRIVER_INFO_2W*>(driver)->pName), kModel);
        GlobalFree(driver);
        // Bit 2 is never examined.
        EXPECT_EQ(w.proxy.FilterInstallEnvironments(kModel, 0x3F), c.filtered);
        EXPECT_EQ(w.proxy.FilterInstallEnvironments(kModel, 2), 2u);
    }
}

TEST(DriverEnvironments, AnUnknownPrinterLeavesTheMaskAlone) {
    World w("win7-x64");
    DWORD mask = 77;
    // An unknown printer answers 0 and leaves the mask unchanged; a null driver out pointer is
    // accepted.
    EXPECT_EQ(w.proxy.GetOutdatedDriverEnvironments(u"Nobody", nullptr, &mask), 0u);
    EXPECT_EQ(mask, 77u);  // untouched
    WriteFile(w.Linux(kInsDrv), std::string("[Driver]\r\n") + kModel8 + "=3.20\r\n");
    AddDriver(w, "Windows x64", "x64", "3.10");
    ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", kModel8, "--port", "LPT1:"}).exitCode, 0);
    w.context.Set(u"ADDDRIVERLEVEL", u"63");
    // With only an older x64 driver installed, the answer and the mask are both 32.
    EXPECT_EQ(w.proxy.GetOutdatedDriverEnvironments(u"Office", nullptr, &mask), 32u);
    EXPECT_EQ(mask, 32u);
}

TEST(DriverEnvironments, ThePrintersDriverRecordFromTheGlobalHeap) {
    World w("win7-x64");
    AddDriver(w, "Windows x64", "x64", "3.20");
    ASSERT_EQ(MachineTool({"printer", "add", "Office", "--driver", kModel8, "--port", "LPT1:"}).exitCode, 0);
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, nullptr));
    LPBYTE record = static_cast<LPBYTE>(GlobalAlloc(GPTR, 8));  // an earlier block is replaced
    // With no environment named, the record describes the printer's own driver, here in the x64
    // environment; success answers 1.
    EXPECT_EQ(w.proxy.GetPrinterDriverInfo2(printer, &record, nullptr), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(record)->pName), kModel);
    EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(record)->pEnvironment), u"Windows x64");
    // No driver of that name for IA64: 0 with the spooler's error.
    SetLastError(0);
    // Naming an environment asks for the same driver name in that environment.
    EXPECT_EQ(w.proxy.GetPrinterDriverInfo2(printer, &record, u"Windows IA64"), 0);
    EXPECT_NE(GetLastError(), 0u);
    ClosePrinter(printer);
    GlobalFree(record);
}

// ---- version verdicts -----------------------------------------------------------------------------

TEST(DriverEnvironments, VerdictsByLookupComparisonAndMode) {
    World w("win7-x64");
    // The driver path passed to both calls below. Its file is removed and rebuilt with a version
    // resource for each row.
    const std::u16string driver = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDP6DRV.DLL";
    const struct {
        const char* label;
        // A plain a.b entry is compared directly. A leading P or p is also weighed against
        // [CheckVersion] Version=0.15: installed 0.10 is below it and answers 0, while 0.20 is not
        // and answers 2.
        const char* entry;      // the driver set's entry, nullptr none
        const char* installed;  // the installed version (library and version file), nullptr none readable
        // Mode 2 turns the older verdict 2 into 1, and a P entry's 0 into -2.
        INT mode;
        INT expected;
    } cases[] = {
        {"no entry", nullptr, "3.30", 0, 0},
        {"no entry, nothing readable", nullptr, nullptr, 2, 0},
        {"plain entry, newer", "3.20", "3.30", 0, -1},
        {"plain entry, equal", "3.20", "3.20", 0, 0},
        {"plain entry, older", "3.20", "3.10", 0, 2},
        {"plain entry, older, mode 2", "3.20", "3.10", 2, 1},
        {"plain entry, nothing readable", "3.20", nullptr, 0, 2},
        {"P entry, older than the check version", "P0.50", "0.10", 0, 0},
        {"P entry, older than the check version, mode 2", "P0.50", "0.10", 2, -2},
        {"P entry, not older than the check version", "p0.50", "0.20", 0, 2},
        {"P entry, not older than the check version, mode 2", "P0.50", "0.20", 2, 1},
        {"P entry, newer", "P3.20", "3.30", 2, -1},
    };
    // The driver and its version file are added once. Each row then changes only the registered
    // version and the contents of the files.
    ASSERT_EQ(MachineTool({"driver", "add", kModel8, "--env", "Windows x64", "--file", "ORDP6DRV.DLL", "--file",
                           "OrdalPCL6V3x64.ini"})
                  .exitCode,
              0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Registered at the installed version (none: at no version); no INF
        // of the set gives the driver a version here, so the version file
        // beside it decides the product's verdict, its version resource the
        // generic body's.
        ASSERT_EQ(MachineVerb({"reg", "set", DriverKey("Windows x64"), "DriverVersion", "REG_BINARY",
                               c.installed ? PackedVersion(c.installed) : "0000000000000000"})
                      .exitCode,
                  0);
        // Rewritten for each row: [CheckVersion] gives the threshold for P entries, and [Driver]
        // holds the row's entry, if it has one.
        std::string insDrv = "[CheckVersion]\r\nVersion=0.15\r\n[Driver]\r\n";
        if (c.entry) insDrv += std::string(kModel8) + "=" + c.entry + "\r\n";
        WriteFile(w.Linux(kInsDrv), insDrv);
        const fs::path versionFile = w.Linux(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalPCL6V3x64.ini");
        // Both files are removed before each row, so a row with nothing readable does not see the
        // previous row's files.
        fs::remove(versionFile);
        fs::remove(w.Linux(driver));
        if (c.installed) {
            pegen::VersionInfo info;
            // The resource is built at a.b.0.0, with the same text in FileVersion and
            // ProductVersion.
            ASSERT_TRUE(pegen::ParseVersion(std::string(c.installed) + ".0.0", info.fileVersion));
            info.strings = {{"FileVersion", std::string(c.installed) + ".0.0"},
                            {"ProductVersion", std::string(c.installed) + ".0.0"}};
            ASSERT_TRUE(pegen::WriteBytes(w.Linux(driver), pegen::MakePe(info)));
            WriteFile(versionFile, std::string("[Module]\r\nVersion=") + c.installed + "\r\n");
        }
        // The file-version check and the product's install state must both give the row's verdict;
        // only the latter is given the environment.
        EXPECT_EQ(w.proxy.CheckDriverFileVersion(kModel, driver.c_str(), c.mode), c.expected) << "file version";
        EXPECT_EQ(w.proxy.GetDriverInstallState(kModel, driver.c_str(), static_cast<DWORD>(c.mode), u"Windows x64"),
                  c.expected)
            << "the product's verdict";
    }
}

// DriverVersion a.b.c.d as the registry keeps it: eight bytes, least first.
std::string PackedFull(const std::string& version) {
    // Four parts are read from a.b.c.d; any part not read stays 0.
    unsigned parts[4] = {};
    sscanf(version.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    std::string packed;
    // The parts are written from last to first, each as a 16-bit value with its low byte first,
    // and each is kept to its low 16 bits. 6.1.7600.16386 gives 0240 B01D 0100 0600, the bytes of
    // 0x000600011DB04002.
    for (int i = 3; i >= 0; --i) {
        char part[5];
        snprintf(part, sizeof part, "%02X%02X", parts[i] & 0xFF, (parts[i] >> 8) & 0xFF);
        packed += part;
    }
    return packed;
}

// Newer than the set: the registration against what the set's INF registers;
// where they are equal, or either has none, the version file beside the
// driver against InsDrv.ini, unless another party lists that file.
TEST(NewerThanSet, TwoComparisonsOfLikeWithLike) {
    const struct {
        const char* label;
        const char* registered;   // nullptr: registered at no version
        const char* inf;          // the set's INF's DriverVer; nullptr: its INF does not give the model
        const char* versionFile;  // the version file's Version=, nullptr none
        const char* lister;       // another driver that lists the version file, nullptr none
        INT answer;
        // A fragment expected somewhere inside the verdict's compared text.
        const char* compared;     // in what the verdict says was compared
    } cases[] = {
        {"registered above the INF, whatever the version file", "6.1.7600.16386", "6.1.7600.16385", "4.00", nullptr, 1,
         "registered at version 6.1.7600.16386, above the version 6.1.7600.16385 that this driver set's INF"},
        {"registered below the INF, whatever the version file", "1.0.4.0", "1.0.5.0", "9.99", nullptr, -1,
         "below the version 1.0.5.0"},
        {"parts compared as numbers", "1.0.10.0", "1.0.9.0", "4.10", nullptr, 1, "above"},
        {"registered at the INF's, version file at InsDrv.ini's", "6.1.7600.16385", "6.1.7600.16385", "4.10", nullptr, 0,
         "states version 4.10, the same as the version 4.10 that InsDrv.ini gives the model; it is registered at "
         "version 6.1.7600.16385, the version this driver set's INF"},
        {"registered at the INF's, version file newer", "4.10.0.0", "4.10.0.0", "4.20", nullptr, 1,
         "states version 4.20, above the version 4.10"},
        {"registered at the INF's, version file older", "4.10.0.0", "4.10.0.0", "4.00", nullptr, -1, "below"},
        {"another party's version file tells nothing", "4.10.0.0", "4.10.0.0", "4.20", "Acme Office", 0,
         "which the driver \"Acme Office\" of another party lists too, tells nothing of it"},
        {"another model of the set lists it", "4.10.0.0", "4.10.0.0", "4.20", "Ordal LP 1600 PCL6", 1, "above"},
        {"registered at no version, version file newer", nullptr, "4.10.0.0", "4.20", nullptr, 1,
         "it is registered at no version"},
        {"registered at no version, another party's version file", nullptr, "4.10.0.0", "9.99", "Acme Office", -1,
         "it is registered at no version"},
        {"registered at no version, no version file", nullptr, "4.10.0.0", nullptr, nullptr, -1, "no version"},
        {"no INF of the set gives it, version file at InsDrv.ini's", "6.1.7600.16385", nullptr, "4.10", nullptr, 0,
         "no INF of this driver set gives it a version"},
    };
    const std::u16string driver = u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDP6DRV.DLL";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World w("win7-x64");
        // InsDrv.ini gives both this model and another model of the set 4.10. So when a driver of
        // that other model lists the version file, the file still counts as the set's own.
        WriteFile(w.Linux(kInsDrv), std::string("[Driver]\r\n") + kModel8 + "=4.10\r\nOrdal LP 1600 PCL6=4.10\r\n");
        // A row with no INF version gets an INF written for a different model, so kModel8 finds no
        // INF of the set.
        w.SetInf(c.inf ? c.inf : "4.10.0.0", c.inf ? kModel8 : "Ordal LP 1100 PCL6");
        const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
        // The version file is written before the add, so the driver lists it.
        if (c.versionFile)
            WriteFile(w.Linux(host::Utf8ToUtf16(folder + "OrdalPCL6V3x64.ini")),
                      std::string("[Module]\r\nVersion=") + c.versionFile + "\r\n");
        // The driver lists ORDP6DRV.DLL and the version file, whether or not the row wrote that
        // file.
        ASSERT_EQ(MachineTool({"driver", "add", kModel8, "--env", "x64", "--file", "ORDP6DRV.DLL", "--file",
                               "OrdalPCL6V3x64.ini"})
                      .exitCode,
                  0);
        // Only rows with a registered version overwrite DriverVersion with its packed form. The
        // other rows keep the add's registration, which their expectations treat as no version.
        if (c.registered) {
            ASSERT_EQ(MachineVerb({"reg", "set", DriverKey("Windows x64"), "DriverVersion", "REG_BINARY",
                                   PackedFull(c.registered)})
                          .exitCode,
                      0);
        }
        if (c.lister) {
            // A second driver with its own driver file lists the same version file, which makes
            // the file shared.
            ASSERT_EQ(MachineTool({"driver", "add", c.lister, "--env", "x64", "--file", "OTHERDRV.DLL", "--file",
                                   "OrdalPCL6V3x64.ini"})
                          .exitCode,
                      0);
        }
        // Both error records are cleared, so the checks below show that Judge sets neither.
        g_LastInstallError = 0;
        SetLastError(0);
        // The last argument is 4.10, the same version InsDrv.ini gives the model.
        const newerthanset::Verdict verdict = newerthanset::Judge(kModel, u"Windows x64", driver.c_str(), u"4.10");
        EXPECT_EQ(g_LastInstallError, 0u) << "a question sets no error number";
        EXPECT_EQ(GetLastError(), 0u);
        EXPECT_EQ(verdict.answer, c.answer) << host::Utf16ToUtf8(verdict.compared);
        // The compared text is matched as a substring, so each row checks only a fragment of the
        // sentence.
        EXPECT_NE(host::Utf16ToUtf8(verdict.compared).find(c.compared), std::string::npos)
            << host::Utf16ToUtf8(verdict.compared);
        // The version file is what a record keeps, where it speaks for the driver.
        const bool speaks = c.versionFile && !(c.lister && std::string(c.lister) == "Acme Office") &&
                            (c.registered == nullptr || c.inf == nullptr || std::string(c.registered) == c.inf);
        EXPECT_EQ(host::Utf16ToUtf8(verdict.moduleVersion), speaks ? c.versionFile : "");
    }
}

// ---- the volatile marker ----------------------------------------------------------------------------

TEST(DriverEnvironments, TheVolatileMarkerLastsUntilTheRestart) {
    World w("win7-x64");
    // The first call, through the proxy, creates the key and answers 0.
    EXPECT_EQ(w.proxy.CreateVolatileMachineKey(u"SOFTWARE\\Ordal\\OrdalPCL6\\Session"), 0u);  // the proxy's answer
    EXPECT_EQ(MachineTool({"reg", "query", "HKLM\\SOFTWARE\\Ordal\\OrdalPCL6\\Session"}).exitCode, 0);
    auto* product = dynamic_cast<CInstallerOpsEx*>(w.proxy.Impl());
    ASSERT_NE(product, nullptr);
    // Calling the product implementation directly on the existing key answers 1.
    EXPECT_EQ(product->CreateVolatileMachineKey(u"SOFTWARE\\Ordal\\OrdalPCL6\\Session"), 1u);  // opened again
    // After the machine restarts, the query below fails because the key is gone.
    ASSERT_EQ(MachineTool({"reboot"}).exitCode, 0);
    EXPECT_NE(MachineTool({"reg", "query", "HKLM\\SOFTWARE\\Ordal\\OrdalPCL6\\Session"}).exitCode, 0);
    // A null key name answers 0.
    EXPECT_EQ(product->CreateVolatileMachineKey(nullptr), 0u);
}

// ---- the 64-bit driver helper -------------------------------------------------------------------------

class DriverHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts on a machine where the library has installed the model's x64 driver,
        // helper included, from the sample medium.
        w_ = std::make_unique<World>("win7-x64");
        // The sample medium's x64 PCL6 driver, installed by the stand-in library.
        const fs::path medium = testsupport::BuildDir() / "medium" / "MISC" / "Win2003VISTA_x64" / "PCL6";
        const fs::path target = w_->Linux(u"C:\\Medium\\PCL6");
        fs::create_directories(target);
        // The medium is copied to C:\Medium\PCL6, where kInf points.
        fs::copy(medium, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        w_->machine.StageInsCmn();
        lib_ = std::make_unique<CInsCmnLibEx>();
        ASSERT_EQ(lib_->Load(), 0u);
        InsCmnDriverRecord record{};
        ASSERT_EQ(lib_->GetModelDriverInfo(kInf, kModel, &record, -1), 0u);
        // The record filled from the INF is passed straight to the install.
        ASSERT_EQ(lib_->InstallPrinterDriver(kInf, &record, 0), 0u);
        // The helper lies in the x64 version-3 folder, named after the module name followed by
        // 64.dll.
        ASSERT_TRUE(fs::exists(w_->Linux(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\OrdalPCL664.dll")));

        // Each name is copied with a limit of 520 characters; a longer name is truncated and
        // terminated.
        lstrcpynW(item_.driverName, kModel, 520);
        lstrcpynW(item_.printerName, u"Office", 520);
        lstrcpynW(item_.portName, u"LPT1:", 520);
        product_ = dynamic_cast<CInstallerOpsEx*>(w_->proxy.Impl());
        ASSERT_NE(product_, nullptr);
    }
    void TearDown() override {
        lib_.reset();
        w_.reset();
    }
    // The helper's journal lines of one call.
    std::vector<std::string> Call(DWORD operation, const char16_t* printer, DWORD expected) {
        // The call's journal lines are those after the last entry id read before it, or after 0
        // when the journal is empty, so only this call's lines are returned.
        const auto before = host::ReadJournal();
        const std::int64_t mark = before.empty() ? 0 : before.back().id;
        // When printer is null, the item's printer name is used.
        EXPECT_EQ(w_->proxy.CallX64DriverHelper(operation, &item_, const_cast<char16_t*>(printer)), expected);
        std::vector<std::string> lines;
        for (const auto& entry : host::ReadJournal(mark))
            if (entry.kind == "drvhelper") lines.push_back(entry.text);
        return lines;
    }
    static constexpr const char16_t* kInf = u"C:\\Medium\\PCL6\\OrdalP6.inf";
    std::unique_ptr<World> w_;
    std::unique_ptr<CInsCmnLibEx> lib_;
    PrinterSetupItem item_{};
    CInstallerOpsEx* product_ = nullptr;
};

// The fields that every export line carries after port.
const std::string kFields = " driver=Ordal LP 1200 PCL6 directory=C:\\Windows\\system32\\spool\\drivers\\x64\\3 one=1";

TEST_F(DriverHelperTest, EveryExportIsCalledInOrderWithTheBlocksFields) {
    // The block size is queried first, then each export runs in this order from Begin to End.
    const std::vector<std::string> printerCall = {
        "DrvHlpGetBlockSize size=4096",
        "DrvHlpBegin port=1" + kFields + " printer=Office",
        "DrvHlpReadDriver port=1" + kFields + " printer=Office",
        "DrvHlpCheckDriver port=1" + kFields + " printer=Office",
        "DrvHlpUpdateSettings port=1" + kFields + " printer=Office",
        "DrvHlpSetupDriver port=1" + kFields + " printer=Office",
        "DrvHlpSetupPrinter port=1" + kFields + " printer=Office",
        "DrvHlpRegister port=1" + kFields + " printer=Office",
        "DrvHlpEnd port=1" + kFields + " printer=Office",
    };
    // Operation 1 with no printer passed gives port=1 for LPT1: and printer=Office from the item,
    // and answers 1.
    EXPECT_EQ(Call(1, nullptr, 1), printerCall);

    // A port with a backslash; a printer name passed in.
    lstrcpynW(item_.portName, u"\\\\srv\\laser", 520);
    // A port with a backslash gives port=0, and the printer name passed in replaces the item's.
    auto lines = Call(1, u"Front desk", 1);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "DrvHlpBegin port=0" + kFields + " printer=Front desk");

    // After a driver-only installation: no port text, no printer.
    lines = Call(0, u"Front desk", 1);
    // Operation 0 still calls all nine exports; the last line shows the empty printer.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], "DrvHlpEnd port=1" + kFields + " printer=");
}

TEST_F(DriverHelperTest, ANonZeroAnswerAMissingExportOrASmallBlockGivesFalse) {
    // The machine's ini makes the named export answer the given value.
    w_->machine.SetIni("DriverHelper", "Export", "DrvHlpCheckDriver");
    w_->machine.SetIni("DriverHelper", "Answer", "5");
    // Once CheckDriver answers 5, the call answers 0, and neither the remaining exports nor
    // DrvHlpEnd run.
    auto lines = Call(1, nullptr, 0);
    ASSERT_EQ(lines.size(), 4u);  // the size, E1, E2, E3: nothing after the failure
    EXPECT_EQ(lines.back().rfind("DrvHlpCheckDriver ", 0), 0u);

    // Block sizes 0, 100 and 3175 stop the call right after the size query.
    for (const char* size : {"0", "100", "3175"}) {
        SCOPED_TRACE(size);
        w_->machine.SetIni("DriverHelper", "Export", "DrvHlpGetBlockSize");
        w_->machine.SetIni("DriverHelper", "Answer", size);
        EXPECT_EQ(Call(1, nullptr, 0), std::vector<std::string>{std::string("DrvHlpGetBlockSize size=") + size});
    }
    // 3176 is the smallest block size that is accepted.
    w_->machine.SetIni("DriverHelper", "Answer", "3176");
    EXPECT_EQ(Call(1, nullptr, 1).size(), 9u);  // exactly the fixed fields
    // Clearing the export name restores the helper's normal answers.
    w_->machine.SetIni("DriverHelper", "Export", "");

    // A required export missing: nothing is called.
    w_->machine.SetIni("Modules", "MissingExports", "OrdalPCL664.dll!DrvHlpRegister");
    // Exports are resolved before any of them is called, so a missing required export leaves even
    // the size query uncalled.
    EXPECT_TRUE(Call(1, nullptr, 0).empty());
    // The optional one missing: the others still run.
    w_->machine.SetIni("Modules", "MissingExports", "OrdalPCL664.dll!DrvHlpUpdateSettings");
    // Without UpdateSettings the other eight exports run, and SetupDriver moves up to index 4.
    lines = Call(1, nullptr, 1);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4].rfind("DrvHlpSetupDriver ", 0), 0u);
    // The library missing.
    w_->machine.SetIni("Modules", "MissingExports", "");
    w_->machine.SetIni("Modules", "Missing", "OrdalPCL664.dll");
    // When the library is missing, nothing is called and the answer is 0.
    EXPECT_TRUE(Call(1, nullptr, 0).empty());
}

TEST_F(DriverHelperTest, AModuleNameThatIsNoBareNameLoadsNothing) {
    // The helper's name would leave the driver folder.
    WriteFile(w_->Linux(u"C:\\Windows\\system32\\spool\\drivers\\x64\\x64.dll"), "not loaded");
    // Each name is refused before anything loads: a parent step, an empty name, a slash and a
    // drive prefix. Since the helper's name adds 64.dll to the module name, "..\\x" would give
    // ..\x64.dll, which from the x64\3 folder names the file written just above.
    for (const char16_t* module : {u"..\\x", u"", u"a/b", u"C:x"}) {
        SCOPED_TRACE(host::Utf16ToUtf8(module));
        w_->context.Set(u"MODULENAME", module);
        EXPECT_TRUE(Call(1, nullptr, 0).empty());
    }
    w_->context.Set(u"MODULENAME", u"OrdalPCL6");
    // Restoring the module name brings back all nine lines.
    EXPECT_EQ(Call(1, nullptr, 1).size(), 9u);
    // A null item answers 0.
    EXPECT_EQ(w_->proxy.CallX64DriverHelper(1, nullptr, nullptr), 0u);
}

TEST_F(DriverHelperTest, TheInstalledDriversFilesAndHardwareIds) {
    CStringArray drivers, files, ids;
    drivers.Add(CString(u"ORDAL LP 1200 PCL6"));
    drivers.Add(CString(u"Another driver"));
    files.Add(CString(u"stale"));
    // Driver names match regardless of case. The second call below leaves both arrays at size 0,
    // so they are emptied on each call before being filled.
    ASSERT_EQ(w_->proxy.CollectInstalledDriverFiles(&drivers, &files, &ids), 1);
    std::vector<std::u16string> names;
    for (INT_PTR i = 0; i < files.GetSize(); ++i) names.push_back(files[i].Str());
    // Order is not checked; each expected file, helper included, is looked up case-insensitively.
    for (const char16_t* expected : {u"ORDP6DRV.DLL", u"ORDP6UI.DLL", u"ORDP6RES.DLL", u"ORDP6.GPD", u"OrdalPCL664.dll"}) {
        bool found = false;
        for (const auto& name : names) found = found || _wcsicmp(name.c_str(), expected) == 0;
        EXPECT_TRUE(found) << host::Utf16ToUtf8(expected);
    }
    for (const auto& name : names) EXPECT_EQ(name.find(u'\\'), std::u16string::npos);  // names, no folders
    // Only the installed driver contributes a hardware ID; "Another driver" adds none.
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids[0].Str(), u"USBPRINT\\ORDALLP_1200P6");

    drivers.RemoveAll();
    drivers.Add(CString(u"Not installed"));
    // A driver that is not installed still answers 1, with both arrays left empty.
    ASSERT_EQ(w_->proxy.CollectInstalledDriverFiles(&drivers, &files, &ids), 1);
    EXPECT_EQ(files.GetSize(), 0);
    EXPECT_EQ(ids.GetSize(), 0);
}

// ---- the driver copy of XP and Server 2003 ------------------------------------------------------------

class DriverCopyTest : public ::testing::Test {
protected:
    void Start(const char* preset) {
        w_ = std::make_unique<World>(preset);
        // The XP preset keeps drivers in the x86 folder, spelt with an upper-case WINDOWS; the
        // other presets use the x64 folder.
        directory_ = std::string(preset) == "xp-x86" ? u"C:\\WINDOWS\\system32\\spool\\drivers\\W32X86"
                                                     : u"C:\\Windows\\system32\\spool\\drivers\\x64";
        // Five files of 100 bytes each, 500 bytes in all.
        for (const char* file : {"ORDDRV.DLL", "ORDUI.DLL", "ORDRES.DLL", "ORD.GPD", "ORD.HLP"})
            WriteFile(w_->Linux(directory_ + u"\\3\\" + host::Utf8ToUtf16(file)), std::string(100, 'x'));
    }
    void TearDown() override { w_.reset(); }
    // A version-3 driver record naming the five files. Its driver path is absolute, while the
    // config, data and help files are bare names.
    DRIVER_INFO_6W Driver(const char16_t* hardwareId) {
        DRIVER_INFO_6W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(u"Ordal LP 1200");
        d.pDriverPath = const_cast<LPWSTR>(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\ORDDRV.DLL");
        d.pConfigFile = const_cast<LPWSTR>(u"ORDUI.DLL");
        d.pDataFile = const_cast<LPWSTR>(u"ORD.GPD");
        d.pHelpFile = const_cast<LPWSTR>(u"ORD.HLP");
        // Each dependent file name ends in a NUL, and the list ends with one more.
        d.pDependentFiles = const_cast<LPWSTR>(u"ORDRES.DLL\0ORD.GPD\0");
        d.pszHardwareID = const_cast<LPWSTR>(hardwareId);
        return d;
    }
    // Subfolder names are sorted, so two listings compare equal whatever order the directory
    // gives.
    std::vector<std::string> Folders() {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(w_->Linux(directory_)))
            if (entry.is_directory()) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::unique_ptr<World> w_;
    std::u16string directory_;
};

TEST_F(DriverCopyTest, XpKeepsTheDriverFilesInAFolderNamedAfterTheHardwareId) {
    Start("xp-x86");
    // In the first row, the folder is the text after the backslash with each space, hyphen and
    // bracket turned into '_'; a slash becomes '_' too, and an ID with no backslash is used whole.
    // ".", "..", an empty tail and "C:.." produce no copy.
    const struct {
        const char16_t* hardwareId;
        const char* folder;  // nullptr: no copy
    } cases[] = {
        {u"USBPRINT\\Ordal LP-1200 (PCL6)", "Ordal_LP_1200__PCL6_"},
        {u"ordal_lx-100", "ordal_lx_100"},
        {u"LPTENUM\\a/b", "a_b"},
        {u"USBPRINT\\..", nullptr},
        {u"USBPRINT\\.", nullptr},
        {u"USBPRINT\\", nullptr},
        {u"C:..", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::Utf16ToUtf8(c.hardwareId));
        const auto before = Folders();
        DRIVER_INFO_6W driver = Driver(c.hardwareId);
        // The call answers 1 whether or not a copy is made.
        EXPECT_EQ(w_->proxy.CopyDriverFilesToSpooler(&driver), 1);
        CStringArray ids;
        ids.Add(CString(c.hardwareId));
        // The size counts the kept copy's files for the given hardware IDs.
        const ULONGLONG size = w_->proxy.GetDriverFilesSize(nullptr, &ids);
        if (c.folder == nullptr) {
            // No folder appears and the size is 0.
            EXPECT_EQ(Folders(), before);
            EXPECT_EQ(size, 0u);
            continue;
        }
        const fs::path copy = w_->Linux(directory_) / c.folder;
        for (const char* file : {"ORDDRV.DLL", "ORDUI.DLL", "ORDRES.DLL", "ORD.GPD", "ORD.HLP"})
            EXPECT_TRUE(fs::exists(copy / file)) << file;
        EXPECT_EQ(size, 500u);  // the kept copy's five files
    }
    // No row shows any message.
    EXPECT_TRUE(w_->messages.shown.empty());
}

TEST_F(DriverCopyTest, AFullDiskShowsTheMessageAndUndoesTheCopy) {
    Start("xp-x86");
    // 50 free bytes are fewer than the 500 bytes the copy needs.
    w_->machine.SetIni("Disk", "FreeBytes", "50");
    DRIVER_INFO_6W driver = Driver(u"USBPRINT\\Ordal LP-1200");
    // The call answers 0 and shows message 164 once.
    EXPECT_EQ(w_->proxy.CopyDriverFilesToSpooler(&driver), 0);
    EXPECT_EQ(w_->messages.shown, std::vector<DWORD>{164});
    // The folder of the partial copy is removed.
    EXPECT_FALSE(fs::exists(w_->Linux(directory_ + u"\\Ordal_LP_1200")));
    EXPECT_TRUE(fs::exists(w_->Linux(directory_ + u"\\3\\ORDDRV.DLL")));  // the driver itself stays
}

TEST_F(DriverCopyTest, OtherSystemsKeepNoCopy) {
    Start("win7-x64");
    const auto before = Folders();
    DRIVER_INFO_6W driver = Driver(u"USBPRINT\\Ordal LP-1200");
    // It answers 1, and no folder is added.
    EXPECT_EQ(w_->proxy.CopyDriverFilesToSpooler(&driver), 1);
    EXPECT_EQ(Folders(), before);
}

// ---- colour files, environments, names ---------------------------------------------------------------

TEST(DriverEnvironments, TheDriverSetsColourProfilesGoToTheColourFolder) {
    World w("win7-x64");
    WriteFile(w.Linux(u"C:\\Windows\\system32\\spool\\drivers\\x64\\Ordal.icc"), "profile");
    WriteFile(w.Linux(u"C:\\Windows\\system32\\spool\\drivers\\x64\\Ordal.txt"), "not a profile");
    // Environment 5 copies the .icc file from the x64 driver folder to the colour folder; the .txt
    // file stays behind.
    EXPECT_EQ(w.proxy.CopyDriverFilesForEnvironment(5), 1);
    EXPECT_TRUE(fs::exists(w.Linux(u"C:\\Windows\\system32\\spool\\drivers\\color\\Ordal.icc")));
    EXPECT_FALSE(fs::exists(w.Linux(u"C:\\Windows\\system32\\spool\\drivers\\color\\Ordal.txt")));
    // Environment 7 answers 0, as does the x86 call with 2 below.
    EXPECT_EQ(w.proxy.CopyDriverFilesForEnvironment(7), 0);
    EXPECT_EQ(w.proxy.InstallSpoolerColorFiles(2, u"Windows NT x86"), 0u);

    // Both answer 1 on the win7-x64 preset.
    EXPECT_EQ(w.proxy.SupportsX64Environment(), 1);
    EXPECT_EQ(w.proxy.SupportsIA64Environment(), 1);
    WCHAR path[MAX_PATH] = {};
    // The name is joined to the x64 driver folder and compared case-insensitively.
    w.proxy.BuildDriverFilePath(path, u"ORDP6DRV.DLL");
    EXPECT_EQ(_wcsicmp(path, u"C:\\Windows\\system32\\spool\\drivers\\x64\\ORDP6DRV.DLL"), 0) << host::Utf16ToUtf8(path);
}

TEST(DriverEnvironments, EnvironmentNamesFromTheResourceModule) {
    World w("win7-x64");
    // The resource module is copied onto the machine and loaded as data only.
    fs::create_directories(w.Linux(u"C:\\Stage"));
    fs::copy_file(testsupport::SetupUiModule(), w.Linux(u"C:\\Stage\\SetupUI.dll"));
    HMODULE module = LoadLibraryExW(u"C:\\Stage\\SetupUI.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The resource handle is switched so the names come from this module, and it is restored at
    // the end.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    // Bits 1, 4, 8, 16 and 32 each give one name, joined with ", " in bit order. Bit 2 gives none,
    // so mask 2, like 0, answers 0 with an empty text.
    const struct {
        DWORD mask;
        DWORD answer;
        const char16_t* text;
    } cases[] = {
        {0, 0, u""},
        {2, 0, u""},
        {32, 1, u"Windows XP and later (x64)"},
        {1 | 8, 1, u"Windows 95, 98 and Me, Windows 2000 and later (x86)"},
        {0x3F, 1,
         u"Windows 95, 98 and Me, Windows NT 4.0, Windows 2000 and later (x86), Windows XP and later (Itanium), "
         u"Windows XP and later (x64)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // The text starts as "stale", so an answer of 0 must still clear it.
        WCHAR text[520] = u"stale";
        EXPECT_EQ(w.proxy.FormatEnvironmentNames(c.mask, text), c.answer);
        EXPECT_EQ(std::u16string(text), c.text);
    }
    AfxSetResourceHandle(previous);
    FreeLibrary(module);
}

}  // namespace driver_environments_test
