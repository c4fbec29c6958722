// C runtime streams over files of the machine.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/crt.h"
#include "host/fs/files.h"
#include "tests/support/temp_machine.h"

namespace fs_crt_test {

using namespace testsupport;
using host::U8;

class FsCrtTest : public MachineTest {};

TEST_F(FsCrtTest, UnicodeTextRoundTrip) {
    // "ccs=UNICODE" in write mode makes the stream write UTF-16LE behind a byte order mark and,
    // being text mode, turn each "\n" into "\r\n", as the expected bytes below show.
    FILE* f = _wfopen(u"C:\\Windows\\Temp\\RST_LIST.log", u"w,ccs=UNICODE");
    ASSERT_NE(f, nullptr);
    ASSERT_GE(fputws(u"Zeile \u00FC\n", f), 0);
    ASSERT_GE(fputws(u"two\n", f), 0);
    fclose(f);
    std::u16string expect = u"Zeile \u00FC\r\ntwo\r\n";
    std::string bytes = "\xFF\xFE";
    // Each UTF-16 unit becomes its low byte, then its high byte: ü, 0x00FC, gives FC 00, and the
    // mark FF FE comes first.
    for (char16_t c : expect) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    EXPECT_EQ(ReadFile(M().Linux("C:\\Windows\\Temp\\RST_LIST.log")), bytes);

    // The lower-case path must reach the file written above, since names match in any case.
    f = _wfopen(u"c:\\windows\\temp\\rst_list.log", u"r,ccs=UNICODE");
    ASSERT_NE(f, nullptr);
    WCHAR line[64];
    ASSERT_NE(fgetws(line, 64, f), nullptr);
    EXPECT_EQ(U8(line), "Zeile \u00FC\n");
    // A count of 4 leaves room for three characters and the terminator, so the "\n" of this line
    // comes with the next call.
    ASSERT_NE(fgetws(line, 4, f), nullptr);  // cut to the buffer
    EXPECT_EQ(U8(line), "two");
    ASSERT_NE(fgetws(line, 64, f), nullptr);
    EXPECT_EQ(U8(line), "\n");
    EXPECT_EQ(fgetws(line, 64, f), nullptr);
    fclose(f);

    // An ANSI file read through the Unicode mode.
    WriteFile(M().Linux("C:\\ansi.txt"), "a\r\nb");
    // With no byte order mark, the bytes are read as single-byte text: "\r\n" becomes "\n", and
    // the last line, which has no newline, comes back bare.
    f = _wfopen(u"C:\\ansi.txt", u"r,ccs=UNICODE");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(fgetws(line, 64, f), nullptr);
    EXPECT_EQ(U8(line), "a\n");
    ASSERT_NE(fgetws(line, 64, f), nullptr);
    EXPECT_EQ(U8(line), "b");
    fclose(f);
}

TEST_F(FsCrtTest, BinaryStreams) {
    FILE* f = _wfopen(u"C:\\rst\\RST_PROP.dat", u"wb");
    EXPECT_EQ(f, nullptr);  // no such folder
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::create_directories(M().Linux("C:\\rst"));
    f = _wfopen(u"C:\\rst\\RST_PROP.dat", u"wb");
    ASSERT_NE(f, nullptr);
    fwrite("headerAAAABBBB", 1, 14, f);
    fclose(f);
    ASSERT_EQ(_wfopen_s(&f, u"C:\\RST\\rst_prop.dat", u"r+b"), 0);
    // The file holds 14 bytes, so 8 back from the end is offset 6, just past "header".
    ASSERT_EQ(fseek(f, -8, SEEK_END), 0);
    EXPECT_EQ(ftell(f), 6);
    fwrite("CCCC", 1, 4, f);
    // A stream needs a flush or a seek between a write and a later read; 4 back from the end then
    // lands on the untouched "BBBB".
    fflush(f);
    fseek(f, -4, SEEK_END);
    char tail[5] = {};
    EXPECT_EQ(fread(tail, 1, 4, f), 4u);
    EXPECT_STREQ(tail, "BBBB");
    fclose(f);
    EXPECT_EQ(ReadFile(M().Linux("C:\\rst\\RST_PROP.dat")), "headerCCCCBBBB");
    f = _wfopen(u"C:\\rst\\RST_PROP.dat", u"ab");
    fwrite("Z", 1, 1, f);
    fclose(f);
    EXPECT_EQ(ReadFile(M().Linux("C:\\rst\\RST_PROP.dat")), "headerCCCCBBBBZ");

    struct Case {
        const char16_t* mode;
        int err;
        DWORD lastError;
    };
    ASSERT_EQ(MachineTool({"lock", "C:\\rst\\RST_PROP.dat"}).exitCode, 0);
    // While the tool holds the file, both opens fail with a sharing violation (32). The unknown
    // mode "q" fails as an invalid parameter (87), in errno and the last error alike.
    for (const auto& c : {Case{u"rb", EACCES, 32}, Case{u"wb", EACCES, 32}, Case{u"q", EINVAL, 87}}) {
        FILE* g = nullptr;
        EXPECT_EQ(_wfopen_s(&g, u"C:\\rst\\RST_PROP.dat", c.mode), c.err) << U8(c.mode);
        EXPECT_EQ(GetLastError(), c.lastError) << U8(c.mode);
        EXPECT_EQ(g, nullptr);
    }
    ASSERT_EQ(MachineTool({"unlock", "C:\\rst\\RST_PROP.dat"}).exitCode, 0);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\rst\\RST_PROP.dat", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(_wfopen(u"C:\\rst\\RST_PROP.dat", u"wb"), nullptr);
    // Mode 0 asks only whether the file exists, and mode 2 whether it may be written, which
    // read-only denies.
    EXPECT_EQ(_waccess(u"C:\\rst\\RST_PROP.dat", 0), 0);
    EXPECT_EQ(_waccess(u"C:\\rst\\RST_PROP.dat", 2), -1);
    EXPECT_EQ(_wremove(u"C:\\rst\\RST_PROP.dat"), -1);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\rst\\RST_PROP.dat", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(_wrename(u"C:\\rst\\RST_PROP.dat", u"C:\\rst\\old.dat"), 0);
    EXPECT_EQ(_wremove(u"C:\\rst\\old.dat"), 0);
    EXPECT_EQ(_waccess(u"C:\\rst\\old.dat", 0), -1);
}

}  // namespace fs_crt_test
