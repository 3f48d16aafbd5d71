/*
 * Encodes and decodes the frames of the helper protocol. TFrameWriter appends little-endian fields
 * to one buffer, so several frames can queue up and go out together. Begin reserves a four-byte
 * length at FFrameStart, and Finish fills it in, so Begin must not start a new frame before the
 * previous one is finished. TFrameReader walks one payload through the bounds-checked Take.
 * ReadFrameHeader splits the five-byte header so that a receiver knows how many payload bytes to
 * wait for.
 */
#include "indexer/smb/smb_wire.h"

#include <limits>

namespace findlark::indexer::smbwire {
namespace {

// Values go through std::uint64_t so that no narrow type is promoted to int.
void StoreLittleEndian(char* bytes, std::size_t size, std::uint64_t value) noexcept {
    // Lowest byte first. Example: 0x01020304 with size 4 is stored as 04 03 02 01.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>((value >> (8 * i)) & 0xFFu));
}

template <class T>
void AppendLittleEndian(std::string& buffer, T value) {
    char bytes[sizeof(T)];
    StoreLittleEndian(bytes, sizeof(T), value);
    buffer.append(bytes, sizeof(T));
}

template <class T>
T LoadLittleEndian(const char* bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return static_cast<T>(value);
}

}  // namespace

void TFrameWriter::Begin(TFrameKind kind) {
    // The length is a zero placeholder until Finish writes the real one; the kind becomes the
    // fifth byte of the header.
    FFrameStart = FBuffer.size();
    AppendLittleEndian<std::uint32_t>(FBuffer, 0);
    PutU8(static_cast<std::uint8_t>(kind));
}

void TFrameWriter::PutU16(std::uint16_t value) { AppendLittleEndian(FBuffer, value); }
void TFrameWriter::PutU32(std::uint32_t value) { AppendLittleEndian(FBuffer, value); }
void TFrameWriter::PutU64(std::uint64_t value) { AppendLittleEndian(FBuffer, value); }

void TFrameWriter::PutText(std::string_view text) {
    // The length prefix is a u16, so 65535 bytes is the most a text can hold.
    if (text.size() > std::numeric_limits<std::uint16_t>::max())
        throw EWireError("Text too long for the SMB helper protocol");
    PutU16(static_cast<std::uint16_t>(text.size()));
    FBuffer.append(text);
}

void TFrameWriter::PatchU32(std::size_t payloadOffset, std::uint32_t value) {
    // The offset counts from the start of the payload, past the five-byte header, so offset 0 is
    // the first field after the kind.
    StoreLittleEndian(FBuffer.data() + FFrameStart + kFrameHeaderSize + payloadOffset, 4, value);
}

void TFrameWriter::Finish() {
    const std::size_t size = PayloadSize();
    if (size > kMaxFramePayload)
        throw EWireError("Frame too large for the SMB helper protocol");
    // After the length is written, FFrameStart moves to the end of the buffer so that the next
    // Begin appends behind this frame. If the size check throws, the frame stays unfinished.
    StoreLittleEndian(FBuffer.data() + FFrameStart, 4, size);
    FFrameStart = FBuffer.size();
}

void TFrameWriter::Clear() noexcept {
    FBuffer.clear();
    FFrameStart = 0;
}

const char* TFrameReader::Take(std::size_t count) {
    // Comparing against Remaining, rather than adding to FPosition, cannot overflow. Example:
    // GetText announcing 300 bytes with 10 left raises here.
    if (count > Remaining())
        throw EWireError("frame shorter than its contents");
    const char* at = FData.data() + FPosition;
    FPosition += count;
    return at;
}

std::uint8_t TFrameReader::GetU8() { return static_cast<std::uint8_t>(*Take(1)); }
std::uint16_t TFrameReader::GetU16() { return LoadLittleEndian<std::uint16_t>(Take(2)); }
std::uint32_t TFrameReader::GetU32() { return LoadLittleEndian<std::uint32_t>(Take(4)); }
std::uint64_t TFrameReader::GetU64() { return LoadLittleEndian<std::uint64_t>(Take(8)); }

std::string_view TFrameReader::GetText() {
    const std::uint16_t length = GetU16();
    // The view points into the payload, so it stays valid only as long as the payload does.
    return {Take(length), length};
}

void TFrameReader::ExpectEnd() const {
    if (Remaining() != 0)
        throw EWireError("frame longer than its contents");
}

bool ReadFrameHeader(std::string_view data, TFrameHeader& header) noexcept {
    // Returns false below five bytes so the caller can wait for more. The kind byte is not checked
    // against TFrameKind here.
    if (data.size() < kFrameHeaderSize)
        return false;
    header.PayloadSize = LoadLittleEndian<std::uint32_t>(data.data());
    header.Kind = static_cast<TFrameKind>(static_cast<std::uint8_t>(data[4]));
    return true;
}

}  // namespace findlark::indexer::smbwire
