// The detection of the maker's printers and drivers already on the machine:
// each installed printer (DetectInstalledDrivers) and each installed driver no
// printer uses (DetectOldSoftware) of the driver set's models becomes a list-1
// record of the shared printer list whose kind tells the later steps what to
// do with it, and the properties that the wizard and the install steps read
// (OLDDRIVERFOUND, JNQUSERFOUND, OLDRZKFOUND, OLDNETPRT_EXIST ...).
//
// The product and the generic bodies walk alike and differ in how they
// classify a driver: the product asks the installer operations for the
// install state and judges each driver against the set by the rule of
// spooler/newer_than_set.h, the generic body asks the printer utility alone
// (its installed-driver query), without version texts.
#include <new>
#include <string>
#include <vector>

#include "core/predicates.h"
#include "core/status.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/wstr.h"
#include "host/fs/profile.h"
#include "host/spooler/winspool.h"
#include "records/printer_list_layout.h"
#include "spooler/newer_than_set.h"

using namespace engine;

namespace {

constexpr DWORD kEnumLocal = 2;        // PRINTER_ENUM_LOCAL
constexpr DWORD kEnumConnections = 4;  // PRINTER_ENUM_CONNECTIONS
constexpr DWORD kInsufficientBuffer = 122;
constexpr DWORD kVersionTextChars = 32;
// The InsDrv.ini section of driver names (one a line, at most 256 read) whose
// printers get the PCL reboot check although the driver set has no such model.
constexpr const WCHAR* kPclRebootDriverSection = u"PclRebootDrivers";
constexpr int kPclRebootDriverLines = 256;
// The kinds of the list-1 records the detection adds.
constexpr INT kFirstDetectedKind = 1;
constexpr INT kLastDetectedKind = 5;

// The result of a sized spooler enumeration.
struct Enumeration {
    std::vector<BYTE> buffer;
    DWORD count = 0;
    bool ok = false;
};

// The driver-version index: the driver's version number, 1024 stored as 0.
INT VersionIndex(DWORD version) { return version == 1024 ? 0 : static_cast<INT>(version); }

// The PCL driver names of the work folder's InsDrv.ini.
std::vector<std::u16string> PclRebootDrivers() {
    std::vector<std::u16string> names;
    std::u16string path = GetProp(u"TEMPPATH");
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += u"InsDrv.ini";
    std::vector<WCHAR> buffer(32767, 0);
    if (GetPrivateProfileSectionW(kPclRebootDriverSection, buffer.data(), 32767, path.c_str()) == 0) return names;
    for (LPCWSTR line = buffer.data(); *line != 0 && names.size() < kPclRebootDriverLines;
         line += lstrlenW(line) + 1)
        names.emplace_back(line);
    return names;
}

// The version InsDrv.ini gives a model ("" none).
std::u16string SetsText(LPCWSTR model) {
    WCHAR set[MAX_PATH] = {};
    if (CDriverSetInfoEx* driverSet = DriverSetInfo()) driverSet->GetModelDriverName(model, set, -1);
    return set;
}

// Why an installed driver stops the run (message 46): it is newer than the
// driver set's, which would replace it with an older version. `printer` is
// "" for a driver no printer uses. The verdict gives the two versions
// compared and what they are; without one (the generic body) the line gives
// the set's version in InsDrv.ini alone.
void LogNewerDriver(LPCWSTR printer, LPCWSTR driver, LPCWSTR environment, const newerthanset::Verdict& verdict) {
    const bool judged = !verdict.compared.empty();
    const std::u16string set = judged ? verdict.set : SetsText(driver);
    const std::u16string version = verdict.installed.empty() ? std::u16string() : u", version " + verdict.installed;
    const std::u16string of = printer[0] != 0 ? host::FormatW(u" of the printer \"%s\"", printer) : std::u16string();
    const std::u16string own = !set.empty() ? host::FormatW(u" (version %s)", set) : std::u16string();
    const std::u16string compared = judged ? u" " + verdict.compared : std::u16string();
    Log(u"*** ERROR : The installed driver \"%s\" (%s%s)%s is newer than this driver set's%s, which would replace "
        u"it with an older version: nothing is changed.%s",
        driver, environment, version, of, own, compared);
}

bool Listed(const std::vector<std::u16string>& names, LPCWSTR name) {
    for (const auto& listed : names)
        if (_wcsicmp(listed.c_str(), name) == 0) return true;
    return false;
}

// How a walk classifies an installed driver.
class Classifier {
public:
    virtual ~Classifier() = default;
    // The install state of a driver (its model is `model`, an old model of the
    // driver set when `oldModel`): 5 for an old model, -3 when the driver set
    // does not hold the model, else the state -2 to 2.
    virtual INT State(LPCWSTR driver, LPCWSTR model, bool oldModel, INT version, LPCWSTR driverPath,
                      LPCWSTR environment) = 0;
    // An installed driver against the set (newer_than_set.h); an empty
    // verdict where the classifier reads no versions.
    virtual newerthanset::Verdict Judge(LPCWSTR driver, LPCWSTR driverPath, LPCWSTR environment) = 0;
    // Whether it reads versions: the version text of a record is then the
    // module version the driver's version file states where that file speaks
    // for the driver, and the per-environment check gives an update mask.
    virtual bool ReadsVersions() const = 0;
};

// The walks call a classifier only once they know the dispatcher's printer
// utility and installer operations and the driver-set information.
class ProductClassifier : public Classifier {
public:
    explicit ProductClassifier(CCustomActions& actions) : actions_(actions) {}
    INT State(LPCWSTR, LPCWSTR model, bool oldModel, INT version, LPCWSTR driverPath, LPCWSTR environment) override {
        if (oldModel) return 5;
        CPrinterUtilEx& util = *actions_.GetPrinterUtil();
        const INT found = DriverSetInfo()->GetDriverFolderMask() != 0 ? util.IsModelInVariantDriverSet(model, version, 1)
                                                                      : util.IsModelInDriverSet(model, version, 1);
        if (found == 0) return -3;
        return actions_.GetInstallerOpsProxy()->GetDriverInstallState(model, driverPath, static_cast<DWORD>(version),
                                                                      environment);
    }
    newerthanset::Verdict Judge(LPCWSTR driver, LPCWSTR driverPath, LPCWSTR environment) override {
        newerthanset::Verdict verdict =
            newerthanset::Judge(driver, environment, driverPath, SetsText(driver).c_str());
        if (verdict.moduleVersion.size() >= kVersionTextChars) verdict.moduleVersion.resize(kVersionTextChars - 1);
        return verdict;
    }
    bool ReadsVersions() const override { return true; }

private:
    CCustomActions& actions_;
};

class GenericClassifier : public Classifier {
public:
    explicit GenericClassifier(CCustomActions& actions) : actions_(actions) {}
    INT State(LPCWSTR driver, LPCWSTR, bool, INT, LPCWSTR, LPCWSTR) override {
        INT version = 0;
        return actions_.GetPrinterUtil()->IsDriverInstalled(driver, &version);
    }
    newerthanset::Verdict Judge(LPCWSTR, LPCWSTR, LPCWSTR) override { return {}; }
    bool ReadsVersions() const override { return false; }

private:
    CCustomActions& actions_;
};

// The installed printers and connections of the driver set's models; then,
// when the driver set asks for it, the drivers no printer uses.
DWORD DetectPrinters(CCustomActions& actions, Classifier& classifier);
// The installed drivers of the running environment that no record names yet.
DWORD DetectDrivers(CCustomActions& actions, Classifier& classifier);

}  // namespace

