// The installer operations on Plug and Play devices, INF files, the maker's
// companion services and the spooler: the driver update of connected devices,
// the IEEE 1394 INF folder and its OEM copies, INF and PNF deletion, the INF
// folders of the driver set's variant folders, the device scans, the archive
// attribute of the spooler's driver files, the spooler restart before the
// first driver, the restart decision, the deletion of work files, and the
// port-monitor file update around the spooler.
#include <string>
#include <utility>
#include <vector>

#include "core/common_util.h"
#include "core/module_names.h"
#include "core/predicates.h"
#include "core/registry_key.h"
#include "core/stated_version.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "core/whole_file.h"
#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/find.h"
#include "host/fs/newer_file.h"
#include "host/kernel/module.h"
#include "host/kernel/sync.h"
#include "host/pnp/pnp.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/setupapi/setupapi.h"
#include "host/spooler/winspool.h"
#include "host/ui/winuser.h"
#include "records/printer_object_list.h"
#include "records/restart_moves.h"
#include "records/stopped_services.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops.h"
#include "spooler/shared_files.h"
#include "spooler/spooler_access.h"

namespace {

using WaitNoPendingFn = DWORD (*)(DWORD);
using UpdateDriverFn = BOOL (*)(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL);
using CopyOemInfFn = BOOL (*)(PCWSTR, PCWSTR, DWORD, DWORD, PWSTR, DWORD, PDWORD, PWSTR*);

constexpr DWORD kTextCapacity = MAX_PATH;
constexpr DWORD kServiceWaitSeconds = 30;

// Messages of companion services that could not be started.
constexpr UINT kMsgLindqoService = 127;
constexpr UINT kMsgKeloService = 185;
constexpr UINT kMsgPyleService = 162;

constexpr LPCWSTR kLindqoService = u"Ordal Lindqo Suite Service";
constexpr LPCWSTR kKeloService = u"Ordal Kelo Service";
constexpr LPCWSTR kPyleService = u"Ordal Pyle Service";

bool EqualsNoCase(const std::u16string& a, LPCWSTR b) { return lstrcmpiW(a.c_str(), b) == 0; }

// Whether a path is whole: from a drive's root or a share. A bare or
// relative name would be taken against the current folder, which may lie anywhere.
bool IsFullPath(LPCWSTR path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    const bool drive = ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
                       path[1] == u':' && separator(path[2]);
    return drive || (separator(path[0]) && separator(path[1]));
}

// Calls `visit` with the name of every entry of a search but "." and "..";
// false when the search finds nothing.
template <class Visit>
bool ForEachEntry(const std::u16string& pattern, Visit visit) {
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::u16string name = found.cFileName;
        if (name != u"." && name != u"..") visit(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// A directory, made when missing: false for any other failure.
bool MakeFolder(const std::u16string& path) {
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::u16string PrinterUtilProperty(INT kind) {
    WCHAR name[1024] = {};
    if (CSpoolerPrinterUtil* util = SpoolerPrinterUtil()) util->SelectDriverFileProperty(kind, name);
    name[1023] = 0;
    return name;
}

// A value of HKLM\key, read through the registry-key wrapper; "" when missing.
std::u16string MachineText(LPCWSTR key, LPCWSTR name, bool* keyExists = nullptr) {
    CRegistryKeyEx registry;
    const bool open = registry.Open(key, KEY_READ) == ERROR_SUCCESS;
    if (keyExists != nullptr) *keyExists = open;
    if (!open) return {};
    DWORD type = 0, size = 0;
    LPBYTE data = registry.QueryValue(name, &type, &size);
    if (data == nullptr) return {};
    // Texts end in the zeros after the value; the block is the caller's.
    std::u16string text(reinterpret_cast<LPCWSTR>(data));
    GlobalFree(data);
    return text;
}

// Waits up to 30 seconds, a second apart, for the service's state.
bool WaitForState(LPCWSTR service, DWORD wanted) {
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    if (util == nullptr) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        if (util->QueryServiceState(service) == wanted) return true;
        if ((GetTickCount() - start) / 1000 >= kServiceWaitSeconds) return false;
        Sleep(1000);
    }
}

// ControlLindqoService and ControlKeloService: flag 1 starts the service and
// waits for it to run; flag 0 changes nothing.
INT StartCompanionService(LPCWSTR displayName, INT start, UINT message, LPCWSTR argument) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE);
    SC_HANDLE service = manager ? OpenServiceW(manager, displayName, SERVICE_ALL_ACCESS) : nullptr;
    INT result = 0;
    if (start != 0 && service != nullptr) {
        if (StartServiceW(service, 0, nullptr))
            result = WaitForState(displayName, SERVICE_RUNNING) ? 1 : 0;
        else
            result = GetLastError() == ERROR_SERVICE_ALREADY_RUNNING ? 1 : 0;
    }
    if (service != nullptr) CloseServiceHandle(service);
    if (manager != nullptr) CloseServiceHandle(manager);
    if (start != 0 && result == 0) SpoolerShowMessage(message, argument);
    return result;
}

}  // namespace

