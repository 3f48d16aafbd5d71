/*
 * Builds and reads the parts of a search message that lie outside the value stream. These are the
 * little-endian length prefix and the UTF-16LE error reply, plus a test that tells an error body
 * from a result body.
 */
#include "shared/valuestream/reply_body.h"

#include "platform/utf.h"

#include <algorithm>

namespace findlark {
namespace {

constexpr std::u16string_view kErrorMark = u"ERROR:";
constexpr std::string_view kErrorPrefix = "ERROR: ";

}  // namespace

std::array<std::uint8_t, 4> EncodeLengthPrefix(std::uint32_t length) {
    // Lowest byte first: 0x12345678 gives 78 56 34 12, and each cast keeps only the low 8 bits of
    // its shift.
    return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

std::uint32_t DecodeLengthPrefix(std::span<const std::uint8_t, 4> prefix) {
    return static_cast<std::uint32_t>(prefix[0]) | static_cast<std::uint32_t>(prefix[1]) << 8 |
           static_cast<std::uint32_t>(prefix[2]) << 16 | static_cast<std::uint32_t>(prefix[3]) << 24;
}

TBytes MakeErrorReply(std::string_view message) {
    std::string text(kErrorPrefix);
    text.append(message);
    // The text is cut by UTF-16 units before conversion, so a surrogate pair that would not fit is
    // dropped whole rather than split.
    const std::u16string wide = Utf8ToUtf16(TruncateUtf16(text, kMaxErrorReplyUnits));
    TBytes body;
    // Each code unit becomes two bytes, low byte first.
    body.reserve(wide.size() * 2);
    for (const char16_t unit : wide) {
        body.push_back(static_cast<std::uint8_t>(unit & 0xFFu));
        body.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return body;
}

bool IsErrorReply(std::span<const std::uint8_t> body) {
    // A body passes only if each even byte holds a character of the mark and each odd byte is
    // zero, so 8-bit "ERROR:" text fails.
    if (body.size() <= 6 || body.size() < kErrorMark.size() * 2) return false;
    for (std::size_t i = 0; i < kErrorMark.size(); ++i) {
        if (body[2 * i] != static_cast<std::uint8_t>(kErrorMark[i]) || body[2 * i + 1] != 0) return false;
    }
    return true;
}

std::string ErrorReplyText(std::span<const std::uint8_t> body) {
    // Halving the size drops an odd last byte.
    std::u16string wide(body.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8));
    return Utf16ToUtf8(wide);
}

}  // namespace findlark
