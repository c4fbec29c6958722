// Stand-in for the maker's network search library (OrdSearch.dll, and
// OrdSearch310.dll on platform 310). Its nodes come from the same SNMP
// exchanges as the discovery library's: SearchBroadcast asks every agent that
// answers a broadcast, SearchAddress the agent at one address, for its model,
// name, MAC text and configured address (search description defaults; the
// read and write communities are settings). A printer without an address is
// an agent that reports none: its node has address 0.0.0.0 and no model; so
// is one that reports an address that names no printer (NoPrinterAddressReason),
// with a journal line. SetDeviceAddress gives it one with a SetRequest (write
// community); the status is 5 until the agent reports that address, then 0.
// An agent's texts are read as UTF-8 when they are valid UTF-8, else in the
// ANSI code page; OrdSearch310.dll gives the names in UTF-8 (the node's flag
// 1), OrdSearch.dll in the ANSI code page, as their callers read them. A MAC
// text is read by ParseMacAddress; a node whose MAC text cannot be read is
// listed without one (six zero bytes), with a journal line. Whose an address
// is follows OwnersOfClaims (discovery/address_claims.h): a node that reports
// as its own an address at which another device answers, or one no device
// answers at and another node reports too, is listed without an address. The
// devices that answered are every agent of the last search of all devices,
// the agent a search of one address asks, and the device at the address
// that agent reports, asked when none of those is there. The calls that
// start, end, search and set go into the machine's journal (kind "search"),
// with their context and answer.
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ip_address.h"
#include "discovery/address_claims.h"
#include "discovery/search_library.h"
#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "tools/standins/ddi/search_description.h"
#include "tools/standins/ddi/snmp_search.h"

namespace {

// A node with what the library keeps about it: the agent it came from, the
// address it reports as its own (plain, "" none), its MAC address
// (MacAddressKey) and the address last set.
struct Node {
    SearchResultNode node;
    ULONG agent = 0;
    std::u16string reported;
    std::u16string mac;
    std::string pending;
};

struct Context {
    discovery::SearchSettings settings;
    std::vector<std::unique_ptr<Node>> nodes;
    INT option = 0;
    // What the last search of all devices found: the devices that answered
    // and the addresses their nodes report, for the searches of one address.
    std::vector<AnsweringDevice> answered;
    std::vector<AddressClaim> claims;
};

std::mutex g_lock;
// Made at the first use and gone when the library is unloaded (made on the
// heap and never deleted, it was a leak of each load).
std::map<DWORD, std::unique_ptr<Context>>& Contexts() {
    static std::map<DWORD, std::unique_ptr<Context>> contexts;
    return contexts;
}
DWORD g_nextContext = 0x53;

Context* Find(DWORD context) {
    auto it = Contexts().find(context);
    return it == Contexts().end() ? nullptr : it->second.get();
}

void Log(const std::string& text) { host::Journal("search", text); }

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

// "<n> nodes" of a list.
std::string Counted(const SearchResultNode* first) {
    int n = 0;
    for (const SearchResultNode* node = first; node != nullptr; node = node->next) ++n;
    return std::to_string(n) + (n == 1 ? " node" : " nodes");
}

Node* Owner(SearchResultNode* node) {
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(node) - offsetof(Node, node));
}

// True for the library of platform 310, whose callers read its names as UTF-8
// (the node's flag 1); the other library's callers read them in the ANSI code
// page.
bool GivesUtf8() {
    static const bool utf8 = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&GivesUtf8), &info) == 0 || info.dli_fname == nullptr) return false;
        const std::string file = info.dli_fname;
        return file.size() >= 16 && strcasecmp(file.c_str() + file.size() - 16, "OrdSearch310.dll") == 0;
    }();
    return utf8;
}

// Puts an agent's text (UTF-8 when it is valid UTF-8, else ANSI) into a name
// field in the encoding the library gives its names.
void PutText(char* field, size_t capacity, const std::string& text) {
    const std::u16string wide = snmpsearch::AgentText(text);
    std::string bytes(wide.size() * 3 + 1, '\0');
    const int n = WideCharToMultiByte(GivesUtf8() ? CP_UTF8 : CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                      bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    const size_t length = std::min(bytes.size(), capacity - 1);
    std::memcpy(field, bytes.data(), length);
    field[length] = 0;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::string Narrow(std::u16string_view ascii) { return std::string(ascii.begin(), ascii.end()); }

// An agent's text for a journal line: what is not printable as "\xHH".
std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

// The MAC address an agent reports (MacAddressKey; "" when it reports none or
// a text that is none), with a journal line for such a text.
std::u16string MacOf(const discovery::SearchSettings& settings, ULONG agent, BYTE (&mac)[6]) {
    std::memset(mac, 0, 6);
    std::string text;
    if (!snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, "macAddrOID"), text) || text.empty())
        return {};
    if (!ParseMacAddress(std::string_view(text), mac)) {
        Log("The printer at " + snmpsearch::Dotted(agent) + " reports \"" + Shown(text) +
            "\" as its MAC address, which is no MAC address: it is listed without one.");
        return {};
    }
    return MacAddressKey(mac);
}

