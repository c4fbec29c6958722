// SNMP version 1 messages: BER encoding of a GetRequest and decoding of an answer.
#include "printerutil/snmp_message.h"

namespace snmp {

namespace {

// Writes a BER length. Below 128 it is one byte; otherwise it is 0x80 plus the count of length
// bytes, then those bytes big-endian with no leading zeros. For example, 300 (0x012C) becomes 0x82
// 0x01 0x2C.
void PutLength(std::vector<std::uint8_t>& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    std::uint8_t bytes[sizeof(std::size_t)];
    int count = 0;
    // The bytes are collected low byte first, so the loop below pops them in reverse to put them
    // in big-endian order.
    for (std::size_t rest = length; rest != 0; rest >>= 8) bytes[count++] = static_cast<std::uint8_t>(rest & 0xFF);
    out.push_back(static_cast<std::uint8_t>(0x80 | count));
    while (count > 0) out.push_back(bytes[--count]);
}

// Every element is built as tag, length, content. Because the length comes before the content,
// each content must be complete before it is wrapped, so messages are built from the innermost
// element outward.
std::vector<std::uint8_t> Tlv(std::uint8_t tag, const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> out{tag};
    PutLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// A leading byte is dropped while it only repeats the sign of the next byte. Trace for 128: shifts
// 24 and 16 drop, then at shift 8 the high part is 0 but the next byte 0x80 looks negative, so the
// result is 00 80. For 0 the result is 00, and for -1 it is FF.
std::vector<std::uint8_t> Integer(std::int32_t value) {
    std::vector<std::uint8_t> content;
    // The shortest two's-complement form.
    int shift = 24;
    while (shift > 0) {
        const std::int32_t high = value >> shift;
        const bool nextNegative = ((value >> (shift - 8)) & 0x80) != 0;
        if ((high == 0 && !nextNegative) || (high == -1 && nextNegative)) shift -= 8;
        else break;
    }
    for (; shift >= 0; shift -= 8) content.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    return Tlv(kInteger, content);
}

// Each arc is written in base 128, high groups first, with bit 7 set on every byte but the last.
// The first two arcs are merged into 40*a+b, so 1.3 becomes 0x2B and 7713 becomes 0xBC 0x21. Five
// bytes hold any 32-bit arc. With fewer than two arcs the content is empty.
std::vector<std::uint8_t> ObjectId(const Oid& oid) {
    std::vector<std::uint8_t> content;
    auto put = [&](std::uint32_t arc) {
        std::uint8_t bytes[5];
        int count = 0;
        do {
            bytes[count++] = static_cast<std::uint8_t>(arc & 0x7F);
            arc >>= 7;
        } while (arc != 0);
        while (count > 1) content.push_back(static_cast<std::uint8_t>(bytes[--count] | 0x80));
        content.push_back(bytes[0]);
    };
    if (oid.size() >= 2) {
        // ParseOid limits the second arc under a first arc of 2, so for parsed identifiers this
        // sum stays within 32 bits.
        put(oid[0] * 40 + oid[1]);
        for (std::size_t i = 2; i < oid.size(); ++i) put(oid[i]);
    }
    return Tlv(kObjectId, content);
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& part) {
    out.insert(out.end(), part.begin(), part.end());
}

// A reader over [data, data + size) that never looks past its end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // The reader is fully consumed only when pos_ reaches size_. Decode relies on this to refuse
    // trailing bytes at every level.
    bool AtEnd() const { return pos_ == size_; }

    // The next element's tag and a reader over its content.
    bool Next(std::uint8_t& tag, Reader& content) {
        // Needs at least a tag and one length byte. pos_ never exceeds size_, so the subtraction
        // cannot wrap.
        if (size_ - pos_ < 2) return false;
        tag = data_[pos_++];
        if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags are not SNMP's
        std::size_t length = data_[pos_++];
        if (length & 0x80) {
            const std::size_t count = length & 0x7F;
            // The long form is accepted with one to four length bytes, and only when those bytes
            // are present.
            if (count == 0 || count > 4 || size_ - pos_ < count) return false;  // indefinite or too long
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data_[pos_++];
        }
        // Content that runs past the remaining bytes is refused rather than cut short.
        if (length > size_ - pos_) return false;
        // The child reader points into the same buffer without copying, so the buffer must outlive
        // every reader taken from it.
        content = Reader(data_ + pos_, length);
        pos_ += length;
        return true;
    }
    // The element is consumed even when its tag does not match. Callers treat false as a failure
    // of the whole decode.
    bool Expect(std::uint8_t wanted, Reader& content) {
        std::uint8_t tag = 0;
        return Next(tag, content) && tag == wanted;
    }
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(data_), size_); }
    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

// Sign-extends from the first content byte. For example, FF 38 starts from all ones and becomes
// 0xFFFFFF38, which is -200.
bool ReadInteger(Reader& reader, std::int32_t& value) {
    Reader content(nullptr, 0);
    if (!reader.Expect(kInteger, content) || content.Size() == 0 || content.Size() > 4) return false;
    std::uint32_t bits = (content.Data()[0] & 0x80) ? 0xFFFFFFFFu : 0u;
    for (std::size_t i = 0; i < content.Size(); ++i) bits = (bits << 8) | content.Data()[i];
    value = static_cast<std::int32_t>(bits);
    return true;
}

// Reverses ObjectId. The first subidentifier splits into two arcs: below 40 gives 0.x, below 80
// gives 1.x, and otherwise 2.(value-80). For example, 0x2B (43) gives 1.3.
std::optional<Oid> DecodeOid(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    Oid arcs;
    std::uint64_t arc = 0;
    bool inArc = false;
    for (std::size_t i = 0; i < size; ++i) {
        // An arc starting with 0x80 carries a leading zero group, which is not the minimal
        // encoding.
        if (!inArc && data[i] == 0x80) return std::nullopt;  // a padded arc
        arc = (arc << 7) | (data[i] & 0x7F);
        if (arc > 0xFFFFFFFFu) return std::nullopt;
        inArc = (data[i] & 0x80) != 0;
        if (inArc) continue;
        if (arcs.empty()) {
            const std::uint32_t first = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            arcs.push_back(first);
            arcs.push_back(static_cast<std::uint32_t>(arc - first * 40));
        } else {
            arcs.push_back(static_cast<std::uint32_t>(arc));
        }
        arc = 0;
    }
    // If the last byte still has its continuation bit set, the final arc is cut off.
    if (inArc) return std::nullopt;
    return arcs;
}

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// These arcs follow the maker's enterprise number, so the identifier depends on kMakerEnterprise.
Oid MakerDeviceTextOid() { return {1, 3, 6, 1, 4, 1, kMakerEnterprise, 1, 1, 1, 4, 0}; }
Oid SysDescrOid() { return {1, 3, 6, 1, 2, 1, 1, 1, 0}; }

// The loop runs one step past the end so that the last arc is flushed. A separator with no digits
// before it, as in "1..3", a trailing dot or an empty string, yields nullopt.
std::optional<Oid> ParseOid(std::u16string_view dotted) {
    if (!dotted.empty() && dotted.front() == u'.') dotted.remove_prefix(1);
    Oid arcs;
    std::uint64_t arc = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= dotted.size(); ++i) {
        if (i == dotted.size() || dotted[i] == u'.') {
            if (!digits) return std::nullopt;
            arcs.push_back(static_cast<std::uint32_t>(arc));
            arc = 0;
            digits = false;
            continue;
        }
        if (dotted[i] < u'0' || dotted[i] > u'9') return std::nullopt;
        arc = arc * 10 + static_cast<std::uint64_t>(dotted[i] - u'0');
        // The arc is checked after each digit, so it stays at or below 0xFFFFFFFF and the next
        // multiply-and-add fits in 64 bits.
        if (arc > 0xFFFFFFFFu) return std::nullopt;
        digits = true;
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return std::nullopt;
    if (arcs[0] == 2 && arcs[1] > 0xFFFFFFFFu - 80) return std::nullopt;
    return arcs;
}

std::string FormatOid(const Oid& oid) {
    std::string out;
    for (std::size_t i = 0; i < oid.size(); ++i) {
        if (i != 0) out += '.';
        out += Decimal(oid[i]);
    }
    return out;
}

// Built from the inside out. Each binding is the identifier plus NULL (05 00) in a sequence, and
// the bindings form a list. The PDU holds the request id, zero error status, zero error index and
// the list. The message holds version 0, the community and the PDU tagged 0xA0.
std::vector<std::uint8_t> BuildGetRequest(std::string_view community, const std::vector<Oid>& objects,
                                          std::int32_t requestId) {
    std::vector<std::uint8_t> list;
    for (const Oid& oid : objects) {
        std::vector<std::uint8_t> binding = ObjectId(oid);
        Append(binding, {kNull, 0x00});
        Append(list, Tlv(kSequence, binding));
    }
    std::vector<std::uint8_t> pdu = Integer(requestId);
    Append(pdu, Integer(0));  // error status
    Append(pdu, Integer(0));  // error index
    Append(pdu, Tlv(kSequence, list));

    std::vector<std::uint8_t> message = Integer(0);  // version 1
    Append(message, Tlv(kOctetString, std::vector<std::uint8_t>(community.begin(), community.end())));
    Append(message, Tlv(kGetRequest, pdu));
    return Tlv(kSequence, message);
}

// Has the same layout as a GetRequest, but with one binding carrying the text as an OCTET STRING.
// It is wrapped twice: once as the binding and once as the one-element list.
std::vector<std::uint8_t> BuildSetRequest(std::string_view community, const Oid& object, std::string_view text,
                                          std::int32_t requestId) {
    std::vector<std::uint8_t> binding = ObjectId(object);
    Append(binding, Tlv(kOctetString, std::vector<std::uint8_t>(text.begin(), text.end())));
    std::vector<std::uint8_t> pdu = Integer(requestId);
    Append(pdu, Integer(0));  // error status
    Append(pdu, Integer(0));  // error index
    Append(pdu, Tlv(kSequence, Tlv(kSequence, binding)));

    std::vector<std::uint8_t> message = Integer(0);  // version 1
    Append(message, Tlv(kOctetString, std::vector<std::uint8_t>(community.begin(), community.end())));
    Append(message, Tlv(kSetRequest, pdu));
    return Tlv(kSequence, message);
}

// Every level must be read to its end, so extra bytes inside the message, the PDU or a binding all
// fail the decode.
std::optional<Message> Decode(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    Reader whole(data, size);
    Reader body(nullptr, 0);
    if (!whole.Expect(kSequence, body) || !whole.AtEnd()) return std::nullopt;
    Message message;
    Reader community(nullptr, 0);
    if (!ReadInteger(body, message.version) || !body.Expect(kOctetString, community)) return std::nullopt;
    message.community = community.Bytes();
    Reader pdu(nullptr, 0);
    if (!body.Next(message.pdu, pdu) || !body.AtEnd()) return std::nullopt;
    // PDU tags 0xA0 to 0xA3 are accepted; the field checks that follow are the same for all four.
    if (message.pdu < 0xA0 || message.pdu > 0xA3) return std::nullopt;  // Get, GetNext, Response, Set
    Reader list(nullptr, 0);
    if (!ReadInteger(pdu, message.requestId) || !ReadInteger(pdu, message.errorStatus) ||
        !ReadInteger(pdu, message.errorIndex) || !pdu.Expect(kSequence, list) || !pdu.AtEnd())
        return std::nullopt;
    // An empty binding list is allowed and gives a message with no bindings.
    while (!list.AtEnd()) {
        Reader binding(nullptr, 0);
        Reader name(nullptr, 0);
        Reader value(nullptr, 0);
        VarBind item;
        if (!list.Expect(kSequence, binding) || !binding.Expect(kObjectId, name) ||
            !binding.Next(item.type, value) || !binding.AtEnd())
            return std::nullopt;
        auto oid = DecodeOid(name.Data(), name.Size());
        if (!oid) return std::nullopt;
        item.oid = std::move(*oid);
        // The value's content bytes are kept raw; ValueText turns them into text by type.
        item.value = value.Bytes();
        message.bindings.push_back(std::move(item));
    }
    return message;
}

std::optional<std::string> AnswerText(const std::uint8_t* data, std::size_t size, std::int32_t requestId,
                                      const Oid& object) {
    auto message = Decode(data, size);
    // Version 0 is SNMP version 1. Exactly one binding is required, so a response carrying several
    // objects is refused.
    if (!message || message->version != 0 || message->pdu != kGetResponse || message->requestId != requestId ||
        message->errorStatus != 0 || message->bindings.size() != 1)
        return std::nullopt;
    const VarBind& binding = message->bindings.front();
    if (binding.oid != object || binding.type != kOctetString) return std::nullopt;
    return binding.value;
}

// Returns nullopt for any size the type does not allow rather than guessing.
std::optional<std::string> ValueText(const VarBind& binding) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(binding.value.data());
    const std::size_t size = binding.value.size();
    switch (binding.type) {
        case kOctetString: return binding.value;
        case kInteger: {
            if (size == 0 || size > 4) return std::nullopt;
            std::uint32_t bits = (bytes[0] & 0x80) ? 0xFFFFFFFFu : 0u;
            for (std::size_t i = 0; i < size; ++i) bits = (bits << 8) | bytes[i];
            return std::to_string(static_cast<std::int32_t>(bits));
        }
        case kCounter:
        case kGauge:
        case kTimeTicks: {
            // Counter, gauge and time ticks are unsigned, so a value with its top bit set needs a
            // leading 00 and takes five bytes. For example, 00 FF FF FF FF gives 4294967295.
            if (size == 0 || size > 5) return std::nullopt;
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
            if (value > 0xFFFFFFFFu) return std::nullopt;
            return Decimal(value);
        }
        case kObjectId: {
            auto oid = DecodeOid(bytes, size);
            if (!oid) return std::nullopt;
            return FormatOid(*oid);
        }
        case kIpAddress: {
            // Only the four-byte IPv4 form is accepted; each byte is written in decimal.
            if (size != 4) return std::nullopt;
            return Decimal(bytes[0]) + "." + Decimal(bytes[1]) + "." + Decimal(bytes[2]) + "." + Decimal(bytes[3]);
        }
        default: return std::nullopt;
    }
}

}  // namespace snmp
