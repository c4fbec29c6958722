// Test services for the wizard: a real property store, a page navigator of
// their own, a trace log in memory and the engine's steps recorded by name with
// the results a test gives them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/property_store.h"
#include "host/base/utf.h"
#include "wizard/ui_controller.h"
#include "wizard/wizard_services.h"

namespace wizardtest {

// Lets a test set each answer of the services interface in its fields and read back what the
// wizard asked for.
class FakeServices : public CWizardServices {
public:
    // Installs this object as the process's wizard services and keeps the one it replaced.
    // Instances must therefore be destroyed in the reverse order of their creation.
    FakeServices() { previous_ = SetWizardServices(this); }
    ~FakeServices() override { SetWizardServices(previous_); }

    // ---- what the test sets up ----
    DWORD runMode = 0;
    // Returned unchanged by IsResumeRequested.
    BOOL resume = FALSE;
    INT noRegistDriverStore = 0;
    INT version9x = 0, versionNt = 601;
    INT dynamicWakeup = 0;
    // A real store behind Set and Get, so the wizard's own property reads and writes see the
    // values a test gives.
    CPropertyStoreEx store;
    // May be null. UiShowPage and UiDispatchByType then return 0 without showing anything.
    CUiControllerEx* ui = nullptr;
    // Results of steps by name ("RunCompanionStep" ...); 0 when not listed.
    std::map<std::string, DWORD> results;
    // Called when a step runs (after it is recorded), e.g. to set YESNO.
    std::map<std::string, std::function<void()>> effects;
    // Answers of the printer utility and the proxy.
    DWORD selectPortResult = 0;
    std::vector<std::u16string> browseNames;  // one per browse; empty: cancelled
    // Pages shown without the controller: the end code each shown page gives
    // (when set, UiShowPage does not use the controller).
    std::function<INT(INT page)> pageEndCode;

    // ---- what the test reads back ----
    std::vector<std::string> steps;  // "Name" or "Name(arg)" for steps with an argument
    // Each Log line, converted to UTF-8 and kept in order. Tests read the last one for the most
    // recent message.
    std::vector<std::string> log;
    // Every UiShowPage call is recorded, whether pageEndCode or the controller handles it.
    std::vector<INT> shownPages;
    // Filled by NetStartService and by ApplyPrinterSharing respectively.
    std::vector<std::u16string> startedServices, sharedPorts;

    // The navigator.
    std::map<INT, INT> pageStates;
    // GoToPage only records nextPage. UiShowPage reads it back when a page ends with 3000.
    INT firstPage = 0, nextPage = 0;
    // A stack of page ids: PushPage appends and PopPage takes from the back.
    std::vector<INT> history;

    void Set(const char16_t* name, const char16_t* value) { store.SetProperty(name, value); }
    // The buffer is zero-filled, so a property that GetProperty leaves unwritten reads as an empty
    // string.
    std::u16string Get(const char16_t* name) {
        WCHAR buffer[kPropertyBufferSize] = {};
        store.GetProperty(name, buffer);
        return buffer;
    }
    // Matches the whole recorded text, so a step that takes an argument must be named with it, as
    // in "RunCompanionStep(1)".
    bool Ran(const std::string& step) const {
        for (const auto& s : steps)
            if (s == step) return true;
        return false;
    }

    DWORD GetRunMode() override { return runMode; }
    CPropertyStore* GetPropertyStore() override { return &store; }
    CUiControllerEx* GetUiController() override { return ui; }
    void Log(LPCWSTR line) override { log.push_back(host::U8(line)); }
    // Messages shown, by number, and the answer each gets (IDOK when not listed).
    std::vector<DWORD> messages;
    std::map<DWORD, INT> answers;
    // Checks count before indexing, so asking about an unlisted number adds no entry and answers
    // 1.
    INT ShowMessage(DWORD number, LPCWSTR) override {
        messages.push_back(number);
        return answers.count(number) ? answers[number] : 1;
    }
    // The summary lines CheckDriverSets adds to the ready page's list box.
    std::vector<std::u16string> summaryLines;
    // Records itself as a step and adds summaryLines to the list box, but only when a box was
    // passed.
    DWORD CheckDriverSets(void* summaryListBox) override {
        steps.push_back("CheckDriverSets");
        if (auto* list = static_cast<CListBox*>(summaryListBox))
            for (const auto& line : summaryLines) list->AddString(line.c_str());
        return 0;
    }

