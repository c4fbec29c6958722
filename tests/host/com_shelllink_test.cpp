// The shell's link object: its fields, the link file it saves and loads, and
// what a save that cannot write answers.
#include <gtest/gtest.h>

#include <string>

#include "host/base/handles.h"
#include "host/base/show.h"
#include "host/base/utf.h"
#include "host/com/shobjidl.h"
#include "host/fs/files.h"
#include "tests/support/temp_machine.h"

namespace com_shelllink_test {

using namespace testsupport;

// The link object is created for IShellLinkW, and its IPersistFile comes from the same object, so
// fields set through one interface are what the other saves.
class ShellLinkTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    }
    void TearDown() override {
        // Both interfaces hold a reference and are released before CoUninitialize.
        if (file) file->Release();
        if (link) link->Release();
        CoUninitialize();
        MachineTest::TearDown();
    }
    // Calls any getter with the (buffer, length) signature through a member pointer. The zeroed
    // buffer makes a getter that writes nothing read back as an empty string.
    std::u16string Field(HRESULT (IShellLinkW::*get)(LPWSTR, int), IShellLinkW* from) {
        WCHAR text[MAX_PATH] = {};
        EXPECT_EQ((from->*get)(text, MAX_PATH), S_OK);
        return text;
    }

    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
};

TEST_F(ShellLinkTest, SavedFieldsComeBackFromTheFile) {
    ASSERT_EQ(link->SetPath(u"C:\\Program Files\\Ordal\\Tool.exe"), S_OK);
    ASSERT_EQ(link->SetArguments(u"/S /CONFIG \"C:\\a b.ini\""), S_OK);
    ASSERT_EQ(link->SetWorkingDirectory(u"C:\\Program Files\\Ordal"), S_OK);
    ASSERT_EQ(link->SetDescription(u"Ordal tool \u00e9"), S_OK);
    ASSERT_EQ(link->SetIconLocation(u"C:\\Program Files\\Ordal\\Tool.exe", 2), S_OK);
    ASSERT_EQ(link->SetShowCmd(SW_SHOWMINNOACTIVE), S_OK);
    // The setters mark the object dirty. Saving with remember TRUE clears the flag and records the
    // file name.
    EXPECT_EQ(file->IsDirty(), S_OK);
    ASSERT_EQ(file->Save(u"C:\\Tool.lnk", TRUE), S_OK);
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    LPOLESTR current = nullptr;
    // GetCurFile allocates the returned name, which the caller frees with CoTaskMemFree.
    ASSERT_EQ(file->GetCurFile(&current), S_OK);
    EXPECT_EQ(std::u16string(current), u"C:\\Tool.lnk");
    CoTaskMemFree(current);
    // The saved file is INI-style text with CRLF line ends. The description is stored in UTF-8,
    // and the show command is written as its number.
    EXPECT_EQ(ReadFile(M().Linux("C:\\Tool.lnk")),
              "[Shortcut]\r\nTarget=C:\\Program Files\\Ordal\\Tool.exe\r\nArguments=/S /CONFIG \"C:\\a b.ini\"\r\n"
              "WorkingDirectory=C:\\Program Files\\Ordal\r\nDescription=Ordal tool \xc3\xa9\r\n"
              "IconLocation=C:\\Program Files\\Ordal\\Tool.exe\r\nIconIndex=2\r\nShowCommand=7\r\n");

    IShellLinkW* other = nullptr;
    IPersistFile* otherFile = nullptr;
    // A second object, created directly for IPersistFile, shows that the fields come from the file
    // and not from the first object.
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                               reinterpret_cast<void**>(&otherFile)),
              S_OK);
    // The name differs in case from the saved one and still loads.
    ASSERT_EQ(otherFile->Load(u"c:\\tool.LNK", STGM_READ), S_OK);
    ASSERT_EQ(otherFile->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&other)), S_OK);
    WCHAR path[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the target exactly as stored.
    EXPECT_EQ(other->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
    EXPECT_EQ(std::u16string(path), u"C:\\Program Files\\Ordal\\Tool.exe");
    EXPECT_EQ(Field(&IShellLinkW::GetArguments, other), u"/S /CONFIG \"C:\\a b.ini\"");
    EXPECT_EQ(Field(&IShellLinkW::GetWorkingDirectory, other), u"C:\\Program Files\\Ordal");
    EXPECT_EQ(Field(&IShellLinkW::GetDescription, other), u"Ordal tool \u00e9");
    int icon = 0, show = 0;
    // The path buffer is reused for the icon location, and only the index is checked.
    EXPECT_EQ(other->GetIconLocation(path, MAX_PATH, &icon), S_OK);
    EXPECT_EQ(icon, 2);
    EXPECT_EQ(other->GetShowCmd(&show), S_OK);
    EXPECT_EQ(show, SW_SHOWMINNOACTIVE);
    // A field cut to the caller's buffer.
    WCHAR shortText[5] = {};
    // A 5-character buffer receives four characters and a terminator, and the call still answers
    // S_OK.
    EXPECT_EQ(other->GetWorkingDirectory(shortText, 5), S_OK);
    EXPECT_EQ(std::u16string(shortText), u"C:\\P");
    other->Release();
    otherFile->Release();
}

TEST_F(ShellLinkTest, AFileThatCannotBeWrittenOrReadIsAnError) {
    ASSERT_EQ(link->SetPath(u"C:\\x.exe"), S_OK);
    // A folder that does not exist; a file another program holds.
    EXPECT_EQ(file->Save(u"C:\\No Such Folder\\x.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    WriteFile(M().Linux("C:\\Held.lnk"), "held");
    // Share mode 0 holds the file exclusively. The save below fails with a sharing violation, and
    // the file keeps its old content.
    HANDLE held = CreateFileW(u"C:\\Held.lnk", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(file->Save(u"C:\\Held.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    EXPECT_EQ(ReadFile(M().Linux("C:\\Held.lnk")), "held");
    // Without a name and before any save there is nowhere to save to.
    EXPECT_EQ(file->Save(nullptr, FALSE), E_INVALIDARG);
    // Only a link file loads.
    EXPECT_EQ(file->Load(u"C:\\Held.lnk", STGM_READ), E_FAIL);
    // The held file, whose content is not a link, answered E_FAIL. A file that does not exist
    // answers not found instead.
    EXPECT_EQ(file->Load(u"C:\\Missing.lnk", STGM_READ), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A null target is refused.
    EXPECT_EQ(link->SetPath(nullptr), E_INVALIDARG);
}

}  // namespace com_shelllink_test
