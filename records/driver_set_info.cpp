// The driver-set information from InsDrv.ini.
#include "records/driver_set_info.h"

#include <algorithm>
#include <cwctype>
#include <unordered_set>

#include "core/module_names.h"
#include "host/base/text.h"
#include "host/fs/files.h"
#include "host/fs/profile.h"
#include "host/fs/shell.h"
#include "records/records_text.h"

namespace {

// Characters for a whole INI section. It also caps the single PDL key that ReadPdlRegistryKeys
// reads when that section is absent.
constexpr DWORD kSectionBufferChars = 0x7FFF;
constexpr DWORD kPathChars = 260;
constexpr DWORD kFolderNameChars = 100;
constexpr DWORD kDriverVersionChars = 64;
constexpr DWORD kOldModelChars = 520;
constexpr DWORD kModelNameChars = 1024;
constexpr UINT kMsgSourceFileMissing = 25;

// Index i of this table matches index i of driverFolderNames_ and bit i of driverFolderMask_.
constexpr const char16_t* kFolderKeys[4] = {u"FOLDER_A1", u"FOLDER_A2", u"FOLDER_B1", u"FOLDER_B2"};

bool IsBlank(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The first character after leading blanks, or 0 for a blank line.
char16_t FirstNonBlank(const std::u16string& line) {
    for (char16_t c : line)
        if (!IsBlank(c)) return c;
    return 0;
}

// Splits a "line\0line\0\0" buffer into its lines, up to the first empty line.
std::vector<std::u16string> SplitSection(const WCHAR* buffer, DWORD length) {
    std::vector<std::u16string> lines;
    DWORD i = 0;
    while (i < length && buffer[i] != 0) {
        DWORD start = i;
        while (i < length && buffer[i] != 0) ++i;
        lines.emplace_back(buffer + start, buffer + i);
        ++i;
    }
    return lines;
}

bool EqualNoCase(const std::u16string& a, const char16_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// A null `out` is skipped, so callers may ask only for the return value.
void CopyOut(LPWSTR out, const std::u16string& text, SIZE_T chars) {
    if (out) CopyText(out, text.c_str(), chars);
}

}  // namespace

CDriverSetInfo::CDriverSetInfo() = default;

CDriverSetInfo::~CDriverSetInfo() = default;

// Gives "" when no services are set, so every comparison against a property fails in that case.
std::u16string CDriverSetInfo::Property(const char16_t* name) {
    return services_ ? services_->GetProperty(name) : std::u16string();
}

// The buffer has one spare zero character, so it stays terminated when the value is cut. The
// result is cut to `chars`, because the API reports at most chars-1 characters when it truncates.
std::u16string CDriverSetInfo::ReadString(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                          DWORD chars) {
    std::vector<WCHAR> buffer(chars + 1, 0);
    DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), chars, iniPath_.c_str());
    return std::u16string(buffer.data(), std::min<DWORD>(n, chars));
}

// The two extra zero characters make sure a full buffer still ends in a double terminator for
// SplitSection. Returns true only when the section yielded any characters.
bool CDriverSetInfo::ReadSection(const char16_t* section, std::vector<std::u16string>& lines) {
    std::vector<WCHAR> buffer(kSectionBufferChars + 2, 0);
    DWORD n = GetPrivateProfileSectionW(section, buffer.data(), kSectionBufferChars, iniPath_.c_str());
    lines = SplitSection(buffer.data(), std::min<DWORD>(n, kSectionBufferChars));
    return n > 0;
}

// ---- loading ----------------------------------------------------------------------

