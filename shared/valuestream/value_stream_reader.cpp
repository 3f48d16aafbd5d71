/*
 * Decodes the tagged value stream from a borrowed byte span, keeping a read position that every
 * successful read advances. Each public read first takes the tag through PeekTag/TakeTag, and then
 * pulls the payload through Take. Take bounds-checks against the remaining bytes before anything
 * is copied or allocated. Failures raise EValueStreamError with the offending tag and offset. Text
 * arrives either as bytes checked for valid UTF-8 or as UTF-16 code units, and both become UTF-8
 * strings.
 */
#include "shared/valuestream/value_stream_reader.h"

#include "platform/utf.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace findlark {
namespace {

std::string TagText(std::uint8_t tag) {
    char text[8];
    // "0x" plus two hex digits plus the terminator is 5 characters, well within the 8-byte buffer.
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(tag));
    return text;
}

// Sign-extends the low `size` bytes of a little-endian number.
std::int64_t SignExtend(std::uint64_t bits, std::size_t size) {
    // Moves the top byte of the number to bit 63 and shifts back arithmetically. For size 1, 0x80
    // is shifted by 56 and back, which gives -128. Size must be 1 to 8; size 0 would make a shift
    // of 64.
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

}  // namespace

TValueStreamReader::TValueStreamReader(std::span<const std::uint8_t> data) : FData(data) {}

std::uint8_t TValueStreamReader::PeekTag() const {
    // Reaching the end where a tag is due is an error; EndOfList relies on this too, so it throws
    // instead of returning false on truncated data.
    if (FPos >= FData.size())
        throw EValueStreamError("Invalid value stream: the data ends where a value was expected");
    return FData[FPos];
}

std::uint8_t TValueStreamReader::TakeTag() {
    const std::uint8_t tag = PeekTag();
    ++FPos;
    return tag;
}

void TValueStreamReader::Unexpected(std::uint8_t tag, const char* expected) const {
    // FPos - 1 is the offset of the tag just taken, because every caller calls TakeTag before
    // Unexpected.
    throw EValueStreamError("Invalid value stream: expected " + std::string(expected) + ", found tag " +
                            TagText(tag) + " at offset " + std::to_string(FPos - 1));
}

std::span<const std::uint8_t> TValueStreamReader::Take(std::uint64_t size) {
    // Compared as size against the remaining bytes, never FPos + size against the size, so a huge
    // 64-bit length from the wire cannot overflow; FPos never exceeds the data size, so the
    // subtraction is safe.
    if (size > FData.size() - FPos)
        throw EValueStreamError("Invalid value stream: a value of " + std::to_string(size) +
                                " bytes at offset " + std::to_string(FPos) + " runs past the end of the data");
    const auto part = FData.subspan(FPos, static_cast<std::size_t>(size));
    FPos += static_cast<std::size_t>(size);
    return part;
}

std::uint64_t TValueStreamReader::TakeLittleEndian(std::size_t size) {
    const auto bytes = Take(size);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

std::string TValueStreamReader::TakeText(std::uint64_t size) {
    const auto bytes = Take(size);
    std::string text(bytes.begin(), bytes.end());
    // Round-tripping through UTF-16 replaces invalid sequences, as the header states for
    // ReadString; valid text is returned byte for byte.
    if (!IsValidUtf8(text)) text = Utf16ToUtf8(Utf8ToUtf16(text));
    return text;
}

std::int32_t TValueStreamReader::ReadInteger() {
    const std::uint8_t tag = TakeTag();
    switch (tag) {
        case vtInt8:
            return static_cast<std::int32_t>(SignExtend(TakeLittleEndian(1), 1));
        case vtInt16:
            return static_cast<std::int32_t>(SignExtend(TakeLittleEndian(2), 2));
        case vtInt32:
            return static_cast<std::int32_t>(SignExtend(TakeLittleEndian(4), 4));
        default:
            Unexpected(tag, "an integer");
    }
}

std::int64_t TValueStreamReader::ReadInt64() {
    // Anything that is not the 8-byte tag is handed to ReadInteger, which takes the tag itself and
    // reports a mismatch as "an integer".
    if (PeekTag() != vtInt64) return ReadInteger();
    // The tag was only peeked, so it is skipped here before the 8 payload bytes.
    ++FPos;
    return static_cast<std::int64_t>(TakeLittleEndian(8));
}

std::string TValueStreamReader::ReadString() {
    const std::uint8_t tag = TakeTag();
    switch (tag) {
        case vtString:
            return TakeText(TakeLittleEndian(1));
        case vtLongString:
        case vtUtf8String:
            return TakeText(TakeLittleEndian(4));
        case vtUtf16String: {
            const std::uint64_t units = TakeLittleEndian(4);
            // The length check in Take runs before the u16string is sized, so a forged count
            // cannot cause a large allocation. units is at most 2^32 - 1, so doubling it fits in
            // 64 bits.
            const auto bytes = Take(units * 2);
            std::u16string wide(static_cast<std::size_t>(units), u'\0');
            for (std::size_t i = 0; i < wide.size(); ++i)
                wide[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            return Utf16ToUtf8(wide);
        }
        default:
            Unexpected(tag, "a string");
    }
}

double TValueStreamReader::ReadDate() {
    const std::uint8_t tag = TakeTag();
    if (tag != vtDate) Unexpected(tag, "a date");
    const double value = std::bit_cast<double>(TakeLittleEndian(8));
    if (!std::isfinite(value))
        throw EValueStreamError("Invalid value stream: a date at offset " + std::to_string(FPos - 8) +
                                " is not a number");
    return value;
}

void TValueStreamReader::ReadListBegin() {
    const std::uint8_t tag = TakeTag();
    if (tag != vtListBegin) Unexpected(tag, "a list start");
}

void TValueStreamReader::ReadListEnd() {
    const std::uint8_t tag = TakeTag();
    if (tag != vtListEnd) Unexpected(tag, "a list end");
}

bool TValueStreamReader::EndOfList() const { return PeekTag() == vtListEnd; }

}  // namespace findlark
