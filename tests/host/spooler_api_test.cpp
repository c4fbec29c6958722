// The spooler's functions: the two-call pattern of every enumeration and
// query, the errors the system relies on, printer data and the injections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "host/base/handles.h"
#include "host/kernel/module.h"
#include "host/registry/registry.h"
#include "host/services/services.h"
#include "host/spooler/model.h"
#include "tests/host/spooler_support.h"

namespace spooler_api_test {

using namespace spoolertest;
using testsupport::MachineTool;
using testsupport::RunResult;
using host::U8;

using Call = std::function<BOOL(LPBYTE, DWORD, LPDWORD, LPDWORD)>;

class SpoolerApiTest : public SpoolerTest {};

// For every enumeration and query, a first call sizes the block, the second fills it, and the size
// found is exact: the records come first, their texts after them, and a buffer one byte smaller is
// refused with ERROR_INSUFFICIENT_BUFFER.
TEST_F(SpoolerApiTest, EveryEnumerationAndQueryTakesTwoCalls) {
    // A printer, its driver and its port must exist, or the enumerations below would have nothing
    // to list and the count check would fail.
    Install();
    HANDLE h = Open(kPrinter);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* what;
        Call call;
        size_t record;
    };
    // Makes one adapter per flag and level, so each row of the table binds its own arguments while
    // sharing the four-argument shape TwoCalls expects.
    auto enumPrinters = [](DWORD flags, DWORD level) {
        return [=](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPrintersW(flags, nullptr, level, b, cb, n, r); };
    };
    // A null environment asks for the drivers of the native environment; the rows that name
    // "Windows x64" ask for it explicitly.
    auto enumDrivers = [](const char16_t* env, DWORD level) {
        return [=](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), level, b, cb, n, r);
        };
    };
    // GetPrinterW fills a single record and reports no count, so the adapter writes 1 into the
    // count itself; that lets count * record below be checked the same way as for the
    // enumerations.
    auto getPrinter = [h](DWORD level) {
        return [=](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            *r = 1;
            return GetPrinterW(h, level, b, cb, n);
        };
    };
    // GetPrinterDriverW also reports no count, so its adapter writes 1 as well; the null
    // environment asks for the driver of the native environment.
    auto getDriver = [h](DWORD level) {
        return [=](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            *r = 1;
            return GetPrinterDriverW(h, nullptr, level, b, cb, n);
        };
    };
    // Each row pairs a call with the size of one record of its level, which is where the texts of
    // the first record may begin.
    Case cases[] = {
        {"EnumPrinters local 1", enumPrinters(PRINTER_ENUM_LOCAL, 1), sizeof(PRINTER_INFO_1W)},
        {"EnumPrinters local 2", enumPrinters(PRINTER_ENUM_LOCAL, 2), sizeof(PRINTER_INFO_2W)},
        {"EnumPrinters local|connections 4", enumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, 4),
         sizeof(PRINTER_INFO_4W)},
        {"EnumPrinters local 5", enumPrinters(PRINTER_ENUM_LOCAL, 5), sizeof(PRINTER_INFO_5W)},
        {"EnumPrinters name 1", enumPrinters(PRINTER_ENUM_NAME, 1), sizeof(PRINTER_INFO_1W)},
        {"EnumPrinterDrivers native 2", enumDrivers(nullptr, 2), sizeof(DRIVER_INFO_2W)},
        {"EnumPrinterDrivers x64 3", enumDrivers(u"Windows x64", 3), sizeof(DRIVER_INFO_3W)},
        {"EnumPrinterDrivers x64 6", enumDrivers(u"Windows x64", 6), sizeof(DRIVER_INFO_6W)},
        {"EnumPorts 1", [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPortsW(nullptr, 1, b, cb, n, r); },
         sizeof(PORT_INFO_1W)},
        {"EnumPorts 2", [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPortsW(nullptr, 2, b, cb, n, r); },
         sizeof(PORT_INFO_2W)},
        {"EnumMonitors 1", [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumMonitorsW(nullptr, 1, b, cb, n, r); },
         sizeof(MONITOR_INFO_1W)},
        {"EnumMonitors 2", [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumMonitorsW(nullptr, 2, b, cb, n, r); },
         sizeof(MONITOR_INFO_2W)},
        {"GetPrinter 2", getPrinter(2), sizeof(PRINTER_INFO_2W)},
        {"GetPrinter 3", getPrinter(3), sizeof(PRINTER_INFO_3)},
        {"GetPrinter 4", getPrinter(4), sizeof(PRINTER_INFO_4W)},
        {"GetPrinter 5", getPrinter(5), sizeof(PRINTER_INFO_5W)},
        {"GetPrinter 8", getPrinter(8), sizeof(PRINTER_INFO_8W)},
        {"GetPrinter 9", getPrinter(9), sizeof(PRINTER_INFO_9W)},
        {"GetPrinterDriver 2", getDriver(2), sizeof(DRIVER_INFO_2W)},
        {"GetPrinterDriver 3", getDriver(3), sizeof(DRIVER_INFO_3W)},
        {"GetPrinterDriver 6", getDriver(6), sizeof(DRIVER_INFO_6W)},
    };
    // SCOPED_TRACE adds the row's name to every failure inside the loop, since one failing
    // assertion would otherwise not say which call it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD count = 0;
        // TwoCalls returns the filled block and the record count; the block size is the byte count
        // the first call asked for.
        auto block = TwoCalls(c.call, &count);
        // With a printer installed, every row must list at least one record; an empty result would
        // make the size checks below meaningless.
        ASSERT_GE(count, 1u);
        EXPECT_GT(block.size(), count * c.record);  // texts follow the records
        // Every pointer of the first record that is set points into the block.
        for (size_t off = 0; off + 8 <= c.record; off += 8) {
            // The first record is read 8 bytes at a time, the size of a pointer here; a slot
            // holding two DWORD fields reads as one 64-bit number. memcpy is used because the
            // block offset need not be suitably aligned for a direct read.
            UINT_PTR v;
            std::memcpy(&v, block.data() + off, 8);
            auto base = reinterpret_cast<UINT_PTR>(block.data());
            // The window reaches 4 GiB either side of the block's own address. A slot holding two
            // small DWORDs such as 2 and 0 reads as 2 and falls outside, unless the block itself
            // lies in the first 4 GiB.
            if (v + 0x100000000ull > base && v < base + 0x100000000ull) {  // a pointer, not a pair of numbers
                EXPECT_TRUE(Inside(block, reinterpret_cast<void*>(v))) << "offset " << off << std::hex << " value " << v << " base " << base;
            }
        }
        // One byte short is not enough.
        DWORD needed = 0, returned = 0;
        // The exact size minus one: for a block of 1000 bytes this passes 999, and the call must
        // still refuse rather than truncate the texts.
        std::vector<BYTE> small(block.size() - 1);
        EXPECT_FALSE(c.call(small.data(), static_cast<DWORD>(small.size()), &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }
    ClosePrinter(h);
}

