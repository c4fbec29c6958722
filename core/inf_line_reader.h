// Splits one line of an INF or INI file: NextToken classifies the line by its
// first token (section header, key, quoted text, comment) and finds where its
// value begins; NextListItem then reads the comma-separated items one by one.
#pragma once

#include <string>

#include "host/base/cstring.h"
#include "host/base/types.h"

class CInfLineReader {
public:
    enum TokenKind : DWORD { TokenNone = 0, TokenSection = 1, TokenWord = 2, TokenQuoted = 3 };

    explicit CInfLineReader(LPCWSTR line);
    virtual ~CInfLineReader() = default;

    // The first token of the line (always from its start): the index after the
    // "=" of a key line, else -1 (AtEnd set).
    int NextToken(CString& token);
    // The next item of the value part: the index after its terminator, or -1
    // for the line's last item (whose text is still given).
    int NextListItem(CString& item);
    // 1 when the last token was a section header and the last complete header
    // is `name` (without regard to case; any name when null), else 0.
    DWORD IsSection(LPCWSTR name) const;

    DWORD GetTokenType() const { return tokenType_; }
    DWORD IsAtEnd() const { return atEnd_; }
    DWORD GetPosition() const { return position_; }
    const std::u16string& GetSectionToken() const { return sectionToken_; }

protected:
    std::u16string line_;
    std::u16string sectionToken_;
    DWORD tokenType_ = TokenNone;
    DWORD atEnd_ = 0;
    DWORD position_ = 0;
};

class CInfLineReaderEx : public CInfLineReader {
public:
    explicit CInfLineReaderEx(LPCWSTR line) : CInfLineReader(line) {}
    ~CInfLineReaderEx() override = default;
};
