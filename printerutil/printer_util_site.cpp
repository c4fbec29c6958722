/*
 * Picks the site the printer utility talks to, and implements the site used when no application
 * supplies one. CurrentPrinterUtilSite looks first at the innermost ScopedPrinterUtilSite, then at
 * the application's site, and finally at a function-static standalone site. Scoped sites form a
 * stack through g_innermost and each scope's outer_ link. The standalone site reads the machine's
 * OsFacts once, keeps properties in a private map, and records messages, errors, progress and
 * spooler calls in public vectors. It forwards service and default-printer queries to installerOps
 * when one is set.
 */
#include "printerutil/printer_util_site.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "core/common_util.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/profile.h"
#include "host/system/identity.h"
#include "records/model_table.h"
#include "records/printer_object_list.h"
#include "spooler/installer_ops_proxy.h"

namespace {
// Set and cleared on one thread; read by any (the driver check's worker).
ScopedPrinterUtilSite* g_innermost = nullptr;
// Set only through SetApplicationPrinterUtilSite, and consulted only while no scope is open.
CPrinterUtilSite* g_application = nullptr;

// 1023 leaves room for the terminator in the 1024-character buffer that GetProperty fills.
constexpr size_t kTextMax = 1023;  // properties are cut to this length
}  // namespace

// Pushes this scope onto the stack; the destructor restores outer_ unconditionally, so scopes must
// end in the reverse order of their creation.
ScopedPrinterUtilSite::ScopedPrinterUtilSite(CPrinterUtilSite& site) : site_(site), outer_(g_innermost) {
    g_innermost = this;
}

ScopedPrinterUtilSite::~ScopedPrinterUtilSite() { g_innermost = outer_; }

CPrinterUtilSite& CurrentPrinterUtilSite() {
    // Lookup order is innermost scope, then application site, then the standalone fallback.
    if (g_innermost != nullptr) return g_innermost->site_;
    if (g_application != nullptr) return *g_application;
    // Built on the first fallback, which is when OsFacts::FromMachine runs; C++ makes this
    // static's initialisation thread-safe.
    static CStandalonePrinterUtilSite standalone;
    return standalone;
}

// Returns the previous site so a caller can put it back afterwards.
CPrinterUtilSite* SetApplicationPrinterUtilSite(CPrinterUtilSite* site) {
    CPrinterUtilSite* before = g_application;
    g_application = site;
    return before;
}

OsFacts OsFacts::FromMachine() {
    OsFacts facts;
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // If the version query fails, every flag stays false, every version is 0 and workstation stays
    // true.
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version))) return facts;
    SYSTEM_INFO system = {};
    GetNativeSystemInfo(&system);
    facts.ia64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    facts.x64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    const DWORD major = version.dwMajorVersion, minor = version.dwMinorVersion;
    // For example 5.1 gives 501 and 6.0 gives 600; on 9x, 4.10 gives 410 (98), 4.90 gives 490 (Me)
    // and 4.0 gives 400, which falls under win95.
    const INT number = static_cast<INT>(major * 100 + minor);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        facts.version9x = number;
        facts.win95 = number < 410;
        facts.win98 = number >= 410 && number < 490;
        facts.winMe = number >= 490;
        return facts;
    }
    facts.versionNt = number;
    // Stays 0 unless the native processor is IA64 or x64.
    if (facts.ia64 || facts.x64) facts.versionNt64 = number;
    facts.servicePack = version.wServicePackMajor;
    facts.workstation = version.wProductType == VER_NT_WORKSTATION;
    facts.nt4 = major == 4;
    facts.win2000 = major == 5 && minor == 0;
    // XP Professional x64 reports 5.2 as a workstation that is not Server 2003 R2.
    const bool xp64 = major == 5 && minor == 2 && facts.x64 && version.wProductType == VER_NT_WORKSTATION &&
                      GetSystemMetrics(SM_SERVERR2) == 0;
    // xp64 moves a 5.2 x64 workstation without SM_SERVERR2 out of win2003 and into winXP.
    facts.winXP = (major == 5 && minor == 1) || xp64;
    facts.win2003 = major == 5 && minor == 2 && !xp64;
    facts.vistaOrLater = major >= 6;
    return facts;
}

