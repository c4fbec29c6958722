/*
 * Answers the spooler classes' questions from the core application services or from the link
 * handed down above the spooler, falling back to an empty or neutral answer when the service or
 * link is absent. The link and the printer-browse hook sit in atomics that SetSpoolerLink and
 * SetPrinterBrowseHook swap, each returning the one before so a caller can put it back. Every
 * accessor reads the current link per call, so a link set later takes effect at the next call. The
 * printer utility's and the link's virtual defaults at the end answer as if nothing were there.
 */
#include "spooler/spooler_access.h"

#include <atomic>

#include "core/app_access.h"
#include "core/common_util.h"
#include "core/message_service.h"
#include "core/property_store.h"
#include "host/base/cstring.h"
#include "host/base/text.h"
#include "host/spooler/winspool.h"
#include "host/ui/afxwin.h"
#include "host/ui/winuser.h"

CSystemInfo& SpoolerSystemInfo() {
    if (CSystemInfo* info = CurrentAppServices().systemInfo) return *info;
    // No application (a tool or a test): the running system, classified afresh.
    static thread_local CSystemInfoEx info;
    // Classify runs on every call, not just the first, so the reference reflects the machine now;
    // each thread keeps its own object, so the reference stays valid only on that thread.
    info.Classify();
    return info;
}

std::u16string SpoolerProperty(LPCWSTR name) { return AppProperty(name); }

void SetSpoolerProperty(LPCWSTR name, LPCWSTR value) {
    if (CPropertyStore* store = AppPropertyStore()) store->SetProperty(name, value);
}

void SpoolerLogError(LPCWSTR text) {
    if (CMessageService* messages = CurrentAppServices().messageService) messages->LogError(text);
}

std::u16string SpoolerString(UINT id) {
    WCHAR text[1024] = {};
    // LoadStringW returns 0 when the string is missing; a longer string is cut to 1023 characters
    // plus the terminator.
    if (LoadStringW(AfxGetResourceHandle(), id, text, 1024) <= 0) return {};
    return text;
}

INT SpoolerShowMessage(UINT id, LPCWSTR argument) {
    CMessageService* messages = CurrentAppServices().messageService;
    if (messages == nullptr) return 0;
    // The argument picks the overload, so a null argument shows the message with no text inserted.
    if (argument != nullptr) return messages->ShowMessage(id, argument);
    return messages->ShowMessage(id);
}

bool SpoolerIsSilent() { return CurrentAppServices().runMode == 1; }

void SpoolerLog(const std::u16string& line) {
    if (CCommonUtil* util = CurrentAppServices().commonUtil) util->LogLine(line.c_str());
}

CCommonUtil* SpoolerCommonUtil() { return CurrentAppServices().commonUtil; }

DWORD SpoolerDriverFolderMask() {
    CAppLink* link = CurrentAppLink();
    return link ? link->GetDriverFolderMask() : 0;
}

std::u16string SpoolerDriverFolderName(UINT index) {
    CAppLink* link = CurrentAppLink();
    return link ? link->GetDriverFolderName(index) : std::u16string();
}

bool SpoolerHasDriverDirectory(LPCWSTR environment) {
    // Only whether the call succeeds matters and the path is discarded; a path longer than 520
    // characters makes the call fail, which reads as no folder.
    BYTE buffer[520 * sizeof(WCHAR)] = {};
    DWORD needed = 0;
    return GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, buffer, sizeof buffer, &needed) !=
           FALSE;
}

// ---- what lies above the spooler -------------------------------------------------------

namespace {
std::atomic<CSpoolerLink*> g_link{nullptr};
std::atomic<PrinterBrowseHook> g_browseHook{nullptr};
}  // namespace

// exchange hands back the previous link atomically, so one that is replaced can be restored by
// setting it again.
CSpoolerLink* SetSpoolerLink(CSpoolerLink* link) { return g_link.exchange(link); }

CSpoolerPrinterUtil* SpoolerPrinterUtil() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetPrinterUtil() : nullptr;
}

CPrinterObjectList* SpoolerPrinterObjectList() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetPrinterObjectList() : nullptr;
}

CEnvIniData* SpoolerEnvIniData() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetEnvIniData() : nullptr;
}

CInsCmnLib* SpoolerInsCmnLib() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetInsCmnLib() : nullptr;
}

std::u16string SpoolerModulePropertyOr(LPCWSTR defaultText) {
    if (CSpoolerLink* link = g_link.load()) return link->GetModulePropertyOr(defaultText);
    // A null default becomes "" rather than building a string from null.
    return defaultText ? defaultText : u"";
}

PrinterBrowseHook SetPrinterBrowseHook(PrinterBrowseHook hook) { return g_browseHook.exchange(hook); }

INT RunPrinterBrowseDialog(LPWSTR name) {
    PrinterBrowseHook hook = g_browseHook.load();
    // With no hook the dialog counts as cancelled, so callers take the cancel path.
    return hook ? hook(name) : IDCANCEL;
}

CPrinterRestore* SpoolerPrinterRestore() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetPrinterRestore() : nullptr;
}

CAddinManager* SpoolerAddinManager() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetAddinManager() : nullptr;
}

CDriverConfig* SpoolerDriverConfig() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetDriverConfig() : nullptr;
}

std::unique_ptr<CSpoolerModuleMarkers> SpoolerOpenModuleMarkers() {
    CSpoolerLink* link = g_link.load();
    return link ? link->OpenModuleMarkers() : nullptr;
}

