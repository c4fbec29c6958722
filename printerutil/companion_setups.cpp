// The companion components a driver set brings: the virtual-device component
// JNQ with its own setup on the medium and the driver-information service KELO
// with its wrapped Windows Installer package. Their installed versions against
// the driver set's decide through properties what the wizard offers and what
// is installed; their setups run silently and report through a result file
// and their registry keys. Also the network suite's start-up entries parked
// across the restart a JNQ setup may force, and the port-setting tool's
// registration and folder.
#include <string>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/status.h"
#include "host/fs/env.h"
#include "host/kernel/process.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/kernel/sync.h"
#include "host/registry/registry.h"
#include "host/ui/winuser.h"
#include "printerutil/companion_common.h"
#include "printerutil/printer_util.h"
#include "printerutil/text_helpers.h"

using printerutil::kProgressWindow;
using printerutil::Property;
using printerutil::WithBackslash;
using namespace printerutil::companion;

namespace {

// Unused here by name; the four message numbers below are passed to ShowMessage and the string
// numbers to LoadResourceString.
constexpr UINT kMsgJnqSetup = 42;
constexpr UINT kMsgJnqNoboot = 127;
constexpr UINT kMsgKeloSetup = 184;
constexpr UINT kMsgKeloReboot = 185;
constexpr UINT kStrLindqoShortcut = 101;
constexpr UINT kStrJnqStatus = 121;
constexpr UINT kStrLindqoShortcut2 = 128;
constexpr UINT kStrKeloStatus = 183;
// Serves both as the progress range of the driver-information setup and as the number of
// one-second waits that advance the bar before the wait becomes unbounded.
constexpr INT kKeloSteps = 50;
// With kJnqPollMs this gives at most 100 × 3000 ms = 300 s of waiting for the virtual-device
// setup's result file.
constexpr INT kJnqPolls = 100;
constexpr DWORD kJnqPollMs = 3000;

constexpr LPCWSTR kKeloUserKey = u"SOFTWARE\\Ordal\\KELO\\SETUP\\KELOUser";
constexpr LPCWSTR kQuaylinkKey = u"SOFTWARE\\Ordal\\Quaylink";
constexpr LPCWSTR kQuaylinkUserKey = u"SOFTWARE\\Ordal\\Quaylink\\QuaylinkUser";
constexpr LPCWSTR kRunServicesKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";
constexpr LPCWSTR kLindqoValue = u"Ordal Lindqo Suite Service";
constexpr LPCWSTR kRunOnceValue = u"PrinterDriverInstaller";
// Created in the TEMPPATH folder to carry the network suite's start-up command and shortcut paths
// across the restart.
constexpr LPCWSTR kParkFile = u"JNQSvRun.ini";
// Query, set, create-subkey and enumerate access.
constexpr REGSAM kRunServicesAccess = 27;

CCommonUtil& Util() { return Site().GetCommonUtil(); }
void SetProp(LPCWSTR name, LPCWSTR value) { Site().SetProperty(name, value); }
// Compares the property case-insensitively, unlike the plain != tests on properties elsewhere in
// this file, which are exact.
bool PropIsNoCase(LPCWSTR name, LPCWSTR value) { return host::EqualNoCase(Property(name), value); }

// Callers read only the sign of the result: above zero means a is the higher version, below zero
// means b is, and zero means equal.
int CompareVersions(const std::u16string& a, const std::u16string& b) {
    return Util().CompareVersionText(a.c_str(), b.c_str());
}

// True when the key under HKEY_LOCAL_MACHINE holds a value of that name.
bool HasValue(LPCWSTR subKey, const std::u16string& name) {
    HKEY key = nullptr;
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, subKey, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    // Passes no buffer, so only the value's existence is asked for; its type and size are
    // discarded.
    const bool found = Util().RegQueryValue(key, name.c_str(), &type, nullptr, &size) == ERROR_SUCCESS;
    Util().RegCloseKey(key);
    return found;
}

// A build text cut before its first "-" when that stands after the first character.
std::u16string BuildBase(const std::u16string& build) {
    const size_t dash = build.find(u'-');
    // Examples: "1234-5" gives "1234", while "-5" stays "-5" because its dash is the first
    // character, and "1234" without a dash stays whole.
    return dash != std::u16string::npos && dash > 0 ? build.substr(0, dash) : build;
}

}  // namespace

