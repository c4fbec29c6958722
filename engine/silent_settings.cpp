// The silent settings: Silent.ini's general sections become the properties the
// wizard's pages would have set (ReadSilentSettings), its [Printer Info]
// section the printers to install (ReadSilentPrinterInfo); and the discovery
// descriptions that fit the driver set's printer language are put in place
// (SelectDiscoveryXml).
#include <string>
#include <vector>

#include "core/common_util.h"
#include "core/module_names.h"
#include "core/predicates.h"
#include "core/status.h"
#include "core/system_info.h"
#include "core/text_helpers.h"
#include "discovery/discovery_library.h"
#include "discovery/search_lib_client.h"
#include "engine/custom_actions.h"
#include "engine/engine_context.h"
#include "engine/firewall_steps.h"
#include "engine/module_info.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "records/printer_list_layout.h"
#include "printerutil/name_checks.h"
#include "printerutil/printer_util_site.h"
#include "spooler/port_util.h"

using namespace engine;

namespace {

constexpr INT kMaxSilentPrinters = 300;
constexpr DWORD kKeyListChars = 32767;
constexpr DWORD kValueChars = 1024;
// A [Printer Info] value is read whole, so that a field too long for its
// check is refused as too long rather than cut.
constexpr DWORD kEntryChars = 32767;

// Silent.ini, read through the profile functions only.
class SilentIni {
public:
    explicit SilentIni(std::u16string path) : path_(std::move(path)) {}
    INT Number(LPCWSTR section, LPCWSTR key, INT fallback = 0) const {
        return static_cast<INT>(GetPrivateProfileIntW(section, key, fallback, path_.c_str()));
    }
    std::u16string Text(LPCWSTR section, LPCWSTR key, DWORD size) const {
        std::vector<WCHAR> buffer(size, 0);
        GetPrivateProfileStringW(section, key, u"", buffer.data(), size, path_.c_str());
        return buffer.data();
    }
    const std::u16string& Path() const { return path_; }
    // A failure whose reason is that nothing is read from the file gets that
    // reason in a line of its own, naming the file.
    void LogWhyNothingIsRead() const {
        const std::u16string why = WhyNothingIsRead(path_);
        if (!why.empty()) Log(u"*** ERROR : Nothing is read from the silent settings file %s: %s.", path_, why);
    }

private:
    std::u16string path_;
};

bool EqualNoCase(const std::u16string& text, LPCWSTR value) { return _wcsicmp(text.c_str(), value) == 0; }

// Writes resource string `id` as an error line of the message service.
void LogResourceString(UINT id) {
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return;
    context->LogError(context->LoadResourceString(id).c_str());
}

template <class... Args>
void LogResourceFormat(UINT id, const Args&... args) {
    CEngineContext* context = GetEngineContext();
    if (context == nullptr) return;
    context->LogError(host::FormatW(context->LoadResourceString(id).c_str(), args...).c_str());
}

// Why a customized printer stops the run: the printer, its CustomCode (or the
// driver set's customization code) and the one answer that allows the run.
void LogCustomizedPrinter(CDriverConfig& config, INT selectJob) {
    const std::u16string answer =
        selectJob == 0 ? std::u16string(u"none") : host::FormatW(u"SelectJob=%d", selectJob);
    const std::u16string& printer = config.GetCustomizedPrinter();
    const std::u16string why =
        config.GetCustomizedPrinterCode() != 0
            ? host::FormatW(u"The installed printer \"%s\" carries the CustomCode %d in its printer data",
                            printer, config.GetCustomizedPrinterCode())
            : host::FormatW(u"This driver set is customized (customization code %s) and the printer \"%s\" is "
                            u"installed",
                            config.GetCustomizationCode().GetString(), printer);
    Log(u"*** ERROR : %s: a customized printer allows only the answer [SelectJob] SelectJob=2 of the silent "
        u"settings, which give %s; nothing is changed.",
        why, answer);
}

// The answer to the old-driver question from [SelectJob] "SelectJob" (s), the
// rename or border switch (r), a PDL of "MERA4" or "TUSK", the DDI option and
// the Windows 9x version number.
LPCWSTR ChooseSelectJob(INT s, bool r, bool pdl, bool ddi, INT version9x) {
    LPCWSTR byVersion = version9x >= 400 ? u"1" : u"2";
    switch (s) {
    case 1: return u"1";
    case 2: return r || pdl ? u"2" : u"1";
    case 3:
        if (!r) return ddi ? u"2" : u"3";
        return ddi ? byVersion : u"3";
    default:
        if (r || pdl) return byVersion;
        return ddi ? u"2" : u"1";
    }
}

// The general sections of Silent.ini to properties; `product` adds the
// module's firewall choices.
DWORD ReadSettings(CCustomActions& actions, bool product) {
    const SilentIni ini(GetProp(u"SILENTPATH"));
    DWORD result = 0;

    if (IsPdlType(u"PCL")) {
        const std::u16string pclType = ini.Text(u"SelectPCLType", u"PCLType", 16);
        SetProp(u"PCLTYPE", EqualNoCase(pclType, u"PCL6") ? u"6" : u"5");
        actions.SelectDiscoveryXml();
    }

    SetProp(u"DYNAMICWAKEUP", ini.Number(u"PrinterSelect", u"DynamicWakeup") != 0 ? u"1" : u"0");
    const std::u16string reboot = ini.Text(u"InstallComplete", u"Reboot", kValueChars);
    SetProp(u"SILENTREBOOT", reboot.empty() ? u"1" : reboot.c_str());
    const bool printers = ini.Number(modulenames::kSilentMenuSection, u"Printer") != 0;
    SetProp(u"PRINTERCHECKBOX", printers ? u"1" : u"0");

    if (product) {
        CModuleInfo module;
        module.SetNamesFromProperties();
        const INT platform = module.GetPlatformCode();
        if (platform == 210) {
            SetProp(u"SILENTRPCSICFCONFIG",
                    ini.Number(modulenames::kSilentMenuSection, modulenames::kSilentRpcFirewallKey) == 1 ? u"1" : u"0");
            CModuleInfo names;
            names.SetNamesFromProperties();
            DecideRpcFirewallException(names.GetModuleName(), names.GetDisplayName());
        }
        CSystemInfo* system = SystemInfo();
        if (platform != 310 && IsDynamicInstall() && CPortUtil().IsInstallerInfoEnabled() && system != nullptr &&
            system->IsVistaOrLater()) {
            const INT answer = ini.Number(modulenames::kSilentMenuSection, modulenames::kSilentHelperAnswerKey, 1);
            SetProp(modulenames::kHelperAnswerProperty, answer != 0 ? u"1" : u"2");
        }
    }

    // The companion choice.
    const bool kelo = PropIsNoCase(u"KELO_USE", u"1");
    INT companion = 0;
    if (!PropIsNoCase(u"JNQ_USEMENU", u"1")) {
        companion = PropIsNoCase(u"JNQCHECKBOX", u"1") ? 1 : 0;
    } else {
        companion = ini.Number(modulenames::kSilentMenuSection, kelo ? u"DrvInf" : u"Lindqo");
        SetProp(u"JNQCHECKBOX", companion != 0 ? u"1" : u"0");
    }

    bool oldDriverQuestion = false;
    if (printers) {
        if (companion != 0) {
            SetProp(kelo ? u"KELOINSTALLFLAG" : u"JNQINSTALLFLAG", u"Yes");
        } else {
            SetProp(u"KELOINSTALLFLAG", u"No");
            SetProp(u"JNQINSTALLFLAG", u"No");
        }
        SetProp(u"DRIVERINSTALL", u"Yes");
        oldDriverQuestion = !PropIsNoCase(u"OLDDRIVERFOUND", u"No");
    } else {
        if (companion == 0) {
            ini.LogWhyNothingIsRead();
            LogResourceString(197);
            return Fail(ErrSilentSettings);
        }
        SetProp(u"KELOINSTALLFLAG", kelo ? u"Yes" : u"No");
        SetProp(u"JNQINSTALLFLAG", kelo ? u"No" : u"Yes");
        SetProp(u"DRIVERINSTALL", u"No");
    }
    if (companion == 1 && !PropIsNoCase(u"JNQUSERFOUND", u"1") && !printers) {
        ini.LogWhyNothingIsRead();
        LogResourceString(197);
        return Fail(ErrSilentSettings);
    }
    if (!oldDriverQuestion && !IsOldNetPrinterExist()) return result;

    // The answer to the old-driver question.
    const INT version9x = Version9X();
    const bool rename = PropIsNoCase(u"RENAMEDRV", u"1") || PropIsNoCase(u"RZK3_BORDER", u"1");
    const INT selectJob = ini.Number(u"SelectJob", u"SelectJob");
    CDriverConfigEx* config = DriverConfig();
    const bool oldDriver = config != nullptr && config->IsCustomizedPrinterFound() != 0;
    if (oldDriver && selectJob != 2) {
        LogCustomizedPrinter(*config, selectJob);
        LogResourceString(1106);
        return Fail(ErrSilentSettings);
    }
    const bool pdl = PropIsNoCase(u"PDL", u"MERA4") || PropIsNoCase(u"PDL", u"TUSK");
    SetProp(u"SELECTJOB", ChooseSelectJob(selectJob, rename, pdl, PropIsNoCase(u"DDI", u"Yes"), version9x));

    switch (PropInt(u"SELECTJOB")) {
    case 1:
        SetProp(u"SET_ADDPRINTER", u"1");
        SetProp(u"DELETEDRV", u"");
        break;
    case 2:
        SetProp(u"SET_ADDPRINTER", u"1");
        SetProp(u"DELETEDRV", ini.Number(u"SelectJob", u"DeleteDriver") != 0 && !oldDriver ? u"1" : u"");
        break;
    case 3:
        SetProp(u"SET_ADDPRINTER", u"0");
        SetProp(u"DELETEDRV", u"");
        break;
    default: break;
    }

    if (IsShareInstall() && IsOldNetPrinterExist() && !PropIsNoCase(u"SELECTJOB", u"2")) {
        LogResourceString(159);
        result = Fail(ErrDiscoveryDuplicate);
    }
    return result;
}

// Copies a discovery description from the medium over its work-folder name
// (archive attribute only); a missing source also removes the target.
void PlaceDiscoveryFile(const std::u16string& source, const std::u16string& target) {
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteFileW(target.c_str());
    CopyFileW(source.c_str(), target.c_str(), FALSE);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
}

// The six fields of a [Printer Info] value: printer name, driver, port, default
// mark, share name and additional drivers. The value is cut at its first five
// commas; false when it holds fewer than two (no printer, driver and port).
struct PrinterEntry {
    std::u16string fields[6];
};

bool SplitEntry(const std::u16string& value, PrinterEntry& entry) {
    std::size_t start = 0;
    for (int field = 0; field < 6; ++field) {
        const std::size_t comma = field < 5 ? value.find(u',', start) : std::u16string::npos;
        if (comma == std::u16string::npos) {
            if (field < 2) return false;
            entry.fields[field] = value.substr(start);
            return true;
        }
        entry.fields[field] = value.substr(start, comma - start);
        start = comma + 1;
    }
    return true;
}

// The additional-driver field as a hexadecimal number: its digits up to the
// first other character (none: 0).
DWORD AdditionalDriverMask(const std::u16string& field) {
    DWORD mask = 0;
    CCommonUtil* util = CommonUtil();
    if (util == nullptr) return 0;
    WCHAR text[kParseNumberTextSize] = {};
    lstrcpynW(text, field.c_str(), kParseNumberTextSize);
    const DWORD saved = g_LastInstallError;  // a text that ends early is no failure here
    util->ParseNumber(1, &mask, text);
    g_LastInstallError = saved;
    return mask;
}

// Why a [Printer Info] entry was refused, by the error number its check stored.
std::u16string EntryRefusal(DWORD error) {
    switch (error) {
    case ErrPrinterNameRejected: return u"the printer name is empty";
    case ErrPrinterNameTooLong: return u"the printer name is too long";
    case ErrInvalidPrinterName:
        return u"the printer name holds a character printer names must not hold, or begins or ends with a space";
    case ErrPrinterExists:
    case ErrPrinterExists2: return u"the printer name is already in use";
    case ErrShareName: return u"additional drivers are asked for without a share name";
    case ErrPrinterNameMedia:
        return u"the share name holds a character share names must not hold, or begins or ends with a space";
    case ErrPrinterSetting: return u"the share name is already in use";
    case ErrPortNameTooLong: return u"the share name is too long";
    case ErrPrinterPort: return u"a connection to another computer's printer cannot be shared";
    case ErrMediaType: return u"the driver set offers no additional drivers";
    case ErrPdlMismatch: return u"the additional drivers are not a mask of environments the driver set offers";
    case ErrPortConfig: return u"the port does not exist";
    case ErrVariantNotFound: return u"the driver is not in this driver set";
    case ErrDiscoveryDuplicate: return u"printers on the network already use the driver";
    case ErrDriverSetMissing: return u"the driver set lacks the driver of an additional environment";
    default: return u"it cannot be installed";
    }
}

// The port of an accepted [Printer Info] entry, made with the create-ports
// switch once every entry has passed.
struct PortToMake {
    std::u16string key;      // the entry's key
    std::u16string text;     // its port field, the key of the port-address section
    std::u16string name;     // the port the printer gets (the helper's name for its ports)
    std::u16string printer;  // the printer's name
    CString address;         // the address the port-address section gives
    bool existed = false;    // a port of that name was there before the run
};

// Names what of an existing port's settings differs from those of the port
// asked for: of a port of the port helper, whose ports are of its own kind,
// the address alone.
void LogExistingPortDifferences(CPortUtil& ports, const std::u16string& silentPath, const PortToMake& made,
                                bool helper) {
    std::u16string differences;
    for (const auto& d : ports.DifferencesFromNewPort(made.name.c_str(), made.address)) {
        if (helper && d.setting != u"address") continue;
        differences += differences.empty() ? u"" : u"; ";
        differences += d.setting == u"address"
                           ? host::FormatW(u"address %s, where %s [%s] gives %s", d.current, silentPath,
                                           portutil::kPortAddressSection, d.wanted)
                       // A difference without values is a secret's (the SNMP community).
                       : d.current.empty() && d.wanted.empty()
                           ? host::FormatW(u"%s other than a new port's", d.setting)
                           : host::FormatW(u"%s %s, where a new port has %s", d.setting, d.current, d.wanted);
    }
    if (!differences.empty())
        Log(u"The port %s exists already and is used with its own settings: %s.", made.name, differences);
}

// A line of a settings section as it stands, neither blank nor a comment:
// an entry ("key=value", the key possibly empty) or a line that is none.
struct SectionLine {
    std::u16string text;  // without blanks at its ends
    std::u16string key;   // an entry's key, without blanks at its ends
    bool entry = false;
};

std::u16string WithoutEdgeBlanks(const std::u16string& text) {
    const size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos) return {};
    return text.substr(first, text.find_last_not_of(u" \t\r") + 1 - first);
}

