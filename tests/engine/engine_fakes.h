// Test doubles of the install engine: a context that records what the engine
// logs and shows, a dispatcher whose actions answer from a table, and a printer
// utility and common-library wrapper that record the calls they receive.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/common_util.h"
#include "core/property_store.h"
#include "core/status.h"
#include "core/system_info.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/install_exception.h"
#include "engine/printer_util_site_engine.h"
#include "engine/wizard_services_engine.h"
#include "host/base/utf.h"
#include "wizard/ui_controller.h"

namespace enginetest {

// What ShowMessageArgs records for each shown message.
struct ShownMessage {
    DWORD number;
    std::u16string text;  // the arguments formatted with "%s|%s|..."
};

// A UI controller that records each call as text and answers from its fields.
class FakeUi : public CUiControllerEx {
public:
    // Records the page asked for, then overwrites *pageId with nextPage, so the caller moves to
    // page 1003 unless a test changes it. pageId must not be null.
    DWORD ShowPage(INT* pageId) override {
        calls.push_back("ShowPage " + std::to_string(*pageId));
        *pageId = nextPage;
        return pageStatus;
    }
    DWORD ShowDialogByType(INT type, INT* argument) override {
        calls.push_back("ShowDialogByType " + std::to_string(type));
        // A non-null argument always receives 77, so a test can see it was written.
        if (argument) *argument = 77;
        return dialogStatus;
    }
    void* BeginModelessDialog(INT type) override {
        calls.push_back("Begin " + std::to_string(type));
        // The handle is the address of window, so EndModelessDialog can tell its own handle
        // ("window") from any other ("other").
        return &window;
    }
    DWORD EndModelessDialog(INT type, void* dialog) override {
        calls.push_back("End " + std::to_string(type) + (dialog == &window ? " window" : " other"));
        return 0;
    }
    std::vector<std::string> calls;
    INT nextPage = 1003;
    DWORD pageStatus = 0;
    DWORD dialogStatus = 0;
    int window = 0;
};

// Records of the holder whose answers a test sets.
class FakeStore : public CPropertyStoreEx {
public:
    // Counts each load and returns the status the test set.
    DWORD LoadFromFile() override {
        ++loads;
        return loadStatus;
    }
    // A failing save sets the error number, as the store's own does.
    DWORD SaveToFile() override {
        ++saves;
        // Only a failing status touches g_LastInstallError; a success leaves the last error as it
        // was.
        if (IsFailure(saveStatus)) g_LastInstallError = ErrorNumber(saveStatus);
        return saveStatus;
    }
    DWORD loadStatus = 0;
    DWORD saveStatus = 0;
    int loads = 0;
    int saves = 0;
};

class FakePrinterList : public CPrinterObjectListEx {
public:
    // Returns the pending flag the test sets.
    INT HasPendingPrinterObjects() override { return pending; }
    INT pending = 0;
};

class FakeDriverSet : public CDriverSetInfoEx {
public:
    INT IsNoRegistDriverStore() override { return noRegistDriverStore; }
    INT noRegistDriverStore = 0;
    // The declared variant folders; -1: as the loaded driver set says.
    DWORD GetDriverFolderMask() override {
        return folderMask >= 0 ? static_cast<DWORD>(folderMask) : CDriverSetInfoEx::GetDriverFolderMask();
    }
    // The default -1 defers to the base class; the staging test sets 0 or 1.
    INT folderMask = -1;
};

// A restore object whose reads return the statuses a test sets and whose writes are recorded.
class FakeRestore : public CPrinterRestoreEx {
public:
    DWORD ReadPrinterDataFile() override { return readStatus; }
    DWORD LoadInstallInfo() override { return infoStatus; }
    // Each force flag is appended to deleted, in call order.
    DWORD DeleteRestoreData(INT force) override {
        deleted.push_back(force);
        return 0;
    }
    DWORD ResetPrinterDataFile() override {
        ++resets;
        return 0;
    }
    // Always hands back an empty map and counts the request.
    DWORD GetDeletedDriverMap(DriverMap& map) override {
        ++driverMaps;
        map.clear();
        return 0;
    }
    int resets = 0, driverMaps = 0;
    // Statuses set are only recorded: GetInstallStatus still returns savedStatus, not the last one
    // set, and its value pointer must be non-null.
    DWORD SetInstallStatus(INT status) override {
        statuses.push_back(status);
        return 0;
    }
    DWORD GetInstallStatus(INT* value) override {
        *value = savedStatus;
        return 0;
    }
    INT savedStatus = 0;
    DWORD readStatus = 0;
    DWORD infoStatus = 0;
    std::vector<INT> deleted;
    std::vector<INT> statuses;
};

// An add-in manager fed from the test's fields, counting each Init.
class FakeAddins : public CAddinManagerEx {
public:
    DWORD Init() override {
        ++inits;
        return initStatus;
    }
    DWORD initStatus = 0;
    int inits = 0;
    // The add-in records and the add-in files' size the test gives.
    INT ReadAddinInfoFile(AddinInfoMap& map) override {
        // The whole map is replaced by info, and 1 is returned every time.
        map = info;
        return 1;
    }
    // Every version asked for is recorded; the size is filesSize whatever the version.
    ULONGLONG GetAddinFilesSize(INT version) override {
        sizeVersions.push_back(version);
        return filesSize;
    }
    AddinInfoMap info;
    ULONGLONG filesSize = 0;
    std::vector<INT> sizeVersions;
};

// A context that hands out its own fakes and records logging, messages and boxes. While it lives
// it is the engine context, with its wizard services and printer util site installed.
class FakeContext : public CEngineContext {
public:
    // In place of the application's context, with the wizard's services over it
    // as the program hands them down.
    FakeContext()
        : previous_(SetEngineContext(this)),
          previousServices_(SetApplicationWizardServices(&EngineWizardServices())),
          previousSite_(SetApplicationPrinterUtilSite(&EnginePrinterUtilSite())) {}
    // Restores the three in the reverse order of the constructor.
    ~FakeContext() override {
        SetApplicationPrinterUtilSite(previousSite_);
        SetApplicationWizardServices(previousServices_);
        SetEngineContext(previous_);
    }

