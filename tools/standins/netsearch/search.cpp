// Stand-in for the maker's network search library (OrdSearch.dll, and
// OrdSearch310.dll on platform 310). Its nodes come from the same SNMP
// exchanges as the discovery library's: SearchBroadcast asks every agent that
// answers a broadcast, SearchAddress the agent at one address, for its model,
// name, MAC text and configured address (search description defaults; the
// read and write communities are settings). A printer without an address is
// an agent that reports none: its node has address 0.0.0.0 and no model.
// SetDeviceAddress gives it one with a SetRequest (write community); the
// status is 5 until the agent reports that address, then 0. An agent's texts
// are read as UTF-8 when they are valid UTF-8, else in the ANSI code page;
// OrdSearch310.dll gives the names in UTF-8 (the node's flag 1), OrdSearch.dll
// in the ANSI code page, as their callers read them. A MAC text is 12
// hexadecimal digits with or without ":", "-" or "." between them (ParseMac);
// an agent reporting another text is left out. Two nodes do not report one address
// (OneNodePerAddress). The calls that start, end, search and set go into
// the machine's journal (kind "search"), with their context and answer.
#include <dlfcn.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ip_address.h"
#include "discovery/search_library.h"
#include "host/machine/machine.h"
#include "host/net/winsock.h"
#include "tools/standins/ddi/search_description.h"
#include "tools/standins/ddi/snmp_search.h"

namespace {

// A node with what the library keeps about it: the agent it came from and
// the address last set.
struct Node {
    SearchResultNode node;
    ULONG agent = 0;
    std::string pending;
};

struct Context {
    discovery::SearchSettings settings;
    std::vector<std::unique_ptr<Node>> nodes;
    INT option = 0;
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

// A MAC address text: 12 hexadecimal digits, without separators
// ("008077000312"), in three groups of four between "." ("0080.7700.0313"), or
// in six bytes of one or two digits between ":" or "-" ("00:80:77:0:3:12").
bool ParseMac(const std::string& text, BYTE (&mac)[6]) {
    std::vector<std::string> groups(1);
    for (char c : text) {
        if (c == ':' || c == '-' || c == '.') groups.emplace_back();
        else if (std::isxdigit(static_cast<unsigned char>(c))) groups.back() += c;
        else return false;
    }
    std::string digits;
    for (const std::string& g : groups) {
        const bool fits = groups.size() == 1   ? g.size() == 12
                          : groups.size() == 3 ? g.size() == 4 && text.find_first_of(":-") == std::string::npos
                          : groups.size() == 6 ? !g.empty() && g.size() <= 2 && text.find('.') == std::string::npos
                                               : false;
        if (!fits) return false;
        digits += std::string(groups.size() == 6 ? 2 - g.size() : 0, '0') + g;
    }
    for (size_t i = 0; i < 6; ++i) mac[i] = static_cast<BYTE>(std::stoul(digits.substr(i * 2, 2), nullptr, 16));
    return true;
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

// The node of an agent; null, with a journal line, when the agent reports a MAC
// address text that is none (an empty one is no MAC address: zeros).
std::unique_ptr<Node> Describe(const discovery::SearchSettings& settings, ULONG agent) {
    auto n = std::make_unique<Node>();
    std::memset(&n->node, 0, sizeof n->node);
    n->agent = agent;
    n->node.utf8 = GivesUtf8() ? 1 : 0;
    std::string configured, model, name, mac;
    snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, discovery::kConfiguredAddressOidName),
                         configured);
    // The address the printer reports, read with decimal parts (as printer
    // panels show "127.000.000.0104"), an IPv4-mapped form as its IPv4
    // address; a text that is no address is none.
    ULONG address = 0;
    const std::u16string plain = PlainAddressText(std::u16string(configured.begin(), configured.end()));
    if (ParseDecimalIpv4(plain.c_str(), address) &&
        address != INADDR_NONE && address != 0) {
        std::memcpy(n->node.ipv4, &address, 4);
        snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, discovery::kModelOidName), model);
    }
    snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, "devNameOID"), name);
    if (snmpsearch::Exchange(agent, settings, snmpsearch::ObjectOf(settings, "macAddrOID"), mac) && !mac.empty() &&
        !ParseMac(mac, n->node.mac)) {
        Log("The printer at " + snmpsearch::Dotted(agent) + " reports \"" + mac +
            "\" as its MAC address, which is no MAC address: it is left out.");
        return nullptr;
    }
    PutText(n->node.modelName, sizeof n->node.modelName, model);
    PutText(n->node.nodeName, sizeof n->node.nodeName, name);
    return n;
}

// Two nodes that report one address are not both listed with it: the address
// is the node's whose agent answers at it; a node that only reports it, or
// that reports an address no agent answers at but another node reports too,
// is listed without an address (and model), so that it is given one.
void OneNodePerAddress(std::vector<std::unique_ptr<Node>>& nodes) {
    auto addressOf = [](const Node& n) {
        ULONG a = 0;
        std::memcpy(&a, n.node.ipv4, 4);
        return a;
    };
    std::vector<bool> without(nodes.size(), false);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ULONG address = addressOf(*nodes[i]);
        if (address == 0 || address == nodes[i]->agent) continue;
        for (size_t k = 0; k < nodes.size(); ++k)
            if (k != i && (nodes[k]->agent == address || addressOf(*nodes[k]) == address)) without[i] = true;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!without[i]) continue;
        Log("The printer at " + snmpsearch::Dotted(nodes[i]->agent) + " reports " +
            snmpsearch::Dotted(addressOf(*nodes[i])) +
            ", an address another printer has too, as its own: it is listed without an address.");
        std::memset(nodes[i]->node.ipv4, 0, 4);
        nodes[i]->node.modelName[0] = 0;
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
        if (auto node = Describe(c->settings, agent)) nodes.push_back(std::move(node));
    OneNodePerAddress(nodes);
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
    if (snmpsearch::Exchange(address, c->settings, snmpsearch::ObjectOf(c->settings, "sysDescOID"), description))
        if (auto node = Describe(c->settings, address)) nodes.push_back(std::move(node));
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
