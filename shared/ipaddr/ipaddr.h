#pragma once
// Address types used across the system, IPv4 text conversions, name resolution and
// ICMP echo. IPv4 addresses travel between these operations in network byte order.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace findlark {

enum class TAddrType : std::uint8_t { atIPv4 = 0, atIPv6 = 1 };

// 16 bytes of an IPv6 address in network byte order.
union TIn6_addr {
    std::uint8_t Bytes[16];
    std::uint16_t Words[8];
    std::uint32_t DWords[4];
    struct {
        std::uint64_t Lo;  // bytes 0 to 7
        std::uint64_t Hi;  // bytes 8 to 15
    } Halves;
};

struct TIPAddr {
    TAddrType Ver = TAddrType::atIPv4;
    union {
        std::uint32_t V4Addr;  // network byte order
        TIn6_addr V6Addr;
    };
    TIPAddr() : V6Addr{} {}
};

// Same family and the same address of that family.
inline bool operator==(const TIPAddr& a, const TIPAddr& b) {
    if (a.Ver != b.Ver) return false;
    if (a.Ver == TAddrType::atIPv4) return a.V4Addr == b.V4Addr;
    return std::memcmp(a.V6Addr.Bytes, b.V6Addr.Bytes, sizeof a.V6Addr.Bytes) == 0;
}

struct THWAddr {
    std::array<std::uint8_t, 6> FValue{};
    friend bool operator==(const THWAddr&, const THWAddr&) = default;
};

inline constexpr THWAddr ZeroHWAddr{{0, 0, 0, 0, 0, 0}};
inline constexpr THWAddr BroadcastHWAddr{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

using TIPAddrList = std::vector<TIPAddr>;

inline constexpr std::uint32_t INADDR_NONE_VALUE = 0xFFFFFFFFu;

// The value with its four bytes reversed (network order <-> host-order number).
std::uint32_t ByteSwap32(std::uint32_t value);

// Dotted-decimal text of a network-order address.
std::string IPToStr(std::uint32_t address);

// Network-order address by the classic inet_addr rules (one to four parts, decimal,
// octal with a leading 0, hexadecimal with 0x); 0xFFFFFFFF for text that is not one.
std::uint32_t StrToIP(std::string_view text);

// True and the address when StrToIP gives neither 0xFFFFFFFF nor 0.
bool TryStrToIPv4(std::string_view text, std::uint32_t& address);

TIPAddr MakeIPv4Addr(std::uint32_t address);
TIPAddr MakeIPv6Addr(const std::uint8_t (&bytes)[16]);

// True when the protocol-independent resolver works; computed once per process.
bool IsIPv6Capable();

// Empties the list, then adds the addresses of the name of the given family;
// true when at least one was added.
bool ResolveHost(std::string_view name, TAddrType type, TIPAddrList& list);

// One ICMP echo to a network-order IPv4 address: true when a successful reply
// arrived within the time-out; roundTripMs is then its round-trip time. Every
// failure (no privilege for ICMP sockets included) gives false.
bool IcmpEcho(std::uint32_t address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs);

}  // namespace findlark
