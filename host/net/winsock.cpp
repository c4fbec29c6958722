// Winsock over the real sockets of os_socket.cpp. A SOCKET is a small value of
// our own (a multiple of 4, like a kernel handle) naming a Linux descriptor.
#include "host/net/winsock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/base/clock.h"
#include "host/base/codepage.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/net/netstate.h"
#include "host/net/os_socket.h"

namespace host::net {
namespace {

// The port callers address; Destination redirects it to the port the host table gives for the
// host's agent.
constexpr USHORT kSnmpPort = 161;

// State per SOCKET value, held by shared_ptr so a call that found it keeps it alive while
// closesocket removes it from the map.
struct Sock {
    int fd = -1;
    int type = SOCK_STREAM;
    // Set only by connect and only for datagram sockets; send then reports success without
    // sending, recv and recvfrom report WSAECONNRESET.
    bool noAgent = false;  // connected to port 161 of a host without an SNMP agent
    bool nonBlocking = false;
    bool broadcast = false;  // SO_BROADCAST
    // Kept in the virtual milliseconds the caller set, so getsockopt returns that value while the
    // real socket gets RealWaitMs of it.
    DWORD receiveTimeout = 0;  // virtual milliseconds, as set
    DWORD sendTimeout = 0;
};

// A blocking call that ran out of its time-out reports WSAETIMEDOUT.
int TimedOut(const Sock& sock, int error, bool receiving) {
    // The Linux side reports a spent SO_RCVTIMEO as EAGAIN, hence WSAEWOULDBLOCK; a blocking
    // socket with a time-out of 3000 reports WSAETIMEDOUT instead, while a non-blocking one keeps
    // WSAEWOULDBLOCK.
    if (error == WSAEWOULDBLOCK && !sock.nonBlocking && (receiving ? sock.receiveTimeout : sock.sendTimeout))
        return WSAETIMEDOUT;
    return error;
}

// WSAStartup calls minus successful WSACleanup calls; any value above 0 lets the other calls run.
std::atomic<int> g_startups{0};
std::mutex g_socketsLock;
// Every access of the map is made under g_socketsLock.
std::map<SOCKET, std::shared_ptr<Sock>>& Sockets() {
    static auto* t = new std::map<SOCKET, std::shared_ptr<Sock>>;
    return *t;
}
// Add hands out 0x100, 0x104, 0x108 and so on under g_socketsLock; a value is never taken twice
// while the counter grows.
SOCKET g_next = 0x100;

// Lets a failing path set the last error and return SOCKET_ERROR in one statement.
int Error(int code) {
    SetLastError(static_cast<DWORD>(code));
    return SOCKET_ERROR;
}

bool Started() {
    if (g_startups.load() > 0) return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

// The socket behind a value; null with the last error set.
std::shared_ptr<Sock> Find(SOCKET s) {
    // Started sets WSANOTINITIALISED itself, so a null result always comes with the last error
    // set.
    if (!Started()) return nullptr;
    std::lock_guard<std::mutex> guard(g_socketsLock);
    auto it = Sockets().find(s);
    if (it == Sockets().end()) {
        SetLastError(WSAENOTSOCK);
        return nullptr;
    }
    // A copy of the shared_ptr is taken under the lock, so the caller can use the Sock after the
    // lock is released.
    return it->second;
}

SOCKET Add(int fd, int type) {
    auto sock = std::make_shared<Sock>();
    sock->fd = fd;
    sock->type = type;
    std::lock_guard<std::mutex> guard(g_socketsLock);
    SOCKET s = g_next;
    g_next += 4;
    Sockets()[s] = sock;
    return s;
}

std::string Dotted(ULONG networkOrder) {
    const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// The first byte in memory of a network-order address is its first part.
bool IsLoopback(ULONG networkOrder) { return (reinterpret_cast<const unsigned char*>(&networkOrder))[0] == 127; }

// Checks a destination and applies the SNMP port mapping. False with the last
// error set when the address may not be reached.
bool Destination(const sockaddr* to, int length, ULONG& address, USHORT& port, bool& noAgent) {
    // At least the size of a sockaddr_in is needed before its fields are read.
    if (!to || length < static_cast<int>(sizeof(sockaddr_in))) {
        SetLastError(WSAEFAULT);
        return false;
    }
    if (to->sa_family != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(to);
    address = in->sin_addr.s_addr;
    port = in->sin_port;
    noAgent = false;
    // Every address outside 127.x.y.z fails, so an application reaches only hosts of the table or
    // this computer.
    if (!IsLoopback(address)) {
        SetLastError(WSAENETUNREACH);  // only the loopback range is reachable
        return false;
    }
    if (ntohs(port) == kSnmpPort) {
        if (auto host = FindHostByAddress(Dotted(address))) {
            if (host->snmpPort > 0) port = htons(static_cast<USHORT>(host->snmpPort));
            else noAgent = true;
        }
    }
    return true;
}

void JournalSnmp(ULONG address, int length) {
    Journal("snmp", Dotted(address) + " request of " + std::to_string(length) + " bytes");
}

// A virtual duration in real milliseconds; a real network wait is never
// shorter than 50 ms, so a loopback peer has time to answer.
int RealWaitMs(std::uint64_t virtualMs) {
    // A virtual 0 stays 0, which callers treat as no wait or no time-out; if the clock gives 10
    // real ms for a virtual second, the wait is 50 ms.
    if (virtualMs == 0) return 0;
    double real = clock::RealMsFor(virtualMs);
    return static_cast<int>(std::max(50.0, std::min(real, 2147483647.0)));
}

// Copies at most *length bytes but always sets *length to the full size of a sockaddr_in.
void FillSockaddr(sockaddr* out, int* length, std::uint32_t address, std::uint16_t port) {
    if (!out || !length) return;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = address;
    std::memcpy(out, &in, static_cast<size_t>(std::min(*length, static_cast<int>(sizeof in))));
    *length = sizeof in;
}

// ---- names ------------------------------------------------------------------

struct Resolved {
    std::string name;
    ULONG address;  // network order
};

// inet_addr returns INADDR_NONE both on failure and for the broadcast address, so that one text is
// accepted by name.
bool ParseDotted(const char* cp, ULONG& out) {
    ULONG v = inet_addr(cp);
    if (v == INADDR_NONE && std::strcmp(cp, "255.255.255.255") != 0) return false;
    out = v;
    return true;
}

// Resolves a host name: a dotted address, "localhost", this computer, or the host table.
bool Resolve(const std::string& name, Resolved& out, int& error) {
    ULONG numeric = 0;
    if (!name.empty() && ParseDotted(name.c_str(), numeric)) {
        out = {name, numeric};
        return true;
    }
    // An empty name means this computer, which always resolves to 127.0.0.1.
    if (name.empty() || CompareNoCase8(name, ComputerName()) == 0) {
        out = {ComputerName(), htonl(INADDR_LOOPBACK)};
        return true;
    }
    if (CompareNoCase8(name, "localhost") == 0) {
        out = {"localhost", htonl(INADDR_LOOPBACK)};
        return true;
    }
    // A table host whose address is not dotted text is treated as not found.
    if (auto host = FindHostByName(name); host && ParseDotted(host->address.c_str(), numeric)) {
        out = {host->name, numeric};
        return true;
    }
    error = WSAHOST_NOT_FOUND;
    return false;
}

// A narrow name of a caller, in the machine's ANSI code page, as the host table
// keeps names (UTF-8); and a name of the table as a narrow caller reads it.
std::string FromAnsi(const char* name) { return name ? U8(AnsiToUtf16(GetACP(), name)) : std::string(); }
// Converts through UTF-16, the form both code-page routines work on.
std::string ToAnsi(const std::string& name) { return Utf16ToAnsi(GetACP(), U16(name)); }

// The per-thread hostent that gethostbyname and gethostbyaddr return.
struct HostentStore {
    hostent entry{};
    std::string name;
    ULONG address = 0;
    // An empty alias list, ended by its null.
    char* aliases[1] = {nullptr};
    // One address and the null that ends the list.
    char* addresses[2] = {nullptr, nullptr};
};

hostent* MakeHostent(const Resolved& r) {
    thread_local HostentStore store;
    store.name = ToAnsi(r.name);
    store.address = r.address;
    store.addresses[0] = reinterpret_cast<char*>(&store.address);
    store.entry.h_name = store.name.data();
    store.entry.h_aliases = store.aliases;
    store.entry.h_addrtype = AF_INET;
    store.entry.h_length = 4;
    store.entry.h_addr_list = store.addresses;
    // Clears the last error, as a successful lookup reports none.
    SetLastError(0);
    return &store.entry;
}

// An empty service gives port 0; "161" gives 161; "70000" fails as over 0xFFFF; six or more digits
// go on to the name list and fail there; names match without regard to case.
int ServicePort(const std::string& service, USHORT& port) {
    if (service.empty()) {
        port = 0;
        return 0;
    }
    if (service.find_first_not_of("0123456789") == std::string::npos && service.size() <= 5) {
        unsigned long n = std::stoul(service);
        if (n > 0xFFFF) return WSATYPE_NOT_FOUND;
        port = static_cast<USHORT>(n);
        return 0;
    }
    static const std::pair<const char*, USHORT> kServices[] = {
        {"snmp", 161}, {"snmptrap", 162}, {"http", 80}, {"https", 443}, {"printer", 515}, {"ipp", 631}};
    for (const auto& [name, p] : kServices)
        if (CompareNoCase8(service, name) == 0) {
            port = p;
            return 0;
        }
    return WSATYPE_NOT_FOUND;
}

// getaddrinfo for both character widths: one block per result, freed as one.
template <class Info, class Char>
int AddrInfo(const Char* node, const Char* service, const Info* hints, Info** result) {
    auto narrow = [](const Char* s) -> std::string {
        if (!s) return {};
        if constexpr (sizeof(Char) == 1) return FromAnsi(s);
        else return U8(s);
    };
    // Cleared first, so a caller always finds null after any failure below.
    if (result) *result = nullptr;
    if (!Started()) return WSANOTINITIALISED;
    auto fail = [](int code) {
        SetLastError(static_cast<DWORD>(code));
        return code;
    };
    // A missing result pointer is WSAEINVAL; a call with neither node nor service is EAI_NONAME.
    if (!result || (!node && !service)) return fail(!result ? WSAEINVAL : EAI_NONAME);
    const int flags = hints ? hints->ai_flags : 0;
    const int family = hints ? hints->ai_family : AF_UNSPEC;
    if (family != AF_UNSPEC && family != AF_INET) return fail(EAI_FAMILY);
    USHORT port = 0;
    if (int e = ServicePort(narrow(service), port)) return fail(e);
    Resolved r{};
    if (!node) {
        // Without a node the address is loopback, whether or not AI_PASSIVE is set.
        r = {"", htonl(INADDR_LOOPBACK)};  // also for AI_PASSIVE: a listener binds to loopback
    } else {
        std::string name = narrow(node);
        ULONG numeric = 0;
        int error = 0;
        if (flags & AI_NUMERICHOST) {
            // AI_NUMERICHOST takes dotted text only and never consumes an injected fault.
            if (!ParseDotted(name.c_str(), numeric)) return fail(EAI_NONAME);
            r = {name, numeric};
        } else if (TakeFault("getaddrinfo") != 0 || !Resolve(name, r, error)) {
            return fail(EAI_NONAME);
        }
    }
    std::basic_string<Char> canon;
    if (flags & AI_CANONNAME) {
        if constexpr (sizeof(Char) == 1) canon = ToAnsi(r.name);
        else canon = U16(r.name);
    }
    // One calloc holds the addrinfo, then its sockaddr_in, then the canonical name and its
    // terminator: "localhost" takes 10 chars after the address.
    const size_t bytes = sizeof(Info) + sizeof(sockaddr_in) + (canon.size() + 1) * sizeof(Char);
    // calloc zeroes the block, so ai_next, ai_canonname when not asked for, and the name's
    // terminator are all null.
    auto* block = static_cast<char*>(std::calloc(1, bytes));
    auto* info = reinterpret_cast<Info*>(block);
    auto* addr = reinterpret_cast<sockaddr_in*>(block + sizeof(Info));
    auto* text = reinterpret_cast<Char*>(block + sizeof(Info) + sizeof(sockaddr_in));
    addr->sin_family = AF_INET;
    addr->sin_port = htons(port);
    addr->sin_addr.s_addr = r.address;
    info->ai_flags = flags;
    info->ai_family = AF_INET;
    info->ai_socktype = hints ? hints->ai_socktype : 0;
    info->ai_protocol = hints ? hints->ai_protocol : 0;
    info->ai_addrlen = sizeof(sockaddr_in);
    info->ai_addr = reinterpret_cast<sockaddr*>(addr);
    if (flags & AI_CANONNAME) {
        std::copy(canon.begin(), canon.end(), text);
        info->ai_canonname = text;
    }
    *result = info;
    SetLastError(0);
    return 0;
}

// Walks ai_next and frees each block; as AddrInfo puts the address and name inside the same block,
// one free releases all three.
template <class Info>
void FreeInfo(Info* info) {
    while (info) {
        Info* next = info->ai_next;
        std::free(info);
        info = next;
    }
}

}  // namespace

// Stops at FD_SETSIZE even if fd_count is larger.
int FdIsSet(SOCKET s, const WinsockFdSet* set) {
    for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

void FdSet(SOCKET s, WinsockFdSet* set) {
    // A socket already present or a full set leaves the set as it was.
    if (FdIsSet(s, set) || set->fd_count >= FD_SETSIZE) return;
    set->fd_array[set->fd_count++] = s;
}

void FdClr(SOCKET s, WinsockFdSet* set) {
    for (UINT i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) {
            // The last entry fills the hole, so the order of the set is not kept.
            set->fd_array[i] = set->fd_array[--set->fd_count];
            return;
        }
}

}  // namespace host::net

using namespace host;
using namespace host::net;

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    // The low byte is the major version, the high byte the minor.
    const int major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    if (!data) return WSAEFAULT;
    // 1.0 and any 0.x are refused; 1.1 is granted as asked and 3.0 or 2.3 is lowered to 2.2.
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    // The socket and datagram limits are filled for a 1.x version only, and left zero for 2.x.
    if (major < 2) {
        data->iMaxSockets = 32767;
        data->iMaxUdpDg = 65467;
    }
    // Counted only when the startup succeeds, so each success needs its own WSACleanup.
    ++g_startups;
    return 0;
}

int WSACleanup() {
    // compare_exchange_weak reloads n on each failed swap, so concurrent calls never take the
    // count below 0, and n is what this call found.
    int n = g_startups.load();
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    if (n <= 0) return Error(WSANOTINITIALISED);
    SetLastError(0);
    return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    if (af != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM && type != SOCK_DGRAM) {
        SetLastError(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Protocol 0 or the protocol matching the type is accepted: TCP for a stream, UDP for a
    // datagram.
    if (protocol != 0 && protocol != (type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP)) {
        SetLastError(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = os::Socket(type, protocol);
    if (fd < 0) {
        // The Linux side returns a negated Winsock code, negated back here.
        SetLastError(static_cast<DWORD>(-fd));
        return INVALID_SOCKET;
    }
    SetLastError(0);
    return Add(fd, type);
}

// The value leaves the map under the lock, so no later Find can get it, and the descriptor is
// closed after the lock is released.
int closesocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    std::shared_ptr<Sock> sock;
    {
        std::lock_guard<std::mutex> guard(g_socketsLock);
        auto it = Sockets().find(s);
        if (it == Sockets().end()) return Error(WSAENOTSOCK);
        sock = it->second;
        Sockets().erase(it);
    }
    os::Close(sock->fd);
    SetLastError(0);
    return 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    ULONG address = 0;
    USHORT port = 0;
    bool noAgent = false;
    if (!Destination(name, nameLength, address, port, noAgent)) return SOCKET_ERROR;
    // Set on each connect, so connecting the socket elsewhere clears it; a stream socket connects
    // to the real port 161.
    sock->noAgent = noAgent && sock->type == SOCK_DGRAM;
    int r = os::Connect(sock->fd, address, port);
    if (r < 0) return Error(-r);
    SetLastError(0);
    return 0;
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    if (!name || nameLength < static_cast<int>(sizeof(sockaddr_in))) return Error(WSAEFAULT);
    if (name->sa_family != AF_INET) return Error(WSAEAFNOSUPPORT);
    const auto* in = reinterpret_cast<const sockaddr_in*>(name);
    // Listening stays on loopback too: "any address" is 127.0.0.1, and no other
    // address belongs to this computer.
    ULONG address = in->sin_addr.s_addr;
    if (address == htonl(INADDR_ANY)) address = htonl(INADDR_LOOPBACK);
    else if (!IsLoopback(address)) return Error(WSAEADDRNOTAVAIL);
    int r = os::Bind(sock->fd, address, in->sin_port);
    if (r < 0) return Error(-r);
    SetLastError(0);
    return 0;
}

int listen(SOCKET s, int backlog) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    // A backlog above 4096 is lowered to 4096.
    int r = os::Listen(sock->fd, std::min(backlog, 4096));
    if (r < 0) return Error(-r);
    SetLastError(0);
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    auto sock = Find(s);
    if (!sock) return INVALID_SOCKET;
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    int fd = os::Accept(sock->fd, &a, &p);
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(-fd));
        return INVALID_SOCKET;
    }
    FillSockaddr(address, addressLength, a, p);
    SetLastError(0);
    // A connection from accept is always a stream socket.
    return Add(fd, SOCK_STREAM);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0)) return Error(WSAEFAULT);
    std::uint32_t peer = 0;
    std::uint16_t port = 0;
    // A datagram sent to a peer in the host table, or to a host without an agent, is journaled as
    // an SNMP request.
    bool snmp = sock->type == SOCK_DGRAM && os::PeerName(sock->fd, &peer, &port) == 0 &&
                (sock->noAgent || FindHostByAddress(Dotted(peer)));
    if (snmp) JournalSnmp(peer, length);
    // The whole length is reported as sent.
    if (sock->noAgent) {  // nobody listens: the datagram is lost
        SetLastError(0);
        return length;
    }
    long n = os::Send(sock->fd, buffer, static_cast<size_t>(length), flags);
    if (n < 0) return Error(TimedOut(*sock, static_cast<int>(-n), false));
    SetLastError(0);
    return static_cast<int>(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0)) return Error(WSAEFAULT);
    // The answer a datagram to a port with no listener gets.
    if (sock->noAgent) return Error(WSAECONNRESET);
    bool truncated = false;
    long n = os::Receive(sock->fd, buffer, static_cast<size_t>(length), flags, &truncated);
    if (n < 0) {
        int e = TimedOut(*sock, static_cast<int>(-n), true);
        // Linux reports an ICMP port-unreachable on a datagram socket as ECONNREFUSED; Winsock
        // callers see WSAECONNRESET.
        if (e == WSAECONNREFUSED) e = WSAECONNRESET;  // a datagram's port was closed
        return Error(e);
    }
    // The first length bytes are already in the buffer, but the call reports WSAEMSGSIZE instead
    // of a count.
    if (truncated) return Error(WSAEMSGSIZE);
    SetLastError(0);
    return static_cast<int>(n);
}

