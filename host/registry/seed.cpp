// What a fresh machine's registry holds where the system reads it: the keys a
// real Windows of the preset's version has. One table; ${Name} in data is
// filled from machine.ini, and each row applies to the presets its `when` names.
#include <map>

#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"

namespace host::reg {
namespace {

// A row's `when` is an OR of these bits, and every bit set is one more condition the machine must
// meet. kAll sets none, so its rows apply everywhere. For example, kX64|kVista would need both a
// 64-bit machine and version 6 or later.
enum When : unsigned {
    kAll = 0,
    kX64 = 1,       // a 64-bit machine (AMD64 or IA64): both Program Files folders
    kVista = 2,     // Windows Vista and later
    kPreVista = 4,  // Windows 2000, XP and Server 2003
    kXp = 8,        // Windows XP and later (not Windows 2000)
    kSeven = 16,    // Windows 7 / Server 2008 R2 and later
    kCsd = 32,      // a service pack is installed
};

// One seed entry: either one value to write, or a bare key to create.
struct Row {
    unsigned when;
    const char* key;   // with its root
    // With nullptr, Seed only creates the key; the row's type and data are not read.
    const char* name;  // nullptr: the key alone
    DWORD type;
    // Data passes through Expand and then Data. REG_DWORD text is parsed with base 0, so "0x110"
    // gives 272 and "2" gives 2.
    const char* data;  // REG_MULTI_SZ items are separated by '|'; numbers decimal or 0x
};

// These build key paths by joining adjacent string literals. ENVS, for example, becomes
// "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments". They are undefined again right
// after the table.
#define CV "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
#define NTCV "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
#define CONTROL "HKLM\\SYSTEM\\CurrentControlSet\\Control"
#define PRINT CONTROL "\\Print"
#define ENVS PRINT "\\Environments"
#define SERVICES "HKLM\\SYSTEM\\CurrentControlSet\\Services"

// Seed walks the rows in order. Put creates missing keys above a value, so a value row needs no
// key row before it. Rows with the same key and name would overwrite one another in order. The two
// Spooler DependOnService rows are kept apart by kPreVista and kVista, so at most one of them
// applies.
const Row kRows[] = {
    // Identity.
    {kAll, NTCV, "CurrentVersion", REG_SZ, "${Version}"},
    {kAll, NTCV, "CurrentBuildNumber", REG_SZ, "${Build}"},
    {kAll, NTCV, "CurrentBuild", REG_SZ, "${Build}"},
    {kCsd, NTCV, "CSDVersion", REG_SZ, "${CSD}"},
    {kAll, NTCV, "ProductName", REG_SZ, "${ProductName}"},
    {kAll, NTCV, "CurrentType", REG_SZ, "Multiprocessor Free"},
    {kAll, NTCV, "SystemRoot", REG_SZ, "${Windows}"},
    {kAll, NTCV, "PathName", REG_SZ, "${Windows}"},
    {kAll, NTCV, "RegisteredOwner", REG_SZ, "${User}"},
    {kAll, NTCV, "RegisteredOrganization", REG_SZ, ""},
    {kSeven, NTCV, "InstallationType", REG_SZ, "${InstallationType}"},
    {kAll, CONTROL "\\ProductOptions", "ProductType", REG_SZ, "${ProductOptions}"},
    {kAll, CONTROL "\\Windows", "CSDVersion", REG_DWORD, "${CSDNumber}"},
    {kAll, CONTROL "\\ComputerName\\ComputerName", "ComputerName", REG_SZ, "${Computer}"},
    {kAll, "HKLM\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current", nullptr, 0, nullptr},
    {kAll, "HKLM\\SOFTWARE\\Classes\\CLSID", nullptr, 0, nullptr},
    {kAll, "HKU\\.DEFAULT", nullptr, 0, nullptr},

    // Folders and start-up lists.
    {kAll, CV, "ProgramFilesDir", REG_SZ, "${ProgramFiles}"},
    {kAll, CV, "CommonFilesDir", REG_SZ, "${CommonFiles}"},
    {kX64, CV, "ProgramFilesDir (x86)", REG_SZ, "${ProgramFilesX86}"},
    {kX64, CV, "CommonFilesDir (x86)", REG_SZ, "${ProgramFilesX86}\\Common Files"},
    {kVista, CV, "ProgramFilesPath", REG_EXPAND_SZ, "%ProgramFiles%"},
    {kAll, CV, "DevicePath", REG_EXPAND_SZ, "%SystemRoot%\\inf"},
    {kAll, CV, "MediaPathUnexpanded", REG_EXPAND_SZ, "%SystemRoot%\\Media"},
    {kAll, CV "\\Setup", "SourcePath", REG_SZ, "C:\\"},
    {kAll, CV "\\Run", nullptr, 0, nullptr},
    {kAll, CV "\\RunOnce", nullptr, 0, nullptr},
    {kAll, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, 0, nullptr},
    {kAll, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr, 0, nullptr},

    // Session Manager: the boot-time lists and the system environment.
    {kAll, CONTROL "\\Session Manager", "BootExecute", REG_MULTI_SZ, "autocheck autochk *"},
    {kAll, CONTROL "\\Session Manager\\Environment", "ComSpec", REG_EXPAND_SZ, "%SystemRoot%\\system32\\cmd.exe"},
    {kAll, CONTROL "\\Session Manager\\Environment", "OS", REG_SZ, "Windows_NT"},
    {kAll, CONTROL "\\Session Manager\\Environment", "Path", REG_EXPAND_SZ,
     "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"},
    {kAll, CONTROL "\\Session Manager\\Environment", "PROCESSOR_ARCHITECTURE", REG_SZ, "${Arch}"},
    {kAll, CONTROL "\\Session Manager\\Environment", "TEMP", REG_EXPAND_SZ, "%SystemRoot%\\TEMP"},
    {kAll, CONTROL "\\Session Manager\\Environment", "TMP", REG_EXPAND_SZ, "%SystemRoot%\\TEMP"},
    {kAll, CONTROL "\\Session Manager\\Environment", "windir", REG_EXPAND_SZ, "%SystemRoot%"},

    // The spooler: its environments, monitors and the local ports.
    {kAll, PRINT "\\Printers", nullptr, 0, nullptr},
    {kAll, ENVS "\\Windows NT x86", "Directory", REG_SZ, "W32X86"},
    {kPreVista, ENVS "\\Windows NT x86\\Drivers\\Version-2", nullptr, 0, nullptr},
    {kAll, ENVS "\\Windows NT x86\\Drivers\\Version-3", nullptr, 0, nullptr},
    {kAll, ENVS "\\Windows NT x86\\Print Processors\\winprint", "Driver", REG_SZ, "winprint.dll"},
    {kXp, ENVS "\\Windows x64", "Directory", REG_SZ, "x64"},
    {kXp, ENVS "\\Windows x64\\Drivers\\Version-3", nullptr, 0, nullptr},
    {kXp, ENVS "\\Windows x64\\Print Processors\\winprint", "Driver", REG_SZ, "winprint.dll"},
    {kXp, ENVS "\\Windows IA64", "Directory", REG_SZ, "IA64"},
    {kXp, ENVS "\\Windows IA64\\Drivers\\Version-3", nullptr, 0, nullptr},
    {kXp, ENVS "\\Windows IA64\\Print Processors\\winprint", "Driver", REG_SZ, "winprint.dll"},
    {kAll, ENVS "\\Windows 4.0", "Directory", REG_SZ, "WIN40"},
    {kAll, ENVS "\\Windows 4.0\\Drivers\\Version-0", nullptr, 0, nullptr},
    {kAll, PRINT "\\Monitors\\Local Port", "Driver", REG_SZ, "localspl.dll"},
    {kAll, PRINT "\\Monitors\\Standard TCP/IP Port", "Driver", REG_SZ, "tcpmon.dll"},
    {kAll, PRINT "\\Monitors\\Standard TCP/IP Port\\Ports", nullptr, 0, nullptr},
    {kXp, PRINT "\\Monitors\\USB Monitor", "Driver", REG_SZ, "usbmon.dll"},
    {kAll, NTCV "\\Ports", "COM1:", REG_SZ, "9600,n,8,1"},
    {kAll, NTCV "\\Ports", "COM2:", REG_SZ, "9600,n,8,1"},
    {kAll, NTCV "\\Ports", "COM3:", REG_SZ, "9600,n,8,1"},
    {kAll, NTCV "\\Ports", "COM4:", REG_SZ, "9600,n,8,1"},
    {kAll, NTCV "\\Ports", "FILE:", REG_SZ, ""},
    {kAll, NTCV "\\Ports", "LPT1:", REG_SZ, ""},
    {kAll, NTCV "\\Ports", "LPT2:", REG_SZ, ""},
    {kAll, NTCV "\\Ports", "LPT3:", REG_SZ, ""},
    {kVista, NTCV "\\Ports", "XPSPort:", REG_SZ, ""},
    {kVista, NTCV "\\Ports", "nul:", REG_SZ, ""},

    // Services the system looks at.
    {kAll, SERVICES "\\Spooler", "Type", REG_DWORD, "0x110"},
    {kAll, SERVICES "\\Spooler", "Start", REG_DWORD, "2"},
    {kAll, SERVICES "\\Spooler", "ErrorControl", REG_DWORD, "1"},
    {kAll, SERVICES "\\Spooler", "ImagePath", REG_EXPAND_SZ, "%SystemRoot%\\System32\\spoolsv.exe"},
    {kAll, SERVICES "\\Spooler", "DisplayName", REG_SZ, "Print Spooler"},
    {kAll, SERVICES "\\Spooler", "Group", REG_SZ, "SpoolerGroup"},
    {kPreVista, SERVICES "\\Spooler", "DependOnService", REG_MULTI_SZ, "RPCSS"},
    {kVista, SERVICES "\\Spooler", "DependOnService", REG_MULTI_SZ, "RPCSS|http"},
    {kAll, SERVICES "\\Spooler", "ObjectName", REG_SZ, "LocalSystem"},
    {kAll, SERVICES "\\RpcSs", "Type", REG_DWORD, "0x20"},
    {kAll, SERVICES "\\RpcSs", "Start", REG_DWORD, "2"},
    {kAll, SERVICES "\\RpcSs", "ErrorControl", REG_DWORD, "1"},
    {kAll, SERVICES "\\RpcSs", "ImagePath", REG_EXPAND_SZ, "%SystemRoot%\\system32\\svchost.exe -k rpcss"},
    {kAll, SERVICES "\\RpcSs", "DisplayName", REG_SZ, "Remote Procedure Call (RPC)"},
    {kAll, SERVICES "\\RpcSs", "ObjectName", REG_SZ, "${RpcSsAccount}"},
    {kVista, SERVICES "\\HTTP", "Type", REG_DWORD, "1"},
    {kVista, SERVICES "\\HTTP", "Start", REG_DWORD, "3"},
    {kVista, SERVICES "\\HTTP", "ErrorControl", REG_DWORD, "1"},
    {kVista, SERVICES "\\HTTP", "ImagePath", REG_EXPAND_SZ, "system32\\drivers\\HTTP.sys"},
    {kVista, SERVICES "\\HTTP", "DisplayName", REG_SZ, "HTTP"},

    // The user's part.
    {kAll, "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", nullptr, 0, nullptr},
    {kAll, "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts", nullptr, 0, nullptr},
    {kAll, "HKCU\\Console", "LoadConIme", REG_DWORD, "1"},
    {kAll, "HKCU\\Environment", "TEMP", REG_SZ, "${Temp}"},
    {kAll, "HKCU\\Environment", "TMP", REG_SZ, "${Temp}"},
};

#undef CV
#undef NTCV
#undef CONTROL
#undef PRINT
#undef ENVS
#undef SERVICES

// Builds the ${Name} replacements once per seed from machine.ini. MajorVersion, ProductType and
// NativeArchitecture fall back to 6, 1 and AMD64 when they are not set.
std::map<std::string, std::string> Variables(const MachineIni& ini) {
    const int major = static_cast<int>(ini.GetInt("Windows", "MajorVersion", 6));
    const int productType = static_cast<int>(ini.GetInt("Windows", "ProductType", 1));
    const std::string arch = ini.Get("Processor", "NativeArchitecture", "AMD64");
    std::map<std::string, std::string> v;
    v["Version"] = ini.Get("Windows", "MajorVersion") + "." + ini.Get("Windows", "MinorVersion");
    v["Build"] = ini.Get("Windows", "BuildNumber");
    v["CSD"] = ini.Get("Windows", "CSDVersion");
    // Service pack major times 256 plus minor. Service pack 2.0 gives 512, written as decimal text
    // and parsed back by Data into a REG_DWORD.
    v["CSDNumber"] = std::to_string(ini.GetInt("Windows", "ServicePackMajor") * 256 + ini.GetInt("Windows", "ServicePackMinor"));
    v["ProductName"] = ini.Get("Windows", "ProductName");
    // ProductType 1 gives WinNT, 2 gives LanmanNT, and any other number gives ServerNT.
    v["ProductOptions"] = productType == 1 ? "WinNT" : productType == 2 ? "LanmanNT" : "ServerNT";
    // ServerCore is read only when ProductType is not 1; a client is always "Client".
    v["InstallationType"] = productType == 1 ? "Client" : ini.GetBool("Windows", "ServerCore") ? "Server Core" : "Server";
    v["Windows"] = ini.Get("Folders", "Windows");
    v["ProgramFiles"] = ini.Get("Folders", "ProgramFiles");
    v["ProgramFilesX86"] = ini.Get("Folders", "ProgramFilesX86");
    v["CommonFiles"] = ini.Get("Folders", "CommonProgramFiles");
    v["Temp"] = ini.Get("Folders", "Temp");
    v["User"] = ini.Get("User", "Name");
    v["Computer"] = ini.Get("User", "ComputerName");
    v["Arch"] = arch == "x86" ? "x86" : arch;
    // Version 6 and later run RpcSs as NetworkService; earlier versions run it as LocalSystem.
    v["RpcSsAccount"] = major >= 6 ? "NT AUTHORITY\\NetworkService" : "LocalSystem";
    return v;
}

// Tests each bit set in `when` and refuses on the first one the machine fails. Its defaults match
// Variables, so a bare ini counts as version 6.1 on AMD64. For example, 6.0 passes kVista but
// fails kSeven, because its minor version 0 is below 1.
bool Applies(unsigned when, const MachineIni& ini) {
    const int major = static_cast<int>(ini.GetInt("Windows", "MajorVersion", 6));
    const int minor = static_cast<int>(ini.GetInt("Windows", "MinorVersion", 1));
    // Only "x86" fails kX64; any other architecture string, IA64 included, counts as 64-bit.
    if ((when & kX64) && ini.Get("Processor", "NativeArchitecture", "AMD64") == "x86") return false;
    if ((when & kVista) && major < 6) return false;
    if ((when & kPreVista) && major >= 6) return false;
    // kXp refuses only version 5.0.
    if ((when & kXp) && major == 5 && minor == 0) return false;
    if ((when & kSeven) && (major < 6 || (major == 6 && minor < 1))) return false;
    // kCsd rows need a non-empty CSDVersion in the ini.
    if ((when & kCsd) && ini.Get("Windows", "CSDVersion").empty()) return false;
    return true;
}

// Copies text and replaces each ${Name} with its variable; an unknown name is replaced by nothing.
// Every pattern in the table has its closing brace. For example, "${ProgramFilesX86}\\Common
// Files" keeps the suffix after the substituted folder.
std::string Expand(const std::string& text, const std::map<std::string, std::string>& vars) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "${") == 0) {
            size_t end = text.find('}', i);
            // The name is the text between "${" and the brace: it starts at i+2 and is end-i-2
            // characters long.
            auto it = vars.find(text.substr(i + 2, end - i - 2));
            if (it != vars.end()) out += it->second;
            // Setting i to the brace lets the loop's ++i step past it.
            i = end;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Turns a row's expanded text into registry bytes by type. REG_DWORD text is parsed as a number,
// REG_MULTI_SZ text is split on '|', and every other type is stored by Sz as one UTF-16 string
// with its terminator.
Blob Data(DWORD type, const std::string& text) {
    switch (type) {
        case REG_DWORD: return Dword(static_cast<DWORD>(std::stoul(text, nullptr, 0)));
        case REG_MULTI_SZ: {
            std::vector<std::u16string> items;
            size_t start = 0;
            // With <=, the piece after the last '|' is kept even when it is empty. For
            // "RPCSS|http" (size 10), the cut at 5 gives "RPCSS" and start becomes 6. No further
            // '|' is found, so the cut is 10, giving "http", and start becomes 11, which ends the
            // loop. An empty text yields one empty item.
            while (start <= text.size()) {
                size_t cut = text.find('|', start);
                if (cut == std::string::npos) cut = text.size();
                items.push_back(Utf8ToUtf16(text.substr(start, cut - start)));
                start = cut + 1;
            }
            return MultiSz(items);
        }
        default: return Sz(Utf8ToUtf16(text));
    }
}

// Fills a new machine's registry from kRows. UsingMachine points this thread's registry calls at
// `m` instead of Machine::Current() until it goes out of scope, so it has to come before any Put
// or CreateKey.
void Seed(Machine& m) {
    UsingMachine use(m);
    const auto vars = Variables(m.Ini());
    for (const Row& row : kRows) {
        if (!Applies(row.when, m.Ini())) continue;
        HKEY root;
        std::u16string path;
        // An unknown root stops the seed with DbError. The table only uses HKLM, HKCU and HKU,
        // which the header lists as known roots.
        if (!SplitRootPath(Utf8ToUtf16(row.key), root, path)) throw DbError(std::string("bad seed key ") + row.key);
        // A named row goes through Put, which also creates the keys above it. A bare key goes
        // through CreateKey as a non-volatile key. Any status other than ERROR_SUCCESS throws with
        // the key and the code. Rows already written stay written.
        LSTATUS rc = row.name ? Put(root, path, Utf8ToUtf16(row.name), row.type, Data(row.type, Expand(row.data, vars)))
                              : CreateKey(root, path);
        if (rc != ERROR_SUCCESS) throw DbError(std::string("cannot seed ") + row.key + " (" + std::to_string(rc) + ")");
    }
}

// A namespace-scope object, so Seed is handed to SeederRegistrar under "registry" with 100 when
// this file's statics are initialised.
SeederRegistrar g_seed(100, "registry", Seed);

}  // namespace
}  // namespace host::reg