std::u16string CInstallerOps::EnvironmentDriverFolder() {
    WCHAR folder[kTextCapacity] = {};
    lstrcpynW(folder, SpoolerProperty(u"INSTALLDIR").c_str(), kTextCapacity);
    AppendEnvironmentFolder(folder);
    return folder;
}

// ---- Plug and Play ---------------------------------------------------------------------

DWORD CInstallerOps::UpdatePnpDriver(LPCWSTR* hardwareIds, LPCWSTR* infFiles, INT count, INT flag) {
    const DWORD mask = SpoolerDriverFolderMask();
    if (flag == 0) return 1;
    if (count == 0 || hardwareIds == nullptr || infFiles == nullptr) return 0;
    HMODULE cfgmgr = LoadLibraryW(u"cfgmgr32.dll");
    HMODULE newdev = LoadLibraryW(u"NEWDEV.DLL");
    auto waitNoPending =
        cfgmgr ? reinterpret_cast<WaitNoPendingFn>(GetProcAddress(cfgmgr, "CMP_WaitNoPendingInstallEvents")) : nullptr;
    auto update = newdev
                      ? reinterpret_cast<UpdateDriverFn>(GetProcAddress(newdev, "UpdateDriverForPlugAndPlayDevicesW"))
                      : nullptr;
    DWORD result = 0;
    if (waitNoPending != nullptr && update != nullptr) {
        // Without driver-folder names the INF names are relative to the environment's folder.
        const std::u16string base = mask == 0 ? WithBackslash(EnvironmentDriverFolder()) : std::u16string();
        for (INT i = 0; i < count && result == 0; ++i) {
            const std::u16string inf = mask != 0
                                           ? std::u16string(infFiles[i] ? infFiles[i] : u"")
                                           : host::FormatW(u"%s%s", base.c_str(), infFiles[i] ? infFiles[i] : u"");
            // A device whose installation is still pending is passed over.
            if (waitNoPending(0) != WAIT_OBJECT_0) continue;
            BOOL reboot = FALSE;
            result = update(GetActiveWindow(), hardwareIds[i], inf.c_str(), INSTALLFLAG_FORCE, &reboot);
        }
    }
    if (newdev != nullptr) FreeLibrary(newdev);
    if (cfgmgr != nullptr) FreeLibrary(cfgmgr);
    return result;
}

DWORD CInstallerOps::PrepareIeee1394InfFolder(LPWSTR fileList, LPWSTR folder) {
    const std::u16string property = PrinterUtilProperty(2);
    if (fileList != nullptr) lstrcpynW(fileList, SpoolerProperty(property.c_str()).c_str(), 1024);
    std::u16string path = WithBackslash(SpoolerProperty(u"INSTALLDIR")) + u"IEEE1394";
    if (!MakeFolder(path)) return 0;
    path = host::FormatW(u"%s\\%s", path.c_str(), u"Win2KVISTA");
    if (!MakeFolder(path)) return 0;
    if (folder != nullptr) lstrcpynW(folder, path.c_str(), kTextCapacity);
    return MakeFolder(path + u"\\INF") ? 1 : 0;
}

