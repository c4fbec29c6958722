// Stand-in for the maker's port-monitor helper library (OrdPortHelper.dll).
// Its ports are real Standard TCP/IP ports (LPR, queue "lp") named as the
// silent client names them: the port text as it is when it ends with ".",
// else with ":" after it. The component it installs is the monitor
// "Ordal LPR Port" (companion B, a monitor library) with its settings file
// (companion C): HelperInstall copies the helper (under its system name) and
// both companions into the system folder, adds the monitor, and records the
// packaged version in the registry; over an older version it answers 3011.
//
// Knob, machine.ini: [PortHelper] Entry2=<n> is HelperEntry2's answer (0).
// Each call is journalled with kind "porthelper".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/search_library.h"
#include "host/base/codepage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/base/format.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/spooler/winspool.h"
#include "spooler/port_util.h"

namespace {

// The version HelperInstall copies in and records; HelperInstall compares it part by part with the
// recorded one, most significant part first.
constexpr DWORD kPackageVersion[4] = {2, 10, 0, 0};
constexpr DWORD kInstallFailed = 1603;

void Log(const std::string& text) { host::Journal("porthelper", text); }

// A null pointer gives an empty text, which PortNameOf and MakePort then turn into a refusal.
std::u16string Ansi16(const char* text) {
    if (text == nullptr) return {};
    WCHAR buffer[520] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, 519);
    return buffer;
}

// The folder this library was loaded from, with its backslash.
std::u16string OwnFolder() {
    // HelperInstall copies this library under its system name, so a loaded copy may carry either
    // name; the first name with a loaded module wins.
    for (const char16_t* name : {kHelperLibrary, kHelperSystemName}) {
        HMODULE self = GetModuleHandleW(name);
        WCHAR path[MAX_PATH] = {};
        if (self == nullptr || GetModuleFileNameW(self, path, MAX_PATH) == 0) continue;
        std::u16string folder = path;
        // With the path "C:\x\a.dll" this keeps "C:\x\"; a path without a backslash gives npos + 1
        // = 0, so an empty folder.
        return folder.substr(0, folder.find_last_of(u'\\') + 1);
    }
    return {};
}

std::u16string SystemFolder() {
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return std::u16string(system) + u"\\";
}

