#pragma once
// The NetBIOS name query of a broadcast name resolution and its positive answer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/net/netbios_name.h"

namespace findlark::detail {

inline constexpr std::size_t kNameQuerySize = 50;
using TNameQuery = std::array<std::uint8_t, kNameQuerySize>;

// A broadcast query (recursion desired) for the NB record of the encoded name.
TNameQuery BuildNameQuery(std::uint16_t transactionId, const TEncodedNetBiosName& name);

// The first address of a positive name query response to the query with this id and
// name (network byte order); nothing for any other datagram or a malformed one.
std::optional<std::uint32_t> NameQueryAnswer(std::span<const std::uint8_t> reply, std::uint16_t transactionId,
                                             const TEncodedNetBiosName& name);

}  // namespace findlark::detail
