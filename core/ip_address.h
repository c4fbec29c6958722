// Address texts, read one way wherever an address is typed, reported or
// compared: the silent settings, the port utility, the network search and the
// discovery (also by the stand-ins of the maker's libraries, which include
// this header alone). IPv4 parts are decimal whatever zeros lead them
// ("010" is 10, never an octal 8); IPv6 addresses are read by value, so the
// spellings of one address are one address.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/base/types.h"
#include "host/net/winsock.h"

// A dotted IPv4 address of four decimal parts, each 0 to 255, whatever zeros
// lead it ("010.0.0.1" is 10.0.0.1, never an octal 8.0.0.1): true with the
// address in network order; false for any other text.
inline bool ParseDecimalIpv4(LPCWSTR text, ULONG& address) {
    if (text == nullptr) return false;
    ULONG value = 0;
    int parts = 0;
    for (LPCWSTR p = text;; ++p) {
        unsigned part = 0;
        int digits = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p, ++digits) {
            part = part * 10 + static_cast<unsigned>(*p - u'0');
            if (part > 255) return false;
        }
        if (digits == 0 || ++parts > 4) return false;
        value = value << 8 | part;
        if (*p == 0) break;
        if (*p != u'.') return false;
    }
    if (parts != 4) return false;
    address = htonl(value);
    return true;
}

