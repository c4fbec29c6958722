// The installation type, PCL driver, driver and printer pages over their real
// templates, driven by UI scripts: what each shows for the properties it
// reads, how its controls close up and move, and what it writes on Next.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/ui/dialog_font.h"
#include "tests/wizard/page_probe.h"
#include "tests/wizard/ui_fixture.h"
#include "wizard/driver_select_page.h"
#include "wizard/installation_pages.h"
#include "wizard/printer_select_page.h"

namespace select_pages_test {

using namespace wizardtest;

// A probe that also looks at the page when its Next is pressed, before Next runs.
template <class Page>
class Watch : public Probe<Page> {
public:
    // Hands `atShow` on to Probe<Page> unchanged and keeps `atNext` for OnNext; either callback
    // may be empty.
    Watch(std::function<void(CDialog&)> atShow, std::function<void(CDialog&)> atNext)
        : Probe<Page>(std::move(atShow)), atNext_(std::move(atNext)) {}
    // Runs the watcher first, so it sees the controls before the page's own Next handling writes
    // properties or ends the dialog. An empty `atNext_` is skipped, because calling an empty
    // std::function throws std::bad_function_call.
    void OnNext() override {
        if (atNext_) atNext_(*this);
        Probe<Page>::OnNext();
    }

private:
    // The Next watcher. It is only called from OnNext and may be empty.
    std::function<void(CDialog&)> atNext_;
};

// A control's top in its dialog's client coordinates.
int Top(CDialog& page, int id) { return wizard::ChildRect(&page, id).top; }
// The pixel top of a template's control at `du` dialog units.
int PixelTop(int du) { return host::ui::DialogUnitsToPixelsY(du); }

// True when the button with `id` is checked on `page`. The tests use it for radio choices and
// check boxes alike.
bool Checked(CDialog& page, int id) { return wizard::IsButtonChecked(&page, id); }

std::u16string Text(UINT id) { return wizard::LoadText(id); }

// A list box's items and its selected indexes.
struct ListState {
    std::vector<std::u16string> items;
    std::vector<int> selected;
    // The list's first visible index, from GetTopIndex. The Add tests use it to check that a grown
    // chosen list has scrolled so its last entry is on top.
    int top = 0;
};
// Reads every item in index order. It collects the indexes whose GetSel is positive, so it works
// for multiple-selection lists. A negative GetSel error and 0 for "not selected" are both left
// out.
ListState ListOf(CDialog& page, int id) {
    ListState s;
    auto* list = static_cast<CListBox*>(page.GetDlgItem(id));
    for (int i = 0; i < list->GetCount(); ++i) {
        std::u16string text;
        list->GetText(i, text);
        s.items.push_back(text);
        // GetSel is tested with > 0, not != 0, so an error return of -1 is not counted as a
        // selection.
        if (list->GetSel(i) > 0) s.selected.push_back(i);
    }
    s.top = list->GetTopIndex();
    return s;
}

// Fixture for the select pages. It adds a scripted Show for any page type and a bulk property
// setter on the fixture's store `s`.
class SelectPages : public UiFixture {
public:
    // The script must be installed before the page is built and run, because the scripted UI plays
    // it during DoModal. The return value is the dialog's end code: these tests expect 3000 after
    // IDOK or Next and 3002 after Back.
    template <class Page>
    INT_PTR Show(const std::string& script, std::function<void(CDialog&)> atShow = {},
                 std::function<void(CDialog&)> atNext = {}) {
        host::ui::UseScript(script);
        Watch<Page> page(std::move(atShow), std::move(atNext));
        return page.DoModal();
    }
    // Sets each property in the map's sorted key order. A later SetAll overrides earlier values,
    // which is how each row's properties sit on top of a baseline.
    void SetAll(const std::map<std::u16string, std::u16string>& props) {
        for (const auto& [name, value] : props) s.Set(name.c_str(), value.c_str());
    }
};

// ---- installation type -------------------------------------------------------------------------------

TEST_F(SelectPages, InstallationTypeChoicesPictureDescriptionAndWhatNextWrites) {
    // Slots of the choices 1-3 as the template has them: A, B and C.
    const int slot[] = {PixelTop(62), PixelTop(78), PixelTop(94)};
    // One case of the installation page. `noRegist` goes to s.noRegistDriverStore. `checked` is an
    // index into the four buttons read at show time, and it is also the expected picture state.
    // `description` lists text ids joined by newlines.
    struct Row {
        const char* name;
        std::map<std::u16string, std::u16string> props;
        INT noRegist;
        // Choices 1, 2, 3: '-' hidden, else the slot it stands in.
        const char* shown;
        INT checked;
        std::vector<UINT> description;
        bool boxShown, boxEnabled;
        // After Next: INSTALLATION_SELECT and DYNAMICWAKEUP.
        const char16_t* installSelect;
        const char16_t* wakeup;
    };
    // Each row gives the properties set, the expected slot letters for the three choices, the
    // checked index, the description texts, the wake-up box state, and the two properties read
    // after Next.
    const Row rows[] = {
        {"every choice, USB loaded",
         {{u"DYNAMICINST", u"Yes"}, {u"USB_USE", u"1"}, {u"IEEE1394_USE", u"1"}, {u"INSTALLATION_SELECT", u"2"}},
         0, "ABC", 2, {1205}, false, false, u"2", u"0"},
        {"no dynamic installation: USB and IEEE 1394 close up; an unknown value is choice 0",
         {{u"USB_USE", u"1"}, {u"IEEE1394_USE", u"1"}, {u"INSTALLATION_SELECT", u"7"}}, 0, "-AB", 0, {1203}, false,
         false, u"0", u"0"},
        {"USB printer present: IEEE 1394 takes the first slot",
         {{u"USB_USE", u"1"}, {u"USBEXIST", u"1"}, {u"IEEE1394_USE", u"1"}, {u"INSTALLATION_SELECT", u""}}, 0, "--A", 0,
         {1203}, false, false, u"0", u"0"},
        {"dynamic without USB: IEEE 1394 in the USB slot, with its add-in line",
         {{u"DYNAMICINST", u"Yes"}, {u"IEEE1394_USE", u"1"}, {u"INSTALLATION_SELECT", u"3"},
          {u"IEEE1394ADDINEXIST", u"1"}},
         0, "A-B", 3, {1206, 1207}, false, false, u"3", u"0"},
        {"NoRegistDriverStore hides USB and IEEE 1394 in their places",
         {{u"DYNAMICINST", u"Yes"}, {u"USB_USE", u"1"}, {u"IEEE1394_USE", u"1"}, {u"INSTALLATION_SELECT", u"1"}}, 1,
         "A--", 1, {1204}, false, false, u"1", u"0"},
        {"preset 2 picks the USB choice shown",
         {{u"USB_USE", u"1"}, {u"VELIXINSTALLTYPE", u"2"}, {u"USBADDINEXIST", u"1"}}, 0, "-A-", 2, {1205, 1207},
         false, false, u"2", u"0"},
        {"preset 2 without the USB choice picks nothing",
         {{u"DYNAMICINST", u"Yes"}, {u"VELIXINSTALLTYPE", u"2"}, {u"INSTALLATION_SELECT", u"1"}}, 0, "A--", 1,
         {1204}, false, false, u"1", u"0"},
        {"preset 1 with the wake-up box offered and loaded",
         {{u"DYNAMICINST", u"Yes"}, {u"DYNAMICWAKEUPSUPPORT", u"Yes"}, {u"DYNAMICWAKEUP", u"1"},
          {u"VELIXINSTALLTYPE", u"1"}},
         0, "A--", 1, {1204}, true, true, u"1", u"1"},
        {"the wake-up box is disabled for every other choice",
         {{u"DYNAMICINST", u"Yes"}, {u"DYNAMICWAKEUPSUPPORT", u"Yes"}, {u"INSTALLATION_SELECT", u"0"}}, 0, "A--", 0,
         {1203}, true, false, u"0", u"0"},
        {"a hidden wake-up box keeps its loaded state",
         {{u"DYNAMICWAKEUP", u"1"}, {u"INSTALLATION_SELECT", u"0"}}, 0, "---", 0, {1203}, false, false, u"0", u"1"},
    };
    // Every row runs a full show-and-Next cycle on a fresh page. SCOPED_TRACE puts the row's name
    // on any failure inside the loop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Blanks every property any row may set, so a row never inherits a value left by the row
        // before it.
        for (const char16_t* name : {u"DYNAMICINST", u"USB_USE", u"USBEXIST", u"IEEE1394_USE", u"IEEE1394EXIST",
                                     u"DYNAMICWAKEUPSUPPORT", u"DYNAMICWAKEUP", u"USBADDINEXIST",
                                     u"IEEE1394ADDINEXIST", u"VELIXINSTALLTYPE"})
            s.Set(name, u"");
        // The preset starts at "0" for every row. After Next the test expects "0" again, including
        // in rows that set it to "1" or "2".
        s.Set(u"VELIXINSTALLTYPE", u"0");
        // The row's own properties go on last, so they override the blanks above.
        SetAll(row.props);
        s.noRegistDriverStore = row.noRegist;
        // These start as sentinels that no row expects. checked -1 and picture -9 make the
        // comparisons fail if the show callback never ran or found no checked button.
        std::string shown;
        INT checked = -1;
        std::u16string description;
        bool boxShown = false, boxEnabled = false;
        INT picture = -9;
        // The script opens template 3046 and presses IDOK. The callback reads the controls at show
        // time, before the scripted click.
        const INT_PTR code = Show<CInstallationSelectPageEx>("dialog 3046\nclick IDOK\n", [&](CDialog& page) {
            // Gives each of the three choices a letter, A to C, for the slot whose pixel top it
            // sits at, or '-' if it is hidden or in no slot. Example: "-AB" means 3065 is hidden,
            // 3066 sits at PixelTop(62) and 3068 at PixelTop(78).
            for (int id : {3065, 3066, 3068}) {
                char where = '-';
                for (int k = 0; k < 3; ++k)
                    if (Visible(page, id) && Top(page, id) == slot[k]) where = static_cast<char>('A' + k);
                shown.push_back(where);
            }
            // Index 0 is 3063, which takes no part in the slot check. If several buttons were
            // checked, the last one would win.
            const int buttons[] = {3063, 3065, 3066, 3068};
            for (int k = 0; k < 4; ++k)
                if (Checked(page, buttons[k])) checked = k;
            // The description is read from 3012 as shown, after the page has applied the loaded
            // choice.
            description = TextOf(page, 3012);
            boxShown = Visible(page, 3011);
            boxEnabled = Enabled(page, 3011);
            // The picture's state index comes from the page's m_picture member. It is compared
            // with `checked` below, so the picture has to follow the choice.
            picture = static_cast<CInstallationSelectPageEx&>(page).m_picture.StateIndex();
        });
        // 3000 is the end code after IDOK. Errors() is streamed so any failure shows what the UI
        // layer reported.
        EXPECT_EQ(code, 3000) << Errors();
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(checked, row.checked);
        EXPECT_EQ(picture, row.checked);
        std::u16string expected;
        // Joins the texts with "\n" between them. For {1206, 1207} the result is Text(1206) + "\n"
        // + Text(1207); for {1203} it is Text(1203) alone.
        for (UINT id : row.description) expected += (expected.empty() ? u"" : u"\n") + Text(id);
        EXPECT_EQ(description, expected);
        EXPECT_EQ(boxShown, row.boxShown);
        EXPECT_EQ(boxEnabled, row.boxEnabled);
        // The values written on Next. An unknown loaded value such as "7" is expected to come back
        // as "0".
        EXPECT_EQ(s.Get(u"INSTALLATION_SELECT"), row.installSelect);
        EXPECT_EQ(s.Get(u"DYNAMICWAKEUP"), row.wakeup);
        // The preset acts once.
        EXPECT_EQ(s.Get(u"VELIXINSTALLTYPE"), u"0");
    }
    // Errors() is checked once more after the loop, so a UI error raised by any row also fails the
    // test here.
    EXPECT_EQ(Errors(), "");
}

