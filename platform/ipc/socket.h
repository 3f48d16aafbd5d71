#pragma once
// Sockets of the two pipes: the local control socket (one datagram per message), the
// local and TCP search sockets (byte streams), for both ends. Every blocking call
// takes a time-out; errors raise EOSError with the system's text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace findlark {

// An owned socket descriptor, closed on destruction.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(int descriptor) noexcept : FDescriptor(descriptor) {}
    ~TSocket();
    TSocket(TSocket&& other) noexcept;
    TSocket& operator=(TSocket&& other) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    int Descriptor() const noexcept { return FDescriptor; }
    bool Valid() const noexcept { return FDescriptor >= 0; }
    void Close() noexcept;
    int Release() noexcept;

    // Byte streams: sends everything; reads exactly size bytes. A peer that closes
    // first raises EOSError(ECONNRESET); nothing within the time-out raises
    // EOSError(ETIMEDOUT).
    void SendAll(const void* data, std::size_t size, std::chrono::milliseconds timeout);
    void ReceiveExact(void* data, std::size_t size, std::chrono::milliseconds timeout);
    // Up to size bytes as soon as some arrive; 0 when the peer closed.
    std::size_t ReceiveSome(void* data, std::size_t size, std::chrono::milliseconds timeout);

    // Datagrams (one message each): a message larger than the limit raises
    // EOSError(EMSGSIZE); 0 bytes means the peer closed.
    void SendMessage(const TBytes& message, std::chrono::milliseconds timeout);
    TBytes ReceiveMessage(std::size_t limit, std::chrono::milliseconds timeout);

private:
    void WaitFor(short events, std::chrono::steady_clock::time_point deadline);
    int FDescriptor = -1;
};

// A listening Unix socket of the type (SOCK_STREAM or SOCK_SEQPACKET) at the path,
// replacing a stale socket file there, with the file mode and, when the group exists,
// the group; without the group a mode that includes group bits falls back to owner
// only. The folder is created when missing.
TSocket ListenUnix(const std::string& path, int type, unsigned mode, const std::string& group);

// Listening TCP sockets on every IPv4 and IPv6 address of the port (the IPv6 one
// with IPV6_V6ONLY, so both families bind the same port; port 0 takes one free
// port for both); at least one must work.
std::vector<TSocket> ListenTcp(std::uint16_t port);

// The port a bound IPv4 or IPv6 socket has locally (the one the system chose for
// port 0); other families raise EOSError(EAFNOSUPPORT).
std::uint16_t LocalPort(const TSocket& socket);

// Accepts a waiting connection; an invalid socket when none was waiting.
TSocket Accept(const TSocket& listener);

// Connections of clients.
TSocket ConnectUnix(const std::string& path, int type, std::chrono::milliseconds timeout);
// Tries every address of the host in turn.
TSocket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

// A time-out as people read it: "120 s", "250 ms".
std::string TimeoutText(std::chrono::milliseconds timeout);

// A descriptor that a thread waiting in poll also watches, so that another thread can
// wake it (to stop a listener).
class TWakeup {
public:
    TWakeup();
    ~TWakeup();
    TWakeup(const TWakeup&) = delete;
    TWakeup& operator=(const TWakeup&) = delete;
    int Descriptor() const noexcept { return FDescriptor; }
    void Signal() noexcept;

private:
    int FDescriptor;
};

}  // namespace findlark
