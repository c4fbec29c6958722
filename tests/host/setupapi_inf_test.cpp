// INF files through the Setup API: the line grammar, string substitution,
// encodings, the line-context walk and the field accessors.
#include <gtest/gtest.h>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/setupapi/setupapi.h"
#include "tests/support/temp_machine.h"

using namespace testsupport;

namespace {

const char* kPrinterInf =
    "; Ordal printer drivers\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Printer ; the class\r\n"
    "Provider=%Maker%\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Maker% = Ordal, NTamd64\r\n"
    "\r\n"
    "[Ordal.NTamd64]\r\n"
    "\"Ordal LP-100\" = LP100.GPD, \\\r\n"
    "    USBPRINT\\OrdalLP-1007E3A , OrdalLP-1007E3A\r\n"
    "%Model2% = \"LP200, big.GPD\",\"say \"\"hi\"\"\" ; comment, not a field\r\n"
    "Plain line without key\r\n"
    "a, b, , c\r\n"
    "Num = 42, 0x1F, -7, twelve\r\n"
    "Pct = 100%%, %Unknown%\r\n"
    "\r\n"
    "[ordal.ntamd64]\r\n"
    "Merged = yes\r\n"
    "\r\n"
    "[Empty]\r\n"
    "[Strings]\r\n"
    "Maker = \"Ordal, Inc.\"\r\n"
    "Model2=Ordal LP-200\r\n";

std::string Utf16Le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (char16_t c : host::U16(utf8)) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::u16string Field(const INFCONTEXT& ctx, DWORD index) {
    DWORD need = 0;
    if (!SetupGetStringFieldW(&ctx, index, nullptr, 0, &need)) return u"<error>";
    std::u16string buf(need, u'\0');
    if (!SetupGetStringFieldW(&ctx, index, buf.data(), need, nullptr)) return u"<error>";
    buf.resize(need - 1);
    return buf;
}

std::string Text(const INFCONTEXT& ctx) {
    DWORD need = 0;
    EXPECT_TRUE(SetupGetLineTextW(&ctx, nullptr, nullptr, nullptr, nullptr, 0, &need));
    std::u16string buf(need, u'\0');
    EXPECT_TRUE(SetupGetLineTextW(&ctx, nullptr, nullptr, nullptr, buf.data(), need, nullptr));
    buf.resize(need - 1);
    return host::U8(buf);
}

class InfTest : public MachineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        WriteFile(M().Linux("C:\\Drivers\\ordal.inf"), GetParam() ? Utf16Le(kPrinterInf) : kPrinterInf);
        UINT errorLine = 99;
        inf_ = SetupOpenInfFileW(u"c:\\DRIVERS\\Ordal.inf", u"printer", INF_STYLE_WIN4, &errorLine);
        ASSERT_NE(inf_, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
        EXPECT_EQ(errorLine, 0u);
    }
    void TearDown() override {
        SetupCloseInfFile(inf_);
        MachineTest::TearDown();
    }
    HINF inf_ = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Encodings, InfTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Utf16" : "Ansi"; });

TEST_P(InfTest, LinesParseAsWindowsReadsThem) {
    struct Case {
        DWORD index;
        const char* key;  // nullptr: the line has no key
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {0, "Ordal LP-100", {"LP100.GPD", "USBPRINT\\OrdalLP-1007E3A", "OrdalLP-1007E3A"}},
        {1, "Ordal LP-200", {"LP200, big.GPD", "say \"hi\""}},
        {2, "Plain line without key", {"Plain line without key"}},
        {3, nullptr, {"a", "b", "", "c"}},
        {4, "Num", {"42", "0x1F", "-7", "twelve"}},
        {5, "Pct", {"100%", "%Unknown%"}},
        {6, "Merged", {"yes"}},
    };
    EXPECT_EQ(SetupGetLineCountW(inf_, u"ORDAL.NTAMD64"), 7);
    for (const auto& c : cases) {
        INFCONTEXT ctx{};
        ASSERT_TRUE(SetupGetLineByIndexW(inf_, u"Ordal.NTamd64", c.index, &ctx)) << c.index;
        EXPECT_EQ(SetupGetFieldCount(&ctx), c.fields.size()) << c.index;
        if (c.key) {
            EXPECT_EQ(host::U8(Field(ctx, 0)), c.key);
        } else {
            EXPECT_FALSE(SetupGetStringFieldW(&ctx, 0, nullptr, 0, nullptr));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(host::U8(Field(ctx, static_cast<DWORD>(i + 1))), c.fields[i]) << c.index << "/" << i;
        EXPECT_FALSE(SetupGetStringFieldW(&ctx, static_cast<DWORD>(c.fields.size() + 1), nullptr, 0, nullptr));
    }
}

TEST_P(InfTest, ManufacturerWalkAndLineText) {
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Manufacturer", nullptr, &ctx));
    EXPECT_EQ(host::U8(Field(ctx, 0)), "Ordal, Inc.");
    EXPECT_EQ(Text(ctx), "Ordal,NTamd64");
    EXPECT_FALSE(SetupFindNextLine(&ctx, &ctx));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", u"ordal lp-200", &ctx));
    EXPECT_EQ(Text(ctx), "LP200, big.GPD,say \"hi\"");
    // Line text found by section and key, and a buffer one unit short.
    DWORD need = 0;
    WCHAR small[8];
    EXPECT_FALSE(SetupGetLineTextW(nullptr, inf_, u"Version", u"Provider", small, 11, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(need, 12u);  // "Ordal, Inc." and its terminator
}

TEST_P(InfTest, FindNextAndMatch) {
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", nullptr, &ctx));
    int lines = 1;
    while (SetupFindNextLine(&ctx, &ctx)) ++lines;
    EXPECT_EQ(lines, 7);

    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", nullptr, &ctx));
    INFCONTEXT next{};
    ASSERT_TRUE(SetupFindNextMatchLineW(&ctx, u"MERGED", &next));
    EXPECT_EQ(next.Line, 6u);
    EXPECT_FALSE(SetupFindNextMatchLineW(&next, u"Merged", &next));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
}

TEST_P(InfTest, MissingSectionsAndLines) {
    INFCONTEXT ctx{};
    EXPECT_FALSE(SetupFindFirstLineW(inf_, u"NoSuchSection", nullptr, &ctx));
    EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
    EXPECT_FALSE(SetupFindFirstLineW(inf_, u"Empty", nullptr, &ctx));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
    EXPECT_FALSE(SetupFindFirstLineW(inf_, u"Version", u"NoKey", &ctx));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
    EXPECT_EQ(SetupGetLineCountW(inf_, u"Empty"), 0);
    EXPECT_EQ(SetupGetLineCountW(inf_, u"NoSuchSection"), -1);
    EXPECT_FALSE(SetupGetLineByIndexW(inf_, u"Version", 3, &ctx));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
}

TEST_P(InfTest, IntAndMultiSzFields) {
    INFCONTEXT ctx{};
    ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Ordal.NTamd64", u"Num", &ctx));
    struct Case {
        DWORD index;
        bool ok;
        INT value;
    };
    const Case cases[] = {{1, true, 42}, {2, true, 31}, {3, true, -7}, {4, false, 0}, {0, false, 0}, {9, false, 0}};
    for (const auto& c : cases) {
        INT v = 1234;
        EXPECT_EQ(SetupGetIntField(&ctx, c.index, &v), c.ok ? TRUE : FALSE) << c.index;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.index;
        }
    }
    WCHAR multi[64];
    DWORD need = 0;
    ASSERT_TRUE(SetupGetMultiSzFieldW(&ctx, 3, multi, 64, &need));
    EXPECT_EQ(std::u16string(multi, need), std::u16string(u"-7\0twelve\0\0", 11));
}

TEST_F(MachineTest, InfOpenFailures) {
    WriteFile(M().Linux("C:\\Inf\\net.inf"), "[Version]\nSignature=$Chicago$\nClass=Net\n");
    WriteFile(M().Linux("C:\\Inf\\nosig.inf"), "[Version]\nClass=Printer\n");
    WriteFile(M().Linux("C:\\Inf\\bad.inf"), "[Version]\nSignature=$Chicago$\n\n[Broken\nx=1\n");
    WriteFile(M().Linux("C:\\Inf\\nosection.inf"), "x=1\n[Version]\n");
    struct Case {
        const char16_t* path;
        const char16_t* cls;
        DWORD style;
        DWORD error;
        UINT line;
    };
    const Case cases[] = {
        {u"C:\\Inf\\net.inf", u"Printer", INF_STYLE_WIN4, ERROR_CLASS_MISMATCH, 0},
        {u"C:\\Inf\\absent.inf", u"Printer", INF_STYLE_WIN4, ERROR_FILE_NOT_FOUND, 0},
        {u"C:\\NoFolder\\absent.inf", nullptr, INF_STYLE_WIN4, ERROR_FILE_NOT_FOUND, 0},
        {u"C:\\Inf\\nosig.inf", u"Printer", INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE, 0},
        {u"C:\\Inf\\bad.inf", nullptr, INF_STYLE_WIN4, ERROR_BAD_SECTION_NAME_LINE, 4},
        {u"C:\\Inf\\nosection.inf", nullptr, INF_STYLE_WIN4, ERROR_EXPECTED_SECTION_NAME, 1},
    };
    for (const auto& c : cases) {
        UINT line = 77;
        SetLastError(0);
        EXPECT_EQ(SetupOpenInfFileW(c.path, c.cls, c.style, &line), INVALID_HANDLE_VALUE) << host::U8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << host::U8(c.path);
        EXPECT_EQ(line, c.line) << host::U8(c.path);
    }
    // Without a class, and in the old NT style, the same files open.
    HINF a = SetupOpenInfFileW(u"C:\\Inf\\net.inf", nullptr, INF_STYLE_WIN4, nullptr);
    HINF b = SetupOpenInfFileW(u"C:\\Inf\\nosig.inf", nullptr, INF_STYLE_OLDNT | INF_STYLE_WIN4, nullptr);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    SetupCloseInfFile(a);
    SetupCloseInfFile(b);
}

TEST_F(MachineTest, InfBareNameOpensFromTheInfFolder) {
    WriteFile(M().Linux("C:\\Windows\\INF\\ntprint.inf"), "[Version]\nSignature=$Windows NT$\nClass=Printer\n");
    HINF inf = SetupOpenInfFileW(u"NTPRINT.INF", u"Printer", INF_STYLE_WIN4, nullptr);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    SetupCloseInfFile(inf);
}

TEST_F(MachineTest, InfFunctionsAreSetupApiExports) {
    HMODULE setupapi = LoadLibraryW(u"SETUPAPI.DLL");
    ASSERT_NE(setupapi, nullptr);
    for (const char* name : {"SetupOpenInfFileW", "SetupFindFirstLineW", "SetupGetLineTextW", "SetupFindNextLine",
                             "SetupCloseInfFile", "SetupCopyOEMInfW", "SetupGetStringFieldW"})
        EXPECT_NE(GetProcAddress(setupapi, name), nullptr) << name;
    FreeLibrary(setupapi);
}