DWORD CCustomActions::DetectInstalledDrivers() {
    GenericClassifier classifier(*this);
    return DetectPrinters(*this, classifier);
}

DWORD CCustomActions::DetectOldSoftware() {
    GenericClassifier classifier(*this);
    return DetectDrivers(*this, classifier);
}

DWORD CCustomActionsEx::DetectInstalledDrivers() {
    ProductClassifier classifier(*this);
    return DetectPrinters(*this, classifier);
}

DWORD CCustomActionsEx::DetectOldSoftware() {
    ProductClassifier classifier(*this);
    return DetectDrivers(*this, classifier);
}

namespace {

DWORD DetectPrinters(CCustomActions& actions, Classifier& classifier) {
    SetProp(u"RETCODE", u"1");
    CPrinterObjectListEx* list = PrinterList();
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    CPrinterUtilEx* util = actions.GetPrinterUtil();
    CInstallerOpsProxyEx* proxy = actions.GetInstallerOpsProxy();
    if (util == nullptr || proxy == nullptr || list == nullptr || driverSet == nullptr)
        return Fail(ErrNotAvailable);
    // A list an integrating installer holds may keep what the detection of
    // an earlier run found (a run cut off before its finish emptied the
    // lists): found again, those printers would be recorded twice. The
    // integrating installer's own records (other kinds) stay.
    list->RemoveExistingOfKinds(kFirstDetectedKind, kLastDetectedKind);

    const bool connections = PropIsNoCase(u"NETWORKSUPPORT", u"Yes");
    const DWORD flags = connections ? (kEnumLocal | kEnumConnections) : kEnumLocal;
    Enumeration printers;
    DWORD needed = 0;
    if (!EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &printers.count) &&
        GetLastError() != kInsufficientBuffer)
        return Fail(ErrEnumPrinters);
    try {
        printers.buffer.assign(needed, 0);
    } catch (const std::bad_alloc&) {
        return Fail(ErrOutOfMemory);
    }
    printers.ok = needed > 0 && EnumPrintersW(flags, nullptr, 2, printers.buffer.data(), needed, &needed,
                                              &printers.count);

