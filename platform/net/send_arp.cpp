// ARP requests over a link-layer datagram socket: the kernel adds the Ethernet header,
// the socket sees every ARP packet of the interface, and each call keeps the replies
// from its address only, so calls running at once never take each other's answers.
#include "platform/net/send_arp.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/net/arp_packet.h"
#include "platform/net/socket_handle.h"

namespace findlark {
namespace {

using TClock = std::chrono::steady_clock;

struct TArpTiming {
    int Requests = 3;
    int IntervalMs = 1000;
};

// A whole number from a one-line file; the fallback when it cannot be read.
int ReadNumber(const std::string& path, int fallback, int low, int high) {
    std::ifstream file(path);
    long value = 0;
    if (!(file >> value) || value < low) return fallback;
    return static_cast<int>(std::min<long>(value, high));
}

// The neighbour settings the kernel itself uses for the interface.
TArpTiming ArpTiming(const std::string& interfaceName) {
    const std::string folder = "/proc/sys/net/ipv4/neigh/" + interfaceName + "/";
    TArpTiming timing;
    timing.Requests = ReadNumber(folder + "mcast_solicit", timing.Requests, 1, 10);
    timing.IntervalMs = ReadNumber(folder + "retrans_time_ms", timing.IntervalMs, 10, 10000);
    return timing;
}

sockaddr_ll LinkAddress(const TNetInterface& item) {
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ARP);
    link.sll_ifindex = static_cast<int>(item.Index);
    return link;
}

// Reads packets until the deadline; true and the hardware address at the first ARP
// reply that the address sent on the interface.
bool AwaitReply(int fd, const TNetInterface& item, std::uint32_t address, TClock::time_point deadline,
                THardwareAddress& hardwareAddress) {
    std::array<std::uint8_t, 1500> buffer{};
    while (WaitReadable(fd, deadline)) {
        sockaddr_ll from{};
        socklen_t fromSize = sizeof from;
        const ssize_t received = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        // Packets queued before the socket was bound may come from other interfaces;
        // our own requests come back as outgoing packets.
        if (from.sll_ifindex != static_cast<int>(item.Index) || from.sll_pkttype == PACKET_OUTGOING) continue;
        const auto reply = detail::ArpReplyFrom(
            std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)), address);
        if (reply) {
            hardwareAddress = *reply;
            return true;
        }
    }
    return false;
}

bool RequestAndAwait(const TNetInterface& item, std::uint32_t address, THardwareAddress& hardwareAddress) {
    const TSocketHandle socket(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (!socket.Valid()) return false;  // EPERM without CAP_NET_RAW
    sockaddr_ll local = LinkAddress(item);
    if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return false;

    sockaddr_ll broadcast = LinkAddress(item);
    broadcast.sll_halen = ETH_ALEN;
    std::fill_n(broadcast.sll_addr, ETH_ALEN, std::uint8_t{0xFF});
    const detail::TArpPacket request = detail::BuildArpRequest(*item.HardwareAddress, item.Address, address);

    const TArpTiming timing = ArpTiming(item.Name);
    for (int attempt = 0; attempt < timing.Requests; ++attempt) {
        const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timing.IntervalMs);
        const ssize_t sent = ::sendto(socket.Fd(), request.data(), request.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast);
        if (sent != static_cast<ssize_t>(request.size())) return false;
        if (AwaitReply(socket.Fd(), item, address, deadline, hardwareAddress)) return true;
    }
    return false;
}

}  // namespace

bool SendArp(std::uint32_t address, THardwareAddress& hardwareAddress) {
    try {
        const std::vector<TNetInterface> interfaces = LocalIPv4Interfaces();
        const TNetInterface* item = FindArpInterface(interfaces, address);
        if (item == nullptr) return false;
        if (item->Address == address) {
            hardwareAddress = *item->HardwareAddress;
            return true;
        }
        return RequestAndAwait(*item, address, hardwareAddress);
    } catch (...) {
        return false;  // the interfaces could not be listed, or memory ran out
    }
}

}  // namespace findlark
