/*
 * Binds a Unix datagram socket at a path and keeps every datagram it reads, in arrival order, in
 * one list. Receive is the only reader of the socket and appends each datagram to that list.
 * Collect and WaitFor call Receive against a deadline, and WaitFor also searches datagrams read by
 * earlier calls until Clear empties the list.
 */
#include "tests/support/datagram_sink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace findlark::testsupport {

TDatagramSink::TDatagramSink(const std::string& path) : FPath(path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A file left at this path by an earlier run would make bind fail, so it is removed first.
    std::filesystem::remove(path);
    FSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the path and its ending NUL, which the memcpy below copies as well.
    if (FSocket < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("cannot make socket " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind " + path);
}

TDatagramSink::~TDatagramSink() {
    if (FSocket >= 0) ::close(FSocket);
    std::error_code ignored;
    std::filesystem::remove(FPath, ignored);
}

std::optional<std::string> TDatagramSink::Receive(std::chrono::milliseconds timeout) {
    pollfd wait{FSocket, POLLIN, 0};
    // A result of zero (time-out) or below zero (poll error) both give nothing.
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::string buffer(65536, '\0');
    const ssize_t length = ::recv(FSocket, buffer.data(), buffer.size(), 0);
    if (length < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    FReceived.push_back(buffer);
    return buffer;
}

const std::vector<std::string>& TDatagramSink::Collect(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // poll treats a negative time-out as waiting forever, so the wait is clamped to zero. Once
        // the deadline passes, datagrams already queued are still drained.
        if (!Receive(std::max(left, std::chrono::milliseconds(0)))) break;
    }
    return FReceived;
}

bool TDatagramSink::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    auto seen = [&] {
        for (const std::string& datagram : FReceived)
            if (datagram.find(text) != std::string::npos) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!seen()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Receive(left)) return seen();
    }
    return true;
}

}  // namespace findlark::testsupport