void SpoolerLogLastErrorText(LPCWSTR name, INT kind) {
    if (CSpoolerLink* link = g_link.load()) link->LogLastErrorText(name, kind);
}

CDriverSetInfo* SpoolerDriverSetInfo() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetDriverSetInfo() : nullptr;
}

std::u16string SpoolerX64DriverHelperName() {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetX64DriverHelperName() : std::u16string();
}

SpoolerVersionFile SpoolerVersionFileBeside(LPCWSTR driverPath, LPCWSTR environment) {
    CSpoolerLink* link = g_link.load();
    return link ? link->GetVersionFileBeside(driverPath, environment) : SpoolerVersionFile{};
}

namespace {
// The spooler's answer, asked once.
INT AskDriverDirectory(LPCWSTR environment, LPWSTR out) {
    // Cleared first so a failing call leaves `out` as "".
    out[0] = 0;
    WCHAR path[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, reinterpret_cast<LPBYTE>(path),
                                    sizeof path, &needed))
        return 0;
    // Forces termination before the copy; lstrcpynW then copies at most MAX_PATH - 1 characters,
    // so `out` must hold MAX_PATH.
    path[MAX_PATH - 1] = 0;
    lstrcpynW(out, path, MAX_PATH);
    return 1;
}
}  // namespace

INT SpoolerDriverDirectory(LPCWSTR environment, LPWSTR out) {
    // A null `out` gets 0 without asking anyone; otherwise `out` starts as "" so either path's
    // failure leaves it empty.
    if (out == nullptr) return 0;
    out[0] = 0;
    // The printer utility is preferred whenever there is one; only without it is the spooler asked
    // directly.
    if (CSpoolerPrinterUtil* util = SpoolerPrinterUtil()) return util->GetPrinterDriverDirectory(out, environment);
    return AskDriverDirectory(environment, out);
}


// ---- the defaults of the link's interfaces ------------------------------------------------

DWORD CSpoolerPrinterUtil::StopServiceByName(LPCWSTR serviceName) {
    // NetStopService's answer is dropped; 0 tells the caller the stop is not recorded as the
    // run's.
    NetStopService(serviceName);
    return 0;
}
INT CSpoolerPrinterUtil::GetTempOsFolder(INT, LPWSTR outFolder) {
    if (outFolder != nullptr) outFolder[0] = 0;
    return 0;
}
// The copy defaults report success (1) though nothing is copied, and the size defaults report 0
// bytes.
INT CSpoolerPrinterUtil::CopyFilesExceptInfAndCat(LPCWSTR, LPCWSTR) { return 1; }
INT CSpoolerPrinterUtil::CopyModelDestinationFiles(LPCWSTR, INT, LPCWSTR, LPCWSTR) { return 1; }
ULONGLONG CSpoolerPrinterUtil::SumFileSizes(LPCWSTR, const CStringArray&) { return 0; }
ULONGLONG CSpoolerPrinterUtil::GetFolderSize(LPCWSTR, const CStringArray&) { return 0; }

DWORD CSpoolerPrinterUtil::FindModelInf(LPCWSTR, INT, LPWSTR outInstalledInf, LPWSTR outMediumInf, INT, INT) {
    if (outInstalledInf != nullptr) outInstalledInf[0] = 0;
    if (outMediumInf != nullptr) outMediumInf[0] = 0;
    // Both outputs are cleared first, so callers see "" with the non-zero failure status.
    return 0x80010041u;
}
INT CSpoolerPrinterUtil::BuildPrinterInstallRecord(PrinterSetupItem*, PrinterInstallRecord*, InsCmnDriverRecord*, INT) {
    return 0;
}
void CSpoolerPrinterUtil::WaitPreConfigStatus(LPCWSTR) {}
BOOL CSpoolerPrinterUtil::HasInnerComma(LPCWSTR) { return FALSE; }
BOOL CSpoolerPrinterUtil::SetPrinterPort(LPCWSTR, LPCWSTR) { return FALSE; }
// 1 means no local printer has the name, so without a utility every name counts as free.
INT CSpoolerPrinterUtil::FindPrinterByName(LPCWSTR) { return 1; }
BOOL CSpoolerPrinterUtil::CheckNetworkPrinters(LPCWSTR) { return FALSE; }
INT CSpoolerPrinterUtil::EnsurePortRegistered(LPCWSTR, INT) { return 0; }

// Each link default answers none, so the Spooler... accessors above return null, "" or nothing
// even with a link that overrides only the pure members.
CDriverSetInfo* CSpoolerLink::GetDriverSetInfo() { return nullptr; }
CPrinterRestore* CSpoolerLink::GetPrinterRestore() { return nullptr; }
CAddinManager* CSpoolerLink::GetAddinManager() { return nullptr; }
CDriverConfig* CSpoolerLink::GetDriverConfig() { return nullptr; }
std::unique_ptr<CSpoolerModuleMarkers> CSpoolerLink::OpenModuleMarkers() { return nullptr; }
void CSpoolerLink::LogLastErrorText(LPCWSTR, INT) {}
std::u16string CSpoolerLink::GetX64DriverHelperName() { return {}; }
SpoolerVersionFile CSpoolerLink::GetVersionFileBeside(LPCWSTR, LPCWSTR) { return {}; }
