/*
 * Checks the exact bytes the value stream writer produces. Each parameterised case pairs a name, a
 * lambda that drives a TValueStreamWriter, and the expected bytes; Written runs the lambda against
 * an empty target. The integer cases sit on each boundary between the 1-, 2-, 4- and 8-byte forms,
 * and the string cases sit on each choice between the ASCII, UTF-8 and UTF-16 forms. Two plain
 * tests check when buffered bytes reach the target and that order holds when writes overflow the
 * writer's 4096-byte buffer.
 */
#include "shared/valuestream/value_stream_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include "tests/support/param_name.h"

namespace findlark {
namespace {

TBytes Written(const std::function<void(TValueStreamWriter&)>& write) {
    TBytes bytes;
    {
        // The writer is scoped so that its destructor flushes into bytes before they are returned;
        // reading bytes inside the block could miss the buffered tail.
        TValueStreamWriter writer(bytes);
        write(writer);
    }
    return bytes;
}

struct TWriteCase {
    const char* Name;
    std::function<void(TValueStreamWriter&)> Write;
    TBytes Expected;
};

// gtest prints a failing parameter with PrintTo, so a failure shows the case name instead of a
// dump of the lambda and bytes.
void PrintTo(const TWriteCase& c, std::ostream* os) { *os << c.Name; }

class WriterTest : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(WriterTest, WritesTheSmallestFormLittleEndian) {
    EXPECT_EQ(Written(GetParam().Write), GetParam().Expected);
}

// The lambdas capture the value by copy, so each case keeps its own input after these factories
// return.
TWriteCase Int(const char* name, std::int32_t value, TBytes expected) {
    return {name, [value](TValueStreamWriter& w) { w.WriteInteger(value); }, std::move(expected)};
}
TWriteCase Int64(const char* name, std::int64_t value, TBytes expected) {
    return {name, [value](TValueStreamWriter& w) { w.WriteInt64(value); }, std::move(expected)};
}
TWriteCase Str(const char* name, std::string value, TBytes expected) {
    return {name, [value](TValueStreamWriter& w) { w.WriteString(value); }, std::move(expected)};
}

// Each pair brackets a limit: -128 and 127 still take the 1-byte form (tag 0x02), while -129 and
// 128 need two bytes. For example, -129 is 0xFFFFFF7F as 32 bits, and its low two bytes go out as
// 0x7F 0xFF. The CaseIndex object fills the name-generator argument of the instantiation.
INSTANTIATE_TEST_SUITE_P(
    Integers, WriterTest,
    ::testing::Values(Int("100", 100, {0x02, 0x64}), Int("-128", -128, {0x02, 0x80}),
                      Int("127", 127, {0x02, 0x7F}), Int("-129", -129, {0x03, 0x7F, 0xFF}),
                      Int("128", 128, {0x03, 0x80, 0x00}), Int("-32768", -32768, {0x03, 0x00, 0x80}),
                      Int("32767", 32767, {0x03, 0xFF, 0x7F}),
                      Int("-32769", -32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}),
                      Int("32768", 32768, {0x04, 0x00, 0x80, 0x00, 0x00}),
                      Int("INT32_MIN", std::numeric_limits<std::int32_t>::min(), {0x04, 0x00, 0x00, 0x00, 0x80}),
                      Int("INT32_MAX", std::numeric_limits<std::int32_t>::max(), {0x04, 0xFF, 0xFF, 0xFF, 0x7F}),
                      // 64-bit values take the 32-bit forms when they fit
                      Int64("64-bit 100", 100, {0x02, 0x64}),
                      Int64("64-bit INT32_MIN", std::numeric_limits<std::int32_t>::min(), {0x04, 0x00, 0x00, 0x00, 0x80}),
                      Int64("64-bit INT32_MAX + 1", 2147483648LL, {0x13, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}),
                      Int64("3 000 000 000", 3000000000LL, {0x13, 0x00, 0x5E, 0xD0, 0xB2, 0, 0, 0, 0}),
                      Int64("5 000 000 000", 5000000000LL, {0x13, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0}),
                      Int64("INT32_MIN - 1", -2147483649LL, {0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF})),
                         findlark::testsupport::CaseIndex{});

// Builds the expected encoding of `length` letters 'a'. Tag 0x06 gets a one-byte length, and any
// other tag gets four little-endian length bytes, so 256 becomes 00 01 00 00.
TBytes AsciiString(std::uint8_t tag, std::size_t length) {
    TBytes bytes{tag};
    if (tag == 0x06) {
        bytes.push_back(static_cast<std::uint8_t>(length));
    } else {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), length, 'a');
    return bytes;
}

