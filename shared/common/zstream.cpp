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

// One run of zlib (deflate or inflate) over a whole input buffer into an output buffer
// the caller grows: owns zlib's state, freed on every way out, feeds the buffers in
// slices zlib can count and keeps track of how far it has come. A failed start raises
// TError with zlib's message.
template <class TError, int (*End)(z_streamp)>
class ZlibPass {
public:
    template <class TStart>
    ZlibPass(TStart start, TBytes& input, TBytes& output) : FInput(input), FOutput(output) {
        const int code = start(FStream);
        if (code != Z_OK) throw TError(Message(code));
    }
    ~ZlibPass() { End(&FStream); }
    ZlibPass(const ZlibPass&) = delete;
    ZlibPass& operator=(const ZlibPass&) = delete;

    // Lets work take what is left of the input and fill the room left in the output.
    int Run(int (*work)(z_streamp, int), int flush) {
        FStream.next_in = FInput.data() + FConsumed;
        FStream.avail_in = Slice(FInput.size() - FConsumed);
        FStream.next_out = FOutput.data() + FProduced;
        FStream.avail_out = Slice(FOutput.size() - FProduced);
        const uInt inBefore = FStream.avail_in;
        const uInt outBefore = FStream.avail_out;
        const int code = work(&FStream, flush);
        FConsumed += inBefore - FStream.avail_in;
        FProduced += outBefore - FStream.avail_out;
        return code;
    }

    // Whether the next Run hands zlib the rest of the input.
    bool InputEndsInNextSlice() const { return FInput.size() - FConsumed <= kMaxSlice; }
    std::size_t Consumed() const noexcept { return FConsumed; }
    std::size_t Produced() const noexcept { return FProduced; }
    std::string Message(int code) const { return ZlibMessage(FStream, code); }

private:
    TBytes& FInput;
    TBytes& FOutput;
    z_stream FStream{};
    std::size_t FConsumed = 0;
    std::size_t FProduced = 0;
};

using DeflatePass = ZlibPass<EZCompressionError, deflateEnd>;
using InflatePass = ZlibPass<EZDecompressionError, inflateEnd>;

}  // namespace

void CompressStream(TBytes& data) {
    TBytes output(compressBound(static_cast<uLong>(data.size())));
    DeflatePass pass([](z_stream& stream) { return deflateInit(&stream, Z_BEST_COMPRESSION); }, data, output);
    for (;;) {
        if (pass.Produced() == output.size()) output.resize(output.size() * 2);
        const int code = pass.Run(deflate, pass.InputEndsInNextSlice() ? Z_FINISH : Z_NO_FLUSH);
        if (code == Z_STREAM_END) break;
        if (code != Z_OK && code != Z_BUF_ERROR) throw EZCompressionError(pass.Message(code));
    }
    output.resize(pass.Produced());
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
    TBytes output;
    InflatePass pass([](z_stream& stream) { return inflateInit(&stream); }, data, output);
    for (;;) {
        if (pass.Produced() == output.size()) {
            if (pass.Produced() > maxInflatedSize) throw tooBig();
            const std::size_t growth = std::max(kInflateStep, pass.Produced());
            output.resize(pass.Produced() + std::min(growth, capacity - pass.Produced()));
        }
        const int code = pass.Run(inflate, Z_NO_FLUSH);
        if (code == Z_STREAM_END) break;
        if (code == Z_OK) continue;
        if (code == Z_BUF_ERROR && pass.Produced() == output.size()) continue;  // needs more room
        if (code == Z_BUF_ERROR && pass.Consumed() == data.size())
            throw EZDecompressionError("Unexpected end of compressed data");
        throw EZDecompressionError(pass.Message(code));
    }
    if (pass.Produced() > maxInflatedSize) throw tooBig();
    if (pass.Consumed() != data.size())
        throw EZDecompressionError("Unexpected data after the end of the compressed stream");
    output.resize(pass.Produced());
    data.swap(output);
}

}  // namespace findlark