// ---- version checks ----------------------------------------------------------------------------

DWORD CPrinterUtil::CheckJnqVersion() {
    // RETCODE is set to "1" before any check, so it holds "1" on every return path of this method.
    SetProp(u"RETCODE", u"1");
    // Without JNQ_USE equal to "1", the properties are set as for an absent component: the
    // component is offered nowhere and nothing is installed.
    if (!PropIsNoCase(u"JNQ_USE", u"1")) {
        SetProp(u"JNQDRIVERVERSION", u"None");
        SetProp(u"JNQ_USEMENU", u"0");
        SetProp(u"PRINTERCHECKBOX", u"1");
        SetProp(u"JNQCHECKBOX", u"0");
        SetProp(u"JNQINSTALLFLAG", u"No");
        return 0;
    }
    // The InsDrv MajorVersion is passed as the required version and the MinorVersion as the
    // required build number of CheckJnqRegistered.
    const std::u16string major = ReadInsDrv(u"JNQ", u"MajorVersion", u"", 260);
    const std::u16string minor = ReadInsDrv(u"JNQ", u"MinorVersion", u"", 260);
    CString build;
    // 0 means the installed component is older and gets installed, 1 means it is the same or
    // newer, and 2 means it is not registered or unreadable, which opens the menu choice.
    switch (CheckJnqRegistered(major.c_str(), minor.c_str(), &build)) {
    case 0:
        SetProp(u"JNQDRIVERVERSION", u"Old");
        SetProp(u"JNQ_USEMENU", u"0");
        SetProp(u"PRINTERCHECKBOX", u"1");
        SetProp(u"JNQCHECKBOX", u"1");
        SetProp(u"JNQINSTALLFLAG", u"Yes");
        break;
    case 1:
        SetProp(u"JNQDRIVERVERSION", u"New");
        SetProp(u"JNQ_USEMENU", u"0");
        SetProp(u"PRINTERCHECKBOX", u"1");
        SetProp(u"JNQCHECKBOX", u"0");
        SetProp(u"JNQINSTALLFLAG", u"No");
        break;
    // Unlike the other cases, this one leaves PRINTERCHECKBOX as it was.
    case 2:
        SetProp(u"JNQDRIVERVERSION", u"None");
        SetProp(u"JNQ_USEMENU", u"1");
        SetProp(u"JNQCHECKBOX", u"0");
        SetProp(u"JNQINSTALLFLAG", u"No");
        break;
    default: break;
    }
    return 0;
}

// Returns 1 when the installed Version is higher, or equal with a build at least the required one.
// Returns 0 when it is lower, or equal with a lower build. Returns 2 when the key or its Version
// is missing, or when the versions are equal but BuildNumber is missing. JNQREGISTERED records
// only whether the key opened.
INT CPrinterUtil::CheckJnqRegistered(LPCWSTR requiredVersion, LPCWSTR requiredBuild, CString* outBuild) {
    if (outBuild != nullptr) outBuild->Empty();
    HKEY key = nullptr;
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, kJnqKey, KEY_READ, &key) != ERROR_SUCCESS) {
        SetProp(u"JNQREGISTERED", u"No");
        return 2;
    }
    SetProp(u"JNQREGISTERED", u"Yes");
    INT result = 2;
    bool equal = false;
    std::u16string installed;
    if (QueryText(Util(), key, u"Version", 1024, installed)) {
        // A null required text compares as empty.
        const int c = CompareVersions(installed, requiredVersion ? requiredVersion : u"");
        if (c > 0) result = 1;
        if (c < 0) result = 0;
        equal = c == 0;
    }
    std::u16string build;
    if (QueryText(Util(), key, u"BuildNumber", 1024, build)) {
        if (outBuild != nullptr) *outBuild = CString(build);
        // Builds decide only a tie. For example, installed "2.10" with build "0300" against
        // "2.10"/"0250" gives 1, and against "2.10"/"0400" gives 0.
        if (equal) result = CompareVersions(build, requiredBuild ? requiredBuild : u"") >= 0 ? 1 : 0;
    } else if (equal) {
        result = 2;
    }
    Util().RegCloseKey(key);
    return result;
}

