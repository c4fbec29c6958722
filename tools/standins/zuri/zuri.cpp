// Stand-in for the maker's SNMP library ZURIZuzidorir.dll. GetSNMPValues asks
// the agent at an address (dotted IPv4 or a host name) for every item's object
// in one version 1 GetRequest with the read community and time-out of the
// search description (ZURIZuzidorir.xml of the current directory; without it
// snmp::kDefaultReadCommunity and 3 virtual seconds), waits for the answer and
// writes each value as text after its object identifier. It answers 0 when
// every item got its value, 1 otherwise (no agent, silence, an error status,
// an answer that is not the response to the request, a value that is no text).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "host/base/codepage.h"
#include "host/net/winsock.h"
#include "printerutil/snmp_library.h"
#include "printerutil/snmp_message.h"
#include "printerutil/snmp_socket.h"
#include "tools/standins/ddi/search_description.h"

namespace {

constexpr INT kSuccess = 0;
constexpr INT kFailure = 1;
constexpr int kAddressBytes = 256;

std::atomic<std::int32_t> g_requestId{1};

ULONG ResolveAddress(LPCWSTR address) {
    char ansi[kAddressBytes] = {};
    WideCharToMultiByte(CP_ACP, 0, address, -1, ansi, kAddressBytes - 1, nullptr, nullptr);
    ULONG resolved = inet_addr(ansi);
    if (resolved != INADDR_NONE) return resolved;
    const hostent* entry = gethostbyname(ansi);
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) return INADDR_NONE;
    std::memcpy(&resolved, entry->h_addr_list[0], sizeof resolved);
    return resolved;
}

INT Query(ULONG agent, SnmpValueItem* items, INT count) {
    std::vector<snmp::Oid> objects;
    for (INT i = 0; i < count; ++i) {
        items[i].oid[std::size(items[i].oid) - 1] = 0;
        auto oid = snmp::ParseOid(items[i].oid);
        if (!oid) return kFailure;
        objects.push_back(std::move(*oid));
    }
    const std::int32_t requestId = g_requestId++;
    const discovery::SearchSettings settings = ReadSearchDescription();
    const auto answer =
        snmp::Exchange(agent, snmp::BuildGetRequest(settings.community, objects, requestId), settings.timeoutMs);
    if (!answer) return kFailure;
    const auto message = snmp::Decode(reinterpret_cast<const std::uint8_t*>(answer->data()), answer->size());
    if (!message || message->version != 0 || message->pdu != snmp::kGetResponse || message->requestId != requestId ||
        message->errorStatus != 0 || message->bindings.size() != objects.size())
        return kFailure;
    std::vector<std::string> texts;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (message->bindings[i].oid != objects[i]) return kFailure;
        auto text = snmp::ValueText(message->bindings[i]);
        if (!text) return kFailure;
        texts.push_back(std::move(*text));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t capacity = std::size(items[i].value);
        std::string bytes = texts[i].substr(0, capacity - 1);
        std::memset(items[i].value, 0, sizeof items[i].value);
        MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, items[i].value, static_cast<int>(capacity));
        items[i].value[capacity - 1] = 0;
    }
    return kSuccess;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) INT GetSNMPValues(LPCWSTR address, SnmpValueItem* items,
                                                                    INT count) {
    if (address == nullptr || items == nullptr || count < 1) return kFailure;
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return kFailure;
    const ULONG agent = ResolveAddress(address);
    const INT result = agent == INADDR_NONE ? kFailure : Query(agent, items, count);
    WSACleanup();
    return result;
}
