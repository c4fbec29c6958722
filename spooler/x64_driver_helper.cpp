// The call of the driver set's 64-bit driver helper library after a driver or
// a printer was installed (the exports and the block: x64_driver_helper.h).
#include "spooler/x64_driver_helper.h"

#include <cstring>
#include <string>

#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/text.h"
#include "host/fs/env.h"
#include "host/kernel/module.h"
#include "spooler/inscmn_lib.h"
#include "spooler/installer_ops.h"
#include "spooler/printer_records.h"
#include "spooler/spooler_access.h"

namespace {

using u16 = std::u16string;

template <class T>
void Put(BYTE* block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

void PutText(BYTE* block, size_t offset, LPCWSTR text) {
    WCHAR field[x64helper::kNameChars] = {};
    lstrcpynW(field, text ? text : u"", x64helper::kNameChars);
    std::memcpy(block + offset, field, sizeof field);
}

}  // namespace

// A false answer leaves the reason in the thread's last error, for the
// caller's log: the loader's or allocator's error, ERROR_PROC_NOT_FOUND for a
// missing export, ERROR_INVALID_DATA for a block size too small, or the first
// export's non-zero answer itself.
DWORD CInstallerOpsEx::CallX64DriverHelper(DWORD operation, PrinterSetupItem* item, void* printer) {
    if (item == nullptr) return 0;
    // The helper's file name is used only when it names a file of the system
    // folder itself: not empty, not "." or "..", no folder or drive in it.
    const u16 name = SpoolerX64DriverHelperName();
    if (!IsBareFileName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    WCHAR system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0;
    u16 path = system;
    if (path.back() != u'\\') path += u'\\';
    path += u"SPOOL\\DRIVERS\\x64\\3\\" + name;

    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) return 0;
    FARPROC exports[x64helper::kExportCount] = {};
    bool complete = true;
    for (int i = 0; i < x64helper::kExportCount; ++i) {
        exports[i] = GetProcAddress(library, x64helper::kExports[i]);
        if (exports[i] == nullptr && i != x64helper::kOptionalExport) complete = false;
    }
    DWORD answer = 0;
    DWORD failure = complete ? 0 : ERROR_PROC_NOT_FOUND;
    BYTE* block = nullptr;
    const DWORD size = complete ? reinterpret_cast<x64helper::BlockSizeFn>(exports[0])() : 0;
    // A block that cannot hold the fixed fields is never written.
    if (size >= x64helper::kMinimumBlockSize) {
        block = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
        if (block == nullptr) failure = GetLastError();
    } else if (complete) {
        failure = ERROR_INVALID_DATA;
    }
    if (block != nullptr) {
        LPCWSTR port = operation == 1 ? item->portName : u"";
        const bool backslash = std::u16string_view(port).find(u'\\') != std::u16string_view::npos;
        Put<ULONGLONG>(block, x64helper::kReservedOffset, 0);
        Put<WORD>(block, x64helper::kKindOffset, 0);
        Put<WORD>(block, x64helper::kPortFlagOffset, backslash ? 0 : 1);
        PutText(block, x64helper::kDriverNameOffset, item->driverName);
        WCHAR directory[MAX_PATH] = {};
        SpoolerDriverDirectory(nullptr, directory);
        WCHAR versioned[MAX_PATH] = {};
        swprintf_s(versioned, MAX_PATH, u"%s\\%d", directory, static_cast<INT>(GetDriverVersionNumber()));
        PutText(block, x64helper::kDirectoryOffset, versioned);
        Put<DWORD>(block, x64helper::kOneOffset, 1);
        LPCWSTR printerName = nullptr;
        if (operation == 1) printerName = printer ? static_cast<LPCWSTR>(printer) : item->printerName;
        Put<LPCWSTR>(block, x64helper::kPrinterOffset, printerName);

        answer = 1;
        for (int index : x64helper::kCallOrder) {
            if (exports[index] == nullptr) continue;  // only the optional one can be missing here
            if (const DWORD result = reinterpret_cast<x64helper::BlockFn>(exports[index])(block); result != 0) {
                answer = 0;
                failure = result;
                break;
            }
        }
        GlobalFree(block);
    }
    FreeLibrary(library);
    if (answer == 0) SetLastError(failure);
    return answer;
}
