// The page rules: after each page, which page the properties choose.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/base/utf.h"
#include "tests/wizard/wizard_fake.h"
#include "wizard/button_actions.h"

namespace page_rules_test {

using namespace wizardtest;

// A rule that chooses nothing leaves this id in the navigator.
constexpr INT kKept = 4242;

// One row of the table: the page just left, the properties that differ from kBase for this row,
// and the page id the rules must leave in the navigator, or kKept when no rule may choose one.
struct RuleCase {
    INT page;
    std::vector<std::pair<std::u16string, std::u16string>> properties;
    INT next;
};

// Builds the label printed with each failed expectation, converting every name and value with
// host::U8; for example a row {1002, {{u"USBEXIST", u"1"}}, ...} gives "after 1002 with
// USBEXIST=1". The expected page is not part of the label.
std::string Describe(const RuleCase& c) {
    std::string s = "after " + std::to_string(c.page) + " with";
    for (const auto& [name, value] : c.properties) s += " " + host::U8(name) + "=" + host::U8(value);
    return s;
}

// The product's defaults that the cases start from: no old drivers, several
// drivers, nothing connected.
const std::vector<std::pair<std::u16string, std::u16string>> kBase = {
    {u"DAGR", u"ON"},          {u"DYNAMICINST", u"No"}, {u"OLDNETPRT_EXIST", u"0"}, {u"USBEXIST", u"0"},
    {u"IEEE1394EXIST", u"0"},  {u"JNQ_USEMENU", u"0"},  {u"OLDDRIVERFOUND", u"No"}, {u"ONEDRV", u"1"},
    {u"INSTALLATION_SELECT", u"0"}, {u"YESNO", u"Yes"}, {u"PDL_TYPE", u"PS"},       {u"PDL", u"PS"},
    {u"SupportPDL", u"1"},     {u"INSTALLED_LPR", u"0"}, {u"RENAMEDRV", u"0"},      {u"RZK3_BORDER", u"0"},
    {u"OLDRZKFOUND", u"0"},    {u"PRINTERCHECKBOX", u"1"}, {u"JNQCHECKBOX", u"0"},  {u"SELECTJOB", u"1"},
    {u"SETPP", u"0"},          {u"PortSelectCount", u"1"}, {u"InstallPrinterCount", u"1"},
};

// Rows are grouped by the page just left, and each row names only its changes to kBase. Rows that
// expect kKept show that the rules chose no page at all. In the 1008 group, 10 ports against 9
// printers leads to 1009, so the counts are compared as numbers and not as text, where "10" would
// sort before "9". With 1 and 1, the rule chooses 1008 again.
const RuleCase kCases[] = {
    // welcome
    {1001, {}, 1002},
    {1001, {{u"DAGR", u"OFF"}}, 1003},
    // licence
    {1002, {}, 1003},
    {1002, {{u"DYNAMICINST", u"Yes"}, {u"OLDNETPRT_EXIST", u"1"}}, 1003},
    {1002, {{u"OLDNETPRT_EXIST", u"1"}}, kKept},
    {1002, {{u"USBEXIST", u"1"}, {u"IEEE1394EXIST", u"1"}, {u"JNQ_USEMENU", u"1"}}, 1005},
    {1002, {{u"USBEXIST", u"1"}, {u"IEEE1394EXIST", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}}, 1005},
    {1002, {{u"USBEXIST", u"1"}, {u"IEEE1394EXIST", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}, {u"OLDNETPRT_EXIST", u"1"}}, kKept},
    {1002, {{u"USBEXIST", u"1"}, {u"IEEE1394EXIST", u"1"}, {u"ONEDRV", u"0"}}, 1008},
    {1002, {{u"USBEXIST", u"1"}, {u"IEEE1394EXIST", u"1"}}, 1006},
    // installation type, one driver
    {1003, {{u"ONEDRV", u"0"}}, 1008},
    {1003, {{u"ONEDRV", u"0"}, {u"OLDDRIVERFOUND", u"Yes"}}, 1005},
    {1003, {{u"ONEDRV", u"0"}, {u"INSTALLATION_SELECT", u"1"}}, 1007},
    {1003, {{u"ONEDRV", u"0"}, {u"INSTALLATION_SELECT", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}}, 1005},
    {1003, {{u"ONEDRV", u"0"}, {u"INSTALLATION_SELECT", u"2"}}, 1010},
    {1003, {{u"ONEDRV", u"0"}, {u"INSTALLATION_SELECT", u"3"}, {u"YESNO", u"No"}}, kKept},
    // installation type, the generic rule
    {1003, {}, 1006},
    {1003, {{u"JNQ_USEMENU", u"1"}}, 1005},
    {1003, {{u"INSTALLATION_SELECT", u"1"}, {u"INSTALLED_LPR", u"1"}}, 1007},
    {1003, {{u"INSTALLATION_SELECT", u"1"}}, kKept},
    {1003, {{u"INSTALLATION_SELECT", u"1"}, {u"INSTALLED_LPR", u"1"}, {u"PDL", u"PCL"}}, 1004},
    {1003, {{u"INSTALLATION_SELECT", u"1"}, {u"INSTALLED_LPR", u"1"}, {u"PDL_TYPE", u"PCL"}}, 1007},
    {1003, {{u"INSTALLATION_SELECT", u"1"}, {u"INSTALLED_LPR", u"1"}, {u"PDL_TYPE", u"PCL"}, {u"JNQ_USEMENU", u"1"}}, 1005},
    {1003, {{u"INSTALLATION_SELECT", u"1"}, {u"INSTALLED_LPR", u"1"}, {u"PDL_TYPE", u"PCL"}, {u"PDL", u"PCL"}, {u"SupportPDL", u"0"}}, 1004},
    {1003, {{u"INSTALLATION_SELECT", u"2"}, {u"PDL_TYPE", u"PCL"}, {u"SupportPDL", u"0"}}, 1004},
    {1003, {{u"INSTALLATION_SELECT", u"2"}}, 1010},
    {1003, {{u"INSTALLATION_SELECT", u"2"}, {u"YESNO", u"No"}}, kKept},
    {1003, {{u"INSTALLATION_SELECT", u"2"}, {u"OLDRZKFOUND", u"1"}}, 1006},
    {1003, {{u"INSTALLATION_SELECT", u"2"}, {u"OLDRZKFOUND", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}}, 1005},
    // PCL driver
    {1004, {}, 1007},
    {1004, {{u"JNQ_USEMENU", u"1"}}, 1005},
    {1004, {{u"RENAMEDRV", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}}, 1005},
    {1004, {{u"RZK3_BORDER", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}, {u"OLDNETPRT_EXIST", u"1"}}, kKept},
    {1004, {{u"SupportPDL", u"0"}, {u"INSTALLATION_SELECT", u"2"}}, 1010},
    {1004, {{u"SupportPDL", u"0"}, {u"INSTALLATION_SELECT", u"2"}, {u"YESNO", u"No"}}, kKept},
    {1004, {{u"SupportPDL", u"0"}, {u"INSTALLATION_SELECT", u"2"}, {u"OLDRZKFOUND", u"1"}}, 1007},
    {1004, {{u"SupportPDL", u"0"}, {u"INSTALLATION_SELECT", u"2"}, {u"OLDRZKFOUND", u"1"}, {u"ONEDRV", u"0"}}, kKept},
    // driver page
    {1005, {}, 1006},
    {1005, {{u"INSTALLATION_SELECT", u"1"}}, 1007},
    {1005, {{u"ONEDRV", u"0"}}, 1008},
    {1005, {{u"SELECTJOB", u"3"}}, 1009},
    {1005, {{u"SELECTJOB", u"3"}, {u"ONEDRV", u"0"}}, 1008},
    {1005, {{u"SELECTJOB", u"3"}, {u"ONEDRV", u"0"}, {u"OLDDRIVERFOUND", u"Yes"}}, 1009},
    {1005, {{u"PRINTERCHECKBOX", u"0"}}, kKept},
    {1005, {{u"PRINTERCHECKBOX", u"0"}, {u"JNQCHECKBOX", u"1"}}, 1010},
    {1005, {{u"PRINTERCHECKBOX", u"0"}, {u"JNQCHECKBOX", u"1"}, {u"YESNO", u"No"}}, kKept},
    // printer, search, settings, ready
    {1006, {}, 1008},
    {1007, {}, 1009},
    {1007, {{u"SETPP", u"1"}}, 1008},
    {1008, {}, 1008},
    {1008, {{u"PortSelectCount", u"2"}}, 1009},
    {1008, {{u"PortSelectCount", u"10"}, {u"InstallPrinterCount", u"9"}}, 1009},
    {1008, {{u"PortSelectCount", u"2"}, {u"InstallPrinterCount", u"-1"}}, 1008},  // compared unsigned
    {1009, {}, 1010},
    {1009, {{u"YESNO", u"No"}}, kKept},
    {1009, {{u"YESNO", u"yes"}}, kKept},  // exact comparison
    // pages without a rule
    {1010, {}, kKept},
    {1012, {}, kKept},
};

// Each row gets its own FakeServices, so no property or chosen page carries over from the row
// before.
TEST(PageRules, ChooseTheNextPageFromTheProperties) {
    for (const RuleCase& c : kCases) {
        FakeServices services;
        for (const auto& [name, value] : kBase) services.Set(name.c_str(), value.c_str());
        // The row's properties are set after kBase, so a row only has to name what differs from
        // the defaults.
        for (const auto& [name, value] : c.properties) services.Set(name.c_str(), value.c_str());
        // The navigator is seeded with kKept (4242) so that a rule that chooses nothing can be
        // told apart from one that chooses a real page.
        services.nextPage = kKept;
        CWizardButtonActionsEx actions;
        // OnPageEnter must return 0 for every page, including those without a rule.
        EXPECT_EQ(actions.OnPageEnter(c.page), 0u) << Describe(c);
        EXPECT_EQ(services.nextPage, c.next) << Describe(c);
        // No steps may be recorded, so choosing the next page must not run anything else in the
        // services.
        EXPECT_TRUE(services.steps.empty()) << Describe(c);
    }
}

}  // namespace page_rules_test