    // Only these three steps record their argument, as "Name(arg)". Every other step is recorded
    // by name alone.
    DWORD RunStep(WizardStep step, INT argument) override {
        std::string name = WizardStepName(step);
        const bool withArgument = step == WizardStep::RunCompanionStep || step == WizardStep::InstallUninstaller ||
                                  step == WizardStep::SetConsoleImeLoading;
        steps.push_back(withArgument ? name + "(" + std::to_string(argument) + ")" : name);
        // An effect keyed by the full recorded text wins over one keyed by the bare name; only one
        // of them runs. Effects run before the result is looked up, so an effect can still change
        // results.
        if (auto e = effects.find(steps.back()); e != effects.end()) e->second();
        else if (auto e2 = effects.find(name); e2 != effects.end()) e2->second();
        if (auto r = results.find(steps.back()); r != results.end()) return r->second;
        if (auto r = results.find(name); r != results.end()) return r->second;
        return 0;
    }

    void SetPageState(INT pageId, INT value) override { pageStates[pageId] = value; }
    // An unknown page reads as 0 and is not added to the map.
    INT GetPageState(INT pageId) override { return pageStates.count(pageId) ? pageStates[pageId] : 0; }
    void SetFirstPageId(INT pageId) override { firstPage = pageId; }
    INT GetFirstPageId() override { return firstPage; }
    void GoToPage(INT pageId) override { nextPage = pageId; }
    INT GetNextPageId() override { return nextPage; }
    void PushPage(INT pageId) override { history.push_back(pageId); }
    // An empty history gives 0, which callers take as "no page".
    INT PopPage() override {
        if (history.empty()) return 0;
        INT last = history.back();
        history.pop_back();
        return last;
    }
    BOOL IsResumeRequested() override { return resume; }

    // With pageEndCode set, the page is ended by code. For example, 3000 on page 1001 with
    // nextPage 1002 pushes 1001 and moves to 1002. 3002 pops the history, and any other code sets
    // the page id to 0.
    DWORD UiShowPage(INT* pageId) override {
        shownPages.push_back(*pageId);
        if (pageEndCode) {
            const INT code = pageEndCode(*pageId);
            if (code == 3000) {
                PushPage(*pageId);
                *pageId = nextPage;
            } else if (code == 3002) {
                *pageId = PopPage();
            } else {
                *pageId = 0;
            }
            // In this mode the page id alone carries the outcome, so the call always reports 0.
            return 0;
        }
        return ui ? ui->ShowPage(pageId) : 0;
    }
    DWORD UiDispatchByType(INT type, INT* argument) override { return ui ? ui->ShowDialogByType(type, argument) : 0; }

    INT IsNoRegistDriverStore() override { return noRegistDriverStore; }
    INT GetVersion9x() override { return version9x; }
    INT GetVersionNt() override { return versionNt; }
    // Records the service name and always reports success.
    DWORD NetStartService(LPCWSTR name) override {
        startedServices.push_back(name);
        return 0;
    }
    // Every name gets the same answer, which lets a test reject every browsed name at once.
    DWORD SelectNetworkPrinterPort(INT, LPCWSTR) override { return selectPortResult; }
    // Leaves the output string untouched and returns 1 for every file.
    DWORD PrepareMediaFile(LPCWSTR, std::u16string&) override { return 1; }
    // Returns at once, so code that waits does not slow the tests.
    void WaitWithMessagePump(DWORD) override {}
    // Sets PortState to "2" when the port is listed as shared or as an IPP port, and to "0"
    // otherwise. PrinterName is set only for a shared port that has a mapped name.
    DWORD ApplyPrinterSharing(LPCWSTR port) override {
        sharedPorts.push_back(port);
        bool shared = false;
        for (const auto& p : sharedPrinterPorts) shared = shared || p == port;
        for (const auto& p : ippPorts) shared = shared || p == port;
        Set(u"PortState", shared ? u"2" : u"0");
        if (shared && printerNameOfPort.count(port)) Set(u"PrinterName", printerNameOfPort[port].c_str());
        return 0;
    }
    // Each call consumes the front queued name. An empty queue or an empty name returns 2 with the
    // buffer cleared. Otherwise the name is copied with its terminator and the call returns 1; the
    // caller's buffer must hold both.
    INT BrowsePrinter(LPWSTR nameBuffer) override {
        nameBuffer[0] = 0;
        if (browseNames.empty()) return 2;
        std::u16string name = browseNames.front();
        browseNames.erase(browseNames.begin());
        if (name.empty()) return 2;
        std::copy(name.begin(), name.end(), nameBuffer);
        nameBuffer[name.size()] = 0;
        return 1;
    }