// Maps CheckKeloServiceVersion's result to the wizard properties. It then always calls
// CheckJnqRegistered with the lowest requirement, only to refresh JNQREGISTERED.
DWORD CPrinterUtil::CheckKeloVersion() {
    SetProp(u"RETCODE", u"1");
    // This test is exact: "1" enables the component, while any other text, including " 1",
    // disables it.
    if (Property(u"KELO_USE") != u"1") {
        // The JNQ menu properties are reset only when neither component is in use, so a JNQ check
        // made before this is not overwritten.
        if (Property(u"JNQ_USE") != u"1") {
            SetProp(u"JNQ_USEMENU", u"0");
            SetProp(u"PRINTERCHECKBOX", u"1");
            SetProp(u"JNQCHECKBOX", u"0");
        }
        SetProp(u"KELOREGISTVERSION", u"None");
        SetProp(u"KELOINSTALLFLAG", u"No");
        return 0;
    }
    const std::u16string major = ReadInsDrv(u"KELO", u"MajorVersion", u"", 64);
    const std::u16string minor = ReadInsDrv(u"KELO", u"MinorVersion", u"", 64);
    const std::u16string product = ReadInsDrv(u"Installer Info", u"Product", u"", 1024);
    const INT g = CheckKeloServiceVersion(major.c_str(), minor.c_str(), product.c_str());
    // 1 is an older installed service. 2 is a same or newer service whose product is not yet
    // registered, so the setup still runs to register it. 3 is a registered product, and nothing
    // is installed.
    if (g == 1 || g == 2 || g == 3) {
        SetProp(u"KELOREGISTVERSION", g == 1 ? u"Old" : u"New");
        SetProp(u"JNQ_USEMENU", u"0");
        SetProp(u"PRINTERCHECKBOX", u"1");
        SetProp(u"JNQCHECKBOX", g == 3 ? u"0" : u"1");
        SetProp(u"KELOINSTALLFLAG", g == 3 ? u"No" : u"Yes");
    } else {
        SetProp(u"KELOREGISTVERSION", u"None");
        SetProp(u"JNQ_USEMENU", u"1");
        SetProp(u"JNQCHECKBOX", u"0");
        SetProp(u"KELOINSTALLFLAG", u"No");
    }
    CString build;
    // The build text is not used further; the call is made only for the JNQREGISTERED property it
    // sets.
    CheckJnqRegistered(u"0.00", u"0000", &build);
    return 0;
}

// The operands are the reverse of CheckJnqRegistered, so 1 means the required version is higher,
// i.e. the installed one is older. Equal versions are decided on the build texts cut at their
// dash. With equal versions and no BuildNumber, the result stays 0.
INT CPrinterUtil::CheckKeloServiceVersion(LPCWSTR requiredVersion, LPCWSTR requiredBuild, LPCWSTR productName) {
    HKEY key = nullptr;
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, kKeloKey, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    INT result = 0;
    std::u16string installed;
    if (QueryText(Util(), key, u"Version", 1024, installed)) {
        const int c = CompareVersions(requiredVersion ? requiredVersion : u"", installed);
        if (c > 0) {
            result = 1;
        } else if (c < 0) {
            result = 2;
        } else {
            std::u16string build;
            if (QueryText(Util(), key, u"BuildNumber", 1024, build)) {
                const std::u16string required = BuildBase(requiredBuild ? requiredBuild : u"");
                // Example: required "0500-2" and installed "0500-7" both reduce to "0500", which
                // gives 2. Required "0600" gives 1.
                result = CompareVersions(required, BuildBase(build)) > 0 ? 1 : 2;
            }
        }
    }
    Util().RegCloseKey(key);
    // Only a same-or-newer service (2) is upgraded to 3, and only when KELOUser lists this driver
    // set's product as a value name.
    if (result == 2 && productName != nullptr && HasValue(kKeloUserKey, productName)) result = 3;
    return result;
}

