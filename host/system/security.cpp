/*
 * Emulates the advapi32 token, SID, privilege, shutdown-request and SDDL functions on top of the
 * current machine's ini settings. A token handle carries only the access mask it was opened with.
 * The user SID, the groups and the held privileges are rebuilt from [User] Administrator and
 * [Windows] MajorVersion on each call, so an ini change shows in every open token at once. Which
 * privileges are enabled lives in one process-wide map that all token handles share, and that map
 * is handed to host::ResetRegistrar. A security descriptor is a 20-byte header, a four-byte tag
 * and the SDDL text, so converting in either direction only splits and rejoins text.
 */
#include "host/system/security.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/system/identity.h"

using host::Fail;

namespace {

constexpr DWORD kUnknownRevision = 1305;       // ERROR_UNKNOWN_REVISION
constexpr DWORD kInvalidSecurityDescr = 1338;  // ERROR_INVALID_SECURITY_DESCR

// Settings are read through the current machine on every call and never cached, so each answer
// below follows the ini as it is now.
host::MachineIni& Settings() { return host::Machine::Current().Ini(); }

enum class Admin { Yes, Filtered, No };
// The raw value is read first so that "filtered", in any case, is caught before GetBool reduces
// the value to yes or no. Both defaults are yes, so a missing key makes the user an administrator.
Admin AdminState() {
    std::string v = Settings().Get("User", "Administrator", "yes");
    if (host::CompareNoCase8(v, "filtered") == 0) return Admin::Filtered;
    return Settings().GetBool("User", "Administrator", true) ? Admin::Yes : Admin::No;
}
// A missing key counts as 6, so by default the integrity group and the two elevation classes
// exist.
bool Vista() { return Settings().GetInt("Windows", "MajorVersion", 6) >= 6; }

// ---- SIDs --------------------------------------------------------------------

using SidBytes = std::vector<BYTE>;

// Builds a binary SID: revision, sub-authority count, a six-byte identifier authority with only
// its last byte set, then each sub-authority as four bytes in host order. For example, MakeSid(5,
// {32, 544}) is 16 bytes: 1, 2, five zeros, 5, then 32 and 544.
SidBytes MakeSid(BYTE authority, std::initializer_list<DWORD> subs) {
    // The vector is zero-filled, which keeps authority bytes 2 to 6 at zero.
    SidBytes s(8 + 4 * subs.size(), 0);
    s[0] = SID_REVISION;
    s[1] = static_cast<BYTE>(subs.size());
    s[7] = authority;
    size_t at = 8;
    for (DWORD sub : subs) {
        std::memcpy(&s[at], &sub, 4);
        at += 4;
    }
    return s;
}

// The length comes from the count byte alone, so the pointer must reach at least a readable
// header. A count of 255 would give 1028 bytes, which is why callers check IsValidSid first.
size_t SidLength(const void* sid) { return 8 + 4 * static_cast<const BYTE*>(sid)[1]; }

// One SID with its SE_GROUP_* bits, as it is copied into a SID_AND_ATTRIBUTES entry.
struct Group {
    SidBytes sid;
    DWORD attributes;
};

// The attribute set of an ordinary group that counts for membership.
constexpr DWORD kOn = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

SidBytes UserSid() {
    // Only Admin::No gets relative ID 1001, so a filtered administrator keeps the same user SID
    // (500) as a full one.
    return MakeSid(5, {21, 1004336348, 1177238915, 682003330, AdminState() == Admin::No ? 1001u : 500u});
}

// Groups are rebuilt on each call in this order, and TokenGroups reports them in the same order.
// Administrators is present and enabled for Yes, present but deny-only for Filtered, and absent
// for No. That gives nine groups for Yes or Filtered on Vista and eight for No.
std::vector<Group> Groups() {
    std::vector<Group> g;
    g.push_back({MakeSid(1, {0}), kOn});  // Everyone
    if (AdminState() == Admin::Yes) g.push_back({MakeSid(5, {32, 544}), kOn | SE_GROUP_OWNER});
    if (AdminState() == Admin::Filtered) g.push_back({MakeSid(5, {32, 544}), SE_GROUP_USE_FOR_DENY_ONLY});
    g.push_back({MakeSid(5, {32, 545}), kOn});     // Users
    g.push_back({MakeSid(5, {4}), kOn});           // INTERACTIVE
    g.push_back({MakeSid(5, {11}), kOn});          // Authenticated Users
    g.push_back({MakeSid(5, {15}), kOn});          // This Organization
    g.push_back({MakeSid(5, {5, 0, 0x3E7A1}), kOn | SE_GROUP_LOGON_ID});  // the logon session
    g.push_back({MakeSid(2, {0}), kOn});           // LOCAL
    // The label group exists only from Vista on. Filtered and No both get the medium level,
    // because only Yes selects the high one.
    if (Vista()) {
        const DWORD level = AdminState() == Admin::Yes ? 0x3000 : 0x2000;  // high or medium integrity
        g.push_back({MakeSid(16, {level}), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED});
    }
    return g;
}

// ---- privileges ----------------------------------------------------------------

const char16_t* const kPrivileges[] = {
    nullptr,
    nullptr,
    u"SeCreateTokenPrivilege",
    u"SeAssignPrimaryTokenPrivilege",
    u"SeLockMemoryPrivilege",
    u"SeIncreaseQuotaPrivilege",
    u"SeMachineAccountPrivilege",
    u"SeTcbPrivilege",
    u"SeSecurityPrivilege",
    u"SeTakeOwnershipPrivilege",
    u"SeLoadDriverPrivilege",
    u"SeSystemProfilePrivilege",
    u"SeSystemtimePrivilege",
    u"SeProfileSingleProcessPrivilege",
    u"SeIncreaseBasePriorityPrivilege",
    u"SeCreatePagefilePrivilege",
    u"SeCreatePermanentPrivilege",
    u"SeBackupPrivilege",
    u"SeRestorePrivilege",
    u"SeShutdownPrivilege",
    u"SeDebugPrivilege",
    u"SeAuditPrivilege",
    u"SeSystemEnvironmentPrivilege",
    u"SeChangeNotifyPrivilege",
    u"SeRemoteShutdownPrivilege",
    u"SeUndockPrivilege",
    u"SeSyncAgentPrivilege",
    u"SeEnableDelegationPrivilege",
    u"SeManageVolumePrivilege",
    u"SeImpersonatePrivilege",
    u"SeCreateGlobalPrivilege",
    u"SeTrustedCredManAccessPrivilege",
    u"SeRelabelPrivilege",
    u"SeIncreaseWorkingSetPrivilege",
    u"SeTimeZonePrivilege",
    u"SeCreateSymbolicLinkPrivilege",
};
// LUIDs are indexes into kPrivileges, so these numbers must stay in step with the table. For
// example, slot 19 is SeShutdownPrivilege and slot 23 is SeChangeNotifyPrivilege.
constexpr DWORD kShutdown = 19, kChangeNotify = 23, kUndock = 25, kWorkingSet = 33, kTimeZone = 34;
// The count is 36 with the two empty slots, so valid LUIDs run from 2 to 35.
constexpr DWORD kPrivilegeCount = sizeof kPrivileges / sizeof kPrivileges[0];

// Tells whether the user has a privilege at all, enabled or not. LUIDs 0, 1 and 36 or above are
// never held. Shutdown depends only on the setting, so ShutdownPrivilege=no removes it even from
// an administrator. Admin::Yes holds everything else. Filtered and No hold only change-notify,
// undock, working-set and time-zone.
bool Holds(DWORD luid) {
    if (luid < 2 || luid >= kPrivilegeCount) return false;
    if (luid == kShutdown) return Settings().GetBool("Security", "ShutdownPrivilege", true);
    if (AdminState() == Admin::Yes) return true;
    return luid == kChangeNotify || luid == kUndock || luid == kWorkingSet || luid == kTimeZone;
}

// The process token's enabled privileges (every token handle of the process shares them).
struct PrivilegeState {
    std::mutex lock;
    // Holds only the privileges that AdjustTokenPrivileges has changed; a missing entry means the
    // default.
    std::map<DWORD, bool> enabled;
};
PrivilegeState& Privileges() {
    // The state is allocated once and never deleted, so it stays usable even while other statics
    // are being destroyed.
    static auto* state = new PrivilegeState;
    return *state;
}
// Holds is not checked here, and callers combine the two. With no entry, only
// SeChangeNotifyPrivilege is on: Enabled(19) stays false until the program enables shutdown, so a
// reboot request fails before that.
bool Enabled(DWORD luid) {
    auto& s = Privileges();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.enabled.find(luid);
    return it != s.enabled.end() ? it->second : luid == kChangeNotify;
}
// Clearing the map returns every privilege to its default state.
void ForgetPrivileges() {
    auto& s = Privileges();
    std::lock_guard<std::mutex> guard(s.lock);
    s.enabled.clear();
}
// Registers ForgetPrivileges with host::ResetRegistrar at static initialisation.
host::ResetRegistrar g_reset(ForgetPrivileges);

// ---- the token object --------------------------------------------------------------

class Token : public host::KernelObject {
public:
    // Whatever access is asked for is granted as it stands; the token keeps no other state.
    explicit Token(DWORD access) : KernelObject(host::ObjectKind::Token), access(access) {}
    // Only TOKEN_QUERY and TOKEN_ADJUST_PRIVILEGES are ever tested against this mask.
    DWORD access;
};

// Gives null for an unknown handle or for a handle to a different kind of object.
std::shared_ptr<Token> FindToken(HANDLE h) { return host::LookupHandleAs<Token>(h, host::ObjectKind::Token); }

// Any process handle is accepted, whichever process it names, and the token opened for it is still
// this process's token.
bool ProcessHandle(HANDLE process) {
    if (process == CurrentProcessPseudoHandle()) return true;
    auto object = host::LookupHandle(process);
    return object && object->Kind() == host::ObjectKind::Process;
}

// Lays out SID_AND_ATTRIBUTES entries followed by their SIDs, as the token
// information blocks do; pointers point into the caller's buffer.
DWORD SidBlockSize(size_t header, const std::vector<Group>& groups) {
    // The size is the header plus every SID length. For TokenUser with 8-byte pointers, that is 16
    // for TOKEN_USER plus 28 for a five-sub-authority SID, or 44 bytes.
    size_t size = header;
    for (const auto& g : groups) size += g.sid.size();
    return static_cast<DWORD>(size);
}
// Copies the SIDs back to back after the header and points each entry at its own copy. The
// pointers therefore refer into the caller's buffer, and they stop being valid if that buffer is
// moved.
void WriteSidBlock(BYTE* base, SID_AND_ATTRIBUTES* entries, size_t header, const std::vector<Group>& groups) {
    BYTE* sids = base + header;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::memcpy(sids, groups[i].sid.data(), groups[i].sid.size());
        SID_AND_ATTRIBUTES e{sids, groups[i].attributes};
        std::memcpy(&entries[i], &e, sizeof e);
        sids += groups[i].sid.size();
    }
}

