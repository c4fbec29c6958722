// Whose an address is, when the printers found on the network list addresses
// as their own: one rule for the silent discovery, the printer-search page
// and the network search library's stand-in (which compiles this too, so it
// holds plain texts only).
//
// Every device that answered a search owns the address it answered at,
// whether the search could describe it or not, whatever its maker or model
// (a printer that answered the broadcast and then nothing, another maker's
// printer without the maker's objects). Devices that report one MAC address
// are one printer: an address at which any of them answers is that printer's.
// So a printer's claim to an address is
// - kept when the printer answers there itself;
// - left out when another device answers there (that device's index);
// - left out when no device answers there and another printer lists it too
//   (kClaimNobodys);
// - kept otherwise (an address of the printer that the search did not reach,
//   such as its IPv6 address).
// A printer keeps each address once: of its claims to one address the one of
// the device that answers there is kept (else the first), the others are
// kClaimTwice.
#pragma once

#include <string>
#include <vector>

// A device that answered the search: the address it answered at (plain), the
// MAC address of its printer (MacAddressKey, "" unknown) and the name it gave
// ("" none).
struct AnsweringDevice {
    std::u16string address;
    std::u16string mac;
    std::u16string name;
};

// One address a found printer lists as its own (plain), with the address its
// device answered at and that device's MAC address (as AnsweringDevice).
struct AddressClaim {
    std::u16string address;
    std::u16string answeredAt;
    std::u16string mac;
};

inline constexpr int kClaimKept = -1;
inline constexpr int kClaimNobodys = -2;
inline constexpr int kClaimTwice = -3;

// Per claim: kClaimKept, kClaimNobodys, kClaimTwice, or the index in
// `answered` of the device that answers at the claimed address.
std::vector<int> OwnersOfClaims(const std::vector<AddressClaim>& claims, const std::vector<AnsweringDevice>& answered);