    const bool shareInstall = PropIsNoCase(u"SHAREINSTALL", u"1");
    const bool border = PropIsNoCase(u"RZK3_BORDER", u"1");
    WCHAR running[MAX_PATH] = {};  // the environment whose drivers a connection uses
    proxy->GetSpoolerEnvironment(running);
    std::vector<std::u16string> pclDrivers;
    bool pclDriversRead = false;
    std::vector<BYTE> settings(printerlist::kSettingsSize);
    DWORD first = 0;
    const auto* entries = reinterpret_cast<const PRINTER_INFO_2W*>(printers.buffer.data());
    for (DWORD i = 0; printers.ok && i < printers.count; ++i) {
        const PRINTER_INFO_2W& printer = entries[i];
        LPCWSTR name = printer.pPrinterName ? printer.pPrinterName : u"";
        LPCWSTR driver = printer.pDriverName ? printer.pDriverName : u"";
        LPCWSTR share = printer.pShareName ? printer.pShareName : u"";

        if (connections && name[0] == u'\\' && printer.pServerName != nullptr && printer.pServerName[0] != 0) {
            INT version = 0;
            const INT n = util->IsDriverInstalled(driver, &version);
            const std::u16string path = host::FormatW(u"%s\\%s", printer.pServerName, share);
            if (n == 0) {
                SetProp(u"JNQUSERFOUND", u"1");
                SetProp(u"OLDDRIVERFOUND", u"Yes");
                INT state = 0;
                if (CDriverConfigEx* config = DriverConfig()) {
                    state = config->GetState();
                    if (state == 0) config->GetConfigFlag(name, &state);
                }
                INT netShare = 0;
                if (state == 1) {
                    if (shareInstall) {
                        SetProp(u"OLDNETPRT_EXIST", u"1");
                        SetProp(u"SAMENETPRT_EXIST_CD", u"ON");
                        netShare = 1;
                    } else {
                        ShowMessage(2612);
                        first = Fail(ErrDiscoveryDuplicate);
                    }
                }
                if (list->AddPrinterObject(3, driver, name, path.c_str(), version, share, nullptr, 0, netShare,
                                           nullptr, 0, 0, 0) == 0)
                    return PrinterListRefused(*list, name, driver);
            } else if (n == -1) {
                if (first == 0) {
                    LogNewerDriver(name, driver, running, classifier.Judge(driver, nullptr, running));
                    ShowMessage(46);
                    first = Fail(ErrDriverScan);
                }
            } else if (n > 0 && first == 0) {
                if (shareInstall) {
                    SetProp(u"OLDNETPRT_EXIST", u"1");
                    const INT kind = n == 2 ? 3 : n;
                    if (list->AddPrinterObject(kind, driver, name, path.c_str(), version, share, nullptr, 0, 1,
                                               nullptr, 0, 0, 0) == 0)
                        return PrinterListRefused(*list, name, driver);
                } else {
                    ShowMessage(159);
                    first = Fail(ErrDiscoveryDuplicate);
                }
            }
            continue;
        }

        // A local printer.
        WCHAR model[520] = {};
        const INT oldModel = driverSet->GetOldModel(model, driver) == 5 ? 5 : 0;
        if (util->IsModelOutsideDriverSet(model) == 1) continue;
        // The environments whose installed driver of the printer's driver is
        // not newer than the driver set's (Additionals: what the update
        // brings up to date for a printer made again) and those that hold it
        // at all (AuxValue: what a removal takes away).
        void* information = nullptr;
        DWORD installed = 0;
        const DWORD outdated = proxy->GetOutdatedDriverEnvironments(name, &information, &installed);
        if (information == nullptr) {
            ShowMessage(9057);
            return Fail(ErrEnumPrinters);
        }
        const auto* info = static_cast<const DRIVER_INFO_2W*>(information);
        const INT version = VersionIndex(info->cVersion);
        LPCWSTR driverPath = info->pDriverPath ? info->pDriverPath : u"";
        LPCWSTR environment = info->pEnvironment ? info->pEnvironment : u"";
        std::fill(settings.begin(), settings.end(), BYTE{0});
        if (info->cVersion != 0)
            util->SecurityDescriptorToString(info->cVersion == 3 ? 7 : 3, name, settings.data(), TRUE);
        bool refused = false;
        auto add = [&](INT kind, LPCWSTR versionText) {
            refused = list->AddPrinterObject(kind, driver, name, printer.pPortName ? printer.pPortName : u"", version,
                                             share, settings.data(), static_cast<INT>(outdated), 0, versionText, 0, 0,
                                             static_cast<INT>(installed)) == 0;
        };

        const INT state = classifier.State(driver, model, oldModel == 5, version, driverPath, environment);
        if (state == 5) {
            add(5, classifier.Judge(driver, driverPath, environment).moduleVersion.c_str());
            SetProp(u"OLDDRIVERFOUND", u"Yes");
        } else {
            bool rebootCheck = false;
            switch (state) {
            case 0:
                SetProp(u"JNQUSERFOUND", u"1");
                SetProp(u"OLDDRIVERFOUND", u"Yes");
                add(3, nullptr);
                rebootCheck = true;
                break;
            case 1:
                if (border) break;
                SetProp(u"OLDDRIVERFOUND", u"Yes");
                add(1, nullptr);
                rebootCheck = true;
                break;
            case 2:
                SetProp(u"OLDRZKFOUND", u"1");
                SetProp(u"OLDDRIVERFOUND", u"Yes");
                add(3, nullptr);
                rebootCheck = true;
                break;
            case -2:
                if (version == 3) SetProp(u"OLDDRIVERFOUND", u"No");
                break;
            case -1:
                if (first == 0) {
                    LogNewerDriver(name, driver, environment, classifier.Judge(driver, driverPath, environment));
                    ShowMessage(46);
                    first = Fail(ErrDriverScan);
                }
                break;
            default:  // not a model of the driver set
                if (IsPdlType(u"PCL")) {
                    if (!pclDriversRead) {
                        pclDrivers = PclRebootDrivers();
                        pclDriversRead = true;
                    }
                    if (Listed(pclDrivers, driver)) proxy->CheckPclRebootVersion(driverPath, driver);
                }
                break;
            }
            // The reboot check follows an install state of 1 or more.
            if (rebootCheck && state >= 1) {
                if (IsPdlType(u"PCL")) proxy->CheckPclRebootVersion(driverPath, driver);
                else if (IsPdlType(u"PS")) proxy->CheckPsRebootVersion(driverPath, driver);
            }
        }
        GlobalFree(information);
        if (refused) return PrinterListRefused(*list, name, driver);
    }