// No Install here, so there are no printers; each enumeration must succeed on the first call with
// no buffer at all.
TEST_F(SpoolerApiTest, NothingToListSucceedsAtOnce) {
    // Rows: flags, level -> TRUE, nothing needed, last error 0.
    const std::pair<DWORD, DWORD> printers[] = {
        {PRINTER_ENUM_LOCAL, 1}, {PRINTER_ENUM_LOCAL, 2}, {PRINTER_ENUM_LOCAL, 4}, {PRINTER_ENUM_LOCAL, 5},
        {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, 2}, {PRINTER_ENUM_DEFAULT, 2},
    };
    for (auto [flags, level] : printers) {
        // Starting from 5 shows that both counts are written back as zero, not just left alone.
        DWORD needed = 5, returned = 5;
        // A leftover last error is planted so that the check below proves the call resets it to
        // ERROR_SUCCESS.
        SetLastError(0xdead);
        EXPECT_TRUE(EnumPrintersW(flags, nullptr, level, nullptr, 0, &needed, &returned)) << flags << "/" << level;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << flags << "/" << level;
        EXPECT_EQ(needed, 0u);
        EXPECT_EQ(returned, 0u);
    }
    DWORD needed = 5, returned = 5;
    // Drivers of an environment with none installed: the call succeeds with nothing returned,
    // rather than failing for lack of a buffer.
    EXPECT_TRUE(EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows NT x86"), 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(returned, 0u);
}

TEST_F(SpoolerApiTest, DependentFilesEndInsideTheBlockAsFullPaths) {
    // Install adds the printer driver whose version 3 files are checked below.
    Install();
    DWORD count = 0;
    auto block = TwoCalls(
        [](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows x64"), 6, b, cb, n, r);
        },
        &count);
    // Exactly one x64 driver is installed, so the block holds a single DRIVER_INFO_6W followed by
    // its texts.
    ASSERT_EQ(count, 1u);
    auto* d = reinterpret_cast<DRIVER_INFO_6W*>(block.data());
    EXPECT_EQ(d->cVersion, 3u);
    // The driver and configuration files come back as full paths inside the version 3 folder of
    // the x64 environment, not as the bare names given at install time.
    EXPECT_EQ(U8(d->pDriverPath), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDPCL.DLL");
    EXPECT_EQ(U8(d->pConfigFile), "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDUI.DLL");
    std::vector<std::string> deps;
    // pDependentFiles is a list of null-terminated strings ended by an empty one.
    const WCHAR* p = d->pDependentFiles;
    // Each step moves past a string and its null; the loop stops on the empty string, so p is left
    // on the list's final null.
    for (; *p; p += std::char_traits<char16_t>::length(p) + 1) deps.push_back(U8(p));
    // Checking the final null, not only the start of the list, shows the whole list lies inside
    // the block.
    EXPECT_TRUE(Inside(block, p));  // the final null
    EXPECT_EQ(deps, (std::vector<std::string>{"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDRES.DLL",
                                              "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDPCL.GPD"}));
    EXPECT_EQ(d->dwlDriverVersion, 0x0003000A00000000ULL);
    EXPECT_EQ(U8(d->pszHardwareID), "ordal_lx-100");
}

TEST_F(SpoolerApiTest, ErrorsTheSystemRelieson) {
    Install();
    HANDLE h = Open(kPrinter);
    ASSERT_NE(h, nullptr);
    DWORD needed = 0, returned = 0;
    // PRINTER_INFO_5W in field order: name, port, attributes, then the two time-outs. The port
    // named here is never created, so setting it must fail.
    PRINTER_INFO_5W five{const_cast<LPWSTR>(kPrinter), const_cast<LPWSTR>(u"IP_10.0.0.9"), 0, 15000, 45000};
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"open a missing printer", [&] { return Open(u"No Such Printer") != nullptr; }, ERROR_INVALID_PRINTER_NAME},
        {"open an empty name", [&] { return Open(u"") != nullptr; }, ERROR_INVALID_PRINTER_NAME},
        {"open a missing share", [&] { return Open(u"\\\\NOSERVER\\Laser") != nullptr; }, ERROR_INVALID_PRINTER_NAME},
        {"open an internet printer", [&] { return Open(u"http://printers.example/ipp/lx") != nullptr; },
         RPC_S_INVALID_NET_ADDR},
        {"drivers of an unknown environment",
         [&] { return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows 3.1"), 3, nullptr, 0, &needed, &returned); },
         ERROR_INVALID_ENVIRONMENT},
        {"driver folder of an unknown environment",
         [&] { return GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(u"Windows ARM"), 1, nullptr, 0, &needed); },
         ERROR_INVALID_ENVIRONMENT},
        {"add a driver for an unknown environment", [&] { return AddDriver(u"X", u"Windows ARM"); },
         ERROR_INVALID_ENVIRONMENT},
        {"level 5 with an unknown port", [&] { return SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0); },
         ERROR_UNKNOWN_PORT},
        {"add with an unknown port", [&] { return AddPrinter(u"Second", u"IP_10.0.0.9") != nullptr; }, ERROR_UNKNOWN_PORT},
        {"add with an unknown driver", [&] { return AddPrinter(u"Second", u"LPT1:", u"No Driver") != nullptr; },
         ERROR_UNKNOWN_PRINTER_DRIVER},
        {"add an existing printer", [&] { return AddPrinter(u"ORDAL lx-100") != nullptr; }, ERROR_PRINTER_ALREADY_EXISTS},
        {"delete a driver in use",
         [&] { return DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriver)); }, ERROR_PRINTER_DRIVER_IN_USE},
        {"delete a missing driver",
         [&] { return DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"Nope")); }, ERROR_UNKNOWN_PRINTER_DRIVER},
        {"delete a missing port", [&] { return DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"IP_1.2.3.4")); },
         ERROR_NOT_SUPPORTED},
        {"delete an empty port", [&] { return DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"")); },
         ERROR_NOT_SUPPORTED},
        {"an unknown level", [&] { return GetPrinterW(h, 6, nullptr, 0, &needed); }, ERROR_INVALID_LEVEL},
        {"a bad handle", [&] { return GetPrinterW(reinterpret_cast<HANDLE>(0x4444), 2, nullptr, 0, &needed); },
         ERROR_INVALID_HANDLE},
    };
    // Each row's last error is cleared first, so a call that fails without setting one shows up as
    // 0 rather than passing on an earlier row's value.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    ClosePrinter(h);
}

// A driver needs its name and its driver, data and configuration files: one
// missing or empty is ERROR_INVALID_PARAMETER and nothing is added.
TEST_F(SpoolerApiTest, ADriverWithoutItsMainFilesIsRefused) {
    // The three source files exist, so a refusal below can only come from the field left null or
    // empty, not from a missing file.
    for (const char* f : {"ORDPCL.DLL", "ORDUI.DLL", "ORDPCL.GPD"})
        testsupport::WriteFile(M().Linux(std::string("C:\\src\\drv\\") + f), f);
    // Pointers to members let one loop blank each required field in turn while every other field
    // stays valid.
    LPWSTR DRIVER_INFO_3W::*const required[] = {&DRIVER_INFO_3W::pName, &DRIVER_INFO_3W::pDriverPath,
                                                &DRIVER_INFO_3W::pDataFile, &DRIVER_INFO_3W::pConfigFile};
    for (size_t i = 0; i < std::size(required); ++i) {
        // Each field is tried twice: once null, once an empty string; both must be refused the
        // same way.
        for (const char16_t* missing : {static_cast<const char16_t*>(nullptr), u""}) {
            // The trace reads, for example, "2 empty" for an empty pDataFile.
            SCOPED_TRACE(std::to_string(i) + (missing ? " empty" : " null"));
            DRIVER_INFO_3W d{};
            d.cVersion = 3;
            d.pName = const_cast<LPWSTR>(kDriver);
            d.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
            d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDPCL.DLL");
            d.pDataFile = const_cast<LPWSTR>(u"ORDPCL.GPD");
            d.pConfigFile = const_cast<LPWSTR>(u"ORDUI.DLL");
            // Only the chosen field is replaced; the rest keep the values that would otherwise
            // make a valid driver.
            d.*required[i] = const_cast<LPWSTR>(missing);
            SetLastError(0);
            // APD_COPY_NEW_FILES asks for the files to be copied; the refusal must come before any
            // copying.
            EXPECT_FALSE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&d), APD_COPY_NEW_FILES));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
    DWORD needed = 0, returned = 0;
    // Level 1 lists drivers of the native environment; returned is 0 only if none of the eight
    // refused calls added a driver.
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &returned);
    EXPECT_EQ(returned, 0u);
}