// The node of an agent.
std::unique_ptr<Node> Describe(const discovery::SearchSettings& settings, ULONG agent) {
    auto n = std::make_unique<Node>();
    std::memset(&n->node, 0, sizeof n->node);
    n->agent = agent;
    n->node.utf8 = GivesUtf8() ? 1 : 0;
    std::string configured, model, name;
    snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, discovery::kConfiguredAddressOidName),
                         configured);
    // The address the printer reports, read with decimal parts (as printer
    // panels show "127.000.000.0104"), an IPv4-mapped form as its IPv4
    // address; a text that is no address is none, and so is an address that
    // names no printer.
    ULONG address = 0;
    const std::u16string plain = PlainAddressText(Wide(configured));
    if (const char16_t* why = NoPrinterAddressReason(plain); why != nullptr && plain != u"0.0.0.0") {
        Log("The printer at " + snmpsearch::Dotted(agent) + " reports " + Narrow(plain) + " as its address, " +
            Narrow(why) + ": it is listed without an address.");
    } else if (ParseDecimalIpv4(plain.c_str(), address) && address != 0) {
        std::memcpy(n->node.ipv4, &address, 4);
        n->reported = plain;
        snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, discovery::kModelOidName), model);
    }
    snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, "devNameOID"), name);
    n->mac = MacOf(settings, agent, n->node.mac);
    PutText(n->node.modelName, sizeof n->node.modelName, model);
    PutText(n->node.nodeName, sizeof n->node.nodeName, name);
    return n;
}

AnsweringDevice AnswerOfNode(const Node& n) { return {Wide(snmpsearch::Dotted(n.agent)), n.mac, {}}; }
AddressClaim ClaimOfNode(const Node& n) { return {n.reported, Wide(snmpsearch::Dotted(n.agent)), n.mac}; }

// Two nodes do not report one address: a node that reports as its own an
// address that is not its printer's (OwnersOfClaims over `answered` and
// `others`, the claims of nodes of earlier searches) is listed without an
// address (and model), so that it is given one.
void OneNodePerAddress(std::vector<std::unique_ptr<Node>>& nodes, const std::vector<AnsweringDevice>& answered,
                       std::vector<AddressClaim> others) {
    std::vector<size_t> reporting;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->reported.empty()) continue;
        reporting.push_back(i);
        others.push_back(ClaimOfNode(*nodes[i]));
    }
    const std::vector<int> owners = OwnersOfClaims(others, answered);
    const size_t first = others.size() - reporting.size();
    for (size_t r = 0; r < reporting.size(); ++r) {
        if (owners[first + r] == kClaimKept || owners[first + r] == kClaimTwice) continue;
        Node& n = *nodes[reporting[r]];
        Log("The printer at " + snmpsearch::Dotted(n.agent) + " reports " + Narrow(n.reported) +
            ", an address another printer has too, as its own: it is listed without an address.");
        std::memset(n.node.ipv4, 0, 4);
        n.node.modelName[0] = 0;
        n.reported.clear();
    }
}

// Replaces the context's list with nodes of the agents; the first, or null.
SearchResultNode* Publish(Context& c, std::vector<std::unique_ptr<Node>> nodes) {
    c.nodes = std::move(nodes);
    for (size_t i = 0; i + 1 < c.nodes.size(); ++i) c.nodes[i]->node.next = &c.nodes[i + 1]->node;
    return c.nodes.empty() ? nullptr : &c.nodes.front()->node;
}

bool Known(SearchResultNode* node) {
    if (node == nullptr) return false;
    for (const auto& [id, c] : Contexts())
        for (const auto& n : c->nodes)
            if (&n->node == node) return true;
    return false;
}

}  // namespace

#define SEARCH_EXPORT extern "C" __attribute__((visibility("default")))

SEARCH_EXPORT DWORD SearchInitialize() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    auto c = std::make_unique<Context>();
    c->settings = ReadSearchDescription();
    std::lock_guard<std::mutex> guard(g_lock);
    const DWORD id = g_nextContext;
    g_nextContext += 4;
    Contexts()[id] = std::move(c);
    Log("SearchInitialize -> " + Hex(id));
    return id;
}

SEARCH_EXPORT void SearchTerminate(DWORD context) {
    std::lock_guard<std::mutex> guard(g_lock);
    Log("SearchTerminate " + Hex(context));
    if (Contexts().erase(context)) WSACleanup();
}

