#pragma once
// NetBIOS names on the wire: sixteen bytes (fifteen name bytes and a suffix), each
// byte split into two nibbles written as the letters 'A' + nibble (the first-level
// encoding), preceded by the length byte 0x20 and ended by a zero byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace findlark {

inline constexpr std::size_t kNetBiosNameLength = 16;
inline constexpr std::size_t kEncodedNetBiosNameSize = 34;  // length byte, 32 letters, end byte
using TEncodedNetBiosName = std::array<std::uint8_t, kEncodedNetBiosNameSize>;

// A computer name that a NetBIOS name query can ask for: 1 to 15 printable ASCII
// characters, none of them a blank, a dot or one of \ / : * ? " < > |.
bool IsValidNetBiosName(std::string_view name);

// Encodes the sixteen raw bytes of a name.
TEncodedNetBiosName EncodeNetBiosName(const std::array<std::uint8_t, kNetBiosNameLength>& raw);

// The raw bytes of a computer name: upper-cased, padded with blanks to fifteen bytes,
// then the suffix. The name must be valid.
std::array<std::uint8_t, kNetBiosNameLength> ComputerNetBiosName(std::string_view name, std::uint8_t suffix);

}  // namespace findlark
