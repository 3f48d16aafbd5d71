/*
 * Checks computer names, turns them into sixteen raw bytes (upper case, blank padding, suffix) and
 * encodes those bytes as 32 letters between the length byte and the end byte.
 */
#include "platform/net/netbios_name.h"

#include <algorithm>

namespace findlark {

bool IsValidNetBiosName(std::string_view name) {
    // At most 15 characters, because the sixteenth byte is the suffix.
    if (name.empty() || name.size() >= kNetBiosNameLength) return false;
    constexpr std::string_view kForbidden = ".\\/:*?\"<>|";
    return std::all_of(name.begin(), name.end(), [&](char c) {
        // Blanks and control characters fail the first test; bytes of 0x80 and above fail whether
        // char is signed or not.
        return c > ' ' && c < 0x7F && kForbidden.find(c) == std::string_view::npos;
    });
}

TEncodedNetBiosName EncodeNetBiosName(const std::array<std::uint8_t, kNetBiosNameLength>& raw) {
    TEncodedNetBiosName encoded{};
    encoded[0] = 0x20;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Each nibble becomes a letter: the byte 0x41 becomes 'E' then 'B', and a blank (0x20)
        // becomes 'C' then 'A'.
        encoded[1 + 2 * i] = static_cast<std::uint8_t>('A' + (raw[i] >> 4));
        encoded[2 + 2 * i] = static_cast<std::uint8_t>('A' + (raw[i] & 0x0F));
    }
    encoded[kEncodedNetBiosNameSize - 1] = 0;
    return encoded;
}

std::array<std::uint8_t, kNetBiosNameLength> ComputerNetBiosName(std::string_view name, std::uint8_t suffix) {
    std::array<std::uint8_t, kNetBiosNameLength> raw{};
    raw.fill(' ');
    // Stops at 15 bytes, so the suffix slot is never overwritten.
    for (std::size_t i = 0; i < name.size() && i + 1 < kNetBiosNameLength; ++i) {
        const char c = name[i];
        raw[i] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    raw[kNetBiosNameLength - 1] = suffix;
    return raw;
}

}  // namespace findlark
