// Doubles for the selection and staging actions: a printer utility, a proxy and
// a library that answer from tables and record the calls the actions make, and
// a printer list filled by the test.
#pragma once

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/base/format.h"
#include "host/base/utf.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_machine.h"

namespace enginetest {

// Test doubles that answer the engine's printer-utility, proxy and library calls from public
// tables a test fills in, and record the calls that matter as strings in order. StagingUtil and
// StagingProxy keep separate call lists. SelectJobA and SelectJobB also reach into
// engine::PrinterList() and rewrite each existing record's Proc from the procs table.
// StagingTest::SetUp creates the three doubles, hands them to AdoptingActions and points the
// context at those actions. It then opens the context's printer list and empties lists 0 and 1,
// and TearDown closes the list. Tests fill the list with AddNew and AddInstalled. AddInstalled
// also seeds procs, so a later SelectJobA/B puts that Proc back.
class StagingUtil : public CPrinterUtilEx {
public:
    // Call strings in the order they were made. Called does a linear search for an exact match.
    std::vector<std::string> calls;
    // SelectJobA/B give the records of the second list these Procs (by printer name).
    std::map<std::u16string, INT> procs;
    // GetAdditionals: the bits a driver cannot be added for.
    std::map<std::u16string, DWORD> lacking;
    std::map<std::u16string, INT> busyPrinters;  // QueryPrinterState(kind 1) answers
    // File names GetModelFileList returns for each model. A model with no entry yields an empty
    // list.
    std::map<std::u16string, std::vector<std::u16string>> modelFiles;
    std::set<std::u16string> failingCopies;  // drivers whose CopyModelDriverFiles fails
    std::set<std::u16string> fullDiskCopies;  // drivers whose copies run out of disk space
    DWORD validation = 0;
    DWORD filesInUse = 0;
    // Holds the last mask passed to CheckCatalogSupportEx, and stays all bits set until the first
    // call.
    DWORD catalogMask = 0xFFFFFFFF;
    // need is returned by EstimateDriverDiskSpace and freed by CollectDriverEntries.
    ULONGLONG need = 0, freed = 0;
    // Id of the thread that last called QueryPrinterState, so a test can check which thread ran
    // the query.
    std::thread::id queryThread;

    void Record(const std::string& call) { calls.push_back(call); }
    bool Called(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }

