// Printer handles (OpenPrinterW): a local printer, the local server, a printer
// of the simulated network, an internet printer, or a transceive handle of a
// port monitor or a port.
#pragma once

#include <memory>
#include <string>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"

namespace host::spooler {

struct PrinterHandle : KernelObject {
    enum class Type { Printer, Server, Remote, Http, XcvMonitor, XcvPort };
    PrinterHandle(Type t, std::u16string n, DWORD a) : KernelObject(ObjectKind::Other), type(t), name(std::move(n)), access(a) {}
    Type type;
    std::u16string name;  // printer, "\\server\share", URL, monitor or port
    DWORD access;
    // An internet printer's driver, as its server reports it ("" when it reports none).
    std::u16string driver;
};

// The handle's object, or null with ERROR_INVALID_HANDLE as the last error.
inline std::shared_ptr<PrinterHandle> LookupPrinter(HANDLE h) {
    auto o = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(h));
    if (!o) SetLastError(ERROR_INVALID_HANDLE);
    return o;
}

// A text argument; null gives "".
inline std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Whether a server name names this machine: none, "", or its computer name
// with or without the leading backslashes.
inline bool LocalServer(const WCHAR* name) {
    if (!name || !*name) return true;
    std::u16string n(name);
    while (!n.empty() && n[0] == u'\\') n.erase(0, 1);
    return EqualNoCase(n, U16(Machine::Current().Ini().Get("User", "ComputerName")));
}

}  // namespace host::spooler