// A file named by its path must be there, even when the driver folder holds a
// file of that name already: the driver is not added (ERROR_FILE_NOT_FOUND).
// A bare name may be a file in place.
TEST_F(SpoolerApiTest, ASourceFileThatIsNotThereIsNotFound) {
    // The first driver copies its files into the driver folder; its source files are then removed,
    // so the folder holds copies whose sources are gone.
    ASSERT_TRUE(AddDriver()) << GetLastError();
    for (const char* f : {"ORDPCL.DLL", "ORDUI.DLL"})
        std::filesystem::remove(M().Linux(std::string("C:\\src\\drv\\") + f));
    // The driver folder still has ORDPCL.DLL, so a failure below shows that a full source path is
    // not answered from the folder.
    ASSERT_TRUE(std::filesystem::exists(M().Linux("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\ORDPCL.DLL")));
    // Every add names the driver file by full path but the data and configuration files by bare
    // name; only the name of the driver changes between calls.
    auto add = [](const char16_t* name) {
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(name);
        d.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDPCL.DLL");
        d.pDataFile = const_cast<LPWSTR>(u"ORDPCL.GPD");
        d.pConfigFile = const_cast<LPWSTR>(u"ORDUI.DLL");
        SetLastError(0);
        return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&d), APD_COPY_NEW_FILES);
    };
    // The full source path of ORDPCL.DLL no longer exists, so the second driver is refused even
    // though the folder has a file of that name.
    EXPECT_FALSE(add(u"Ordal PCL 6 Second"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    DWORD needed = 0, returned = 0;
    // Sizes the list; the call with no buffer is expected to fail, so its result is not checked.
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 1, block.data(), needed, &needed, &returned));
    // Only the driver from the start of the test is listed.
    EXPECT_EQ(returned, 1u) << "a driver was added without its file";

    // The driver file back: the bare ORDUI.DLL is the one in place.
    testsupport::WriteFile(M().Linux("C:\\src\\drv\\ORDPCL.DLL"), "file ORDPCL.DLL");
    // With the source driver file restored, the add succeeds although ORDUI.DLL is still missing
    // from C:\src\drv: the bare name is satisfied by the copy in the driver folder.
    EXPECT_TRUE(add(u"Ordal PCL 6 Second")) << GetLastError();
}

TEST_F(SpoolerApiTest, EveryCallFailsWhileTheSpoolerIsNotRunning) {
    Install();
    // The handle is opened while the spooler runs, so the calls below that use it show that an
    // existing handle fails too.
    HANDLE h = Open(kPrinter);
    host::services::SetDelay(u"Spooler", 600000);  // stop pending for ten virtual minutes
    // The service is left stop pending rather than stopped, and that state alone must be enough
    // for every call below to fail.
    ASSERT_EQ(host::services::Stop(u"Spooler", true), ERROR_SUCCESS);
    DWORD needed = 0, returned = 0, type = 0;
    // Enumerations, queries, adds, transceive and setting the default printer, each with the
    // arguments it would otherwise accept.
    std::function<BOOL()> calls[] = {
        [&] { return Open(kPrinter) != nullptr; },
        [&] { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned); },
        [&] { return EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &returned); },
        [&] { return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed); },
        [&] { return EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned); },
        [&] { return EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &returned); },
        [&] { return GetPrinterW(h, 2, nullptr, 0, &needed); },
        [&] { return AddDriver(); },
        [&] { return AddPrinter(u"Other") != nullptr; },
        [&] { return XcvDataW(h, u"AddPort", nullptr, 0, nullptr, 0, &needed, &type); },
        [&] { return SetDefaultPrinterW(kPrinter); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SetLastError(0);
        // The index is printed because the rows have no names.
        EXPECT_FALSE(calls[i]()) << i;
        EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE) << i;
    }
    // The data functions return the error code directly instead of setting the last error, so
    // their result is compared with RPC_S_SERVER_UNAVAILABLE.
    EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"CustomCode", &type, nullptr, 0, &needed),
              RPC_S_SERVER_UNAVAILABLE);
    ClosePrinter(h);
}

TEST_F(SpoolerApiTest, PrinterDataMirrorsTheRegistry) {
    Install();
    HANDLE h = Open(kPrinter);
    DWORD type = 0, needed = 0;
    BYTE buf[16] = {};
    // The value has never been written, so it is not found.
    EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"CustomCode", &type, buf, sizeof buf, &needed),
              ERROR_FILE_NOT_FOUND);
    BYTE code[] = {7, 1, 2, 3, 4, 5};
    // Six bytes of REG_BINARY; the first byte, 7, is checked after the read-back.
    ASSERT_EQ(SetPrinterDataExW(h, u"PrinterDriverData", u"CustomCode", REG_BINARY, code, sizeof code), ERROR_SUCCESS);
    // A 2-byte buffer for 6 bytes: ERROR_MORE_DATA, with needed set to the full 6.
    EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"CustomCode", &type, buf, 2, &needed), ERROR_MORE_DATA);
    EXPECT_EQ(needed, sizeof code);
    ASSERT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"CustomCode", &type, buf, sizeof buf, &needed), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(buf[0], 7);

    // The registry holds it where the system reads it, and a value written there is seen back.
    std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Ordal LX-100\\PrinterDriverData";
    // The value name is asked in lower case, so the match in the registry is by name regardless of
    // case.
    auto v = host::reg::Get(HKEY_LOCAL_MACHINE, key, u"customcode");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->data.size(), sizeof code);
    // Written straight into the registry, bypassing the spooler, to show that GetPrinterDataW
    // reads the registry rather than a copy of its own.
    host::reg::Put(HKEY_LOCAL_MACHINE, key, u"PreConfigStatus", REG_DWORD, host::reg::Dword(1));
    DWORD status = 0;
    ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"PreConfigStatus"), &type, reinterpret_cast<LPBYTE>(&status), 4,
                              &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(status, 1u);

    DWORD count = 0;
    DWORD n1 = 0;
    // The first call has no buffer and reports the size of the whole block: the value records
    // followed by their names and data.
    EXPECT_EQ(EnumPrinterDataExW(h, u"PrinterDriverData", nullptr, 0, &n1, &count), ERROR_MORE_DATA);
    std::vector<BYTE> block(n1);
    ASSERT_EQ(EnumPrinterDataExW(h, u"PrinterDriverData", block.data(), n1, &n1, &count), ERROR_SUCCESS);
    // Two values: CustomCode, written through the spooler, and PreConfigStatus, written into the
    // registry.
    ASSERT_EQ(count, 2u);
    auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(block.data());
    EXPECT_EQ(U8(values[0].pValueName), "CustomCode");
    // The data is copied into the block, and the record points at that copy.
    EXPECT_TRUE(Inside(block, values[0].pData));

    EXPECT_EQ(DeletePrinterDataExW(h, u"PrinterDriverData", u"CustomCode"), ERROR_SUCCESS);
    // Once deleted, the value is not found a second time.
    EXPECT_EQ(DeletePrinterDataExW(h, u"PrinterDriverData", u"CustomCode"), ERROR_FILE_NOT_FOUND);
    // The key "Ordal\Settings" is made two levels deep below the printer's key; status still holds
    // 1 from the read above.
    EXPECT_EQ(SetPrinterDataExW(h, u"Ordal\\Settings", u"Mode", REG_DWORD, reinterpret_cast<LPBYTE>(&status), 4),
              ERROR_SUCCESS);
    // Deleting "Ordal" removes its subkey "Settings" with it, as the registry check below shows.
    EXPECT_EQ(DeletePrinterKeyW(h, u"Ordal"), ERROR_SUCCESS);
    EXPECT_FALSE(host::reg::KeyExists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Ordal LX-100\\Ordal"));
    ClosePrinter(h);
}