namespace {
// A datagram to every host's SNMP agent (port 161), or to nobody.
int Broadcast(Sock& sock, const char* buffer, int length, int flags, USHORT port) {
    // Needs SO_BROADCAST set through setsockopt, which records it in the Sock.
    if (!sock.broadcast) return Error(WSAEACCES);
    if (sock.type != SOCK_DGRAM) return Error(WSAEACCES);
    // Any port other than 161 sends nothing, yet the caller is told the full length went out.
    if (port == kSnmpPort) {
        Journal("snmp", "255.255.255.255 request of " + std::to_string(length) + " bytes");
        for (const HostEntry& host : Hosts()) {
            ULONG address = 0;
            // Skips hosts without an agent and hosts whose address is not dotted text or not in
            // 127.x.y.z.
            if (host.snmpPort <= 0 || !ParseDotted(host.address.c_str(), address) || !IsLoopback(address)) continue;
            std::uint32_t a = address;
            std::uint16_t p = htons(static_cast<USHORT>(host.snmpPort));
            // Sends straight to each agent's real port; each send's outcome is not checked.
            os::Send(sock.fd, buffer, static_cast<size_t>(length), flags, &a, &p);
        }
    }
    SetLastError(0);
    return length;
}
}  // namespace

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    // A null destination falls back to send on the connected peer.
    if (!to) return send(s, buffer, length, flags);
    if (length < 0 || (!buffer && length > 0)) return Error(WSAEFAULT);
    if (toLength >= static_cast<int>(sizeof(sockaddr_in)) && to->sa_family == AF_INET &&
        reinterpret_cast<const sockaddr_in*>(to)->sin_addr.s_addr == INADDR_BROADCAST)
        return Broadcast(*sock, buffer, length, flags, ntohs(reinterpret_cast<const sockaddr_in*>(to)->sin_port));
    ULONG address = 0;
    USHORT port = 0;
    bool noAgent = false;
    if (!Destination(to, toLength, address, port, noAgent)) return SOCKET_ERROR;
    const auto* in = reinterpret_cast<const sockaddr_in*>(to);
    // Journals port 161 only when the host is in the table, which sets noAgent or changes the
    // port; 161 on an unknown loopback address is not journaled.
    if (ntohs(in->sin_port) == 161 && (noAgent || port != in->sin_port)) JournalSnmp(address, length);
    if (noAgent) {
        SetLastError(0);
        return length;
    }
    std::uint32_t a = address;
    std::uint16_t p = port;
    long n = os::Send(sock->fd, buffer, static_cast<size_t>(length), flags, &a, &p);
    if (n < 0) return Error(TimedOut(*sock, static_cast<int>(-n), false));
    SetLastError(0);
    return static_cast<int>(n);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    if (length < 0 || (!buffer && length > 0)) return Error(WSAEFAULT);
    // A from buffer needs a length pointer of at least the size of a sockaddr_in.
    if (from && (!fromLength || *fromLength < static_cast<int>(sizeof(sockaddr_in)))) return Error(WSAEFAULT);
    if (sock->noAgent) return Error(WSAECONNRESET);
    bool truncated = false;
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    long n = os::Receive(sock->fd, buffer, static_cast<size_t>(length), flags, &truncated, &a, &p);
    if (n < 0) {
        int e = TimedOut(*sock, static_cast<int>(-n), true);
        return Error(e == WSAECONNREFUSED ? WSAECONNRESET : e);
    }
    // An agent answers from its host's address, port 161.
    if (sock->type == SOCK_DGRAM) {
        if (auto host = FindHostByAddress(Dotted(a)); host && host->snmpPort > 0 && htons(static_cast<USHORT>(host->snmpPort)) == p)
            p = htons(kSnmpPort);
    }
    FillSockaddr(from, fromLength, a, p);
    // from and *fromLength are filled even when the call then fails with WSAEMSGSIZE.
    if (truncated) return Error(WSAEMSGSIZE);
    SetLastError(0);
    return static_cast<int>(n);
}

