// Printer handles (OpenPrinterW): a local printer, the local server, a printer
// of the simulated network, an internet printer, or a transceive handle of a
// port monitor or a port.
#pragma once

#include <memory>
#include <string>

#include "host/base/handles.h"
#include "host/base/lasterror.h"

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

inline BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace host::spooler