TEST_F(SpoolerApiTest, DevModeAndAttributesLevels) {
    Install();
    HANDLE h = Open(kPrinter);
    // Level 9 holds a DEVMODEW, which comes after the record inside the block.
    auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterW(h, 9, b, cb, n);
    });
    auto* nine = reinterpret_cast<PRINTER_INFO_9W*>(block.data());
    ASSERT_NE(nine->pDevMode, nullptr);
    EXPECT_EQ(U8(nine->pDevMode->dmDeviceName), "Ordal LX-100");
    // Copied out of the block so that it can be changed and passed back while the block stays
    // untouched.
    DEVMODEW dm = *nine->pDevMode;
    dm.dmDriverVersion = 0x0A03;
    dm.dmICMMethod = DMICMMETHOD_NONE;
    PRINTER_INFO_9W set{&dm};
    // For SetPrinterW the last argument must be 0 when a level is given.
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&set), 0));
    // Read back at level 8 rather than 9: the version written at level 9 must be seen there too.
    block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterW(h, 8, b, cb, n);
    });
    WORD version;
    // Byte 66 of DEVMODEW is dmDriverVersion: 32 UTF-16 characters of dmDeviceName take 64 bytes,
    // then comes the two-byte dmSpecVersion. memcpy is used because the devmode need not be
    // aligned.
    std::memcpy(&version, reinterpret_cast<BYTE*>(reinterpret_cast<PRINTER_INFO_8W*>(block.data())->pDevMode) + 66, 2);
    EXPECT_EQ(version, 0x0A03);

    // Level 5: time-outs and attributes; the default printer shows PRINTER_ATTRIBUTE_DEFAULT.
    PRINTER_INFO_5W five{const_cast<LPWSTR>(kPrinter), const_cast<LPWSTR>(u"LPT2:"), PRINTER_ATTRIBUTE_LOCAL, 30000, 90000};
    ASSERT_TRUE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0));
    block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterW(h, 5, b, cb, n);
    });
    auto* got = reinterpret_cast<PRINTER_INFO_5W*>(block.data());
    EXPECT_EQ(U8(got->pPortName), "LPT2:");
    EXPECT_EQ(got->TransmissionRetryTimeout, 90000u);
    // Only PRINTER_ATTRIBUTE_LOCAL was set; DEFAULT is added on reading because this printer is
    // the default.
    EXPECT_EQ(got->Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT);
    ClosePrinter(h);
}

