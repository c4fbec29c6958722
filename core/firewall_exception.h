// The firewall exception component: the applications that Windows Firewall
// lets through in its current profile, read and changed over the firewall's
// COM interfaces. It belongs to the thread that created it.
#pragma once

#include "host/base/types.h"

struct INetFwProfile;
struct INetFwAuthorizedApplications;

class CFirewallException {
public:
    // Initialises COM (apartment-threaded) and reaches the current profile.
    CFirewallException();
    // Releases the profile; uninitialises COM when this object initialised it.
    virtual ~CFirewallException();
    // 1 when the current profile has the firewall on.
    virtual DWORD IsFirewallEnabled();
    // 1 when an authorised application with this image path exists and is enabled.
    virtual DWORD IsApplicationEnabled(LPCWSTR imagePath);
    // Adds an authorised application: 1 on success, or when the firewall is
    // off or the application is already there and enabled; else 0.
    virtual DWORD AddApplication(LPCWSTR name, LPCWSTR imagePath);
    // 1 when the firewall accepted the removal of the application of that path.
    virtual DWORD RemoveApplication(LPCWSTR imagePath);
    // 1 when an application of that name (without regard to case) exists; its
    // image path goes to `out` (260 characters) when given. A firewall that is
    // off answers 1 and leaves `out` alone.
    virtual DWORD FindApplicationPath(LPCWSTR name, LPWSTR out);
    virtual DWORD IsVistaOrLater();
    // Reaches the current profile again: the COM result.
    virtual HRESULT Init();

    CFirewallException(const CFirewallException&) = delete;
    CFirewallException& operator=(const CFirewallException&) = delete;

protected:
    INetFwProfile* profile_ = nullptr;
    BOOL comInitialized_ = FALSE;

private:
    void Release();
    INetFwAuthorizedApplications* Applications();
};
class CFirewallExceptionEx : public CFirewallException {};
