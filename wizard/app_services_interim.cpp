// Interim: the application's wizard services until the install engine and the
// application's start-up are in (wizard/app_services.cpp replaces this file).
// Without them no property, action or page exists: every step succeeds without
// effect and the walk ends where it starts.
#include "core/property_store.h"
#include "wizard/wizard_services.h"

namespace {

class CInterimWizardServices : public CWizardServices {
public:
    DWORD GetRunMode() override { return 0; }
    CPropertyStore* GetPropertyStore() override { return nullptr; }
    CUiControllerEx* GetUiController() override { return nullptr; }
    void Log(LPCWSTR) override {}
    INT ShowMessage(DWORD, LPCWSTR) override { return 2; }
    DWORD RunStep(WizardStep, INT) override { return 0; }
    void SetPageState(INT, INT) override {}
    INT GetPageState(INT) override { return 0; }
    void SetFirstPageId(INT) override {}
    INT GetFirstPageId() override { return 0; }
    void GoToPage(INT) override {}
    INT GetNextPageId() override { return 0; }
    void PushPage(INT) override {}
    INT PopPage() override { return 0; }
    BOOL IsResumeRequested() override { return FALSE; }
    DWORD UiShowPage(INT* pageId) override {
        if (pageId != nullptr) *pageId = 0;
        return 0;
    }
    DWORD UiDispatchByType(INT, INT*) override { return 0; }
    INT IsNoRegistDriverStore() override { return 0; }
    INT GetVersion9x() override { return 0; }
    INT GetVersionNt() override { return 0; }
    DWORD NetStartService(LPCWSTR) override { return 0; }
    DWORD SelectNetworkPrinterPort(INT, LPCWSTR) override { return 1; }
    DWORD PrepareMediaFile(LPCWSTR, std::u16string&) override { return 1; }
    void WaitWithMessagePump(DWORD) override {}
    DWORD ApplyPrinterSharing(LPCWSTR) override { return 0; }
    INT BrowsePrinter(LPWSTR nameBuffer) override {
        if (nameBuffer != nullptr) nameBuffer[0] = 0;
        return 2;
    }
};

}  // namespace

CWizardServices* ApplicationWizardServices() {
    static CInterimWizardServices services;
    return &services;
}
