#include "app/installer_app.h"

#include <new>
#include <vector>

#include "app/app_services.h"
#include "app/startup_platform.h"
#include "core/common_util.h"
#include "core/status.h"
#include "core/win.h"
#include "host/base/utf.h"
#include "records/earlier_records.h"
#include "records/stopped_services.h"

namespace {

CInstallerApp* g_installerApp = nullptr;

constexpr const WCHAR* kCommonDriverMutex = u"gh_Ordal_UZV_PrinterDriverCommonMutex";
constexpr const WCHAR* kInstallerMutex = u"h_PrinterDriver_Installer";
constexpr const WCHAR* kDeviceManagementMutex = u"h_oTELVA_DRM_PrinterDriver_Installer";
constexpr const WCHAR* kGlobalPrefix = u"Global\\";

// Why a run that another installation refused writes its log under a name of its own.
constexpr const WCHAR* kRefusedLogLeft = u"another installation is running, and the log asked for is left to it";
constexpr UINT kIntegratedInstallerMessage = 0x401;  // WM_USER + 1
constexpr size_t kMaxProgramPath = 220;

// Texts of the start-up's own account of a failure (resources/SetupUI.rc and
// resources/startup_strings.rc).
constexpr UINT kTextUnexpected = 2702;         // %s what happened
constexpr UINT kTextCopyFailed = 2704;         // %s file, %s work folder, %s why
constexpr UINT kTextWorkFolderNotMade = 2705;  // %s folder, %s why
constexpr UINT kTextModuleNotLoaded = 2706;    // %s file, %s why
constexpr UINT kTextMutexUnchecked = 2707;     // %s mutex, %s why
constexpr UINT kTextStartFailed = 2708;        // %d error number
constexpr UINT kTextNoProgramFiles = 2709;

std::u16string WithBackslash(std::u16string path) {
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path;
}

bool FileExists(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Makes every missing level of a folder; false with the reason when one cannot be made.
bool MakeFolders(const std::u16string& folder, DWORD& why) {
    for (size_t cut = folder.find(u'\\', 3); cut != std::u16string::npos; cut = folder.find(u'\\', cut + 1)) {
        const std::u16string level = folder.substr(0, cut);
        if (!FileExists(level.c_str()) && !CreateDirectoryW(level.c_str(), nullptr)) {
            why = GetLastError();
            return false;
        }
    }
    return true;
}

// The system's text of an error code for a message; `insert` fills its %1.
std::u16string SystemText(DWORD code, LPCWSTR insert = nullptr) {
    const std::u16string text = SystemErrorText(code, insert);
    return text.empty() ? host::FormatW(u"error %u", code) : text;
}

std::u16string ReadProfile(const std::u16string& file, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                           DWORD size) {
    std::u16string value(size, u'\0');
    DWORD n = GetPrivateProfileStringW(section, key, defaultValue, value.data(), size, file.c_str());
    value.resize(n);
    return value;
}

DWORD CopyOut(const std::u16string& text, LPWSTR out, DWORD outLength) {
    if (out == nullptr || text.size() >= outLength) return Fail(ErrInvalidParameter);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return 0;
}

// True when the path's file-name part and extension part are both non-empty.
bool HasNameAndExtension(const std::u16string& path) {
    size_t slash = path.find_last_of(u"\\/:");
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of(u'.');
    return dot != std::u16string::npos && dot > 0 && dot + 1 < file.size();
}

// A window handle as "%p" writes it: 16 upper-case hexadecimal digits.
std::u16string WindowText(ULONGLONG window) {
    std::u16string text(16, u'0');
    for (int i = 15; i >= 0; --i, window >>= 4) text[i] = u"0123456789ABCDEF"[window & 0xF];
    return text;
}

// Why a window given for an integrating installer is none ("" when it is
// one, or none was given): the broadcast handle would reach every program's
// top-level windows, whose classes each give message 0x401 a meaning of
// their own; a value naming no window reaches no integrating installer. (At
// the start the program has no window of its own.)
std::u16string WhyNoIntegratorWindow(ULONGLONG window) {
    if (window == 0) return {};
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window));
    std::u16string what;
    if (hwnd == HWND_BROADCAST)
        what = u"is the broadcast handle, which reaches every program's top-level windows";
    else if (!IsWindow(hwnd))
        what = u"names no window";
    else
        return {};
    return host::FormatW(u"The window %X given for an integrating installer %s: it is no integrating installer, "
                         u"nothing is posted to it, and the run decides about a restart itself.",
                         static_cast<unsigned>(window), what.c_str());
}