// Share names as Windows takes them: a shared printer's share name holds none
// of the characters Windows refuses in share names and is no other shared
// printer's (compared without regard to case); a printer that is not shared
// keeps whatever its share name field holds. Rows of (call -> return, last error).
TEST_F(SpoolerApiTest, ShareNamesWindowsRefuses) {
    Install();
    // Returns only whether the printer was made; the handle is closed at once so no row leaves a
    // handle open.
    const auto add = [&](const char16_t* name, const char16_t* share, DWORD attributes) {
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(name);
        p.pShareName = const_cast<LPWSTR>(share);
        p.pPortName = const_cast<LPWSTR>(u"LPT1:");
        p.pDriverName = const_cast<LPWSTR>(kDriver);
        p.Attributes = attributes;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        if (h != nullptr) ClosePrinter(h);
        return h != nullptr;
    };
    // Level 2 of a printer with its share name and attributes replaced.
    const auto set = [&](const char16_t* name, const char16_t* share, DWORD attributes) {
        // A printer that cannot be opened counts as a refusal without touching the last error.
        HANDLE h = Open(name);
        if (h == nullptr) return false;
        // The current level 2 record is fetched first so that every field except the two changed
        // ones is sent back as it stands.
        auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            *r = 1;
            return GetPrinterW(h, 2, b, cb, n);
        });
        auto* two = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
        two->pShareName = const_cast<LPWSTR>(share);
        two->Attributes = attributes;
        const BOOL ok = SetPrinterW(h, 2, block.data(), 0);
        // ClosePrinter may change the last error, so SetPrinterW's error is saved and put back for
        // the row's check.
        const DWORD error = GetLastError();
        ClosePrinter(h);
        SetLastError(error);
        return ok != 0;
    };
    // Both attributes are needed for a share name to be checked at all; the "not shared" rows pass
    // only PRINTER_ATTRIBUTE_LOCAL.
    constexpr DWORD kShared = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
    // FRONT is taken first so that later rows can clash with it in other cases of letters.
    ASSERT_TRUE(add(u"Front Desk", u"FRONT", kShared)) << GetLastError();
    struct Case {
        const char* what;
        std::function<bool()> call;
        bool ok;
        DWORD error;
    } cases[] = {
        {"a plain share name", [&] { return add(u"Office", u"Office 2", kShared); }, true, 0},
        {"a semicolon", [&] { return add(u"P1", u"OrdalLP1OFF;ICE", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a comma", [&] { return add(u"P2", u"A,B", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a slash", [&] { return add(u"P3", u"A/B", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a backslash", [&] { return add(u"P4", u"A\\B", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"brackets", [&] { return add(u"P5", u"A[1]", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a colon", [&] { return add(u"P6", u"A:B", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a quotation mark", [&] { return add(u"P7", u"A\"B", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a wildcard", [&] { return add(u"P8", u"A*", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"a control character", [&] { return add(u"P9", u"A\tB", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"another printer's share name", [&] { return add(u"P10", u"front", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"not shared: the field is kept", [&] { return add(u"P11", u"A;B", PRINTER_ATTRIBUTE_LOCAL); }, true, 0},
        {"not shared: another's share name kept", [&] { return add(u"P12", u"FRONT", PRINTER_ATTRIBUTE_LOCAL); }, true, 0},
        {"set: another printer's share name", [&] { return set(kPrinter, u"Front", kShared); }, false,
         ERROR_INVALID_SHARENAME},
        {"set: a refused character", [&] { return set(kPrinter, u"LX=100", kShared); }, false, ERROR_INVALID_SHARENAME},
        {"set: its own share name again", [&] { return set(u"Front Desk", u"FRONT", kShared); }, true, 0},
        {"set: a new share name", [&] { return set(kPrinter, u"LX100", kShared); }, true, 0},
    };
    // Rows run in order and build on each other: "Office 2" is made, P11 and P12 are added, and
    // kPrinter's share name ends as LX100.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.call(), c.ok) << c.what;
        // On success the last error is not checked, since the row's error is 0 and carries no
        // meaning.
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    // Nothing refused was added.
    for (const char16_t* refused : {u"P1", u"P9", u"P10"}) {
        HANDLE h = Open(refused);
        EXPECT_EQ(h, nullptr) << U8(refused);
        if (h != nullptr) ClosePrinter(h);
    }
    // The tool's listing shows the share name from the last successful set, not the refused
    // "Front" or "LX=100".
    const std::string printers = MachineTool({"printers"}).out;
    EXPECT_NE(printers.find("Ordal LX-100\tdriver=Ordal PCL 6\tport=LPT1:\tshare=LX100"), std::string::npos) << printers;
}

// A printer name holds no backslash, but the printer a print provider keeps
// on this computer for a printer of another (an Internet printer: NETWORK
// among its attributes) is named "\\server\printer", and is opened by that
// name as a printer of this computer. Rows of (name, attributes -> added, last
// error).
TEST_F(SpoolerApiTest, APrinterOfAnotherComputerKeptHereIsNamedAfterItsServer) {
    Install();
    // The two attributes together; the table also shows that NETWORK alone is enough, while LOCAL
    // alone is not.
    constexpr DWORD kKept = PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL;
    const struct {
        const char16_t* name;
        DWORD attributes;
        bool added;
    } cases[] = {
        {u"\\\\http://srv\\Web", kKept, true},
        {u"\\\\srv\\Lobby", PRINTER_ATTRIBUTE_NETWORK, true},
        {u"\\\\srv\\Desk", PRINTER_ATTRIBUTE_LOCAL, false},
        {u"\\\\srv\\a\\b", kKept, false},
        {u"\\\\\\Web", kKept, false},
        {u"\\\\srv\\", kKept, false},
        {u"\\\\srv", kKept, false},
        {u"\\\\srv\\A,B", kKept, false},
        {u"srv\\Web", kKept, false},
    };
    // Each row adds a printer by name and attributes; names that are added must also open under
    // that same name.
    for (const auto& c : cases) {
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(c.name);
        p.pPortName = const_cast<LPWSTR>(u"LPT1:");
        p.pDriverName = const_cast<LPWSTR>(kDriver);
        p.Attributes = c.attributes;
        SetLastError(0);
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        EXPECT_EQ(added != nullptr, c.added) << U8(c.name);
        if (added == nullptr) {
            // Every refusal in this table is a name refusal, whatever part of the name is wrong.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME)) << U8(c.name);
            continue;
        }
        ClosePrinter(added);
        HANDLE h = Open(c.name);
        // Opened by the full "\\server\printer" name, as a printer of this computer.
        ASSERT_NE(h, nullptr) << U8(c.name) << " " << GetLastError();
        auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
            *r = 1;
            return GetPrinterW(h, 2, b, cb, n);
        });
        const auto* two = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
        // The name is kept exactly as given, backslashes and all.
        EXPECT_EQ(std::u16string(two->pPrinterName), c.name);
        // Both bits are required even for the row added with NETWORK alone, so LOCAL is added to
        // it on creation.
        EXPECT_EQ(two->Attributes & kKept, kKept) << U8(c.name);
        ClosePrinter(h);
    }
    const std::string printers = MachineTool({"printers"}).out;
    // The listing shows the printer under its full name, with the port and driver given at
    // creation.
    EXPECT_NE(printers.find("\\\\http://srv\\Web\tdriver=Ordal PCL 6\tport=LPT1:"), std::string::npos) << printers;
}

TEST_F(SpoolerApiTest, InjectedRefusals) {
    Install();
    // An injection naming no error makes the open fail with ERROR_ACCESS_DENIED, as checked below.
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "open", "Ordal LX-100"}).exitCode, 0);
    SetLastError(0);
    EXPECT_EQ(Open(kPrinter), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Cleared, so the next injection starts alone and the one above does not go on refusing.
    ASSERT_EQ(testsupport::MachineTool({"spooler", "clear"}).exitCode, 0);
    // A refusal that lets the first two opens pass, then refuses once.
    ASSERT_EQ(
        testsupport::MachineTool({"spooler", "inject", "open", "Ordal LX-100", "1450", "--skip", "2", "--count", "1"}).exitCode,
        0);
    // With skip 2 and count 1, opens one and two pass, the third is refused with 1450, and the
    // fourth passes because the one refusal has been used up.
    for (bool opens : {true, true, false, true}) {
        SetLastError(0);
        HANDLE opened = Open(kPrinter);
        EXPECT_EQ(opened != nullptr, opens);
        if (opened != nullptr) ClosePrinter(opened);
        else EXPECT_EQ(GetLastError(), 1450u);
    }
    // Held open for the SetPrinterW refusals below.
    HANDLE h = Open(kPrinter);
    EXPECT_NE(h, nullptr);
    // A printer the spooler refuses to make.
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "add", "Ordal New", "1801", "--count", "1"}).exitCode, 0);
    SetLastError(0);
    // Refused once with 1801; the failed add must not leave a printer behind, as the open below
    // shows.
    EXPECT_EQ(AddPrinter(u"Ordal New"), nullptr);
    EXPECT_EQ(GetLastError(), 1801u);
    EXPECT_EQ(Open(u"Ordal New"), nullptr);
    // The count of 1 is spent, so the same add now succeeds.
    HANDLE made = AddPrinter(u"Ordal New");
    EXPECT_NE(made, nullptr);
    if (made != nullptr) ClosePrinter(made);
    // A refused SetPrinterW, once with the default error and once with one given.
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "set", "Ordal LX-100", "--count", "1"}).exitCode, 0);
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "set", "Ordal LX-100", "1796", "--count", "1"}).exitCode, 0);
    PRINTER_INFO_5W five{const_cast<LPWSTR>(kPrinter), const_cast<LPWSTR>(u"LPT2:"), PRINTER_ATTRIBUTE_LOCAL, 15000, 45000};
    // The first refusal carries the default ERROR_ACCESS_DENIED, the second the given 1796, which
    // the check expects as ERROR_UNKNOWN_PORT.
    for (DWORD error : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_UNKNOWN_PORT}}) {
        SetLastError(0);
        EXPECT_FALSE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0));
        EXPECT_EQ(GetLastError(), error);
    }
    // Both injections are used up, so the same call now succeeds.
    EXPECT_TRUE(SetPrinterW(h, 5, reinterpret_cast<LPBYTE>(&five), 0));
    ClosePrinter(h);

    // The monitors' windows as the script answers them; a Standard TCP/IP
    // port's answer may carry the printer's address.
    struct Case {
        const char* monitor;
        const char* answer;
        BOOL ok;
        DWORD error;
    } cases[] = {{"Local Port", "port:ORDLPT_1", TRUE, 0},
                 {"Local Port", "cancel", FALSE, ERROR_CANCELLED},
                 {"Local Port", "error:87", FALSE, ERROR_INVALID_PARAMETER},
                 {"Local Port", "port:ORDLPT_2,10.0.0.6", FALSE, ERROR_INVALID_PARAMETER},
                 {"Local Port", "port:ORDLPT_1", FALSE, ERROR_ALREADY_EXISTS},
                 {"Standard TCP/IP Port", "port:IP_10.0.0.5,10.0.0.5", TRUE, 0},
                 {"Standard TCP/IP Port", "port:ORD_TCP", TRUE, 0},
                 {"Standard TCP/IP Port", "port:ORD_TCP2,", FALSE, ERROR_INVALID_PARAMETER}};
    for (const auto& c : cases) {
        // Each row queues one scripted answer for that monitor's add-port window, used up by the
        // AddPortW that follows.
        ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "addport", c.monitor, c.answer, "--count", "1"}).exitCode, 0);
        SetLastError(0);
        const std::u16string monitor = host::U16(c.monitor);
        EXPECT_EQ(AddPortW(nullptr, nullptr, const_cast<LPWSTR>(monitor.c_str())), c.ok) << c.answer;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.answer;
        }
    }
    // With no answer queued, the window is taken as cancelled.
    EXPECT_FALSE(AddPortW(nullptr, nullptr, const_cast<LPWSTR>(u"Local Port")));  // no script: the person cancels
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
    auto ports = testsupport::MachineTool({"ports"});
    EXPECT_NE(ports.out.find("ORDLPT_1\tLocal Port\tLocal Port"), std::string::npos) << ports.out;
    // The refused ORDLPT_2 was not made.
    EXPECT_EQ(ports.out.find("ORDLPT_2"), std::string::npos) << ports.out;
    EXPECT_NE(ports.out.find("IP_10.0.0.5\tStandard TCP/IP Port"), std::string::npos) << ports.out;
    // The address makes the port's values: raw printing on 9100, SNMP on.
    const std::u16string key = host::spooler::TcpPortKey(u"IP_10.0.0.5");
    const auto value = [&](const char16_t* name) { return host::reg::Get(HKEY_LOCAL_MACHINE, key, name); };
    ASSERT_TRUE(value(u"IPAddress").has_value());
    EXPECT_EQ(value(u"IPAddress")->data, host::reg::Sz(u"10.0.0.5"));
    EXPECT_EQ(value(u"PortNumber")->data, host::reg::Dword(9100));
    EXPECT_EQ(value(u"Protocol")->data, host::reg::Dword(PROTOCOL_RAWTCP_TYPE));
    EXPECT_EQ(value(u"SNMP Enabled")->data, host::reg::Dword(1));

    // With a handler for every http address, the Internet printer refused in the errors test now
    // opens.
    ASSERT_EQ(testsupport::MachineTool({"spooler", "inject", "http", "http://*", "open"}).exitCode, 0);
    h = Open(u"http://printers.example/ipp/lx");
    EXPECT_NE(h, nullptr);
    ClosePrinter(h);
}

