#pragma once
// Writes values to the end of a byte buffer, through a 4096-byte buffer of its own that
// goes to the target on Flush() and when the writer is released.

#include "shared/valuestream/value_stream_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace findlark {

class TValueStreamWriter {
public:
    explicit TValueStreamWriter(TBytes& target);
    // Flushes. Call Flush() first where a failure must be seen as an exception.
    ~TValueStreamWriter();
    TValueStreamWriter(const TValueStreamWriter&) = delete;
    TValueStreamWriter& operator=(const TValueStreamWriter&) = delete;

    // The smallest of the 1-, 2- and 4-byte integer forms that holds the value.
    void WriteInteger(std::int32_t value);
    // As WriteInteger when the value fits 32 bits, else the 8-byte form.
    void WriteInt64(std::int64_t value);
    // UTF-8 text (invalid sequences become U+FFFD). Written as 1- or 4-byte-length
    // ASCII, as UTF-8, or as UTF-16LE, whichever the size rule picks.
    void WriteString(std::string_view utf8);
    // Days since 30 December 1899, the fraction being the time of day.
    void WriteDate(double value);
    void WriteListBegin();
    void WriteListEnd();

    // Appends the buffered bytes to the target.
    void Flush();

private:
    void PutByte(std::uint8_t value);
    void PutBytes(const std::uint8_t* data, std::size_t size);
    void PutLittleEndian(std::uint64_t value, std::size_t size);

    static constexpr std::size_t kBufferSize = 4096;
    TBytes& FTarget;
    std::array<std::uint8_t, kBufferSize> FBuffer{};
    std::size_t FCount = 0;
};

}  // namespace findlark
