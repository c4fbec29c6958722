// The SNMP search description: a small reader for the few elements it holds.
#include "discovery/discovery_settings.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace discovery {
namespace {

constexpr std::uint32_t kMinTimeoutMs = 100;
constexpr std::uint32_t kMaxTimeoutMs = 60000;
constexpr std::uint32_t kMaxRetries = 5;
// A community longer than this is ignored, and the previous value stays.
constexpr size_t kMaxCommunity = 64;
// The longest accepted OID text. Longer text in an Oid element leaves that entry as it was.
constexpr size_t kMaxOidText = 128;

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
};

// Replaces only the five named XML entities. Any other '&' sequence, numeric references included,
// is copied unchanged, so "a &amp;&lt; &#38;" gives "a &< &#38;".
std::string Decode(std::string_view text) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, ch] : kEntities)
                if (text.substr(i, entity.size()) == entity) {
                    out += ch;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string Trim(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(start, end - start));
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.'; }

// The elements in document order, each with its attributes and the text up to
// the next tag. Comments, declarations and closing tags give no element.
std::vector<Element> Elements(std::string_view xml) {
    std::vector<Element> out;
    size_t at = 0;
    // Each pass starts at a '<'. After an element, `at` moves past its '>', so the element's text
    // is skipped by the next find.
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        if (xml.substr(at, 4) == "<!--") {
            const size_t end = xml.find("-->", at + 4);
            // A comment with no closing "-->" ends the scan; nothing after it is read.
            if (end == std::string_view::npos) break;
            at = end + 3;
            continue;
        }
        // Closing tags, "<?" and "<!" forms are passed over one character at a time, so the scan
        // resumes at their next '<'.
        if (at + 1 >= xml.size() || xml[at + 1] == '/' || xml[at + 1] == '?' || xml[at + 1] == '!') {
            ++at;
            continue;
        }
        size_t p = at + 1;
        Element e;
        while (p < xml.size() && IsNameChar(xml[p])) e.name += xml[p++];
        bool closed = false;
        while (p < xml.size()) {
            while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
            if (p >= xml.size()) break;
            if (xml[p] == '>') {
                ++p;
                closed = true;
                break;
            }
            if (xml[p] == '/') {
                ++p;
                continue;
            }
            std::string key;
            while (p < xml.size() && IsNameChar(xml[p])) key += xml[p++];
            if (key.empty()) {
                ++p;
                continue;
            }
            while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
            // A name without '=' or without a quoted value is dropped. The scan then goes on from
            // the character that stopped it.
            if (p >= xml.size() || xml[p] != '=') continue;
            ++p;
            while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
            if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) continue;
            const char quote = xml[p++];
            const size_t end = xml.find(quote, p);
            if (end == std::string_view::npos) {
                p = xml.size();
                break;
            }
            e.attributes[key] = Decode(xml.substr(p, end - p));
            p = end + 1;
        }
        if (!closed) break;
        const size_t next = xml.find('<', p);
        const bool selfClosing = p >= 2 && xml[p - 2] == '/';
        // The text runs up to the next '<' of any kind. For an element with children this is only
        // the text before its first child.
        if (!selfClosing) e.text = Decode(xml.substr(p, (next == std::string_view::npos ? xml.size() : next) - p));
        out.push_back(std::move(e));
        at = p;
    }
    return out;
}

bool Number(const std::string& text, std::uint32_t& out) {
    // At most nine digits keeps every value below 1,000,000,000, inside uint32. Because the text
    // is all digits, stoul cannot throw here. "0100" gives 100.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = static_cast<std::uint32_t>(std::stoul(text));
    return true;
}

// Accepts digits separated by single dots, and needs at least one digit. ".1.3.6" and "1." pass,
// while "1..3", "." and "1.a" fail.
bool IsOidText(const std::string& text) {
    if (text.empty() || text.size() > kMaxOidText) return false;
    bool digit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') digit = true;
        else if (text[i] != '.' || (i + 1 < text.size() && text[i + 1] == '.')) return false;
    }
    return digit;
}

}  // namespace

// The built-in OID names and texts, in the order later Oid elements are matched against. The given
// community is copied in.
SearchSettings DefaultSettings(std::string_view community) {
    SearchSettings s;
    s.community = std::string(community);
    s.oids = {{"sysDescOID", ".1.3.6.1.2.1.1.1.0"},
              {"devNameOID", ".1.3.6.1.2.1.1.5.0"},
              {"locationOID", ".1.3.6.1.2.1.1.6.0"},
              {kModelOidName, ".1.3.6.1.4.1.7713.1.1.1.4.0"},
              {"devTypeOID", ".1.3.6.1.4.1.7713.1.1.1.5.0"},
              {"macAddrOID", ".1.3.6.1.4.1.7713.1.1.1.6.0"},
              {kAddressesOidName, ".1.3.6.1.4.1.7713.1.1.1.7.0"},
              {kConfiguredAddressOidName, ".1.3.6.1.4.1.7713.1.1.1.8.0"}};
    return s;
}

SearchSettings ParseSearchSettings(std::string_view xml, std::string_view defaultCommunity) {
    // Starts from the defaults. Elements are then applied in document order, so a later element of
    // the same name overrides an earlier one.
    SearchSettings s = DefaultSettings(defaultCommunity);
    for (const Element& e : Elements(xml)) {
        std::uint32_t n = 0;
        if (e.name == "Community" || e.name == "WriteCommunity") {
            const std::string community = Trim(e.text);
            // A community must be 1 to 64 printable ASCII characters with no space. Otherwise the
            // element changes nothing.
            if (!community.empty() && community.size() <= kMaxCommunity &&
                std::all_of(community.begin(), community.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
                (e.name == "Community" ? s.community : s.writeCommunity) = community;
        } else if (e.name == "Timeout") {
            auto ms = e.attributes.find("milliseconds");
            auto seconds = e.attributes.find("seconds");
            // milliseconds wins over seconds. An invalid milliseconds value falls back to seconds,
            // which is accepted only up to 60: seconds="2" gives 2000.
            if (ms != e.attributes.end() && Number(ms->second, n)) s.timeoutMs = n;
            else if (seconds != e.attributes.end() && Number(seconds->second, n) && n <= kMaxTimeoutMs / 1000)
                s.timeoutMs = n * 1000;
            // This clamp also runs when neither attribute is usable, so the current value is
            // bounded too.
            s.timeoutMs = std::clamp(s.timeoutMs, kMinTimeoutMs, kMaxTimeoutMs);
        } else if (e.name == "Retries") {
            auto count = e.attributes.find("count");
            // count="9" gives 5. A non-numeric count leaves retries unchanged.
            if (count != e.attributes.end() && Number(count->second, n)) s.retries = std::min(n, kMaxRetries);
        } else if (e.name == "Oid") {
            auto name = e.attributes.find("name");
            const std::string oid = Trim(e.text);
            // Names of 1 to 31 characters with valid OID text are kept. Anything else skips the
            // element.
            if (name == e.attributes.end() || name->second.empty() || name->second.size() > 31 || !IsOidText(oid))
                continue;
            auto known = std::find_if(s.oids.begin(), s.oids.end(), [&](const auto& p) { return p.first == name->second; });
            // A known name gets its OID replaced in place. A new name is appended only while the
            // list holds fewer than eight entries.
            if (known != s.oids.end()) known->second = oid;
            else if (s.oids.size() < 8) s.oids.emplace_back(name->second, oid);
        }
    }
    return s;
}

}  // namespace discovery
