// The installer-operations family: every operation of the installation that
// depends on the Windows version and processor, one class per Windows class.
//
//   CInstallerOpsBase      every operation with a default body
//   CInstallerOpsBaseEx    product layer of the root
//   CInstallerOps          the generic operations (Windows 2000 to Vista, x86)
//   CInstallerOpsEx        product layer; adds the three last operations
//   CInstallerOps<variant> the values of each Windows class
//   CInstallerOps<variant>Ex  the leaves the proxy's factory creates
//
// The objects hold no data; everything they use lives in properties, the
// spooler, the registry and files. The order of the virtual operations is the
// order of INSTALLER_OPS_LIST and must not change: the proxy forwards in the
// same order.
#pragma once

#include <string>

#include "host/base/cstring.h"
#include "host/base/types.h"

// Declares the installer-operations hierarchy from one list of operations. INSTALLER_OPS_LIST and
// INSTALLER_OPS_REBOOT_LIST are X-macros, and each entry carries an operation's result type, name,
// parameters, arguments and two fallback values. The root expands these entries into its virtual
// operations in that fixed sequence. The generic class overrides most of them. The product layer
// adds three operations and the shared registration body, and each Windows class overrides only a
// few operations plus the Suffix, Folder and EnvironmentKey hooks. The proxy expands the same
// lists into forwarders, so its slots match the root's only while both read the lists unchanged.
struct PrinterSetupItem;
struct PrinterInstallRecord;
struct RegistrationForm;
struct DRIVER_INFO_6W;

// Environment bits of the family.
namespace envbits {
// Each bit is a distinct power of two, so several environments combine into one DWORD mask with
// bitwise OR.
constexpr DWORD kWin40 = 1;       // "Windows 4.0"
constexpr DWORD kUnused = 2;      // no environment of its own
// Two bits share the NT x86 environment and differ only in driver version, so a mask can select
// version 2 and version 3 drivers separately.
constexpr DWORD kNtX86V2 = 4;     // "Windows NT x86", driver version 2
constexpr DWORD kNtX86V3 = 8;     // "Windows NT x86", driver version 3
constexpr DWORD kIA64 = 16;       // "Windows IA64"
constexpr DWORD kX64 = 32;        // "Windows x64"
// The five real bits add up to 1 + 4 + 8 + 16 + 32 = 61 = 0x3D, which leaves kUnused (2) clear.
// ANDing a mask with this value drops only that bit.
constexpr DWORD kSingleMask = 0x3D;  // every bit but the unused one
}  // namespace envbits

