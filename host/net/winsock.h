// Winsock 2 as the system calls it, over real sockets that may only reach the
// loopback range 127.0.0.0/8: connect and sendto to any other address fail
// with WSAENETUNREACH before anything is sent. Listening keeps to it as well:
// bind to 0.0.0.0 binds 127.0.0.1, bind to any other address outside the
// range fails with WSAEADDRNOTAVAIL, and a passive getaddrinfo without a node
// answers 127.0.0.1. Names resolve from the
// simulated network's host table (machine net host add), never from the real
// resolver; "localhost" and this computer's name are 127.0.0.1.
//
// SNMP: a datagram socket connected (or sending) to port 161 of a host-table
// address goes to the host's --snmp-port instead, where a test's responder
// listens. A host without an agent (no --snmp-port) receives nothing: recv
// fails with WSAECONNRESET, as it does when the agent's port is closed.
// A datagram to 255.255.255.255 port 161 from a socket with SO_BROADCAST
// reaches the agent of every host of the table (without the option sendto
// fails with WSAEACCES; to another port it reaches nobody); recvfrom reports
// an agent's answer as coming from its host's address, port 161.
//
// IPv4 only. `timeval` is the C library's (the fields have Windows' names);
// fd_set is Windows' own (a count and an array of sockets), so the C
// library's fd_set and FD_* macros are replaced for code that includes this.
#pragma once

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include "host/base/types.h"

using SOCKET = UINT_PTR;
using ADDRESS_FAMILY = USHORT;
using UCHAR = unsigned char;

constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int SOCK_RAW = 3;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr ULONG INADDR_ANY = 0x00000000;
constexpr ULONG INADDR_LOOPBACK = 0x7f000001;  // host order
constexpr ULONG INADDR_BROADCAST = 0xffffffff;
constexpr ULONG INADDR_NONE = 0xffffffff;

constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_DEBUG = 0x0001;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_SNDTIMEO = 0x1005;
constexpr int SO_RCVTIMEO = 0x1006;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
constexpr int TCP_NODELAY = 0x0001;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;
constexpr int SOMAXCONN = 0x7fffffff;

constexpr LONG FIONREAD = 0x4004667F;
constexpr LONG FIONBIO = static_cast<LONG>(0x8004667E);

// Winsock error codes.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSATYPE_NOT_FOUND = 10109;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;
constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
constexpr int EAI_SERVICE = WSATYPE_NOT_FOUND;

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

// The 64-bit layout: the counts and the vendor pointer come before the texts.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

struct in_addr {
    union {
        union {
            struct {
                UCHAR s_b1, s_b2, s_b3, s_b4;
            } S_un_b;
            struct {
                USHORT s_w1, s_w2;
            } S_un_w;
            ULONG S_addr;
        } S_un;
        ULONG s_addr;  // network order
    };
};

struct sockaddr {
    ADDRESS_FAMILY sa_family;
    CHAR sa_data[14];
};
using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;

struct sockaddr_in {
    ADDRESS_FAMILY sin_family;
    USHORT sin_port;  // network order
    in_addr sin_addr;
    CHAR sin_zero[8];
};
using SOCKADDR_IN = sockaddr_in;

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]
using HOSTENT = hostent;
using LPHOSTENT = hostent*;

constexpr int AI_PASSIVE = 0x01;
constexpr int AI_CANONNAME = 0x02;
constexpr int AI_NUMERICHOST = 0x04;

struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    char* ai_canonname;
    sockaddr* ai_addr;
    addrinfo* ai_next;
};
using ADDRINFOA = addrinfo;
using PADDRINFOA = addrinfo*;

struct addrinfoW {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    PWSTR ai_canonname;
    sockaddr* ai_addr;
    addrinfoW* ai_next;
};
using ADDRINFOW = addrinfoW;
using PADDRINFOW = addrinfoW*;

// Windows' fd_set replaces the C library's for code that includes this header.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64
struct WinsockFdSet {
    UINT fd_count;
    SOCKET fd_array[FD_SETSIZE];
};
#define fd_set WinsockFdSet

namespace host::net {
int FdIsSet(SOCKET s, const WinsockFdSet* set);
void FdSet(SOCKET s, WinsockFdSet* set);
void FdClr(SOCKET s, WinsockFdSet* set);
}  // namespace host::net
#define FD_SET(s, set) ::host::net::FdSet((s), (set))
#define FD_CLR(s, set) ::host::net::FdClr((s), (set))
#define FD_ISSET(s, set) ::host::net::FdIsSet((s), (set))
#define FD_ZERO(set) ((set)->fd_count = 0)

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int shutdown(SOCKET s, int how);
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int getpeername(SOCKET s, sockaddr* name, int* nameLength);

USHORT htons(USHORT value);
USHORT ntohs(USHORT value);
ULONG htonl(ULONG value);
ULONG ntohl(ULONG value);
ULONG inet_addr(const char* cp);
char* inet_ntoa(in_addr in);

// The C library declares gethostname(char*, size_t); Windows' takes an int.
#define gethostname WinsockGetHostName
int WinsockGetHostName(char* name, int nameLength);
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* address, int length, int type);
int getaddrinfo(PCSTR nodeName, PCSTR serviceName, const ADDRINFOA* hints, PADDRINFOA* result);
void freeaddrinfo(PADDRINFOA info);
int GetAddrInfoW(PCWSTR nodeName, PCWSTR serviceName, const ADDRINFOW* hints, PADDRINFOW* result);
void FreeAddrInfoW(PADDRINFOW info);

static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(in_addr) == 4);
static_assert(sizeof(hostent) == 32 && sizeof(WSADATA) == 408 && sizeof(addrinfo) == 48);