// ---- the virtual-device setup -------------------------------------------------------------------

DWORD CPrinterUtil::RunJnqStep() {
    CPrinterUtilSite& site = Site();
    if (Property(u"JNQINSTALLFLAG") == u"Yes") {
        // A range of 0 leaves the bar without steps while the virtual-device setup runs; only the
        // status text changes.
        site.SetProgressRange(kProgressWindow, 0);
        site.SetStatusText(kProgressWindow, site.LoadResourceString(kStrJnqStatus).c_str());
        RunJnqSetup();
    } else if (Property(u"JNQDRIVERVERSION") != u"None") {
        // When the component is present and not installed (version Old or New), this driver set is
        // only recorded as a user of it.
        RegisterJnqUser();
    }
    return 0;
}

DWORD CPrinterUtil::RunJnqSetup() {
    CPrinterUtilSite& site = Site();
    const std::u16string product = ReadInsDrv(u"Installer Info", u"Product", u"", 64);
    const std::u16string version = ReadInsDrv(u"Installer Info", u"Version", u"", 64);
    const std::u16string folder = Property(u"SOURCEDIR") + u"JNQ";
    const std::u16string answers = folder + u"\\Setup.ISS";
    const std::u16string program = folder + u"\\Setup.EXE";
    // The result file lies in TEMPPATH; DeleteJnqWorkFiles removes it afterwards.
    const std::u16string result = host::FormatW(u"%s%s", Property(u"TEMPPATH").c_str(), u"JNQWait.log");
    // The product and version follow -v1 and -v2 without quotes. The answer file and result file
    // are quoted for -f1 and -f2, and -s asks for the silent run that the answer file drives.
    const std::u16string arguments = host::FormatW(u" -v1%s -v2%s -v3 -s -f1\"%s\" -f2\"%s\"", product.c_str(),
                                                   version.c_str(), answers.c_str(), result.c_str());

    // What the finish reports of this setup: its failure, or nothing.
    auto failed = [](DWORD error) { SetProp(companionsetup::kJnqErrorProperty, host::FormatW(u"%u", error).c_str()); };
    // The property is cleared first, so it holds a number only when this run failed.
    SetProp(companionsetup::kJnqErrorProperty, u"");

    // A product or version text that would end its argument is never passed on.
    const bool safe = !IsUnsafeArgument(product) && !IsUnsafeArgument(version);
    if (!safe) site.Log(u"The virtual-device setup is not started: the product or version text holds a quote");
    if (!safe || !StartProgram(program.c_str(), arguments, folder.c_str(), SW_SHOW,
                               CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS)) {
        site.ShowMessage(kMsgJnqSetup, {});
        // Writing 0 to the list header marks the service as not set up.
        WriteListHeaderNumber(site, listheader::kLindqoService, 0);
        failed(ErrCompanionRegistry);
        return Fail(ErrCompanionRegistry);
    }

    HKEY key = nullptr;
    // ReadJnqSetupResult has already shown its message and written header 0 when it returns 0, so
    // the path below only records the error.
    if (ReadJnqSetupResult(result.c_str()) == 1) {
        if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, kJnqKey, KEY_READ, &key) != ERROR_SUCCESS) {
            site.ShowMessage(kMsgJnqSetup, {});
            failed(ErrCompanionRegistry);
            return Fail(ErrCompanionRegistry);
        }
        std::u16string done;
        const bool read = QueryText(Util(), key, u"JNQDone", 1024, done);
        Util().RegCloseKey(key);
        // A setup that reports success without leaving JNQDone counts as done, and the list header
        // is left untouched.
        if (!read) return 0;
        // Only "Noboot", in any case, marks the service as set up. Any other JNQDone text shows
        // the message below and fails with ErrCompanionSetup.
        if (host::EqualNoCase(done, u"Noboot")) {
            WriteListHeaderNumber(site, listheader::kLindqoService, 1);
            return 0;
        }
        site.ShowMessage(kMsgJnqNoboot, {});
        return Fail(ErrCompanionSetup);
    }
    // A failed setup leaves its version reset so that the next run installs again.
    failed(ErrCompanionSetup);
    DWORD disposition = 0;
    if (Util().RegCreateKey(HKEY_LOCAL_MACHINE, kJnqKey, KEY_ALL_ACCESS, &key, &disposition) != ERROR_SUCCESS) {
        return Fail(ErrRegistryOpen);
    }
    // "0.00" compares below any required version, so the next CheckJnqRegistered returns 0 and
    // offers the install again.
    SetText(Util(), key, u"Version", u"0.00");
    Util().RegCloseKey(key);
    WriteListHeaderNumber(site, listheader::kLindqoService, 0);
    return 0;
}

