// The initial property set-up: the work folder gets the driver set's INI files,
// and the driver set's [Installer Info] settings, the Windows version and the
// run mode become the properties everything after it reads. The product part
// stages the module's version files and records their versions. Also the LPR
// check.
#include <string>
#include <tuple>

#include "core/command_line.h"
#include "core/common_util.h"
#include "core/ini_settings.h"
#include "core/module_names.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/module_info.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "spooler/port_util.h"
#include "wizard/ui_controller.h"

using namespace engine;

namespace {

bool Equal(const std::u16string& text, LPCWSTR value) { return _wcsicmp(text.c_str(), value) == 0; }

// The keys of one section of the staged InsDrv.ini. A key "gives a text" when
// the read returns at least one character: a missing key gives its default,
// an empty value nothing.
class InsDrvIni {
public:
    explicit InsDrvIni(std::u16string path) : path_(std::move(path)) {}
    std::u16string Text(LPCWSTR key, LPCWSTR fallback, DWORD size, LPCWSTR section = u"Installer Info") const {
        std::u16string text(size, u'\0');
        text.resize(GetPrivateProfileStringW(section, key, fallback, text.data(), size, path_.c_str()));
        return text;
    }
    INT Number(LPCWSTR key, INT fallback, LPCWSTR section = u"Installer Info") const {
        return static_cast<INT>(GetPrivateProfileIntW(section, key, fallback, path_.c_str()));
    }
    // The key is "1" (no default).
    bool IsOne(LPCWSTR key) const { return Text(key, u"", 16) == u"1"; }
    const std::u16string& Path() const { return path_; }

private:
    std::u16string path_;
};

// The leading decimal number of a text, as far as it decides a range test: a
// text without one counts as 0, and a number past the range stays past it.
long LeadingNumber(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > 1000000) break;
    }
    return negative ? -value : value;
}

// One of USB or IEEE 1394 switched off: on Windows 9x below `win9xMinimum`, on
// Windows NT 4, and from Windows XP on without catalogue files.
bool SwitchedOff(INT version9x, INT versionNt, INT win9xMinimum) {
    if (version9x != 0 && version9x < win9xMinimum) return true;
    if (versionNt >= 400 && versionNt <= 499) return true;
    return versionNt >= 501 && PropIsNoCase(u"CATSUPPORT", u"No");
}

}  // namespace

