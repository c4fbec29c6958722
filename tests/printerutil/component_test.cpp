// The component: every operation can be called through the virtual table, the
// operations whose theme is not built yet give their default answers, and the
// component's life (members, the model-list cache) is sound.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/fs/shell.h"
#include "host/registry/registry.h"
#include "printerutil/printer_util_types.h"
#include "tests/printerutil/printer_util_fixture.h"

using namespace putest;

namespace {

// What the calls of the walk pass and get back.
struct Args {
    WCHAR buf[1024] = {};
    INT i = 0;
    DWORD d = 0;
    CString s;
    CStringArray a;
    std::vector<NameInUseRecord> names;
    LPBYTE bytes = nullptr;
};

long long Freed(LPWSTR path) {
    if (path == nullptr) return 0;
    LPMALLOC allocator = nullptr;
    SHGetMalloc(&allocator);
    allocator->Free(path);
    return 1;
}

constexpr long long kAny = std::numeric_limits<long long>::min();  // answered by the operation's own tests

struct Slot {
    const char* name;
    long long (*call)(Args&, CPrinterUtil&);
    long long expected;
};

// Every operation in the order of the virtual table (the destructor first, not listed).
const Slot kSlots[] = {
    {"CheckSystemPrerequisite", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckSystemPrerequisite()); }, kAny},
    {"CheckScreenResolution", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckScreenResolution()); }, kAny},
    {"StopFennixForInstall", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StopFennixForInstall()); }, 0},
    {"CheckSpoolwatch", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckSpoolwatch()); }, 0},
    {"SetFirstSpoolerStop", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SetFirstSpoolerStop()); }, 0},
    {"StopKeloServiceForInstall", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StopKeloServiceForInstall()); }, 0},
    {"CheckPyleServiceState", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckPyleServiceState()); }, 0},
    {"CheckJnqVersion", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckJnqVersion()); }, 0},
    {"CheckKeloVersion", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckKeloVersion()); }, 0},
    {"UpdateOneDriverFlag", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.UpdateOneDriverFlag()); }, 0},
    {"CountPrintersAndPorts", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CountPrintersAndPorts()); }, 0},
    {"UpdatePortState", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.UpdatePortState()); }, 0},
    {"GetSourcePath", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetSourcePath(0)); }, 0},
    {"DeleteJnqWorkFiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteJnqWorkFiles()); }, 0},
    {"DeleteInstallFolder", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteInstallFolder()); }, 0},
    {"DeleteDiscoveryWorkFolders", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteDiscoveryWorkFolders()); }, 0},
    {"CleanDriverDirectories", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CleanDriverDirectories()); }, 0},
    {"DeleteDriverFilesFromSourcePath", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteDriverFilesFromSourcePath()); }, 0},
    {"RestartFennix", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartFennix()); }, 0},
    {"RestartSpoolwatchList", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartSpoolwatchList()); }, 0},
    {"RestartLindqoService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartLindqoService(&x.i)); }, 0},
    {"RestartKeloService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartKeloService()); }, 0},
    {"RestartPyleService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartPyleService()); }, 0},
    {"RestartSpoolerDependents", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartSpoolerDependents()); }, 0},
    {"InstallUsbPnpPrinter", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.InstallUsbPnpPrinter()); }, 0},
    {"InstallIeee1394PnpPrinter", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.InstallIeee1394PnpPrinter()); }, 0},
    {"ReservedSlot", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReservedSlot()); }, 0},
    {"RunJnqStep", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RunJnqStep()); }, 0},
    {"RunKeloSetup", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RunKeloSetup()); }, 0},
    {"RestartLindqoUnlessKelo", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartLindqoUnlessKelo()); }, 0},
    {"StartKeloServiceForFetchor", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StartKeloServiceForFetchor()); }, 0},
    {"CopyFetchorFiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyFetchorFiles()); }, 0},
    {"RunFetchor", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RunFetchor()); }, 0},
    {"MakeUniquePrinterName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MakeUniquePrinterName(x.buf, x.buf, 0)); }, 0},
    {"GetDefaultPort", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetDefaultPort(u"x", x.buf)); }, 0},
    {"ValidateNetworkPrinterName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ValidateNetworkPrinterName(0, u"x")); }, 0},
    {"ReadDriverSection", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadDriverSection(u"x")); }, 0},
    {"EnumPortsSorted", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.EnumPortsSorted(&x.bytes)); }, 0},
    {"AppendOsSuffix", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.AppendOsSuffix(x.buf, u"x", 0, 0)); }, kAny},
    {"CheckSpoolerDependencies", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckSpoolerDependencies()); }, 0},
    {"SaveOrRestoreLindqoAutostart", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SaveOrRestoreLindqoAutostart(0)); }, 1},
    {"SelectJobA", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SelectJobA()); }, 0},
    {"SelectJobB", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SelectJobB()); }, 0},
    {"CloseFennixManager", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CloseFennixManager()); }, 0},
    {"StartFennixAdmin", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StartFennixAdmin()); }, 0},
    {"ControlFennixAgentService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ControlFennixAgentService(0, &x.d)); }, 1},
    {"CheckPyleService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckPyleService()); }, 1},
    {"CheckOrStartSpoolwatchList", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckOrStartSpoolwatchList(0)); }, 0},
    {"ApplySelectedDriver", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ApplySelectedDriver(0)); }, 1},
    {"GetSelectedDriverEntry", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetSelectedDriverEntry(0)); }, 0},
    {"RunJnqSetup", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RunJnqSetup()); }, 0},
    {"ReadJnqSetupResult", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadJnqSetupResult(u"x")); }, 0},
    {"RegisterJnqUser", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RegisterJnqUser()); }, 0},
    {"RegisterQuaylink", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RegisterQuaylink(u"x", u"x")); }, 0},
    {"ValidatePrinterName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ValidatePrinterName(0)); }, 0},
    {"ValidateShareSettings", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ValidateShareSettings(u"x", u"x", 0)); }, 0},
    {"ReadFetchorLevel", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadFetchorLevel()); }, 0},
    {"CheckCompanionRebootFlags", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckCompanionRebootFlags()); }, -1},
    {"CheckNetworkSupport", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckNetworkSupport()); }, 0},
    {"IsDriverInstalled", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsDriverInstalled(u"x", &x.i)); }, -2},
    {"AddUiLevelPrefix", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.AddUiLevelPrefix(x.s)); }, kAny},
    {"CopyEnviniToTemp", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyEnviniToTemp(x.buf)); }, 0},
    {"ReadDriverFileSets", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadDriverFileSets(x.buf)); }, 0},
    {"CheckCatalogSupport", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckCatalogSupport(u"x")); }, 0},
    {"DetectClassDriverInfs", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DetectClassDriverInfs(u"x")); }, 0},
    {"CombineRelativePath", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CombineRelativePath(u"x", x.buf)); }, kAny},
    {"WaitWithMessagePump", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.WaitWithMessagePump(0)); }, kAny},
    {"PrepareMediaFile", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.PrepareMediaFile(u"x", x.s)); }, kAny},
    {"CheckDriverFilesInUse", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckDriverFilesInUse()); }, kAny},
    {"QueryPrinterState", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.QueryPrinterState(u"x", 0, x.buf)); }, 0},
    {"CountInstalledPrinters", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CountInstalledPrinters()); }, 0},
    {"SetSelectJob", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SetSelectJob()); }, 0},
    {"IsModelOutsideDriverSet", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsModelOutsideDriverSet(u"x")); }, 1},
    {"RestartSpoolerService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestartSpoolerService()); }, 0},
    {"StartSpoolerService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StartSpoolerService()); }, 0},
    {"StopSpoolerService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StopSpoolerService()); }, 0},
    {"QueryServiceState", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.QueryServiceState(u"x")); }, 0},
    {"WaitServiceState", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.WaitServiceState(u"x", 0)); }, 0},
    {"CheckKeloServiceVersion", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckKeloServiceVersion(u"x", u"x", u"x")); }, 0},
    {"CheckJnqRegistered", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckJnqRegistered(u"x", u"x", &x.s)); }, 2},
    {"ShowErrorById", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.ShowErrorById(0), 0LL); }, 0},
    {"SecurityDescriptorToString", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SecurityDescriptorToString(0, u"x", nullptr, FALSE)); }, kAny},
    {"StringToSecurityDescriptor", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.StringToSecurityDescriptor(0, u"x", u"x")); }, kAny},
    {"FindPrinterByName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindPrinterByName(u"x")); }, 1},
    {"GetSpecialFolder", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return Freed(u.GetSpecialFolder(0)); }, kAny},
    {"WriteFetchorInfoIni", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.WriteFetchorInfoIni()); }, 1},
    {"GetPrinterDriverDirectory", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetPrinterDriverDirectory(x.buf, u"x")); }, kAny},
    {"BuildPrinterInstallRecord", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.BuildPrinterInstallRecord(nullptr, nullptr, nullptr, 0)); }, 0},
    {"HasProfileValue", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.HasProfileValue(HKEY_LOCAL_MACHINE, u"x")); }, 0},
    {"DeleteRegistrySubkeys", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalNone")); }, kAny},
    {"HasNoRegistrySubkeys", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalNone")); }, kAny},
    {"GetPortMonitorDriver", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetPortMonitorDriver(u"x", x.buf)); }, 0},
    {"CopyOemInf", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyOemInf(u"x", x.buf)); }, 0},
    {"DeleteTempFolder", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteTempFolder()); }, kAny},
    {"CheckPrinterNameInUse", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckPrinterNameInUse(0, u"x")); }, 1},
    {"NetStartService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.NetStartService(u"x")); }, 0},
    {"NetStopService", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.NetStopService(u"x")); }, 0},
    {"ReadPnpPrinterEntry", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadPnpPrinterEntry(u"x", u"x", x.a, x.a, 0)); }, 0},
    {"SelectDriverFileProperty", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.SelectDriverFileProperty(0, x.buf), 0LL); }, kAny},
    {"DeleteInfCacheFiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DeleteInfCacheFiles()); }, 0},
    {"GetDriverFolderForOs", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetDriverFolderForOs(0, x.buf, x.buf, 0)); }, kAny},
    {"WaitPreConfigStatus", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.WaitPreConfigStatus(u"x"), 0LL); }, 0},
    {"CreateShortcut", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CreateShortcut(u"x", u"x", u"x", u"x", u"x")); }, kAny},
    {"FindNetworkPrinterConnection", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindNetworkPrinterConnection(u"x")); }, 1},
    {"IsProcessRunning", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsProcessRunning(u"x")); }, kAny},
    {"GetServiceBinaryPath", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetServiceBinaryPath(u"x", x.buf)); }, 0},
    {"ReadFetchorInfoPrinters", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadFetchorInfoPrinters()); }, 0},
    {"EnsurePortRegistered", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.EnsurePortRegistered(u"x", 0)); }, 0},
    {"FindRegistryValue", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindRegistryValue(u"x", u"SOFTWARE\\OrdalNone")); }, kAny},
    {"IsPortMonitorInstalled", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsPortMonitorInstalled(u"x")); }, 0},
    {"CopyFilesExceptInfAndCat", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyFilesExceptInfAndCat(u"x", u"x")); }, 1},
    {"CopyModelDestinationFiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyModelDestinationFiles(u"x", 0, u"x", u"x")); }, 1},
    {"DetectUsbPrinterAsk", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DetectUsbPrinterAsk(0, u"x")); }, 0},
    {"DetectUsbPrinter", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DetectUsbPrinter(0, u"x")); }, 0},
    {"DetectIeee1394PrinterAsk", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DetectIeee1394PrinterAsk(0, u"x")); }, 0},
    {"CheckNetworkPrinters", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckNetworkPrinters(u"x")); }, 0},
    {"SumFileSizes", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SumFileSizes(u"x", x.a)); }, 0},
    {"GetFolderSize", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetFolderSize(u"x", x.a)); }, kAny},
    {"MoveMakerInfsAside", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MoveMakerInfsAside(u"x", u"x", u"x")); }, 0},
    {"IsFileLocked", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsFileLocked(u"x")); }, kAny},
    {"AddWininitRename", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.AddWininitRename(u"x", u"x")); }, 0},
    {"CheckProfilesInUse", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckProfilesInUse(x.a)); }, 0},
    {"IsMediumProfileNewer", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsMediumProfileNewer(u"x", u"x")); }, 0},
    {"FindModelInf", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindModelInf(u"x", 0, x.buf, x.buf, 0, 0)); }, 0},
    {"CopyModelDriverFiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyModelDriverFiles(0, u"x", &x.i)); }, 0},
    {"CopyVariantFolder", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyVariantFolder(0, u"x")); }, 0},
    {"GetModelFileList", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetModelFileList(u"x", 0, x.a)); }, 0},
    {"IsModelInDriverSet", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsModelInDriverSet(u"x", 0, 0)); }, 0},
    {"IsModelInVariantDriverSet", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsModelInVariantDriverSet(u"x", 0, 0)); }, 0},
    {"SetOtherDevicePath", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SetOtherDevicePath()); }, 0},
    {"EstimateDriverDiskSpace", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.EstimateDriverDiskSpace()); }, 0},
    {"CollectDriverEntries", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CollectDriverEntries()); }, 0},
    {"IsDynamicWakeup", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsDynamicWakeup()); }, 0},
    {"MakeUniquePrinterNameB", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MakeUniquePrinterNameB(x.buf, x.buf)); }, 0},
    {"DetectTcpPortType", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.DetectTcpPortType(u"x", u"x")); }, 0},
    {"ReadTcpmonPorts", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadTcpmonPorts(u"x", nullptr)); }, 0},
    {"FileExists", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FileExists(x.s)); }, kAny},
    {"GetSnmpSysDescr", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetSnmpSysDescr(nullptr, u"x", x.s)); }, 0},
    {"ReadTcpmonDevice", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadTcpmonDevice(u"x", u"x", nullptr)); }, 1},
    {"GetOsVersionInfo", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetOsVersionInfo()); }, kAny},
    {"WaitForSpoolerIdle", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.WaitForSpoolerIdle()); }, 0},
    {"IsFileLockedAgain", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsFileLockedAgain(u"x")); }, kAny},
    {"ApplyPrinterObjects", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ApplyPrinterObjects(x.a)); }, 0},
    {"MakeUniqueShareName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MakeUniqueShareName(x.buf)); }, kAny},
    {"FindRecordByName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindRecordByName(u"x", x.names, &x.i)); }, 1},
    {"ReadShareNameEditList", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadShareNameEditList(x.a)); }, 0},
    {"CollectNamesInUse", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CollectNamesInUse(0, x.names)); }, 0},
    {"ApplySharing", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.ApplySharing(0), 0LL); }, 0},
    {"RegisterQuaylinkUser", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RegisterQuaylinkUser()); }, 0},
    {"GetEnvironmentIndexForBit", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetEnvironmentIndexForBit(0, &x.i)); }, kAny},
    {"CheckLindqo", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckLindqo()); }, 0},
    {"CopyFromSource", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyFromSource(u"x", x.buf, FALSE)); }, kAny},
    {"CopyLprFilesToSystem", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CopyLprFilesToSystem()); }, 0},
    {"ReadMediaType", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.ReadMediaType()); }, 0},
    {"BuildAdditionalDrivers", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.BuildAdditionalDrivers(0)); }, kAny},
    {"FindInfNearInsDrv", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindInfNearInsDrv(0, 0, &x.i)); }, 0},
    {"FindInfNearInsDrvEx", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindInfNearInsDrvEx(0, 0, &x.i, 0)); }, 0},
    {"FindInfFiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.FindInfFiles(u"x")); }, 0},
    {"AskResumeEarlierRun", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.AskResumeEarlierRun()); }, 0},
    {"SaveRestoreData", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SaveRestoreData()); }, 0},
    {"LogRestoreDataError", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.LogRestoreDataError(0), 0LL); }, 0},
    {"GetAdditionals", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetAdditionals(u"x", 0, &x.d)); }, kAny},
    {"RedirectInfSourceDisks", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.RedirectInfSourceDisks(u"x", u"x"), 0LL); }, 0},
    {"WritePendingInfEntries", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.WritePendingInfEntries(u"x"), 0LL); }, 0},
    {"IsModelAvailableForEnvironment", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.IsModelAvailableForEnvironment(u"x", 0)); }, kAny},
    {"GetModelEnvironmentMask", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetModelEnvironmentMask(u"x", 0)); }, kAny},
    {"GetAddedDriverName", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetAddedDriverName({}, x.buf)); }, 0},
    {"GetEnvironmentNameForBit", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetEnvironmentNameForBit(0, x.buf, &x.i, &x.i, &x.d)); }, kAny},
    {"CheckInstalledDriversPerEnvironment", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckInstalledDriversPerEnvironment(u"x", u"x", &x.d)); }, 0},
    {"BrowseForNetworkPrinter", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.BrowseForNetworkPrinter(x.buf)); }, kAny},
    {"SetConsoleImeLoading", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SetConsoleImeLoading(0)); }, kAny},
    {"PrepareDriverFile", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.PrepareDriverFile(0, u"x", x.buf)); }, 0},
    {"GetTempOsFolder", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetTempOsFolder(0, x.buf)); }, kAny},
    {"DeleteInstalledUpdFile", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.DeleteInstalledUpdFile(0, nullptr), 0LL); }, 0},
    {"CheckInfCatalogSupport", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckInfCatalogSupport()); }, 0},
    {"CheckCatalogSupportEx", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CheckCatalogSupportEx(0)); }, 0},
    {"HasInnerComma", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.HasInnerComma(u"x")); }, kAny},
    {"SetPrinterPort", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SetPrinterPort(u"x", u"x")); }, 0},
    {"CollectColorProfileNames", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CollectColorProfileNames()); }, 0},
    {"CollectPnpColorProfileNames", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CollectPnpColorProfileNames()); }, 0},
    {"SaveColorProfiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.SaveColorProfiles()); }, 0},
    {"RestoreNewerColorProfiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestoreNewerColorProfiles()); }, 0},
    {"RestoreNewerAddedDriverProfiles", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.RestoreNewerAddedDriverProfiles()); }, 0},
    {"MoveOtherPdlInfsAside", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MoveOtherPdlInfsAside(u"x", u"x", u"x")); }, 0},
    {"SelectBoardDriverModel", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return (u.SelectBoardDriverModel(x.buf, x.s), 0LL); }, 0},
    {"ReadInsDrvSections", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>((u.ReadInsDrvSections(x.s, u"x")).GetLength()); }, 0},
    {"GetSnmpDeviceText", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.GetSnmpDeviceText(u"x", u"x", x.s)); }, 0},
    {"MatchPrinterObject", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MatchPrinterObject()); }, 0},
    {"MatchDriverNames", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.MatchDriverNames(u"x")); }, 1},
    {"CreateNetworkPort", []([[maybe_unused]] Args& x, CPrinterUtil& u) { return static_cast<long long>(u.CreateNetworkPort(u"x")); }, 0},};

