#pragma once
// The NetBIOS node-status request with which a computer is asked whether it is there,
// and the test of a reply that counts as its answer.

#include <array>
#include <cstdint>
#include <span>

namespace findlark::indexer::detail {

inline constexpr std::size_t kNodeStatusRequestSize = 50;
inline constexpr std::size_t kNodeStatusReplyBufferSize = 2049;
using TNodeStatusRequest = std::array<std::uint8_t, kNodeStatusRequestSize>;

// A query of the wildcard name "*" for its node status, the transaction id low byte
// first.
TNodeStatusRequest BuildNodeStatusRequest(std::uint16_t transactionId);

// At least 12 bytes, the first two equal to the transaction id as sent, the upper four
// bits of the fourth byte 0, and an answer count (bytes 6 and 7, big-endian) of 1.
bool IsNodeStatusAnswer(std::span<const std::uint8_t> reply, std::uint16_t transactionId);

}  // namespace findlark::indexer::detail