DWORD CInstallerOps::CopyIeee1394Infs(LPWSTR oemInf) {
    const std::u16string source =
        host::FormatW(u"%sIEEE1394\\%s\\", WithBackslash(SpoolerProperty(u"INSTALLDIR")).c_str(), u"Win2KVISTA");
    CCommonUtil* util = SpoolerCommonUtil();
    DWORD result = 0;
    ForEachEntry(source + u"INF\\*.*", [&](const std::u16string& name) {
        if (name.size() < 4 || lstrcmpiW(name.c_str() + name.size() - 4, u".INF") != 0) return;
        HMODULE setupApi = util ? util->LoadModule(u"SETUPAPI.DLL") : LoadLibraryW(u"SETUPAPI.DLL");
        auto copy = setupApi ? reinterpret_cast<CopyOemInfFn>(GetProcAddress(setupApi, "SetupCopyOEMInfW")) : nullptr;
        if (copy == nullptr) return;
        WCHAR destination[kTextCapacity] = {};
        result = copy((source + u"INF\\" + name).c_str(), source.c_str(), SPOST_PATH, SP_COPY_FORCE_NEWER, destination,
                      kTextCapacity, nullptr, nullptr);
        if (oemInf != nullptr) lstrcpynW(oemInf, destination, kTextCapacity);
    });
    return result;
}

DWORD CInstallerOps::ScanUsbPrintDevices(DWORD value) {
    if (CSpoolerPrinterUtil* util = SpoolerPrinterUtil())
        util->DetectUsbPrinterAsk(value, u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT");
    return 1;
}

DWORD CInstallerOps::ScanLptEnumDevices(DWORD value) {
    if (CSpoolerPrinterUtil* util = SpoolerPrinterUtil())
        util->DetectIeee1394PrinterAsk(value, u"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM");
    return 1;
}

// ---- INF files -----------------------------------------------------------------------------

DWORD CInstallerOps::DeleteInfAndPnf(LPWSTR infPath) {
    if (infPath == nullptr || !IsFullPath(infPath)) return 0;
    SetFileAttributesW(infPath, FILE_ATTRIBUTE_ARCHIVE);
    DeleteFileW(infPath);
    // The compiled form beside it: the file name's extension replaced, so that
    // a dotted folder in the path does not name another file.
    std::u16string pnf = infPath;
    const size_t slash = pnf.find_last_of(u"\\/");
    const size_t dot = pnf.rfind(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) pnf.resize(dot);
    pnf += u".PNF";
    lstrcpynW(infPath, pnf.c_str(), kTextCapacity);
    SetFileAttributesW(infPath, FILE_ATTRIBUTE_ARCHIVE);
    return DeleteFileW(infPath);
}

DWORD CInstallerOps::CopyPclInfsToWindowsInf(INT mode) {
    const DWORD mask = SpoolerDriverFolderMask();
    const INT variants = mask != 0 && IsPdlType(u"PCL") ? 4 : 2;
    CCommonUtil* util = SpoolerCommonUtil();
    CSpoolerPrinterUtil* printerUtil = SpoolerPrinterUtil();
    DWORD result = 0;
    for (INT i = 0; i < variants; ++i) {
        const DWORD bit = 1u << i;
        std::u16string folder = EnvironmentDriverFolder();
        if (folder.empty()) break;
        if (mask & bit) folder = WithBackslash(folder) + SpoolerDriverFolderName(static_cast<UINT>(i));
        if (mask != 0 && (mask & bit) == 0) continue;
        WCHAR windows[kTextCapacity] = {};
        if (GetWindowsDirectoryW(windows, kTextCapacity) == 0) break;
        const std::u16string windowsInf = WithBackslash(windows) + u"INF";
        const std::u16string holding = host::FormatW(u"%s\\INF", folder.c_str());
        if (mode == 1) {
            result = 1;
            const bool listed =
                ForEachEntry(host::FormatW(u"%s\\*.*", holding.c_str()), [&](const std::u16string& name) {
                    if (util != nullptr) result = util->TransferFile(holding.c_str(), windowsInf.c_str(), name.c_str());
                });
            if (!listed) result = 0;
        } else {
            result = 0;
            if (CreateDirectoryW(holding.c_str(), nullptr) && printerUtil != nullptr) {
                const INT maker = printerUtil->MoveMakerInfsAside(folder.c_str(), windowsInf.c_str(), holding.c_str());
                const INT others =
                    printerUtil->MoveOtherPdlInfsAside(folder.c_str(), windowsInf.c_str(), holding.c_str());
                result = (maker | others) ? 1 : 0;
            }
        }
    }
    return result;
}

// ---- files -----------------------------------------------------------------------------------

void CInstallerOps::ResetSpoolerFileAttributes() {
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    // Only the files the run replaces: those of the names of the library's
    // file lists (the driver set's), and in a version folder only those the
    // run put there (shared_files.h). Other makers' and the user's files in
    // these folders, and another driver's file the run kept, keep their
    // attributes.
    CStringArray names;
    if (CInsCmnLib* library = SpoolerInsCmnLib()) library->ListCachedEntries(&names);
    if (names.GetSize() == 0) return;
    auto archive = [&names](const std::u16string& folder, LPCWSTR pattern, bool placedOnly) {
        ForEachEntry(host::FormatW(u"%s\\%s", folder.c_str(), pattern), [&](const std::u16string& name) {
            bool listed = false;
            for (INT_PTR i = 0; i < names.GetSize() && !listed; ++i) listed = EqualsNoCase(name, names[i].GetString());
            const std::u16string path = host::FormatW(u"%s\\%s", folder.c_str(), name.c_str());
            if (!listed || (placedOnly && !sharedfiles::PlacedByThisRun(path))) return;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        });
    };
    auto archiveAll = [&archive](const std::u16string& folder, LPCWSTR pattern) { archive(folder, pattern, false); };
    for (DWORD bit : {1u, 2u, 4u, 8u, 16u, 32u}) {
        INT index = 0;
        const DWORD converted = util ? util->GetEnvironmentIndexForBit(bit, &index) : 0;
        LPCWSTR environment = u"Windows NT x86";
        if (index == 0 || index == 1024)
            environment = converted ? u"Windows NT x86" : u"Windows 4.0";
        else if (index == 4)
            environment = u"Windows IA64";
        else if (index == 5)
            environment = u"Windows x64";
        WCHAR directory[kTextCapacity] = {};
        DWORD needed = 0;
        if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1,
                                        reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed))
            continue;
        const std::u16string driverFolder = directory;
        archiveAll(driverFolder, u"*.*");
        archive(host::FormatW(u"%s\\%d", driverFolder.c_str(), index), u"*.*", true);
        if (index == 0) archiveAll(host::FormatW(u"%s\\%d\\%s", driverFolder.c_str(), 0, u"Color"), u"*.*");
        if (index == 3) {
            WCHAR system[kTextCapacity] = {};
            GetSystemDirectoryW(system, kTextCapacity);
            const std::u16string color = std::u16string(system) + u"\\Spool\\Drivers" + u"\\" + u"Color";
            archiveAll(color, u"*.icc");
            archiveAll(color, u"*.prf");
        }
    }
}

