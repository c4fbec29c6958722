// Whose an address is (address_claims.h).
#include "discovery/address_claims.h"

namespace {

// Two devices are one printer: the same device, or the same MAC address.
bool OnePrinter(const std::u16string& atA, const std::u16string& macA, const std::u16string& atB,
                const std::u16string& macB) {
    return atA == atB || (!macA.empty() && macA == macB);
}

}  // namespace

std::vector<int> OwnersOfClaims(const std::vector<AddressClaim>& claims, const std::vector<AnsweringDevice>& answered) {
    std::vector<int> out(claims.size(), kClaimKept);
    // Whether the claim's own printer answers at the address it claims.
    auto answersThere = [&](const AddressClaim& c) {
        if (c.address == c.answeredAt) return true;
        for (const AnsweringDevice& a : answered)
            if (a.address == c.address && OnePrinter(c.answeredAt, c.mac, a.address, a.mac)) return true;
        return false;
    };
    for (size_t i = 0; i < claims.size(); ++i) {
        const AddressClaim& c = claims[i];
        if (answersThere(c)) continue;
        for (size_t k = 0; k < answered.size() && out[i] == kClaimKept; ++k)
            if (answered[k].address == c.address) out[i] = static_cast<int>(k);
        for (size_t k = 0; k < claims.size() && out[i] == kClaimKept; ++k)
            if (claims[k].address == c.address && !OnePrinter(c.answeredAt, c.mac, claims[k].answeredAt, claims[k].mac))
                out[i] = kClaimNobodys;
    }
    // One printer's claims to one address: the one of the device answering
    // there, else the first, is kept.
    for (size_t i = 0; i < claims.size(); ++i) {
        const AddressClaim& c = claims[i];
        if (out[i] != kClaimKept) continue;
        for (size_t k = 0; k < claims.size(); ++k) {
            const AddressClaim& other = claims[k];
            if (k == i || out[k] != kClaimKept || other.address != c.address ||
                !OnePrinter(c.answeredAt, c.mac, other.answeredAt, other.mac))
                continue;
            const bool otherAnswers = other.answeredAt == other.address, answers = c.answeredAt == c.address;
            if (otherAnswers > answers || (otherAnswers == answers && k < i)) {
                out[i] = kClaimTwice;
                break;
            }
        }
    }
    return out;
}