DWORD CCustomActions::InitializeInstallProperties() {
    CEngineContext* context = GetEngineContext();
    if (context == nullptr || printerUtil_ == nullptr) return Fail(ErrNotAvailable);
    SetProp(u"DELETEDRV", u"");
    SetProp(u"PrinterName", u"");

    // A silent run takes its choices from the settings file; the trace log
    // names the file read, and the one given when that was not found.
    if (RunMode() == 1) {
        const std::u16string silent = GetProp(u"SILENTPATH");
        const std::u16string given = GetProp(kSilentPathGivenProperty);
        const bool replaced = !given.empty() && _wcsicmp(given.c_str(), silent.c_str()) != 0;
        const DWORD attributes = GetFileAttributesW(silent.c_str());
        // A name given whose full path is longer than a path may be comes as
        // that full path; the file is not looked for.
        const bool tooLong = given.size() >= MAX_PATH;
        const std::u16string notRead =
            tooLong ? host::FormatW(u"is not read: its full path has %u characters, more than the %u a path may have",
                                    static_cast<unsigned>(given.size()), static_cast<unsigned>(MAX_PATH - 1))
                    : u"was not found";
        if (silent.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::u16string text = context->LoadResourceString(196);
            if (replaced && tooLong)
                text += host::FormatW(u" %s, given on the command line, %s. Looked for: %s.", given, notRead, silent);
            else if (replaced)
                text += host::FormatW(u" Looked for: %s (given on the command line), then %s.", given, silent);
            else if (!silent.empty())
                text += host::FormatW(u" Looked for: %s.", silent);
            context->LogError(text.c_str());
            return Fail(ErrFileOpen);
        }
        if (replaced)
            Log(u"The silent settings are read from %s: %s, given on the command line, %s.", silent, given, notRead);
        else
            Log(u"The silent settings are read from %s.", silent);
    }
    SetProp(u"USBCHECKBOX", u"0");
    SetProp(u"USB1394OTHERRADIO", u"0");

    // The work folder, with the driver set's INI files.
    const std::u16string programFiles = WithBackslashUnlessEmpty(GetProp(u"ProgramFilesFolder"));
    CreateDirectoryW((programFiles + u"Ordal\\").c_str(), nullptr);  // an existing folder is no failure here
    CreateDirectoryW((programFiles + u"Ordal\\InstTemp\\").c_str(), nullptr);
    SetProp(u"TEMPPATH", (programFiles + u"Ordal\\InstTemp\\").c_str());
    WCHAR iniPath[1024] = {};
    const DWORD copied = printerUtil_->CopyEnviniToTemp(iniPath);
    if (IsFailure(copied)) return copied;
    const InsDrvIni ini(iniPath);

    SetProp(u"PDL", u"Other");
    if (std::u16string pdl = ini.Text(u"PDL", u"Other", 16); !pdl.empty()) SetProp(u"PDL", pdl.c_str());
    std::u16string pdlType = ini.Text(u"PDL_TYPE", u"", 16);
    if (pdlType != u"MERA4" && pdlType != u"PCL" && pdlType != u"PS" && pdlType != u"FAX" && pdlType != u"ZOVII")
        pdlType.clear();
    SetProp(u"PDL_TYPE", pdlType.c_str());
    SetProp(u"INSTALLERVERSION", u"4.10");
    if (std::u16string version = ini.Text(u"Version", u"4.10", 16); !version.empty())
        SetProp(u"INSTALLERVERSION", version.c_str());
    if (CUiControllerEx* ui = context->GetUiController())
        ui->SetTitle(host::FormatW(context->LoadResourceString(1200).c_str(), GetProp(u"PDL"), GetProp(u"INSTALLERVERSION")));

    const INT version9x = Version9X();
    const INT versionNt = VersionNt();
    WCHAR driverFolder[1024] = {};
    printerUtil_->ReadDriverFileSets(driverFolder);

    SetProp(u"KELO_USE", u"0");
    if (ini.Text(u"KELO_USE", u"", 1024) == u"1") SetProp(u"KELO_USE", u"1");
    SetProp(u"JNQ_USE", u"0");
    if (PropIs(u"KELO_USE", u"0") && ini.IsOne(u"JNQ_USE")) SetProp(u"JNQ_USE", u"1");
    // The title above keeps the version read first.
    SetProp(u"INSTALLERVERSION", ini.Text(u"Version", u"", 64).c_str());

    // USB and IEEE 1394 printers, when the driver set has them (their class
    // drivers' INF files are looked for).
    auto connection = [&](LPCWSTR key, LPCWSTR use, LPCWSTR exist) {
        const bool on = ini.IsOne(key);
        SetProp(use, on ? u"1" : u"0");
        SetProp(exist, on ? u"0" : u"1");
        if (on) printerUtil_->DetectClassDriverInfs(key);
    };
    connection(u"USB", u"USB_USE", u"USBEXIST");
    SetProp(u"USBDRVUPDATE", version9x >= 410 && PropIs(u"USB_USE", u"1") ? u"1" : u"0");
    connection(u"IEEE1394", u"IEEE1394_USE", u"IEEE1394EXIST");
    SetProp(u"DYNAMICINST", ini.IsOne(u"Dynamic") ? u"Yes" : u"No");
    const std::u16string product = ini.Text(u"Product", u"", 260);
    SetProp(u"PRODUCT", product.c_str());

    // The uninstaller goes to its default folder only.
    SetProp(u"UNINSTALLSUPPORT", u"No");
    if (Equal(ini.Text(u"Uninstall", u"", 16), u"ON")) {
        SetProp(u"UNINSTALLSUPPORT", u"Yes");
        const std::u16string path = ini.Text(u"UninstallPath", u"", 1024);
        if (!path.empty()) SetProp(u"UNINSTALLPATH", path.c_str());
        if (path.empty() || !Equal(path, u"DEFAULT")) {
            Log(u"*** ERROR : %s", RefusedValueText(ini.Path(), u"Installer Info", u"UninstallPath",
                                        path.empty() ? u"it is empty while Uninstall is ON" : u"only DEFAULT is allowed"));
            ShowMessage(198);
            return Fail(ErrSilentSettings);
        }
        SetProp(u"UNINSTALLDEFAULTPATH", host::FormatW(u"%sOrdal\\PrnUninstall\\%s", programFiles, product).c_str());
        // The uninstaller's files are copied after the printers are made: a
        // name of them that would be refused then is refused now.
        bool refused = false;
        const std::u16string module = MediumUninstallerModule(refused);
        if (refused) {
            ShowMessage(25, module);
            return Fail(ErrFileNotFound);
        }
    }

    SetProp(u"NETWORKSUPPORT", Equal(ini.Text(u"NetworkPrinter", u"", 16), u"OFF") ? u"No" : u"Yes");
    SetProp(u"RENAMEDRV", u"1");
    if (std::u16string rename = ini.Text(u"FileRename", u"YES", 16); !rename.empty())
        SetProp(u"RENAMEDRV", Equal(rename, u"NO") || version9x >= 400 ? u"0" : u"1");
    SetProp(u"ONEDRV", ini.IsOne(u"OneDriverInst") ? u"1" : u"0");
    SetProp(u"QYL_INST", Equal(ini.Text(u"Quaylink", u"", 16), u"ON") ? u"1" : u"0");
    SetProp(u"DYNAMICWAKEUPSUPPORT", u"No");
    if (ini.IsOne(u"DynamicWakeup") && PropIs(u"DYNAMICINST", u"Yes")) {
        SetProp(u"DYNAMICWAKEUPSUPPORT", u"Yes");
        SetProp(u"DYNAMICWAKEUP", u"0");
    }
    SetProp(u"DYNAMICWAKEUPWAITTIME", u"10000");
    if (std::u16string wait = ini.Text(u"DynamicWakeupWaitTime", u"", 16); !wait.empty()) {
        const long milliseconds = LeadingNumber(wait);
        if (milliseconds >= 0 && milliseconds <= 99999) SetProp(u"DYNAMICWAKEUPWAITTIME", wait.c_str());
    }
    SetProp(u"USEPRINTUI", u"1");
    SetProp(u"USEPRINTUI", ini.Number(u"UsePrintUI", 1) == 1 && versionNt >= 500 ? u"1" : u"0");
    SetProp(u"ADDINSUPPORT", ini.IsOne(u"AddinCheck") ? u"Yes" : u"No");
    SetProp(u"ADDINEXIST", u"0");
    SetProp(u"USBADDINEXIST", u"0");
    SetProp(u"IEEE1394ADDINEXIST", u"0");
    SetProp(u"DSHARE", Equal(ini.Text(u"DynamicShare", u"", 16), u"ON") ? u"1" : u"0");
    SetProp(u"OLDNETPRT_EXIST", u"0");
    SetProp(u"SHAREINSTALL", Equal(ini.Text(u"ShareInstall", u"", 16), u"ON") ? u"1" : u"0");
    SetProp(u"DEBUGMSG", Equal(ini.Text(u"ShowMsgDlg", u"", 16, u"Debug Info"), u"ON") ? u"ON" : u"OFF");

    // The licence, for the wizard's licence page.
    if (RunMode() == 0 && !PropIs(u"DAGR", u"OFF")) {
        std::u16string licence = ini.Text(u"EulaFileName", u"EULA.RTF", 1024);
        if (licence.empty()) licence = u"EULA.RTF";
        // The licence is copied under its own name into the work folder only.
        if (const std::u16string why = WhyNotPlainName(licence); !why.empty()) {
            Log(u"*** ERROR : %s", RefusedValueText(ini.Path(), u"Installer Info", u"EulaFileName", why));
            ShowMessage(25, licence);
            return Fail(ErrSourceMissing);
        }
        WCHAR staged[MAX_PATH] = {};
        if (DWORD status = printerUtil_->CopyFromSource(licence.c_str(), staged, FALSE)) return status;
        SetProp(u"EULAPATH", staged);
    }
    SetProp(u"SEARCHFLAG", u"OFF");
    SetProp(u"ADDIN_INSTALLED", u"0");
    if (CPrinterRestoreEx* restore = PrinterRestore()) restore->InitRestoreFilePaths();
    if (CEnvIniDataEx* envIni = context->GetEnvIniData()) envIni->ReadCommonIniData();
    CSystemInfo* system = SystemInfo();
    if (system != nullptr && system->IsVistaOrLater() && !printerUtil_->IsProcessRunning(u"conime.exe"))
        printerUtil_->SetConsoleImeLoading(1);

    if (PropIs(u"PDL_TYPE", u"PCL")) {
        switch (ini.Number(u"SupportPDL", 0, u"SupportPDL")) {
        case 1:
            SetProp(u"SupportPDL", u"1");
            SetProp(u"USBPCL", u"1");
            SetProp(u"PCLTYPE", u"5");
            SetProp(u"PCLTYPEPREV", u"5");
            break;
        case 2:
            SetProp(u"SupportPDL", u"2");
            SetProp(u"USBPCL", u"2");
            SetProp(u"PCLTYPE", u"6");
            SetProp(u"PCLTYPEPREV", u"6");
            break;
        default: SetProp(u"SupportPDL", u"0"); break;
        }
    }

    CDriverSetInfoEx* driverSet = DriverSetInfo();
    if (driverSet != nullptr) driverSet->LoadDriverSetInfo();
    printerUtil_->CheckCatalogSupport(driverFolder);
    for (const auto& [win9xMinimum, use, exist] : {std::tuple{410, u"USB_USE", u"USBEXIST"},
                                                   std::tuple{490, u"IEEE1394_USE", u"IEEE1394EXIST"}}) {
        if (!SwitchedOff(version9x, versionNt, win9xMinimum)) continue;
        SetProp(use, u"0");
        SetProp(exist, u"1");
    }

    // The readme: from the one driver-set folder the mask names, or none.
    SetProp(u"DispReadme", u"ON");
    if (std::u16string readme = ini.Text(u"DispReadme", u"", 16); !readme.empty()) {
        if (Equal(readme, u"OFF")) {
            SetProp(u"DispReadme", u"OFF");
        } else if (const DWORD mask = driverSet ? driverSet->GetDriverFolderMask() : 0; mask != 0) {
            if (mask == 1 || mask == 2 || mask == 4 || mask == 8 || mask == 5 || mask == 10) {
                UINT folder = 0;
                while (!(mask & (1u << folder))) ++folder;
                SetProp(u"READMEFOLDER", driverSet->GetDriverFolderName(folder).c_str());
            } else {
                SetProp(u"DispReadme", u"OFF");
            }
        }
    }
    const std::u16string update = ini.Text(u"UpdateDiffVerPrnInfo", u"ON", 16);
    SetProp(u"UPDATEDIFFVERPRNINFO", Equal(update, u"OFF") ? update.c_str() : u"ON");
    return 0;
}

