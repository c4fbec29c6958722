// The process token, administrators, privileges, shutdown requests and the
// string form of security descriptors.
#include <gtest/gtest.h>

#include <cstring>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"
#include "host/machine/machine.h"
#include "host/system/identity.h"
#include "host/system/security.h"
#include "tests/support/temp_machine.h"

namespace system_security_test {

using namespace testsupport;

// The administrator check as the system makes it: the token's groups, sized first.
struct AdminView {
    // Set when the Administrators SID appears in TokenGroups.
    bool inGroups = false;
    // The group's attribute bits; they mean something only when inGroups is true.
    DWORD attributes = 0;
    // CheckTokenMembership's answer, which is FALSE for a deny-only group even though inGroups is
    // true.
    BOOL member = FALSE;
};

// Reads TokenGroups three times: a sizing call, a call one byte short and the real call. It checks
// that every SID lies inside the caller's buffer and looks for the built-in Administrators SID
// S-1-5-32-544. Failures are EXPECTs, so a failed step still returns a default view.
AdminView LookAtAdministrators() {
    AdminView view;
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_QUERY, &token));
    DWORD size = 0;
    SetLastError(0);
    // The sizing call must fail with 122 and report more than the fixed TOKEN_GROUPS header,
    // because the SIDs follow the header in the same block.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GT(size, sizeof(TOKEN_GROUPS));
    std::vector<BYTE> buf(size);
    // A buffer one byte short must still fail and report the same size, which proves the size is
    // exact and not just a lower bound.
    DWORD small = size - 1;
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buf.data(), small, &small));
    EXPECT_EQ(small, size);
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buf.data(), size, &size));

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // Subauthorities 32 and 544 make the built-in Administrators SID; the six trailing zeros lie
    // beyond the count of 2.
    EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &admins));
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        EXPECT_TRUE(IsValidSid(groups->Groups[i].Sid));
        // The SIDs live inside the block the caller passed.
        auto* p = static_cast<BYTE*>(groups->Groups[i].Sid);
        // The whole SID, as long as GetLengthSid says, must end inside the block, not merely start
        // there.
        EXPECT_TRUE(p >= buf.data() && p + GetLengthSid(p) <= buf.data() + buf.size());
        if (EqualSid(groups->Groups[i].Sid, admins)) {
            view.inGroups = true;
            view.attributes = groups->Groups[i].Attributes;
        }
    }
    // A null token makes CheckTokenMembership use the calling thread's token, which is the process
    // token when the thread is not impersonating.
    EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &view.member));
    // FreeSid returns null once it has freed the SID.
    EXPECT_EQ(FreeSid(admins), nullptr);
    CloseHandle(token);
    return view;
}

// User/Administrator takes the values yes, filtered and no. Each is checked through the group
// list, the membership check and both elevation queries, all on the one machine after the setting
// changes.
TEST_F(MachineTest, AdministratorsGroupFollowsTheMachine) {
    struct Case {
        const char* setting;
        bool inGroups;
        DWORD enabled;   // SE_GROUP_ENABLED or 0
        DWORD denyOnly;  // SE_GROUP_USE_FOR_DENY_ONLY or 0
        BOOL member;
        DWORD elevationType;
    };
    // filtered keeps the group listed but for deny only, so membership is FALSE and the elevation
    // type is Limited; no leaves the group out and reports Default.
    const Case cases[] = {
        {"yes", true, SE_GROUP_ENABLED, 0, TRUE, TokenElevationTypeFull},
        {"filtered", true, 0, SE_GROUP_USE_FOR_DENY_ONLY, FALSE, TokenElevationTypeLimited},
        {"no", false, 0, 0, FALSE, TokenElevationTypeDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        M().SetIni("User", "Administrator", c.setting);
        AdminView v = LookAtAdministrators();
        EXPECT_EQ(v.inGroups, c.inGroups);
        EXPECT_EQ(v.attributes & SE_GROUP_ENABLED, c.enabled);
        EXPECT_EQ(v.attributes & SE_GROUP_USE_FOR_DENY_ONLY, c.denyOnly);
        EXPECT_EQ(v.member, c.member);

        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_QUERY, &token));
        DWORD type = 0, size = 0;
        ASSERT_TRUE(GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size));
        EXPECT_EQ(type, c.elevationType);
        TOKEN_ELEVATION elevation{};
        ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
        // TokenIsElevated is 1 exactly when the membership check passed, which is only in the yes
        // row.
        EXPECT_EQ(elevation.TokenIsElevated, c.member ? 1u : 0u);
        CloseHandle(token);
    }
}

// On the xp-x86 preset the TokenElevationType query is refused with ERROR_INVALID_PARAMETER
// instead of being answered.
TEST(SystemSecurity, ElevationIsUnknownBeforeVista) {
    TempMachine m("xp-x86");
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_QUERY, &token));
    DWORD type = 0, size = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(token);
}