DWORD CInstallerOps::CheckColorProfilesInUse(void* profiles) {
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    if (util == nullptr || profiles == nullptr) return 0;
    return static_cast<DWORD>(util->CheckProfilesInUse(*static_cast<const CStringArray*>(profiles)));
}

DWORD CInstallerOps::ExpandCompressedFile(LPCWSTR source, LPCWSTR destination) {
    CCommonUtil* util = SpoolerCommonUtil();
    if (util == nullptr) return 0;
    return SpoolerSystemInfo().GetVersionNt() < 501 ? util->DecompressOrCopyFile(source, destination)
                                                    : util->DecompressOrCopyFileEx(source, destination);
}

namespace {
// Whether the restart's list of file moves already deletes `path` (an entry
// "\\??\\<path>" followed by an empty target), as a run cut off after it
// asked for the deletion leaves it.
bool DeletionPending(const std::u16string& path) {
    CRegistryKeyEx registry;
    if (registry.Open(modulenames::kPendingListKey, KEY_READ) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    LPBYTE block = registry.QueryValue(modulenames::kPendingListValue, &type, &size);
    if (block == nullptr) return false;
    // The block ends in zeros past the value; it is the caller's.
    const auto* value = reinterpret_cast<LPCWSTR>(block);
    std::vector<std::u16string> texts;
    for (size_t start = 0; start < size / sizeof(WCHAR);) {
        texts.emplace_back(value + start);
        start += texts.back().size() + 1;
    }
    GlobalFree(block);
    const std::u16string entry = u"\\??\\" + path;
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        if (texts[i + 1].empty() && (_wcsicmp(texts[i].c_str(), entry.c_str()) == 0 ||
                                     _wcsicmp(texts[i].c_str(), path.c_str()) == 0))
            return true;
    }
    return false;
}
}  // namespace