// Covers the label variants, the browser mode, a click followed by Back, and an action result that
// keeps the page open.
TEST_F(SelectPages, InstallationTypeLabelChoiceClicksBackAndAStayResult) {
    // The dynamic choice's label follows the module's option; outside the browser.
    for (INT option : {0, 1}) {
        s.optionYes = option;
        s.Set(u"DYNAMICINST", u"Yes");
        std::u16string label;
        // The script leaves by 3002 (Back). The label is captured at show time, so the way out
        // does not matter.
        Show<CInstallationSelectPageEx>("dialog 3046\nclick 3002\n",
                                        [&](CDialog& page) { label = TextOf(page, 3065); });
        EXPECT_EQ(label, Text(option ? 9055 : 9056));
    }
    // In the browser every choice but the page variant's label: 9055 for variant 0.
    {
        // With DYNAMICINST "No" the label and visibility still come out as checked below, because
        // browser mode is on.
        s.Set(u"DYNAMICINST", u"No");
        bool dynamicShown = false;
        std::u16string label;
        // The script holds no click, so the callback closes the page itself. Browser mode is reset
        // inside the callback, so the tests that follow run outside it.
        ui.SetBrowserMode(1);
        const INT_PTR code = Show<CInstallationSelectPageEx>("dialog 3046\n", [&](CDialog& page) {
            dynamicShown = Visible(page, 3065);
            label = TextOf(page, 3065);
            // Next is sent as a command while browser mode is still on, so the page's Next path
            // runs under it.
            page.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
            ui.SetBrowserMode(0);
            // Ending with -5 gives this pass its own end code, which the next line checks.
            page.EndDialog(-5);
        });
        EXPECT_EQ(code, -5);
        EXPECT_TRUE(dynamicShown);
        EXPECT_EQ(label, Text(9055));
    }
    // A click changes the description and the picture; Back writes the choice and runs no action.
    s.Set(u"USB_USE", u"1");
    // With USB_USE "1", the script checks 3066 and goes Back. INSTALLATION_SELECT is expected to
    // become "2" and the action log to stay empty.
    s.Set(u"INSTALLATION_SELECT", u"0");
    // The log is cleared so entries from the earlier shows cannot make s.log.empty() fail.
    s.log.clear();
    std::u16string description;
    const INT_PTR back = Show<CInstallationSelectPageEx>("dialog 3046\ncheck 3066\nclick 3002\n");
    EXPECT_EQ(back, 3002) << Errors();
    EXPECT_EQ(s.Get(u"INSTALLATION_SELECT"), u"2");
    EXPECT_TRUE(s.log.empty());
    // A result that keeps the page open reloads it from the properties the action changed.
    s.Set(u"INSTALLATION_SELECT", u"0");
    s.Set(u"PRINTERTYPE", u"0");
    // The action returns this constant, and its effect resets INSTALLATION_SELECT to "0". The test
    // expects the page to stay open and reload from the properties.
    s.results["DecideCompanionInstallFlags"] = 0x01020100;
    s.effects["DecideCompanionInstallFlags"] = [&] { s.Set(u"INSTALLATION_SELECT", u"0"); };
    bool standardAgain = false;
    // The script checks 3066 and presses Next twice. The Next watcher only records after the
    // action has run, so `standardAgain` reflects the page as it was reloaded before the second
    // Next, with 3063 checked again.
    const INT_PTR stay = Show<CInstallationSelectPageEx>(
        "dialog 3046\ncheck 3066\nclick IDOK\nclick IDOK\n", {}, [&](CDialog& page) {
            if (s.Ran("DecideCompanionInstallFlags")) standardAgain = Checked(page, 3063);
        });
    // Only the scripted results are cleared here. The effect stays registered in s.effects.
    s.results.clear();
    EXPECT_EQ(stay, 3000) << Errors();
    EXPECT_TRUE(standardAgain);
    EXPECT_EQ(Errors(), "");
}

