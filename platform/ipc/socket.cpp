/*
 * Wraps socket descriptors in TSocket, which owns one descriptor, closes it on destruction and
 * passes it on when moved. The timed calls wait with poll against a deadline fixed at the start of
 * the call, so a time-out covers the whole operation, not each piece. ListenUnix and ListenTcp
 * open listeners, Accept hands back blocking connections, and ConnectUnix and ConnectTcp connect
 * through ConnectWithin. SendMessage and ReceiveMessage keep message boundaries, while SendAll,
 * ReceiveSome and ReceiveExact treat the socket as a byte stream. TWakeup is an eventfd that
 * Signal makes readable.
 */
#include "platform/ipc/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/paths.h"

namespace findlark {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path, so a path of sizeof sun_path bytes
    // or more is refused with ENAMETOOLONG.
    if (path.size() >= sizeof address.sun_path) throw EOSError(ENAMETOOLONG, "Socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll takes int milliseconds: the wait is capped at 2^30 ms, and a deadline already passed
    // gives 0, so poll returns at once.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

TSocket MakeSocket(int family, int type) {
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    const int descriptor = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0) RaiseOSError(errno);
    return TSocket(descriptor);
}

// Connects a non-blocking socket within the time-out, then makes it blocking again.
// A local listener whose backlog is full refuses with EAGAIN for the moment: try
// again until the time-out.
void ConnectWithin(TSocket& socket, const sockaddr* address, socklen_t length, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const int flags = ::fcntl(socket.Descriptor(), F_GETFL);
    ::fcntl(socket.Descriptor(), F_SETFL, flags | O_NONBLOCK);
    while (::connect(socket.Descriptor(), address, length) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            if (Clock::now() >= deadline) RaiseOSError(ETIMEDOUT);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // EINPROGRESS means the connection is under way: wait for writability, then read SO_ERROR
        // for the outcome.
        if (errno != EINPROGRESS) RaiseOSError(errno);
        for (;;) {
            pollfd wait{socket.Descriptor(), POLLOUT, 0};
            const int ready = ::poll(&wait, 1, Remaining(deadline));
            if (ready > 0) break;
            if (ready == 0) RaiseOSError(ETIMEDOUT);
            if (errno != EINTR) RaiseOSError(errno);
        }
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(socket.Descriptor(), SOL_SOCKET, SO_ERROR, &error, &size);
        // A refused or failed connection reports its error through SO_ERROR here, not through
        // connect.
        if (error != 0) RaiseOSError(error);
        break;
    }
    ::fcntl(socket.Descriptor(), F_SETFL, flags);
}

}  // namespace

TSocket::~TSocket() { Close(); }

// The source is left at -1, so only one object ever closes the descriptor.
TSocket::TSocket(TSocket&& other) noexcept : FDescriptor(other.Release()) {}

TSocket& TSocket::operator=(TSocket&& other) noexcept {
    // Without this check a self-move would close the descriptor and then take the closed value.
    if (this != &other) {
        Close();
        FDescriptor = other.Release();
    }
    return *this;
}

void TSocket::Close() noexcept {
    if (FDescriptor >= 0) ::close(FDescriptor);
    // Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
    FDescriptor = -1;
}

int TSocket::Release() noexcept { return std::exchange(FDescriptor, -1); }

void TSocket::WaitFor(short events, Clock::time_point deadline) {
    for (;;) {
        pollfd wait{FDescriptor, events, 0};
        // Remaining is recomputed on each pass, so a poll interrupted by EINTR does not extend the
        // wait.
        const int ready = ::poll(&wait, 1, Remaining(deadline));
        if (ready > 0) return;
        if (ready == 0) RaiseOSError(ETIMEDOUT);
        if (errno != EINTR) RaiseOSError(errno);
    }
}

void TSocket::SendAll(const void* data, std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        WaitFor(POLLOUT, deadline);
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT keeps send
        // from blocking, and a partial send loops back to wait again.
        const ssize_t sent = ::send(FDescriptor, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            RaiseOSError(errno);
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

std::size_t TSocket::ReceiveSome(void* data, std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        WaitFor(POLLIN, deadline);
        const ssize_t received = ::recv(FDescriptor, data, size, MSG_DONTWAIT);
        // 0 means the peer closed the connection and is passed to the caller as is.
        if (received >= 0) return static_cast<std::size_t>(received);
        if (errno != EAGAIN && errno != EINTR) RaiseOSError(errno);
    }
}

void TSocket::ReceiveExact(void* data, std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Once the deadline has passed, left is clamped to 0: poll then does not wait, but data
        // already queued is still read.
        const std::size_t received = ReceiveSome(bytes, size, std::max(left, std::chrono::milliseconds(0)));
        // The stream ended before size bytes arrived.
        if (received == 0) RaiseOSError(ECONNRESET);
        bytes += received;
        size -= received;
    }
}

void TSocket::SendMessage(const TBytes& message, std::chrono::milliseconds timeout) {
    WaitFor(POLLOUT, Clock::now() + timeout);
    const ssize_t sent = ::send(FDescriptor, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent < 0) RaiseOSError(errno);
    if (static_cast<std::size_t>(sent) != message.size()) RaiseOSError(EMSGSIZE);
}

