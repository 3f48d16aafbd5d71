// ICMP echo ("ping") over a datagram ICMP socket, or a raw socket where the process
// may not open the former. Every call has its own socket and its own sequence number
// (and identifier on raw sockets, which see every reply of the host), so calls from
// many threads never take each other's replies.
#include "shared/ipaddr/icmp_packet.h"
#include "shared/ipaddr/ipaddr.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

namespace findlark {
namespace {

using TClock = std::chrono::steady_clock;

constexpr int kTimeToLive = 64;
constexpr std::size_t kReplyBufferSize = 4096;

// Sequence numbers (and identifiers on raw sockets) of concurrent echoes differ.
constinit std::atomic<std::uint32_t> gEchoTicket{0};

class TSocket {
public:
    explicit TSocket(int fd) : FFd(fd) {}
    ~TSocket() {
        if (FFd >= 0) ::close(FFd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return FFd; }
    bool Valid() const { return FFd >= 0; }

private:
    int FFd;
};

// The datagram ICMP socket needs the caller's group in net.ipv4.ping_group_range;
// the raw socket needs CAP_NET_RAW. Returns the descriptor, or -1.
int OpenEchoSocket(bool& raw) {
    raw = false;
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (datagram >= 0) return datagram;
    raw = true;
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

bool ConfigureEchoSocket(int fd, bool raw) {
    const int ttl = kTimeToLive;
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return false;
    // ICMP errors about our request (unreachable, time exceeded) end the wait at once.
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) return false;
    if (raw) {
        // A raw ICMP socket sees every ICMP message of the host: keep echo replies only.
        icmp_filter filter{};
        filter.data = ~(1u << ICMP_ECHOREPLY);
        if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) return false;
    }
    return true;
}

// Milliseconds to wait, rounded up so that the wait never ends before the deadline.
int PollTimeout(TClock::duration remaining) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    if (ms <= 0) return 0;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

std::uint32_t ElapsedMs(TClock::time_point start) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    if (ms < 0) return 0;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

}  // namespace

bool IcmpEcho(std::uint32_t address, std::uint32_t timeoutMs, std::uint32_t& roundTripMs) {
    bool raw = false;
    const TSocket socket(OpenEchoSocket(raw));
    if (!socket.Valid() || !ConfigureEchoSocket(socket.Fd(), raw)) return false;

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    // Connected, the socket only receives from the target (and its errors).
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return false;

    const std::uint32_t ticket = gEchoTicket.fetch_add(1, std::memory_order_relaxed);
    detail::TExpectedReply expected;
    expected.Sequence = static_cast<std::uint16_t>(ticket & 0xFFFFu);
    expected.Identifier =
        static_cast<std::uint16_t>((static_cast<std::uint32_t>(::getpid()) + (ticket >> 16)) & 0xFFFFu);
    expected.RawSocket = raw;
    const detail::TEchoRequest request = detail::BuildEchoRequest(expected.Identifier, expected.Sequence);

    const TClock::time_point start = TClock::now();
    const TClock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    const ssize_t sent = ::send(socket.Fd(), request.data(), request.size(), MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(request.size())) return false;

    std::array<std::uint8_t, kReplyBufferSize> buffer{};
    pollfd waiting{socket.Fd(), POLLIN, 0};
    for (bool first = true;; first = false) {
        const TClock::time_point now = TClock::now();
        if (!first && now >= deadline) return false;
        const int ready = ::poll(&waiting, 1, PollTimeout(deadline - now));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) continue;

        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t received = ::recvfrom(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;  // an ICMP error about our request, or a socket failure
        }
        if (fromSize < sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != address)
            continue;
        const std::span<const std::uint8_t> packet(buffer.data(), static_cast<std::size_t>(received));
        if (detail::IsEchoReplyTo(packet, expected)) {
            roundTripMs = ElapsedMs(start);
            return true;
        }
    }
}

}  // namespace findlark
