/*
 * Supplies the operations an installer run asks of the Windows release it runs on, with each class
 * answering for one release and processor family. CInstallerOpsBase gives placeholder answers,
 * mostly 0. CInstallerOps gives the generic answers for the NT x86 environment. The release
 * classes below mainly override the supported-environment mask, the running environment bit, the
 * colour version number, the registry key and, on XP IA64, the default local port. Answers that
 * depend on the class, such as the registry key at index 1 or the bit compared in
 * IsOnlyRunningEnvironment, go through virtual calls, so inherited bodies pick up each override.
 */
#include "spooler/installer_ops.h"

#include "host/base/text.h"
#include "host/spooler/winspool.h"
#include "spooler/port_list.h"
#include "spooler/spooler_access.h"

namespace {

// Caller buffers written by the anonymous helpers and by GetRegistryKeyByIndex are taken to hold
// this many characters, terminator included. Writes are bounded by this count, not by a size the
// caller passes.
constexpr DWORD kCallerTextChars = 260;
// The root GetDefaultLocalPort copies this name. The XP IA64 class tries it first and keeps it
// only when the spooler lists a port of exactly this name.
constexpr LPCWSTR kDefaultLocalPort = u"LPT1:";
// The port the XP/2003 IA64 class falls back on when the spooler has no "LPT1:".
constexpr LPCWSTR kFallbackLocalPort = u"FILE:";

// EnvironmentKey returns this key for the generic class, and the x64 and IA64 classes return the
// next two. GetRegistryKeyByIndex hands out whichever one applies at index 1.
constexpr LPCWSTR kKeyNtX86 = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3";
constexpr LPCWSTR kKeyX64 = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
constexpr LPCWSTR kKeyIA64 = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows IA64\\Drivers\\Version-3";

// Writes `text` into `out` when it fits in `capacity` characters (1); otherwise
// clears the output (0).
INT CopyIfFits(LPWSTR out, DWORD capacity, LPCWSTR text) {
    // A null output gives 0 without touching anything.
    if (out == nullptr) return 0;
    // The terminator counts, so "LPT1:" (5 characters) needs a capacity of 6. With capacity 5 the
    // first character is cleared and 0 returned; with capacity 6 the name is copied and 1
    // returned. A capacity of 0 gets no write at all.
    if (static_cast<DWORD>(lstrlenW(text)) + 1 > capacity) {
        if (capacity > 0) out[0] = 0;
        return 0;
    }
    lstrcpynW(out, text, static_cast<int>(capacity));
    return 1;
}

INT RootDefaultLocalPort(LPWSTR out, DWORD capacity) { return CopyIfFits(out, capacity, kDefaultLocalPort); }

void AppendTo(LPWSTR text, LPCWSTR tail) {
    if (text == nullptr) return;
    // The tail goes after the text already there, so `text` must already hold a terminated string.
    wcscat_s(text, kCallerTextChars, tail);
}

}  // namespace

// ---- the root: default bodies ------------------------------------------------------

