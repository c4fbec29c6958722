// CString (wide), CStringA (narrow) and CStringArray: the framework's string
// classes over std::u16string, with the part of their interface the system uses.
// Indexes and lengths are in UTF-16 units. Out-of-range arguments are clamped as
// the framework does (Mid, Left, Right, Insert, Delete); GetAt past the end gives 0.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/format.h"
#include "host/base/types.h"

class CString;

// A narrow text, held in the ANSI code page of the machine this process has
// open, and in UTF-8 while none is open (host::NarrowCodePage).
class CStringA {
public:
    CStringA() = default;
    CStringA(const char* text) : s_(text ? text : "") {}
    CStringA(const char* text, int length) : s_(text ? std::string(text, static_cast<size_t>(length < 0 ? 0 : length)) : "") {}
    CStringA(std::string text) : s_(std::move(text)) {}
    CStringA(const char16_t* text);  // converted from UTF-16 ("?" for what the code page lacks)
    CStringA(const CString& text);

    const char* GetString() const { return s_.c_str(); }
    operator const char*() const { return s_.c_str(); }
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const std::string& Str() const { return s_; }
    friend bool operator==(const CStringA& a, const CStringA& b) { return a.s_ == b.s_; }
    friend bool operator==(const CStringA& a, const char* b) { return a.s_ == (b ? b : ""); }

private:
    std::string s_;
};

class CString {
public:
    CString() = default;
    CString(const char16_t* text) : s_(text ? text : u"") {}
    CString(const char16_t* text, int length);
    CString(char16_t ch, int repeat = 1) : s_(static_cast<size_t>(repeat < 0 ? 0 : repeat), ch) {}
    CString(std::u16string text) : s_(std::move(text)) {}
    CString(std::u16string_view text) : s_(text) {}
    CString(const char* text);  // converted from the ANSI code page
    CString(const CStringA& text) : CString(text.GetString()) {}

    // Access.
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const char16_t* GetString() const { return s_.c_str(); }
    operator const char16_t*() const { return s_.c_str(); }
    const std::u16string& Str() const { return s_; }
    char16_t GetAt(int index) const;
    void SetAt(int index, char16_t ch);
    char16_t operator[](int index) const { return GetAt(index); }
    void SetString(const char16_t* text) { s_ = text ? text : u""; }
    void SetString(const char16_t* text, int length) { *this = CString(text, length); }
    void AppendChar(char16_t ch) { s_ += ch; }
    void Append(const char16_t* text) { s_ += text ? text : u""; }
    void Append(const char16_t* text, int length) { s_ += CString(text, length).s_; }

    // Concatenation.
    CString& operator=(const char16_t* text) {
        s_ = text ? text : u"";
        return *this;
    }
    CString& operator=(char16_t ch) {
        s_.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& text) {
        s_ += text.s_;
        return *this;
    }
    CString& operator+=(const char16_t* text) {
        s_ += text ? text : u"";
        return *this;
    }
    CString& operator+=(char16_t ch) {
        s_ += ch;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const char16_t* b) { return CString(a.s_ + (b ? b : u"")); }
    friend CString operator+(const char16_t* a, const CString& b) { return CString((a ? a : u"") + b.s_); }
    friend CString operator+(const CString& a, char16_t b) { return CString(a.s_ + b); }
    friend CString operator+(char16_t a, const CString& b) { return CString(a + b.s_); }

    // Comparison: ordinal by code unit; CompareNoCase by the host's case mapping.
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }
    friend std::strong_ordering operator<=>(const CString& a, const char16_t* b) {
        return a.s_ <=> std::u16string_view(b ? b : u"");
    }
    int Compare(const char16_t* text) const;        // <0, 0, >0
    int CompareNoCase(const char16_t* text) const;  // <0, 0, >0

    // Formatting (see host/base/format.h).
    template <class... Args>
    void Format(const char16_t* format, const Args&... args) {
        s_ = host::FormatW(format, args...);
    }
    template <class... Args>
    void AppendFormat(const char16_t* format, const Args&... args) {
        s_ += host::FormatW(format, args...);
    }

    // Parts.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char16_t* set) const;
    CString SpanExcluding(const char16_t* set) const;
    // The next token after `start` of the text split by any of `separators`;
    // start becomes -1 (and the result "") when there is none.
    CString Tokenize(const char16_t* separators, int& start) const;

    // Search: the index, or -1.
    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* text, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* set) const;

    // Changes; Replace and Remove return the number of replacements or removals,
    // Insert and Delete the new length.
    int Replace(char16_t from, char16_t to);
    int Replace(const char16_t* from, const char16_t* to);
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* text);
    int Delete(int index, int count = 1);
    CString& Trim();  // white space
    CString& Trim(char16_t ch);
    CString& Trim(const char16_t* set);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const char16_t* set);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const char16_t* set);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Direct access to the characters. GetBuffer(n) gives room for n units and a
    // terminator (keeping the text); after writing, ReleaseBuffer(-1) takes the
    // length from the terminator, ReleaseBuffer(n) sets it.
    char16_t* GetBuffer() { return s_.data(); }
    char16_t* GetBuffer(int minLength);
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int length = -1);
    void ReleaseBufferSetLength(int length) { ReleaseBuffer(length); }
    void Preallocate(int length) { s_.reserve(static_cast<size_t>(length < 0 ? 0 : length)); }
    void FreeExtra() { s_.shrink_to_fit(); }
    void Truncate(int length) {
        if (length >= 0 && static_cast<size_t>(length) < s_.size()) s_.resize(static_cast<size_t>(length));
    }

private:
    std::u16string s_;
};

using CStringW = CString;

class CStringArray {
public:
    using Items = std::vector<CString>;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }
    // Out of range: GetAt gives an empty text, SetAt does nothing, ElementAt grows the array.
    const CString& GetAt(INT_PTR index) const;
    void SetAt(INT_PTR index, const CString& text);
    CString& ElementAt(INT_PTR index);
    const CString& operator[](INT_PTR index) const { return GetAt(index); }
    CString& operator[](INT_PTR index) { return ElementAt(index); }
    void SetAtGrow(INT_PTR index, const CString& text);
    INT_PTR Add(const CString& text) {
        items_.push_back(text);
        return GetUpperBound();
    }
    INT_PTR Append(const CStringArray& other);  // the index of the first appended
    void Copy(const CStringArray& other) { items_ = other.items_; }
    void InsertAt(INT_PTR index, const CString& text, INT_PTR count = 1);
    void InsertAt(INT_PTR index, const CStringArray* other);
    void RemoveAt(INT_PTR index, INT_PTR count = 1);
    void RemoveAll() { items_.clear(); }
    void SetSize(INT_PTR size, INT_PTR growBy = -1);
    void FreeExtra() { items_.shrink_to_fit(); }

    Items::iterator begin() { return items_.begin(); }
    Items::iterator end() { return items_.end(); }
    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

private:
    Items items_;
};