int shutdown(SOCKET s, int how) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    // SD_RECEIVE, SD_SEND and SD_BOTH are 0, 1 and 2, the same values as SHUT_RD, SHUT_WR and
    // SHUT_RDWR, so how is passed on as it is.
    if (how < SD_RECEIVE || how > SD_BOTH) return Error(WSAEINVAL);
    int r = os::Shutdown(sock->fd, how);
    if (r < 0) return Error(-r);
    SetLastError(0);
    return 0;
}

// The first argument is ignored; the sets alone choose the sockets.
int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!Started()) return SOCKET_ERROR;
    std::vector<os::PollItem> items;
    std::vector<SOCKET> sockets;
    // One PollItem per distinct socket, its flags merged from every set that names it; an unknown
    // value fails the whole call with WSAENOTSOCK from Find.
    auto collect = [&](fd_set* set, int which) -> bool {
        if (!set) return true;
        for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
            SOCKET s = set->fd_array[i];
            auto sock = Find(s);
            if (!sock) return false;
            auto it = std::find(sockets.begin(), sockets.end(), s);
            size_t k = static_cast<size_t>(it - sockets.begin());
            if (it == sockets.end()) {
                sockets.push_back(s);
                items.push_back(os::PollItem{sock->fd, false, false, false, false, false, false});
            }
            (which == 0 ? items[k].read : which == 1 ? items[k].write : items[k].except) = true;
        }
        return true;
    };
    if (!collect(readfds, 0) || !collect(writefds, 1) || !collect(exceptfds, 2)) return SOCKET_ERROR;
    // Sets that are all null or empty give WSAEINVAL.
    if (items.empty()) return Error(WSAEINVAL);
    // A null timeout waits for ever; {0, 0} gives 0, so poll answers at once; {2, 500000} is 2500
    // virtual ms, made real by RealWaitMs.
    int wait = -1;
    if (timeout) {
        std::uint64_t ms = static_cast<std::uint64_t>(timeout->tv_sec) * 1000 +
                           static_cast<std::uint64_t>(timeout->tv_usec) / 1000;
        wait = RealWaitMs(ms);
    }
    int n = os::Poll(items, wait);
    if (n < 0) return Error(-n);
    // Compacts each set in place to its ready sockets and cuts fd_count to match; the return value
    // counts a socket once per set it stays in.
    auto keep = [&](fd_set* set, int which) {
        if (!set) return;
        UINT out = 0;
        for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
            size_t k = static_cast<size_t>(std::find(sockets.begin(), sockets.end(), set->fd_array[i]) - sockets.begin());
            bool ready = which == 0 ? items[k].canRead : which == 1 ? items[k].canWrite : items[k].hasExcept;
            if (ready) set->fd_array[out++] = set->fd_array[i];
        }
        set->fd_count = out;
    };
    keep(readfds, 0);
    keep(writefds, 1);
    keep(exceptfds, 2);
    SetLastError(0);
    return n;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    // Takes up to 4 bytes of the value; a one-byte value is read as that byte.
    if (!optval || optlen < 1) return Error(WSAEFAULT);
    DWORD value = 0;
    std::memcpy(&value, optval, static_cast<size_t>(std::min(optlen, 4)));
    if (optlen == 1) value &= 0xFF;
    int r = 0;
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
        // A time-out of 0 stays 0, which removes the socket's time-out.
        r = os::SetTimeout(sock->fd, optname == SO_RCVTIMEO, static_cast<std::uint32_t>(RealWaitMs(value)));
    } else {
        os::Option o;
        if (level == SOL_SOCKET && optname == SO_REUSEADDR) o = os::Option::ReuseAddr;
        else if (level == SOL_SOCKET && optname == SO_BROADCAST) o = os::Option::Broadcast;
        else if (level == SOL_SOCKET && optname == SO_KEEPALIVE) o = os::Option::KeepAlive;
        else if (level == SOL_SOCKET && optname == SO_RCVBUF) o = os::Option::ReceiveBuffer;
        else if (level == SOL_SOCKET && optname == SO_SNDBUF) o = os::Option::SendBuffer;
        else if (level == IPPROTO_TCP && optname == TCP_NODELAY) o = os::Option::NoDelay;
        else return Error(WSAENOPROTOOPT);
        r = os::SetOption(sock->fd, o, static_cast<int>(value));
    }
    // The Sock is changed only after the real socket accepted the option.
    if (r < 0) return Error(-r);
    if (level == SOL_SOCKET && optname == SO_RCVTIMEO) sock->receiveTimeout = value;
    if (level == SOL_SOCKET && optname == SO_BROADCAST) sock->broadcast = value != 0;
    if (level == SOL_SOCKET && optname == SO_SNDTIMEO) sock->sendTimeout = value;
    SetLastError(0);
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    // Every answer is 4 bytes, so a smaller buffer gives WSAEFAULT.
    if (!optval || !optlen || *optlen < 4) return Error(WSAEFAULT);
    int value = 0;
    // Time-outs come back in the virtual milliseconds they were set in, not the real ones on the
    // socket.
    if (level == SOL_SOCKET && optname == SO_RCVTIMEO) {
        value = static_cast<int>(sock->receiveTimeout);
    } else if (level == SOL_SOCKET && optname == SO_SNDTIMEO) {
        value = static_cast<int>(sock->sendTimeout);
    } else if (level == SOL_SOCKET && optname == SO_TYPE) {
        value = sock->type;
    } else {
        os::Option o;
        if (level == SOL_SOCKET && optname == SO_REUSEADDR) o = os::Option::ReuseAddr;
        else if (level == SOL_SOCKET && optname == SO_BROADCAST) o = os::Option::Broadcast;
        else if (level == SOL_SOCKET && optname == SO_KEEPALIVE) o = os::Option::KeepAlive;
        else if (level == SOL_SOCKET && optname == SO_RCVBUF) o = os::Option::ReceiveBuffer;
        else if (level == SOL_SOCKET && optname == SO_SNDBUF) o = os::Option::SendBuffer;
        else if (level == SOL_SOCKET && optname == SO_ERROR) o = os::Option::Error;
        else if (level == IPPROTO_TCP && optname == TCP_NODELAY) o = os::Option::NoDelay;
        else return Error(WSAENOPROTOOPT);
        int r = os::GetOption(sock->fd, o, &value);
        if (r < 0) return Error(-r);
        // Any pending error, whatever the errno, is reported as WSAECONNRESET; 0 stays 0.
        if (o == os::Option::Error && value != 0) value = WSAECONNRESET;  // a pending error, in Winsock's terms
    }
    std::memcpy(optval, &value, 4);
    *optlen = 4;
    SetLastError(0);
    return 0;
}

