// What the checks of printer and share names share: how a refusal answers, the
// texts of a conflict, and the character rules.
#pragma once

#include <string>

#include "core/status.h"
#include "host/base/format.h"
#include "printerutil/printer_util_site.h"

namespace printerutil {

constexpr UINT kMsgNameContext = 145;  // "%s": the name a refusal is about

inline bool SilentRun() { return CurrentPrinterUtilSite().GetRunMode() == 1; }

// A refused name: in the wizard 0x0101NNNN (the message was shown, the page
// stays, the error number is left alone), in a silent run the error number is
// stored and 0x8001NNNN answered.
inline DWORD Refused(DWORD error) { return SilentRun() ? Fail(error) : StatusShown(error); }

// The refusal of a name that something else already uses: in the wizard the
// message, in a silent run an error line of the message's text, a space and
// the name's context.
inline DWORD RefuseConflict(UINT message, DWORD error, const std::u16string& name) {
    CPrinterUtilSite& site = CurrentPrinterUtilSite();
    if (SilentRun()) {
        const std::u16string context = host::FormatW(site.LoadResourceString(kMsgNameContext).c_str(), name.c_str());
        site.LogError(site.LoadResourceString(message) + u" " + context);
    } else {
        site.ShowMessage(message, {});
    }
    return Refused(error);
}

// A name whose first or last character is a space or an ideographic space.
inline bool HasEdgeBlank(const std::u16string& name) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\u3000'; };
    return !name.empty() && (blank(name.front()) || blank(name.back()));
}

inline bool HasAnyOf(const std::u16string& name, const char16_t* characters) {
    return name.find_first_of(characters) != std::u16string::npos;
}

// The characters Windows refuses in a share name (and control characters).
constexpr const char16_t* kShareNameRefused = u"\",\\/[]:|<>+=;?*";

// A character below U+0020: no printer, share or port name holds one.
inline bool HasControlChar(const std::u16string& name) {
    for (char16_t c : name)
        if (c < 0x20) return true;
    return false;
}

}  // namespace printerutil
