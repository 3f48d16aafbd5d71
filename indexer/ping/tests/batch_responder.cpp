/*
 * A background thread polls a UDP socket on port 137. For each query it records the sender, the
 * transaction id and whether the destination address counts as alive. Once no new query has come
 * for the quiet time, it answers all pending queries. Each answered batch's size is appended to
 * FBatches under FMutex, and Batches copies that list out. The destructor stops and joins the
 * thread before closing the socket, so Run never reads a closed descriptor.
 */
#include "indexer/ping/tests/batch_responder.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace findlark::indexer::testsupport {

// One held query: where the reply goes, the two id bytes to echo, and the answer chosen when it
// arrived.
struct TBatchResponder::TQuery {
    sockaddr_in From{};
    std::uint8_t Id[2]{};
    bool Alive = false;
};

TBatchResponder::TBatchResponder(std::function<bool(std::uint32_t)> alive, std::chrono::milliseconds quiet)
    : FAlive(std::move(alive)), FQuiet(quiet) {
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (FSocket < 0) RaiseOSError(errno);
    // IP_PKTINFO makes recvmsg report the address each datagram was sent to, which is what FAlive
    // decides on. Without it every destination would read as 0.
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(137);
    if (::setsockopt(FSocket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::bind(FSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(FSocket);
        RaiseOSError(error);
    }
    // Started only once FSocket is bound, so Run always works on a valid descriptor.
    FThread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TBatchResponder::~TBatchResponder() {
    FThread.request_stop();
    FThread.join();
    ::close(FSocket);
}

// Returns a copy, so the caller can read it while the thread keeps appending.
std::vector<std::size_t> TBatchResponder::Batches() {
    std::lock_guard lock(FMutex);
    return FBatches;
}

void TBatchResponder::Run(std::stop_token stop) {
    using TClock = std::chrono::steady_clock;
    std::vector<TQuery> pending;
    TClock::time_point last = TClock::now();
    while (!stop.stop_requested()) {
        pollfd waiting{FSocket, POLLIN, 0};
        // The 10 ms poll time-out bounds how late a stop request or the end of a quiet time is
        // noticed.
        if (::poll(&waiting, 1, 10) > 0) {
            std::array<std::uint8_t, 576> buffer{};
            std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
            TQuery query;
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_name = &query.From;
            message.msg_namelen = sizeof query.From;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control.data();
            message.msg_controllen = control.size();
            const ssize_t received = ::recvmsg(FSocket, &message, MSG_DONTWAIT);
            // Datagrams shorter than the two id bytes are ignored and do not restart the quiet
            // time.
            if (received < 2) continue;
            std::uint32_t destination = 0;
            for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
                if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(item), sizeof info);
                    destination = info.ipi_addr.s_addr;
                }
            }
            query.Id[0] = buffer[0];
            query.Id[1] = buffer[1];
            query.Alive = FAlive(destination);
            pending.push_back(query);
            // Each new query restarts the quiet time, so queries arriving less than FQuiet apart
            // form one batch. For example, with 20 queries sent 50 ms apart and a 200 ms quiet
            // time, all 20 are answered together about 200 ms after the last.
            last = TClock::now();
        } else if (!pending.empty() && TClock::now() - last >= FQuiet) {
            AnswerAll(pending);
        }
    }
}

void TBatchResponder::AnswerAll(std::vector<TQuery>& pending) {
    // Each reply is only a 12-byte header. An answer count of 1 satisfies IsNodeStatusAnswer,
    // while 0 makes the pinger treat the computer as silent.
    for (const TQuery& query : pending) {
        // A response header (authoritative, no error); the answer count says the rest.
        const std::array<std::uint8_t, 12> reply{
            query.Id[0], query.Id[1], 0x84, 0x00, 0x00, 0x00, 0x00, query.Alive ? std::uint8_t{1} : std::uint8_t{0},
            0x00,        0x00,        0x00, 0x00};
        ::sendto(FSocket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&query.From),
                 sizeof query.From);
    }
    // The lock covers FBatches only; pending is touched by this thread alone.
    std::lock_guard lock(FMutex);
    FBatches.push_back(pending.size());
    pending.clear();
}

}  // namespace findlark::indexer::testsupport
