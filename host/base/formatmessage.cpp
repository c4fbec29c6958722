/*
 * Implements FormatMessageW/A and a few host helpers on top of one English message table.
 * SourceText picks the raw text, either the caller's string or a table entry found by
 * SystemMessageText. Format then walks that text with Expand, which handles the escapes and hands
 * each %n insert to an InsertSource callback. Store copies the result into the caller's buffer or
 * into a LocalAlloc block. Arguments reach Expand as pointer-sized bits, and ArgFromBits types
 * them by their printf conversion. The narrow entry point works in UTF-16 throughout and converts
 * only the source string and the finished message.
 */
#include "host/base/formatmessage.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "host/base/codepage.h"
#include "host/base/lasterror.h"
#include "host/base/memory.h"
#include "host/base/utf.h"

using host::Fail;

namespace {

// One table entry: a code and its text, which ends in "\r\n" as the system texts do.
// SystemMessageText searches the entries in order, so if a code appeared twice the first entry
// would win.
struct SystemMessage {
    DWORD code;
    const char16_t* text;
};

// The system's message table (English), for the codes the host returns.
constexpr SystemMessage kSystemMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"Incorrect function.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {4, u"The system cannot open the file.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough storage is available to process this command.\r\n"},
    {13, u"The data is invalid.\r\n"},
    {14, u"Not enough storage is available to complete this operation.\r\n"},
    {15, u"The system cannot find the drive specified.\r\n"},
    {18, u"There are no more files.\r\n"},
    {21, u"The device is not ready.\r\n"},
    {29, u"The system cannot write to the specified device.\r\n"},
    {30, u"The system cannot read from the specified device.\r\n"},
    {31, u"A device attached to the system is not functioning.\r\n"},
    {32, u"The process cannot access the file because it is being used by another process.\r\n"},
    {33, u"The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {38, u"Reached the end of the file.\r\n"},
    {50, u"The request is not supported.\r\n"},
    {53, u"The network path was not found.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {109, u"The pipe has been ended.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {120, u"This function is not supported on this system.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {123, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, u"The specified module could not be found.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {145, u"The directory is not empty.\r\n"},
    {161, u"The specified path is invalid.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {193, u"%1 is not a valid Win32 application.\r\n"},
    {203, u"The system could not find the environment option that was entered.\r\n"},
    {206, u"The filename or extension is too long.\r\n"},
    {234, u"More data is available.\r\n"},
    {258, u"The wait operation timed out.\r\n"},
    {259, u"No more data is available.\r\n"},
    {267, u"The directory name is invalid.\r\n"},
    {288, u"Attempt to release mutex not owned by caller.\r\n"},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {487, u"Attempt to access invalid address.\r\n"},
    {534, u"Arithmetic result exceeded 32 bits.\r\n"},
    {997, u"Overlapped I/O operation is in progress.\r\n"},
    {998, u"Invalid access to memory location.\r\n"},
    {1004, u"Invalid flags.\r\n"},
    {1011, u"The configuration registry key could not be opened.\r\n"},
    {1012, u"The configuration registry key could not be read.\r\n"},
    {1013, u"The configuration registry key could not be written.\r\n"},
    {1015, u"The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
           u"or the system's memory image of the file is corrupted, or the file could not be recovered because the "
           u"alternate copy or log was absent or corrupted.\r\n"},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {1051, u"A stop control has been sent to a service that other running services are dependent on.\r\n"},
    {1052, u"The requested control is not valid for this service.\r\n"},
    {1053, u"The service did not respond to the start or control request in a timely fashion.\r\n"},
    {1056, u"An instance of the service is already running.\r\n"},
    {1058, u"The service cannot be started, either because it is disabled or because it has no enabled devices "
           u"associated with it.\r\n"},
    {1059, u"Circular service dependency was specified.\r\n"},
    {1060, u"The specified service does not exist as an installed service.\r\n"},
    {1061, u"The service cannot accept control messages at this time.\r\n"},
    {1062, u"The service has not been started.\r\n"},
    {1068, u"The dependency service or group failed to start.\r\n"},
    {1073, u"The specified service already exists.\r\n"},
    {1075, u"The dependency service does not exist or has been marked for deletion.\r\n"},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1168, u"Element not found.\r\n"},
    {1200, u"The specified device name is invalid.\r\n"},
    {1214, u"The format of the specified network name is invalid.\r\n"},
    {1215, u"The format of the specified share name is invalid.\r\n"},
    {1222, u"The network is not present or not started.\r\n"},
    {1223, u"The operation was canceled by the user.\r\n"},
    {1300, u"Not all privileges or groups referenced are assigned to the caller.\r\n"},
    {1313, u"A specified privilege does not exist.\r\n"},
    {1314, u"A required privilege is not held by the client.\r\n"},
    {1400, u"Invalid window handle.\r\n"},
    {1460, u"This operation returned because the timeout period expired.\r\n"},
    {1707, u"The network address is invalid.\r\n"},
    {1722, u"The RPC server is unavailable.\r\n"},
    {1796, u"The specified port is unknown.\r\n"},
    {1797, u"The printer driver is unknown.\r\n"},
    {1798, u"The print processor is unknown.\r\n"},
    {1801, u"The printer name is invalid.\r\n"},
    {1802, u"The printer already exists.\r\n"},
    {1805, u"The environment specified is invalid.\r\n"},
    {1812, u"The specified image file did not contain a resource section.\r\n"},
    {1813, u"The specified resource type cannot be found in the image file.\r\n"},
    {1814, u"The specified resource name cannot be found in the image file.\r\n"},
    {1815, u"The specified resource language ID cannot be found in the image file.\r\n"},
    {1905, u"The specified printer has been deleted.\r\n"},
    {1906, u"The state of the printer is invalid.\r\n"},
    {2250, u"This network connection does not exist.\r\n"},
    {3001, u"The specified printer driver is currently in use.\r\n"},
    {10054, u"An existing connection was forcibly closed by the remote host.\r\n"},
    {0x80004001, u"Not implemented\r\n"},
    {0x80004002, u"No such interface supported\r\n"},
    {0x80004003, u"Invalid pointer\r\n"},
    {0x80004005, u"Unspecified error\r\n"},
    {0x80010106, u"Cannot change thread mode after it is set.\r\n"},
    {0x80040110, u"Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040154, u"Class not registered\r\n"},
};

// Accepts only ids whose high 16 bits are zero and whose primary language is neutral or English.
// The primary language is the low 10 bits, as MAKELANGID packs it, and the sublanguage is ignored.
// Example: MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) is 0x0409, whose primary 0x09 passes; 0
// (neutral) passes too.
bool LanguageKnown(DWORD lang) {
    WORD primary = static_cast<WORD>(lang & 0x3FF);
    return (lang >> 16) == 0 && (primary == LANG_NEUTRAL || primary == LANG_ENGLISH);
}

// Supplies insert n (1-based) for a printf conversion such as "s", "d", "08x", "hs".
using InsertSource = std::function<host::FormatArg(int n, std::u16string_view conversion, bool& found)>;

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Walks the text once, copying plain characters and replacing escapes and inserts. Each insert
// %1..%99 asks the source for its value, and a value that is not found adds nothing, so a caller
// learns of missing arguments only through its own callback. Only a width equal to
// FORMAT_MESSAGE_MAX_WIDTH_MASK joins lines; any other width, including 0, keeps them.
std::u16string Expand(std::u16string_view text, bool ignoreInserts, DWORD maxWidth, bool narrowDefault,
                      const InsertSource& source) {
    std::u16string out;
    const bool joinLines = maxWidth == FORMAT_MESSAGE_MAX_WIDTH_MASK;
    size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i++];
        if (joinLines && IsLineBreak(c)) {
            // A \r\n pair counts as one break, so it yields one blank, not two.
            if (c == u'\r' && i < text.size() && text[i] == u'\n') ++i;
            out += u' ';
            continue;
        }
        if (c != u'%') {
            out += c;
            continue;
        }
        // A lone % at the very end of the text is dropped.
        if (i >= text.size()) break;
        // Points at the %, so that with IGNORE_INSERTS the whole insert, including any
        // !conversion!, is copied back unchanged.
        const size_t insertStart = i - 1;
        char16_t e = text[i++];
        if (e >= u'1' && e <= u'9') {
            int n = e - u'0';
            // At most two digits are read: "%123" is insert 12 followed by a literal 3.
            if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') n = n * 10 + (text[i++] - u'0');
            std::u16string_view conversion = u"s";
            // A conversion between exclamation marks replaces the default "s". Without a closing
            // '!' the conversion stays "s", and the '!' and what follows are copied as plain text
            // on later passes.
            if (i < text.size() && text[i] == u'!') {
                size_t close = text.find(u'!', i + 1);
                if (close != std::u16string_view::npos) {
                    conversion = text.substr(i + 1, close - i - 1);
                    i = close + 1;
                }
            }
            if (ignoreInserts) {  // the insert is copied as it stands
                out += text.substr(insertStart, i - insertStart);
                continue;
            }
            bool found = false;
            // The conversion is prefixed with % again and formatted alone, so "%2!08x!" formats
            // its value with "%08x".
            host::FormatArg arg = source(n, conversion, found);
            if (found) {
                std::u16string spec = u"%";
                spec += conversion;
                out += host::FormatArgs(spec, &arg, 1, narrowDefault);
            }
            continue;
        }
        switch (e) {
            // Ends the output at once, dropping the rest of the text, including the trailing
            // "\r\n" of a system message.
            case u'0':
                return out;
            case u'n':
                out += u"\r\n";
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            default:  // %% %. %! "% " and anything else: the character itself
                out += e;
                break;
        }
    }
    return out;
}

// Whether a conversion ("s", "hs", "ls", "08x" ...) takes a text, and a narrow one.
bool IsTextConversion(std::u16string_view conversion, bool narrowDefault, bool& narrow) {
    // Only the last character decides the kind: s or S takes a text, anything else takes a number.
    // An h makes the text narrow and an l or w makes it wide; otherwise s means the default width
    // and S the other one. With narrowDefault true: "s" is narrow, while "S" and "ls" are wide,
    // and "hS" is narrow.
    if (conversion.empty()) return false;
    char16_t conv = conversion.back();
    if (conv != u's' && conv != u'S') return false;
    bool h = conversion.find(u'h') != std::u16string_view::npos;
    bool l = conversion.find_first_of(u"lw") != std::u16string_view::npos;
    narrow = h || (!l && ((conv == u's') == narrowDefault));
    return true;
}

// For a text conversion the bits are taken as a pointer to a narrow or wide string. For every
// other conversion they are kept as an Unsigned value with the raw bits. narrow starts false
// because IsTextConversion sets it only when it returns true.
host::FormatArg ArgFromBits(DWORD_PTR bits, std::u16string_view conversion, bool narrowDefault) {
    host::FormatArg a;
    bool narrow = false;
    if (IsTextConversion(conversion, narrowDefault, narrow)) {
        a.kind = narrow ? host::FormatArg::Kind::NarrowText : host::FormatArg::Kind::WideText;
        if (narrow) a.narrow = reinterpret_cast<const char*>(bits);
        else a.wide = reinterpret_cast<const char16_t*>(bits);
    } else {
        a.kind = host::FormatArg::Kind::Unsigned;
        a.bits = bits;
    }
    return a;
}

// The message text before its inserts are filled; false with the last error set.
bool SourceText(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, bool narrow, std::u16string& text) {
    // FROM_STRING wins over the other source flags. The string is converted from the narrow code
    // page for the A entry point and taken as UTF-16 otherwise.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) return Fail(ERROR_INVALID_PARAMETER);
        text = narrow ? host::NarrowToUtf16(static_cast<const char*>(source)) : static_cast<const char16_t*>(source);
        return true;
    }
    if (!(flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE))) return Fail(ERROR_INVALID_PARAMETER);
    // The language is checked before the lookup, so an unknown code with a foreign language
    // reports ERROR_RESOURCE_LANG_NOT_FOUND, not ERROR_MR_MID_NOT_FOUND.
    if (!LanguageKnown(languageId)) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    const char16_t* found = nullptr;
    // A null module with FROM_HMODULE falls back to the system table. A non-null module is never
    // searched, so FROM_HMODULE alone with a module fails with ERROR_RESOURCE_TYPE_NOT_FOUND.
    bool searchSystem = (flags & FORMAT_MESSAGE_FROM_SYSTEM) || !source;
    if (searchSystem) found = host::SystemMessageText(messageId);
    if (!found) return Fail(searchSystem ? ERROR_MR_MID_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    text = found;
    return true;
}

// The message with its inserts filled; nothing when inserts are asked for
// without arguments.
std::optional<std::u16string> Format(DWORD flags, std::u16string_view text, va_list* arguments, bool narrow) {
    // Chooses where insert values come from: none with IGNORE_INSERTS, a DWORD_PTR array with
    // ARGUMENT_ARRAY, and otherwise the caller's va_list. That list is copied once, so the
    // caller's own list is not advanced.
    const bool ignore = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    const bool fromArray = flags & FORMAT_MESSAGE_ARGUMENT_ARRAY;
    const bool fromList = !ignore && !fromArray && arguments;
    bool missing = false;
    va_list list;
    if (fromList) va_copy(list, *arguments);
    InsertSource source = [&](int n, std::u16string_view conversion, bool& found) {
        DWORD_PTR bits = 0;
        // An insert met while arguments is null sets missing, which makes Format return nothing
        // and its callers fail with ERROR_INVALID_PARAMETER. With IGNORE_INSERTS the source is
        // never called, so null arguments are accepted.
        found = arguments != nullptr;
        if (!found) {
            missing = true;
        } else if (fromArray) {
            // Insert n is element n-1, so the array must hold at least as many elements as the
            // highest insert number used.
            bits = reinterpret_cast<const DWORD_PTR*>(arguments)[n - 1];
        } else {
            // The values of a va_list are pointer-sized; insert n is the n-th.
            va_list walk;
            // Each insert walks a fresh copy from the start, reading n values so that the last one
            // read is the n-th. Inserts may therefore repeat or come out of order: "%2 %1 %2"
            // reads values 2, 1 and 2.
            va_copy(walk, list);
            for (int k = 0; k < n; ++k) bits = va_arg(walk, DWORD_PTR);
            va_end(walk);
        }
        return ArgFromBits(bits, conversion, narrow);
    };
    // Only the low byte of flags is passed as the width.
    std::u16string out = Expand(text, ignore, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK, narrow, source);
    // The copy is ended only after Expand, because the callback reads from it during expansion.
    if (fromList) va_end(list);
    if (missing) return std::nullopt;
    return out;
}

// Writes the message with its terminator and returns its length without it. With ALLOCATE_BUFFER,
// buffer is really the address of a Char pointer. That pointer is nulled first, so a failed
// allocation leaves the caller holding null, and the caller frees the block with LocalFree.
// Without the flag, the text plus its terminator must fit in size units: a 5-unit text needs size
// 6 or more.
template <class Char>
DWORD Store(DWORD flags, const std::basic_string<Char>& text, Char* buffer, DWORD size) {
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto** target = reinterpret_cast<Char**>(buffer);
        if (!target) return Fail(ERROR_INVALID_PARAMETER);
        *target = nullptr;
        // size acts only as a minimum. Example: size 0 and "Access is denied.\r\n" (19 units) give
        // a 20-unit block.
        size_t units = std::max<size_t>(size, text.size() + 1);
        auto* block = static_cast<Char*>(LocalAlloc(LMEM_FIXED, units * sizeof(Char)));
        if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        text.copy(block, text.size());
        block[text.size()] = 0;
        *target = block;
        return static_cast<DWORD>(text.size());
    }
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
    if (text.size() + 1 > size) return Fail(ERROR_INSUFFICIENT_BUFFER);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

}  // namespace