INT CDriverSetInfo::LoadDriverSetInfo() {
    // Loading runs once. iniPath_ is set before the file is checked, so after a load that returned
    // 0 for a missing file, later calls return 1 without reading again.
    if (!iniPath_.empty() || !printerDriverNames_.IsEmpty() || !otherDriverNames_.IsEmpty()) return 1;
    const std::u16string driverSection = services_ ? services_->AppendEnvironmentSuffix(u"Driver") : u"Driver";
    iniPath_ = (services_ ? services_->GetInstTempFolder() : std::u16string()) + u"InsDrv.ini";
    // Cuts the path to 259 characters to keep it within MAX_PATH.
    if (iniPath_.size() >= kPathChars) iniPath_.resize(kPathChars - 1);
    // Setting only the archive attribute replaces the file's other attributes, which clears
    // read-only and hidden.
    SetFileAttributesW(iniPath_.c_str(), FILE_ATTRIBUTE_ARCHIVE);

    // Must run before ReadDriverSection, which picks its model test by whether driverFolderMask_
    // is 0.
    ReadDriverFolders();
    std::vector<std::u16string> driverLines;
    ReadSection(driverSection.c_str(), driverLines);
    // A missing InsDrv.ini shows message 25 with the path and leaves every list and switch unread.
    if (!PathFileExistsW(iniPath_.c_str())) {
        if (services_) services_->ShowMessage(kMsgSourceFileMissing, iniPath_);
        return 0;
    }
    ReadDriverSection(driverSection);
    pDriver98ME_ = ReadString(u"DriverSetPath", u"PDriver98ME", u"", kPathChars);
    pDriverNT40_ = ReadString(u"DriverSetPath", u"PDriverNT40", u"", kPathChars);
    pDriver2KVISTA_ = ReadString(u"DriverSetPath", u"PDriver2KVISTA", u"", kPathChars);
    pDriverIA64_ = ReadString(u"DriverSetPath", u"PDriverIA64", u"", kPathChars);
    pDriverX64_ = ReadString(u"DriverSetPath", u"PDriverx64", u"", kPathChars);
    ReadInstallerInfo();
    ReadPdlRegistryKeys();
    ReadUsbKeloInstallDevices();
    // Both lists are read unfiltered (pclFilter 0), so this call never needs the supported-model
    // list.
    GetPnpModelList(1, 0);
    GetPnpModelList(2, 0);
    ReadLateSwitches();
    return 1;
}

// Reads the folder names only for the indices that the PDL settings select. Without PCL, or with
// SupportPDL "1", it reads 0..1 (A1, A2). PCL with SupportPDL "2" reads 2..3 (B1, B2). PCL with
// any other SupportPDL reads all four.
void CDriverSetInfo::ReadDriverFolders() {
    UINT first = 0, last = 1;
    if (Property(u"PDL_TYPE") == u"PCL") {
        const std::u16string support = Property(u"SupportPDL");
        if (support == u"2") {
            first = 2;
            last = 3;
        } else if (support != u"1") {
            last = 3;
        }
    }
    for (UINT i = first; i <= last; ++i) {
        std::u16string name = ReadString(u"DriverFolderName", kFolderKeys[i], u"", kFolderNameChars);
        driverFolderNames_[i] = name;
        if (name.empty()) continue;
        // A name with a path separator names no folder of the driver set.
        if (name.find_first_of(u"\\/") != std::u16string::npos) driverFolderNames_[i] += u"?";
        // Sets a mask bit only for a non-empty name that differs, ignoring case, from every lower
        // index. Example: A1 "Drv" and A2 "drv" give mask 1, not 3.
        bool repeated = false;
        for (UINT j = 0; j < i; ++j)
            if (EqualNoCase(driverFolderNames_[i], driverFolderNames_[j].c_str())) repeated = true;
        if (!repeated) driverFolderMask_ |= 1u << i;
    }
}

// Lines whose first non-blank character is ';' are skipped. The value's first letter sorts the
// name: P or p goes to printer-driver names, anything else goes to other driver names. A line
// without '=' is not sorted, but its whole text still goes through the supported-model test.
void CDriverSetInfo::ReadDriverSection(const std::u16string& section) {
    std::vector<std::u16string> lines;
    ReadSection(section.c_str(), lines);
    const INT version = services_ ? services_->GetDriverVersionNumber() : 0;
    for (const std::u16string& line : lines) {
        if (FirstNonBlank(line) == u';') continue;
        const size_t eq = line.find(u'=');
        const std::u16string name = line.substr(0, eq);
        if (eq != std::u16string::npos && eq + 1 < line.size()) {
            const char16_t first = line[eq + 1];
            if (first == u'P' || first == u'p')
                printerDriverNames_.Add(name);
            else
                otherDriverNames_.Add(name);
        }
        if (!services_) continue;
        const INT supported = driverFolderMask_ == 0 ? services_->IsModelInDriverSet(name, version, 1)
                                                     : services_->IsModelInVariantDriverSet(name, version, 1);
        if (supported == 0) continue;
        // When a customization code is held, only models offered by a customized INF file count as
        // supported.
        if (services_->GetDriverConfigState() == 0 || services_->MatchConfigValue(name))
            supportedModels_.Add(name);
    }
}