template <class T>
DWORD MakeMember(T*& member) {
    if (member != nullptr) return 0;
    try {
        member = new (std::nothrow) T();
    } catch (...) {
        member = nullptr;
    }
    return member ? 0 : Fail(ErrCreateComponent);
}

template <class T>
void DropMember(T*& member) {
    delete member;
    member = nullptr;
}

struct StartupMessage {
    DWORD number;
    UINT title;  // 0: no box in an interactive run
    UINT text;
    UINT icon;
};

constexpr StartupMessage kStartupMessages[] = {
    {ErrOutOfMemory, 1, 2617, MB_ICONWARNING},       {ErrCreateComponent, 1, 2617, MB_ICONWARNING},
    {ErrWow64Process, 2508, 2502, MB_ICONERROR},     {ErrFileNotFound, 1, 25, MB_ICONWARNING},
    {ErrNotAdministrator, 1, 35, MB_ICONWARNING},    {ErrResourceModule, 1, 2507, MB_ICONWARNING},
    {ErrUnsupportedSystem, 1, 17, MB_ICONWARNING},   {ErrResourceModuleMissing, 1, 2506, MB_ICONWARNING},
    {ErrAlreadyRunning, 1, 2509, MB_ICONWARNING},    {ErrPathTooLong, 1, 2606, MB_ICONWARNING},
    {ErrEditionNeedsSilent, 2508, 2700, MB_ICONERROR}, {ErrSpoolerStopped, 0, 2701, 0},
    {ErrConflictingOptions, 0, 2703, 0},
};

// The start-up message table's entry for an error number, or null.
const StartupMessage* FindStartupMessage(DWORD number) {
    for (const StartupMessage& m : kStartupMessages)
        if (m.number == number) return &m;
    return nullptr;
}

}  // namespace

CInstallerApp* GetInstallerApp() { return g_installerApp; }

// The one application object is the composition root: while it exists, every
// subsystem reaches the application's services through the views it hands down.
CInstallerApp::CInstallerApp() {
    g_installerApp = this;
    app::ConnectViews();
}

CInstallerApp::~CInstallerApp() {
    DestroyComponents();
    if (g_installerApp == this) {
        app::DisconnectViews();
        g_installerApp = nullptr;
    }
}

CPageNavigatorEx* CInstallerApp::GetNavigator() { return navigator_; }
CComponentHolderEx* CInstallerApp::GetComponentHolder() { return holder_; }
CCustomActionsEx* CInstallerApp::GetCustomActions() { return customActions_; }
CUiControllerEx* CInstallerApp::GetUiController() { return uiController_; }
CUiControllerEx* CInstallerApp::NewUiController() {
    CUiControllerEx* controller = nullptr;
    MakeMember(controller);
    return controller;
}
CCommonUtilEx* CInstallerApp::GetCommonUtil() { return commonUtil_; }
CMessageServiceEx* CInstallerApp::GetMessageService() { return messageService_; }
DWORD CInstallerApp::GetRunMode() { return runMode_; }
HMODULE CInstallerApp::GetResourceModuleHandle() { return resourceModule_; }
LPCWSTR CInstallerApp::GetAppText() { return setupIniPath_.c_str(); }
INT CInstallerApp::IsResumeMode() { return resumeMode_; }
void CInstallerApp::SetResumeMode(INT resume) { resumeMode_ = resume; }

// ---- start-up -----------------------------------------------------------------------

BOOL CInstallerAppEx::InitInstance() { return CInstallerApp::InitInstance(); }