    // ---- the printer page's calls ----
    INT optionYes = 0;
    INT customizedPrinterFound = 0;
    std::vector<std::u16string> models;           // the driver set's, in order
    std::vector<std::u16string> netShareDrivers;  // connections to shared printers
    // List 0: one record per printer to install.
    struct InstallRecord {
        std::u16string driver, printer, port;
    };
    std::vector<InstallRecord> installList;
    // Message arguments of each message shown through ShowMessageArgs (numbers as text).
    std::vector<std::vector<std::string>> messageArgs;

    // Wide-text arguments are converted to UTF-8 and all others are printed as their signed bits.
    // The answer then comes from ShowMessage, so the message is recorded and answers still
    // applies.
    INT ShowMessageArgs(DWORD number, const host::FormatArg* args, size_t count) override {
        std::vector<std::string> texts;
        for (size_t i = 0; i < count; ++i)
            texts.push_back(args[i].kind == host::FormatArg::Kind::WideText && args[i].wide ? host::U8(args[i].wide)
                                                                                          : std::to_string(static_cast<long long>(args[i].bits)));
        messageArgs.push_back(texts);
        return ShowMessage(number, nullptr);
    }
    INT IsOptionYes() override { return optionYes; }
    INT platform = 0, optionNumber = 0;
    // Returns 1 only for the one code stored in platform.
    INT IsPlatform(INT code) override { return platform == code ? 1 : 0; }
    INT GetOptionNumber() override { return optionNumber; }
    INT IsCustomizedPrinterFound() override { return customizedPrinterFound; }
    std::vector<std::u16string> GetModelNames() override { return models; }
    std::vector<std::u16string> GetNetShareDriverNames() override { return netShareDrivers; }
    // Drivers in install-list order, one per record.
    std::vector<std::u16string> GetInstallDriverNames() override {
        std::vector<std::u16string> out;
        for (const auto& r : installList) out.push_back(r.driver);
        return out;
    }
    void ClearInstallList() override { installList.clear(); }
    // "Model", then "Model (2)" ... against list 0's names.
    std::u16string MakeUniquePrinterName(LPCWSTR model) override {
        // Tries the bare model, then " (2)", " (3)" and so on until a name is unused. With "M" and
        // "M (2)" taken, the result is "M (3)".
        for (int n = 1;; ++n) {
            std::u16string name = model;
            if (n > 1) name += u" (" + host::U16(std::to_string(n)) + u")";
            bool used = false;
            for (const auto& r : installList) used = used || r.printer == name;
            if (!used) return name;
        }
    }
    // Every model gets LPT1:.
    std::u16string GetDefaultPort(LPCWSTR) override { return u"LPT1:"; }
    // Once 300 records exist, the call returns 0 and adds nothing.
    INT AddInstallRecord(LPCWSTR driver, LPCWSTR printer, LPCWSTR port) override {
        if (installList.size() >= 300) return 0;
        installList.push_back({driver, printer, port});
        return 1;
    }
    std::vector<std::u16string> GetInstallPortNames() override {
        std::vector<std::u16string> out;
        for (const auto& r : installList) out.push_back(r.port);
        return out;
    }
    std::u16string MakeUniquePrinterNameB(LPCWSTR name) override { return MakeUniquePrinterName(name); }
    INT IsDynamicWakeup() override { return dynamicWakeup; }
    // The port settings the proxy gives, and the board driver each "driver@address" becomes.
    std::u16string portMonitor = u"Standard TCP/IP Port";
    std::map<std::u16string, std::u16string> boardDrivers;
    std::vector<std::u16string> boardRequests;
    // The queue is "queue-" plus the model and the options are "options-" plus the address. The
    // monitor is copied with its terminator, and flag is set to 1 when given.
    INT GetTcpIpPortOptions(LPCWSTR model, LPCWSTR address, HMODULE, LPWSTR monitor, LPWSTR queue, LPWSTR options,
                            INT* flag) override {
        std::copy_n(portMonitor.c_str(), portMonitor.size() + 1, monitor);
        const std::u16string q = std::u16string(u"queue-") + model, o = std::u16string(u"options-") + address;
        std::copy_n(q.c_str(), std::min<size_t>(q.size() + 1, 260), queue);
        std::copy_n(o.c_str(), std::min<size_t>(o.size() + 1, 260), options);
        if (flag != nullptr) *flag = 1;
        return 1;
    }
    // Records the "driver@address" key and returns its mapped board driver, or the driver
    // unchanged when the key is not mapped.
    std::u16string SelectBoardDriverModel(LPCWSTR driver, LPCWSTR address) override {
        const std::u16string key = std::u16string(driver) + u"@" + address;
        boardRequests.push_back(key);
        return boardDrivers.count(key) ? boardDrivers[key] : std::u16string(driver);
    }
    // An index outside the install list is ignored.
    void SetInstallDriverName(INT index, LPCWSTR driver) override {
        if (index >= 0 && static_cast<size_t>(index) < installList.size()) installList[static_cast<size_t>(index)].driver = driver;
    }
    // Returns 1 only when a non-null model is among models.
    INT ReadDriverSection(LPCWSTR model) override {
        for (const auto& m : models)
            if (model != nullptr && m == model) return 1;
        return 0;
    }

