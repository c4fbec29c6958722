// Named file mappings shared between processes of the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/base/handles.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/kernel/mapping.h"
#include "host/kernel/objects.h"
#include "host/system/reboot.h"
#include "tests/host/kernel_support.h"
#include "tests/support/temp_machine.h"

namespace kernel_mapping_test {

using namespace testsupport;
using kerneltest::BackgroundTool;

constexpr DWORD kListSize = 11180796;  // the shared printer list's size
// Byte offset inside the list object, below kListSize, written through one view and read back
// through others.
constexpr DWORD kRebootState = 18452;

class KernelMappingTest : public MachineTest {};

// Creates a pagefile-backed mapping (no file handle) with read and write access. The size goes in
// the low DWORD only, and a null name makes the object unnamed.
HANDLE Create(const char16_t* name, DWORD size) {
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
}

// A second create with the same name returns the existing object and ERROR_ALREADY_EXISTS. Both
// views see the same bytes, and the object keeps its first size.
TEST_F(KernelMappingTest, SecondCreateOpensTheExistingObject) {
    HANDLE first = Create(u"ORDAL_INSTALLER_OBJECT", kListSize);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // A view size of 0 maps the whole object.
    auto* a = static_cast<BYTE*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    a[kRebootState] = 3;
    a[kListSize - 1] = 0x5A;

    // A larger size asked for later still gives the object of its real size.
    HANDLE second = Create(u"ORDAL_INSTALLER_OBJECT", kListSize + 5455800);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* b = static_cast<BYTE*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[kRebootState], 3);
    EXPECT_EQ(b[kListSize - 1], 0x5A);
    // One byte past the real size is refused, which shows that the larger size asked for was
    // ignored.
    EXPECT_EQ(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, kListSize + 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The object lives while a view exists, even with every handle closed.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    HANDLE open = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"ORDAL_INSTALLER_OBJECT");
    ASSERT_NE(open, nullptr);
    CloseHandle(open);
    EXPECT_TRUE(FlushViewOfFile(a, 0));
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    // Unmapping the same address a second time fails with ERROR_INVALID_ADDRESS.
    EXPECT_FALSE(UnmapViewOfFile(b));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    // Once the last view is gone, the name no longer resolves, and the mapping's files on the host
    // are removed.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"ORDAL_INSTALLER_OBJECT"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::is_empty(M().Folder() / "objects" / "mappings"));
}

TEST_F(KernelMappingTest, ErrorsAndPartialViews) {
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"WI_PRINTER_OBJECT1"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Create(nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Three 64 KiB units. The byte written at 65536 + 7 appears at index 7 of every view that
    // starts at 65536.
    HANDLE h = Create(u"Global\\Parts", 3 * 65536);
    ASSERT_NE(h, nullptr);
    auto* whole = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
    whole[65536 + 7] = 0x77;
    struct Case {
        DWORD offset;
        SIZE_T bytes;
        DWORD error;  // 0: maps
    };
    // Offsets must be multiples of 65536. A view that runs past the end (2 * 65536 + 65537 is more
    // than 3 * 65536) or starts past it is refused with ERROR_ACCESS_DENIED.
    const Case cases[] = {
        {65536, 16, 0},
        {65536, 0, 0},  // to the end
        {100, 16, ERROR_MAPPED_ALIGNMENT},
        {2 * 65536, 65537, ERROR_ACCESS_DENIED},
        {4 * 65536, 1, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // Clears the last error so each refusal checks this call's error only.
        SetLastError(0);
        auto* view = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_READ, 0, c.offset, c.bytes));
        EXPECT_EQ(view != nullptr, c.error == 0) << c.offset << "+" << c.bytes;
        if (view) {
            EXPECT_EQ(view[7], 0x77);
            EXPECT_TRUE(UnmapViewOfFile(view));
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // Names of other kinds are taken; the local name is another object.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Parts"), nullptr);
    UnmapViewOfFile(whole);
    CloseHandle(h);
}

// Windows takes object names far longer than a file name may be (whose
// escaped form passes 255 bytes); names that differ only at their end are
// different objects, which another process finds by name. A backslash
// outside the namespace prefix, or no name after it, is refused.
TEST_F(KernelMappingTest, NamesOfAnyLengthAndScript) {
    std::u16string cjk;
    for (int i = 0; i < 100; ++i) cjk += u"\u8868";
    // Two 300-character names that differ only in their last character, a 1007-character name with
    // the Global prefix, and 100 CJK characters.
    const std::u16string names[] = {std::u16string(300, u'a'), std::u16string(299, u'a') + u"b",
                                    u"Global\\" + std::u16string(1000, u'g'), cjk};
    std::vector<HANDLE> handles;
    for (size_t i = 0; i < std::size(names); ++i) {
        HANDLE h = Create(names[i].c_str(), 4096);
        ASSERT_NE(h, nullptr) << i << ": " << GetLastError();
        EXPECT_EQ(GetLastError(), 0u) << i;
        auto* view = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        view[0] = static_cast<BYTE>('0' + i);
        UnmapViewOfFile(view);
        handles.push_back(h);
    }
    // Another process reads byte 0 of each object by name and must see the digit written for that
    // index.
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(MachineTool({"mapping", "dump", host::U8(names[i]), "0", "1"}).out, std::string(1, '0' + i)) << i;
    for (HANDLE h : handles) CloseHandle(h);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, names[0].c_str()), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(M().Folder() / "objects" / "mappings"));

    struct Refused {
        const char16_t* name;
        DWORD error;
    } refused[] = {{u"a\\b", ERROR_PATH_NOT_FOUND}, {u"Global\\", ERROR_INVALID_NAME}, {u"Local\\a\\", ERROR_PATH_NOT_FOUND}};
    for (const auto& r : refused) {
        EXPECT_EQ(Create(r.name, 4096), nullptr) << host::U8(r.name);
        EXPECT_EQ(GetLastError(), r.error) << host::U8(r.name);
    }
}