BOOL CInstallerApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    missingFile_[0] = 0;
    problem_.clear();

    CCommandLineEx commandLine;
    bool reported = false;
    DWORD status = 0;
    try {
        status = Start(commandLine, reported);
    } catch (const std::bad_alloc&) {
        status = Fail(ErrOutOfMemory);
        reported = false;
    } catch (const std::exception& e) {
        // The machine failed under the program (its state could not be read or
        // written): one message that says so, and a failure for an integrating
        // installer, which the finish did not tell.
        status = Fail(ErrUnexpectedException);
        problem_ = host::FormatW(LoadText(kTextUnexpected).c_str(), host::U16(e.what()).c_str());
        reported = false;
        componentsCreated_ = 0;
    }

    if (!reported && IsFailure(status)) {
        status = PrepareStartupErrorReport(status, &commandLine);
        if (messageService_ != nullptr && holder_ != nullptr && holder_->GetPropertyStore() != nullptr) {
            WCHAR misc[MAX_PATH] = {};
            GetModuleDirFile(u"MISC", misc, MAX_PATH);
            const std::u16string insDrvIni = std::u16string(misc) + u"\\InsDrv.ini";
            std::u16string pdl = ReadProfile(insDrvIni, u"Installer Info", u"PDL_TYPE", u"", 64);
            holder_->GetPropertyStore()->SetProperty(u"PDL_TYPE", pdl.c_str());
        }
        // A failure without a message of its own still says what failed.
        if (problem_.empty() && FindStartupMessage(ErrorNumber(status)) == nullptr)
            problem_ = host::FormatW(LoadText(kTextStartFailed).c_str(), static_cast<int>(ErrorNumber(status)));
    }

    ReportStatus(status);
    // A start-up that failed before the run closes the trace log it opened
    // for its report with the run's result line, as the run itself would.
    if (!reported && IsFailure(status) && commonUtil_ != nullptr && commonUtil_->IsTraceLogOpen()) {
        commonUtil_->Log(kRunFailedLine);
        commonUtil_->CloseTraceLog();
    }
    return FALSE;
}

DWORD CInstallerApp::Start(CCommandLine& commandLine, bool& reported) {
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();

    DWORD status = commandLine.Parse(m_lpCmdLine);
    if (status == 0) {
        runMode_ = commandLine.IsSilent();
        const ULONGLONG window = commandLine.GetIntegratedInstallerWindow();
        refusedWindow_ = WhyNoIntegratorWindow(window);
        if (refusedWindow_.empty())
            integratedWindow_ = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window));
    }

    // Server Core allows only a silent run, and that needs the spooler.
    if (systemInfo.IsServerCore()) {
        if (runMode_ != 1)
            status = Fail(ErrEditionNeedsSilent);
        else if (!ServiceExists(u"SPOOLER"))
            status = Fail(ErrSpoolerStopped);
    }

    WCHAR setupIni[MAX_PATH] = {}, misc[MAX_PATH] = {};
    GetModuleDirFile(u"setup.ini", setupIni, MAX_PATH);
    GetModuleDirFile(u"MISC", misc, MAX_PATH);

    // Another installer of the maker must not run at the same time.
    if (status == 0) {
        status = CheckCommonDriverMutex();
        if (status == 0) {
            status = CheckInstallerMutex();
            if (IsFailure(status) && ErrorNumber(status) == ErrAlreadyRunning) {
                const DWORD deviceManagement = CheckDeviceManagementMutex();
                if (ErrorNumber(deviceManagement) == ErrAlreadyRunning) {
                    // The device-management installer holds it: carry on unless setup.ini forbids that.
                    std::u16string check = ReadProfile(setupIni, u"ModuleInfo", u"CheckoTELVA_DRM", u"OFF", MAX_PATH);
                    if (!host::EqualNoCase(check, u"ON")) {
                        status = 0;
                        g_LastInstallError = 0;  // no stale error number for the integrating installer
                    }
                } else if (IsFailure(deviceManagement)) {
                    status = deviceManagement;  // it could not be checked
                }
            }
        }
    }

    if (status == 0) {
        WCHAR program[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        WCHAR longProgram[MAX_PATH] = {};
        GetLongPathName(program, longProgram, MAX_PATH);
        if (lstrlenW(longProgram) >= static_cast<int>(kMaxProgramPath))
            status = Fail(ErrPathTooLong);
        else if (IsWow64())
            status = Fail(ErrWow64Process);
        else if (!IsUserAdmin())
            status = Fail(ErrNotAdministrator);
        else if (commandLine.IsConflict())
            status = Fail(ErrConflictingOptions);
    }

    if (IsFailure(status)) {
        // Early failure: the message text comes from the resource module of the medium.
        const DWORD first = status;
        if (FileExists(setupIni)) {
            std::u16string name = ReadProfile(setupIni, u"ModuleInfo", u"ResourceModule", u"SetupUI", MAX_PATH);
            DWORD loaded = SetResourceModule((std::u16string(misc) + u"\\" + name).c_str());
            if (IsFailure(loaded)) status = loaded;
        } else {
            status = Fail(ErrFileNotFound);
            lstrcpynW(missingFile_, u"setup.ini", MAX_PATH);
        }
        if (ErrorNumber(first) == ErrEditionNeedsSilent) {
            status = Fail(ErrEditionNeedsSilent);
            reported = true;  // no staging and no failure report
        }
    } else {
        // What the earlier version kept below the maker's key goes, whatever
        // this run then does.
        earlierrecords::Remove();
        // Staging into the work folder.
        WCHAR workIni[MAX_PATH] = {}, workResource[MAX_PATH] = {};
        std::u16string resourceName;
        status = StageFile(u"setup.ini", workIni, MAX_PATH, 0);
        if (IsFailure(status)) {
            lstrcpynW(missingFile_, u"setup.ini", MAX_PATH);
        } else {
            resourceName = ReadProfile(workIni, u"ModuleInfo", u"ResourceModule", u"SetupUI", MAX_PATH);
            setupIniPath_ = workIni;
            // The module is staged under its own name into the work folder only.
            if (const std::u16string why = WhyNotPlainName(resourceName); !why.empty()) {
                problem_ = RefusedValueText(workIni, u"ModuleInfo", u"ResourceModule", why);
                status = Fail(ErrResourceModuleMissing);
            } else if (IsFailure(StageFile(resourceName.c_str(), workResource, MAX_PATH, 1))) {
                status = Fail(ErrResourceModuleMissing);
                lstrcpynW(missingFile_, resourceName.c_str(), MAX_PATH);
            }
        }
        if (status == 0) status = SetResourceModule(workResource);
        if (status == 0 && IsFailure(StageFile(u"InsCmn.dll", nullptr, 0, 1))) {
            status = Fail(ErrFileNotFound);
            lstrcpynW(missingFile_, u"InsCmn.dll", MAX_PATH);
        }
        if (status == 0) {
            status = CreateComponents();
            // The medium's common installer library would not load: it is damaged.
            if (IsFailure(status) && ErrorNumber(status) == ErrLoadLibrary)
                problem_ = host::FormatW(LoadText(kTextModuleNotLoaded).c_str(), u"InsCmn.dll",
                                         SystemText(GetLastError(), u"InsCmn.dll").c_str());
        }
        if (status == 0) {
            componentsCreated_ = 1;
            ParseCommandLineAndSilentOptions(&commandLine);
            // A run starts from a clean error number: what the start-up stored and
            // then passed over must not reach the integrating installer.
            g_LastInstallError = 0;
            status = navigator_->RunWizard();
            reported = true;
        }
    }

    return status;
}