// Rows show the choice reading and writing USBPCL when INSTALLATION_SELECT is "2", and PCLTYPE
// otherwise. USBPCL "2" or PCLTYPE "6" shows 3070 checked; checking 3069 writes "1" or "5". In row
// 4, an unknown PCLTYPE "x" leaves 3070 unchecked.
TEST_F(SelectPages, PclDriverChoiceGoesToUsbpclOrPcltype) {
    struct Row {
        const char16_t* installSelect;
        const char16_t* usbpcl;
        const char16_t* pcltype;
        bool pcl6Checked;
        const char* steps;
        const char16_t* usbpclAfter;
        const char16_t* pcltypeAfter;
    } rows[] = {
        {u"2", u"2", u"5", true, "check 3069", u"1", u"5"},
        {u"2", u"1", u"6", false, "check 3070", u"2", u"6"},
        {u"0", u"2", u"6", true, "check 3069", u"2", u"5"},
        {u"1", u"1", u"x", false, "check 3070", u"1", u"6"},
    };
    // Each row sets every property the page reads, so the rows do not depend on one another.
    for (const Row& row : rows) {
        s.Set(u"INSTALLATION_SELECT", row.installSelect);
        s.Set(u"USBPCL", row.usbpcl);
        s.Set(u"PCLTYPE", row.pcltype);
        // PCLTYPESAVE is kept equal to PCLTYPE in every row.
        s.Set(u"PCLTYPESAVE", row.pcltype);
        bool pcl6 = false;
        const INT_PTR code = Show<CPclDriverSelectPageEx>(std::string("dialog 3051\n") + row.steps + "\nclick IDOK\n",
                                                          [&](CDialog& page) { pcl6 = Checked(page, 3070); });
        EXPECT_EQ(code, 3000) << Errors();
        EXPECT_EQ(pcl6, row.pcl6Checked);
        // Row 1 shows the other property left alone: with INSTALLATION_SELECT "2", PCLTYPE stays
        // "5" while USBPCL moves from "2" to "1".
        EXPECT_EQ(s.Get(u"USBPCL"), row.usbpclAfter);
        EXPECT_EQ(s.Get(u"PCLTYPE"), row.pcltypeAfter);
    }
    EXPECT_EQ(Errors(), "");
}