    DWORD SetSelectJob() override {
        Record("SetSelectJob");
        return 0;
    }
    DWORD SelectJobA() override { return ApplyProcs("SelectJobA"); }
    DWORD SelectJobB() override { return ApplyProcs("SelectJobB"); }
    // ORs into *missing the listed bits that were also requested, without clearing it first. Bits
    // the caller set beforehand therefore also force the error. Example: lacking 0x28 and
    // requested 0x20 add 0x20 and return the error code.
    DWORD GetAdditionals(LPCWSTR model, DWORD requested, DWORD* missing) override {
        const auto it = lacking.find(model);
        if (it != lacking.end()) *missing |= it->second & requested;
        return *missing != 0 ? 0x80010061u : 0;
    }
    DWORD CheckCatalogSupportEx(DWORD mask) override {
        catalogMask = mask;
        return 0;
    }
    INT ApplySelectedDriver(INT entry) override {
        Record("ApplySelectedDriver " + std::to_string(entry));
        return 0;
    }
    DWORD ValidatePrinterName(INT entry) override {
        Record("ValidatePrinterName " + std::to_string(entry));
        return validation;
    }
    DWORD GetSelectedDriverEntry(INT entry) override {
        Record("GetSelectedDriverEntry " + std::to_string(entry));
        return 0;
    }
    // The answer comes from busyPrinters whatever the kind, and is 0 for an unlisted printer. It
    // is stored as the last query result and read back, so the return value and the stored result
    // agree.
    INT QueryPrinterState(LPCWSTR printer, INT kind, LPWSTR) override {
        Record("QueryPrinterState " + host::U8(printer) + " " + std::to_string(kind));
        queryThread = std::this_thread::get_id();
        const auto it = busyPrinters.find(printer);
        SetLastQueryResult(it != busyPrinters.end() ? static_cast<DWORD>(it->second) : 0);
        return static_cast<INT>(GetLastQueryResult());
    }
    DWORD GetModelFileList(LPCWSTR model, CStringArray& files, INT) override {
        // Cleared first so a model with no entry leaves an empty array; the call always returns 0.
        files.RemoveAll();
        const auto it = modelFiles.find(model);
        if (it != modelFiles.end())
            for (const auto& f : it->second) files.Add(CString(f.c_str()));
        return 0;
    }
    ULONGLONG EstimateDriverDiskSpace() override { return need; }
    ULONGLONG CollectDriverEntries() override { return freed; }
    // The index is the position of the bit: 8 gives 3 and 32 gives 5, while 0 or 1 gives 0. Only
    // bit 32 returns 1.
    DWORD GetEnvironmentIndexForBit(DWORD bit, INT* index) override {
        INT i = 0;
        for (DWORD b = 1; b < bit; b <<= 1) ++i;
        *index = i;
        return bit == 32 ? 1 : 0;  // an x64 system
    }
    DWORD CopyModelDriverFiles(INT environment, LPCWSTR model, INT* number) override {
        Record("model " + std::to_string(environment) + " " + host::U8(model));
        *number = 1;
        // Checked before failingCopies, so a driver in both sets gets the disk-space code.
        if (fullDiskCopies.count(model)) return 0x8001001Eu;
        return failingCopies.count(model) ? 0x80010041u : 0;
    }
    DWORD CopyVariantFolder(INT environment, LPCWSTR model) override {
        Record("variant " + std::to_string(environment) + " " + host::U8(model));
        return fullDiskCopies.count(model) ? 0x8001001Eu : 0;
    }
    DWORD CheckDriverFilesInUse() override {
        Record("CheckDriverFilesInUse");
        return filesInUse;
    }
    // Writes the fixed name into the caller's buffer, cut to 260 characters including the
    // terminator.
    void SelectDriverFileProperty(INT, LPWSTR name) override { lstrcpynW(name, u"DRIVERFILE_X64", 260); }

private:
    // Records the name, then overwrites Proc on every existing record whose PrinterName is in
    // procs. With no list open it only records. It always returns 0.
    DWORD ApplyProcs(const std::string& name) {
        Record(name);
        CPrinterObjectListEx* list = engine::PrinterList();
        for (INT i = 0; list != nullptr && i < list->GetExistingCount(); ++i) {
            PrinterListRecord* r = list->GetExistingRecord(i);
            const auto it = procs.find(r->PrinterName);
            if (it != procs.end()) r->Proc = it->second;
        }
        return 0;
    }
};

class StagingProxy : public CInstallerOpsProxyEx {
public:
    // 32 is the bit that GetEnvironmentIndexForBit reports as the x64 system.
    DWORD runningBit = 32;
    std::set<std::u16string> ippPorts;
    DWORD profilesInUse = 0;
    DWORD scanAnswer = 1;
    DWORD stopAnswer = 1;
    std::u16string driverFolder = u"C:\\Program Files\\Ordal\\Inst\\Win2003VISTA_x64";
    std::u16string classSource, classTarget;  // empty: no class-driver folders
    std::vector<std::string> calls;

