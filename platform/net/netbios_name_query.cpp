/*
 * Resolves a computer name by broadcasting one NetBIOS name query. ResolveNetBiosName checks the
 * name, opens a UDP socket with broadcasting allowed, and encodes the name with the workstation
 * suffix. It then picks a transaction id and sends the query once to each distinct broadcast
 * address on port 137. It then reads datagrams until the deadline and returns the first address
 * that NameQueryAnswer accepts for this id and name.
 */
#include "platform/net/netbios_name_query.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>

#include "platform/net/interfaces.h"
#include "platform/net/name_query_packet.h"
#include "platform/net/netbios_name.h"
#include "platform/net/socket_handle.h"

namespace findlark {
namespace {

using TClock = std::chrono::steady_clock;

constexpr std::uint16_t kNameServicePort = 137;
constexpr std::uint8_t kWorkstationSuffix = 0x00;

// Queries running at once get different transaction ids.
constinit std::atomic<std::uint32_t> gQueryTicket{0};

std::uint16_t NextTransactionId() {
    const std::uint32_t ticket = gQueryTicket.fetch_add(1, std::memory_order_relaxed);
    // The process id is mixed with a ticket that increases with each call, so queries within one
    // process differ in their ids; only the low 16 bits are kept, so ids repeat after 65536 calls.
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(::getpid()) * 7919u + ticket) & 0xFFFFu);
}

// Sends the query to every broadcast address; true when at least one send worked.
bool Broadcast(int fd, const detail::TNameQuery& query) {
    bool sentAny = false;
    std::set<std::uint32_t> done;  // several addresses of one subnet share its broadcast
    for (const TNetInterface& item : LocalIPv4Interfaces()) {
        // Loopback interfaces and those without a broadcast address are skipped.
        if ((item.Flags & IFF_LOOPBACK) != 0 || (item.Flags & IFF_BROADCAST) == 0 || item.Broadcast == 0) continue;
        if (!done.insert(item.Broadcast).second) continue;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(kNameServicePort);
        target.sin_addr.s_addr = item.Broadcast;
        const ssize_t sent = ::sendto(fd, query.data(), query.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&target), sizeof target);
        // A failed or short send is ignored, and the next interface is still tried.
        if (sent == static_cast<ssize_t>(query.size())) sentAny = true;
    }
    return sentAny;
}

}  // namespace

bool ResolveNetBiosName(std::string_view name, std::int32_t timeoutMs, std::uint32_t& address) {
    if (!IsValidNetBiosName(name)) return false;
    try {
        const TSocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
        if (!socket.Valid()) return false;
        const int on = 1;
        if (::setsockopt(socket.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return false;

        const TEncodedNetBiosName encoded = EncodeNetBiosName(ComputerNetBiosName(name, kWorkstationSuffix));
        const std::uint16_t id = NextTransactionId();
        // The deadline is set before the broadcasts are sent, so listing the interfaces and
        // sending count against the time-out; a negative time-out counts as zero.
        const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        // When no send succeeded, the call fails at once instead of waiting out the time-out.
        if (!Broadcast(socket.Fd(), detail::BuildNameQuery(id, encoded))) return false;

        std::array<std::uint8_t, 2048> buffer{};
        while (WaitReadable(socket.Fd(), deadline)) {
            // MSG_DONTWAIT keeps a spurious wake-up from blocking past the deadline; EAGAIN and
            // EINTR go back to waiting.
            const ssize_t received = ::recv(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (received < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return false;
            }
            const auto answer = detail::NameQueryAnswer(
                std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)), id, encoded);
            // Replies to other queries and malformed datagrams are dropped, and waiting continues
            // until the deadline.
            if (answer) {
                address = *answer;
                return true;
            }
        }
        return false;
    } catch (...) {
        // Every exception becomes false, so this function never throws.
        return false;  // the interfaces could not be listed, or memory ran out
    }
}

}  // namespace findlark