// Each switch compares without regard to case and leans to its default. RestoreInstall needs
// exactly "ON", CheckPreConfig is on unless exactly "OFF", and CompareDriverFile needs "Yes".
void CDriverSetInfo::ReadInstallerInfo() {
    restoreInstall_ = EqualNoCase(ReadString(u"Installer Info", u"RestoreInstall", u"OFF", kPathChars), u"ON");
    checkPreConfig_ = !EqualNoCase(ReadString(u"Installer Info", u"CheckPreConfig", u"ON", kPathChars), u"OFF");
    compareDriverFile_ =
        EqualNoCase(ReadString(u"Installer Info", u"CompareDriverFile", u"No", kPathChars), u"Yes");
}

// Each section line is kept whole, "key=value" included, except lines starting with ';'. The
// single Installer Info PDL value is read only when the section yields nothing.
void CDriverSetInfo::ReadPdlRegistryKeys() {
    std::vector<std::u16string> lines;
    if (ReadSection(u"PDL Registry Key", lines)) {
        for (const std::u16string& line : lines)
            if (line[0] != u';') pdlRegistryKeys_.Add(line);
        return;
    }
    std::u16string key = ReadString(u"Installer Info", u"PDL", u"", kSectionBufferChars);
    if (!key.empty()) pdlRegistryKeys_.Add(key);
}

// Lines are kept whole, so FindModel must match the full line text.
void CDriverSetInfo::ReadUsbKeloInstallDevices() {
    std::vector<std::u16string> lines;
    if (!ReadSection(u"UsbKeloInstallDevice", lines)) return;
    for (const std::u16string& line : lines)
        if (line[0] != u';') usbKeloInstallDevices_.Add(line);
}

void CDriverSetInfo::ReadLateSwitches() {
    const INT version9x = services_ ? services_->GetVersion9x() : 0;
    const INT versionNt = services_ ? services_->GetVersionNt() : 0;
    // UpdateNoQueueDriver is read only when GetVersion9x is 0; otherwise it keeps its earlier
    // value.
    if (version9x == 0)
        updateNoQueueDriver_ =
            EqualNoCase(ReadString(u"Installer Info", u"UpdateNoQueueDriver", u"OFF", kPathChars), u"ON");
    // Below NT version 600 NoRegistDriverStore is forced to 0; from 600 up only "YES" (any case)
    // sets it.
    if (versionNt < 600)
        noRegistDriverStore_ = 0;
    else
        noRegistDriverStore_ =
            EqualNoCase(ReadString(u"Installer Info", u"NoRegistDriverStore", u"NO", kPathChars), u"YES");
    updateCustomDriver_ =
        EqualNoCase(ReadString(u"Installer Info", u"UpdateCustomDriver", u"OFF", kPathChars), u"ON");
}

// ---- USB and IEEE 1394 models ---------------------------------------------------------

INT CDriverSetInfo::GetPnpModelList(INT type, INT pclFilter) {
    const bool pcl = Property(u"PDL_TYPE") == u"PCL";
    std::unordered_set<std::u16string> filter;
    // The filter keeps the supported models whose name contains "PCL6" exactly when USBPCL is "2".
    // Example: with USBPCL "2", "M PCL6" passes and "M PCL5" is dropped; with USBPCL "1" it is the
    // other way round.
    if (pcl && pclFilter != 0) {
        const bool pcl6 = Property(u"USBPCL") == u"2";
        const INT count = GetModelCount();
        for (INT i = 0; i < count; ++i) {
            WCHAR model[kModelNameChars] = {};
            CopyModelName(model, i);
            const std::u16string name(model);
            if ((name.find(u"PCL6") != std::u16string::npos) == pcl6) filter.insert(name);
        }
    }
    const char16_t* section = type == 1 ? u"USBPrinters" : type == 2 ? u"1394Printers" : nullptr;
    if (!section) return 0;
    std::vector<std::u16string> lines;
    if (!ReadSection(section, lines)) return 0;
    CStringArray& target = type == 1 ? usbModels_ : ieee1394Models_;
    for (const std::u16string& line : lines) {
        const size_t start = std::find_if(line.begin(), line.end(), [](char16_t c) { return !IsBlank(c); }) -
                             line.begin();
        if (start >= line.size() || line[start] == u';') continue;
        const std::u16string entry = line.substr(start);
        // An entry is added only when the utility answers 0, meaning the model belongs to the
        // driver set. Without services nothing is added.
        if (!services_ || services_->IsModelOutsideDriverSet(entry) != 0) continue;
        if (pcl && pclFilter != 0 && !filter.count(entry)) continue;
        target.Add(entry);
    }
    return 1;
}