TBytes TSocket::ReceiveMessage(std::size_t limit, std::chrono::milliseconds timeout) {
    WaitFor(POLLIN, Clock::now() + timeout);
    // One byte more than limit so that an over-long message can be told apart.
    TBytes message(limit + 1);
    // With MSG_TRUNC, recv on a message socket returns the message's real length even when it
    // exceeds the buffer, so limit + 1 bytes or more raises EMSGSIZE; the part that did not fit is
    // not kept.
    const ssize_t received = ::recv(FDescriptor, message.data(), message.size(), MSG_TRUNC);
    if (received < 0) RaiseOSError(errno);
    if (static_cast<std::size_t>(received) > limit) RaiseOSError(EMSGSIZE);
    message.resize(static_cast<std::size_t>(received));
    return message;
}

TSocket ListenUnix(const std::string& path, int type, unsigned mode, const std::string& group) {
    ForceDirectories(ExtractFileDir(path));
    TSocket socket = MakeSocket(AF_UNIX, type);
    const sockaddr_un address = UnixAddress(path);
    struct stat existing {};
    // A socket file left behind at the path is removed before bind; any other kind of file there
    // is refused with EEXIST.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) throw EOSError(EEXIST, "Not a socket: " + path);
        ::unlink(path.c_str());
    }
    if (::bind(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        RaiseOSError(errno);
    gid_t groupId = 0;
    bool groupFound = false;
    if (!group.empty()) {
        // A lookup error, such as a buffer too small for the entry, is treated like a missing
        // group.
        std::vector<char> buffer(4096);
        struct group entry {};
        struct group* found = nullptr;
        if (::getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
            groupId = found->gr_gid;
            groupFound = true;
        }
    }
    if (groupFound) {
        if (::chown(path.c_str(), static_cast<uid_t>(-1), groupId) != 0) RaiseOSError(errno);
    } else {
        // E.g. 0660 becomes 0600.
        mode &= ~0070u;  // no such group: nobody but the owner
    }
    // bind creates the file with the process umask applied; chmod then sets the exact mode.
    if (::chmod(path.c_str(), mode) != 0) RaiseOSError(errno);
    if (::listen(socket.Descriptor(), 128) != 0) RaiseOSError(errno);
    return socket;
}

std::vector<TSocket> ListenTcp(std::uint16_t port) {
    std::vector<TSocket> sockets;
    int lastError = 0;
    // IPv6 is bound with IPV6_V6ONLY so that the IPv4 socket can take the same port; one family
    // failing is tolerated as long as the other works.
    for (const int family : {AF_INET6, AF_INET}) {
        const int descriptor = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            lastError = errno;
            continue;
        }
        TSocket socket(descriptor);
        const int on = 1;
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        int result = 0;
        if (family == AF_INET6) {
            ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_any;
            result = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            result = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        if (result != 0 || ::listen(descriptor, 128) != 0) {
            lastError = errno;
            continue;
        }
        if (port == 0) port = LocalPort(socket);  // ephemeral: the other family takes the same one
        sockets.push_back(std::move(socket));
    }
    // Raises only when both families failed, with the errno of the last failure.
    if (sockets.empty()) RaiseOSError(lastError);
    return sockets;
}

std::uint16_t LocalPort(const TSocket& socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&address), &length) != 0) RaiseOSError(errno);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    // Any other address family is reported as EAFNOSUPPORT.
    RaiseOSError(EAFNOSUPPORT);
}

TSocket Accept(const TSocket& listener) {
    // Non-blocking accept: with no pending connection, or on any other failure, the result is an
    // empty TSocket instead of a wait or an exception.
    const int descriptor = ::accept4(listener.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor < 0) return TSocket();
    // Accepted sockets block; the time-outs of the calls above come from poll.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return TSocket(descriptor);
}

TSocket ConnectUnix(const std::string& path, int type, std::chrono::milliseconds timeout) {
    TSocket socket = MakeSocket(AF_UNIX, type);
    const sockaddr_un address = UnixAddress(path);
    ConnectWithin(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address, timeout);
    return socket;
}

TSocket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0)
        throw EOSError(EHOSTUNREACH, "Cannot resolve " + host + ": " + ::gai_strerror(error));
    int lastError = EHOSTUNREACH;
    // Each resolved address is tried in order with the full time-out; the first success wins, and
    // the list is freed on both paths.
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        try {
            TSocket socket = MakeSocket(entry->ai_family, entry->ai_socktype);
            ConnectWithin(socket, entry->ai_addr, entry->ai_addrlen, timeout);
            ::freeaddrinfo(found);
            return socket;
        } catch (const EOSError& error) {
            // Keeps the code of the latest failure, which is raised when no address connects.
            lastError = error.Code();
        }
    }
    ::freeaddrinfo(found);
    RaiseOSError(lastError);
}

std::string TimeoutText(std::chrono::milliseconds timeout) {
    const auto count = timeout.count();
    // 2000 gives "2 s", 1500 gives "1500 ms", 0 gives "0 s".
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// The counter starts at 0, so the descriptor is not readable until Signal.
TWakeup::TWakeup() : FDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FDescriptor < 0) RaiseOSError(errno);
}

TWakeup::~TWakeup() { ::close(FDescriptor); }

void TWakeup::Signal() noexcept {
    const std::uint64_t one = 1;
    // Each write adds 1 to the counter; the result is ignored because the descriptor is readable
    // whether one or many signals are pending.
    [[maybe_unused]] const ssize_t written = ::write(FDescriptor, &one, sizeof one);
}

}  // namespace findlark
