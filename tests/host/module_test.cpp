// The module loader: stand-in modules over dlopen, built-in system libraries.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/fs/path.h"
#include "host/kernel/module.h"
#include "tests/support/temp_machine.h"

namespace module_test {

using namespace testsupport;

// Where the file's last segment ends: what follows (section headers, symbols) is
// not loaded.
size_t SegmentsEnd(const std::string& image) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    size_t end = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, image.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

BOOL FakeIsWow64(HANDLE, BOOL* wow64) {
    *wow64 = FALSE;
    return TRUE;
}
host::SystemExport g_export("kernel32.dll", "TestOnlyIsWow64", host::AsProc(&FakeIsWow64));

class ModuleTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(M().Linux("C:\\Stage"));
        std::filesystem::copy_file(SAMPLE_MODULE, M().Linux("C:\\Stage\\SampleModule.dll"));
    }
};

TEST_F(ModuleTest, StandInLoadsAndCallsTheHost) {
    HMODULE h = LoadLibraryW(u"c:\\stage\\samplemodule.DLL");
    ASSERT_NE(h, nullptr) << GetLastError();
    using Add = int (*)(int, int);
    auto add = reinterpret_cast<Add>(GetProcAddress(h, "SampleAdd"));
    ASSERT_NE(add, nullptr);
    SetLastError(0);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(GetLastError(), 1234u);  // the module called this process's SetLastError

    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);
    EXPECT_TRUE(host::IsModuleFileLoaded(M().Linux("C:\\Stage\\SampleModule.dll")));

    WCHAR buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
    EXPECT_EQ(host::U8(std::u16string(buf, n)), "C:\\stage\\samplemodule.DLL");
    // A bare name finds the loaded module; each load needs its own FreeLibrary.
    EXPECT_EQ(LoadLibraryW(u"SAMPLEMODULE.dll"), h);
    EXPECT_EQ(GetModuleHandleW(u"samplemodule"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(host::IsModuleFileLoaded(M().Linux("C:\\Stage\\SampleModule.dll")));
    EXPECT_FALSE(FreeLibrary(h));
}

TEST_F(ModuleTest, MissingAndUnloadableFiles) {
    struct Case {
        const char16_t* name;
        DWORD error;
    };
    WriteFile(M().Linux("C:\\Stage\\Text.dll"), "not a module");
    const Case cases[] = {
        {u"C:\\Stage\\Absent.dll", 126},
        {u"Absent.dll", 126},
        {u"C:\\Stage\\Text.dll", 193},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error) << host::U8(c.name);
    }
    M().SetIni("Modules", "Missing", "SampleModule.dll");
    EXPECT_EQ(LoadLibraryW(u"C:\\Stage\\SampleModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), 126u);
}

// A file that is no shared object for this machine, or whose segments reach past
// its end (a cut copy), fails with ERROR_BAD_EXE_FORMAT and never reaches the
// system loader, which would fault on the missing pages.
TEST_F(ModuleTest, DamagedModulesFailWithBadFormat) {
    const std::string whole = ReadFile(SAMPLE_MODULE);
    ASSERT_GT(whole.size(), 4096u);
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = whole;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header only", whole.substr(0, 64)},
        {"cut to 1,000 bytes", whole.substr(0, 1000)},
        {"cut to half its segments", whole.substr(0, SegmentsEnd(whole) / 2)},
        {"the last byte of its segments cut", whole.substr(0, SegmentsEnd(whole) - 1)},
        {"32-bit class", patched(4, std::string(1, '\1'))},
        {"big-endian", patched(5, std::string(1, '\2'))},
        {"an executable, not a shared object", patched(16, std::string("\2\0", 2))},
        {"another processor", patched(18, std::string("\x28\0", 2))},  // ARM
        {"program headers past the end", patched(32, std::string("\xff\xff\xff\x0f\0\0\0\0", 8))},
    };
    for (const auto& c : cases) {
        WriteFile(M().Linux("C:\\Stage\\Damaged.dll"), c.bytes);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(u"C:\\Stage\\Damaged.dll"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), 193u) << c.what;
    }
    // The whole file still loads.
    WriteFile(M().Linux("C:\\Stage\\Damaged.dll"), whole);
    HMODULE h = LoadLibraryW(u"C:\\Stage\\Damaged.dll");
    ASSERT_NE(h, nullptr) << GetLastError();
    FreeLibrary(h);
}

TEST_F(ModuleTest, BareNameSearchesTheCurrentDirectory) {
    ASSERT_TRUE(host::fs::SetCurrentDirectory(u"C:\\Stage"));
    HMODULE h = LoadLibraryW(u"SampleModule");
    ASSERT_NE(h, nullptr);
    FreeLibrary(h);
}

TEST_F(ModuleTest, BuiltInSystemLibraries) {
    // kernel32 is there before anyone loads it.
    EXPECT_NE(GetModuleHandleW(u"Kernel32.dll"), nullptr);
    HMODULE k = LoadLibraryW(u"KERNEL32.DLL");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"kernel32"), k);
    EXPECT_NE(GetProcAddress(k, "TestOnlyIsWow64"), nullptr);
    EXPECT_EQ(GetProcAddress(k, "NotThere"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);
    // Named by its path in the system folder, it is the same library.
    HMODULE k2 = LoadLibraryW(u"C:\\Windows\\System32\\kernel32.dll");
    ASSERT_NE(k2, nullptr);
    EXPECT_NE(GetProcAddress(k2, "TestOnlyIsWow64"), nullptr);
    // An export can be made to go missing, as on an older Windows.
    M().SetIni("Modules", "MissingExports", "kernel32.dll!TestOnlyIsWow64");
    EXPECT_EQ(GetProcAddress(k, "TestOnlyIsWow64"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);
    FreeLibrary(k);
    FreeLibrary(k2);
}

TEST_F(ModuleTest, ProgramFileName) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    ASSERT_GT(n, 3u);
    EXPECT_EQ(host::U8(std::u16string(buf, 3)), "Z:\\");
    WCHAR small[4];
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), 122u);
    EXPECT_EQ(small[3], 0);

    // A program path of the test's own: the file name and the module search's
    // program folder follow it, and an empty one gives the real file again.
    const std::u16string real(buf, n);
    host::SetProgramPath(u"C:\\Prog\\setup.exe");
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, MAX_PATH), 17u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Prog\\setup.exe");
    testsupport::WriteFile(M().Linux("C:\\Prog\\Beside.dll"), "not a module");
    EXPECT_EQ(LoadLibraryW(u"Beside.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    host::SetProgramPath(u"");
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    EXPECT_EQ(std::u16string(buf), real);
}

}  // namespace module_test
