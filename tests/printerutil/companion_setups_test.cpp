// The companion components' version checks and setups: the properties the
// installed versions give, the virtual-device setup with its result file, the
// driver-information setup with its keys, the network suite's start-up
// entries parked and put back, and the port-setting tool.
#include <gtest/gtest.h>

#include "host/fs/files.h"
#include "host/machine/machine.h"
#include "tests/printerutil/companion_test_support.h"

namespace companion_setups_test {

using namespace putest;
using testsupport::MachineTool;

// Both keys are rewritten through the machine tool at the start of each case, so no case reads
// values left by the one before it.
constexpr const char* kJnqKey = "HKLM\\SOFTWARE\\Ordal\\JNQ\\SETUP";
constexpr const char* kKeloKey = "HKLM\\SOFTWARE\\Ordal\\KELO\\SETUP";

class CompanionSetupsTest : public CompanionTest {
protected:
    // Sets the key's values; a null value leaves it out, no values remove the key.
    void Key(const char* key, std::initializer_list<std::pair<const char*, const char*>> values) {
        // The key is removed first so that a value from an earlier case cannot survive. For
        // example, BuildNumber "9999" from the "older" case would otherwise still be there in the
        // "newer" case, which has no build.
        Unreg(key);
        for (const auto& [name, data] : values) {
            // A null data pointer skips that name, so {"BuildNumber", nullptr} writes only
            // Version.
            if (data != nullptr) Reg(key, name, data);
        }
    }
    // Values come back in the order of the names, so each expected vector must list the properties
    // in that same order.
    std::vector<std::u16string> Props(std::initializer_list<const char16_t*> names) {
        std::vector<std::u16string> values;
        for (const char16_t* name : names) values.push_back(Get(name));
        return values;
    }
};

TEST_F(CompanionSetupsTest, VirtualDeviceVersionsGiveTheWizardsChoices) {
    // The package states 2.10 with build 1200, and every case compares the installed key against
    // these, as the literals given to CheckJnqRegistered also do.
    InsDrv("[JNQ]\r\nMajorVersion=2.10\r\nMinorVersion=1200\r\n");
    Set(u"JNQ_USE", u"1");
    struct Case {
        const char* label;
        const char* version;  // null: no key
        const char* build;
        INT registered;
        std::vector<std::u16string> props;  // JNQDRIVERVERSION, JNQINSTALLFLAG, JNQCHECKBOX, JNQ_USEMENU, JNQREGISTERED
    };
    // Reading the table: 2.09 is below 2.10, giving 0 and "Old". 2.11 is above it, giving 1 and
    // "New". With an equal 2.10, build 1100 is below 1200 and gives 0, build 1200 gives 1, and a
    // missing build gives 2 with "None", just like an absent key. JNQREGISTERED is "No" only when
    // the key is absent.
    const Case cases[] = {
        {"not installed", nullptr, nullptr, 2, {u"None", u"No", u"0", u"1", u"No"}},
        {"older", "2.09", "9999", 0, {u"Old", u"Yes", u"1", u"0", u"Yes"}},
        {"newer", "2.11", nullptr, 1, {u"New", u"No", u"0", u"0", u"Yes"}},
        {"equal without a build", "2.10", nullptr, 2, {u"None", u"No", u"0", u"1", u"Yes"}},
        {"equal, older build", "2.10", "1100", 0, {u"Old", u"Yes", u"1", u"0", u"Yes"}},
        {"equal, same build", "2.10", "1200", 1, {u"New", u"No", u"0", u"0", u"Yes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.version == nullptr) Unreg(kJnqKey);
        else Key(kJnqKey, {{"Version", c.version}, {"BuildNumber", c.build}});
        // The out-parameter starts as "stale" to show that the check always overwrites it: with
        // the installed build, or with an empty string when there is no BuildNumber.
        CString build(u"stale");
        EXPECT_EQ(util_.CheckJnqRegistered(u"2.10", u"1200", &build), c.registered);
        EXPECT_EQ(std::u16string(build.GetString()), host::U16(c.build ? c.build : ""));
        // CheckJnqVersion returns 0 in every case. Its outcome shows only in the properties, and
        // RETCODE stays "1".
        EXPECT_EQ(util_.CheckJnqVersion(), 0u);
        EXPECT_EQ(Props({u"JNQDRIVERVERSION", u"JNQINSTALLFLAG", u"JNQCHECKBOX", u"JNQ_USEMENU", u"JNQREGISTERED"}),
                  c.props);
        EXPECT_EQ(Get(u"RETCODE"), u"1");
    }
    // The key from the last case (2.10 with build 1200, which gave "New") is still present. Yet
    // with JNQ_USE at "0" the result is "None" and "No", and PRINTERCHECKBOX is set to "1".
    Set(u"JNQ_USE", u"0");
    EXPECT_EQ(util_.CheckJnqVersion(), 0u);
    EXPECT_EQ(Props({u"JNQDRIVERVERSION", u"JNQINSTALLFLAG", u"PRINTERCHECKBOX"}),
              (std::vector<std::u16string>{u"None", u"No", u"1"}));
}

TEST_F(CompanionSetupsTest, DriverInformationVersionsAndTheProductsRegistration) {
    // The package's build carries a suffix, "1200-b", and the product name is what the
    // registration subkey is checked under.
    InsDrv("[KELO]\r\nMajorVersion=3.00\r\nMinorVersion=1200-b\r\n[Installer Info]\r\nProduct=Ordal PCL\r\n");
    Set(u"KELO_USE", u"1");
    struct Case {
        const char* label;
        const char* version;
        const char* build;
        bool registered;
        INT answer;
        std::vector<std::u16string> props;  // KELOREGISTVERSION, KELOINSTALLFLAG, JNQCHECKBOX, JNQ_USEMENU
    };
    // Answers: 0 for no key, no Version value, or an equal version without a build. 1 for an older
    // version or build ("1100-a"). 2 for a newer version, or for build "1200" against "1200-b".
    // Only 3, with build 1200 and the product registered, clears the install flag.
    const Case cases[] = {
        {"not installed", nullptr, nullptr, false, 0, {u"None", u"No", u"0", u"1"}},
        {"no version", "", nullptr, false, 0, {u"None", u"No", u"0", u"1"}},
        {"older", "2.50", "1300", false, 1, {u"Old", u"Yes", u"1", u"0"}},
        {"newer", "3.10", nullptr, false, 2, {u"New", u"Yes", u"1", u"0"}},
        {"equal, no build", "3.00", nullptr, false, 0, {u"None", u"No", u"0", u"1"}},
        {"equal, 1200-b against 1200", "3.00", "1200", false, 2, {u"New", u"Yes", u"1", u"0"}},
        {"equal, older build", "3.00", "1100-a", false, 1, {u"Old", u"Yes", u"1", u"0"}},
        {"up to date and registered", "3.00", "1200", true, 3, {u"New", u"No", u"0", u"0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Unreg(kKeloKey);
        if (c.version != nullptr) {
            // An empty version string keeps the key present but without a Version value; the
            // unrelated "Other" value is what creates the key.
            if (c.version[0] != 0) Reg(kKeloKey, "Version", c.version);
            else Reg(kKeloKey, "Other", "x");
            if (c.build != nullptr) Reg(kKeloKey, "BuildNumber", c.build);
            // Registration is a value named after the product under the KELOUser subkey. Its data,
            // "1.0", differs from the package version, yet it still gives answer 3.
            if (c.registered) Reg(std::string(kKeloKey) + "\\KELOUser", "Ordal PCL", "1.0");
        }
        EXPECT_EQ(util_.CheckKeloServiceVersion(u"3.00", u"1200-b", u"Ordal PCL"), c.answer);
        EXPECT_EQ(util_.CheckKeloVersion(), 0u);
        EXPECT_EQ(Props({u"KELOREGISTVERSION", u"KELOINSTALLFLAG", u"JNQCHECKBOX", u"JNQ_USEMENU"}), c.props);
    }
}

class JnqSetupTest : public CompanionSetupsTest {
protected:
    void SetUp() override {
        CompanionSetupsTest::SetUp();
        // The setup (a shell script that starts the machine tool) takes no
        // virtual time: the polls for its result begin once it has ended,
        // however long it takes on a loaded machine.
        M().SetIni("Clock", "ProgramsTakeNoTime", "1");
        InsDrv("[Installer Info]\r\nProduct=Ordal PCL\r\nVersion=4.10\r\n");
        Set(u"JNQINSTALLFLAG", u"Yes");
        // Version 2.10 is what a failed setup later overwrites with "0.00".
        Reg(kJnqKey, "Version", "2.10");
    }
    // The setup: writes its command line, sets JNQDone, then its result file.
    void MakeSetup(const char* done, const char* result) {
        // The setup records the command line it was started with, so the arguments built from
        // InsDrv.ini and the folders can be compared after the run.
        std::string body = "printf '%s' \"$HOST_COMMAND_LINE\" > \"$C/cmdline.txt\"\n";
        if (done != nullptr) body += SetValue(kJnqKey, "JNQDone", done);
        if (result != nullptr) {
            // The result is written to the same path that is passed to the setup as -f2.
            body += std::string("printf '[ResponseResult]\\r\\nResultCode=") + result +
                    "\\r\\n' > \"$C/Program Files/Ordal/InstTemp/JNQWait.log\"\n";
        }
        Program(std::u16string(kSource) + u"JNQ\\Setup.EXE", body + "exit 0\n");
    }
};

TEST_F(JnqSetupTest, TheSetupsResultDecides) {
    struct Case {
        const char* label;
        const char* done;
        const char* result;  // null: the setup writes no result file
        DWORD status;
        const char16_t* jnqResult;
        const char16_t* lindqoHeader;
        std::vector<UINT> messages;
        const char* version;  // the key's Version afterwards
    };
    // The header is set to 9 before each run, so an expected "9" means the run left it untouched.
    // Only "noboot" together with result "0" writes "1". A missing JNQDone leaves "9". "Reboot"
    // gives status 0x80010028 and message 127. A result of "5", or no result file, gives message
    // 42, header "0", JNQRESULT "0" and Version "0.00".
    const Case cases[] = {
        {"success without a restart", "noboot", "0", 0, u"1", u"1", {}, "2.10"},
        {"success without JNQDone", nullptr, "01", 0, u"1", u"9", {}, "2.10"},
        {"success that needs a restart", "Reboot", "0", 0x80010028u, u"1", u"9", {127}, "2.10"},
        {"failure", "Noboot", "5", 0, u"0", u"0", {42}, "0.00"},
        {"no result file", "Noboot", nullptr, 0, u"0", u"0", {42}, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A setup that writes no result has its 100 polls of 3 seconds.
        M().SetIni("Clock", "Scale", "0.001");
        // The failure cases overwrite Version with "0.00", so each case starts again from 2.10.
        Reg(kJnqKey, "Version", "2.10");
        // JNQDone is deleted so the case without it is not confirmed by the previous case's value.
        MachineTool({"reg", "delete", kJnqKey, "JNQDone"});
        // The "no result file" case follows a failure that wrote "5"; removing the log is what
        // leaves it without one.
        std::filesystem::remove(Linux(std::u16string(kTemp) + u"JNQWait.log"));
        MakeSetup(c.done, c.result);
        Site().messages.clear();
        WriteListHeaderNumber(Site(), listheader::kLindqoService, 9);
        EXPECT_EQ(util_.RunJnqSetup(), c.status);
        EXPECT_EQ(Get(u"JNQRESULT"), c.jnqResult);
        EXPECT_EQ(Header(listheader::kLindqoService), c.lindqoHeader);
        EXPECT_EQ(MessageIds(), c.messages);
        // The output of `machine reg query` puts REG_SZ and four spaces before the data, so
        // matching both pins the start of the value rather than any substring.
        EXPECT_NE(Query(kJnqKey, "Version").find(std::string("REG_SZ    ") + c.version), std::string::npos);
    }
    // This is the command line of the last run. The product name and version follow -v1 and -v2
    // without spaces, and the response file and the result log are quoted after -f1 and -f2.
    EXPECT_EQ(Read(u"C:\\cmdline.txt"),
              " -v1Ordal PCL -v24.10 -v3 -s -f1\"C:\\Medium\\JNQ\\Setup.ISS\" "
              "-f2\"C:\\Program Files\\Ordal\\InstTemp\\JNQWait.log\"");
    // There is one process entry per case, five in all, each started in the setup's own folder on
    // the medium.
    EXPECT_EQ(Journalled("process", "directory=\"C:\\Medium\\JNQ\" flags=0x04000020 show=5"), 5);
}

TEST_F(JnqSetupTest, TextsThatWouldEndTheirArgumentAndAMissingSetupStartNothing) {
    MakeSetup("Noboot", "0");
    // A double quote in the product or version would end its quoted argument. Either case returns
    // 0x80010029, shows message 42 and sets the header to "0" without starting any process.
    for (const char* insDrv : {"[Installer Info]\r\nProduct=Ordal\" -x \"\r\nVersion=4.10\r\n",
                               "[Installer Info]\r\nProduct=Ordal\r\nVersion=4.10\"\r\n"}) {
        InsDrv(insDrv);
        Site().messages.clear();
        WriteListHeaderNumber(Site(), listheader::kLindqoService, 9);
        EXPECT_EQ(util_.RunJnqSetup(), 0x80010029u);
        EXPECT_EQ(MessageIds(), std::vector<UINT>{42});
        EXPECT_EQ(Header(listheader::kLindqoService), u"0");
    }
    EXPECT_EQ(Journalled("process", "Setup.EXE"), 0);
    InsDrv("[Installer Info]\r\nProduct=Ordal\r\nVersion=4.10\r\n");
    // With a valid InsDrv.ini but no Setup.EXE on the medium, the result is the same 0x80010029.
    std::filesystem::remove(Linux(std::u16string(kSource) + u"JNQ\\Setup.EXE"));
    EXPECT_EQ(util_.RunJnqSetup(), 0x80010029u);
}

TEST_F(JnqSetupTest, TheStepRunsTheSetupOrRegistersTheProduct) {
    M().SetIni("Clock", "Scale", "0.02");
    MakeSetup("Noboot", "0");
    // String 121 is the text shown on progress control 1010, whose range is set to 0 before the
    // run.
    Site().strings = {{121, u"Installing JNQ"}};
    EXPECT_EQ(util_.RunJnqStep(), 0u);
    EXPECT_EQ(Site().progress, (std::vector<std::u16string>{u"range 1010 0", u"text 1010 Installing JNQ"}));
    EXPECT_EQ(Get(u"JNQRESULT"), u"1");

    // Not installed here: an installed component learns of this product.
    Set(u"JNQINSTALLFLAG", u"No");
    // With the flag "No" and the installed version "New", the step registers the product instead
    // of running the setup. It adds "Ordal PCL" = "4.10" next to the existing "Other" value.
    Set(u"JNQDRIVERVERSION", u"New");
    Reg(std::string(kJnqKey) + "\\JNQUser", "Other", "1.0");
    EXPECT_EQ(util_.RunJnqStep(), 0u);
    EXPECT_NE(Query(std::string(kJnqKey) + "\\JNQUser", "Ordal PCL").find("4.10"), std::string::npos);

    // Only the setup's work files are deleted; any other file in the work folder, such as
    // Keep.ini, stays.
    Write(std::u16string(kTemp) + u"$DevInf1.ini", "x");
    Write(std::u16string(kTemp) + u"JNQWait.log", "x");
    Write(std::u16string(kTemp) + u"Keep.ini", "x");
    EXPECT_EQ(util_.DeleteJnqWorkFiles(), 0u);
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"$DevInf1.ini"));
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"JNQWait.log"));
    EXPECT_TRUE(Exists(std::u16string(kTemp) + u"Keep.ini"));
}

class KeloSetupTest : public CompanionSetupsTest {
protected:
    void SetUp() override {
        CompanionSetupsTest::SetUp();
        // A second of waiting is a real second: the setup ends well within the fifty it is given,
        // however slowly a loaded machine starts it.
        M().SetIni("Clock", "Scale", "1");
        // ServiceStart=no here is replaced in each case below; KELOREGISTICF becomes the V7
        // argument.
        InsDrv("[Installer Info]\r\nProduct=Ordal PCL\r\nVersion=4.10\r\n[KELO]\r\nServiceStart=no\r\n");
        Set(u"KELOREGISTICF", u"ICF1");
    }
    void MakeSetup(const char* done, bool user, int exitCode = 0) {
        std::string body = "printf '%s' \"$HOST_COMMAND_LINE\" > \"$C/kelo.txt\"\n";
        if (done != nullptr) body += SetValue(kKeloKey, "KELODone", done);
        // The setup can also register the product itself, which is what a "New" registration
        // version requires.
        if (user) body += SetValue(std::string(kKeloKey) + "\\KELOUser", "Ordal PCL", "4.10");
        Program(std::u16string(kSource) + u"KELOsetup.exe", body + "exit " + std::to_string(exitCode) + "\n");
    }
};

TEST_F(KeloSetupTest, TheSetupsKeysConfirmIt) {
    struct Case {
        const char* label;
        const char* registVersion;
        const char* serviceStart;
        const char* done;
        bool user;
        const char16_t* keloHeader;
        std::vector<UINT> messages;
        DWORD error;
    };
    // With "New", only a setup that writes KELOUser avoids message 184 and error 40. A missing
    // KELODone also gives 184. "Reboot" with ServiceStart "Yes" gives 185 and error 40, yet it
    // counts as confirmed. The header becomes "1" only in the first case.
    const Case cases[] = {
        {"done", "Old", "No", "Noboot", false, u"1", {}, 0},
        {"done, restart, no service start", "None", "No", "reboot", false, u"9", {}, 0},
        {"done, restart, service start", "Old", "Yes", "Reboot", false, u"9", {185}, 40},
        {"not confirmed", "Old", "Yes", nullptr, false, u"9", {184}, 40},
        {"registered anew", "New", "Yes", "Reboot", true, u"9", {}, 0},
        {"not registered", "New", "Yes", "Noboot", false, u"9", {184}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing the key keeps an earlier case's KELODone from confirming this one.
        Unreg(kKeloKey);
        InsDrv(std::string("[Installer Info]\r\nProduct=Ordal PCL\r\nVersion=4.10\r\n[KELO]\r\nServiceStart=") +
               c.serviceStart + "\r\n");
        Set(u"KELOREGISTVERSION", host::U16(c.registVersion));
        MakeSetup(c.done, c.user);
        Site().messages.clear();
        Site().progress.clear();
        // The error global is cleared so that 40 can only come from this run.
        g_LastInstallError = 0;
        // The header is preset to 9, so "9" means this run did not write it.
        WriteListHeaderNumber(Site(), listheader::kKeloService, 9);
        EXPECT_EQ(util_.RunKeloSetup(), 0u);
        EXPECT_EQ(Header(listheader::kKeloService), c.keloHeader);
        EXPECT_EQ(MessageIds(), c.messages);
        EXPECT_EQ(g_LastInstallError, c.error);
        // Fifty steps in all once the setup is confirmed: one per second waited, the rest at the end.
        ASSERT_GE(Site().progress.size(), 3u);
        EXPECT_EQ(Site().progress[0], u"range 1010 50");
        int steps = 0;
        for (const auto& line : Site().progress) {
            // The text "pos 1010 " is nine characters, so substr(9) is the step count. For
            // example, "pos 1010 3" adds 3.
            if (line.rfind(u"pos 1010 ", 0) == 0) steps += std::stoi(host::U8(line.substr(9)));
        }
        // Cases with no message, or with 185, were confirmed and reach exactly 50 steps. Message
        // 184 stops the count short.
        if (c.messages.empty() || c.messages[0] == 185) {
            EXPECT_EQ(steps, 50);
        } else {
            EXPECT_LT(steps, 50);
        }
    }
    // The copied setup in the work folder with its command line.
    EXPECT_EQ(Read(u"C:\\kelo.txt"),
              "\"C:\\Program Files\\Ordal\\InstTemp\\KELOsetup.exe\" /s /v\"ALLUSERS=1 ADDLOCAL=ALL "
              "V1=\\\"Ordal PCL\\\" V2=4.10 V5=Yes REBOOT=R V7=ICF1 /qn\"");
}

TEST_F(KeloSetupTest, ASetupThatCannotRunOrTextsThatDoNotFitStartNothing) {
    MakeSetup("Noboot", false);
    // A quote or a line break in the ICF text gives message 184 and error 81 without starting the
    // setup, as the journal count of 0 shows.
    for (const char16_t* icf : {u"A\" B", u"A\nB"}) {
        Set(u"KELOREGISTICF", icf);
        Site().messages.clear();
        g_LastInstallError = 0;
        EXPECT_EQ(util_.RunKeloSetup(), 0u);
        EXPECT_EQ(MessageIds(), std::vector<UINT>{184});
        EXPECT_EQ(g_LastInstallError, 81u);
    }
    EXPECT_EQ(Journalled("process", "KELOsetup.exe"), 0);
    Set(u"KELOREGISTICF", u"ICF1");
    // A setup missing from the medium adds message 25 before 184, with the same error 81.
    std::filesystem::remove(Linux(std::u16string(kSource) + u"KELOsetup.exe"));
    Site().messages.clear();
    EXPECT_EQ(util_.RunKeloSetup(), 0u);
    EXPECT_EQ(MessageIds(), (std::vector<UINT>{25, 184}));
    EXPECT_EQ(g_LastInstallError, 81u);
}

class AutostartTest : public CompanionSetupsTest {
protected:
    static constexpr const char* kRunServices = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";
    static constexpr const char* kRunOnce = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    static constexpr const char16_t* kStartup = u"C:\\Users\\Startup\\";
    void SetUp() override {
        CompanionSetupsTest::SetUp();
        // Strings 101 and 128 name the shortcuts looked for in the startup folder.
        Site().strings = {{101, u"Suite.lnk"}, {128, u"List.lnk"}};
        Set(u"StartupFolder", kStartup);
        AppServices services;
        // The program folder "D:\" becomes the start of the RunOnce command, "D:\setup.exe".
        services.programFolder = u"D:\\";
        app_ = std::make_unique<ScopedAppServices>(services);
    }
    std::unique_ptr<ScopedAppServices> app_;
};

TEST_F(AutostartTest, TheNetworkSuitesEntriesAreParkedAndPutBack) {
    Reg(kRunServices, "Ordal Lindqo Suite Service", "C:\\Lindqo\\svc.exe -start");
    Write(std::u16string(kStartup) + u"Suite.lnk", "suite");
    // Parking (1) returns 1. It clears the service value, moves Suite.lnk into the work folder,
    // and adds a RunOnce entry that reruns setup with JNQNEVERRUN=RECOVER. It also sets
    // JNQNEVERRUN to "DONE" and REBOOT to "Force".
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(1), 1u);
    EXPECT_EQ(Query(kRunServices, "Ordal Lindqo Suite Service"), "");
    EXPECT_FALSE(Exists(std::u16string(kStartup) + u"Suite.lnk"));
    EXPECT_EQ(Read(std::u16string(kTemp) + u"Suite.lnk"), "suite");
    EXPECT_NE(Query(kRunOnce, "PrinterDriverInstaller").find("D:\\setup.exe /P \"JNQNEVERRUN=RECOVER\""),
              std::string::npos);
    EXPECT_EQ(Props({u"JNQNEVERRUN", u"REBOOT"}), (std::vector<std::u16string>{u"DONE", u"Force"}));

    // The next run (the value is missing) puts everything back.
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(0), 1u);
    EXPECT_EQ(Get(u"JNQNEVERRUN"), u"RECOVER");
    EXPECT_NE(Query(kRunServices, "Ordal Lindqo Suite Service").find("C:\\Lindqo\\svc.exe -start"), std::string::npos);
    EXPECT_EQ(Read(std::u16string(kStartup) + u"Suite.lnk"), "suite");
    EXPECT_FALSE(Exists(std::u16string(kStartup) + u"List.lnk"));
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"JNQSvRun.ini"));

    // A recovering run parks nothing; a restore without a parked list keeps the value.
    Set(u"JNQNEVERRUN", u"RECOVER");
    // With "RECOVER", parking returns 0 and leaves the service value in place. The restore that
    // follows still returns 1 and resets JNQNEVERRUN to "0".
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(1), 0u);
    EXPECT_NE(Query(kRunServices, "Ordal Lindqo Suite Service"), "");
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(0), 1u);
    EXPECT_EQ(Get(u"JNQNEVERRUN"), u"0");
    EXPECT_NE(Query(kRunServices, "Ordal Lindqo Suite Service"), "");

    // Without the value there is nothing to park.
    Set(u"JNQNEVERRUN", u"0");
    MachineTool({"reg", "delete", kRunServices, "Ordal Lindqo Suite Service"});
    // With no service value, parking returns 0 and writes no JNQSvRun.ini.
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(1), 0u);
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"JNQSvRun.ini"));
}

