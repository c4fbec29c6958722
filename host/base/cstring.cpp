/*
 * Implements the framework-style string classes: CString over std::u16string, CStringA over
 * std::string, and CStringArray over a vector of CString. Narrow text crosses to and from UTF-16
 * through the process's narrow code page. Index and count arguments are clamped or ignored rather
 * than rejected, and null text pointers count as empty. Searches go to std::u16string members or
 * the wcs helpers, and case mapping and white space come from host functions.
 */
#include "host/base/cstring.h"

#include <algorithm>

#include "host/base/codepage.h"
#include "host/base/utf.h"
#include "host/base/wstr.h"

namespace {

// Callers keep lo at or below hi: every hi passed is a length or a remaining length, so it is
// never negative.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A null pointer becomes an empty view, so comparisons and searches treat null as "".
std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

// Characters the narrow code page lacks become "?".
CStringA::CStringA(const char16_t* text) : s_(text ? host::Utf16ToNarrow(text) : "") {}
CStringA::CStringA(const CString& text) : s_(host::Utf16ToNarrow(text.Str())) {}

CString::CString(const char16_t* text, int length) {
    if (text && length > 0) s_.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* text) : s_(text ? host::NarrowToUtf16(text) : u"") {}

char16_t CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) return 0;
    return s_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char16_t ch) {
    if (index >= 0 && index < GetLength()) s_[static_cast<size_t>(index)] = ch;
}

