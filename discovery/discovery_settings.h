// The SNMP search description of the discovery library, ZURIZuzidorir.xml:
//
//   <Discovery protocol="SNMP">
//     <Community>OrdalPrnRd</Community>
//     <WriteCommunity>OrdalPrnWr</WriteCommunity>
//     <Timeout milliseconds="2000"/>
//     <Retries count="1"/>
//     <Oid name="sysDescOID">.1.3.6.1.2.1.1.1.0</Oid>
//     ...
//   </Discovery>
//
// Every element is optional; what is missing keeps its default (the read
// community of the printer utility, 3000 ms, one retry, the objects of
// DefaultOids). An <Oid> adds or replaces one object by name. Plain text in,
// plain values out: the stand-in library compiles this too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace discovery {

// Names of the objects beyond the found device's OID map: the model name and
// the device's other addresses (a list separated by blanks, commas or ";").
inline constexpr char kModelOidName[] = "modelOID";
inline constexpr char kAddressesOidName[] = "addressesOID";
// The address a printer is configured with (text; empty or "0.0.0.0": none),
// which the search library sets with a SetRequest.
inline constexpr char kConfiguredAddressOidName[] = "configAddrOID";
// The write community used when the description names none.
inline constexpr char kDefaultWriteCommunity[] = "OrdalPrnWr";

struct SearchSettings {
    std::string community;
    std::string writeCommunity = kDefaultWriteCommunity;
    std::uint32_t timeoutMs = 3000;  // per broadcast and per question, virtual
    std::uint32_t retries = 1;       // broadcasts after the first
    std::vector<std::pair<std::string, std::string>> oids;  // name, dotted object identifier
};

// The defaults: the community given, and the objects sysDescr, sysName,
// sysLocation and the maker's model, type, MAC and address texts.
SearchSettings DefaultSettings(std::string_view community);

// Reads the description over the defaults. Unknown elements and attributes are
// passed over; a time-out is kept within 100-60000 ms and retries within 0-5;
// a community must be 1-64 printable characters; an object must be dotted
// digits. Never fails: a text that is no description gives the defaults.
SearchSettings ParseSearchSettings(std::string_view xml, std::string_view defaultCommunity);

}  // namespace discovery