class ComponentTest : public PrinterUtilTest {};

TEST_F(ComponentTest, EveryOperationAnswersThroughTheTable) {
    std::unique_ptr<CPrinterUtil> util = std::make_unique<CPrinterUtilEx>();
    std::set<std::string> names;
    for (const auto& slot : kSlots) {
        SCOPED_TRACE(slot.name);
        names.insert(slot.name);
        Args args;
        const long long result = slot.call(args, *util);
        if (slot.expected != kAny) {
            EXPECT_EQ(result, slot.expected);
        }
    }
    // 190 operations behind the destructor, each under its own name (the second
    // entry of IsFileLocked is IsFileLockedAgain).
    EXPECT_EQ(names.size(), std::size(kSlots));
    EXPECT_EQ(std::size(kSlots), 190u);
}

TEST_F(ComponentTest, NewComponentHasNoOwnerAndNoQueryResult) {
    CPrinterUtilEx util;
    EXPECT_EQ(util.GetOwner(), nullptr);
    EXPECT_EQ(util.GetLastQueryResult(), 0u);
    util.SetLastQueryResult(0x80010014u);
    EXPECT_EQ(util.GetLastQueryResult(), 0x80010014u);
    int owner = 0;
    CPrinterUtil generic(&owner);
    EXPECT_EQ(generic.GetOwner(), &owner);
}