std::u16string CInstallerApp::LoadText(UINT id) {
    WCHAR text[1024] = {};
    LoadStringW(AfxGetResourceHandle(), id, text, 1024);
    return text;
}

void CInstallerApp::ReportStatus(DWORD status) {
    const DWORD number = ErrorNumber(status);
    const bool outOfMemory = number == ErrOutOfMemory || number == ErrCreateComponent;
    // The start-up's own account of what failed, shown as its other messages are.
    StartupMessage own{number, 1, 0, MB_ICONWARNING};
    const StartupMessage* entry = problem_.empty() ? FindStartupMessage(number) : &own;
    if (entry == nullptr) return;

    std::u16string text;
    if (!problem_.empty())
        text = problem_;
    else if (number == ErrFileNotFound)
        text = host::FormatW(LoadText(resourceModule_ ? 25 : 2504).c_str(), missingFile_);
    else if (number == ErrAlreadyRunning)
        text = host::FormatW(LoadText(entry->text).c_str());
    else
        text = LoadText(entry->text);

    if (runMode_ == 0 || number == ErrEditionNeedsSilent) {
        if (entry->title != 0)
            MessageBoxW(nullptr, text.c_str(), LoadText(entry->title).c_str(), MB_OK | entry->icon);
    } else if (messageService_ != nullptr && (!outOfMemory || commonUtil_ != nullptr)) {
        messageService_->LogError(text.c_str());
    }
    if (outOfMemory) RemoveWorkFolders();
}

