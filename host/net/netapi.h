// The network management and browsing functions over the simulated network:
// NetServerGetInfo and NetShareEnum ("netapi32.dll"), and the WNet
// enumeration of providers, domains or workgroups, servers and their shares
// ("mpr.dll"). Buffers the Net functions return are freed with NetApiBufferFree.
#pragma once

#include "host/base/types.h"

using NET_API_STATUS = DWORD;
using LMSTR = LPWSTR;

// Status codes the Net and WNet functions return alongside the general error codes.
constexpr DWORD NERR_Success = 0;
// Passed as preferredMaximumLength, tells NetShareEnum to return every remaining entry in one
// call.
constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFF;
constexpr DWORD ERROR_NOT_CONTAINER = 1207;
constexpr DWORD ERROR_EXTENDED_ERROR = 1208;
constexpr DWORD NERR_BufTooSmall = 2123;

// The platform id NetServerGetInfo reports at both levels.
constexpr DWORD PLATFORM_ID_NT = 500;
// Bit flags that ServerType ORs together for sv101_type.
constexpr DWORD SV_TYPE_WORKSTATION = 0x00000001;
constexpr DWORD SV_TYPE_SERVER = 0x00000002;
constexpr DWORD SV_TYPE_DOMAIN_CTRL = 0x00000008;
constexpr DWORD SV_TYPE_DOMAIN_BAKCTRL = 0x00000010;
constexpr DWORD SV_TYPE_PRINTQ_SERVER = 0x00000200;
constexpr DWORD SV_TYPE_NT = 0x00001000;
constexpr DWORD SV_TYPE_SERVER_NT = 0x00008000;
constexpr DWORD SV_TYPE_TERMINALSERVER = 0x02000000;

// Level 100 and 101 results of NetServerGetInfo; the name and comment pointers point into the same
// block, after the record.
struct SERVER_INFO_100 {
    DWORD sv100_platform_id;
    LMSTR sv100_name;
};
struct SERVER_INFO_101 {
    DWORD sv101_platform_id;
    LMSTR sv101_name;
    DWORD sv101_version_major;
    DWORD sv101_version_minor;
    DWORD sv101_type;
    LMSTR sv101_comment;
};
using PSERVER_INFO_101 = SERVER_INFO_101*;
using LPSERVER_INFO_101 = SERVER_INFO_101*;

// Share types. The low byte holds the base type and STYPE_SPECIAL is a high flag bit, so the code
// compares type & 0xFF against the first four.
constexpr DWORD STYPE_DISKTREE = 0;
constexpr DWORD STYPE_PRINTQ = 1;
constexpr DWORD STYPE_DEVICE = 2;
constexpr DWORD STYPE_IPC = 3;
constexpr DWORD STYPE_SPECIAL = 0x80000000;

// NetShareEnum levels 0, 1 and 2, each adding fields; a result is an array of one level's records
// followed by all their strings.
struct SHARE_INFO_0 {
    LMSTR shi0_netname;
};
struct SHARE_INFO_1 {
    LMSTR shi1_netname;
    DWORD shi1_type;
    LMSTR shi1_remark;
};
struct SHARE_INFO_2 {
    LMSTR shi2_netname;
    DWORD shi2_type;
    LMSTR shi2_remark;
    DWORD shi2_permissions;
    DWORD shi2_max_uses;
    DWORD shi2_current_uses;
    LMSTR shi2_path;
    LMSTR shi2_passwd;
};
using PSHARE_INFO_0 = SHARE_INFO_0*;
using PSHARE_INFO_1 = SHARE_INFO_1*;
using PSHARE_INFO_2 = SHARE_INFO_2*;

NET_API_STATUS NetServerGetInfo(LMSTR serverName, DWORD level, LPBYTE* buffer);
NET_API_STATUS NetShareEnum(LMSTR serverName, DWORD level, LPBYTE* buffer, DWORD preferredMaximumLength,
                            LPDWORD entriesRead, LPDWORD totalEntries, LPDWORD resumeHandle);
NET_API_STATUS NetApiBufferAllocate(DWORD byteCount, LPVOID* buffer);
NET_API_STATUS NetApiBufferFree(LPVOID buffer);

// ---- WNet ------------------------------------------------------------------------

constexpr DWORD RESOURCE_CONNECTED = 0x00000001;
// Scopes that WNetOpenEnumW accepts; connected and remembered give no entries on the simulated
// network.
constexpr DWORD RESOURCE_GLOBALNET = 0x00000002;
constexpr DWORD RESOURCE_REMEMBERED = 0x00000003;
constexpr DWORD RESOURCE_CONTEXT = 0x00000005;
constexpr DWORD RESOURCETYPE_ANY = 0x00000000;
constexpr DWORD RESOURCETYPE_DISK = 0x00000001;
constexpr DWORD RESOURCETYPE_PRINT = 0x00000002;
// Usage bits: containers can be opened for further enumeration, and connectable entries are
// shares.
constexpr DWORD RESOURCEUSAGE_CONNECTABLE = 0x00000001;
constexpr DWORD RESOURCEUSAGE_CONTAINER = 0x00000002;
// A generic display type on the starting resource makes WNetOpenEnumW infer the kind of resource
// from its remote name.
constexpr DWORD RESOURCEDISPLAYTYPE_GENERIC = 0x00000000;
constexpr DWORD RESOURCEDISPLAYTYPE_DOMAIN = 0x00000001;
constexpr DWORD RESOURCEDISPLAYTYPE_SERVER = 0x00000002;
constexpr DWORD RESOURCEDISPLAYTYPE_SHARE = 0x00000003;
constexpr DWORD RESOURCEDISPLAYTYPE_NETWORK = 0x00000006;

// One enumerated entry. WNetEnumResourceW points its strings into the caller's buffer after the
// array of records, and lpComment is null when there is no comment.
struct NETRESOURCEW {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPWSTR lpLocalName;
    LPWSTR lpRemoteName;
    LPWSTR lpComment;
    LPWSTR lpProvider;
};
using LPNETRESOURCEW = NETRESOURCEW*;

// The one network provider of the simulated network.
inline constexpr const WCHAR* kWindowsNetworkProvider = u"Microsoft Windows Network";

// Open, read in buffer-sized batches, then close; each call returns its error code and also sets
// the last error to it.
DWORD WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW netResource, LPHANDLE enumHandle);
DWORD WNetEnumResourceW(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
DWORD WNetCloseEnum(HANDLE enumHandle);
