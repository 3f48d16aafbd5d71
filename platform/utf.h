#pragma once
// Text inside the programs is UTF-8; the wire formats and the fixed buffers of the
// records count UTF-16 code units. These helpers convert between the two and cut
// texts to a number of code units without splitting a surrogate pair.

#include <cstddef>
#include <string>
#include <string_view>

namespace findlark {

// Invalid input (bad UTF-8, unpaired surrogates) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Code points of a text and back; invalid input becomes U+FFFD as above.
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view utf32);

bool IsValidUtf8(std::string_view text);

// Number of UTF-16 code units the text needs.
std::size_t Utf16Length(std::string_view utf8);

// The longest prefix of the text that needs at most maxUnits UTF-16 code units and
// ends on a whole character.
std::string TruncateUtf16(std::string_view utf8, std::size_t maxUnits);

// Fills a fixed zero-terminated buffer of N code units: at most N - 1 units of the
// text (never half a pair), the rest zeros.
void CopyToFixed(std::string_view utf8, char16_t* buffer, std::size_t units);
template <std::size_t N>
void CopyToFixed(std::string_view utf8, char16_t (&buffer)[N]) {
    CopyToFixed(utf8, buffer, N);
}

// The text of a fixed buffer up to its first zero (or its end).
std::string FixedToUtf8(const char16_t* buffer, std::size_t units);
template <std::size_t N>
std::string FixedToUtf8(const char16_t (&buffer)[N]) {
    return FixedToUtf8(buffer, N);
}

}  // namespace findlark