// Runs the three stages in order, and each returns 0 at its first failure. A successful empty
// message also returns 0, since Store returns the length.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
    std::u16string text;
    if (!SourceText(flags, source, messageId, languageId, false, text)) return 0;
    auto message = Format(flags, text, arguments, false);
    if (!message) return Fail(ERROR_INVALID_PARAMETER);
    return Store(flags, *message, buffer, size);
}

// Follows the same path with narrow set. The string source is converted to UTF-16, text
// conversions default to narrow, and only the finished message is converted back. size and the
// returned length count bytes of that narrow result.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments) {
    std::u16string text;
    if (!SourceText(flags, source, messageId, languageId, true, text)) return 0;
    auto message = Format(flags, text, arguments, true);
    if (!message) return Fail(ERROR_INVALID_PARAMETER);
    return Store(flags, host::Utf16ToNarrow(*message), buffer, size);
}

namespace host {

// The returned pointer refers to static storage that lives as long as the program. Example:
// 0x80070005 is reduced to 5 and yields "Access is denied.\r\n", while codes of other facilities
// such as 0x80004005 are searched as they are.
const char16_t* SystemMessageText(DWORD code) {
    // An HRESULT of the Win32 facility has the text of its Win32 code.
    if ((code & 0xFFFF0000) == 0x80070000) code &= 0xFFFF;
    for (const auto& m : kSystemMessages)
        if (m.code == code) return m.text;
    return nullptr;
}

// Strips every trailing \r and \n from the table text and appends the number. Codes are printed in
// decimal, so 0x80004005 shows as "error 2147500037".
std::string ErrorText(DWORD code) {
    const std::string number = "error " + std::to_string(code);
    const char16_t* text = SystemMessageText(code);
    if (!text) return number;
    std::u16string_view t(text);
    while (!t.empty() && (t.back() == u'\r' || t.back() == u'\n')) t.remove_suffix(1);
    return Utf16ToUtf8(t) + " (" + number + ")";
}

// Calls Expand with width 0, so line breaks stay, and with wide as the default text width. Each
// typed argument is passed as it is, and its conversion only reaches FormatArgs. Insert numbers
// above count add nothing: "%1 %3" with two arguments gives the first argument followed by a
// blank.
std::u16string FormatMessageArgs(std::u16string_view text, const FormatArg* args, size_t count) {
    return Expand(text, false, 0, false, [&](int n, std::u16string_view, bool& found) {
        found = static_cast<size_t>(n) <= count;
        return found ? args[n - 1] : FormatArg{};
    });
}

// Wraps the texts in order, so inserts[0] fills %1.
std::u16string FormatMessageString(std::u16string_view text, const std::vector<std::u16string>& inserts) {
    std::vector<FormatArg> args;
    args.reserve(inserts.size());
    for (const auto& s : inserts) args.push_back(MakeFormatArg(s));
    return FormatMessageArgs(text, args.data(), args.size());
}

}  // namespace host
