#pragma once
// Search pipe messages apart from the value stream: the 4-byte length in front of each
// message, and the error reply with its test against a result reply.

#include "shared/valuestream/value_stream_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace findlark {

// The longest request document a reader may send (the server reads it in one piece).
inline constexpr std::size_t kMaxSearchRequestBytes = 65534;
// The longest error reply, in UTF-16 code units, "ERROR: " included.
inline constexpr std::size_t kMaxErrorReplyUnits = 32767;

// Unsigned 32-bit little-endian length that precedes a request and a reply body.
std::array<std::uint8_t, 4> EncodeLengthPrefix(std::uint32_t length);
std::uint32_t DecodeLengthPrefix(std::span<const std::uint8_t, 4> prefix);

// "ERROR: " and the message as UTF-16LE without terminator, cut to kMaxErrorReplyUnits
// code units on a character boundary.
TBytes MakeErrorReply(std::string_view message);

// A body longer than 6 bytes whose first 12 bytes are "ERROR:" in UTF-16LE; any other
// body is a compressed result.
bool IsErrorReply(std::span<const std::uint8_t> body);

// The whole body decoded as UTF-16LE ("ERROR: " included); an odd last byte is ignored.
std::string ErrorReplyText(std::span<const std::uint8_t> body);

}  // namespace findlark
