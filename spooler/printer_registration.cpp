// Printer registration: one selected printer, for one Windows environment,
// becomes an installed driver and, for the running environment, a spooler
// printer (made by PrintUI from the model's INF, or from a PRINTER_INFO_2),
// a printer connection, or only a driver.
//
// The Windows classes differ in a few points only; one body serves them all
// and reads those points from the class's RegistrationForm, so the forms
// cannot drift apart.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/common_util.h"
#include "core/predicates.h"
#include "core/status.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/files.h"
#include "host/spooler/winspool.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/printer_restore.h"
#include "spooler/inscmn_lib.h"
#include "spooler/inscmn_table.h"
#include "spooler/installer_ops.h"
#include "spooler/installer_ops_proxy.h"
#include "spooler/shared_files.h"
#include "spooler/printer_records.h"
#include "spooler/spooler_access.h"

namespace {

using u16 = std::u16string;

constexpr DWORD kAttributesBase = PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST | PRINTER_ATTRIBUTE_ENABLE_BIDI;  // 0xA00
constexpr DWORD kAttributeConnection = PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL;          // 0x50
constexpr DWORD kIdYes = 6;
constexpr UINT kMsgDriverFailed = 37;
constexpr UINT kMsgPrinterFailed = 34;
constexpr UINT kMsgPortListFailed = 300;
constexpr size_t kNameChars = 520;
constexpr size_t kKeptNameChars = 260;
constexpr size_t kCommentBytes = 1060;
constexpr LPCWSTR kSpooledProperty = u"NT_PRN_REGED_SPOOLED";

// An empty text the model record's emptied pointers point to.
WCHAR g_emptyText[1] = {0};

bool HasText(LPCWSTR text) { return text != nullptr && text[0] != 0; }

void CopyName(LPWSTR out, size_t capacity, const u16& text) { lstrcpynW(out, text.c_str(), static_cast<int>(capacity)); }

// "\\srv\a\b" -> "\\srv\b": the server part and the last part of the name. A
// name without a server part stays as it is.
u16 ConnectionName(const u16& name) {
    if (name.size() < 3 || name[0] != u'\\' || name[1] != u'\\') return name;
    const size_t serverEnd = name.find(u'\\', 2);
    if (serverEnd == u16::npos) return name;
    return name.substr(0, serverEnd) + name.substr(name.find_last_of(u'\\'));
}

// The names of a comma-separated port list.
std::vector<u16> SplitPorts(const u16& text) {
    std::vector<u16> ports;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(u',', start);
        const u16 port = text.substr(start, comma == u16::npos ? u16::npos : comma - start);
        if (!port.empty()) ports.push_back(port);
        if (comma == u16::npos) break;
        start = comma + 1;
    }
    return ports;
}

// The two 1,060-byte text buffers of the printer's comment and location, from
// the global heap, freed with the object.
class TextBuffer {
public:
    TextBuffer() : text_(static_cast<LPWSTR>(GlobalAlloc(GPTR, kCommentBytes))) {}
    ~TextBuffer() {
        if (text_ != nullptr) GlobalFree(text_);
    }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    LPWSTR Get() const { return text_; }
    void Set(LPCWSTR text) {
        if (text_ != nullptr && text != nullptr) lstrcpynW(text_, text, kCommentBytes / sizeof(WCHAR));
    }

private:
    LPWSTR text_;
};

}  // namespace

// The points in which the Windows classes' registrations differ.
struct RegistrationForm {
    // The module's install marker and reboot flag.
    bool moduleMarkers;
    // The 64-bit driver helper after a driver or a printer.
    bool driverHelper;
    // With PrintUI no driver is installed before the printer in any
    // environment (else only in the running one).
    bool printUiSkipsEveryDriver;
    // An additional environment takes the driver-only path (else it ends at once).
    bool additionalDriverPath;
    // A port list: the printer is made on the default local port, then moved.
    bool portList;
    // A connection writes the default-printer entry itself.
    bool connectionDefaultEntry;
};

