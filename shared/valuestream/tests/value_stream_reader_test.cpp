/*
 * Checks the value stream reader against bytes from the writer and against hand-built byte
 * sequences. A search-reply shape of two integers and a list of seven-field rows is written and
 * read back, and the rows are compared field by field. Other tests feed tagged bytes straight in,
 * to show which encodings each read call accepts. They also check the errors raised for wrong
 * tags, truncated data, huge announced lengths and a NaN date. A UTF-16 length of 0xFFFFFFFF units
 * is reported as 8589934590 bytes, two per unit.
 */
#include "shared/valuestream/value_stream_reader.h"
#include "shared/valuestream/value_stream_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "tests/support/param_name.h"

namespace findlark {
namespace {

// The field types choose the reader calls: Size uses ReadInt64, Date uses ReadDate and the int32
// fields use ReadInteger. The defaulted == lets whole vectors of rows be compared.
struct TSearchRow {
    std::string Path;
    std::string Name;
    std::int64_t Size;
    double Date;
    std::int32_t Attributes;
    std::string Computer;
    std::int32_t Alive;
    friend bool operator==(const TSearchRow&, const TSearchRow&) = default;
};

// Writes exactly the sequence that ReadSearchReply reads back; the stream carries no field names,
// so the two must change together.
TBytes WriteSearchReply(const std::vector<TSearchRow>& rows) {
    TBytes bytes;
    TValueStreamWriter writer(bytes);
    writer.WriteInteger(1);
    writer.WriteInteger(7);
    writer.WriteListBegin();
    for (const TSearchRow& row : rows) {
        writer.WriteString(row.Path);
        writer.WriteString(row.Name);
        writer.WriteInt64(row.Size);
        writer.WriteDate(row.Date);
        writer.WriteInteger(row.Attributes);
        writer.WriteString(row.Computer);
        writer.WriteInteger(row.Alive);
    }
    writer.WriteListEnd();
    writer.Flush();
    return bytes;
}

std::vector<TSearchRow> ReadSearchReply(const TBytes& bytes) {
    TValueStreamReader reader(bytes);
    // EXPECT rather than ASSERT, so a wrong header is reported and reading still goes on.
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.ReadInteger(), 7);
    reader.ReadListBegin();
    std::vector<TSearchRow> rows;
    // EndOfList looks at the next tag without consuming it. The loop stops on the list end, and
    // ReadListEnd below takes that tag.
    while (!reader.EndOfList()) {
        TSearchRow row;
        row.Path = reader.ReadString();
        row.Name = reader.ReadString();
        row.Size = reader.ReadInt64();
        row.Date = reader.ReadDate();
        row.Attributes = reader.ReadInteger();
        row.Computer = reader.ReadString();
        row.Alive = reader.ReadInteger();
        rows.push_back(row);
    }
    reader.ReadListEnd();
    // AtEnd confirms that no bytes follow the list, which catches a writer that emits more than is
    // read.
    EXPECT_TRUE(reader.AtEnd());
    return rows;
}

TEST(ValueStream, SearchReplyRoundTrips) {
    // The rows cover sizes beyond 32 bits and below zero, two-, three- and four-byte UTF-8, a
    // negative attribute, and strings of 300 and 5000 characters. The round trip must keep every
    // value exactly.
    const std::vector<TSearchRow> rows{
        {"", "share", 0, 45000.25, 16, "\\\\PC1", 1},
        {"share\\Musik\\", "Caf\xC3\xA9 del Mar.mp3", 5000000000LL, 44197.5, 32, "\\\\192.168.0.7", 0},
        {"\xE4\xB8\xAD\xE6\x96\x87\\", "\xE6\x96\x87\xE4\xBB\xB6.txt", 3000000000LL, 1.0, 0x21, "\\\\PC1", 1},
        {"docs\\", "smile \xF0\x9F\x98\x80.png", 100, 0.0, -1, "\\\\" + std::string(300, 'N'), 1},
        {std::string(5000, 'p') + "\\", std::string(255, 'n'), -5, 36526.999, 128, "\\\\PC2", 0},
    };
    EXPECT_EQ(ReadSearchReply(WriteSearchReply(rows)), rows);
}

TEST(ValueStream, SearchWithoutMatches) {
    const TBytes bytes = WriteSearchReply({});
    // Traced through WriteSearchReply, these are integer 1 and integer 7, each as tag 0x02 with
    // one byte, then the list begin and the list end.
    EXPECT_EQ(bytes, (TBytes{0x02, 0x01, 0x02, 0x07, 0x01, 0x00}));
    EXPECT_TRUE(ReadSearchReply(bytes).empty());
}

TEST(ValueStreamReader, EndOfListDoesNotConsume) {
    const TBytes bytes{0x00};
    TValueStreamReader reader(bytes);
    EXPECT_TRUE(reader.EndOfList());
    // A second call gives the same answer, which shows the first call left the list end in place.
    EXPECT_TRUE(reader.EndOfList());
    reader.ReadListEnd();
    EXPECT_TRUE(reader.AtEnd());
}

// Forms the writer never picks are still read.
TEST(ValueStreamReader, ReadsEveryFormOfAKind) {
    // Each read call accepts every width of its kind. ReadInt64 takes the 1-, 4- and 8-byte forms,
    // and the one-byte 0x80 is sign-extended to -128. ReadString decodes the long-form, UTF-8 and
    // UTF-16 texts alike.
    const TBytes bytes{0x02, 0xFF,                                            // -1
                       0x03, 0x00, 0x80,                                      // -32768
                       0x04, 0x01, 0x00, 0x00, 0x00,                          // 1 in four bytes
                       0x13, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 2 in eight bytes
                       0x02, 0x80,                                            // -128 as 64-bit
                       0x0C, 0x02, 0x00, 0x00, 0x00, 'a', 'b',                // short text, long form
                       0x14, 0x01, 0x00, 0x00, 0x00, 'c',                     // ASCII as UTF-8
                       0x12, 0x01, 0x00, 0x00, 0x00, 'd', 0x00,               // ASCII as UTF-16
                       0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0xD8,              // a lone surrogate
                       0x14, 0x01, 0x00, 0x00, 0x00, 0xFF};                   // invalid UTF-8
    TValueStreamReader reader(bytes);
    EXPECT_EQ(reader.ReadInteger(), -1);
    EXPECT_EQ(reader.ReadInteger(), -32768);
    EXPECT_EQ(reader.ReadInt64(), 1);
    EXPECT_EQ(reader.ReadInt64(), 2);
    EXPECT_EQ(reader.ReadInt64(), -128);
    EXPECT_EQ(reader.ReadString(), "ab");
    EXPECT_EQ(reader.ReadString(), "c");
    EXPECT_EQ(reader.ReadString(), "d");
    // A lone surrogate and an invalid UTF-8 byte both come back as U+FFFD, EF BF BD in UTF-8,
    // instead of raising.
    EXPECT_EQ(reader.ReadString(), "\xEF\xBF\xBD");
    EXPECT_EQ(reader.ReadString(), "\xEF\xBF\xBD");
    EXPECT_TRUE(reader.AtEnd());
}

struct TErrorCase {
    const char* Name;
    TBytes Data;
    // Read performs the one call under test, and MessagePart only has to appear somewhere in the
    // error text.
    std::function<void(TValueStreamReader&)> Read;
    const char* MessagePart;
};

void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.Name; }