// Every string case follows the writer's rule of UTF-8 byte count against twice the UTF-16 unit
// count: "Café" gives 5 < 8 and takes the UTF-8 tag, "é" gives 2 < 2, which is false, and takes
// UTF-16, and "" gives 0 < 0 and so takes UTF-16 with a zero count.
INSTANTIATE_TEST_SUITE_P(
    Strings, WriterTest,
    ::testing::Values(
        Str("empty", "", {0x12, 0, 0, 0, 0}),
        Str("computer name", "\\\\PC1", {0x06, 0x05, '\\', '\\', 'P', 'C', '1'}),
        Str("255 ASCII bytes", std::string(255, 'a'), AsciiString(0x06, 255)),
        Str("256 ASCII bytes", std::string(256, 'a'), AsciiString(0x0C, 256)),
        // "Café": 5 UTF-8 bytes against 8 UTF-16 bytes
        Str("accented Latin", "Caf\xC3\xA9", {0x14, 5, 0, 0, 0, 'C', 'a', 'f', 0xC3, 0xA9}),
        // a lone "é" is 2 bytes either way: not shorter in UTF-8
        Str("single accented letter", "\xC3\xA9", {0x12, 1, 0, 0, 0, 0xE9, 0x00}),
        // two CJK characters: 6 UTF-8 bytes against 4
        Str("Chinese only", "\xE4\xB8\xAD\xE6\x96\x87", {0x12, 2, 0, 0, 0, 0x2D, 0x4E, 0x87, 0x65}),
        // U+1F600: 4 bytes either way; a surrogate pair on the wire
        Str("surrogate pair", "\xF0\x9F\x98\x80", {0x12, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}),
        // invalid UTF-8 never reaches the wire
        Str("invalid UTF-8", "a\xFF", {0x12, 2, 0, 0, 0, 'a', 0, 0xFD, 0xFF})),
                         findlark::testsupport::CaseIndex{});

INSTANTIATE_TEST_SUITE_P(
    Others, WriterTest,
    ::testing::Values(
        TWriteCase{"date 1.5", [](TValueStreamWriter& w) { w.WriteDate(1.5); },
                   {0x11, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        TWriteCase{"list", [](TValueStreamWriter& w) { w.WriteListBegin(); w.WriteListEnd(); }, {0x01, 0x00}},
        TWriteCase{"search without matches",
                   [](TValueStreamWriter& w) {
                       w.WriteInteger(1);
                       w.WriteInteger(7);
                       w.WriteListBegin();
                       w.WriteListEnd();
                   },
                   {0x02, 0x01, 0x02, 0x07, 0x01, 0x00}}),
                         findlark::testsupport::CaseIndex{});

// The leading 0xAA shows that the writer appends to existing content and never clears it.
TEST(WriterBuffer, ReachesTheTargetOnFlushAndOnReleaseAndAppends) {
    TBytes bytes{0xAA};
    {
        TValueStreamWriter writer(bytes);
        writer.WriteInteger(1);
        // One written integer stays in the writer's own buffer; the target is still untouched
        // until Flush.
        EXPECT_EQ(bytes, (TBytes{0xAA}));
        writer.Flush();
        EXPECT_EQ(bytes, (TBytes{0xAA, 0x02, 0x01}));
        writer.WriteInteger(2);
    }
    EXPECT_EQ(bytes, (TBytes{0xAA, 0x02, 0x01, 0x02, 0x02}));
}

// 3000 two-byte integers make 6000 bytes, so the buffer fills and flushes at 4096. Next come the
// 5-byte string header and then a 5000-byte body, which is larger than the whole buffer and goes
// straight to the target after a flush. The trailing 7 checks that later buffered bytes still
// follow the body.
TEST(WriterBuffer, KeepsOrderAcrossBufferBoundariesAndLongValues) {
    const std::string longText(5000, 'x');
    TBytes expected;
    for (int i = 0; i < 3000; ++i) expected.insert(expected.end(), {0x02, static_cast<std::uint8_t>(i % 100)});
    const TBytes longBytes = AsciiString(0x0C, 5000);
    TBytes longExpected = longBytes;
    // AsciiString fills with 'a'; everything after the 1 tag byte and 4 length bytes is replaced
    // by the 'x' that the test writes.
    std::fill(longExpected.begin() + 5, longExpected.end(), 'x');
    expected.insert(expected.end(), longExpected.begin(), longExpected.end());
    expected.insert(expected.end(), {0x02, 0x07});

    const TBytes bytes = Written([&](TValueStreamWriter& w) {
        for (int i = 0; i < 3000; ++i) w.WriteInteger(i % 100);
        w.WriteString(longText);
        w.WriteInteger(7);
    });
    EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace findlark