    // The run mode comes from the runMode field, 1 unless a test changes it.
    DWORD GetRunMode() override { return runMode; }
    INT IsResumeMode() override { return resume; }
    void SetResumeMode(INT value) override { resume = value; }
    CPrinterObjectListEx* GetPrinterObjectList() override { return &printerList; }
    CDriverSetInfoEx* GetDriverSetInfo() override { return &driverSet; }
    CDriverConfigEx* GetDriverConfig() override { return &driverConfig; }
    CPrinterRestoreEx* GetPrinterRestore() override { return &restore; }
    CAddinManagerEx* GetAddinManager() override { return &addins; }
    // Creates and initialises a table for an id on its first request and keeps it.
    // ReleaseModelTable drops it, returning 1 only if it existed, so the next request builds it
    // anew.
    CModelTableEx* GetModelTable(UINT id) override {
        auto& table = modelTables[id];
        if (!table) {
            table = std::make_unique<CModelTableEx>();
            table->Init(id);
        }
        return table.get();
    }
    DWORD ReleaseModelTable(UINT id) override { return modelTables.erase(id) ? 1 : 0; }
    INT GetVersion9X() override { return 0; }
    // Fixed version answers: 0 for the 9x number and 601 for NT.
    INT GetVersionNt() override { return 601; }
    DWORD IsWin9x() override { return win9x; }
    // Writes an empty string and counts the call; out needs room for one character.
    DWORD GetRestoreFolder(DWORD, DWORD, LPWSTR out) override {
        ++restoreFolderCalls;
        out[0] = 0;
        return 0;
    }
    // The machine's own classification, made afresh (the test's machine may
    // not be in use yet when the context is made).
    CSystemInfo* GetSystemInfo() override {
        system.Classify();
        return &system;
    }
    CCommonUtil* GetCommonUtil() override { return &util; }
    CEnvIniDataEx* GetEnvIniData() override { return &envIni; }
    CPropertyStore* GetPropertyStore() override { return &store; }
    // actions stays null until a test assigns it, and the navigator is always null.
    CCustomActionsEx* GetCustomActions() override { return actions; }
    CPageNavigatorEx* GetNavigator() override { return nullptr; }
    CUiControllerEx* GetUiController() override { return &ui; }

    DWORD OpenTraceLog(LPCWSTR path) override {
        opened.push_back(path);
        return 0;
    }
    DWORD CloseTraceLog() override {
        ++closed;
        return 0;
    }
    void LogLine(LPCWSTR line) override { log.emplace_back(line); }