    if (driverSet->IsUpdateNoQueueDriver() == 1 && first == 0) return actions.DetectOldSoftware();
    return first;
}

DWORD DetectDrivers(CCustomActions& actions, Classifier& classifier) {
    CPrinterObjectListEx* list = PrinterList();
    CDriverSetInfoEx* driverSet = DriverSetInfo();
    CPrinterUtilEx* util = actions.GetPrinterUtil();
    CInstallerOpsProxyEx* proxy = actions.GetInstallerOpsProxy();
    if (util == nullptr || proxy == nullptr || list == nullptr || driverSet == nullptr)
        return Fail(ErrNotAvailable);
    WCHAR environment[MAX_PATH] = {};
    proxy->GetSpoolerEnvironment(environment);

    Enumeration drivers;
    DWORD needed = 0;
    if (!EnumPrinterDriversW(nullptr, environment, 2, nullptr, 0, &needed, &drivers.count) &&
        GetLastError() != kInsufficientBuffer)
        return Fail(ErrCancelled);
    try {
        drivers.buffer.assign(needed, 0);
    } catch (const std::bad_alloc&) {
        return Fail(ErrOutOfMemory);
    }
    if (needed > 0 &&
        !EnumPrinterDriversW(nullptr, environment, 2, drivers.buffer.data(), needed, &needed, &drivers.count))
        return Fail(ErrCancelled);
    if (needed == 0) drivers.count = 0;

    const bool border = PropIsNoCase(u"RZK3_BORDER", u"1");
    const auto* entries = reinterpret_cast<const DRIVER_INFO_2W*>(drivers.buffer.data());
    for (DWORD i = 0; i < drivers.count; ++i) {
        const DRIVER_INFO_2W& entry = entries[i];
        LPCWSTR name = entry.pName ? entry.pName : u"";
        if (util->IsModelOutsideDriverSet(name) == 1 || list->FindFirstByDriver(name) != nullptr) continue;
        LPCWSTR driverPath = entry.pDriverPath ? entry.pDriverPath : u"";
        LPCWSTR driverEnvironment = entry.pEnvironment ? entry.pEnvironment : environment;
        const INT version = VersionIndex(entry.cVersion);

        WCHAR model[520] = {};
        const bool oldModel = driverSet->GetOldModel(model, name) == 5;
        INT state = classifier.State(name, model, oldModel, version, driverPath, driverEnvironment);
        INT kind = 0;
        if (state == 5) {
            kind = 5;
            state = -3;
        } else {
            if (state == -1) {
                LogNewerDriver(u"", name, driverEnvironment, classifier.Judge(name, driverPath, driverEnvironment));
                ShowMessage(46);
                return Fail(ErrDriverScan);
            }
            if (state == -2 || (state == 1 && border)) continue;
            if (state == 0) {
                SetProp(u"JNQUSERFOUND", u"1");
                kind = 3;
            } else if (state == 1) {
                kind = 1;
            } else if (state == 2) {
                SetProp(u"OLDRZKFOUND", u"1");
                kind = 3;
            }
        }

        const std::u16string versionText = classifier.Judge(name, driverPath, driverEnvironment).moduleVersion;
        WCHAR modelDriver[MAX_PATH] = {};
        driverSet->GetModelDriverName(name, modelDriver, version);
        DWORD update = 0;
        const DWORD installed = util->CheckInstalledDriversPerEnvironment(
            name, classifier.ReadsVersions() ? versionText.c_str() : nullptr, &update);
        if (list->AddPrinterObject(kind, name, u"", u"", version, u"", nullptr, static_cast<INT>(installed), 0,
                                   versionText.c_str(), 0, 0, static_cast<INT>(update)) == 0)
            return PrinterListRefused(*list, nullptr, name);
        SetProp(u"OLDDRIVERFOUND", u"Yes");
        if (state >= 1) {
            if (IsPdlType(u"PCL")) proxy->CheckPclRebootVersion(driverPath, name);
            else if (IsPdlType(u"PS")) proxy->CheckPsRebootVersion(driverPath, name);
        }
    }
    return 0;
}

}  // namespace