// ---- the site without an application ---------------------------------------------

class CStandalonePrinterUtilSite::Table : public std::map<std::u16string, std::u16string> {};
// Owns each table through a unique_ptr, keyed by table id.
class CStandalonePrinterUtilSite::ModelTables : public std::map<UINT, std::unique_ptr<CModelTableEx>> {};

CStandalonePrinterUtilSite::CStandalonePrinterUtilSite()
    : facts(OsFacts::FromMachine()), table_(new Table), modelTables_(new ModelTables),
      commonUtil_(new CCommonUtilEx) {}

CStandalonePrinterUtilSite::~CStandalonePrinterUtilSite() {
    delete modelTables_;
    delete commonUtil_;
    delete table_;
}

CModelTableEx* CStandalonePrinterUtilSite::GetModelTable(UINT id) {
    // operator[] inserts an empty slot for an unknown id, so Init runs once per created table, and
    // later calls return the same pointer until it is released.
    auto& table = (*modelTables_)[id];
    if (!table) {
        table = std::make_unique<CModelTableEx>();
        table->Init(id);
    }
    return table.get();
}

DWORD CStandalonePrinterUtilSite::ReleaseModelTable(UINT id) {
    auto found = modelTables_->find(id);
    if (found == modelTables_->end()) return 0;
    // The table is cleared before erase destroys it through its unique_ptr.
    found->second->Clear();
    modelTables_->erase(found);
    return 1;
}

void CStandalonePrinterUtilSite::EnumNetworkShares(CStringArray& out) {
    for (const auto& name : networkShares) out.Add(CString(name));
}

INT CStandalonePrinterUtilSite::MatchDriverConfigValue(LPCWSTR model) {
    for (const auto& name : configModels) {
        // The comparison ignores case; a null model or an empty configModels always gives 0.
        if (model != nullptr && host::EqualNoCase(name, model)) return 1;
    }
    return 0;
}

DWORD CStandalonePrinterUtilSite::GetProperty(LPCWSTR name, LPWSTR buffer) {
    // Null arguments return 0x80010001; otherwise the buffer is emptied first, so an unknown name
    // yields "" with the result 0.
    if (name == nullptr || buffer == nullptr) return 0x80010001u;
    buffer[0] = 0;
    auto it = table_->find(name);
    if (it == table_->end()) return 0;
    // A 2000-character value copies 1023 characters, and the terminator lands at index 1023.
    const size_t n = std::min(it->second.size(), kTextMax);
    it->second.copy(buffer, n);
    buffer[n] = 0;
    return 0;
}

DWORD CStandalonePrinterUtilSite::SetProperty(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || value == nullptr) return 0x80010001u;
    (*table_)[std::u16string(name).substr(0, kTextMax)] = std::u16string(value).substr(0, kTextMax);
    return 0;
}

INT CStandalonePrinterUtilSite::ShowMessage(UINT id, const std::vector<std::u16string>& args) {
    // Records the message before the callback runs, and returns answer whatever the callback does.
    messages.push_back({id, args});
    if (onMessage) onMessage(id);
    return answer;
}

INT CStandalonePrinterUtilSite::ShowMessageNumber(UINT id, INT number) {
    // Passes the number as one decimal-text argument, for example 42 becomes "42".
    return ShowMessage(id, {host::U16(std::to_string(number))});
}

std::u16string CStandalonePrinterUtilSite::LoadResourceString(UINT id) {
    // Searched linearly, so the first pair wins when an id appears twice; an unknown id gives "".
    for (const auto& [number, text] : strings) {
        if (number == id) return text;
    }
    return {};
}