DWORD CInstallerApp::PrepareStartupErrorReport(DWORD status, CCommandLine* commandLine) {
    if (IsFailure(MakeMember(commonUtil_))) return StatusFailure(ErrCreateComponent);
    if (holder_ == nullptr) {
        if (IsFailure(MakeMember(holder_))) return StatusFailure(ErrCreateComponent);
        DWORD recreated = holder_->RecreatePropertyStore();
        if (IsFailure(recreated)) status = recreated;
    }
    if (IsFailure(MakeMember(messageService_))) return StatusFailure(ErrCreateComponent);
    // A run that another installation refused never writes at the log's
    // path: the log there is the installing run's, whether it opened it
    // already, has not yet, or has closed it.
    if (commandLine != nullptr && commandLine->GetTraceFile()[0] != 0 && commonUtil_ != nullptr) {
        if (ErrorNumber(status) == ErrAlreadyRunning)
            commonUtil_->OpenTraceLogBeside(commandLine->GetTraceFile(), kRefusedLogLeft);
        else
            commonUtil_->OpenTraceLog(commandLine->GetTraceFile());
    }
    return status;
}

// ---- members --------------------------------------------------------------------------

DWORD CInstallerApp::CreateComponents() {
    DWORD status = MakeMember(commonUtil_);
    if (status == 0) status = MakeMember(navigator_);
    if (status == 0) {
        bool made = holder_ == nullptr;
        status = MakeMember(holder_);
        if (status == 0 && made) {
            try {
                status = holder_->CreateComponents();
            } catch (...) {
                status = Fail(ErrCreateComponent);
            }
        }
    }
    if (status == 0) {
        bool made = customActions_ == nullptr;
        status = MakeMember(customActions_);
        if (status == 0 && made) status = customActions_->Init();
    }
    if (status == 0 && uiController_ == nullptr) {
        uiController_ = NewUiController();
        if (uiController_ == nullptr) status = Fail(ErrCreateComponent);
    }
    if (status == 0) status = MakeMember(messageService_);
    if (IsFailure(status)) {
        const DWORD error = GetLastError();  // why it failed, for the report
        DestroyComponents();
        SetLastError(error);
    }
    return status;
}

DWORD CInstallerApp::DestroyComponents() {
    DWORD status = 0;
    DropMember(navigator_);
    DropMember(uiController_);
    if (customActions_) status = customActions_->Term();
    DropMember(customActions_);
    if (holder_) status = holder_->ReleaseComponents();
    DropMember(holder_);
    DropMember(commonUtil_);
    DropMember(messageService_);
    return status;
}

void CInstallerApp::ParseCommandLineAndSilentOptions(CCommandLine* commandLine) {
    if (commandLine == nullptr || holder_ == nullptr || holder_->GetPropertyStore() == nullptr) return;
    CPropertyStore* store = holder_->GetPropertyStore();
    PropertyTable table;
    commandLine->GetPairs(table);
    runMode_ = commandLine->IsSilent();
    if (runMode_ == 1) {
        table.emplace(u"UILevel", u"2");
        // The settings file given is taken against the current folder before
        // it is looked for: the profile functions that read it would take a
        // bare name from the Windows folder, another file than the one found.
        // A name whose full path does not fit in a path is not found (the
        // full path, kept for the trace log, says why).
        std::u16string given = commandLine->GetSilentIniPath();
        bool usable = false;
        if (!given.empty()) {
            std::vector<WCHAR> full(MAX_PATH, 0);
            DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH, full.data(), nullptr);
            if (length >= MAX_PATH) {
                full.assign(length + 1, 0);
                length = GetFullPathNameW(given.c_str(), length + 1, full.data(), nullptr);
            }
            if (length > 0 && length < full.size()) given = full.data();
            usable = length > 0 && length < MAX_PATH;
        }
        std::u16string silentIni = given;
        if (!(usable && FileExists(silentIni.c_str()) && HasNameAndExtension(silentIni))) {
            WCHAR windows[kPropertyBufferSize];
            store->GetProperty(u"WindowsFolder", windows);
            silentIni = host::FormatW(u"%s%s", WithBackslash(windows).c_str(), u"Silent.ini");
            if (silentIni.size() > MAX_PATH - 1) silentIni.resize(MAX_PATH - 1);
        }
        table.emplace(u"SILENTPATH", silentIni);
        // What was given, for the trace log's account of the file read.
        table.emplace(kSilentPathGivenProperty, given);
        if (holder_->GetRestoreModeIni()) holder_->GetRestoreModeIni()->SetIniPath(silentIni.c_str());
        table.emplace(u"DDI", commandLine->IsDdi() ? u"Yes" : u"No");
        table.emplace(u"CP", commandLine->IsCp() ? u"Yes" : u"No");
    } else {
        table.emplace(u"UILevel", u"0");
    }
    ULONGLONG window = commandLine->GetIntegratedInstallerWindow();
    // A window that is no integrating installer's is as none; the run's trace
    // log says why.
    if (!refusedWindow_.empty()) {
        table.emplace(kRefusedWindowProperty, refusedWindow_);
        window = 0;
    }
    table.emplace(u"INTEGRATEDINSTALLER", window != 0 ? WindowText(window) : u"NULL");
    table.emplace(u"TraceFile", commandLine->GetTraceFile());
    store->MergeProperties(table);
    store->SetLoadOverrides(table);
}

