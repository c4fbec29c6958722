// The simulated network in state.db: the host table (names, 127.x.y.z
// addresses, the port a simulated printer's SNMP agent really listens on),
// servers with their domain or workgroup, their shares, and injected failures.
// This computer is a server too: its shares are kept under the server "".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/types.h"
#include "host/net/netapi.h"

namespace host::net {

struct HostEntry {
    std::string name;
    std::string address;  // dotted IPv4
    int snmpPort = 0;     // the agent's real UDP port for port 161; 0 = no agent
};
std::optional<HostEntry> FindHostByName(std::string_view name);
std::optional<HostEntry> FindHostByAddress(std::string_view address);
// Every host of the table, in the order they were added.
std::vector<HostEntry> Hosts();

// machine.ini [User] ComputerName and Domain.
std::string ComputerName();
std::string DomainName();
// True for "", ".", "\\\\.", and this computer's name with or without "\\\\".
bool IsThisComputer(std::u16string_view server);

struct Server {
    std::u16string name;
    std::u16string domain;
    std::u16string comment;
};
// Every server of the simulated network, this computer first.
std::vector<Server> Servers();

struct Share {
    std::u16string name;
    DWORD type = STYPE_DISKTREE;
    std::u16string remark;
    std::u16string path;
    std::u16string printer;  // this computer's printer shared under the name, "" for any other share
};
// The shares of a server ("\\\\NAME" or "NAME"; this computer for null or its
// own name), in the order they were added; nothing for an unknown server. This
// computer also shares each of its shared printers under its share name, as a
// print queue (STYPE_PRINTQ, remark its comment, path "<printer>,LocalsplOnly"),
// for as long as the printer is there and shared.
std::optional<std::vector<Share>> Shares(std::u16string_view server);

// An injected failure of a function ("NetShareEnum", "gethostbyname" ...):
// the code to fail with, or 0. Each call uses up one of a limited count.
DWORD TakeFault(const char* function);

}  // namespace host::net
