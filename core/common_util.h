// The common utility: the trace log and the shared text, file and registry
// helpers. This holds what the start-up and the property store call.
#pragma once

#include <string>

#include "host/base/format.h"
#include "host/base/types.h"

class CCommonUtil {
public:
    CCommonUtil();
    virtual ~CCommonUtil();

    // The trace log: opened by name, one line per Log call.
    virtual DWORD OpenTraceLog(LPCWSTR path);
    virtual DWORD CloseTraceLog();
    virtual DWORD LogLine(LPCWSTR text);
    template <class... Args>
    DWORD Log(const WCHAR* format, const Args&... args) {
        return LogLine(host::FormatW(format, args...).c_str());
    }
    bool IsTraceLogOpen() const { return !tracePath_.empty(); }

    // The product text "PRODUCT*INSTALLERVERSION" into `out` when it is shorter
    // than `size` characters, else "".
    virtual void GetProductText(DWORD size, LPWSTR out);
    // 0 when the first two "*"-separated fields agree (without regard to case);
    // else 0x80010052 (fewer than two fields), 0x80010055 or 0x80010056.
    virtual DWORD CompareProductText(LPCWSTR saved, LPCWSTR current);
    // The wrapping 32-bit sum of the file's bytes but its last `tail` ones; 0
    // when the file cannot be opened.
    virtual DWORD ComputeFileChecksum(LPCWSTR path, DWORD tail);
    // Deletes a folder with everything in it; 1, or 0 for a missing argument.
    virtual DWORD DeleteFolderRecursive(LPCWSTR folder);

protected:
    std::u16string tracePath_;
};
class CCommonUtilEx : public CCommonUtil {};

// Deletes every file and sub-folder of a folder, then the folder; failures are
// passed over and attributes are left alone.
void DeleteFolderTree(LPCWSTR folder);