INT CPrinterUtil::ReadJnqSetupResult(LPCWSTR resultPath) {
    CPrinterUtilSite& site = Site();
    const std::u16string path = resultPath ? resultPath : u"";
    // The sleep comes before each read, so even a fast setup is waited on for at least 3 s.
    for (INT poll = 0; poll < kJnqPolls; ++poll) {
        Sleep(kJnqPollMs);
        const std::u16string code = ReadProfileText(path, u"ResponseResult", u"ResultCode", u"", 260);
        // A missing file or an empty ResultCode keeps polling. A code starting with '0' is
        // success, and any other non-empty code stops at once as a failure.
        if (code.empty()) continue;
        if (code[0] == u'0') {
            SetProp(u"JNQRESULT", u"1");
            return 1;
        }
        break;
    }
    // Reached both on timeout and on a non-zero result code.
    site.ShowMessage(kMsgJnqSetup, {});
    SetProp(u"JNQRESULT", u"0");
    WriteListHeaderNumber(site, listheader::kLindqoService, 0);
    return 0;
}

DWORD CPrinterUtil::RegisterJnqUser() {
    HKEY key = nullptr;
    const std::u16string path = host::FormatW(u"%s\\%s", kJnqKey, u"JNQUser");
    // The key is opened, never created, so nothing is recorded unless the component's JNQUser key
    // already exists.
    if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    const std::u16string product = ReadInsDrv(u"Installer Info", u"Product", u"", 32);
    const std::u16string version = ReadInsDrv(u"Installer Info", u"Version", u"", 32);
    // The product text names the value and the version text is its data, matching the value name
    // that CheckKeloServiceVersion looks up for KELO.
    SetText(Util(), key, product.c_str(), version);
    Util().RegCloseKey(key);
    return 0;
}

DWORD CPrinterUtil::DeleteJnqWorkFiles() {
    const std::u16string work = Property(u"TEMPPATH");
    // Removes the $DevInf*.ini files left in the work folder together with the result file of
    // RunJnqSetup.
    Util().DeleteMatchingFiles(work.c_str(), u"$DevInf*.ini");
    DeleteFileW((work + u"JNQWait.log").c_str());
    return 0;
}

// ---- the driver-information service setup --------------------------------------------------------

