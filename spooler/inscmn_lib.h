// The wrapper of the common installer library InsCmn.dll: loads the library from
// the work folder and calls the functions of its table. This holds every
// operation that the install engine calls, with least bodies.
#pragma once

#include "host/base/types.h"

class CInsCmnLib {
public:
    CInsCmnLib() = default;
    virtual ~CInsCmnLib() = default;
    CInsCmnLib(const CInsCmnLib&) = delete;
    CInsCmnLib& operator=(const CInsCmnLib&) = delete;

    // Loads the library once per process; 0 when it is loaded.
    virtual DWORD Load();
    // Reads the list of driver files that an earlier run staged (error 5 when missing).
    virtual DWORD LoadFileListCache();
    virtual DWORD SaveFileListCache();
    // Non-zero when the library knows the driver (a finding for the caller).
    virtual DWORD CallFunction5(LPCWSTR driverName);
    // A shortcut in the all users' program menu; negative on failure.
    virtual INT CallFunction21(LPCWSTR menuFolder, LPCWSTR linkName, LPCWSTR target, LPCWSTR workFolder);
    // Negative on failure.
    virtual INT ExtractCabinet(LPCWSTR cabinet, LPCWSTR destination);
    // The model's driver record (184 bytes) from the INF; 0 on success.
    virtual DWORD GetModelDriverInfo(LPCWSTR infPath, LPCWSTR model, void* record, INT environment);
};

class CInsCmnLibEx : public CInsCmnLib {};