// ---- security descriptors -----------------------------------------------------------

// A self-relative descriptor header (revision 1, SE_SELF_RELATIVE, no offsets),
// then a tag and the SDDL text with its terminator.
constexpr BYTE kDescriptorHeader[20] = {1, 0, 0x00, 0x80};
// Marks a descriptor made in this file; DescriptorText rejects any block whose bytes 20 to 23
// differ.
constexpr char kTag[4] = {'S', 'D', 'D', 'L'};

// The top-level parts of an SDDL text: "O:", "G:", "D:", "S:" and what follows
// each up to the next. False when the text is not made of such parts.
bool SplitSddl(std::u16string_view text, std::vector<std::pair<char16_t, std::u16string>>& parts) {
    parts.clear();
    // A part letter counts only outside parentheses, so letters and colons inside an ACE never
    // start a part. For example, "O:BAG:SYD:(A;;GA;;;WD)" splits into O "BA", G "SY" and D
    // "(A;;GA;;;WD)".
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (depth == 0 && i + 1 < text.size() && text[i + 1] == u':' &&
            (c == u'O' || c == u'G' || c == u'D' || c == u'S')) {
            parts.emplace_back(c, u"");
            ++i;
            continue;
        }
        if (parts.empty()) return false;  // text before the first part
        if (c == u'(') ++depth;
        // A closing parenthesis with no opener fails at once.
        if (c == u')' && --depth < 0) return false;
        parts.back().second.push_back(c);
    }
    // An unclosed parenthesis fails. Empty text passes with no parts.
    return depth == 0;
}