// A cached model list that counts its deletions.
class CountedEntry : public CModelListCacheEntry {
public:
    explicit CountedEntry(int& deleted) : deleted_(deleted) {}
    ~CountedEntry() override { ++deleted_; }

private:
    int& deleted_;
};

class CachingUtil : public CPrinterUtilEx {
public:
    void Cache(const char16_t* name, CModelListCacheEntry* entry) { modelListCache_[CString(name)] = entry; }
};

TEST_F(ComponentTest, DestructionDeletesEveryCachedModelListOnce) {
    int deleted = 0;
    {
        std::unique_ptr<CPrinterUtil> util = std::make_unique<CachingUtil>();
        auto* caching = static_cast<CachingUtil*>(util.get());
        caching->Cache(u"Ordal A", new CountedEntry(deleted));
        caching->Cache(u"Ordal B", new CountedEntry(deleted));
        caching->Cache(u"Ordal C", nullptr);
    }
    EXPECT_EQ(deleted, 2);
    { CPrinterUtilEx unused; }  // nothing cached: nothing to delete
    EXPECT_EQ(deleted, 2);
}

// An override of the product class is reached also when another operation calls it.
class OverridingUtil : public CPrinterUtilEx {
public:
    INT IsModelInDriverSet(LPCWSTR, INT, INT) override { return 1; }
};

TEST_F(ComponentTest, OverridesAreReachedFromTheComponentsOwnOperations) {
    OverridingUtil util;
    CPrinterUtil& base = util;
    EXPECT_EQ(base.GetModelEnvironmentMask(u"M", 0x1F), 0x1Fu);
    EXPECT_EQ(base.IsModelAvailableForEnvironment(u"M", 8), 1);
}

}  // namespace