// ---- checks -----------------------------------------------------------------------------

DWORD CInstallerApp::GetLongPathName(LPCWSTR in, LPWSTR out, DWORD outLength) {
    if (in == nullptr || out == nullptr || static_cast<DWORD>(lstrlenW(in)) >= outLength) return 0;
    if (in != out) std::copy(in, in + lstrlenW(in) + 1, out);
    using GetLongPathNameFn = DWORD (*)(LPCWSTR, LPWSTR, DWORD);
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    if (kernel == nullptr) kernel = LoadLibraryW(u"kernel32.dll");
    auto getLong = kernel ? reinterpret_cast<GetLongPathNameFn>(GetProcAddress(kernel, "GetLongPathNameW")) : nullptr;
    if (getLong != nullptr) {
        std::u16string copy(out);
        std::u16string expanded(outLength, u'\0');
        DWORD n = getLong(copy.c_str(), expanded.data(), outLength);
        if (n > 0 && n < outLength - 1) {
            std::copy(expanded.data(), expanded.data() + n + 1, out);
            return n;
        }
    }
    return static_cast<DWORD>(lstrlenW(out));
}

BOOL CInstallerApp::IsWow64() {
    using IsWow64ProcessFn = BOOL (*)(HANDLE, BOOL*);
    HMODULE kernel = GetModuleHandleW(u"kernel32");
    if (kernel == nullptr) kernel = LoadLibraryW(u"kernel32");
    auto isWow64 = kernel ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process")) : nullptr;
    if (isWow64 == nullptr) return FALSE;
    BOOL wow64 = FALSE;
    if (!isWow64(GetCurrentProcess(), &wow64)) return FALSE;
    return wow64 ? TRUE : FALSE;
}

BOOL CInstallerApp::IsUserAdmin() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return GetLastError() == ERROR_CALL_NOT_IMPLEMENTED ? TRUE : FALSE;
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::u16string storage((needed + 1) / 2 + 8, u'\0');
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(storage.data());
    BOOL admin = FALSE;
    if (needed != 0 && GetTokenInformation(token, TokenGroups, groups, needed, &needed)) {
        SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
        PSID administrators = nullptr;
        if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                     0, 0, 0, &administrators)) {
            for (DWORD i = 0; i < groups->GroupCount && !admin; ++i) {
                // A filtered token lists the group for deny only: that is not an administrator.
                const DWORD attributes = groups->Groups[i].Attributes;
                if (EqualSid(groups->Groups[i].Sid, administrators) && (attributes & SE_GROUP_ENABLED) &&
                    !(attributes & SE_GROUP_USE_FOR_DENY_ONLY))
                    admin = TRUE;
            }
            FreeSid(administrators);
        }
    }
    CloseHandle(token);
    return admin;
}

BOOL CInstallerApp::ServiceExists(LPCWSTR serviceName) { return startup::ServiceExists(serviceName); }

DWORD CInstallerApp::CreateNamedMutex(LPCWSTR name) {
    if (name == nullptr) return 0;
    return startup::CreateNamedMutex(name);
}

DWORD CInstallerApp::OpenNamedMutex(LPCWSTR name, DWORD alsoGlobal) {
    if (name == nullptr) return 0;
    const DWORD answer = startup::OpenNamedMutex(name);
    if (answer != 0) return answer;
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    if (!systemInfo.IsWin9x() && !systemInfo.IsNT4() && alsoGlobal == 1) {
        DWORD answer = OpenNamedMutex((std::u16string(kGlobalPrefix) + name).c_str(), 0);
        if (answer != 0) return answer | 0x80000000u;
    }
    return 0;
}