namespace registration {
// Windows 2000, XP and Server 2003.
constexpr RegistrationForm kGeneric{true, true, false, false, false, true};
// Vista and later, x86 and x64.
constexpr RegistrationForm kVista{true, true, true, true, true, false};
// Vista and later, IA64.
constexpr RegistrationForm kVistaIA64{false, false, true, true, true, false};
}  // namespace registration

namespace {

// One call of the registration.
class Registration {
public:
    Registration(CInstallerOpsEx& ops, PrinterSetupItem* item, DWORD forRunningEnvironment,
                 const RegistrationForm& form)
        : ops_(ops), item_(item), running_(forRunningEnvironment == 1), form_(form) {}

    DWORD Run();

private:
    // Saves the thread's last error once, after the first failing library call.
    void SaveLastError(DWORD status) {
        if (IsFailure(status) && !errorSaved_) {
            savedError_ = GetLastError();
            errorSaved_ = true;
        }
    }
    // The 64-bit driver helper after a printer was made; false when it failed,
    // its reason then being the one the log gives.
    bool HelperDone(LPWSTR printer) {
        if (ops_.CallX64DriverHelper(1, item_, printer) != 0) return true;
        savedError_ = GetLastError();
        errorSaved_ = true;
        return false;
    }
    // A failed driver (kind 0) or printer (kind 1): the error's text in the
    // trace log; silent, stop (0); else the message, Yes stops (0), No goes on
    // (1) with a line that names what was not made, and the run is no success.
    DWORD Report(LPCWSTR name, INT kind) {
        LogMissingFiles();
        SetLastError(savedError_);
        SpoolerLogLastErrorText(name, kind);
        if (SpoolerIsSilent()) return 0;
        if (static_cast<DWORD>(SpoolerShowMessage(kind == 0 ? kMsgDriverFailed : kMsgPrinterFailed, name)) == kIdYes)
            return 0;
        SpoolerLog(kind == 0 ? host::FormatW(u"*** ERROR : The printer driver %s was not installed%s; the "
                                             u"installation went on without it, as the person chose.",
                                             name, noPrinter_ ? u"" : u" and its printer not made")
                             : host::FormatW(u"*** ERROR : The printer %s was not made; the installation went on "
                                             u"without it, as the person chose.",
                                             name));
        ReportPrinterLeftOut();
        return 1;
    }
    LPCWSTR ModelDriverName() const { return HasText(model_.pName) ? model_.pName : item_->driverName; }
    // What is not made when the registration stops before the library is
    // asked to install: the printer, or the driver of an environment.
    u16 NotMade() const;
    // A registration that cannot go on, and why: a line in the trace log,
    // whatever the run mode, and the stop (0).
    DWORD Stopped(const u16& why) const {
        SpoolerLog(host::FormatW(u"*** ERROR : %s: %s.", NotMade(), why));
        return 0;
    }
    // A driver the library could not install for a file it did not find
    // (the medium left while the files were copied): each of the model's
    // files that is not beside its INF is named, with why.
    void LogMissingFiles() const;
    // The model's files are files beside its INF: a name that holds a folder
    // or a drive is refused, with a trace line naming the INF, the key and why.
    bool FilesStayBesideTheInf();
    // A call of the library that installs the model's driver, with the
    // files of its names already there decided first (shared_files.h), and
    // the files it placed kept past another program's entries for the restart.
    template <class Call>
    DWORD Placing(Call call) {
        if (lib_ == nullptr) return Fail(ErrNotAvailable);
        const sharedfiles::DriverFiles files(infPath_, model_);
        files.Prepare();
        const DWORD status = call();
        if (status == 0) files.KeepAfterRestart();
        return status;
    }
    // The driver install of the model record with its restore and add-in follow-ups.
    DWORD InstallDriver(DWORD flag, INT addinVersion, LPCWSTR driver);
    // Records the added driver for restore and registers its add-in files.
    void DriverAdded(INT addinVersion, LPCWSTR driver);
    DWORD DriverOnlyPath();
    DWORD CreatePrinter();
    DWORD Finish();
    void RemoveMarker() {
        if (form_.moduleMarkers && markers_) markers_->RemoveInstallMarker();
    }

    CInstallerOpsEx& ops_;
    CInstallerOpsProxyEx proxy_;  // the proxy's own operations; they keep no state
    PrinterSetupItem* item_;
    const bool running_;
    const RegistrationForm& form_;