bool InstalledVersion(DWORD (&version)[4]) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHelperVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    WCHAR text[64] = {};
    // One WCHAR is held back from the read size so the zeroed last element still ends the text,
    // even when the stored value fills the buffer.
    DWORD size = sizeof text - sizeof(WCHAR), type = 0;
    const bool read = RegQueryValueExW(key, u"Version", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(key);
    if (!read) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Anything but four dotted numbers counts as no installed version, the same as a missing key
    // or a value that is not REG_SZ.
    if (std::sscanf(host::U8(text).c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return false;
    version[0] = a, version[1] = b, version[2] = c, version[3] = d;
    return true;
}

void WriteValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // Creates the key when it is missing; a failure to open it or to write is not reported to the
    // caller.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHelperVersionKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

DWORD ReadOption() {
    HKEY key = nullptr;
    DWORD value = 0, size = sizeof value, type = 0;
    // A missing key or value reads as option off (0).
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHelperVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExW(key, u"Option", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS)
        value = 0;
    RegCloseKey(key);
    return value;
}

template <size_t N>
void CopyField(WCHAR (&field)[N], const std::u16string& text) {
    // Longer text is cut to N - 1 characters so the field always ends with a terminator.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

// A Standard TCP/IP LPR port: true when it was made or was there.
bool MakePort(const std::u16string& name, const std::u16string& host) {
    // Over-long names and hosts are refused here, so CopyField never has to cut them.
    if (name.empty() || host.empty() || name.size() > static_cast<size_t>(portutil::kMaxPortNameChars) ||
        host.size() > static_cast<size_t>(portutil::kMaxHostAddressChars))
        return false;
    PORT_DATA_1 data;
    std::memset(&data, 0, sizeof data);
    CopyField(data.sztPortName, name);
    data.dwVersion = 1;
    data.cbSize = sizeof data;
    data.dwProtocol = PROTOCOL_LPR_TYPE;
    data.dwPortNumber = 515;
    CopyField(data.sztHostAddress, host);
    CopyField(data.sztQueue, std::u16string(u"lp"));
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE xcv = nullptr;
    // Adding a port goes through the TCP/IP monitor's XCV handle, which is opened with administer
    // access.
    if (!OpenPrinterW(const_cast<LPWSTR>(portutil::kTcpMonitorXcvName), &xcv, &defaults)) return false;
    DWORD needed = 0, status = 0;
    const BOOL sent = XcvDataW(xcv, portutil::kAddPortCommand, reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0,
                               &needed, &status);
    ClosePrinter(xcv);
    // A port that already exists counts as made, so asking twice for the same port succeeds.
    return sent && (status == 0 || status == ERROR_ALREADY_EXISTS);
}

std::u16string PortNameOf(const std::u16string& text) {
    if (text.empty()) return {};
    return text.back() == u'.' ? text : text + u":";
}

}  // namespace

#define HELPER_EXPORT extern "C" __attribute__((visibility("default")))

HELPER_EXPORT void HelperGetPackageVersion(DWORD* a, DWORD* b, DWORD* c, DWORD* d) {
    if (a) *a = kPackageVersion[0];
    if (b) *b = kPackageVersion[1];
    if (c) *c = kPackageVersion[2];
    if (d) *d = kPackageVersion[3];
}

HELPER_EXPORT INT HelperEntry2() {
    const std::string answer = host::Machine::Current().Ini().Get("PortHelper", "Entry2");
    Log("HelperEntry2");
    // Base 0 lets the knob be written in hex or octal as well: "0x10" gives 16 and "010" gives 8.
    return answer.empty() ? 0 : static_cast<INT>(std::strtol(answer.c_str(), nullptr, 0));
}

HELPER_EXPORT INT HelperGetInstalledVersion(DWORD* a, DWORD* b, DWORD* c, DWORD* d) {
    DWORD version[4] = {};
    // When no version can be read, the out values are left as the caller set them.
    if (!InstalledVersion(version)) return 0;
    if (a) *a = version[0];
    if (b) *b = version[1];
    if (c) *c = version[2];
    if (d) *d = version[3];
    return 1;
}

HELPER_EXPORT INT HelperCreatePort(const char* address, char* portName, INT size, INT* result) {
    const std::u16string host = Ansi16(address);
    const std::u16string name = PortNameOf(host);
    const bool made = MakePort(name, host);
    Log("HelperCreatePort " + host::U8(name) + (made ? " made" : " refused"));
    // Both *result and the return value are 0 for a made port and 1 for a refused one.
    if (result) *result = made ? 0 : 1;
    if (!made || portName == nullptr || size < 1) return made ? 0 : 1;
    // A buffer too small for the name makes the conversion fail, so the caller gets an empty name
    // even though the port was made.
    const int written = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, portName, size, nullptr, nullptr);
    if (written <= 0) portName[0] = 0;
    return 0;
}

HELPER_EXPORT INT HelperIsOptionSupported(INT* value) {
    // Always reports the option as supported.
    if (value) *value = 1;
    return 1;
}

HELPER_EXPORT void HelperGetOptionState(INT* state) {
    if (state) *state = static_cast<INT>(ReadOption());
}

HELPER_EXPORT void HelperSetOption(INT on, INT) {
    // Any nonzero value is stored as 1; the second argument is ignored.
    const DWORD value = on ? 1 : 0;
    WriteValue(u"Option", REG_DWORD, &value, sizeof value);
    Log(std::string("HelperSetOption ") + (on ? "on" : "off"));
}

HELPER_EXPORT INT HelperCreatePortWithName(const char* value, const char* portText) {
    const std::u16string host = Ansi16(value);
    // Unlike HelperCreatePort, the port name comes from the separate text rather than the address,
    // and success returns 1 instead of 0.
    const std::u16string name = PortNameOf(Ansi16(portText));
    const bool made = MakePort(name, host);
    Log("HelperCreatePortWithName " + host::U8(name) + " " + host::U8(host) + (made ? " made" : " refused"));
    return made ? 1 : 0;
}

// These two only write to the journal; the stored option changes only through HelperSetOption.
HELPER_EXPORT void HelperApplyOptionOn() { Log("HelperApplyOptionOn"); }
HELPER_EXPORT void HelperApplyOptionOff() { Log("HelperApplyOptionOff"); }

HELPER_EXPORT INT HelperInstall() {
    const std::u16string from = OwnFolder();
    const std::u16string system = SystemFolder();
    DWORD installed[4] = {};
    bool older = false;
    if (InstalledVersion(installed)) {
        for (int i = 0; i < 4; ++i) {
            if (installed[i] == kPackageVersion[i]) continue;
            older = installed[i] < kPackageVersion[i];
            break;
        }
    }
    const struct {
        const char16_t* source;
        const char16_t* target;
    } files[] = {{kHelperLibrary, kHelperSystemName},
                 {kHelperCompanionB, kHelperCompanionB},
                 {kHelperCompanionC, kHelperCompanionC}};
    for (const auto& f : files) {
        // FALSE lets each copy overwrite a file already in the system folder; the first copy that
        // fails ends the install before the monitor is added.
        if (!CopyFileW((from + f.source).c_str(), (system + f.target).c_str(), FALSE)) {
            Log("HelperInstall failed: " + host::U8(f.source));
            return static_cast<INT>(kInstallFailed);
        }
    }
    MONITOR_INFO_2W monitor = {const_cast<LPWSTR>(kHelperMonitorName), nullptr, const_cast<LPWSTR>(kHelperCompanionB)};
    // A monitor that is already installed is accepted, so running the install again gets past this
    // step.
    if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)) &&
        GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
        Log("HelperInstall failed: monitor");
        return static_cast<INT>(kInstallFailed);
    }
    const std::u16string version = host::FormatW(u"%u.%u.%u.%u", kPackageVersion[0], kPackageVersion[1],
                                                 kPackageVersion[2], kPackageVersion[3]);
    // The version is recorded only after every copy and the monitor have succeeded, so a failed
    // install leaves the previous record in place; the size includes the terminating WCHAR.
    WriteValue(u"Version", REG_SZ, version.c_str(), static_cast<DWORD>((version.size() + 1) * sizeof(WCHAR)));
    Log(std::string("HelperInstall ") + (older ? "over an older version" : "done"));
    // A newer or equal installed version, or none at all, gives kHelperInstalled.
    return older ? kHelperInstalledRestart : kHelperInstalled;
}

#undef HELPER_EXPORT
