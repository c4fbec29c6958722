// The maker's port SDK HOVA_SDK.dll, which lies with the discovery libraries
// in the work folder's DDI folder: "CreatePort"(monitor, address, queue,
// options, refer flag, out port name) makes a Standard TCP/IP port; the name
// is a BSTR the caller frees, empty when no port was made; the code is one of
// kHova*. Plain C types, shared with the stand-in.
#pragma once

#include "host/base/types.h"
#include "host/com/com.h"

inline constexpr char16_t kHovaSdkLibrary[] = u"HOVA_SDK.dll";
inline constexpr char kCreatePortExport[] = "CreatePort";

using CreatePortFn = INT (*)(BSTR monitor, LPCWSTR address, BSTR queue, BSTR options, INT referTcpmon,
                             BSTR* portName);

// CreatePort's codes.
constexpr INT kHovaSuccess = 0x10000;
constexpr INT kHovaGeneralError = 0x20000;
constexpr INT kHovaUnknownDevice = 0x40000;
constexpr INT kHovaPortMonitorInstallFailed = 0x80000;
constexpr INT kHovaPortCreationFailed = 0x100000;
constexpr INT kHovaDriverInstallFailed = 0x200000;
constexpr INT kHovaPrinterCreationFailed = 0x400000;

// The name of a code: "HOVA_SUCCESS" ... and "default" for any other.
inline const char* HovaCodeName(INT code) {
    switch (code) {
        case kHovaSuccess: return "HOVA_SUCCESS";
        case kHovaGeneralError: return "HOVA_GENERAL_ERROR";
        case kHovaUnknownDevice: return "UNKNOWN_DEVICE";
        case kHovaPortMonitorInstallFailed: return "PORT_MONITOR_INSTALL_FAILED";
        case kHovaPortCreationFailed: return "PORT_CREATION_FAILED";
        case kHovaDriverInstallFailed: return "DRIVER_INSTALL_FAILED";
        case kHovaPrinterCreationFailed: return "PRINTER_CREATION_FAILED";
        default: return "default";
    }
}