DWORD CCustomActions::CheckLprPort() {
    SetProp(u"LPRCHECK", u"1");
    if (proxy_ != nullptr && proxy_->CheckLprSupport() != 0) return 0;
    if (RunMode() == 1 && PropIs(u"DDI", u"Yes")) {
        if (CEngineContext* context = GetEngineContext()) context->LogError(context->LoadResourceString(188).c_str());
        return Fail(ErrLprNotSupported);
    }
    return 0;
}

// ---- The product part: the module's names and its version files.

namespace {

// The module's version file of one kind: copied from the kind's driver-set
// folder into the work folder, its version recorded. 0, or the failure of the
// copy (a full disk is said as such).
DWORD StageVersionFile(CPrinterUtilEx& util, CModuleInfo& module, const CString& file, INT kind,
                       std::u16string* sourceFolder) {
    const INT index = kind == 1024 ? 0 : kind - 1;
    WCHAR folder[1024] = {};
    if (!util.GetDriverFolderForOs(index, nullptr, folder, 2) || folder[0] == 0) return 0;
    if (sourceFolder != nullptr) *sourceFolder = WithBackslashUnlessEmpty(folder);
    const std::u16string temp = WithBackslashUnlessEmpty(GetProp(u"TEMPPATH"));
    const std::u16string staged = temp + file.Str();
    SetLastError(0);
    if (!module.CopyFileOrCompressed((WithBackslashUnlessEmpty(folder) + file.Str()).c_str(), staged.c_str())) {
        const DWORD error = GetLastError();
        Log(u"%s", FailedCopyLine(file.Str(), temp, error));
        if (error == ERROR_DISK_FULL) {
            ShowMessage(164);
            return FailEx(ErrDiskSpace);
        }
        ShowMessage(2602);
        return FailEx(ErrVersionFileCopy);
    }
    module.SetDriverVersionProperty(staged.c_str(), kind);
    return 0;
}

}  // namespace