// ---- answers that load first --------------------------------------------------------------

INT CDriverSetInfo::GetModelDriverVersion(LPCWSTR, LPWSTR out, INT) {
    LoadDriverSetInfo();
    CopyOut(out, u"", kDriverVersionChars);
    return -1;
}

// Returns the length of the value. The default "0.00" gives 4; a value is never longer than 64
// characters.
INT CDriverSetInfo::GetCheckVersion(LPWSTR out) {
    LoadDriverSetInfo();
    const std::u16string key = services_ ? services_->AppendEnvironmentSuffix(u"Version") : u"Version";
    const std::u16string value = ReadString(u"CheckVersion", key.c_str(), u"0.00", kDriverVersionChars);
    CopyOut(out, value, kDriverVersionChars);
    return static_cast<INT>(value.size());
}

INT CDriverSetInfo::GetNewSpecDriverVersion(LPWSTR out) {
    LoadDriverSetInfo();
    const std::u16string key =
        services_ ? services_->AppendEnvironmentSuffix(u"NewSpecVersion") : u"NewSpecVersion";
    const std::u16string value = ReadString(u"CheckNewSpecDriverVersion", key.c_str(), u"0.00", kDriverVersionChars);
    CopyOut(out, value, kDriverVersionChars);
    return static_cast<INT>(value.size());
}

INT CDriverSetInfo::GetModelCount() {
    LoadDriverSetInfo();
    return static_cast<INT>(supportedModels_.GetSize());
}

// An index outside the supported-model list gives "".
void CDriverSetInfo::CopyModelName(LPWSTR out, INT index) {
    LoadDriverSetInfo();
    if (index >= 0 && index < supportedModels_.GetSize())
        CopyOut(out, supportedModels_[index].Str(), kModelNameChars);
    else
        CopyOut(out, u"", kModelNameChars);
}

// Returns 5 with the mapped name when the OldModel section maps the model. Otherwise it copies the
// model itself, or "" for null, and returns 0.
INT CDriverSetInfo::GetOldModel(LPWSTR out, LPCWSTR modelName) {
    LoadDriverSetInfo();
    const std::u16string model = modelName ? modelName : u"";
    const std::u16string section = services_ ? services_->AppendEnvironmentSuffix(u"OldModel") : u"OldModel";
    const std::u16string value =
        model.empty() ? std::u16string() : ReadString(section.c_str(), model.c_str(), u"", kOldModelChars);
    if (!value.empty()) {
        CopyOut(out, value, kOldModelChars);
        return 5;
    }
    CopyOut(out, model, kOldModelChars);
    return 0;
}

// `out` is cleared first, so each -1 leaves it "". Versions 0 and 1024 read Driver_98Me and 2
// reads Driver_NT40; any other version except 1 reads the environment's Driver section. The result
// is 0 when the value starts with P or p, 1 for another value, and -1 when the name is missing.
INT CDriverSetInfo::GetModelDriverName(LPCWSTR driverName, LPWSTR out, INT driverVersion) {
    LoadDriverSetInfo();
    CopyOut(out, u"", kPathChars);
    if (!driverName || !*driverName || driverVersion == 1) return -1;
    std::u16string section;
    switch (driverVersion) {
    case 0:
    case 1024: section = u"Driver_98Me"; break;
    case 2: section = u"Driver_NT40"; break;
    default: section = services_ ? services_->AppendEnvironmentSuffix(u"Driver") : u"Driver"; break;
    }
    const std::u16string value = ReadString(section.c_str(), driverName, u"", kPathChars);
    CopyOut(out, value, kPathChars);
    if (value.empty()) return -1;
    return value[0] == u'P' || value[0] == u'p' ? 0 : 1;
}

// ---- answers from the last load ---------------------------------------------------------------

std::u16string CDriverSetInfo::GetPDriver98ME() { return pDriver98ME_; }
std::u16string CDriverSetInfo::GetPDriverNT40() { return pDriverNT40_; }
std::u16string CDriverSetInfo::GetPDriver2KVISTA() { return pDriver2KVISTA_; }
std::u16string CDriverSetInfo::GetPDriverIA64() { return pDriverIA64_; }
std::u16string CDriverSetInfo::GetPDriverX64() { return pDriverX64_; }
INT CDriverSetInfo::IsRestoreInstall() { return restoreInstall_; }
void CDriverSetInfo::SetRestoreInstall(INT value) { restoreInstall_ = value; }
INT CDriverSetInfo::IsCheckPreConfig() { return checkPreConfig_; }
INT CDriverSetInfo::IsCompareDriverFile() { return compareDriverFile_; }
void CDriverSetInfo::SetCompareDriverFile(INT value) { compareDriverFile_ = value; }

