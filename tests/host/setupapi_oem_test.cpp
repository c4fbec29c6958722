// SetupCopyOEMInfW: oem<N>.inf copies with their .PNF, reuse of an identical copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/setupapi/setupapi.h"
#include "tests/support/temp_machine.h"

namespace setupapi_oem_test {

using namespace testsupport;

struct Copy {
    BOOL ok;
    DWORD error;
    std::string dest;
    std::string component;
    DWORD required;
};

Copy CopyInf(const char16_t* source, DWORD style = SP_COPY_FORCE_NEWER) {
    Copy c{};
    WCHAR dest[MAX_PATH] = {};
    PWSTR component = nullptr;
    c.ok = SetupCopyOEMInfW(source, nullptr, SPOST_PATH, style, dest, MAX_PATH, &c.required, &component);
    c.error = GetLastError();
    c.dest = host::U8(dest);
    c.component = component ? host::U8(component) : "";
    return c;
}

TEST_F(MachineTest, OemCopyMadeOnceThenReused) {
    WriteFile(M().Linux("C:\\Media\\a.inf"), "[Version]\nSignature=$Windows NT$\nClass=1394\n");
    WriteFile(M().Linux("C:\\Media\\b.inf"), "[Version]\nSignature=$Windows NT$\nClass=Printer\n");
    WriteFile(M().Linux("C:\\Media\\copy-of-a.inf"), ReadFile(M().Linux("C:\\Media\\a.inf")));

    Copy first = CopyInf(u"C:\\Media\\a.inf");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.dest, "C:\\Windows\\INF\\oem0.inf");
    EXPECT_EQ(first.component, "oem0.inf");
    EXPECT_EQ(first.required, first.dest.size() + 1);
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\INF\\oem0.inf")), ReadFile(M().Linux("C:\\Media\\a.inf")));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Windows\\INF\\oem0.PNF")));

    // The same bytes under another name: the earlier copy is returned.
    for (const char16_t* again : {u"C:\\Media\\a.inf", u"c:\\media\\COPY-OF-A.INF"}) {
        Copy c = CopyInf(again);
        EXPECT_TRUE(c.ok);
        EXPECT_EQ(c.dest, "C:\\Windows\\INF\\oem0.inf");
    }
    Copy other = CopyInf(u"C:\\Media\\b.inf");
    EXPECT_TRUE(other.ok);
    EXPECT_EQ(other.component, "oem1.inf");

    // A gap is filled first.
    std::filesystem::remove(M().Linux("C:\\Windows\\INF\\oem0.inf"));
    WriteFile(M().Linux("C:\\Media\\c.inf"), "[Version]\nSignature=$Windows NT$\n");
    EXPECT_EQ(CopyInf(u"C:\\Media\\c.inf").component, "oem0.inf");
    EXPECT_EQ(CopyInf(u"C:\\Media\\a.inf").component, "oem2.inf");
}

// A process ended during a copy leaves no INF or PNF cut short: each is
// written under a name of the host's own and moved into place. The next copy
// removes what such a process left, gives an identical copy the PNF it ended
// before, and leaves a user's files named as a copy with ".new" added.
TEST_F(MachineTest, OemCopyFinishesWhatAnEndedCopyLeft) {
    WriteFile(M().Linux("C:\\Media\\a.inf"), "[Version]\nSignature=$Windows NT$\nClass=Printer\n");
    ASSERT_TRUE(CopyInf(u"C:\\Media\\a.inf").ok);
    const std::string pnf = ReadFile(M().Linux("C:\\Windows\\INF\\oem0.PNF"));
    std::filesystem::remove(M().Linux("C:\\Windows\\INF\\oem0.PNF"));
    // Of a process of this one's id that started at another moment.
    const std::string left = ".~host." + std::to_string(getpid()) + ".1.7";
    WriteFile(M().Linux("C:\\Windows\\INF\\" + left), "[Vers");
    for (const char* user : {"oem0.PNF.new", "oem1.inf.new"})
        WriteFile(M().Linux(std::string("C:\\Windows\\INF\\") + user), "the user's");

    Copy again = CopyInf(u"C:\\Media\\a.inf");
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.component, "oem0.inf");
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\INF\\oem0.PNF")), pnf);
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Windows\\INF\\" + left)));
    for (const char* user : {"oem0.PNF.new", "oem1.inf.new"})
        EXPECT_EQ(ReadFile(M().Linux(std::string("C:\\Windows\\INF\\") + user)), "the user's") << user;
}

TEST_F(MachineTest, OemCopyStylesAndErrors) {
    WriteFile(M().Linux("C:\\Media\\a.inf"), "[Version]\nSignature=$Windows NT$\n");
    WriteFile(M().Linux("C:\\Media\\new.inf"), "[Version]\nSignature=$Chicago$\n");
    ASSERT_TRUE(CopyInf(u"C:\\Media\\a.inf").ok);

    struct Case {
        const char16_t* source;
        DWORD style;
        BOOL ok;
        DWORD error;
        const char* dest;
    };
    const Case cases[] = {
        {u"C:\\Media\\a.inf", SP_COPY_NOOVERWRITE, FALSE, ERROR_FILE_EXISTS, "C:\\Windows\\INF\\oem0.inf"},
        {u"C:\\Media\\new.inf", SP_COPY_REPLACEONLY, FALSE, ERROR_FILE_NOT_FOUND, ""},
        {u"C:\\Media\\absent.inf", SP_COPY_FORCE_NEWER, FALSE, ERROR_FILE_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        Copy r = CopyInf(c.source, c.style);
        EXPECT_EQ(r.ok, c.ok) << host::U8(c.source);
        EXPECT_EQ(r.error, c.error) << host::U8(c.source);
        EXPECT_EQ(r.dest, c.dest) << host::U8(c.source);
    }

    // Size query, then a buffer that is too small; the copy itself is made.
    DWORD required = 0;
    EXPECT_TRUE(SetupCopyOEMInfW(u"C:\\Media\\new.inf", nullptr, SPOST_PATH, 0, nullptr, 0, &required, nullptr));
    EXPECT_EQ(required, sizeof("C:\\Windows\\INF\\oem1.inf"));
    WCHAR small[4];
    EXPECT_FALSE(SetupCopyOEMInfW(u"C:\\Media\\new.inf", nullptr, SPOST_PATH, 0, small, 4, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(std::filesystem::exists(M().Linux("C:\\Windows\\INF\\oem1.inf")));
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\Windows\\INF\\oem2.inf")));
}

}  // namespace setupapi_oem_test
