#include "indexer/ping/node_status.h"

#include <algorithm>

#include "platform/net/netbios_name.h"

namespace findlark::indexer::detail {

TNodeStatusRequest BuildNodeStatusRequest(std::uint16_t transactionId) {
    TNodeStatusRequest request{};
    request[0] = static_cast<std::uint8_t>(transactionId & 0xFFu);
    request[1] = static_cast<std::uint8_t>(transactionId >> 8);
    request[2] = 0x00;  // flags: the broadcast bit
    request[3] = 0x10;
    request[5] = 0x01;  // one question; no answer, authority or additional records
    // The wildcard name: "*" padded with zero bytes.
    std::array<std::uint8_t, kNetBiosNameLength> wildcard{};
    wildcard[0] = '*';
    const TEncodedNetBiosName name = EncodeNetBiosName(wildcard);
    std::copy(name.begin(), name.end(), request.begin() + 12);
    request[47] = 0x21;  // question type: node status
    request[49] = 0x01;  // class: internet
    return request;
}

bool IsNodeStatusAnswer(std::span<const std::uint8_t> reply, std::uint16_t transactionId) {
    if (reply.size() < 12) return false;
    if (reply[0] != (transactionId & 0xFFu) || reply[1] != (transactionId >> 8)) return false;
    if ((reply[3] & 0xF0u) != 0) return false;
    return ((reply[6] << 8) | reply[7]) == 1;
}

}  // namespace findlark::indexer::detail