SEARCH_EXPORT INT SearchEntry2() { return 0; }
SEARCH_EXPORT INT SearchEntry3() { return 0; }

SEARCH_EXPORT void SetSearchOptions(DWORD context, INT option, INT, const char*) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (Context* c = Find(context)) c->option = option;
}

SEARCH_EXPORT SearchResultNode* SearchBroadcast(DWORD context) {
    std::lock_guard<std::mutex> guard(g_lock);
    Context* c = Find(context);
    if (c == nullptr) return nullptr;
    std::vector<std::unique_ptr<Node>> nodes;
    for (ULONG agent : snmpsearch::FindAgents(c->settings, [] { return false; }))
        nodes.push_back(Describe(c->settings, agent));
    c->answered.clear();
    c->claims.clear();
    for (const auto& n : nodes) {
        c->answered.push_back(AnswerOfNode(*n));
        if (!n->reported.empty()) c->claims.push_back(ClaimOfNode(*n));
    }
    OneNodePerAddress(nodes, c->answered, {});
    SearchResultNode* first = Publish(*c, std::move(nodes));
    Log("SearchBroadcast " + Hex(context) + " -> " + Counted(first));
    return first;
}

SEARCH_EXPORT SearchResultNode* SearchAddress(DWORD context, DWORD address, DWORD) {
    std::lock_guard<std::mutex> guard(g_lock);
    Context* c = Find(context);
    if (c == nullptr) return nullptr;
    std::string description;
    std::vector<std::unique_ptr<Node>> nodes;
    if (snmpsearch::Exchange(address, c->settings, snmpsearch::ObjectOf(c->settings, "sysDescOID"), description)) {
        auto node = Describe(c->settings, address);
        // The devices known to answer, with this one; and the device at the
        // address it reports, when none of them is there and one answers.
        const AnsweringDevice self = AnswerOfNode(*node);
        std::vector<AnsweringDevice> answered;
        for (const AnsweringDevice& a : c->answered)
            if (a.address != self.address) answered.push_back(a);
        answered.push_back(self);
        ULONG reported = 0;
        if (!node->reported.empty() &&
            std::none_of(answered.begin(), answered.end(), [&](const auto& a) { return a.address == node->reported; }) &&
            ParseDecimalIpv4(node->reported.c_str(), reported) &&
            snmpsearch::Exchange(reported, c->settings, snmpsearch::ObjectOf(c->settings, "sysDescOID"), description)) {
            BYTE mac[6];
            answered.push_back({node->reported, MacOf(c->settings, reported, mac), {}});
        }
        std::vector<AddressClaim> others;
        for (const AddressClaim& claim : c->claims)
            if (claim.answeredAt != self.address) others.push_back(claim);
        nodes.push_back(std::move(node));
        OneNodePerAddress(nodes, answered, others);
    }
    SearchResultNode* first = Publish(*c, std::move(nodes));
    Log("SearchAddress " + Hex(context) + " " + snmpsearch::Dotted(address) + " -> " + Counted(first));
    return first;
}

SEARCH_EXPORT INT SetDeviceAddress(SearchResultNode* node, DWORD address) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!Known(node)) return 1;
    Node* n = Owner(node);
    Context* c = nullptr;
    for (const auto& [id, context] : Contexts())
        for (const auto& k : context->nodes)
            if (k.get() == n) c = context.get();
    // 0: the printer picks its address itself; it keeps the one it answers on.
    const std::string text = snmpsearch::Dotted(address != 0 ? address : n->agent);
    std::string answer;
    const bool set = snmpsearch::Exchange(
        n->agent, c->settings, snmpsearch::ObjectOf(c->settings, discovery::kConfiguredAddressOidName), answer, &text);
    Log("SetDeviceAddress " + snmpsearch::Dotted(n->agent) + " " + text + " -> " + (set ? "0" : "2"));
    if (!set) return 2;
    n->pending = text;
    return 0;
}

SEARCH_EXPORT INT GetSetAddressStatus(SearchResultNode* node) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!Known(node)) return 1;
    Node* n = Owner(node);
    if (n->pending.empty()) return 1;
    Context* c = nullptr;
    for (const auto& [id, context] : Contexts())
        for (const auto& k : context->nodes)
            if (k.get() == n) c = context.get();
    std::string reported;
    if (!snmpsearch::Exchange(n->agent, c->settings, snmpsearch::ObjectOf(c->settings, discovery::kConfiguredAddressOidName),
                              reported) ||
        reported != n->pending)
        return kSetAddressRunning;
    ULONG address = 0;
    ParseDecimalIpv4(std::u16string(reported.begin(), reported.end()).c_str(), address);
    std::memcpy(n->node.ipv4, &address, 4);
    return kSetAddressDone;
}

#undef SEARCH_EXPORT