DWORD CInstallerOps::DeleteInsDrvIniAtReboot() {
    const std::u16string path = WithBackslash(SpoolerProperty(u"TEMPPATH")) + u"InsDrv.ini";
    // A run that resumes one cut off after this step asks once, not twice.
    if (DeletionPending(path)) return 1;
    return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 1 : 0;
}

DWORD CInstallerOps::DeleteUninstallTemp(DWORD flag, LPWSTR folder) {
    if (flag != 0) return 23;
    if (folder == nullptr) return 1;
    WCHAR path[kTextCapacity] = {};
    swprintf_s(path, kTextCapacity, u"%s\\%s", folder, u"UNINSTAL.tmp");
    lstrcpynW(folder, path, kTextCapacity);
    DeleteFileW(folder);
    return 1;
}

// ---- companion services ----------------------------------------------------------------

INT CInstallerOps::ControlLindqoService(INT start) {
    return StartCompanionService(kLindqoService, start, kMsgLindqoService, nullptr);
}

INT CInstallerOps::ControlKeloService(INT start) {
    return StartCompanionService(kKeloService, start, kMsgKeloService, nullptr);
}

INT CInstallerOps::ControlPyleService(INT start) {
    const std::u16string product = SpoolerProperty(u"PYLENAME");
    auto failStart = [&] {
        if (start != 0) SpoolerShowMessage(kMsgPyleService, product.c_str());
        return 0;
    };
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE);
    SC_HANDLE service = manager ? OpenServiceW(manager, kPyleService, SERVICE_ALL_ACCESS) : nullptr;
    if (service == nullptr) {
        if (manager != nullptr) CloseServiceHandle(manager);
        return failStart();
    }
    auto close = [&](INT result) {
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return result;
    };
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) return close(0);
    const bool running = status.dwCurrentState == SERVICE_RUNNING;
    if (start != 0 && running) return close(1);  // left running: the finish would not start it again
    if (start == 0) {
        // The run's own stop, kept the moment it is taken: 1 once stopped, 2
        // while its stop is still under way after the wait (the finish waits
        // for it again); a stop refused (one under way already is another's) 0.
        if (status.dwCurrentState == SERVICE_STOPPED) return close(0);
        if (!stoppedservices::TakeStop(service, kPyleService, &status)) return close(0);
        return close(WaitForState(kPyleService, SERVICE_STOPPED) ? 1 : 2);
    }
    if (!StartServiceW(service, 0, nullptr) || !WaitForState(kPyleService, SERVICE_RUNNING)) {
        close(0);
        return failStart();
    }
    return close(1);
}

// ---- the spooler and the driver -----------------------------------------------------------

DWORD CInstallerOps::SetSpoolerFlags(LPCWSTR driver, INT environment) {
    if (driver == nullptr) {
        Fail(ErrInvalidParameter);
        return 0;
    }
    if (SpoolerProperty(u"SPOOLED") != u"1") {
        SetSpoolerProperty(u"SPOOLED", u"1");
        if (CSpoolerPrinterUtil* util = SpoolerPrinterUtil()) {
            util->NetStopService(u"SPOOLER");
            util->NetStartService(u"SPOOLER");
        }
        SetSpoolerProperty(u"FIRST_SPOOLER_STOP", u"1");
    }
    CInsCmnLib* library = SpoolerInsCmnLib();
    if (library == nullptr) return 0;
    return library->CallFunction4(environment, driver, IsUsePrintUi() ? 1 : 0) == 0 ? 1 : 0;
}

DWORD CInstallerOps::CheckUsePrintUi(LPCWSTR driver) {
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    CInsCmnLib* library = SpoolerInsCmnLib();
    const DWORD answer = library ? library->CallFunction19(driver, IsUsePrintUi() ? 1 : 0) : 1;
    SetCursor(previous);
    return answer == 0 ? 1 : 0;
}