// Parameters of the default bodies are unused on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
void CInstallerOpsBase::AppendEnvironmentSuffix(LPWSTR, LPCWSTR) {}
DWORD CInstallerOpsBase::EnumNetworkPrinters(LPVOID, LPVOID, DWORD) { return 0; }
INT CInstallerOpsBase::BrowsePrinter(LPWSTR) { return 0; }
INT CInstallerOpsBase::IsProfileName(LPWSTR, LPCWSTR, INT) { return 0; }
// The root returns the caller's flag unchanged, and FilterInstallEnvironments likewise returns the
// mask unchanged. A class that overrides neither leaves the caller's choice in force.
INT CInstallerOpsBase::ResolveDefaultPrinterFlag(INT flag) { return flag; }
void CInstallerOpsBase::BuildDriverFilePath(LPWSTR, LPCWSTR) {}
INT CInstallerOpsBase::CheckDriverFileVersion(LPCWSTR, LPCWSTR, INT) { return 0; }
DWORD CInstallerOpsBase::StopSpoolerAndServices(LPWSTR) { return 0; }
INT CInstallerOpsBase::IsDefaultPrinter(LPCWSTR) { return 0; }
DWORD CInstallerOpsBase::SetDefaultPrinterEntry(LPCWSTR, DWORD) { return 0; }
DWORD CInstallerOpsBase::CheckUsePrintUi(LPCWSTR) { return 0; }
DWORD CInstallerOpsBase::RegisterInstalledPrinters(PrinterSetupItem*, DWORD) { return 0; }
INT CInstallerOpsBase::ControlLindqoService(INT) { return 0; }
DWORD CInstallerOpsBase::GetDriverVersionNumber() { return 0; }
DWORD CInstallerOpsBase::SetSpoolerFlags(LPCWSTR, INT) { return 0; }
INT CInstallerOpsBase::GetInfFolder() { return 0; }
INT CInstallerOpsBase::Reserved17() { return 0; }
DWORD CInstallerOpsBase::GetOutdatedDriverEnvironments(LPCWSTR, void**, DWORD*) { return 0; }
void CInstallerOpsBase::AppendEnvironmentFolder(LPWSTR) {}
INT CInstallerOpsBase::CopyDriverFilesForEnvironment(INT) { return 0; }
DWORD CInstallerOpsBase::CopyVariantFilesForEnvironment(INT, LPCWSTR, DWORD) { return 0; }
DWORD CInstallerOpsBase::EnumNetworkShares(CStringArray*) { return 0; }
DWORD CInstallerOpsBase::FormatEnvironmentNames(DWORD, LPWSTR) { return 0; }
void CInstallerOpsBase::Reserved24() {}
void CInstallerOpsBase::Reserved25() {}
DWORD CInstallerOpsBase::ScanUsbPrintDevices(DWORD) { return 0; }
DWORD CInstallerOpsBase::CheckPrinterPortExists(LPCWSTR, LPCWSTR) { return 0; }
DWORD CInstallerOpsBase::ApplyPrinterSharing(LPCWSTR) { return 0; }
void CInstallerOpsBase::ResetSpoolerFileAttributes() {}
DWORD CInstallerOpsBase::IsRebootRequired() { return 0; }
INT CInstallerOpsBase::GetMaxPrinterNameLength() { return 0; }
INT CInstallerOpsBase::GetMaxShareNameLength(INT*) { return 0; }
DWORD CInstallerOpsBase::InstallCatalogInf(LPCWSTR, LPWSTR) { return 0; }
DWORD CInstallerOpsBase::DeleteUninstallTemp(DWORD, LPWSTR) { return 0; }
void CInstallerOpsBase::EnumLanManServerPrinters(LPWSTR) {}
DWORD CInstallerOpsBase::UpdatePnpDriver(LPCWSTR*, LPCWSTR*, INT, INT) { return 0; }
INT CInstallerOpsBase::ControlPyleService(INT) { return 0; }
// Unlike the zero defaults, the root answers -1 here. It answers 1 for several USB, IEEE 1394, LPT
// and INF operations below, so callers get a non-zero answer from those when a class does not
// override them.
INT CInstallerOpsBase::GetUsbDeviceCount() { return -1; }
DWORD CInstallerOpsBase::PrepareUsbClassDriver(DWORD) { return 1; }
INT CInstallerOpsBase::CollectInstalledDriverFiles(const CStringArray*, CStringArray*, CStringArray*) { return 0; }
DWORD CInstallerOpsBase::InstallUsbClassDriver() { return 1; }
DWORD CInstallerOpsBase::ExpandCompressedFile(LPCWSTR, LPCWSTR) { return 0; }
DWORD CInstallerOpsBase::GetUsbClassDriverFolders(LPWSTR, LPWSTR) { return 0; }
DWORD CInstallerOpsBase::DeleteInsDrvIniAtReboot() { return 0; }
ULONGLONG CInstallerOpsBase::GetDriverFilesSize(const CStringArray*, const CStringArray*) { return 0; }
DWORD CInstallerOpsBase::ScanLptEnumDevices(DWORD) { return 1; }
DWORD CInstallerOpsBase::InstallIeee1394ClassDriver() { return 1; }
DWORD CInstallerOpsBase::PrepareIeee1394InfFolder(LPWSTR, LPWSTR) { return 0; }
DWORD CInstallerOpsBase::CopyIeee1394Infs(LPWSTR) { return 1; }
DWORD CInstallerOpsBase::DeleteInfAndPnf(LPWSTR) { return 1; }
DWORD CInstallerOpsBase::CheckLprSupport() { return 1; }
DWORD CInstallerOpsBase::CopyPclInfsToWindowsInf(INT) { return 1; }
INT CInstallerOpsBase::Reserved53() { return 0; }
INT CInstallerOpsBase::MapErrorCode(DWORD) { return 0; }
INT CInstallerOpsBase::ControlKeloService(INT) { return 0; }
INT CInstallerOpsBase::Reserved56() { return 1; }
DWORD CInstallerOpsBase::CheckColorProfilesInUse(void*) { return 0; }
INT CInstallerOpsBase::GetColorVersionNumber() { return 0; }
void CInstallerOpsBase::GetRegistryKeyByIndex(INT, LPWSTR) {}
void CInstallerOpsBase::GetRegistryKeyByIndexStr(INT, CString*) {}
void CInstallerOpsBase::InstallColorProfiles() {}
DWORD CInstallerOpsBase::InstallSpoolerColorFiles(INT, LPCWSTR) { return 0; }
INT CInstallerOpsBase::GetSpoolerExeName(LPWSTR, DWORD) { return 0; }
DWORD CInstallerOpsBase::GetSupportedEnvironments() { return 0; }
DWORD CInstallerOpsBase::GetRunningEnvironmentBit() { return 0; }
INT CInstallerOpsBase::IsOnlyRunningEnvironment(DWORD) { return 0; }
// Even the root class gives a real port name through the same fit check, so the caller gets
// "LPT1:" or a cleared buffer.
INT CInstallerOpsBase::GetDefaultLocalPort(LPWSTR out, DWORD capacity) { return RootDefaultLocalPort(out, capacity); }
INT CInstallerOpsBase::GetTcpIpPortOptions(LPCWSTR, LPCWSTR, HMODULE, LPWSTR, LPWSTR, LPWSTR, INT*) { return 1; }
DWORD CInstallerOpsBase::FilterInstallEnvironments(LPCWSTR, DWORD mask) { return mask; }
DWORD CInstallerOpsBase::CheckPclRebootVersion(LPCWSTR, LPCWSTR) { return 0; }
DWORD CInstallerOpsBase::CheckPsRebootVersion(LPCWSTR, LPCWSTR) { return 0; }
#pragma GCC diagnostic pop

