/*
 * A character-by-character state machine over one stored line. NextToken always restarts at index
 * 0 and leaves in position_ the index where the value part begins. NextListItem continues from
 * position_ and moves it past each item's terminator. Quoted tokens and items keep their quotes,
 * and a ';' outside quotes ends the line.
 */
#include "core/inf_line_reader.h"

#include "host/base/utf.h"

namespace {

// A state beyond every real one (0 to 4): reaching it stops the scan, and the loop's increment
// still moves i one past the stopping character.
constexpr int kEnd = 99;

bool IsBlank(WCHAR ch) { return ch == u' ' || ch == u'\t'; }

void CutTrailingWhite(std::u16string& text) {
    while (!text.empty() && (IsBlank(text.back()) || text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
}

}  // namespace

CInfLineReader::CInfLineReader(LPCWSTR line) : line_(line ? line : u"") {}

int CInfLineReader::NextToken(CString& token) {
    std::u16string out;
    tokenType_ = TokenNone;
    atEnd_ = 0;
    position_ = 0;
    int state = 0;
    size_t i = 0;
    const size_t length = line_.size();
    for (; i < length && state < kEnd; ++i) {
        WCHAR ch = line_[i];
        switch (state) {
        case 0:
            if (IsBlank(ch)) break;
            if (ch == u'"') {
                out += ch;
                tokenType_ = TokenQuoted;
                state = 2;
            } else if (ch == u';') {
                // Setting i to length-1 makes the loop's increment leave i at length, so the call
                // returns -1 and sets AtEnd.
                i = length - 1;  // the rest of the line is a comment
                state = kEnd;
            } else if (ch == u'[') {
                out += ch;
                tokenType_ = TokenSection;
                state = 1;
            } else {
                out += ch;
                tokenType_ = TokenWord;
                state = 3;
            }
            break;
        case 1:
            out += ch;
            if (ch == u']') {
                // Only a closed header updates sectionToken_; for "[Strings]" the token and the
                // stored header are both "[Strings]", and the call returns -1.
                sectionToken_ = out;
                i = length - 1;
                state = kEnd;
            }
            break;
        case 2:
            out += ch;
            if (ch == u'"') state = 4;
            break;
        // For "Key = a, b" the word stops at the blank (state 4), the "=" at index 4 ends the
        // scan, and the call returns 5.
        case 3:
            if (IsBlank(ch))
                state = 4;
            else if (ch == u'=')
                state = kEnd;
            else
                out += ch;
            break;
        default:  // 4: after the token
            if (ch == u'=') state = kEnd;
            break;
        }
    }
    token = CString(out);
    position_ = static_cast<DWORD>(i);
    if (i < length) return static_cast<int>(i);
    atEnd_ = 1;
    return -1;
}

int CInfLineReader::NextListItem(CString& item) {
    std::u16string out;
    int state = 0;
    size_t i = position_;
    const size_t length = line_.size();
    for (; i < length && state < kEnd; ++i) {
        WCHAR ch = line_[i];
        switch (state) {
        case 0:
            if (IsBlank(ch)) break;
            if (ch == u'"') {
                out += ch;
                state = 2;
            } else if (ch == u',') {
                state = kEnd;
            } else if (ch == u';') {
                i = length - 1;
                state = kEnd;
            } else {
                out += ch;
                state = 3;
            }
            break;
        case 2:
            out += ch;
            if (ch == u'"') state = 4;
            break;
        case 3:
            if (IsBlank(ch)) {
                state = 4;
            } else if (ch == u',' || ch == u';') {
                // Trailing blanks and line breaks are cut only when a terminator ends the item.
                // Continuing "Key = a, b" from 5 gives "a" and returns 8, then gives "b" and
                // returns -1.
                CutTrailingWhite(out);
                state = kEnd;
            } else {
                out += ch;
            }
            break;
        default:  // 4: after the item
            if (ch == u',' || ch == u';') {
                CutTrailingWhite(out);
                state = kEnd;
            }
            break;
        }
    }
    item = CString(out);
    position_ = static_cast<DWORD>(i);
    if (i < length) return static_cast<int>(i);
    atEnd_ = 1;
    return -1;
}

DWORD CInfLineReader::IsSection(LPCWSTR name) const {
    if (tokenType_ != TokenSection) return 0;
    if (name == nullptr) return 1;
    if (sectionToken_.size() < 2) return 0;
    // The brackets are stripped before the comparison, so "[Strings]" matches "strings".
    std::u16string inner = sectionToken_.substr(1, sectionToken_.size() - 2);
    return host::EqualNoCase(inner, name) ? 1 : 0;
}
