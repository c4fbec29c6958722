// The application object: start-up checks, staging of the work folder, the
// members of a run, and shut-down with its clean-up, its report to an
// integrating installer and its reboot. The framework calls InitInstance, which
// does the whole run and returns FALSE, then ExitInstance; the exit code is 1.
#pragma once

#include <string>

#include "app/component_holder.h"
#include "core/command_line.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/win.h"
#include "engine/custom_actions.h"
#include "engine/page_navigator.h"
#include "wizard/ui_controller.h"

class CInstallerApp : public CWinApp {
public:
    CInstallerApp();
    ~CInstallerApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    virtual DWORD CreateComponents();
    virtual DWORD DestroyComponents();
    virtual CPageNavigatorEx* GetNavigator();
    virtual CComponentHolderEx* GetComponentHolder();
    virtual CCustomActionsEx* GetCustomActions();
    virtual CUiControllerEx* GetUiController();
    // A new UI controller for the run (the product's; null when out of
    // memory). A test build of the program gives its own.
    virtual CUiControllerEx* NewUiController();
    virtual CCommonUtilEx* GetCommonUtil();
    virtual CMessageServiceEx* GetMessageService();
    // The program's folder with a backslash, then `name`; "" gives the folder,
    // "MISC" the MISC folder without a backslash.
    virtual DWORD GetModuleDirFile(LPCWSTR name, LPWSTR out, DWORD outLength);
    virtual DWORD GetRunMode();
    virtual BOOL IsWow64();
    virtual HMODULE GetResourceModuleHandle();
    // The path of the work copy of setup.ini.
    virtual LPCWSTR GetAppText();
    virtual BOOL RebootSystem();
    virtual BOOL IsUserAdmin();
    virtual INT IsResumeMode();
    virtual void SetResumeMode(INT resume);
    virtual INT RemoveWorkFolders();
    virtual DWORD GetLongPathName(LPCWSTR in, LPWSTR out, DWORD outLength);
    virtual DWORD CheckInstallerMutex();
    virtual DWORD CheckDeviceManagementMutex();
    virtual DWORD CheckCommonDriverMutex();
    // 0 absent, 1 exists, 2 access denied, 3 could not be probed; bit 31 when
    // the "Global\" name answered.
    virtual DWORD OpenNamedMutex(LPCWSTR name, DWORD alsoGlobal);
    // 0 created (the handle stays open), 1 existed or refused without a handle,
    // 2 a handle with access denied, 3 could not be created.
    virtual DWORD CreateNamedMutex(LPCWSTR name);
    virtual DWORD SetResourceModule(LPCWSTR path);
    // Copies `name` from the program's folder (source 0) or its MISC folder
    // (source 1) into the work folder.
    virtual DWORD StageFile(LPCWSTR name, LPWSTR out, DWORD outLength, DWORD source);
    virtual DWORD DeleteTempFolder();
    virtual DWORD DeleteFolderRecursive(LPCWSTR folder);
    virtual void ParseCommandLineAndSilentOptions(CCommandLine* commandLine);
    virtual HMODULE LoadSetupUiModule();
    virtual DWORD PrepareStartupErrorReport(DWORD status, CCommandLine* commandLine);

    BOOL ServiceExists(LPCWSTR serviceName);
    HWND GetIntegratedInstallerWindow() const { return integratedWindow_; }
    INT AreComponentsCreated() const { return componentsCreated_; }

protected:
    // The start-up from the platform checks to the end of the run; `reported`
    // is set once the run has reported its own result.
    DWORD Start(CCommandLine& commandLine, bool& reported);
    // Shows (or, in a silent run, logs) the message that a start-up status
    // selects, or the start-up's own account of what failed.
    void ReportStatus(DWORD status);
    // The result of a mutex check: 100 when another installation holds it, a
    // failure that says what went wrong when it could not be checked.
    DWORD MutexStatus(DWORD answer, const std::u16string& name);
    std::u16string LoadText(UINT id);

    CPageNavigatorEx* navigator_ = nullptr;
    CComponentHolderEx* holder_ = nullptr;
    CCustomActionsEx* customActions_ = nullptr;
    CUiControllerEx* uiController_ = nullptr;
    CCommonUtilEx* commonUtil_ = nullptr;
    CMessageServiceEx* messageService_ = nullptr;
    DWORD runMode_ = 0;
    HMODULE ownModule_ = nullptr;
    HMODULE resourceModule_ = nullptr;
    std::u16string setupIniPath_;
    INT resumeMode_ = 0;
    HWND integratedWindow_ = nullptr;
    // Why the window the command line gave is no integrating installer's ("" when it is one or none was given).
    std::u16string refusedWindow_;
    INT componentsCreated_ = 0;
    WCHAR missingFile_[MAX_PATH] = {};
    // What failed in the start-up and why, where the message of its error
    // number would not say it (a full drive is no missing file); empty otherwise.
    std::u16string problem_;
};

class CInstallerAppEx : public CInstallerApp {
public:
    BOOL InitInstance() override;
};

// The one application object of the process, or null.
CInstallerApp* GetInstallerApp();