// ---- the generic operations ---------------------------------------------------------

void CInstallerOps::AppendEnvironmentSuffix(LPWSTR out, LPCWSTR base) {
    if (out == nullptr) return;
    // Overwrites out with base followed by the class's Suffix(). A null base counts as empty, so
    // out then holds the suffix alone.
    swprintf_s(out, kCallerTextChars, u"%s%s", base ? base : u"", Suffix());
}

DWORD CInstallerOps::GetDriverVersionNumber() { return 3; }
INT CInstallerOps::GetInfFolder() { return 1; }
void CInstallerOps::AppendEnvironmentFolder(LPWSTR text) { AppendTo(text, Folder()); }
INT CInstallerOps::GetMaxPrinterNameLength() { return 200; }
INT CInstallerOps::GetMaxShareNameLength(INT* validated) {
    if (validated != nullptr) *validated = 1;  // share names are always checked
    return 80;
}
// Only code 1707 maps to -1; any other code, 0 included, maps to 0.
INT CInstallerOps::MapErrorCode(DWORD code) { return code == 1707 ? -1 : 0; }
INT CInstallerOps::GetColorVersionNumber() { return 7; }

// Virtual, so the inherited GetRegistryKeyByIndex and GetRegistryKeyByIndexStr return the key of
// the running class; the x64 and IA64 classes override it.
LPCWSTR CInstallerOps::EnvironmentKey() const { return kKeyNtX86; }

void CInstallerOps::GetRegistryKeyByIndex(INT index, LPWSTR out) {
    if (out == nullptr) return;
    // Index 0 gives kIcmKey, 1 the class's environment key, and anything else an empty string.
    // lstrcpynW cuts a key longer than 259 characters to fit.
    LPCWSTR key = index == 0 ? kIcmKey : index == 1 ? EnvironmentKey() : u"";
    lstrcpynW(out, key, kCallerTextChars);
}

void CInstallerOps::GetRegistryKeyByIndexStr(INT index, CString* out) {
    if (out == nullptr) return;
    // Unlike the buffer version, an index other than 0 or 1 leaves *out as it was instead of
    // emptying it.
    if (index == 0) *out = kIcmKey;
    else if (index == 1) *out = EnvironmentKey();
}

INT CInstallerOps::GetSpoolerExeName(LPWSTR out, DWORD capacity) { return CopyIfFits(out, capacity, u"spoolsv.exe"); }

DWORD CInstallerOps::GetRunningEnvironmentBit() { return envbits::kNtX86V3; }

INT CInstallerOps::IsOnlyRunningEnvironment(DWORD mask) {
    // Bits outside kSingleMask are ignored, and the rest must equal the running bit exactly. A
    // mask holding only the running bit gives 1; one that also has another bit inside kSingleMask
    // gives 0. The virtual call makes the x64 and IA64 classes compare against their own bit.
    return (mask & envbits::kSingleMask) == GetRunningEnvironmentBit() ? 1 : 0;
}

// The product layer's operations are in driver_environments.cpp and x64_driver_helper.cpp.

// ---- the Windows classes ----------------------------------------------------------

DWORD CInstallerOps2000::GetSupportedEnvironments() {
    return envbits::kWin40 | envbits::kNtX86V2 | envbits::kNtX86V3;
}

