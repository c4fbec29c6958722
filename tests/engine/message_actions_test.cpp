// The error and message actions in both run modes.
#include <gtest/gtest.h>

#include "engine/custom_actions.h"
#include "host/base/lasterror.h"
#include "tests/engine/engine_fakes.h"

namespace message_actions_test {

using namespace enginetest;

class MessageActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are the resource strings the actions load. String 1 is the default box title, 141
        // and 143 wrap silent resource messages, 145 and 146 name a printer or a file, and 500 is
        // a format taking a string and a number.
        context.strings = {{1, u"Ordal Setup"},
                           {141, u"MSG: "},
                           {143, u"(answered Yes)"},
                           {145, u"printer %s"},
                           {146, u"file %s"},
                           {500, u"Copy %s to %d places"}};
    }
    FakeContext context;
    CCustomActionsEx actions;
};

TEST_F(MessageActionsTest, ErrorMessageIsLoggedInASilentRunAndBoxedInAnInteractiveOne) {
    // In the context's default silent mode the text is logged unformatted after "*** ERROR : ", so
    // its % signs pass through untouched and no box appears.
    actions.ShowErrorMessage(u"100% failed %s", nullptr);
    EXPECT_EQ(context.log, std::vector<std::u16string>{u"*** ERROR : 100% failed %s"});
    EXPECT_TRUE(context.boxes.empty());

    // Run mode 0 is interactive: each call shows a box, titled by string 1 unless a title is
    // given, and adds nothing to the log.
    context.runMode = 0;
    actions.ShowErrorMessage(u"broken", nullptr);
    actions.ShowErrorMessage(u"broken", u"Own title");
    ASSERT_EQ(context.boxes.size(), 2u);
    EXPECT_EQ(context.boxes[0].title, u"Ordal Setup");
    EXPECT_EQ(context.boxes[0].type, 0x30u);
    EXPECT_EQ(context.boxes[1].title, u"Own title");
    EXPECT_EQ(context.log.size(), 1u);
}

TEST_F(MessageActionsTest, LongErrorLineIsCutToItsBuffer) {
    // The 1023 characters include the "*** ERROR : " prefix, so the 2000-character text is cut to
    // fit.
    actions.ShowErrorMessage(std::u16string(2000, u'x').c_str(), nullptr);
    ASSERT_EQ(context.log.size(), 1u);
    EXPECT_EQ(context.log[0].size(), 1023u);
}

TEST_F(MessageActionsTest, SilentResourceMessageAnswersYesAndMarksQuestions) {
    struct Case {
        UINT type;
        bool question;
    } cases[] = {{0, false}, {1, false}, {4, true}, {5, true}, {0x34, true}};
    for (const auto& c : cases) {
        context.log.clear();
        EXPECT_EQ(actions.ShowResourceMessage(500, nullptr, c.type, u"a.dll", 3), 6) << c.type;
        const std::u16string text = u"MSG: Copy a.dll to 3 places";
        EXPECT_EQ(context.log, std::vector<std::u16string>{c.question ? text + u"   (answered Yes)" : text}) << c.type;
    }
    EXPECT_TRUE(context.boxes.empty());
}

TEST_F(MessageActionsTest, InteractiveResourceMessageReturnsTheButton) {
    context.runMode = 0;
    // The box's answer is returned unchanged.
    context.boxAnswer = 7;
    EXPECT_EQ(actions.ShowResourceMessage(500, u"T", 4, u"b", 1), 7);
    ASSERT_EQ(context.boxes.size(), 1u);
    EXPECT_EQ(context.boxes[0].text, u"Copy b to 1 places");
    EXPECT_EQ(context.boxes[0].type, 4u);
    // A string the module lacks shows an empty text.
    EXPECT_EQ(actions.ShowResourceMessage(9999, u"T", 0), 7);
    EXPECT_EQ(context.boxes[1].text, u"");
}

TEST_F(MessageActionsTest, LastErrorTextIsLoggedWithItsContext) {
    struct Case {
        DWORD code;
        INT kind;
        const char16_t* name;
        // Kind 0 appends string 146, kind 1 appends string 145, and kind 2 adds nothing but a
        // space. A code without system text is shown as its hex value in brackets.
        std::u16string line;
    } cases[] = {
        {2, 0, u"a.inf", u"The system cannot find the file specified. file a.inf"},
        {2, 1, u"P 50%", u"The system cannot find the file specified. printer P 50%"},
        {2, 2, u"x", u"The system cannot find the file specified. "},
        {0xDEAD1234u, 1, u"Q", u"[DEAD1234] printer Q"},
    };
    // Both run modes log the same line, and neither opens a box.
    for (int mode : {1, 0}) {
        context.runMode = static_cast<DWORD>(mode);
        for (const auto& c : cases) {
            context.log.clear();
            SetLastError(c.code);
            actions.LogLastErrorText(c.name, c.kind);
            EXPECT_EQ(context.log, std::vector<std::u16string>{c.line});
        }
    }
    EXPECT_TRUE(context.boxes.empty());
}

}  // namespace message_actions_test