DWORD CPrinterUtil::RunKeloSetup() {
    CPrinterUtilSite& site = Site();
    // The bar gets kKeloSteps steps and starts at 0; the wait loop below advances it.
    site.SetProgressRange(kProgressWindow, kKeloSteps);
    site.SetStatusText(kProgressWindow, site.LoadResourceString(kStrKeloStatus).c_str());
    site.SetProgressPos(kProgressWindow, 0);

    const std::u16string product = ReadInsDrv(u"Installer Info", u"Product", u"", 64);
    const std::u16string version = ReadInsDrv(u"Installer Info", u"Version", u"", 64);
    const std::u16string serviceStart =
        host::EqualNoCase(ReadInsDrv(u"KELO", u"ServiceStart", u"Yes", 16), u"No") ? u"No" : u"Yes";
    const std::u16string icf = Property(u"KELOREGISTICF");
    // The error number is also kept for the finish, whatever a later step
    // leaves in it.
    auto fail = [&](DWORD error) -> DWORD {
        site.ShowMessage(kMsgKeloSetup, {});
        Fail(error);
        SetProp(companionsetup::kKeloErrorProperty, host::FormatW(u"%u", error).c_str());
        return 0;
    };
    SetProp(companionsetup::kKeloErrorProperty, u"");

    // Texts that would leave their place in the setup's command line are never passed on.
    if (IsUnsafeArgument(product) || IsUnsafeArgument(version) || IsUnsafeArgument(icf)) {
        site.Log(u"The driver-information setup is not started: a product, version or KELOREGISTICF text holds a "
                 u"quote or a control character");
        return fail(ErrKeloSetup);
    }
    WCHAR setup[MAX_PATH] = {};
    // The setup program is copied from the medium and its local path is written into setup; a
    // non-zero return stops here.
    if (CopyFromSource(u"KELOsetup.exe", setup, FALSE) != 0) return fail(ErrKeloSetup);
    const std::u16string command =
        host::FormatW(u"\"%s\" /s /v\"ALLUSERS=1 ADDLOCAL=ALL V1=\\\"%s\\\" V2=%s V5=%s REBOOT=R V7=%s /qn\"", setup,
                      product.c_str(), version.c_str(), serviceStart.c_str(), icf.c_str());
    HANDLE process = nullptr;
    if (!StartProgram(nullptr, command, nullptr, SW_SHOWNORMAL, 0, &process)) return fail(ErrKeloSetup);
    INT timedOut = 0;
    // Each second the setup is still running advances the bar by one call, for at most 50 s. After
    // that, the unbounded wait below waits for the setup to end.
    while (timedOut < kKeloSteps && WaitForSingleObject(process, 1000) == WAIT_TIMEOUT) {
        site.SetProgressPos(kProgressWindow, 1);
        ++timedOut;
    }
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);

    bool confirmed = false;
    // For an Old or absent service, KELODone under the KELO key is the proof of a finished setup.
    // For an installed newer service, only the product's registration under KELOUser is checked.
    if (Property(u"KELOREGISTVERSION") != u"New") {
        HKEY key = nullptr;
        bool read = false;
        std::u16string value;
        if (Util().RegOpenKey(HKEY_LOCAL_MACHINE, kKeloKey, KEY_READ, &key) == ERROR_SUCCESS) {
            read = QueryText(Util(), key, u"KELODone", 1024, value);
            Util().RegCloseKey(key);
        }
        // Any readable KELODone counts as confirmed. "Reboot" with the service start on shows the
        // restart message and records ErrCompanionSetup, yet returns 0 without setting the error
        // property.
        if (read) {
            confirmed = true;
            if (!host::EqualNoCase(value, u"Reboot")) {
                WriteListHeaderNumber(site, listheader::kKeloService, 1);
            } else if (serviceStart == u"Yes") {
                site.ShowMessage(kMsgKeloReboot, {});
                Fail(ErrCompanionSetup);
            }
        }
    } else {
        confirmed = HasValue(kKeloUserKey, product);
    }
    if (!confirmed) return fail(ErrCompanionSetup);
    // Passes the steps the wait loop did not use. For example, a setup finishing after 12 timeouts
    // passes 38, and one that took the full 50 passes nothing.
    if (kKeloSteps - timedOut != 0) site.SetProgressPos(kProgressWindow, kKeloSteps - timedOut);
    return 0;
}

// ---- the network suite's start-up entries -------------------------------------------------------

