// One SNMP exchange over a connected UDP socket.
#include "printerutil/snmp_socket.h"

#include "host/net/winsock.h"

namespace snmp {

// Opens a UDP socket, connects it to port 161 of `address`, sends the whole request and waits for
// one datagram. The socket is closed on every path after it is made.
std::optional<std::string> Exchange(ULONG address, const std::vector<std::uint8_t>& request, DWORD waitMs) {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return std::nullopt;
    std::optional<std::string> answer;
    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_port = htons(161);
    agent.sin_addr.s_addr = address;
    // On Windows, SO_RCVTIMEO takes a DWORD of milliseconds, so recv gives up with an error once
    // waitMs passes without a datagram. The result of this call is not checked.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
    // On a datagram socket, connect only fixes the peer. A send that writes fewer bytes than the
    // request counts the same as a failed send.
    if (connect(s, reinterpret_cast<const sockaddr*>(&agent), sizeof agent) == 0 &&
        send(s, reinterpret_cast<const char*>(request.data()), static_cast<int>(request.size()), 0) ==
            static_cast<int>(request.size())) {
        std::string buffer(kAnswerBytes, '\0');
        // Winsock fails recv with WSAEMSGSIZE for a datagram larger than the buffer, which is why
        // a longer answer counts as none.
        const int received = recv(s, buffer.data(), kAnswerBytes, 0);
        // An empty datagram also leaves `answer` as nullopt.
        if (received > 0) {
            buffer.resize(static_cast<size_t>(received));
            answer = std::move(buffer);
        }
    }
    closesocket(s);
    return answer;
}

}  // namespace snmp