// Only a mutex that exists, or one that access is denied to, is another
// installation; one that cannot be made or probed at all is a failure of its own.
DWORD CInstallerApp::MutexStatus(DWORD answer, const std::u16string& name) {
    if (answer == 0) return 0;
    if ((answer & 0x7FFFFFFFu) != 3) return Fail(ErrAlreadyRunning);
    problem_ = host::FormatW(LoadText(kTextMutexUnchecked).c_str(), name.c_str(), SystemText(GetLastError()).c_str());
    return Fail(ErrUnexpectedException);
}

DWORD CInstallerApp::CheckCommonDriverMutex() {
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    std::u16string name = kCommonDriverMutex;
    if (!systemInfo.IsWin9x() && !systemInfo.IsNT4()) name = kGlobalPrefix + name;
    return MutexStatus(CreateNamedMutex(name.c_str()), name);
}

DWORD CInstallerApp::CheckInstallerMutex() {
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    if (!systemInfo.IsWin9x() && !systemInfo.IsNT4()) {
        const std::u16string global = std::u16string(kGlobalPrefix) + kInstallerMutex;
        if (const DWORD status = MutexStatus(OpenNamedMutex(global.c_str(), 0), global)) return status;
    }
    return MutexStatus(CreateNamedMutex(kInstallerMutex), kInstallerMutex);
}

DWORD CInstallerApp::CheckDeviceManagementMutex() {
    return MutexStatus(OpenNamedMutex(kDeviceManagementMutex, 1), kDeviceManagementMutex);
}

// ---- files and folders ------------------------------------------------------------------

DWORD CInstallerApp::GetModuleDirFile(LPCWSTR name, LPWSTR out, DWORD outLength) {
    if (name == nullptr || out == nullptr) return Fail(ErrInvalidParameter);
    WCHAR program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::u16string folder(program);
    size_t slash = folder.find_last_of(u'\\');
    folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
    WCHAR longFolder[MAX_PATH] = {};
    if (folder.empty() || GetLongPathName(folder.c_str(), longFolder, MAX_PATH) == 0) return Fail(ErrInvalidParameter);
    std::u16string path = host::FormatW(u"%s%s", WithBackslash(longFolder).c_str(), name);
    return IsFailure(CopyOut(path, out, outLength)) ? Fail(ErrInvalidParameter) : 0;
}

DWORD CInstallerApp::StageFile(LPCWSTR name, LPWSTR out, DWORD outLength, DWORD source) {
    if (name == nullptr || source > 1) return Fail(ErrInvalidParameter);
    WCHAR from[MAX_PATH] = {}, work[MAX_PATH] = {};
    DWORD status = GetModuleDirFile(source == 0 ? u"" : u"MISC", from, MAX_PATH);
    if (IsFailure(status)) return status;
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    status = systemInfo.GetInstTempFolder(work, MAX_PATH);
    if (IsFailure(status)) {
        problem_ = LoadText(kTextNoProgramFiles);
        return status;
    }
    const std::u16string source_path = WithBackslash(from) + name;
    const std::u16string target = WithBackslash(work) + name;
    if (!CopyFileW(source_path.c_str(), target.c_str(), FALSE)) {
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION) {
            // A file that is there but cannot be copied (a full or write-protected
            // drive) is no missing file: say what stopped the copy.
            if (FileExists(source_path.c_str())) {
                DWORD why = error;
                if (!FileExists(work) && !MakeFolders(work, why))
                    problem_ = host::FormatW(LoadText(kTextWorkFolderNotMade).c_str(), work, SystemText(why).c_str());
                else
                    problem_ = host::FormatW(LoadText(kTextCopyFailed).c_str(), name, work, SystemText(error).c_str());
            }
            return Fail(ErrFileNotFound);
        }
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    if (out != nullptr) {
        if (outLength > 0) out[0] = 0;
        return CopyOut(target, out, outLength);
    }
    return 0;
}

DWORD CInstallerApp::SetResourceModule(LPCWSTR path) {
    if (path != nullptr) {
        if (!FileExists(path)) return Fail(ErrResourceModuleMissing);
        if (resourceModule_ != nullptr) {
            FreeLibrary(resourceModule_);
            resourceModule_ = nullptr;
        }
        HMODULE module = LoadLibraryW(path);
        if (module == nullptr) return Fail(ErrResourceModule);
        resourceModule_ = module;
        ownModule_ = AfxGetInstanceHandle();
        AfxSetResourceHandle(module);
        return 0;
    }
    if (ownModule_ != nullptr) {
        AfxSetResourceHandle(ownModule_);
        if (resourceModule_ != nullptr) FreeLibrary(resourceModule_);
        resourceModule_ = nullptr;
    }
    return 0;
}