// FIONBIO switches blocking and records it for TimedOut; FIONREAD gives the bytes waiting; any
// other command is WSAEINVAL.
int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    if (!argp) return Error(WSAEFAULT);
    if (cmd == FIONBIO) {
        int r = os::SetNonBlocking(sock->fd, *argp != 0);
        if (r < 0) return Error(-r);
        sock->nonBlocking = *argp != 0;
    } else if (cmd == FIONREAD) {
        std::uint32_t n = 0;
        int r = os::Pending(sock->fd, &n);
        if (r < 0) return Error(-r);
        *argp = n;
    } else {
        return Error(WSAEINVAL);
    }
    SetLastError(0);
    return 0;
}

namespace {
// getsockname and getpeername: one end of the socket's connection, as a sockaddr_in.
int SocketName(SOCKET s, sockaddr* name, int* nameLength, int (*query)(int, std::uint32_t*, std::uint16_t*)) {
    auto sock = Find(s);
    if (!sock) return SOCKET_ERROR;
    if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) return Error(WSAEFAULT);
    std::uint32_t a = 0;
    std::uint16_t p = 0;
    int r = query(sock->fd, &a, &p);
    if (r < 0) return Error(-r);
    FillSockaddr(name, nameLength, a, p);
    SetLastError(0);
    return 0;
}
}  // namespace