TEST_F(MachineTest, TokenUserAndAccess) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_ADJUST_PRIVILEGES, &token));
    DWORD size = 0;
    // Even the sizing call checks access first, so a handle without TOKEN_QUERY gets
    // ERROR_ACCESS_DENIED and not 122.
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);  // opened without TOKEN_QUERY
    CloseHandle(token);
    ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_QUERY, &token));
    // This sizing call refills size with the TokenUser size, which the buffer below uses.
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &size));
    std::vector<BYTE> buf(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), size, &size));
    auto* user = reinterpret_cast<TOKEN_USER*>(buf.data());
    ASSERT_TRUE(IsValidSid(user->User.Sid));
    // Five subauthorities (21, three domain values and the RID) give 8 + 5 × 4 = 28 bytes.
    EXPECT_EQ(GetLengthSid(user->User.Sid), 28u);  // S-1-5-21-a-b-c-rid
    BOOL member = FALSE;
    // The token counts as a member of its own user SID.
    EXPECT_TRUE(CheckTokenMembership(token, user->User.Sid, &member));
    EXPECT_TRUE(member);
    CloseHandle(token);
    // After CloseHandle the old handle value is rejected with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // OpenProcessToken checks its process handle too, and 0x4444 is not an open handle.
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x4444), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(MachineTest, OpenProcessTokenFailureCanBeInjected) {
    // The Security/OpenProcessTokenError setting makes the call fail with the given code; 120
    // comes back as ERROR_CALL_NOT_IMPLEMENTED.
    M().SetIni("Security", "OpenProcessTokenError", "120");
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

TEST_F(MachineTest, SidsCompareByContent) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
    PSID a = nullptr, b = nullptr, c = nullptr, d = nullptr;
    // a and b have the same authority, the same count and the same used subauthorities, so they
    // compare equal; b's trailing nines lie beyond its count of 2.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &a));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 9, 9, 9, 9, 9, 9, &b));  // extra subauthorities unused
    // c differs from a in its second subauthority (545) and d differs in its authority, so neither
    // equals a.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 545, 0, 0, 0, 0, 0, 0, &c));
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 2, 32, 544, 0, 0, 0, 0, 0, 0, &d));
    EXPECT_TRUE(EqualSid(a, b));
    EXPECT_FALSE(EqualSid(a, c));
    EXPECT_FALSE(EqualSid(a, d));
    // Two subauthorities give 8 + 2 × 4 = 16 bytes.
    EXPECT_EQ(GetLengthSid(a), 16u);
    PSID e = nullptr;
    // A count of 9 is more than the eight subauthorities the call can take, so it fails.
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &e));
    for (PSID s : {a, b, c, d}) FreeSid(s);
}

// Security/ShutdownPrivilege decides whether the token holds SeShutdownPrivilege. After enabling
// it, a reboot request either writes one reboot-request journal entry or fails with
// ERROR_PRIVILEGE_NOT_HELD and writes nothing.
TEST_F(MachineTest, PrivilegesAndTheRebootRequest) {
    struct Case {
        const char* privilegeSetting;
        DWORD adjustError;
        bool rebootRecorded;
    };
    const Case cases[] = {{"yes", ERROR_SUCCESS, true}, {"no", ERROR_NOT_ALL_ASSIGNED, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.privilegeSetting);
        M().SetIni("Security", "ShutdownPrivilege", c.privilegeSetting);
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
        TOKEN_PRIVILEGES tp{};
        ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // AdjustTokenPrivileges returns TRUE even when the privilege is not held, so the outcome
        // is only in the last error; seeding 12345 proves that the call sets ERROR_SUCCESS itself.
        SetLastError(12345);
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), c.adjustError);
        auto before = host::ReadJournal();
        const bool ok = ExitWindowsEx(EWX_REBOOT, 0);
        EXPECT_EQ(ok, c.rebootRecorded);
        if (!ok) {
            EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
        }
        // Reading from the last id already seen returns only newer entries; with an empty journal,
        // 0 reads from the start.
        auto after = host::ReadJournal(before.empty() ? 0 : before.back().id);
        ASSERT_EQ(after.size(), c.rebootRecorded ? 1u : 0u);
        if (c.rebootRecorded) {
            EXPECT_EQ(after[0].kind, "reboot-request");
            // 0x2 is EWX_REBOOT, and reason 0 is the second argument passed to ExitWindowsEx
            // above.
            EXPECT_EQ(after[0].text, "ExitWindowsEx flags=0x2 reason=0x0");
        }
        CloseHandle(token);
    }
}