// The lines of a section whose keys are entries: the list of key names leaves
// out a line without "=", which must be read or refused rather than passed
// over, so the section is read as it stands.
std::vector<SectionLine> EntryLines(const std::u16string& path, LPCWSTR section) {
    std::vector<WCHAR> buffer(kKeyListChars, 0);
    DWORD length = 0;
    for (;;) {
        length = GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
        if (length + 2 < buffer.size()) break;  // n-2: it did not fit
        buffer.assign(buffer.size() * 2, 0);
    }
    std::vector<SectionLine> lines;
    for (DWORD at = 0; at < length && buffer[at] != 0;) {
        const std::u16string raw(&buffer[at]);
        at += static_cast<DWORD>(raw.size()) + 1;
        SectionLine line;
        line.text = WithoutEdgeBlanks(raw);
        if (line.text.empty() || line.text.front() == u';') continue;
        const size_t equals = line.text.find(u'=');
        line.entry = equals != std::u16string::npos;
        if (line.entry) line.key = WithoutEdgeBlanks(line.text.substr(0, equals));
        lines.push_back(std::move(line));
    }
    return lines;
}

// The value of an entry's own line, what follows its "=" as the profile
// functions read a value: without blanks at its ends and without a pair of
// quotes around it. The value of a key's first line is what the profile
// functions give for the key; that of a later line of the key (or a keyless
// line) no key finds.
std::u16string LineValue(const SectionLine& line) {
    std::u16string value = WithoutEdgeBlanks(line.text.substr(line.text.find(u'=') + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Whether line `at` gives a key that an earlier line gives (without regard to case).
bool KeyGivenBefore(const std::vector<SectionLine>& lines, size_t at) {
    if (!lines[at].entry || lines[at].key.empty()) return false;
    for (size_t i = 0; i < at; ++i)
        if (lines[i].entry && _wcsicmp(lines[i].key.c_str(), lines[at].key.c_str()) == 0) return true;
    return false;
}

// Why a line whose key an earlier line gives is refused; `each` says what needs a key of its own.
std::u16string RepeatedKeyReason(const SectionLine& line, LPCWSTR each) {
    return host::FormatW(u"the key %s is given on an earlier line too, and only the first line of a key is read: %s",
                         line.key, each);
}

// The second header of a section the file gives twice, as the file spells
// it; "" when it gives the section once or not at all. The profile functions
// read the lines of its first header only.
std::u16string SecondHeader(const std::u16string& path, LPCWSTR section) {
    std::vector<WCHAR> buffer(kKeyListChars, 0);
    DWORD length = 0;
    for (;;) {
        length = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
        if (length + 2 < buffer.size()) break;  // n-2: it did not fit
        buffer.assign(buffer.size() * 2, 0);
    }
    bool seen = false;
    for (DWORD at = 0; at < length && buffer[at] != 0;) {
        const std::u16string name(&buffer[at]);
        at += static_cast<DWORD>(name.size()) + 1;
        if (_wcsicmp(WithoutEdgeBlanks(name).c_str(), section) != 0) continue;
        if (seen) return name;
        seen = true;
    }
    return {};
}

// Why a settings file's second header of a section is refused.
std::u16string SecondHeaderReason(LPCWSTR section) {
    return host::FormatW(u"the section [%s] is given a second time, and only the lines under its first header are "
                         u"read: every line of it belongs under one header",
                         section);
}

bool InList(const CStringArray& names, LPCWSTR name) {
    for (INT i = 0; i < names.GetSize(); ++i)
        if (_wcsicmp(names[i], name) == 0) return true;
    return false;
}

}  // namespace

DWORD CCustomActions::ReadSilentSettings() { return ReadSettings(*this, false); }
DWORD CCustomActionsEx::ReadSilentSettings() { return ReadSettings(*this, true); }

DWORD CCustomActions::SelectDiscoveryXml() {
    // The cabinet is unpacked once per run, before the first use of the folder.
    ExtractDiscoveryCabinet();
    const std::u16string workFolder = WithBackslash(GetProp(u"TEMPPATH")) + kDiscoveryFolder + u"\\";

    const INT pclType = PropInt(u"PCLTYPE");
    const std::u16string pdl = GetProp(u"PDL");
    LPCWSTR snmp = u"ZURIZuzidorir.xml";
    LPCWSTR slp = u"SLPDiscovery.xml";
    if (EqualNoCase(pdl, u"PCL")) {
        snmp = pclType == 5 ? u"ZURIZuzidorirP5.xml" : u"ZURIZuzidorirP6.xml";
        slp = pclType == 5 ? u"SLPDiscoveryP5.xml" : u"SLPDiscoveryP6.xml";
    } else if (EqualNoCase(pdl, u"TUSK")) {
        snmp = u"ZURIZuzidorirTU1.xml";
        slp = u"SLPDiscoveryTU1.xml";
    }
    const std::u16string sources = WithBackslash(GetProp(u"SOURCEDIR")) + kDiscoveryFolder + u"\\XML\\";
    PlaceDiscoveryFile(sources + snmp, workFolder + u"ZURIZuzidorir.xml");
    PlaceDiscoveryFile(sources + slp, workFolder + u"SLPDiscovery.xml");
    return 0;
}

namespace {

// Silent.ini's [Printer Info] to list-0 records. The product's form knows the
// port-address section: with its create-ports switch each entry's port is
// checked with the entry and made once every entry has passed (by the port
// utility, or by the search library when InsDrv.ini turns the installer's own
// ports off), so that a refused file leaves no port. The generic form knows no such section;
// after the share check it names the printer through the installer operations
// only in a run with the CP option or for an "IP_" port, and otherwise has the
// printer utility register the port.
DWORD ReadPrinterInfo(CCustomActions& actions, bool product) {
    CPrinterUtilEx* util = actions.GetPrinterUtil();
    CInstallerOpsProxyEx* proxy = actions.GetInstallerOpsProxy();
    const std::u16string silentPath = GetProp(u"SILENTPATH");
    const SilentIni ini(silentPath);
    DWORD result = 0;
    CSearchLibClient client;
    [&] {
        // Every line is an entry or refused where it stands: a line without a
        // key name, or without "=", is not passed over, and neither is a
        // second [Printer Info] header, under which the profile functions
        // read nothing.
        auto refuseHeader = [&](LPCWSTR section, const std::u16string& header) {
            Log(u"*** ERROR : %s [%s] is refused: %s.", silentPath, header, SecondHeaderReason(section));
            result = Fail(ErrSilentSettings);
        };
        if (const std::u16string header = SecondHeader(silentPath, u"Printer Info"); !header.empty())
            return refuseHeader(u"Printer Info", header);
        const std::vector<SectionLine> lines = EntryLines(silentPath, u"Printer Info");
        if (lines.empty()) {
            ini.LogWhyNothingIsRead();
            Log(u"*** ERROR : %s names no printer in [Printer Info].", silentPath);
            result = Fail(ErrSilentSettings);
            return;
        }
        CPrinterObjectListEx* list = PrinterList();
        if (list == nullptr || util == nullptr || proxy == nullptr) {
            result = Fail(ErrNotAvailable);
            return;
        }
        list->ClearList(0);

        CStringArray oldNetworkDrivers;
        const bool oldNetworkPrinters = IsShareInstall() && IsOldNetPrinterExist();
        if (oldNetworkPrinters) util->ApplyPrinterObjects(oldNetworkDrivers);

        // The port-address section is read key by key (its switch in every
        // run): a key given twice, or the section given twice, is refused as
        // in [Printer Info], as the first line of a key alone would be read.
        if (product) {
            const LPCWSTR section = portutil::kPortAddressSection;
            if (const std::u16string header = SecondHeader(silentPath, section); !header.empty())
                return refuseHeader(section, header);
            const std::vector<SectionLine> addresses = EntryLines(silentPath, section);
            for (size_t i = 0; i < addresses.size(); ++i) {
                if (!KeyGivenBefore(addresses, i)) continue;
                Log(u"*** ERROR : %s",
                    RefusedValueText(silentPath, section, addresses[i].text,
                                     RepeatedKeyReason(addresses[i], u"each port is given once")));
                result = Fail(ErrSilentSettings);
                return;
            }
        }

        CPortUtil ports;
        const bool createPorts = product && client.IsIniFlagOn(silentPath.c_str()) != 0;
        const bool installerInfo = ports.IsInstallerInfoEnabled() != 0;
        bool clientReady = false;
        // The helper library is loaded once, for the first entry whose port it makes.
        auto prepareClient = [&]() -> bool {
            if (clientReady) return true;
            SetLastError(0);
            if (client.Load() == 0 || client.Check() == 0) {
                if (GetLastError() == ERROR_DISK_FULL) {  // staging its files filled the disk
                    ShowMessage(164);
                    result = FailEx(ErrDiskSpace);
                    return false;
                }
                LogResourceString(9052);
                result = FailEx(ErrCreatePort);
                return false;
            }
            clientReady = true;
            return true;
        };
        if (IsDynamicInstall() && createPorts && !installerInfo && !prepareClient()) return;

        CSystemInfo* system = SystemInfo();
        std::vector<PortToMake> portsToMake;
        // Each refusal names the entry and why, before the failure.
        auto refuse = [&](LPCWSTR section, const std::u16string& name, const std::u16string& why) {
            Log(u"*** ERROR : %s", RefusedValueText(silentPath, section, name, why));
        };
        INT accepted = 0;
        INT position = 0;
        std::vector<BYTE> settings(printerlist::kSettingsSize);
        for (size_t at = 0; at < lines.size(); ++at) {
            const SectionLine& line = lines[at];
            ++position;
            LPCWSTR key = line.key.c_str();
            auto refuseEntry = [&](DWORD status) {
                refuse(u"Printer Info", key, EntryRefusal(ErrorNumber(status)));
                result = status;
            };
            // A line that is no entry, or whose key is not its own, is named by the line.
            if (!line.entry || line.key.empty()) {
                refuse(u"Printer Info", line.text,
                       line.entry ? u"the line has no key name" : u"the line is no entry: it has no \"=\"");
                result = Fail(ErrSilentSettings);
                return;
            }
            if (KeyGivenBefore(lines, at)) {
                refuse(u"Printer Info", line.text, RepeatedKeyReason(line, u"each printer needs a key of its own"));
                result = Fail(ErrSilentSettings);
                return;
            }
            const std::u16string value = ini.Text(u"Printer Info", key, kEntryChars);
            PrinterEntry entry;
            // A value without a printer name, driver and port is refused like an empty one.
            if (value.empty() || value.size() >= kEntryChars - 1 || !SplitEntry(value, entry)) {
                refuse(u"Printer Info", key,
                       value.empty()                     ? u"it is empty"
                       : value.size() >= kEntryChars - 1 ? u"it is longer than 32,765 characters"
                                                         : u"it does not give a printer name, a driver and a port "
                                                           u"separated by commas");
                result = Fail(ErrSilentSettings);
                return;
            }
            if (accepted >= kMaxSilentPrinters) {
                refuse(u"Printer Info", key, u"more than 300 printers are given");
                ShowMessage(30, kMaxSilentPrinters, kMaxSilentPrinters);
                result = Fail(ErrSilentValueRange);
                return;
            }
            std::u16string& printer = entry.fields[0];
            const std::u16string& driver = entry.fields[1];
            std::u16string& port = entry.fields[2];
            const std::u16string& defaultMark = entry.fields[3];
            std::u16string& share = entry.fields[4];
            std::u16string& additional = entry.fields[5];
            std::fill(settings.begin(), settings.end(), BYTE{0});

            // A port name with a blank at its edge is no port a printer can be
            // put on, as the port-address section finds it without the blank.
            if (createPorts && (printerutil::HasEdgeBlank(port) ||
                                (!port.empty() && (port.front() == u'\t' || port.back() == u'\t')))) {
                refuse(u"Printer Info", key, u"the port name begins or ends with a space or a tab");
                LogResourceString(9053);
                result = FailEx(ErrCreatePort);
                return;
            }
            // The entry's port is only checked here: it is made once every
            // entry has passed (below), so that a refused file changes nothing.
            PortToMake made;
            if (createPorts) {
                made.key = key;
                made.text = port;
                made.existed = installerInfo && ports.PortExists(port.c_str()) != 0;
                std::u16string why = u"no address is given";
                const bool addressGiven = ports.GetIniText(silentPath.c_str(), port.c_str(), made.address) != 0;
                if (!addressGiven && !installerInfo) LogResourceString(9038);  // as the port helper says it
                // What the port utility or the port helper would refuse is
                // refused here, before any port is made.
                if (!addressGiven || (installerInfo ? ports.CheckPortWithName(made.address, port.c_str(), &why)
                                                    : client.CheckPort(made.address, port.c_str(), &why)) != 0) {
                    refuse(portutil::kPortAddressSection, port, why);
                    LogResourceString(9053);
                    result = FailEx(ErrCreatePort);
                    return;
                }
                if (!installerInfo) {
                    if (!prepareClient()) return;
                    WCHAR portName[260] = {};
                    client.FormatPortName(port.c_str(), portName);
                    port = portName;
                    made.existed = ports.PortExists(port.c_str()) != 0;
                }
            }

            SetProp(u"PrinterName", printer.c_str());
            SetProp(u"PortList", port.c_str());
            proxy->ApplyPrinterSharing(port.c_str());

            DWORD status = 0;
            if (!PropIsNoCase(u"PortState", u"2")) {
                status = util->ValidatePrinterName(position);
            } else if (proxy->IsIppPluginPort(port.c_str()) == 1) {
                SetProp(u"SelDriverList", driver.c_str());
                proxy->ApplyPrinterSelection(port.c_str());
                printer = GetProp(u"PrinterName");
                status = util->ValidateNetworkPrinterName(position, printer.c_str());
                if (!share.empty() || !additional.empty())
                    Log(u"%s [Printer Info] %s: the printer on the Internet printing port %s is not shared, so its "
                        u"share name \"%s\" and additional drivers \"%s\" are left out.",
                        silentPath, key, port, share, additional);
                share.clear();
                additional.clear();
            } else {
                printer = port;
                status = util->ValidateNetworkPrinterName(position, port.c_str());
            }
            if (IsFailure(status)) return refuseEntry(status);

            if (!util->ReadDriverSection(driver.c_str())) {
                LogResourceFormat(142, driver);
                return refuseEntry(Fail(ErrVariantNotFound));
            }
            status = util->ValidateShareSettings(share.c_str(), additional.c_str(), position);
            if (IsFailure(status)) return refuseEntry(status);
            if ((Version9X() != 0 && VersionNt() == 0) || PropInt(u"NOSHARE") == 1) {
                share.clear();
                additional.clear();
            }
            // A port this run makes is looked for once it is made (below).
            if (!createPorts) {
                if (product || _wcsnicmp(GetProp(u"CP").c_str(), u"Yes", 3) == 0 ||
                    _wcsnicmp(port.c_str(), u"IP_", 3) == 0)
                    status = proxy->CheckPrinterPortExists(port.c_str(), printer.c_str());
                else
                    util->EnsurePortRegistered(port.c_str(), 1);
                if (IsFailure(status)) return refuseEntry(status);
            }
            if (oldNetworkPrinters && InList(oldNetworkDrivers, driver.c_str())) {
                ShowMessage(IsSameNetPrinterExistCd() ? 2612 : 159);
                return refuseEntry(Fail(ErrDiscoveryDuplicate));
            }

            const DWORD mask = AdditionalDriverMask(additional) & static_cast<DWORD>(PropInt(u"ADDDRIVERLEVEL"));
            if (mask != 0) {
                // The running system's own driver is the one the printer gets in
                // any case; the environment test never reports it.
                const DWORD found = util->GetModelEnvironmentMask(driver.c_str(), mask);
                const DWORD missing = mask & ~found & ~CurrentPrinterUtilSite().GetRunningEnvironmentBit();
                if (missing != 0) {
                    WCHAR names[520] = {};
                    if (proxy->FormatEnvironmentNames(missing, names) == 1) ShowMessage(1221, names);
                    return refuseEntry(Fail(ErrDriverSetMissing));
                }
            }

            if (list->AddPrinterObject(0, driver.c_str(), printer.c_str(), port.c_str(), -1, share.c_str(),
                                       settings.data(), static_cast<INT>(mask), 0, nullptr, 0, 0, 0) == 0) {
                result = PrinterListRefused(*list, printer.c_str(), driver.c_str());
                return;
            }
            if (defaultMark == u"*") {
                if (system == nullptr || !system->IsServerCore())
                    SetProp(u"DEFAULTINDEX", host::FormatW(u"%d", position - 1).c_str());
                else
                    Log(u"%s [Printer Info] %s: \"*\" is left out: the installer sets no default printer on a "
                        u"Server Core installation.",
                        silentPath, key);
            }
            Log(u"%s [Printer Info] %s is accepted: the printer \"%s\", the driver \"%s\", the port %s.", silentPath, key,
                printer, driver, port);
            if (createPorts) {
                made.name = port;
                made.printer = printer;
                portsToMake.push_back(std::move(made));
            }
            ++accepted;
        }

        // Every entry has passed: their ports are made, in the file's order.
        for (const PortToMake& made : portsToMake) {
            if (installerInfo) {
                std::u16string why;
                if (ports.CreatePortWithName(made.address, made.text.c_str(), &why) != 0) {
                    refuse(portutil::kPortAddressSection, made.text, why);
                    LogResourceString(9053);
                    result = FailEx(ErrCreatePort);
                    return;
                }
            } else {
                if (client.Run(silentPath.c_str(), made.text.c_str()) == 0) {
                    refuse(portutil::kPortAddressSection, made.text, u"the port helper did not create the port");
                    LogResourceString(9053);
                    result = FailEx(ErrCreatePort);
                    return;
                }
            }
            // A port that was there already is used as it stands: what of its
            // settings differs from those asked for is named.
            if (made.existed) LogExistingPortDifferences(ports, silentPath, made, !installerInfo);
            const DWORD status = proxy->CheckPrinterPortExists(made.name.c_str(), made.printer.c_str());
            if (IsFailure(status)) {
                refuse(u"Printer Info", made.key, EntryRefusal(ErrorNumber(status)));
                result = status;
                return;
            }
        }
    }();
    if (IsFailure(result) && ErrorNumber(result) == ErrSilentSettings) LogResourceString(1106);
    client.Free();
    return result;
}

}  // namespace

// A resumed run makes the printers of the run it resumes, not those of its
// own settings: one of them that is not on the computer is named, and the
// run is not a success.
void ReportSilentPrintersNotMade(CPrinterUtilEx& util) {
    if (!IsSilent() || !IsResumeMode()) return;
    const std::u16string silentPath = GetProp(u"SILENTPATH");
    const SilentIni ini(silentPath);
    if (ini.Text(u"SelectMenu", u"Printer", kValueChars) == u"0" ||
        ini.Text(u"SelectJob", u"SelectJob", kValueChars) == u"3")
        return;
    // With /DDI the printers come from the network search, which a resumed
    // run leaves out, not from [Printer Info].
    if (PropIs(u"DDI", u"Yes")) {
        Log(u"The run resumed an earlier run's installation and made its printers; it did not search the network "
            u"for printers (/DDI).");
        return;
    }
    // What a run of these settings refuses is named, as its printers are not made.
    if (const std::u16string header = SecondHeader(silentPath, u"Printer Info"); !header.empty()) {
        Log(u"*** ERROR : %s [%s]: the printers under this header are not made: the run resumed an earlier run's "
            u"installation; a run of these settings refuses the header: %s.",
            silentPath, header, SecondHeaderReason(u"Printer Info"));
        ReportPrinterLeftOut();
    }
    const std::vector<SectionLine> lines = EntryLines(silentPath, u"Printer Info");
    for (size_t at = 0; at < lines.size(); ++at) {
        const SectionLine& line = lines[at];
        // A line without a key is named by the line.
        const std::u16string name = line.key.empty() ? u"the line \"" + line.text + u"\"" : line.key;
        if (!line.entry) {
            Log(u"*** ERROR : %s [Printer Info] %s: it is no entry (it has no \"=\"), so no printer of it is made: "
                u"the run resumed an earlier run's installation; a run of these settings refuses the line.",
                silentPath, name);
            ReportPrinterLeftOut();
            continue;
        }
        // Each line is read by its own value: a later line of a key too,
        // which no key finds.
        const bool repeated = KeyGivenBefore(lines, at);
        PrinterEntry entry;
        const bool split = SplitEntry(repeated || line.key.empty() ? LineValue(line)
                                                                   : ini.Text(u"Printer Info", line.key.c_str(), kEntryChars),
                                      entry);
        if (repeated) {
            Log(u"*** ERROR : %s [Printer Info] the line \"%s\": the printer \"%s\" is not made: the run resumed an "
                u"earlier run's installation; a run of these settings refuses the line: %s.",
                silentPath, line.text, split ? entry.fields[0] : std::u16string(),
                RepeatedKeyReason(line, u"each printer needs a key of its own"));
            ReportPrinterLeftOut();
            continue;
        }
        if (!split || entry.fields[0].empty() || util.FindPrinterByName(entry.fields[0].c_str()) == 0) continue;
        Log(u"*** ERROR : %s [Printer Info] %s: the printer \"%s\" is not made: the run resumed an earlier run's "
            u"installation, and made its printers instead. Run Setup again to install it.",
            silentPath, name, entry.fields[0]);
        ReportPrinterLeftOut();
    }
}

DWORD CCustomActions::ReadSilentPrinterInfo() { return ReadPrinterInfo(*this, false); }
DWORD CCustomActionsEx::ReadSilentPrinterInfo() { return ReadPrinterInfo(*this, true); }
