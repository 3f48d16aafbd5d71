#include "platform/net/name_query_packet.h"

#include <algorithm>
#include <cstring>

namespace findlark::detail {
namespace {

constexpr std::uint16_t kFlagsBroadcastQuery = 0x0110;  // recursion desired, broadcast
constexpr std::uint16_t kTypeNB = 0x0020;
constexpr std::uint16_t kClassIN = 0x0001;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kAddressEntrySize = 6;  // flags, address

std::uint16_t Word(std::span<const std::uint8_t> data, std::size_t offset) {
    return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
}

// Reads a name at the offset: either a pointer to one (two bytes) or labels up to the
// zero byte. Gives the offset after it, and whether it is the encoded name asked for
// (a pointer counts: it points back at the question, when there is one).
std::optional<std::size_t> SkipName(std::span<const std::uint8_t> data, std::size_t offset,
                                    const TEncodedNetBiosName& name, bool& matches) {
    if (offset >= data.size()) return std::nullopt;
    if ((data[offset] & 0xC0) == 0xC0) {
        matches = true;
        return offset + 2 <= data.size() ? std::optional(offset + 2) : std::nullopt;
    }
    matches = offset + name.size() - 1 <= data.size() &&
              std::equal(name.begin(), name.end() - 1, data.begin() + static_cast<std::ptrdiff_t>(offset));
    // Labels (the name, then any scope) until the zero length.
    while (offset < data.size()) {
        const std::uint8_t length = data[offset];
        if (length == 0) return offset + 1;
        if ((length & 0xC0) != 0) return offset + 2 <= data.size() ? std::optional(offset + 2) : std::nullopt;
        offset += 1u + length;
    }
    return std::nullopt;
}

}  // namespace

TNameQuery BuildNameQuery(std::uint16_t transactionId, const TEncodedNetBiosName& name) {
    TNameQuery query{};
    query[0] = static_cast<std::uint8_t>(transactionId >> 8);
    query[1] = static_cast<std::uint8_t>(transactionId & 0xFFu);
    query[2] = static_cast<std::uint8_t>(kFlagsBroadcastQuery >> 8);
    query[3] = static_cast<std::uint8_t>(kFlagsBroadcastQuery & 0xFFu);
    query[5] = 1;  // one question, no other records
    std::copy(name.begin(), name.end(), query.begin() + kHeaderSize);
    query[46] = static_cast<std::uint8_t>(kTypeNB >> 8);
    query[47] = static_cast<std::uint8_t>(kTypeNB & 0xFFu);
    query[48] = static_cast<std::uint8_t>(kClassIN >> 8);
    query[49] = static_cast<std::uint8_t>(kClassIN & 0xFFu);
    return query;
}

std::optional<std::uint32_t> NameQueryAnswer(std::span<const std::uint8_t> reply, std::uint16_t transactionId,
                                             const TEncodedNetBiosName& name) {
    if (reply.size() < kHeaderSize || Word(reply, 0) != transactionId) return std::nullopt;
    const std::uint16_t flags = Word(reply, 2);
    const bool response = (flags & 0x8000u) != 0;
    const unsigned opcode = (flags >> 11) & 0x0Fu;
    const unsigned rcode = flags & 0x0Fu;
    if (!response || opcode != 0 || rcode != 0) return std::nullopt;
    const std::uint16_t questions = Word(reply, 4);
    if (Word(reply, 6) == 0) return std::nullopt;  // no answer record

    std::size_t offset = kHeaderSize;
    bool matches = false;
    for (std::uint16_t i = 0; i < questions; ++i) {
        const auto after = SkipName(reply, offset, name, matches);
        if (!after) return std::nullopt;
        offset = *after + 4;  // type, class
    }
    const auto after = SkipName(reply, offset, name, matches);
    if (!after || !matches) return std::nullopt;
    offset = *after;
    // Type, class, time to live, data length, then the address entries.
    if (offset + 10 > reply.size()) return std::nullopt;
    if (Word(reply, offset) != kTypeNB || Word(reply, offset + 2) != kClassIN) return std::nullopt;
    const std::size_t dataLength = Word(reply, offset + 8);
    offset += 10;
    if (offset + dataLength > reply.size()) return std::nullopt;
    for (std::size_t entry = 0; entry + kAddressEntrySize <= dataLength; entry += kAddressEntrySize) {
        std::uint32_t address = 0;
        std::memcpy(&address, reply.data() + offset + entry + 2, 4);
        if (address != 0 && address != 0xFFFFFFFFu) return address;
    }
    return std::nullopt;
}

}  // namespace findlark::detail