// A standard user still holds the shutdown and change-notify privileges but not debug or backup;
// asking for a missing privilege still returns TRUE, with ERROR_NOT_ALL_ASSIGNED.
TEST_F(MachineTest, StandardUserHoldsFewPrivileges) {
    M().SetIni("User", "Administrator", "no");
    struct Case {
        const char16_t* name;
        DWORD error;
    };
    const Case cases[] = {
        {u"SeShutdownPrivilege", ERROR_SUCCESS},
        {u"seshutdownprivilege", ERROR_SUCCESS},
        {u"SeChangeNotifyPrivilege", ERROR_SUCCESS},
        {u"SeDebugPrivilege", ERROR_NOT_ALL_ASSIGNED},
        {u"SeBackupPrivilege", ERROR_NOT_ALL_ASSIGNED},
    };
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_ADJUST_PRIVILEGES, &token));
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.name));
        // The LUID starts at zero, and LookupPrivilegeValueW fills it in on the next line.
        TOKEN_PRIVILEGES tp{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
        ASSERT_TRUE(LookupPrivilegeValueW(nullptr, c.name, &tp.Privileges[0].Luid));
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
    LUID luid{};
    // An unknown privilege name fails with ERROR_NO_SUCH_PRIVILEGE.
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    // Without TOKEN_ADJUST_PRIVILEGES nothing changes.
    HANDLE query = nullptr;
    ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_QUERY, &query));
    // The handle lacks TOKEN_ADJUST_PRIVILEGES, so the call fails with ERROR_ACCESS_DENIED
    // whatever LUID it is given.
    TOKEN_PRIVILEGES tp{1, {{{19, 0}, SE_PRIVILEGE_ENABLED}}};
    EXPECT_FALSE(AdjustTokenPrivileges(query, FALSE, &tp, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(query);
    CloseHandle(token);
}

// Asking for the previous state with a 4-byte buffer fails with 122 and reports
// sizeof(TOKEN_PRIVILEGES), 16 bytes for a count plus one LUID_AND_ATTRIBUTES, and it enables
// nothing. The second call has room, succeeds and returns the earlier, disabled state.
TEST_F(MachineTest, PreviousStateOfAdjustedPrivileges) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(CurrentProcessPseudoHandle(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES tp{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
    TOKEN_PRIVILEGES previous{};
    DWORD needed = 0;
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &tp, 4, &previous, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, static_cast<DWORD>(sizeof(TOKEN_PRIVILEGES)));
    // The failed adjustment changed nothing, so the reboot request is still refused.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));  // still disabled: nothing changed
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, sizeof previous, &previous, &needed));
    EXPECT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u);  // it was disabled
    // The arguments are a timeout of 30, force FALSE and reboot TRUE; with the privilege now
    // enabled, the call writes a reboot-request entry whose text carries reboot=1.
    EXPECT_TRUE(InitiateSystemShutdownExW(nullptr, nullptr, 30, FALSE, TRUE, 0));
    auto journal = host::ReadJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().kind, "reboot-request");
    EXPECT_NE(journal.back().text.find("reboot=1"), std::string::npos);
    CloseHandle(token);
}

// Each SDDL string is parsed, the descriptor and its reported size are checked, and it is written
// back filtered by the SECURITY_INFORMATION bits; 15 is owner, group, DACL and SACL (1 | 2 | 4 |
// 8), so the full string comes back unchanged.
TEST_F(MachineTest, SecurityDescriptorStringsRoundTrip) {
    struct Case {
        const char16_t* sddl;
        SECURITY_INFORMATION info;
        const char16_t* expected;
    };
    const char16_t* full = u"O:BAG:SYD:(A;;GA;;;BA)(A;OICI;GR;;;WD)S:(AU;SAFA;GA;;;WD)";
    const Case cases[] = {
        {full, 15, full},
        {full, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, u"O:BAD:(A;;GA;;;BA)(A;OICI;GR;;;WD)"},
        {full, GROUP_SECURITY_INFORMATION, u"G:SY"},
        {u"D:P(A;;FA;;;SY)", 15, u"D:P(A;;FA;;;SY)"},
        {u"", 15, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::U8(c.sddl));
        PSECURITY_DESCRIPTOR sd = nullptr;
        ULONG size = 0;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &sd, &size));
        EXPECT_TRUE(IsValidSecurityDescriptor(sd));
        EXPECT_EQ(GetSecurityDescriptorLength(sd), size);
        LPWSTR text = nullptr;
        ULONG length = 0;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, c.info, &text, &length));
        EXPECT_EQ(std::u16string(text), c.expected);
        // The returned length counts the terminator, so "G:SY" gives 5.
        EXPECT_EQ(length, std::u16string(c.expected).size() + 1);
        // Both the text and the descriptor are freed with LocalFree, as both conversion calls
        // require.
        LocalFree(text);
        LocalFree(sd);
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    // An unclosed ACE fails with ERROR_INVALID_PARAMETER; the size pointer may be null.
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;BA", SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"junk", SDDL_REVISION_1, &sd, nullptr));
    // Only SDDL_REVISION_1 is accepted; revision 2 fails with 1305 (ERROR_UNKNOWN_REVISION).
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(full, 2, &sd, nullptr));
    EXPECT_EQ(GetLastError(), 1305u);
    BYTE garbage[32] = {};
    LPWSTR text = nullptr;
    // Zeroed bytes are not a valid descriptor, so converting them to text fails.
    EXPECT_FALSE(ConvertSecurityDescriptorToStringSecurityDescriptorW(garbage, SDDL_REVISION_1, 15, &text, nullptr));
}

}  // namespace system_security_test
