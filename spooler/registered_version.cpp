/*
 * Reads the version the spooler registered for an installed printer driver and compares it with a
 * version text. Of enumerates an environment's level-6 driver entries, picks the first whose name
 * (and driver library, when one is given) matches, and passes its packed DriverVersion to Text.
 * Text falls back to the library's version resource when that value is 0. CompareText splits both
 * texts into numbers with Numbers and compares them part by part, and Compare chains Of into
 * CompareText.
 */
#include "spooler/registered_version.h"

#include <vector>

#include "core/stated_version.h"
#include "host/base/format.h"
#include "host/base/lasterror.h"
#include "host/base/utf.h"
#include "host/spooler/winspool.h"

namespace registeredversion {
namespace {

std::u16string Joined(const std::vector<unsigned>& parts) {
    size_t count = parts.size();
    while (count > 2 && parts[count - 1] == 0) --count;
    std::u16string text;
    for (size_t i = 0; i < count; ++i) text += (i == 0 ? u"" : u".") + host::FormatW(u"%u", parts[i]);
    return text;
}

// The numbers of a version text, each as far as its digits go ("4.10" gives
// 4 and 10; a part without digits counts as 0).
std::vector<long> Numbers(const std::u16string& text) {
    std::vector<long> numbers;
    size_t at = 0;
    // The <= lets a trailing dot or an empty text yield a final 0: "4." gives 4 and 0, and ""
    // gives a single 0.
    while (at <= text.size()) {
        const size_t dot = text.find(u'.', at);
        const size_t end = dot == std::u16string::npos ? text.size() : dot;
        long value = 0;
        // Digits stop being added once the value reaches 100000000, so a long run of digits cannot
        // overflow a long.
        for (size_t i = at; i < end && text[i] >= u'0' && text[i] <= u'9' && value < 100000000; ++i)
            value = value * 10 + (text[i] - u'0');
        numbers.push_back(value);
        if (dot == std::u16string::npos) break;
        at = dot + 1;
    }
    return numbers;
}

}  // namespace

std::u16string Text(ULONGLONG driverVersion, LPCWSTR driverPath) {
    if (driverVersion != 0) {
        // The four 16-bit fields are taken from the top down: 0x0004001400000000 gives 4, 20, 0,
        // 0, which Joined turns into "4.20".
        return Joined({static_cast<unsigned>((driverVersion >> 48) & 0xFFFF),
                       static_cast<unsigned>((driverVersion >> 32) & 0xFFFF),
                       static_cast<unsigned>((driverVersion >> 16) & 0xFFFF),
                       static_cast<unsigned>(driverVersion & 0xFFFF)});
    }
    if (driverPath == nullptr || *driverPath == 0) return u"";
    const StatedVersion stated = StatedVersionOf(driverPath);
    return stated.kind == StatedVersion::Kind::Resource ? Joined(stated.parts) : u"";
}

std::u16string Of(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath) {
    if (driver == nullptr || environment == nullptr) return u"";
    // The enumeration can change the thread's last error, so it is saved here and restored before
    // returning.
    const DWORD error = GetLastError();
    LPWSTR env = const_cast<LPWSTR>(environment);
    DWORD needed = 0, returned = 0;
    std::u16string text;
    // The first call only asks for the buffer size; if the enumeration fails or finds nothing,
    // needed stays 0 and the text stays empty.
    EnumPrinterDriversW(nullptr, env, 6, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    if (needed != 0 && EnumPrinterDriversW(nullptr, env, 6, buffer.data(), needed, &needed, &returned)) {
        const auto* entries = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            const DRIVER_INFO_6W& entry = entries[i];
            if (entry.pName == nullptr || !host::EqualNoCase(entry.pName, driver)) continue;
            if (driverPath != nullptr && *driverPath != 0 &&
                (entry.pDriverPath == nullptr || !host::EqualNoCase(entry.pDriverPath, driverPath)))
                continue;
            text = Text(entry.dwlDriverVersion, entry.pDriverPath);
            break;
        }
    }
    SetLastError(error);
    return text;
}

INT CompareText(const std::u16string& registered, LPCWSTR version) {
    if (registered.empty()) return -1;
    // An empty text compares equal to anything, as version texts do.
    if (version == nullptr || *version == 0) return 0;
    const std::vector<long> a = Numbers(registered), b = Numbers(version);
    // Extra parts of the longer text are ignored, so "4.1" and "4.1.5" compare equal.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

INT Compare(LPCWSTR driver, LPCWSTR environment, LPCWSTR driverPath, LPCWSTR version) {
    return CompareText(Of(driver, environment, driverPath), version);
}

}  // namespace registeredversion