    // ---- the printer settings page and its dialogs ----
    INT maxPrinterName = 200, maxShareName = 80, shareFlag = 1;
    std::vector<std::u16string> ippPorts;  // ports that are IPP plug-in ports
    // ApplyPrinterSelection / ApplyPrinterSharing set these for a port.
    std::map<std::u16string, std::u16string> printerNameOfPort;
    std::vector<std::u16string> sharedPrinterPorts;  // PortState "2"
    std::vector<std::u16string> selectedPorts;
    // GetModelEnvironmentMask always clears this bit.
    DWORD runningBit = 32;
    std::map<std::u16string, DWORD> installedNewer;  // driver -> environments with a newer driver
    DWORD modelMask = 0xFFFFFFFF;                    // environments the driver set serves
    std::u16string shareName = u"SHARE1";
    // The numbers passed to ApplySharing, in order.
    std::vector<INT> sharedNumbers;
    std::vector<std::u16string> ports;
    bool portsReadable = true;
    std::map<DWORD, INT> errorVerdicts;  // MapErrorCode
    CPrinterObjectListEx* printerList = nullptr;
    CMessageServiceEx* messageService = nullptr;
    std::vector<AddinWarning> addinWarnings;
    bool addinsReadable = true;

    INT GetMaxPrinterNameLength() override { return maxPrinterName; }
    // Writes shareFlag through the pointer only when one is given.
    INT GetMaxShareNameLength(INT* flag) override {
        if (flag) *flag = shareFlag;
        return maxShareName;
    }
    DWORD IsIppPluginPort(LPCWSTR port) override {
        for (const auto& p : ippPorts)
            if (p == port) return 1;
        return 0;
    }
    // Records the port and sets PrinterName only for a port that has a mapped name.
    void ApplyPrinterSelection(LPCWSTR port) override {
        selectedPorts.push_back(port);
        if (auto n = printerNameOfPort.find(port); n != printerNameOfPort.end()) Set(u"PrinterName", n->second.c_str());
    }
    DWORD GetRunningEnvironmentBit() override { return runningBit; }
    // Removes the environments that already have a newer driver. For example, mask 0x3 with newer
    // 0x1 gives 0x2.
    DWORD FilterInstallEnvironments(LPCWSTR driver, DWORD mask) override {
        auto n = installedNewer.find(driver);
        return n == installedNewer.end() ? mask : mask & ~n->second;
    }
    // With the default modelMask and runningBit 32, a mask of 0xFF gives 0xDF.
    DWORD GetModelEnvironmentMask(LPCWSTR, DWORD mask) override { return mask & modelMask & ~runningBit; }
    // For example, "P-100" with number 2 gives "P-100 #2".
    std::u16string MakeUniquePrinterNameFor(LPCWSTR model, INT ownNumber) override {
        return std::u16string(model) + u" #" + host::U16(std::to_string(ownNumber));
    }
    void ApplySharing(INT number) override {
        sharedNumbers.push_back(number);
        // SHARENAME is written only when SHARING is "1"; the number is recorded either way.
        if (Get(u"SHARING") == u"1") Set(u"SHARENAME", shareName.c_str());
    }
    // Copies ports in the order given, even when returning false. It fails when ports are
    // unreadable or the list is empty.
    bool EnumPortsSorted(std::vector<std::u16string>& out) override {
        out = ports;
        return portsReadable && !ports.empty();
    }
    // Codes that are not listed map to 0 without being added.
    INT MapErrorCode(DWORD code) override { return errorVerdicts.count(code) ? errorVerdicts[code] : 0; }
    std::vector<INT> selectedEntries;
    DWORD SelectDriverEntry(INT entry) override {
        selectedEntries.push_back(entry);
        return 0;
    }
    CPrinterObjectListEx* GetPrinterObjectList() override { return printerList; }
    CMessageServiceEx* GetMessageService() override { return messageService; }
    // Copies the warnings even when it reports that they could not be read.
    bool ReadAddinWarnings(std::vector<AddinWarning>& out) override {
        out = addinWarnings;
        return addinsReadable;
    }

private:
    // Restored by the destructor.
    CWizardServices* previous_ = nullptr;
};

}  // namespace wizardtest