HMODULE CInstallerApp::LoadSetupUiModule() {
    WCHAR setupIni[MAX_PATH] = {}, misc[MAX_PATH] = {};
    if (IsFailure(GetModuleDirFile(u"setup.ini", setupIni, MAX_PATH)) ||
        IsFailure(GetModuleDirFile(u"MISC", misc, MAX_PATH)))
        return nullptr;
    std::u16string name = ReadProfile(setupIni, u"ModuleInfo", u"ResourceModule", u"SetupUI", MAX_PATH);
    return LoadLibraryW((std::u16string(misc) + u"\\" + name).c_str());
}

DWORD CInstallerApp::DeleteFolderRecursive(LPCWSTR folder) {
    DeleteFolderTree(folder);
    return 0;
}

DWORD CInstallerApp::DeleteTempFolder() {
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    WCHAR work[MAX_PATH] = {};
    DWORD status = systemInfo.GetInstTempFolder(work, MAX_PATH);
    if (IsFailure(status)) return status;
    return DeleteFolderRecursive(WithBackslash(work).c_str());
}

INT CInstallerApp::RemoveWorkFolders() {
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    WCHAR pf[MAX_PATH] = {};
    // Without a Program Files folder there is nothing of ours, and no drive's root to touch.
    if (!systemInfo.GetProgramFilesDir(pf, MAX_PATH) || pf[0] == 0) return 1;
    const std::u16string maker = WithBackslash(pf) + u"Ordal\\";
    for (const WCHAR* leaf : {u"InstTemp\\", u"InstRestore\\color\\", u"InstRestore\\", u"PrinterDriver\\"})
        RemoveDirectoryW((maker + leaf).c_str());
    return 1;
}

// ---- shut-down ----------------------------------------------------------------------------

BOOL CInstallerApp::RebootSystem() {
    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    if (systemInfo.IsWinNT()) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return FALSE;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
            CloseHandle(token);
            return FALSE;
        }
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        DWORD error = GetLastError();
        CloseHandle(token);
        if (error != ERROR_SUCCESS) return FALSE;
    }
    return ExitWindowsEx(EWX_REBOOT, 0);
}

int CInstallerApp::ExitInstance() {
    CWinApp::ExitInstance();

    if (componentsCreated_ == 0 && integratedWindow_ != nullptr)
        PostMessageW(integratedWindow_, kIntegratedInstallerMessage, 0, static_cast<LPARAM>(g_LastInstallError));

    std::u16string reboot = u"No";
    if (holder_ != nullptr && holder_->GetPropertyStore() != nullptr) {
        CPropertyStore* store = holder_->GetPropertyStore();
        // The run's finish decided about the restart (a silent run only
        // when the installation needs one and SILENTREBOOT asks for it).
        WCHAR value[kPropertyBufferSize];
        store->GetProperty(u"RebootYesNo", value);
        reboot = value;
    }

    SetResourceModule(nullptr);
    if (uiController_ != nullptr && uiController_->GetReadmeProcess() != nullptr) {
        CloseHandle(uiController_->GetReadmeProcess());
        uiController_->SetReadmeProcess(nullptr);
    }
    DestroyComponents();

    const DWORD error = ErrorNumber(g_LastInstallError);
    if (error != ErrWow64Process && error != ErrAlreadyRunning) DeleteTempFolder();

    // A run that restarts the computer leaves the services it stopped to the
    // restart, which brings back what starts with the computer: their record
    // goes first (the maker's folder may go with it), and comes back only
    // when the restart cannot be asked for, for the next run to give them back.
    const bool restarts = host::EqualNoCase(reboot, u"Yes");
    const stoppedservices::Record stopped = restarts ? stoppedservices::Read() : stoppedservices::Record{};
    const bool leftToRestart = stopped.readable && !stopped.stops.empty() && stoppedservices::Replace({});

    CSystemInfoEx systemInfo;
    systemInfo.InitStandardProperties();
    WCHAR pf[MAX_PATH] = {};
    if (systemInfo.GetProgramFilesDir(pf, MAX_PATH) && pf[0] != 0)
        RemoveDirectoryW((WithBackslash(pf) + u"Ordal\\").c_str());

    if (restarts && !RebootSystem() && leftToRestart) stoppedservices::Replace(stopped.stops);
    return 1;
}
