/*
 * Gives the companion operations their shared helpers: texts from InsDrv.ini in the TEMPPATH
 * folder or other profile files, string values read from or written to the registry through the
 * common utility, programs started with CreateProcessW, and a check of command-line arguments.
 * ReadInsDrv builds the file's path and hands off to ReadProfileText. ReadMachineText opens a key
 * under HKEY_LOCAL_MACHINE, reads it with QueryText and closes the key again.
 */
#include "printerutil/companion_common.h"

#include <vector>

#include "core/common_util.h"
#include "host/base/handles.h"
#include "host/fs/profile.h"
#include "host/kernel/process.h"
#include "host/registry/registry.h"
#include "printerutil/printer_util_site.h"
#include "printerutil/text_helpers.h"

namespace printerutil::companion {

std::u16string InsDrvPath() { return WithBackslash(Property(u"TEMPPATH")) + u"InsDrv.ini"; }

std::u16string ReadProfileText(const std::u16string& file, LPCWSTR section, LPCWSTR key, LPCWSTR fallback,
                               DWORD size) {
    std::u16string text(size, u'\0');
    // The call returns the count of characters copied, not counting the terminator, so the string
    // is cut to that count; a longer value is truncated to size-1 characters.
    text.resize(GetPrivateProfileStringW(section, key, fallback, text.data(), size, file.c_str()));
    return text;
}

std::u16string ReadInsDrv(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, DWORD size) {
    return ReadProfileText(InsDrvPath(), section, key, fallback, size);
}

bool QueryText(CCommonUtil& util, HKEY key, LPCWSTR name, DWORD bytes, std::u16string& out) {
    out.clear();
    // One zeroed WCHAR more than the size passed to the query, so a value stored without a
    // terminator still ends in a zero.
    std::vector<BYTE> data(bytes + sizeof(WCHAR), 0);
    DWORD size = bytes;
    DWORD type = 0;
    if (util.RegQueryValue(key, name, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // Length stops at the first zero or at size/2 characters: a 10-byte value "abc" with two zeros
    // gives 3.
    const auto* text = reinterpret_cast<const WCHAR*>(data.data());
    size_t length = 0;
    while (length < size / sizeof(WCHAR) && text[length] != 0) ++length;
    out.assign(text, length);
    return true;
}

std::u16string QueryText(CCommonUtil& util, HKEY key, LPCWSTR name, DWORD bytes) {
    std::u16string text;
    QueryText(util, key, name, bytes, text);
    return text;
}

std::u16string ReadMachineText(LPCWSTR subKey, LPCWSTR name, DWORD bytes) {
    CCommonUtil& util = CurrentPrinterUtilSite().GetCommonUtil();
    HKEY key = nullptr;
    if (util.RegOpenKey(HKEY_LOCAL_MACHINE, subKey, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::u16string text = QueryText(util, key, name, bytes);
    util.RegCloseKey(key);
    return text;
}

// The byte count includes the terminator: "ab" gives (2+1)*2 = 6 bytes.
LONG SetText(CCommonUtil& util, HKEY key, LPCWSTR name, const std::u16string& text) {
    return util.RegSetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

bool StartProgram(LPCWSTR application, const std::u16string& commandLine, LPCWSTR directory, WORD show,
                  DWORD flags, HANDLE* process) {
    // CreateProcessW may write into the command line, so it gets a writable, zero-ended copy.
    std::vector<WCHAR> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(application, line.data(), nullptr, nullptr, FALSE, flags, nullptr, directory, &startup,
                        &info)) {
        return false;
    }
    // When asked for, the process handle is the caller's to close.
    CloseHandle(info.hThread);
    if (process != nullptr) {
        *process = info.hProcess;
    } else {
        CloseHandle(info.hProcess);
    }
    return true;
}

bool IsUnsafeArgument(const std::u16string& text) {
    for (WCHAR c : text) {
        if (c == u'"' || c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace printerutil::companion
