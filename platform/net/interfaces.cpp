#include "platform/net/interfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "platform/errors.h"

namespace findlark {
namespace {

struct TIfAddrsDeleter {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

std::uint32_t Ipv4Of(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return 0;
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return in.sin_addr.s_addr;
}

// The link-layer address of each Ethernet-like interface, by interface name.
std::map<std::string, THardwareAddress> HardwareAddresses(const ifaddrs* list) {
    std::map<std::string, THardwareAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        sockaddr_ll link{};
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        if (link.sll_hatype != ARPHRD_ETHER || link.sll_halen != 6) continue;
        THardwareAddress hardware{};
        std::memcpy(hardware.data(), link.sll_addr, hardware.size());
        addresses[entry->ifa_name] = hardware;
    }
    return addresses;
}

int PrefixLength(std::uint32_t netmask) { return __builtin_popcount(netmask); }

}  // namespace

std::vector<TNetInterface> LocalIPv4Interfaces() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) RaiseOSError(errno);
    const std::unique_ptr<ifaddrs, TIfAddrsDeleter> list(raw);
    const std::map<std::string, THardwareAddress> hardware = HardwareAddresses(list.get());

    std::vector<TNetInterface> interfaces;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        TNetInterface item;
        // A second address may carry a label ("eth0:1"); the device is the part before it.
        item.Name = std::string(entry->ifa_name).substr(0, std::string_view(entry->ifa_name).find(':'));
        item.Index = ::if_nametoindex(item.Name.c_str());
        if (item.Index == 0) continue;  // gone meanwhile
        item.Flags = entry->ifa_flags;
        item.Address = Ipv4Of(entry->ifa_addr);
        item.Netmask = Ipv4Of(entry->ifa_netmask);
        if ((entry->ifa_flags & IFF_BROADCAST) != 0) {
            item.Broadcast = Ipv4Of(entry->ifa_broadaddr);
            // An address configured without one (the C library then reports the address
            // itself) still has its subnet's broadcast: the kernel routes it as such for
            // every prefix shorter than 31 bits.
            if (item.Broadcast == item.Address) item.Broadcast = 0;
            if (item.Broadcast == 0 && PrefixLength(item.Netmask) < 31) item.Broadcast = item.Address | ~item.Netmask;
        }
        if (const auto found = hardware.find(item.Name); found != hardware.end()) item.HardwareAddress = found->second;
        interfaces.push_back(std::move(item));
    }
    return interfaces;
}

const TNetInterface* FindArpInterface(const std::vector<TNetInterface>& interfaces, std::uint32_t address) {
    const TNetInterface* best = nullptr;
    for (const TNetInterface& item : interfaces) {
        if ((item.Flags & (IFF_LOOPBACK | IFF_POINTOPOINT | IFF_NOARP)) != 0) continue;
        if ((item.Flags & IFF_UP) == 0 || !item.HardwareAddress) continue;
        if (item.Address == 0 || (item.Address & item.Netmask) != (address & item.Netmask)) continue;
        // The subnet's own network and broadcast addresses are no computer's (a /31 or
        // /32 has neither).
        const std::uint32_t host = address & ~item.Netmask;
        if (PrefixLength(item.Netmask) < 31 && (host == 0 || host == ~item.Netmask)) continue;
        if (best == nullptr || PrefixLength(item.Netmask) > PrefixLength(best->Netmask)) best = &item;
    }
    return best;
}

}  // namespace findlark