// The operations in virtual-table order.
//   R(type, name, parameters, arguments, root value, value without object)
//   V(name, parameters, arguments)   no result; the root does nothing
//   S(...) as R, but the proxy puts an operation of its own in that slot
#define INSTALLER_OPS_LIST(R, V, S)                                                                              \
    V(AppendEnvironmentSuffix, (LPWSTR out, LPCWSTR base), (out, base))                                         \
    R(DWORD, EnumNetworkPrinters, (LPVOID resource, LPVOID buffer, DWORD size), (resource, buffer, size), 0, 0)  \
    R(INT, BrowsePrinter, (LPWSTR name), (name), 0, 0)                                                           \
    R(INT, IsProfileName, (LPWSTR out, LPCWSTR name, INT type), (out, name, type), 0, 0)                         \
    R(INT, ResolveDefaultPrinterFlag, (INT flag), (flag), flag, flag)                                            \
    V(BuildDriverFilePath, (LPWSTR out, LPCWSTR file), (out, file))                                              \
    R(INT, CheckDriverFileVersion, (LPCWSTR driver, LPCWSTR file, INT mode), (driver, file, mode), 0, 0)         \
    R(DWORD, StopSpoolerAndServices, (LPWSTR tempPath), (tempPath), 0, 0)                                        \
    R(INT, IsDefaultPrinter, (LPCWSTR printer), (printer), 0, 0)                                                 \
    R(DWORD, SetDefaultPrinterEntry, (LPCWSTR entry, DWORD flag), (entry, flag), 0, 0)                               \
    R(DWORD, CheckUsePrintUi, (LPCWSTR printer), (printer), 0, 0)                                                          \
    R(DWORD, RegisterInstalledPrinters, (PrinterSetupItem * item, DWORD forRunningEnvironment),                      \
      (item, forRunningEnvironment), 0, 0)                                                                       \
    R(INT, ControlLindqoService, (INT start), (start), 0, 0)                                                     \
    R(DWORD, GetDriverVersionNumber, (), (), 0, 0)                                                                 \
    R(DWORD, SetSpoolerFlags, (LPCWSTR driver, INT environment), (driver, environment), 0, 0)                                  \
    R(INT, GetInfFolder, (), (), 0, 0)                                                                           \
    R(INT, Reserved17, (), (), 0, 0)                                                                             \
    R(DWORD, GetOutdatedDriverEnvironments, (LPCWSTR printer, void** driverInfo, DWORD * mask),                \
      (printer, driverInfo, mask), 0, 0)                                                                       \
    S(void, AppendEnvironmentFolder, (LPWSTR text), (text), , )                                                  \
    R(INT, CopyDriverFilesForEnvironment, (INT index), (index), 0, 0)                                            \
    R(DWORD, CopyVariantFilesForEnvironment, (INT index, LPCWSTR model, DWORD flag), (index, model, flag), 0, 0)     \
    R(DWORD, EnumNetworkShares, (CStringArray * out), (out), 0, 0)                                                 \
    R(DWORD, FormatEnvironmentNames, (DWORD mask, LPWSTR out), (mask, out), 0, 0)                                  \
    V(Reserved24, (), ())                                                                                        \
    V(Reserved25, (), ())                                                                                        \
    R(DWORD, ScanUsbPrintDevices, (DWORD value), (value), 0, 0)                                                      \
    R(DWORD, CheckPrinterPortExists, (LPCWSTR port, LPCWSTR text), (port, text), 0, 0)                           \
    R(DWORD, ApplyPrinterSharing, (LPCWSTR port), (port), 0, 0)                                                                               \
    V(ResetSpoolerFileAttributes, (), ())                                                                        \
    R(DWORD, IsRebootRequired, (), (), 0, 0)                                                                       \
    R(INT, GetMaxPrinterNameLength, (), (), 0, 0)                                                                \
    R(INT, GetMaxShareNameLength, (INT * flag), (flag), 0, 0)                                                    \
    R(DWORD, InstallCatalogInf, (LPCWSTR infPath, LPWSTR outName), (infPath, outName), 0, 0)                                                                    \
    R(DWORD, DeleteUninstallTemp, (DWORD flag, LPWSTR folder), (flag, folder), 0, 0)                                \
    V(EnumLanManServerPrinters, (LPWSTR name), (name))                                                    \
    R(DWORD, UpdatePnpDriver, (LPCWSTR * hardwareIds, LPCWSTR * infFiles, INT count, INT flag),                  \
      (hardwareIds, infFiles, count, flag), 0, 0)                                                                \
    R(INT, ControlPyleService, (INT start), (start), 0, 0)                                                       \
    R(INT, GetUsbDeviceCount, (), (), -1, -1)                                                                    \
    R(DWORD, PrepareUsbClassDriver, (DWORD flag), (flag), 1, 0)                                                                             \
    R(INT, CollectInstalledDriverFiles, (const CStringArray* drivers, CStringArray* files, CStringArray* ids),   \
      (drivers, files, ids), 0, 0)                                                                               \
    R(DWORD, InstallUsbClassDriver, (), (), 1, 1)                                                                             \
    R(DWORD, ExpandCompressedFile, (LPCWSTR source, LPCWSTR destination), (source, destination), 0, 0)           \
    R(DWORD, GetUsbClassDriverFolders, (LPWSTR source, LPWSTR target), (source, target), 0, 0)                                                                             \
    R(DWORD, DeleteInsDrvIniAtReboot, (), (), 0, 0)                                                                \
    R(ULONGLONG, GetDriverFilesSize, (const CStringArray* files, const CStringArray* hardwareIds),               \
      (files, hardwareIds), 0, 0)                   \
    R(DWORD, ScanLptEnumDevices, (DWORD value), (value), 1, 1)                                                       \
    R(DWORD, InstallIeee1394ClassDriver, (), (), 1, 1)                                                                             \
    R(DWORD, PrepareIeee1394InfFolder, (LPWSTR fileList, LPWSTR folder), (fileList, folder), 0, 0)               \
    R(DWORD, CopyIeee1394Infs, (LPWSTR oemInf), (oemInf), 1, 1)                                                  \
    R(DWORD, DeleteInfAndPnf, (LPWSTR infPath), (infPath), 1, 1)                                                 \
    R(DWORD, CheckLprSupport, (), (), 1, 1)                                                                             \
    R(DWORD, CopyPclInfsToWindowsInf, (INT mode), (mode), 1, 1)                                                  \
    R(INT, Reserved53, (), (), 0, 1)                                                                             \
    R(INT, MapErrorCode, (DWORD code), (code), 0, 0)                                                             \
    R(INT, ControlKeloService, (INT start), (start), 0, 0)                                                       \
    R(INT, Reserved56, (), (), 1, 1)                                                                             \
    R(DWORD, CheckColorProfilesInUse, (void* profiles), (profiles), 0, 0)                                                \
    R(INT, GetColorVersionNumber, (), (), 0, 0)                                                                  \
    V(GetRegistryKeyByIndex, (INT index, LPWSTR out), (index, out))                                              \
    V(GetRegistryKeyByIndexStr, (INT index, CString * out), (index, out))                                        \
    V(InstallColorProfiles, (), ())                                                                                        \
    R(DWORD, InstallSpoolerColorFiles, (INT index, LPCWSTR environment), (index, environment), 0, 0)             \
    S(INT, GetSpoolerExeName, (LPWSTR out, DWORD capacity), (out, capacity), 0, 1)                               \
    R(DWORD, GetSupportedEnvironments, (), (), 0, 0)                                                             \
    R(DWORD, GetRunningEnvironmentBit, (), (), 0, 0)                                                             \
    R(INT, IsOnlyRunningEnvironment, (DWORD mask), (mask), 0, 0)                                                 \
    R(INT, GetDefaultLocalPort, (LPWSTR out, DWORD capacity), (out, capacity), RootDefaultLocalPort(out, capacity), 0) \
    R(INT, GetTcpIpPortOptions,                                                                                  \
      (LPCWSTR sectionBase, LPCWSTR address, HMODULE module, LPWSTR monitor, LPWSTR queue, LPWSTR options,       \
       INT * referTcpmon),                                                                                       \
      (sectionBase, address, module, monitor, queue, options, referTcpmon), 1, 1)                                \
    R(DWORD, FilterInstallEnvironments, (LPCWSTR driver, DWORD mask), (driver, mask), mask, mask)

