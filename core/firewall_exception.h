// The firewall exception component (authorised applications of Windows
// Firewall). The start-up only creates and deletes it.
#pragma once

class CFirewallException {
public:
    CFirewallException() = default;
    virtual ~CFirewallException() = default;
};
class CFirewallExceptionEx : public CFirewallException {};