TEST_F(SpoolerApiTest, MonitorsAndSecurityDescriptors) {
    // A library in the system folder without a monitor's initialisation.
    std::filesystem::copy_file(SAMPLE_MODULE, M().Linux("C:\\Windows\\system32\\ordlpr.dll"));
    // Rows, in order: level, name, library -> result and last error.
    struct Case {
        DWORD level;
        const char16_t* name;
        const char16_t* dll;
        BOOL ok;
        DWORD error;
    };
    // Levels other than 2 are refused before anything else is looked at; a null or empty name or
    // library is a parameter error. Only the row with localspl.dll succeeds, and it makes the next
    // row a duplicate.
    const Case cases[] = {
        {1, u"Ordal LPR Port", u"localspl.dll", FALSE, ERROR_INVALID_LEVEL},
        {3, u"Ordal LPR Port", u"localspl.dll", FALSE, ERROR_INVALID_LEVEL},
        {2, nullptr, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, u"Ordal LPR Port", nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, u"Ordal LPR Port", u"", FALSE, ERROR_INVALID_PARAMETER},
        {2, u"Ordal LPR Port", u"does_not_exist.dll", FALSE, ERROR_MOD_NOT_FOUND},
        {2, u"Ordal LPR Port", u"advapi32.dll", FALSE, ERROR_PROC_NOT_FOUND},  // a library, but no monitor
        {2, u"Ordal LPR Port", u"ordlpr.dll", FALSE, ERROR_PROC_NOT_FOUND},
        {2, u"Ordal LPR Port", u"localspl.dll", TRUE, ERROR_SUCCESS},
        {2, u"Ordal LPR Port", u"localspl.dll", FALSE, ERROR_PRINT_MONITOR_ALREADY_INSTALLED},
        {2, u"Local Port", u"localspl.dll", FALSE, ERROR_PRINT_MONITOR_ALREADY_INSTALLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.name ? c.name : u"(null)") + " " + U8(c.dll ? c.dll : u"(null)"));
        MONITOR_INFO_2W m{const_cast<LPWSTR>(c.name), nullptr, const_cast<LPWSTR>(c.dll)};
        // A planted value shows that the successful row sets the last error to ERROR_SUCCESS
        // rather than leaving it as it was.
        SetLastError(0xdead);
        EXPECT_EQ(AddMonitorW(nullptr, c.level, reinterpret_cast<LPBYTE>(&m)), c.ok);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The listing shows the one monitor added, with its library.
    EXPECT_NE(testsupport::MachineTool({"monitors"}).out.find("Ordal LPR Port\tlocalspl.dll"), std::string::npos);

    Install();
    HANDLE h = Open(kPrinter);
    // An owner (S-1-5-32-544) after the header: the whole descriptor comes back.
    BYTE sd[] = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    // Level 3 carries only a pointer to the descriptor; the descriptor is copied into the printer
    // and comes back at the end of its GetPrinterW block.
    PRINTER_INFO_3 three{sd};
    ASSERT_TRUE(SetPrinterW(h, 3, reinterpret_cast<LPBYTE>(&three), 0));
    auto block = TwoCalls([h](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) {
        *r = 1;
        return GetPrinterW(h, 3, b, cb, n);
    });
    auto* got = static_cast<BYTE*>(reinterpret_cast<PRINTER_INFO_3*>(block.data())->pSecurityDescriptor);
    // Compared over all of sd's bytes, so the owner after the header must come back as well, not
    // just the header.
    EXPECT_EQ(std::memcmp(got, sd, sizeof sd), 0);
    ClosePrinter(h);
}