namespace address_text {

using Ipv6Groups = std::array<std::uint16_t, 8>;

// The groups of one side of an IPv6 text ("" none); an IPv4 tail counts two
// groups when `tailAllowed`. False for anything else.
inline bool Ipv6Side(std::u16string_view side, bool tailAllowed, std::u16string& groupsOut) {
    groupsOut.clear();
    if (side.empty()) return true;
    size_t start = 0;
    while (true) {
        const size_t colon = side.find(u':', start);
        const std::u16string_view group =
            side.substr(start, colon == std::u16string_view::npos ? side.npos : colon - start);
        if (colon == std::u16string_view::npos && tailAllowed && group.find(u'.') != std::u16string_view::npos) {
            ULONG v4 = 0;
            if (!ParseDecimalIpv4(std::u16string(group).c_str(), v4)) return false;
            const ULONG host = ntohl(v4);
            groupsOut += static_cast<char16_t>(host >> 16);
            groupsOut += static_cast<char16_t>(host & 0xFFFF);
            return true;
        }
        if (group.empty() || group.size() > 4) return false;
        unsigned value = 0;
        for (char16_t c : group) {
            const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                              : c >= u'a' && c <= u'f' ? c - u'a' + 10
                              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                       : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groupsOut += static_cast<char16_t>(value);
        if (colon == std::u16string_view::npos) return true;
        start = colon + 1;
    }
}

}  // namespace address_text

// An IPv6 address in its colon form: eight groups of one to four hexadecimal
// digits, one "::" for a run of zero groups, a dotted IPv4 address as the last
// 32 bits; true with its groups.
inline bool ParseIpv6(std::u16string_view text, address_text::Ipv6Groups& groups) {
    const size_t gap = text.find(u"::");
    if (gap != std::u16string_view::npos && text.find(u"::", gap + 1) != std::u16string_view::npos) return false;
    std::u16string head, tail;
    if (gap == std::u16string_view::npos) {
        if (!address_text::Ipv6Side(text, true, head) || head.size() != 8) return false;
    } else {
        if (!address_text::Ipv6Side(text.substr(0, gap), false, head) ||
            !address_text::Ipv6Side(text.substr(gap + 2), true, tail) || head.size() + tail.size() > 7)
            return false;
    }
    groups.fill(0);
    for (size_t i = 0; i < head.size(); ++i) groups[i] = head[i];
    for (size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = tail[i];
    return true;
}

namespace address_text {

inline std::u16string Dotted(ULONG host) {
    const std::string dotted = std::to_string(host >> 24) + "." + std::to_string(host >> 16 & 0xFF) + "." +
                               std::to_string(host >> 8 & 0xFF) + "." + std::to_string(host & 0xFF);
    return std::u16string(dotted.begin(), dotted.end());
}

}  // namespace address_text

// The plain form of an address text: an IPv4 address (decimal parts) without
// leading zeros, an IPv6 address in its shortest form (lower case, no leading
// zeros, the first longest run of two or more zero groups as "::"); "" for a
// text that is no address. An IPv4-mapped IPv6 address (::ffff:a.b.c.d, in any
// spelling) is the IPv4 address a.b.c.d, and its plain form is that one's.
inline std::u16string PlainAddressText(std::u16string_view text) {
    const std::u16string whole(text);
    ULONG v4 = 0;
    if (ParseDecimalIpv4(whole.c_str(), v4)) return address_text::Dotted(ntohl(v4));
    address_text::Ipv6Groups groups{};
    if (text.find(u':') == std::u16string_view::npos || !ParseIpv6(text, groups)) return {};
    if (groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 && groups[5] == 0xFFFF)
        return address_text::Dotted(static_cast<ULONG>(groups[6]) << 16 | groups[7]);
    size_t bestStart = 8, bestLength = 1;
    for (size_t i = 0; i < 8;) {
        size_t j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > bestLength) bestStart = i, bestLength = j - i;
        i = j == i ? i + 1 : j;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::u16string out;
    for (size_t i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += u"::";
            i += bestLength - 1;
            continue;
        }
        if (!out.empty() && out.back() != u':') out += u':';
        std::u16string group;
        for (unsigned v = groups[i]; group.empty() || v != 0; v >>= 4) group.insert(group.begin(), kDigits[v & 0xF]);
        out += group;
    }
    return out;
}

// Two texts name one address: equal plain forms when both are addresses
// (whatever their spelling: "010.0.0.1" and "10.0.0.1", "::ffff:10.0.0.1" and
// "10.0.0.1", "FE80::0085" and "fe80::85"); other texts (host names) are
// compared without regard to the case of their ASCII letters.
inline bool SameAddress(std::u16string_view a, std::u16string_view b) {
    const std::u16string plainA = PlainAddressText(a), plainB = PlainAddressText(b);
    if (!plainA.empty() && !plainB.empty()) return plainA == plainB;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// An IPv6 address with a zone ("fe80::14%3"): the zone names a network of the
// computer that wrote the text, so the address is one only there. True with
// the plain address and the zone when `text` is such an address.
inline bool ZonedIpv6(std::u16string_view text, std::u16string& plain, std::u16string& zone) {
    const size_t percent = text.find(u'%');
    if (percent == std::u16string_view::npos || percent + 1 >= text.size()) return false;
    plain = PlainAddressText(text.substr(0, percent));
    if (plain.find(u':') == std::u16string::npos) return false;
    zone = text.substr(percent + 1);
    return true;
}

// Why an address (plain, as PlainAddressText gives it) names no printer of the
// network, as a clause of a line ("the loopback address, ..."); null for an
// address that may be a printer's. A printer that lists one of these among
// its addresses means itself or nobody: a port there would print to this
// computer, to no device, or to every device at once. The other 127.x.x.x
// addresses are printers' on this machine's network, which stands in for a
// site's.
inline const char16_t* NoPrinterAddressReason(std::u16string_view plain) {
    if (plain == u"127.0.0.1" || plain == u"::1")
        return u"the loopback address, by which every device names itself, not a printer of the network";
    if (plain == u"0.0.0.0" || plain == u"::") return u"the unspecified address, which names no device";
    if (plain == u"255.255.255.255") return u"the broadcast address, which names every device of the network";
    ULONG v4 = 0;
    const std::u16string whole(plain);
    if (ParseDecimalIpv4(whole.c_str(), v4)) {
        if ((ntohl(v4) >> 28) == 0xE) return u"a multicast address, which names a group of devices";
        return nullptr;
    }
    address_text::Ipv6Groups groups{};
    if (plain.find(u':') != std::u16string_view::npos && ParseIpv6(plain, groups) && (groups[0] >> 8) == 0xFF)
        return u"a multicast address, which names a group of devices";
    return nullptr;
}

// A MAC address text as printers report it, read after the blanks and NULs at
// its ends (an agent may pad its text): 12 hexadecimal digits without
// separators ("008077000312"), in three groups of four between "."
// ("0080.7700.0313"), or six bytes of one or two digits between ":" or "-"
// ("00:80:77:0:3:12"). True with the six bytes; any other text is none.
template <class Char>
bool ParseMacAddress(std::basic_string_view<Char> text, BYTE (&mac)[6]) {
    auto blank = [](Char c) { return c == Char(' ') || c == Char('\t') || c == Char(0); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    auto digit = [](Char c) {
        return c >= Char('0') && c <= Char('9')   ? int(c - Char('0'))
               : c >= Char('a') && c <= Char('f') ? int(c - Char('a') + 10)
               : c >= Char('A') && c <= Char('F') ? int(c - Char('A') + 10)
                                                  : -1;
    };
    std::basic_string<Char> groups[6];
    size_t count = 1;
    bool dots = false, colons = false;  // "." between groups of four, ":" or "-" between bytes
    for (Char c : text) {
        if (c == Char(':') || c == Char('-') || c == Char('.')) {
            if (count == 6) return false;
            (c == Char('.') ? dots : colons) = true;
            ++count;
        } else if (digit(c) < 0) {
            return false;
        } else {
            groups[count - 1] += c;
        }
    }
    const size_t width = count == 1 ? 12 : count == 3 && !colons ? 4 : count == 6 && !dots ? 2 : 0;
    if (width == 0) return false;
    std::basic_string<Char> digits;
    for (size_t i = 0; i < count; ++i) {
        const std::basic_string<Char>& g = groups[i];
        // Bytes may drop a leading zero ("0:3"); the other forms are whole.
        if (g.empty() || g.size() > width || (width != 2 && g.size() != width)) return false;
        digits += std::basic_string<Char>(width - g.size(), Char('0')) + g;
    }
    for (size_t i = 0; i < 6; ++i) mac[i] = static_cast<BYTE>(digit(digits[2 * i]) * 16 + digit(digits[2 * i + 1]));
    return true;
}

// The six bytes of a MAC address as 12 lower-case hexadecimal digits, the
// key by which two devices are one printer; "" for none (six zero bytes).
inline std::u16string MacAddressKey(const BYTE (&mac)[6]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::u16string key;
    for (BYTE b : mac) key += {static_cast<char16_t>(kDigits[b >> 4]), static_cast<char16_t>(kDigits[b & 0xF])};
    return key == u"000000000000" ? std::u16string() : key;
}