// The two operations that follow FilterInstallEnvironments in the family (the
// proxy puts two operations of its own before its forwarders of these).
#define INSTALLER_OPS_REBOOT_LIST(R)                         \
    R(DWORD, CheckPclRebootVersion, (LPCWSTR driverFile, LPCWSTR pdl), (driverFile, pdl), 0, 0) \
    R(DWORD, CheckPsRebootVersion, (LPCWSTR driverFile, LPCWSTR pdl), (driverFile, pdl), 0, 0)

// ---- the root -------------------------------------------------------------------

class CInstallerOpsBase {
public:
    CInstallerOpsBase() = default;
    // This is virtual so that the proxy's delete through its CInstallerOpsBase pointer runs the
    // leaf's destructor.
    virtual ~CInstallerOpsBase() = default;
    // Copying is removed, so an object is only handled through the single pointer the proxy owns
    // and deletes.
    CInstallerOpsBase(const CInstallerOpsBase&) = delete;
    CInstallerOpsBase& operator=(const CInstallerOpsBase&) = delete;

// Each R or S entry becomes one virtual declaration built from its type, name and parameters. The
// arguments and both fallback values are dropped here and matter only to the proxy's forwarders.
#define IOPS_DECLARE_R(type, name, params, args, rootValue, noObject) virtual type name params;
// V entries have no result, so each is declared void from its name and parameters alone.
#define IOPS_DECLARE_V(name, params, args) virtual void name params;
    // S entries expand through the R form, so the root declares AppendEnvironmentFolder and
    // GetSpoolerExeName under their own names; only the proxy renames those two slots. Expanding
    // the reboot list right after places CheckPclRebootVersion and CheckPsRebootVersion directly
    // behind FilterInstallEnvironments.
    INSTALLER_OPS_LIST(IOPS_DECLARE_R, IOPS_DECLARE_V, IOPS_DECLARE_R)
    INSTALLER_OPS_REBOOT_LIST(IOPS_DECLARE_R)
#undef IOPS_DECLARE_R
#undef IOPS_DECLARE_V
};

// This layer adds nothing; the generic class derives from it rather than from the root.
class CInstallerOpsBaseEx : public CInstallerOpsBase {};

// ---- the generic operations ---------------------------------------------------------

