// SNMP version 1 messages as they travel in one UDP datagram: the GetRequest
// the installer sends to a printer and the decoding of the printer's
// GetResponse. Plain bytes in and out, BER encoded; nothing here touches a
// socket, so the stand-in discovery library compiles it too.
//
// Every length is written in the short form while it fits (below 128) and in
// the long form otherwise; the decoder reads both. A GetRequest for one object
// with a 10-character community and an object identifier of 12 bytes is the
// 48-byte request the printers expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snmp {

using Oid = std::vector<std::uint32_t>;

// The maker's private enterprise number (1.3.6.1.4.1.<number>); two bytes in
// base 128.
constexpr std::uint32_t kMakerEnterprise = 7713;
// The read community used when the driver set names none: InsDrv.ini
// [Installer Info] SnmpReadCommunity. The discovery library's default is the same.
inline constexpr char kDefaultReadCommunity[] = "OrdalPrnRd";
// The key that names the read community.
inline constexpr char16_t kReadCommunityKey[] = u"SnmpReadCommunity";

// BER tags.
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kNull = 0x05;
constexpr std::uint8_t kObjectId = 0x06;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kIpAddress = 0x40;
constexpr std::uint8_t kCounter = 0x41;
constexpr std::uint8_t kGauge = 0x42;
constexpr std::uint8_t kTimeTicks = 0x43;
constexpr std::uint8_t kGetRequest = 0xA0;
constexpr std::uint8_t kGetResponse = 0xA2;
constexpr std::uint8_t kSetRequest = 0xA3;

// 1.3.6.1.4.1.<maker>.1.1.1.4.0: the printer's device text.
Oid MakerDeviceTextOid();
// 1.3.6.1.2.1.1.1.0: the system description.
Oid SysDescrOid();

// "1.3.6.1.2.1.1.1.0" or ".1.3.6.1.2.1.1.1.0": at least two arcs, the first 0
// to 2, the second below 40 under 0 and 1; nullopt for anything else.
std::optional<Oid> ParseOid(std::u16string_view dotted);
// The dotted form without a leading dot.
std::string FormatOid(const Oid& oid);

// A version 1 GetRequest for the objects, each with a NULL value.
std::vector<std::uint8_t> BuildGetRequest(std::string_view community, const std::vector<Oid>& objects,
                                          std::int32_t requestId);

// A version 1 SetRequest giving one object a text (OCTET STRING) value.
std::vector<std::uint8_t> BuildSetRequest(std::string_view community, const Oid& object, std::string_view text,
                                          std::int32_t requestId);

struct VarBind {
    Oid oid;
    std::uint8_t type = 0;
    std::string value;  // the value's content bytes
};

struct Message {
    std::int32_t version = -1;
    std::string community;
    std::uint8_t pdu = 0;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    std::vector<VarBind> bindings;
};

// Decodes a whole message (bytes after it are refused); nullopt when it is not
// a well-formed version 1 message.
std::optional<Message> Decode(const std::uint8_t* data, std::size_t size);

// The OCTET STRING value of `object` in a version 1 GetResponse to request
// `requestId` without error; nullopt for any other datagram.
std::optional<std::string> AnswerText(const std::uint8_t* data, std::size_t size, std::int32_t requestId,
                                      const Oid& object);

// A value as text: OCTET STRING as it is, the number types in decimal, an
// object identifier dotted, an IP address dotted; nullopt for other types.
std::optional<std::string> ValueText(const VarBind& binding);

}  // namespace snmp