// `out` receives a copy, so changing it leaves the held keys as they are.
CStringArray& CDriverSetInfo::GetPdlRegistryKeys(CStringArray& out) {
    out.Copy(pdlRegistryKeys_);
    return out;
}

CStringArray& CDriverSetInfo::GetPrinterDriverNames(CStringArray& out) {
    out.Copy(printerDriverNames_);
    return out;
}

INT CDriverSetInfo::FindModel(LPCWSTR name) {
    if (!name) return 0;
    for (INT_PTR i = 0; i < usbKeloInstallDevices_.GetSize(); ++i)
        if (lstrcmpiW(usbKeloInstallDevices_[i], name) == 0) return 1;
    return 0;
}

CStringArray& CDriverSetInfo::GetUsbModelList() { return usbModels_; }
CStringArray& CDriverSetInfo::GetIeee1394ModelList() { return ieee1394Models_; }
INT CDriverSetInfo::IsUpdateNoQueueDriver() { return updateNoQueueDriver_; }
void CDriverSetInfo::SetUpdateNoQueueDriver(INT value) { updateNoQueueDriver_ = value; }
INT CDriverSetInfo::IsNoRegistDriverStore() { return noRegistDriverStore_; }
void CDriverSetInfo::SetNoRegistDriverStore(INT value) { noRegistDriverStore_ = value; }
INT CDriverSetInfo::IsUpdateCustomDriver() { return updateCustomDriver_; }
void CDriverSetInfo::SetUpdateCustomDriver(INT value) { updateCustomDriver_ = value; }
DWORD CDriverSetInfo::GetDriverFolderMask() { return driverFolderMask_; }
void CDriverSetInfo::SetDriverFolderMask(DWORD mask) { driverFolderMask_ = mask; }

// An index above 3 gives "".
std::u16string CDriverSetInfo::GetDriverFolderName(UINT index) {
    return index < 4 ? driverFolderNames_[index] : std::u16string();
}

// ---- the product class ---------------------------------------------------------------------

CDriverSetInfoEx::~CDriverSetInfoEx() = default;

// Environments 0, 2, 4 and 1024 give "" and -1. Environment 3 takes the 32-bit version property
// and 5 the x64 one. Any other environment picks by IsX86, and without services it falls to the
// x64 property.
INT CDriverSetInfoEx::GetModelDriverVersion(LPCWSTR, LPWSTR out, INT environment) {
    LoadDriverSetInfo();
    CopyOut(out, u"", kDriverVersionChars);
    switch (environment) {
    case 0:
    case 2:
    case 4:
    case 1024: return -1;
    case 3: CopyOut(out, Property(u"VELIXDRVVER32BIT"), kDriverVersionChars); return 0;
    case 5: CopyOut(out, Property(u"VELIXDRVVERX64"), kDriverVersionChars); return 0;
    default: {
        const bool x86 = services_ && services_->IsX86();
        CopyOut(out, Property(x86 ? u"VELIXDRVVER32BIT" : u"VELIXDRVVERX64"), kDriverVersionChars);
        return 0;
    }
    }
}

// Reads the version from `fileName` inside the TEMPPATH folder. An empty file name, or a missing
// or empty value, gives "0.00".
void CDriverSetInfoEx::GetDriverVersion(LPCWSTR fileName, LPWSTR out) {
    if (!fileName || !*fileName) {
        CopyOut(out, u"0.00", kPathChars);
        return;
    }
    // One character beyond kPathChars leaves room for the backslash PathAddBackslashW may append.
    WCHAR folder[kPathChars + 1] = {};
    CopyText(folder, Property(u"TEMPPATH").c_str(), kPathChars);
    PathAddBackslashW(folder);
    const std::u16string path = std::u16string(folder) + fileName;
    WCHAR value[kPathChars] = {};
    DWORD n = GetPrivateProfileStringW(modulenames::kVersionSection, modulenames::kVersionKey, u"0.00", value, kPathChars, path.c_str());
    CopyOut(out, n == 0 ? std::u16string(u"0.00") : std::u16string(value), kPathChars);
}