class CInstallerOps : public CInstallerOpsBaseEx {
public:
    // CInstallerOpsVista overrides this again, and VistaIA64 and VistaX64 inherit that override
    // rather than this generic one.
    void AppendEnvironmentSuffix(LPWSTR out, LPCWSTR base) override;
    // The list gives flag itself as both fallbacks, so a proxy without an object returns its
    // argument unchanged; for example, 2 in gives 2 out.
    INT ResolveDefaultPrinterFlag(INT flag) override;

    // Printers, ports and the default printer (the same on every Windows).
    DWORD EnumNetworkPrinters(LPVOID resource, LPVOID buffer, DWORD size) override;
    INT IsProfileName(LPWSTR out, LPCWSTR name, INT type) override;
    INT IsDefaultPrinter(LPCWSTR printer) override;
    DWORD SetDefaultPrinterEntry(LPCWSTR entry, DWORD flag) override;
    INT BrowsePrinter(LPWSTR name) override;
    DWORD EnumNetworkShares(CStringArray* shares) override;
    DWORD CheckPrinterPortExists(LPCWSTR port, LPCWSTR text) override;
    INT GetTcpIpPortOptions(LPCWSTR sectionBase, LPCWSTR address, HMODULE module, LPWSTR monitor, LPWSTR queue,
                            LPWSTR options, INT* referTcpmon) override;

    // Plug and Play, INF files, companion services and small operations.
    DWORD UpdatePnpDriver(LPCWSTR* hardwareIds, LPCWSTR* infFiles, INT count, INT flag) override;
    DWORD PrepareIeee1394InfFolder(LPWSTR fileList, LPWSTR folder) override;
    // Its list fallback is 1, so a proxy without an object reports 1 rather than 0.
    // DeleteInfAndPnf and CopyPclInfsToWindowsInf behave the same way, while
    // PrepareIeee1394InfFolder falls back to 0.
    DWORD CopyIeee1394Infs(LPWSTR oemInf) override;
    DWORD DeleteInfAndPnf(LPWSTR infPath) override;
    DWORD CopyPclInfsToWindowsInf(INT mode) override;
    void ResetSpoolerFileAttributes() override;
    DWORD CheckColorProfilesInUse(void* profiles) override;
    DWORD ExpandCompressedFile(LPCWSTR source, LPCWSTR destination) override;
    INT ControlLindqoService(INT start) override;
    INT ControlKeloService(INT start) override;
    INT ControlPyleService(INT start) override;
    DWORD SetSpoolerFlags(LPCWSTR driver, INT environment) override;
    DWORD IsRebootRequired() override;
    DWORD CheckUsePrintUi(LPCWSTR driver) override;
    DWORD DeleteInsDrvIniAtReboot() override;
    DWORD DeleteUninstallTemp(DWORD flag, LPWSTR folder) override;

    DWORD GetDriverVersionNumber() override;
    INT GetInfFolder() override;
    // The proxy's GetEnvironmentDriverFolder fills a MAX_PATH buffer with INSTALLDIR and then
    // calls this on it, so implementations append in place to a buffer that already holds a path.
    void AppendEnvironmentFolder(LPWSTR text) override;
    DWORD ScanUsbPrintDevices(DWORD value) override;
    INT GetMaxPrinterNameLength() override;
    INT GetMaxShareNameLength(INT* flag) override;
    INT MapErrorCode(DWORD code) override;
    // Unlike ScanUsbPrintDevices, whose list fallback is 0, this one's is 1, which the proxy
    // returns when it has no object.
    DWORD ScanLptEnumDevices(DWORD value) override;
    // Each 64-bit class (XPX64, XPIA64, VistaIA64, VistaX64) overrides this. The 2000, XP and
    // Vista x86 classes keep this body.
    INT GetColorVersionNumber() override;
    // VistaIA64 and VistaX64 override this together with the CString form that follows.
    void GetRegistryKeyByIndex(INT index, LPWSTR out) override;
    void GetRegistryKeyByIndexStr(INT index, CString* out) override;
    // The proxy's GetSystemFilePath calls this with a MAX_PATH buffer and treats 0 as failure. It
    // passes any other result back after putting the system folder in front of the name.
    INT GetSpoolerExeName(LPWSTR out, DWORD capacity) override;
    // Each 64-bit class overrides this, while Windows 2000 and the XP and Vista x86 classes use
    // this body.
    DWORD GetRunningEnvironmentBit() override;
    INT IsOnlyRunningEnvironment(DWORD mask) override;