    DWORD GetRunningEnvironmentBit() override { return runningBit; }
    // Joins the names for bits 8 and 32 only, so mask 40 gives "Windows NT x86, Windows x64".
    // Returns 0 when neither bit is set, and out is then empty.
    DWORD FormatEnvironmentNames(DWORD mask, LPWSTR out) override {
        std::u16string names;
        if (mask & 8) names += u"Windows NT x86";
        if (mask & 32) names += std::u16string(names.empty() ? u"" : u", ") + u"Windows x64";
        lstrcpynW(out, names.c_str(), 520);
        return names.empty() ? 0 : 1;
    }
    DWORD CheckColorProfilesInUse(void*) override { return profilesInUse; }
    DWORD IsIppPluginPort(LPCWSTR port) override { return ippPorts.count(port) ? 1 : 0; }
    DWORD ScanUsbPrintDevices(DWORD value) override {
        calls.push_back("ScanUsbPrintDevices " + std::to_string(value));
        return scanAnswer;
    }
    DWORD ScanLptEnumDevices(DWORD value) override {
        calls.push_back("ScanLptEnumDevices " + std::to_string(value));
        return scanAnswer;
    }
    void GetEnvironmentDriverFolder(LPWSTR out) override { lstrcpynW(out, driverFolder.c_str(), 260); }
    DWORD StopSpoolerAndServices(LPWSTR temp) override {
        calls.push_back("StopSpoolerAndServices " + host::U8(temp));
        return stopAnswer;
    }
    // Always reports no folders and leaves both buffers untouched.
    DWORD GetUsbClassDriverFolders(LPWSTR, LPWSTR) override { return 0; }
    // Fills both buffers and returns 1 only when classSource is set. classTarget is copied even
    // when it is empty.
    DWORD PrepareIeee1394InfFolder(LPWSTR source, LPWSTR target) override {
        if (classSource.empty()) return 0;
        lstrcpynW(source, classSource.c_str(), 1024);
        lstrcpynW(target, classTarget.c_str(), 260);
        return 1;
    }
    // Records the pair, then passes the work to CCommonUtilEx::DecompressOrCopyFile and returns
    // its result.
    DWORD ExpandCompressedFile(LPCWSTR source, LPCWSTR destination) override {
        calls.push_back("expand " + host::U8(source) + " -> " + host::U8(destination));
        return CCommonUtilEx().DecompressOrCopyFile(source, destination);
    }
};

class StagingLibrary : public CInsCmnLibEx {
public:
    std::set<std::u16string> busyDrivers;
    int cacheSaves = 0;
    // 1 for a driver name in busyDrivers, otherwise 0.
    DWORD CallFunction5(LPCWSTR name) override { return busyDrivers.count(name) ? 1 : 0; }
    DWORD SaveFileListCache() override {
        ++cacheSaves;
        return 0;
    }
};

// The dispatcher over the doubles, with the context's printer list open.
class StagingTest : public ::testing::Test {
protected:
    // Clears the global error so one test cannot leak into the next. The doubles exist before
    // Adopt takes them, and the fixture keeps raw pointers for tuning. Both lists are emptied so
    // each test starts with no records.
    void SetUp() override {
        g_LastInstallError = 0;
        util = new StagingUtil;
        proxy = new StagingProxy;
        library = new StagingLibrary;
        actions.Adopt(proxy, util, library);
        context.actions = &actions;
        ASSERT_EQ(context.printerList.OpenPrinterObjectList(), 0u);
        ASSERT_NE(context.printerList.GetView(), nullptr);
        context.printerList.ClearList(0);
        context.printerList.ClearList(1);
    }
    void TearDown() override { context.printerList.ClosePrinterObjectList(); }

    // A printer to create (list 0, Proc 1).
    void AddNew(const char16_t* driver, const char16_t* printer, const char16_t* port, INT additionals,
                const char16_t* share = u"") {
        // List 0 with the fixed value 3 after the port. Anything other than 1 from the add fails
        // the test.
        ASSERT_EQ(context.printerList.AddPrinterObject(0, driver, printer, port, 3, share, nullptr, additionals, 0, u"",
                                                       0, 0, 0),
                  1);
    }
    // An installed printer (list 1) with its kind and Proc.
    void AddInstalled(const char16_t* driver, const char16_t* printer, const char16_t* port, INT proc, INT kind = 3,
                      INT additionals = 0) {
        // The kind is the first argument, and the default 3 matches the fixture's installed
        // printers. After the add, SetCurrentProc sets the Proc. procs is seeded so SelectJobA/B
        // restore the same Proc.
        ASSERT_EQ(context.printerList.AddPrinterObject(kind, driver, printer, port, 3, u"", nullptr, additionals, 0,
                                                       u"", 0, 0, 0),
                  1);
        context.printerList.SetCurrentProc(proc);
        util->procs[printer] = proc;
    }
    // The numbers of the messages shown, in the order they were shown.
    std::vector<DWORD> Messages() const {
        std::vector<DWORD> numbers;
        for (const auto& m : context.messages) numbers.push_back(m.number);
        return numbers;
    }
    std::u16string Value(const char16_t* name) { return engine::GetProp(name); }

    // Declared first, so it is built before the context and destroyed after it.
    testsupport::TempMachine machine;
    FakeContext context;
    AdoptingActions actions;
    StagingUtil* util = nullptr;
    StagingProxy* proxy = nullptr;
    StagingLibrary* library = nullptr;
};

}  // namespace enginetest