// Only the first four header bytes and the tag are compared; bytes 4 to 19 are not. The text is
// copied up to its terminator into out, and &out is returned so callers can test the pointer. A
// null descriptor gives nullptr. Any other pointer must be readable for at least 24 bytes.
const std::u16string* DescriptorText(PSECURITY_DESCRIPTOR descriptor, std::u16string& out) {
    if (!descriptor) return nullptr;
    const BYTE* p = static_cast<const BYTE*>(descriptor);
    if (std::memcmp(p, kDescriptorHeader, 4) != 0 || std::memcmp(p + 20, kTag, 4) != 0) return nullptr;
    const char16_t* text = reinterpret_cast<const char16_t*>(p + 24);
    out.assign(text);
    return &out;
}

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token) {
    // A non-zero injected code fails the call before any other check, so a program's failure path
    // can be exercised.
    if (DWORD injected = static_cast<DWORD>(Settings().GetInt("Security", "OpenProcessTokenError", 0))) return Fail(injected);
    if (!ProcessHandle(process)) return Fail(ERROR_INVALID_HANDLE);
    if (!token) return Fail(ERROR_NOACCESS);
    *token = host::AddHandle(std::make_shared<Token>(desiredAccess));
    return TRUE;
}

// Follows the usual two-call pattern: returnLength gets the needed size before the buffer is
// checked. A first call with a null buffer therefore fails with ERROR_INSUFFICIENT_BUFFER but
// still reports the size.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length, PDWORD returnLength) {
    auto t = FindToken(token);
    if (!t) return Fail(ERROR_INVALID_HANDLE);
    if (!(t->access & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);
    if (!returnLength) return Fail(ERROR_NOACCESS);
    BYTE* out = static_cast<BYTE*>(info);
    switch (infoClass) {
        case TokenUser: {
            // The user entry carries no attribute bits.
            std::vector<Group> user{{UserSid(), 0}};
            const DWORD size = SidBlockSize(sizeof(TOKEN_USER), user);
            *returnLength = size;
            if (!out || length < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
            WriteSidBlock(out, &reinterpret_cast<TOKEN_USER*>(out)->User, sizeof(TOKEN_USER), user);
            return TRUE;
        }
        case TokenGroups: {
            const auto groups = Groups();
            // The SIDs start after the full entry array. With nine groups and 8-byte pointers,
            // that is offset 8 + 9 × 16 = 152.
            const size_t header = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
            const DWORD size = SidBlockSize(header, groups);
            *returnLength = size;
            if (!out || length < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
            auto* tg = reinterpret_cast<TOKEN_GROUPS*>(out);
            tg->GroupCount = static_cast<DWORD>(groups.size());
            WriteSidBlock(out, tg->Groups, header, groups);
            return TRUE;
        }
        case TokenPrivileges: {
            // Only held privileges are listed, in LUID order. Change-notify is marked
            // enabled-by-default, and the enabled bit comes from the shared map.
            std::vector<LUID_AND_ATTRIBUTES> held;
            for (DWORD luid = 2; luid < kPrivilegeCount; ++luid) {
                if (!Holds(luid)) continue;
                DWORD attrs = (luid == kChangeNotify ? SE_PRIVILEGE_ENABLED_BY_DEFAULT : 0) |
                              (Enabled(luid) ? SE_PRIVILEGE_ENABLED : 0);
                held.push_back({{luid, 0}, attrs});
            }
            const DWORD size =
                static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) + held.size() * sizeof(LUID_AND_ATTRIBUTES));
            *returnLength = size;
            if (!out || length < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
            auto* tp = reinterpret_cast<TOKEN_PRIVILEGES*>(out);
            tp->PrivilegeCount = static_cast<DWORD>(held.size());
            std::memcpy(tp->Privileges, held.data(), held.size() * sizeof(LUID_AND_ATTRIBUTES));
            return TRUE;
        }
        case TokenElevationType:
        case TokenElevation: {
            if (!Vista()) return Fail(ERROR_INVALID_PARAMETER);  // no such classes before Vista
            const Admin admin = AdminState();
            // Both classes are written as one DWORD. For example, Filtered gives TokenElevation 0
            // and TokenElevationType Limited (3), and No gives Default (1).
            const DWORD value = infoClass == TokenElevation ? (admin == Admin::Yes ? 1u : 0u)
                                : admin == Admin::Yes       ? static_cast<DWORD>(TokenElevationTypeFull)
                                : admin == Admin::Filtered  ? static_cast<DWORD>(TokenElevationTypeLimited)
                                                            : static_cast<DWORD>(TokenElevationTypeDefault);
            *returnLength = sizeof(DWORD);
            if (!out || length < sizeof(DWORD)) return Fail(ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(out, &value, sizeof value);
            return TRUE;
        }
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

// A null token is accepted, and every token handle gets the same answer. A SID counts when its
// bytes equal the user SID, or a group that is enabled and not deny-only. A filtered
// Administrators group therefore never matches, and neither does the integrity group, which lacks
// SE_GROUP_ENABLED.
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember) {
    if (token && !FindToken(token)) return Fail(ERROR_INVALID_HANDLE);
    // IsValidSid runs before SidLength, which keeps the length within 8 + 4 × 15 bytes.
    if (!sid || !isMember || !IsValidSid(sid)) return Fail(ERROR_INVALID_PARAMETER);
    *isMember = FALSE;
    const size_t len = SidLength(sid);
    SidBytes user = UserSid();
    if (user.size() == len && std::memcmp(user.data(), sid, len) == 0) *isMember = TRUE;
    for (const auto& g : Groups()) {
        if (g.sid.size() == len && std::memcmp(g.sid.data(), sid, len) == 0 && (g.attributes & SE_GROUP_ENABLED) &&
            !(g.attributes & SE_GROUP_USE_FOR_DENY_ONLY))
            *isMember = TRUE;
    }
    return TRUE;
}

// Takes at most eight sub-authorities and copies only the first count. The block comes from calloc
// and is released by FreeSid. For example, SECURITY_NT_AUTHORITY with count 2 and subs 32 and 544
// gives the same 16 bytes that Groups builds for Administrators, so CheckTokenMembership matches
// it byte for byte.
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3,
                              DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
    if (!authority || !sid || count > 8) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    auto* p = static_cast<BYTE*>(std::calloc(1, 8 + 4 * count));
    if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    p[0] = SID_REVISION;
    p[1] = count;
    std::memcpy(p + 2, authority->Value, 6);
    std::memcpy(p + 8, subs, 4 * count);
    *sid = p;
    return TRUE;
}

// Returns null, the success value. The SID must come from AllocateAndInitializeSid, because it is
// released with std::free.
PVOID FreeSid(PSID sid) {
    std::free(sid);
    return nullptr;
}

BOOL IsValidSid(PSID sid) {
    if (!sid) return FALSE;
    const BYTE* p = static_cast<const BYTE*>(sid);
    // Only the revision and the count are checked, not how much memory lies behind them.
    return p[0] == SID_REVISION && p[1] <= SID_MAX_SUB_AUTHORITIES;
}

DWORD GetLengthSid(PSID sid) { return IsValidSid(sid) ? static_cast<DWORD>(SidLength(sid)) : 0; }

// The last error is cleared for valid input. A FALSE with ERROR_SUCCESS then means the SIDs
// differ, while invalid input leaves ERROR_INVALID_PARAMETER.
BOOL EqualSid(PSID a, PSID b) {
    if (!IsValidSid(a) || !IsValidSid(b)) return Fail(ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_SUCCESS);
    const size_t len = SidLength(a);
    return len == SidLength(b) && std::memcmp(a, b, len) == 0;
}

// The system name is ignored, and the match ignores case. The LUID is the table slot:
// "seshutdownprivilege" gives LowPart 19 and HighPart 0.
BOOL LookupPrivilegeValueW(LPCWSTR, LPCWSTR name, PLUID luid) {
    if (!name || !luid) return Fail(ERROR_INVALID_PARAMETER);
    for (DWORD i = 2; i < kPrivilegeCount; ++i) {
        if (host::EqualNoCase(name, kPrivileges[i])) {
            luid->LowPart = i;
            luid->HighPart = 0;
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

// The changes are worked out first, then previousState is filled, and only then is the shared map
// written. A too-small previousState buffer therefore fails with nothing applied. Unheld
// privileges do not fail the call: it returns TRUE and sets ERROR_NOT_ALL_ASSIGNED, so callers
// must read GetLastError.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
    auto t = FindToken(token);
    if (!t) return Fail(ERROR_INVALID_HANDLE);
    if (!(t->access & TOKEN_ADJUST_PRIVILEGES)) return Fail(ERROR_ACCESS_DENIED);
    if (!disableAll && !newState) return Fail(ERROR_INVALID_PARAMETER);
    // What changes: (privilege, enable) for privileges the user holds.
    std::vector<std::pair<DWORD, bool>> changes;
    bool notAll = false;
    if (disableAll) {
        for (DWORD luid = 2; luid < kPrivilegeCount; ++luid)
            if (Holds(luid) && Enabled(luid)) changes.emplace_back(luid, false);
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            LUID_AND_ATTRIBUTES entry;
            std::memcpy(&entry, &newState->Privileges[i], sizeof entry);
            // A non-zero HighPart maps to LUID 0, which Holds always rejects.
            const DWORD luid = entry.Luid.HighPart ? 0 : entry.Luid.LowPart;
            if (!Holds(luid)) {
                notAll = true;
                continue;
            }
            // SE_PRIVILEGE_REMOVED only disables; the privilege stays held.
            const bool enable = (entry.Attributes & SE_PRIVILEGE_ENABLED) && !(entry.Attributes & SE_PRIVILEGE_REMOVED);
            // Only real changes are kept, so previousState lists just the privileges that flip.
            if (enable != Enabled(luid)) changes.emplace_back(luid, enable);
        }
    }
    if (previousState) {
        // For example, enabling shutdown from the default state gives one change and needs 4 + 12
        // = 16 bytes, reported as {19, 0}, meaning it was disabled.
        const DWORD needed =
            static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) + changes.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (returnLength) *returnLength = needed;
        if (bufferLength < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
        previousState->PrivilegeCount = static_cast<DWORD>(changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            // Each previous state is the opposite of its change.
            LUID_AND_ATTRIBUTES was{{changes[i].first, 0}, changes[i].second ? 0u : SE_PRIVILEGE_ENABLED};
            std::memcpy(&previousState->Privileges[i], &was, sizeof was);
        }
    }
    {
        auto& s = Privileges();
        std::lock_guard<std::mutex> guard(s.lock);
        for (const auto& [luid, enable] : changes) s.enabled[luid] = enable;
    }
    SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
    // EWX_LOGOFF is zero, so a log-off passes without the privilege. The other actions need the
    // shutdown privilege enabled, not only held.
    if ((flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) && !Enabled(kShutdown)) return Fail(ERROR_PRIVILEGE_NOT_HELD);
    char text[96];
    // For example, EWX_REBOOT with reason 0 is journalled as "ExitWindowsEx flags=0x2 reason=0x0".
    std::snprintf(text, sizeof text, "ExitWindowsEx flags=0x%x reason=0x%x", flags, reason);
    host::Journal("reboot-request", text);
    return TRUE;
}

BOOL InitiateSystemShutdownExW(LPWSTR machineName, LPWSTR message, DWORD timeout, BOOL forceAppsClosed,
                               BOOL rebootAfterShutdown, DWORD reason) {
    if (machineName && *machineName) return Fail(ERROR_BAD_NETPATH);  // this machine only
    // The privilege checked is the local shutdown privilege; the remote one plays no part.
    if (!Enabled(kShutdown)) return Fail(ERROR_PRIVILEGE_NOT_HELD);
    char head[128];
    std::snprintf(head, sizeof head, "InitiateSystemShutdownEx reboot=%d force=%d timeout=%u reason=0x%x message=",
                  rebootAfterShutdown ? 1 : 0, forceAppsClosed ? 1 : 0, timeout, reason);
    // The message is appended in UTF-8 after the fixed head, so its length is not limited by the
    // 128-byte buffer.
    host::Journal("reboot-request", head + (message ? host::U8(message) : std::string()));
    return TRUE;
}

// Only the structure is checked: top-level parts and balanced parentheses. The content of each
// part is not checked, and the text is stored exactly as given. Empty text is accepted. The block
// is 24 + (n + 1) × 2 bytes, so "D:(A;;GA;;;WD)", with 14 characters, gives 54 bytes.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision, PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
    if (!text || !descriptor) return Fail(ERROR_INVALID_PARAMETER);
    if (revision != SDDL_REVISION_1) return Fail(kUnknownRevision);
    std::u16string sddl(text);
    std::vector<std::pair<char16_t, std::u16string>> parts;
    if (!sddl.empty() && !SplitSddl(sddl, parts)) return Fail(ERROR_INVALID_PARAMETER);
    const size_t bytes = 24 + (sddl.size() + 1) * sizeof(char16_t);
    auto* p = static_cast<BYTE*>(LocalAlloc(LPTR, bytes));
    if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(p, kDescriptorHeader, sizeof kDescriptorHeader);
    std::memcpy(p + 20, kTag, sizeof kTag);
    std::memcpy(p + 24, sddl.c_str(), (sddl.size() + 1) * sizeof(char16_t));
    *descriptor = p;
    if (size) *size = static_cast<ULONG>(bytes);
    return TRUE;
}

// Returns the selected parts in stored order. For example, stored "O:BAD:(A;;GA;;;WD)" with
// DACL_SECURITY_INFORMATION gives "D:(A;;GA;;;WD)". Information 0 gives an empty string, still
// allocated, with length 1.
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(PSECURITY_DESCRIPTOR descriptor, DWORD revision,
                                                          SECURITY_INFORMATION information, LPWSTR* text, PULONG length) {
    if (!text) return Fail(ERROR_INVALID_PARAMETER);
    if (revision != SDDL_REVISION_1) return Fail(kUnknownRevision);
    std::u16string full;
    if (!DescriptorText(descriptor, full)) return Fail(kInvalidSecurityDescr);
    std::vector<std::pair<char16_t, std::u16string>> parts;
    SplitSddl(full, parts);
    std::u16string out;
    for (const auto& [kind, body] : parts) {
        // SplitSddl yields only O, G, D or S, so the last arm is always the SACL.
        const SECURITY_INFORMATION bit = kind == u'O'   ? OWNER_SECURITY_INFORMATION
                                         : kind == u'G' ? GROUP_SECURITY_INFORMATION
                                         : kind == u'D' ? DACL_SECURITY_INFORMATION
                                                        : SACL_SECURITY_INFORMATION;
        if (information & bit) out += std::u16string(1, kind) + u":" + body;
    }
    auto* w = static_cast<LPWSTR>(LocalAlloc(LPTR, (out.size() + 1) * sizeof(WCHAR)));
    if (!w) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(w, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
    *text = w;
    // The length counts characters including the terminator.
    if (length) *length = static_cast<ULONG>(out.size() + 1);
    return TRUE;
}

// A block passes only if it carries this file's header bytes and tag.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    std::u16string text;
    return DescriptorText(descriptor, text) ? TRUE : FALSE;
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
    std::u16string text;
    if (!DescriptorText(descriptor, text)) return 0;
    // The length is recomputed from the text, so it equals the size reported at creation; an
    // unrecognised block gives 0.
    return static_cast<DWORD>(24 + (text.size() + 1) * sizeof(char16_t));
}

namespace {
// Each use defines host::SystemExport g_<fn>, which pairs the advapi32.dll name with the address
// of the global function. The :: prefix picks the global declaration rather than anything in this
// namespace.
#define ADVAPI(fn) host::SystemExport g_##fn("advapi32.dll", #fn, host::AsProc(&::fn))
ADVAPI(OpenProcessToken);
ADVAPI(GetTokenInformation);
ADVAPI(CheckTokenMembership);
ADVAPI(AllocateAndInitializeSid);
ADVAPI(FreeSid);
ADVAPI(EqualSid);
ADVAPI(IsValidSid);
ADVAPI(GetLengthSid);
ADVAPI(LookupPrivilegeValueW);
ADVAPI(AdjustTokenPrivileges);
ADVAPI(InitiateSystemShutdownExW);
ADVAPI(ConvertStringSecurityDescriptorToSecurityDescriptorW);
ADVAPI(ConvertSecurityDescriptorToStringSecurityDescriptorW);
ADVAPI(IsValidSecurityDescriptor);
ADVAPI(GetSecurityDescriptorLength);
ADVAPI(GetUserNameW);
#undef ADVAPI
}  // namespace
