// Small helpers for the fixed-size UTF-16 text fields of the records. A field
// of a shared record may come from another process without its terminating
// zero, so fields are read only up to their size.
#pragma once

#include <string>
#include <string_view>

#include "host/base/types.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"

// The text of a field: up to its first zero, at most `chars` units.
inline std::u16string_view FieldText(const WCHAR* field, SIZE_T chars) {
    SIZE_T n = 0;
    while (n < chars && field[n] != 0) ++n;
    return std::u16string_view(field, n);
}

// Copies at most `chars` - 1 units of `source` and a terminating zero.
inline void CopyText(WCHAR* target, const WCHAR* source, SIZE_T chars) {
    lstrcpynW(target, source, static_cast<int>(chars));
}

inline bool TextEqual(const WCHAR* field, SIZE_T chars, const WCHAR* text) {
    return FieldText(field, chars) == std::u16string_view(text);
}

inline bool TextEqualNoCase(const WCHAR* field, SIZE_T chars, const WCHAR* text) {
    return host::EqualNoCase(FieldText(field, chars), std::u16string_view(text));
}

// A name written where one character (`reserved`) cannot stand: a name without
// "!" keeps its form with `reserved` as "!"; a name with "!" becomes ",!" + the
// name with "!" as "!!" and `reserved` as "!.", which no printer name (they
// hold no ",") begins with, so that no two names share a form.
inline std::u16string EncodeReservedChar(std::u16string_view name, char16_t reserved) {
    std::u16string out;
    if (name.find(u'!') == std::u16string_view::npos) {
        out = name;
        for (char16_t& c : out)
            if (c == reserved) c = u'!';
        return out;
    }
    out = u",!";
    for (char16_t c : name) {
        if (c == u'!') out += u"!!";
        else if (c == reserved) out += u"!.";
        else out += c;
    }
    return out;
}