namespace {
// Deletes every file and sub-folder of a folder, then the folder; failures are passed over.
void DeleteTree(const std::u16string& folder) {
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            data.cFileName[MAX_PATH - 1] = 0;
            const std::u16string name = data.cFileName;
            // Skipping "." and ".." keeps the recursion from re-entering the folder or climbing
            // into its parent.
            if (name == u"." || name == u"..") continue;
            const std::u16string path = folder + u"\\" + name;
            // Children are deleted before the folder, because RemoveDirectoryW removes only empty
            // folders.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        // The search handle is closed before the folder itself is removed.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

DWORD CStandalonePrinterUtilSite::DeleteFolderRecursive(LPCWSTR folder) {
    // A null or empty path deletes nothing and returns 0.
    if (folder == nullptr || folder[0] == 0) return 0;
    std::u16string path = folder;
    while (path.size() > 3 && path.back() == u'\\') path.pop_back();
    DeleteTree(path);
    return 1;
}

DWORD CStandalonePrinterUtilSite::GetRunningEnvironmentBit() {
    // IA64 is checked before x64, and neither means x86 (8).
    if (facts.ia64) return 16;
    if (facts.x64) return 32;
    return 8;
}

DWORD CStandalonePrinterUtilSite::IsOnlyRunningEnvironment(DWORD mask) {
    // 0x3D drops bit 1 and every bit above 5. On x64, mask 0x22 reduces to 0x20 and gives 1, while
    // 0x2A reduces to 0x28 and gives 0.
    return (mask & 0x3Du) == GetRunningEnvironmentBit() ? 1 : 0;
}

std::u16string CStandalonePrinterUtilSite::GetRunningEnvironmentSuffix() {
    if (facts.ia64) return u"_IA64_2003VISTA";
    if (facts.x64) return u"_X64_2003VISTA";
    return u"_2KVISTA";
}

void CStandalonePrinterUtilSite::LogError(const std::u16string& text) { errors.push_back(text); }

INT CStandalonePrinterUtilSite::GetMaxShareNameLength(INT* validated) {
    // Always reports share names as validated, with a limit of 80.
    if (validated != nullptr) *validated = 1;
    return 80;
}

INT CStandalonePrinterUtilSite::GetDefaultLocalPort(LPWSTR out, DWORD capacity) {
    if (out == nullptr || capacity == 0) return 0;
    // The port needs its length plus one; "LPT1:" fits a capacity of 6, while a capacity of 5
    // gives "" and 0.
    if (defaultLocalPort.size() >= capacity) {
        out[0] = 0;
        return 0;
    }
    std::copy(defaultLocalPort.begin(), defaultLocalPort.end(), out);
    out[defaultLocalPort.size()] = 0;
    return 1;
}

std::u16string CStandalonePrinterUtilSite::GetSpoolerEnvironment() {
    if (facts.ia64) return u"Windows IA64";
    if (facts.x64) return u"Windows x64";
    return u"Windows NT x86";
}

DWORD CStandalonePrinterUtilSite::StopSpoolerAndServices(LPWSTR folder) {
    // Records a null folder as "" and touches no files.
    stopSpoolerFolders.push_back(folder != nullptr ? folder : u"");
    return stopSpoolerAnswer;
}

INT CStandalonePrinterUtilSite::ControlLindqoService(INT start) {
    // Forwarded to the proxy, or 0 when installerOps is null; the three calls after this one work
    // the same way.
    return installerOps ? installerOps->ControlLindqoService(start) : 0;
}

INT CStandalonePrinterUtilSite::ControlKeloService(INT start) {
    return installerOps ? installerOps->ControlKeloService(start) : 0;
}

INT CStandalonePrinterUtilSite::ControlPyleService(INT start) {
    return installerOps ? installerOps->ControlPyleService(start) : 0;
}

INT CStandalonePrinterUtilSite::IsDefaultPrinter(LPCWSTR printer) {
    return installerOps ? installerOps->IsDefaultPrinter(printer) : 0;
}

// ---- the shared printer list's header texts ------------------------------------------------

INT ReadListHeaderNumber(CPrinterUtilSite& site, SIZE_T offset) {
    CPrinterObjectList* list = site.GetPrinterObjectList();
    // Without a printer list the read gives 0.
    return list != nullptr ? listheader::ReadNumber(list->GetView(), list->GetViewSize(), offset) : 0;
}

// Without a printer list the write is skipped.
void WriteListHeaderNumber(CPrinterUtilSite& site, SIZE_T offset, INT value) {
    if (CPrinterObjectList* list = site.GetPrinterObjectList())
        listheader::WriteNumber(list->GetView(), list->GetViewSize(), offset, value);
}