TEST_F(AutostartTest, WithoutAStartupFolderTheShortcutsStay) {
    // With an empty startup folder, the service value is still parked and restored (both calls
    // return 1), but no shortcut is moved.
    Set(u"StartupFolder", u"");
    Reg(kRunServices, "Ordal Lindqo Suite Service", "svc");
    Write(u"C:\\Suite.lnk", "elsewhere");
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(1), 1u);
    EXPECT_TRUE(Exists(u"C:\\Suite.lnk"));
    EXPECT_FALSE(Exists(std::u16string(kTemp) + u"Suite.lnk"));
    EXPECT_EQ(util_.SaveOrRestoreLindqoAutostart(0), 1u);
    EXPECT_NE(Query(kRunServices, "Ordal Lindqo Suite Service"), "");
}

TEST_F(CompanionSetupsTest, ThePortSettingToolAndItsFolder) {
    const char* key = "HKLM\\SOFTWARE\\Ordal\\Quaylink";
    Reg(key, "Version", "2.0");
    Reg(key, "Path", "C:\\Old");
    // The same version, 2.0, keeps the registered Path. Only 2.1 replaces both Path and Version.
    EXPECT_EQ(util_.RegisterQuaylink(u"C:\\New", u"2.0"), 0u);
    EXPECT_NE(Query(key, "Path").find("C:\\Old"), std::string::npos);
    EXPECT_EQ(util_.RegisterQuaylink(u"C:\\New", u"2.1"), 0u);
    EXPECT_NE(Query(key, "Path").find("C:\\New"), std::string::npos);
    EXPECT_NE(Query(key, "Version").find("2.1"), std::string::npos);

    InsDrv("[Installer Info]\r\nProduct=Ordal PCL\r\nVersion=4.10\r\n");
    // The product is registered as a value named after it, with the package version as data, under
    // QuaylinkUser.
    EXPECT_EQ(util_.RegisterQuaylinkUser(), 0u);
    EXPECT_NE(Query(std::string(key) + "\\QuaylinkUser", "Ordal PCL").find("4.10"), std::string::npos);

    // The install folder goes only where it lies inside the maker's folder.
    const std::u16string inside = u"C:\\Program Files\\Ordal\\PrinterDriver\\";
    Write(inside + u"Quaylink\\q.exe", "q");
    // The read-only file shows that deleting the inside folder is not stopped by file attributes.
    SetFileAttributesW((inside + u"Quaylink\\q.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    Write(u"C:\\Data\\keep.txt", "keep");
    // Three folders delete nothing: one outside the maker's folder, a path whose ".." parts lead
    // to C:\Data, and the maker's folder itself. In each case both C:\Data and the inside folder
    // remain.
    for (const char16_t* folder : {u"C:\\Data\\", u"C:\\Program Files\\Ordal\\..\\..\\Data\\", u"C:\\Program Files\\Ordal\\"}) {
        Set(u"INSTALLDIR", folder);
        EXPECT_EQ(util_.DeleteInstallFolder(), 0u);
        EXPECT_TRUE(Exists(u"C:\\Data\\keep.txt"));
        EXPECT_TRUE(Exists(inside));
    }
    Set(u"INSTALLDIR", inside);
    EXPECT_EQ(util_.DeleteInstallFolder(), 0u);
    EXPECT_FALSE(Exists(inside));
}

}  // namespace companion_setups_test
