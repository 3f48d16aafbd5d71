#include "shared/common/zstream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace findlark {
namespace {

// zlib counts a single call's buffers in 32 bits; larger buffers go in slices.
constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();
constexpr std::size_t kInflateStep = std::size_t{64} << 10;

std::string ZlibMessage(const z_stream& stream, int code) {
    return stream.msg != nullptr ? stream.msg : zError(code);
}

uInt Slice(std::size_t available) { return static_cast<uInt>(std::min(available, kMaxSlice)); }

// Frees the zlib state on every way out.
class InflateState {
public:
    InflateState() {
        const int code = inflateInit(&FStream);
        if (code != Z_OK) throw EZDecompressionError(ZlibMessage(FStream, code));
    }
    ~InflateState() { inflateEnd(&FStream); }
    InflateState(const InflateState&) = delete;
    InflateState& operator=(const InflateState&) = delete;
    z_stream& Stream() { return FStream; }

private:
    z_stream FStream{};
};

class DeflateState {
public:
    DeflateState() {
        const int code = deflateInit(&FStream, Z_BEST_COMPRESSION);
        if (code != Z_OK) throw EZCompressionError(ZlibMessage(FStream, code));
    }
    ~DeflateState() { deflateEnd(&FStream); }
    DeflateState(const DeflateState&) = delete;
    DeflateState& operator=(const DeflateState&) = delete;
    z_stream& Stream() { return FStream; }

private:
    z_stream FStream{};
};

}  // namespace

void CompressStream(TBytes& data) {
    DeflateState state;
    z_stream& stream = state.Stream();
    TBytes output(compressBound(static_cast<uLong>(data.size())));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        if (produced == output.size()) output.resize(output.size() * 2);
        stream.next_in = data.data() + consumed;
        stream.avail_in = Slice(data.size() - consumed);
        stream.next_out = output.data() + produced;
        stream.avail_out = Slice(output.size() - produced);
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const bool last = data.size() - consumed == inBefore;
        const int code = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += inBefore - stream.avail_in;
        produced += outBefore - stream.avail_out;
        if (code == Z_STREAM_END) break;
        if (code != Z_OK && code != Z_BUF_ERROR) throw EZCompressionError(ZlibMessage(stream, code));
    }
    output.resize(produced);
    data.swap(output);
}

void DecompressStream(TBytes& data, std::size_t maxInflatedSize) {
    const auto tooBig = [maxInflatedSize] {
        return EZDecompressionError("Decompressed data exceeds the limit of " +
                                    std::to_string(maxInflatedSize) + " bytes");
    };
    // One byte beyond the limit tells a stream of exactly the limit from a bigger one.
    const std::size_t capacity =
        maxInflatedSize < std::numeric_limits<std::size_t>::max() ? maxInflatedSize + 1
                                                                  : maxInflatedSize;
    InflateState state;
    z_stream& stream = state.Stream();
    TBytes output;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        if (produced == output.size()) {
            if (produced > maxInflatedSize) throw tooBig();
            const std::size_t growth = std::max(kInflateStep, produced);
            output.resize(produced + std::min(growth, capacity - produced));
        }
        stream.next_in = data.data() + consumed;
        stream.avail_in = Slice(data.size() - consumed);
        stream.next_out = output.data() + produced;
        stream.avail_out = Slice(output.size() - produced);
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const int code = inflate(&stream, Z_NO_FLUSH);
        consumed += inBefore - stream.avail_in;
        produced += outBefore - stream.avail_out;
        if (code == Z_STREAM_END) break;
        if (code == Z_OK) continue;
        if (code == Z_BUF_ERROR && produced == output.size()) continue;  // needs more room
        if (code == Z_BUF_ERROR && consumed == data.size())
            throw EZDecompressionError("Unexpected end of compressed data");
        throw EZDecompressionError(ZlibMessage(stream, code));
    }
    if (produced > maxInflatedSize) throw tooBig();
    if (consumed != data.size())
        throw EZDecompressionError("Unexpected data after the end of the compressed stream");
    output.resize(produced);
    data.swap(output);
}

}  // namespace findlark
