// The component: every operation can be called through the virtual table, the
// operations whose theme is not built yet give their default answers, and the
// component's life (members, the model-list cache) is sound.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/base/memory.h"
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
    ~Args() {
        if (bytes != nullptr) GlobalFree(bytes);
    }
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

#define OP(call) [](Args& x, CPrinterUtil& u) -> long long { \
    (void)x;                                                \
    return static_cast<long long>(call);                    \
}

// The cable wait without a device, cancelled at its time-out question.
long long CancelledCableWait(CPrinterUtil& u, bool usb) {
    auto& site = static_cast<CStandalonePrinterUtilSite&>(CurrentPrinterUtilSite());
    const INT answer = std::exchange(site.answer, 2);
    const DWORD result = usb ? u.InstallUsbPnpPrinter() : u.InstallIeee1394PnpPrinter();
    site.answer = answer;
    return result;
}

// Every operation in the order of the virtual table (the destructor first, not listed).
const Slot kSlots[] = {
    {"CheckSystemPrerequisite", OP(u.CheckSystemPrerequisite()), kAny},
    {"CheckScreenResolution", OP(u.CheckScreenResolution()), kAny},
    {"StopFennixForInstall", OP(u.StopFennixForInstall()), 0},
    {"CheckSpoolwatch", OP(u.CheckSpoolwatch()), 0},
    {"SetFirstSpoolerStop", OP(u.SetFirstSpoolerStop()), kAny},
    {"StopKeloServiceForInstall", OP(u.StopKeloServiceForInstall()), 0},
    {"CheckPyleServiceState", OP(u.CheckPyleServiceState()), 0},
    {"CheckJnqVersion", OP(u.CheckJnqVersion()), 0},
    {"CheckKeloVersion", OP(u.CheckKeloVersion()), 0},
    {"UpdateOneDriverFlag", OP(u.UpdateOneDriverFlag()), 0},
    {"CountPrintersAndPorts", OP(u.CountPrintersAndPorts()), 0},
    {"UpdatePortState", OP(u.UpdatePortState()), 0},
    {"GetSourcePath", OP(u.GetSourcePath(0)), kAny},
    {"DeleteJnqWorkFiles", OP(u.DeleteJnqWorkFiles()), 0},
    {"DeleteInstallFolder", OP(u.DeleteInstallFolder()), 0},
    {"DeleteDiscoveryWorkFolders", OP(u.DeleteDiscoveryWorkFolders()), 0},
    {"CleanDriverDirectories", OP(u.CleanDriverDirectories()), 0},
    {"DeleteDriverFilesFromSourcePath", OP(u.DeleteDriverFilesFromSourcePath()), 0},
    {"RestartFennix", OP(u.RestartFennix()), 0},
    {"RestartSpoolwatchList", OP(u.RestartSpoolwatchList()), 0},
    {"RestartLindqoService", OP(u.RestartLindqoService(&x.i)), 0},
    {"RestartKeloService", OP(u.RestartKeloService()), 0},
    {"RestartPyleService", OP(u.RestartPyleService()), 0},
    {"RestartSpoolerDependents", OP(u.RestartSpoolerDependents()), kAny},
    {"InstallUsbPnpPrinter", OP(CancelledCableWait(u, true)), 0x8001001F},
    {"InstallIeee1394PnpPrinter", OP(CancelledCableWait(u, false)), 0x8001001F},
    {"ReservedSlot", OP(u.ReservedSlot()), 0},
    {"RunJnqStep", OP(u.RunJnqStep()), 0},
    {"RunKeloSetup", OP(u.RunKeloSetup()), 0},
    {"RestartLindqoUnlessKelo", OP(u.RestartLindqoUnlessKelo()), 0},
    {"StartKeloServiceForFetchor", OP(u.StartKeloServiceForFetchor()), 0},
    {"CopyFetchorFiles", OP(u.CopyFetchorFiles()), kAny},
    {"RunFetchor", OP(u.RunFetchor()), 0},
    {"MakeUniquePrinterName", OP(u.MakeUniquePrinterName(x.buf, x.buf, 0)), 0},
    {"GetDefaultPort", OP(u.GetDefaultPort(u"x", x.buf)), 0},
    {"ValidateNetworkPrinterName", OP(u.ValidateNetworkPrinterName(0, u"x")), 0},
    {"ReadDriverSection", OP(u.ReadDriverSection(u"x")), kAny},
    {"EnumPortsSorted", OP(u.EnumPortsSorted(&x.bytes)), kAny},
    {"AppendOsSuffix", OP(u.AppendOsSuffix(x.buf, u"x", 0, 0)), kAny},
    {"CheckSpoolerDependencies", OP(u.CheckSpoolerDependencies()), kAny},
    {"SaveOrRestoreLindqoAutostart", OP(u.SaveOrRestoreLindqoAutostart(0)), 1},
    {"SelectJobA", OP(u.SelectJobA()), 0},
    {"SelectJobB", OP(u.SelectJobB()), 0},
    {"CloseFennixManager", OP(u.CloseFennixManager()), 0},
    {"StartFennixAdmin", OP(u.StartFennixAdmin()), 0},
    {"ControlFennixAgentService", OP(u.ControlFennixAgentService(0, &x.d)), 1},
    {"CheckPyleService", OP(u.CheckPyleService()), 1},
    {"CheckOrStartSpoolwatchList", OP(u.CheckOrStartSpoolwatchList(0)), 0},
    {"ApplySelectedDriver", OP(u.ApplySelectedDriver(0)), 1},
    {"GetSelectedDriverEntry", OP(u.GetSelectedDriverEntry(0)), 0},
    {"RunJnqSetup", OP(u.RunJnqSetup()), kAny},
    {"ReadJnqSetupResult", OP(u.ReadJnqSetupResult(u"x")), 0},
    {"RegisterJnqUser", OP(u.RegisterJnqUser()), 0},
    {"RegisterQuaylink", OP(u.RegisterQuaylink(u"x", u"x")), 0},
    {"ValidatePrinterName", OP(u.ValidatePrinterName(0)), kAny},
    {"ValidateShareSettings", OP(u.ValidateShareSettings(u"x", u"x", 0)), kAny},
    {"ReadFetchorLevel", OP(u.ReadFetchorLevel()), 0},
    {"CheckCompanionRebootFlags", OP(u.CheckCompanionRebootFlags()), -1},
    {"CheckNetworkSupport", OP(u.CheckNetworkSupport()), kAny},
    {"IsDriverInstalled", OP(u.IsDriverInstalled(u"x", &x.i)), -2},
    {"AddUiLevelPrefix", OP(u.AddUiLevelPrefix(x.s)), kAny},
    {"CopyEnviniToTemp", OP(u.CopyEnviniToTemp(x.buf)), kAny},
    {"ReadDriverFileSets", OP(u.ReadDriverFileSets(x.buf)), kAny},
    {"CheckCatalogSupport", OP(u.CheckCatalogSupport(u"x")), kAny},
    {"DetectClassDriverInfs", OP(u.DetectClassDriverInfs(u"x")), kAny},
    {"CombineRelativePath", OP(u.CombineRelativePath(u"x", x.buf)), kAny},
    {"WaitWithMessagePump", OP(u.WaitWithMessagePump(0)), kAny},
    {"PrepareMediaFile", OP(u.PrepareMediaFile(u"x", x.s)), kAny},
    {"CheckDriverFilesInUse", OP(u.CheckDriverFilesInUse()), kAny},
    {"QueryPrinterState", OP(u.QueryPrinterState(u"x", 0, x.buf)), 0},
    {"CountInstalledPrinters", OP(u.CountInstalledPrinters()), kAny},
    {"SetSelectJob", OP(u.SetSelectJob()), 0},
    {"IsModelOutsideDriverSet", OP(u.IsModelOutsideDriverSet(u"x")), 1},
    {"RestartSpoolerService", OP(u.RestartSpoolerService()), kAny},
    {"StartSpoolerService", OP(u.StartSpoolerService()), kAny},
    {"StopSpoolerService", OP(u.StopSpoolerService()), kAny},
    {"QueryServiceState", OP(u.QueryServiceState(u"x")), kAny},
    {"WaitServiceState", OP(u.WaitServiceState(u"x", 0)), kAny},
    {"CheckKeloServiceVersion", OP(u.CheckKeloServiceVersion(u"x", u"x", u"x")), 0},
    {"CheckJnqRegistered", OP(u.CheckJnqRegistered(u"x", u"x", &x.s)), 2},
    {"ShowErrorById", OP((u.ShowErrorById(0), 0LL)), 0},
    {"SecurityDescriptorToString", OP(u.SecurityDescriptorToString(0, u"x", nullptr, FALSE)), kAny},
    {"StringToSecurityDescriptor", OP(u.StringToSecurityDescriptor(0, u"x", u"x")), kAny},
    {"FindPrinterByName", OP(u.FindPrinterByName(u"x")), 1},
    {"GetSpecialFolder", OP(Freed(u.GetSpecialFolder(0))), kAny},
    {"WriteFetchorInfoIni", OP(u.WriteFetchorInfoIni()), 1},
    {"GetPrinterDriverDirectory", OP(u.GetPrinterDriverDirectory(x.buf, u"x")), kAny},
    {"BuildPrinterInstallRecord", OP(u.BuildPrinterInstallRecord(nullptr, nullptr, nullptr, 0)), 0},
    {"HasProfileValue", OP(u.HasProfileValue(HKEY_LOCAL_MACHINE, u"x")), 0},
    {"DeleteRegistrySubkeys", OP(u.DeleteRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalNone")), kAny},
    {"HasNoRegistrySubkeys", OP(u.HasNoRegistrySubkeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OrdalNone")), kAny},
    {"GetPortMonitorDriver", OP(u.GetPortMonitorDriver(x.buf, u"x")), 0},
    {"CopyOemInf", OP(u.CopyOemInf(nullptr, nullptr)), kAny},
    {"DeleteTempFolder", OP(u.DeleteTempFolder()), kAny},
    {"CheckPrinterNameInUse", OP(u.CheckPrinterNameInUse(0, u"x")), 1},
    {"NetStartService", OP(u.NetStartService(u"x")), kAny},
    {"NetStopService", OP(u.NetStopService(u"x")), kAny},
    {"ReadPnpPrinterEntry", OP(u.ReadPnpPrinterEntry(u"x", u"x", x.a, x.a, 0)), 0},
    {"SelectDriverFileProperty", OP((u.SelectDriverFileProperty(0, x.buf), 0LL)), kAny},
    {"DeleteInfCacheFiles", OP(u.DeleteInfCacheFiles()), 0},
    {"GetDriverFolderForOs", OP(u.GetDriverFolderForOs(0, x.buf, x.buf, 0)), kAny},
    {"WaitPreConfigStatus", OP((u.WaitPreConfigStatus(u"x"), 0LL)), 0},
    {"CreateShortcut", OP(u.CreateShortcut(nullptr, u"x", u"x", u"x", u"x")), 0},
    {"FindNetworkPrinterConnection", OP(u.FindNetworkPrinterConnection(u"x")), 1},
    {"IsProcessRunning", OP(u.IsProcessRunning(u"x")), kAny},
    {"GetServiceBinaryPath", OP(u.GetServiceBinaryPath(u"x", x.buf)), kAny},
    {"ReadFetchorInfoPrinters", OP(u.ReadFetchorInfoPrinters()), 0},
    {"EnsurePortRegistered", OP(u.EnsurePortRegistered(u"x", 0)), 0},
    {"FindRegistryValue", OP(u.FindRegistryValue(u"x", u"SOFTWARE\\OrdalNone")), kAny},
    {"IsPortMonitorInstalled", OP(u.IsPortMonitorInstalled(u"x")), 0},
    {"CopyFilesExceptInfAndCat", OP(u.CopyFilesExceptInfAndCat(u"x", u"x")), 1},
    {"CopyModelDestinationFiles", OP(u.CopyModelDestinationFiles(u"x", 0, u"x", u"x")), 1},
    {"DetectUsbPrinterAsk", OP(u.DetectUsbPrinterAsk(0, u"x")), 0},
    {"DetectUsbPrinter", OP(u.DetectUsbPrinter(0, u"x")), 0},
    {"DetectIeee1394PrinterAsk", OP(u.DetectIeee1394PrinterAsk(0, u"x")), 0},
    {"CheckNetworkPrinters", OP(u.CheckNetworkPrinters(u"x")), 0},
    {"SumFileSizes", OP(u.SumFileSizes(u"x", x.a)), 0},
    {"GetFolderSize", OP(u.GetFolderSize(u"x", x.a)), kAny},
    {"MoveMakerInfsAside", OP(u.MoveMakerInfsAside(u"x", u"x", u"x")), 0},
    {"IsFileLocked", OP(u.IsFileLocked(u"x")), kAny},
    {"AddWininitRename", OP(u.AddWininitRename(u"x", u"x")), kAny},
    {"CheckProfilesInUse", OP(u.CheckProfilesInUse(x.a)), 0},
    {"IsMediumProfileNewer", OP(u.IsMediumProfileNewer(u"x", u"x")), 0},
    {"FindModelInf", OP(u.FindModelInf(u"x", 0, x.buf, x.buf, 0, 0)), kAny},
    {"CopyModelDriverFiles", OP(u.CopyModelDriverFiles(0, u"x", &x.i)), kAny},
    {"CopyVariantFolder", OP(u.CopyVariantFolder(0, u"x")), kAny},
    {"GetModelFileList", OP(u.GetModelFileList(u"x", x.a, 0)), kAny},
    {"IsModelInDriverSet", OP(u.IsModelInDriverSet(u"x", 0, 0)), 0},
    {"IsModelInVariantDriverSet", OP(u.IsModelInVariantDriverSet(u"x", 0, 0)), 0},
    {"SetOtherDevicePath", OP(u.SetOtherDevicePath()), 0},
    {"EstimateDriverDiskSpace", OP(u.EstimateDriverDiskSpace()), kAny},
    {"CollectDriverEntries", OP(u.CollectDriverEntries()), 0},
    {"IsDynamicWakeup", OP(u.IsDynamicWakeup()), 0},
    {"MakeUniquePrinterNameB", OP(u.MakeUniquePrinterNameB(x.buf, x.buf)), 0},
    {"DetectTcpPortType", OP(u.DetectTcpPortType(nullptr, u"x", nullptr)), 0},
    {"ReadTcpmonPorts", OP(u.ReadTcpmonPorts(u"x", nullptr)), 0},
    {"FileExists", OP(u.FileExists(x.s)), kAny},
    {"GetSnmpSysDescr", OP(u.GetSnmpSysDescr(nullptr, u"x", x.s)), 0},
    {"ReadTcpmonDevice", OP(u.ReadTcpmonDevice(u"x", u"x", nullptr)), 1},
    {"GetOsVersionInfo", OP(u.GetOsVersionInfo()), kAny},
    {"WaitForSpoolerIdle", OP(u.WaitForSpoolerIdle()), kAny},
    {"IsFileLockedAgain", OP(u.IsFileLockedAgain(u"x")), kAny},
    {"ApplyPrinterObjects", OP(u.ApplyPrinterObjects(x.a)), 0},
    {"MakeUniqueShareName", OP(u.MakeUniqueShareName(x.buf)), kAny},
    {"FindRecordByName", OP(u.FindRecordByName(u"x", x.names, &x.i)), 1},
    {"ReadShareNameEditList", OP(u.ReadShareNameEditList(x.a)), 0},
    {"CollectNamesInUse", OP(u.CollectNamesInUse(0, x.names)), kAny},
    {"ApplySharing", OP((u.ApplySharing(0), 0LL)), 0},
    {"RegisterQuaylinkUser", OP(u.RegisterQuaylinkUser()), 0},
    {"GetEnvironmentIndexForBit", OP(u.GetEnvironmentIndexForBit(0, &x.i)), kAny},
    {"CheckLindqo", OP(u.CheckLindqo()), 0},
    {"CopyFromSource", OP(u.CopyFromSource(u"x", x.buf, FALSE)), kAny},
    {"CopyLprFilesToSystem", OP(u.CopyLprFilesToSystem()), kAny},
    {"ReadMediaType", OP(u.ReadMediaType()), kAny},
    {"BuildAdditionalDrivers", OP(u.BuildAdditionalDrivers(0)), kAny},
    {"FindInfNearInsDrv", OP(u.FindInfNearInsDrv(0, 0, &x.i)), 0},
    {"FindInfNearInsDrvEx", OP(u.FindInfNearInsDrvEx(0, 0, &x.i, 0)), 0},
    {"FindInfFiles", OP(u.FindInfFiles(u"x")), 0},
    {"AskResumeEarlierRun", OP(u.AskResumeEarlierRun()), 0},
    {"SaveRestoreData", OP(u.SaveRestoreData()), kAny},
    {"LogRestoreDataError", OP((u.LogRestoreDataError(0), 0LL)), 0},
    {"GetAdditionals", OP(u.GetAdditionals(u"x", 0, &x.d)), kAny},
    {"RedirectInfSourceDisks", OP((u.RedirectInfSourceDisks(u"x", u"x"), 0LL)), 0},
    {"WritePendingInfEntries", OP((u.WritePendingInfEntries(u"x"), 0LL)), 0},
    {"IsModelAvailableForEnvironment", OP(u.IsModelAvailableForEnvironment(u"x", 0)), kAny},
    {"GetModelEnvironmentMask", OP(u.GetModelEnvironmentMask(u"x", 0)), kAny},
    {"GetAddedDriverName", OP(u.GetAddedDriverName({}, x.buf)), 0},
    {"GetEnvironmentNameForBit", OP(u.GetEnvironmentNameForBit(0, x.buf, &x.i, &x.i, &x.d)), kAny},
    {"CheckInstalledDriversPerEnvironment", OP(u.CheckInstalledDriversPerEnvironment(u"x", u"x", &x.d)), 0},
    {"BrowseForNetworkPrinter", OP(u.BrowseForNetworkPrinter(nullptr)), 2},
    {"SetConsoleImeLoading", OP(u.SetConsoleImeLoading(0)), kAny},
    {"PrepareDriverFile", OP(u.PrepareDriverFile(0, u"x", x.buf)), kAny},
    {"GetTempOsFolder", OP(u.GetTempOsFolder(0, x.buf)), kAny},
    {"DeleteInstalledUpdFile", OP((u.DeleteInstalledUpdFile(0, nullptr), 0LL)), 0},
    {"CheckInfCatalogSupport", OP(u.CheckInfCatalogSupport()), 0},
    {"CheckCatalogSupportEx", OP(u.CheckCatalogSupportEx(0)), 0},
    {"HasInnerComma", OP(u.HasInnerComma(u"x")), kAny},
    {"SetPrinterPort", OP(u.SetPrinterPort(u"x", u"x")), 0},
    {"CollectColorProfileNames", OP(u.CollectColorProfileNames()), 0},
    {"CollectPnpColorProfileNames", OP(u.CollectPnpColorProfileNames()), 0},
    {"SaveColorProfiles", OP(u.SaveColorProfiles()), 0},
    {"RestoreNewerColorProfiles", OP(u.RestoreNewerColorProfiles()), 0},
    {"RestoreNewerAddedDriverProfiles", OP(u.RestoreNewerAddedDriverProfiles()), 0},
    {"MoveOtherPdlInfsAside", OP(u.MoveOtherPdlInfsAside(u"x", u"x", u"x")), 0},
    {"SelectBoardDriverModel", OP((u.SelectBoardDriverModel(x.buf, x.s), 0LL)), 0},
    {"ReadInsDrvSections", OP((u.ReadInsDrvSections(x.s, u"x")).GetLength()), kAny},
    {"GetSnmpDeviceText", OP(u.GetSnmpDeviceText(u"x").GetLength()), 0},
    {"MatchPrinterObject", OP(u.MatchPrinterObject()), 0},
    {"MatchDriverNames", OP(u.MatchDriverNames(u"x")), 1},
    {"CreateNetworkPort", OP(u.CreateNetworkPort(u"x")), 0},};
#undef OP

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
