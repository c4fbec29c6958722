#include "core/command_line.h"

#include <algorithm>

#include "core/status.h"
#include "host/base/utf.h"

namespace {

bool IsSpaceChar(WCHAR c) { return c == u' '; }

WCHAR AsciiUpper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

// Switches are compared on their own length, ASCII letters without regard to case.
bool StartsWithNoCase(const std::u16string& piece, std::u16string_view prefix) {
    if (piece.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiUpper(piece[i]) != AsciiUpper(prefix[i])) return false;
    return true;
}

int HexDigit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

bool ReadHex32(std::u16string_view text, DWORD& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        HexDigit(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || HexDigit(text[i]) < 0) return false;
    DWORD v = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
        if (v > 0x0FFFFFFFu) return false;  // more than 32 bits: no window of ours, so none at all
        v = (v << 4) | static_cast<DWORD>(HexDigit(text[i]));
    }
    value = v;
    return true;
}

CCommandLine::CCommandLine() = default;
CCommandLine::~CCommandLine() = default;

void CCommandLine::Reset() {
    silent_ = 0;
    window_ = 0;
    ddi_ = 0;
    cp_ = 0;
    conflict_ = 0;
    rerunText_.clear();
    pairsText_.clear();
    traceFile_.clear();
    silentIniPath_.clear();
    pairs_.clear();
}

DWORD CCommandLine::IsSilent() { return silent_; }
ULONGLONG CCommandLine::GetIntegratedInstallerWindow() { return window_; }
DWORD CCommandLine::IsDdi() { return ddi_; }
LPCWSTR CCommandLine::GetTraceFile() { return traceFile_.c_str(); }
LPCWSTR CCommandLine::GetSilentIniPath() { return silentIniPath_.c_str(); }
void CCommandLine::GetPairs(PropertyTable& pairs) { pairs = pairs_; }
DWORD CCommandLine::IsCp() { return cp_; }

DWORD CCommandLine::Split(LPCWSTR text, std::vector<std::u16string>& pieces, WCHAR separator) {
    if (text == nullptr) return Fail(ErrInvalidParameter);
    const std::u16string s(text);
    constexpr size_t kNone = std::u16string::npos;
    size_t start = kNone;
    bool inQuotes = false;
    for (size_t i = 0; i < s.size(); ++i) {
        WCHAR c = s[i];
        if (c == separator) {
            if (start == kNone) {
                start = i;
            } else if (!inQuotes) {
                pieces.push_back(s.substr(start, i - start));
                start = i;
            }
        } else if (c == u'"' && start != kNone && i != 0 && s[i - 1] != u'\\') {
            if (!inQuotes) {
                inQuotes = true;
            } else {
                // The closing quote ends the piece; what was quoted is split again.
                inQuotes = false;
                std::u16string piece = s.substr(start, i - start);
                pieces.push_back(piece);
                size_t q = piece.find(u'"');
                std::u16string inner = q == kNone ? std::u16string() : piece.substr(q + 1);
                Split(inner.c_str(), pieces, separator);
                start = kNone;
            }
        }
    }
    if (start != kNone) pieces.push_back(s.substr(start));
    return 0;
}

DWORD CCommandLine::GetFirstToken(LPCWSTR text, std::u16string& token) {
    if (text == nullptr) return Fail(ErrInvalidParameter);
    const std::u16string s(text);
    size_t start = 0;
    while (start < s.size() && IsSpaceChar(s[start])) ++start;
    for (size_t j = start; j < s.size(); ++j) {
        WCHAR c = s[j];
        if (IsSpaceChar(c) || c == u'/') {
            token = s.substr(start, j - start);
            return 0;
        }
        if (c == u'"') {
            size_t close = s.find(u'"', j + 1);
            if (j == 0 || s[j - 1] != u'\\') {
                token = close == std::u16string::npos ? s.substr(j + 1) : s.substr(j + 1, close - j - 1);
            } else if (close == std::u16string::npos) {
                token = s.substr(j + 1);
            } else {
                // A backslash-quote pair: the backslash of the closing pair is dropped.
                size_t len = close - j - 1;
                token = s.substr(j + 1, len > 0 ? len - 1 : 0);
            }
            return 0;
        }
    }
    token = s.substr(start);
    return 0;
}