    // Drivers per environment (driver_environments.cpp).
    DWORD GetOutdatedDriverEnvironments(LPCWSTR printer, void** driverInfo, DWORD* mask) override;
    // Both list fallbacks are mask itself, so a proxy without an object leaves every requested
    // environment set; for example, 0x0C returns 0x0C.
    DWORD FilterInstallEnvironments(LPCWSTR driver, DWORD mask) override;
    INT CheckDriverFileVersion(LPCWSTR driver, LPCWSTR file, INT mode) override;
    void BuildDriverFilePath(LPWSTR out, LPCWSTR file) override;
    INT CopyDriverFilesForEnvironment(INT index) override;
    DWORD CopyVariantFilesForEnvironment(INT index, LPCWSTR model, DWORD flag) override;
    DWORD InstallSpoolerColorFiles(INT index, LPCWSTR environment) override;
    INT CollectInstalledDriverFiles(const CStringArray* drivers, CStringArray* files, CStringArray* ids) override;
    ULONGLONG GetDriverFilesSize(const CStringArray* files, const CStringArray* hardwareIds) override;
    DWORD FormatEnvironmentNames(DWORD mask, LPWSTR out) override;

    // Network port, catalogue INF, server printer names, reboot versions
    // (network_catalog.cpp).
    DWORD ApplyPrinterSharing(LPCWSTR port) override;
    DWORD InstallCatalogInf(LPCWSTR infPath, LPWSTR outName) override;
    void EnumLanManServerPrinters(LPWSTR name) override;
    // These two come from INSTALLER_OPS_REBOOT_LIST. The proxy declares its forwarders for them
    // after its own IsIppPluginPort and ApplyPrinterSelection slots.
    DWORD CheckPclRebootVersion(LPCWSTR driverFile, LPCWSTR pdl) override;
    DWORD CheckPsRebootVersion(LPCWSTR driverFile, LPCWSTR pdl) override;

protected:
    // INSTALLDIR followed by the environment folder of the Windows class.
    std::u16string EnvironmentDriverFolder();
    // The values of the Windows class; the variants override these.
    virtual LPCWSTR Suffix() const { return u"_2KVISTA"; }
    // The 2000, XP x86 and Vista x86 classes keep these generic values because they do not
    // override the hooks. Only the x64 and IA64 classes replace them.
    virtual LPCWSTR Folder() const { return u"Win2KVISTA"; }
    // Unlike the two hooks above, this one is defined out of line. Every class that overrides
    // Suffix and Folder also overrides it.
    virtual LPCWSTR EnvironmentKey() const;
};

// Every leaf that the proxy's factory creates derives from this layer, so the product proxy's
// dynamic_cast to it succeeds for any object Init creates.
class CInstallerOpsEx : public CInstallerOps {
public:
    // Replaces the driver set's port-monitor files in the system folder.
    DWORD StopSpoolerAndServices(LPWSTR tempPath) override;
    // The registration of Windows 2000, XP and Server 2003 (printer_registration.cpp).
    DWORD RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) override;

    // Added at the end of the table.
    virtual DWORD CallX64DriverHelper(DWORD operation, PrinterSetupItem* item, void* printer);
    // These three operations follow CheckPsRebootVersion and are outside both lists. They are
    // therefore reached through CInstallerOpsProxyEx's cast, not through the generated forwarders.
    virtual INT GetDriverInstallState(LPCWSTR driver, LPCWSTR file, DWORD mode, LPCWSTR environment);
    // The product proxy calls this and discards its result.
    virtual DWORD CreateVolatileMachineKey(LPCWSTR subkey);

protected:
    // The one body of every class's printer registration, with the points in
    // which its class differs.
    DWORD RegisterPrinter(PrinterSetupItem* item, DWORD forRunningEnvironment, const RegistrationForm& form);
};

// ---- the Windows classes ----------------------------------------------------------

class CInstallerOps2000 : public CInstallerOpsEx {
public:
    // Windows 2000 differs from the product layer only in this environment set.
    DWORD GetSupportedEnvironments() override;
};

class CInstallerOpsXP : public CInstallerOpsEx {
public:
    // The factory's XP-or-2003 test on x86 picks this class, which changes only the environment
    // set.
    DWORD GetSupportedEnvironments() override;
};

