// The message table against the resource module: every message has a text,
// and every text's placeholders take exactly the arguments its callers pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/message_table.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/ui/winuser.h"
#include "tests/support/temp_machine.h"

namespace message_table_test {

using namespace testsupport;

// The strings of the resource module as built from its script.
class MessageTable : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryExW(u"C:\\Stage\\SetupUI.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    // The text, or nothing when the module has no such string.
    std::optional<std::u16string> Text(DWORD id) {
        WCHAR text[1024] = {};
        if (LoadStringW(module_, id, text, 1024) == 0) return std::nullopt;
        return std::u16string(text);
    }
    HMODULE module_ = nullptr;
};

// The conversions of a printf-style text: 's' for a text, 'd' for a number.
std::string Placeholders(const std::u16string& text) {
    std::string kinds;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        char16_t c = text[++i];
        if (c == u'%') continue;
        if (c == u's' || c == u'S') kinds += 's';
        else if (c == u'd' || c == u'u' || c == u'i') kinds += 'd';
        else kinds += '?';
    }
    return kinds;
}

// What the callers pass, by message number; every other message takes nothing.
const std::map<DWORD, std::string> kCallerArguments = {
    {2, "s"},    {24, "ss"},  {25, "s"},   {30, "dd"},   {32, "d"},    {33, "s"},    {34, "s"},    {37, "s"},    {53, "s"},
    {55, "s"},   {56, "s"},   {57, "s"},   {58, "s"},    {113, "s"},   {135, "s"},   {148, "s"},   {153, "s"},
    {161, "ss"}, {162, "s"}, {163, "s"},  {177, "s"},  {300, "s"},  {1221, "s"},  {2702, "s"},  {9043, "s"},  {9044, "s"},  {9046, "s"},
};

const DWORD kCatalogue[] = {
    2,    5,    11,   17,   18,   22,   24,   25,   26,   27,   28,   29,   30,   31,   32,   33,   34,   37,
    39,   41,   42,   45,   46,   49,   50,   51,   53,   54,   55,   56,   57,   58,   60,   111,  112,  113,  114,
    115,  125,  127,  131,  132,  134,  135,  148,  153,  154,  159,  160,  161,  162,  163,  164,  165,  167,
    168,  169,  176,  177,  179,  182,  184,  185,  186,  187,  189,  190,  191,  192,  193,  194,  195,  198,
    300,  1108, 1117, 1118, 1119, 1121, 1122, 1150, 1151, 1152, 1219, 1220, 1221, 1500, 2602, 2603, 2604, 2605, 2606, 2607, 2612, 2613, 2614, 2615, 2616, 2617,
    2618, 2702, 9027, 9028, 9029, 9032, 9033, 9034, 9036, 9037, 9038, 9042, 9043, 9044, 9046, 9049, 9050, 9051,
    9052, 9053, 9054, 9057};

TEST_F(MessageTable, EveryCatalogueNumberHasOneRowWithANameTitleAndText) {
    std::set<DWORD> numbers;
    std::set<std::u16string> names;
    size_t rows = 0;
    for (const MessageEntry* e = GetMessageTableRows(); e->number != 0; ++e, ++rows) {
        EXPECT_TRUE(numbers.insert(e->number).second) << e->number;
        EXPECT_TRUE(names.insert(e->name).second) << e->number;
        EXPECT_EQ(std::u16string(e->name).rfind(u"IDS_MSG_", 0), 0u) << e->number;
        EXPECT_TRUE(Text(e->number)) << "no text for message " << e->number;
        EXPECT_TRUE(Text(e->title)) << "no title for message " << e->number;
        const DWORD buttons = e->style & 0xF;
        EXPECT_TRUE(buttons == 0 || buttons == 4 || buttons == 5) << e->number;
    }
    EXPECT_EQ(numbers, std::set<DWORD>(std::begin(kCatalogue), std::end(kCatalogue)));
    EXPECT_TRUE(Text(IDS_SILENT_MSG_PREFIX));
    EXPECT_TRUE(Text(IDS_SILENT_ANSWER_YES));
    EXPECT_TRUE(Text(IDS_SILENT_ANSWER_NO));
}

