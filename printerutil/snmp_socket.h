// One SNMP exchange over a connected UDP socket: the request goes to port 161
// of an IPv4 address and the one datagram that comes back within a bounded
// wait is the answer. The caller has started Windows Sockets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/base/types.h"

namespace snmp {

// The longest answer read; a longer datagram counts as none.
constexpr int kAnswerBytes = 4096;
// How long an answer is waited for, in virtual milliseconds.
constexpr DWORD kAnswerWaitMs = 3000;

// The answer's bytes, or nullopt when the socket fails, the agent is missing
// or silent, or the answer is longer than kAnswerBytes. `address` is in
// network order.
std::optional<std::string> Exchange(ULONG address, const std::vector<std::uint8_t>& request,
                                    DWORD waitMs = kAnswerWaitMs);

}  // namespace snmp
