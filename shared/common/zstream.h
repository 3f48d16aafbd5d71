#pragma once
// The zlib layer of the search replies: the whole body is one zlib stream (RFC 1950,
// compression level 9), compressed and inflated in place.

#include <cstddef>

#include "platform/errors.h"
#include "platform/bytes.h"

namespace findlark {

class EZCompressionError : public Exception {
public:
    using Exception::Exception;
};

class EZDecompressionError : public Exception {
public:
    using Exception::Exception;
};

// Replies come from the network: inflating stops with an error beyond this size.
inline constexpr std::size_t kDefaultMaxInflatedSize = std::size_t{256} << 20;

// Replaces the content by its zlib stream at level 9.
void CompressStream(TBytes& data);

// Replaces the content, which must be exactly one complete zlib stream, by the
// inflated bytes. Raises EZDecompressionError with zlib's message for data that is not
// a zlib stream or is damaged, and with its own message for a stream that ends early,
// bytes after the stream's end, or more than maxInflatedSize inflated bytes. On error
// the content is left as it was.
void DecompressStream(TBytes& data, std::size_t maxInflatedSize = kDefaultMaxInflatedSize);

}  // namespace findlark
