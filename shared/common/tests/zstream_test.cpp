/*
 * Round-trip and error checks of the zlib stream layer. Compressed data must inflate back to its
 * input. Damaged, truncated, padded or oversized streams must raise EZDecompressionError and leave
 * the caller's bytes as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shared/common/zstream.h"

namespace findlark {
namespace {

// Deterministic data from a linear congruential generator. With random set, each byte is the top
// byte of the state, giving data that hardly compresses; otherwise the bytes repeat 0 to 6 and
// compress well.
TBytes Pattern(std::size_t size, bool random) {
    TBytes data(size);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = random ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>(i % 7);
    }
    return data;
}

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

TEST(ZStream, RoundTripsAsOneZlibStreamAtLevel9) {
    for (const TBytes& original : {TBytes{}, Bytes("hello"), Pattern(1 << 20, false),
                                   Pattern(300'000, true)}) {
        TBytes data = original;
        CompressStream(data);
        // Six bytes is the smallest zlib stream: the two header bytes and the four-byte checksum
        // trailer.
        ASSERT_GE(data.size(), 6u);
        EXPECT_EQ(data[0], 0x78);  // deflate, 32 KiB window
        EXPECT_EQ(data[1], 0xDA);  // level 9
        DecompressStream(data);
        EXPECT_EQ(data, original);
    }
}

// Decompresses a copy, expecting an error whose message contains the text; the
// content stays as it was.
void ExpectError(const TBytes& input, const std::string& message, std::size_t limit) {
    TBytes data = input;
    try {
        DecompressStream(data, limit);
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EZDecompressionError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        EXPECT_EQ(data, input);
    }
}

// Cutting three bytes removes part of the checksum trailer, so inflate runs out of input. An extra
// zero byte sits after the stream's end. Flipping bits in the last byte breaks the checksum.
TEST(ZStream, DamagedBodiesRaise) {
    TBytes good = Bytes("a reply body, a reply body, a reply body");
    CompressStream(good);

    TBytes truncated = good;
    truncated.resize(good.size() - 3);
    TBytes trailing = good;
    trailing.push_back(0);
    TBytes flipped = good;
    flipped[good.size() - 1] ^= 0x55;

    ExpectError(Bytes("not a zlib stream"), "incorrect header check", kDefaultMaxInflatedSize);
    ExpectError(TBytes{}, "Unexpected end", kDefaultMaxInflatedSize);
    ExpectError(truncated, "Unexpected end", kDefaultMaxInflatedSize);
    ExpectError(trailing, "after the end", kDefaultMaxInflatedSize);
    ExpectError(flipped, "incorrect data check", kDefaultMaxInflatedSize);
}

TEST(ZStream, InflatedSizeIsLimited) {
    // A limit one byte short of the inflated size fails, while a limit equal to it succeeds, so
    // the limit is inclusive.
    const TBytes original(4 << 20, 0);  // 4 MiB of zeros compress to a few KiB
    TBytes bomb = original;
    CompressStream(bomb);
    ExpectError(bomb, "exceeds the limit of 1048576 bytes", 1 << 20);
    ExpectError(bomb, "exceeds the limit", original.size() - 1);
    TBytes exact = bomb;
    DecompressStream(exact, original.size());
    EXPECT_EQ(exact, original);
}

}  // namespace
}  // namespace findlark
