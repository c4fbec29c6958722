// What a cache of answers read from a file keeps of the file: the answers
// hold while the file holds the same bytes, whatever its name and date say,
// and while it is gone; a file with other bytes, or one where there was
// none, is read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file_stamp.h"
#include "host/base/utf.h"
#include "tests/support/temp_machine.h"

namespace file_stamp_test {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kInf = "C:\\Staging\\OrdalP6.inf";

class FileStampTest : public MachineTest {};

TEST_F(FileStampTest, AnswersHoldWhileTheFileHoldsTheSameBytesOrIsGone) {
    const std::u16string inf = host::U16(kInf);
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* after;   // nullptr: no file
        bool holds;
    };
    const Case cases[] = {
        {"the same bytes written again", "LP 1200", "LP 1200", true},
        {"another product's of the same size and date", "LP 1200", "LP 2200", false},
        {"a longer file", "LP 1200", "LP 1200 PCL6", false},
        {"gone", "LP 1200", nullptr, true},
        {"one where there was none", nullptr, "LP 1200", false},
        {"still none", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = M().Linux(kInf);
        fs::remove(file);
        if (c.before != nullptr) WriteFile(file, c.before);
        const fs::file_time_type date = c.before != nullptr ? fs::last_write_time(file) : fs::file_time_type{};
        const FileStamp read = StampOfFile(inf.c_str());
        EXPECT_EQ(read.present, c.before != nullptr);
        fs::remove(file);
        if (c.after != nullptr) {
            WriteFile(file, c.after);
            if (c.before != nullptr) fs::last_write_time(file, date);
        }
        EXPECT_EQ(StillHolds(read, inf.c_str()), c.holds);
    }
    EXPECT_FALSE(StampOfFile(nullptr).present);
    EXPECT_FALSE(StampOfFile(u"").present);
}

}  // namespace file_stamp_test