int getsockname(SOCKET s, sockaddr* name, int* nameLength) { return SocketName(s, name, nameLength, &os::LocalName); }

int getpeername(SOCKET s, sockaddr* name, int* nameLength) { return SocketName(s, name, nameLength, &os::PeerName); }

// ---- byte order and addresses ---------------------------------------------------

USHORT htons(USHORT value) {
    // A little-endian host swaps the two bytes, so 161 becomes 0xA100; a big-endian host returns
    // the value as it is.
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) return __builtin_bswap16(value);
    else return value;
}
// Swapping twice restores a value, so one routine serves both directions.
USHORT ntohs(USHORT value) { return htons(value); }
ULONG htonl(ULONG value) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) return __builtin_bswap32(value);
    else return value;
}
ULONG ntohl(ULONG value) { return htonl(value); }

// "a.b.c.d", and the shorter forms "a.b.c", "a.b" and "a" whose last part fills
// the remaining bytes; each part decimal, octal (0...) or hexadecimal (0x...).
ULONG inet_addr(const char* cp) {
    if (!cp) return INADDR_NONE;
    std::uint64_t parts[4];
    int count = 0;
    const char* p = cp;
    while (true) {
        // Every part must start with a digit, so "", ".1" and "1..2" all fail.
        if (count == 4 || !(*p >= '0' && *p <= '9')) return INADDR_NONE;
        std::uint64_t v = 0;
        int base = 10;
        // A leading 0 means octal and 0x hexadecimal: "010" is 8, "0x7f" is 127.
        if (*p == '0') {
            base = 8;
            ++p;
            if (*p == 'x' || *p == 'X') {
                base = 16;
                ++p;
            }
        }
        for (;; ++p) {
            int d = *p >= '0' && *p <= '9' ? *p - '0'
                    : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                    : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                             : 99;
            // A digit not valid in the base ends the part: in "08" the octal part is 0 and the '8'
            // left over fails the text below.
            if (d >= base) break;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            // Each part is checked as it grows, so a long run of digits cannot overflow.
            if (v > 0xFFFFFFFFull) return INADDR_NONE;
        }
        parts[count++] = v;
        if (*p != '.') break;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return INADDR_NONE;
    std::uint64_t value = 0;
    // How large the last part may be for one to four parts: "127.1" has 127 in the top byte and 1
    // in the remaining 24 bits, giving 127.0.0.1.
    static const std::uint64_t kLastMax[] = {0xFFFFFFFF, 0xFFFFFF, 0xFFFF, 0xFF};
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xFF) return INADDR_NONE;
        value |= parts[i] << (24 - 8 * i);
    }
    if (parts[count - 1] > kLastMax[count - 1]) return INADDR_NONE;
    value |= parts[count - 1];
    return htonl(static_cast<ULONG>(value));
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    std::string s = Dotted(in.s_addr);
    std::memcpy(text, s.c_str(), s.size() + 1);
    return text;
}

