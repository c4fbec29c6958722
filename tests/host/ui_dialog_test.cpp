// The framework driven by the script backend: dialogs, data exchange, message
// boxes, worker threads, timers and the application's start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "host/base/handles.h"
#include "host/base/utf.h"
#include "host/kernel/module.h"
#include "host/machine/machine.h"
#include "host/ui/afxwin.h"
#include "host/kernel/process.h"
#include "host/ui/backend.h"
#include "host/ui/dialog_font.h"
#include "host/ui/resources.h"
#include "host/ui/internal.h"
#include "host/ui/ui.h"
#include "tests/support/temp_machine.h"

namespace ui_dialog_test {

using namespace testsupport;

constexpr UINT IDD_TEST = 1900;
enum {
    IDC_NAME = 1901, IDC_AGREE, IDC_LOCAL, IDC_NETWORK, IDC_MODEL, IDC_PORTS, IDC_PRINTERS, IDC_TREE, IDC_PROGRESS,
    IDC_ANIMATION, IDC_TABS, IDC_BANNER, IDC_STATUS, IDC_APPLY
};

std::vector<host::JournalEntry> JournalOf(const std::string& kind) {
    std::vector<host::JournalEntry> out;
    for (auto& e : host::ReadJournal())
        if (e.kind == kind) out.push_back(e);
    return out;
}

// A fresh machine, the resource module loaded as the framework's resource
// handle, and failures collected instead of ending the process.
class UiTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(testsupport::SetupUiModule(), M().Linux("C:\\Stage\\SetupUI.dll"));
        module_ = LoadLibraryW(u"C:\\Stage\\SetupUI.dll");
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        host::ui::SetFailureHandler([this](const std::string& e) { errors_.push_back(e); });
    }
    void TearDown() override {
        host::ui::SetFailureHandler({});
        host::ui::ResetScript();
        unsetenv("HOST_UI");
        AfxSetResourceHandle(nullptr);
        FreeLibrary(module_);
        MachineTest::TearDown();
    }
    std::string Errors() const {
        std::string all;
        for (const auto& e : errors_) all += e + "\n";
        return all;
    }
    HMODULE module_ = nullptr;
    std::vector<std::string> errors_;
};

// A dialog with every kind of control.
class CControlTestDialog : public CDialog {
public:
    CControlTestDialog() : CDialog(IDD_TEST) {}

    std::u16string m_name = u"default";
    int m_agree = 0;
    int m_kind = 0;
    int m_model = 0;
    int m_port = -1;
    CListCtrl m_printers;
    CTreeCtrl m_tree;
    CProgressCtrl m_progress;
    CAnimateCtrl m_animation;
    CTabCtrl m_tabs;

