#include "core/computer_start.h"

#include <string>

#include "host/base/clock.h"
#include "host/base/format.h"
#include "host/fs/files.h"
#include "host/registry/registry.h"

namespace computerstart {
namespace {

constexpr LPCWSTR kMakerKey = u"SOFTWARE\\Ordal";
constexpr LPCWSTR kStartKey = u"SOFTWARE\\Ordal\\ComputerStart";
constexpr LPCWSTR kStartValue = u"Started";
constexpr ULONGLONG kTicksPerMs = 10000;  // FILETIME units

ULONGLONG Ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::u16string ReadMark(HKEY key) {
    WCHAR text[32] = {};
    DWORD type = 0, size = sizeof text - sizeof(WCHAR);
    if (RegQueryValueExW(key, kStartValue, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return text;
}

}  // namespace

ULONGLONG StartTime() {
    // The system time between two readings of the tick count that agree to
    // a millisecond (a few tries), less the later one: the start found lies
    // within about a millisecond of the true one, the tick count's step.
    FILETIME now{};
    ULONGLONG before = 0, after = 0;
    for (int tries = 0; tries < 8; ++tries) {
        before = GetTickCount64();
        GetSystemTimeAsFileTime(&now);
        after = GetTickCount64();
        if (after - before <= 1) break;
    }
    return Ticks(now) - after * kTicksPerMs;
}

bool WrittenBefore(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path == nullptr || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    return Ticks(data.ftLastWriteTime) < StartTime();
}

std::u16string CurrentMark() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStartKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    const std::u16string mark = ReadMark(key);
    RegCloseKey(key);
    return mark;
}

std::u16string Mark() {
    if (std::u16string mark = CurrentMark(); !mark.empty()) return mark;
    // The maker's key is a lasting one: a key made volatile would take its
    // later subkeys with it at the restart.
    HKEY maker = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMakerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &maker, nullptr) != ERROR_SUCCESS)
        return {};
    RegCloseKey(maker);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStartKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return {};
    // Another run may have marked the start meanwhile: its mark holds.
    std::u16string mark = ReadMark(key);
    if (mark.empty()) {
        const std::u16string made = host::FormatW(u"%016llX", static_cast<unsigned long long>(StartTime()));
        if (RegSetValueExW(key, kStartValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(made.c_str()),
                           static_cast<DWORD>((made.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS)
            mark = made;
    }
    RegCloseKey(key);
    return mark;
}

}  // namespace computerstart