// ---- names ------------------------------------------------------------------

int WinsockGetHostName(char* name, int nameLength) {
    if (!Started()) return SOCKET_ERROR;
    std::string computer = ToAnsi(ComputerName());
    // The buffer must hold the name and its terminator, so nameLength must be larger than the
    // name.
    if (!name || nameLength <= static_cast<int>(computer.size())) return Error(WSAEFAULT);
    std::memcpy(name, computer.c_str(), computer.size() + 1);
    SetLastError(0);
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    if (DWORD fault = TakeFault("gethostbyname")) {
        SetLastError(fault);
        return nullptr;
    }
    Resolved r{};
    int error = 0;
    // A null name becomes "", which Resolve takes as this computer.
    if (!Resolve(FromAnsi(name), r, error)) {
        SetLastError(static_cast<DWORD>(error));
        return nullptr;
    }
    return MakeHostent(r);
}

hostent* gethostbyaddr(const char* address, int length, int type) {
    if (!Started()) return nullptr;
    if (!address || length < 4) {
        SetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    if (DWORD fault = TakeFault("gethostbyaddr")) {
        SetLastError(fault);
        return nullptr;
    }
    ULONG a = 0;
    std::memcpy(&a, address, 4);
    if (a == htonl(INADDR_LOOPBACK)) return MakeHostent({ComputerName(), a});
    if (auto host = FindHostByAddress(Dotted(a))) return MakeHostent({host->name, a});
    SetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
}

int getaddrinfo(PCSTR nodeName, PCSTR serviceName, const ADDRINFOA* hints, PADDRINFOA* result) {
    return AddrInfo(nodeName, serviceName, hints, result);
}
void freeaddrinfo(PADDRINFOA info) { FreeInfo(info); }
int GetAddrInfoW(PCWSTR nodeName, PCWSTR serviceName, const ADDRINFOW* hints, PADDRINFOW* result) {
    return AddrInfo(nodeName, serviceName, hints, result);
}
void FreeAddrInfoW(PADDRINFOW info) { FreeInfo(info); }

namespace {
// Registers each function under its own name as an export of ws2_32.dll.
#define WS2_EXPORT(name) SystemExport g_##name("ws2_32.dll", #name, AsProc(&::name))
WS2_EXPORT(WSAStartup);
WS2_EXPORT(WSACleanup);
WS2_EXPORT(WSAGetLastError);
WS2_EXPORT(WSASetLastError);
WS2_EXPORT(socket);
WS2_EXPORT(closesocket);
WS2_EXPORT(connect);
WS2_EXPORT(bind);
WS2_EXPORT(listen);
WS2_EXPORT(accept);
WS2_EXPORT(send);
WS2_EXPORT(recv);
WS2_EXPORT(sendto);
WS2_EXPORT(recvfrom);
WS2_EXPORT(shutdown);
// The cast picks this file's Winsock select among the declarations named select.
SystemExport g_select("ws2_32.dll", "select",
                      AsProc(static_cast<int (*)(int, fd_set*, fd_set*, fd_set*, const timeval*)>(&::select)));
WS2_EXPORT(setsockopt);
WS2_EXPORT(getsockopt);
WS2_EXPORT(ioctlsocket);
WS2_EXPORT(getsockname);
WS2_EXPORT(getpeername);
WS2_EXPORT(htons);
WS2_EXPORT(ntohs);
WS2_EXPORT(htonl);
WS2_EXPORT(ntohl);
WS2_EXPORT(inet_addr);
WS2_EXPORT(inet_ntoa);
WS2_EXPORT(gethostbyname);
WS2_EXPORT(gethostbyaddr);
WS2_EXPORT(getaddrinfo);
WS2_EXPORT(freeaddrinfo);
WS2_EXPORT(GetAddrInfoW);
WS2_EXPORT(FreeAddrInfoW);
#undef WS2_EXPORT
// Exported as gethostname but carried out by WinsockGetHostName.
SystemExport g_gethostname("ws2_32.dll", "gethostname", AsProc(&WinsockGetHostName));
}  // namespace
