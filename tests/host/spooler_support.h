// A machine with a driver and a printer installed through the spooler's own
// functions, for the spooler tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/spooler/winspool.h"
#include "tests/support/temp_machine.h"

namespace spoolertest {

inline const char16_t kDriver[] = u"Ordal PCL 6";
inline const char16_t kPrinter[] = u"Ordal LX-100";

class SpoolerTest : public testsupport::MachineTest {
protected:
    // The driver's files, which AddDriver takes from C:\src\drv.
    static constexpr const char* kDriverFiles[] = {"ORDPCL.DLL", "ORDUI.DLL", "ORDPCL.GPD", "ORDRES.DLL", "ORDPCL.HLP"};
    // Stages driver files in C:\src\drv (unless the test staged its own) and
    // adds the driver for `env` (level 6) with the copy flags.
    BOOL AddDriver(const char16_t* name = kDriver, const char16_t* env = u"Windows x64", DWORD version = 3,
                   DWORD flags = APD_COPY_NEW_FILES, bool stage = true) {
        for (const char* f : kDriverFiles)
            if (stage) testsupport::WriteFile(M().Linux(std::string("C:\\src\\drv\\") + f), std::string("file ") + f);
        DRIVER_INFO_6W d{};
        d.cVersion = version;
        d.pName = const_cast<LPWSTR>(name);
        d.pEnvironment = const_cast<LPWSTR>(env);
        d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\drv\\ORDPCL.DLL");
        d.pDataFile = const_cast<LPWSTR>(u"ORDPCL.GPD");
        d.pConfigFile = const_cast<LPWSTR>(u"ORDUI.DLL");
        d.pHelpFile = const_cast<LPWSTR>(u"ORDPCL.HLP");
        d.pDependentFiles = const_cast<LPWSTR>(u"ORDRES.DLL\0ORDPCL.GPD\0");
        d.pDefaultDataType = const_cast<LPWSTR>(u"RAW");
        d.pszMfgName = const_cast<LPWSTR>(u"Ordal");
        d.pszHardwareID = const_cast<LPWSTR>(u"ordal_lx-100");
        d.pszProvider = const_cast<LPWSTR>(u"Ordal");
        d.dwlDriverVersion = 0x0003000A00000000ULL;
        return AddPrinterDriverExW(nullptr, 6, reinterpret_cast<LPBYTE>(&d), flags);
    }
    HANDLE AddPrinter(const char16_t* name = kPrinter, const char16_t* port = u"LPT1:", const char16_t* driver = kDriver) {
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(name);
        p.pPortName = const_cast<LPWSTR>(port);
        p.pDriverName = const_cast<LPWSTR>(driver);
        p.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
        p.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    }
    void Install() {
        ASSERT_TRUE(AddDriver()) << GetLastError();
        HANDLE h = AddPrinter();
        ASSERT_NE(h, nullptr) << GetLastError();
        ClosePrinter(h);
    }
    HANDLE Open(const char16_t* name, DWORD access = PRINTER_ALL_ACCESS) {
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        HANDLE h = nullptr;
        OpenPrinterW(const_cast<LPWSTR>(name), &h, &d);
        return h;
    }
    // A two-call answer: the sizing call must fail with 122 (or succeed with
    // nothing); the block it asks for must then be enough.
    template <class Call>
    std::vector<BYTE> TwoCalls(Call call, DWORD* count = nullptr, DWORD sizingError = ERROR_INSUFFICIENT_BUFFER) {
        DWORD needed = 0, returned = 0;
        SetLastError(0);
        BOOL first = call(nullptr, 0, &needed, &returned);
        if (first) {
            EXPECT_EQ(needed, 0u);
            EXPECT_EQ(returned, 0u);
            if (count) *count = 0;
            return {};
        }
        EXPECT_EQ(GetLastError(), sizingError);
        EXPECT_GT(needed, 0u);
        std::vector<BYTE> block(needed);
        EXPECT_TRUE(call(block.data(), needed, &needed, &returned)) << GetLastError();
        if (count) *count = returned;
        return block;
    }
    static bool Inside(const std::vector<BYTE>& block, const void* p) {
        auto* b = static_cast<const BYTE*>(p);
        return b >= block.data() && b < block.data() + block.size();
    }
};

}  // namespace spoolertest
