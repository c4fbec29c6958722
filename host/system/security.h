// The process token, SIDs, privileges, shutdown requests and the string form
// of security descriptors. Whether the user is an administrator comes from
// machine.ini [User] Administrator=yes|no|filtered (filtered: the group is in
// the token for deny only, as for a non-elevated administrator under UAC);
// [Security] OpenProcessTokenError=N makes OpenProcessToken fail with N,
// ShutdownPrivilege=no takes the shutdown privilege away.
#pragma once

#include <cstddef>

#include "host/base/types.h"

using PSID = void*;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;

// Six bytes, most significant first. The brace lists below set only the last byte.
struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
// Each list initialises a SID_IDENTIFIER_AUTHORITY for AllocateAndInitializeSid. For example,
// SECURITY_NT_AUTHORITY gives Value[5] = 5.
#define SECURITY_NULL_SID_AUTHORITY {0, 0, 0, 0, 0, 0}
#define SECURITY_WORLD_SID_AUTHORITY {0, 0, 0, 0, 0, 1}
#define SECURITY_LOCAL_SID_AUTHORITY {0, 0, 0, 0, 0, 2}
#define SECURITY_NT_AUTHORITY {0, 0, 0, 0, 0, 5}
#define SECURITY_MANDATORY_LABEL_AUTHORITY {0, 0, 0, 0, 0, 16}

// With count 2, the subs 32 and 544 give Administrators, and 32 and 545 give Users.
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr BYTE SID_REVISION = 1;
// IsValidSid rejects higher counts, while AllocateAndInitializeSid accepts no more than 8.
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};
// Groups[1] is a variable-length tail holding GroupCount entries, so sizes are worked out with
// offsetof rather than sizeof.
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
using PTOKEN_GROUPS = TOKEN_GROUPS*;
struct TOKEN_ELEVATION {
    DWORD TokenIsElevated;
};
// Default is 1, Full is 2 and Limited is 3.
enum TOKEN_ELEVATION_TYPE { TokenElevationTypeDefault = 1, TokenElevationTypeFull, TokenElevationTypeLimited };
// Only these five classes are answered; any other fails with ERROR_INVALID_PARAMETER.
enum TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups = 2,
    TokenPrivileges = 3,
    TokenElevationType = 18,
    TokenElevation = 20,
};

// LowPart is the privilege's slot in the privilege table. A non-zero HighPart names no privilege.
struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;
struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};
// A variable-length tail like TOKEN_GROUPS: PrivilegeCount entries of 12 bytes follow a 4-byte
// count.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_OWNER = 0x00000008;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;
constexpr DWORD SE_GROUP_INTEGRITY = 0x00000020;
constexpr DWORD SE_GROUP_INTEGRITY_ENABLED = 0x00000040;
constexpr DWORD SE_GROUP_LOGON_ID = 0xC0000000;
constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
// AdjustTokenPrivileges treats this bit as a request to disable; the privilege stays held.
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
constexpr DWORD TOKEN_DUPLICATE = 0x0002;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
// GetTokenInformation requires this bit, and AdjustTokenPrivileges requires
// TOKEN_ADJUST_PRIVILEGES. No other bit is checked.
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
// Includes both of the bits that are checked.
constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

// LookupPrivilegeValueW turns this name into LUID 19.
#define SE_SHUTDOWN_NAME u"SeShutdownPrivilege"

// Being zero, log-off cannot be tested as a bit; it is simply the absence of the three shutdown
// flags.
constexpr UINT EWX_LOGOFF = 0x0000;
constexpr UINT EWX_SHUTDOWN = 0x0001;
constexpr UINT EWX_REBOOT = 0x0002;
constexpr UINT EWX_FORCE = 0x0004;
constexpr UINT EWX_POWEROFF = 0x0008;
constexpr UINT EWX_FORCEIFHUNG = 0x0010;

// These bits choose which parts ConvertSecurityDescriptorToStringSecurityDescriptorW returns.
constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x8;
// The only revision either conversion accepts; any other fails with error 1305.
constexpr DWORD SDDL_REVISION_1 = 1;

// Any handle of the process kind, or the current-process pseudo handle, gives a token for this
// process.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length, PDWORD returnLength);
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember);
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD s0, DWORD s1, DWORD s2,
                              DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
PVOID FreeSid(PSID sid);
BOOL EqualSid(PSID a, PSID b);
BOOL IsValidSid(PSID sid);
DWORD GetLengthSid(PSID sid);
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength);
// Shutdown requests are journalled ("reboot-request"); the process goes on.
BOOL ExitWindowsEx(UINT flags, DWORD reason);
// Only the local machine is accepted, given as a null or empty name.
BOOL InitiateSystemShutdownExW(LPWSTR machineName, LPWSTR message, DWORD timeout, BOOL forceAppsClosed,
                               BOOL rebootAfterShutdown, DWORD reason);

// A descriptor here is a self-relative header followed by its SDDL text, in a
// LocalAlloc block (free it with LocalFree).
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size);
// The string comes from LocalAlloc, and length counts its terminator.
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                          SECURITY_INFORMATION information, LPWSTR* text, PULONG length);
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor);
