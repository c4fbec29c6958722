// The driver set's uninstaller (its version check against the registered one,
// the removal of the previous registration with its older layouts, the copy,
// the program-menu shortcut and the registry key) and the two readme actions.
#include <string>

#include "core/common_util.h"
#include "core/ini_settings.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/base/handles.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/fs/shell.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "host/registry/registry.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

// Registry path under HKEY_LOCAL_MACHINE where uninstallers are registered: in one layout as a
// string value named by the product that holds the uninstaller's folder, in the other as a subkey
// named by the product with exePath and IcnPath values.
constexpr WCHAR kUninstallRoot[] = u"SOFTWARE\\Ordal\\PrnUninst";
// Product name of the oldest layout; RemoveOldUninstallerLayout clears both its value and its
// subkey, and that method runs only when PDL_TYPE is PCL.
constexpr WCHAR kOldestLayoutName[] = u"PCL PrinterDriver";
// Folder under the all users' program menu that holds "<product> Uninstaller.LNK" links of an
// older layout.
constexpr WCHAR kOldMenuFolder[] = u"Ordal Printer Uninstaller";
constexpr WCHAR kUninstaller[] = u"UNINSTAL.exe";
constexpr WCHAR kUninstallerIni[] = u"Uninst.ini";
constexpr WCHAR kCommonLibrary[] = u"InsCmn.dll";
constexpr UINT kStringProgramMenu = 173;
constexpr UINT kStringShortcut = 174;
constexpr UINT kStringReadme = 171;
constexpr UINT kStringReadmeSecond = 9058;
constexpr UINT kStringOpeningReadme = 122;
constexpr DWORD kMsgReadme = 39;
constexpr DWORD kMsgDiskFull = 164;
// Page id passed to the UI controller for the progress range and status text that ShowReadme sets.
constexpr INT kPageProgress = 1010;
// Equals the STILL_ACTIVE code that GetExitCodeProcess reports while a process is still running.
constexpr DWORD kStillActive = 259;
// Buffer length in WCHARs for Key::Text; the last element is held back for the terminator.
constexpr DWORD kRegValueChars = 520;
// The product's readme-selection property: "0" chooses the second readme.
constexpr WCHAR kReadmeSelectProperty[] = u"READMESELECT";

// Any failed attribute query counts as missing; a folder counts as present.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Setting only the archive attribute clears read-only, hidden and system first, so DeleteFileW is
// not refused on a read-only copy; both results are ignored.
void DeletePlainFile(const std::u16string& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    DeleteFileW(path.c_str());
}

// Gives an empty string when there is no engine context, so menu and readme names then come out
// empty.
std::u16string String(UINT id) {
    CEngineContext* context = GetEngineContext();
    return context ? context->LoadResourceString(id) : std::u16string();
}

// The all users' program menu, "" when the system names none.
std::u16string CommonPrograms() {
    CSystemInfo* system = SystemInfo();
    WCHAR folder[MAX_PATH] = {};
    if (system == nullptr || !system->GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS, folder)) return u"";
    return folder;
}

// The resource module that an uninstaller's Uninst.ini names ("" for none).
std::u16string UninstallerModule(const std::u16string& folder) {
    CResourceModuleIniEx ini;
    // Uninst.ini is read from the given folder, and its module entry is returned as it stands.
    ini.SetIniPath((WithBackslashUnlessEmpty(folder) + kUninstallerIni).c_str());
    ini.ReadResourceModuleInfo();
    return ini.GetModuleInfo();
}

