// NetBiosPing: a node-status query to UDP port 137 of the address. Computers that
// share files over NetBIOS answer it even when they drop ICMP echoes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <array>
#include <chrono>

#include "indexer/ping/node_status.h"
#include "indexer/ping/ping_host.h"
#include "platform/net/socket_handle.h"

namespace findlark::indexer {
namespace {

constexpr std::uint16_t kNameServicePort = 137;

// Milliseconds since the system started.
std::uint64_t TickCountMs() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

bool NetBiosPing(std::uint32_t address, std::int32_t retries, std::int32_t timeoutMs) {
    const TSocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.Valid()) return false;
    const auto id = static_cast<std::uint16_t>(TickCountMs() & 0xFFFFu);
    const detail::TNodeStatusRequest request = detail::BuildNodeStatusRequest(id);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kNameServicePort);
    target.sin_addr.s_addr = address;
    const auto timeout = std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);

    std::array<std::uint8_t, detail::kNodeStatusReplyBufferSize> buffer{};
    const std::int32_t attempts = retries < 1 ? 1 : retries;
    for (std::int32_t attempt = 0; attempt < attempts; ++attempt) {
        const ssize_t sent = ::sendto(socket.Fd(), request.data(), request.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (sent != static_cast<ssize_t>(request.size())) continue;
        if (!WaitReadable(socket.Fd(), std::chrono::steady_clock::now() + timeout)) continue;
        // One datagram per attempt: the first reply decides it.
        const ssize_t received = ::recv(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0) continue;
        if (detail::IsNodeStatusAnswer(
                std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)), id))
            return true;
    }
    return false;
}

}  // namespace findlark::indexer