// ---- driver page -----------------------------------------------------------------------------------------

TEST_F(SelectPages, DriverPageArrangesItsControlsByWhatTheChecksFound) {
    // Each control: 'E' shown and enabled, 'd' shown and disabled, '-' hidden;
    // in the order printer box, job label, jobs A, B, C, delete box, JNQ box.
    const int ids[] = {3003, 3005, 3058, 3059, 3060, 3053, 3071};
    // `controls` uses the letters defined above, in the order of `ids`. `customized` goes to
    // s.customizedPrinterFound. `job` is the page's m_job at show time, and `selectJob` is
    // SELECTJOB after Next.
    struct Row {
        const char* name;
        std::map<std::u16string, std::u16string> props;
        INT customized;
        const char* controls;
        bool cAtB, jnqAtMark, next;
        INT job;
        const char16_t* selectJob;
    };
    // In every row, SELECTJOB after Next is m_job + 1. Job 1 gives "2" and job 0 gives "1", even
    // where SELECTJOB was loaded as "3".
    const Row rows[] = {
        {"old driver, renamed, several drivers: every job",
         {{u"OLDDRIVERFOUND", u"Yes"}, {u"RENAMEDRV", u"1"}}, 0, "EEEEE-E", false, false, true, 1, u"2"},
        {"one driver and an old one: B goes, C takes its place",
         {{u"OLDDRIVERFOUND", u"Yes"}, {u"ONEDRV", u"0"}}, 0, "EEE-E-E", true, false, true, 0, u"1"},
        {"old driver, neither renamed nor MERA4: as above",
         {{u"OLDDRIVERFOUND", u"Yes"}, {u"PDL", u"TUSK"}}, 0, "EEE-E-E", true, false, true, 0, u"1"},
        {"network type with a renamed old driver: C goes, the delete box is enabled",
         {{u"INSTALLATION_SELECT", u"1"}, {u"OLDDRIVERFOUND", u"Yes"}, {u"RZK3_BORDER", u"1"}, {u"PDL", u"MERA4"},
          {u"SELECTJOB", u"3"}},
         0, "dEEE-EE", false, false, true, 1, u"2"},
        {"no old driver: no jobs, the printer box disabled",
         {}, 0, "d-----E", false, true, true, 1, u"2"},
        {"no old driver and no JNQ menu: the printer and JNQ boxes are hidden too",
         {{u"JNQ_USEMENU", u"0"}}, 0, "-------", false, true, true, 1, u"2"},
        {"a customized printer with no JNQ user: the printer box stays",
         {}, 1, "E-----E", false, true, true, 1, u"2"},
        {"an old network printer on the network type: the box keeps the type's rule",
         {{u"OLDNETPRT_EXIST", u"1"}, {u"INSTALLATION_SELECT", u"1"}}, 0, "d-----E", false, true, true, 1, u"2"},
    };
    // Each row starts from the same baseline: no old driver, PDL "PS", one driver, the JNQ menu
    // on, the printer box checked, SELECTJOB "2".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetAll({{u"INSTALLATION_SELECT", u"0"}, {u"OLDDRIVERFOUND", u"No"}, {u"OLDNETPRT_EXIST", u"0"},
                {u"RENAMEDRV", u"0"}, {u"RZK3_BORDER", u"0"}, {u"PDL", u"PS"}, {u"ONEDRV", u"1"},
                {u"JNQ_USEMENU", u"1"}, {u"JNQUSERFOUND", u"0"}, {u"PRINTERCHECKBOX", u"1"}, {u"SELECTJOB", u"2"},
                {u"DELETEDRV", u"0"}, {u"JNQCHECKBOX", u"0"}});
        SetAll(row.props);
        // Whether a customized printer is found comes from the fake services, not from a property.
        s.customizedPrinterFound = row.customized;
        std::string controls;
        bool cAtB = false, jnqAtMark = false, next = false;
        INT job = -2;
        std::u16string box;
        // The script only opens template 3037. The callback reads everything and then presses Next
        // itself, so the end code comes from the page's Next handling.
        const INT_PTR code = Show<CDriverSelectPageEx>("dialog 3037\n", [&](CDialog& page) {
            // '-' for hidden, 'E' for shown and enabled, 'd' for shown and disabled. The
            // visibility check comes first, so a hidden control never reads as disabled.
            for (int id : ids) controls.push_back(!Visible(page, id) ? '-' : Enabled(page, id) ? 'E' : 'd');
            // True when job C's top equals the B slot at PixelTop(86), that is, when C has moved
            // up into B's place.
            cAtB = Top(page, 3060) == PixelTop(86);
            // True only when both pairs of controls share their tops: 3071 with 3001, and 3004
            // with 3006.
            jnqAtMark = wizard::ChildRect(&page, 3071).top == wizard::ChildRect(&page, 3001).top &&
                        wizard::ChildRect(&page, 3004).top == wizard::ChildRect(&page, 3006).top;
            next = Enabled(page, 3000);
            // m_job is read from the page object directly, not from a property.
            job = static_cast<CDriverSelectPageEx&>(page).m_job;
            box = TextOf(page, 3003);
            // Next as the page's button does it, hidden or not.
            page.SendMessage(WM_COMMAND, MAKEWPARAM(3000, BN_CLICKED));
        });
        EXPECT_EQ(code, 3000) << Errors();
        EXPECT_EQ(controls, row.controls);
        EXPECT_EQ(cAtB, row.cAtB);
        EXPECT_EQ(jnqAtMark, row.jnqAtMark);
        EXPECT_EQ(next, row.next);
        EXPECT_EQ(job, row.job);
        EXPECT_EQ(s.Get(u"SELECTJOB"), row.selectJob);
        // PRINTERCHECKBOX is expected to still read "1" in every row, including rows where the box
        // is hidden or disabled.
        EXPECT_EQ(s.Get(u"PRINTERCHECKBOX"), u"1");
        // The printer box's text is Text(1208) formatted with the row's PDL. The value is read
        // back from the store, so it covers PS, TUSK and MERA4.
        EXPECT_EQ(box, host::FormatW(Text(1208).c_str(), s.Get(u"PDL")));
    }
    EXPECT_EQ(Errors(), "");
}

