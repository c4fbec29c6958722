// The spooler's answers in the two-call pattern: a first call without a buffer
// gives the size, the block comes zero-filled from the global heap and is freed
// with the object. A failing call's error is left as the thread's last error.
#pragma once

#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/types.h"
#include "host/spooler/winspool.h"

namespace printerutil {

class PrinterBlock {
public:
    PrinterBlock() = default;
    ~PrinterBlock() {
        if (data != nullptr) GlobalFree(data);
    }
    PrinterBlock(const PrinterBlock&) = delete;
    PrinterBlock& operator=(const PrinterBlock&) = delete;

    // The printers of `flags` at `level` (EnumPrintersW); true also when there are none.
    bool Read(DWORD flags, DWORD level) {
        return Fill([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
            return EnumPrintersW(flags, nullptr, level, buffer, size, needed, &count);
        });
    }
    // One printer's information at `level` (GetPrinterW); count 1 when read.
    bool ReadPrinter(HANDLE printer, DWORD level) {
        const bool read = Fill([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
            return GetPrinterW(printer, level, buffer, size, needed);
        });
        count = read && data != nullptr ? 1 : 0;
        return read && data != nullptr;
    }

    template <class T>
    const T& At(DWORD index) const {
        return reinterpret_cast<const T*>(data)[index];
    }

    LPBYTE data = nullptr;
    DWORD count = 0;
    bool noMemory = false;  // the block could not be had

private:
    template <class Call>
    bool Fill(Call call) {
        DWORD needed = 0;
        if (!call(nullptr, 0, &needed)) {
            const DWORD error = GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER) {
                SetLastError(error);
                return false;
            }
        }
        if (needed == 0) {
            count = 0;
            return true;
        }
        data = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
        if (data == nullptr) {
            noMemory = true;
            return false;
        }
        if (!call(data, needed, &needed)) {
            const DWORD error = GetLastError();
            GlobalFree(data);
            data = nullptr;
            count = 0;
            SetLastError(error);
            return false;
        }
        return true;
    }
};

}  // namespace printerutil