DWORD CInstallerOpsXP::GetSupportedEnvironments() {
    DWORD mask = envbits::kWin40 | envbits::kNtX86V2 | envbits::kNtX86V3;
    // The IA64 and x64 bits are added only when the spooler has a driver directory for that
    // environment. The answer therefore depends on the machine's spooler, not on the class alone.
    if (SpoolerHasDriverDirectory(u"Windows IA64")) mask |= envbits::kIA64;
    if (SpoolerHasDriverDirectory(u"Windows x64")) mask |= envbits::kX64;
    return mask;
}

DWORD CInstallerOpsXPX64::GetSupportedEnvironments() { return 61; }
DWORD CInstallerOpsXPX64::GetRunningEnvironmentBit() { return envbits::kX64; }
INT CInstallerOpsXPX64::GetColorVersionNumber() { return 15; }
LPCWSTR CInstallerOpsXPX64::EnvironmentKey() const { return kKeyX64; }

// One of two fixed masks, chosen by whether the spooler has an x64 driver directory.
DWORD CInstallerOpsXPIA64::GetSupportedEnvironments() { return SpoolerHasDriverDirectory(u"Windows x64") ? 61 : 29; }
DWORD CInstallerOpsXPIA64::GetRunningEnvironmentBit() { return envbits::kIA64; }
INT CInstallerOpsXPIA64::GetColorVersionNumber() { return 15; }
LPCWSTR CInstallerOpsXPIA64::EnvironmentKey() const { return kKeyIA64; }

INT CInstallerOpsXPIA64::GetDefaultLocalPort(LPWSTR out, DWORD capacity) {
    // "LPT1:" and "FILE:" are both 5 characters, so if this copy fits, the fallback copy fits too.
    // A failed copy here returns 0 with the buffer cleared.
    if (!CopyIfFits(out, capacity, kDefaultLocalPort)) return 0;
    CPortList ports;
    // A port list that cannot be read is treated like one without "LPT1:", so the output is
    // replaced by the fallback port.
    if (ports.Read()) {
        for (DWORD i = 0; i < ports.Count(); ++i) {
            LPCWSTR name = ports.At(i).pPortName;
            // The match is exact and case-sensitive; ports with a null name are skipped.
            if (name != nullptr && lstrcmpW(name, kDefaultLocalPort) == 0) return 1;
        }
    }
    return CopyIfFits(out, capacity, kFallbackLocalPort);
}

void CInstallerOpsVista::AppendEnvironmentSuffix(LPWSTR out, LPCWSTR base) {
    // For a null base this class writes nothing and leaves out as it was. The generic body would
    // instead write the suffix alone.
    if (out == nullptr || base == nullptr) return;
    CInstallerOps::AppendEnvironmentSuffix(out, base);
}

void CInstallerOpsVista::AppendEnvironmentFolder(LPWSTR text) {
    if (text == nullptr) return;
    CInstallerOps::AppendEnvironmentFolder(text);
}

// This class reports a fixed mask of three bits without asking the spooler, unlike the XP class.
DWORD CInstallerOpsVista::GetSupportedEnvironments() { return envbits::kNtX86V3 | envbits::kIA64 | envbits::kX64; }

DWORD CInstallerOpsVistaIA64::GetRunningEnvironmentBit() { return envbits::kIA64; }
INT CInstallerOpsVistaIA64::GetColorVersionNumber() { return 15; }
LPCWSTR CInstallerOpsVistaIA64::EnvironmentKey() const { return kKeyIA64; }
void CInstallerOpsVistaIA64::GetRegistryKeyByIndex(INT index, LPWSTR out) {
    if (out != nullptr) CInstallerOps::GetRegistryKeyByIndex(index, out);
}
void CInstallerOpsVistaIA64::GetRegistryKeyByIndexStr(INT index, CString* out) {
    if (out != nullptr) CInstallerOps::GetRegistryKeyByIndexStr(index, out);
}

DWORD CInstallerOpsVistaX64::GetRunningEnvironmentBit() { return envbits::kX64; }
INT CInstallerOpsVistaX64::GetColorVersionNumber() { return 15; }
LPCWSTR CInstallerOpsVistaX64::EnvironmentKey() const { return kKeyX64; }
void CInstallerOpsVistaX64::GetRegistryKeyByIndex(INT index, LPWSTR out) {
    if (out != nullptr) CInstallerOps::GetRegistryKeyByIndex(index, out);
}
void CInstallerOpsVistaX64::GetRegistryKeyByIndexStr(INT index, CString* out) {
    if (out != nullptr) CInstallerOps::GetRegistryKeyByIndexStr(index, out);
}