// A renamed old driver is found, so the jobs are shown. The script unchecks the printer box,
// checks the JNQ box and goes Back. The page's arrangement is recorded after each of these.
TEST_F(SelectPages, DriverPageNextFollowsThePrinterAndJnqBoxes) {
    struct Row {
        const char16_t* jnqUserFound;
        bool nextAfterPrinterOff, nextAfterJnqOn;
    } rows[] = {{u"0", false, true}, {u"1", false, false}};
    for (const Row& row : rows) {
        SetAll({{u"INSTALLATION_SELECT", u"0"}, {u"OLDDRIVERFOUND", u"Yes"}, {u"RENAMEDRV", u"1"}, {u"ONEDRV", u"1"},
                {u"JNQ_USEMENU", u"1"}, {u"JNQUSERFOUND", row.jnqUserFound}, {u"PRINTERCHECKBOX", u"1"},
                {u"JNQCHECKBOX", u"0"}, {u"DELETEDRV", u"1"}});
        // Filled by the page's ArrangeControls override, one entry per call.
        std::vector<bool> next;
        std::vector<bool> jobs;
        host::ui::UseScript("dialog 3037\nuncheck 3003\ncheck 3071\nclick 3002\n");
        // A local class cannot use the enclosing function's local variables, so the vectors are
        // reached through pointers set after construction.
        struct Page : CDriverSelectPageEx {
            std::vector<bool>* next;
            std::vector<bool>* jobs;
            Page() : CDriverSelectPageEx(nullptr) {}
            // Records Next's and job A's enabled state after every arrangement. The test expects
            // three arrangements: at show, after the uncheck, and after the check.
            void ArrangeControls() override {
                CDriverSelectPageEx::ArrangeControls();
                next->push_back(m_next.IsWindowEnabled() != FALSE);
                jobs->push_back(m_jobA.IsWindowEnabled() != FALSE);
            }
        } page;
        page.next = &next;
        page.jobs = &jobs;
        EXPECT_EQ(page.DoModal(), 3002) << Errors();
        // Asserted, so that reading next[2] below never indexes past the end.
        ASSERT_EQ(next.size(), 3u);
        EXPECT_TRUE(next[0]);
        EXPECT_EQ(next[1], row.nextAfterPrinterOff);
        EXPECT_EQ(next[2], row.nextAfterJnqOn);
        // Unchecking the printer box disables job A, and checking the JNQ box does not enable it
        // again.
        EXPECT_EQ(jobs, (std::vector<bool>{true, false, false}));
        // Back writes the boxes as they stand, the disabled delete box included.
        EXPECT_EQ(s.Get(u"PRINTERCHECKBOX"), u"0");
        EXPECT_EQ(s.Get(u"JNQCHECKBOX"), u"1");
        EXPECT_EQ(s.Get(u"DELETEDRV"), u"1");
    }
    EXPECT_EQ(Errors(), "");
}

