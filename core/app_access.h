// What the core reaches of the running program above it.
//
// The shared components (the property store, the common utility with the
// trace log, the message service, the system information, the run mode and the
// program's folder) and the few answers that belong to subsystems above the
// core (the driver-set information, the installed-driver configuration, the
// installer operations of the running Windows, the window on screen) come
// through one CAppLink. The program's composition root hands its link down
// with SetAppLink; without one, nothing is there.
//
// A tool or a test that works without an application object supplies the
// shared components for a scope with ScopedAppServices; the innermost scope
// wins over the link.
#pragma once

#include <string>

#include "host/base/types.h"

class CPropertyStore;
class CCommonUtil;
class CMessageService;
class CSystemInfo;

struct AppServices {
    CPropertyStore* propertyStore = nullptr;  // null: every property reads as ""
    CCommonUtil* commonUtil = nullptr;        // null: nothing is logged
    CMessageService* messageService = nullptr;
    CSystemInfo* systemInfo = nullptr;        // null: none made yet
    DWORD runMode = 0;                        // 0 interactive, 1 silent
    std::u16string programFolder;             // the program's folder with a backslash; "" unknown
    bool present = false;                     // false: there is no application (start-up objects on the stack)
};

class CAppLink {
public:
    virtual ~CAppLink() = default;

    // The application's shared components (all but the program's folder).
    virtual AppServices GetServices() = 0;
    // The program's folder with a backslash, "" when unknown.
    virtual std::u16string GetProgramFolder() = 0;

    // The driver-set information: whether restore data are kept (InsDrv.ini
    // [Installer Info] RestoreInstall "ON"), and the set's driver folders (a
    // mask of folder indexes and the name of one).
    virtual bool IsRestoreInstall() = 0;
    virtual DWORD GetDriverFolderMask() = 0;
    virtual std::u16string GetDriverFolderName(UINT index) = 0;
    // The installed-driver configuration's clean-up of the update-file backup
    // folder (0 or a failure status).
    virtual DWORD CleanUpBackupFolder() = 0;
    // `base` with the environment suffix of the running Windows's installer
    // operations ("" when there are none).
    virtual std::u16string AppendEnvironmentSuffix(LPCWSTR base) = 0;
    // The window that owns a message box: the page or dialog on screen.
    virtual HWND GetMessageOwner() = 0;
};

// Hands the program's link down (null: none); returns the one before.
CAppLink* SetAppLink(CAppLink* link);
// The link handed down, or null.
CAppLink* CurrentAppLink();

// The services of the innermost ScopedAppServices, else those of the link
// (present == false when there is none).
AppServices CurrentAppServices();

class ScopedAppServices {
    friend AppServices CurrentAppServices();
    friend std::u16string AppProgramFolder();
public:
    explicit ScopedAppServices(AppServices services);
    ~ScopedAppServices();
    ScopedAppServices(const ScopedAppServices&) = delete;
    ScopedAppServices& operator=(const ScopedAppServices&) = delete;

private:
    AppServices services_;
    ScopedAppServices* outer_;
};

// Shorthands.
CPropertyStore* AppPropertyStore();
// The program's folder with a backslash, "" when unknown.
std::u16string AppProgramFolder();
// The value of a property, "" when it is missing or there is no store.
std::u16string AppProperty(LPCWSTR name);