class ReaderErrorTest : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ReaderErrorTest, RaisesAFormatError) {
    const TErrorCase& c = GetParam();
    TValueStreamReader reader(c.Data);
    try {
        c.Read(reader);
        // Reached only if Read returned without raising.
        FAIL() << "no error";
    } catch (const EValueStreamError& e) {
        EXPECT_NE(std::string(e.what()).find(c.MessagePart), std::string::npos) << e.what();
    }
}

// Each lambda wraps one read call and drops its result, so a case needs only its bytes and the
// call to make.
const auto kInteger = [](TValueStreamReader& r) { r.ReadInteger(); };
const auto kInt64 = [](TValueStreamReader& r) { r.ReadInt64(); };
const auto kString = [](TValueStreamReader& r) { r.ReadString(); };
const auto kDate = [](TValueStreamReader& r) { r.ReadDate(); };

// Tag 0x11, as in the truncated date case, then the 8 bytes of a quiet NaN, lowest first. The
// length is right, so the error comes from the value alone.
TBytes NaNDate() {
    TBytes bytes{0x11};
    const auto bits = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    WrongTags, ReaderErrorTest,
    ::testing::Values(
        TErrorCase{"64-bit where 32-bit expected", {0x13, 0, 0, 0, 0, 0, 0, 0, 0}, kInteger,
                   "expected an integer, found tag 0x13 at offset 0"},
        TErrorCase{"unknown tag", {0x07, 0x00}, kInt64, "found tag 0x07"},
        TErrorCase{"integer where string expected", {0x02, 0x01}, kString, "expected a string"},
        TErrorCase{"string where date expected", {0x06, 0x00}, kDate, "expected a date"},
        TErrorCase{"list end where list start expected", {0x00}, [](TValueStreamReader& r) { r.ReadListBegin(); },
                   "expected a list start"},
        TErrorCase{"value where list end expected", {0x02, 0x01}, [](TValueStreamReader& r) { r.ReadListEnd(); },
                   "expected a list end"},
        TErrorCase{"not a date", NaNDate(), kDate, "is not a number"}),
                         findlark::testsupport::CaseIndex{});