DWORD CInstallerOps::IsRebootRequired() {
    auto is = [](LPCWSTR property, LPCWSTR value) { return EqualsNoCase(SpoolerProperty(property), value); };
    if (is(u"FETCHORREBOOT", u"Yes")) return 1;
    constexpr LPCWSTR kJnqKey = u"SOFTWARE\\Ordal\\JNQ\\SETUP";
    constexpr LPCWSTR kKeloKey = u"SOFTWARE\\Ordal\\KELO\\SETUP";
    auto jnqAsksRestart = [&] { return !EqualsNoCase(MachineText(kJnqKey, u"JNQDone"), u"Noboot"); };

    DWORD answer = 0;
    bool keloKey = false;
    if (!is(u"DRIVERINSTALL", u"No")) {
        CPrinterObjectList* list = SpoolerPrinterObjectList();
        if (list != nullptr &&
            (list->FindFirstPrinterObject(2) != nullptr || list->FindFirstPrinterObject(3) != nullptr))
            return 1;
        if (is(u"DRVMDLEXIST", u"ON") && SpoolerProperty(u"RENAMEDRV").rfind(u"1", 0) != 0) return 1;
        if (!is(u"KELOINSTALLFLAG", u"Yes")) {
            if (!is(u"JNQINSTALLFLAG", u"Yes")) return 0;
            return jnqAsksRestart() ? 1 : 0;
        }
        const std::u16string done = MachineText(kKeloKey, u"KELODone", &keloKey);
        if (!keloKey) return 1;
        answer = EqualsNoCase(done, u"Noboot") ? 0 : 1;
    } else {
        answer = jnqAsksRestart() ? 1 : 0;
        const std::u16string done = MachineText(kKeloKey, u"KELODone", &keloKey);
        if (!keloKey) return answer;
        answer = answer && !EqualsNoCase(done, u"Noboot") ? 1 : 0;
    }
    if (EqualsNoCase(MachineText(kKeloKey, u"KELOMSIEngineUpdated"), u"Reboot")) answer = 1;
    return answer;
}

// ---- the port-monitor files ---------------------------------------------------------------

// The port-monitor files the trace log has named as left in this run, each
// between slashes ("/ORDPMON.DLL/").
constexpr LPCWSTR kMonitorFilesLeft = u"PMFILESLEFT";