// ---- printer page -----------------------------------------------------------------------------------------

TEST_F(SelectPages, PrinterPageOffersTheDriverSetsModelsByPdlLessNetworkShares) {
    // The list holds a duplicate "Ordal B PCL5e" and a lower-case "pcl6", so the rows can show
    // case-sensitive PDL picks and one-for-one share removal.
    s.models = {u"Ordal A PCL6", u"Ordal B PCL5e", u"Ordal C pcl6", u"Ordal B PCL5e"};
    // With SupportPDL "1", "Ordal A PCL6" is dropped while "Ordal C pcl6" stays; with "2" only
    // "Ordal A PCL6" is offered. With SHAREINSTALL "1", each share name removes one matching model
    // regardless of case, so only one "Ordal B PCL5e" goes, and "Ordal Z" removes nothing.
    struct Row {
        const char16_t* supportPdl;
        const char16_t* shareInstall;
        std::vector<std::u16string> shares;
        std::vector<std::u16string> offered;
        bool add;
    } rows[] = {
        {u"0", u"0", {u"ordal b pcl5e"}, {u"Ordal A PCL6", u"Ordal B PCL5e", u"Ordal C pcl6", u"Ordal B PCL5e"}, true},
        {u"1", u"0", {}, {u"Ordal B PCL5e", u"Ordal C pcl6", u"Ordal B PCL5e"}, true},
        {u"2", u"0", {}, {u"Ordal A PCL6"}, true},
        {u"1", u"1", {u"ordal b pcl5e", u"Ordal Z"}, {u"Ordal C pcl6", u"Ordal B PCL5e"}, true},
        {u"2", u"1", {u"ORDAL A PCL6"}, {}, false},
    };
    // Set once for all the rows.
    s.Set(u"OLDNETPRT_EXIST", u"1");
    for (const Row& row : rows) {
        s.Set(u"SupportPDL", row.supportPdl);
        s.Set(u"SHAREINSTALL", row.shareInstall);
        s.netShareDrivers = row.shares;
        ListState available;
        bool add = false, remove = true, next = true;
        // Cancel closes the page, so only its state at show time is checked.
        Show<CPrinterSelectPageEx>("dialog 3038\nclick IDCANCEL\n", [&](CDialog& page) {
            available = ListOf(page, 3018);
            add = Enabled(page, 3020);
            remove = Enabled(page, 3021);
            next = Enabled(page, 3000);
        });
        EXPECT_EQ(available.items, row.offered);
        // The first offered model is expected to be selected. With nothing offered there is no
        // selection and Add is disabled.
        EXPECT_EQ(available.selected, row.offered.empty() ? std::vector<int>{} : std::vector<int>{0});
        EXPECT_EQ(add, row.add);
        // Remove and Next are expected to be disabled at show time in every row.
        EXPECT_FALSE(remove);
        EXPECT_FALSE(next);
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(SelectPages, PrinterPageAddsAndRemovesWithTheSelectionRules) {
    s.models = {u"A", u"B", u"C", u"D"};
    // One case of the Add and Remove rules. `installed` seeds the install list, and `steps` are
    // script lines run between opening the dialog and the closing Cancel.
    struct Row {
        const char* name;
        std::vector<std::u16string> installed;
        const char* steps;
        std::vector<std::u16string> chosen;
        std::vector<int> chosenSelected;
        std::vector<int> availableSelected;
        bool removeEnabled;
    };
    // In both multiple-remove rows, the selection afterwards sits at the lowest removed index.
    // Removing A and B (0 and 1) selects index 0, which is now C. Removing B and D (1 and 3)
    // selects index 1, which is now C and the last entry.
    const Row rows[] = {
        {"Add appends in index order; the chosen list shows and selects its last entry",
         {}, "select 3018 \"C\" \"A\"\nclick 3020", {u"A", u"C"}, {1}, {2}, true},
        {"a model may be chosen twice", {u"B"}, "select 3018 \"B\"\nclick 3020\nactivate 3018 \"B\"",
         {u"B", u"B", u"B"}, {2}, {1}, true},
        {"Remove: the entry where the last removed one stood",
         {u"A", u"B", u"C", u"D"}, "select 3019 \"A\" \"B\"\nclick 3021", {u"C", u"D"}, {0}, {0}, true},
        {"Remove past the end: the last entry",
         {u"A", u"B", u"C", u"D"}, "select 3019 \"B\" \"D\"\nclick 3021", {u"A", u"C"}, {1}, {0}, true},
        {"activating a chosen entry removes it", {u"A", u"B", u"C"}, "activate 3019 \"B\"", {u"A", u"C"}, {1}, {0},
         true},
        {"removing the last one leaves Add only", {u"A"}, "activate 3019 \"A\"", {}, {}, {0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The install list is rebuilt for each row, so every row starts from its own `installed`.
        s.installList.clear();
        // Each seeded record uses the model as both driver and printer name, on port LPT1:.
        for (const auto& model : row.installed) s.installList.push_back({model, model, u"LPT1:"});
        ListState chosen, available;
        bool remove = false, next = false;
        const std::string script = std::string("dialog 3038\n") + row.steps + "\nclick IDCANCEL\n";
        host::ui::UseScript(script);
        // Captures the lists when Cancel is pressed, which is after every scripted step has run
        // and before the dialog closes.
        struct Page : Probe<CPrinterSelectPageEx> {
            using Probe::Probe;
            std::function<void(CDialog&)> atCancel;
            void OnCancel() override {
                atCancel(*this);
                Probe::OnCancel();
            }
        } page(std::function<void(CDialog&)>{});
        page.atCancel = [&](CDialog& p) {
            chosen = ListOf(p, 3019);
            available = ListOf(p, 3018);
            remove = Enabled(p, 3021);
            next = Enabled(p, 3000);
        };
        EXPECT_EQ(page.DoModal(), IDCANCEL) << Errors();
        EXPECT_EQ(chosen.items, row.chosen);
        EXPECT_EQ(chosen.selected, row.chosenSelected);
        EXPECT_EQ(available.selected, row.availableSelected);
        EXPECT_EQ(remove, row.removeEnabled);
        // In these rows Next is enabled exactly when Remove is, that is, when the chosen list is
        // not empty.
        EXPECT_EQ(next, row.removeEnabled);
        // Only rows that added entries are checked. The chosen list must have scrolled so that its
        // last entry is the top one: index 1 of two in row 1, index 2 of three in row 2.
        if (!row.chosen.empty() && row.chosen.size() > row.installed.size()) {
            EXPECT_EQ(chosen.top, static_cast<int>(row.chosen.size()) - 1);
        }
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(SelectPages, PrinterPageRefusesMoreThanThreeHundred) {
    s.models = {u"A", u"B"};
    // 299 records are all named differently, from "A 0" to "A 298", so one more model brings the
    // total to exactly 300.
    for (int i = 0; i < 299; ++i) s.installList.push_back({u"A", u"A " + host::U16(std::to_string(i)), u"LPT1:"});
    size_t chosenCount = 0;
    // Adding A and B together would make 301 and is refused. Activating A then makes 300,
    // activating B is refused, and Next ends the page.
    host::ui::UseScript("dialog 3038\nselect 3018 \"A\" \"B\"\nclick 3020\nactivate 3018 \"A\"\nactivate 3018 \"B\"\n"
                        "click 3000\n");
    // The count is read at Next, before Next writes anything back.
    Watch<CPrinterSelectPageEx> page({}, [&](CDialog& p) { chosenCount = ListOf(p, 3019).items.size(); });
    EXPECT_EQ(page.DoModal(), 3000) << Errors();
    // Two at once are refused; one more fills list 0; then no more.
    EXPECT_EQ(chosenCount, 300u);
    // One message is expected for each refusal, each with the same two "300" arguments.
    EXPECT_EQ(s.messages, (std::vector<DWORD>{30, 30}));
    EXPECT_EQ(s.messageArgs, (std::vector<std::vector<std::string>>{{"300", "300"}, {"300", "300"}}));
    EXPECT_EQ(s.installList.size(), 300u);
    EXPECT_EQ(Errors(), "");
}

// Order is ignored, but counts and case matter: {"A"} differs from {"A","A"}, and "a" differs from
// "A".
TEST_F(SelectPages, PrinterChoiceComparedAsMultisets) {
    using V = std::vector<std::u16string>;
    struct Row {
        const char* name;
        V chosen, installed;
        bool differs;
    } rows[] = {
        {"same", {u"A", u"B"}, {u"A", u"B"}, false},
        {"order alone", {u"B", u"A"}, {u"A", u"B"}, false},
        {"count", {u"A"}, {u"A", u"A"}, true},
        {"member", {u"A", u"C"}, {u"A", u"B"}, true},
        {"multiplicity", {u"A", u"A", u"B"}, {u"A", u"B", u"B"}, true},
        {"case", {u"a"}, {u"A"}, true},
        {"both empty", {}, {}, false},
    };
    for (const Row& row : rows) EXPECT_EQ(wizard::ModelChoiceDiffers(row.chosen, row.installed), row.differs) << row.name;
}

TEST_F(SelectPages, PrinterPageRebuildsListZeroOnlyWhenTheChoiceChanged) {
    // The chosen list starts from the install list's records.
    s.models = {u"A", u"B"};
    // Unchanged (another order): the records, their names and ports stay.
    s.installList = {{u"B", u"My B", u"IP_10.0.0.5"}, {u"A", u"My A", u"USB001"}};
    s.Set(u"DEFAULTINDEX", u"1");
    s.Set(u"InstallPrinterCount", u"2");
    // Next with an unchanged choice keeps DEFAULTINDEX, resets PortSelectCount to "0" and runs
    // UpdatePortState.
    EXPECT_EQ(Show<CPrinterSelectPageEx>("dialog 3038\nclick 3000\n"), 3000) << Errors();
    ASSERT_EQ(s.installList.size(), 2u);
    EXPECT_EQ(s.installList[0].printer, u"My B");
    EXPECT_EQ(s.installList[1].port, u"USB001");
    EXPECT_EQ(s.Get(u"DEFAULTINDEX"), u"1");
    EXPECT_EQ(s.Get(u"PortSelectCount"), u"0");
    EXPECT_TRUE(s.Ran("UpdatePortState"));

    // Changed (leaving back): one record per chosen model, names unique.
    s.Set(u"PortSelectCount", u"3");
    // The choice starts as B and A from the records kept above. Activating B appends a second B,
    // giving B, A, B, and Back rebuilds the list from that.
    EXPECT_EQ(Show<CPrinterSelectPageEx>("dialog 3038\nactivate 3018 \"B\"\nclick 3002\n"), 3002) << Errors();
    // The rebuild makes one record per chosen entry in chosen order. The second B is renamed "B
    // (2)", the port is LPT1:, DEFAULTINDEX becomes "-1" and InstallPrinterCount becomes "3".
    ASSERT_EQ(s.installList.size(), 3u);
    EXPECT_EQ(s.installList[0].driver, u"B");
    EXPECT_EQ(s.installList[0].printer, u"B");
    EXPECT_EQ(s.installList[2].driver, u"B");
    EXPECT_EQ(s.installList[2].printer, u"B (2)");
    EXPECT_EQ(s.installList[2].port, u"LPT1:");
    EXPECT_EQ(s.Get(u"DEFAULTINDEX"), u"-1");
    EXPECT_EQ(s.Get(u"InstallPrinterCount"), u"3");
    EXPECT_EQ(s.Get(u"PortSelectCount"), u"0");
    EXPECT_EQ(Errors(), "");
}

}  // namespace select_pages_test