// Ordinal by code unit, with the result reduced to exactly -1, 0 or 1.
int CString::Compare(const char16_t* text) const {
    int r = s_.compare(View(text));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char16_t* text) const { return host::CompareNoCase(s_, View(text)); }

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// For "hello", Mid(3, 10) clamps the count to 2 and gives "lo"; Mid(-2, 3) starts at 0 and gives
// "hel".
CString CString::Mid(int first, int count) const {
    first = Clamp(first, 0, GetLength());
    count = Clamp(count, 0, GetLength() - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return CString(s_.substr(0, static_cast<size_t>(Clamp(count, 0, GetLength())))); }

// Clamping first keeps the subtraction below from going under zero; Right(9) on "hello" gives the
// whole text.
CString CString::Right(int count) const {
    count = Clamp(count, 0, GetLength());
    return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

// wcsspn works on the terminated buffer, so the span also ends at any embedded null.
CString CString::SpanIncluding(const char16_t* set) const {
    if (!set) return CString();
    return Left(static_cast<int>(wcsspn(s_.c_str(), set)));
}

CString CString::SpanExcluding(const char16_t* set) const {
    if (!set) return CString();
    return Left(static_cast<int>(wcscspn(s_.c_str(), set)));
}

// Trace "a,,b" with ",". Start 0 gives "a" and sets start to 2. Start 2 skips one separator and
// gives "b", with start 5. Start 5 is past the end, so the result is "" and start becomes -1. The
// +1 skips the separator after each token, which can carry start past the length.
CString CString::Tokenize(const char16_t* separators, int& start) const {
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    if (!separators || !*separators) return Mid(start);  // the rest, start unchanged (as the framework)
    const char16_t* place = s_.c_str() + start;
    int including = static_cast<int>(wcsspn(place, separators));
    // Only separators remain after start.
    if (start + including >= GetLength()) {
        start = -1;
        return CString();
    }
    int from = start + including;
    int excluding = static_cast<int>(wcscspn(s_.c_str() + from, separators));
    start = from + excluding + 1;
    return Mid(from, excluding);
}

int CString::Find(char16_t ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

// Unlike the character search, a start equal to the length is allowed, so an empty needle is found
// there.
int CString::Find(const char16_t* text, int start) const {
    if (!text || start < 0 || start > GetLength()) return -1;
    size_t at = s_.find(std::u16string_view(text), static_cast<size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char16_t ch) const {
    // A search for the null unit gives the position of the terminator.
    if (ch == 0) return GetLength();
    size_t at = s_.rfind(ch);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char16_t* set) const {
    if (!set) return -1;
    size_t at = s_.find_first_of(std::u16string_view(set));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(char16_t from, char16_t to) {
    if (from == to) return 0;
    int count = 0;
    for (auto& c : s_) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

// Matches are replaced left to right without overlap: "aaa" with "aa" replaced by "b" becomes
// "ba", count 1. With no match the text is left as it was.
int CString::Replace(const char16_t* from, const char16_t* to) {
    std::u16string_view f = View(from), t = View(to);
    if (f.empty()) return 0;
    std::u16string out;
    int count = 0;
    size_t pos = 0;
    for (size_t at; (at = s_.find(f, pos)) != std::u16string::npos; pos = at + f.size()) {
        out.append(s_, pos, at - pos);
        out += t;
        ++count;
    }
    if (count == 0) return 0;
    out.append(s_, pos);
    s_ = std::move(out);
    return count;
}

int CString::Remove(char16_t ch) {
    auto end = std::remove(s_.begin(), s_.end(), ch);
    // std::remove moves the kept units forward; the tail it leaves behind is exactly the removed
    // count.
    int count = static_cast<int>(s_.end() - end);
    s_.erase(end, s_.end());
    return count;
}

int CString::Insert(int index, char16_t ch) { return Insert(index, std::u16string(1, ch).c_str()); }

// A null text inserts nothing, but the new length is still returned.
int CString::Insert(int index, const char16_t* text) {
    index = Clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), View(text));
    return GetLength();
}

// "hello".Delete(3, 5) cuts the count to the 2 units left and returns 3; a negative index acts as
// 0.
int CString::Delete(int index, int count) {
    index = std::max(index, 0);
    count = std::max(count, 0);
    if (index < GetLength() && count > 0)
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

namespace {

// Finds the whole leading run first, then erases it in one call rather than one unit at a time.
template <class Pred>
void TrimLeftIf(std::u16string& s, Pred p) {
    size_t i = 0;
    while (i < s.size() && p(s[i])) ++i;
    s.erase(0, i);
}

template <class Pred>
void TrimRightIf(std::u16string& s, Pred p) {
    size_t n = s.size();
    while (n > 0 && p(s[n - 1])) --n;
    s.resize(n);
}

}  // namespace

CString& CString::TrimLeft() {
    TrimLeftIf(s_, host::IsSpace);
    return *this;
}
CString& CString::TrimLeft(char16_t ch) {
    TrimLeftIf(s_, [ch](char16_t c) { return c == ch; });
    return *this;
}
// A null set is an empty view, so nothing is trimmed.
CString& CString::TrimLeft(const char16_t* set) {
    std::u16string_view v = View(set);
    TrimLeftIf(s_, [v](char16_t c) { return v.find(c) != std::u16string_view::npos; });
    return *this;
}
CString& CString::TrimRight() {
    TrimRightIf(s_, host::IsSpace);
    return *this;
}
CString& CString::TrimRight(char16_t ch) {
    TrimRightIf(s_, [ch](char16_t c) { return c == ch; });
    return *this;
}
CString& CString::TrimRight(const char16_t* set) {
    std::u16string_view v = View(set);
    TrimRightIf(s_, [v](char16_t c) { return v.find(c) != std::u16string_view::npos; });
    return *this;
}
// Each side is trimmed independently, so the order of the two calls does not change the result.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char16_t* set) { return TrimRight(set).TrimLeft(set); }

// Maps each UTF-16 unit on its own, surrogates included.
CString& CString::MakeUpper() {
    for (auto& c : s_) c = host::ToUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : s_) c = host::ToLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

// Only grows, padding with nulls. std::u16string keeps a terminator past its size, which gives the
// room for one more unit.
char16_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
    return s_.data();
}

char16_t* CString::GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(std::max(length, 0)));
    return s_.data();
}

// With -1 the text is cut at the first null; a length beyond the current size is ignored rather
// than growing the text.
void CString::ReleaseBuffer(int length) {
    if (length < 0) {
        size_t end = s_.find(u'\0');
        if (end != std::u16string::npos) s_.resize(end);
    } else if (static_cast<size_t>(length) <= s_.size()) {
        s_.resize(static_cast<size_t>(length));
    }
}

// Out of range returns a reference to one shared static empty text, so the reference the caller
// holds stays valid.
const CString& CStringArray::GetAt(INT_PTR index) const {
    static const CString empty;
    if (index < 0 || index >= GetSize()) return empty;
    return items_[static_cast<size_t>(index)];
}

void CStringArray::SetAt(INT_PTR index, const CString& text) {
    if (index >= 0 && index < GetSize()) items_[static_cast<size_t>(index)] = text;
}

// A negative index is treated as 0, and an index past the end pads the array with empty texts up
// to it.
CString& CStringArray::ElementAt(INT_PTR index) {
    if (index < 0) index = 0;
    if (index >= GetSize()) items_.resize(static_cast<size_t>(index) + 1);
    return items_[static_cast<size_t>(index)];
}

// Unlike ElementAt, a negative index does nothing here.
void CStringArray::SetAtGrow(INT_PTR index, const CString& text) {
    if (index < 0) return;
    ElementAt(index) = text;
}

INT_PTR CStringArray::Append(const CStringArray& other) {
    INT_PTR first = GetSize();
    // Appending an array to itself copies it first, because inserting a vector's own range into
    // itself is not allowed.
    if (&other == this) {
        Items copy = other.items_;
        items_.insert(items_.end(), copy.begin(), copy.end());
    } else {
        items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    }
    return first;
}

// An index past the end pads with empty texts first: InsertAt(4, x, 2) on two items gives six.
void CStringArray::InsertAt(INT_PTR index, const CString& text, INT_PTR count) {
    if (index < 0 || count <= 0) return;
    if (index > GetSize()) items_.resize(static_cast<size_t>(index));
    items_.insert(items_.begin() + index, static_cast<size_t>(count), text);
}

void CStringArray::InsertAt(INT_PTR index, const CStringArray* other) {
    if (!other || index < 0) return;
    // The copy also covers inserting an array into itself.
    Items copy = other->items_;
    if (index > GetSize()) items_.resize(static_cast<size_t>(index));
    items_.insert(items_.begin() + index, copy.begin(), copy.end());
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count) {
    if (index < 0 || count <= 0 || index >= GetSize()) return;
    // The end is cut at the size, so a count running past the end removes only to the end.
    INT_PTR last = std::min(GetSize(), index + count);
    items_.erase(items_.begin() + index, items_.begin() + last);
}

// The growth hint is ignored, and a negative size empties the array.
void CStringArray::SetSize(INT_PTR size, INT_PTR /*growBy*/) { items_.resize(static_cast<size_t>(std::max<INT_PTR>(size, 0))); }