    // Builds one %s per argument joined by '|', so arguments "a" and "b" are recorded as "a|b" and
    // none as an empty text. The answer is the test's entry for the number, else 6.
    INT ShowMessageArgs(DWORD number, const host::FormatArg* args, std::size_t count) override {
        std::u16string format;
        for (std::size_t i = 0; i < count; ++i) format += i ? u"|%s" : u"%s";
        messages.push_back({number, host::FormatArgs(format, args, count, false)});
        auto answer = answers.find(number);
        return answer != answers.end() ? answer->second : 6;
    }
    void LogError(LPCWSTR text) override { errors.emplace_back(text); }
    // The dump appears as a marker among the log lines, so its place in the sequence can be
    // checked.
    void DumpMessages() override { log.emplace_back(u"<message dump>"); }

    // Ids without an entry give an empty string.
    std::u16string LoadResourceString(UINT id) override {
        auto text = strings.find(id);
        return text != strings.end() ? text->second : std::u16string();
    }
    INT ShowMessageBox(LPCWSTR text, LPCWSTR title, UINT type) override {
        // A null title is stored as "<null>" so it can be told from an empty one.
        boxes.push_back({text, title ? title : u"<null>", type});
        return boxAnswer;
    }

    DWORD RemoveRestoreFolders(DWORD) override {
        ++restoreFoldersRemoved;
        return 0;
    }
    DWORD ReadSupportOsList() override { return 0; }
    DWORD GetSupportOsFlag() override { return supportOsFlag; }
    DWORD ReadRestoreModeInfo() override { return 0; }
    DWORD GetRestoreMode() override { return restoreMode; }
    DWORD restoreMode = 0;
    INT GetReplaceCustomDriver() override { return 1; }
    DWORD GetNoRegistDriverStoreSelect() override { return noRegistDriverStoreSelect; }
    DWORD noRegistDriverStoreSelect = 0;
    std::u16string GetResourceModuleName() override { return u"SetupUI"; }

    // Writes straight into the fake store, the same store GetPropertyStore hands out.
    void Set(const char16_t* name, const char16_t* value) { store.SetProperty(name, value); }

    DWORD runMode = 1;
    DWORD supportOsFlag = 0;
    FakePrinterList printerList;
    FakeDriverSet driverSet;
    CDriverConfigEx driverConfig;
    FakeRestore restore;
    FakeAddins addins;
    // Owns the tables GetModelTable creates.
    std::map<UINT, std::unique_ptr<CModelTableEx>> modelTables;
    DWORD win9x = 0;
    int restoreFolderCalls = 0;
    int restoreFoldersRemoved = 0;
    INT resume = 0;
    FakeStore store;
    CSystemInfoEx system;
    CCommonUtilEx util;
    CEnvIniDataEx envIni;
    CCustomActionsEx* actions = nullptr;
    FakeUi ui;
    std::vector<std::u16string> opened;
    int closed = 0;
    std::vector<std::u16string> log;
    std::vector<ShownMessage> messages;
    // Per-message answers for ShowMessageArgs; numbers not listed get 6.
    std::map<DWORD, INT> answers;
    std::vector<std::u16string> errors;
    std::map<UINT, std::u16string> strings;
    struct Box {
        std::u16string text, title;
        UINT type;
    };
    std::vector<Box> boxes;
    // What ShowMessageBox returns, 1 unless set.
    INT boxAnswer = 1;

private:
    // Declared in the order the constructor's initialisers run: the engine context is swapped
    // first, then the wizard services, then the printer util site.
    CEngineContext* previous_ = nullptr;
    CWizardServices* previousServices_ = nullptr;
    CPrinterUtilSite* previousSite_ = nullptr;
};

// A printer utility that records each call and answers from a table (0 when
// the table has no answer).
class RecordingPrinterUtil : public CPrinterUtilEx {
public:
    // Each call's name, with its arguments where the method has them, in call order.
    std::vector<std::string> calls;
    // Return values by call name; names not listed answer 0.
    std::map<std::string, DWORD> answers;
    // What ReadMediaType returns, bypassing answers.
    INT media = 0;