    CSpoolerPrinterUtil* util_ = SpoolerPrinterUtil();
    CInsCmnLib* lib_ = SpoolerInsCmnLib();
    CDriverSetInfo* driverSet_ = SpoolerDriverSetInfo();
    CPrinterRestore* restore_ = SpoolerPrinterRestore();
    CAddinManager* addins_ = SpoolerAddinManager();
    std::unique_ptr<CSpoolerModuleMarkers> markers_ = SpoolerOpenModuleMarkers();

    PrinterInstallRecord record_{};
    InsCmnDriverRecord model_{};
    DRIVER_INFO_6W driverInfo_{};
    WCHAR infPath_[MAX_PATH] = {};
    WCHAR mediumInf_[MAX_PATH] = {};
    WCHAR defaultPort_[kNameChars] = {};
    TextBuffer comment_, location_;
    DWORD status_ = 0;
    DWORD savedError_ = 0;
    bool errorSaved_ = false;
    bool noPrinter_ = false;
    bool printUi_ = false;
    bool restoreInstall_ = false;
    bool addinSupport_ = false;
    bool connection_ = false;
    bool ipp_ = false;
    bool isList_ = false;
    INT isDefault_ = 0;
    DWORD attributes_ = 0;
    const PrinterRestoreRecord* saved_ = nullptr;
};

DWORD Registration::Run() {
    if (item_ == nullptr) return 0;
    printUi_ = IsUsePrintUi() != 0;
    addinSupport_ = IsAddinSupport() != 0;
    restoreInstall_ = driverSet_ != nullptr && driverSet_->IsRestoreInstall() != 0;
    const DWORD folderMask = driverSet_ != nullptr ? driverSet_->GetDriverFolderMask() : 0;

    // The environment index (1024 is "Windows 4.0", index 0) and its driver folder.
    const INT index = item_->environmentIndex == 1024 ? 0 : item_->environmentIndex;
    const INT folderIndex = index == 0 ? 0 : index - 1;

    if (util_ == nullptr) return 0;
    // The model's INF: one search without driver folders, else folder 0 and,
    // when that finds no installed INF, folder 1.
    if (folderMask == 0) {
        status_ = util_->FindModelInf(item_->driverName, folderIndex, infPath_, mediumInf_, -1, 1);
    } else {
        status_ = util_->FindModelInf(item_->driverName, folderIndex, infPath_, mediumInf_, 0, 1);
        if (infPath_[0] == 0) status_ = util_->FindModelInf(item_->driverName, folderIndex, infPath_, mediumInf_, 1, 1);
    }
    noPrinter_ = item_->printerName[0] == 0;

    // The INF staged for the environment that carries the model: without
    // one, or with one whose model the library cannot read, no record of
    // the printer can be built.
    if (infPath_[0] == 0) {
        return Stopped(mediumInf_[0] != 0
                           ? host::FormatW(u"no INF staged for it lists the model (the medium's %s does)", mediumInf_)
                           : u16(u"no INF staged for it lists the model, nor does one of the medium"));
    }
    if (status_ == 0) {
        status_ = lib_ != nullptr ? lib_->GetModelDriverInfo(infPath_, item_->driverName, &model_, item_->environmentIndex)
                                  : Fail(ErrNotAvailable);
        SaveLastError(status_);
        if (status_ == 0 && !FilesStayBesideTheInf()) return Report(ModelDriverName(), 0);
    }
    if (status_ != 0) {
        return Stopped(host::FormatW(u"the model is not read from %s, the INF staged for it (status %08x)", infPath_,
                                     status_));
    }
    // An additional environment's driver has no language monitor, print
    // processor, vendor set-up or port-monitor file.
    if (!running_) model_.pMonitorName = model_.pPrintProcessor = model_.pVendorSetup = model_.pMonitorFile = g_emptyText;

    if (!util_->BuildPrinterInstallRecord(item_, &record_, &model_, running_ ? 1 : 0)) {
        if (GetFileAttributesW(item_->iniPath) == INVALID_FILE_ATTRIBUTES)
            return Stopped(host::FormatW(u"its install record is not built: the printer settings file %s is not "
                                         u"found (%s)",
                                         item_->iniPath, SystemErrorText(GetLastError())));
        return Stopped(host::FormatW(u"its install record is not built from the model's driver in %s", infPath_));
    }

    // The marker tells the module that an installation runs; with PrintUI the
    // module's reboot flag is set instead.
    if (form_.moduleMarkers && running_) {
        if (printUi_ && !noPrinter_) {
            if (markers_) markers_->SetRebootFlag();
        } else if (!markers_ || markers_->SetInstallMarker() == 0) {
            status_ = FailEx(ErrInstallPrinter);
        }
    }

    // The driver, unless PrintUI installs it with the printer.
    const bool skipDriver = printUi_ && (form_.printUiSkipsEveryDriver || running_);
    if (!skipDriver) {
        bool ok = false;
        if (status_ == 0) {
            status_ = Placing([&] { return lib_->InstallPrinterDriver(infPath_, &model_, 0); });
            SaveLastError(status_);
            if (status_ == 0) {
                if (noPrinter_) {
                    if (form_.driverHelper) ops_.CallX64DriverHelper(0, item_, nullptr);
                    RemoveMarker();
                }
                DriverAdded(static_cast<INT>(model_.cVersion), ModelDriverName());
                ok = true;
            }
        }
        if (!ok) return Report(ModelDriverName(), 0);
    }

    // A printer saved before the installation removed it is made again as it was.
    if (restore_ != nullptr && !noPrinter_) saved_ = restore_->LookupSavedPrinter(item_->printerName);
    if (saved_ != nullptr && HasText(saved_->shareName)) CopyName(record_.shareName, kNameChars, saved_->shareName);

    if (form_.additionalDriverPath) {
        if ((noPrinter_ || !running_) && !printUi_) return 1;
        if (GetInstallationSelect() > 1 || noPrinter_ || !running_) return DriverOnlyPath();
    } else {
        if (!running_) return 1;
        if (noPrinter_ && !printUi_) return 1;
        if (GetInstallationSelect() > 1 || noPrinter_) return DriverOnlyPath();
    }
    return CreatePrinter();
}

u16 Registration::NotMade() const {
    u16 environment;
    switch (item_->environmentIndex) {
        case 0:
        case 1024: environment = u"Windows 4.0"; break;
        case 1:
        case 2:
        case 3: environment = u"Windows NT x86"; break;
        case 4: environment = u"Windows IA64"; break;
        case 5: environment = u"Windows x64"; break;
        default: environment = host::FormatW(u"environment %d", item_->environmentIndex); break;
    }
    if (running_ && !noPrinter_)
        return host::FormatW(u"The printer \"%s\" (driver \"%s\", %s) is not made", item_->printerName,
                             item_->driverName, environment);
    if (!noPrinter_)
        return host::FormatW(u"The driver \"%s\" (%s) of the printer \"%s\" is not installed", item_->driverName,
                             environment, item_->printerName);
    return host::FormatW(u"The driver \"%s\" (%s) is not installed", item_->driverName, environment);
}

bool Registration::FilesStayBesideTheInf() {
    const LPCWSTR inf = mediumInf_[0] != 0 ? mediumInf_ : infPath_;
    auto refused = [&](LPCWSTR key, LPCWSTR name) {
        const std::u16string why = HasText(name) ? WhyNotPlainName(name) : u"";
        if (!why.empty())
            SpoolerLog(host::FormatW(u"*** ERROR : %s %s of %s is refused: %s.", inf, key, ModelDriverName(), why));
        return !why.empty();
    };
    bool refuse = refused(u"DriverFile", model_.pDriverPath) || refused(u"DataFile", model_.pDataFile) ||
                  refused(u"ConfigFile", model_.pConfigFile) || refused(u"HelpFile", model_.pHelpFile) ||
                  refused(u"PortMonitorFile", model_.pMonitorFile);
    for (LPCWSTR name = model_.pDependentFiles; !refuse && name != nullptr && *name != 0; name += lstrlenW(name) + 1)
        refuse = refused(u"CopyFiles", name);
    if (!refuse) return true;
    savedError_ = ERROR_INVALID_NAME;  // what the failure's line says
    errorSaved_ = true;
    status_ = Fail(ErrInstallPrinter);
    return false;
}

void Registration::LogMissingFiles() const {
    if (infPath_[0] == 0 || (savedError_ != ERROR_FILE_NOT_FOUND && savedError_ != ERROR_PATH_NOT_FOUND)) return;
    auto folderOf = [](const u16& path) { return path.substr(0, path.find_last_of(u'\\')); };
    // Why a file is not in a folder, or "" when it is there.
    auto missing = [](const u16& folder, LPCWSTR name) -> u16 {
        if (GetFileAttributesW((folder + u"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES) return u"";
        return SystemErrorText(GetLastError());
    };
    const u16 folder = folderOf(infPath_);
    const u16 medium = mediumInf_[0] != 0 ? folderOf(mediumInf_) : u"";
    auto check = [&](LPCWSTR name) {
        if (!HasText(name)) return;
        const u16 why = missing(folder, name);
        if (why.empty()) return;
        u16 line = host::FormatW(u"*** ERROR : The file %s of the driver \"%s\" (%s) is not found in %s: %s", name,
                                 ModelDriverName(), HasText(model_.pEnvironment) ? model_.pEnvironment : u"", folder,
                                 why);
        const u16 mediumWhy = medium.empty() || lstrcmpiW(medium.c_str(), folder.c_str()) == 0 ? u"" : missing(medium, name);
        if (!mediumWhy.empty()) line += host::FormatW(u" The medium does not hold it either, in %s: %s", medium, mediumWhy);
        SpoolerLog(line);
    };
    for (LPCWSTR name : {model_.pDriverPath, model_.pDataFile, model_.pConfigFile, model_.pHelpFile}) check(name);
    for (LPCWSTR name = model_.pDependentFiles; name != nullptr && *name != 0; name += lstrlenW(name) + 1) check(name);
}

void Registration::DriverAdded(INT addinVersion, LPCWSTR driver) {
    if (restoreInstall_ && restore_ != nullptr) {
        restore_->AddAddedDriverFlags(driver, static_cast<INT>(ops_.GetRunningEnvironmentBit()));
    }
    if (addinSupport_ && running_ && addins_ != nullptr) {
        addins_->RestoreAddinFiles(addinVersion, driver);
        addins_->CollectAddinFiles(addinVersion, driver);
    }
}

DWORD Registration::InstallDriver(DWORD flag, INT addinVersion, LPCWSTR driver) {
    const DWORD status = Placing([&] { return lib_->InstallPrinterDriver(infPath_, &model_, flag); });
    SaveLastError(status);
    if (status == 0) DriverAdded(addinVersion, driver);
    return status;
}

DWORD Registration::DriverOnlyPath() {
    if (!printUi_) return 1;
    status_ = Placing([&] { return lib_->InstallPrinterDriver(infPath_, &model_, 1); });
    SaveLastError(status_);
    if (status_ != 0) return Report(ModelDriverName(), 0);
    if (noPrinter_) {
        if (form_.driverHelper) ops_.CallX64DriverHelper(0, item_, nullptr);
        RemoveMarker();
    }
    if (addinSupport_ && running_ && addins_ != nullptr) {
        addins_->RestoreAddinFiles(item_->environmentIndex, item_->driverName);
        addins_->CollectAddinFiles(item_->environmentIndex, item_->driverName);
    }
    return 1;
}

DWORD Registration::CreatePrinter() {
    // A connection to a shared printer (or an Internet port) is named after
    // its server and its last part.
    ipp_ = proxy_.IsIppPluginPort(item_->portName) == 1;
    connection_ = (item_->printerName[0] == u'\\' && item_->printerName[1] == u'\\') || ipp_;
    if (connection_ && saved_ == nullptr) {
        const u16 name = ConnectionName(item_->printerName);
        CopyName(item_->printerName, kNameChars, name);
        CopyName(record_.printerName, kNameChars, name);
        if (!ipp_) CopyName(record_.portName, kNameChars, name);
    }

    // Attributes, default, comment and location.
    attributes_ = kAttributesBase;
    if (HasText(record_.shareName)) attributes_ |= PRINTER_ATTRIBUTE_SHARED;
    if (connection_) attributes_ |= kAttributeConnection;
    if (saved_ != nullptr) {
        // The saved printer's attributes as they stand; it was the default
        // printer when its DEFAULT bit or its saved default flag says so.
        isDefault_ = (saved_->attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0 || saved_->defaultFlag != 0 ? 1 : 0;
        attributes_ = saved_->attributes | (isDefault_ ? PRINTER_ATTRIBUTE_DEFAULT : 0);
        comment_.Set(saved_->comment);
        location_.Set(saved_->location);
    } else {
        isDefault_ = item_->isDefault != 0 ? 1 : 0;
        if (isDefault_) attributes_ |= PRINTER_ATTRIBUTE_DEFAULT;
    }

    // A port list: the printer is made on the default local port first.
    isList_ = form_.portList && util_ != nullptr && util_->HasInnerComma(record_.portName);
    if (isList_) ops_.GetDefaultLocalPort(defaultPort_, kNameChars);
    LPWSTR port = isList_ ? defaultPort_ : record_.portName;

    PRINTER_INFO_2W info{};
    info.pPrinterName = record_.printerName;
    info.pShareName = HasText(record_.shareName) ? record_.shareName : nullptr;
    info.pPortName = port;
    info.pDriverName = record_.driverName;
    info.pComment = comment_.Get();
    info.pLocation = location_.Get();
    info.pPrintProcessor = record_.printProcessor;
    info.pDatatype = record_.dataType;
    info.Priority = static_cast<DWORD>(record_.priority);
    info.Attributes = attributes_;
    InsCmnPrinterExtra extra{};
    extra.defaultColor = model_.defaultColor;
    extra.defaultDuplex = model_.defaultDuplex;
    extra.driverAttributes = model_.driverAttributes;
    extra.packedVersion = model_.packedVersion;

    if (printUi_ && !connection_) {
        status_ = Placing([&] {
            return lib_->InstallPrinterFromInf(infPath_, record_.printerName, record_.driverName, port,
                                               record_.shareName, isDefault_,
                                               (attributes_ & PRINTER_ATTRIBUTE_SHARED) ? 1 : 0);
        });
        SaveLastError(status_);
        if (status_ == 0) DriverAdded(item_->environmentIndex, record_.driverName);
    } else if (status_ == 0) {
        if (printUi_) status_ = InstallDriver(1, item_->environmentIndex, record_.driverName);
        if (status_ == 0) {
            status_ = lib_ != nullptr ? lib_->AddPrinterFromInfo(&info, &extra) : Fail(ErrNotAvailable);
            SaveLastError(status_);
        }
    }

    if (connection_) {
        if (status_ == 0) {
            if (saved_ == nullptr) {
                ops_.EnumLanManServerPrinters(item_->printerName);
            } else {
                if (addinSupport_ && addins_ != nullptr && !util_->CheckNetworkPrinters(item_->printerName))
                    addins_->WritePrinterAddinValues(item_->printerName);
                SetSpoolerProperty(kSpooledProperty, u"0");
            }
            WCHAR kept[kKeptNameChars] = {};
            lstrcpynW(kept, item_->printerName, static_cast<int>(kKeptNameChars));
            proxy_.ReadDevicesEntry(item_->printerName);
            if (form_.connectionDefaultEntry) {
                const INT makeDefault = saved_ != nullptr ? isDefault_ : ops_.ResolveDefaultPrinterFlag(item_->isDefault);
                ops_.SetDefaultPrinterEntry(item_->printerName, static_cast<DWORD>(makeDefault));
            }
            if (!form_.driverHelper || HelperDone(kept)) return 1;
            return Report(kept, 1);
        }
        // The connection was refused, but a local printer of that name exists.
        if (util_->FindPrinterByName(item_->printerName) == 0) return 1;
    }

    if (!printUi_ && status_ == 0 && form_.driverHelper && !HelperDone(nullptr)) {
        g_LastInstallError = ErrInstallPrinter;
        RemoveMarker();
        status_ = FailEx(ErrInstallPrinter);
    }

    if (status_ != 0) return Report(record_.printerName, 1);
    return Finish();
}

DWORD Registration::Finish() {
    LPCWSTR printer = record_.printerName;
    if (driverSet_ != nullptr && driverSet_->IsCheckPreConfig()) util_->WaitPreConfigStatus(printer);
    if (addinSupport_ && saved_ != nullptr && addins_ != nullptr && !util_->CheckNetworkPrinters(printer))
        addins_->WritePrinterAddinValues(printer);
    if (saved_ != nullptr && restore_ != nullptr) {
        INT flag = 1;
        const INT same = restore_->CheckUpdateDiffVersionPrinterInfo(printer, record_.driverName, &flag);
        restore_->RestoreSavedPrinter(printer, same == 0 ? 1 : 0, isList_ ? defaultPort_ : nullptr,
                                      static_cast<DWORD>(flag));
        // The update files kept for the printer's driver go back beside it; a
        // failure stops the run, and says so.
        CDriverConfig* config = SpoolerDriverConfig();
        if (const DWORD status = config != nullptr ? config->RestorePrinterUpdateFile(record_.driverName, printer) : 0;
            IsFailure(status)) {
            SpoolerLog(host::FormatW(u"*** ERROR : The printer \"%s\" (driver \"%s\") is made again, but the update "
                                     u"files kept for its driver are not put back (status %08x).",
                                     printer, record_.driverName, status));
            return 0;
        }
    }
    if (isList_ && !util_->SetPrinterPort(printer, record_.portName)) SpoolerShowMessage(kMsgPortListFailed, printer);
    proxy_.SetPrinterAttributes(&record_, attributes_);

    // The printer's ports must be known to the spooler's Ports key; each port
    // of a list on its own.
    INT portCheck = 1;
    const u16 portText = record_.portName;
    if (!(saved_ != nullptr && portText.find(u"#\\") != u16::npos)) {
        for (const u16& port : isList_ ? SplitPorts(portText) : std::vector<u16>{portText})
            if (util_->EnsurePortRegistered(port.c_str(), 1) == 2) portCheck = 2;
    }
    if (isDefault_ || portCheck == 2 || saved_ != nullptr) SetSpoolerProperty(kSpooledProperty, u"0");

    if (printUi_) {
        if (form_.moduleMarkers && markers_) markers_->ReadRebootFlag();
        return 1;
    }
    RemoveMarker();
    // The driver as XP and Server 2003 keep a copy of it.
    driverInfo_.cVersion = record_.environmentIndex == 1024 ? 0
                                                            : static_cast<DWORD>(std::min(record_.environmentIndex, 3));
    driverInfo_.pName = record_.driverName;
    driverInfo_.pEnvironment = record_.environment;
    driverInfo_.pDriverPath = record_.driverPath;
    driverInfo_.pDataFile = record_.dataFile;
    driverInfo_.pConfigFile = record_.configFile;
    driverInfo_.pHelpFile = record_.helpFile;
    driverInfo_.pDependentFiles = record_.dependentFiles;
    driverInfo_.pszMfgName = model_.pszMfgName;
    driverInfo_.pszOEMUrl = model_.pszOEMUrl;
    driverInfo_.pszHardwareID = record_.hardwareId;
    driverInfo_.pszProvider = model_.pszProvider;
    return proxy_.CopyDriverFilesToSpooler(&driverInfo_) != 0 ? 1 : 0;
}

}  // namespace

DWORD CInstallerOpsEx::RegisterPrinter(PrinterSetupItem* item, DWORD forRunningEnvironment,
                                       const RegistrationForm& form) {
    Registration registration(*this, item, forRunningEnvironment, form);
    return registration.Run();
}

DWORD CInstallerOpsEx::RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) {
    return RegisterPrinter(item, forRunningEnvironment, registration::kGeneric);
}

DWORD CInstallerOpsVistaIA64::RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) {
    return RegisterPrinter(item, forRunningEnvironment, registration::kVistaIA64);
}

DWORD CInstallerOpsVistaEx::RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) {
    return RegisterPrinter(item, forRunningEnvironment, registration::kVista);
}

DWORD CInstallerOpsVistaX64Ex::RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) {
    return RegisterPrinter(item, forRunningEnvironment, registration::kVista);
}
