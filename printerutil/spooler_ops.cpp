// The printer utility's operations over the print spooler: the spooler's driver
// directory of an environment, and a printer's security descriptor as text.
#include <algorithm>
#include <string>
#include <vector>

#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "host/spooler/winspool.h"
#include "host/system/security.h"
#include "printerutil/text_helpers.h"
#include "printerutil/printer_util.h"

using printerutil::CopyText;
using printerutil::Property;
using printerutil::SystemFolder;
using printerutil::WithBackslash;

namespace {

// Offsets in the 11,332-byte printer-settings block of a shared-list record.
constexpr size_t kSettingsBlockBytes = 11332;
constexpr size_t kSecurityTextChars = 4096;     // bytes 0 to 8191
// 10808 + 260 × 2 = 11328, so the GUID text ends exactly where the action begins.
constexpr size_t kObjectGuidOffset = 10808;     // 260 characters
// 11328 + 4 = 11332, so the action fills the last four bytes of the block.
constexpr size_t kPublishActionOffset = 11328;  // 32-bit

}  // namespace

// Asks the spooler for the driver directory of `environment` into a MAX_PATH buffer. Each failure
// starts the SPOOLER service and asks again, up to ten retries and eleven asks in all, with no
// pause between them.
INT CPrinterUtil::GetPrinterDriverDirectory(LPWSTR out, LPCWSTR environment) {
    if (out == nullptr) return 0;
    WCHAR path[MAX_PATH] = {};  // 520 bytes
    DWORD needed = 0;
    LPWSTR env = const_cast<LPWSTR>(environment);
    auto ask = [&] {
        return GetPrinterDriverDirectoryW(nullptr, env, 1, reinterpret_cast<LPBYTE>(path), sizeof(path), &needed);
    };
    BOOL result = ask();
    for (int retry = 0; !result && retry < 10; ++retry) {
        NetStartService(u"SPOOLER");
        result = ask();
    }
    if (!result) {
        // No driver directory: a failure, never the system folder in its place.
        const DWORD error = GetLastError();
        out[0] = 0;
        // The spooler's error is saved and set again, so the caller sees why the last ask failed.
        SetLastError(error);
        return 0;
    }
    // Guarantees termination before the copy.
    path[MAX_PATH - 1] = 0;
    CopyText(out, MAX_PATH, path);
    return result;
}

// ---- a printer's security descriptor -------------------------------------------------

namespace {

using ToStringFn = BOOL (*)(PSECURITY_DESCRIPTOR, DWORD, SECURITY_INFORMATION, LPWSTR*, PULONG);
using FromStringFn = BOOL (*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

// Opened with full access, as needed to read and set security. Returns nullptr on failure.
HANDLE OpenPrinterForAll(LPCWSTR printerName) {
    PRINTER_DEFAULTSW defaults = {};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return nullptr;
    return printer;
}

// Loaded by full path from the system folder rather than by the DLL search order.
HMODULE LoadAdvapi() { return LoadLibraryW(host::FormatW(u"%s\\ADVAPI32.DLL", SystemFolder().c_str()).c_str()); }

}  // namespace

// At level 3, the security descriptor is written as SDDL text at the start of `block`. At level 7,
// the object GUID and publish action are written at their offsets. The result is 1 only for a
// successful level 3 conversion, so level 7 gives 0 even after writing.
INT CPrinterUtil::SecurityDescriptorToString(DWORD level, LPCWSTR printerName, BYTE* block, BOOL clear) {
    if (block == nullptr) return 0;
    // Clearing zeroes the whole 11,332-byte block, not just the fields written below.
    if (clear) std::fill(block, block + kSettingsBlockBytes, BYTE{0});
    HANDLE printer = OpenPrinterForAll(printerName);
    if (printer == nullptr) return 0;
    INT result = 0;
    DWORD needed = 0;
    // The first call only measures. A size of 0 skips every write.
    GetPrinterW(printer, level, nullptr, 0, &needed);
    std::vector<BYTE> info(needed, 0);
    if (needed > 0 && GetPrinterW(printer, level, info.data(), needed, &needed)) {
        if (level == 3) {
            auto* info3 = reinterpret_cast<PRINTER_INFO_3*>(info.data());
            if (HMODULE advapi = LoadAdvapi()) {
                auto convert = reinterpret_cast<ToStringFn>(
                    GetProcAddress(advapi, "ConvertSecurityDescriptorToStringSecurityDescriptorW"));
                LPWSTR text = nullptr;
                if (convert != nullptr &&
                    convert(info3->pSecurityDescriptor, SDDL_REVISION_1,
                            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                SACL_SECURITY_INFORMATION,
                            &text, nullptr) == 1) {
                    // The text is cut at 4096 characters.
                    CopyText(reinterpret_cast<LPWSTR>(block), kSecurityTextChars, text ? text : u"");
                    result = 1;
                }
                if (text != nullptr) LocalFree(text);
                FreeLibrary(advapi);
            }
        } else if (level == 7) {
            auto* info7 = reinterpret_cast<PRINTER_INFO_7W*>(info.data());
            CopyText(reinterpret_cast<LPWSTR>(block + kObjectGuidOffset), MAX_PATH,
                     info7->pszObjectGUID ? info7->pszObjectGUID : u"");
            std::copy_n(reinterpret_cast<const BYTE*>(&info7->dwAction), sizeof(DWORD), block + kPublishActionOffset);
        }
    }
    ClosePrinter(printer);
    return result;
}

// Turns SDDL text back into a descriptor and sets it at level 3. Any other level opens and closes
// the printer and returns 0.
INT CPrinterUtil::StringToSecurityDescriptor(DWORD level, LPCWSTR printerName, LPCWSTR text) {
    if (text == nullptr) return 0;
    HANDLE printer = OpenPrinterForAll(printerName);
    if (printer == nullptr) return 0;
    INT result = 0;
    if (level == 3) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        BOOL converted = FALSE;
        if (HMODULE advapi = LoadAdvapi()) {
            auto convert = reinterpret_cast<FromStringFn>(
                GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW"));
            if (convert != nullptr) converted = convert(text, SDDL_REVISION_1, &descriptor, nullptr);
            FreeLibrary(advapi);
        }
        if (converted == 1) {
            PRINTER_INFO_3 info = {descriptor};
            result = SetPrinterW(printer, 3, reinterpret_cast<LPBYTE>(&info), 0) ? 1 : 0;
        }
        // The converted descriptor is freed after SetPrinterW, whether or not the set succeeded.
        if (descriptor != nullptr) LocalFree(descriptor);
    }
    ClosePrinter(printer);
    return result;
}

