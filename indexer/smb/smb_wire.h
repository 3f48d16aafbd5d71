#pragma once
// The messages between an SMB session and its helper process over their socket.
//
// Every message is a frame: a 4-byte payload length, a 1-byte kind, then the
// payload. All integers are little-endian; a text is a 2-byte byte count followed by
// that many bytes of UTF-8 (no terminating zero).
//
// Session to helper, in this order:
//   fkHello           u32 protocol version, u32 network time-out in ms, u8 flags
//                     (bit 0: browsing), text domain, text user name, text password
//   then any number of requests, each answered completely before the next:
//   fkListShares      text host
//   fkListFolder      u16 element count (host, share, folders...), that many texts
//   fkListWorkgroups  (no payload)
//   fkListServers     text workgroup
//
// Helper to session, the answer to one request: any number of chunks of the kind
// that fits the request, then fkEnd or fkError.
//   fkShares          u32 count, then per share: u32 share type, text name
//   fkEntries         u32 count, then per entry: u64 size, i64 mtime seconds,
//                     u32 mtime nanoseconds, u32 DOS attributes, text name
//   fkNames           u32 count, then per name: text name
//   fkEnd             u32 number of records sent in the answer's chunks
//   fkError           i32 errno value (1 to 4095), text message
//
// The helper closes its end when the session closes its own; there is no goodbye.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace findlark::indexer::smbwire {

inline constexpr std::uint32_t kProtocolVersion = 1;
inline constexpr std::size_t kFrameHeaderSize = 5;
// Largest payload either side accepts; a larger announced length is a broken peer.
inline constexpr std::uint32_t kMaxFramePayload = 1u << 20;
// The helper sends a chunk once it holds this many bytes of records.
inline constexpr std::size_t kChunkTarget = 64 * 1024;
// Largest errno value an error frame may carry.
inline constexpr std::int32_t kMaxErrorCode = 4095;

inline constexpr std::uint8_t kHelloBrowsing = 0x01;
// Longest domain, user name or password: the client library's buffers for them hold
// 255 bytes and a zero.
inline constexpr std::size_t kMaxCredentialBytes = 255;

enum class TFrameKind : std::uint8_t {
    fkHello = 1,
    fkListShares = 2,
    fkListFolder = 3,
    fkListWorkgroups = 4,
    fkListServers = 5,
    fkShares = 16,
    fkEntries = 17,
    fkNames = 18,
    fkEnd = 19,
    fkError = 20,
};

// Smallest encoded size of one record of each chunk kind (a record with an empty name).
inline constexpr std::size_t kShareRecordMin = 4 + 2;
inline constexpr std::size_t kEntryRecordMin = 8 + 8 + 4 + 4 + 2;
inline constexpr std::size_t kNameRecordMin = 2;

// A frame that breaks the format; the reader's caller decides what that means.
class EWireError : public Exception {
public:
    using Exception::Exception;
};

// Builds frames into one buffer so that a whole chunk goes out in one write.
class TFrameWriter {
public:
    // Starts a frame of the kind; the previous one must be finished.
    void Begin(TFrameKind kind);
    void PutU8(std::uint8_t value) { FBuffer.push_back(static_cast<char>(value)); }
    void PutU16(std::uint16_t value);
    void PutU32(std::uint32_t value);
    void PutU64(std::uint64_t value);
    void PutI32(std::int32_t value) { PutU32(static_cast<std::uint32_t>(value)); }
    void PutI64(std::int64_t value) { PutU64(static_cast<std::uint64_t>(value)); }
    // Raises EWireError for a text longer than 65535 bytes.
    void PutText(std::string_view text);
    // Overwrites four bytes at an offset into the current frame's payload.
    void PatchU32(std::size_t payloadOffset, std::uint32_t value);
    // Size of the current frame's payload so far.
    std::size_t PayloadSize() const noexcept { return FBuffer.size() - FFrameStart - kFrameHeaderSize; }
    // Writes the payload length into the header. Raises EWireError above kMaxFramePayload.
    void Finish();

    const std::string& Data() const noexcept { return FBuffer; }
    void Clear() noexcept;

private:
    std::string FBuffer;
    std::size_t FFrameStart = 0;
};

// Reads one frame's payload; every read checks the bounds and raises EWireError.
class TFrameReader {
public:
    explicit TFrameReader(std::string_view payload) noexcept : FData(payload) {}
    std::uint8_t GetU8();
    std::uint16_t GetU16();
    std::uint32_t GetU32();
    std::uint64_t GetU64();
    std::int32_t GetI32() { return static_cast<std::int32_t>(GetU32()); }
    std::int64_t GetI64() { return static_cast<std::int64_t>(GetU64()); }
    // The text's bytes, viewed in place.
    std::string_view GetText();
    std::size_t Remaining() const noexcept { return FData.size() - FPosition; }
    // Raises EWireError unless the whole payload was read.
    void ExpectEnd() const;

private:
    const char* Take(std::size_t count);
    std::string_view FData;
    std::size_t FPosition = 0;
};

// Splits a frame header; false when fewer than kFrameHeaderSize bytes are given.
struct TFrameHeader {
    std::uint32_t PayloadSize = 0;
    TFrameKind Kind = TFrameKind::fkEnd;
};
bool ReadFrameHeader(std::string_view data, TFrameHeader& header) noexcept;

}  // namespace findlark::indexer::smbwire
