// The machine presets: one machine.ini each. Every preset agrees with itself
// (a Server Core preset has a server product type and a Server Core product; an
// x64 preset has both Program Files folders).
#include "host/machine/machine.h"

namespace host {
namespace {

// One row of preset data; MakeIni turns each field into a machine.ini key, mostly by
// number-to-text conversion, and derives the whole folder layout from nativeArch and usersStyle
// alone.
struct Identity {
    const char* name;
    const char* description;
    // Written as MajorVersion, MinorVersion, BuildNumber and ServicePackMajor; ServicePackMinor is
    // written as 0 for every preset.
    int major, minor, build, spMajor;
    const char* csd;
    int productType;  // 1 workstation, 2 domain controller, 3 server
    // Printed by MakeIni as hex with at least four digits, so 0x0010 becomes SuiteMask=0x0010.
    int suiteMask;
    int productInfo;  // GetProductInfo (0 before Vista)
    // Flags written as ServerR2 and ServerCore; each table entry sets at most one of the two to 1.
    int serverR2;
    int serverCore;
    const char* productName;
    const char* arch;        // of this process
    const char* nativeArch;  // of the machine
    // Written as ProcessorType in decimal, unchanged.
    int processorType;
    // Base of the System folder (this plus \system32) and of Fonts in [Folders].
    const char* windowsFolder;
    const char* usersStyle;  // "xp" (Documents and Settings) or "vista" (Users)
    // Written as ComputerName in [User], which the net code's ComputerName() reads back.
    const char* computer;
};

// The order here is the order Presets() returns, and name is what FindPreset matches, so names
// must stay distinct for every preset to be reachable.
const Identity kIdentities[] = {
    {"win2000", "Windows 2000 Professional SP4 (x86)", 5, 0, 2195, 4, "Service Pack 4", 1, 0x0000, 0, 0, 0,
     "Microsoft Windows 2000", "x86", "x86", 586, "C:\\WINNT", "xp", "ORDAL-W2K"},
    {"xp-x86", "Windows XP Professional SP3 (x86)", 5, 1, 2600, 3, "Service Pack 3", 1, 0x0100, 0, 0, 0,
     "Microsoft Windows XP", "x86", "x86", 586, "C:\\WINDOWS", "xp", "ORDAL-XP"},
    {"xp-x64", "Windows XP Professional x64 Edition SP2", 5, 2, 3790, 2, "Service Pack 2", 1, 0x0100, 0, 0, 0,
     "Microsoft Windows XP Professional x64 Edition", "AMD64", "AMD64", 8664, "C:\\WINDOWS", "xp", "ORDAL-XP64"},
    {"2003r2-x64", "Windows Server 2003 R2 Standard x64 Edition SP2", 5, 2, 3790, 2, "Service Pack 2", 3, 0x0010, 0, 1,
     0, "Microsoft Windows Server 2003 R2", "AMD64", "AMD64", 8664, "C:\\WINDOWS", "xp", "ORDAL-SRV03"},
    {"vista-x86", "Windows Vista Business SP2 (x86)", 6, 0, 6002, 2, "Service Pack 2", 1, 0x0100, 6, 0, 0,
     "Windows Vista (TM) Business", "x86", "x86", 586, "C:\\Windows", "vista", "ORDAL-VISTA"},
    {"vista-ia64", "Windows Server 2008 for Itanium-based Systems SP1 (Vista IA64)", 6, 0, 6001, 1, "Service Pack 1", 3,
     0x0000, 15, 0, 0, "Windows Server (R) 2008 for Itanium-Based Systems", "IA64", "IA64", 2200, "C:\\Windows", "vista",
     "ORDAL-IA64"},
    {"win7-x64", "Windows 7 Ultimate SP1 (x64)", 6, 1, 7601, 1, "Service Pack 1", 1, 0x0100, 1, 0, 0,
     "Windows 7 Ultimate", "AMD64", "AMD64", 8664, "C:\\Windows", "vista", "ORDAL-PC"},
    {"2008r2-core", "Windows Server 2008 R2 Standard SP1, Server Core installation (x64)", 6, 1, 7601, 1,
     "Service Pack 1", 3, 0x0010, 13, 0, 1, "Windows Server 2008 R2 Standard", "AMD64", "AMD64", 8664, "C:\\Windows",
     "vista", "ORDAL-CORE"},
};

// Builds machine.ini as text, with sections in a fixed order and one key=value line each. For
// xp-x86, vista and x64 are both false, so Profile is C:\Documents and Settings\Administrator,
// Temp is that plus \Local Settings\Temp, and no ProgramFilesX86 line is written.
std::string MakeIni(const Identity& id) {
    // Any native architecture other than x86 counts here, so both the AMD64 and the IA64 presets
    // get ProgramFilesX86.
    const bool x64 = std::string(id.nativeArch) != "x86";
    const bool vista = std::string(id.usersStyle) == "vista";
    const std::string win = id.windowsFolder;
    // Every per-user folder below is appended to this string, so they all follow the same layout
    // choice.
    const std::string profile = vista ? "C:\\Users\\Administrator" : "C:\\Documents and Settings\\Administrator";
    const std::string allUsers = vista ? "C:\\ProgramData" : "C:\\Documents and Settings\\All Users";
    const std::string startMenuCommon =
        vista ? "C:\\ProgramData\\Microsoft\\Windows\\Start Menu" : "C:\\Documents and Settings\\All Users\\Start Menu";
    const std::string startMenuUser =
        vista ? profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu" : profile + "\\Start Menu";
    const std::string appData = vista ? profile + "\\AppData\\Roaming" : profile + "\\Application Data";
    const std::string localAppData = vista ? profile + "\\AppData\\Local" : profile + "\\Local Settings\\Application Data";
    const std::string temp = vista ? profile + "\\AppData\\Local\\Temp" : profile + "\\Local Settings\\Temp";

    std::string s;
    // Appends one key=value line to s; section headers are appended directly, each after a blank
    // line except the first.
    auto kv = [&s](const std::string& k, const std::string& v) { s += k + "=" + v + "\n"; };
    s += "[Machine]\n";
    kv("Preset", id.name);
    kv("Description", id.description);
    s += "\n[Windows]\n";
    kv("MajorVersion", std::to_string(id.major));
    kv("MinorVersion", std::to_string(id.minor));
    kv("BuildNumber", std::to_string(id.build));
    kv("PlatformId", "2");
    kv("ServicePackMajor", std::to_string(id.spMajor));
    kv("ServicePackMinor", "0");
    kv("CSDVersion", id.csd);
    kv("ProductType", std::to_string(id.productType));
    char suite[16];
    // Hex with at least four digits: 0x0100 is written as 0x0100 and 0 as 0x0000.
    snprintf(suite, sizeof suite, "0x%04x", id.suiteMask);
    kv("SuiteMask", suite);
    kv("ProductInfo", std::to_string(id.productInfo));
    kv("ServerR2", std::to_string(id.serverR2));
    kv("ServerCore", std::to_string(id.serverCore));
    kv("ProductName", id.productName);
    kv("AnsiCodePage", "1252");  // of files written in ANSI; 65001 reads them as UTF-8
    s += "\n[Processor]\n";
    kv("Architecture", id.arch);
    kv("NativeArchitecture", id.nativeArch);
    kv("ProcessorType", std::to_string(id.processorType));
    kv("Count", "2");
    kv("Wow64", "0");
    s += "\n[User]\n";
    kv("Name", "Administrator");
    kv("Administrator", "yes");  // yes, no, or filtered (an administrator whose group is deny-only)
    kv("ComputerName", id.computer);
    kv("Domain", "WORKGROUP");
    s += "\n[Screen]\n";
    kv("Width", "1280");
    kv("Height", "1024");
    s += "\n[Disk]\n";
    kv("FreeBytes", "107374182400");
    s += "\n[Drives]\n";
    kv("C", "drives/c");
    s += "\n[Folders]\n";
    kv("Windows", win);
    kv("System", win + "\\system32");
    kv("ProgramFiles", "C:\\Program Files");
    // Written only when x64 is true, so the x86 presets have no ProgramFilesX86 key at all.
    if (x64) kv("ProgramFilesX86", "C:\\Program Files (x86)");
    kv("CommonProgramFiles", "C:\\Program Files\\Common Files");
    kv("Profile", profile);
    kv("AllUsers", allUsers);
    kv("AppData", appData);
    kv("LocalAppData", localAppData);
    kv("Temp", temp);
    kv("Desktop", profile + "\\Desktop");
    // On the vista layout the common desktop sits under C:\Users\Public rather than under AllUsers
    // (C:\ProgramData); the xp layout keeps it under All Users.
    kv("CommonDesktop", vista ? "C:\\Users\\Public\\Desktop" : allUsers + "\\Desktop");
    kv("StartMenu", startMenuUser);
    // Programs and Startup nest under the per-user Start Menu; the Common keys below nest the same
    // way under startMenuCommon.
    kv("Programs", startMenuUser + "\\Programs");
    kv("Startup", startMenuUser + "\\Programs\\Startup");
    kv("CommonStartMenu", startMenuCommon);
    kv("CommonPrograms", startMenuCommon + "\\Programs");
    kv("CommonStartup", startMenuCommon + "\\Programs\\Startup");
    kv("Fonts", win + "\\Fonts");
    s += "\n[Clock]\n";
    kv("Scale", "1");
    kv("Bias", "0");
    s += "\n[Programs]\n";
    kv("DefaultExitCode", "0");
    s += "\n[Processes]\n";
    // A single comma-separated value rather than one key per process.
    kv("Running", "System,smss.exe,csrss.exe,winlogon.exe,services.exe,lsass.exe,svchost.exe,spoolsv.exe,explorer.exe");
    return s;
}

}  // namespace

const std::vector<Preset>& Presets() {
    // Built once, on the first call, by an immediately invoked lambda that generates every
    // preset's ini text. Because the vector is never changed afterwards, the Preset addresses that
    // FindPreset returns stay valid for the life of the program.
    static const std::vector<Preset> presets = [] {
        std::vector<Preset> v;
        for (const auto& id : kIdentities) v.push_back(Preset{id.name, id.description, MakeIni(id)});
        return v;
    }();
    return presets;
}

// Linear search with an exact, case-sensitive name match. Returns nullptr when no preset has that
// name, so "XP-x86" finds nothing.
const Preset* FindPreset(const std::string& name) {
    for (const auto& p : Presets())
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace host