// Each case stops short of what its tag announces. An empty stream gets a different message from a
// value cut in the middle, and EndOfList also needs a byte to look at.
INSTANTIATE_TEST_SUITE_P(
    Truncated, ReaderErrorTest,
    ::testing::Values(
        TErrorCase{"no data", {}, kInteger, "ends where a value was expected"},
        TErrorCase{"no data at a list's end", {}, [](TValueStreamReader& r) { r.EndOfList(); },
                   "ends where a value was expected"},
        TErrorCase{"1-byte integer", {0x02}, kInteger, "runs past the end"},
        TErrorCase{"2-byte integer", {0x03, 0x01}, kInteger, "runs past the end"},
        TErrorCase{"4-byte integer", {0x04, 0x01, 0x02, 0x03}, kInteger, "runs past the end"},
        TErrorCase{"8-byte integer", {0x13, 1, 2, 3, 4, 5, 6, 7}, kInt64, "runs past the end"},
        TErrorCase{"date", {0x11, 1, 2, 3, 4, 5, 6, 7}, kDate, "runs past the end"},
        TErrorCase{"short text", {0x06, 0x05, 'a', 'b'}, kString, "runs past the end"},
        TErrorCase{"length field", {0x14, 0x01, 0x00}, kString, "runs past the end"},
        TErrorCase{"UTF-16 half unit", {0x12, 0x02, 0, 0, 0, 'a', 0, 'b'}, kString, "runs past the end"}),
                         findlark::testsupport::CaseIndex{});

// Announced lengths far beyond the data fail before anything is allocated for them.
INSTANTIATE_TEST_SUITE_P(
    HugeLengths, ReaderErrorTest,
    ::testing::Values(TErrorCase{"ASCII", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, kString, "4294967295 bytes"},
                      TErrorCase{"UTF-8", {0x14, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, kString, "runs past the end"},
                      TErrorCase{"UTF-16", {0x12, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, kString,
                                 "8589934590 bytes"}),
                         findlark::testsupport::CaseIndex{});

TEST(ValueStreamReader, ErrorsAreSystemExceptions) {
    const TBytes bytes{0x07};
    TValueStreamReader reader(bytes);
    // EValueStreamError is caught as Exception, the same type the transport tests catch for
    // refused requests.
    EXPECT_THROW(reader.ReadInteger(), Exception);
}

}  // namespace
}  // namespace findlark
