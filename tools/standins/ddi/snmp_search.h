// The SNMP exchanges of the stand-in search libraries (DeviceDiscovery.dll and
// the network search library): agents found by one broadcast per try, and one
// object asked or set at a time. Winsock is started by the caller.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/discovery_settings.h"
#include "host/base/codepage.h"
#include "host/net/winsock.h"
#include "printerutil/snmp_message.h"
#include "printerutil/snmp_socket.h"

namespace snmpsearch {

inline std::int32_t NextRequestId() {
    static std::atomic<std::int32_t> id{0x4D00};
    return id++;
}

inline std::string Dotted(ULONG address) {
    in_addr a{};
    a.s_addr = address;
    return inet_ntoa(a);
}

// The agents that answer a broadcast for the system description, in address
// order; `stop` ends the wait early.
template <class Stop>
std::vector<ULONG> FindAgents(const discovery::SearchSettings& settings, Stop stop) {
    std::vector<ULONG> agents;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return agents;
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    const DWORD wait = settings.timeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(161);
    everyone.sin_addr.s_addr = INADDR_BROADCAST;
    for (std::uint32_t attempt = 0; attempt <= settings.retries && !stop(); ++attempt) {
        const std::int32_t id = NextRequestId();
        const auto request = snmp::BuildGetRequest(settings.community, {snmp::SysDescrOid()}, id);
        if (sendto(s, reinterpret_cast<const char*>(request.data()), static_cast<int>(request.size()), 0,
                   reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone) == SOCKET_ERROR)
            break;
        while (!stop()) {
            char buffer[snmp::kAnswerBytes];
            sockaddr_in from{};
            int length = sizeof from;
            const int n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEMSGSIZE) continue;
                break;  // the time-out: every agent that will answer has answered
            }
            if (ntohs(from.sin_port) != 161) continue;
            if (!snmp::AnswerText(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<size_t>(n), id,
                                  snmp::SysDescrOid()))
                continue;
            if (std::find(agents.begin(), agents.end(), from.sin_addr.s_addr) == agents.end())
                agents.push_back(from.sin_addr.s_addr);
        }
    }
    closesocket(s);
    std::sort(agents.begin(), agents.end(), [](ULONG a, ULONG b) { return ntohl(a) < ntohl(b); });
    return agents;
}

// An agent's text as the search libraries read it: UTF-8 when it is valid
// UTF-8 (as printers send their texts), else in the ANSI code page.
inline std::u16string AgentText(const std::string& bytes) {
    if (bytes.empty()) return {};
    std::u16string out(bytes.size(), u'\0');
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                static_cast<int>(out.size()));
    if (n <= 0)
        n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The dotted object of a name in the settings ("" when it has none).
inline std::string ObjectOf(const discovery::SearchSettings& settings, const std::string& name) {
    for (const auto& [n, oid] : settings.oids)
        if (n == name) return oid;
    return {};
}

// Asks (or, with `setText`, sets) one object; the value as text when the agent
// answered the request without error.
inline bool Exchange(ULONG agent, const discovery::SearchSettings& settings, const std::string& dotted, std::string& out,
                     const std::string* setText = nullptr) {
    const auto oid = snmp::ParseOid(std::u16string(dotted.begin(), dotted.end()));
    if (!oid) return false;
    const std::int32_t id = NextRequestId();
    const auto request = setText ? snmp::BuildSetRequest(settings.writeCommunity, *oid, *setText, id)
                                 : snmp::BuildGetRequest(settings.community, {*oid}, id);
    const auto answer = snmp::Exchange(agent, request, settings.timeoutMs);
    if (!answer) return false;
    const auto message = snmp::Decode(reinterpret_cast<const std::uint8_t*>(answer->data()), answer->size());
    if (!message || message->pdu != snmp::kGetResponse || message->requestId != id || message->errorStatus != 0 ||
        message->bindings.size() != 1 || message->bindings[0].oid != *oid)
        return false;
    auto text = snmp::ValueText(message->bindings[0]);
    if (!text) return false;
    out = std::move(*text);
    return true;
}

}  // namespace snmpsearch