// An open registry key of the common utility (64-bit view), closed at the end.
class Key {
public:
    // key_ stays nullptr when the common utility is missing or the open fails, and Open() then
    // reports false.
    Key(HKEY root, LPCWSTR path, REGSAM access) {
        CCommonUtil* util = CommonUtil();
        if (util != nullptr && util->RegOpenKey(root, path, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        // Only an opened key is closed, through the same utility that opened it.
        if (key_ != nullptr && CommonUtil() != nullptr) CommonUtil()->RegCloseKey(key_);
    }
    // Copying is forbidden so each handle is closed exactly once.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return key_; }
    bool Open() const { return key_ != nullptr; }
    // A string value, "" when it is missing or not a string.
    std::u16string Text(LPCWSTR name) const {
        if (key_ == nullptr) return u"";
        WCHAR value[kRegValueChars] = {};
        DWORD type = 0;
        // The size excludes the last WCHAR, so the zero-initialised last element is never
        // overwritten.
        DWORD size = sizeof(value) - sizeof(WCHAR);
        if (CommonUtil()->RegQueryValue(key_, name, &type, reinterpret_cast<LPBYTE>(value), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return u"";
        // Forces termination even if the returned data filled every byte it was allowed.
        value[kRegValueChars - 1] = 0;
        return value;
    }
    bool Has(LPCWSTR name) const {
        DWORD type = 0, size = 0;
        // Passes no data buffer and asks only whether the value exists, so a value of any type
        // counts.
        return key_ != nullptr && CommonUtil()->RegQueryValue(key_, name, &type, nullptr, &size) == ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
};

// Deletes a file of the program menu and its folder when that is left empty.
void DeleteMenuEntry(const std::u16string& folder, const std::u16string& link) {
    DeletePlainFile(WithBackslashUnlessEmpty(folder) + link);
    // RemoveDirectoryW fails on a folder that still holds files, so the folder goes only when this
    // link was its last entry.
    RemoveDirectoryW(folder.c_str());
}

// The shortcut's name: UninstPDLMenu of the driver set, else string 174 with
// the PDL; characters a file name cannot hold become blanks.
std::u16string ShortcutName(bool readDriverSet) {
    std::u16string name;
    if (readDriverSet) {
        WCHAR value[1024] = {};
        // UninstPDLMenu is read from InsDrv.ini in the TEMPPATH folder; a missing file or key
        // leaves the name empty.
        const std::u16string insDrv = WithBackslashUnlessEmpty(GetProp(u"TEMPPATH")) + u"InsDrv.ini";
        GetPrivateProfileStringW(u"Installer Info", u"UninstPDLMenu", u"", value, 1024, insDrv.c_str());
        name = value;
    }
    // Reached when readDriverSet is false or InsDrv.ini gave nothing: string 174 formatted with
    // the PDL property.
    if (name.empty()) name = host::FormatW(String(kStringShortcut).c_str(), GetProp(u"PDL"));
    // Each reserved character becomes a blank, so a PDL such as "PCL6/5e" yields a name containing
    // "PCL6 5e" and not a subfolder.
    for (auto& ch : name)
        if (std::u16string_view(u"\\/:*?\"<>|").find(ch) != std::u16string_view::npos) ch = u' ';
    return name;
}

// The uninstaller's folder as the properties give it.
std::u16string UninstallerFolder() {
    const std::u16string path = GetProp(u"UNINSTALLPATH");
    // "DEFAULT", in any case, selects UNINSTALLDEFAULTPATH; any other value, including "", is used
    // as given.
    return host::EqualNoCase(path, u"DEFAULT") ? GetProp(u"UNINSTALLDEFAULTPATH") : path;
}

}  // namespace

// Always returns 0: a missing registration is recorded only in g_LastInstallError, and an older or
// equal copy on the medium only sets UNINSTALLSUPPORT to No.
DWORD CCustomActions::CheckUninstallerVersion() {
    Key root(HKEY_LOCAL_MACHINE, kUninstallRoot, KEY_READ);
    // With no root key nothing is registered and nothing is compared.
    if (!root.Open()) return 0;
    const std::u16string product = GetProp(u"PRODUCT");
    // Older layout: a value named by the product holds the folder. When a product subkey exists,
    // its exePath replaces that value, even if exePath is missing.
    std::u16string installed = root.Text(product.c_str());
    {
        Key own(root.Get(), product.c_str(), KEY_READ);
        if (own.Open()) installed = own.Text(u"exePath");
    }
    if (installed.empty()) {
        // Records the error number but lets the run go on.
        g_LastInstallError = ErrUninstallerVersion;
        return 0;
    }
    const std::u16string source = WithBackslashUnlessEmpty(GetProp(u"SOURCEDIR"));
    const std::u16string temp = WithBackslashUnlessEmpty(GetProp(u"TEMPPATH"));
    // Uninst.ini and the uninstaller are copied from SOURCEDIR into TEMPPATH before comparing; the
    // archive attribute lets the later deletion succeed.
    for (LPCWSTR name : {kUninstallerIni, kUninstaller}) {
        const std::u16string target = temp + name;
        CopyFileW((source + name).c_str(), target.c_str(), FALSE);
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    }
    CCommonUtil* util = CommonUtil();
    // UNINSTALLSUPPORT becomes No when CompareFiles returns less than 1 for the medium's copy
    // against the registered one.
    if (util != nullptr &&
        util->CompareFiles((temp + kUninstaller).c_str(), (WithBackslashUnlessEmpty(installed) + kUninstaller).c_str(),
                           1) < 1)
        SetProp(u"UNINSTALLSUPPORT", u"No");
    // The temporary copies are removed whatever the comparison gave.
    DeletePlainFile(temp + kUninstallerIni);
    DeletePlainFile(temp + kUninstaller);
    return 0;
}

DWORD CCustomActions::RemovePreviousUninstaller() {
    if (PropIs(u"PDL_TYPE", u"PCL")) RemoveOldUninstallerLayout();
    const std::u16string product = GetProp(u"PRODUCT");
    std::u16string folder;
    {
        // Full access is needed here because the product's value and subkey are deleted through
        // this key.
        Key root(HKEY_LOCAL_MACHINE, kUninstallRoot, KEY_ALL_ACCESS);
        if (root.Open()) {
            folder = root.Text(product.c_str());
            // The value form is deleted even when the subkey form also exists; the subkey's
            // exePath then supplies the folder.
            CommonUtil()->RegDeleteValue(root.Get(), product.c_str());
            bool hadKey = false;
            {
                Key own(root.Get(), product.c_str(), KEY_READ);
                if (own.Open()) {
                    folder = own.Text(u"exePath");
                    hadKey = true;
                }
            }
            // An empty product name is never passed as the subkey to delete.
            if (hadKey && !product.empty()) {
                // Subkeys are removed first because RegDeleteKeyW does not delete a key that still
                // has subkeys.
                if (printerUtil_ != nullptr) printerUtil_->DeleteRegistrySubkeys(root.Get(), product.c_str());
                RegDeleteKeyW(root.Get(), product.c_str());
            }
        }
    }
    const std::u16string programs = CommonPrograms();
    if (!programs.empty()) {
        // Link of the older menu layout, then the current one built from string 173 and the
        // InsDrv.ini shortcut name.
        DeleteMenuEntry(WithBackslashUnlessEmpty(programs) + kOldMenuFolder, product + u" Uninstaller.LNK");
        const std::u16string menu = String(kStringProgramMenu);
        const std::u16string link = ShortcutName(true);
        // The names are kept as properties so InstallUninstaller later makes the shortcut under
        // the same menu and name.
        SetProp(u"UNINST_PROG_MENU", menu.c_str());
        SetProp(u"UNINST_PDL_MENU", link.c_str());
        if (!menu.empty()) DeleteMenuEntry(WithBackslashUnlessEmpty(programs) + menu, link + u".lnk");
    }
    if (proxy_ != nullptr) {
        WCHAR windows[MAX_PATH] = {};
        GetWindowsDirectoryW(windows, MAX_PATH);
        proxy_->DeleteUninstallTemp(0, windows);
    }
    if (!folder.empty()) {
        // The module name is read from Uninst.ini before that file is deleted, since the ini is
        // the only place that names it.
        const std::u16string module = UninstallerModule(folder);
        // Only a bare name is deleted: Uninst.ini cannot send the deletion elsewhere.
        if (WhyNotPlainName(module).empty()) DeletePlainFile(WithBackslashUnlessEmpty(folder) + module);
        DeletePlainFile(WithBackslashUnlessEmpty(folder) + kUninstaller);
        DeletePlainFile(WithBackslashUnlessEmpty(folder) + kUninstallerIni);
    }
    return 0;
}

DWORD CCustomActions::RemoveOldUninstallerLayout() {
    const std::u16string programs = CommonPrograms();
    const std::u16string oldMenu = WithBackslashUnlessEmpty(programs) + kOldMenuFolder;
    const std::u16string oldLink = std::u16string(kOldestLayoutName) + u" Uninstaller.LNK";
    Key root(HKEY_LOCAL_MACHINE, kUninstallRoot, KEY_ALL_ACCESS);
    // Only when the oldest layout's value exists are its folder, menu link and files removed.
    if (root.Open() && root.Has(kOldestLayoutName)) {
        const std::u16string folder = root.Text(kOldestLayoutName);
        CommonUtil()->RegDeleteValue(root.Get(), kOldestLayoutName);
        if (!programs.empty()) DeleteMenuEntry(oldMenu, oldLink);
        if (!folder.empty()) {
            DeletePlainFile(WithBackslashUnlessEmpty(folder) + kUninstaller);
            DeletePlainFile(WithBackslashUnlessEmpty(folder) + kUninstallerIni);
            // The folder itself goes only when nothing else is left in it.
            RemoveDirectoryW(folder.c_str());
        }
    }
    const std::u16string oldKey = std::u16string(kUninstallRoot) + u"\\" + kOldestLayoutName;
    {
        Key own(HKEY_LOCAL_MACHINE, oldKey.c_str(), KEY_READ);
        // The subkey form is cleaned only when both exePath and IcnPath are present; IcnPath holds
        // the shortcut's full path.
        if (own.Has(u"exePath") && own.Has(u"IcnPath")) {
            const std::u16string folder = own.Text(u"exePath");
            DeletePlainFile(own.Text(u"IcnPath"));
            if (!folder.empty()) {
                DeletePlainFile(WithBackslashUnlessEmpty(folder) + kUninstaller);
                DeletePlainFile(WithBackslashUnlessEmpty(folder) + kUninstallerIni);
                RemoveDirectoryW(folder.c_str());
            }
        }
    }
    // Without the root key opened for full access, the oldest subkey cannot be deleted.
    if (!root.Open()) return 0;
    // The result of the subkey clean-up is returned; RegDeleteKeyW's own result is ignored.
    DWORD result = printerUtil_ != nullptr ? printerUtil_->DeleteRegistrySubkeys(root.Get(), kOldestLayoutName) : 0;
    RegDeleteKeyW(root.Get(), kOldestLayoutName);
    return result;
}

std::u16string CCustomActions::MediumUninstallerModule(bool& refused) {
    const std::u16string source = WithBackslashUnlessEmpty(GetProp(u"SOURCEDIR"));
    const std::u16string module = UninstallerModule(source);
    const std::u16string why = WhyNotPlainName(module);
    // An empty module is not refused; only a named module that WhyNotPlainName rejects is refused
    // and logged.
    refused = !module.empty() && !why.empty();
    if (refused) Log(u"*** ERROR : %s", RefusedValueText(source + kUninstallerIni, u"ModuleInfo", u"ResourceModule", why));
    return module;
}

DWORD CCustomActions::InstallUninstaller(INT resumedStep) {
    // Without uninstaller support there is nothing to register: a call after an
    // earlier failure keeps that failure's number.
    if (!PropIs(u"UNINSTALLSUPPORT", u"Yes")) return 0;
    CPrinterRestoreEx* restore = PrinterRestore();
    // On a resumed run called without a step, install status 60 or more means this registration
    // already finished (status 60 is set at the end of this method).
    if (IsResumeMode() && resumedStep == 0 && restore != nullptr) {
        INT status = 0;
        restore->GetInstallStatus(&status);
        if (status >= 60) return 0;
    }
    const std::u16string folder = UninstallerFolder();
    CCommonUtil* util = CommonUtil();
    if (folder.empty() || util == nullptr) return Fail(ErrCreateFolder);
    // Clearing the last error keeps a stale code from being reported if CreateFolderPath fails
    // without setting one.
    SetLastError(0);
    if (!util->CreateFolderPath(WithBackslashUnlessEmpty(folder).c_str())) {
        const DWORD error = GetLastError();
        Log(u"*** ERROR : The folder %s could not be made: %s", folder, SystemErrorText(error));
        // Only a full disk shows message 164 and yields ErrDiskSpace; any other error gives
        // ErrCreateFolder.
        if (error != ERROR_DISK_FULL) return Fail(ErrCreateFolder);
        ShowMessage(kMsgDiskFull);
        return Fail(ErrDiskSpace);
    }

    const std::u16string source = WithBackslashUnlessEmpty(GetProp(u"SOURCEDIR"));
    const std::u16string target = WithBackslashUnlessEmpty(folder);
    DWORD result = 0;
    bool diskFull = false;
    auto copy = [&](const std::u16string& name) {
        // The old copy is deleted first, attributes cleared, so a read-only file cannot block the
        // copy.
        DeletePlainFile(target + name);
        if (CopyFileW((source + name).c_str(), (target + name).c_str(), FALSE)) {
            SetFileAttributesW((target + name).c_str(), FILE_ATTRIBUTE_ARCHIVE);
            return;
        }
        const DWORD error = GetLastError();
        Log(u"%s", FailedCopyLine(name, folder, error));
        // A full disk is said once, and is the run's reason whatever else failed.
        if (error == ERROR_DISK_FULL && !diskFull) {
            diskFull = true;
            ShowMessage(kMsgDiskFull);
            result = Fail(ErrDiskSpace);
        } else if (!diskFull) {
            result = Fail(ErrFileNotFound);
        }
    };
    // Every copy is attempted even after a failure, so the log names each file that could not be
    // copied.
    copy(kUninstaller);
    copy(kUninstallerIni);
    // A name from Uninst.ini is used only when it stays in the folder (the
    // set-up refuses another before anything changes).
    bool refused = false;
    const std::u16string module = MediumUninstallerModule(refused);
    // A refused module turns into ErrFileNotFound unless a full disk has already set the result.
    if (refused && !diskFull) result = Fail(ErrFileNotFound);
    if (!refused && !module.empty()) copy(module);
    copy(kCommonLibrary);
    if (result != 0) return result;

    // If either property is "0", both are rebuilt from string 173 and a shortcut name that ignores
    // InsDrv.ini.
    if (PropIs(u"UNINST_PROG_MENU", u"0") || PropIs(u"UNINST_PDL_MENU", u"0")) {
        SetProp(u"UNINST_PROG_MENU", String(kStringProgramMenu).c_str());
        SetProp(u"UNINST_PDL_MENU", ShortcutName(false).c_str());
    }
    const std::u16string menu = GetProp(u"UNINST_PROG_MENU");
    const std::u16string link = GetProp(u"UNINST_PDL_MENU") + u".lnk";
    CSystemInfo* system = SystemInfo();
    // On Server Core no shortcut is made and no IcnPath is written.
    const bool serverCore = system != nullptr && system->IsServerCore() != 0;
    if (!serverCore) {
        // A missing library gives -1. A negative result becomes ErrUninstallerSetup, a positive
        // one is returned as the run's number, and 0 continues.
        const INT made = insCmnLib_ != nullptr ? insCmnLib_->CallFunction21(menu.c_str(), link.c_str(),
                                                                           (target + kUninstaller).c_str(),
                                                                           folder.c_str())
                                               : -1;
        if (made < 0) return Fail(ErrUninstallerSetup);
        if (made > 0) return static_cast<DWORD>(made);
    }

    // Same subkey form that CheckUninstallerVersion and RemovePreviousUninstaller read.
    const std::u16string keyPath = std::u16string(kUninstallRoot) + u"\\" + GetProp(u"PRODUCT");
    HKEY key = nullptr;
    // A refusal of the registry is named with the key and the registry's error.
    const LONG created = util->RegCreateKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_ALL_ACCESS, &key, nullptr);
    if (created != ERROR_SUCCESS) {
        Log(u"*** ERROR : The registry key HKEY_LOCAL_MACHINE\\%s could not be made: %s", keyPath,
            SystemErrorText(static_cast<DWORD>(created)));
        return Fail(ErrRegistryCreate);
    }
    auto write = [&](LPCWSTR name, const std::u16string& value) {
        // Size in bytes including the terminator: "abc" gives (3 + 1) * 2 = 8.
        const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
        const LONG written = util->RegSetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size);
        if (written != ERROR_SUCCESS)
            Log(u"*** ERROR : The value %s of the registry key HKEY_LOCAL_MACHINE\\%s could not be written: %s", name,
                keyPath, SystemErrorText(static_cast<DWORD>(written)));
        return written == ERROR_SUCCESS;
    };
    // exePath last: it is what makes the uninstaller registered (a later run
    // compares its version and leaves it), so a run ended between the two
    // values registers it again rather than leave it without its shortcut.
    if (!serverCore &&
        !write(u"IcnPath", WithBackslashUnlessEmpty(WithBackslashUnlessEmpty(CommonPrograms()) + menu) + link))
        result = Fail(ErrRegistryWrite);
    else if (!write(u"exePath", folder))
        result = Fail(ErrRegistryWrite);
    // The key is closed on both the success and failure paths before any return.
    util->RegCloseKey(key);
    if (result != 0) return result;

    CDriverSetInfoEx* driverSet = DriverSetInfo();
    // Only a first call (resumedStep 0) of a restore install records status 60 and saves the
    // property table.
    if (resumedStep == 0 && driverSet != nullptr && driverSet->IsRestoreInstall() == 1 && restore != nullptr) {
        restore->SetInstallStatus(60);
        // A property table that cannot be saved is logged by the store and
        // does not change the run's error number.
        CEngineContext* context = GetEngineContext();
        if (CPropertyStore* store = context ? context->GetPropertyStore() : nullptr) {
            const DWORD error = g_LastInstallError;
            store->SaveToFile();
            g_LastInstallError = error;
        }
    }
    return 0;
}

// ---- The readme.

DWORD CCustomActions::ShowReadme() {
    CEngineContext* context = GetEngineContext();
    CUiControllerEx* ui = context ? context->GetUiController() : nullptr;
    if (ui != nullptr) {
        // Without a progress window there is nothing to show: not an error of the run.
        const DWORD error = g_LastInstallError;
        ui->SetProgressRange(kPageProgress, 0);
        ui->SetStatusText(kPageProgress, String(kStringOpeningReadme).c_str());
        g_LastInstallError = error;
    }
    // With DRIVERINSTALL No, only the progress text is shown.
    if (PropIs(u"DRIVERINSTALL", u"No")) return 0;
    WCHAR property[1024] = {};
    if (printerUtil_ != nullptr) printerUtil_->SelectDriverFileProperty(0, property);
    // The folder is the property that SelectDriverFileProperty names; the readme's file name is
    // string 171.
    const std::u16string readme = WithBackslashUnlessEmpty(GetProp(property)) + String(kStringReadme);
    if (!Exists(readme)) {
        // A missing readme is recorded in g_LastInstallError, but the run continues.
        g_LastInstallError = ErrReadme;
        return 0;
    }
    if (ShowMessage(kMsgReadme) != IDYES) return 0;
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::u16string argument = u"\"" + readme + u"\"";
    // Notepad is tried first in system32, then in the Windows folder; the first that starts is
    // used.
    for (const std::u16string& program :
         {WithBackslashUnlessEmpty(windows) + u"system32\\notepad.exe",
          WithBackslashUnlessEmpty(windows) + u"notepad.exe"}) {
        // Program and readme are each quoted so paths with blanks survive; line.data() is passed
        // because CreateProcessW may write into its command line.
        std::u16string line = u"\"" + program + u"\" " + argument;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            continue;
        // The set-up waits until the readme viewer is closed.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        break;
    }
    return 0;
}

namespace {

// Opens the readme with the shell unless the viewer opened before still runs.
// `name` is the readme's file name.
DWORD OpenReadmeNamed(CPrinterUtilEx* util, const std::u16string& name) {
    CEngineContext* context = GetEngineContext();
    CUiControllerEx* ui = context ? context->GetUiController() : nullptr;
    // A viewer opened earlier that is still running is left as it is, and no second one is opened.
    if (ui != nullptr && ui->GetReadmeProcess() != nullptr) {
        DWORD code = 0;
        if (GetExitCodeProcess(ui->GetReadmeProcess(), &code) && code == kStillActive) return 0;
    }
    WCHAR property[1024] = {};
    if (util != nullptr) util->SelectDriverFileProperty(0, property);
    const std::u16string folder = WithBackslashUnlessEmpty(GetProp(property));
    std::u16string path;
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    // A non-zero driver folder mask puts the readme in the READMEFOLDER subfolder of the driver
    // files' folder.
    if (driverSet != nullptr && driverSet->GetDriverFolderMask() != 0) {
        path = WithBackslashUnlessEmpty(folder + GetProp(u"READMEFOLDER")) + name;
    } else if (PropIs(u"PDL_TYPE", u"PCL")) {
        // PCL sets use pcl6 when SupportPDL is "2", and pcl5e_5c otherwise.
        path = folder + (PropIs(u"SupportPDL", u"2") ? u"pcl6\\" : u"pcl5e_5c\\") + name;
    } else {
        path = folder + name;
    }
    // The second form: the readme right in the driver files' folder.
    if (!Exists(path)) path = folder + name;
    // If neither path exists, ErrReadme is recorded, but 0 is still returned.
    if (!Exists(path)) {
        g_LastInstallError = ErrReadme;
        return 0;
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS returns the viewer's handle for the later still-running check; FLAG_NO_UI
    // keeps the shell from showing error boxes.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Without a UI controller to hold the handle it is closed here; it may be null when the shell
    // started no new process.
    if (!ShellExecuteExW(&info) || ui == nullptr) {
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
        return 0;
    }
    // The previous handle is closed before it is replaced, so only one is held at a time.
    if (ui->GetReadmeProcess() != nullptr) CloseHandle(ui->GetReadmeProcess());
    ui->SetReadmeProcess(info.hProcess);
    return 0;
}

}  // namespace

// Opens string 171 as the readme.
DWORD CCustomActions::OpenReadme() { return OpenReadmeNamed(printerUtil_, String(kStringReadme)); }

DWORD CCustomActionsEx::OpenReadme() {
    // READMESELECT equal to "0" opens string 9058 instead of string 171.
    return OpenReadmeNamed(printerUtil_, String(PropIs(kReadmeSelectProperty, u"0") ? kStringReadmeSecond : kStringReadme));
}
