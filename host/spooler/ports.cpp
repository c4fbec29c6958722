// Ports and port monitors, and the Standard TCP/IP monitor's transceive
// commands ("AddPort", "ConfigPort", "DeletePort", "MonitorUI").
#include <algorithm>
#include <cstring>

#include "host/base/utf.h"
#include "host/fs/env.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/registry/registry.h"
#include "host/services/pack.h"
#include "host/spooler/handle.h"
#include "host/spooler/model.h"
#include "host/spooler/winspool.h"
#include "host/ui/ui.h"

using namespace host;
using namespace host::spooler;

namespace {

// Both the Xcv DeletePort status and DeletePortW's last error use this value when any printer
// still lists the port.
constexpr DWORD ERROR_BUSY_PORT = 170;  // ERROR_BUSY

// A fixed-size text field of a request, up to its first null.
std::u16string Field(const WCHAR* field, size_t size) {
    // Counts characters up to the first null but never past size, so a field that fills its whole
    // array yields all size characters; e.g. a 64-character port name with no null comes back as
    // 64 characters, which XcvAddPort then refuses.
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::u16string(field, n);
}

bool IsDottedAddress(const std::u16string& s) {
    int dots = 0, digits = 0;
    for (char16_t c : s) {
        if (c == u'.') {
            // A dot with no digits before it (a leading dot or two dots in a row) ends the test.
            if (!digits) return false;
            ++dots;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            // A fourth digit in one group ends the test.
            if (++digits > 3) return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

// A printer's port field may list several ports joined by commas, and each piece is compared to
// the port without case.
bool PortInUse(std::u16string_view port) {
    for (const auto& p : Printers()) {
        size_t start = 0;
        // The <= lets the loop test the last piece, including an empty one after a trailing comma;
        // e.g. "LPT1:,FILE:" tests "LPT1:" (start 0, cut 5), then "FILE:" (start 6, cut 11), then
        // start 12 ends the loop.
        while (start <= p.port.size()) {
            size_t cut = p.port.find(u',', start);
            if (cut == std::u16string::npos) cut = p.port.size();
            if (EqualNoCase(std::u16string_view(p.port).substr(start, cut - start), port)) return true;
            start = cut + 1;
        }
    }
    return false;
}

// Writes the Standard TCP/IP values of one port under its TcpPortKey key; both a new port and a
// reconfigured one come through here, so every value is written each time.
void WriteTcpValues(const PORT_DATA_1& d, const std::u16string& name) {
    std::u16string key = TcpPortKey(name);
    std::u16string host = Field(d.sztHostAddress, 49);
    std::u16string ip = Field(d.sztIPAddress, 16);
    if (ip.empty() && IsDottedAddress(host)) {
        ip = host;
        host.clear();
    }
    auto sz = [&](const char16_t* n, const std::u16string& v) { reg::Put(HKEY_LOCAL_MACHINE, key, n, REG_SZ, reg::Sz(v)); };
    auto dw = [&](const char16_t* n, DWORD v) { reg::Put(HKEY_LOCAL_MACHINE, key, n, REG_DWORD, reg::Dword(v)); };
    dw(u"Protocol", d.dwProtocol);
    // A zero version is stored as 1.
    dw(u"Version", d.dwVersion ? d.dwVersion : 1);
    sz(u"HostName", host);
    sz(u"IPAddress", ip);
    sz(u"HWAddress", u"");
    // A zero port number takes the protocol's usual port: 515 for LPR, else 9100 for raw printing.
    dw(u"PortNumber", d.dwPortNumber ? d.dwPortNumber : (d.dwProtocol == PROTOCOL_LPR_TYPE ? 515 : 9100));
    sz(u"SNMP Community", Field(d.sztSNMPCommunity, 33));
    dw(u"SNMP Enabled", d.dwSNMPEnabled);
    dw(u"SNMP Index", d.dwSNMPDevIndex);
    sz(u"Queue", Field(d.sztQueue, 33));
    dw(u"Double Spool", d.dwDoubleSpool);
}

// "AddPort": the request's status (0 when the port was made).
DWORD XcvAddPort(const BYTE* input, DWORD size) {
    // The request must hold a whole PORT_DATA_1; it is copied out so the caller's buffer needs no
    // particular alignment.
    if (!input || size < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
    PORT_DATA_1 d;
    std::memcpy(&d, input, sizeof d);
    std::u16string name = Field(d.sztPortName, 64);
    // The name field holds 64 characters, but a name that fills it with no null is refused, so 63
    // is the longest accepted.
    if (name.empty() || name.size() > 63) return ERROR_INVALID_PARAMETER;
    // Only the raw and LPR protocols can be stored.
    if (d.dwProtocol != PROTOCOL_RAWTCP_TYPE && d.dwProtocol != PROTOCOL_LPR_TYPE) return ERROR_INVALID_PARAMETER;
    // An injected refusal for this name, or for "*", is taken before the existence check and
    // becomes the status: an empty value means ERROR_ACCESS_DENIED, anything else is read as a
    // decimal number.
    if (auto code = TakeInjection("xcv-addport", name)) return code->empty() ? ERROR_ACCESS_DENIED : std::stoul(*code);
    // The existence check, the port's creation and its values share one state transaction, and
    // Commit is reached only after all three.
    Db::Transaction tx(Machine::Current().State());
    // A duplicate name is ERROR_ALREADY_EXISTS, checked inside the transaction so nothing else is
    // written.
    if (FindPort(name)) return ERROR_ALREADY_EXISTS;
    if (!CreatePort(kTcpMonitor, name)) return ERROR_ACCESS_DENIED;
    WriteTcpValues(d, name);
    tx.Commit();
    return ERROR_SUCCESS;
}

// Reconfigures a port named in the request rather than by the handle; a missing port or one of
// another monitor is ERROR_UNKNOWN_PORT.
DWORD XcvConfigPort(const BYTE* input, DWORD size) {
    if (!input || size < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
    PORT_DATA_1 d;
    std::memcpy(&d, input, sizeof d);
    auto port = FindPort(Field(d.sztPortName, 64));
    if (!port || !EqualNoCase(port->monitor, kTcpMonitor)) return ERROR_UNKNOWN_PORT;
    // Writes under the name FindPort returned, not the request's spelling.
    WriteTcpValues(d, port->name);
    return ERROR_SUCCESS;
}

// The name comes from the input when it holds at least one character, read as at most 64
// characters (size / 2 counts them); otherwise from the port handle, and a monitor handle with no
// input passes an empty name.
DWORD XcvDeletePort(const BYTE* input, DWORD size, const std::u16string& handlePort) {
    std::u16string name = handlePort;
    // E.g. 10 input bytes let Field read at most 5 characters, stopping earlier at a null.
    if (input && size >= 2) name = Field(reinterpret_cast<const WCHAR*>(input), std::min<size_t>(64, size / 2));
    auto port = FindPort(name);
    if (!port) return ERROR_UNKNOWN_PORT;
    // A port that any printer still lists is refused with ERROR_BUSY.
    if (PortInUse(port->name)) return ERROR_BUSY_PORT;
    // A removal that the model refuses becomes ERROR_ACCESS_DENIED.
    return RemovePort(*port) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// "PortIsValid" of the local port monitor: LPTn:, COMn: and FILE: are ports;
// anything else must be a file that can be written or created.
DWORD XcvPortIsValid(const BYTE* input) {
    if (!input) return ERROR_INVALID_PARAMETER;
    std::u16string name(reinterpret_cast<const WCHAR*>(input));  // the size given does not count
    // A device is the prefix, at least one digit and a closing colon, with only digits between:
    // "LPT1:" and "com12:" pass, "LPT:" (too short) and "LPTx:" fail.
    auto isDevice = [&](std::u16string_view prefix) {
        if (name.size() < prefix.size() + 2 || !EqualNoCase(std::u16string_view(name).substr(0, prefix.size()), prefix) ||
            name.back() != u':')
            return false;
        for (size_t i = prefix.size(); i + 1 < name.size(); ++i)
            if (name[i] < u'0' || name[i] > u'9') return false;
        return true;
    };
    if (isDevice(u"LPT") || isDevice(u"COM") || EqualNoCase(name, u"FILE:")) return ERROR_SUCCESS;
    // The empty name is checked only after the device names, and is ERROR_PATH_NOT_FOUND.
    if (name.empty()) return ERROR_PATH_NOT_FOUND;
    // An existing file is opened for writing without sharing; failing that, a new one is created
    // with delete-on-close so the test leaves no file behind.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The status is the last error of the second attempt, e.g. a missing folder or a file locked
    // by another opener.
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return ERROR_SUCCESS;
}

// A monitor's library is loaded as the spooler loads it, from the system
// folder, and must export a monitor's initialisation.
DWORD CheckMonitorLibrary(const std::u16string& dll) {
    // A bare name with no backslash, slash or colon is looked up in the machine's System folder,
    // e.g. "mon.dll" becomes "<System>\mon.dll"; a name with a path part is used as given.
    std::u16string path = dll.find_first_of(u"\\/:") == std::u16string::npos ? fs::MachineFolder("System") + u"\\" + dll : dll;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return ERROR_MOD_NOT_FOUND;
    // Either export is enough; the library is freed at once, so only the check leaves a trace.
    bool initialises = GetProcAddress(module, "InitializePrintMonitor2") || GetProcAddress(module, "InitializePrintMonitor");
    FreeLibrary(module);
    // A library that does not load is ERROR_MOD_NOT_FOUND, and one without either export is
    // ERROR_PROC_NOT_FOUND.
    return initialises ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
}

}  // namespace

// Both counts are zeroed before any other check, so each failure after the first leaves 0 in them;
// needed is filled even when the buffer is short, so the caller can retry with that size.
BOOL EnumPortsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned) {
    if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
    *needed = 0;
    *returned = 0;
    if (!SpoolerUp()) return FALSE;
    // A server name that LocalServer refuses is ERROR_INVALID_NAME.
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    auto ports = Ports();
    // r.needed is the byte count of all records with their strings, and r.fits tells whether the
    // buffer held them.
    pack::Result r;
    if (level == 1) {
        r = pack::Records<PORT_INFO_1W>(ports.size(), buffer, cbBuf, [&](size_t i, PORT_INFO_1W& o, pack::Packer& p) {
            o.pName = p.Str(ports[i].name);
        });
    } else if (level == 2) {
        r = pack::Records<PORT_INFO_2W>(ports.size(), buffer, cbBuf, [&](size_t i, PORT_INFO_2W& o, pack::Packer& p) {
            o.pPortName = p.Str(ports[i].name);
            o.pMonitorName = p.Str(ports[i].monitor);
            o.pDescription = p.Str(ports[i].description);
            o.fPortType = ports[i].type;
        });
    } else {
        return Fail(ERROR_INVALID_LEVEL);
    }
    *needed = r.needed;
    // On a short buffer returned stays 0 while needed carries the size.
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *returned = static_cast<DWORD>(ports.size());
    return TRUE;
}

// The monitor's dialog ends in a text answer: "port:NAME", "port:NAME,ADDRESS", "error:N", or
// anything else, which cancels.
BOOL AddPortW(LPWSTR name, HWND owner, LPWSTR monitorName) {
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    if (!monitorName || !*monitorName) return Fail(ERROR_INVALID_PARAMETER);
    auto monitor = FindMonitor(monitorName);
    if (!monitor) return Fail(ERROR_INVALID_PARAMETER);
    // The monitor's window: what the person does is scripted, or, at real
    // windows, the Local Port and Standard TCP/IP Port monitors ask.
    const bool tcp = EqualNoCase(monitor->name, kTcpMonitor);
    // An injected answer for the monitor, or "*", comes first; only with none queued do the TCP
    // and Local monitors ask through the UI, and any other monitor cancels.
    std::string a = TakeInjection("addport", monitor->name).value_or("");
    if (a.empty() && (tcp || EqualNoCase(monitor->name, kLocalMonitor))) a = ui::AskPortMonitor(owner, tcp);
    if (a.empty()) a = "cancel";
    // Every outcome is journalled, a cancel included.
    Journal("dialog", "add port monitor=\"" + U8(monitor->name) + "\" -> " + a);
    if (a.rfind("port:", 0) == 0) {
        // "port:NAME", and for a Standard TCP/IP port "port:NAME,ADDRESS".
        const std::u16string text = U16(a.substr(5));
        const size_t comma = text.find(u',');
        const std::u16string port = text.substr(0, comma);
        const std::u16string address = comma == std::u16string::npos ? u"" : text.substr(comma + 1);
        if (port.empty() || (comma != std::u16string::npos && (!tcp || address.empty())))
            return Fail(ERROR_INVALID_PARAMETER);
        Db::Transaction tx(Machine::Current().State());
        // The duplicate check runs inside the transaction, so an existing port leaves nothing
        // written.
        if (FindPort(port)) return Fail(ERROR_ALREADY_EXISTS);
        if (!CreatePort(monitor->name, port)) return Fail(ERROR_ACCESS_DENIED);
        // Only a TCP answer with an address gets TCP values; "port:NAME" at the TCP monitor
        // creates the port without any.
        if (!address.empty()) {
            // The monitor's defaults: raw printing on port 9100, SNMP status with community "public".
            PORT_DATA_1 d{};
            // The copies stop at 63 and 48 characters, and d{} zeroed the arrays, so a null
            // follows each within the 64 and 49 characters that Field reads back.
            port.copy(d.sztPortName, std::min<size_t>(port.size(), 63));
            address.copy(d.sztHostAddress, std::min<size_t>(address.size(), 48));
            std::u16string(u"public").copy(d.sztSNMPCommunity, 6);
            d.dwVersion = 1;
            d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
            d.dwPortNumber = 9100;
            d.dwSNMPEnabled = 1;
            d.dwSNMPDevIndex = 1;
            WriteTcpValues(d, port);
        }
        tx.Commit();
        return TRUE;
    }
    // "error:N" fails with last error N, e.g. "error:5" gives 5.
    if (a.rfind("error:", 0) == 0) return Fail(static_cast<DWORD>(std::stoul(a.substr(6))));
    // Every other answer, including an empty one turned into "cancel", fails with ERROR_CANCELLED.
    return Fail(ERROR_CANCELLED);
}

BOOL DeletePortW(LPWSTR name, HWND, LPWSTR portName) {
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    if (!portName) return Fail(ERROR_INVALID_PARAMETER);
    auto port = FindPort(portName);
    if (!port) return Fail(ERROR_NOT_SUPPORTED);  // no monitor has the port
    // A port still listed by any printer is refused with ERROR_BUSY.
    if (PortInUse(port->name)) return Fail(ERROR_BUSY_PORT);
    if (!RemovePort(*port)) return Fail(ERROR_ACCESS_DENIED);
    return TRUE;
}

BOOL EnumMonitorsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned) {
    if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
    *needed = 0;
    *returned = 0;
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    auto monitors = Monitors();
    // At level 2 every monitor reports the machine's own environment name.
    std::u16string env = NativeEnvironment().name;
    pack::Result r;
    if (level == 1) {
        r = pack::Records<MONITOR_INFO_1W>(monitors.size(), buffer, cbBuf, [&](size_t i, MONITOR_INFO_1W& o, pack::Packer& p) {
            o.pName = p.Str(monitors[i].name);
        });
    } else if (level == 2) {
        r = pack::Records<MONITOR_INFO_2W>(monitors.size(), buffer, cbBuf, [&](size_t i, MONITOR_INFO_2W& o, pack::Packer& p) {
            o.pName = p.Str(monitors[i].name);
            o.pEnvironment = p.Str(env);
            o.pDLLName = p.Str(monitors[i].dll);
        });
    } else {
        return Fail(ERROR_INVALID_LEVEL);
    }
    *needed = r.needed;
    if (!r.fits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *returned = static_cast<DWORD>(monitors.size());
    return TRUE;
}

// Installs a monitor at level 2 only, checking in order: names present, the environment known when
// one is given, no monitor of that name, and a library that loads and exports an initialisation;
// only then is the DLL name written as the Driver value of Print\Monitors\<name>.
BOOL AddMonitorW(LPWSTR name, DWORD level, LPBYTE monitors) {
    if (!SpoolerUp()) return FALSE;
    if (!LocalServer(name)) return Fail(ERROR_INVALID_NAME);
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    const auto* m = reinterpret_cast<const MONITOR_INFO_2W*>(monitors);
    if (!m || !m->pName || !*m->pName || !m->pDLLName || !*m->pDLLName) return Fail(ERROR_INVALID_PARAMETER);
    // A null or empty environment skips the environment check.
    if (m->pEnvironment && *m->pEnvironment && !FindEnvironment(m->pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (FindMonitor(m->pName)) return Fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
    if (DWORD rc = CheckMonitorLibrary(m->pDLLName)) return Fail(rc);
    std::u16string key = std::u16string(kPrintKey) + u"\\Monitors\\" + m->pName;
    if (reg::Put(HKEY_LOCAL_MACHINE, key, u"Driver", REG_SZ, reg::Sz(m->pDLLName)) != ERROR_SUCCESS)
        return Fail(ERROR_ACCESS_DENIED);
    Journal("spooler", "add monitor \"" + U8(m->pName) + "\" dll=\"" + U8(m->pDLLName) + "\"");
    // The last error is set to success explicitly on this path.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// TRUE means only that the command was carried; its own outcome is in *status, so even an unknown
// command returns TRUE with ERROR_INVALID_FUNCTION.
BOOL XcvDataW(HANDLE xcv, LPCWSTR dataName, PBYTE inputData, DWORD inputSize, PBYTE outputData, DWORD outputSize,
              PDWORD outputNeeded, PDWORD status) {
    if (!SpoolerUp()) return FALSE;
    auto h = LookupPrinter(xcv);
    if (!h) return FALSE;
    if (h->type != PrinterHandle::Type::XcvMonitor && h->type != PrinterHandle::Type::XcvPort)
        return Fail(ERROR_INVALID_HANDLE);
    // What the remote call cannot carry: a missing buffer of a given size, no
    // place for the size needed or for the status.
    if ((!inputData && inputSize) || (!outputData && outputSize) || !outputNeeded || !status)
        return Fail(RPC_X_NULL_REF_POINTER);
    if (!dataName) return Fail(ERROR_INVALID_PARAMETER);
    *outputNeeded = 0;
    std::u16string command(dataName);
    std::u16string monitor = h->name;
    // A port handle takes its monitor from the port's record; a port removed since opening gives
    // an empty monitor, and then only DeletePort and MonitorUI still run.
    if (h->type == PrinterHandle::Type::XcvPort) {
        auto port = FindPort(h->name);
        monitor = port ? port->monitor : u"";
    }
    bool tcp = EqualNoCase(monitor, kTcpMonitor);
    bool local = EqualNoCase(monitor, kLocalMonitor);
    // Commands match without case and each needs its monitor: PortIsValid only at Local Port,
    // AddPort only on a TCP monitor handle, ConfigPort on either TCP handle, DeletePort and
    // MonitorUI on any.
    if (EqualNoCase(command, u"PortIsValid") && local) {
        *status = XcvPortIsValid(inputData);
    } else if (EqualNoCase(command, u"AddPort") && tcp && h->type == PrinterHandle::Type::XcvMonitor) {
        *status = XcvAddPort(inputData, inputSize);
    } else if (EqualNoCase(command, u"ConfigPort") && tcp) {
        *status = XcvConfigPort(inputData, inputSize);
    } else if (EqualNoCase(command, u"DeletePort")) {
        *status = XcvDeletePort(inputData, inputSize, h->type == PrinterHandle::Type::XcvPort ? h->name : u"");
    } else if (EqualNoCase(command, u"MonitorUI")) {
        auto m = FindMonitor(monitor);
        // TCP reports its UI library, any other known monitor its own library, an unknown one an
        // empty string; e.g. "tcpmonui.dll" is 12 characters plus null, 26 bytes.
        std::u16string ui = tcp ? u"tcpmonui.dll" : (m ? m->dll : u"");
        DWORD bytes = static_cast<DWORD>((ui.size() + 1) * sizeof(WCHAR));
        *outputNeeded = bytes;
        // The size needed is set even when the buffer is short; the short buffer shows only in
        // *status.
        if (!outputData || outputSize < bytes) {
            *status = ERROR_INSUFFICIENT_BUFFER;
        } else {
            std::memcpy(outputData, ui.c_str(), bytes);
            *status = ERROR_SUCCESS;
        }
    } else {
        *status = ERROR_INVALID_FUNCTION;
    }
    // Every command is journalled with its status, including refused and unknown ones.
    Journal("spooler", "xcv " + U8(command) + " on \"" + U8(h->name) + "\" -> " + std::to_string(*status));
    return TRUE;
}