// Besides its environment set, this class reports its own running-environment bit and colour
// version and replaces all three hooks.
class CInstallerOpsXPX64 : public CInstallerOpsEx {
public:
    DWORD GetSupportedEnvironments() override;
    DWORD GetRunningEnvironmentBit() override;
    INT GetColorVersionNumber() override;

protected:
    // These are the same strings as in CInstallerOpsVistaX64, so XP-era x64 and Vista x64 share
    // one suffix and one folder.
    LPCWSTR Suffix() const override { return u"_X64_2003VISTA"; }
    LPCWSTR Folder() const override { return u"Win2003VISTA_x64"; }
    LPCWSTR EnvironmentKey() const override;
};

// This is the only class with its own GetDefaultLocalPort. Every other class keeps the root's,
// whose listed root value is RootDefaultLocalPort(out, capacity).
class CInstallerOpsXPIA64 : public CInstallerOpsEx {
public:
    DWORD GetSupportedEnvironments() override;
    DWORD GetRunningEnvironmentBit() override;
    INT GetColorVersionNumber() override;
    INT GetDefaultLocalPort(LPWSTR out, DWORD capacity) override;

protected:
    // These are the same values as in CInstallerOpsVistaIA64.
    LPCWSTR Suffix() const override { return u"_IA64_2003VISTA"; }
    LPCWSTR Folder() const override { return u"Win2003VISTA_IA64"; }
    LPCWSTR EnvironmentKey() const override;
};

// This class overrides the suffix and folder appends directly rather than the hooks. Both 64-bit
// Vista classes inherit these overrides while supplying their own hook values.
class CInstallerOpsVista : public CInstallerOpsEx {
public:
    void AppendEnvironmentSuffix(LPWSTR out, LPCWSTR base) override;
    void AppendEnvironmentFolder(LPWSTR text) override;
    DWORD GetSupportedEnvironments() override;
};

// Unlike VistaX64, this class overrides RegisterInstalledPrinters at the variant level, so its
// leaf adds nothing.
class CInstallerOpsVistaIA64 : public CInstallerOpsVista {
public:
    DWORD RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) override;
    DWORD GetRunningEnvironmentBit() override;
    INT GetColorVersionNumber() override;
    // This is overridden together with the CString form below it.
    void GetRegistryKeyByIndex(INT index, LPWSTR out) override;
    void GetRegistryKeyByIndexStr(INT index, CString* out) override;

protected:
    LPCWSTR Suffix() const override { return u"_IA64_2003VISTA"; }
    LPCWSTR Folder() const override { return u"Win2003VISTA_IA64"; }
    LPCWSTR EnvironmentKey() const override;
};

// This has the same shape as VistaIA64 minus RegisterInstalledPrinters, which its leaf overrides
// instead.
class CInstallerOpsVistaX64 : public CInstallerOpsVista {
public:
    DWORD GetRunningEnvironmentBit() override;
    INT GetColorVersionNumber() override;
    void GetRegistryKeyByIndex(INT index, LPWSTR out) override;
    void GetRegistryKeyByIndexStr(INT index, CString* out) override;

protected:
    LPCWSTR Suffix() const override { return u"_X64_2003VISTA"; }
    LPCWSTR Folder() const override { return u"Win2003VISTA_x64"; }
    LPCWSTR EnvironmentKey() const override;
};

// The leaves.
class CInstallerOps2000Ex : public CInstallerOps2000 {};
// These are empty leaves: the factory creates them, and each behaves exactly as the Windows class
// it derives from.
class CInstallerOpsXPEx : public CInstallerOpsXP {};
class CInstallerOpsXPX64Ex : public CInstallerOpsXPX64 {};
class CInstallerOpsXPIA64Ex : public CInstallerOpsXPIA64 {};
// The Vista x86 leaf replaces the registration that CInstallerOpsEx supplies.
class CInstallerOpsVistaEx : public CInstallerOpsVista {
public:
    DWORD RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) override;
};
// This is empty because CInstallerOpsVistaIA64 already overrides the registration.
class CInstallerOpsVistaIA64Ex : public CInstallerOpsVistaIA64 {};
class CInstallerOpsVistaX64Ex : public CInstallerOpsVistaX64 {
public:
    DWORD RegisterInstalledPrinters(PrinterSetupItem* item, DWORD forRunningEnvironment) override;
};

// The registry key of the ICM settings (index 0 of GetRegistryKeyByIndex).
inline constexpr const char16_t* kIcmKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM";