TEST_F(KernelMappingTest, AnIntegratingInstallerSharesItsList) {
    // The integrating installer creates and fills the object; it outlives the tool.
    auto created = MachineTool({"mapping", "create", "ORDAL_INSTALLER_OBJECT", std::to_string(kListSize)});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(created.out, "created ORDAL_INSTALLER_OBJECT\n");
    // Six bytes of UTF-16LE text, written at offset 100 of the object by a separate tool process.
    WriteFile(M().Folder() / "list.bin", std::string("P\0r\0n\0", 6));
    ASSERT_EQ(MachineTool({"mapping", "write", "ORDAL_INSTALLER_OBJECT", "100", (M().Folder() / "list.bin").string()}).exitCode, 0);

    HANDLE h = Create(u"ORDAL_INSTALLER_OBJECT", kListSize);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* view = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view + 100, "P\0r\0n\0", 6), 0);
    view[kRebootState] = 1;
    FlushViewOfFile(view, 0);
    // The 1 written here is followed by a 0 byte, which the other process dumps as two raw bytes.
    EXPECT_EQ(MachineTool({"mapping", "dump", "ORDAL_INSTALLER_OBJECT", std::to_string(kRebootState), "2"}).out,
              std::string("\x01\x00", 2));
    EXPECT_EQ(MachineTool({"mapping", "dump", "ORDAL_INSTALLER_OBJECT", "100", "4", "--hex"}).out, "50 00 72 00\n");
    UnmapViewOfFile(view);
    CloseHandle(h);

    // Still held by the machine until deleted.
    EXPECT_NE(MachineTool({"mapping", "list"}).out.find("Local\\ORDAL_INSTALLER_OBJECT\tsize=11180796\tholders=machine"),
              std::string::npos);
    EXPECT_EQ(MachineTool({"mapping", "delete", "ORDAL_INSTALLER_OBJECT"}).exitCode, 0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"ORDAL_INSTALLER_OBJECT"), nullptr);
}

TEST_F(KernelMappingTest, AMappingHeldByAKilledProcessIsGone) {
    // The --hold option keeps the creating process alive with the object open, and Ready returns
    // the line that process printed.
    BackgroundTool holder({"mapping", "create", "Global\\WI_PRINTER_OBJECT2", "4096", "--hold", "1000000"});
    ASSERT_EQ(holder.Ready(), "created Global\\WI_PRINTER_OBJECT2");
    HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Global\\WI_PRINTER_OBJECT2");
    ASSERT_NE(h, nullptr);
    CloseHandle(h);
    // Killing the only holder releases the object, so the name is gone.
    holder.Kill();
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Global\\WI_PRINTER_OBJECT2"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Creating the same name again makes a new, zeroed object, with no ERROR_ALREADY_EXISTS.
    h = Create(u"Global\\WI_PRINTER_OBJECT2", 4096);
    EXPECT_EQ(GetLastError(), 0u);
    auto* view = static_cast<BYTE*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(view[0], 0);  // a fresh object
    UnmapViewOfFile(view);
    CloseHandle(h);
}

TEST_F(KernelMappingTest, RebootForgetsNamedObjects) {
    ASSERT_EQ(MachineTool({"mapping", "create", "Kept", "4096"}).exitCode, 0);
    // Clearing kernel objects removes the whole mappings folder, including objects the machine
    // still holds.
    host::ClearKernelObjectsAtReboot();
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Kept"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(M().Folder() / "objects" / "mappings"));
}

TEST_F(MachineTest, MappingHeldByTheMachineIsGoneAfterARestart) {
    RunResult r = MachineTool({"mapping", "create", "Restarted", "4096"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    HANDLE h = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Restarted");
    ASSERT_NE(h, nullptr);
    CloseHandle(h);
    host::SimulateReboot();
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Restarted"), nullptr);
    // 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), 2u);
}

}  // namespace kernel_mapping_test