DWORD CInstallerOpsEx::StopSpoolerAndServices(LPWSTR tempPath) {
    // Copies an earlier run cut off left for the restart, which no move
    // names, are found by the record and deleted, whatever this run installs.
    restartmoves::RemoveLeftovers();
    const std::u16string entries = SpoolerProperty(u"USEMONITORFILE");
    if (entries.empty()) return 1;
    WCHAR systemText[MAX_PATH] = {};
    GetSystemDirectoryW(systemText, MAX_PATH);
    const std::u16string system = WithBackslash(systemText);
    CSpoolerPrinterUtil* util = SpoolerPrinterUtil();
    CCommonUtil* common = SpoolerCommonUtil();

    // Asking for the driver folder starts a spooler that does not answer.
    WCHAR driverFolder[MAX_PATH] = {};
    if (util != nullptr) util->GetPrinterDriverDirectory(driverFolder, nullptr);

    std::u16string source = tempPath ? std::u16string(tempPath) : std::u16string();
    if (SpoolerDriverFolderMask() == 0) source = EnvironmentDriverFolder();
    source = WithBackslash(source);
    if (tempPath != nullptr) lstrcpynW(tempPath, source.c_str(), 1024);

    bool stoppedHere = false;
    size_t start = 0;
    for (size_t slash = entries.find(u'/'); slash != std::u16string::npos;
         start = slash + 1, slash = entries.find(u'/', start)) {
        const std::u16string name = entries.substr(start, slash - start);
        if (!IsBareFileName(name)) {
            // Only a file of the system folder itself is replaced.
            SpoolerLog(u"Port monitor file \"" + name + u"\" is not a file name; it is passed over.");
            continue;
        }
        const std::u16string from = source + name, installed = system + name;
        WCHAR installedVersion[MAX_PATH] = {};
        const bool installedHasVersion =
            common != nullptr && common->GetFileVersionText(installed.c_str(), installedVersion, 1, 0, MAX_PATH);
        // The rule of the driver files: a file that states a higher version
        // than the set's copy stays, whoever placed it (another program uses
        // it); one that states none to compare gives way to the set's copy.
        // The trace log names a file left once a run.
        const StatedVersion set = StatedVersionOf(from.c_str()), there = StatedVersionOf(installed.c_str());
        const int compared = CompareStatedVersions(set, there);
        if (GetFileAttributesW(from.c_str()) != INVALID_FILE_ATTRIBUTES && compared == -1) {
            const std::u16string named = SpoolerProperty(kMonitorFilesLeft);
            if (named.find(u"/" + name + u"/") == std::u16string::npos) {
                SpoolerLog(u"Port monitor file \"" + installed + u"\" states " + there.Text() +
                           u", newer than the driver set's \"" + from + u"\" (" + set.Text() +
                           u"); it is left as it is.");
                SetSpoolerProperty(kMonitorFilesLeft, ((named.empty() ? u"/" : named) + name + u"/").c_str());
            }
            continue;
        }
        if (compared == kNotComparable && GetFileAttributesW(installed.c_str()) != INVALID_FILE_ATTRIBUTES &&
            !SameFileContent(from.c_str(), installed.c_str()))
            SpoolerLog(u"Port monitor file \"" + installed + u"\" states " + there.Text() + u", the driver set's \"" +
                       from + u"\" " + set.Text() + u": none to compare; the driver set's copy takes its place.");
        if (installedHasVersion) {
            if (!stoppedHere) {
                if (util != nullptr) util->NetStopService(u"SPOOLER");
                SetSpoolerProperty(u"FIRST_SPOOLER_STOP", u"1");
                stoppedHere = true;
            }
        }
        SetFileAttributesW(installed.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        bool copied = false;
        for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
            copied = CopyFileW(from.c_str(), installed.c_str(), FALSE) != FALSE;
            if (!copied) Sleep(100);
        }
        if (copied) {
            // In place now: an older copy an earlier run left for the restart
            // would put that file back, and so would another program's delete
            // or move of it.
            const restartmoves::Kept kept = restartmoves::KeepPlaced(from, installed);
            if (kept.undone)
                SpoolerLog(kept.error == ERROR_SUCCESS
                               ? u"Port monitor file \"" + installed + u"\" is deleted or replaced at the next restart "
                                     u"by another program's entry; the driver set's copy is put in place again after it."
                               : u"*** ERROR : Port monitor file \"" + installed + u"\" is deleted or replaced at the "
                                     u"next restart by another program's entry, and the driver set's copy could not be "
                                     u"put in place again after it: " + SystemErrorText(kept.error));
            continue;
        }
        // Still in use: a copy beside it takes its place at the next restart.
        const DWORD staged = restartmoves::ReplaceAtRestart(from, installed);
        if (staged == ERROR_SUCCESS) {
            SetSpoolerProperty(u"PMRESTARTREQUIRED", u"1");
            SpoolerLog(u"Port monitor file \"" + installed + u"\" is in use; it is replaced at the next restart.");
        } else {
            SpoolerLog(u"Port monitor file \"" + installed + u"\" is in use and could not be replaced: " +
                       SystemErrorText(staged));
        }
    }

    if (util != nullptr) {
        if (stoppedHere) {
            util->NetStartService(u"SPOOLER");
        } else if (!EqualsNoCase(SpoolerProperty(u"FIRST_SPOOLER_STOP"), u"1")) {
            // They do not depend on the spooler, so no spooler stop takes them
            // down and records them: a stop that is the run's (kept with the
            // services it takes down) is recorded in the shared list's header
            // as stopped by name, and the finish starts it again, however
            // long its stop.
            CPrinterObjectList* list = SpoolerPrinterObjectList();
            for (const auto& [service, field] : {std::pair{kLindqoService, listheader::kLindqoService},
                                                 std::pair{kKeloService, listheader::kKeloService}}) {
                if (util->StopServiceByName(service) != 0 && list != nullptr)
                    listheader::WriteNumber(list->GetView(), list->GetViewSize(), field, listheader::kStoppedByName);
            }
        }
    }
    return 1;
}
