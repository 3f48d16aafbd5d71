#pragma once
// The value stream of search and browse replies: a sequence of tagged values, each
// starting with a one-byte tag; every multi-byte number is little-endian.

#include <cstdint>

#include "platform/bytes.h"
#include "platform/errors.h"

namespace findlark {

enum TValueTag : std::uint8_t {
    vtListEnd = 0x00,
    vtListBegin = 0x01,
    vtInt8 = 0x02,
    vtInt16 = 0x03,
    vtInt32 = 0x04,
    vtString = 0x06,      // 1-byte length, ASCII
    vtLongString = 0x0C,  // 4-byte length, ASCII
    vtDate = 0x11,        // IEEE double, days since 30 December 1899
    vtUtf16String = 0x12, // 4-byte count of UTF-16 code units, UTF-16LE
    vtInt64 = 0x13,
    vtUtf8String = 0x14,  // 4-byte byte count, UTF-8
};

// A value stream that does not hold what the reader expects: an unexpected tag, or
// data that ends inside a value.
class EValueStreamError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace findlark
