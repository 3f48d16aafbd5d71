/*
 * Encodes values into the tagged stream, choosing the smallest integer form and the shortest text
 * form. Every byte passes through PutByte or PutBytes into a fixed 4096-byte buffer, and Flush
 * appends that buffer to the caller's target and empties it. A block too large for the buffer is
 * flushed behind what is pending and then copied straight to the target, so output order matches
 * call order. The destructor performs the final Flush, so the target is complete only once the
 * writer has been flushed or destroyed.
 */
#include "shared/valuestream/value_stream_writer.h"

#include "platform/utf.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

namespace findlark {
namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint32_t CheckedLength(std::size_t length) {
    // Lengths go on the wire as 4 bytes, so text over 4 GiB throws instead of having its length
    // cut short.
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw EValueStreamError("Text too long for the value stream");
    return static_cast<std::uint32_t>(length);
}

}  // namespace

TValueStreamWriter::TValueStreamWriter(TBytes& target) : FTarget(target) {}

TValueStreamWriter::~TValueStreamWriter() { Flush(); }

void TValueStreamWriter::Flush() {
    // Only the first FCount bytes are live; the rest of the array holds stale data from earlier
    // rounds.
    FTarget.insert(FTarget.end(), FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FCount));
    FCount = 0;
}

void TValueStreamWriter::PutByte(std::uint8_t value) {
    if (FCount == FBuffer.size()) Flush();
    FBuffer[FCount++] = value;
}

void TValueStreamWriter::PutBytes(const std::uint8_t* data, std::size_t size) {
    if (FCount + size > FBuffer.size()) {
        Flush();
        // The pending bytes were flushed first, so writing the large block directly to the target
        // keeps it after them.
        if (size > FBuffer.size()) {
            FTarget.insert(FTarget.end(), data, data + size);
            return;
        }
    }
    std::copy(data, data + size, FBuffer.begin() + static_cast<std::ptrdiff_t>(FCount));
    FCount += size;
}

void TValueStreamWriter::PutLittleEndian(std::uint64_t value, std::size_t size) {
    std::uint8_t bytes[8];
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    PutBytes(bytes, size);
}

void TValueStreamWriter::WriteInteger(std::int32_t value) {
    // Two's complement bytes of the value; the reader sign-extends.
    const auto bits = static_cast<std::uint32_t>(value);
    // Range checks pick the form: 100 takes 1 byte, 128 takes 2, and 32768 takes 4. The low bytes
    // of the two's-complement bits are enough because the reader sign-extends them.
    if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max()) {
        PutByte(vtInt8);
        PutLittleEndian(bits, 1);
    } else if (value >= std::numeric_limits<std::int16_t>::min() &&
               value <= std::numeric_limits<std::int16_t>::max()) {
        PutByte(vtInt16);
        PutLittleEndian(bits, 2);
    } else {
        PutByte(vtInt32);
        PutLittleEndian(bits, 4);
    }
}

void TValueStreamWriter::WriteInt64(std::int64_t value) {
    // Values in int32 range reuse the shorter forms, so a reader that only knows ReadInteger still
    // accepts them; 2147483648 is the first positive value that needs tag 0x13.
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        WriteInteger(static_cast<std::int32_t>(value));
        return;
    }
    PutByte(vtInt64);
    PutLittleEndian(static_cast<std::uint64_t>(value), 8);
}

void TValueStreamWriter::WriteString(std::string_view utf8) {
    // Only whole characters go on the wire.
    std::string repaired;
    if (!IsValidUtf8(utf8)) {
        // repaired is declared outside the if, so the view keeps pointing at live storage after
        // the block ends.
        repaired = Utf16ToUtf8(Utf8ToUtf16(utf8));
        utf8 = repaired;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t units = Utf16Length(utf8);
    // UTF-8 is kept only when it is strictly shorter than UTF-16, that is, when its byte count is
    // below twice the unit count. For "Café", 5 < 2×4, so it is kept, and for "é", 2 < 2 is false.
    if (utf8.size() < 2 * units) {
        // Pure ASCII text uses the plain string tags, with a 1-byte length up to 255 and a 4-byte
        // length beyond that.
        if (!IsAscii(utf8)) {
            PutByte(vtUtf8String);
            PutLittleEndian(CheckedLength(utf8.size()), 4);
        } else if (utf8.size() <= 0xFF) {
            PutByte(vtString);
            PutLittleEndian(utf8.size(), 1);
        } else {
            PutByte(vtLongString);
            PutLittleEndian(CheckedLength(utf8.size()), 4);
        }
        PutBytes(bytes, utf8.size());
        return;
    }
    // UTF-16 is no longer than UTF-8 here (CJK text, characters beyond the BMP, or "").
    const std::u16string wide = Utf8ToUtf16(utf8);
    PutByte(vtUtf16String);
    PutLittleEndian(CheckedLength(wide.size()), 4);
    // Each code unit goes out low byte first, and a character outside the BMP writes its two
    // surrogates in order.
    for (const char16_t unit : wide) PutLittleEndian(unit, 2);
}

void TValueStreamWriter::WriteDate(double value) {
    PutByte(vtDate);
    // The double's bit pattern is written unchanged as 8 little-endian bytes.
    PutLittleEndian(std::bit_cast<std::uint64_t>(value), 8);
}

void TValueStreamWriter::WriteListBegin() { PutByte(vtListBegin); }

void TValueStreamWriter::WriteListEnd() { PutByte(vtListEnd); }

}  // namespace findlark
