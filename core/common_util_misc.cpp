// The common utility's modules, numbers, product text comparison and file
// checksum.
#include <algorithm>
#include <iterator>

#include "core/common_util.h"
#include "core/status.h"
#include "host/base/format.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"
#include "host/fs/env.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"

namespace {

// Libraries of the system that must never be picked up from the medium's or
// the current folder: loaded by their full path in the system folder.
bool IsSystemLibrary(LPCWSTR name) {
    // Names are matched case-insensitively, so "SetupAPI.DLL" also counts as a system library.
    static const WCHAR* const kSystem[] = {u"setupapi.dll", u"netapi32.dll", u"winspool.drv"};
    return std::any_of(std::begin(kSystem), std::end(kSystem),
                       [&](const WCHAR* s) { return _wcsicmp(s, name) == 0; });
}

}  // namespace

// Handles are cached by exact, case-sensitive name, so a later request for the same name returns
// the cached handle. Null is returned for a null name, for one of MAX_PATH characters or more, or
// once kMaxModules names are held.
HMODULE CCommonUtil::LoadModule(LPCWSTR name) {
    if (name == nullptr || wcslen(name) >= MAX_PATH) return nullptr;
    for (DWORD i = 0; i < moduleCount_; ++i)
        if (wcscmp(moduleNames_[i], name) == 0) return modules_[i];
    if (moduleCount_ >= kMaxModules) return nullptr;
    // The slot and name are recorded before loading, so a failed LoadLibraryW leaves a null handle
    // cached under that name.
    DWORD slot = moduleCount_++;
    wcscpy_s(moduleNames_[slot], MAX_PATH, name);
    std::u16string file = name;
    if (IsSystemLibrary(name)) {
        WCHAR system[MAX_PATH] = {};
        UINT n = GetSystemDirectoryW(system, MAX_PATH);
        // If the system folder cannot be read or does not fit, the bare name is loaded instead.
        // For example, "netapi32.dll" becomes the system folder plus "\netapi32.dll".
        if (n > 0 && n < MAX_PATH) file = std::u16string(system) + u"\\" + name;
    }
    modules_[slot] = LoadLibraryW(file.c_str());
    return modules_[slot];
}

// Kinds 0 and 1 parse text as decimal or hexadecimal into *number. Kinds 2 and 3 write *number
// into text as decimal or as eight upper-case hex digits, cut to kParseNumberTextSize.
DWORD CCommonUtil::ParseNumber(DWORD kind, DWORD* number, LPWSTR text) {
    if (number == nullptr || text == nullptr) return Fail(ErrInvalidParameter);
    switch (kind) {
    case 0:
    case 1: {
        DWORD value = 0;
        const DWORD base = kind == 0 ? 10 : 16;
        DWORD status = 0;
        for (const WCHAR* p = text; *p != 0; ++p) {
            DWORD digit;
            if (*p >= u'0' && *p <= u'9')
                digit = *p - u'0';
            else if (base == 16 && *p >= u'A' && *p <= u'F')
                digit = *p - u'A' + 10;
            else if (base == 16 && *p >= u'a' && *p <= u'f')
                digit = *p - u'a' + 10;
            else {
                // The value parsed so far is still stored: "12x" in base 10 stores 12 and returns
                // the error. No sign or "0x" prefix is accepted, and empty text stores 0 and
                // returns 0.
                status = Fail(ErrInvalidParameter);
                break;
            }
            // DWORD arithmetic wraps modulo 2^32 on overflow without any error.
            value = value * base + digit;
        }
        *number = value;
        return status;
    }
    case 2:
    case 3: {
        std::u16string out = host::FormatW(kind == 2 ? u"%u" : u"%08X", *number);
        lstrcpynW(text, out.c_str(), static_cast<int>(kParseNumberTextSize));
        return 0;
    }
    default:
        return Fail(ErrInvalidParameter);
    }
}

// Only the first two '*'-separated fields are compared, case-insensitively. "A*B*1" and "a*b*2"
// match, while "A" alone gives ErrDataSize.
DWORD CCommonUtil::CompareProductText(LPCWSTR saved, LPCWSTR current) {
    if (saved == nullptr || current == nullptr) return Fail(ErrInvalidParameter);
    TextList a, b;
    SplitText(saved, a, u'*');
    SplitText(current, b, u'*');
    if (a.size() < 2 || b.size() < 2) return Fail(ErrDataSize);
    if (!host::EqualNoCase(a[0], b[0])) return Fail(ErrValueMismatch1);
    if (!host::EqualNoCase(a[1], b[1])) return Fail(ErrValueMismatch2);
    return 0;
}

DWORD CCommonUtil::ComputeFileChecksum(LPCWSTR path, DWORD tail) {
    if (path == nullptr) return 0;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD size = ::GetFileSize(h, nullptr);
    // The last tail bytes are left out of the sum. A file shorter than tail, or one whose size
    // cannot be read, sums to 0.
    DWORD remaining = size == INVALID_FILE_SIZE || size < tail ? 0 : size - tail;
    DWORD sum = 0;
    BYTE buffer[16384];
    while (remaining > 0) {
        DWORD got = 0;
        DWORD want = remaining < sizeof buffer ? remaining : static_cast<DWORD>(sizeof buffer);
        // A failed or empty read ends the loop, so the partial sum is returned. The sum wraps
        // modulo 2^32, and 0 is returned both for an unopenable file and for one whose bytes add
        // to zero.
        if (!ReadFile(h, buffer, want, &got, nullptr) || got == 0) break;
        for (DWORD i = 0; i < got; ++i) sum += buffer[i];
        remaining -= got;
    }
    CloseHandle(h);
    return sum;
}
