#pragma once
// Reads values from a byte buffer that came from the network: every read checks the
// tag and that the data holds the whole value, and never allocates more than remains.

#include "shared/valuestream/value_stream_format.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace findlark {

class TValueStreamReader {
public:
    // The reader keeps a view: the data must outlive it.
    explicit TValueStreamReader(std::span<const std::uint8_t> data);
    explicit TValueStreamReader(TBytes&&) = delete;

    // Each read raises EValueStreamError on another tag or on data that ends early.
    std::int32_t ReadInteger();  // tags 0x02, 0x03, 0x04
    std::int64_t ReadInt64();    // those and 0x13
    std::string ReadString();    // UTF-8; invalid text becomes U+FFFD
    double ReadDate();           // a finite number of days
    void ReadListBegin();
    void ReadListEnd();
    // True when the next value is a list end; nothing is consumed.
    bool EndOfList() const;
    // True when every byte has been read.
    bool AtEnd() const { return FPos == FData.size(); }

private:
    std::uint8_t PeekTag() const;
    std::uint8_t TakeTag();
    [[noreturn]] void Unexpected(std::uint8_t tag, const char* expected) const;
    std::span<const std::uint8_t> Take(std::uint64_t size);
    std::uint64_t TakeLittleEndian(std::size_t size);
    std::string TakeText(std::uint64_t size);

    std::span<const std::uint8_t> FData;
    std::size_t FPos = 0;
};

}  // namespace findlark