TEST_F(MessageTable, TextsTakeTheArgumentsTheirCallersPass) {
    for (const MessageEntry* e = GetMessageTableRows(); e->number != 0; ++e) {
        auto found = Text(e->number);
        if (!found) continue;
        const std::u16string& text = *found;
        auto args = kCallerArguments.find(e->number);
        const std::string expected = args == kCallerArguments.end() ? "" : args->second;
        EXPECT_EQ(Placeholders(text), expected) << "message " << e->number;
        EXPECT_LE(text.size(), 1023u);

        // Formatted with the callers' kinds of arguments, every argument shows.
        std::u16string formatted;
        if (expected == "s") formatted = host::FormatW(text.c_str(), u"<A>");
        else if (expected == "ss") formatted = host::FormatW(text.c_str(), u"<A>", u"<B>");
        else if (expected == "dd") formatted = host::FormatW(text.c_str(), 300, 301);
        else if (expected == "d") formatted = host::FormatW(text.c_str(), 300);
        else if (expected == "sd") formatted = host::FormatW(text.c_str(), u"<A>", 7);
        else formatted = host::FormatW(text.c_str());
        const bool showsA = formatted.find(u"<A>") != std::u16string::npos;
        const bool showsB = formatted.find(u"<B>") != std::u16string::npos;
        EXPECT_EQ(showsA, expected.find('s') != std::string::npos) << e->number;
        EXPECT_EQ(showsB, expected == "ss") << e->number;
        if (expected == "dd" || expected == "sd") {
            EXPECT_NE(formatted.find(expected == "dd" ? u"301" : u"7"), std::u16string::npos) << e->number;
        }
        EXPECT_EQ(formatted.find(u'%'), std::u16string::npos) << e->number;
    }
}

TEST(MessageTableRows, QuestionsAskYesOrNo) {
    // The callers compare these answers with IDYES.
    for (DWORD number : {33u, 34u, 37u, 39u, 50u, 55u, 56u, 57u, 58u, 161u, 189u, 1500u, 2605u, 9043u, 9049u}) {
        const MessageEntry* e = GetMessageTableRows();
        while (e->number != 0 && e->number != number) ++e;
        ASSERT_EQ(e->number, number);
        EXPECT_EQ(e->style & 0xF, 4u) << number;
    }
}

// Nobody can answer once the display is gone: every question has its own
// answer, one of its buttons (or none), chosen by what the answer does, not
// by the button's name. A question whether to stop or cancel the
// installation is answered Yes; whether to resume an interrupted run, not at
// all; a question whose Yes goes on, installs, allows or restarts, No.
TEST_F(MessageTable, EveryQuestionHasTheAnswerThatKeepsWhatExists) {
    for (const MessageEntry* e = GetMessageTableRows(); e->number != 0; ++e) {
        SCOPED_TRACE(e->number);
        const INT answer = AnswerWithoutPerson(e->number);
        const DWORD buttons = e->style & 0xF;
        if (buttons == 0) {
            EXPECT_EQ(answer, IDOK);
            continue;
        }
        const std::u16string text = Text(e->number).value_or(u"");
        const bool stops = text.find(u"stop the installation?") != std::u16string::npos ||
                           text.find(u"cancel the installation?") != std::u16string::npos;
        if (e->number == 2603) {
            EXPECT_EQ(answer, 0);
        } else if (buttons == 5) {
            EXPECT_EQ(answer, IDCANCEL);
        } else {
            EXPECT_EQ(answer, stops ? IDYES : IDNO) << host::U8(text);
        }
    }
}

TEST(MessageTableRows, DumpListNamesRowsOfTheTable) {
    const MessageDumpEntry* dump = GetMessageDumpRows();
    for (size_t i = 0; i < kMessageDumpRows; ++i) {
        if (dump[i].number == 0) continue;
        const MessageEntry* e = GetMessageTableRows();
        while (e->number != 0 && e->number != dump[i].number) ++e;
        ASSERT_NE(e->number, 0u) << dump[i].number;
        EXPECT_EQ(std::u16string(e->name), std::u16string(dump[i].name));
    }
}

}  // namespace message_table_test