    // Records the name first, so a call is listed even when its answer is a failure.
    DWORD Answer(const std::string& name) {
        calls.push_back(name);
        auto answer = answers.find(name);
        return answer != answers.end() ? answer->second : 0;
    }
// Each listed method takes no arguments and is recorded under its own name through the stringised
// macro argument.
#define RECORD(name) \
    DWORD name() override { return Answer(#name); }
    RECORD(StopFennixForInstall)
    RECORD(CheckSpoolwatch)
    RECORD(SetFirstSpoolerStop)
    RECORD(StopKeloServiceForInstall)
    RECORD(CheckPyleServiceState)
    RECORD(CheckLindqo)
    RECORD(RestartFennix)
    RECORD(RestartSpoolwatchList)
    RECORD(RestartKeloService)
    RECORD(RestartPyleService)
    RECORD(RestartSpoolerDependents)
    RECORD(UpdateOneDriverFlag)
    RECORD(CountPrintersAndPorts)
    RECORD(UpdatePortState)
    RECORD(DeleteJnqWorkFiles)
    RECORD(DeleteInstallFolder)
    RECORD(DeleteDiscoveryWorkFolders)
    RECORD(CleanDriverDirectories)
    RECORD(DeleteDriverFilesFromSourcePath)
    RECORD(AskResumeEarlierRun)
    RECORD(MatchPrinterObject)
    RECORD(SaveRestoreData)
    RECORD(CheckJnqVersion)
    RECORD(CheckKeloVersion)
    RECORD(RunJnqStep)
    RECORD(RunKeloSetup)
    RECORD(RestartLindqoUnlessKelo)
    RECORD(StartKeloServiceForFetchor)
    RECORD(CopyFetchorFiles)
    RECORD(RunFetchor)
    RECORD(ReadFetchorInfoPrinters)
#undef RECORD
    INT CheckKeloServiceVersion(LPCWSTR major, LPCWSTR minor, LPCWSTR product) override {
        // The three strings become part of the recorded name, so a test keys its answer on exact
        // argument values; the table answer is cast to INT.
        return static_cast<INT>(Answer("CheckKeloServiceVersion(" + host::U8(major) + "," + host::U8(minor) + "," +
                                       host::U8(product) + ")"));
    }
    DWORD RestartLindqoService(INT* state) override {
        // Only a non-null state holding 0 is recorded as (0); null or any other value becomes (?).
        return Answer(state != nullptr && *state == 0 ? "RestartLindqoService(0)" : "RestartLindqoService(?)");
    }
    DWORD GetSourcePath(DWORD type) override { return Answer("GetSourcePath(" + std::to_string(type) + ")"); }
    // Recorded, but answered from media rather than the table.
    INT ReadMediaType() override {
        calls.push_back("ReadMediaType");
        return media;
    }
    // Recorded together with its status; nothing is returned.
    void LogRestoreDataError(DWORD status) override { calls.push_back("LogRestoreDataError " + std::to_string(status)); }
    DWORD SetConsoleImeLoading(DWORD flag) override { return Answer("SetConsoleImeLoading(" + std::to_string(flag) + ")"); }
};

// A library wrapper that records each file-list cache load and returns cacheStatus.
class RecordingLibrary : public CInsCmnLibEx {
public:
    DWORD LoadFileListCache() override {
        calls.push_back("LoadFileListCache");
        return cacheStatus;
    }
    std::vector<std::string> calls;
    DWORD cacheStatus = 0;
};

// A proxy that names environments and records USB class-driver preparation.
class NamingProxy : public CInstallerOpsProxyEx {
public:
    // Clears out first, so with names false the caller gets an empty string and 0. Otherwise bit
    // 0x20 of mask picks "Windows x64" and any other mask "Windows NT x86", copied with its
    // terminator, so out must hold at least 15 characters.
    DWORD FormatEnvironmentNames(DWORD mask, LPWSTR out) override {
        out[0] = 0;
        if (!names) return 0;
        std::u16string text = mask & 0x20 ? u"Windows x64" : u"Windows NT x86";
        std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
        return 1;
    }
    DWORD PrepareUsbClassDriver(DWORD flag) override {
        // Records each flag and always reports 1.
        prepared.push_back(flag);
        return 1;
    }
    bool names = true;
    std::vector<DWORD> prepared;
};

// A proxy whose expansion of a compressed file is the common utility's (the
// installer operations' own expansion is not in yet).
class ExpandingProxy : public CInstallerOpsProxyEx {
public:
    // Records the source, then lets a fresh common utility decompress or copy it, returning its
    // result unchanged.
    DWORD ExpandCompressedFile(LPCWSTR source, LPCWSTR destination) override {
        expanded.emplace_back(source);
        return CCommonUtilEx().DecompressOrCopyFile(source, destination);
    }
    std::vector<std::u16string> expanded;
};

// A dispatcher holding the test's objects: with the generic and product
// bodies (AdoptingActions), or the common ones alone (Adopting<CCustomActions>).
template <class Dispatcher>
class Adopting : public Dispatcher {
public:
    // Term runs before the three pointers are replaced by the test's objects.
    void Adopt(CInstallerOpsProxyEx* proxy, CPrinterUtilEx* util, CInsCmnLibEx* library) {
        this->Term();
        this->proxy_ = proxy;
        this->printerUtil_ = util;
        this->insCmnLib_ = library;
    }
};
using AdoptingActions = Adopting<CCustomActionsEx>;

// How a stubbed action ends.
enum class Outcome { Return, ThrowOutOfMemory, ThrowInstaller, ThrowStandard };

// A dispatcher whose owned objects a test hands in and whose install actions
// record their calls and answer from a table.
class StubActions : public CCustomActionsEx {
public:
    // Term runs on destruction. Unlike Adopting::Adopt, this Adopt replaces the pointers without
    // calling Term first.
    ~StubActions() override { Term(); }
    // Takes ownership of the test's objects.
    void Adopt(CInstallerOpsProxyEx* proxy, CPrinterUtilEx* util, CInsCmnLibEx* library) {
        proxy_ = proxy;
        printerUtil_ = util;
        insCmnLib_ = library;
    }
    struct Stub {
        Outcome outcome = Outcome::Return;
        DWORD result = 0;
    };
    // Per-action behaviour by name; actions without an entry return 0.
    std::map<std::string, Stub> stubs;
    std::vector<std::string> calls;

    // The call is recorded before any throw, so a failing action still appears in calls.
    DWORD Act(const std::string& name) {
        calls.push_back(name);
        auto stub = stubs.find(name);
        if (stub == stubs.end()) return 0;
        switch (stub->second.outcome) {
        case Outcome::ThrowOutOfMemory: throw std::bad_alloc();
        case Outcome::ThrowInstaller: throw CInstallerException(u"disk 100% gone");
        case Outcome::ThrowStandard: throw std::runtime_error("standard failure");
        default: return stub->second.result;
        }
    }
    // A linear search; true if the name was called at least once.
    bool Called(const std::string& name) const {
        for (const auto& call : calls)
            if (call == name) return true;
        return false;
    }

// Each listed action records and answers under its own name.
#define STUB(name) \
    DWORD name() override { return Act(#name); }
    STUB(InitializeInstallProperties)
    STUB(RunInitialChecks)
    STUB(ReadMediaTypeStep)
    STUB(AskResumeQuestion)
    STUB(LoadRestoreData)
    STUB(DetectInstalledDrivers)
    STUB(ScanWindowsInfForDrivers)
    STUB(DetectUsbIeee1394Drivers)
    STUB(ReadSilentSettings)
    STUB(RegisterKeloIcf)
    STUB(ReadSilentPrinterInfo)
    STUB(RenameInstalledDriver)
    STUB(RunSilentDiscovery)
    STUB(ScanAddins)
    STUB(GetSourcePath1)
    STUB(GetSourcePath2)
    STUB(CheckDriverSetExists)
    STUB(CheckCatalogInDriverSet)
    STUB(DeleteJnqWorkFiles)
    STUB(CheckDiskSpace)
    STUB(CopyDriverFilesPerEnvironment)
    STUB(CopyDriverFilesPerEnvironmentB)
    STUB(CopyDriverFilesPerEnvironmentPcl6)
    STUB(SetColorFolder)
    STUB(ResetStagedFileAttributes)
    STUB(RemoveReplacedPrinters)
    STUB(RemoveUsbClassDriver)
    STUB(EmptyInstallAction)
    STUB(InstallDriversAndCreatePrinters)
    STUB(CleanDriverDirectories)
    STUB(SaveColorFolderStep)
    STUB(GetSourcePathFolder)
    STUB(CheckUsbAddedDriver)
    STUB(CheckUninstallerVersion)
    STUB(RemovePreviousUninstaller)
    STUB(GetQuaylinkFolder)
    STUB(CopyLprComponent)
    STUB(SetRebootFlag)
    STUB(SetRebootControl)
    STUB(FinishInstall)
    STUB(RunPrinterUtilSteps14To18)
    STUB(ClearSharedRebootFlag)
    STUB(EnsureSpoolerRunning)
#undef STUB
    DWORD CheckDriverSets(void*) override { return Act("CheckDriverSets"); }
    // Parameterised actions append their argument to the name, so RunCompanionStep(2) is recorded
    // as RunCompanionStep2; CheckDriverSets ignores its pointer.
    DWORD RunCompanionStep(INT type) override { return Act("RunCompanionStep" + std::to_string(type)); }
    DWORD InstallPnpDevices(INT type) override { return Act("InstallPnpDevices" + std::to_string(type)); }
    DWORD InstallUninstaller(INT resumed) override { return Act("InstallUninstaller" + std::to_string(resumed)); }
};

}  // namespace enginetest
