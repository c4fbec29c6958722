// The shared components that the core's free functions and services reach
// through the application object: the property store of the component holder,
// the common utility (trace log), the run mode and the program's folder.
//
// Normally they come from the one application object. A tool or a test that
// works without an application object supplies its own for a scope with
// ScopedAppServices; the innermost scope wins.
#pragma once

#include <string>

#include "host/base/types.h"

class CPropertyStore;
class CCommonUtil;
class CMessageService;

struct AppServices {
    CPropertyStore* propertyStore = nullptr;  // null: every property reads as ""
    CCommonUtil* commonUtil = nullptr;        // null: nothing is logged
    CMessageService* messageService = nullptr;
    DWORD runMode = 0;                        // 0 interactive, 1 silent
    std::u16string programFolder;             // the program's folder with a backslash; "" unknown
    bool present = false;                     // false: there is no application (start-up objects on the stack)
};

// The services of the innermost ScopedAppServices, else those of the
// application object (present == false when there is none yet).
AppServices CurrentAppServices();

// The application object's services (all but the program folder) and its
// program folder; defined next to the application object.
AppServices ApplicationServices();
std::u16string ApplicationProgramFolder();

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