DWORD CPrinterUtil::SaveOrRestoreLindqoAutostart(DWORD flag) {
    CPrinterUtilSite& site = Site();
    CCommonUtil& util = Util();
    const std::u16string work = WithBackslash(Property(u"TEMPPATH"));
    const std::u16string parkFile = work + kParkFile;
    // The two shortcuts and their parking places; without a Startup folder
    // there are none.
    const std::u16string startup = Property(u"StartupFolder");
    // key is the park file's entry name, path the shortcut in the Startup folder, and parked its
    // place in the work folder.
    struct Shortcut {
        LPCWSTR key;
        std::u16string path, parked;
    };
    std::vector<Shortcut> shortcuts;
    if (!startup.empty()) {
        for (const auto& [key, id] : {std::pair{u"STARTUP", kStrLindqoShortcut}, {u"STARTUP2", kStrLindqoShortcut2}}) {
            const std::u16string name = site.LoadResourceString(id);
            // A resource string that is missing or empty gives no shortcut.
            if (name.empty()) continue;
            shortcuts.push_back({key, startup + name, work + name});
        }
    }

    HKEY key = nullptr;
    // Flag 1 parks the suite's RunServices command and shortcuts and schedules a rerun after the
    // restart. Any other flag restores them.
    if (flag == 1) {
        // A JNQNEVERRUN starting with "R", such as the RECOVER that the rerun below passes, means
        // this run follows a restart, so nothing is parked again.
        if (Property(u"JNQNEVERRUN").rfind(u"R", 0) == 0) return 0;
        if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kRunServicesKey, kRunServicesAccess, &key) != ERROR_SUCCESS) return 0;
        std::u16string command;
        // Without the RunServices value nothing is parked, and 0 tells the caller that no restart
        // was arranged.
        if (!QueryText(util, key, kLindqoValue, 2080, command)) {
            util.RegCloseKey(key);
            return 0;
        }
        util.RegDeleteValue(key, kLindqoValue);
        util.RegCloseKey(key);
        // The command is saved in the park file before the shortcuts are moved, so a restore can
        // bring it back even if the moves fail.
        WritePrivateProfileStringW(u"JNQ", kLindqoValue, command.c_str(), parkFile.c_str());
        for (const auto& shortcut : shortcuts) {
            HANDLE file = CreateFileW(shortcut.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                // An empty entry records that this shortcut did not exist, so the restore skips
                // it.
                WritePrivateProfileStringW(u"JNQ", shortcut.key, u"", parkFile.c_str());
                continue;
            }
            CloseHandle(file);
            WritePrivateProfileStringW(u"JNQ", shortcut.key, shortcut.path.c_str(), parkFile.c_str());
            // Clearing the attributes lets a leftover parked copy from an earlier run be deleted
            // before the move.
            SetFileAttributesW(shortcut.parked.c_str(), FILE_ATTRIBUTE_ARCHIVE);
            DeleteFileW(shortcut.parked.c_str());
            MoveFileExW(shortcut.path.c_str(), shortcut.parked.c_str(), MOVEFILE_COPY_ALLOWED);
        }
        // Without the RunOnce key, 1 is returned but neither JNQNEVERRUN nor REBOOT is set.
        if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 1;
        // After the restart, setup runs again with JNQNEVERRUN=RECOVER, which makes the check
        // above skip parking and leads into the restore.
        const std::u16string rerun = WithBackslash(AppProgramFolder()) + u"setup.exe /P \"JNQNEVERRUN=RECOVER\"";
        SetText(util, key, kRunOnceValue, rerun);
        util.RegCloseKey(key);
        SetProp(u"JNQNEVERRUN", u"DONE");
        SetProp(u"REBOOT", u"Force");
        return 1;
    }

    // Restore: what the value holds now, or what an earlier run parked.
    std::u16string command;
    // The current value decides JNQNEVERRUN: present gives "0" (an empty one is deleted), and
    // missing or an unopenable key gives "RECOVER".
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kRunServicesKey, kRunServicesAccess, &key) == ERROR_SUCCESS) {
        if (QueryText(util, key, kLindqoValue, 2080, command)) {
            SetProp(u"JNQNEVERRUN", u"0");
            if (command.empty()) util.RegDeleteValue(key, kLindqoValue);
        } else {
            SetProp(u"JNQNEVERRUN", u"RECOVER");
        }
        util.RegCloseKey(key);
    } else {
        SetProp(u"JNQNEVERRUN", u"RECOVER");
    }
    // When a park file exists, its shortcuts are moved back over any existing file. Its command
    // then replaces the current one, even when the parked entry is empty.
    if (GetFileAttributesW(parkFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
        for (const auto& shortcut : shortcuts) {
            if (ReadProfileText(parkFile, u"JNQ", shortcut.key, u"", 1040).empty()) continue;
            MoveFileExW(shortcut.parked.c_str(), shortcut.path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        }
        command = ReadProfileText(parkFile, u"JNQ", kLindqoValue, u"", 1040);
        DeleteFileW(parkFile.c_str());
    }
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, kRunServicesKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 1;
    // An empty command, whether from the registry or the park file, leaves no value behind.
    if (command.empty()) {
        util.RegDeleteValue(key, kLindqoValue);
    } else {
        SetText(util, key, kLindqoValue, command);
    }
    util.RegCloseKey(key);
    // The restore returns 1 on every path.
    return 1;
}

// ---- the port-setting tool ------------------------------------------------------------------------

DWORD CPrinterUtil::RegisterQuaylink(LPCWSTR toolPath, LPCWSTR toolVersion) {
    const std::u16string version = toolVersion ? toolVersion : u"";
    const std::u16string installed = ReadMachineText(kQuaylinkKey, u"Version", 32);
    // Nothing is written when an installed version exists and is at least the given one. For
    // example, installed "2.1" against "2.0" returns 0 at once, while an empty installed version
    // always registers.
    if (!installed.empty() && CompareVersions(installed, version) >= 0) return 0;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (Util().RegCreateKey(HKEY_LOCAL_MACHINE, kQuaylinkKey, KEY_ALL_ACCESS, &key, &disposition) != ERROR_SUCCESS) {
        return Fail(ErrRegistryCreate);
    }
    DWORD result = 0;
    if (SetText(Util(), key, u"Path", toolPath ? toolPath : u"") != ERROR_SUCCESS) Fail(ErrRegistryWrite);
    // The returned value comes only from this write; a failed Path write is passed to Fail without
    // changing the result.
    if (SetText(Util(), key, u"Version", version) != ERROR_SUCCESS) result = Fail(ErrRegistryWrite);
    Util().RegCloseKey(key);
    return result;
}

DWORD CPrinterUtil::RegisterQuaylinkUser() {
    const std::u16string product = ReadInsDrv(u"Installer Info", u"Product", u"", 32);
    // A product already listed as a value name is left alone, keeping the version it was
    // registered with.
    if (HasValue(kQuaylinkUserKey, product)) return 0;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (Util().RegCreateKey(HKEY_LOCAL_MACHINE, kQuaylinkUserKey, KEY_ALL_ACCESS, &key, &disposition) !=
        ERROR_SUCCESS) {
        return Fail(ErrRegistryCreate);
    }
    const std::u16string version = ReadInsDrv(u"Installer Info", u"Version", u"", 32);
    // Like RegisterJnqUser, the value name is the product and the data is the version.
    const DWORD result = SetText(Util(), key, product.c_str(), version) == ERROR_SUCCESS ? 0 : Fail(ErrRegistryWrite);
    Util().RegCloseKey(key);
    return result;
}

DWORD CPrinterUtil::DeleteInstallFolder() {
    CPrinterUtilSite& site = Site();
    const std::u16string folder = WithBackslash(Property(u"INSTALLDIR"));
    // Only a folder inside the maker's folder under Program Files is removed.
    const std::u16string maker = WithBackslash(Property(u"ProgramFilesFolder")) + u"Ordal\\";
    // With an empty ProgramFilesFolder the prefix has at most 7 characters and is refused. The
    // folder must be strictly longer than the prefix, so the maker's folder itself is never
    // removed, and no ".", ".." or "/" segment may lead back out of it.
    const bool inside = maker.size() > 7 && folder.size() > maker.size() &&
                        host::EqualNoCase(std::u16string_view(folder).substr(0, maker.size()), maker) &&
                        folder.find(u"\\..\\") == std::u16string::npos &&
                        folder.find(u"\\.\\") == std::u16string::npos && folder.find(u'/') == std::u16string::npos;
    if (!inside) {
        site.Log(host::FormatW(u"The install folder %s is not removed: it lies outside %s", folder.c_str(),
                               maker.c_str()));
        return 0;
    }
    CStringArray files;
    Util().ListFiles((folder + u"Quaylink").c_str(), files, 1);
    // Setting only the archive attribute clears read-only and similar attributes, so the recursive
    // delete below can remove these files.
    for (INT_PTR i = 0; i < files.GetSize(); ++i) SetFileAttributesW(files.GetAt(i).GetString(), FILE_ATTRIBUTE_ARCHIVE);
    Util().DeleteFolderRecursive(folder.c_str());
    return 0;
}
