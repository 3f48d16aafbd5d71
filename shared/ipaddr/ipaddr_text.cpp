// Conversions between dotted IPv4 text and network-order addresses.
#include "shared/ipaddr/ipaddr.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

namespace findlark {

// Reverses the byte order: 0x0100007F becomes 0x7F000001.
std::uint32_t ByteSwap32(std::uint32_t value) { return __builtin_bswap32(value); }

std::string IPToStr(std::uint32_t address) {
    in_addr in{};
    in.s_addr = address;
    // INET_ADDRSTRLEN fits the longest dotted quad together with its NUL.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::uint32_t StrToIP(std::string_view text) {
    // inet_addr reads a C string: an embedded NUL would silently cut the text.
    if (text.find('\0') != std::string_view::npos) return INADDR_NONE_VALUE;
    // The copy supplies the terminating NUL that a string_view may lack.
    const std::string copy(text);
    return ::inet_addr(copy.c_str());
}

bool TryStrToIPv4(std::string_view text, std::uint32_t& address) {
    const std::uint32_t value = StrToIP(text);
    if (value == INADDR_NONE_VALUE || value == 0) return false;
    address = value;
    return true;
}

TIPAddr MakeIPv4Addr(std::uint32_t address) {
    TIPAddr result;
    result.Ver = TAddrType::atIPv4;
    result.V4Addr = address;
    return result;
}

TIPAddr MakeIPv6Addr(const std::uint8_t (&bytes)[16]) {
    TIPAddr result;
    result.Ver = TAddrType::atIPv6;
    std::memcpy(result.V6Addr.Bytes, bytes, sizeof bytes);
    return result;
}

}  // namespace findlark
