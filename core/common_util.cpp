/*
 * Constructs the common utility with default members; destruction frees the Setup API library,
 * each non-null module entry below moduleCount_ (at most kMaxModules), then closes the trace log.
 */
#include "core/common_util.h"

#include "core/status.h"
#include "host/base/utf.h"
#include "host/base/handles.h"
#include "host/fs/files.h"
#include "host/kernel/module.h"

CCommonUtil::CCommonUtil() = default;

CCommonUtil::~CCommonUtil() {
    if (setupLibrary_ != nullptr) {
        FreeLibrary(setupLibrary_);
        setupLibrary_ = nullptr;
        compressionInfoEx_ = nullptr;
    }
    for (DWORD i = 0; i < moduleCount_ && i < kMaxModules; ++i) {
        if (modules_[i] != nullptr) {
            FreeLibrary(modules_[i]);
            modules_[i] = nullptr;
        }
    }
    CloseTraceLog();
}

