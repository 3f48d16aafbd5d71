// Host-name resolution into a list of addresses.
#include "shared/ipaddr/ipaddr.h"
#include "shared/ipaddr/resolve_internal.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace findlark {
namespace {

struct TAddrInfoDeleter {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using TAddrInfoPtr = std::unique_ptr<addrinfo, TAddrInfoDeleter>;

// Resolver calls read C strings: an embedded NUL would silently resolve another name.
bool ToCString(std::string_view name, std::string& out) {
    if (name.find('\0') != std::string_view::npos) return false;
    out.assign(name);
    return true;
}

TAddrInfoPtr GetAddrInfo(const char* name, const addrinfo* hints) {
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, hints, &result) != 0) return nullptr;
    return TAddrInfoPtr(result);
}

bool ComputeIPv6Capable() {
    const TAddrInfoPtr info = GetAddrInfo("localhost", nullptr);
    if (!info || info->ai_addr == nullptr) return false;
    // A numeric host buffer: the check is whether the call works, and it must not
    // wait for a reverse lookup.
    char host[NI_MAXHOST];
    return ::getnameinfo(info->ai_addr, info->ai_addrlen, host, sizeof host, nullptr, 0,
                         NI_NUMERICHOST) == 0;
}

// Adds the address unless the list holds it already: the hosts file of a typical system
// names localhost for 127.0.0.1 and for ::1, and the C library answers an IPv4 lookup
// with 127.0.0.1 for both lines.
void AddOnce(TIPAddrList& list, const TIPAddr& address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

bool ResolveByAddrInfo(const std::string& name, TAddrType type, TIPAddrList& list) {
    addrinfo hints{};
    hints.ai_family = type == TAddrType::atIPv6 ? AF_INET6 : AF_INET;
    // Without a socket type each address comes back once per type (stream, datagram,
    // raw); one type gives each address once.
    hints.ai_socktype = SOCK_STREAM;
    const TAddrInfoPtr info = GetAddrInfo(name.c_str(), &hints);
    bool added = false;
    for (const addrinfo* entry = info.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr) continue;
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in{};
            std::memcpy(&in, entry->ai_addr, sizeof in);
            AddOnce(list, MakeIPv4Addr(in.sin_addr.s_addr));
            added = true;
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, entry->ai_addr, sizeof in6);
            std::uint8_t bytes[16];
            std::memcpy(bytes, &in6.sin6_addr, sizeof bytes);
            AddOnce(list, MakeIPv6Addr(bytes));
            added = true;
        }
    }
    return added;
}

// The classic host database, first address only. The reentrant call: the plain one
// returns static storage shared by every thread.
bool ResolveByHostDatabase(const std::string& name, TIPAddrList& list) {
    hostent entry{};
    hostent* result = nullptr;
    int error = 0;
    std::vector<char> buffer(1024);
    while (::gethostbyname_r(name.c_str(), &entry, buffer.data(), buffer.size(), &result,
                             &error) == ERANGE) {
        if (buffer.size() >= 1024 * 1024) return false;
        buffer.resize(buffer.size() * 2);
    }
    if (result == nullptr || result->h_addrtype != AF_INET ||
        result->h_length != static_cast<int>(sizeof(std::uint32_t)) ||
        result->h_addr_list == nullptr || result->h_addr_list[0] == nullptr) {
        return false;
    }
    std::uint32_t address = 0;
    std::memcpy(&address, result->h_addr_list[0], sizeof address);
    list.push_back(MakeIPv4Addr(address));
    return true;
}

}  // namespace

bool IsIPv6Capable() {
    static const bool capable = ComputeIPv6Capable();
    return capable;
}

bool ResolveHost(std::string_view name, TAddrType type, TIPAddrList& list) {
    return detail::ResolveHostWith(name, type, list, IsIPv6Capable());
}

namespace detail {

bool ResolveHostWith(std::string_view name, TAddrType type, TIPAddrList& list, bool ipv6Capable) {
    list.clear();
    std::string cname;
    if (!ToCString(name, cname)) return false;
    if (ipv6Capable) return ResolveByAddrInfo(cname, type, list);
    if (type != TAddrType::atIPv4) return false;
    return ResolveByHostDatabase(cname, list);
}

}  // namespace detail
}  // namespace findlark