    // What the controls showed when OK was pressed.
    bool printerChecked[2] = {false, false};
    bool childChecked = false;
    int selectedPrinter = -1;
    std::u16string selectedTreeItem;
    int tab = -1;
    int itemChanges = 0;
    int modelChanges = 0;
    int tabChanges = 0;
    bool applyWasEnabled = true;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, IDC_NAME, m_name);
        DDX_Check(dx, IDC_AGREE, m_agree);
        DDX_Radio(dx, IDC_LOCAL, m_kind);
        DDX_CBIndex(dx, IDC_MODEL, m_model);
        DDX_LBIndex(dx, IDC_PORTS, m_port);
        DDX_Control(dx, IDC_PRINTERS, m_printers);
        DDX_Control(dx, IDC_TREE, m_tree);
        DDX_Control(dx, IDC_PROGRESS, m_progress);
        DDX_Control(dx, IDC_ANIMATION, m_animation);
        DDX_Control(dx, IDC_TABS, m_tabs);
    }
    BOOL OnInitDialog() override {
        auto* model = static_cast<CComboBox*>(GetDlgItem(IDC_MODEL));
        model->AddString(u"Model A");
        model->AddString(u"Model B");
        auto* ports = static_cast<CListBox*>(GetDlgItem(IDC_PORTS));
        ports->AddString(u"LPT1:");
        ports->AddString(u"USB001");
        CDialog::OnInitDialog();  // DDX: controls subclassed, values shown
        m_printers.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        m_printers.InsertColumn(0, u"Printer", LVCFMT_LEFT, 100);
        m_printers.InsertColumn(1, u"Port", LVCFMT_LEFT, 60);
        m_printers.InsertItem(0, u"Printer 1");
        m_printers.InsertItem(1, u"Printer 2");
        m_printers.SetItemText(1, 1, u"USB001");
        HTREEITEM root = m_tree.InsertItem(u"Root");
        m_tree.InsertItem(u"Child", root);
        m_tree.Expand(root, TVE_EXPAND);
        m_tabs.InsertItem(0, u"General");
        m_tabs.InsertItem(1, u"Advanced");
        m_progress.SetRange32(0, 10);
        m_progress.SetPos(3);
        m_animation.Open(3000u);
        m_animation.Play(0, 0xFFFF, static_cast<UINT>(-1));
        applyWasEnabled = GetDlgItem(IDC_APPLY)->IsWindowEnabled() != FALSE;
        return TRUE;
    }
    void OnOK() override {
        printerChecked[0] = m_printers.GetCheck(0) != FALSE;
        printerChecked[1] = m_printers.GetCheck(1) != FALSE;
        selectedPrinter = m_printers.GetNextItem(-1, LVNI_SELECTED);
        HTREEITEM child = m_tree.GetChildItem(m_tree.GetRootItem());
        childChecked = m_tree.GetCheck(child) != FALSE;
        selectedTreeItem = m_tree.GetItemText(m_tree.GetSelectedItem());
        tab = m_tabs.GetCurSel();
        CDialog::OnOK();
    }
    void OnAgree() { GetDlgItem(IDC_APPLY)->EnableWindow(IsDlgButtonChecked(IDC_AGREE) == BST_CHECKED); }
    void OnApply() { SetDlgItemText(IDC_STATUS, u"Applied"); }
    void OnModel() { ++modelChanges; }
    void OnItemChanged(NMHDR* header, LRESULT* result) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
        if (nm->uChanged & LVIF_STATE) ++itemChanges;
        *result = 0;
    }
    void OnTab(NMHDR*, LRESULT* result) {
        ++tabChanges;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlTestDialog, CDialog)
    ON_BN_CLICKED(IDC_AGREE, &CControlTestDialog::OnAgree)
    ON_BN_CLICKED(IDC_APPLY, &CControlTestDialog::OnApply)
    ON_CBN_SELCHANGE(IDC_MODEL, &CControlTestDialog::OnModel)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_PRINTERS, &CControlTestDialog::OnItemChanged)
    ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, &CControlTestDialog::OnTab)
END_MESSAGE_MAP()

TEST_F(UiTest, ScriptDrivesEveryControlAndDataExchangeReadsThemBack) {
    host::ui::UseScript(R"(# the control test dialog
dialog 1900
set 1901 "Office Printer"
check 1902
click "&Apply"              # enabled by the check box
wait 1913 "Applied" 1000
check 1904
select 1905 "Model B"
select 1906 #1
wait 1907 "printer 2" 500   # a list view's item
check 1907 "Printer 2"
select 1907 "printer 2"
check 1908 "Child"
select 1908 "Child"
select 1911 "Advanced"
click IDOK
)");
    CControlTestDialog dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK) << Errors();
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(dlg.m_name, u"Office Printer");
    EXPECT_EQ(dlg.m_agree, 1);
    EXPECT_EQ(dlg.m_kind, 1);
    EXPECT_EQ(dlg.m_model, 1);
    EXPECT_EQ(dlg.m_port, 1);
    EXPECT_FALSE(dlg.printerChecked[0]);
    EXPECT_TRUE(dlg.printerChecked[1]);
    EXPECT_EQ(dlg.selectedPrinter, 1);
    EXPECT_TRUE(dlg.childChecked);
    EXPECT_EQ(dlg.selectedTreeItem, u"Child");
    EXPECT_EQ(dlg.tab, 1);
    EXPECT_EQ(dlg.tabChanges, 1);
    EXPECT_EQ(dlg.modelChanges, 1);
    EXPECT_GE(dlg.itemChanges, 2);
    EXPECT_FALSE(dlg.applyWasEnabled);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_printers.m_hWnd, nullptr);  // the controls' objects let go with the window
    EXPECT_TRUE(host::ui::UnusedSteps().empty());

    auto dialogs = JournalOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    const std::string& shown = dialogs[0].text;
    EXPECT_NE(shown.find("template=1900 title=\"Control Test\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("1914 Button \"Apply\" disabled"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1907 SysListView32"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1909 msctls_progress32 \"\" position 3 of 0..10"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1910 SysAnimate32 \"\" open #3000, playing"), std::string::npos) << shown;
    auto actions = JournalOf("ui");
    ASSERT_FALSE(actions.empty());
    EXPECT_NE(actions.back().text.find("click IDOK"), std::string::npos);
}

