// Silent.ini as the install engine reads it: the general sections turned into
// the wizard's properties (as the common and the product steps read them),
// then the [Printer Info] entries into the printers to install, with the
// ports of [Port Address] created on this machine. The printer utility's and
// the proxy's checks of an entry accept every name; a driver "Unknown Driver"
// is not in the driver set, and "Old Network Driver" is that of a printer
// connection already on the machine.
#include <cstdint>
#include <string>

#include "tests/engine/engine_fakes.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

using namespace enginetest;

class EntryUtil : public CPrinterUtilEx {
public:
    DWORD ValidatePrinterName(INT) override { return 0; }
    DWORD ValidateNetworkPrinterName(INT, LPCWSTR) override { return 0; }
    INT ReadDriverSection(LPCWSTR driver) override { return std::u16string(driver) != u"Unknown Driver"; }
    DWORD ValidateShareSettings(LPCWSTR, LPCWSTR, INT) override { return 0; }
    DWORD GetModelEnvironmentMask(LPCWSTR, DWORD mask) override { return mask & 0x21; }
    INT ApplyPrinterObjects(CStringArray& names) override {
        names.RemoveAll();
        names.Add(u"Old Network Driver");
        return 1;
    }
};

// A "\\" port is a printer connection; every port exists.
class EntryProxy : public NamingProxy {
public:
    DWORD ApplyPrinterSharing(LPCWSTR port) override {
        SetProp(u"PortState", port[0] == u'\\' && port[1] == u'\\' ? u"2" : u"0");
        return 0;
    }
    DWORD IsIppPluginPort(LPCWSTR port) override { return port[0] == u'\\' && port[1] == u'\\' && port[2] == u'I'; }
    DWORD CheckPrinterPortExists(LPCWSTR, LPCWSTR) override { return 0; }

private:
    static void SetProp(LPCWSTR name, LPCWSTR value) { engine::SetProp(name, value); }
};

struct Components {
    FakeContext context;
    AdoptingActions actions;
};

Components* g_components = nullptr;
unsigned g_file = 0;

void ResetProperties(FakeContext& context, const std::u16string& silentPath) {
    context.store.ResetToDefaults();
    context.Set(u"SILENTPATH", silentPath.c_str());
    context.Set(u"TEMPPATH", u"C:\\Program Files\\Ordal\\InstTemp\\");
    context.Set(u"SOURCEDIR", u"C:\\Medium\\MISC\\");
    context.Set(u"PDL_TYPE", u"PCL");
    context.Set(u"PDL", u"PCL");
    context.Set(u"JNQ_USEMENU", u"1");
    context.Set(u"JNQUSERFOUND", u"1");
    context.Set(u"OLDDRIVERFOUND", u"Yes");
    context.Set(u"ADDDRIVERLEVEL", u"63");
    context.Set(u"SHAREINSTALL", u"1");
    context.Set(u"OLDNETPRT_EXIST", u"1");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseOwnMachine();
    g_components = new Components();  // kept for the whole run
    Components& c = *g_components;
    c.actions.Adopt(new EntryProxy(), new EntryUtil(), new CInsCmnLibEx());
    c.context.actions = &c.actions;
    if (c.context.printerList.OpenPrinterObjectList() != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A file name of its own per input: the profile functions keep what they
    // read of a file while its size and time stay.
    const std::string path = "C:\\Windows\\Silent" + std::to_string(++g_file % 64) + ".ini";
    fuzzsupport::PutFile(path, data, size);
    Components& c = *g_components;
    ResetProperties(c.context, std::u16string(path.begin(), path.end()));
    c.context.errors.clear();
    c.context.messages.clear();
    c.actions.CCustomActions::ReadSilentSettings();
    c.actions.ReadSilentSettings();
    c.context.printerList.ClearList(0);
    c.actions.ReadSilentPrinterInfo();
    for (INT i = 0; i < c.context.printerList.GetInstallCount(); ++i) c.context.printerList.GetInstallRecord(i);
    return 0;
}
