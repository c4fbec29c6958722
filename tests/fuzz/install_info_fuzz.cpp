// RST_LIST.ini, the install information an interrupted run left, as the resume
// reads it back: the seal and the header checked, each printer section restored
// into the shared printer list against this machine, and the driver lists read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/base/utf.h"
#include "records/addin_manager.h"
#include "records/driver_config.h"
#include "records/driver_set_info.h"
#include "records/install_info_ini.h"
#include "records/printer_object_list.h"
#include "records/printer_restore.h"
#include "tests/fuzz/fuzz_app.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/support/mapping_list_services.h"

namespace {

// The layers above: no printer descriptions, two names in use.
class Services : public PrinterRestoreServices {
public:
    CPrinterObjectList* GetPrinterObjectList() override { return &list; }
    CInstallInfoIni* GetInstallInfoIni() override { return &ini; }
    CDriverSetInfo* GetDriverSetInfo() override { return &driverSet; }
    CDriverConfig* GetDriverConfig() override { return &config; }
    CAddinManager* GetAddinManager() override { return &addins; }
    DWORD GetPrinterSaveInfo(LPCWSTR, PrinterSaveInfo**) override { return 0x80010063u; }
    void FreePrinterSaveInfo(PrinterSaveInfo*) override {}
    DWORD SetApplySavedSettings(DWORD) override { return 0; }
    DWORD AddPrinterFromSaveInfo(LPCWSTR, PrinterSaveInfo*) override { return 0; }
    void CollectNamesInUse(INT, std::vector<std::u16string>& names) override { names = {u"Office", u"OFFA"}; }
    DWORD GetDriverEnvironments(LPCWSTR, DWORD* installed, DWORD* running) override {
        *installed = *running = 32;
        return 0;
    }

    testsupport::MappingListServices listServices{u"Local\\FuzzInstallInfoList"};
    CPrinterObjectListEx list;
    CInstallInfoIniEx ini;
    CDriverSetInfoEx driverSet;
    CDriverConfigEx config;
    CAddinManagerEx addins;
};

Services* g_services = nullptr;

constexpr const char* kFile = "C:\\Program Files\\Ordal\\InstRestore\\ORDAL_PCL6\\RST_LIST.ini";

// The input with a seal that holds, for the reading behind the seal: a
// UTF-16LE file (FF FE) gets an [InstallInfo] section after its last line
// holding the seal line, "Checksum=" and the FNV-1a of every other byte in
// eight hexadecimal digits. (The file's writer seals it by writing through
// the restore data's working copy: two whole-file copies per input that the
// reading does not need.) Empty for other inputs, which no seal makes whole.
std::vector<uint8_t> Sealed(const uint8_t* data, size_t size) {
    if (size < 2 || size % 2 != 0 || data[0] != 0xFF || data[1] != 0xFE) return {};
    auto units = [](std::vector<uint8_t>& out, const char* text) {
        for (const char* c = text; *c; ++c) out.insert(out.end(), {static_cast<uint8_t>(*c), 0});
    };
    std::vector<uint8_t> sealed(data, data + size);
    if (size < 4 || data[size - 2] != '\n' || data[size - 1] != 0) units(sealed, "\r\n");
    units(sealed, "[InstallInfo]\r\n");
    uint32_t hash = 2166136261u;
    for (uint8_t b : sealed) hash = (hash ^ b) * 16777619u;
    char line[32];
    std::snprintf(line, sizeof line, "Checksum=%08X\r\n", hash);
    units(sealed, line);
    return sealed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    fuzzsupport::UseAppComponents();
    g_services = new Services();  // kept for the whole run, with its list open
    g_services->list.SetServices(&g_services->listServices);
    if (g_services->list.OpenPrinterObjectList() != 0) __builtin_trap();
    g_services->driverSet.SetRestoreInstall(1);
    // The seal made here is the one the reading checks.
    const std::string sample = std::string("\xFF\xFE") + std::string("[\0I\0n\0f\0o\0]\0\r\0\n\0", 16);
    const std::vector<uint8_t> sealed = Sealed(reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
    fuzzsupport::PutFile(kFile, sealed.data(), sealed.size());
    g_services->ini.SetIniPath(host::U16(kFile).c_str());
    if (g_services->ini.CheckSeal() != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPrinterObjectList& list = g_services->list;
    // The file as it came (its seal seldom holds), then sealed, so that the
    // reading behind the seal sees every input of the file's encoding too.
    const std::vector<uint8_t> sealed = Sealed(data, size);
    for (int pass = 0; pass < (sealed.empty() ? 1 : 2); ++pass) {
        if (pass == 0) fuzzsupport::PutFile(kFile, data, size);
        else fuzzsupport::PutFile(kFile, sealed.data(), sealed.size());
        list.ClearList(0);
        list.ClearList(1);
        CPrinterRestoreEx restore;
        restore.SetServices(g_services);
        restore.InitRestoreFilePaths();
        restore.IsResumable();
        restore.IsSameRunMode();
        INT status = 0;
        restore.GetInstallStatus(&status);
        CPrinterRestore::DriverMap drivers;
        restore.GetDeletedDriverMap(drivers);
        restore.GetAddedDriverMap(drivers);
        restore.LoadInstallInfo();
        for (INT i = 0; i < list.GetInstallCount(); ++i) list.GetInstallRecord(i);
        for (INT i = 0; i < list.GetExistingCount(); ++i) list.GetExistingRecord(i);
    }
    return 0;
}