void CCommandLine::ReadPairs(const std::u16string& s, bool quoted) {
    // Names and values become properties, which hold at most 1023 characters:
    // longer ones are cut here already, so that a line full of "=" cannot make
    // the table grow with the square of its length.
    //
    // A value is read in pieces: a backslash and the character after it go
    // together; outside quotes a blank or comma ends it, and a backslash-quote
    // starts it again inside quotes, where only the closing backslash-quote
    // ends it. Where a value read from position i ends depends on i alone, so
    // both ends are worked out once for every position, from the right: every
    // "=" then finds its value without reading the rest of the line again.
    const size_t n = s.size();
    auto isPair = [&](size_t i) { return s[i] == u'\\' && i + 1 < n; };
    auto isQuotePair = [&](size_t i) { return isPair(i) && s[i + 1] == u'"'; };
    std::vector<size_t> plainEnd(n + 2, n), quotedEnd(n + 2, n);  // where a value read from i ends
    for (size_t i = n; i-- > 0;) {
        const size_t next = isPair(i) ? i + 2 : i + 1;
        quotedEnd[i] = isQuotePair(i) ? i : quotedEnd[next];
        plainEnd[i] = isQuotePair(i) || s[i] == u' ' || s[i] == u',' ? i : plainEnd[next];
    }

    size_t pos = 0;
    size_t scanned = 0;  // the last blank and quote are known for s[0, scanned)
    size_t lastBlank = std::u16string::npos, lastQuote = std::u16string::npos;
    size_t cutNameStart = std::u16string::npos;
    for (;;) {
        size_t eq = s.find(u'=', pos);
        if (eq == std::u16string::npos) return;

        // The name runs back to the last blank before the "=", else the last quote, else the start.
        for (; scanned < eq; ++scanned) {
            if (s[scanned] == u' ') lastBlank = scanned;
            if (s[scanned] == u'"') lastQuote = scanned;
        }
        size_t nameStart = 0;
        if (lastBlank != std::u16string::npos)
            nameStart = lastBlank + 1;
        else if (lastQuote != std::u16string::npos)
            nameStart = lastQuote + 1;
        pos = eq + 1;
        // A name cut to the length of a property is the same for every later "="
        // after the same start; its first value is already in.
        if (eq - nameStart >= kPropertyTextMax) {
            if (cutNameStart == nameStart) continue;
            cutNameStart = nameStart;
        }
        std::u16string name = s.substr(nameStart, std::min(eq - nameStart, kPropertyTextMax));

        size_t valueStart = eq + 1, valueEnd = plainEnd[valueStart];
        if (valueEnd < n && isQuotePair(valueEnd)) {
            valueStart = valueEnd + 2;
            valueEnd = quotedEnd[valueStart];
        }
        const size_t valueLength = std::min(valueEnd - valueStart, kPropertyTextMax);

        const std::u16string_view value(s.data() + valueStart, valueLength);
        if (name == u"INTEGRATEDINSTALLER") {
            if (quoted || window_ == 0) {
                DWORD hex = 0;
                if (ReadHex32(value, hex)) window_ = hex;
            }
        } else if (name == u"SILENTPATH") {
            if (quoted || silentIniPath_.empty()) silentIniPath_ = value;
        } else if (name == u"DDI") {
            if (quoted ? host::EqualNoCase(value, u"YES") : ddi_ == 0) ddi_ = 1;
        } else {
            pairs_.try_emplace(std::move(name), value);  // the first value of a name stays
        }
    }
}

void CCommandLine::ParsePairs() { ReadPairs(pairsText_, false); }
void CCommandLine::ParseQuotedPairs() { ReadPairs(rerunText_, true); }

DWORD CCommandLine::Parse(LPCWSTR text) {
    Reset();
    if (text == nullptr || text[0] == 0) return 0;

    std::vector<std::u16string> pieces;
    Split(text, pieces, u'/');

    // Switches of the first group make "/P" and the short trace switch count for nothing.
    bool firstGroup = false;
    for (const auto& piece : pieces)
        for (const WCHAR* sw : {kSwitchSilentIni, kSwitchPairs, kSwitchTrace, kSwitchWindow, kSwitchDdi})
            if (piece.find(sw) != std::u16string::npos) firstGroup = true;

    for (const auto& piece : pieces) {
        auto rest = [&](const WCHAR* sw) {
            size_t n = std::char_traits<char16_t>::length(sw) + 1;
            return n < piece.size() ? piece.substr(n) : std::u16string();
        };
        auto longer = [&](const WCHAR* sw) { return piece.size() > std::char_traits<char16_t>::length(sw); };

        if (StartsWithNoCase(piece, kSwitchSilentIni)) {
            if (longer(kSwitchSilentIni)) GetFirstToken(rest(kSwitchSilentIni).c_str(), silentIniPath_);
        } else if (StartsWithNoCase(piece, kSwitchSilent)) {
            silent_ = 1;
        } else if (StartsWithNoCase(piece, kSwitchRerun)) {
            if (!firstGroup && longer(kSwitchRerun)) {
                rerunText_ = rest(kSwitchRerun);
                ParseQuotedPairs();
            }
        } else if (StartsWithNoCase(piece, kSwitchPairs)) {
            if (longer(kSwitchPairs)) {
                pairsText_ = rest(kSwitchPairs);
                ParsePairs();
            }
        } else if (StartsWithNoCase(piece, kSwitchTrace)) {
            if (longer(kSwitchTrace)) GetFirstToken(rest(kSwitchTrace).c_str(), traceFile_);
        } else if (StartsWithNoCase(piece, kSwitchTraceShort)) {
            if (!firstGroup && longer(kSwitchTraceShort)) GetFirstToken(rest(kSwitchTraceShort).c_str(), traceFile_);
        } else if (StartsWithNoCase(piece, kSwitchWindow)) {
            std::u16string r = rest(kSwitchWindow);
            DWORD hex = 0;
            if (!r.empty() && ReadHex32(r, hex)) window_ = hex;
        } else if (StartsWithNoCase(piece, kSwitchDdi)) {
            ddi_ = 1;
        } else if (StartsWithNoCase(piece, kSwitchCp)) {
            cp_ = 1;
        }
    }
    if (ddi_ == 1 && cp_ == 1) conflict_ = 1;
    return 0;
}
