// The rich edit control ("RichEdit20W"): RTF streamed in through a callback
// is kept as it came and shown as its plain text.
#pragma once

#include <string>
#include <string_view>

#include "host/ui/winuser.h"

#define RICHEDIT_CLASSW u"RichEdit20W"

using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done);
struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};

constexpr UINT EM_STREAMIN = WM_USER + 73, EM_GETOPTIONS = WM_USER + 78, EM_SETOPTIONS = WM_USER + 77;
constexpr UINT SF_TEXT = 0x0001, SF_RTF = 0x0002;
constexpr UINT ECOOP_SET = 0x0001, ECOOP_OR = 0x0002, ECOOP_AND = 0x0003, ECOOP_XOR = 0x0004;
constexpr UINT ECO_AUTOWORDSELECTION = 0x00000001, ECO_AUTOVSCROLL = 0x00000040, ECO_AUTOHSCROLL = 0x00000080,
               ECO_NOHIDESEL = 0x00000100, ECO_READONLY = 0x00000800, ECO_WANTRETURN = 0x00001000,
               ECO_SAVESEL = 0x00008000, ECO_SELECTIONBAR = 0x01000000, ECO_VERTICAL = 0x00400000;

namespace host::ui {
// The RTF a rich edit control was last given (empty for plain text).
std::string RichEditRtf(HWND control);
// The plain text of an RTF document: paragraphs end with CR LF; tables of
// fonts, colours, styles and pictures are left out.
std::u16string RtfPlainText(std::string_view rtf);
}  // namespace host::ui
