/*
 * Implements the proxy. Init asks the factory for the leaf that matches the running system and
 * keeps it in impl_, which the proxy owns until ReleaseImpl runs. Forwarders are generated from
 * the same lists as the root: each one calls impl_ or returns the list's no-object value. Two
 * slots are written by hand, and the product proxy reaches the three extra operations through a
 * dynamic_cast.
 */
#include "spooler/installer_ops_proxy.h"

#include <new>

#include "core/status.h"
#include "host/base/text.h"
#include "host/fs/env.h"
#include "spooler/spooler_access.h"

// Inside a destructor this virtual call resolves to this class's ReleaseImpl, not to a derived
// override.
CInstallerOpsProxy::~CInstallerOpsProxy() { ReleaseImpl(); }

// The first match wins. Windows 2000 is tested before the processor, so it gets one class on every
// processor. For example, Server 2003 on x64 fails the x86 and IA64 tests and yields
// CInstallerOpsXPX64Ex.
CInstallerOpsBase* CInstallerOpsProxy::CreateForRunningSystem() {
    CSystemInfo& info = SpoolerSystemInfo();
    const bool xpOr2003 = info.IsWinXP() || info.IsWin2003();
    if (info.IsWin2000()) return new CInstallerOps2000Ex;
    if (xpOr2003 && info.IsX86()) return new CInstallerOpsXPEx;
    if (xpOr2003 && info.IsIA64()) return new CInstallerOpsXPIA64Ex;
    if (xpOr2003 && info.IsX64()) return new CInstallerOpsXPX64Ex;
    if (info.IsVistaOrLater() && info.IsX86()) return new CInstallerOpsVistaEx;
    if (info.IsVistaOrLater() && info.IsIA64()) return new CInstallerOpsVistaIA64Ex;
    if (info.IsVistaOrLater() && info.IsX64()) return new CInstallerOpsVistaX64Ex;
    return nullptr;
}

// When the allocation fails, operator new throws std::bad_alloc, which is caught here. A null
// result without an exception means that no class matched.
DWORD CInstallerOpsProxy::Init() {
    try {
        impl_ = CreateForRunningSystem();
    } catch (const std::bad_alloc&) {
        impl_ = nullptr;
        return Fail(ErrOutOfMemory);
    }
    if (impl_ == nullptr) return Fail(ErrUnsupportedSystem);
    return 0;
}

// Deleting null does nothing, so a repeated call just returns 0. Afterwards every forwarder
// answers with its no-object value.
DWORD CInstallerOpsProxy::ReleaseImpl() {
    delete impl_;
    impl_ = nullptr;
    return 0;
}

DWORD CInstallerOpsProxy::HasImpl() {
    hasImpl_ = impl_ != nullptr ? 1 : 0;
    return hasImpl_;
}

// lstrcpynW copies at most MAX_PATH - 1 characters plus the terminator.
void CInstallerOpsProxy::GetSpoolerEnvironment(LPWSTR out) {
    if (out == nullptr) return;
    lstrcpynW(out, SpoolerSystemInfo().GetSpoolerEnvironment(), MAX_PATH);
}

INT CInstallerOpsProxy::Reserved5() { return 0; }

// CopyDriverFilesToSpooler, GetPrinterDriverInfo2 and the two environment
// tests are in driver_environments.cpp.
INT CInstallerOpsProxy::Reserved12() { return 1; }

// ---- forwarders ---------------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define IOPS_FORWARD_R(type, name, params, args, rootValue, noObject) \
    type CInstallerOpsProxy::name params {                          \
        if (impl_ == nullptr) return static_cast<type>(noObject);   \
        return impl_->name args;                                    \
    }
#define IOPS_FORWARD_V(name, params, args) \
    void CInstallerOpsProxy::name params { \
        if (impl_ != nullptr) impl_->name args; \
    }
// S slots produce no forwarder; GetEnvironmentDriverFolder and GetSystemFilePath below take their
// places.
#define IOPS_FORWARD_S(type, name, params, args, rootValue, noObject)
// Without an object each forwarder returns its list value, for example -1 from GetUsbDeviceCount
// or mask from FilterInstallEnvironments.
INSTALLER_OPS_LIST(IOPS_FORWARD_R, IOPS_FORWARD_V, IOPS_FORWARD_S)
INSTALLER_OPS_REBOOT_LIST(IOPS_FORWARD_R)
#undef IOPS_FORWARD_R
#undef IOPS_FORWARD_V
#undef IOPS_FORWARD_S
#pragma GCC diagnostic pop

void CInstallerOpsProxy::GetEnvironmentDriverFolder(LPWSTR out) {
    if (impl_ == nullptr || out == nullptr) return;
    lstrcpynW(out, SpoolerProperty(u"INSTALLDIR").c_str(), MAX_PATH);
    impl_->AppendEnvironmentFolder(out);
}

INT CInstallerOpsProxy::GetSystemFilePath(LPWSTR out, DWORD capacity) {
    if (impl_ == nullptr) return 1;
    if (out == nullptr) return 0;
    // The output is cleared first so that each later failure leaves an empty string.
    if (capacity > 0) out[0] = 0;
    WCHAR name[MAX_PATH] = {};
    INT result = impl_->GetSpoolerExeName(name, MAX_PATH);
    if (result == 0) return 0;
    WCHAR folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // The length excludes the terminator, or is the needed size when the buffer is too short.
    // Rejecting 259 and above keeps room for the backslash: 258 characters plus the backslash plus
    // the terminator fill 260.
    if (length == 0 || length >= MAX_PATH - 1) return 0;
    if (folder[length - 1] != u'\\') lstrcatW(folder, u"\\");
    // A path that does not fit leaves the output empty.
    if (swprintf_s(out, capacity, u"%s%s", folder, name) < 0) return 0;
    return result;
}

// Only the product proxy's form (printer_ops.cpp) sets the printer name.
void CInstallerOpsProxy::ApplyPrinterSelection(LPCWSTR) {}

// ---- the product proxy -------------------------------------------------------------

DWORD CInstallerOpsProxyEx::CallX64DriverHelper(DWORD operation, PrinterSetupItem* item, void* printer) {
    // A null impl_ also gives null from the cast, so that case answers 0 too.
    auto* product = dynamic_cast<CInstallerOpsEx*>(impl_);
    return product ? product->CallX64DriverHelper(operation, item, printer) : 0;
}

INT CInstallerOpsProxyEx::GetDriverInstallState(LPCWSTR driver, LPCWSTR file, DWORD mode, LPCWSTR environment) {
    auto* product = dynamic_cast<CInstallerOpsEx*>(impl_);
    return product ? product->GetDriverInstallState(driver, file, mode, environment) : 0;
}

DWORD CInstallerOpsProxyEx::CreateVolatileMachineKey(LPCWSTR subkey) {
    if (auto* product = dynamic_cast<CInstallerOpsEx*>(impl_)) product->CreateVolatileMachineKey(subkey);
    return 0;
}