DWORD CCustomActionsEx::InitializeInstallProperties() {
    if (DWORD status = CCustomActions::InitializeInstallProperties()) return status;
    const std::u16string temp = GetProp(u"TEMPPATH");
    if (temp.empty()) return FailEx(ErrSilentSettings);
    const std::u16string ini = WithBackslashUnlessEmpty(temp) + u"InsDrv.ini";
    CModuleInfo module;
    if (!module.LoadModuleNames(ini.c_str()) || !module.ReadInstallerInfoFlags(ini.c_str()))
        return FailEx(ErrSilentSettings);
    SetProp(u"EXISTSETUPICF", u"0");
    SetProp(u"PMRESTARTREQUIRED", u"0");

    // The version files by the driver version of the running system and its processor.
    const DWORD driverVersion = proxy_ ? proxy_->GetDriverVersionNumber() : 0;
    CSystemInfo* system = SystemInfo();
    const CString* primary = &module.GetVersionFile2();
    const CString* secondary = nullptr;
    INT primaryKind = static_cast<INT>(driverVersion), secondaryKind = 0;
    if (driverVersion == 3) {
        if (system != nullptr && system->IsIA64()) {
            primary = &module.GetVersionFileIA64();
            primaryKind = 4;
        } else if (system != nullptr && system->IsX64()) {
            primary = &module.GetVersionFileX64();
            primaryKind = 5;
            secondary = &module.GetVersionFileX86();
            secondaryKind = 3;
        } else {
            primary = &module.GetVersionFileX86();
            primaryKind = 3;
            secondary = &module.GetVersionFileX64();
            secondaryKind = 5;
        }
    }

    WCHAR model[1024] = {};
    if (CDriverSetInfoEx* driverSet = DriverSetInfo()) driverSet->CopyModelName(model, 0);
    if (printerUtil_->IsModelInDriverSet(model, primaryKind, 1)) {
        std::u16string primarySource;
        if (DWORD status = StageVersionFile(*printerUtil_, module, *primary, primaryKind, &primarySource))
            return status;
        if (secondary != nullptr) {
            if (CDriverSetInfoEx* driverSet = DriverSetInfo()) driverSet->CopyModelName(model, 0);
            if (printerUtil_->IsModelInDriverSet(model, secondaryKind, 0)) {
                if (DWORD status = StageVersionFile(*printerUtil_, module, *secondary, secondaryKind, nullptr))
                    return status;
            }
        }
        // The helper libraries the firewall steps load from the work folder:
        // platform 210's firewall helper from the medium, and the module helper
        // that may put its question in a dynamic install on Windows Vista and
        // later, from the driver folder (a copy that fails only leaves the
        // question out).
        const std::u16string work = WithBackslashUnlessEmpty(temp);
        if (module.IsPlatform(210)) {
            const CString& helper = module.GetFirewallHelper();
            const std::u16string staged = work + helper.Str();
            const std::u16string source = WithBackslashUnlessEmpty(GetProp(u"SOURCEDIR")) + helper.Str();
            if (CopyFileW(source.c_str(), staged.c_str(), FALSE))
                SetFileAttributesW(staged.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        }
        if (!module.IsPlatform(310) && PropIs(u"DYNAMICINST", u"Yes") && CPortUtil().IsInstallerInfoEnabled() &&
            system != nullptr && system->IsVistaOrLater() && !primarySource.empty()) {
            const CString& helper = module.GetModuleHelper();
            module.CopyFileOrCompressed((primarySource + helper.Str()).c_str(), (work + helper.Str()).c_str());
        }
    }
    module.ReadInstallerInfoLevel(ini.c_str());
    module.ReadInstallerInfoSwitch(ini.c_str());
    return 0;
}