TEST_F(UiTest, MessageBoxesAnsweredByTextAndByNumber) {
    host::ui::UseScript(R"(box "is not supported" OK
box 2617 NO
box 25 CANCEL
box exact "Exactly this." OK
)");
    WCHAR text[256];
    LoadStringW(module_, 17, text, 256);
    EXPECT_EQ(MessageBoxW(nullptr, text, u"Setup", MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_EQ(AfxMessageBox(2617, MB_YESNO), IDNO);
    // Shown by its formatted text: the number is found from the resource's format.
    EXPECT_EQ(MessageBoxW(nullptr, u"The file C:\\Temp\\x.inf could not be found. Check the installation medium and start the setup again.", u"Setup", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Exactly this.", nullptr, MB_OK), IDOK);
    EXPECT_EQ(Errors(), "");

    auto boxes = JournalOf("messagebox");
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_NE(boxes[0].text.find("title=\"Setup\" text=\"This version of Windows is not supported"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("style=0x00000010 answer=1 (OK)"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("style=0x00000004 answer=7 (NO) id=2617"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[3].text.find("title=\"Error\""), std::string::npos) << boxes[3].text;
}

TEST_F(UiTest, UnexpectedBoxesFailTheRun) {
    // Without a script any box is a failure, and it does not block.
    EXPECT_EQ(MessageBoxW(nullptr, u"Continue?", u"Setup", MB_YESNO), 0);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("no UI script is set (HOST_UI_SCRIPT)"), std::string::npos) << errors_[0];

    host::ui::UseScript("box \"Remove\" YES\n", "run.ui");
    EXPECT_EQ(MessageBoxW(nullptr, u"Continue?", u"Setup", MB_YESNO), 0);
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_NE(errors_[1].find("run.ui:1: box \"Remove\" YES: but a message box \"Setup\": \"Continue?\" was shown"),
              std::string::npos)
        << errors_[1];
    // The answer must be one of the box's buttons.
    EXPECT_EQ(MessageBoxW(nullptr, u"Remove it?", u"Setup", MB_OKCANCEL), 0);
    EXPECT_NE(errors_.back().find("YES is not a button of this box (OK/CANCEL)"), std::string::npos) << errors_.back();

    // A catch-all answers what no step expects.
    host::ui::UseScript("box any NO\n");
    EXPECT_EQ(MessageBoxW(nullptr, u"Anything?", u"Setup", MB_YESNO), IDNO);

    // Windows without a display: the script answers when there is one, else the run stops with one line.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    setenv("HOST_UI", "window", 1);
    EXPECT_EQ(MessageBoxW(nullptr, u"Anything?", u"Setup", MB_YESNO), IDNO);
    host::ui::UseScript("");
    EXPECT_EQ(MessageBoxW(nullptr, u"Anything?", u"Setup", MB_YESNO), 0);
    EXPECT_EQ(errors_.back(), "HOST_UI=window: no display to show windows on (DISPLAY is not set); set DISPLAY, or "
                              "HOST_UI_SCRIPT to run from a UI script");
    setenv("HOST_UI", "paper", 1);
    EXPECT_EQ(MessageBoxW(nullptr, u"Anything?", u"Setup", MB_YESNO), 0);
    EXPECT_NE(errors_.back().find("HOST_UI=paper: unknown backend (use script or window)"), std::string::npos) << errors_.back();
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(UiTest, StepsThatDoNotMatchWhatIsShownFail) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"dialog 1003\n", "script:1: dialog 1003: but dialog 1900 \"Control Test\" was shown"},
        {"dialog 1900\nclick \"&Apply\"\n", "script:2: click \"&Apply\": control 1914 Button \"Apply\" disabled cannot be used"},
        {"dialog 1900\nclick 4711\n", "script:2: click 4711: dialog 1900 \"Control Test\" has no such control; it has: 1912 Static"},
        {"dialog 1900\nselect 1905 \"Model Z\"\n", "shows items \"Model A\", \"Model B\""},
        {"dialog 1900\nset 1902 \"x\"\n", "is not an edit"},
        {"timeout 1000\ndialog 1900\ndialog 1003\n", "dialog 1900 \"Control Test\" stays open with nothing to do for 1000 ms, and the script expects script:3: dialog 1003"},
        {"dialog 1900\nwait 1913 \"Never\" 500\n", "script:2: wait 1913 \"Never\" 500: still not shown after 500 ms; it shows \"Ready\""},
        {"dialog 1900\nwait 1907 \"Printer 9\" 500\n", "still not shown after 500 ms; it shows \"\" and items \"Printer 1\", \"Printer 2\""},
    };
    for (const Case& c : cases) {
        errors_.clear();
        host::ui::UseScript(c.script);
        CControlTestDialog dlg;
        EXPECT_EQ(dlg.DoModal(), -1) << c.script;
        ASSERT_EQ(errors_.size(), 1u) << c.script << Errors();
        EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
    }
    EXPECT_THROW(host::ui::UseScript("dialog 1900\nclik 1\n"), std::invalid_argument);
}

constexpr UINT WM_WORKER_DONE = WM_USER + 5;
constexpr UINT WM_START_WORKER = WM_USER + 6;

UINT Worker(LPVOID param) {
    HWND dialog = static_cast<HWND>(param);
    // A box from a worker thread, then a message to the dialog's thread.
    int answer = AfxMessageBox(u"Checked from the worker.", MB_OKCANCEL);
    PostMessageW(dialog, WM_WORKER_DONE, 42, answer);
    return 7;
}

class CWorkerDialog : public CDialog {
public:
    CWorkerDialog() : CDialog(IDD_TEST) {}
    CWinThread* thread = nullptr;
    WPARAM received = 0;
    LPARAM answer = 0;
    DWORD uiThread = 0, handlerThread = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        uiThread = host::ui::ThreadId();
        PostMessage(WM_START_WORKER);  // once the dialog is shown
        return TRUE;
    }
    LRESULT OnStartWorker(WPARAM, LPARAM) {
        thread = AfxBeginThread(Worker, m_hWnd, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        thread->m_bAutoDelete = FALSE;
        thread->ResumeThread();
        return 0;
    }
    LRESULT OnWorkerDone(WPARAM wParam, LPARAM lParam) {
        received = wParam;
        answer = lParam;
        handlerThread = host::ui::ThreadId();
        EndDialog(77);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWorkerDialog, CDialog)
    ON_MESSAGE(WM_WORKER_DONE, &CWorkerDialog::OnWorkerDone)
    ON_MESSAGE(WM_START_WORKER, &CWorkerDialog::OnStartWorker)
END_MESSAGE_MAP()

bool Finished(HANDLE thread) {
    for (int i = 0; i < 5000; ++i) {
        auto object = host::LookupHandle(thread);
        if (object && object->IsSignaled(false)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class CTimerDialog : public CDialog {
public:
    CTimerDialog() : CDialog(IDD_TEST) {}
    int ticks = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetTimer(1, 30000, nullptr);  // 30 virtual seconds
        return TRUE;
    }
    void OnTimer(UINT_PTR id) {
        if (id != 1 || ++ticks < 2) return;
        KillTimer(1);
        EndDialog(5);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimerDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(UiTest, WorkerThreadPostsToTheDialogWhileItRuns) {
    host::ui::UseScript("dialog 1900\nbox \"from the worker\" CANCEL\n");
    CWorkerDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 77) << Errors();
    EXPECT_EQ(dlg.received, 42u);
    EXPECT_EQ(dlg.answer, IDCANCEL);
    EXPECT_EQ(dlg.handlerThread, dlg.uiThread);
    ASSERT_NE(dlg.thread, nullptr);
    EXPECT_NE(dlg.thread->m_nThreadID, dlg.uiThread);
    EXPECT_TRUE(Finished(dlg.thread->m_hThread));
    delete dlg.thread;
    EXPECT_EQ(Errors(), "");
}

TEST_F(UiTest, DialogTimerFiresOnTheVirtualClock) {
    host::ui::UseScript("dialog 1900\n");
    CTimerDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 5) << Errors();
    EXPECT_EQ(dlg.ticks, 2);
}

TEST_F(UiTest, MissingTemplateGivesMinusOne) {
    CDialog dlg(4711);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(JournalOf("dialog").empty());
}

// A dialog that stays until another thread has ended it (its initialisation
// waits for that): the end comes while the dialog is being made or once its
// loop is set up, whichever the other thread meets.
class CEndedByAnotherDialog : public CDialog {
public:
    CEndedByAnotherDialog() : CDialog(IDD_TEST) {}
    std::atomic<bool> endCalled{false};

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (int i = 0; i < 60000 && !endCalled.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TRUE;
    }
};

// A dialog ended from another thread while its controls are still being
// made ends with that result as its loop begins: it does not run on after the
// end was taken. The other thread holds the window table while it looks, so
// what it sees stays so until the end is taken; rounds run until three of
// them met the dialog in the making.
TEST_F(UiTest, ADialogEndedWhileItIsMadeEndsWithThatResult) {
    const size_t controls = host::ui::FindDialog(module_, IDD_TEST)->controlCount;
    int caught = 0, rounds = 0;
    for (; caught < 3 && rounds < 5000; ++rounds) {
        host::ui::UseScript("");
        CEndedByAnotherDialog dlg;
        std::atomic<bool> done{false}, looking{false};
        BOOL ended = FALSE;
        std::thread other([&] {
            looking = true;
            while (!done.load()) {
                std::lock_guard<std::recursive_mutex> guard(host::ui::TableLock());
                if (HWND d = ::FindWindowW(nullptr, u"Control Test")) {
                    if (host::ui::ChildrenOf(d).size() < controls) ++caught;
                    ended = ::EndDialog(d, 31);
                    dlg.endCalled = true;
                    return;
                }
            }
        });
        while (!looking.load()) std::this_thread::yield();
        const INT_PTR result = dlg.DoModal();
        done = true;
        other.join();
        ASSERT_TRUE(ended) << "round " << rounds;
        ASSERT_EQ(result, 31) << "round " << rounds << ": " << Errors();
    }
    EXPECT_EQ(caught, 3) << "no dialog was met in the making in " << rounds << " rounds";
}

// Why a template control's text does not fit where it is drawn, or "": as the
// window backend draws it in the dialog font, a static's text word-wrapped in
// its rectangle, a push button's on one line inside its 2-pixel frame with 2
// pixels to spare on each side, a check box's or radio button's right of its
// box (13 pixels and a gap), a group box's in its top edge.
std::string TextOverflow(const HostResourceControl& c) {
    const std::u16string text = host::ui::PlainText(c.text);
    if (text.empty() || text[0] == u'#') return "";  // no text, or an image's id
    const int w = host::ui::DialogUnitsToPixelsX(c.cx), h = host::ui::DialogUnitsToPixelsY(c.cy);
    const int line = host::ui::kFontHeight, width = host::ui::TextWidth(text);
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    const std::u16string cls = c.className;
    if (cls == u"Static") {
        const auto lines = host::ui::WrapText(text, w);
        for (const auto& l : lines)
            if (host::ui::TextWidth(l) > w) return "its line \"" + host::U8(l) + "\" is wider than " + size;
        if (static_cast<int>(lines.size()) * line > h)
            return std::to_string(lines.size()) + " lines of " + std::to_string(line) + " pixels do not fit " + size;
        return "";
    }
    if (cls == u"Button") {
        int room = w - 8;  // a push button
        switch (c.style & BS_TYPEMASK) {
            case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
            case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: room = w - 17; break;
            case BS_GROUPBOX: room = w - 16; break;
            default: break;
        }
        if (width > room) return std::to_string(width) + " pixels wide in " + size;
        if (line > h - 4) return "a line of " + std::to_string(line) + " pixels does not fit " + size;
        return "";
    }
    return "a text in a control of class " + host::U8(cls) + ", which shows none";
}

// Every text of every dialog template fits the control it is in, measured in
// the dialog font with the dialog's base units; a text placed on the header
// band (the full-width static at the dialog's top left) ends inside it.
TEST_F(UiTest, EveryTemplateTextFitsItsControl) {
    EXPECT_EQ(host::ui::AverageCharWidth(), 7);  // DejaVu Sans, 12 pixels: "A".."z" is 385 pixels wide
    EXPECT_EQ(host::ui::DialogUnitsToPixelsX(50), 88);
    EXPECT_EQ(host::ui::DialogUnitsToPixelsY(14), 26);
    // The rule itself: "< &Remove" needs more than 34 units (60 pixels) of button.
    const HostResourceControl remove{u"Button", u"< &Remove", 3021, BS_PUSHBUTTON, 0, 148, 112, 34, 14};
    EXPECT_NE(TextOverflow(remove), "");
    const HostResourceControl subtitle{u"Static", u"Please read the following license agreement carefully.", 3008, 0, 0, 20, 18, 150, 10};
    EXPECT_NE(TextOverflow(subtitle), "");  // two lines in the room of one

    const HostResourceTable* table = host::ui::ResourceTable(module_);
    ASSERT_NE(table, nullptr);
    for (unsigned i = 0; i < table->dialogCount; ++i) {
        const HostResourceDialog& d = table->dialogs[i];
        const HostResourceControl* band = nullptr;
        for (unsigned k = 0; k < d.controlCount; ++k) {
            const HostResourceControl& c = d.controls[k];
            if (std::u16string_view(c.className) == u"Static" && c.x == 0 && c.y == 0 && c.cx == d.cx && !*c.text) band = &c;
        }
        for (unsigned k = 0; k < d.controlCount; ++k) {
            const HostResourceControl& c = d.controls[k];
            const std::string where = "dialog " + std::to_string(d.id) + ", control " + std::to_string(c.id) + " \"" +
                                      host::U8(c.text) + "\": ";
            const std::string why = TextOverflow(c);
            EXPECT_EQ(why, "") << where << why;
            if (band && &c != band && *c.text && c.y < band->cy) {
                EXPECT_LE(c.y + c.cy, band->cy) << where << "crosses the header band's lower edge";
            }
        }
    }
}

// A letter gives the keyboard to one control: no two controls of a template
// share a mnemonic, counting the texts the program puts into controls (the
// completion page's Exit button is "Finish" or "Restart", the installation
// type's network choice one of two labels, the driver page's printer box one).
TEST_F(UiTest, NoTwoControlsOfATemplateShareAMnemonic) {
    EXPECT_EQ(host::ui::MnemonicOf(u"Printer na&me:"), u'M');
    EXPECT_EQ(host::ui::MnemonicOf(u"Fish && &chips"), u'C');
    EXPECT_EQ(host::ui::MnemonicAt(u"Fish && &chips"), 7u);
    EXPECT_EQ(host::ui::MnemonicOf(u"Fish && chips"), 0);
    EXPECT_EQ(host::ui::MnemonicOf(u"Trailing &"), 0);

    const std::vector<std::tuple<unsigned, int, UINT>> programTexts = {
        {3050, 3009, 1217}, {3050, 3009, 1218}, {3046, 3065, 9055}, {3046, 3065, 9056}, {3037, 3003, 1208}};
    const HostResourceTable* table = host::ui::ResourceTable(module_);
    ASSERT_NE(table, nullptr);
    for (unsigned i = 0; i < table->dialogCount; ++i) {
        const HostResourceDialog& d = table->dialogs[i];
        if (d.id == IDD_TEST) continue;  // the tests' dialog: "I &agree" and "&Apply" share a letter on purpose
        std::vector<std::pair<std::u16string, std::u16string>> texts;  // (control, text)
        for (unsigned k = 0; k < d.controlCount; ++k) {
            const HostResourceControl& c = d.controls[k];
            const std::u16string control = host::U16(std::to_string(c.id));
            texts.emplace_back(control, c.text);
            for (const auto& [dialog, id, string] : programTexts) {
                if (dialog != d.id || id != c.id) continue;
                WCHAR text[256] = {};
                ASSERT_GT(LoadStringW(module_, string, text, 256), 0) << string;
                texts.emplace_back(control, text);
            }
        }
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b) {
                const char16_t letter = host::ui::MnemonicOf(texts[a].second);
                if (letter == 0 || texts[a].first == texts[b].first) continue;
                EXPECT_NE(letter, host::ui::MnemonicOf(texts[b].second))
                    << "dialog " << d.id << ": \"" << host::U8(texts[a].second) << "\" and \""
                    << host::U8(texts[b].second) << "\"";
            }
    }
}

// Every group of radio buttons of a template is closed and reached by Tab:
// its first button starts the group (WS_GROUP) and is a tab stop, and the
// control after its last button starts the next group, so the arrows go
// round the buttons and nothing else.
TEST_F(UiTest, EveryRadioGroupOfATemplateIsClosedAndATabStop) {
    const HostResourceTable* table = host::ui::ResourceTable(module_);
    ASSERT_NE(table, nullptr);
    const auto radio = [](const HostResourceControl& c) {
        const unsigned type = c.style & BS_TYPEMASK;
        return std::u16string_view(c.className) == u"Button" && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
    };
    for (unsigned i = 0; i < table->dialogCount; ++i) {
        const HostResourceDialog& d = table->dialogs[i];
        if (d.id == IDD_TEST) continue;  // the tests' dialog
        for (unsigned k = 0; k < d.controlCount; ++k) {
            const HostResourceControl& c = d.controls[k];
            if (!radio(c)) continue;
            const std::string where = "dialog " + std::to_string(d.id) + ", \"" + host::U8(c.text) + "\"";
            const bool first = k == 0 || !radio(d.controls[k - 1]) || (c.style & WS_GROUP);
            if (first) {
                EXPECT_TRUE(c.style & WS_GROUP) << where << " begins a group without WS_GROUP";
                EXPECT_TRUE(c.style & WS_TABSTOP) << where << " begins a group that Tab never reaches";
            }
            if (k + 1 < d.controlCount && !radio(d.controls[k + 1])) {
                EXPECT_TRUE(d.controls[k + 1].style & WS_GROUP)
                    << where << " ends a group that runs on into control " << d.controls[k + 1].id;
            }
        }
    }
}

class CTestApp : public CWinApp {
public:
    std::vector<std::string> calls;
    std::u16string commandLine;
    BOOL initResult = FALSE;
    BOOL InitInstance() override {
        calls.push_back("InitInstance");
        commandLine = m_lpCmdLine;
        return initResult;
    }
    int ExitInstance() override {
        calls.push_back("ExitInstance");
        return 7;
    }
};

TEST_F(UiTest, RunApplicationCallsExitInstanceAfterAFailedInitInstance) {
    CTestApp app;
    ASSERT_EQ(AfxGetApp(), &app);
    char prog[] = "Setup", a[] = "INSTALLDIR=C:\\Program Files\\Ordal", b[] = "/s";
    char* argv[] = {prog, a, b};
    EXPECT_EQ(host::ui::RunApplication(3, argv), 7);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"InitInstance", "ExitInstance"}));
    // m_lpCmdLine is the process's command line after the program's name.
    const std::u16string full = GetCommandLineW();
    EXPECT_TRUE(full.ends_with(app.commandLine));
    EXPECT_LT(app.commandLine.size(), full.size());
    EXPECT_TRUE(app.commandLine.empty() || app.commandLine.front() != u' ');
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));

    // Steps the program never reached are a failure at the end.
    app.calls.clear();
    host::ui::UseScript("dialog 1001\n");
    EXPECT_EQ(host::ui::RunApplication(1, argv), 7);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("unused steps: line 1: dialog 1001"), std::string::npos) << errors_[0];
}

}  // namespace ui_dialog_test