TEST_F(SpoolerApiTest, FoldersOfDriversAndColourProfiles) {
    struct Case {
        const char16_t* env;
        const char* dir;
    } cases[] = {
        {nullptr, "C:\\Windows\\system32\\spool\\drivers\\x64"},
        {u"Windows NT x86", "C:\\Windows\\system32\\spool\\drivers\\W32X86"},
        {u"windows ia64", "C:\\Windows\\system32\\spool\\drivers\\IA64"},
        {u"Windows 4.0", "C:\\Windows\\system32\\spool\\drivers\\WIN40"},
    };
    for (const auto& c : cases) {
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(c.env), 1, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Bytes of UTF-16 with the terminating null: "C:\Windows\system32\spool\drivers\x64" has
        // 37 characters, so 38 * 2 = 76.
        EXPECT_EQ(needed, (std::strlen(c.dir) + 1) * 2);
        WCHAR buf[260];
        // 520 bytes is the 260 WCHARs of buf.
        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(c.env), 1, reinterpret_cast<LPBYTE>(buf), 520,
                                               &needed));
        EXPECT_EQ(U8(buf), c.dir);
    }
    WCHAR buf[260];
    // GetColorDirectoryW takes its size in bytes; 4 bytes cannot hold the path.
    DWORD size = 4;
    EXPECT_FALSE(GetColorDirectoryW(nullptr, buf, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // 520 bytes, enough for the colour folder's path.
    size = sizeof buf;
    ASSERT_TRUE(GetColorDirectoryW(nullptr, buf, &size));
    EXPECT_EQ(U8(buf), "C:\\Windows\\system32\\spool\\drivers\\color");
}

// The print server's values, whatever key is named: rows of (value -> type,
// bytes needed), each asked with no buffer, a buffer one byte short and enough.
TEST_F(SpoolerApiTest, ServerHandleAnswersTheServerValues) {
    HANDLE server = nullptr;
    // A null name opens the print server itself, not a printer.
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    const std::string spool = "C:\\Windows\\system32\\spool\\PRINTERS";
    struct Case {
        const char16_t* value;
        DWORD type;
        DWORD needed;
    };
    const Case cases[] = {
        {u"DefaultSpoolDirectory", REG_SZ, static_cast<DWORD>((spool.size() + 1) * 2)},
        {u"Architecture", REG_SZ, sizeof(u"Windows x64")},
        {u"MajorVersion", REG_DWORD, 4},
        {u"minorversion", REG_DWORD, 4},
        {u"OSVersion", REG_BINARY, 276},
        {u"OSVersionEx", REG_BINARY, 284},
        {u"DsPresent", REG_DWORD, 4},
        {u"BeepEnabled", REG_DWORD, 4},
        {u"DNSMachineName", REG_SZ, 0},  // the computer's name: not fixed here
    };
    // A null key, an empty one, one that does not exist and a printer's subkey name: the server
    // answers its values under every one.
    for (const char16_t* key : {static_cast<const char16_t*>(nullptr), u"", u"does_not_exist", u"PrinterDriverData"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(U8(c.value) + " in " + (key ? U8(key) : "(null)"));
            DWORD type = 0, needed = 0;
            // With no buffer the call still reports the type and the size needed.
            EXPECT_EQ(GetPrinterDataExW(server, key, c.value, &type, nullptr, 0, &needed), ERROR_MORE_DATA);
            EXPECT_EQ(type, c.type);
            // A needed of 0 in a row means the size is not fixed and only the calls are checked.
            if (c.needed) {
                EXPECT_EQ(needed, c.needed);
            }
            // Eight spare bytes filled with 0xCC show whether a call writes before it refuses or
            // beyond the size it was given.
            std::vector<BYTE> buf(needed + 8, 0xCC);
            // One byte short: ERROR_MORE_DATA, and nothing is written, since the first byte still
            // holds 0xCC.
            EXPECT_EQ(GetPrinterDataExW(server, key, c.value, &type, buf.data(), needed - 1, &needed), ERROR_MORE_DATA);
            EXPECT_EQ(buf[0], 0xCC);
            EXPECT_EQ(GetPrinterDataExW(server, key, c.value, &type, buf.data(), needed, &needed), ERROR_SUCCESS);
            // The byte just past the size needed is untouched.
            EXPECT_EQ(buf[needed], 0xCC);
        }
    }
    WCHAR text[64];
    DWORD type = 0, needed = 0;
    // GetPrinterDataW on the server handle gives the same values without a key.
    ASSERT_EQ(GetPrinterDataW(server, const_cast<LPWSTR>(u"DefaultSpoolDirectory"), &type,
                              reinterpret_cast<LPBYTE>(text), sizeof text, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(U8(text), spool);
    ASSERT_EQ(GetPrinterDataExW(server, nullptr, u"Architecture", &type, reinterpret_cast<LPBYTE>(text), sizeof text,
                                &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(U8(text), "Windows x64");
    DWORD major = 0;
    ASSERT_EQ(GetPrinterDataExW(server, u"", u"MajorVersion", &type, reinterpret_cast<LPBYTE>(&major), 4, &needed),
              ERROR_SUCCESS);
    // The server reports 3 as its major version.
    EXPECT_EQ(major, 3u);
    EXPECT_EQ(GetPrinterDataExW(server, nullptr, u"does_not_exist", &type, reinterpret_cast<LPBYTE>(text), sizeof text,
                                &needed),
              ERROR_FILE_NOT_FOUND);
    ClosePrinter(server);
}

// The local port monitor's transceive "PortIsValid": rows of (input -> status).
TEST_F(SpoolerApiTest, LocalPortMonitorChecksPortNames) {
    // An existing file, so that a file port naming it is accepted as is.
    testsupport::WriteFile(M().Linux("C:\\out\\existing.prn"), "x");
    // The leading comma and "XcvMonitor" open the Local Port monitor itself; administering rights
    // are asked for.
    HANDLE xcv = Open(u",XcvMonitor Local Port", SERVER_ACCESS_ADMINISTER);
    ASSERT_NE(xcv, nullptr);
    struct Case {
        const char16_t* input;
        DWORD status;
    };
    // Device names match regardless of case; a file path is accepted if it exists or can be made.
    // A folder is refused as access denied; a missing folder, or an empty input, as path not
    // found; a null input as an invalid parameter.
    const Case cases[] = {
        {u"LPT1:", ERROR_SUCCESS},
        {u"lpt2:", ERROR_SUCCESS},
        {u"COM1:", ERROR_SUCCESS},
        {u"COM12:", ERROR_SUCCESS},
        {u"FILE:", ERROR_SUCCESS},
        {u"C:\\out\\existing.prn", ERROR_SUCCESS},
        {u"C:\\out\\new.prn", ERROR_SUCCESS},  // it can be made (and is not left behind)
        {u"C:\\out", ERROR_ACCESS_DENIED},      // a folder
        {u"C:\\no_such_folder\\x.prn", ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
        {nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input ? U8(c.input) : "(null)");
        // Starting both at 77 shows they are written on every row.
        DWORD needed = 77, status = 77;
        // Bytes of UTF-16 with the terminating null, e.g. "LPT1:" is 6 units, 12 bytes; a null
        // input is sent with size 0.
        const DWORD size = c.input ? static_cast<DWORD>((std::char_traits<char16_t>::length(c.input) + 1) * 2) : 0;
        // The call itself succeeds on every row; the check's result comes back in status.
        EXPECT_TRUE(XcvDataW(xcv, u"PortIsValid", reinterpret_cast<PBYTE>(const_cast<char16_t*>(c.input)), size, nullptr,
                             0, &needed, &status));
        EXPECT_EQ(status, c.status);
        // PortIsValid writes no output, so no size is needed.
        EXPECT_EQ(needed, 0u);
    }
    // The check for C:\out\new.prn made sure it could be created without leaving it behind.
    EXPECT_FALSE(std::filesystem::exists(M().Linux("C:\\out\\new.prn")));
    // The size given with the input does not count.
    DWORD needed = 0, status = 77;
    // A size of 1 byte is far less than "LPT1:" takes, yet the name is read whole, up to its null.
    EXPECT_TRUE(XcvDataW(xcv, u"PortIsValid", reinterpret_cast<PBYTE>(const_cast<char16_t*>(u"LPT1:")), 1, nullptr, 0,
                         &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(xcv);
}

// What XcvDataW refuses before a monitor sees the command: rows of (call -> last error).
TEST_F(SpoolerApiTest, TransceiveArguments) {
    // The Local Port monitor again, but here the arguments themselves are wrong before its check
    // can run.
    HANDLE xcv = Open(u",XcvMonitor Local Port", SERVER_ACCESS_ADMINISTER);
    ASSERT_NE(xcv, nullptr);
    BYTE out[64];
    DWORD needed = 0, status = 0;
    PBYTE lpt = reinterpret_cast<PBYTE>(const_cast<char16_t*>(u"LPT1:"));
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"no output buffer of a size", [&] { return XcvDataW(xcv, u"MonitorUI", nullptr, 0, nullptr, 64, &needed, &status); },
         RPC_X_NULL_REF_POINTER},
        {"no input buffer of a size", [&] { return XcvDataW(xcv, u"PortIsValid", nullptr, 12, out, 64, &needed, &status); },
         RPC_X_NULL_REF_POINTER},
        {"no size needed", [&] { return XcvDataW(xcv, u"PortIsValid", lpt, 12, out, 64, nullptr, &status); },
         RPC_X_NULL_REF_POINTER},
        {"no status", [&] { return XcvDataW(xcv, u"PortIsValid", lpt, 12, out, 64, &needed, nullptr); },
         RPC_X_NULL_REF_POINTER},
        {"no handle", [&] { return XcvDataW(nullptr, u"PortIsValid", lpt, 12, out, 64, &needed, &status); },
         ERROR_INVALID_HANDLE},
    };
    // Last error cleared per row, so each failure must set its own.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The monitor's user interface library, sized first.
    EXPECT_TRUE(XcvDataW(xcv, u"MonitorUI", nullptr, 0, nullptr, 0, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // More than 2 bytes: a name longer than its terminating null.
    EXPECT_GT(needed, 2u);
    ClosePrinter(xcv);
}

// What the spooler reads again and again (ports, monitors, drivers, the
// Spooler service's configuration) follows another process's changes at the
// next call, and forgets what a rolled-back transaction wrote.
TEST_F(SpoolerApiTest, ChangesOfAnotherProcessAndRollbacksAreSeenAtOnce) {
    Install();
    // PORT_INFO_1W and MONITOR_INFO_1W each hold a single name pointer, so the records form an
    // array of string pointers.
    auto names = [&](auto call) {
        std::vector<std::string> out;
        DWORD count = 0;
        auto block = TwoCalls(call, &count);
        auto* records = reinterpret_cast<const LPWSTR*>(block.data());  // level 1: the name alone
        for (DWORD i = 0; i < count; ++i) out.push_back(U8(records[i]));
        return out;
    };
    auto ports = [&] {
        return names([](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumPortsW(nullptr, 1, b, cb, n, r); });
    };
    auto monitors = [&] {
        return names([](LPBYTE b, DWORD cb, LPDWORD n, LPDWORD r) { return EnumMonitorsW(nullptr, 1, b, cb, n, r); });
    };
    // A plain search, since the order of the listings is not checked.
    auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // Returns ERROR_SUCCESS or the last error, so the rows compare one value whatever the outcome;
    // a made printer is closed at once.
    auto addPrinter = [&](const char16_t* name, const char16_t* port, const char16_t* driver) {
        HANDLE h = AddPrinter(name, port, driver);
        if (h) ClosePrinter(h);
        return h ? ERROR_SUCCESS : GetLastError();
    };
    // Read once (and a driver looked for in vain), so that all of it is kept.
    EXPECT_FALSE(has(ports(), "OTHER_TCP"));
    EXPECT_FALSE(has(ports(), "OTHER_LOCAL"));
    ASSERT_TRUE(has(monitors(), "USB Monitor"));
    EXPECT_EQ(addPrinter(u"Second", u"LPT1:", u"Other Driver"), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

    // Each change is made by a separate run of the machine tool, another process, and each must
    // succeed.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"port", "add", "OTHER_TCP", "--monitor", "Standard TCP/IP Port"},
             {"port", "add", "OTHER_LOCAL", "--monitor", "Local Port"},
             {"driver", "add", "Other Driver", "--env", "Windows x64"},
             {"reg", "delete", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\USB Monitor"}}) {
        RunResult r = MachineTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Seen at the next call, without anything being reopened.
    EXPECT_TRUE(has(ports(), "OTHER_TCP"));
    EXPECT_TRUE(has(ports(), "OTHER_LOCAL"));
    EXPECT_FALSE(has(monitors(), "USB Monitor"));
    // The new port and driver are both usable at once, so the printer that failed above is now
    // made.
    EXPECT_EQ(addPrinter(u"Second", u"OTHER_TCP", u"Other Driver"), static_cast<DWORD>(ERROR_SUCCESS));

    // The Spooler service's start type, changed by another process.
    RunResult r = MachineTool({"reg", "set", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Spooler", "Start", "REG_DWORD", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Open(kPrinter), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    // Start put back to 2 so the calls after this keep working.
    r = MachineTool({"reg", "set", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Spooler", "Start", "REG_DWORD", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Written in a transaction that rolls back: seen while it lasts, gone after.
    {
        // The transaction lives for the braces; the checks after them show that leaving the block
        // without a commit discards what was written inside.
        host::Db::Transaction tx(host::Machine::Current().State());
        ASSERT_TRUE(AddDriver(u"Rolled Back Driver"));
        ASSERT_TRUE(host::spooler::CreatePort(u"Local Port", u"ROLLED:"));
        // Inside the transaction the new port is already listed.
        EXPECT_TRUE(has(ports(), "ROLLED:"));
        EXPECT_EQ(addPrinter(u"Third", u"ROLLED:", u"Rolled Back Driver"), static_cast<DWORD>(ERROR_SUCCESS));
    }
    // After rollback the port is gone from the listing.
    EXPECT_FALSE(has(ports(), "ROLLED:"));
    EXPECT_FALSE(host::spooler::FindDriver(host::spooler::NativeEnvironment(), u"Rolled Back Driver"));
    // The driver written in the rolled-back transaction is gone, so a printer using it is refused
    // again.
    EXPECT_EQ(addPrinter(u"Third", u"LPT1:", u"Rolled Back Driver"), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(SpoolerApiTest, WinspoolExportsAreFoundAtRunTime) {
    // The functions must be found by name in the modules a program would load, not only linked
    // directly.
    HMODULE m = LoadLibraryW(u"winspool.drv");
    ASSERT_NE(m, nullptr);
    // The addresses returned are the very functions these tests call.
    EXPECT_EQ(GetProcAddress(m, "XcvDataW"), host::AsProc(&XcvDataW));
    EXPECT_EQ(GetProcAddress(m, "GetPrinterDataExW"), host::AsProc(&GetPrinterDataExW));
    HMODULE mscms = LoadLibraryW(u"mscms.dll");
    ASSERT_NE(mscms, nullptr);
    // Only present here, since the colour folder's function comes from mscms.dll rather than
    // winspool.drv.
    EXPECT_NE(GetProcAddress(mscms, "GetColorDirectoryW"), nullptr);
}

}  // namespace spooler_api_test
